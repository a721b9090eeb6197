/*
 * Lists a folder's trade files in archive order and walks them, handing each accepted trade to a
 * callback. Names become compact entries, which rebuild their name and path when a file is opened.
 * The walk gets bytes through its read function, which folderReader supplies for a folder on disk,
 * and holds one file's bytes and trades at a time.
 */
#include "reading/TradeArchive.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <tuple>

#include "toolcommon/Utf8Path.h"

namespace barterquill::trades {

namespace fs = std::filesystem;
using toolcommon::pathFromUtf8;
using toolcommon::pathToUtf8;

namespace {

bool readBytesOf(const fs::path& path, std::string& bytes, std::string& reason) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = "cannot be opened";
    return false;
  }
  bytes.clear();
  char chunk[16384];
  // The last, short read fails but still delivers bytes, so gcount decides: 20000 bytes arrive as
  // 16384, then 3616, and the next read ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    reason = "cannot be read";
    return false;
  }
  return true;
}

}  // namespace

std::string TradeFileEntry::name() const {
  if (!nameEpoch || !oddName.empty()) return oddName;
  return std::string(kTradeFilePrefix) + std::to_string(*nameEpoch) + std::string(kTradeFileSuffix);
}

fs::path TradeFileEntry::path(const fs::path& folder) const {
  return folder / pathFromUtf8(name());
}

TradeFileEntry TradeFileEntry::fromName(std::string name, bool regular) {
  TradeFileEntry entry;
  entry.nameEpoch = epochFromFileName(name);
  entry.regular = regular;
  // With oddName still empty, name() rebuilds the name from the number. "TradeDate_007.json" comes
  // back as "TradeDate_7.json", so the original is kept, or the path would point to another file.
  if (!entry.nameEpoch || entry.name() != name) entry.oddName = std::move(name);
  return entry;
}

void sortTradeFiles(std::vector<TradeFileEntry>& files) {
  const auto key = [](const TradeFileEntry& e) {
    // False sorts before true, which puts names with a time first. At equal times the canonical
    // name leads, its oddName being empty.
    return std::make_tuple(!e.nameEpoch.has_value(), e.nameEpoch.value_or(0), std::cref(e.oddName));
  };
  std::sort(files.begin(), files.end(),
            [&](const TradeFileEntry& a, const TradeFileEntry& b) { return key(a) < key(b); });
}

bool listTradeFiles(const fs::path& folder, std::vector<TradeFileEntry>& files,
                    std::string& error) {
  files.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = pathToUtf8(it->path().filename());
    if (!isTradeFileName(name)) continue;
    // Kept apart from ec, so an entry whose type cannot be determined is listed as not regular
    // instead of ending the listing.
    std::error_code typeError;
    const bool regular = it->is_regular_file(typeError);
    files.push_back(TradeFileEntry::fromName(std::move(name), regular));
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  sortTradeFiles(files);
  files.shrink_to_fit();
  return true;
}

bool readFileBytes(const fs::path& folder, const TradeFileEntry& entry, std::string& bytes,
                   std::string& reason) {
  if (!entry.regular) {
    reason = "is not a regular file";
    return false;
  }
  return readBytesOf(entry.path(folder), bytes, reason);
}

bool readFileBytes(const fs::path& path, std::string& bytes, std::string& reason) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    reason = ec ? "cannot be read: " + ec.message() : "is not a regular file";
    return false;
  }
  return readBytesOf(path, bytes, reason);
}

bool TradeWalk::run(const std::vector<TradeFileEntry>& files) const {
  std::string bytes;
  for (const TradeFileEntry& file : files) {
    std::string reason;
    FileReading reading;
    if (read(file, bytes, reason)) {
      reading = readTradeFile(file.name(), bytes);
      reason = reading.refusal();
    }
    // An empty reason means accepted, so a read function that returns false must set one.
    if (!reason.empty()) {
      if (refused) refused(file, reason);
      if (strict) return false;
      continue;
    }
    for (const Trade& t : reading.trades) trade(t, file);
  }
  return true;
}

std::function<bool(const TradeFileEntry&, std::string&, std::string&)> folderReader(
    fs::path folder) {
  return [folder = std::move(folder)](const TradeFileEntry& file, std::string& bytes,
                                      std::string& reason) {
    return readFileBytes(folder, file, bytes, reason);
  };
}

}  // namespace barterquill::trades
