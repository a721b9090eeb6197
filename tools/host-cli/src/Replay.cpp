/*
 * Plays a scenario's steps against the plugin module on the simulated host and turns the outcome
 * into an exit status. The world is reset and configured first, then a Session runs the implicit
 * load, each step in order and a last unload if the plugin is still loaded. Handles are audited
 * only after that, so what remains counts as leaked. A failure on the way leaves as HostError.
 */
#include "Replay.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "simhost/ClockText.h"
#include "simhost/ModuleClock.h"

namespace hostcli {

namespace {

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed line by line, so what the plugin printed is already out if it later brings the process
  // down.
  std::fflush(stdout);
}

class Session {
 public:
  Session(simhost::HostedModule& module, Clock* clock) : module_(module), clock_(clock) {}

  void load() {
    if (!module_.load()) throw std::runtime_error("getPlugin gave no plugin object");
  }

  void run(const Step& step) {
    // The clock is null only for a scenario without `start` or any `at` (Scenario::setsClock), so
    // a step with `at` finds one here. It moves before the action, which therefore sees the new
    // time.
    if (step.at) clock_->freezeAt(*step.at);
    simhost::World& world = simhost::world();
    switch (step.action) {
      case Step::Action::kNone:
        break;
      case Step::Action::kLoad:
        load();
        break;
      case Step::Action::kUnload:
        module_.unload();
        break;
      case Step::Action::kTrade:
        // A step whose trade is null carries no trade, and handle 0 then leaves none open.
        world.setOpenTrade(step.trade ? world.addTrade(*step.trade) : 0);
        break;
      case Step::Action::kEvent:
        // The trade lobby's object is the open trade's own.
        world.fire(step.event, step.callerNone ? 0 : world.openTrade());
        break;
    }
  }

  void finish() {
    if (module_.loaded()) module_.unload();
  }

  // A plugin that threw may throw again on the way out; the process ends anyway.
  void markFailed() { module_.abandon(); }

 private:
  simhost::HostedModule& module_;
  Clock* clock_;
};

// The host failed, not the plugin: a clock that cannot be set stops the run (exit 4).
void setClock(std::optional<std::int64_t> unixSeconds) {
  try {
    simhost::setModuleClock(unixSeconds);
  } catch (const std::runtime_error& error) {
    throw HostError(error.what());
  }
}

}  // namespace

Clock::~Clock() {
  if (file_.owned) {
    std::error_code ec;
    std::filesystem::remove(file_.path, ec);
  }
}

void Clock::freezeAt(std::int64_t unixSeconds) {
  setClock(unixSeconds);
  // Setting the clock can succeed without the module following it, so the result is checked
  // against the same time.
  if (const std::string problem = simhost::moduleClockProblem(unixSeconds); !problem.empty()) {
    throw HostError(problem);
  }
}

void Clock::runReal() { setClock(std::nullopt); }

ExitStatus replay(const Scenario& scenario, simhost::HostedModule& module,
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
      // Back to 0 so that a failure in the closing unload is reported as "load or unload" and not
      // blamed on the last step.
      stepIndex = 0;
      session.finish();
    } catch (const HostError&) {
      // Clock failures pass through unchanged, without the plugin wording that the next handler
      // adds.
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

  const simhost::HandleAudit audit = module.audit();
  if (audit.clean()) return kRanToEnd;
  if (audit.leakedTotal() != 0) {
    std::fprintf(stderr,
                 "barterquill-host: handles leaked: after the plugin object was deleted, the host "
                 "still holds %s that the plugin obtained\n",
                 simhost::describeHandles(audit.leaked).c_str());
  }
  if (audit.overReleases != 0) {
    std::fprintf(stderr,
                 "barterquill-host: %ld handle releases found no live handle of their kind\n",
                 audit.overReleases);
  }
  return kHandlesLeaked;
}

}  // namespace hostcli
