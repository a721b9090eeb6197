// Writing a file whole or not at all: the bytes go to a new file beside the target, which is
// renamed over the target only once complete. A failed or refused write leaves the previous
// target exactly as it was, and nothing beside it.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "toolcommon/Result.h"

namespace toolcommon {

// `write` fills the file at the path it is given (beside `target`, not yet existing), or refuses
// to abandon it; then, or when the rename fails, the file beside is removed. Refused with a
// sentence naming the target when the rename fails, and with `write`'s own refusal when it
// abandoned the file (Refusal::alreadyTold() when it has reported its reason itself).
Result<void> writeBeside(
    const std::filesystem::path& target,
    const std::function<Result<void>(const std::filesystem::path& temporary)>& write);

// The same through a binary stream: `write` returns false to abandon the file after reporting
// its own reason (the refusal is then Refusal::alreadyTold()); a stream that fails fails the
// write, with the system's reason.
Result<void> writeBesideStream(const std::filesystem::path& target,
                               const std::function<bool(std::ostream& out)>& write);

}  // namespace toolcommon
