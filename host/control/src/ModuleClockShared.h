// What the platform parts of the modules' clock (ModuleClockLinux.cpp, ModuleClockWindows.cpp)
// share; ModuleClock.cpp holds it.
#pragma once

#include <cstdint>
#include <string>

namespace simhost::detail {

// "the clock did not follow: asked for <time>, <reads>": the one way both platforms say that a
// module reads another time than the one set.
std::string clockDidNotFollow(std::int64_t askedFor, const std::string& reads);

}  // namespace simhost::detail
