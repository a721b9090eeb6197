// The trade file's texts: GUID layouts and JSON strings.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "pluginsdk/Wrappers.h"

// The text layouts of a GUID. Values 6 to 255 are no layout; they render as `Digits`.
// Named as the trade file writes them: "EGuidFormats::UniqueObjectGuid".
// NOLINTBEGIN(readability-identifier-naming)
enum class EGuidFormats : std::uint8_t {
  Digits = 0,
  DigitsWithHyphens = 1,
  DigitsWithHyphensInBraces = 2,
  DigitsWithHyphensInParentheses = 3,
  HexValuesInBraces = 4,
  UniqueObjectGuid = 5,  // the last: formatGuid takes a greater value for Digits
};
// NOLINTEND(readability-identifier-naming)

// The GUID in the given layout, upper-case hexadecimal.
std::string formatGuid(const GUIDWrapper& guid, EGuidFormats format);
// The layout's name, or "Unknown" for a value that is no layout.
std::string guidFormatName(EGuidFormats format);

namespace barterquill {

// Appends `text` as the inside of a JSON string: `"`, `\` and control characters escaped,
// every other byte unchanged.
void appendJsonEscaped(std::string& out, std::string_view text);
// Where the first byte of `text` that needs an escape stands, or its size when none does.
std::size_t firstToEscape(std::string_view text);

// Appends the plain decimal form of `value`.
template <typename Integer>
void appendDecimal(std::string& out, Integer value) {
  // mutate: equivalent constant: 24 bytes already hold any 64-bit integer in decimal with its sign;
  //   23 bytes also hold any 64-bit integer in decimal with its sign (20 at most)
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  // By length: the iterator-pair append takes a slower road that allows for aliasing.
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace barterquill
