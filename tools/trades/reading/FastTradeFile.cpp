#include "reading/FastTradeFile.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "TradeFileFormat.h"
#include "reading/TradeFile.h"

namespace barterquill::trades {
namespace {

namespace od = simdjson::ondemand;

// Larger files are left to the full reader: each thread keeps its parser and buffer at the size
// of the largest file it read, and the plugin writes a trade in about half a kilobyte.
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

enum Member : unsigned {
  kLocalPlayer,
  kLocalProducts,
  kLocalInstances,
  kLocalCurrencyId,
  kLocalCurrencyAmount,
  kRemotePlayer,
  kRemoteProducts,
  kRemoteInstances,
  kRemoteCurrencyId,
  kRemoteCurrencyAmount,
  kTradeGuid,
  kTradeGuidFormat,
  kTradeStartEpoch,
  kTradeEndEpoch,
  kMemberCount
};
static_assert(kMemberCount == std::size(tradefile::kMembers));

// The member a key names, or kMemberCount for any other key.
unsigned memberOf(std::string_view key) {
  static const auto names = [] {
    std::array<std::string_view, kMemberCount> views;
    for (unsigned m = 0; m < kMemberCount; ++m) views[m] = tradefile::kMembers[m];
    return views;
  }();
  for (unsigned m = 0; m < kMemberCount; ++m) {
    if (key == names[m]) return m;
  }
  return kMemberCount;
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

// As the full reader takes a time: decimal digits alone, within the signed range.
bool epoch(od::value value, std::uint64_t& out) {
  std::string_view digits;
  if (value.get_string().get(digits) != simdjson::SUCCESS || digits.empty() ||
      digits.front() == '+' || digits.front() == '-') {
    return false;
  }
  const char* end = digits.data() + digits.size();
  const auto [stop, ec] = std::from_chars(digits.data(), end, out);
  return ec == std::errc{} && stop == end &&
         out <= std::uint64_t{std::numeric_limits<std::int64_t>::max()};
}

// One side's items from its two lists, as the full reader pairs them; false where it would refuse.
bool side(std::vector<std::string>& labels, std::vector<std::string>& ids, TradeSide& out) {
  const auto isEmptyForm = [](const std::vector<std::string>& v) {
    return v.empty() || (v.size() == 1 && v.front().empty());
  };
  if (isEmptyForm(labels) && isEmptyForm(ids)) {
    out.items.clear();
    return true;
  }
  if (labels.size() != ids.size()) return false;
  // Swapped, not moved: the lists get the old texts' room back for the next trade.
  out.items.resize(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out.items[i].label.swap(labels[i]);
    out.items[i].instanceId.swap(ids[i]);
  }
  return true;
}

// One trade object: each of the fourteen members exactly once, of its type, and nothing else. A
// member the full reader would pass over is not looked at here, so it is not checked either: such
// a file is declined rather than taken on trust.
// `lists` is kept from trade to trade for its room: local labels, local ids, remote labels and
// remote ids.
bool tradeObject(od::object object, Trade& trade, std::vector<std::string> (&lists)[4]) {
  unsigned seen = 0;
  std::size_t counts[4] = {};
  for (auto field : object) {
    std::string_view key;
    if (field.error() != simdjson::SUCCESS ||
        field.value_unsafe().unescaped_key().get(key) != simdjson::SUCCESS) {
      return false;
    }
    const unsigned member = memberOf(key);
    if (member == kMemberCount || (seen & (1u << member)) != 0) return false;
    seen |= 1u << member;
    od::value value = field.value_unsafe().value();
    bool ok = false;
    switch (member) {
      case kLocalPlayer:
        ok = text(value, trade.localPlayer);
        break;
      case kLocalProducts:
        ok = list(value, lists[0], counts[0]);
        break;
      case kLocalInstances:
        ok = list(value, lists[1], counts[1]);
        break;
      case kLocalCurrencyId:
        ok = integer(value, trade.given.currency.id);
        break;
      case kLocalCurrencyAmount:
        ok = integer(value, trade.given.currency.amount);
        break;
      case kRemotePlayer:
        ok = text(value, trade.partner);
        break;
      case kRemoteProducts:
        ok = list(value, lists[2], counts[2]);
        break;
      case kRemoteInstances:
        ok = list(value, lists[3], counts[3]);
        break;
      case kRemoteCurrencyId:
        ok = integer(value, trade.received.currency.id);
        break;
      case kRemoteCurrencyAmount:
        ok = integer(value, trade.received.currency.amount);
        break;
      case kTradeGuid:
        ok = text(value, trade.guid);
        break;
      case kTradeGuidFormat:
        ok = text(value, trade.guidFormat);
        break;
      case kTradeStartEpoch:
        ok = epoch(value, trade.startEpoch);
        break;
      case kTradeEndEpoch:
        ok = epoch(value, trade.endEpoch);
        break;
      default:
        break;
    }
    if (!ok) return false;
  }
  if (seen != (1u << kMemberCount) - 1) return false;
  for (int i = 0; i < 4; ++i) lists[i].resize(counts[i]);
  return side(lists[0], lists[1], trade.given) && side(lists[2], lists[3], trade.received);
}

}  // namespace

// simdjson reads a little past the end of its input, hence the padded copy.
struct QuickReader::Room {
  od::parser parser;
  std::string padded;
  std::vector<std::string> lists[4];
};

QuickReader::QuickReader() : room_(std::make_unique<Room>()) {}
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
    // The trades of the file read before are overwritten: their texts keep their room.
    if (count == trades.size()) trades.emplace_back();
    if (!tradeObject(object, trades[count++], state.lists)) return false;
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
  reading.problems.clear();
  reading.recovered = false;
  if (epochFromFileName(name) && quick.read(bytes, reading.trades)) return;
  reading = readTradeFileInFull(name, bytes);
}

// The one way every command reads a file: quickly where the file allows, else in full.
FileReading readTradeFile(std::string_view name, std::string_view bytes) {
  FileReading reading;
  QuickReader quick;
  readTradeFileInto(name, bytes, reading, quick);
  return reading;
}

}  // namespace barterquill::trades
