#include "reading/TradeFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "reading/ByteText.h"
#include "toolcommon/JsonError.h"

namespace barterquill::trades {
namespace {

using Json = nlohmann::json;

struct ObjectReader {
  const Json& object;
  bool shielded;
  std::string prefix;  // "trade 2: " in a file of several trades
  std::vector<std::string>& problems;
  // A product list longer than its instance list: what a label holding `", "` leaves in a file of
  // an earlier version, which did not escape labels.
  bool& moreLabelsThanInstances;

  const Json* member(const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) {
      problems.push_back(prefix + "lacks member \"" + name + "\"");
      return nullptr;
    }
    return &*it;
  }

  void wrongType(const char* name, const char* expected) {
    problems.push_back(prefix + "member \"" + name + "\" is not " + expected);
  }

  std::string bytesOf(const Json& value) const {
    const auto& text = value.get_ref<const std::string&>();
    return shielded ? unshieldBytes(text) : text;
  }

  void text(const char* name, std::string& out) {
    const Json* value = member(name);
    if (value == nullptr) return;
    if (!value->is_string()) return wrongType(name, "a string");
    out = bytesOf(*value);
  }

  void list(const char* name, std::vector<std::string>& out, bool& ok) {
    ok = false;
    const Json* value = member(name);
    if (value == nullptr) return;
    if (!value->is_array()) return wrongType(name, "a list");
    for (const Json& element : *value) {
      if (!element.is_string()) return wrongType(name, "a list of strings");
      out.push_back(bytesOf(element));
    }
    ok = true;
  }

  void integer(const char* name, std::int32_t& out) {
    const Json* value = member(name);
    if (value == nullptr) return;
    if (!value->is_number_integer()) return wrongType(name, "a whole number");
    const bool fits =
        value->is_number_unsigned()
            ? value->get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
            : value->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                  value->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) return wrongType(name, "a 32-bit whole number");
    out = value->get<std::int32_t>();
  }

  void epoch(const char* name, std::uint64_t& out) {
    const Json* value = member(name);
    if (value == nullptr) return;
    if (!value->is_string()) return wrongType(name, "a decimal string");
    const auto& digits = value->get_ref<const std::string&>();
    const char* end = digits.data() + digits.size();
    const auto [stop, ec] = std::from_chars(digits.data(), end, out);
    const bool onlyDigits = !digits.empty() && digits.front() != '+' && digits.front() != '-';
    // Past the signed range no clock gives the time, the name cannot hold it and SQLite's
    // integers cannot store it.
    const bool signedRange = out <= std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    if (!onlyDigits || ec != std::errc{} || stop != end || !signedRange) {
      wrongType(name, "a decimal string of Unix seconds");
    }
  }

  void side(const char* products, const char* instances, const char* currencyId,
            const char* currencyAmount, TradeSide& out) {
    std::vector<std::string> labels, ids;
    bool labelsOk = false, idsOk = false;
    list(products, labels, labelsOk);
    list(instances, ids, idsOk);
    integer(currencyId, out.currency.id);
    integer(currencyAmount, out.currency.amount);
    if (!labelsOk || !idsOk) return;

    // The plugin writes [""] on both lists for a side without items. A single item with an empty
    // label also shows [""] as its products, but its instance id is never empty.
    const auto isEmptyForm = [](const std::vector<std::string>& v) {
      return v.empty() || (v.size() == 1 && v.front().empty());
    };
    if (isEmptyForm(labels) && isEmptyForm(ids)) return;
    if (labels.size() != ids.size()) {
      if (labels.size() > ids.size()) moreLabelsThanInstances = true;
      problems.push_back(prefix + products + " has " + std::to_string(labels.size()) +
                         " elements but " + instances + " has " + std::to_string(ids.size()));
      return;
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
      out.items.push_back(Item{std::move(labels[i]), std::move(ids[i])});
    }
  }
};

std::string parseErrorText(const nlohmann::json::exception& error) {
  return "not valid JSON: " + displayText(toolcommon::jsonErrorText(error.what()));
}

