// The data folder (or several read as one) as a sequence of trade files, oldest first, read one
// at a time so that memory does not grow with the number of trades; and the walk over them that
// every command shares, with its policy for files that cannot be used and for a trade found in
// more than one folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/ParallelWalk.h"
#include "archive/TradeFile.h"
#include "ledger/Trade.h"
#include "toolcommon/Result.h"

namespace barterquill::trades {

using toolcommon::Refusal;
using toolcommon::Result;

// One trade file of the folder, kept small: a canonical name ("TradeDate_" + decimal + ".json")
// is held as its number alone, so a folder of many files costs a few bytes per file.
struct TradeFileEntry {
  std::optional<std::int64_t> nameEpoch;  // the time in the name, if it holds one
  std::string oddName;                    // the name, when it is not the canonical form
  // mutate: equivalent constant: every entry is made by fromName, which sets it
  bool regular = true;            // a regular file, as the folder listing reports
  std::uint32_t folderIndex = 0;  // which of the archive's folders, in the order given

  std::string name() const;                 // file name alone, UTF-8
  void appendName(std::string& out) const;  // the same, appended to `out`
  std::filesystem::path path(const std::filesystem::path& folder) const;

  // The entry for a trade file's name (UTF-8), as the listing keeps it.
  // mutate: equivalent constant: the listing always says whether an entry is regular; only tests
  //   take the default, for entries that their own readers read
  static TradeFileEntry fromName(std::string_view name, bool regular = true);
};

// Archive order: by the time in the name, then by folder in the order given (so of two files of
// the same second the first folder's comes first), then by name; names without a time last.
void sortTradeFiles(std::vector<TradeFileEntry>& files);

// Lists the folder's "TradeDate_*.json" entries sorted by the time in their names (then by name;
// names without a time last). Other entries are not trade files and are left out. Only the
// names are held, a few dozen bytes per file. Refused with the system's words when the folder
// cannot be listed.
Result<std::vector<TradeFileEntry>> listTradeFiles(const std::filesystem::path& folder);

// Reads a whole file into `bytes` (reusing its storage) and gives its size; refused when the
// entry is not a regular file or cannot be read.
Result<std::size_t> readFileBytes(const std::filesystem::path& path, std::string& bytes);

// The same for a listed entry, whose type the listing already knows (saving one query per file).
Result<std::size_t> readFileBytes(const std::filesystem::path& folder, const TradeFileEntry& entry,
                                  std::string& bytes);

// A trade's content as a 64-bit fingerprint: every field of the trade but its place in its file,
// so the same trade written alone in one folder and beside another in the other matches.
std::uint64_t tradeFingerprint(const Trade& trade);

// Several folders read as one archive: which copy of a trade found in more than one folder is
// kept. The copy in the folder given first is kept; a copy in another folder with the same content
// as any of that folder's trades of the GUID is a duplicate, one with other content a conflict.
// Copies within one folder are all kept, as a single folder is read. Holds a fingerprint and a
// file index per distinct trade of a GUID in its first folder, not the trades.
class FolderUnion {
 public:
  enum class Verdict { kKeep, kDuplicate, kConflict };
  struct Judgement {
    Verdict verdict = Verdict::kKeep;
    // A duplicate or a conflict: the index of the file whose copy is kept.
    // mutate: equivalent constant: judge names the kept file with every duplicate and conflict; a
    //   kept trade's judgement is never asked for one
    std::size_t keptFile = 0;
  };

  // Learns every trade of the archive's usable files but the last folder's, which cannot change
  // a verdict (a first pass: reads each of those files once, on `jobs` threads as
  // readFilesInOrder reads).
  static FolderUnion learn(
      const std::vector<TradeFileEntry>& files, const FileBytesReader& read,
      // mutate: equivalent constant: every caller gives the number of jobs,
      //   and readFilesInOrder reads on the calling thread for none or one alike
      unsigned jobs = 1);

  // Notes one trade of `files[fileIndex]`, visited in archive order.
  void note(const Trade& trade, std::size_t fileIndex, const std::vector<TradeFileEntry>& files);

  // The verdict on a trade of a file of `folder`, and which copy is kept.
  Judgement judge(const Trade& trade, std::uint32_t folder) const;

 private:
  struct Copy {
    std::uint64_t fingerprint = 0;
    std::size_t file = 0;
  };
  // The GUID's first folder and each distinct trade it holds there, first seen first.
  struct Kept {
    std::uint32_t folder = 0;
    std::vector<Copy> copies;
  };
  std::unordered_map<std::string, Kept> kept_;
};

// True when the files come from more than one folder.
bool spansFolders(const std::vector<TradeFileEntry>& files);

// The walk over an archive's files in the order given. Each file is read and judged by
// readTradeFile; an accepted file's trades go to `trade` in file order. A file that cannot be
// read or is refused goes to `refused` with its one reason: the walk skips it, or, when strict,
// stops there and returns false. Where the bytes come from is the caller's: the data folder, or
// memory. Over files of several folders, a first pass learns the union: each trade is then visited
// once, from the folder given first, and a copy that differs goes to `conflict` with the file of
// the copy kept.
struct TradeWalk {
  // Fills `bytes` with the file's bytes and gives their size, or refuses.
  FileBytesReader read;
  std::function<void(const Trade&, const TradeFileEntry&)> trade;
  std::function<void(const TradeFileEntry&, const std::string& reason)> refused;
  std::function<void(const Trade&, const TradeFileEntry& file, const TradeFileEntry& kept)>
      conflict;
  bool strict = false;
  // Files read and judged at once (readFilesInOrder); the callbacks are called in archive order on
  // the calling thread whatever the number, `read` on the threads.
  unsigned jobs = 1;

  bool run(const std::vector<TradeFileEntry>& files) const;
};

}  // namespace barterquill::trades
