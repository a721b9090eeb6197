// Drives barterquill-trades' reading of an archive (ArchiveInput decodes one trade file or a few
// named ones) through everything that reads it: each file judged alone and by the archive walk,
// the ledger, every row writer, the page's model and its markup, and the SQLite export in memory.
// Aborts on the first answer that disagrees with another way of getting it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ArchiveInput.h"
#include "RowReaders.h"
#include "archive/FastTradeFile.h"
#include "archive/TradeArchive.h"
#include "archive/TradeFile.h"
#include "cli/RowWriter.h"
#include "ledger/ByteText.h"
#include "ledger/Ledger.h"
#include "ledger/Tally.h"
#include "ledger/TimeText.h"
#include "report/HtmlText.h"
#include "report/ReportModel.h"
#include "report/ReportPage.h"

#ifdef ARCHFUZZ_SQLITE
#include <sqlite3.h>

#include "SqlRows.h"
#include "sqlite/SqliteExport.h"
#endif

namespace {

namespace bt = barterquill::trades;
using namespace std::string_view_literals;
using archfuzz::NamedFile;
using Json = nlohmann::json;
using Value = std::optional<std::string>;
using ValueRow = std::vector<Value>;

// Prints the broken rule and its detail, then aborts, which libFuzzer treats as a crash and so
// keeps the input. The detail goes through displayText because it often carries raw bytes of the
// input.
[[noreturn]] void violated(const char* invariant, const std::string& detail) {
  std::fprintf(stderr, "archive fuzzer: %s\n  %s\n", invariant, bt::displayText(detail).c_str());
  std::abort();
}

// The detail is an ordinary argument, so callers build it whether or not the check holds; whatever
// they put in it must be valid to evaluate in both cases. As a failed check does not return, the
// code after a call may rely on the condition, for instance by dereferencing what it tested.
void expect(bool holds, const char* invariant, const std::string& detail) {
  if (!holds) violated(invariant, detail);
}

// One accepted trade and the file it came from, in archive order.
struct ArchiveTrade {
  // Held by value, so the trade stays usable after the walk's callback that received it by
  // reference has returned.
  bt::Trade trade;
  std::string file;
};

// Items are compared by position, so the same items in another order count as a different side.
// The currency fields are compared as stored, without asking whether a currency is present.
bool sameSide(const bt::TradeSide& a, const bt::TradeSide& b) {
  if (a.items.size() != b.items.size() || a.currency.id != b.currency.id ||
      a.currency.amount != b.currency.amount) {
    return false;
  }
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (a.items[i].label != b.items[i].label || a.items[i].instanceId != b.items[i].instanceId) {
      return false;
    }
  }
  return true;
}

// The position in the file is part of the comparison. A caller that rebuilds a trade from a form
// without indexInFile and countInFile has to fill those in first, as checkJsonl does.
bool sameTrade(const bt::Trade& a, const bt::Trade& b) {
  return a.localPlayer == b.localPlayer && a.partner == b.partner && sameSide(a.given, b.given) &&
         sameSide(a.received, b.received) && a.guid == b.guid && a.guidFormat == b.guidFormat &&
         a.startEpoch == b.startEpoch && a.endEpoch == b.endEpoch &&
         a.indexInFile == b.indexInFile && a.countInFile == b.countInFile;
}

// A file judged alone: accepted with its trades numbered in file order, or refused with its
// faults and no trade.
void checkReading(const NamedFile& file, const bt::FileReading& reading) {
  if (!reading.ok()) {
    for (const std::string& problem : reading.reasons()) {
      expect(!problem.empty() && problem.find('\n') == std::string::npos,
             "each reason is one line of text", file.name + ": '" + problem + "'");
    }
    expect(reading.refusal() == reading.reasons().front(), "a refusal is its first fault",
           file.name);
    return;
  }
  const std::vector<bt::Trade>& trades = reading->trades;
  expect(!trades.empty(), "an accepted file holds a trade", file.name);
  expect(bt::epochFromFileName(file.name).has_value(), "an accepted file's name holds a time",
         file.name);
  // The index counts from zero: a file of three trades must give 0, 1 and 2, each with a count of
  // 3.
  for (std::size_t i = 0; i < trades.size(); ++i) {
    expect(trades[i].indexInFile == i && trades[i].countInFile == trades.size(),
           "trades are numbered in file order", file.name);
  }
}

// The two readers of a file agree: the quick one takes a file only when the full one accepts it
// as JSON, with the same trades, and the reading every command gets is the full reader's, trade
// for trade or fault for fault.
void checkReaders(const NamedFile& file, const bt::FileReading& reading) {
  const bt::FileReading full = bt::readTradeFileInFull(file.name, file.bytes);
  // An empty list stands in for the trades of a refused file, so the size and trade comparisons
  // below need no separate case for a refusal. It is a named object so that the references can
  // bind to it without a copy.
  static const std::vector<bt::Trade> kNone;
  const std::vector<bt::Trade>& fullTrades = full ? full->trades : kNone;
  const std::vector<bt::Trade>& readTrades = reading ? reading->trades : kNone;
  // The recovered flag belongs to an accepted reading; ok() is tested first so that a refused one
  // simply counts as not recovered.
  const auto recovered = [](const bt::FileReading& r) { return r.ok() && r->recovered; };
  std::vector<bt::Trade> quick;
  // A name without a time refuses the file whatever its bytes.
  if (bt::epochFromFileName(file.name) && bt::readTradeFileFast(file.bytes, quick)) {
    // The agreement runs one way. The quick reader may decline a file that the full reader
    // accepts, which the else branch allows, but a file it takes must be accepted in full, without
    // recovery, and with as many trades.
    expect(full.ok() && !full->recovered && fullTrades.size() == quick.size(),
           "the quick reader takes only what the full reader accepts as JSON",
           file.name + ": " + full.refusal());
    for (std::size_t i = 0; i < quick.size(); ++i) {
      expect(sameTrade(quick[i], fullTrades[i]), "the quick reader reads what the full reader does",
             file.name + " trade " + std::to_string(i + 1));
    }
  } else {
    // This also covers a name without a time, where the quick reader was not run at all. When it
    // did run and declined, it must not leave behind trades it had already parsed.
    expect(quick.empty(), "a declined file leaves no trade", file.name);
  }
  // The reasons are compared for accepted files too, so one reader accepting what the other
  // refuses shows up here before the trades are compared one by one.
  expect(reading.reasons() == full.reasons() && recovered(reading) == recovered(full) &&
             readTrades.size() == fullTrades.size(),
         "a file is read as the full reader reads it", file.name + ": " + full.refusal());
  for (std::size_t i = 0; i < fullTrades.size(); ++i) {
    expect(sameTrade(readTrades[i], fullTrades[i]), "a file is read as the full reader reads it",
           file.name + " trade " + std::to_string(i + 1));
  }
}

