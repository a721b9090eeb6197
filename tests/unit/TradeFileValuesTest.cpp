// The readings of numbers held as text that the module, the trade readers and barterquill-host
// share: digits with a bound, a trade's times, and numbers as the writer writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DecimalText.h"
#include "TradeFileFormat.h"

namespace {

using barterquill::DecimalPrefix;
using barterquill::readDecimal;
using barterquill::readDecimalPrefix;
namespace tradefile = barterquill::tradefile;

// Tables of texts and expected outcomes drive the decimal readers, and small lists and altered
// copies drive the checks on list form and member table. The first test pins readDecimalPrefix row
// by row and derives from the same row what readDecimal must answer. The time test then takes
// readDecimal as its reference for readEpoch, so a fault there can show in both.
constexpr std::uint64_t kU64Max = 18446744073709551615u;

struct PrefixCase {
  std::string_view text;
  std::uint64_t largest;
  std::size_t digits;  // read
  // Set when one more digit would pass the bound; that digit is neither counted nor added, so
  // "101" within 100 gives two digits and 10.
  bool tooLarge;
  std::uint64_t value;  // of the digits read
};

TEST(DecimalText, ReadsDigitsUpToTheFirstOtherByteOrTheDigitPastTheBound) {
  // The rows at kU64Max need the bound noticed before the sum wraps: 1844674407370955161 * 10 + 6
  // is 2 to the 64th, which would come out as 0.
  const PrefixCase cases[] = {
      {"", 100, 0, false, 0},
      {"x1", 100, 0, false, 0},
      {"12a9", 100, 2, false, 12},
      {"100", 100, 3, false, 100},
      {"101", 100, 2, true, 10},
      {"1000", 100, 3, true, 100},
      {"0007", 100, 4, false, 7},
      // A bound below one digit: the digit alone passes it.
      {"7", 5, 0, true, 0},
      {"5", 5, 1, false, 5},
      {"0", 0, 1, false, 0},
      {"1", 0, 0, true, 0},
      {"18446744073709551615", kU64Max, 20, false, kU64Max},
      {"18446744073709551616", kU64Max, 19, true, 1844674407370955161u},
      {"99999999999999999999a", kU64Max, 19, true, 9999999999999999999u},
      {"9223372036854775807", tradefile::kLatestEpoch, 19, false, tradefile::kLatestEpoch},
      {"9223372036854775808", tradefile::kLatestEpoch, 18, true, 922337203685477580u},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " within " + std::to_string(c.largest));
    // No row expects 99, so a reader that leaves the value unset when it reads no digit fails on
    // "".
    std::uint64_t value = 99;
    const DecimalPrefix read = readDecimalPrefix(c.text, c.largest, value);
    EXPECT_EQ(read.digits, c.digits);
    EXPECT_EQ(read.tooLarge, c.tooLarge);
    EXPECT_EQ(value, c.value);
    // The whole text is a number within the bound exactly when every byte was read as a digit.
    std::uint64_t whole = 0;
    // "12a9" has two digits in four bytes and is refused. The empty text needs its own term, since
    // its zero digits equal its size.
    EXPECT_EQ(readDecimal(c.text, c.largest, whole),
              !c.text.empty() && !c.tooLarge && c.digits == c.text.size());
  }
}

TEST(TradeFileValues, ATimeIsDigitsAloneWithinTheSignedRange) {
  struct Case {
    std::string_view text;
    bool read;       // by every reader
    // Leading zeros make the difference: "01700000090" is a time to readEpoch but not to
    // readWrittenEpoch.
    bool asWritten;  // also by the readers of the writer's layout
  };
  const Case cases[] = {
      {"0", true, true},
      {"1700000090", true, true},
      {"9223372036854775807", true, true},
      {"9223372036854775808", false, false},
      {"18446744073709551616", false, false},
      {"01700000090", true, false},
      {"00", true, false},
      {"", false, false},
      {"+1700000090", false, false},
      {"-1", false, false},
      {"1700000090s", false, false},
      {" 1700000090", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::uint64_t value = 0;
    EXPECT_EQ(tradefile::readEpoch(c.text, value), c.read);
    if (c.read) {
      std::uint64_t expected = 0;
      // An assertion, because a failed read would leave nothing valid to compare with.
      ASSERT_TRUE(readDecimal(c.text, kU64Max, expected));
      EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(tradefile::readWrittenEpoch(c.text, value), c.asWritten);
  }
}

TEST(TradeFileValues, ANumberAsTheWriterWritesItFitsInThirtyTwoBits) {
  struct Case {
    std::string_view text;
    bool read;
    std::int32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-1", true, -1},
      {"250", true, 250},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"-0", false, 0},
      {"0250", false, 0},
      {"-01", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+1", false, 0},
      {"1-", false, 0},
      {"--1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::int32_t value = 12345;
    EXPECT_EQ(tradefile::readWrittenNumber(c.text, value), c.read);
    // A refused text must leave the caller's number untouched, so the 0 in those rows is never
    // compared.
    EXPECT_EQ(value, c.read ? c.value : 12345);
  }
}

TEST(TradeFileValues, NoItemsIsOneEmptyTextOrNone) {
  using List = std::vector<std::string>;
  EXPECT_TRUE(tradefile::isEmptyForm(List{}));
  EXPECT_TRUE(tradefile::isEmptyForm(List{""}));
  EXPECT_FALSE(tradefile::isEmptyForm(List{"a"}));
  // Two empty texts count as two items, unlike the single one above.
  EXPECT_FALSE(tradefile::isEmptyForm(List{"", ""}));
  EXPECT_EQ(tradefile::kEmptyList, "[\"\"]");
}

TEST(TradeFileValues, EveryMemberHasANameAndAFieldOfItsOwn) {
  EXPECT_TRUE(tradefile::eachMemberOnce(tradefile::kMembers));
  tradefile::MemberTable twoNames = tradefile::kMembers;
  twoNames[5].name = twoNames[0].name;
  EXPECT_FALSE(tradefile::eachMemberOnce(twoNames));
  // A fresh copy, so that the shared name above cannot be what fails the check.
  tradefile::MemberTable twoFields = tradefile::kMembers;
  // Row 5 must not be kLocal already, or this copy would equal kMembers and pass; mind this when
  // reordering the table.
  twoFields[5].side = tradefile::Side::kLocal;
  EXPECT_FALSE(tradefile::eachMemberOnce(twoFields));
}

}  // namespace
