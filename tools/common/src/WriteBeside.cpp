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

Result<void> writeBeside(const fs::path& target,
                         const std::function<Result<void>(const fs::path&)>& write) {
  const fs::path temporary = temporaryBeside(target);
  std::error_code ec;
  if (Result<void> written = write(temporary); !written) {
    fs::remove(temporary, ec);
    return written;
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Refusal{"cannot replace " + shown(target) + " (" + ec.message() + ")"};
  }
  return {};
}

Result<void> writeBesideStream(const fs::path& target,
                               const std::function<bool(std::ostream&)>& write) {
  return writeBeside(target, [&](const fs::path& temporary) -> Result<void> {
    std::error_code opened;
    const std::unique_ptr<OutputBuffer> buffer = OutputBuffer::create(temporary, opened);
    if (!buffer) return Refusal{"cannot write " + shown(target) + ": " + opened.message()};
    std::ostream file(buffer.get());
    const bool complete = write(file);
    // A failed write is named whether or not the writer saw it: its reason is the system's.
    if (!buffer->close()) {
      return Refusal{"writing " + shown(target) + " failed: " + buffer->error().message()};
    }
    if (!complete) return Refusal::alreadyTold();
    return {};
  });
}

}  // namespace toolcommon
