// Output to a file descriptor that remembers why a write failed: a full disk or a file size
// limit fails a write part-way, and the program must name the system's reason, which a standard
// stream forgets by the time it reports a bad state.
#pragma once

#include <filesystem>
#include <memory>
#include <streambuf>
#include <system_error>
#include <vector>

namespace toolcommon {

class OutputBuffer : public std::streambuf {
 public:
  // Writes to `fd`, which stays open (standard output).
  explicit OutputBuffer(int fd);
  // A new file at `path` (created or emptied), or null with `error` set.
  static std::unique_ptr<OutputBuffer> create(const std::filesystem::path& path,
                                              std::error_code& error);
  ~OutputBuffer() override;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Writes what is buffered and, for a file it created, closes it; false on any failure.
  bool close();
  // The first failure of a write or of the close; empty while all went well. After a failure
  // nothing more is written, and the stream over the buffer turns bad.
  std::error_code error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  OutputBuffer(int fd, bool owned);
  bool drain();
  bool writeAll(const char* data, std::size_t size);

  int fd_;
  bool owned_;
  std::error_code error_;
  std::vector<char> buffer_;
};

// Whether a failure is the reader going away (a pipe closed early, as `head` does): no fault of
// the output, so a program ends quietly.
bool readerWentAway(std::error_code error);

}  // namespace toolcommon
