#include "TradeFileCheck.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "TradeFileFormat.h"

namespace barterquill {

namespace {

enum class Kind { kText, kList, kNumber, kEpoch };

// The kind of each member's value, in the order of tradefile::kMembers.
constexpr Kind kKinds[] = {
    Kind::kText, Kind::kList, Kind::kList,  Kind::kNumber, Kind::kNumber,
    Kind::kText, Kind::kList, Kind::kList,  Kind::kNumber, Kind::kNumber,
    Kind::kText, Kind::kText, Kind::kEpoch, Kind::kEpoch,
};
static_assert(std::size(kKinds) == std::size(tradefile::kMembers));

// The largest number a member of each kind may hold: a 32-bit amount, and Unix seconds that a
// name ("TradeDate_" + signed seconds) can hold too.
constexpr std::uint64_t kLargestNumber = 2147483647;
constexpr std::uint64_t kLargestEpoch = 9223372036854775807;

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }

  bool literal(std::string_view expected) {
    if (text_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }

  // Plain decimal digits without a leading zero, at most `largest`.
  bool decimal(std::uint64_t largest) {
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (value > (largest - digit) / 10) return false;
      value = value * 10 + digit;
      ++pos_;
    }
    const std::size_t length = pos_ - start;
    return length > 0 && (length == 1 || text_[start] != '0');
  }

  // A JSON string: no control character or lone quote inside, only JSON's escapes. A \u escape
  // of half a UTF-16 pair is refused: no reader takes one alone, and the writer never makes one.
  bool string() {
    if (!literal("\"")) return false;
    while (pos_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[pos_++]);
      if (byte == '"') return true;
      if (byte < 0x20) return false;
      if (byte != '\\') continue;
      if (pos_ == text_.size()) return false;
      switch (text_[pos_++]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u':
          if (!codeUnit()) return false;
          break;
        default:
          return false;
      }
    }
    return false;
  }

  // "[" one or more strings joined by ", " "]"; their number in `count`.
  bool list(std::size_t& count) {
    count = 0;
    if (!literal("[")) return false;
    do {
      if (!string()) return false;
      ++count;
    } while (literal(", "));
    return literal("]");
  }

  bool number() {
    const bool negative = literal("-");
    const std::size_t start = pos_;
    if (!decimal(kLargestNumber + (negative ? 1 : 0))) return false;
    return !negative || text_.substr(start, pos_ - start) != "0";
  }

  bool epoch() { return literal("\"") && decimal(kLargestEpoch) && literal("\""); }

 private:
  // Four hexadecimal digits of a \u escape, outside the UTF-16 surrogates.
  bool codeUnit() {
    unsigned unit = 0;
    for (int digit = 0; digit < 4; ++digit) {
      if (pos_ == text_.size()) return false;
      const char ch = text_[pos_++];
      unsigned value = 0;
      if (ch >= '0' && ch <= '9') {
        value = static_cast<unsigned>(ch - '0');
      } else if (ch >= 'a' && ch <= 'f') {
        value = static_cast<unsigned>(ch - 'a' + 10);
      } else if (ch >= 'A' && ch <= 'F') {
        value = static_cast<unsigned>(ch - 'A' + 10);
      } else {
        return false;
      }
      unit = unit << 4 | value;
    }
    return unit < 0xD800 || unit > 0xDFFF;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// One trade object, from its opening brace line to its closing brace (without the line end).
// Each side's two lists hold as many elements, as readers pair them.
bool tradeObject(Cursor& c) {
  if (!c.literal("\t{\n")) return false;
  std::size_t listLengths[4] = {};
  std::size_t lists = 0;
  for (std::size_t member = 0; member < std::size(kKinds); ++member) {
    if (!c.literal("\t\t\"") || !c.literal(tradefile::kMembers[member]) || !c.literal("\": ")) {
      return false;
    }
    bool valueRead = false;
    switch (kKinds[member]) {
      case Kind::kText:
        valueRead = c.string();
        break;
      case Kind::kList:
        valueRead = c.list(listLengths[lists++]);
        break;
      case Kind::kNumber:
        valueRead = c.number();
        break;
      case Kind::kEpoch:
        valueRead = c.epoch();
        break;
    }
    const bool last = member + 1 == std::size(kKinds);
    if (!valueRead || !c.literal(last ? "\n" : ",\n")) return false;
  }
  return listLengths[0] == listLengths[1] && listLengths[2] == listLengths[3] && c.literal("\t}");
}

}  // namespace

bool isTradeFileText(std::string_view text) {
  Cursor c(text);
  if (!c.literal("[\n")) return false;
  do {
    if (!tradeObject(c)) return false;
  } while (c.literal(",\n"));
  return c.literal("\n]\n") && c.atEnd();
}

}  // namespace barterquill
