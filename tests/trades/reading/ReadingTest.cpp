// The reading layer in process, on Trade values and file bytes alone: no module, no host, no
// clock tool. One trade file judged, the walk over an archive held in memory, the filters, the
// texts of amounts and the ledger on the trader's cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LedgerCases.h"
#include "archive/FastTradeFile.h"
#include "archive/TradeArchive.h"
#include "archive/TradeFile.h"
#include "ledger/ByteText.h"
#include "ledger/Ledger.h"
#include "ledger/Prices.h"
#include "ledger/Tally.h"
#include "ledger/TradeFilter.h"

namespace {

using namespace barterquill::trades;
using testing::ElementsAre;
using testing::HasSubstr;

// One trade as the plugin writes it: Alpha and Beta given, 13 x 250 received.
const std::string kObject =
    "\t{\n"
    "\t\t\"LocalPlayer\": \"Steam|76561198000000001|0\",\n"
    "\t\t\"LocalProducts\": [\"Alpha\", \"Beta\"],\n"
    "\t\t\"LocalInstances\": [\"11-22\", \"33-44\"],\n"
    "\t\t\"LocalCurrencyId\": -1,\n"
    "\t\t\"LocalCurrencyAmount\": 0,\n"
    "\t\t\"RemotePlayer\": \"Epic|0123abcd|0\",\n"
    "\t\t\"RemoteProducts\": [\"\"],\n"
    "\t\t\"RemoteInstances\": [\"\"],\n"
    "\t\t\"RemoteCurrencyId\": 13,\n"
    "\t\t\"RemoteCurrencyAmount\": 250,\n"
    "\t\t\"TradeGuid\": \"00000001-00000002-00000003-00000004\",\n"
    "\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",\n"
    "\t\t\"TradeStartEpoch\": \"1700000000\",\n"
    "\t\t\"TradeEndEpoch\": \"1700000090\"\n"
    "\t}\n";
const std::string kFile = "[\n" + kObject + "]\n";
const std::string kName = "TradeDate_1700000090.json";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no '" + from + "' in the sample");
  return text.replace(at, from.size(), to);
}

TEST(ReadTradeFile, AcceptsTheFileThePluginWrites) {
  const FileReading reading = readTradeFile(kName, kFile);
  ASSERT_TRUE(reading.ok()) << reading.refusal();
  ASSERT_EQ(reading->trades.size(), 1u);
  const Trade& t = reading->trades[0];
  EXPECT_EQ(t.localPlayer, "Steam|76561198000000001|0");
  EXPECT_EQ(t.partner, "Epic|0123abcd|0");
  ASSERT_EQ(t.given.items.size(), 2u);
  EXPECT_EQ(t.given.items[1].label, "Beta");
  EXPECT_EQ(t.given.items[1].instanceId, "33-44");
  EXPECT_FALSE(t.given.currency.present());
  EXPECT_TRUE(t.received.items.empty());  // [""] on both lists: no items
  EXPECT_EQ(t.received.currency.id, 13);
  EXPECT_EQ(t.received.currency.amount, 250);
  EXPECT_EQ(t.guid, "00000001-00000002-00000003-00000004");
  EXPECT_EQ(t.guidFormat, "EGuidFormats::UniqueObjectGuid");
  EXPECT_EQ(t.startEpoch, 1700000000u);
  EXPECT_EQ(t.endEpoch, 1700000090u);

  // One item with an empty label shows [""] as its products too, but its instance id is there.
  const FileReading unlabelled = readTradeFile(
      kName, replaced(kFile, "\"RemoteInstances\": [\"\"]", "\"RemoteInstances\": [\"55-66\"]"));
  ASSERT_TRUE(unlabelled.ok()) << unlabelled.refusal();
  ASSERT_EQ(unlabelled->trades[0].received.items.size(), 1u);
  EXPECT_EQ(unlabelled->trades[0].received.items[0].label, "");
  EXPECT_EQ(unlabelled->trades[0].received.items[0].instanceId, "55-66");
}

// The first and last value of each member's range is read as it stands.
TEST(ReadTradeFile, AcceptsTheValuesAtTheEdgesOfEachRange) {
  std::string bytes =
      replaced(kFile, "\"LocalCurrencyId\": -1", "\"LocalCurrencyId\": -2147483648");
  bytes = replaced(bytes, "\"LocalCurrencyAmount\": 0", "\"LocalCurrencyAmount\": 2147483647");
  bytes = replaced(bytes, "\"1700000000\"", "\"0\"");
  bytes = replaced(bytes, "\"1700000090\"", "\"9223372036854775807\"");
  const FileReading reading = readTradeFile(kName, bytes);
  ASSERT_TRUE(reading.ok()) << reading.refusal();
  EXPECT_FALSE(reading->recovered) << "read as an earlier version's file, not as JSON";
  const Trade& t = reading->trades[0];
  EXPECT_EQ(t.given.currency.id, -2147483647 - 1);
  EXPECT_EQ(t.given.currency.amount, 2147483647);
  EXPECT_EQ(t.startEpoch, 0u);
  EXPECT_EQ(t.endEpoch, 9223372036854775807u);
}

TEST(ReadTradeFile, KeepsLabelBytesThatAreNotUtf8) {
  const FileReading reading =
      readTradeFile(kName, replaced(kFile, "\"Alpha\"", "\"Al\xFF\xFEpha \xEF\xBC\x80\""));
  ASSERT_TRUE(reading.ok()) << reading.refusal();
  EXPECT_EQ(reading->trades[0].given.items[0].label, "Al\xFF\xFEpha \xEF\xBC\x80");
}

// An escape of the range the full reader uses for stray bytes is that character, whatever else
// the file holds: the quick reader and the full reader read it alike.
TEST(ReadTradeFile, AnEscapeOfTheStandInRangeIsThatCharacterWhateverElseTheFileHolds) {
  struct Case {
    const char* json;  // the label as the file writes it
    std::string label;
  };
  const Case kCases[] = {
      {R"(Fen\uef80nec)", "Fen\xEE\xBE\x80nec"},
      {R"(\uEFFF)", "\xEE\xBF\xBF"},
      {R"(\uEF80\uEFC0)", "\xEE\xBE\x80\xEE\xBF\x80"},
      {R"(\uEF7F and \uF000)", "\xEE\xBD\xBF and \xEF\x80\x80"},
      {R"(\\uEF80)", "\\uEF80"},
      {R"(\\\uEF80)", "\\\xEE\xBE\x80"},
      {R"(\"\uEF81)", "\"\xEE\xBE\x81"},
  };
  // Beside it in the file: nothing to shield, a stray byte, a stand-in written as it is.
  const std::string kNeighbours[] = {"Beta", "Be\xFFta", "\xEE\xBE\x80", "\xEE\xBE\x80\x80"};
  for (const Case& c : kCases) {
    for (const std::string& neighbour : kNeighbours) {
      SCOPED_TRACE(std::string(c.json) + " beside " + displayText(neighbour));
      const std::string bytes =
          replaced(replaced(kFile, "\"Alpha\"", '"' + std::string(c.json) + '"'), "\"Beta\"",
                   '"' + neighbour + '"');
      const FileReading full = readTradeFileInFull(kName, bytes);
      ASSERT_TRUE(full.ok()) << full.refusal();
      EXPECT_EQ(displayText(full->trades[0].given.items[0].label), displayText(c.label));
      EXPECT_EQ(displayText(full->trades[0].given.items[1].label), displayText(neighbour));
      std::vector<Trade> quick;
      if (readTradeFileFast(bytes, quick)) {
        EXPECT_EQ(displayText(quick[0].given.items[0].label), displayText(c.label));
      }
    }
  }
}

TEST(ReadTradeFile, ASecondTradeOfTheSameSecondIsATradeOfItsOwn) {
  const FileReading reading = readTradeFile(kName, "[\n" + kObject + ",\n" + kObject + "]\n");
  ASSERT_TRUE(reading.ok()) << reading.refusal();
  ASSERT_EQ(reading->trades.size(), 2u);
  EXPECT_EQ(reading->trades[1].indexInFile, 1u);
  EXPECT_EQ(reading->trades[1].countInFile, 2u);
}

