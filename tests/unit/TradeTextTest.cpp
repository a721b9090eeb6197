// The texts of a trade file's item lists: instance ids in plain decimal at every digit count, and
// labels as JSON strings, with an escape wherever it falls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "TradeLog.h"
#include "TradeRecord.h"

namespace {

// Every power of ten and its neighbours, where a digit count changes, the extremes, and values
// of every digit count.
std::vector<std::uint64_t> digitCountEdges() {
  std::vector<std::uint64_t> values = {0,
                                       std::numeric_limits<std::uint64_t>::max(),
                                       std::numeric_limits<std::uint64_t>::max() - 1,
                                       12345678901234567890u,
                                       100000000,
                                       1000000000000000000u};
  for (std::uint64_t power = 1; power <= 1000000000000000000u; power *= 10) {
    values.push_back(power - 1);
    values.push_back(power);
    values.push_back(power + 1);
  }
  // Digits of every kind in every place, at every digit count: spread bits, cut to size.
  std::uint64_t state = 0x243F6A8885A308D3u;
  for (int digits = 1; digits <= 20; ++digits) {
    for (int sample = 0; sample < 40; ++sample) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      std::uint64_t value = state ^ state >> 29;
      for (int cut = digits; cut < 20; ++cut) value /= 10;
      values.push_back(value);
    }
  }
  return values;
}

TEST(InstanceText, EachHalfIsItsPlainDecimalForm) {
  for (const std::uint64_t value : digitCountEdges()) {
    SCOPED_TRACE(value);
    std::string list = "\"1-2\", ";
    barterquill::appendInstanceElement(list, ProductInstanceID{value, 7});
    barterquill::appendInstanceElement(list, ProductInstanceID{7, value});
    EXPECT_EQ(list, "\"1-2\", \"" + std::to_string(value) + "-7\", \"7-" + std::to_string(value) +
                        "\", ");
  }
}

// What each byte that needs one becomes.
std::string escapeOf(unsigned char byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
  }
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", byte);
  return text;
}

// Labels are mostly passed over several bytes at a time: every byte that needs an escape is
// found at every place in a label long enough for that, beside bytes that need none (0x20, 0x7F
// and UTF-8 bytes at and above 0x80, which stay as they are).
TEST(LabelText, EveryByteThatNeedsAnEscapeIsFoundWhereverItIs) {
  std::vector<unsigned char> special = {'"', '\\'};
  for (unsigned char byte = 0; byte < 0x20; ++byte) special.push_back(byte);
  const std::string plain = "Octane \x7F \xC3\xA9 Titanium";  // 20 bytes
  for (const unsigned char byte : special) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      SCOPED_TRACE(testing::Message() << "byte " << int{byte} << " at " << at);
      std::string label = plain;
      label.insert(at, 1, static_cast<char>(byte));
      std::string out = "[";
      barterquill::appendJsonEscaped(out, label);
      EXPECT_EQ(out, "[" + plain.substr(0, at) + escapeOf(byte) + plain.substr(at));
    }
  }
}

// A text may be part of a larger buffer: nothing past its end is read as its own, at every
// length, whatever follows it.
TEST(LabelText, OnlyTheTextItselfIsEscaped) {
  const std::string buffer = std::string(40, 'A') + "\"\\";
  for (std::size_t length = 0; length <= 32; ++length) {
    SCOPED_TRACE(length);
    const std::string_view text(buffer.data(), length);
    EXPECT_EQ(barterquill::firstToEscape(text), length);
    std::string out = "[";
    barterquill::appendJsonEscaped(out, text);
    EXPECT_EQ(out, "[" + std::string(length, 'A'));
  }
}

// A label's element, at every length around the one up to which it goes in with one append, with
// and without a byte to escape.
TEST(LabelText, AnElementOfEveryLengthIsTheLabelQuotedAndSeparated) {
  for (std::size_t length = 0; length <= 80; ++length) {
    SCOPED_TRACE(length);
    const std::string plain(length, 'x');
    std::string list = "[";
    barterquill::appendTextElement(list, plain);
    EXPECT_EQ(list, "[\"" + plain + "\", ");
    if (length == 0) continue;
    std::string quoted = plain;
    quoted.back() = '"';
    list = "[";
    barterquill::appendTextElement(list, quoted);
    EXPECT_EQ(list, "[\"" + plain.substr(1) + "\\\"\", ");
  }
}

TEST(LabelText, BytesThatNeedNoEscapeStayAsTheyAre) {
  std::string every;
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte != '"' && byte != '\\') every.push_back(static_cast<char>(byte));
  }
  std::string out;
  barterquill::appendJsonEscaped(out, every);
  EXPECT_EQ(out, every);
}

}  // namespace
