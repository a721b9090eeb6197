// Steam's list of its libraries, steamapps/libraryfolders.vdf, read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace barterquill::trades {

// The library folders that Steam's libraryfolders.vdf (Valve's KeyValues text) names, in the
// file's order: each library block's "path", or, in the file's older form, each numbered value of
// the top block. Keys are compared without regard to ASCII case; a string is quoted (with the
// escapes \\, \", \n and \t; another backslash is kept as written) or bare; "//" comments and
// conditions ("[$WIN32]") are passed over, so a value is read whatever system its condition
// names; CR LF ends a line as LF does; a leading UTF-8 byte order mark is skipped. Empty when the
// text is not such a file or is damaged anywhere.
std::vector<std::string> steamLibraryPaths(std::string_view vdf);

// A libraryfolders.vdf lists a few libraries in a few kilobytes; a larger file is not Steam's.
inline constexpr std::uintmax_t kLargestLibraryList = 1 << 20;

}  // namespace barterquill::trades