// The walk over the archive agrees with each file judged alone: an accepted file gives its trades
// in order, a refused one is refused once with its first fault, and --strict stops at it.
std::vector<ArchiveTrade> walkArchive(const std::vector<NamedFile>& files, std::size_t& refused) {
  // The pointers lead into the caller's files, which stay unchanged while this function runs. The
  // callbacks below look files up here by entry name.
  std::map<std::string, const NamedFile*> byName;
  std::vector<bt::TradeFileEntry> entries;
  for (const NamedFile& file : files) {
    const bt::FileReading alone = bt::readTradeFile(file.name, file.bytes);
    checkReading(file, alone);
    checkReaders(file, alone);
    // The folder listing keeps only trade file names.
    if (!bt::isTradeFileName(file.name)) {
      // Such a file is judged alone but not listed, so it is no part of the refused count handed
      // back to the caller.
      expect(!alone.ok(), "a file without a trade file name is refused", file.name);
      continue;
    }
    byName[file.name] = &file;
    entries.push_back(bt::TradeFileEntry::fromName(file.name));
    // The callbacks find a file's bytes by the name the entry gives back, so an entry that rebuilt
    // its name differently would miss its file in the map.
    expect(entries.back().name() == file.name, "a listed entry keeps its name",
           file.name + " listed as " + entries.back().name());
  }
  // This sets the archive order that the expectations below follow, and with it the order of the
  // returned trades that the ledger and the journeys depend on.
  bt::sortTradeFiles(entries);

  std::vector<ArchiveTrade> trades;
  std::map<std::string, int> refusals;
  bt::TradeWalk walk;
  // Serves the bytes from memory in place of a disk read. The threaded walk uses the same
  // callback; that works because it only looks up a map that no longer changes and writes to the
  // buffer it was handed.
  walk.read = [&](const bt::TradeFileEntry& entry, std::string& bytes) -> bt::Result<std::size_t> {
    bytes = byName.at(entry.name())->bytes;
    return bytes.size();
  };
  walk.trade = [&](const bt::Trade& trade, const bt::TradeFileEntry& entry) {
    trades.push_back(ArchiveTrade{trade, entry.name()});
  };
  walk.refused = [&](const bt::TradeFileEntry& entry, const std::string& reason) {
    const NamedFile& file = *byName.at(entry.name());
    // The file is judged afresh here, so the reason from the walk is compared with a reading that
    // shares no state with it.
    expect(reason == bt::readTradeFile(file.name, file.bytes).refusal(),
           "the walk refuses a file for its first fault", file.name + ": " + reason);
    // Counted rather than flagged, so that a file refused twice is told apart from one refused
    // once when the counts are checked below.
    ++refusals[entry.name()];
  };
  expect(walk.run(entries), "a walk that skips never fails", "");

  // Read on several threads, the walk hands on the same trades and refusals in the same order.
  std::vector<ArchiveTrade> threaded;
  std::vector<std::string> threadedRefusals, refusalOrder;
  // The copy brings along the read callback and the settings. The trade and refused callbacks have
  // to be replaced, because the copied ones capture the first walk's lists by reference and would
  // add to them a second time.
  bt::TradeWalk parallel = walk;
  parallel.jobs = 3;
  parallel.trade = [&](const bt::Trade& trade, const bt::TradeFileEntry& entry) {
    threaded.push_back(ArchiveTrade{trade, entry.name()});
  };
  parallel.refused = [&](const bt::TradeFileEntry& entry, const std::string& reason) {
    threadedRefusals.push_back(entry.name() + ": " + reason);
  };
  expect(parallel.run(entries), "a walk that skips never fails, on threads", "");
  // The expected refusals come from judging each file alone in sorted order, not from the first
  // walk, so both walks are held to the same independent answer. An empty refusal marks an
  // accepted file.
  for (const bt::TradeFileEntry& entry : entries) {
    const NamedFile& file = *byName.at(entry.name());
    const std::string reason = bt::readTradeFile(file.name, file.bytes).refusal();
    if (!reason.empty()) refusalOrder.push_back(file.name + ": " + reason);
  }
  expect(threadedRefusals == refusalOrder, "threads refuse the same files, in archive order", "");
  expect(threaded.size() == trades.size(), "threads hand on every trade", "");
  // Both lists are walked by index, so a trade handed on out of turn by a thread shows up at the
  // first place where file or trade differs.
  for (std::size_t i = 0; i < threaded.size() && i < trades.size(); ++i) {
    expect(threaded[i].file == trades[i].file && sameTrade(threaded[i].trade, trades[i].trade),
           "threads hand on the trades in archive order", threaded[i].file);
  }

  // One cursor runs over the walk's trades while the files are judged again in archive order. With
  // an accepted file of 2 trades, a refused file and an accepted file of 3 trades, next ends at 5,
  // strictTrades at 2 and strictStops is true.
  std::size_t next = 0;
  std::size_t strictTrades = 0;
  bool strictStops = false;
  for (const bt::TradeFileEntry& entry : entries) {
    const NamedFile& file = *byName.at(entry.name());
    const bt::FileReading alone = bt::readTradeFile(file.name, file.bytes);
    if (!alone.ok()) {
      // Looking up a file that the walk did not refuse inserts a count of 0, which fails this
      // check and, for accepted files below, adds nothing to the sum of refusals.
      expect(refusals[file.name] == 1, "a refused file is refused once, with one reason",
             file.name + " refused " + std::to_string(refusals[file.name]) + " times");
      strictStops = true;
      continue;
    }
    expect(refusals[file.name] == 0, "an accepted file is not refused", file.name);
    for (const bt::Trade& trade : alone->trades) {
      // The bound is tested first, so a walk that gave too few trades fails the check instead of
      // being read past its end.
      expect(next < trades.size() && trades[next].file == file.name &&
                 sameTrade(trades[next].trade, trade),
             "the walk gives each accepted file's trades, in archive order", file.name);
      ++next;
      if (!strictStops) ++strictTrades;
    }
  }
  // The loop above proves that each expected trade was given; this proves that nothing was left
  // over after the last of them.
  expect(next == trades.size(), "the walk gives no trade of its own", "");
  refused = 0;
  for (const auto& [name, count] : refusals) refused += static_cast<std::size_t>(count);

  std::size_t strictSeen = 0;
  // The first walk is reused with strict set. Its trade callback is replaced by a counter because
  // the old one would append to the list about to be returned, and no refusal callback is set for
  // this run.
  walk.strict = true;
  walk.trade = [&](const bt::Trade&, const bt::TradeFileEntry&) { ++strictSeen; };
  walk.refused = nullptr;
  // Success is the exact opposite of strictStops: without a refused file the strict walk must get
  // through, and with one it must fail.
  expect(walk.run(entries) == !strictStops, "a strict walk fails exactly on a refused file", "");
  expect(strictSeen == strictTrades, "a strict walk stops at the first refused file", "");
  return trades;
}

// ---- Row writers -------------------------------------------------------------------------------

struct Rows {
  // A row's cells follow the order of the columns, one cell for each column; the writer and the
  // checks pair the two by position.
  std::vector<bt::Column> columns;
  std::vector<std::vector<bt::Cell>> cells;
};

// The export's rows: one per item, and one per trade (its CSV and its JSON Lines shapes).
Rows itemRows(const std::vector<ArchiveTrade>& trades) {
  // The first text of a column is its heading in the table and in TSV, the second its key in CSV
  // and JSON Lines. A column with an empty heading is left out of the table and TSV.
  Rows rows{{{"END", "end_time"},
             {"END EPOCH", "end_epoch"},
             {"GUID", "guid"},
             {"PARTNER", "partner"},
             {"DIRECTION", "direction"},
             {"LABEL", "label"},
             {"INSTANCE", "instance_id"},
             {"FILE", "file"}},
            {}};
  for (const ArchiveTrade& t : trades) {
    // A trade gives as many rows as it has items, given side first: two given and one received
    // make three rows, and a trade of currency alone makes none.
    const auto side = [&](const bt::TradeSide& s, const char* direction) {
      for (const bt::Item& item : s.items) {
        rows.cells.push_back({bt::formatTime(t.trade.endEpoch, bt::Zone::kUtc),
                              bt::Cell::number(t.trade.endEpoch), t.trade.guid, t.trade.partner,
                              direction, item.label, item.instanceId, t.file});
      }
    };
    side(t.trade.given, "given");
    side(t.trade.received, "received");
  }
  return rows;
}

