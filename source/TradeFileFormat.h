// The trade file as the plugin writes it and every reader of the archive expects it: the file's
// name, "TradeDate_<Unix seconds>.json", and the one table of the members of each trade object,
// from which the writer, the same-second check, the readers and the tests' model all take them:
// each member's name, the kind of its value and the field of the trade it holds. Header only,
// on the standard library alone: tools and tests include it without linking the module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "DecimalText.h"

namespace barterquill::tradefile {

inline constexpr char kNamePrefix[] = "TradeDate_";
inline constexpr char kNameSuffix[] = ".json";

// How a member's value is written.
enum class Kind : unsigned char {
  kText,    // a JSON string
  kList,    // a JSON array of strings on one line
  kNumber,  // a signed 32-bit decimal, not quoted
  kEpoch,   // Unix seconds, a decimal string
};

// Whose the member is: the local player's side of the trade, the partner's, or the trade's own.
enum class Side : unsigned char { kLocal, kRemote, kTrade };

// What the member holds. A side has a player, products, instances and a currency; the trade has
// its GUID, the GUID's layout and its two times.
enum class Field : unsigned char {
  kPlayer,
  kProducts,   // the item labels, paired one by one with
  kInstances,  // the items' instance ids
  kCurrencyId,
  kCurrencyAmount,
  kGuid,
  kGuidFormat,
  kStartEpoch,
  kEndEpoch,
};

struct Member {
  std::string_view name;  // a literal: readers that need a C string may take its data()
  Kind kind;
  Side side;
  Field field;
};

inline constexpr std::size_t kMemberCount = 14;
using MemberTable = std::array<Member, kMemberCount>;

// Every member, in the order the plugin writes them. A reader finds a member by its name, so a
// file with its members in another order reads the same.
inline constexpr MemberTable kMembers{{
    {"LocalPlayer", Kind::kText, Side::kLocal, Field::kPlayer},
    {"LocalProducts", Kind::kList, Side::kLocal, Field::kProducts},
    {"LocalInstances", Kind::kList, Side::kLocal, Field::kInstances},
    {"LocalCurrencyId", Kind::kNumber, Side::kLocal, Field::kCurrencyId},
    {"LocalCurrencyAmount", Kind::kNumber, Side::kLocal, Field::kCurrencyAmount},
    {"RemotePlayer", Kind::kText, Side::kRemote, Field::kPlayer},
    {"RemoteProducts", Kind::kList, Side::kRemote, Field::kProducts},
    {"RemoteInstances", Kind::kList, Side::kRemote, Field::kInstances},
    {"RemoteCurrencyId", Kind::kNumber, Side::kRemote, Field::kCurrencyId},
    {"RemoteCurrencyAmount", Kind::kNumber, Side::kRemote, Field::kCurrencyAmount},
    {"TradeGuid", Kind::kText, Side::kTrade, Field::kGuid},
    {"TradeGuidFormat", Kind::kText, Side::kTrade, Field::kGuidFormat},
    {"TradeStartEpoch", Kind::kEpoch, Side::kTrade, Field::kStartEpoch},
    {"TradeEndEpoch", Kind::kEpoch, Side::kTrade, Field::kEndEpoch},
}};

// Whether every member of `table` has a name and a field of its own.
constexpr bool eachMemberOnce(const MemberTable& table) {
  for (std::size_t a = 0; a < table.size(); ++a) {
    for (std::size_t b = a + 1; b < table.size(); ++b) {
      if (table[a].name == table[b].name ||
          (table[a].side == table[b].side && table[a].field == table[b].field)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(eachMemberOnce(kMembers));

// The kind of value each field is written as. No default: a new field does not compile until it
// has a kind, and every switch over the fields names it.
constexpr Kind kindOf(Field field) {
  switch (field) {
    case Field::kPlayer:
    case Field::kGuid:
    case Field::kGuidFormat:
      return Kind::kText;
    case Field::kProducts:
    case Field::kInstances:
      return Kind::kList;
    case Field::kCurrencyId:
    case Field::kCurrencyAmount:
      return Kind::kNumber;
    case Field::kStartEpoch:
    case Field::kEndEpoch:
      return Kind::kEpoch;
  }
  return Kind::kText;  // not reached: the switch names every field
}

// Whether every member of `table` has the kind of its field, so that a function that handles the
// members of one kind meets only that kind's fields.
constexpr bool eachKindFits(const MemberTable& table) {
  for (const Member& member : table) {
    if (member.kind != kindOf(member.field)) return false;
  }
  return true;
}
static_assert(eachKindFits(kMembers));

// The member of `side` that holds `field`; no such member does not compile.
consteval const Member& memberFor(Side side, Field field) {
  std::size_t at = 0;
  while (at < kMembers.size() && !(kMembers[at].side == side && kMembers[at].field == field)) ++at;
  return kMembers.at(at);
}

consteval std::string_view nameOf(Side side, Field field) { return memberFor(side, field).name; }

// --- The layout of a member's line ---------------------------------------------------------------
//
// Two tabs, the name in quotes, a colon and a blank, the value; a comma after every member but
// the last; a line feed.
inline constexpr std::string_view kMemberStart = "\t\t\"";
inline constexpr std::string_view kNameEnd = "\": ";

// A side that gave no items: each of its two lists holds one empty text. The plugin writes no
// empty array, but readers take one for none too.
inline constexpr std::string_view kEmptyList = "[\"\"]";

// Whether a list as read (a sequence of texts) is the form of no items.
template <typename List>
constexpr bool isEmptyForm(const List& list) {
  return list.empty() || (list.size() == 1 && list.front().empty());
}

// --- Values ------------------------------------------------------------------------------------

// The latest time a trade file can hold: past the signed range no clock gives it and no file name
// holds it, whichever writer wrote the file.
inline constexpr std::uint64_t kLatestEpoch = 9223372036854775807u;

// A time as every reader takes one: decimal digits alone, within kLatestEpoch.
constexpr bool readEpoch(std::string_view digits, std::uint64_t& out) {
  return readDecimal(digits, kLatestEpoch, out);
}

// Digits as the writer writes them: at least one, and no leading zero but in "0" itself.
constexpr bool isWrittenDigits(std::string_view digits) {
  return !digits.empty() && (digits.size() == 1 || digits.front() != '0');
}

// A time as the writer writes it (no leading zero), for the readers of the layout itself.
constexpr bool readWrittenEpoch(std::string_view digits, std::uint64_t& out) {
  return isWrittenDigits(digits) && readEpoch(digits, out);
}

// A number member's value as the writer writes it: "-" before a value below zero, then the digits
// without a leading zero; within 32 bits.
constexpr bool readWrittenNumber(std::string_view text, std::int32_t& out) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  if (!isWrittenDigits(digits) ||
      !readDecimal(digits, negative ? 2147483648u : 2147483647u, magnitude) ||
      (negative && magnitude == 0)) {
    return false;
  }
  out = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                           : static_cast<std::int64_t>(magnitude));
  return true;
}

}  // namespace barterquill::tradefile
