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

[[maybe_unused]] void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text << '\n';
  // mutate: equivalent remove: the stream is closed at the end of the function anyway; a clock text
  //   that fails only then is found by the run again, whose first write to the same file fails with
  //   the same message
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
    // mutate: equivalent arithmetic: not reached by any test: a path cut short needs the program
    //   itself at a path of 260 characters or more
    buffer.resize(buffer.size() * 2);
  }
}

ClockFile prepareClock(const std::vector<std::string>&, const std::string&) { return {}; }

void useRealClock(const std::vector<std::string>&) {}

#else

namespace {

constexpr const char* kOwnClockVariable = "BARTERQUILL_HOST_CLOCK_FILE";

void setVariable(const char* name, const std::string& value) {
  if (setenv(name, value.c_str(), 1) != 0) {
    // mutate: equivalent remove: setenv fails only for a name holding '=' or when memory runs out;
    //   the names are constants, and no test can take the memory away
    throw HostError(std::string("cannot set ") + name + ": " + std::strerror(errno));
  }
}

[[noreturn]] void runAgain(const std::vector<std::string>& args, const std::string& why);

// Sets the environment for a run again under `library` with the clock in `file`.
void putUnderFaketime(const std::filesystem::path& library, const std::filesystem::path& file);

// LD_PRELOAD without the libfaketime entries.
std::string preloadWithoutFaketime(const std::string& preload) {
  std::string kept;
  std::size_t begin = 0;
  while (begin <= preload.size()) {
    std::size_t end = preload.find_first_of(": ", begin);
    if (end == std::string::npos) end = preload.size();
    const std::string entry = preload.substr(begin, end - begin);
    if (!entry.empty() && entry.find("libfaketime") == std::string::npos) {
      kept += (kept.empty() ? "" : ":") + entry;
    }
    begin = end + 1;
  }
  return kept;
}

}  // namespace

std::filesystem::path programPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

ClockFile prepareClock(const std::vector<std::string>& args, const std::string& initialText) {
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
  // Whatever fails from here on, the clock file made for the run again goes with it.
  try {
    writeText(file, initialText);
    putUnderFaketime(library, file);
    runAgain(args, "under libfaketime");
  } catch (...) {
    std::filesystem::remove(file, ec);
    throw;
  }
}

namespace {

void putUnderFaketime(const std::filesystem::path& library, const std::filesystem::path& file) {
  std::string preload = library.string();
  if (const char* earlier = std::getenv("LD_PRELOAD"); earlier && *earlier) {
    // One libfaketime only: one the program was started under gives way to this one.
    if (const std::string kept = preloadWithoutFaketime(earlier); !kept.empty()) {
      preload += ":" + kept;
    }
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
  // A fixed time given from outside would win over the timestamp file.
  unsetenv("FAKETIME");
}

}  // namespace

void useRealClock(const std::vector<std::string>& args) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (!preload || std::string(preload).find("libfaketime") == std::string::npos) return;
  const std::string kept = preloadWithoutFaketime(preload);
  if (kept.empty()) {
    unsetenv("LD_PRELOAD");
  } else {
    setVariable("LD_PRELOAD", kept);
  }
  for (const char* name : {"FAKETIME", "FAKETIME_TIMESTAMP_FILE", kOwnClockVariable}) {
    unsetenv(name);
  }
  runAgain(args, "without libfaketime");
}

namespace {

void runAgain(const std::vector<std::string>& args, const std::string& why) {
  std::fflush(nullptr);
  const std::string program = programPath().string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  throw HostError("cannot run " + program + " again " + why + ": " + std::strerror(errno));
}

}  // namespace

#endif

}  // namespace hostcli::platform
