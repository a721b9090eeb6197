#include "archive/TradeFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "archive/TradeMembers.h"
#include "ledger/ByteText.h"
#include "toolcommon/JsonError.h"

namespace barterquill::trades {
namespace {

using Json = nlohmann::json;
using tradefile::Field;
using tradefile::Side;

// Whether no member after the one at `at` is of its side.
bool lastOfItsSide(std::size_t at) {
  for (std::size_t later = at + 1; later < tradefile::kMembers.size(); ++later) {
    if (tradefile::kMembers[later].side == tradefile::kMembers[at].side) return false;
  }
  return true;
}

struct ObjectReader {
  const Json& object;
  bool shielded;
  std::string prefix;  // "trade 2: " in a file of several trades
  std::vector<std::string>& problems;
  // A product list longer than its instance list: what a label holding `", "` leaves in a file of
  // an earlier version, which did not escape labels.
  bool moreLabelsThanInstances;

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

  // Whether the list was read whole; else its fault is among the problems.
  [[nodiscard]] bool list(const char* name, std::vector<std::string>& out) {
    const Json* value = member(name);
    if (value == nullptr) return false;
    if (!value->is_array()) {
      wrongType(name, "a list");
      return false;
    }
    for (const Json& element : *value) {
      if (!element.is_string()) {
        wrongType(name, "a list of strings");
        return false;
      }
      out.push_back(bytesOf(element));
    }
    return true;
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
    // Past the signed range no clock gives the time, the name cannot hold it and SQLite's
    // integers cannot store it.
    if (!tradefile::readEpoch(value->get_ref<const std::string&>(), out)) {
      wrongType(name, "a decimal string of Unix seconds");
    }
  }

