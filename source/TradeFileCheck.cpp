#include "TradeFileCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "TradeFileFormat.h"

namespace barterquill {

namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }

  bool literal(std::string_view expected) {
    if (text_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }

  // A member's line up to its value.
  bool memberStart(std::string_view name) {
    return literal(tradefile::kMemberStart) && literal(name) && literal(tradefile::kNameEnd);
  }

  // The decimal digits that stand here, maybe none.
  std::string_view digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return text_.substr(start, pos_ - start);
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
    // mutate: equivalent constant: a count is only compared with the other list of its side,
    //   counted from the same start
    count = 0;
    if (!literal("[")) return false;
    do {
      if (!string()) return false;
      ++count;
    } while (literal(", "));
    return literal("]");
  }

  bool number() {
    const std::size_t start = pos_;
    literal("-");
    digits();
    std::int32_t unused = 0;
    return tradefile::readWrittenNumber(text_.substr(start, pos_ - start), unused);
  }

  bool epoch() {
    std::uint64_t unused = 0;
    return literal("\"") && tradefile::readWrittenEpoch(digits(), unused) && literal("\"");
  }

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
  // By side: the number of products, then of instances.
  std::size_t listLengths[2][2] = {};
  for (std::size_t at = 0; at < tradefile::kMembers.size(); ++at) {
    const tradefile::Member& member = tradefile::kMembers[at];
    if (!c.memberStart(member.name)) return false;
    bool valueRead = false;
    switch (member.kind) {
      case tradefile::Kind::kText:
        valueRead = c.string();
        break;
      case tradefile::Kind::kList:
        valueRead = c.list(listLengths[member.side == tradefile::Side::kRemote]
                                      [member.field == tradefile::Field::kInstances]);
        break;
      case tradefile::Kind::kNumber:
        valueRead = c.number();
        break;
      case tradefile::Kind::kEpoch:
        valueRead = c.epoch();
        break;
    }
    const bool last = at + 1 == tradefile::kMembers.size();
    if (!valueRead || !c.literal(last ? "\n" : ",\n")) return false;
  }
  return listLengths[0][0] == listLengths[0][1] && listLengths[1][0] == listLengths[1][1] &&
         c.literal("\t}");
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
