// nlohmann's messages, as a person reads them.
#pragma once

#include <string>

namespace toolcommon {

// The library's message without its "[json.exception.parse_error.101] " tag, which means nothing
// to a person; the position and the reason stay.
inline std::string jsonErrorText(const std::string& what) {
  const auto tagEnd = what.find("] ");
  if (what.rfind("[json.", 0) == 0 && tagEnd != std::string::npos) return what.substr(tagEnd + 2);
  return what;
}

}  // namespace toolcommon
