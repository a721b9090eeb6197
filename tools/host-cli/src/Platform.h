// The operating-system parts of barterquill-host: where the program lives and putting the process's
// clock under libfaketime.
#pragma once

#include <filesystem>
#include <string>

namespace hostcli::platform {

// The running program's own file.
std::filesystem::path programPath();

struct ClockFile {
  std::filesystem::path path;  // libfaketime's timestamp file for this process
  bool owned = false;          // made by this program, to be removed at the end
};

// Returns the timestamp file that this process's clock follows, holding `initialText`.
//
// On Linux, the first call re-executes the program with `argv` under libfaketime and does not
// return; the re-executed program finds its file through the environment. On Windows, nothing
// can be preloaded: whoever starts Wine runs it under libfaketime with FAKETIME_TIMESTAMP_FILE
// set (a Linux path, reached through Wine's Z: drive). Throws `HostError` when neither works.
ClockFile prepareClock(char** argv, const std::string& initialText);

}  // namespace hostcli::platform