TEST(ReadTradeFile, RefusesADamagedFileWithItsReason) {
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    std::string reason;
  };
  const Case kCases[] = {
      {"name without a time", "TradeDate_backup.json", kFile, "its name holds no Unix time"},
      {"name with a sign", "TradeDate_+1700000090.json", kFile, "its name holds no Unix time"},
      {"not a trade file's name", "notes.json", kFile, "its name holds no Unix time"},
      {"empty", kName, "", "not valid JSON"},
      {"cut short", kName, kFile.substr(0, kFile.size() / 2), "not valid JSON"},
      // Read as an earlier version wrote it (labels not escaped), "Al"pha", "x" splits two ways.
      {"labels with a raw quote and a separator", kName,
       replaced(kFile, "\"Alpha\"", "\"Al\"pha\", \"x\""),
       "ambiguous: as an earlier version wrote it"},
      {"an object, not a list", kName, kObject, "top level is not a list of trade objects"},
      {"an empty list", kName, "[]", "top level is not a list of trade objects"},
      {"a list of numbers", kName, "[1]", "is not an object"},
      {"member missing", kName, replaced(kFile, "\"TradeGuid\":", "\"TradeGuide\":"),
       "lacks member \"TradeGuid\""},
      {"list lengths differ", kName,
       replaced(kFile, "[\"11-22\", \"33-44\"]", "[\"11-22\", \"33-44\", \"55-66\"]"),
       "LocalProducts has 2 elements but LocalInstances has 3"},
      {"more ids than labels", kName, replaced(kFile, "[\"Alpha\", \"Beta\"]", "[\"Alpha\"]"),
       "LocalProducts has 1 elements but LocalInstances has 2"},
      {"currency as text", kName,
       replaced(kFile, "\"RemoteCurrencyId\": 13", "\"RemoteCurrencyId\": \"13\""),
       "member \"RemoteCurrencyId\" is not a whole number"},
      {"currency past 32 bits", kName,
       replaced(kFile, "\"RemoteCurrencyAmount\": 250", "\"RemoteCurrencyAmount\": 4294967296"),
       "member \"RemoteCurrencyAmount\" is not a 32-bit whole number"},
      {"currency one past 32-bit signed", kName,
       replaced(kFile, "\"RemoteCurrencyAmount\": 250", "\"RemoteCurrencyAmount\": 2147483648"),
       "member \"RemoteCurrencyAmount\" is not a 32-bit whole number"},
      {"currency one below 32-bit signed", kName,
       replaced(kFile, "\"RemoteCurrencyAmount\": 250", "\"RemoteCurrencyAmount\": -2147483649"),
       "member \"RemoteCurrencyAmount\" is not a 32-bit whole number"},
      {"currency with a fraction", kName,
       replaced(kFile, "\"RemoteCurrencyId\": 13", "\"RemoteCurrencyId\": 13.5"),
       "member \"RemoteCurrencyId\" is not a whole number"},
      {"currency as a number with a point", kName,
       replaced(kFile, "\"RemoteCurrencyAmount\": 250", "\"RemoteCurrencyAmount\": 250.0"),
       "member \"RemoteCurrencyAmount\" is not a whole number"},
      {"player as a number", kName,
       replaced(kFile, "\"RemotePlayer\": \"Epic|0123abcd|0\"", "\"RemotePlayer\": 5"),
       "member \"RemotePlayer\" is not a string"},
      {"a label as a number", kName, replaced(kFile, "[\"Alpha\", \"Beta\"]", "[\"Alpha\", 5]"),
       "member \"LocalProducts\" is not a list of strings"},
      {"an instance id as null", kName,
       replaced(kFile, "[\"11-22\", \"33-44\"]", "[null, \"33-44\"]"),
       "member \"LocalInstances\" is not a list of strings"},
      {"start past the signed 64-bit range", kName,
       replaced(kFile, "\"1700000000\"", "\"9223372036854775808\""),
       "member \"TradeStartEpoch\" is not a decimal string of Unix seconds"},
      {"signed epoch", kName, replaced(kFile, "\"1700000090\"", "\"+1700000090\""),
       "member \"TradeEndEpoch\" is not a decimal string of Unix seconds"},
      {"epoch with a unit", kName, replaced(kFile, "\"1700000090\"", "\"1700000090s\""),
       "member \"TradeEndEpoch\" is not a decimal string of Unix seconds"},
      // The JSON library stops at a NUL: what follows the list must not pass unseen behind one.
      {"a NUL and an object after the list", kName, kFile + std::string("\0{\"x\": 1}", 9),
       "not valid JSON: a NUL byte at line 19, column 1"},
      {"a NUL alone after the list", kName, kFile + std::string(1, '\0'),
       "not valid JSON: a NUL byte at line 19, column 1"},
      {"a NUL in the first line", kName, "[" + std::string(1, '\0') + kFile.substr(1),
       "not valid JSON: a NUL byte at line 1, column 2"},
      {"a NUL in a label", kName, replaced(kFile, "\"Alpha\"", std::string("\"Al\0pha\"", 8)),
       "not valid JSON: a NUL byte at line 4, column 24"},
      {"epoch as a number", kName, replaced(kFile, "\"1700000090\"", "1700000090"),
       "member \"TradeEndEpoch\" is not a decimal string"},
      {"labels not a list", kName, replaced(kFile, "[\"Alpha\", \"Beta\"]", "\"Alpha\""),
       "member \"LocalProducts\" is not a list"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const FileReading reading = readTradeFile(c.name, c.bytes);
    EXPECT_FALSE(reading.ok());
    EXPECT_THAT(reading.refusal(), HasSubstr(c.reason));
  }
  // Every fault, in the order of the members: a side's lists that do not pair after the side's
  // last member, before the partner's.
  const FileReading faults = readTradeFile(
      kName, replaced(replaced(replaced(kFile, "[\"Alpha\", \"Beta\"]", "[\"Alpha\"]"),
                               "\"LocalCurrencyAmount\": 0", "\"LocalCurrencyAmount\": \"0\""),
                      "\"RemotePlayer\":", "\"Partner\":"));
  EXPECT_THAT(faults.reasons(), ElementsAre("member \"LocalCurrencyAmount\" is not a whole number",
                                            "LocalProducts has 1 elements but LocalInstances has 2",
                                            "lacks member \"RemotePlayer\""));
  // A fault in the second trade of a file names that trade, and refuses the first too.
  const FileReading second = readTradeFile(
      kName, "[\n" + kObject + ",\n" + replaced(kObject, "\"TradeGuid\":", "\"X\":") + "]\n");
  EXPECT_FALSE(second.ok());
  EXPECT_EQ(second.refusal(), "trade 2: lacks member \"TradeGuid\"");
}

