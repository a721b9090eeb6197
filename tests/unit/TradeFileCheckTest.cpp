// Which files of the same second the writer may add a trade to: exactly those laid out as it
// writes them, whatever their texts hold, and no file damaged anywhere, also between a first
// line "[" and a last "\t}" and "]".
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "TradeFileCheck.h"

namespace {

// One trade object as the writer lays it out, without the line end after its closing brace.
std::string object(const std::string& localProducts = "\"Alpha\", \"Beta\"",
                   const std::string& localInstances = "\"11-22\", \"33-44\"",
                   const std::string& end = "1700000090") {
  // Member order, tabs and line ends are part of what is checked, so an edit here changes what
  // both tables below mean. The two default lists pair up, two labels with two instances; the
  // partner's side shows the form for no items, one empty string in each list. Arguments go in
  // raw, with their own quotes and escapes, which lets a case pass a broken list.
  return "\t{\n"
         "\t\t\"LocalPlayer\": \"local-id-text\",\n"
         "\t\t\"LocalProducts\": [" +
         localProducts +
         "],\n"
         "\t\t\"LocalInstances\": [" +
         localInstances +
         "],\n"
         "\t\t\"LocalCurrencyId\": -1,\n"
         "\t\t\"LocalCurrencyAmount\": 0,\n"
         "\t\t\"RemotePlayer\": \"remote-id-text\",\n"
         "\t\t\"RemoteProducts\": [\"\"],\n"
         "\t\t\"RemoteInstances\": [\"\"],\n"
         "\t\t\"RemoteCurrencyId\": 13,\n"
         "\t\t\"RemoteCurrencyAmount\": 250,\n"
         "\t\t\"TradeGuid\": \"00000001-00000002-00000003-00000004\",\n"
         "\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",\n"
         "\t\t\"TradeStartEpoch\": \"1700000000\",\n"
         "\t\t\"TradeEndEpoch\": \"" +
         end +
         "\"\n"
         "\t}";
}

// Several trades come as one string, already joined with ",\n"; the last object gets its line end
// here, without a comma.
std::string file(const std::string& objects) { return "[\n" + objects + "\n]\n"; }

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first match changes, so the order of members decides which one is hit: "-1," finds
  // LocalCurrencyId, and "250," finds RemoteCurrencyAmount.
  const std::size_t at = text.find(from);
  // A pattern that no longer occurs must fail the test: the text would come back undamaged, and
  // the case would not test what its name says.
  EXPECT_NE(at, std::string::npos) << from;
  // Calling replace at npos would throw, so a missed pattern leaves the text as it is and the
  // remaining cases still run.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The text is an owned string, since the cases are put together at run time from temporaries.
struct CheckCase {
  const char* name;
  std::string text;
};

TEST(TradeFileCheck, TakesEveryFileLaidOutAsTheWriterWritesIt) {
  const std::string one = file(object());
  // Each case stays within the layout and stretches one value. An empty label paired with "1-2" is
  // an item, while an empty label paired with an empty instance is a side without items. The
  // number cases sit exactly on the limits: both ends of the signed 32-bit range, and
  // 9223372036854775807 for the time. The last case puts an escaped copy of a member's opening
  // inside a label, which must be read as text and not as a member.
  const CheckCase cases[] = {
      {"one trade", one},
      {"three trades", file(object() + ",\n" + object() + ",\n" + object())},
      {"a side without items", file(object("\"\"", "\"\""))},
      {"one item with an empty label", file(object("\"\"", "\"1-2\""))},
      {"every escape a reader knows",
       file(
           object("\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t \\u0000\\u001f\\u00e9\\uFFFF\"", "\"1-2\""))},
      {"bytes that are no UTF-8, and DEL",
       file(object("\"caf\xC3\xA9 \xFF\xFE \x7F\"", "\"1-2\""))},
      {"the extreme numbers", replaced(replaced(one, "-1,", "-2147483648,"), "13,", "2147483647,")},
      {"the latest time a name holds", file(object("\"a\"", "\"1-2\"", "9223372036854775807"))},
      {"the epoch", file(object("\"a\"", "\"1-2\"", "0"))},
      {"a name in the texts", file(object("\"\\t\\t\\\"TradeGuid\\\": \\\"\"", "\"1-2\""))},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(barterquill::isTradeFileText(c.text)) << c.text;
  }
}

TEST(TradeFileCheck, RefusesAFileDamagedAnywhere) {
  const std::string one = file(object());
  const std::string two = file(object() + ",\n" + object());
  // Nearly all cases start from a text the test above accepts and damage it in one place, so a
  // refusal points at that damage. The number cases lie one past the limits accepted above, such
  // as 2147483648 for an amount and 9223372036854775808 for a time. Some damaged files keep a
  // proper beginning and end: the trade cut short is half an object followed by the usual closing
  // lines. The NUL case passes the length 8 because a string built from the bare literal would
  // stop after "local".
  const CheckCase cases[] = {
      {"empty", ""},
      {"an empty array", "[\n]\n"},
      {"no opening bracket", one.substr(2)},
      {"first and last lines only, damage between", "[\n\tgarbage\n\t}\n]\n"},
      {"a member cut out", replaced(one, "\t\t\"LocalCurrencyAmount\": 0,\n", "")},
      {"a member twice",
       replaced(one, "\t\t\"LocalCurrencyAmount\": 0,\n",
                "\t\t\"LocalCurrencyAmount\": 0,\n\t\t\"LocalCurrencyAmount\": 0,\n")},
      {"two members swapped",
       replaced(one, "\t\t\"LocalCurrencyId\": -1,\n\t\t\"LocalCurrencyAmount\": 0,\n",
                "\t\t\"LocalCurrencyAmount\": 0,\n\t\t\"LocalCurrencyId\": -1,\n")},
      {"a member misspelt", replaced(one, "RemotePlayer", "RemotePlayers")},
      {"a quote inside a label", file(object("\"Al\"pha\", \"Beta\""))},
      {"a label not closed", file(object("\"Alpha, \"Beta\""))},
      {"a line feed inside a label", file(object("\"Al\npha\", \"Beta\""))},
      {"a tab inside a label", file(object("\"Al\tpha\", \"Beta\""))},
      {"an unknown escape", file(object("\"Al\\xpha\", \"Beta\""))},
      {"a short \\u escape", file(object("\"Al\\u00g1\", \"Beta\""))},
      {"half a UTF-16 pair", file(object("\"\\ud83d\", \"Beta\""))},
      {"a backslash last", file(object("\"Alpha\\"))},
      {"fewer instances than labels", file(object("\"Alpha\", \"Beta\"", "\"11-22\""))},
      {"fewer labels than instances", file(object("\"\"", "\"11-22\", \"33-44\""))},
      {"the partner's lists unpaired",
       replaced(one, "\"RemoteInstances\": [\"\"]", "\"RemoteInstances\": [\"\", \"1-2\"]")},
      {"an empty list", file(object("", "\"11-22\", \"33-44\""))},
      {"both lists of a side without their brackets",
       replaced(replaced(one, "[\"Alpha\", \"Beta\"]", ""), "[\"11-22\", \"33-44\"]", "")},
      {"a list element not a string", file(object("\"Alpha\", 7", "\"11-22\", \"33-44\""))},
      {"an amount past 32 bits", replaced(one, "250,", "2147483648,")},
      {"an amount below 32 bits", replaced(one, "-1,", "-2147483649,")},
      {"a leading zero", replaced(one, "250,", "0250,")},
      {"minus zero", replaced(one, "\"LocalCurrencyAmount\": 0,", "\"LocalCurrencyAmount\": -0,")},
      {"an amount as text", replaced(one, "250,", "\"250\",")},
      {"a time past the signed range", file(object("\"a\"", "\"1-2\"", "9223372036854775808"))},
      {"a negative time", file(object("\"a\"", "\"1-2\"", "-1"))},
      {"a time not in quotes", replaced(one, "\"1700000090\"", "1700000090")},
      {"a text not in quotes", replaced(one, "\"remote-id-text\"", "remote")},
      {"a comma after the last member", replaced(one, "\"1700000090\"\n", "\"1700000090\",\n")},
      {"no comma between two trades", replaced(two, "\t},\n\t{", "\t}\n\t{")},
      {"a comma after the last trade", replaced(one, "\t}\n]", "\t},\n]")},
      {"a trade cut short", one.substr(0, one.size() / 2) + "\n\t}\n]\n"},
      {"no line end after the last bracket", one.substr(0, one.size() - 1)},
      {"something after the last bracket", one + "x"},
      {"a second array after it", one + one},
      {"line ends of CR LF", replaced(one, "[\n", "[\r\n")},
      {"a blank instead of a tab", replaced(one, "\t\t\"TradeGuid\"", "\t \"TradeGuid\"")},
      {"a NUL byte", replaced(one, "local-id-text", std::string("local\0id", 8))},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is printed on failure, since the case name alone does not show which bytes were
    // taken as valid.
    EXPECT_FALSE(barterquill::isTradeFileText(c.text)) << c.text;
  }
}

// The text ends where its view ends, whatever the byte after it: here a quote that would close
// the label cut short.
TEST(TradeFileCheck, ReadsNothingPastTheEndOfItsText) {
  const std::string one = file(object());
  // Keeps everything up to and including the "Al" of the first label, so the text stops inside an
  // open string.
  const std::string cut = one.substr(0, one.find("Alpha") + 2);
  const std::string withQuote = cut + "\"";
  // The view is built over withQuote but given the length of cut, so the quote lies in valid
  // memory just outside it. Passing cut itself would put a terminating NUL there instead.
  EXPECT_FALSE(barterquill::isTradeFileText(std::string_view(withQuote.data(), cut.size())));
}

}  // namespace
