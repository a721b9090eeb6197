// Writing a file whole or not at all: the bytes go to a new file beside the target, which is
// renamed over the target only once complete. A failed or refused write leaves the previous
// target exactly as it was, and nothing beside it.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace toolcommon {

// `write` fills the file at the path it is given (beside `target`, not yet existing) and returns
// false to abandon it; then, or when the write or the rename fails, the file beside is removed.
// On failure `error` is set to a sentence naming the target, unless `write` abandoned the file
// after reporting its own reason (then `error` stays empty).
bool writeBeside(const std::filesystem::path& target,
                 const std::function<bool(const std::filesystem::path& temporary)>& write,
                 std::string& error);

// The same through a binary stream; a stream that fails fails the write.
bool writeBesideStream(const std::filesystem::path& target,
                       const std::function<bool(std::ostream& out)>& write, std::string& error);

}  // namespace toolcommon
