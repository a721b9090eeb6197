#include "simhost/HostedModule.h"

#include <memory>
#include <vector>

namespace simhost {

std::string describeHandles(const HandleCounts& counts) {
  long total = 0;
  std::string byKind;
  for (std::size_t kind = 0; kind < pluginsdk::kHandleKindCount; ++kind) {
    if (counts[kind] == 0) continue;
    total += counts[kind];
    byKind += (byKind.empty() ? "" : ", ") + std::to_string(counts[kind]) + " " +
              handleKindName(static_cast<pluginsdk::HandleKind>(kind));
  }
  if (byKind.empty()) return "no handle";
  return std::to_string(total) + (total == 1 ? " handle (" : " handles (") + byKind + ")";
}

long HandleAudit::leakedTotal() const {
  long total = 0;
  for (const long count : leaked) total += count;
  return total;
}

std::string HandleAudit::text() const {
  const std::string alive =
      leakedTotal() == 0 ? std::string("no handle alive") : describeHandles(leaked) + " alive";
  const std::string released = overReleases == 0
                                   ? std::string("no double release")
                                   : std::to_string(overReleases) +
                                         (overReleases == 1 ? " release" : " releases") +
                                         " found no live handle";
  return alive + (overReleases == 0 && leakedTotal() == 0 ? ", " : "; ") + released;
}

std::unique_ptr<HostedModule> HostedModule::open(const std::filesystem::path& path,
                                                 std::string& error) {
  // Counted before the module's loader runs: handles the module takes from then on are its own.
  const HandleCounts liveBefore = world().liveHandles();
  const long overReleasesBefore = world().overReleases();
  std::unique_ptr<PluginModule> module = PluginModule::open(path, error);
  if (!module) return nullptr;
  std::unique_ptr<HostedModule> hosted(new HostedModule(std::move(module)));
  hosted->liveBefore_ = liveBefore;
  hosted->overReleasesBefore_ = overReleasesBefore;
  return hosted;
}

HostedModule::HostedModule(std::unique_ptr<PluginModule> module)
    : module_(std::move(module)), host_(std::make_unique<PluginHost>(*module_)) {}

HostedModule::~HostedModule() {
  host_.reset();
  // The callbacks the plugin registered are the module's code: they go before it does.
  world().reset();
  module_.reset();
}

BakkesMod::Plugin::BakkesModPlugin* HostedModule::load() { return host_->load(); }

void HostedModule::unload() { host_->unload(); }

HandleAudit HostedModule::audit() const {
  HandleAudit audit;
  const HandleCounts live = world().liveHandles();
  for (std::size_t kind = 0; kind < pluginsdk::kHandleKindCount; ++kind) {
    audit.leaked[kind] = live[kind] - liveBefore_[kind];
  }
  audit.overReleases = world().overReleases() - overReleasesBefore_;
  return audit;
}

void HostedModule::abandon() {
  // Never destroyed, yet kept reachable: a leak checker at the program's end must not report the
  // plugin that may not be touched again.
  static auto* const abandoned = new std::vector<std::unique_ptr<PluginHost>>();
  abandoned->push_back(std::move(host_));
}

}  // namespace simhost
