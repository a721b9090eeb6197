#include "Platform.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "Status.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace hostcli::platform {
namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text << '\n';
  out.close();
  if (!out) throw HostError("cannot write the clock file " + path.string());
}

}  // namespace

#if defined(_WIN32)

std::filesystem::path programPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
    buffer.resize(buffer.size() * 2);
  }
}

ClockFile prepareClock(char**, const std::string& initialText) {
  const char* file = std::getenv("FAKETIME_TIMESTAMP_FILE");
  if (!file || !*file) {
    throw HostError(
        "the scenario sets the clock, but FAKETIME_TIMESTAMP_FILE is not set: start Wine under "
        "libfaketime (LD_PRELOAD, FAKETIME_TIMESTAMP_FILE, FAKETIME_NO_CACHE=1, TZ=UTC)");
  }
  // libfaketime reads the Linux path; this program reaches it through Wine's Z: drive.
  std::string path = file;
  if (path.front() == '/') path = "Z:" + path;
  ClockFile clock{std::filesystem::path(path), false};
  writeText(clock.path, initialText);
  return clock;
}

#else

namespace {

constexpr const char* kOwnClockVariable = "BARTERQUILL_HOST_CLOCK_FILE";

void setVariable(const char* name, const std::string& value) {
  if (setenv(name, value.c_str(), 1) != 0) {
    throw HostError(std::string("cannot set ") + name + ": " + std::strerror(errno));
  }
}

}  // namespace

std::filesystem::path programPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

ClockFile prepareClock(char** argv, const std::string& initialText) {
  if (const char* own = std::getenv(kOwnClockVariable)) {
    return ClockFile{std::filesystem::path(own), true};
  }
  const std::filesystem::path library = BARTERQUILL_FAKETIME_LIBRARY;
  std::error_code ec;
  if (!std::filesystem::exists(library, ec)) {
    throw HostError("the scenario sets the clock, which needs libfaketime at " + library.string() +
                    " (Debian package libfaketime)");
  }
  std::random_device random;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("barterquill-host-clock-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  writeText(file, initialText);

  std::string preload = library.string();
  if (const char* earlier = std::getenv("LD_PRELOAD"); earlier && *earlier) {
    preload += std::string(":") + earlier;
  }
  setVariable("LD_PRELOAD", preload);
  setVariable("FAKETIME_TIMESTAMP_FILE", file.string());
  setVariable("FAKETIME_NO_CACHE", "1");
  setVariable("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  setVariable("TZ", "UTC");
  setVariable(kOwnClockVariable, file.string());
  // Only sanitizer builds read this. Their runtime no longer comes first once libfaketime is
  // preloaded, and their allocator must not read the clock: libfaketime's first clock call
  // allocates, and inside the allocator that deadlocks.
  std::string asan = "verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1";
  if (const char* earlier = std::getenv("ASAN_OPTIONS"); earlier && *earlier) {
    asan = std::string(earlier) + ":" + asan;
  }
  setVariable("ASAN_OPTIONS", asan);
  std::fflush(nullptr);
  const std::string program = programPath().string();
  execv(program.c_str(), argv);
  const int error = errno;
  std::filesystem::remove(file, ec);
  throw HostError("cannot run " + program + " again under libfaketime: " + std::strerror(error));
}

#endif

}  // namespace hostcli::platform
