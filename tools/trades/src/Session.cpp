/*
 * Holds what one command run shares and walks the trade archive for it. visitTrades() lists the
 * folder through openFolder(), has readTrades() load and judge one file at a time, and passes the
 * trades that get through the filters to the caller's visitor. The byte buffer and the reading are
 * reused from file to file, so a visitor must copy whatever it wants to keep beyond its call. A
 * bad file is either counted and skipped or, under --strict, ends the walk through `failed_`. The
 * text helpers at the end work without a Session.
 */
#include "Session.h"

#include <system_error>

#include "ByteText.h"

namespace barterquill::trades {

namespace fs = std::filesystem;

// Options and both streams are kept by reference and must outlive the session. The folder is not
// touched until openFolder(), so a wrong path is reported there and not by construction.
Session::Session(const Options& options, std::ostream& out, std::ostream& err, bool terminal)
    : options_(options),
      out_(out),
      err_(err),
      terminal_(terminal),
      folder_(pathFromUtf8(options.dataDir)),
      foldedPartner_(asciiLower(options.partner)) {}

RowFormat Session::rowFormat() const {
  switch (options_.format) {
    case ExportFormat::kCsv:
      return RowFormat::kCsv;
    case ExportFormat::kJsonl:
      return RowFormat::kJsonl;
    // SQLite has no row form, so it is treated here like no format at all and the layout options
    // decide.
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

bool Session::openFolder() {
  std::error_code ec;
  const fs::file_status status = fs::status(folder_, ec);
  std::string problem;
  // Tested before `ec`, because the library may set an error code for a missing path too, and the
  // plainer message should win.
  if (status.type() == fs::file_type::not_found) {
    problem = "does not exist";
  } else if (ec) {
    problem = "cannot be read (" + ec.message() + ")";
  } else if (status.type() != fs::file_type::directory) {
    problem = "is not a folder";
  } else if (!listTradeFiles(folder_, files_, problem)) {
    // `problem` carries the listing's own error in and the full phrase out; a successful listing
    // leaves it empty, which is the success test below.
    problem = "cannot be listed (" + problem + ")";
  }
  if (problem.empty()) return true;
  std::string text = "data folder '" + shownPath(folder_) + "' " + problem;
  // The hint is for users who relied on the default folder, which depends on the directory the
  // tool was started from.
  if (!options_.dataGiven) {
    text += "; pass --data DIR to name the plugin's data folder (its default is '";
    text += std::string(kDefaultDataDir) + "' under the current folder)";
  }
  error(text);
  return false;
}

// False when the file must be skipped, after the warning, or after the error under --strict
// (then `failed_` is set).
bool Session::readTrades(const TradeFileEntry& file, FileReading& reading) {
  std::string reason;
  if (!readFileBytes(folder_, file, bytes_, reason)) {
    reading = FileReading{};
  } else if (!file.nameEpoch) {
    // A file without a time in its name is refused whatever it contains, before its bytes are
    // parsed.
    reason = "its name holds no Unix time";
  } else {
    reading = readTradeBytes(bytes_);
    // One problem is enough to reject the whole file, so none of its trades are visited; only the
    // first problem is reported.
    if (!reading.problems.empty()) reason = reading.problems.front();
  }
  if (reason.empty()) return true;
  if (options_.strict) {
    error("error: " + shownPath(file.path(folder_)) + ": " + reason);
    // Both outcomes return false, and this flag is how visitTrades() tells a stop from a skip.
    failed_ = true;
  } else {
    error("warning: skipped " + shownPath(file.path(folder_)) + ": " + reason);
    // The count is not reset between walks, so a second walk over the same archive counts its
    // skipped files again.
    ++skippedFiles_;
  }
  return false;
}

bool Session::partnerMatches(std::string_view partner) const {
  return containsFolded(partner, foldedPartner_);
}

// The bounds are signed and `epoch` is not, so a bound is cast only once known to be positive; a
// negative one would wrap to a huge number. A `since` of zero or less therefore excludes nothing,
// while such an `until` excludes everything. With since 100 and until 200, epochs 100 and 199 pass
// and 200 does not.
bool Session::inTimeRange(std::uint64_t epoch) const {
  if (options_.since && *options_.since > 0 &&
      epoch < static_cast<std::uint64_t>(*options_.since)) {
    return false;
  }
  return !options_.until ||
         (*options_.until > 0 && epoch < static_cast<std::uint64_t>(*options_.until));
}

bool Session::passesFilters(const Trade& trade) const {
  return inTimeRange(trade.endEpoch) && partnerMatches(trade.partner);
}

bool Session::visitTrades(const TradeVisitor& visit, bool filtered) {
  if (!openFolder()) return false;
  FileReading reading;
  for (const TradeFileEntry& file : files_) {
    if (!readTrades(file, reading)) {
      // Trades of earlier files have already reached the visitor by now, so a caller that gets
      // false may have produced part of its output.
      if (failed_) return false;
      continue;
    }
    for (const Trade& trade : reading.trades) {
      if (!filtered || passesFilters(trade)) visit(trade, file);
    }
  }
  return true;
}

bool Session::forEachTrade(const TradeVisitor& visit) { return visitTrades(visit, true); }

bool Session::forEachTradeUnfiltered(const TradeVisitor& visit) {
  return visitTrades(visit, false);
}

std::string currencyText(const Currency& currency) {
  if (!currency.present()) return "-";
  return std::to_string(currency.id) + " x " + std::to_string(currency.amount);
}

void PartnerTotals::add(const Trade& trade) {
  ++trades;
  itemsGiven += trade.given.items.size();
  itemsReceived += trade.received.items.size();
  if (trade.given.currency.present()) {
    currencyGiven[trade.given.currency.id] += trade.given.currency.amount;
  }
  if (trade.received.currency.present()) {
    currencyReceived[trade.received.currency.id] += trade.received.currency.amount;
  }
}

std::string currencyTotals(const std::map<std::int32_t, std::int64_t>& totals) {
  if (totals.empty()) return "-";
  std::string out;
  // The map iterates in ascending id order, so equal totals give the same text whatever order the
  // trades came in.
  for (const auto& [id, amount] : totals) {
    if (!out.empty()) out += ", ";
    out += std::to_string(id) + " x " + std::to_string(amount);
  }
  return out;
}

std::string labelsText(const TradeSide& side) {
  if (side.items.empty()) return "-";
  std::string out;
  for (const Item& item : side.items) {
    if (!out.empty()) out += ", ";
    out += item.label;
  }
  return out;
}

}  // namespace barterquill::trades