// --- Files of the earlier versions -------------------------------------------------------------
//
// They hold one trade on eighteen lines, each member on its own line in a fixed order, with labels
// and ids written as the game gave them: a quote, a backslash or a line feed in a text goes in
// unchanged. Only four texts are free: the two player ids and the two product lists. Everything
// else has a form no free text can change: the instance lists ("digits-digits" elements) give the
// number of labels, and the last nine lines (instances, currency, GUID, times) hold no text that
// can span lines. A reading places the LocalInstances line, splits each player line from its
// products line, and splits each list into its labels; every way to do so is counted.

constexpr std::string_view kHead = "[\n\t{\n\t\t\"LocalPlayer\": \"";
constexpr std::string_view kLocalAnchor = "],\n\t\t\"LocalInstances\": [";
constexpr std::string_view kLocalProductsStart = "\",\n\t\t\"LocalProducts\": [\"";
constexpr std::string_view kRemoteProductsStart = "\",\n\t\t\"RemoteProducts\": [\"";
constexpr std::string_view kLabelSeparator = "\", \"";
constexpr std::size_t kTailLines = 9;

// Line ends as the file has them: a file opened in text mode on Windows stores every line feed
// written, also one inside a label, as CR LF, and a CR of a label as it is. The first line, "[",
// tells which. A bare line feed in a CR LF file is not the writer's.
bool linesOf(std::string_view bytes, std::string& out) {
  if (bytes.substr(0, 2) == "[\n") {
    out.assign(bytes);
    return true;
  }
  if (bytes.substr(0, 3) != "[\r\n") return false;
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out.push_back('\n');
      ++i;
    } else if (bytes[i] == '\n') {
      return false;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return true;
}

// A decimal as the writer puts one: digits only, no leading zero, within `limit`.
// The latest time a trade file can hold: past the signed range no clock gives it and no name holds
// it, whichever writer wrote the file.
constexpr std::uint64_t kLatestEpoch = std::uint64_t{std::numeric_limits<std::int64_t>::max()};

bool decimal(std::string_view digits, std::uint64_t limit, std::uint64_t& out) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
  const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return ec == std::errc{} && stop == digits.data() + digits.size() && out <= limit;
}

struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool literal(std::string_view expected) {
    if (text.substr(pos, expected.size()) != expected) return false;
    pos += expected.size();
    return true;
  }

  std::string_view digits() {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    return text.substr(start, pos - start);
  }

  bool integer(std::int32_t& out) {
    const bool negative = literal("-");
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (!decimal(digits(), limit, magnitude) || (negative && magnitude == 0)) return false;
    out = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
    return true;
  }

  // An instance list: [""] for none, else "A-B" elements joined by ", ".
  bool instances(std::vector<std::string>& out) {
    out.clear();
    if (literal("\"\"")) return true;
    std::uint64_t unused = 0;
    do {
      if (!literal("\"")) return false;
      const std::size_t start = pos;
      if (!decimal(digits(), UINT64_MAX, unused) || !literal("-") ||
          !decimal(digits(), UINT64_MAX, unused)) {
        return false;
      }
      out.emplace_back(text.substr(start, pos - start));
      if (!literal("\"")) return false;
    } while (literal(", "));
    return true;
  }

  bool atEnd() const { return pos == text.size(); }
};

// A line of the file within a free text (a line feed, then a tab and a brace, or two tabs and a
// quote) would let the file be read as more objects or members than the text holds: such a
// text is not taken as one. Every free text is followed by a quote in the file, so a text that
// ends in a line feed and two tabs counts too.
bool holdsLayoutLine(std::string_view text) {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    const std::string_view rest = text.substr(at + 1);
    if (rest.substr(0, 2) == "\t{" || rest.substr(0, 2) == "\t}" || rest.substr(0, 3) == "\t\t\"" ||
        rest == "\t\t") {
      return true;
    }
  }
  return false;
}

// The number of places in `text` where a member line starts (a line feed, two tabs, a quote).
std::size_t countLayoutLines(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\n\t\t\""); at != std::string_view::npos;
       at = text.find("\n\t\t\"", at + 1)) {
    ++count;
  }
  return count;
}

