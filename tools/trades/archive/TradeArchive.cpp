#include "archive/TradeArchive.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <tuple>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#endif

#include "archive/ParallelWalk.h"
#include "toolcommon/Utf8Path.h"
#include "toolcommon/WholeFile.h"

namespace barterquill::trades {

namespace fs = std::filesystem;
using toolcommon::pathFromUtf8;
using toolcommon::pathToUtf8;

namespace {

Result<std::size_t> readBytesOf(const fs::path::value_type* path, std::string& bytes) {
  switch (toolcommon::readWholeFile(path, bytes)) {
    case toolcommon::WholeFile::kRead:
      return bytes.size();
    case toolcommon::WholeFile::kCannotOpen:
      return Refusal{"cannot be opened"};
    case toolcommon::WholeFile::kCannotRead:
      break;
  }
  return Refusal{"cannot be read"};
}

}  // namespace

std::string TradeFileEntry::name() const {
  std::string out;
  appendName(out);
  return out;
}

void TradeFileEntry::appendName(std::string& out) const {
  if (!nameEpoch || !oddName.empty()) {
    out += oddName;
    return;
  }
  // mutate: equivalent constant: the buffer holds a sign and 19 digits: one byte more only goes
  //   unused
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, *nameEpoch).ptr;
  out.append(kTradeFilePrefix).append(digits, end).append(kTradeFileSuffix);
}

fs::path TradeFileEntry::path(const fs::path& folder) const {
  return folder / pathFromUtf8(name());
}

TradeFileEntry TradeFileEntry::fromName(std::string_view name, bool regular) {
  TradeFileEntry entry;
  entry.nameEpoch = epochFromFileName(name);
  entry.regular = regular;
  // Canonical: the number between prefix and suffix is the one to_chars writes.
  bool canonical = false;
  if (entry.nameEpoch) {
    // mutate: equivalent constant: the buffer holds a sign and 19 digits: one byte more only goes
    //   unused
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, *entry.nameEpoch).ptr;
    canonical = name.substr(kTradeFilePrefix.size(),
                            name.size() - kTradeFilePrefix.size() - kTradeFileSuffix.size()) ==
                std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  // Only an odd name is kept: a canonical one is its number.
  if (!canonical) entry.oddName = name;
  return entry;
}

void sortTradeFiles(std::vector<TradeFileEntry>& files) {
  std::sort(files.begin(), files.end(), [](const TradeFileEntry& a, const TradeFileEntry& b) {
    if (a.nameEpoch.has_value() != b.nameEpoch.has_value()) return a.nameEpoch.has_value();
    if (a.nameEpoch != b.nameEpoch) return *a.nameEpoch < *b.nameEpoch;
    if (a.folderIndex != b.folderIndex) return a.folderIndex < b.folderIndex;
    return a.oddName < b.oddName;
  });
}

Result<std::vector<TradeFileEntry>> listTradeFiles(const fs::path& folder) {
  std::vector<TradeFileEntry> files;
#ifdef _WIN32
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = pathToUtf8(it->path().filename());
    if (!isTradeFileName(name)) continue;
    std::error_code typeError;
    const bool regular = it->is_regular_file(typeError);
    files.push_back(TradeFileEntry::fromName(name, regular));
  }
  if (ec) return Refusal{ec.message()};
#else
  // readdir itself: std::filesystem builds a whole path for every entry of the folder.
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return Refusal{std::error_code(errno, std::generic_category()).message()};
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (!isTradeFileName(name)) continue;
    // As directory_entry::is_regular_file answers: through a symbolic link, false on error.
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat status {};
      regular = ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
    }
    files.push_back(TradeFileEntry::fromName(name, regular));
  }
  const int listError = errno;
  ::closedir(dir);
  if (listError != 0) {
    return Refusal{std::error_code(listError, std::generic_category()).message()};
  }
#endif
  sortTradeFiles(files);
  files.shrink_to_fit();
  return files;
}

Result<std::size_t> readFileBytes(const fs::path& folder, const TradeFileEntry& entry,
                                  std::string& bytes) {
  if (!entry.regular) return Refusal{"is not a regular file"};
#ifdef _WIN32
  return readBytesOf(entry.path(folder).c_str(), bytes);
#else
  // The path as folder / name gives it, without building a path object per file.
  thread_local std::string path;
  path = folder.native();
  if (!path.empty() && path.back() != '/') path += '/';
  entry.appendName(path);
  return readBytesOf(path.c_str(), bytes);
#endif
}

Result<std::size_t> readFileBytes(const fs::path& path, std::string& bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    return Refusal{ec ? "cannot be read: " + ec.message() : "is not a regular file"};
  }
  return readBytesOf(path.c_str(), bytes);
}

