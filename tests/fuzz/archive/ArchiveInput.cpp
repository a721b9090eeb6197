#include "ArchiveInput.h"

#include <algorithm>

namespace archfuzz {

std::vector<NamedFile> decodeArchive(std::string_view input) {
  constexpr std::string_view kMark = "@@";
  if (input.substr(0, kMark.size()) != kMark)
    return {NamedFile{std::string(kLoneFileName), std::string(input)}};
  std::vector<NamedFile> files;
  std::size_t at = 0;
  while (at < input.size() && files.size() < kMaxFiles) {
    at += kMark.size();
    const std::size_t lineEnd = std::min(input.find('\n', at), input.size());
    std::string name(input.substr(at, lineEnd - at));
    const std::size_t bytesStart = std::min(lineEnd + 1, input.size());
    std::size_t next = input.find("\n@@", bytesStart);
    // The newline before the next mark belongs to the mark, so a file can end without one.
    const std::size_t bytesEnd = next == std::string_view::npos ? input.size() : next;
    next = next == std::string_view::npos ? input.size() : next + 1;
    const bool taken =
        std::any_of(files.begin(), files.end(), [&](const NamedFile& f) { return f.name == name; });
    if (!taken) {
      files.push_back(
          NamedFile{std::move(name), std::string(input.substr(bytesStart, bytesEnd - bytesStart))});
    }
    at = next;
  }
  return files;
}

}  // namespace archfuzz