// The ways to split the text between a product list's outer quotes into `count` labels: none,
// one, or (at most two returned) several. A label may itself hold the separator, so the split
// picks `count` - 1 of its occurrences that do not overlap. The earliest and the latest such
// picks bound every other: the split is unique exactly when they agree.
std::vector<std::vector<std::string>> labelSplits(std::string_view inner, std::size_t count) {
  if (count == 0) {
    if (inner.empty()) return {{}};
    return {};
  }
  const std::size_t cuts = count - 1;
  const std::size_t width = kLabelSeparator.size();
  std::vector<std::size_t> earliest, latest;
  for (std::size_t from = 0; earliest.size() < cuts; from = earliest.back() + width) {
    const std::size_t at = inner.find(kLabelSeparator, from);
    if (at == std::string_view::npos) return {};
    earliest.push_back(at);
  }
  for (std::size_t end = inner.size(); latest.size() < cuts; end = latest.back()) {
    const std::size_t at =
        end < width ? std::string_view::npos : inner.rfind(kLabelSeparator, end - width);
    if (at == std::string_view::npos) return {};
    latest.push_back(at);
  }
  std::reverse(latest.begin(), latest.end());
  const auto labelsAt = [&](const std::vector<std::size_t>& at) {
    std::vector<std::string> labels;
    std::size_t start = 0;
    for (const std::size_t cut : at) {
      labels.emplace_back(inner.substr(start, cut - start));
      start = cut + width;
    }
    labels.emplace_back(inner.substr(start));
    return labels;
  };
  std::vector<std::vector<std::string>> splits{labelsAt(earliest)};
  if (latest != earliest) splits.push_back(labelsAt(latest));
  return splits;
}

struct SideReading {
  std::string player;
  std::vector<std::string> labels;
};

// The ways to read `text` as a player id, `productsStart`, the list's labels and `close`
// (at most two).
std::vector<SideReading> sideReadings(std::string_view text, std::string_view productsStart,
                                      std::string_view close, std::size_t count) {
  std::vector<SideReading> readings;
  if (text.size() < close.size() || text.substr(text.size() - close.size()) != close) {
    return readings;
  }
  const std::string_view body = text.substr(0, text.size() - close.size());
  for (std::size_t at = body.find(productsStart);
       at != std::string_view::npos && readings.size() < 2; at = body.find(productsStart, at + 1)) {
    const std::string_view player = body.substr(0, at);
    const auto splits = labelSplits(body.substr(at + productsStart.size()), count);
    // A later start leaves a shorter list, with no more separators: it cannot split either.
    if (splits.empty() && count > 0) break;
    if (holdsLayoutLine(player)) break;  // and so does every longer one
    for (const auto& labels : splits) {
      if (std::any_of(labels.begin(), labels.end(), holdsLayoutLine)) continue;
      readings.push_back({std::string(player), labels});
    }
  }
  return readings;
}

void fillSide(TradeSide& side, std::vector<std::string> labels, std::vector<std::string> ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    side.items.push_back(Item{std::move(labels[i]), std::move(ids[i])});
  }
}

// The value between a line's fixed start and end.
bool lineValue(std::string_view line, std::string_view start, std::string_view end,
               std::string_view& value) {
  if (line.size() < start.size() + end.size() || line.substr(0, start.size()) != start ||
      line.substr(line.size() - end.size()) != end) {
    return false;
  }
  value = line.substr(start.size(), line.size() - start.size() - end.size());
  return true;
}

// The last nine lines: the partner's instances and currency, the GUID and the times.
bool readTail(std::string_view tail, std::vector<std::string>& remoteIds, Trade& trade) {
  Cursor c{tail};
  if (!c.literal("\t\t\"RemoteInstances\": [") || !c.instances(remoteIds) ||
      !c.literal("],\n\t\t\"RemoteCurrencyId\": ") || !c.integer(trade.received.currency.id) ||
      !c.literal(",\n\t\t\"RemoteCurrencyAmount\": ") ||
      !c.integer(trade.received.currency.amount) || !c.literal(",\n")) {
    return false;
  }
  std::vector<std::string_view> lines;
  for (std::size_t start = c.pos; start < tail.size();) {
    const std::size_t end = tail.find('\n', start);
    if (end == std::string_view::npos) return false;
    lines.push_back(tail.substr(start, end - start));
    start = end + 1;
  }
  std::string_view guid, format, start, end;
  if (lines.size() != 6 || !lineValue(lines[0], "\t\t\"TradeGuid\": \"", "\",", guid) ||
      !lineValue(lines[1], "\t\t\"TradeGuidFormat\": \"", "\",", format) ||
      !lineValue(lines[2], "\t\t\"TradeStartEpoch\": \"", "\",", start) ||
      !lineValue(lines[3], "\t\t\"TradeEndEpoch\": \"", "\"", end) || lines[4] != "\t}" ||
      lines[5] != "]" || !decimal(start, kLatestEpoch, trade.startEpoch) ||
      !decimal(end, kLatestEpoch, trade.endEpoch)) {
    return false;
  }
  trade.guid = guid;
  trade.guidFormat = format;
  return true;
}

