// The operating-system parts of barterquill-host: where the program lives and, on Linux,
// putting the process's clock under libfaketime or taking it out again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hostcli::platform {

// The running program's own file.
std::filesystem::path programPath();

struct ClockFile {
  std::filesystem::path path;  // Linux: libfaketime's timestamp file for this process
  // mutate: equivalent constant: every clock file made on Linux says whether it is owned; the
  //   Windows one has no path, and removing an empty path does nothing
  bool owned = false;  // made by this program, to be removed at the end
};

// Prepares the clock of a scenario that sets it, starting at `initialText` (libfaketime's form).
//
// On Linux, the first call re-executes the program with `args` under libfaketime with a
// timestamp file of its own and does not return; the re-executed program finds its file
// through the environment. On Windows nothing is preloaded: the host redirects the module's
// clock itself (simhost/ModuleClock.h), and the result is empty. Throws `HostError`.
ClockFile prepareClock(const std::vector<std::string>& args, const std::string& initialText);

// Makes sure the module reads the real clock, for a scenario that does not set it: on Linux, a
// program started under libfaketime (by whoever ran it, or a clock left from an earlier run)
// re-executes itself without it. Throws `HostError`.
void useRealClock(const std::vector<std::string>& args);

}  // namespace hostcli::platform
