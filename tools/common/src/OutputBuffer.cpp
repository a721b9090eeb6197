/*
 * Buffers stream output in 64 KiB of memory and writes it to a file descriptor, either opened and
 * owned here or borrowed from the caller. Small writes collect in the buffer until it fills, is
 * flushed or is closed, and drain then hands them to writeAll. The first failure stays in error_
 * and stops further writing, so the result of close tells whether the output went through.
 */
#include "toolcommon/OutputBuffer.h"

#include <cerrno>
#include <climits>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace toolcommon {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

OutputBuffer::OutputBuffer(int fd) : OutputBuffer(fd, false) {}

OutputBuffer::OutputBuffer(int fd, bool owned) : fd_(fd), owned_(owned), buffer_(kBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

std::unique_ptr<OutputBuffer> OutputBuffer::create(const std::filesystem::path& path,
                                                   std::error_code& error) {
#ifdef _WIN32
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
  if (fd < 0) {
    error = lastError();
    return nullptr;
  }
  error.clear();
  return std::unique_ptr<OutputBuffer>(new OutputBuffer(fd, true));
}

OutputBuffer::~OutputBuffer() { close(); }

bool OutputBuffer::close() {
  drain();
  if (owned_) {
    // Cleared before closing, so a second call, such as the destructor's after an explicit close,
    // does not close the same descriptor number again.
    owned_ = false;
#ifdef _WIN32
    const int closed = _close(fd_);
#else
    const int closed = ::close(fd_);
#endif
    if (closed != 0 && !error_) error_ = lastError();
  }
  return !error_;
}

bool OutputBuffer::writeAll(const char* data, std::size_t size) {
  while (size > 0 && !error_) {
#ifdef _WIN32
    // _write takes an unsigned count but returns an int, so a chunk stays within INT_MAX and the
    // loop sends the rest.
    const unsigned chunk = static_cast<unsigned>(size < INT_MAX ? size : INT_MAX);
    const int written = _write(fd_, data, chunk);
#else
    const ssize_t written = ::write(fd_, data, size);
#endif
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = lastError();
    } else if (written == 0) {
      error_ = std::make_error_code(std::errc::io_error);
    } else {
      // A write may accept fewer bytes than asked: 100 requested and 60 accepted leaves 40 for the
      // next round.
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  return !error_;
}

bool OutputBuffer::drain() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  // The buffer is emptied even when an error is already set; its bytes are then dropped, not tried
  // again.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (error_) return false;
  return writeAll(buffer_.data(), pending);
}

OutputBuffer::int_type OutputBuffer::overflow(int_type ch) {
  if (!drain()) return traits_type::eof();
  // Called with eof there is no character to store, and not_eof turns it into a value that means
  // success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize OutputBuffer::xsputn(const char* data, std::streamsize size) {
  if (error_) return 0;
  const auto room = static_cast<std::streamsize>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), data, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  // Larger than the space left in the buffer: what is buffered goes first, then these bytes
  // directly.
  if (!drain() || !writeAll(data, static_cast<std::size_t>(size))) return 0;
  return size;
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }

bool readerWentAway(std::error_code error) { return error == std::errc::broken_pipe; }

}  // namespace toolcommon
