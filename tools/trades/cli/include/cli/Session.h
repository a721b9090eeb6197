// The command context: a command's options and streams, and the archive walked under them, with
// warnings and errors said as the command line says them.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/TradeArchive.h"
#include "cli/CommandLine.h"
#include "cli/RowWriter.h"
#include "ledger/Trade.h"
#include "ledger/TradeFilter.h"

namespace barterquill::trades {

class Session {
 public:
  using TradeVisitor = std::function<void(const Trade&, const TradeFileEntry&)>;

  Session(const Options& options, std::ostream& out, std::ostream& err, bool terminal);

  const Options& options() const { return options_; }
  std::ostream& out() { return out_; }
  // The first data folder; folders() are all of them, in the order given.
  const std::filesystem::path& folder() const { return folders_.front(); }
  const std::vector<std::filesystem::path>& folders() const { return folders_; }
  // The files of every folder in archive order (see sortTradeFiles).
  const std::vector<TradeFileEntry>& files() const { return files_; }
  std::filesystem::path pathOf(const TradeFileEntry& file) const {
    return file.path(folders_[file.folderIndex]);
  }
  // A reader of the files' bytes, as a walk takes it.
  Result<std::size_t> readBytes(const TradeFileEntry& file, std::string& bytes) const;
  std::string& bytes() { return bytes_; }  // one buffer reused for every file
  // Files read at once: --jobs, else one per core.
  unsigned jobs() const;
  // --partner, --since and --until.
  const TradeFilter& filter() const { return filter_; }

  // The rows' form: --format when given, else --table/--tsv, else a table on a terminal.
  RowFormat rowFormat() const;

  // "barterquill-trades: " + text on the error stream.
  void error(const std::string& text);
  std::string shownPath(const std::filesystem::path& path) const;

  // Lists the data folders; false after the error when one is missing or unreadable. A folder
  // without trade files is named on the error stream; where its Barterquill folder holds some,
  // that folder is read instead, and said so.
  bool openFolder();

  // Visits every trade that passes the filters, oldest first, one file in memory at a time. A
  // file that cannot be used is skipped with a warning, or under --strict stops the walk with an
  // error. A trade found in several folders is visited once, from the folder given first; a copy
  // that differs from it is left out with a warning naming both files. False when a folder is
  // missing or --strict stopped.
  bool forEachTrade(const TradeVisitor& visit);
  // The same for every trade, filters or not: item chains need the whole archive.
  bool forEachTradeUnfiltered(const TradeVisitor& visit);

  // Files skipped with a warning so far.
  std::size_t skippedFiles() const { return skippedFiles_; }

 private:
  bool visitTrades(const TradeVisitor& visit, bool filtered);
  bool listFolder(const std::filesystem::path& folder, std::vector<TradeFileEntry>& files);

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  std::vector<std::filesystem::path> folders_;
  TradeFilter filter_;
  std::vector<TradeFileEntry> files_;
  std::string bytes_;
  std::size_t skippedFiles_ = 0;
  bool emptyFoldersSaid_ = false;  // a data folder without trade files is named once
};

}  // namespace barterquill::trades