// Every file, whichever reader takes it, is read as the full reader alone reads it: the same
// trades in the same order, or the same faults. `quick` is what the quick reader must do with
// it: take it (the plugin's own files) or leave it to the full reader.
TEST(ReadTradeFile, TheQuickReaderTakesOnlyWhatTheFullReaderAcceptsAsItIs) {
  struct Case {
    const char* what;
    std::string bytes;
    bool quick;
  };
  const std::string twoTrades = "[\n" + kObject + ",\n" + kObject + "]\n";
  const std::string edges = replaced(
      replaced(replaced(kFile, "\"LocalCurrencyId\": -1", "\"LocalCurrencyId\": -2147483648"),
               "\"LocalCurrencyAmount\": 0", "\"LocalCurrencyAmount\": 2147483647"),
      "\"1700000090\"", "\"9223372036854775807\"");
  const Case kCases[] = {
      {"the plugin's file", kFile, true},
      // The first and last value of each member's range, as the full reader takes them.
      {"the edges of each range", edges, true},
      {"the start at the epoch", replaced(kFile, "\"1700000000\"", "\"0\""), true},
      {"two trades of one second", twoTrades, true},
      {"escapes in labels", replaced(kFile, "\"Alpha\"", R"("A\"l\\p\u00e9\n\ud83d\ude00")"), true},
      {"a key written with an escape", replaced(kFile, "\"TradeGuid\":", R"("Trade\u0047uid":)"),
       true},
      {"members in another order",
       replaced(replaced(kFile, "\t\t\"LocalPlayer\": \"Steam|76561198000000001|0\",\n", ""),
                "\"1700000090\"\n",
                "\"1700000090\", \"LocalPlayer\": \"Steam|76561198000000001|0\"\n"),
       true},
      {"minus zero", replaced(kFile, "\"LocalCurrencyAmount\": 0", "\"LocalCurrencyAmount\": -0"),
       true},
      {"one item with an empty label",
       replaced(kFile, "\"RemoteInstances\": [\"\"]", "\"RemoteInstances\": [\"55-66\"]"), true},
      // The full reader keeps the last of two members of one name.
      {"a member twice",
       replaced(kFile, "\"TradeGuid\":", "\"TradeGuid\": \"first\", \"TradeGuid\":"), false},
      {"a member of no trade file",
       replaced(kFile, "\"TradeGuid\":", "\"Note\": [1, {}], \"TradeGuid\":"), false},
      {"a label that is not UTF-8", replaced(kFile, "\"Alpha\"", "\"Al\xFFpha\""), false},
      // The full reader's own stand-ins for such bytes, as a label holds them.
      {"U+EF80 written as it is", replaced(kFile, "\"Alpha\"", "\"\xEE\xBE\x80\""), false},
      {"U+EF80 as it is and escaped", replaced(kFile, "\"Alpha\"", "\"\xEE\xBE\x80 \\uEF80\""),
       false},
      // Other characters that start with the byte EE are no stand-ins; one before a stand-in
      // does not hide it.
      {"U+E000 as it is", replaced(kFile, "\"Alpha\"", "\"\xEE\x80\x80\""), true},
      {"U+EFBF after U+E000", replaced(kFile, "\"Alpha\"", "\"\xEE\x80\x80 \xEE\xBE\xBF\""), false},
      {"U+EFC0 after U+EEBF", replaced(kFile, "\"Alpha\"", "\"\xEE\xBA\xBF \xEE\xBF\x80\""), false},
      {"text after the list", kFile + "x", false},
      {"a NUL and text after the list", kFile + std::string("\0{\"x\": 1}", 9), false},
      {"a second list", kFile + "[]", false},
      {"a number past 32 bits", replaced(kFile, "250", "4294967296"), false},
      {"a number with a fraction", replaced(kFile, "250", "250.0"), false},
      {"an epoch with a sign", replaced(kFile, "\"1700000090\"", "\"+1700000090\""), false},
      {"an epoch past the signed range",
       replaced(kFile, "\"1700000090\"", "\"9223372036854775808\""), false},
      {"lists of different lengths", replaced(kFile, "[\"Alpha\", \"Beta\"]", "[\"Alpha\"]"),
       false},
      {"an earlier version's raw quote", replaced(kFile, "\"Alpha\"", "\"Al\"pha\""), false},
      {"a lone surrogate", replaced(kFile, "\"Alpha\"", R"("\udc00")"), false},
      {"a control character", replaced(kFile, "\"Alpha\"", "\"Al\x01pha\""), false},
      {"a byte order mark", "\xEF\xBB\xBF" + kFile, false},
      {"an empty list", "[]", false},
      {"an object", kObject, false},
  };
  const auto fingerprints = [](const FileReading& r) {
    std::vector<std::string> out;
    if (!r.ok()) return out;
    for (const Trade& t : r->trades) {
      out.push_back(std::to_string(tradeFingerprint(t)) + "#" + std::to_string(t.indexInFile) +
                    "/" + std::to_string(t.countInFile));
    }
    return out;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<Trade> quick;
    EXPECT_EQ(readTradeFileFast(c.bytes, quick), c.quick);
    EXPECT_EQ(quick.empty(), !c.quick);
    const FileReading read = readTradeFile(kName, c.bytes);
    const FileReading full = readTradeFileInFull(kName, c.bytes);
    EXPECT_EQ(read.reasons(), full.reasons());
    EXPECT_EQ(read.ok() && read->recovered, full.ok() && full->recovered);
    EXPECT_EQ(fingerprints(read), fingerprints(full));
    if (c.quick) {
      EXPECT_TRUE(full.ok()) << full.refusal();
    }
  }
  // A name without a time refuses the file before its bytes count.
  EXPECT_EQ(readTradeFile("TradeDate_x.json", kFile).refusal(), "its name holds no Unix time");
}

// Each member's value in a trade where no two members of a kind agree: one member read into
// another's place shows as a different trade.
const std::map<std::string, std::string> kDistinctValues = {
    {"LocalPlayer", "\"Steam|76561198000000001|0\""},
    {"LocalProducts", "[\"Alpha\", \"Beta\"]"},
    {"LocalInstances", "[\"11-22\", \"33-44\"]"},
    {"LocalCurrencyId", "13"},
    {"LocalCurrencyAmount", "7"},
    {"RemotePlayer", "\"Epic|0123abcd|0\""},
    {"RemoteProducts", "[\"Gamma\"]"},
    {"RemoteInstances", "[\"55-66\"]"},
    {"RemoteCurrencyId", "14"},
    {"RemoteCurrencyAmount", "250"},
    {"TradeGuid", "\"00000001-00000002-00000003-00000004\""},
    {"TradeGuidFormat", "\"EGuidFormats::UniqueObjectGuid\""},
    {"TradeStartEpoch", "\"1700000000\""},
    {"TradeEndEpoch", "\"1700000090\""},
};
const std::string kDistinctTrade =
    "local Steam|76561198000000001|0 gives Alpha=11-22 Beta=33-44 and 13x7; "
    "partner Epic|0123abcd|0 gives Gamma=55-66 and 14x250; "
    "00000001-00000002-00000003-00000004 EGuidFormats::UniqueObjectGuid 1700000000-1700000090";

std::string shown(const Trade& t) {
  const auto side = [](const TradeSide& s) {
    std::string out;
    for (const Item& item : s.items) out += item.label + "=" + item.instanceId + " ";
    return out + "and " + std::to_string(s.currency.id) + "x" + std::to_string(s.currency.amount);
  };
  return "local " + t.localPlayer + " gives " + side(t.given) + "; partner " + t.partner +
         " gives " + side(t.received) + "; " + t.guid + " " + t.guidFormat + " " +
         std::to_string(t.startEpoch) + "-" + std::to_string(t.endEpoch);
}

// A trade file of kDistinctValues with its members in the order of `order`.
std::string fileInOrder(const barterquill::tradefile::MemberTable& order) {
  std::string text = "[\n\t{\n";
  for (std::size_t at = 0; at < order.size(); ++at) {
    const std::string name(order[at].name);
    text += "\t\t\"" + name + "\": " + kDistinctValues.at(name) +
            (at + 1 < order.size() ? ",\n" : "\n");
  }
  return text + "\t}\n]\n";
}

// The member table in other orders: reversed, the two sides' members traded places, the two
// players alone traded places, and shuffled.
std::vector<barterquill::tradefile::MemberTable> otherOrders() {
  using barterquill::tradefile::kMembers;
  std::vector<barterquill::tradefile::MemberTable> orders(4, kMembers);
  std::reverse(orders[0].begin(), orders[0].end());
  std::rotate(orders[1].begin(), orders[1].begin() + 5, orders[1].begin() + 10);
  std::swap(orders[2][0], orders[2][5]);
  std::mt19937 random(31);
  std::shuffle(orders[3].begin(), orders[3].end(), random);
  for (int more = 0; more < 16; ++more) {
    orders.push_back(orders.back());
    std::shuffle(orders.back().begin(), orders.back().end(), random);
  }
  return orders;
}

TEST(ReadTradeFile, ReadsEveryMemberIntoItsOwnPlaceWhateverTheOrder) {
  using barterquill::tradefile::kMembers;
  // The sample names every member.
  ASSERT_EQ(kDistinctValues.size(), kMembers.size());
  for (const auto& member : kMembers)
    ASSERT_EQ(kDistinctValues.count(std::string(member.name)), 1u);

  const std::string asWritten = fileInOrder(kMembers);
  std::vector<Trade> trades;
  ASSERT_TRUE(readTradeFileFast(asWritten, trades));
  EXPECT_EQ(shown(trades.at(0)), kDistinctTrade);
  // A reader goes by the table it is given: with a member of another name, it takes that name
  // and no longer the plugin's.
  auto renamed = kMembers;
  for (auto& member : renamed) {
    if (member.name == "RemotePlayer") member.name = "Partner";
  }
  QuickReader byRenamed(renamed);
  EXPECT_FALSE(byRenamed.read(asWritten, trades));
  ASSERT_TRUE(byRenamed.read(replaced(asWritten, "\"RemotePlayer\":", "\"Partner\":"), trades));
  EXPECT_EQ(shown(trades.at(0)), kDistinctTrade);

  for (const auto& order : otherOrders()) {
    std::string names;
    for (const auto& member : order) names += std::string(member.name) + " ";
    SCOPED_TRACE(names);
    // A reader whose table lists the members in another order finds each one by its name.
    QuickReader reordered(order);
    ASSERT_TRUE(reordered.read(asWritten, trades));
    EXPECT_EQ(shown(trades.at(0)), kDistinctTrade);
    // A file whose members stand in another order reads the same, whichever reader takes it.
    const std::string bytes = fileInOrder(order);
    ASSERT_TRUE(reordered.read(bytes, trades));
    EXPECT_EQ(shown(trades.at(0)), kDistinctTrade);
    for (const FileReading& reading :
         {readTradeFile(kName, bytes), readTradeFileInFull(kName, bytes)}) {
      ASSERT_TRUE(reading.ok()) << reading.refusal();
      EXPECT_FALSE(reading->recovered);
      EXPECT_EQ(shown(reading->trades.at(0)), kDistinctTrade);
    }
  }
}

TEST(TradeFileEntry, KeepsACanonicalNameAsItsNumberAndSortsByTime) {
  std::vector<TradeFileEntry> files;
  for (const char* name :
       {"TradeDate_1700000090.json", "TradeDate_backup.json", "TradeDate_999.json",
        "TradeDate_01700000000.json", "TradeDate_0999.json", "TradeDate_archive.json",
        "TradeDate_00999.json"}) {
    files.push_back(TradeFileEntry::fromName(name));
  }
  EXPECT_TRUE(files[0].oddName.empty());
  EXPECT_EQ(files[0].name(), "TradeDate_1700000090.json");
  EXPECT_EQ(files[3].name(), "TradeDate_01700000000.json");  // not canonical: kept whole
  EXPECT_FALSE(isTradeFileName("TradeDate_.json"));  // no time at all: not ours, not damaged
  sortTradeFiles(files);
  std::vector<std::string> names;
  for (const TradeFileEntry& f : files) names.push_back(f.name());
  // Of one time the canonical name first, then the others by name; names without a time last,
  // by name.
  EXPECT_THAT(names,
              ElementsAre("TradeDate_999.json", "TradeDate_00999.json", "TradeDate_0999.json",
                          "TradeDate_01700000000.json", "TradeDate_1700000090.json",
                          "TradeDate_archive.json", "TradeDate_backup.json"));
}

// An archive in memory: names and their bytes, or a reason the bytes cannot be read.
struct MemoryFile {
  std::string name;
  std::string bytes;
  std::string unreadable;
};

struct WalkResult {
  bool completed = false;
  std::vector<std::string> trades;   // "file#index" of each trade visited
  std::vector<std::string> refused;  // "file: reason"
};

WalkResult walk(const std::vector<MemoryFile>& archive, bool strict, unsigned jobs = 1,
                std::atomic<int>* reads = nullptr) {
  std::map<std::string, const MemoryFile*> byName;
  std::vector<TradeFileEntry> files;
  for (const MemoryFile& f : archive) {
    byName[f.name] = &f;
    files.push_back(TradeFileEntry::fromName(f.name));
  }
  sortTradeFiles(files);
  WalkResult result;
  TradeWalk w;
  w.read = [&](const TradeFileEntry& file, std::string& bytes) -> Result<std::size_t> {
    const MemoryFile& f = *byName.at(file.name());
    if (reads != nullptr) ++*reads;
    if (!f.unreadable.empty()) return Refusal{f.unreadable};
    bytes = f.bytes;
    return bytes.size();
  };
  w.trade = [&](const Trade& t, const TradeFileEntry& file) {
    result.trades.push_back(file.name() + "#" + std::to_string(t.indexInFile));
  };
  w.refused = [&](const TradeFileEntry& file, const std::string& reason) {
    result.refused.push_back(file.name() + ": " + reason);
  };
  w.strict = strict;
  w.jobs = jobs;
  result.completed = w.run(files);
  return result;
}

// Read on threads, a walk reads each file once and hands on what one thread does, in the same
// order; a strict walk stops at the same file.
TEST(TradeWalk, OnThreadsReadsEachFileOnceAndHandsOnInArchiveOrder) {
  // Enough files for many runs of the pool's window on every number of threads below.
  constexpr int kFiles = 6000;
  std::vector<MemoryFile> archive;
  std::size_t unusable = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string time = std::to_string(1700000000 + i);
    std::string bytes = replaced(kFile, "\"1700000090\"", "\"" + time + "\"");
    if (i % 10 == 3) bytes = bytes.substr(0, 40);
    if (i % 4 == 0) bytes = "[\n" + kObject + ",\n" + kObject + "]\n";
    archive.push_back({"TradeDate_" + time + ".json", bytes, i % 29 == 28 ? "cannot be read" : ""});
    if (i % 10 == 3 || i % 29 == 28) ++unusable;
  }
  const WalkResult one = walk(archive, false);
  ASSERT_EQ(one.refused.size(), unusable);
  for (const unsigned jobs : {2u, 3u, 8u}) {
    SCOPED_TRACE(jobs);
    std::atomic<int> reads = 0;
    const WalkResult many = walk(archive, false, jobs, &reads);
    EXPECT_EQ(reads, kFiles);
    EXPECT_EQ(many.trades, one.trades);
    EXPECT_EQ(many.refused, one.refused);
    const WalkResult strict = walk(archive, true, jobs);
    EXPECT_FALSE(strict.completed);
    EXPECT_EQ(strict.refused, std::vector<std::string>{one.refused.front()});
    EXPECT_EQ(strict.trades, walk(archive, true).trades);
  }
}

