#include "archive/FastTradeFile.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "TradeFileFormat.h"
#include "archive/TradeFile.h"
#include "archive/TradeMembers.h"

namespace barterquill::trades {
namespace {

namespace od = simdjson::ondemand;

// Larger files are left to the full reader: each thread keeps its parser and buffer at the size
// of the largest file it read, and the plugin writes a trade in about half a kilobyte.
// mutate: equivalent constant: a file the quick reader leaves goes to the full reader, which gives
//   the same trades, problems and flag for every file the quick one takes
//   (ReadTradeFile.TheQuickReaderTakesOnlyWhatTheFullReaderAcceptsAsItIs); the bound only keeps
//   each thread's buffer small
constexpr std::size_t kLargestFile = 64 * 1024;

// The full reader turns the private-use characters U+EF80..U+EFFF found in a file into bytes of
// its own (see shieldBytes): a file that holds one is left to it.
bool holdsShieldCharacter(std::string_view bytes) {
  for (std::size_t at = bytes.find('\xEE'); at != std::string_view::npos;
       at = bytes.find('\xEE', at + 1)) {
    if (at + 1 < bytes.size() && (bytes[at + 1] == '\xBE' || bytes[at + 1] == '\xBF')) return true;
  }
  return false;
}

// Where `key` stands in `members`, or members.size() for a key that names no member.
inline std::size_t findMember(const tradefile::MemberTable& members, std::string_view key) {
  std::size_t at = 0;
  while (at < members.size() && key != members[at].name) ++at;
  return at;
}

std::size_t memberAt(const tradefile::MemberTable& members, std::string_view key) {
  // The plugin's own table is searched with its names as constants the compiler knows: most
  // comparisons end at the length, and the rest take a few loads, not a call to memcmp.
  if (&members == &tradefile::kMembers) return findMember(tradefile::kMembers, key);
  return findMember(members, key);
}

bool text(od::value value, std::string& out) {
  std::string_view s;
  if (value.get_string().get(s) != simdjson::SUCCESS) return false;
  out.assign(s.data(), s.size());
  return true;
}

// `out` keeps its strings from trade to trade; `count` is how many this list holds.
bool list(od::value value, std::vector<std::string>& out, std::size_t& count) {
  od::array array;
  count = 0;
  if (value.get_array().get(array) != simdjson::SUCCESS) return false;
  for (auto element : array) {
    od::value v;
    std::string_view s;
    if (element.get(v) != simdjson::SUCCESS || v.get_string().get(s) != simdjson::SUCCESS) {
      return false;
    }
    if (count == out.size()) out.emplace_back();
    out[count++].assign(s.data(), s.size());
  }
  return true;
}

bool integer(od::value value, std::int32_t& out) {
  std::int64_t n = 0;
  if (value.get_int64().get(n) != simdjson::SUCCESS ||
      n < std::numeric_limits<std::int32_t>::min() ||
      n > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  out = static_cast<std::int32_t>(n);
  return true;
}

bool epoch(od::value value, std::uint64_t& out) {
  std::string_view digits;
  return value.get_string().get(digits) == simdjson::SUCCESS && tradefile::readEpoch(digits, out);
}

// One side's items from its two lists, as the full reader pairs them; false where it would refuse.
bool side(std::vector<std::string>& labels, std::vector<std::string>& ids, TradeSide& out) {
  if (tradefile::isEmptyForm(labels) && tradefile::isEmptyForm(ids)) {
    out.items.clear();
    return true;
  }
  if (labels.size() != ids.size()) return false;
  // Swapped, not moved: the lists get the old texts' capacity back for the next trade.
  out.items.resize(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out.items[i].label.swap(labels[i]);
    out.items[i].instanceId.swap(ids[i]);
  }
  return true;
}

// One trade object: each member of `members` exactly once, of its type, and nothing else. A
// member the full reader would pass over is not looked at here, so it is not checked either: such
// a file is declined rather than taken on trust.
// `lists` is kept from trade to trade for its allocated memory, in the order of listOf.
bool tradeObject(od::object object, const tradefile::MemberTable& members, Trade& trade,
                 std::vector<std::string> (&lists)[4]) {
  static_assert(tradefile::kMemberCount < 32, "one bit of `seen` a member");
  std::uint32_t seen = 0;
  std::size_t counts[4] = {};
  for (auto field : object) {
    std::string_view key;
    if (field.error() != simdjson::SUCCESS ||
        field.value_unsafe().unescaped_key().get(key) != simdjson::SUCCESS) {
      return false;
    }
    const std::size_t at = memberAt(members, key);
    if (at == members.size() || (seen & (1u << at)) != 0) return false;
    seen |= 1u << at;
    const tradefile::Member& member = members[at];
    od::value value = field.value_unsafe().value();
    bool ok = false;
    switch (member.kind) {
      case tradefile::Kind::kText:
        ok = text(value, textOf(trade, member));
        break;
      case tradefile::Kind::kList: {
        const std::size_t slot = listOf(member);
        ok = list(value, lists[slot], counts[slot]);
        break;
      }
      case tradefile::Kind::kNumber:
        ok = integer(value, numberOf(trade, member));
        break;
      case tradefile::Kind::kEpoch:
        ok = epoch(value, epochOf(trade, member));
        break;
    }
    if (!ok) return false;
  }
  if (seen != (1u << members.size()) - 1) return false;
  for (int i = 0; i < 4; ++i) lists[i].resize(counts[i]);
  return side(lists[kLocalLabels], lists[kLocalIds], trade.given) &&
         side(lists[kRemoteLabels], lists[kRemoteIds], trade.received);
}

}  // namespace

// simdjson reads a little past the end of its input, hence the padded copy.
struct QuickReader::Room {
  const tradefile::MemberTable* members = &tradefile::kMembers;
  tradefile::MemberTable otherOrder{};  // the table given to the constructor, if any
  od::parser parser;
  std::string padded;
  std::vector<std::string> lists[4];
};

QuickReader::QuickReader() : room_(std::make_unique<Room>()) {}
QuickReader::QuickReader(const tradefile::MemberTable& members) : QuickReader() {
  room_->otherOrder = members;
  room_->members = &room_->otherOrder;
}
QuickReader::~QuickReader() = default;

namespace {

bool parse(std::string_view bytes, std::vector<Trade>& trades, QuickReader::Room& state) {
  state.padded.resize(bytes.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(state.padded.data(), bytes.data(), bytes.size());
  od::document document;
  if (state.parser.iterate(state.padded.data(), bytes.size(), state.padded.size()).get(document) !=
      simdjson::SUCCESS) {
    return false;
  }
  od::array array;
  if (document.get_array().get(array) != simdjson::SUCCESS) return false;
  std::size_t count = 0;
  for (auto element : array) {
    od::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) return false;
    // The trades of the file read before are overwritten: their texts keep their capacity.
    if (count == trades.size()) trades.emplace_back();
    if (!tradeObject(object, *state.members, trades[count++], state.lists)) return false;
  }
  // Nothing but white space may follow the list.
  const char* rest = nullptr;
  if (count == 0 || document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
    return false;
  }
  trades.resize(count);
  for (std::size_t i = 0; i < trades.size(); ++i) {
    trades[i].indexInFile = i;
    trades[i].countInFile = trades.size();
  }
  return true;
}

}  // namespace

bool QuickReader::read(std::string_view bytes, std::vector<Trade>& trades) {
  if (bytes.size() <= kLargestFile && !holdsShieldCharacter(bytes) &&
      parse(bytes, trades, *room_)) {
    return true;
  }
  trades.clear();
  return false;
}

bool readTradeFileFast(std::string_view bytes, std::vector<Trade>& trades) {
  QuickReader quick;
  return quick.read(bytes, trades);
}

void readTradeFileInto(std::string_view name, std::string_view bytes, FileReading& reading,
                       QuickReader& quick) {
  // The trades of the file read before keep their capacity, unless that file was refused.
  if (!reading.ok()) reading = FileTrades{};
  reading->recovered = false;
  if (epochFromFileName(name) && quick.read(bytes, reading->trades)) return;
  reading = readTradeFileInFull(name, bytes);
}

// The one way every command reads a file: quickly where the file allows, else in full.
FileReading readTradeFile(std::string_view name, std::string_view bytes) {
  FileReading reading = FileTrades{};
  QuickReader quick;
  readTradeFileInto(name, bytes, reading, quick);
  return reading;
}

}  // namespace barterquill::trades
