#include "Replay.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "simhost/ClockText.h"
#include "simhost/ModuleClock.h"

namespace hostcli {

namespace {

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "2 handles (1 ItemsWrapper, 1 UniqueIDWrapper)".
std::string describeHandles(const simhost::HandleCounts& counts, long total) {
  std::string byKind;
  for (int kind = 0; kind < pluginsdk::kHandleKindCount; ++kind) {
    if (counts[kind] == 0) continue;
    byKind += (byKind.empty() ? "" : ", ") + std::to_string(counts[kind]) + " " +
              simhost::handleKindName(static_cast<pluginsdk::HandleKind>(kind));
  }
  return std::to_string(total) + (total == 1 ? " handle (" : " handles (") + byKind + ")";
}

class Session {
 public:
  Session(simhost::PluginModule& module, Clock* clock)
      : host_(std::make_unique<simhost::PluginHost>(module)), clock_(clock) {}

  ~Session() {
    // A plugin that threw may throw again on the way out; the process ends anyway.
    if (failed_) static_cast<void>(host_.release());
  }

  void load() {
    if (!host_->load()) throw std::runtime_error("getPlugin gave no plugin object");
  }

  void run(const Step& step) {
    if (step.at) clock_->freezeAt(*step.at);
    simhost::World& world = simhost::world();
    switch (step.action) {
      case Step::Action::kNone:
        break;
      case Step::Action::kLoad:
        load();
        break;
      case Step::Action::kUnload:
        host_->unload();
        break;
      case Step::Action::kTrade:
        world.setOpenTrade(step.trade ? world.addTrade(*step.trade) : 0);
        break;
      case Step::Action::kEvent:
        // The trade lobby's object is the open trade's own.
        world.fire(step.event, step.callerNone ? 0 : world.openTrade());
        break;
    }
  }

  void finish() {
    if (host_->loaded()) host_->unload();
  }

  void markFailed() { failed_ = true; }

 private:
  std::unique_ptr<simhost::PluginHost> host_;
  Clock* clock_;
  bool failed_ = false;
};

}  // namespace

Clock::~Clock() {
  if (file_.owned) {
    std::error_code ec;
    std::filesystem::remove(file_.path, ec);
  }
}

void Clock::freezeAt(std::int64_t unixSeconds) {
  try {
    simhost::setModuleClock(unixSeconds);
  } catch (const std::runtime_error& error) {
    throw HostError(error.what());
  }
  if (const std::string problem = simhost::moduleClockProblem(unixSeconds); !problem.empty()) {
    throw HostError(problem);
  }
}

void Clock::runReal() {
  try {
    simhost::setModuleClock(std::nullopt);
  } catch (const std::runtime_error& error) {
    throw HostError(error.what());
  }
}

ExitStatus replay(const Scenario& scenario, simhost::PluginModule& module,
                  const std::filesystem::path& hostFolder, Clock* clock) {
  simhost::World& world = simhost::world();
  world.reset();
  world.setHostFolder(hostFolder);
  world.setLocalPlayer({scenario.localPlayer, scenario.localPlayer});
  world.setConsoleSink(printLine);

  int stepIndex = 0;
  {
    Session session(module, clock);
    try {
      if (scenario.implicitLoad) session.load();
      for (const Step& step : scenario.steps) {
        stepIndex = step.index;
        session.run(step);
      }
      stepIndex = 0;
      session.finish();
    } catch (const HostError&) {
      session.markFailed();
      throw;
    } catch (const std::exception& error) {
      session.markFailed();
      const std::string where =
          stepIndex > 0 ? "step " + std::to_string(stepIndex) : std::string("load or unload");
      throw HostError(where + ": the plugin failed: " + error.what());
    }
  }
  world.setConsoleSink(nullptr);

  const long live = world.liveHandleTotal();
  const long overReleases = world.overReleases();
  if (live == 0 && overReleases == 0) return kRanToEnd;
  if (live != 0) {
    std::fprintf(stderr,
                 "barterquill-host: handles leaked: after the plugin object was deleted, the host "
                 "still holds %s that the plugin obtained\n",
                 describeHandles(world.liveHandles(), live).c_str());
  }
  if (overReleases != 0) {
    std::fprintf(stderr,
                 "barterquill-host: %ld handle releases found no live handle of their kind\n",
                 overReleases);
  }
  return kHandlesLeaked;
}

}  // namespace hostcli