TEST(TradeWalk, SkipsEachUnusableFileWithOneReasonOrStopsThereWhenStrict) {
  const std::string two = "[\n" + kObject + ",\n" + kObject + "]\n";
  const std::vector<MemoryFile> archive = {
      {"TradeDate_1700000300.json", kFile, ""},
      {"TradeDate_1700000200.json", "[{ cut", ""},
      {"TradeDate_1700000100.json", two, ""},
      {"TradeDate_1700000250.json", kFile, "cannot be read"},
      {"TradeDate_backup.json", kFile, ""},
  };
  const WalkResult lenient = walk(archive, false);
  EXPECT_TRUE(lenient.completed);
  EXPECT_THAT(lenient.trades,
              ElementsAre("TradeDate_1700000100.json#0", "TradeDate_1700000100.json#1",
                          "TradeDate_1700000300.json#0"));
  ASSERT_EQ(lenient.refused.size(), 3u);
  EXPECT_THAT(lenient.refused[0], HasSubstr("TradeDate_1700000200.json: not valid JSON"));
  EXPECT_EQ(lenient.refused[1], "TradeDate_1700000250.json: cannot be read");
  EXPECT_EQ(lenient.refused[2], "TradeDate_backup.json: its name holds no Unix time");

  const WalkResult strict = walk(archive, true);
  EXPECT_FALSE(strict.completed);
  EXPECT_THAT(strict.trades,
              ElementsAre("TradeDate_1700000100.json#0", "TradeDate_1700000100.json#1"));
  ASSERT_EQ(strict.refused.size(), 1u);
  EXPECT_THAT(strict.refused[0], HasSubstr("TradeDate_1700000200.json: "));
}

// Several folders in memory, in the order given, read as one archive.
struct UnionResult {
  std::vector<std::string> trades;     // "folder/time#index guid" of each trade visited
  std::vector<std::string> conflicts;  // "folder/time#index guid, kept folder/time"
  std::vector<int> reads;              // reads of each folder's files
};

UnionResult walkFolders(const std::vector<std::vector<MemoryFile>>& folders) {
  std::map<std::pair<std::uint32_t, std::string>, const MemoryFile*> byName;
  std::vector<TradeFileEntry> files;
  // Listed last folder first, so that only the sort puts them in order.
  for (auto i = static_cast<std::uint32_t>(folders.size()); i-- > 0;) {
    for (const MemoryFile& f : folders[i]) {
      byName[{i, f.name}] = &f;
      files.push_back(TradeFileEntry::fromName(f.name));
      files.back().folderIndex = i;
    }
  }
  sortTradeFiles(files);
  const auto where = [](const TradeFileEntry& file) {
    return std::to_string(file.folderIndex) + "/" + std::to_string(file.nameEpoch.value_or(-1));
  };
  const auto what = [&](const Trade& t, const TradeFileEntry& file) {
    return where(file) + "#" + std::to_string(t.indexInFile) + " " + t.guid.substr(0, 8);
  };
  UnionResult result;
  result.reads.assign(folders.size(), 0);
  TradeWalk w;
  w.read = [&](const TradeFileEntry& file, std::string& bytes) -> Result<std::size_t> {
    bytes = byName.at({file.folderIndex, file.name()})->bytes;
    ++result.reads[file.folderIndex];
    return bytes.size();
  };
  w.trade = [&](const Trade& t, const TradeFileEntry& file) {
    result.trades.push_back(what(t, file));
  };
  w.conflict = [&](const Trade& t, const TradeFileEntry& file, const TradeFileEntry& kept) {
    result.conflicts.push_back(what(t, file) + ", kept " + where(kept));
  };
  EXPECT_TRUE(w.run(files));
  return result;
}

// The plugin's object with its own GUID (first group `n`) and received amount.
std::string tradeObject(int n, int amount = 250) {
  char guid[9];
  std::snprintf(guid, sizeof guid, "%08d", n);
  return replaced(replaced(kObject, "\"00000001-", std::string("\"") + guid + "-"), "Amount\": 250",
                  "Amount\": " + std::to_string(amount));
}

std::string fileOf(const std::vector<std::string>& objects) {
  std::string bytes = "[\n";
  for (std::size_t i = 0; i < objects.size(); ++i) bytes += (i ? ",\n" : "") + objects[i];
  return bytes + "]\n";
}

MemoryFile at(int time, const std::vector<std::string>& objects) {
  return {"TradeDate_" + std::to_string(time) + ".json", fileOf(objects), ""};
}

