#include "Platform.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "toolcommon/BinaryStdout.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace barterquill::trades {

bool stdoutIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

void prepareStdout() {
  toolcommon::useBinaryStdout();
#ifdef _WIN32
  if (stdoutIsTerminal()) SetConsoleOutputCP(CP_UTF8);
#endif
}

std::optional<std::int64_t> localUtcOffset(std::int64_t epoch) {
  // <chrono>'s time zone database is not in GCC 12's library, so the C library's localtime
  // supplies the offset; the calendar arithmetic stays in <chrono>.
  const std::time_t t = static_cast<std::time_t>(epoch);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &t) != 0) return std::nullopt;
#else
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
#endif
  using namespace std::chrono;
  const sys_days date = year{local.tm_year + 1900} /
                        month{static_cast<unsigned>(local.tm_mon + 1)} /
                        day{static_cast<unsigned>(local.tm_mday)};
  const std::int64_t localAsUtc = date.time_since_epoch().count() * 86400 + local.tm_hour * 3600 +
                                  local.tm_min * 60 + local.tm_sec;
  return localAsUtc - epoch;
}

}  // namespace barterquill::trades
