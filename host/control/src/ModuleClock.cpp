// The modules' clock, the part both platforms share. Each platform's own way of setting it is
// in ModuleClockLinux.cpp or ModuleClockWindows.cpp; the build takes one of them.
#include "ModuleClockShared.h"
#include "simhost/ClockText.h"

namespace simhost::detail {

std::string clockDidNotFollow(std::int64_t askedFor, const std::string& reads) {
  return "the clock did not follow: asked for " + isoText(askedFor) + ", " + reads;
}

}  // namespace simhost::detail