// The ways to read the file as the earlier versions wrote it: none, one, or (the first two of)
// several.
std::vector<Trade> earlierReadings(std::string_view bytes) {
  std::vector<Trade> readings;
  std::string text;
  if (!linesOf(bytes, text) || text.substr(0, kHead.size()) != kHead || text.back() != '\n') {
    return readings;
  }
  // The tail starts after the line feed that ends the tenth line from the end.
  std::size_t tailStart = text.size();
  for (std::size_t seen = 0; seen <= kTailLines; ++seen) {
    if (tailStart == 0) return readings;
    tailStart = text.rfind('\n', tailStart - 1);
    if (tailStart == std::string::npos) return readings;
  }
  ++tailStart;
  if (tailStart < kHead.size()) return readings;

  Trade base;
  std::vector<std::string> remoteIds;
  if (!readTail(std::string_view(text).substr(tailStart), remoteIds, base)) return readings;

  const std::string_view middle =
      std::string_view(text).substr(kHead.size(), tailStart - kHead.size());
  for (std::size_t at = middle.find(kLocalAnchor); at != std::string_view::npos;
       at = middle.find(kLocalAnchor, at + 1)) {
    // Before the LocalInstances line stand the player id, the LocalProducts line's start and the
    // labels; only that start may begin a line of the layout. A later anchor has more before it.
    if (countLayoutLines(middle.substr(0, at)) > 1) break;
    Trade trade = base;
    std::vector<std::string> localIds;
    Cursor c{middle, at + kLocalAnchor.size()};
    if (!c.instances(localIds) || !c.literal("],\n\t\t\"LocalCurrencyId\": ") ||
        !c.integer(trade.given.currency.id) || !c.literal(",\n\t\t\"LocalCurrencyAmount\": ") ||
        !c.integer(trade.given.currency.amount) || !c.literal(",\n\t\t\"RemotePlayer\": \"")) {
      continue;
    }
    const auto local =
        sideReadings(middle.substr(0, at), kLocalProductsStart, "\"", localIds.size());
    if (local.empty()) continue;
    const auto remote =
        sideReadings(middle.substr(c.pos), kRemoteProductsStart, "\"],\n", remoteIds.size());
    for (const SideReading& l : local) {
      for (const SideReading& r : remote) {
        Trade reading = trade;
        reading.localPlayer = l.player;
        reading.partner = r.player;
        fillSide(reading.given, l.labels, localIds);
        fillSide(reading.received, r.labels, remoteIds);
        readings.push_back(std::move(reading));
        if (readings.size() == 2) return readings;
      }
    }
  }
  return readings;
}

// The first member in which two readings differ, for the refusal.
std::string firstDifference(const Trade& a, const Trade& b) {
  const auto labelsOf = [](const TradeSide& side) {
    std::vector<std::string> labels;
    for (const Item& item : side.items) labels.push_back(item.label);
    return labels;
  };
  if (a.localPlayer != b.localPlayer) return tradefile::kLocalPlayer;
  if (labelsOf(a.given) != labelsOf(b.given)) return tradefile::kLocalProducts;
  if (a.partner != b.partner) return tradefile::kRemotePlayer;
  if (labelsOf(a.received) != labelsOf(b.received)) return tradefile::kRemoteProducts;
  return tradefile::kLocalInstances;
}

}  // namespace

bool isTradeFileName(std::string_view name) {
  return name.size() > kTradeFilePrefix.size() + kTradeFileSuffix.size() &&
         name.substr(0, kTradeFilePrefix.size()) == kTradeFilePrefix &&
         name.substr(name.size() - kTradeFileSuffix.size()) == kTradeFileSuffix;
}

