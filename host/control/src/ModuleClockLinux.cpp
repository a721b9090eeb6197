// The modules' clock on Linux: libfaketime's, for the whole process, set through the timestamp
// file it rereads.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ModuleClockShared.h"
#include "simhost/ClockText.h"
#include "simhost/ModuleClock.h"

namespace simhost {

void setModuleClock(std::optional<std::int64_t> unixSeconds) {
  const char* file = std::getenv("FAKETIME_TIMESTAMP_FILE");
  if (!file || !*file) {
    throw std::runtime_error(
        "cannot set the clock: FAKETIME_TIMESTAMP_FILE is not set (the process must run under "
        "libfaketime)");
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::ofstream out(file, std::ios::trunc);
  // "+0": no offset from the real clock, which then runs on.
  out << (unixSeconds ? faketimeText(*unixSeconds) : std::string("+0")) << '\n';
  out.close();
  if (!out) throw std::runtime_error(std::string("cannot write the clock file ") + file);
}

std::string moduleClockProblem(std::int64_t unixSeconds) {
  // The module shares the process's clock: libfaketime sets it for the whole process.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  if (now == unixSeconds) return "";
  const char* preload = std::getenv("LD_PRELOAD");
  const bool preloaded = preload && std::string(preload).find("libfaketime") != std::string::npos;
  return detail::clockDidNotFollow(
      unixSeconds,
      "reads " + std::to_string(now) + (preloaded ? "" : " (is libfaketime preloaded?)"));
}

const std::vector<std::string>& redirectedClockFunctions() {
  static const std::vector<std::string> none;
  return none;
}

std::vector<std::string> clockCalls() { return {}; }
void clearClockCalls() {}

namespace detail {
void redirectModuleClock(void*) {}
void restoreModuleClock(void*) {}
}  // namespace detail

}  // namespace simhost
