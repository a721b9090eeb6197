// A cap on the size of every file this process writes, for tests of writes that fail part-way.
#pragma once

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

namespace testsupport {

inline constexpr bool kFileSizeLimits = true;

// While alive, a write past `bytes` fails with EFBIG (instead of the signal killing the
// process); the earlier limit comes back when it goes.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(long bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
    rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit failed");
  }
  ~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace testsupport

#else

#include <stdexcept>

namespace testsupport {

// Windows has no per-process file size limit: tests skip the cases that need one.
inline constexpr bool kFileSizeLimits = false;

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(long) {
    throw std::logic_error("no file size limit on Windows: check kFileSizeLimits first");
  }
};

}  // namespace testsupport

#endif
