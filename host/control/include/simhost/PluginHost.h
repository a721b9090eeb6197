// Loads a plugin module the way the mod host does and drives it through its exports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "pluginsdk/BakkesModPlugin.h"

namespace simhost {

// A plugin module loaded with the platform's loader, with its three exports resolved.
class PluginModule {
 public:
  using GetPluginFn = std::uintptr_t (*)();
  using DeleteMeFn = void (*)();

  // Loads `path`. On failure returns null and sets `error` to what went wrong: the module that
  // could not be loaded, or the export it lacks.
  static std::unique_ptr<PluginModule> open(const std::filesystem::path& path, std::string& error);
  // A module linked into this program, such as the fuzzer's: its exports taken as they are.
  static std::unique_ptr<PluginModule> linked(GetPluginFn getPlugin, DeleteMeFn deleteMe,
                                              const BakkesMod::Plugin::PluginInfo& exports);

  ~PluginModule();  // unloads a module it loaded
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  GetPluginFn getPlugin() const { return getPlugin_; }
  DeleteMeFn deleteMe() const { return deleteMe_; }
  const BakkesMod::Plugin::PluginInfo& exports() const { return *exports_; }

 private:
  PluginModule() = default;

  void* handle_ = nullptr;
  GetPluginFn getPlugin_ = nullptr;
  DeleteMeFn deleteMe_ = nullptr;
  const BakkesMod::Plugin::PluginInfo* exports_ = nullptr;
};

// The host side of one plugin's life: creates it, hands it the console and the game, starts,
// stops and releases it.
class PluginHost {
 public:
  explicit PluginHost(PluginModule& module);
  ~PluginHost();  // stops and releases a plugin still loaded
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // `getPlugin`, fill the two base pointers, `onLoad`. Returns the plugin object.
  BakkesMod::Plugin::BakkesModPlugin* load();
  // `onUnload`, then `deleteMe`.
  void unload();
  bool loaded() const { return plugin_ != nullptr; }
  BakkesMod::Plugin::BakkesModPlugin* plugin() const { return plugin_; }

 private:
  PluginModule& module_;
  std::shared_ptr<CVarManagerWrapper> console_ = std::make_shared<CVarManagerWrapper>();
  std::shared_ptr<GameWrapper> game_ = std::make_shared<GameWrapper>();
  BakkesMod::Plugin::BakkesModPlugin* plugin_ = nullptr;
};

}  // namespace simhost
