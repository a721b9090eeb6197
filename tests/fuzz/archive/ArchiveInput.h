// The fuzzer's input as a small archive: one trade file, or several named ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archfuzz {

struct NamedFile {
  std::string name;
  std::string bytes;
};

// The name a lone file gets: a plain trade file name, as the plugin writes it.
inline constexpr std::string_view kLoneFileName = "TradeDate_1700000000.json";
// At most this many files: enough for chains across files and same-second names.
inline constexpr std::size_t kMaxFiles = 8;

// Input that starts with "@@" is an archive: each file is "@@" NAME "\n" BYTES, and a file's bytes
// end where a line starting with "@@" begins the next. A later file of a name already taken is
// dropped, as a folder holds each name once. Any other input is the bytes of one file.
std::vector<NamedFile> decodeArchive(std::string_view input);

}  // namespace archfuzz