  // One side's items from its two lists, read as `products` and `instances`.
  void pair(const char* products, const char* instances, std::vector<std::string>& labels,
            std::vector<std::string>& ids, TradeSide& out) {
    // The plugin writes [""] on both lists for a side without items. A single item with an empty
    // label also shows [""] as its products, but its instance id is never empty.
    if (tradefile::isEmptyForm(labels) && tradefile::isEmptyForm(ids)) return;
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

  // Every member of the trade, each fault in the order of the members; a side's items are paired
  // once the last of its members is read.
  void trade(Trade& out) {
    // By listOf; at() throws for a slot none of them has.
    // mutate: equivalent constant: listOf gives the slots 0 to 3 alone: a fifth list is never
    //   filled nor read
    std::array<std::vector<std::string>, 4> lists;
    // mutate: equivalent constant: listOf gives the slots 0 to 3 alone: a fifth flag is never set
    //   nor read
    std::array<bool, 4> listed{};
    // mutate: equivalent constant: listOf gives the slots 0 to 3 alone: a fifth name is never set
    //   nor read
    std::array<const char*, 4> listNames{};
    for (std::size_t at = 0; at < tradefile::kMembers.size(); ++at) {
      const tradefile::Member& m = tradefile::kMembers[at];
      const char* name = m.name.data();
      switch (m.kind) {
        case tradefile::Kind::kText:
          text(name, textOf(out, m));
          break;
        case tradefile::Kind::kList: {
          const std::size_t slot = listOf(m);
          listNames.at(slot) = name;
          listed.at(slot) = list(name, lists.at(slot));
          break;
        }
        case tradefile::Kind::kNumber:
          integer(name, numberOf(out, m));
          break;
        case tradefile::Kind::kEpoch:
          epoch(name, epochOf(out, m));
          break;
      }
      if (m.side == Side::kTrade || !lastOfItsSide(at)) continue;
      const std::size_t labels = m.side == Side::kLocal ? kLocalLabels : kRemoteLabels;
      const std::size_t ids = labels + 1;
      if (listed[labels] && listed[ids]) {
        pair(listNames[labels], listNames[ids], lists[labels], lists[ids], sideOf(out, m));
      }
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
// can span lines. A reading places the local instances line, splits each player line from its
// products line, and splits each list into its labels; every way to do so is counted.

// The start of a member's line, up to its value.
std::string lineStart(std::string_view name) {
  return std::string(tradefile::kMemberStart).append(name).append(tradefile::kNameEnd);
}

// The pieces of the layout that a reading looks for in the file.
struct EarlierLayout {
  // The first two lines and the local player's line up to the id.
  std::string head = "[\n\t{\n" + lineStart(tradefile::nameOf(Side::kLocal, Field::kPlayer)) + "\"";
  // The end of the local products line and the local instances line up to its list.
  std::string localAnchor = "],\n" + lineStart(tradefile::nameOf(Side::kLocal, Field::kInstances));
  // The end of a player's line and the products line up to its first label.
  std::string localProductsStart =
      "\",\n" + lineStart(tradefile::nameOf(Side::kLocal, Field::kProducts)) + "[\"";
  std::string remoteProductsStart =
      "\",\n" + lineStart(tradefile::nameOf(Side::kRemote, Field::kProducts)) + "[\"";
};

const EarlierLayout& earlierLayout() {
  static const EarlierLayout layout;
  return layout;
}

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

struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool literal(std::string_view expected) {
    if (text.substr(pos, expected.size()) != expected) return false;
    pos += expected.size();
    return true;
  }

  // A member's line up to its value.
  bool memberStart(std::string_view name) {
    return literal(tradefile::kMemberStart) && literal(name) && literal(tradefile::kNameEnd);
  }

  // The end of a member's line and the next one's start, up to its value.
  bool nextMember(std::string_view name) { return literal(",\n") && memberStart(name); }

  std::string_view digits() {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    return text.substr(start, pos - start);
  }

  // Digits as the writer puts them, of a number within 64 bits.
  bool plainDigits() {
    const std::string_view number = digits();
    std::uint64_t unused = 0;
    return tradefile::isWrittenDigits(number) && readDecimal(number, UINT64_MAX, unused);
  }

  bool integer(std::int32_t& out) {
    const std::size_t start = pos;
    literal("-");
    digits();
    return tradefile::readWrittenNumber(text.substr(start, pos - start), out);
  }

  // An instance list: [""] for none, else "A-B" elements joined by ", ", in brackets.
  bool instances(std::vector<std::string>& out) {
    out.clear();
    if (literal(tradefile::kEmptyList)) return true;
    if (!literal("[")) return false;
    do {
      if (!literal("\"")) return false;
      const std::size_t start = pos;
      if (!plainDigits() || !literal("-") || !plainDigits()) return false;
      out.emplace_back(text.substr(start, pos - start));
      if (!literal("\"")) return false;
    } while (literal(", "));
    return literal("]");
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

// The value of the line of the member `name`, from the quote after its start to `end`.
bool lineValue(std::string_view line, std::string_view name, std::string_view end,
               std::string_view& value) {
  Cursor c{line};
  if (!c.memberStart(name) || !c.literal("\"")) return false;
  const std::string_view rest = line.substr(c.pos);
  if (rest.size() < end.size() || rest.substr(rest.size() - end.size()) != end) return false;
  value = rest.substr(0, rest.size() - end.size());
  return true;
}

// The last nine lines: the partner's instances and currency, the GUID and the times.
bool readTail(std::string_view tail, std::vector<std::string>& remoteIds, Trade& trade) {
  Cursor c{tail};
  if (!c.memberStart(tradefile::nameOf(Side::kRemote, Field::kInstances)) ||
      !c.instances(remoteIds) ||
      !c.nextMember(tradefile::nameOf(Side::kRemote, Field::kCurrencyId)) ||
      !c.integer(trade.received.currency.id) ||
      !c.nextMember(tradefile::nameOf(Side::kRemote, Field::kCurrencyAmount)) ||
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
  if (lines.size() != 6 ||
      !lineValue(lines[0], tradefile::nameOf(Side::kTrade, Field::kGuid), "\",", guid) ||
      !lineValue(lines[1], tradefile::nameOf(Side::kTrade, Field::kGuidFormat), "\",", format) ||
      !lineValue(lines[2], tradefile::nameOf(Side::kTrade, Field::kStartEpoch), "\",", start) ||
      !lineValue(lines[3], tradefile::nameOf(Side::kTrade, Field::kEndEpoch), "\"", end) ||
      lines[4] != "\t}" || lines[5] != "]" ||
      !tradefile::readWrittenEpoch(start, trade.startEpoch) ||
      !tradefile::readWrittenEpoch(end, trade.endEpoch)) {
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
  const EarlierLayout& layout = earlierLayout();
  const std::string_view head = layout.head;
  const std::string_view anchor = layout.localAnchor;
  std::string text;
  if (!linesOf(bytes, text) || text.substr(0, head.size()) != head || text.back() != '\n') {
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
  // mutate: equivalent relational: a tail that starts right after the head leaves an empty middle,
  //   where no anchor stands, so no reading comes of it either way
  if (tailStart < head.size()) return readings;

  Trade base;
  std::vector<std::string> remoteIds;
  if (!readTail(std::string_view(text).substr(tailStart), remoteIds, base)) return readings;

  const std::string_view middle =
      std::string_view(text).substr(head.size(), tailStart - head.size());
  for (std::size_t at = middle.find(anchor); at != std::string_view::npos;
       at = middle.find(anchor, at + 1)) {
    // Before the local instances line stand the player id, the local products line's start and
    // the labels; only that start may begin a line of the layout. A later anchor has more before
    // it.
    if (countLayoutLines(middle.substr(0, at)) > 1) break;
    Trade trade = base;
    std::vector<std::string> localIds;
    Cursor c{middle, at + anchor.size()};
    if (!c.instances(localIds) ||
        !c.nextMember(tradefile::nameOf(Side::kLocal, Field::kCurrencyId)) ||
        !c.integer(trade.given.currency.id) ||
        !c.nextMember(tradefile::nameOf(Side::kLocal, Field::kCurrencyAmount)) ||
        !c.integer(trade.given.currency.amount) ||
        !c.nextMember(tradefile::nameOf(Side::kRemote, Field::kPlayer)) || !c.literal("\"")) {
      continue;
    }
    const auto local =
        sideReadings(middle.substr(0, at), layout.localProductsStart, "\"", localIds.size());
    if (local.empty()) continue;
    const auto remote =
        sideReadings(middle.substr(c.pos), layout.remoteProductsStart, "\"],\n", remoteIds.size());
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
  using tradefile::nameOf;
  // mutate: equivalent return: two readings never differ in the local player: one anchor alone
  //   gives readings (one with a products start before it stops the search at the next, whose text
  //   then holds two member lines), and of one side's text only the first products start gives a
  //   player (a later one holds that start, a member line)
  if (a.localPlayer != b.localPlayer) return std::string(nameOf(Side::kLocal, Field::kPlayer));
  if (labelsOf(a.given) != labelsOf(b.given)) {
    return std::string(nameOf(Side::kLocal, Field::kProducts));
  }
  // mutate: equivalent return: two readings never differ in the partner: the partner's text follows
  //   the one anchor that gives readings, and only its first products start gives a player (a later
  //   one holds that start, a member line)
  if (a.partner != b.partner) return std::string(nameOf(Side::kRemote, Field::kPlayer));
  if (labelsOf(a.received) != labelsOf(b.received)) {
    return std::string(nameOf(Side::kRemote, Field::kProducts));
  }
  // mutate: equivalent return: two readings always differ in a product list (the players never
  //   differ, and the one anchor that gives readings gives one instance list a side), so this last
  //   answer is never given
  return std::string(nameOf(Side::kLocal, Field::kInstances));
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

// A reading as JSON, and whether its refusal is one that an unescaped label of an earlier version
// leaves: JSON that does not parse, or more labels than instances on a side.
struct JsonReading {
  FileReading reading;
  bool earlierMark = false;
};

JsonReading readJsonLayout(std::string_view bytes) {
  // JSON holds no NUL anywhere, but the library takes one as the end of its input: after the
  // list, it would pass over the NUL and everything behind it. No label can hold one either.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    const std::string_view before = bytes.substr(0, nul);
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = lineStart == std::string_view::npos ? nul + 1 : nul - lineStart;
    return {Refusal{"not valid JSON: a NUL byte at line " +
                    std::to_string(std::count(before.begin(), before.end(), '\n') + 1) +
                    ", column " + std::to_string(column)},
            false};
  }
  std::string shieldedBytes;
  const bool shielded = shieldBytes(bytes, shieldedBytes);
  const std::string_view input = shielded ? std::string_view(shieldedBytes) : bytes;

  Json document;
  try {
    document = Json::parse(input.begin(), input.end());
  } catch (const nlohmann::json::exception& error) {
    return {Refusal{parseErrorText(error)}, true};
  }
  if (!document.is_array() || document.empty()) {
    return {Refusal{"top level is not a list of trade objects"}, false};
  }

  FileTrades accepted;
  std::vector<std::string> problems;
  bool earlierMark = false;
  const std::size_t count = document.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Json& object = document[i];
    const std::string prefix = count > 1 ? "trade " + std::to_string(i + 1) + ": " : "";
    if (!object.is_object()) {
      problems.push_back(prefix + "is not an object");
      continue;
    }
    Trade trade;
    trade.indexInFile = i;
    trade.countInFile = count;
    ObjectReader read{object, shielded, prefix, problems, false};
    read.trade(trade);
    earlierMark = earlierMark || read.moreLabelsThanInstances;
    if (problems.empty()) accepted.trades.push_back(std::move(trade));
  }
  if (!problems.empty()) return {Refusal{std::move(problems)}, earlierMark};
  return {std::move(accepted), false};
}

}  // namespace

FileReading readTradeFileInFull(std::string_view name, std::string_view bytes) {
  if (!epochFromFileName(name)) return Refusal{"its name holds no Unix time"};
  JsonReading json = readJsonLayout(bytes);
  // Any other refusal (a member of the wrong type, a list too short) is no earlier version's
  // doing and keeps its JSON reason.
  if (json.reading.ok() || !json.earlierMark) return std::move(json.reading);
  std::vector<Trade> earlier = earlierReadings(bytes);
  if (earlier.size() == 1) return FileTrades{std::move(earlier), true};
  if (earlier.size() > 1) {
    return Refusal{"ambiguous: as an earlier version wrote it (labels not escaped), its " +
                   firstDifference(earlier[0], earlier[1]) + " can be read in more than one way"};
  }
  return std::move(json.reading);
}

}  // namespace barterquill::trades
