// A plugin module run as the mod host runs it, for every program that runs one on the simulated
// host: loaded through its exports, its plugin created, started, stopped and released, and what
// the plugin left with the host checked once it is gone.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "pluginsdk/BakkesModPlugin.h"
#include "simhost/PluginHost.h"
#include "simhost/World.h"

namespace simhost {

// "2 handles (1 ItemsWrapper, 1 UniqueIDWrapper)"; "no handle" when every count is 0.
std::string describeHandles(const HandleCounts& counts);

// What a plugin left with the host: the handles alive beyond those alive before its module was
// loaded, and the releases that found no live handle of their kind (a double release). Once the
// plugin is released, anything here is the plugin's fault.
struct HandleAudit {
  HandleCounts leaked{};
  long overReleases = 0;

  long leakedTotal() const;
  bool clean() const { return leakedTotal() == 0 && overReleases == 0; }
  // "no handle alive, no double release", or what is wrong, e.g. "2 handles (1 ItemsWrapper,
  // 1 UniqueIDWrapper) alive; 1 release found no live handle".
  std::string text() const;
};

class HostedModule {
 public:
  // Loads the module at `path`, its clock set by the host where the host does that
  // (simhost/ModuleClock.h). On failure returns null and `error` says what went wrong: the
  // module that cannot be loaded, the export it lacks, or the clock that cannot be set.
  static std::unique_ptr<HostedModule> open(const std::filesystem::path& path, std::string& error);

  // Releases a plugin still loaded (unless abandoned), makes the simulated host forget every
  // object and callback (`World::reset`) while the module's code is still there to drop them,
  // and unloads the module.
  ~HostedModule();
  HostedModule(const HostedModule&) = delete;
  HostedModule& operator=(const HostedModule&) = delete;

  // `getPlugin`, the two base pointers, `onLoad`. Returns the plugin object, or null when
  // `getPlugin` gave none.
  BakkesMod::Plugin::BakkesModPlugin* load();
  // `onUnload`, then `deleteMe`.
  void unload();
  bool loaded() const { return host_->loaded(); }
  BakkesMod::Plugin::BakkesModPlugin* plugin() const { return host_->plugin(); }
  // The loaded module and its exports.
  PluginModule& module() { return *module_; }

  // What the plugin holds or over-released now, against the host as it was when the module was
  // opened. Taken after `unload`, it is what the released plugin left behind.
  HandleAudit audit() const;

  // For a plugin that let an exception escape: it is never called again, not even to release
  // it, since it may throw once more; the module is still unloaded. The program is expected to
  // end soon after.
  void abandon();

 private:
  explicit HostedModule(std::unique_ptr<PluginModule> module);

  HandleCounts liveBefore_{};
  long overReleasesBefore_ = 0;
  std::unique_ptr<PluginModule> module_;
  std::unique_ptr<PluginHost> host_;
};

}  // namespace simhost
