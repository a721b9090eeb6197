#include <algorithm>
#include <string_view>
#include <system_error>

#include "cli/commands/CommandUnits.h"
#include "ledger/ByteText.h"
#include "toolcommon/Utf8Path.h"

namespace barterquill::trades {
namespace {

namespace fs = std::filesystem;

std::size_t columnsOf(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string guidFormatName(const std::string& format) {
  constexpr std::string_view kPrefix = "EGuidFormats::";
  std::string_view name = format;
  if (name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
  return displayText(name);
}

// One trade; a blank line parts it from the one before unless it is the first.
void showTrade(Session& session, const Trade& trade, const fs::path& path, bool first) {
  std::ostream& out = session.out();
  const Zone zone = session.options().zone;
  if (!first) out << '\n';
  out << "Trade " << trade.indexInFile + 1 << " of " << trade.countInFile << " in "
      << session.shownPath(path.filename()) << '\n';
  const auto field = [&](std::string_view name, const std::string& value) {
    out << "  " << name << std::string(20 - name.size(), ' ') << value << '\n';
  };
  field("File:", session.shownPath(path));
  field("GUID:", displayText(trade.guid) + " (" + guidFormatName(trade.guidFormat) + ")");
  field("Local player:", displayText(trade.localPlayer));
  field("Partner:", displayText(trade.partner));
  // A start of 0 was never recorded (the plugin writes 0 then); an end of 0 is a time.
  const bool started = trade.startEpoch != 0;
  field("Started:", started ? formatTime(trade.startEpoch, zone) : std::string("unknown"));
  field("Ended:", formatTime(trade.endEpoch, zone));
  field("Duration:",
        started ? formatDuration(trade.startEpoch, trade.endEpoch) : std::string("unknown"));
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
      out << "    " << labels[i] << std::string(width - columnsOf(labels[i]) + 2, ' ')
          << "instance " << displayText(s.items[i].instanceId) << '\n';
    }
    field(currencyName, s.currency.present() ? currencyText(s.currency) : "none");
  };
  side("Given:", "Currency given:", trade.given);
  side("Received:", "Currency received:", trade.received);
}

}  // namespace

int runShow(Session& session) {
  const Options& options = session.options();
  // A path, or a name inside a data folder (the first given that holds it), wins over reading
  // the text as a time.
  std::error_code ec;
  fs::path path = toolcommon::pathFromUtf8(options.target);
  for (const fs::path& folder : session.folders()) {
    if (fs::exists(path, ec)) break;
    if (fs::exists(folder / path, ec)) path = folder / path;
  }
  if (fs::exists(path, ec)) {
    const auto refused = [&](const std::string& reason) {
      session.error("error: " + session.shownPath(path) + ": " + reason);
      return 1;
    };
    if (const Result<std::size_t> read = readFileBytes(path, session.bytes()); !read) {
      return refused(read.refusal());
    }
    const FileReading reading =
        readTradeFile(toolcommon::pathToUtf8(path.filename()), session.bytes());
    if (!reading) return refused(reading.refusal());
    for (const Trade& trade : reading->trades) {
      showTrade(session, trade, path, &trade == &reading->trades.front());
    }
    return 0;
  }

  const auto at = parseTime(options.target, options.zone);
  if (!at) {
    // Appended rather than `"'" + ...`: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
    std::string text = "'";
    text += displayText(options.target);
    text += "' is neither a trade file nor a time";
    session.error(text);
    return 1;
  }
  if (*at < 0) {
    // No trade file holds such a time, and the answer must not name another: a usage error,
    // whether it was written "-5" or "@-5".
    std::string text = "show: '";
    text += displayText(options.target);
    text += "' is before 1970-01-01T00:00:00Z, and no trade ends then";
    session.error(text);
    return 2;
  }
  const auto wanted = static_cast<std::uint64_t>(*at);
  bool first = true;
  const bool ok = session.forEachTrade([&](const Trade& trade, const TradeFileEntry& file) {
    if (trade.endEpoch != wanted) return;
    showTrade(session, trade, session.pathOf(file), first);
    first = false;
  });
  if (!ok) return 1;
  if (first) {
    session.error("no trade ended at " + formatTime(wanted, options.zone));
    return 1;
  }
  return 0;
}

}  // namespace barterquill::trades
