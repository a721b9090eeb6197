#include "toolcommon/WholeFile.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace toolcommon {

WholeFile readWholeFile(const std::filesystem::path::value_type* path, std::string& bytes) {
  // Only the pages a read fills become resident. Plain bytes, with no destructor: MinGW's runtime
  // frees a thread's objects with one in the wrong order at the thread's end, and crashes there.
  constexpr std::size_t kBufferSize = 64 * 1024;
  thread_local char buffer[kBufferSize];
  bytes.clear();
  bool ok = true;
#ifdef _WIN32
  const HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return WholeFile::kCannotOpen;
  for (;;) {
    // mutate: equivalent constant: ReadFile sets the count before it is read, whether it succeeds
    //   or not
    DWORD n = 0;
    if (!ReadFile(file, buffer, static_cast<DWORD>(kBufferSize), &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  CloseHandle(file);
#else
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return WholeFile::kCannotOpen;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, kBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
#endif
  return ok ? WholeFile::kRead : WholeFile::kCannotRead;
}

}  // namespace toolcommon