Rows tradeRows(const std::vector<ArchiveTrade>& trades) {
  // Six of these twelve columns have a heading, so a TSV line of this shape must hold five tabs
  // while a CSV record holds twelve fields.
  Rows rows{{{"", "end_time"},
             {"", "end_epoch"},
             {"", "start_epoch"},
             {"GUID", "guid"},
             {"LOCAL", "local_player"},
             {"PARTNER", "partner"},
             {"", "items_given"},
             {"", "items_received"},
             {"GIVEN", "currency_given"},
             {"RECEIVED", "currency_received"},
             {"", "no_currency"},
             {"FILE", "file"}},
            {}};
  for (const ArchiveTrade& t : trades) {
    // An absent currency becomes an empty cell, not a zero. A present one carries its amount as a
    // number together with the text from currencyText to show for it.
    const auto currency = [](const bt::Currency& c) {
      return c.present() ? bt::Cell::number(std::int64_t{c.amount}).shownAs(bt::currencyText(c))
                         : bt::Cell::none();
    };
    // The no_currency column holds an empty cell in each row, so that the writers meet one even
    // when both sides of a trade have currency.
    rows.cells.push_back({bt::formatTime(t.trade.endEpoch, bt::Zone::kUtc),
                          bt::Cell::number(t.trade.endEpoch), bt::Cell::number(t.trade.startEpoch),
                          t.trade.guid, t.trade.localPlayer, t.trade.partner,
                          bt::Cell::number(std::uint64_t{t.trade.given.items.size()}),
                          bt::Cell::number(std::uint64_t{t.trade.received.items.size()}),
                          currency(t.trade.given.currency), currency(t.trade.received.currency),
                          bt::Cell::none(), t.file});
  }
  return rows;
}

// The writer gets its columns first, then the rows, then finish; the text is taken from the stream
// after that, once the output is complete.
std::string written(const Rows& rows, bt::RowFormat format) {
  std::ostringstream out;
  bt::RowWriter writer(out, format, rows.columns);
  for (const auto& row : rows.cells) writer.row(row);
  writer.finish();
  return out.str();
}

// The views point into the text passed in, so the caller has to keep that string alive in a
// variable of its own. Two lines with two line ends give two views, an empty text gives none, and
// a last line without its line end aborts.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    expect(end != std::string_view::npos, "every row ends in a line end", std::string(text));
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A terminal or TSV line: UTF-8 without control characters, so no byte can drive a terminal.
void checkShownLine(std::string_view line, bool tabs) {
  expect(bt::isValidUtf8(line), "shown rows are UTF-8", std::string(line));
  for (char c : line) {
    // Plain char may be signed, and then the bytes of multi-byte UTF-8 characters would be
    // negative and fail the comparison with 0x20.
    const auto byte = static_cast<unsigned char>(c);
    expect((byte >= 0x20 && byte != 0x7F) || (tabs && c == '\t'),
           "shown rows hold no control character", std::string(line));
  }
}

void checkTableAndTsv(const Rows& rows) {
  std::size_t shownColumns = 0;
  // Counts the columns that have a heading, the number of fields each TSV line must show.
  for (const bt::Column& c : rows.columns) shownColumns += c.header.empty() ? 0u : 1u;

  const std::string tableText = written(rows, bt::RowFormat::kTable);
  const auto table = linesOf(tableText);
  // Without rows the table is empty, with no header either; with three rows it has four lines.
  expect(table.size() == (rows.cells.empty() ? 0 : rows.cells.size() + 1),
         "the table shows a header and one line per row", std::to_string(table.size()));
  for (std::string_view line : table) checkShownLine(line, false);

  const std::string tsvText = written(rows, bt::RowFormat::kTsv);
  const auto tsv = linesOf(tsvText);
  expect(tsv.size() == rows.cells.size(), "TSV holds one line per row", std::to_string(tsv.size()));
  // Tabs separate the fields, so n shown columns need exactly n - 1 tabs. A tab written unescaped
  // inside a label or a name would raise the count and be caught here.
  for (std::string_view line : tsv) {
    checkShownLine(line, true);
    expect(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1 == shownColumns,
           "a TSV line holds each shown column once", std::string(line));
  }
}

void checkCsv(const Rows& rows) {
  const std::string text = written(rows, bt::RowFormat::kCsv);
  std::string error;
  // The text is parsed back by a separate reader, so quoting of commas, quotes and line breaks is
  // judged by whether the fields return and not by how they look.
  const auto records = archfuzz::readCsv(text, error);
  expect(records.has_value(), "CSV is RFC 4180", error + "\n" + text);
  // Unlike the table, CSV has its header even when there are no rows, so no rows still means one
  // record.
  expect(records->size() == rows.cells.size() + 1, "CSV holds a header and one record per row",
         text);
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    // The size is tested before the field is indexed, so a short header fails the check and is not
    // read past its end.
    expect(records->front().size() == rows.columns.size() &&
               records->front()[c] == rows.columns[c].key,
           "the CSV header names the columns", text);
  }
  for (std::size_t r = 0; r < rows.cells.size(); ++r) {
    // Record 0 is the header, so row r of the input is record r + 1.
    const auto& record = (*records)[r + 1];
    expect(record.size() == rows.cells[r].size(), "a CSV record holds every cell", text);
    for (std::size_t c = 0; c < record.size(); ++c) {
      const bt::Cell& cell = rows.cells[r][c];
      // CSV has no null, so an empty cell is expected to read back as an empty field, the same as
      // an empty text would.
      const std::string want = cell.kind == bt::Cell::Kind::kNone ? "" : cell.text;
      expect(record[c] == want, "CSV reads back with the same fields",
             "column " + std::string(rows.columns[c].key) + ": wrote '" + want + "', read '" +
                 record[c] + "'");
    }
  }
}

// ---- JSON Lines --------------------------------------------------------------------------------

std::string sideJson(const bt::TradeSide& s) {
  // Builds a side as nested JSON by hand, for a cell that is written as raw JSON. One item A with
  // instance 1 and 5 of currency 0 becomes
  // {"items":[{"label":"A","instance_id":"1"}],"currency_id":0,"currency_amount":5}. Both currency
  // numbers are written even when no currency is present, so that sideFromJson can restore the
  // side exactly as stored.
  std::string text = "{\"items\":[";
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    if (i > 0) text += ',';
    text += "{\"label\":" + bt::jsonString(s.items[i].label) +
            ",\"instance_id\":" + bt::jsonString(s.items[i].instanceId) + '}';
  }
  text += "],\"currency_id\":" + std::to_string(s.currency.id) +
          ",\"currency_amount\":" + std::to_string(s.currency.amount) + '}';
  return text;
}