TEST(TradeWalk, ReadsSeveralFoldersAsOneWithEachTradeOnceAndTheFirstFolderWinning) {
  struct Case {
    const char* name;
    std::vector<std::vector<MemoryFile>> folders;
    std::vector<std::string> trades;
    std::vector<std::string> conflicts;
  };
  const Case kCases[] = {
      {"a file copied byte for byte, and one only in the second folder",
       {{at(100, {tradeObject(1)})}, {at(100, {tradeObject(1)}), at(200, {tradeObject(2)})}},
       {"0/100#0 00000001", "1/200#0 00000002"},
       {}},
      {"the same trade alone in one folder and beside another of its second in the other",
       {{at(100, {tradeObject(1)})}, {at(100, {tradeObject(2), tradeObject(1)})}},
       {"0/100#0 00000001", "1/100#0 00000002"},
       {}},
      {"equal times: the folder given first first",
       {{at(100, {tradeObject(2)})}, {at(100, {tradeObject(1)})}, {at(50, {tradeObject(3)})}},
       {"2/50#0 00000003", "0/100#0 00000002", "1/100#0 00000001"},
       {}},
      {"a conflict: the first folder's copy is kept though the other's file is older",
       {{at(200, {tradeObject(1, 250)})}, {at(100, {tradeObject(1, 999)})}},
       {"0/200#0 00000001"},
       {"1/100#0 00000001, kept 0/200"}},
      {"three folders: a duplicate, a conflict between the second and third, one of its own",
       {{at(100, {tradeObject(1)})},
        {at(100, {tradeObject(1)}), at(300, {tradeObject(2)})},
        {at(300, {tradeObject(2, 7)}), at(400, {tradeObject(3)})}},
       {"0/100#0 00000001", "1/300#0 00000002", "2/400#0 00000003"},
       {"2/300#0 00000002, kept 1/300"}},
      {"an empty folder first",
       {{}, {at(100, {tradeObject(1), tradeObject(2)})}},
       {"1/100#0 00000001", "1/100#1 00000002"},
       {}},
      {"copies within one folder are kept as a single folder reads them",
       {{at(100, {tradeObject(1)}), at(200, {tradeObject(1, 5)})}, {at(100, {tradeObject(1)})}},
       {"0/100#0 00000001", "0/200#0 00000001"},
       {}},
      {"two trades of one GUID found only in the last folder are both kept",
       {{at(100, {tradeObject(1)})}, {at(150, {tradeObject(2)}), at(200, {tradeObject(2, 5)})}},
       {"0/100#0 00000001", "1/150#0 00000002", "1/200#0 00000002"},
       {}},
      {"a copy of the second of two trades of one GUID in the first folder is a copy",
       {{at(100, {tradeObject(1)}), at(200, {tradeObject(1, 5)})},
        {at(200, {tradeObject(1, 5)}), at(300, {tradeObject(1, 7)})}},
       {"0/100#0 00000001", "0/200#0 00000001"},
       {"1/300#0 00000001, kept 0/100"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const UnionResult r = walkFolders(c.folders);
    EXPECT_EQ(r.trades, c.trades);
    EXPECT_EQ(r.conflicts, c.conflicts);
    // The folders before the last are read twice (learnt, then walked), the last once.
    for (std::size_t f = 0; f < c.folders.size(); ++f) {
      const int times = f + 1 == c.folders.size() ? 1 : 2;
      EXPECT_EQ(r.reads[f], times * static_cast<int>(c.folders[f].size())) << "folder " << f;
    }
  }
}

TEST(TradeWalk, AFingerprintCoversEveryFieldButThePlaceInTheFile) {
  Trade base;
  base.given.items = {{"Alpha", "1-2"}};
  base.received.currency = {13, 250};
  base.guid = "g";
  const std::uint64_t print = tradeFingerprint(base);
  Trade moved = base;
  moved.indexInFile = 1;
  moved.countInFile = 2;
  EXPECT_EQ(tradeFingerprint(moved), print);
  const std::vector<void (*)(Trade&)> changes = {
      [](Trade& t) { t.localPlayer = "x"; },
      [](Trade& t) { t.partner = "x"; },
      [](Trade& t) { t.given.items[0].label = "Alph"; },
      [](Trade& t) { t.given.items[0].instanceId = "1-3"; },
      [](Trade& t) { t.received.items.push_back({}); },
      [](Trade& t) { t.given.currency.id = 13; },
      [](Trade& t) { t.received.currency.amount = 251; },
      // Every bit of a number counts, not only those of whole bytes.
      [](Trade& t) { t.received.currency.amount = 250 + 256; },
      [](Trade& t) { t.endEpoch = std::uint64_t{1} << 17; },
      [](Trade& t) { t.guidFormat = "x"; },
      [](Trade& t) { t.startEpoch = 1; },
      [](Trade& t) { t.endEpoch = 1; },
      // Field boundaries count: the same bytes split otherwise are other content.
      [](Trade& t) {
        t.given.items[0] = {"Alpha1", "-2"};
      },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Trade changed = base;
    changes[i](changed);
    EXPECT_NE(tradeFingerprint(changed), print) << "change " << i;
  }
}

TEST(TradeFilter, FoldsAsciiCaseOnlyAndTakesSinceInclusiveUntilExclusive) {
  Trade t;
  t.partner = "Steam|Émile|0";
  t.endEpoch = 1000;
  struct Case {
    const char* partner;
    std::optional<std::int64_t> since, until;
    bool passes;
  };
  const Case kCases[] = {
      {"", {}, {}, true},        {"STEAM", {}, {}, true}, {"steam|é", {}, {}, false},
      {"steam|É", {}, {}, true}, {"epic", {}, {}, false}, {"", 1000, {}, true},
      {"", 1001, {}, false},     {"", {}, 1000, false},   {"", {}, 1001, true},
      {"", {}, 0, false},        {"", -5, {}, true},      {"", {}, -5, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.partner) + " " + std::to_string(c.since.value_or(-1)) + " " +
                 std::to_string(c.until.value_or(-1)));
    EXPECT_EQ(TradeFilter(c.partner, c.since, c.until).passes(t), c.passes);
  }

  // A flip counts when it was given in the range, and bought from or sold to the partner.
  const ProfitRow flip{"1-1",
                       "A",
                       {500, "Steam|seller|0", Priced{.amount = 10, .currencyId = 13}},
                       {1000, "Epic|buyer|0", Priced{.amount = 15, .currencyId = 13}},
                       "T"};
  const Case kFlips[] = {
      {"SELLER", {}, {}, true}, {"buyer", {}, {}, true},      {"other", {}, {}, false},
      {"", 800, {}, true},      {"", 1001, {}, false},        {"", {}, 800, false},
      {"", {}, 1001, true},     {"seller", 1000, 1001, true},
  };
  for (const Case& c : kFlips) {
    SCOPED_TRACE(std::string("flip ") + c.partner + " " + std::to_string(c.since.value_or(-1)) +
                 " " + std::to_string(c.until.value_or(-1)));
    EXPECT_EQ(TradeFilter(c.partner, c.since, c.until).passes(flip), c.passes);
  }
}

TEST(Tally, WritesAmountsAndLabelsOneWay) {
  EXPECT_EQ(amountText(13, 250), "13 x 250");
  EXPECT_EQ(currencyText(Currency{13, -5}), "13 x -5");
  EXPECT_EQ(currencyText(Currency{}), "-");
  EXPECT_EQ(currencyText(Currency{13, 0}), "-");
  EXPECT_EQ(currencyTotals({}), "-");
  EXPECT_EQ(currencyTotals({{14, 5}, {13, 250}}), "13 x 250, 14 x 5");
  EXPECT_EQ(priceText(Priced{.amount = 70, .currencyId = 20, .split = true}), "20 x 70");
  EXPECT_EQ(priceText(Unpriced{TradeNoCost::kGift}), "-");
  EXPECT_EQ(priceText(CarriedOn{}), "carried");
  TradeSide side;
  EXPECT_EQ(labelsText(side), "-");
  side.items = {{"A", "1-1"}, {"", "2-2"}, {"C, D", "3-3"}};
  EXPECT_EQ(labelsText(side), "A, , C, D");

  // Per partner, as summary and the page count: one who only sold to us, one who only bought,
  // and one whose trades went both ways, some with no currency on a side; then all of them.
  struct PartnerCase {
    const char* partner;
    std::uint64_t trades, given, received;
    const char* currencyGiven;
    const char* currencyReceived;
  };
  const PartnerCase kPartners[] = {
      {"Steam|1001|0", 3, 0, 5, "13 x 400, 20 x 50", "-"},
      {"Epic|onyx-buyer|0", 2, 2, 0, "-", "13 x 220, 20 x 70"},
      {"Steam|1002|0", 3, 2, 2, "20 x 60", "13 x 40"},
      {"(total)", 13, 6, 10, "13 x 700, 20 x 110", "13 x 440, 20 x 160"},
  };
  for (const PartnerCase& c : kPartners) {
    SCOPED_TRACE(c.partner);
    PartnerTotals totals;
    for (const Trade& t : trades_test::ledgerCases()) {
      if (t.partner == c.partner || c.partner == std::string("(total)")) totals.add(t);
    }
    EXPECT_EQ(totals.trades, c.trades);
    EXPECT_EQ(totals.itemsGiven, c.given);
    EXPECT_EQ(totals.itemsReceived, c.received);
    EXPECT_EQ(currencyTotals(totals.currencyGiven), c.currencyGiven);
    EXPECT_EQ(currencyTotals(totals.currencyReceived), c.currencyReceived);
  }
}

std::optional<std::int64_t> amountOf(const LegPrice& price) {
  const Priced* priced = price.priced();
  return priced ? std::optional(priced->amount) : std::nullopt;
}

bool isSplit(const LegPrice& price) {
  const Priced* priced = price.priced();
  return priced && priced->split;
}

// A gain is proceeds less cost, only when both have a figure in one currency: the ledger never
// pairs figures of two currencies, and a profit row from elsewhere must not gain across them.
TEST(Ledger, GainsOnlyWithinOneCurrency) {
  const LegPrice credits100 = Priced{.amount = 100, .currencyId = 13};
  const struct {
    LegPrice proceeds;
    std::optional<std::int64_t> gain;
  } kCases[] = {
      {Priced{.amount = 130, .currencyId = 13}, 30},
      {Priced{.amount = 130, .currencyId = 20}, std::nullopt},
      {CarriedOn{}, std::nullopt},
      {Unpriced{TradeNoCost::kSecondCurrency}, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(priceText(c.proceeds));
    EXPECT_EQ(gainOf(credits100, c.proceeds), c.gain);
    EXPECT_EQ(gainOf(Unpriced{TradeNoCost::kGift}, c.proceeds), std::nullopt);
  }
}

// What the ledger makes of the trader's cases, each answer known beforehand.
struct LedgerRun {
  std::vector<ProfitRow> profit;
  std::vector<ChainBreak> breaks;
  GainTally gains;
  std::vector<Holding> holdings;
  std::vector<OpeningStock> opening;
  Reconciliation reconciliation;
};

LedgerRun runLedger(const std::vector<Trade>& trades) {
  LedgerRun run;
  Ledger ledger({[&](const ProfitRow& row) {
                   run.profit.push_back(row);
                   run.gains.add(row);
                 },
                 [&](const ChainBreak& b) { run.breaks.push_back(b); },
                 {},
                 [&](const TradeResult& r) { run.reconciliation.add(r); }});
  for (const Trade& t : trades) ledger.add(t);
  run.holdings = ledger.holdings();
  run.opening = ledger.openingStock();
  return run;
}

// An item keeps the label of its latest receipt: bought back under a new label, it is held under
// that one, while its earlier flip keeps the label it was bought under.
TEST(Ledger, HoldsAnItemUnderTheLabelOfItsLatestReceipt) {
  Trade buy;
  buy.given.currency = {13, 100};
  buy.received.items = {{"Old", "x"}};
  Trade sell;
  sell.given.items = {{"Old", "x"}};
  sell.received.currency = {13, 120};
  Trade again;
  again.given.currency = {13, 90};
  again.received.items = {{"New", "x"}};
  const LedgerRun run = runLedger({buy, sell, again});
  ASSERT_EQ(run.holdings.size(), 1u);
  EXPECT_EQ(run.holdings[0].label, "New");
  ASSERT_EQ(run.profit.size(), 1u);
  EXPECT_EQ(run.profit[0].label, "Old");
}

TEST(Ledger, AnswersEachOfTheTradersCases) {
  const LedgerRun run = runLedger(trades_test::ledgerCases());
  struct Flip {
    std::string instance, from, to;
    std::int64_t cost, proceeds, gain;
  };
  // The flip with a profit, the one with a loss, and the item through four hands twice.
  const Flip kFlips[] = {{"1-1", "Steam|1001|0", "Steam|1003|0", 100, 180, 80},
                         {"2-1", "Epic|onyx-seller|0", "Epic|onyx-buyer|0", 300, 220, -80},
                         {"8-1", "Steam|1001|0", "Epic|onyx-buyer|0", 50, 70, 20},
                         {"8-1", "Steam|1002|0", "Steam|1003|0", 60, 90, 30}};
  ASSERT_EQ(run.profit.size(), std::size(kFlips));
  for (std::size_t i = 0; i < run.profit.size(); ++i) {
    SCOPED_TRACE(i);
    const ProfitRow& row = run.profit[i];
    EXPECT_EQ(row.instanceId, kFlips[i].instance);
    EXPECT_EQ(row.acquired.partner, kFlips[i].from);
    EXPECT_EQ(row.disposed.partner, kFlips[i].to);
    EXPECT_EQ(amountOf(row.acquired.price), kFlips[i].cost);
    EXPECT_EQ(amountOf(row.disposed.price), kFlips[i].proceeds);
    EXPECT_EQ(row.gain(), kFlips[i].gain);
  }
  // Realized gain per currency, as profit and the page total it.
  const auto& totals = run.gains.totals();
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals.at(trades_test::kCredits).gain, 0);
  EXPECT_EQ(totals.at(trades_test::kCredits).rows, 2u);
  EXPECT_EQ(totals.at(trades_test::kGems).gain, 50);
  EXPECT_EQ(totals.at(trades_test::kGems).rows, 2u);

  // Held: the swap's Lumen (paid with opening stock: no cost, never guessed), the triplets (100
  // each, split), and the Quartz of its second receipt (a gift).
  std::vector<std::string> held;
  for (const Holding& h : run.holdings) {
    held.push_back(h.instanceId + " " + priceText(h.acquired.price) +
                   (isSplit(h.acquired.price) ? " split" : ""));
  }
  EXPECT_THAT(held, ElementsAre("4-1 -", "5-1 13 x 100 split", "6-1 13 x 100 split",
                                "7-1 13 x 100 split", "10-1 -"));
  EXPECT_EQ(run.holdings[0].acquired.price, LegPrice(Unpriced{TradeNoCost::kOpeningStock}));
  EXPECT_EQ(run.holdings.back().acquired.price, LegPrice(Unpriced{TradeNoCost::kGift}));
  ASSERT_EQ(run.holdings.back().acquired.partner, "Epic|onyx-seller|0");

  // Given before ever received: held before the archive begins.
  std::vector<std::string> opening;
  for (const OpeningStock& o : run.opening) opening.push_back(o.instanceId);
  EXPECT_THAT(opening, ElementsAre("3-1", "9-1"));

  ASSERT_EQ(run.breaks.size(), 1u);
  EXPECT_EQ(run.breaks[0].kind, ChainBreak::Kind::kReceivedTwice);
  EXPECT_EQ(run.breaks[0].instanceId, "10-1");
  EXPECT_EQ(run.breaks[0].earlier.partner, "Steam|1003|0");
  EXPECT_EQ(run.breaks[0].later.partner, "Epic|onyx-seller|0");
}

TEST(Ledger, SplitsCurrencyEvenlyWithTheRemainderToTheFirstItems) {
  const auto shares = [](std::int64_t total, std::size_t count) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(shareOf(total, count, i));
    return out;
  };
  EXPECT_THAT(shares(100, 3), ElementsAre(34, 33, 33));
  EXPECT_THAT(shares(101, 3), ElementsAre(34, 34, 33));  // a remainder of two: one each
  EXPECT_THAT(shares(99, 3), ElementsAre(33, 33, 33));
  EXPECT_THAT(shares(1, 2), ElementsAre(1, 0));
  // Below zero the shares still add up: rounded down, the remainder to the first items.
  EXPECT_THAT(shares(-100, 3), ElementsAre(-33, -33, -34));
  EXPECT_THAT(shares(-1, 3), ElementsAre(0, 0, -1));

  // Three items bought for 100 through the ledger: 34, 33, 33, each marked split.
  Trade t;
  t.received.items = {{"A", "1"}, {"B", "2"}, {"C", "3"}};
  t.given.currency = {13, 100};
  const LedgerRun run = runLedger({t});
  ASSERT_EQ(run.holdings.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(amountOf(run.holdings[i].acquired.price), i == 0 ? 34 : 33);
    EXPECT_TRUE(isSplit(run.holdings[i].acquired.price));
    EXPECT_EQ(costBasis(run.holdings[i].acquired.price), CostBasis::kPurchase);
  }
}

