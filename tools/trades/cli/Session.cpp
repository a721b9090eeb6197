#include "cli/Session.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <system_error>

#include "archive/ParallelWalk.h"
#include "cli/DataFolder.h"
#include "ledger/ByteText.h"
#include "toolcommon/Utf8Path.h"

namespace barterquill::trades {

namespace fs = std::filesystem;
using toolcommon::pathFromUtf8;
using toolcommon::pathToUtf8;

Session::Session(const Options& options, std::ostream& out, std::ostream& err, bool terminal)
    : options_(options),
      out_(out),
      err_(err),
      terminal_(terminal),
      filter_(options.partner, options.since, options.until) {
  folders_.push_back(pathFromUtf8(options.dataDir));
  for (const std::string& dir : options.moreDataDirs) folders_.push_back(pathFromUtf8(dir));
}

RowFormat Session::rowFormat() const {
  switch (options_.format) {
    case ExportFormat::kCsv:
      return RowFormat::kCsv;
    case ExportFormat::kJsonl:
      return RowFormat::kJsonl;
    case ExportFormat::kSqlite:
    case ExportFormat::kNone:
      break;
  }
  if (options_.layout == Layout::kTable) return RowFormat::kTable;
  if (options_.layout == Layout::kTsv) return RowFormat::kTsv;
  return terminal_ ? RowFormat::kTable : RowFormat::kTsv;
}

void Session::error(const std::string& text) { err_ << kProgramName << ": " << text << '\n'; }

std::string Session::shownPath(const fs::path& path) const { return displayText(pathToUtf8(path)); }

Result<std::size_t> Session::readBytes(const TradeFileEntry& file, std::string& bytes) const {
  return readFileBytes(folders_[file.folderIndex], file, bytes);
}

unsigned Session::jobs() const { return options_.jobs != 0 ? options_.jobs : defaultJobs(); }

bool Session::openFolder() {
  files_.clear();
  for (std::uint32_t i = 0; i < folders_.size(); ++i) {
    std::vector<TradeFileEntry> listed;
    if (!listFolder(folders_[i], listed)) return false;
    // An empty answer with no word would leave the player wondering; said once, on the first
    // listing, however many walks the command makes.
    if (listed.empty() && !emptyFoldersSaid_) {
      if (const std::optional<fs::path> below = tradesFolderBelow(folders_[i])) {
        if (!listFolder(*below, listed)) return false;
        error("data folder '" + shownPath(folders_[i]) + "' holds no trade files; reading '" +
              shownPath(*below) + "', which does");
        folders_[i] = *below;
      } else {
        error("data folder '" + shownPath(folders_[i]) +
              "' holds no trade files (TradeDate_*.json)");
      }
    }
    for (TradeFileEntry& file : listed) file.folderIndex = i;
    // The first folder's list is taken as it is: a copy would hold two lists at once.
    if (files_.empty()) {
      files_ = std::move(listed);
    } else {
      files_.insert(files_.end(), std::make_move_iterator(listed.begin()),
                    std::make_move_iterator(listed.end()));
    }
  }
  if (folders_.size() > 1) sortTradeFiles(files_);
  files_.shrink_to_fit();
  emptyFoldersSaid_ = true;
  return true;
}

bool Session::listFolder(const fs::path& folder, std::vector<TradeFileEntry>& files) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  std::string problem;
  if (status.type() == fs::file_type::not_found) {
    problem = "does not exist";
  } else if (ec) {
    problem = "cannot be read (" + ec.message() + ")";
  } else if (status.type() != fs::file_type::directory) {
    problem = "is not a folder";
  } else if (Result<std::vector<TradeFileEntry>> listed = listTradeFiles(folder); !listed) {
    // mutate: equivalent remove: not reached by any test: it needs a folder that exists but cannot
    //   be listed, and the tests run as a user who can list every folder they make (root in the CI
    //   container); without the line a command would read an empty archive and say nothing of the
    //   folder
    problem = "cannot be listed (" + listed.refusal() + ")";
  } else {
    files = std::move(*listed);
  }
  if (problem.empty()) return true;
  std::string text = "data folder '" + shownPath(folder) + "' " + problem;
  if (!options_.dataGiven && !options_.dataSearched.empty()) {
    text = "found no data folder; looked in " + placesSentence(options_.dataSearched);
    if (!options_.dataSearchedPrefixes.empty()) {
      // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "..." + std::string&&.
      text += ", and in ";
      text += kPrefixDataFolder;
      text += " in the Wine prefixes ";
      text += placesSentence(options_.dataSearchedPrefixes);
    }
    text += "; pass --data DIR to name the plugin's data folder";
  } else if (!options_.dataGiven) {
    // The search found this folder, so it was the first of its places that was a folder then.
    text +=
        "; it was found without --data, as the first folder of the places looked in (see "
        "--help); pass --data DIR to name the plugin's data folder";
  }
  error(text);
  return false;
}

bool Session::visitTrades(const TradeVisitor& visit, bool filtered) {
  if (!openFolder()) return false;
  TradeWalk walk;
  walk.read = [this](const TradeFileEntry& file, std::string& bytes) {
    return readBytes(file, bytes);
  };
  walk.trade = [&](const Trade& trade, const TradeFileEntry& file) {
    if (!filtered || filter_.passes(trade)) visit(trade, file);
  };
  walk.refused = [this](const TradeFileEntry& file, const std::string& reason) {
    if (options_.strict) {
      error("error: " + shownPath(pathOf(file)) + ": " + reason);
    } else {
      error("warning: skipped " + shownPath(pathOf(file)) + ": " + reason);
      ++skippedFiles_;
    }
  };
  walk.conflict = [this](const Trade& trade, const TradeFileEntry& file,
                         const TradeFileEntry& kept) {
    error("warning: trade " + displayText(trade.guid) + " in " + shownPath(pathOf(file)) +
          " differs from the same trade in " + shownPath(pathOf(kept)) + "; kept the latter");
  };
  walk.strict = options_.strict;
  // mutate: equivalent remove: the count only sets how many threads read the files, and every
  //   command says the same byte for byte on any count (trades.jobs); nothing else reads walk.jobs
  walk.jobs = jobs();
  return walk.run(files_);
}

bool Session::forEachTrade(const TradeVisitor& visit) { return visitTrades(visit, true); }

bool Session::forEachTradeUnfiltered(const TradeVisitor& visit) {
  return visitTrades(visit, false);
}

}  // namespace barterquill::trades
