// Plays a scenario against a loaded plugin module on the simulated host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Platform.h"
#include "Scenario.h"
#include "Status.h"
#include "simhost/HostedModule.h"

namespace hostcli {

// The clock the module reads (simhost/ModuleClock.h): on Linux libfaketime's timestamp file,
// on Windows the host's own clock, to which the module's clock imports are redirected.
class Clock {
 public:
  explicit Clock(platform::ClockFile file) : file_(std::move(file)) {}
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Freezes the clock at `unixSeconds`. Throws `HostError` when the loaded module's clock does
  // not follow, so a run never goes on with a clock other than the one the scenario asked for.
  void freezeAt(std::int64_t unixSeconds);

  // Lets the clock run in real time again.
  void runReal();

  // The text that leaves the clock running in real time.
  // mutate: equivalent return: libfaketime reads a timestamp file holding only a newline as it
  //   reads "+0", as the real clock (tried with date under libfaketime); Windows makes no clock
  //   file
  static std::string realTimeText() { return "+0"; }

 private:
  platform::ClockFile file_;
};

// Runs every step of `scenario` with the plugin of `module`, writing the plugin's console
// lines to standard output. `clock` is null when the scenario leaves the clock alone.
// Returns the exit status.
ExitStatus replay(const Scenario& scenario, simhost::HostedModule& module,
                  const std::filesystem::path& hostFolder, Clock* clock);

}  // namespace hostcli