// Each shape of trade under the cost-recovery rule, after X was bought for 100 credits: what Y,
// received in it, cost and how; what X fetched (or that its cost was carried) and its gain; and
// the gain the trade realized.
TEST(Ledger, EachTradeFollowsTheCostRecoveryRule) {
  struct Case {
    const char* what;
    bool giveX;
    Currency paid, got;
    bool receiveY;
    const char* answer;
  };
  const Currency none{};
  const auto cr = [](std::int32_t amount) { return Currency{trades_test::kCredits, amount}; };
  const auto gems = [](std::int32_t amount) { return Currency{trades_test::kGems, amount}; };
  const Case kCases[] = {
      {"item for item", true, none, none, true, "Y 13 x 100 carried; X carried; realized 0"},
      {"item and 20 for item", true, cr(20), none, true,
       "Y 13 x 120 carried; X carried; realized 0"},
      {"item for item and 30", true, none, cr(30), true,
       "Y 13 x 70 carried; X carried; realized 0"},
      {"in = out", true, none, cr(100), true, "Y 13 x 0 carried; X carried; realized 0"},
      {"out > in", true, none, cr(130), true, "Y 13 x 0 carried; X 13 x 130 gain 30; realized 30"},
      {"item and 10 for item and 130", true, cr(10), cr(130), true,
       "Y 13 x 0 carried; X 13 x 120 gain 20; realized 20"},
      {"a plain sale", true, none, cr(150), false, "X 13 x 150 gain 50; realized 50"},
      {"a sale with currency given", true, cr(10), cr(150), false,
       "X 13 x 140 gain 40; realized 40"},
      {"given away", true, none, none, false, "X 13 x 0 gain -100; realized -100"},
      {"item for item and gems", true, none, gems(5), true,
       "Y - none (a second currency); X - (a second currency); realized 0 (a second currency)"},
      // Bought in credits, sold in gems: no gain between two currencies, as in the barter above.
      {"item for gems", true, none, gems(150), false,
       "X - (a second currency); realized 0 (a second currency)"},
      {"item and gems for nothing", true, gems(10), none, false,
       "X - (a second currency); realized 0 (a second currency)"},
      {"item and gems for credits", true, gems(5), cr(150), false,
       "X - (a second currency); realized 0 (a second currency)"},
      {"a purchase with 30 back", false, cr(100), cr(30), true, "Y 13 x 70 purchase; realized 0"},
      {"a purchase with 130 back", false, cr(100), cr(130), true, "Y 13 x 0 purchase; realized 30"},
      {"paid in gems, credits back", false, gems(100), cr(30), true,
       "Y - none (a second currency); realized 0 (a second currency)"},
      {"a gift", false, none, none, true, "Y - none (a gift); realized 0 (a gift)"},
      {"currency for more currency", false, cr(100), cr(130), false, "realized 30"},
      {"currency for currency of another id", false, cr(100), gems(130), false,
       "realized 0 (a second currency)"},
  };
  const auto tradeWhy = [](std::optional<TradeNoCost> reason) -> std::string {
    if (!reason) return "";
    switch (*reason) {
      case TradeNoCost::kSecondCurrency:
        return " (a second currency)";
      case TradeNoCost::kGift:
        return " (a gift)";
      case TradeNoCost::kOpeningStock:
      case TradeNoCost::kItemWithoutCost:
        break;
    }
    return " (another reason)";
  };
  const auto why = [&](const LegPrice& price) -> std::string {
    const Unpriced* unpriced = price.unpriced();
    if (!unpriced) return "";
    const TradeNoCost* reason = std::get_if<TradeNoCost>(&unpriced->reason);
    return reason ? tradeWhy(*reason) : " (an item's own reason)";
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    Trade buy;
    buy.given.currency = cr(100);
    buy.received.items = {{"X", "x"}};
    Trade t;
    t.guid = "T";
    // Relabelled since: a row keeps the label it was acquired under, as the export's view does.
    if (k.giveX) t.given.items = {{"X now", "x"}};
    if (k.receiveY) t.received.items = {{"Y", "y"}};
    t.given.currency = k.paid;
    t.received.currency = k.got;
    std::vector<ProfitRow> rows;
    std::int64_t realized = 0;
    std::optional<TradeNoCost> reason;
    std::map<std::int32_t, std::int64_t> moved;  // what T moved without a cost, per currency
    Ledger ledger({[&](const ProfitRow& row) { rows.push_back(row); },
                   {},
                   {},
                   [&](const TradeResult& r) {
                     if (r.trade->guid != "T") return;
                     reason = r.reason;
                     for (const CurrencyEffect& e : r.effects) {
                       realized += e.realized;
                       moved[e.currencyId] += e.heldChange - e.realized;
                     }
                     const Currency& paid = r.trade->given.currency;
                     const Currency& got = r.trade->received.currency;
                     if (paid.present()) moved[paid.id] -= paid.amount;
                     if (got.present()) moved[got.id] += got.amount;
                   }});
    ledger.add(buy);
    ledger.add(t);
    std::string answer;
    if (k.receiveY) {
      const std::vector<Holding> held = ledger.holdings();
      ASSERT_EQ(held.back().instanceId, "y");
      const LegPrice& y = held.back().acquired.price;
      answer +=
          "Y " + priceText(y) + " " + std::string(costBasisText(costBasis(y))) + why(y) + "; ";
    }
    if (k.giveX) {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].disposedGuid, "T");
      EXPECT_EQ(rows[0].label, "X");
      const std::optional<std::int64_t> gain = rows[0].gain();
      answer += "X " + priceText(rows[0].disposed.price) +
                (gain ? " gain " + std::to_string(*gain) : "") + why(rows[0].disposed.price) + "; ";
    }
    EXPECT_EQ(answer + "realized " + std::to_string(realized) + tradeWhy(reason), k.answer);
    // A trade that carried its cost moved nothing without one: what left as currency or cost came
    // back as gain or cost.
    for (const auto& [currency, amount] : moved) {
      if (!reason) {
        EXPECT_EQ(amount, 0) << "currency " << currency;
      }
    }
  }
}

