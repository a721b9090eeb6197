// Exit statuses of barterquill-host, and the error for a host that cannot do its part.
#pragma once

#include <stdexcept>

namespace hostcli {

enum ExitStatus : int {
  kRanToEnd = 0,
  kModuleUnusable = 1,   // not loadable, or an export missing
  kScenarioInvalid = 2,  // also a bad command line; nothing was loaded or written
  kHandlesLeaked = 3,    // handles still alive after the plugin object was deleted
  kHostFailed = 4,       // clock or host folder could not be set up; exception from the plugin
};

// The host itself could not go on (exit status 4).
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace hostcli
