// GUID texts in every layout, and the names of the layouts.
#include <gtest/gtest.h>

#include <span>
#include <utility>

#include "TradeLog.h"

namespace {

// The layout is a plain number, so that numbers without a layout, such as 6 and 255, can stand in
// the same table as the real ones.
struct FormatCase {
  int format;
  std::string_view text;
  std::string_view name;
};

// A = 01234567, B = 89ABCDEF, C = FEDCBA98, D = 76543210: B, C and D have their top bit set.
const GUIDWrapper kSample{0x01234567, static_cast<int>(0x89ABCDEFu), static_cast<int>(0xFEDCBA98u),
                          0x76543210};

// In layout 1, B splits into 89AB and CDEF, while C gives FEDC and the BA98 that runs on into D. B
// is negative as an int, so shifting it right by 16 without a mask would yield FFFF89AB.
constexpr FormatCase kSampleCases[] = {
    {0, "0123456789ABCDEFFEDCBA9876543210", "Digits"},
    {1, "01234567-89AB-CDEF-FEDC-BA9876543210", "DigitsWithHyphens"},
    {2, "{01234567-89AB-CDEF-FEDC-BA9876543210}", "DigitsWithHyphensInBraces"},
    {3, "(01234567-89AB-CDEF-FEDC-BA9876543210)", "DigitsWithHyphensInParentheses"},
    {4, "{0x01234567,0x89AB,0xCDEF,{0xFE,0xDC,0xBA,0x98,0x76,0x54,0x32,0x10}}",
     "HexValuesInBraces"},
    {5, "01234567-89ABCDEF-FEDCBA98-76543210", "UniqueObjectGuid"},
    {6, "0123456789ABCDEFFEDCBA9876543210", "Unknown"},    // no layout: rendered as Digits
    {255, "0123456789ABCDEFFEDCBA9876543210", "Unknown"},  //
};

constexpr FormatCase kZeroCases[] = {
    {0, "00000000000000000000000000000000", "Digits"},
    {1, "00000000-0000-0000-0000-000000000000", "DigitsWithHyphens"},
    {2, "{00000000-0000-0000-0000-000000000000}", "DigitsWithHyphensInBraces"},
    {3, "(00000000-0000-0000-0000-000000000000)", "DigitsWithHyphensInParentheses"},
    {4, "{0x00000000,0x0000,0x0000,{0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00}}",
     "HexValuesInBraces"},
    {5, "00000000-00000000-00000000-00000000", "UniqueObjectGuid"},
};

// Indexed by layout number. The 32 digits gain four hyphens (36), then two brackets (38), or three
// hyphens alone (35); layout 4 adds braces, commas and eleven 0x prefixes (68).
constexpr std::size_t kLengths[] = {32, 36, 38, 38, 68, 35};

TEST(GuidFormat, EveryLayoutAndName) {
  using Table = std::pair<std::span<const FormatCase>, GUIDWrapper>;
  // Spans let tables of eight and six cases share one loop.
  for (const auto& [cases, guid] : {Table{kSampleCases, kSample}, Table{kZeroCases, {}}}) {
    for (const FormatCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << c.format);
      const auto format = static_cast<EGuidFormats>(c.format);
      EXPECT_EQ(formatGuid(guid, format), c.text);
      EXPECT_EQ(guidFormatName(format), c.name);
    }
  }
}

TEST(GuidFormat, LengthsDoNotDependOnTheGuid) {
  // All bits set gives F for each digit; the small values need leading zeros, as 0x10000 in B does
  // to give 0001-0000 in layout 1.
  const GUIDWrapper guids[] = {{-1, -1, -1, -1}, {1, 0, 0, 0}, {0, 0x10000, 0x100, 1}};
  for (const GUIDWrapper& guid : guids) {
    // Stops at 5, the last index of kLengths.
    for (int format = 0; format < 6; ++format) {
      SCOPED_TRACE(testing::Message() << "format " << format << " A " << guid.A);
      EXPECT_EQ(formatGuid(guid, static_cast<EGuidFormats>(format)).size(), kLengths[format]);
    }
  }
}

}  // namespace