// The barter cases' known answers (LedgerCases.h), which the commands, the export and the page
// give as well.
TEST(Ledger, CarriesCostThroughBarterAsTheKnownAnswersSay) {
  const LedgerRun run = runLedger(trades_test::barterArchive().trades);
  const std::vector<trades_test::KnownFlip> flips = trades_test::barterFlips();
  ASSERT_EQ(run.profit.size(), flips.size());
  for (std::size_t i = 0; i < flips.size(); ++i) {
    SCOPED_TRACE(flips[i].instance);
    const ProfitRow& row = run.profit[i];
    EXPECT_EQ(row.instanceId, flips[i].instance);
    EXPECT_EQ(amountOf(row.acquired.price), flips[i].cost);
    EXPECT_EQ(costBasisText(costBasis(row.acquired.price)), flips[i].basis);
    EXPECT_EQ(amountOf(row.disposed.price), flips[i].proceeds);
    EXPECT_EQ(row.gain(), flips[i].gain);
    EXPECT_EQ(row.disposed.price.carriedOn(), flips[i].carried);
  }
  const std::vector<trades_test::KnownHolding> held = trades_test::barterHoldings();
  ASSERT_EQ(run.holdings.size(), held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE(held[i].instance);
    const LegPrice& cost = run.holdings[i].acquired.price;
    EXPECT_EQ(run.holdings[i].instanceId, held[i].instance);
    EXPECT_EQ(amountOf(cost), held[i].cost);
    EXPECT_EQ(costBasisText(costBasis(cost)), held[i].basis);
    EXPECT_THAT(costNote(cost), HasSubstr(held[i].why));
  }
  // The Goldstone, paid with opening stock, says so where it is sold.
  EXPECT_EQ(profitNote(run.profit[10].acquired.price, run.profit[10].disposed.price, ""),
            "no cost: paid with opening stock (an item given before it was ever received)");
  // Where a carried cost went: the trade that gave the item.
  EXPECT_EQ(profitNote(run.profit[0].acquired.price, run.profit[0].disposed.price,
                       run.profit[0].disposedGuid),
            "cost carried to " + trades_test::guidText(100));
  EXPECT_EQ(profitNote(run.profit[14].acquired.price, run.profit[14].disposed.price, ""),
            "no gain: a second currency took part");
  EXPECT_EQ(costNote(run.holdings[7].acquired.price), "net of currency received");
  // An item without a cost says why once, not again for its give.
  EXPECT_EQ(profitNote(run.profit[15].acquired.price, run.profit[15].disposed.price, ""),
            "no cost: a gift (nothing was given for it)");
  // Two items received share the cost, each marked split.
  EXPECT_TRUE(isSplit(run.profit[1].acquired.price));
  EXPECT_TRUE(isSplit(run.profit[2].acquired.price));
  EXPECT_FALSE(isSplit(run.profit[5].acquired.price));

  const auto& balances = run.reconciliation.balances();
  ASSERT_EQ(balances.size(), trades_test::barterBalances().size());
  for (const trades_test::KnownBalance& want : trades_test::barterBalances()) {
    SCOPED_TRACE(want.currency);
    const CurrencyBalance& b = balances.at(want.currency);
    EXPECT_EQ(b.received, want.received);
    EXPECT_EQ(b.given, want.given);
    EXPECT_EQ(b.realized, want.realized);
    EXPECT_EQ(b.held, want.held);
    EXPECT_EQ(b.moved, want.moved);
    EXPECT_EQ(b.net(), b.realized - b.held + b.moved);
  }
  // The realized gain is what the rows add up to, and the cost held what holdings hold.
  EXPECT_EQ(run.gains.totals().at(trades_test::kCredits).gain, 155);
  EXPECT_EQ(run.gains.totals().at(trades_test::kCredits).carried, 8u);
  // Without a gain but not carried: the Goldstone (no cost) and the Lime (a second currency); the
  // Ruby, with neither a cost nor proceeds, under no currency.
  EXPECT_EQ(run.gains.totals().at(trades_test::kCredits).unpriced, 2u);
  EXPECT_EQ(run.gains.totals().at(std::nullopt).unpriced, 1u);
  HeldTally heldTotals;
  for (const Holding& h : run.holdings) heldTotals.add(h);
  EXPECT_EQ(heldTotals.totals().at(trades_test::kCredits).cost, 395);
  EXPECT_EQ(heldTotals.totals().at(trades_test::kCredits).carried, 6u);
  EXPECT_EQ(heldTotals.totals().at(std::nullopt).items, 2u);

  std::vector<std::string> named;
  for (const NoCostTrade& t : run.reconciliation.noCostTrades()) {
    std::string moved;
    for (const auto& [id, amount] : t.moved) moved += " " + amountText(id, amount);
    named.push_back(t.guid.substr(0, 8) + moved + ": " + noCostTradeText(t));
  }
  EXPECT_THAT(
      named,
      ElementsAre("000005DC: opening stock given (an item given before it was ever received)",
                  "00000640 13 x 90: an item given has no cost",
                  "000008FC 13 x -50 20 x 10: a second currency took part",
                  "000009C4: a gift: nothing was given", "00000A28: an item given has no cost"));
  std::vector<std::uint32_t> guids;
  for (const NoCostTrade& t : run.reconciliation.noCostTrades()) {
    guids.push_back(static_cast<std::uint32_t>(std::stoul(t.guid.substr(0, 8), nullptr, 16)));
  }
  EXPECT_EQ(guids, trades_test::barterNoCostTrades());
}

// With one currency and every chain starting from a purchase, the rule conserves currency to the
// unit: realized gain = currency received - currency given + cost of what is still held.
TEST(Ledger, ConservesCurrencyOnGeneratedChainsFromPurchases) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const std::vector<Trade> trades = trades_test::purchasedChains(seed, 3000, 15);
    const LedgerRun run = runLedger(trades);
    std::int64_t net = 0;
    std::size_t swaps = 0;
    for (const Trade& t : trades) {
      net += (t.received.currency.present() ? t.received.currency.amount : 0) -
             (t.given.currency.present() ? t.given.currency.amount : 0);
      swaps += !t.given.items.empty() && !t.received.items.empty() ? 1u : 0u;
    }
    std::int64_t realized = 0, held = 0;
    std::size_t carriedSold = 0;
    for (const ProfitRow& row : run.profit) {
      // Every row has its answer: a gain, or a cost carried on.
      EXPECT_TRUE(row.gain().has_value() || row.disposed.price.carriedOn()) << row.instanceId;
      realized += row.gain().value_or(0);
      carriedSold += costBasis(row.acquired.price) == CostBasis::kCarried && row.gain() ? 1u : 0u;
    }
    for (const Holding& h : run.holdings) {
      ASSERT_TRUE(h.acquired.price.priced()) << h.instanceId;
      held += h.acquired.price.priced()->amount;
    }
    EXPECT_EQ(realized, net + held);
    // The archive is what it claims: swaps near 15 %, and items that came through one sold.
    EXPECT_GT(swaps, 300u);
    EXPECT_LT(swaps, 600u);
    EXPECT_GT(carriedSold, 300u);
    EXPECT_TRUE(run.opening.empty() && run.breaks.empty());
    EXPECT_TRUE(run.reconciliation.noCostTrades().empty());
    const CurrencyBalance& b = run.reconciliation.balances().at(trades_test::kCredits);
    EXPECT_EQ(b.realized, realized);
    EXPECT_EQ(b.held, held);
    EXPECT_EQ(b.moved, 0);
  }
}

// A break: the Draco bought for 100, bought again for 90 with no give between (a trade file is
// missing), sold for 150, then given again for 160. The later receipt stands: the flip pairs with
// the 90; the earlier 100 leaves the holdings at the second purchase, which is named, and so
// does the second sale, of an item without a cost.
TEST(Ledger, ABreakStandsOnTheLaterLegAndNamesTheTradeWhereACostWasLost) {
  const LedgerRun run = runLedger(trades_test::breaksArchive().trades);
  ASSERT_EQ(run.profit.size(), 1u);
  EXPECT_EQ(run.profit[0].acquired.partner, "Bob");
  EXPECT_EQ(amountOf(run.profit[0].acquired.price), 90);
  EXPECT_EQ(run.profit[0].gain(), 60);
  ASSERT_EQ(run.breaks.size(), 2u);
  EXPECT_EQ(run.breaks[1].kind, ChainBreak::Kind::kGivenTwice);
  EXPECT_EQ(run.breaks[1].earlier.partner, "Carol");
  EXPECT_EQ(run.breaks[1].later.partner, "Dave");
  const CurrencyBalance& b = run.reconciliation.balances().at(trades_test::kCredits);
  EXPECT_EQ(b.net(), 120);
  EXPECT_EQ(b.realized, 60);
  EXPECT_EQ(b.held, 0);
  EXPECT_EQ(b.moved, 60);
  std::vector<std::string> named;
  for (const NoCostTrade& t : run.reconciliation.noCostTrades()) {
    named.push_back(t.partner + " " + std::to_string(t.moved.at(0).second) + ": " +
                    noCostTradeText(t));
  }
  EXPECT_THAT(named, ElementsAre("Bob -100: an item held at a cost was received again with no give "
                                 "between: a trade file is missing and that cost left with it",
                                 "Dave 160: an item given has no cost"));
}