std::optional<std::int64_t> epochFromFileName(std::string_view name) {
  if (!isTradeFileName(name)) return std::nullopt;
  const std::string_view middle = name.substr(
      kTradeFilePrefix.size(), name.size() - kTradeFilePrefix.size() - kTradeFileSuffix.size());
  if (middle.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [stop, ec] = std::from_chars(middle.data(), middle.data() + middle.size(), value);
  if (ec != std::errc{} || stop != middle.data() + middle.size()) return std::nullopt;
  return value;
}

namespace {

// `earlierMark` is set when the refusal is one that an unescaped label of an earlier version
// leaves: JSON that does not parse, or more labels than instances on a side.
FileReading readJsonLayout(std::string_view bytes, bool& earlierMark) {
  FileReading reading;
  earlierMark = false;
  // JSON holds no NUL anywhere, but the library takes one as the end of its input: after the
  // list, it would pass over the NUL and everything behind it. No label can hold one either.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    const std::string_view before = bytes.substr(0, nul);
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = lineStart == std::string_view::npos ? nul + 1 : nul - lineStart;
    reading.problems.push_back("not valid JSON: a NUL byte at line " +
                               std::to_string(std::count(before.begin(), before.end(), '\n') + 1) +
                               ", column " + std::to_string(column));
    return reading;
  }
  std::string shieldedBytes;
  const bool shielded = shieldBytes(bytes, shieldedBytes);
  const std::string_view input = shielded ? std::string_view(shieldedBytes) : bytes;

  Json document;
  try {
    document = Json::parse(input.begin(), input.end());
  } catch (const nlohmann::json::exception& error) {
    reading.problems.push_back(parseErrorText(error));
    earlierMark = true;
    return reading;
  }
  if (!document.is_array() || document.empty()) {
    reading.problems.push_back("top level is not a list of trade objects");
    return reading;
  }

  const std::size_t count = document.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Json& object = document[i];
    const std::string prefix = count > 1 ? "trade " + std::to_string(i + 1) + ": " : "";
    if (!object.is_object()) {
      reading.problems.push_back(prefix + "is not an object");
      continue;
    }
    Trade trade;
    trade.indexInFile = i;
    trade.countInFile = count;
    ObjectReader read{object, shielded, prefix, reading.problems, earlierMark};
    read.text(tradefile::kLocalPlayer, trade.localPlayer);
    read.side(tradefile::kLocalProducts, tradefile::kLocalInstances, tradefile::kLocalCurrencyId,
              tradefile::kLocalCurrencyAmount, trade.given);
    read.text(tradefile::kRemotePlayer, trade.partner);
    read.side(tradefile::kRemoteProducts, tradefile::kRemoteInstances, tradefile::kRemoteCurrencyId,
              tradefile::kRemoteCurrencyAmount, trade.received);
    read.text(tradefile::kTradeGuid, trade.guid);
    read.text(tradefile::kTradeGuidFormat, trade.guidFormat);
    read.epoch(tradefile::kTradeStartEpoch, trade.startEpoch);
    read.epoch(tradefile::kTradeEndEpoch, trade.endEpoch);
    if (reading.problems.empty()) reading.trades.push_back(std::move(trade));
  }
  if (!reading.problems.empty()) reading.trades.clear();
  return reading;
}

}  // namespace

FileReading readTradeFileInFull(std::string_view name, std::string_view bytes) {
  if (!epochFromFileName(name)) {
    FileReading reading;
    reading.problems.push_back("its name holds no Unix time");
    return reading;
  }
  bool earlierMark = false;
  FileReading reading = readJsonLayout(bytes, earlierMark);
  // Any other refusal (a member of the wrong type, a list too short) is no earlier version's
  // doing and keeps its JSON reason.
  if (reading.accepted() || !earlierMark) return reading;
  std::vector<Trade> earlier = earlierReadings(bytes);
  if (earlier.size() == 1) {
    reading.problems.clear();
    reading.trades = std::move(earlier);
    reading.recovered = true;
  } else if (earlier.size() > 1) {
    reading.problems = {"ambiguous: as an earlier version wrote it (labels not escaped), its " +
                        firstDifference(earlier[0], earlier[1]) +
                        " can be read in more than one way"};
  }
  return reading;
}

}  // namespace barterquill::trades