std::string textMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  // The detail is built even when the check holds, so dump is told to replace invalid UTF-8; by
  // default it would throw on it.
  expect(it != object.end() && it->is_string(), "a JSON Lines text member reads back as text",
         std::string(key) + " in " + object.dump(-1, ' ', true, Json::error_handler_t::replace));
  // The JSON text is turned back into the trade's own bytes, since sameTrade compares the fields
  // as they were before writing.
  return archfuzz::bytesOf(*it);
}

template <typename Number>
Number numberMember(const Json& object, const char* key) {
  // The integer test accepts signed and unsigned values but refuses a fraction or an exponent. The
  // conversion does not check the range, so Number must be as wide as the field: 64 bits unsigned
  // for the epochs, 32 bits signed for the currency.
  const auto it = object.find(key);
  expect(it != object.end() && it->is_number_integer(), "a JSON Lines number reads back",
         std::string(key));
  return it->get<Number>();
}

// The inverse of sideJson. The tests run from the outside in, because indexing a constant JSON
// object with a key it does not hold is undefined.
bt::TradeSide sideFromJson(const Json& object, const char* key) {
  const auto it = object.find(key);
  expect(
      it != object.end() && it->is_object() && it->contains("items") && (*it)["items"].is_array(),
      "a JSON Lines side reads back", key);
  bt::TradeSide side;
  for (const Json& item : (*it)["items"]) {
    side.items.push_back(bt::Item{textMember(item, "label"), textMember(item, "instance_id")});
  }
  side.currency.id = numberMember<std::int32_t>(*it, "currency_id");
  side.currency.amount = numberMember<std::int32_t>(*it, "currency_amount");
  return side;
}

// Each accepted trade, exported as JSON Lines, parses back to the same trade.
void checkJsonl(const std::vector<ArchiveTrade>& trades) {
  // The headings are left empty because these rows are written as JSON Lines alone, which name
  // their members by key. Unlike the CSV shape, they carry guid_format and both sides in full, as
  // much as rebuilding a trade takes.
  Rows rows{{{"", "end_time"},
             {"", "end_epoch"},
             {"", "start_epoch"},
             {"", "guid"},
             {"", "guid_format"},
             {"", "local_player"},
             {"", "partner"},
             {"", "given"},
             {"", "received"},
             {"", "file"},
             {"", "absent"}},
            {}};
  for (const ArchiveTrade& t : trades) {
    rows.cells.push_back({bt::formatTime(t.trade.endEpoch, bt::Zone::kUtc),
                          bt::Cell::number(t.trade.endEpoch), bt::Cell::number(t.trade.startEpoch),
                          t.trade.guid, t.trade.guidFormat, t.trade.localPlayer, t.trade.partner,
                          bt::Cell::json(sideJson(t.trade.given)),
                          bt::Cell::json(sideJson(t.trade.received)), t.file, bt::Cell::none()});
  }
  const std::string text = written(rows, bt::RowFormat::kJsonl);
  const auto lines = linesOf(text);
  // Established before the loop, since line i is compared with trade i.
  expect(lines.size() == trades.size(), "JSON Lines holds one line per trade", text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    expect(bt::isValidUtf8(lines[i]), "JSON Lines are UTF-8", std::string(lines[i]));
    std::string error;
    const auto object = archfuzz::readJsonLine(lines[i], error);
    expect(object.has_value() && object->is_object(), "a JSON Lines line is a JSON object",
           error + "\n" + std::string(lines[i]));
    const bt::Trade& want = trades[i].trade;
    // Rebuilt from nothing but the parsed line, so a member that the writer altered or dropped
    // leaves a field that differs from the original.
    bt::Trade back;
    back.endEpoch = numberMember<std::uint64_t>(*object, "end_epoch");
    back.startEpoch = numberMember<std::uint64_t>(*object, "start_epoch");
    back.guid = textMember(*object, "guid");
    back.guidFormat = textMember(*object, "guid_format");
    back.localPlayer = textMember(*object, "local_player");
    back.partner = textMember(*object, "partner");
    back.given = sideFromJson(*object, "given");
    back.received = sideFromJson(*object, "received");
    // The position in the file is not among the written columns, so it is copied over to keep
    // sameTrade to what the line does carry.
    back.indexInFile = want.indexInFile;
    back.countInFile = want.countInFile;
    expect(sameTrade(back, want), "a trade written as JSON Lines reads back equal",
           std::string(lines[i]));
    expect(textMember(*object, "file") == trades[i].file &&
               textMember(*object, "end_time") == bt::formatTime(want.endEpoch, bt::Zone::kUtc),
           "a trade's file and time read back equal", std::string(lines[i]));
    // The key must be present with a null value; leaving the member out would fail as well.
    expect(object->contains("absent") && (*object)["absent"].is_null(),
           "an empty cell reads back as null", std::string(lines[i]));
  }
}

// ---- Ledger, page model and the SQLite views ---------------------------------------------------

// One item moved, as the ledger costed it: its cost and the commands' note.
struct MoveAnswer {
  // The cost is copied out of the ledger's move, so it can still be compared once the callback is
  // over.
  bt::LegPrice cost;
  std::string note;
};

struct LedgerAnswers {
  // In the order the ledger reported them, which the page's flips and the rows of the profit view
  // are compared with index by index.
  std::vector<bt::ProfitRow> profit;
  std::vector<bt::Holding> holdings;
  std::vector<MoveAnswer> moves;  // every item, in archive order, given side first
  bt::Reconciliation reconciliation;
  std::int64_t rowlessRealized = 0;  // realized at trades that gave no item, all currencies
  std::size_t instances = 0;
};

// Each amount is followed by a space, so the message that joins two of these texts needs none of
// its own before its next word.
std::string amountsText(const std::map<std::int32_t, std::int64_t>& amounts) {
  std::string text;
  for (const auto& [id, amount] : amounts) text += bt::amountText(id, amount) + " ";
  return text;
}

