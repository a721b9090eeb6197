#include "toolcommon/WriteBeside.h"

#include <memory>
#include <random>
#include <system_error>

#include "toolcommon/OutputBuffer.h"
#include "toolcommon/Utf8Path.h"

namespace toolcommon {

namespace fs = std::filesystem;

namespace {

// A name beside the target that no other run picks: the rename is atomic only within a folder.
fs::path temporaryBeside(const fs::path& target) {
  std::random_device random;
  fs::path name = target.filename();
  name += pathFromUtf8(".part-" + std::to_string(random()) + std::to_string(random()));
  return target.parent_path() / name;
}

// Appended piece by piece: GCC 12 at -O3 takes `"'" + text + "'"` for an overlapping copy
// (-Wrestrict) and the Release build stops.
std::string shown(const fs::path& path) {
  std::string text = "'";
  text += pathToUtf8(path);
  text += '\'';
  return text;
}

}  // namespace

bool writeBeside(const fs::path& target, const std::function<bool(const fs::path&)>& write,
                 std::string& error) {
  error.clear();
  const fs::path temporary = temporaryBeside(target);
  std::error_code ec;
  if (!write(temporary)) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    error = "cannot replace " + shown(target) + " (" + ec.message() + ")";
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

bool writeBesideStream(const fs::path& target, const std::function<bool(std::ostream&)>& write,
                       std::string& error) {
  std::string streamError;
  const bool written = writeBeside(
      target,
      [&](const fs::path& temporary) {
        std::error_code opened;
        const std::unique_ptr<OutputBuffer> buffer = OutputBuffer::create(temporary, opened);
        if (!buffer) {
          streamError = "cannot write " + shown(target) + ": " + opened.message();
          // mutate: equivalent return: the temporary was never made, so the rename that follows
          //   fails and the stream's message replaces the rename's: the same result, message and
          //   folder
          return false;  // nothing was made, so nothing to rename
        }
        std::ostream file(buffer.get());
        const bool complete = write(file);
        // A failed write is named whether or not the writer saw it: its reason is the system's.
        if (!buffer->close()) {
          streamError = "writing " + shown(target) + " failed: " + buffer->error().message();
          return false;
        }
        return complete;
      },
      error);
  if (!streamError.empty()) error = streamError;
  return written;
}

}  // namespace toolcommon