// A named trade lists the currencies it moved, and only those: opening stock and 30 credits for
// an item and 30 credits moved nothing, yet carried no cost.
TEST(Ledger, ANamedTradeListsOnlyTheCurrenciesItMoved) {
  Trade t;
  t.guid = "T";
  t.given.items = {{"Heirloom", "h"}};
  t.given.currency = {trades_test::kCredits, 30};
  t.received.items = {{"Goldstone", "g"}};
  t.received.currency = {trades_test::kCredits, 30};
  const LedgerRun run = runLedger({t});
  ASSERT_EQ(run.reconciliation.noCostTrades().size(), 1u);
  EXPECT_EQ(run.reconciliation.noCostTrades()[0].reason, TradeNoCost::kOpeningStock);
  EXPECT_TRUE(run.reconciliation.noCostTrades()[0].moved.empty());
}

// Only one item one way against currency alone the other way is a price of the player's own.
TEST(Prices, OneItemAgainstCurrencyAloneIsAnOwnPriceAndNothingElseIs) {
  using trades_test::credits;
  using trades_test::item;
  using trades_test::kNoCurrency;
  struct Case {
    const char* what;
    Trade trade;
    std::string price;  // "bought 13 x 100 1-1", or "" for none
  };
  const auto t = [](std::vector<Item> given, Currency givenCurrency, std::vector<Item> received,
                    Currency receivedCurrency) {
    return trades_test::trade("Alice", trades_test::kT0, 1, std::move(given), givenCurrency,
                              std::move(received), receivedCurrency);
  };
  const Case kCases[] = {
      {"one item bought", t({}, credits(100), {item("A", 1, 1)}, kNoCurrency),
       "bought 13 x 100 1-1"},
      {"one item sold", t({item("A", 1, 1)}, kNoCurrency, {}, credits(160)), "sold 13 x 160 1-1"},
      {"another currency", t({}, {20, 5}, {item("A", 2, 1)}, kNoCurrency), "bought 20 x 5 2-1"},
      {"a negative amount, as the file holds it",
       t({item("A", 1, 1)}, kNoCurrency, {}, credits(-3)), "sold 13 x -3 1-1"},
      {"two items bought", t({}, credits(300), {item("A", 1, 1), item("B", 2, 1)}, kNoCurrency),
       ""},
      {"two items sold", t({item("A", 1, 1), item("B", 2, 1)}, kNoCurrency, {}, credits(300)), ""},
      {"an item with currency for currency", t({item("A", 1, 1)}, credits(10), {}, credits(200)),
       ""},
      {"currency for an item with currency", t({}, credits(200), {item("A", 1, 1)}, credits(10)),
       ""},
      {"an item for an item and currency",
       t({item("A", 1, 1)}, kNoCurrency, {item("B", 2, 1)}, credits(20)), ""},
      {"an item and currency for an item",
       t({item("A", 1, 1)}, credits(20), {item("B", 2, 1)}, kNoCurrency), ""},
      {"an item for an item", t({item("A", 1, 1)}, kNoCurrency, {item("B", 2, 1)}, kNoCurrency),
       ""},
      {"a gift received", t({}, kNoCurrency, {item("A", 1, 1)}, kNoCurrency), ""},
      {"a gift given", t({item("A", 1, 1)}, kNoCurrency, {}, kNoCurrency), ""},
      {"an amount of 0 is no currency", t({}, {13, 0}, {item("A", 1, 1)}, kNoCurrency), ""},
      {"currency for currency", t({}, credits(10), {}, {20, 1}), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::optional<OwnPrice> price = ownPrice(c.trade);
    ASSERT_EQ(price.has_value(), !c.price.empty());
    if (!price) continue;
    EXPECT_EQ(std::string(price->bought ? "bought " : "sold ") +
                  amountText(price->currencyId, price->amount) + " " + price->item->instanceId,
              c.price);
  }
}

TEST(Prices, TheMedianIsTheLowerMiddleExactInWholeUnits) {
  struct Case {
    std::vector<std::int64_t> amounts;
    std::int64_t median;
  };
  const Case kCases[] = {{{5}, 5},
                         {{160, 100}, 100},
                         {{130, 90, 160}, 130},
                         {{100, 160, 130, 90}, 100},
                         {{7, 7, 1, 9}, 7},
                         {{-4, 3, -1, 2, 0}, 0},
                         {{2147483647, -2147483648}, -2147483648}};
  for (const Case& c : kCases) {
    std::vector<std::int64_t> amounts = c.amounts;
    EXPECT_EQ(lowerMedian(amounts), c.median) << testing::PrintToString(c.amounts);
  }
}

// The prices archive (LedgerCases.h) through the book, as `prices` feeds it: the trades that pass
// --since and --until, one label per ASCII-folded spelling, one summary per currency.
TEST(Prices, SummariesFoldAsciiCaseKeepCurrenciesApartAndFollowTheTimeRange) {
  const std::vector<Trade> trades = trades_test::pricesArchive().trades;
  const std::int64_t t0 = trades_test::kT0, day = trades_test::kDay;
  struct Case {
    std::optional<std::int64_t> since, until;
    std::vector<std::string> summaries;  // label currency: count lowest median highest last @time
  };
  const Case kCases[] = {
      {{},
       {},
       {"Black Dieci 13: 4 90 100 160 90 @87400", "Black Dieci 20: 1 5 5 5 5 @2000",
        "Octane 13: 1 400 400 400 400 @172800"}},
      // Three left: an odd count's middle.
      {t0 + 1000,
       t0 + 2 * day,
       {"black DIECI 13: 3 90 130 160 90 @87400", "black DIECI 20: 1 5 5 5 5 @2000"}},
      // Since is inclusive, until exclusive.
      {t0 + 1001,
       t0 + 2 * day + 1,
       {"Black Dieci 13: 2 90 90 130 90 @87400", "Black Dieci 20: 1 5 5 5 5 @2000",
        "Octane 13: 1 400 400 400 400 @172800"}},
      {{},
       t0 + day,
       {"Black Dieci 13: 2 100 100 160 160 @1000", "Black Dieci 20: 1 5 5 5 5 @2000"}},
      {t0 + 2 * day + 1, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.since.value_or(-1) - t0);
    SCOPED_TRACE(c.until.value_or(-1) - t0);
    const TradeFilter filter("", c.since, c.until);
    PriceBook book;
    for (const Trade& t : trades) {
      if (!filter.passes(t)) continue;
      if (const auto price = ownPrice(t)) book.add(t, *price);
    }
    std::vector<std::string> shown;
    for (const PriceSummary& s : book.summaries()) {
      shown.push_back(s.label + " " + std::to_string(s.currencyId) + ": " +
                      std::to_string(s.count) + " " + std::to_string(s.lowest) + " " +
                      std::to_string(s.median) + " " + std::to_string(s.highest) + " " +
                      std::to_string(s.last) + " @" + std::to_string(s.lastEpoch - t0));
    }
    EXPECT_EQ(shown, c.summaries);
    EXPECT_EQ(book.empty(), c.summaries.empty());
  }
}

// What holdings shows beside an item: its label's latest own price in any currency and spelling,
// and the difference from the cost only within one currency.
TEST(Prices, TheLastOwnPriceOfALabelAndItsDifferenceFromACost) {
  PriceBook book;
  for (const Trade& t : trades_test::pricesArchive().trades) {
    if (const auto price = ownPrice(t)) book.add(t, *price);
  }
  const LastPrice* dieci = book.last("bLaCk dIeCi");
  ASSERT_NE(dieci, nullptr);
  EXPECT_EQ(dieci->currencyId, trades_test::kCredits);
  EXPECT_EQ(dieci->amount, 90);
  EXPECT_EQ(dieci->epoch, trades_test::kT0 + trades_test::kDay + 1000);
  ASSERT_NE(book.last("OCTANE"), nullptr);
  EXPECT_EQ(book.last("OCTANE")->amount, 400);
  // Never traded alone for currency: bought two at once, given beside currency, a gift.
  EXPECT_EQ(book.last("Fennec"), nullptr);
  EXPECT_EQ(book.last("Zomba"), nullptr);
  EXPECT_EQ(book.last("Black"), nullptr);  // a whole label, not a part of one
  // ASCII case only, as find folds it: the rest of a label's bytes must match.
  const Trade zoe = trades_test::trade("Gina", trades_test::kT0 + 3 * trades_test::kDay, 9, {},
                                       trades_test::credits(70), {trades_test::item("Zoë", 8, 1)});
  book.add(zoe, *ownPrice(zoe));
  EXPECT_NE(book.last("ZOë"), nullptr);
  EXPECT_EQ(book.last("ZOË"), nullptr);

  EXPECT_EQ(lastLessCost(*dieci, trades_test::kCredits, 130), -40);
  EXPECT_EQ(lastLessCost(*dieci, trades_test::kCredits, 60), 30);
  EXPECT_EQ(lastLessCost(*dieci, trades_test::kGems, 5), std::nullopt);
}

}  // namespace
