#include "Commands.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ByteText.h"
#include "Report.h"
#include "TradeArchive.h"
#include "TradeFile.h"

namespace barterquill::trades {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNameTimeTolerance = 60;  // seconds between file name and end time

// Display-safe text is valid UTF-8: count code points, not bytes.
std::size_t columnsOf(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Rows of cells that are already display-safe: tab-separated and streamed, or aligned in
// columns, which needs every row before the first is printed.
class RowWriter {
 public:
  RowWriter(std::ostream& out, bool aligned, std::vector<std::string> header)
      : out_(out), aligned_(aligned) {
    if (aligned_) rows_.push_back(std::move(header));
  }

  void row(std::vector<std::string> cells) {
    if (aligned_) {
      rows_.push_back(std::move(cells));
      return;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out_ << '\t';
      out_ << cells[i];
    }
    out_ << '\n';
  }

  void finish() {
    if (!aligned_ || rows_.size() <= 1) return;
    std::vector<std::size_t> widths;
    for (const auto& cells : rows_) {
      widths.resize(std::max(widths.size(), cells.size()));
      for (std::size_t i = 0; i < cells.size(); ++i) {
        widths[i] = std::max(widths[i], columnsOf(cells[i]));
      }
    }
    for (const auto& cells : rows_) {
      std::string line;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        line += cells[i];
        if (i + 1 < cells.size()) line.append(widths[i] - columnsOf(cells[i]) + 2, ' ');
      }
      out_ << line << '\n';
    }
    rows_.clear();
  }

 private:
  std::ostream& out_;
  bool aligned_;
  std::vector<std::vector<std::string>> rows_;
};

std::string currencyText(const Currency& currency) {
  if (!currency.present()) return "-";
  return std::to_string(currency.id) + " x " + std::to_string(currency.amount);
}

std::string labelsText(const TradeSide& side) {
  if (side.items.empty()) return "-";
  std::string out;
  for (const Item& item : side.items) {
    if (!out.empty()) out += ", ";
    out += displayText(item.label);
  }
  return out;
}

std::string guidFormatName(const std::string& format) {
  constexpr std::string_view kPrefix = "EGuidFormats::";
  std::string_view name = format;
  if (name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
  return displayText(name);
}

class Session {
 public:
  Session(const Options& options, std::ostream& out, std::ostream& err, bool terminal)
      : options_(options),
        out_(out),
        err_(err),
        aligned_(options.layout == Layout::kTable || (options.layout == Layout::kAuto && terminal)),
        folder_(pathFromUtf8(options.dataDir)),
        foldedPartner_(asciiLower(options.partner)) {}

  int run() {
    switch (options_.command) {
      case CommandKind::kList:
        return list();
      case CommandKind::kShow:
        return show();
      case CommandKind::kFind:
        return find();
      case CommandKind::kSummary:
        return summary();
      case CommandKind::kExport:
        return exportRows();
      case CommandKind::kCheck:
        return check();
      case CommandKind::kReport:
        return report();
      case CommandKind::kNone:
        break;
    }
    return 1;
  }

 private:
  using TradeVisitor = std::function<void(const Trade&, const TradeFileEntry&)>;

  void error(const std::string& text) { err_ << kProgramName << ": " << text << '\n'; }

  std::string shownPath(const fs::path& path) const { return displayText(pathToUtf8(path)); }

  bool openFolder() {
    std::error_code ec;
    const fs::file_status status = fs::status(folder_, ec);
    std::string problem;
    if (status.type() == fs::file_type::not_found) {
      problem = "does not exist";
    } else if (ec) {
      problem = "cannot be read (" + ec.message() + ")";
    } else if (status.type() != fs::file_type::directory) {
      problem = "is not a folder";
    } else if (!listTradeFiles(folder_, files_, problem)) {
      problem = "cannot be listed (" + problem + ")";
    }
    if (problem.empty()) return true;
    std::string text = "data folder '" + shownPath(folder_) + "' " + problem;
    if (!options_.dataGiven) {
      text += "; pass --data DIR to name the plugin's data folder (its default is '";
      text += std::string(kDefaultDataDir) + "' under the current folder)";
    }
    error(text);
    return false;
  }

  // Reads one file as the non-check commands do: false when it must be skipped, after the
  // warning, or after the error under --strict (then `failed_` is set).
  bool readTrades(const TradeFileEntry& file, FileReading& reading) {
    std::string reason;
    if (!readFileBytes(folder_, file, bytes_, reason)) {
      reading = FileReading{};
    } else if (!file.nameEpoch) {
      reason = "its name holds no Unix time";
    } else {
      reading = readTradeBytes(bytes_);
      if (!reading.problems.empty()) reason = reading.problems.front();
    }
    if (reason.empty()) return true;
    if (options_.strict) {
      error("error: " + shownPath(file.path(folder_)) + ": " + reason);
      failed_ = true;
    } else {
      error("warning: skipped " + shownPath(file.path(folder_)) + ": " + reason);
      ++skipped_;
    }
    return false;
  }

  bool passesFilters(const Trade& trade) const {
    if (options_.since && *options_.since > 0 &&
        trade.endEpoch < static_cast<std::uint64_t>(*options_.since)) {
      return false;
    }
    if (options_.until &&
        (*options_.until <= 0 || trade.endEpoch >= static_cast<std::uint64_t>(*options_.until))) {
      return false;
    }
    return containsFolded(trade.partner, foldedPartner_);
  }

  // Visits every trade of the folder that passes the filters, oldest first, one file in memory
  // at a time. False when the folder is missing or --strict stopped at a bad file.
  bool forEachTrade(const TradeVisitor& visit) {
    if (!openFolder()) return false;
    FileReading reading;
    for (const TradeFileEntry& file : files_) {
      if (!readTrades(file, reading)) {
        if (failed_) return false;
        continue;
      }
      for (const Trade& trade : reading.trades) {
        if (passesFilters(trade)) visit(trade, file);
      }
    }
    return true;
  }

  int list() {
    RowWriter rows(
        out_, aligned_,
        {"END", "PARTNER", "GIVEN", "RECEIVED", "CURRENCY GIVEN", "CURRENCY RECEIVED", "GUID"});
    const bool ok = forEachTrade([&](const Trade& trade, const TradeFileEntry&) {
      rows.row({formatTime(trade.endEpoch, options_.zone), displayText(trade.partner),
                labelsText(trade.given), labelsText(trade.received),
                currencyText(trade.given.currency), currencyText(trade.received.currency),
                displayText(trade.guid)});
    });
    rows.finish();
    return ok ? 0 : 1;
  }

  void showTrade(const Trade& trade, const fs::path& path, bool& first) {
    if (!first) out_ << '\n';
    first = false;
    out_ << "Trade " << trade.indexInFile + 1 << " of " << trade.countInFile << " in "
         << shownPath(path.filename()) << '\n';
    const auto field = [&](std::string_view name, const std::string& value) {
      out_ << "  " << name << std::string(20 - name.size(), ' ') << value << '\n';
    };
    field("File:", shownPath(path));
    field("GUID:", displayText(trade.guid) + " (" + guidFormatName(trade.guidFormat) + ")");
    field("Local player:", displayText(trade.localPlayer));
    field("Partner:", displayText(trade.partner));
    field("Started:", trade.startEpoch == 0 ? std::string("unknown")
                                            : formatTime(trade.startEpoch, options_.zone));
    field("Ended:", formatTime(trade.endEpoch, options_.zone));
    field("Duration:", formatDuration(trade.startEpoch, trade.endEpoch));
    const auto side = [&](std::string_view itemsName, std::string_view currencyName,
                          const TradeSide& s) {
      const std::size_t n = s.items.size();
      field(itemsName,
            n == 0 ? std::string("no items") : std::to_string(n) + (n == 1 ? " item" : " items"));
      std::vector<std::string> labels;
      std::size_t width = 0;
      for (const Item& item : s.items) {
        labels.push_back(item.label.empty() ? "(no label)" : displayText(item.label));
        width = std::max(width, columnsOf(labels.back()));
      }
      for (std::size_t i = 0; i < n; ++i) {
        out_ << "    " << labels[i] << std::string(width - columnsOf(labels[i]) + 2, ' ')
             << "instance " << displayText(s.items[i].instanceId) << '\n';
      }
      field(currencyName, s.currency.present() ? currencyText(s.currency) : "none");
    };
    side("Given:", "Currency given:", trade.given);
    side("Received:", "Currency received:", trade.received);
  }

  int show() {
    // A path, or a name inside the data folder, wins over reading the text as a time.
    std::error_code ec;
    fs::path path = pathFromUtf8(options_.target);
    if (!fs::exists(path, ec) && fs::exists(folder_ / path, ec)) path = folder_ / path;
    if (fs::exists(path, ec)) {
      std::string reason;
      FileReading reading;
      if (readFileBytes(path, bytes_, reason)) {
        reading = readTradeBytes(bytes_);
        if (!reading.problems.empty()) reason = reading.problems.front();
      }
      if (!reason.empty()) {
        error("error: " + shownPath(path) + ": " + reason);
        return 1;
      }
      bool first = true;
      for (const Trade& trade : reading.trades) showTrade(trade, path, first);
      return 0;
    }

    const auto at = parseTime(options_.target, options_.zone);
    if (!at) {
      error("'" + displayText(options_.target) + "' is neither a trade file nor a time");
      return 1;
    }
    bool first = true;
    const bool ok = forEachTrade([&](const Trade& trade, const TradeFileEntry& file) {
      if (*at >= 0 && trade.endEpoch == static_cast<std::uint64_t>(*at)) {
        showTrade(trade, file.path(folder_), first);
      }
    });
    if (!ok) return 1;
    if (first) {
      error("no trade ended at " +
            formatTime(static_cast<std::uint64_t>(std::max<std::int64_t>(*at, 0)), options_.zone));
      return 1;
    }
    return 0;
  }

  int find() {
    const std::string needle = asciiLower(options_.target);
    RowWriter rows(out_, aligned_, {"END", "DIRECTION", "LABEL", "INSTANCE", "PARTNER", "GUID"});
    std::size_t found = 0;
    const bool ok = forEachTrade([&](const Trade& trade, const TradeFileEntry&) {
      const auto scan = [&](const TradeSide& side, const char* direction) {
        for (const Item& item : side.items) {
          if (item.instanceId != options_.target && !containsFolded(item.label, needle)) continue;
          ++found;
          rows.row({formatTime(trade.endEpoch, options_.zone), direction, displayText(item.label),
                    displayText(item.instanceId), displayText(trade.partner),
                    displayText(trade.guid)});
        }
      };
      scan(trade.given, "given");
      scan(trade.received, "received");
    });
    rows.finish();
    if (ok && found == 0)
      error("no item label contains or instance id equals '" + displayText(options_.target) + "'");
    return ok ? 0 : 1;
  }

  struct PartnerTotals {
    std::uint64_t trades = 0;
    std::uint64_t itemsGiven = 0;
    std::uint64_t itemsReceived = 0;
    std::map<std::int32_t, std::int64_t> currencyGiven;
    std::map<std::int32_t, std::int64_t> currencyReceived;

    void add(const Trade& trade) {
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
  };

  static std::string currencyTotals(const std::map<std::int32_t, std::int64_t>& totals) {
    if (totals.empty()) return "-";
    std::string out;
    for (const auto& [id, amount] : totals) {
      if (!out.empty()) out += ", ";
      out += std::to_string(id) + " x " + std::to_string(amount);
    }
    return out;
  }

  int summary() {
    std::map<std::string, PartnerTotals> partners;
    PartnerTotals total;
    const bool ok = forEachTrade([&](const Trade& trade, const TradeFileEntry&) {
      partners[trade.partner].add(trade);
      total.add(trade);
    });
    if (!ok) return 1;
    RowWriter rows(out_, aligned_,
                   {"PARTNER", "TRADES", "ITEMS GIVEN", "ITEMS RECEIVED", "CURRENCY GIVEN",
                    "CURRENCY RECEIVED"});
    const auto emit = [&](const std::string& name, const PartnerTotals& t) {
      rows.row({name, std::to_string(t.trades), std::to_string(t.itemsGiven),
                std::to_string(t.itemsReceived), currencyTotals(t.currencyGiven),
                currencyTotals(t.currencyReceived)});
    };
    for (const auto& [partner, totals] : partners) emit(displayText(partner), totals);
    emit("(total)", total);
    rows.finish();
    return 0;
  }

  int exportRows() {
    std::ofstream file;
    std::ostream* sink = &out_;
    if (!options_.outFile.empty()) {
      file.open(pathFromUtf8(options_.outFile), std::ios::binary | std::ios::trunc);
      if (!file) {
        error("error: cannot write '" + displayText(options_.outFile) + "'");
        return 1;
      }
      sink = &file;
    }
    std::ostream& out = *sink;
    const bool csv = options_.format == ExportFormat::kCsv;
    // RFC 4180 ends records with CR LF; JSON Lines with LF.
    const char* const eol = csv ? "\r\n" : "\n";

    if (csv && !options_.perTrade) {
      out << "end_time,end_epoch,guid,partner,direction,label,instance_id,file" << eol;
    } else if (csv) {
      out << "end_time,end_epoch,start_epoch,guid,local_player,partner,items_given,"
             "items_received,currency_given_id,currency_given_amount,currency_received_id,"
             "currency_received_amount,file"
          << eol;
    }

    const bool ok = forEachTrade([&](const Trade& trade, const TradeFileEntry& file_) {
      const std::string when = formatTime(trade.endEpoch, options_.zone);
      const std::string end = std::to_string(trade.endEpoch);
      const std::string fileName = file_.name();
      if (csv && !options_.perTrade) {
        const auto side = [&](const TradeSide& s, const char* direction) {
          for (const Item& item : s.items) {
            out << when << ',' << end << ',' << csvField(trade.guid) << ','
                << csvField(trade.partner) << ',' << direction << ',' << csvField(item.label) << ','
                << csvField(item.instanceId) << ',' << csvField(fileName) << eol;
          }
        };
        side(trade.given, "given");
        side(trade.received, "received");
      } else if (csv) {
        out << when << ',' << end << ',' << trade.startEpoch << ',' << csvField(trade.guid) << ','
            << csvField(trade.localPlayer) << ',' << csvField(trade.partner) << ','
            << trade.given.items.size() << ',' << trade.received.items.size() << ','
            << trade.given.currency.id << ',' << trade.given.currency.amount << ','
            << trade.received.currency.id << ',' << trade.received.currency.amount << ','
            << csvField(fileName) << eol;
      } else if (!options_.perTrade) {
        const auto side = [&](const TradeSide& s, const char* direction) {
          for (const Item& item : s.items) {
            out << "{\"end_time\":\"" << when << "\",\"end_epoch\":" << end
                << ",\"guid\":" << jsonString(trade.guid)
                << ",\"partner\":" << jsonString(trade.partner) << ",\"direction\":\"" << direction
                << "\",\"label\":" << jsonString(item.label)
                << ",\"instance_id\":" << jsonString(item.instanceId)
                << ",\"file\":" << jsonString(fileName) << '}' << eol;
          }
        };
        side(trade.given, "given");
        side(trade.received, "received");
      } else {
        const auto side = [&](const TradeSide& s) {
          std::string text = "{\"items\":[";
          for (std::size_t i = 0; i < s.items.size(); ++i) {
            if (i > 0) text += ',';
            text += "{\"label\":" + jsonString(s.items[i].label) +
                    ",\"instance_id\":" + jsonString(s.items[i].instanceId) + '}';
          }
          text += "],\"currency_id\":" + std::to_string(s.currency.id) +
                  ",\"currency_amount\":" + std::to_string(s.currency.amount) + '}';
          return text;
        };
        out << "{\"end_time\":\"" << when << "\",\"end_epoch\":" << end
            << ",\"start_epoch\":" << trade.startEpoch << ",\"guid\":" << jsonString(trade.guid)
            << ",\"guid_format\":" << jsonString(trade.guidFormat)
            << ",\"local_player\":" << jsonString(trade.localPlayer)
            << ",\"partner\":" << jsonString(trade.partner) << ",\"given\":" << side(trade.given)
            << ",\"received\":" << side(trade.received) << ",\"file\":" << jsonString(fileName)
            << '}' << eol;
      }
    });
    out.flush();
    if (!out) {
      error("error: writing the export failed");
      return 1;
    }
    return ok ? 0 : 1;
  }

  int check() {
    if (!openFolder()) return 1;
    std::size_t damaged = 0;
    for (const TradeFileEntry& file : files_) {
      std::vector<std::string> problems;
      std::string reason;
      if (!readFileBytes(folder_, file, bytes_, reason)) {
        problems.push_back(reason);
      } else {
        FileReading reading = readTradeBytes(bytes_);
        problems = std::move(reading.problems);
        if (!file.nameEpoch) {
          problems.push_back("its name holds no Unix time");
        } else {
          for (const Trade& trade : reading.trades) {
            const auto end =
                static_cast<std::int64_t>(std::min<std::uint64_t>(trade.endEpoch, INT64_MAX));
            const std::int64_t gap =
                end > *file.nameEpoch ? end - *file.nameEpoch : *file.nameEpoch - end;
            if (gap <= kNameTimeTolerance) continue;
            std::string prefix = trade.countInFile > 1
                                     ? "trade " + std::to_string(trade.indexInFile + 1) + ": "
                                     : "";
            problems.push_back(prefix + "ends at " + std::to_string(trade.endEpoch) + ", " +
                               std::to_string(gap) + " s from the time in its name");
          }
        }
      }
      if (problems.empty()) continue;
      ++damaged;
      for (const std::string& problem : problems) {
        out_ << displayText(file.name()) << ": " << problem << '\n';
      }
    }
    out_ << "checked " << files_.size() << " trade file" << (files_.size() == 1 ? "" : "s") << ", "
         << damaged << " with problems\n";
    return damaged == 0 ? 0 : 1;
  }

  int report() {
    ReportBuilder builder(options_.zone);
    if (!forEachTrade([&](const Trade& trade, const TradeFileEntry&) { builder.add(trade); })) {
      return 1;
    }
    for (std::size_t i = 0; i < skipped_; ++i) builder.addSkippedFile();
    const std::string page = builder.page();
    if (options_.outFile.empty()) {
      out_ << page;
      return 0;
    }
    std::string problem;
    if (!writeFileInPlace(pathFromUtf8(options_.outFile), page, problem)) {
      error("error: " + problem);
      return 1;
    }
    return 0;
  }

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  bool aligned_;
  fs::path folder_;
  std::string foldedPartner_;
  std::vector<TradeFileEntry> files_;
  std::string bytes_;  // reused for every file
  bool failed_ = false;
  std::size_t skipped_ = 0;  // files skipped with a warning
};

}  // namespace

int runCommand(const Options& options, std::ostream& out, std::ostream& err, bool terminal) {
  if (options.help) {
    out << helpText(options.command);
    return 0;
  }
  return Session(options, out, err, terminal).run();
}

}  // namespace barterquill::trades