// The ledger over the whole archive. Each trade's effect agrees with its rows: what it realized
// is what the rows of its gives gained (a trade that gave no item has no row), and a trade that
// carried its cost moved nothing: currency and cost that left came back as gain or cost.
LedgerAnswers ledgerOf(const std::vector<ArchiveTrade>& trades) {
  LedgerAnswers answers;
  std::map<std::int32_t, std::int64_t> rowGains;  // the trade in hand's
  bt::Ledger ledger(
      {[&](const bt::ProfitRow& row) {
         // These rows must arrive before the result of the same trade, because the result callback
         // compares the gains collected here and then clears them. A gain is booked under the
         // currency of the cost, which relies on a row with a gain having a priced cost.
         answers.profit.push_back(row);
         if (const auto gain = row.gain())
           rowGains[row.acquired.price.priced()->currencyId] += *gain;
       },
       {},
       [&](const bt::ItemMove& move) {
         // One answer is kept for each item moved. With proceeds the note weighs cost against
         // proceeds, otherwise it explains the cost alone. journeyAnswers later takes these
         // answers in turn, so none may be skipped or reordered.
         answers.moves.push_back(MoveAnswer{
             move.cost, move.proceeds ? bt::profitNote(move.cost, *move.proceeds, move.trade->guid)
                                      : bt::costNote(move.cost)});
       },
       [&](const bt::TradeResult& result) {
         const bt::Trade& trade = *result.trade;
         // moved adds up, for each currency, the change in cost held minus what was realized,
         // minus currency given, plus currency received. Buying for 100 gives 100 - 0 - 100 = 0;
         // selling that item for 150 gives -100 - 50 + 150 = 0. What remains is cost or currency
         // that went or came without the other.
         std::map<std::int32_t, std::int64_t> realized, moved;
         for (const bt::CurrencyEffect& e : result.effects) {
           if (e.realized != 0) realized[e.currencyId] += e.realized;
           moved[e.currencyId] += e.heldChange - e.realized;
         }
         if (trade.given.currency.present()) {
           moved[trade.given.currency.id] -= trade.given.currency.amount;
         }
         if (trade.received.currency.present()) {
           moved[trade.received.currency.id] += trade.received.currency.amount;
         }
         // Gains can cancel out, such as 5 on one item and -5 on another in the same currency. The
         // zero left in the map has to go, because zero effects are not entered in realized and
         // the two maps would otherwise differ.
         std::erase_if(rowGains, [](const auto& entry) { return entry.second == 0; });
         if (!trade.given.items.empty()) {
           expect(
               realized == rowGains, "a trade realizes what the rows of its gives gain",
               trade.guid + ": " + amountsText(realized) + "against rows " + amountsText(rowGains));
         } else {
           // There is no row to compare with, so the amount is put aside. checkReconciliation and
           // checkConservation need it to make their totals come out.
           for (const auto& entry : realized) answers.rowlessRealized += entry.second;
         }
         // After this an empty map means that each currency balanced, which is the form the next
         // check tests.
         std::erase_if(moved, [](const auto& entry) { return entry.second == 0; });
         // A trade with a reason or a broken chain may leave an amount here, so the balance is
         // demanded of the others alone.
         if (!result.reason && !result.brokeChain) {
           expect(moved.empty(), "a trade that carried its cost moves nothing without one",
                  trade.guid + ": moved " + amountsText(moved));
         }
         // Without this the gains of one trade would be counted again in the comparison for the
         // next.
         rowGains.clear();
         answers.reconciliation.add(result);
       }});
  // The order matters, because the cost of an item given is the one set when it came in earlier.
  // The holdings are read after the last trade and so describe the end of the archive.
  for (const ArchiveTrade& t : trades) ledger.add(t.trade);
  answers.holdings = ledger.holdings();
  answers.instances = ledger.instanceCount();
  return answers;
}

// The Monday of the week (UTC) that holds `epoch`, as "YYYY-MM-DD", worked out on its own.
std::string mondayOf(std::uint64_t epoch) {
  using namespace std::chrono;
  // Rounds down to the day and steps back to its Monday; the difference of two weekdays is between
  // 0 and 6 days. Epoch 0 is a Thursday, so it steps back 3 days to 1969-12-29.
  const sys_days day = floor<days>(sys_seconds{seconds{static_cast<std::int64_t>(epoch)}});
  const year_month_day monday{day - (weekday{day} - Monday)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(monday.year()),
                static_cast<unsigned>(monday.month()), static_cast<unsigned>(monday.day()));
  return text;
}

// The page's drawing stays inside its charts: every x and y of a bar, a line, a label or a point
// lies in the 800 x 240 view box (a time off the origin's side once put a point at x = -9e17),
// and every line runs left to right, as time does: no axis runs backwards. Each trade's week is
// a row of the weekly table, named by its Monday.
void checkPage(const std::string& page, const std::vector<ArchiveTrade>& trades) {
  // Cuts out the weekly table so that a date elsewhere on the page cannot satisfy the check.
  // Without the table the text is empty, and the first trade looked up fails.
  const std::size_t weekly = page.find("<table id=\"weekly-data\">");
  const std::string weeks = weekly == std::string::npos
                                ? ""
                                : page.substr(weekly, page.find("</table>", weekly) - weekly);
  for (const ArchiveTrade& t : trades) {
    if (t.trade.endEpoch > 253402300799) continue;  // past 9999: shown as "@" and seconds
    expect(weeks.find("<tr><td>" + mondayOf(t.trade.endEpoch) + "</td>") != std::string::npos,
           "the weekly table names each trade's week by its Monday",
           std::to_string(t.trade.endEpoch));
  }
  // The closing tag and its line end are 8 characters; the size is tested first so that the
  // subtraction cannot wrap on a shorter page.
  expect(page.size() >= 8 && page.compare(page.size() - 8, 8, "</html>\n") == 0,
         "the page is written to its end", "");
  // The whole text must be one number: an empty value, or one with anything after the number,
  // fails. The range is asked for in positive terms, so a NaN fails too, since its comparisons are
  // false. The value goes into a string first because strtod needs a terminated text.
  const auto inside = [&](std::string_view number, char axis) {
    char* end = nullptr;
    const std::string text(number);
    const double value = std::strtod(text.c_str(), &end);
    expect(end != text.c_str() && *end == '\0' && value >= 0 && value <= (axis == 'x' ? 800 : 240),
           "a chart's coordinates lie in its view box", std::string(1, axis) + " = " + text);
    return value;
  };
  for (const char* attribute :
       {" x=\"", " x1=\"", " x2=\"", " cx=\"", " y=\"", " y1=\"", " y2=\"", " cy=\""}) {
    // Each attribute starts with a space, which keeps the search for x from matching the end of
    // cx. The axis is therefore the second character, or the third where the second is c.
    const char axis = attribute[1] == 'c' ? attribute[2] : attribute[1];
    for (std::size_t at = page.find(attribute); at != std::string::npos;
         at = page.find(attribute, at + 1)) {
      const std::size_t from = at + std::strlen(attribute);
      inside(std::string_view(page).substr(from, page.find('"', from) - from), axis);
    }
  }
  // A line's points, "x,y x,y ...", and a marker's outline, "Mx yLx yLx yZ": x and y by turns.
  for (const std::string_view attribute : {" points=\""sv, " d=\""sv}) {
    for (std::size_t at = page.find(attribute); at != std::string::npos;
         at = page.find(attribute, at + 1)) {
      const std::size_t from = at + attribute.size();
      // The value runs from behind the opening quote up to the next quote.
      std::string numbers = page.substr(from, page.find('"', from) - from);
      // Commas and path letters become spaces, leaving bare numbers to read in turn: M1.5 2L3 4Z
      // is read as 1.5, 2, 3 and 4.
      std::replace_if(
          numbers.begin(), numbers.end(),
          [](char c) { return (c < '0' || c > '9') && c != '.' && c != '-'; }, ' ');
      std::istringstream in(numbers);
      double left = 0;
      // The first number is an x, and the axis flips after each number, also when the loop
      // continues early, because the flip is in the loop's own step.
      char axis = 'x';
      for (std::string number; in >> number; axis = axis == 'x' ? 'y' : 'x') {
        const double value = inside(number, axis);
        // Both kinds of list have their ranges checked, but the left-to-right rule is for the
        // points of a line; the outline of a marker closes on itself and has to go back.
        if (axis != 'x' || attribute != " points=\""sv) continue;
        // Equal values pass, so two points at the same time may share an x.
        expect(value >= left, "a chart's line runs left to right", page.substr(at, 200));
        left = value;
      }
    }
  }
}

// The text of the page from `<section id="ID"` to its end; "" when there is none. Sections of
// price charts lie inside "prices", which ends at the first of them: see drawnPrices.
std::string section(const std::string& page, const std::string& id) {
  // A missing section gives an empty text, so a section that one page has and the other lacks
  // shows up as a difference.
  const std::size_t start = page.find("<section id=\"" + id + "\"");
  return start == std::string::npos ? ""
                                    : page.substr(start, page.find("</section>", start) - start);
}

