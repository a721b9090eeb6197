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
// A generated archive holds at most this many trades.
inline constexpr std::size_t kMaxGeneratedTrades = 32;

// Input that starts with "@@" is an archive: each file is "@@" NAME "\n" BYTES, and a file's bytes
// end where a line starting with "@@" begins the next. A later file of a name already taken is
// dropped, as a folder holds each name once. Input that starts with "@#" is a sound archive made
// from its bytes (see generatedArchive). Any other input is the bytes of one file.
std::vector<NamedFile> decodeArchive(std::string_view input);

// Trade files as the plugin writes them, made from four bytes a trade, in the order of their
// names; each trade ends within the minute of its file's name that check allows, so end times run
// against the names' order. Byte 0: how far the file's name is from the last (bit 7: hours, else
// seconds; 0 or bit 6 of byte 2: the trade goes into the last file). Byte 1: the end time's
// distance from the name, -60 to +60 s. Byte 2: bits 0-1 a sale, a purchase, currency alone or a
// swap; bits 2-3 one of four labels (two differ in case only); bit 4 the currency; bit 5 amounts
// in thousands. Byte 3: the amount, and which of four items moves. The names start two minutes
// before a Monday, so weeks are crossed.
std::vector<NamedFile> generatedArchive(std::string_view bytes);

}  // namespace archfuzz