namespace {

// FNV-1a over length-prefixed fields, so no two field lists run together into the same bytes.
class Fingerprint {
 public:
  void add(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(value >> (8 * i)));
  }
  void add(const std::string& text) {
    add(static_cast<std::uint64_t>(text.size()));
    for (const char c : text) byte(static_cast<unsigned char>(c));
  }
  void add(const TradeSide& side) {
    add(static_cast<std::uint64_t>(side.items.size()));
    for (const Item& item : side.items) {
      add(item.label);
      add(item.instanceId);
    }
    add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(side.currency.id)));
    add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(side.currency.amount)));
  }
  std::uint64_t value() const { return hash_; }

 private:
  void byte(unsigned char b) {
    hash_ ^= b;
    hash_ *= 0x100000001b3ULL;
  }
  // mutate: equivalent constant: fingerprints are only compared with one another, and another start
  //   value changes each alike
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::uint64_t tradeFingerprint(const Trade& trade) {
  Fingerprint f;
  f.add(trade.localPlayer);
  f.add(trade.partner);
  f.add(trade.given);
  f.add(trade.received);
  f.add(trade.guid);
  f.add(trade.guidFormat);
  f.add(trade.startEpoch);
  f.add(trade.endEpoch);
  return f.value();
}

bool spansFolders(const std::vector<TradeFileEntry>& files) {
  return std::any_of(files.begin(), files.end(), [&](const TradeFileEntry& file) {
    // mutate: equivalent relational: one folder taken for several learns nothing (the last folder
    //   is never learnt), so every trade is kept as one folder keeps it
    return file.folderIndex != files.front().folderIndex;
  });
}

FolderUnion FolderUnion::learn(const std::vector<TradeFileEntry>& files,
                               const FileBytesReader& read, unsigned jobs) {
  FolderUnion folderUnion;
  // The last folder's trades decide nothing: a copy of a trade of an earlier folder loses to it
  // whatever it holds, and a GUID found in no earlier folder is kept unlearnt. So that folder is
  // read once, by the walk itself.
  std::uint32_t last = 0;
  for (const TradeFileEntry& file : files) last = std::max(last, file.folderIndex);
  std::vector<TradeFileEntry> earlier;
  std::vector<std::size_t> indexOf;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].folderIndex == last) continue;
    earlier.push_back(files[i]);
    indexOf.push_back(i);
  }
  readFilesInOrder(earlier, read, jobs, [&](std::size_t i, FileOutcome& outcome) {
    if (outcome.read && outcome.reading.ok()) {
      for (const Trade& t : outcome.reading->trades) folderUnion.note(t, indexOf[i], files);
    }
    return true;
  });
  return folderUnion;
}

void FolderUnion::note(const Trade& trade, std::size_t fileIndex,
                       const std::vector<TradeFileEntry>& files) {
  const std::uint32_t folder = files[fileIndex].folderIndex;
  const std::uint64_t fingerprint = tradeFingerprint(trade);
  const auto [at, added] = kept_.try_emplace(trade.guid);
  Kept& kept = at->second;
  // Archive order is by time first, so a later folder's copy may come first: the earlier folder
  // still wins.
  if (added || folder < kept.folder) {
    kept = Kept{folder, {Copy{fingerprint, fileIndex}}};
    return;
  }
  // A folder may hold several trades of one GUID (a copy edited, a file restored beside its
  // original): a later folder's copy of any of them is a copy, not a conflict.
  if (folder != kept.folder) return;
  const bool known = std::any_of(kept.copies.begin(), kept.copies.end(),
                                 [&](const Copy& copy) { return copy.fingerprint == fingerprint; });
  if (!known) kept.copies.push_back(Copy{fingerprint, fileIndex});
}

FolderUnion::Judgement FolderUnion::judge(const Trade& trade, std::uint32_t folder) const {
  const auto at = kept_.find(trade.guid);
  // Not learnt: its file could not be read in the first pass but can now. Keep it.
  if (at == kept_.end() || at->second.folder == folder) return {Verdict::kKeep};
  const std::uint64_t fingerprint = tradeFingerprint(trade);
  for (const Copy& copy : at->second.copies) {
    if (copy.fingerprint == fingerprint) return {Verdict::kDuplicate, copy.file};
  }
  // Differs from each: named against the first-folder copy read first.
  return {Verdict::kConflict, at->second.copies.front().file};
}

bool TradeWalk::run(const std::vector<TradeFileEntry>& files) const {
  const bool several = spansFolders(files);
  const FolderUnion folderUnion = several ? FolderUnion::learn(files, read, jobs) : FolderUnion();
  bool completed = true;
  readFilesInOrder(files, read, jobs, [&](std::size_t index, FileOutcome& outcome) {
    const TradeFileEntry& file = files[index];
    const std::string reason = outcome.read ? outcome.reading.refusal() : outcome.reason;
    if (!reason.empty()) {
      if (refused) refused(file, reason);
      completed = !strict;
      return completed;
    }
    for (const Trade& t : outcome.reading->trades) {
      const FolderUnion::Judgement judged =
          several ? folderUnion.judge(t, file.folderIndex) : FolderUnion::Judgement{};
      if (judged.verdict == FolderUnion::Verdict::kKeep) {
        trade(t, file);
      } else if (judged.verdict == FolderUnion::Verdict::kConflict && conflict) {
        conflict(t, file, files[judged.keptFile]);
      }
    }
    return true;
  });
  return completed;
}

}  // namespace barterquill::trades