// What the price charts draw: each point's place and its own words, in the order drawn. The
// charts' titles name a label as first seen in the archive, which time order may change.
std::string drawnPrices(const std::string& page) {
  std::string drawn;
  constexpr std::string_view kOpen = "<svg class=\"chart\" id=\"price-";
  for (std::size_t at = page.find(kOpen); at != std::string::npos; at = page.find(kOpen, at + 1)) {
    const std::string chart = page.substr(at, page.find("</svg>", at) - at);
    // The search text leaves the class open at its end, so it also finds points whose class
    // continues after that word. Each excerpt runs to the end of the point's title and so holds
    // both its place and its words.
    for (std::size_t point = chart.find("class=\"point"); point != std::string::npos;
         point = chart.find("class=\"point", point + 1)) {
      drawn += chart.substr(point, chart.find("</title>", point) - point) + "\n";
    }
    const std::size_t line = chart.find("class=\"price-line\"");
    // The blank line closes each chart, even one without a line, so that a point which moved from
    // one chart to the next changes the text.
    drawn += (line == std::string::npos ? "" : chart.substr(line, chart.find("/>", line) - line)) +
             "\n\n";
  }
  return drawn;
}

// The page's charts and weekly tables are those of the same trades in time order: what the page
// draws or groups by time depends on the trades' end times alone, not on the files' names. Ties
// keep the archive's order.
void checkTimeOrder(const std::vector<ArchiveTrade>& trades, const std::string& page) {
  std::vector<bt::Trade> sorted;
  for (const ArchiveTrade& t : trades) sorted.push_back(t.trade);
  // A plain sort could swap trades with equal end times, and the page built from them could then
  // differ for no reason but the sort.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const bt::Trade& a, const bt::Trade& b) { return a.endEpoch < b.endEpoch; });
  // Uses the same zone and filter as checkReportModel, so the order of the trades is the
  // difference under test. Refused files are not added here, which is why parts of the page are
  // compared and not the page as a whole.
  bt::ReportBuilder builder(bt::Zone::kUtc, bt::TradeFilter{});
  for (const bt::Trade& trade : sorted) builder.add(trade);
  const std::string inTimeOrder = bt::renderReportPage(builder.finish());
  for (const char* id : {"weekly", "balance"}) {
    expect(section(page, id) == section(inTimeOrder, id),
           "each week's figures are those of the trades in time order",
           std::string(id) + ":\n" + section(page, id) + "\n  in time order:\n" +
               section(inTimeOrder, id));
  }
  expect(drawnPrices(page) == drawnPrices(inTimeOrder),
         "the price charts are those of the trades in time order",
         drawnPrices(page) + "\n  in time order:\n" + drawnPrices(inTimeOrder));
}

// Over the whole archive the reconciliation's cost held is the cost of what is held, and its
// realized gain what the rows gained plus what trades without an item realized, per currency.
void checkReconciliation(const LedgerAnswers& ledger) {
  // Recounts the cost held from the final holdings, independently of the reconciliation, which was
  // built up trade by trade.
  bt::HeldTally held;
  for (const bt::Holding& h : ledger.holdings) held.add(h);
  std::map<std::int32_t, std::int64_t> rowGains;
  for (const bt::ProfitRow& row : ledger.profit) {
    if (const auto gain = row.gain()) rowGains[row.acquired.price.priced()->currencyId] += *gain;
  }
  std::int64_t rowless = 0;
  for (const auto& [currency, b] : ledger.reconciliation.balances()) {
    const auto it = held.totals().find(currency);
    // A currency that was traded but is no longer held has no entry in the tally and counts as a
    // cost of 0.
    const std::int64_t cost = it == held.totals().end() ? 0 : it->second.cost;
    expect(b.held == cost, "the reconciliation's cost held is what holdings hold",
           "currency " + std::to_string(currency) + ": " + std::to_string(b.held) + " against " +
               std::to_string(cost));
    // Realized 50, held 100 and moved 0 ask for a net of -50: more currency is tied up in items
    // than the sales brought in.
    expect(b.net() == b.realized - b.held + b.moved, "each currency reconciles",
           std::to_string(currency));
    // What the rows do not explain must come from trades that gave no item. A currency without
    // rows gets a gain of 0 from the lookup.
    rowless += b.realized - rowGains[currency];
  }
  // The loop above starts from the reconciled currencies and would miss one that is held but not
  // reconciled; this one looks from the other side. A tally entry without a currency is passed
  // over.
  for (const auto& [currency, t] : held.totals()) {
    expect(!currency || ledger.reconciliation.balances().count(*currency) == 1 || t.cost == 0,
           "every currency held at a cost is reconciled", "");
  }
  expect(rowless == ledger.rowlessRealized,
         "the realized gain is the rows' and that of trades that gave no item", "");
}

// The conservation identity, where its premise holds: one currency, and every item's chain starts
// from a purchase (nothing given that is not held, nothing received twice, nothing received for
// nothing, currency included). Then every row has a gain or carried its cost, every holding has a
// cost, and realized gain = currency received - currency given + cost of what is still held, to the
// unit.
void checkConservation(const std::vector<ArchiveTrade>& trades, const LedgerAnswers& ledger) {
  // A plain return in this loop means that the premise does not hold for this archive, so nothing
  // is claimed about it. The state is the one currency seen so far, the instances now held and the
  // currency received less that given.
  std::optional<std::int32_t> currency;
  std::set<std::string> held;
  std::int64_t net = 0;
  for (const ArchiveTrade& t : trades) {
    const bt::Trade& trade = t.trade;
    for (const bt::Currency* c : {&trade.given.currency, &trade.received.currency}) {
      if (!c->present()) continue;
      if (currency && *currency != c->id) return;
      currency = c->id;
    }
    // Widened to 64 bits before subtracting, since the amounts are 32-bit and are added up over
    // the whole archive.
    net += (trade.received.currency.present() ? std::int64_t{trade.received.currency.amount} : 0) -
           (trade.given.currency.present() ? std::int64_t{trade.given.currency.amount} : 0);
    // The given side is handled before the received one, so an item may leave and come back within
    // one trade without breaking its chain.
    for (const bt::Item& item : trade.given.items) {
      if (held.erase(item.instanceId) == 0) return;
    }
    // Received for nothing: a gift, whose items and currency have no cost.
    if ((!trade.received.items.empty() || trade.received.currency.present()) &&
        trade.given.items.empty() && !trade.given.currency.present()) {
      return;
    }
    for (const bt::Item& item : trade.received.items) {
      // The insertion fails when the instance is already held, which means it came in twice
      // without leaving in between.
      if (!held.insert(item.instanceId).second) return;
    }
  }
  // Buying one item for 100 and another for 40, then selling the first for 150, gives a net of 10
  // and a cost still held of 40. The realized gain must then be 50, which is 150 - 100.
  std::int64_t realized = ledger.rowlessRealized;
  for (const bt::ProfitRow& row : ledger.profit) {
    expect(row.gain() || row.disposed.price.carriedOn(),
           "from purchases, every give gains or carries its cost", row.instanceId);
    // A row that carried its cost on has no gain and adds nothing here; its cost is expected to
    // turn up in a later gain or in what is still held.
    realized += row.gain().value_or(0);
  }
  std::int64_t cost = 0;
  for (const bt::Holding& h : ledger.holdings) {
    const bt::Priced* priced = h.acquired.price.priced();
    expect(priced != nullptr, "from purchases, every held item has a cost", h.instanceId);
    cost += priced ? priced->amount : 0;
  }
  expect(realized == net + cost,
         "realized gain = currency received - currency given + cost still held",
         std::to_string(realized) + " realized, " + std::to_string(net) + " net, " +
             std::to_string(cost) + " held");
}

