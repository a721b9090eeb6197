// Decimal digits read as a number with a bound, overflow checked as they are read: the one such
// reading of the module's same-second check, the trade file readers and barterquill-host's
// scenarios. Header only, on the standard library alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace barterquill {

// What readDecimalPrefix found at the start of a text.
struct DecimalPrefix {
  std::size_t digits = 0;  // how many digits it read
  bool tooLarge = false;   // it stopped at a digit that would take the number past the bound
};

// Reads the decimal digits at the start of `text` into `value` while the number stays within
// `largest`: it stops at the first byte that is no digit, or at the first digit that would pass
// `largest`, and says which. Leading zeros count as digits.
constexpr DecimalPrefix readDecimalPrefix(std::string_view text, std::uint64_t largest,
                                          std::uint64_t& value) {
  DecimalPrefix read;
  value = 0;
  for (; read.digits < text.size(); ++read.digits) {
    const char ch = text[read.digits];
    if (ch < '0' || ch > '9') break;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    if (digit > largest || value > (largest - digit) / 10) {
      read.tooLarge = true;
      break;
    }
    value = value * 10 + digit;
  }
  return read;
}

// Whether `text` is decimal digits alone, at least one, of a number within `largest`; the
// number in `value`.
constexpr bool readDecimal(std::string_view text, std::uint64_t largest, std::uint64_t& value) {
  const DecimalPrefix read = readDecimalPrefix(text, largest, value);
  return !text.empty() && !read.tooLarge && read.digits == text.size();
}

}  // namespace barterquill
