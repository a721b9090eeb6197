/*
 * Turns the data folder into a sorted list of trade files and reads single files whole. Failures
 * come back as false with a text for the caller to word into its message. Paths cross to and from
 * UTF-8 here, so names are compared and shown as the same bytes on each platform.
 */
#include "TradeArchive.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <tuple>

#include "TradeFile.h"

namespace barterquill::trades {

namespace fs = std::filesystem;

std::string pathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromUtf8(const std::string& text) {
  // A plain std::string would be read in the ANSI code page on Windows; char8_t text marks the
  // bytes as UTF-8.
  return fs::path(std::u8string(text.begin(), text.end()));
}

bool listTradeFiles(const fs::path& folder, std::vector<TradeFileEntry>& files,
                    std::string& error) {
  files.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = pathToUtf8(it->path().filename());
    if (!isTradeFileName(name)) continue;
    auto epoch = epochFromFileName(name);
    files.push_back(TradeFileEntry{it->path(), std::move(name), epoch});
  }
  // A failed increment also ends the loop, so the error code is what separates a broken listing
  // from a finished one.
  if (ec) {
    error = ec.message();
    return false;
  }
  const auto key = [](const TradeFileEntry& e) {
    // False sorts before true, so names without a time go last even though their epoch counts as 0
    // here.
    return std::make_tuple(!e.nameEpoch.has_value(), e.nameEpoch.value_or(0), std::cref(e.name));
  };
  std::sort(files.begin(), files.end(),
            [&](const TradeFileEntry& a, const TradeFileEntry& b) { return key(a) < key(b); });
  return true;
}

bool readFileBytes(const fs::path& path, std::string& bytes, std::string& reason) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    reason = ec ? "cannot be read: " + ec.message() : "is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = "cannot be opened";
    return false;
  }
  bytes.clear();
  char chunk[16384];
  // The last, short read sets the stream's fail state yet still delivers bytes, which gcount()
  // catches. A file of 20000 bytes arrives as 16384 and then 3616.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end sets the eof and fail bits but not the bad bit, so this catches real read
  // errors only.
  if (in.bad()) {
    reason = "cannot be read";
    return false;
  }
  return true;
}

}  // namespace barterquill::trades