void checkReportModel(const std::vector<ArchiveTrade>& trades, std::size_t refused,
                      const LedgerAnswers& ledger) {
  // An empty filter keeps each trade, which is why shownTrades must equal the number of trades put
  // in. The refused files from the walk are reported one by one to give the skipped count.
  bt::ReportBuilder builder(bt::Zone::kUtc, bt::TradeFilter{});
  for (const ArchiveTrade& t : trades) builder.add(t.trade);
  for (std::size_t i = 0; i < refused; ++i) builder.addSkippedFile();
  const bt::ReportModel model = builder.finish();
  expect(model.trades.size() == trades.size() && model.shownTrades == trades.size() &&
             model.skippedFiles == refused,
         "the page counts every trade and every skipped file", "");
  expect(model.flips.size() == ledger.profit.size(), "the page's flips are profit's rows",
         std::to_string(model.flips.size()) + " flips, " + std::to_string(ledger.profit.size()) +
             " profit rows");
  // The sizes were found equal just above, so both lists can be read by the same index.
  for (std::size_t i = 0; i < model.flips.size(); ++i) {
    expect(model.flips[i].instanceId == ledger.profit[i].instanceId &&
               model.flips[i].gain() == ledger.profit[i].gain(),
           "the page's flips are profit's rows", model.flips[i].instanceId);
  }
  expect(model.holdings.size() == ledger.holdings.size(), "the page holds what holdings does", "");
  // Each trade falls in its week, which starts on a Monday (1970-01-05 is day 4): the first days
  // of 1970 in the week of 1969-12-29, day -3.
  for (const ArchiveTrade& t : trades) {
    const std::int64_t week = bt::weekStartDay(t.trade.endEpoch);
    // Divided while still unsigned, so the quotient fits a signed 64-bit number however large the
    // epoch is.
    const auto day = static_cast<std::int64_t>(t.trade.endEpoch / 86400);
    // Day 4 is a Monday and starts its own week. Day 3 belongs to the week of day -3: the distance
    // is 6, and -3 - 4 = -7 leaves no remainder.
    expect(week <= day && day - week < 7 && (week - 4) % 7 == 0 && model.weeks.count(week) == 1,
           "a trade is counted in the week that holds it", std::to_string(t.trade.endEpoch));
  }
  // Rendered once and used by both checks, so the page measured for its drawing is also the one
  // compared with the page in time order.
  const std::string markup = bt::renderReportPage(model);
  checkPage(markup, trades);
  checkTimeOrder(trades, markup);
  // The page's data writes its texts in one pass where it can: the same as the two steps.
  const auto sameText = [](const std::string& bytes) {
    std::string onePass;
    bt::appendScriptJsonText(onePass, bytes);
    expect(onePass == bt::scriptJsonString(bt::displayText(bytes)),
           "the page's data shows a text as the terminal does, escaped for the script",
           bt::displayText(bytes));
  };
  // The texts come from the input and may hold arbitrary bytes, which is where a one-pass shortcut
  // is most likely to part from showing first and escaping second.
  for (const ArchiveTrade& t : trades) {
    sameText(t.trade.partner);
    sameText(t.trade.guid);
    for (const bt::TradeSide* side : {&t.trade.given, &t.trade.received}) {
      for (const bt::Item& item : side->items) {
        sameText(item.label);
        sameText(item.instanceId);
      }
    }
  }
  const auto& page = model.reconciliation;
  // With equal sizes, finding each ledger currency on the page in the loop below proves that both
  // have the same set of currencies.
  expect(page.balances().size() == ledger.reconciliation.balances().size() &&
             page.noCostTrades().size() == ledger.reconciliation.noCostTrades().size(),
         "the page reconciles as profit does", "");
  for (const auto& [currency, b] : ledger.reconciliation.balances()) {
    const bt::CurrencyBalance& p = page.balances().at(currency);
    expect(p.received == b.received && p.given == b.given && p.realized == b.realized &&
               p.held == b.held && p.moved == b.moved,
           "the page reconciles as profit does", std::to_string(currency));
  }
}

#ifdef ARCHFUZZ_SQLITE
// The views, and so these answers to compare with, exist only in a build with SQLite.
Value number(std::int64_t v) { return std::to_string(v); }
// The values are compared as text, so numbers are put in decimal form; an answer without a value
// is nullopt and stands for SQL NULL.
Value number(std::uint64_t v) { return std::to_string(v); }
Value flag(bool v) { return v ? "1" : "0"; }
// Currency and amount are both NULL when the leg has no price, so an unknown cost is kept apart
// from a cost of 0.
Value priceCurrency(const bt::LegPrice& p) {
  return p.priced() ? number(std::int64_t{p.priced()->currencyId}) : std::nullopt;
}
Value priceAmount(const bt::LegPrice& p) {
  return p.priced() ? number(p.priced()->amount) : std::nullopt;
}
// A leg without a price counts as not split, so the flag is 0 and not NULL.
bool split(const bt::LegPrice& p) { return p.priced() && p.priced()->split; }
Value basis(const bt::LegPrice& p) { return std::string(bt::costBasisText(bt::costBasis(p))); }

// What profit, holdings and journey answer, in the columns of the views that must agree.
std::vector<ValueRow> profitAnswers(const LedgerAnswers& ledger) {
  // The values stand in the order of the columns that checkSqlite selects from the profit view, 17
  // of them. Rows are compared by position, so a change to one list needs the same change in the
  // other.
  std::vector<ValueRow> rows;
  for (const bt::ProfitRow& row : ledger.profit) {
    const bt::LegPrice& cost = row.acquired.price;
    const bt::LegPrice& proceeds = row.disposed.price;
    const std::optional<std::int64_t> gain = row.gain();
    // The held time is cut off at 0 when an item was disposed of at an earlier time than it was
    // acquired: acquired at 500 and disposed of at 300 gives 0, where the unsigned difference
    // would wrap. The unpriced flag tests the legs differently: a cost counts when it has no
    // price, proceeds when they report themselves unpriced.
    rows.push_back(
        {row.instanceId, row.label, number(row.acquired.epoch), row.acquired.partner,
         priceCurrency(cost), priceAmount(cost), basis(cost), number(row.disposed.epoch),
         row.disposed.partner, priceCurrency(proceeds), priceAmount(proceeds),
         number(row.disposed.epoch >= row.acquired.epoch ? row.disposed.epoch - row.acquired.epoch
                                                         : std::uint64_t{0}),
         gain ? number(*gain) : std::nullopt, flag(split(cost) || split(proceeds)),
         flag(!cost.priced() || proceeds.unpriced()),
         proceeds.carriedOn() ? Value(row.disposedGuid) : std::nullopt,
         bt::profitNote(cost, proceeds, row.disposedGuid)});
  }
  return rows;
}

std::vector<ValueRow> holdingAnswers(const LedgerAnswers& ledger) {
  // Follows the ten columns that checkSqlite selects from the holdings view, in the same order.
  std::vector<ValueRow> rows;
  for (const bt::Holding& held : ledger.holdings) {
    const bt::LegPrice& cost = held.acquired.price;
    rows.push_back({held.instanceId, held.label, number(held.acquired.epoch), held.acquired.partner,
                    priceCurrency(cost), priceAmount(cost), basis(cost), flag(split(cost)),
                    flag(!cost.priced()), bt::costNote(cost)});
  }
  return rows;
}

// Every instance's journey, as `journey` walks it: instances in order of first sight, each step
// in archive order, the given side of a trade before the received.
std::vector<ValueRow> journeyAnswers(const std::vector<ArchiveTrade>& trades,
                                     const LedgerAnswers& ledger) {
  // Maps an instance to its slot in journeys. Slots are handed out at first sight, so walking them
  // in order later gives the order asked for without sorting.
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::vector<ValueRow>> journeys;
  std::size_t move = 0;  // the ledger's moves come in the same order
  for (const ArchiveTrade& t : trades) {
    // The other side supplies what the item was exchanged for, so the two calls below swap the
    // sides.
    const auto scan = [&](const bt::TradeSide& side, const bt::TradeSide& other,
                          const char* direction) {
      for (const bt::Item& item : side.items) {
        // An instance seen before keeps its slot. A new one gets the current size as its slot, and
        // the next line adds the list that the slot refers to.
        const auto [it, added] = index.try_emplace(item.instanceId, journeys.size());
        if (added) journeys.emplace_back();
        const bool currency = other.currency.present();
        // Advances once for each item, in step with the ledger's callback. A ledger that reported
        // fewer moves than there are items makes the lookup throw instead of reading past the end.
        const MoveAnswer& m = ledger.moves.at(move++);
        journeys[it->second].push_back(
            {item.instanceId, item.label, number(t.trade.endEpoch), direction, t.trade.partner,
             other.items.empty() ? std::nullopt : Value(bt::labelsText(other)),
             currency ? number(std::int64_t{other.currency.id}) : std::nullopt,
             currency ? number(std::int64_t{other.currency.amount}) : std::nullopt,
             priceCurrency(m.cost), priceAmount(m.cost), basis(m.cost), m.note});
      }
    };
    scan(t.trade.given, t.trade.received, "given");
    scan(t.trade.received, t.trade.given, "received");
  }
  std::vector<ValueRow> rows;
  // Puts the journeys end to end: moves of X, Y and X again come out as X, X, Y.
  for (auto& steps : journeys) rows.insert(rows.end(), steps.begin(), steps.end());
  return rows;
}

// Quotes the values so that an empty text and NULL look different in the message.
std::string rowText(const ValueRow& row) {
  std::string text;
  for (const Value& v : row) text += (v ? "'" + *v + "'" : std::string("NULL")) + " ";
  return text;
}

void expectSameRows(const char* invariant, const std::vector<ValueRow>& answers,
                    const std::vector<ValueRow>& view) {
  // The sizes come first, because the loop takes its bound from the answers and indexes the view
  // with it.
  expect(answers.size() == view.size(), invariant,
         std::to_string(answers.size()) + " rows from the ledger, " + std::to_string(view.size()) +
             " from the view");
  for (std::size_t i = 0; i < answers.size(); ++i) {
    expect(answers[i] == view[i], invariant,
           "row " + std::to_string(i) + ": ledger " + rowText(answers[i]) + "\n  view   " +
               rowText(view[i]));
  }
}

void checkSqlite(const std::vector<ArchiveTrade>& trades, const LedgerAnswers& ledger) {
  bt::SqliteExport database;
  expect(database.open(":memory:"), "the export opens a database in memory", database.error());
  // Added in archive order. The queries below sort by the export's ids and are compared with the
  // ledger row by row, so the two orders have to match.
  for (const ArchiveTrade& t : trades) {
    expect(database.add(t.trade, t.file, bt::Zone::kUtc), "the export takes every trade",
           database.error());
  }
  std::vector<archfuzz::SqlRow> count, profit, holdings, journeys;
  std::string error;
  // The queries run inside the callback because that is where the connection is handed out. They
  // are chained, so the first that fails stops the rest and its message is the one reported.
  const bool finished = database.finish([&](sqlite3* db) {
    return archfuzz::queryRows(db, "SELECT count(*) FROM trades", count, error) &&
           archfuzz::queryRows(
               db,
               "SELECT instance_id, label, acquired_epoch, acquired_from, cost_currency_id, cost, "
               "cost_basis, disposed_epoch, disposed_to, proceeds_currency_id, proceeds, "
               "held_seconds, gain, split, unpriced, carried_to, note FROM profit "
               "ORDER BY disposed_item_id",
               profit, error) &&
           archfuzz::queryRows(
               db,
               "SELECT instance_id, label, acquired_epoch, acquired_from, cost_currency_id, cost, "
               "cost_basis, split, unpriced, note FROM holdings ORDER BY acquired_item_id",
               holdings, error) &&
           archfuzz::queryRows(
               db,
               "SELECT instance_id, label, end_epoch, direction, partner, other_items, "
               "other_currency_id, other_currency_amount, cost_currency_id, cost, cost_basis, note "
               "FROM journeys ORDER BY trade_id, item_id",
               journeys, error);
  });
  expect(finished, "the export's views answer", error + " " + database.error());
  expect(count.size() == 1 && count[0][0] == number(std::uint64_t{trades.size()}),
         "the export holds every trade", "");

  // Journeys come per instance in order of first sight, as the command groups them.
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::vector<ValueRow>> grouped;
  for (auto& row : journeys) {
    const auto [it, added] = index.try_emplace(row[0].value_or(""), grouped.size());
    if (added) grouped.emplace_back();
    // The row is moved out only after its first value served as the key, which the map holds as a
    // copy of its own.
    grouped[it->second].push_back(std::move(row));
  }
  // The rows left here have been moved from, so they are dropped before the grouped ones take
  // their place.
  journeys.clear();
  for (auto& steps : grouped) journeys.insert(journeys.end(), steps.begin(), steps.end());

  expectSameRows("profit gives the answers of the view profit", profitAnswers(ledger), profit);
  expectSameRows("holdings gives the answers of the view holdings", holdingAnswers(ledger),
                 holdings);
  expectSameRows("journey gives the answers of the view journeys", journeyAnswers(trades, ledger),
                 journeys);
}
#endif

}  // namespace

// The walk comes first, as the later checks work on the trades it accepted and on its refused
// count. The return value is 0, since libFuzzer gives other values a meaning of their own; a
// broken rule ends the process instead.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<NamedFile> files =
      archfuzz::decodeArchive(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t refused = 0;
  const std::vector<ArchiveTrade> trades = walkArchive(files, refused);

  const Rows items = itemRows(trades);
  const Rows perTrade = tradeRows(trades);
  checkTableAndTsv(items);
  checkTableAndTsv(perTrade);
  checkCsv(items);
  checkCsv(perTrade);
  checkJsonl(trades);

  // Worked out once and passed on as constant, so the reconciliation, the page and the database
  // are held to the same ledger answers.
  const LedgerAnswers ledger = ledgerOf(trades);
  checkReconciliation(ledger);
  checkConservation(trades, ledger);
  checkReportModel(trades, refused, ledger);
#ifdef ARCHFUZZ_SQLITE
  checkSqlite(trades, ledger);
#endif
  return 0;
}
