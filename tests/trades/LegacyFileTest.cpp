// Trade files as the plugin's earlier versions wrote them: labels and ids not escaped, so a quote,
// a backslash or a line feed in a text leaves a file that is not valid JSON. Each file here is
// made the way that writer made it, byte for byte, and readTradeFile must give back exactly the
// trade it held, or refuse the file when its lines can be read in more than one way.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EarlierTradeFile.h"
#include "archive/TradeFile.h"

namespace {

using barterquill::trades::FileReading;
using barterquill::trades::readTradeFile;
using barterquill::trades::Trade;
using barterquill::trades::TradeSide;
using trades_test::earlierFile;
using trades_test::EarlierItem;
using trades_test::EarlierTrade;
using trades_test::LineEnds;

constexpr char kName[] = "TradeDate_1700000090.json";

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from);
  return text.replace(at, from.size(), to);
}

// One file as a Windows install of an earlier version left it, typed out byte for byte.
const std::string kTypedWindowsFile =
    "[\r\n"
    "\t{\r\n"
    "\t\t\"LocalPlayer\": \"0001000000000001\",\r\n"
    "\t\t\"LocalProducts\": [\"Delta \"Pro\"\", \"C:\\Items\\\"],\r\n"
    "\t\t\"LocalInstances\": [\"11-22\", \"33-44\"],\r\n"
    "\t\t\"LocalCurrencyId\": -1,\r\n"
    "\t\t\"LocalCurrencyAmount\": 0,\r\n"
    "\t\t\"RemotePlayer\": \"Steam|76561198000000002|0\",\r\n"
    "\t\t\"RemoteProducts\": [\"\"],\r\n"
    "\t\t\"RemoteInstances\": [\"\"],\r\n"
    "\t\t\"RemoteCurrencyId\": 13,\r\n"
    "\t\t\"RemoteCurrencyAmount\": 250,\r\n"
    "\t\t\"TradeGuid\": \"00000001-00000002-00000003-00000004\",\r\n"
    "\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",\r\n"
    "\t\t\"TradeStartEpoch\": \"1700000000\",\r\n"
    "\t\t\"TradeEndEpoch\": \"1700000090\"\r\n"
    "\t}\r\n"
    "]\r\n";

EarlierTrade typedTrade() {
  EarlierTrade t;
  t.given = {{"Delta \"Pro\"", 11, 22}, {"C:\\Items\\", 33, 44}};
  t.receivedCurrencyId = 13;
  t.receivedCurrencyAmount = 250;
  return t;
}

EarlierTrade givingOnly(std::vector<EarlierItem> items) {
  EarlierTrade t;
  t.given = std::move(items);
  return t;
}

struct Case {
  std::string what;
  std::string bytes;
  std::optional<EarlierTrade> trade;  // what the file holds; none: it is refused
  bool recovered = true;              // read by its lines rather than as JSON
  std::string refusal;                // the start of the reason for refusing it
};

std::vector<Case> cases() {
  using enum LineEnds;
  std::vector<Case> c;
  const auto recovered = [&](std::string what, const EarlierTrade& t, LineEnds ends) {
    c.push_back({std::move(what), earlierFile(t, ends), t, true, ""});
  };
  const auto refused = [&](std::string what, std::string bytes, std::string reason) {
    c.push_back({std::move(what), std::move(bytes), std::nullopt, false, std::move(reason)});
  };

  c.push_back({"typed Windows file", kTypedWindowsFile, typedTrade(), true, ""});
  recovered("quote and backslash, LF", typedTrade(), kLf);
  recovered("quote and backslash, CR LF", typedTrade(), kWindowsTextMode);
  {
    EarlierTrade t = typedTrade();
    t.received = {{"x\\", 5, 6}, {"\\\"", 7, 8}};  // a backslash before the closing quote
    recovered("backslash before a closing quote", t, kWindowsTextMode);
  }
  recovered("line feed in a label, LF", givingOnly({{"Two\nlines \"q\"", 1, 2}, {"B", 3, 4}}), kLf);
  recovered("line feed in a label, CR LF",
            givingOnly({{"Two\nlines \"q\"", 1, 2}, {"Tab\n\tafter", 3, 4}}), kWindowsTextMode);
  recovered("CR LF in a label, CR LF (stored CR CR LF)",
            givingOnly({{"a\r\nb \"q\"", 1, 2}, {"end CR\r", 3, 4}}), kWindowsTextMode);
  recovered("lone CRs in labels, LF", givingOnly({{"a\rb\"", 1, 2}, {"end CR\r", 3, 4}}), kLf);
  recovered("control characters", givingOnly({{"\x01\tctl\"", 1, 2}, {"\x1b[31m", 3, 4}}),
            kWindowsTextMode);
  recovered("bytes not UTF-8",
            givingOnly({{"caf\xe9 \"x\"", 1, 2}, {"\xff\xfe", 3, 4}, {"\xc3", 5, 6}}), kLf);
  {
    EarlierTrade t;
    t.given = {{"", 9, 9}};  // products [""] with a real instance: one item
    t.received = {{"Q\"", 1, 1}};
    recovered("empty label as the only item", t, kWindowsTextMode);
  }
  recovered("empty labels among others", givingOnly({{"", 1, 2}, {"A\"B", 3, 4}, {"", 5, 6}}), kLf);
  {
    EarlierTrade t = givingOnly({{"Plain", 1, 2}});
    t.localPlayer = "local \"me\"";
    t.remotePlayer = "Steam|\"Q\"|0\\";
    recovered("player ids with a quote and a backslash", t, kWindowsTextMode);
  }
  recovered("one label holding the separator", givingOnly({{"Alpha\", \"Beta", 1, 2}}),
            kWindowsTextMode);
  {
    // The three separators overlap: only the first and the last can both be cuts.
    EarlierTrade t = givingOnly({{"", 1, 2}, {", ", 3, 4}, {"", 5, 6}});
    t.received = {{"Q\"", 7, 8}};
    recovered("overlapping separators, one split", t, kLf);
  }
  {
    EarlierTrade t = givingOnly({{"Max \"id\"", UINT64_MAX, 0}, {"Zero", 0, UINT64_MAX}});
    t.givenCurrencyId = INT32_MIN;
    t.givenCurrencyAmount = INT32_MAX;
    t.startEpoch = 0;
    t.endEpoch = INT64_MAX;
    recovered("extreme numbers", t, kLf);
  }
  c.push_back({"plain labels: valid JSON", earlierFile(givingOnly({{"Alpha", 1, 2}}), kLf),
               givingOnly({{"Alpha", 1, 2}}), false, ""});

  refused("a label holding the separator, with two items",
          earlierFile(givingOnly({{"Al\", \"pha", 1, 2}, {"Beta", 3, 4}}), kWindowsTextMode),
          "ambiguous: as an earlier version wrote it (labels not escaped), its LocalProducts can "
          "be read in more than one way");
  {
    EarlierTrade t;
    t.received = {{"a", 1, 2}, {"b\", \"c", 3, 4}};
    refused("valid JSON, one list element too many", earlierFile(t, kLf),
            "ambiguous: as an earlier version wrote it (labels not escaped), its RemoteProducts "
            "can be read in more than one way");
  }
  const std::string quoted = earlierFile(typedTrade(), kLf);
  refused("valid JSON, one list element too few",
          replacedOnce(earlierFile(givingOnly({{"Alpha", 1, 2}, {"Beta", 3, 4}}), kLf),
                       "[\"1-2\", \"3-4\"]", "[\"1-2\", \"3-4\", \"5-6\"]"),
          "LocalProducts has 2 elements but LocalInstances has 3");
  refused("truncated", quoted.substr(0, quoted.size() / 2), "not valid JSON");
  refused("a bare line feed in a CR LF file",
          earlierFile(givingOnly({{"Delta \"Pro\"", 1, 2}}), kWindowsTextMode) + "\n",
          "not valid JSON");
  refused("a bare line feed in a label of a CR LF file",
          replacedOnce(earlierFile(givingOnly({{"Two\nlines \"q\"", 1, 2}}), kWindowsTextMode),
                       "Two\r\nlines", "Two\nlines"),
          "not valid JSON");
  refused("one CR LF in an LF file", replacedOnce(quoted, "\t{\n", "\t{\r\n"), "not valid JSON");
  refused("no line end after the last line", quoted.substr(0, quoted.size() - 1), "not valid JSON");
  refused("an end time past the signed range",
          replacedOnce(quoted, "\"1700000090\"", "\"9223372036854775808\""), "not valid JSON");
  refused("a number the writer never writes", replacedOnce(quoted, ": 13,", ": 013,"),
          "not valid JSON");
  refused("minus zero, which the writer never writes",
          replacedOnce(quoted, "\"LocalCurrencyId\": -1,", "\"LocalCurrencyId\": -0,"),
          "not valid JSON");
  refused("a currency one past the 32-bit range", replacedOnce(quoted, ": 250,", ": 2147483648,"),
          "not valid JSON");
  refused("a currency one below the 32-bit range",
          replacedOnce(quoted, "\"LocalCurrencyId\": -1,", "\"LocalCurrencyId\": -2147483649,"),
          "not valid JSON");
  refused("a start time past the signed range",
          replacedOnce(quoted, "\"1700000000\"", "\"9223372036854775808\""), "not valid JSON");
  refused("an instance id that is not two numbers", replacedOnce(quoted, "\"11-22\"", "\"11-x\""),
          "not valid JSON");
  refused("a member line of the end not as the writer lays it out",
          replacedOnce(quoted, "\"TradeGuid\": \"", "\"TradeGuid\":\""), "not valid JSON");
  {
    // A text holding a member line could equally be more members: not taken as a text.
    EarlierTrade t = givingOnly({{"A", 1, 2}});
    t.remotePlayer = "x\",\n\t\t\"RemoteProducts\": [\"y";
    t.received = {{"b", 3, 4}};
    refused("a player id holding a member line", earlierFile(t, kLf), "not valid JSON");
  }
  {
    // Refusals that no unescaped label leaves: the file is valid JSON, and no side has more
    // labels than instances (a label holding `", "` gives more, never fewer). They keep their JSON
    // reason, though a player id or a label of the earlier layout could hold the text that makes
    // them (its lines would read as one trade).
    struct Injected {
      const char* what;
      std::string remotePlayer;
      std::string label;
      const char* reason;
    };
    const Injected kInjected[] = {
        {"a member repeated as a number", "\", \"LocalPlayer\": 5, \"x\": \"", "",
         "member \"LocalPlayer\" is not a string"},
        {"a list repeated as text", "\", \"LocalProducts\": \"Alpha\", \"x\": \"", "",
         "member \"LocalProducts\" is not a list"},
        {"instances repeated with a number", "\", \"LocalInstances\": [1], \"x\": \"", "",
         "member \"LocalInstances\" is not a list of strings"},
        {"a currency repeated as text", "\", \"LocalCurrencyId\": \"13\", \"x\": \"", "",
         "member \"LocalCurrencyId\" is not a whole number"},
        {"an amount past 32 bits", "\", \"LocalCurrencyAmount\": 2147483648, \"x\": \"", "",
         "member \"LocalCurrencyAmount\" is not a 32-bit whole number"},
        {"instances repeated, one more than labels",
         "\", \"LocalInstances\": [\"1-2\", \"3-4\"], \"x\": \"", "",
         "LocalProducts has 1 elements but LocalInstances has 2"},
        {"a list element that is a number", "Steam|76561198000000002|0", "x\", 5, \"y",
         "member \"RemoteProducts\" is not a list of strings"},
        {"a list element that is a list", "Steam|76561198000000002|0", "x\", [\"y\"], \"z",
         "member \"RemoteProducts\" is not a list of strings"},
    };
    for (const Injected& i : kInjected) {
      EarlierTrade t = givingOnly({{"Alpha", 1, 2}});
      t.remotePlayer = i.remotePlayer;
      if (!i.label.empty()) t.received = {{i.label, 3, 4}};
      refused(std::string("valid JSON, refused as such: ") + i.what, earlierFile(t, kLf), i.reason);
    }
  }
  {
    // A later version adding a trade of the same second to an earlier version's file.
    std::string twoObjects = quoted.substr(0, quoted.size() - 4) + ",\n";
    const std::string second = earlierFile(givingOnly({{"Later", 5, 6}}), kLf);
    twoObjects += second.substr(2);
    refused("an earlier trade followed by a later one", twoObjects, "not valid JSON");
  }
  return c;
}

std::vector<std::string> labelsOf(const TradeSide& side) {
  std::vector<std::string> labels;
  for (const auto& item : side.items) labels.push_back(item.label);
  return labels;
}

std::vector<std::string> idsOf(const TradeSide& side) {
  std::vector<std::string> ids;
  for (const auto& item : side.items) ids.push_back(item.instanceId);
  return ids;
}

std::vector<std::string> labelsOf(const std::vector<EarlierItem>& items) {
  std::vector<std::string> labels;
  for (const auto& item : items) labels.push_back(item.label);
  return labels;
}

std::vector<std::string> idsOf(const std::vector<EarlierItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) {
    ids.push_back(std::to_string(item.first) + "-" + std::to_string(item.second));
  }
  return ids;
}

void expectTrade(const Trade& got, const EarlierTrade& want) {
  EXPECT_EQ(got.localPlayer, want.localPlayer);
  EXPECT_EQ(got.partner, want.remotePlayer);
  EXPECT_EQ(labelsOf(got.given), labelsOf(want.given));
  EXPECT_EQ(idsOf(got.given), idsOf(want.given));
  EXPECT_EQ(got.given.currency.id, want.givenCurrencyId);
  EXPECT_EQ(got.given.currency.amount, want.givenCurrencyAmount);
  EXPECT_EQ(labelsOf(got.received), labelsOf(want.received));
  EXPECT_EQ(idsOf(got.received), idsOf(want.received));
  EXPECT_EQ(got.received.currency.id, want.receivedCurrencyId);
  EXPECT_EQ(got.received.currency.amount, want.receivedCurrencyAmount);
  EXPECT_EQ(got.guid, want.guid);
  EXPECT_EQ(got.guidFormat, want.guidFormat);
  EXPECT_EQ(got.startEpoch, want.startEpoch);
  EXPECT_EQ(got.endEpoch, want.endEpoch);
}

// One row; its ASSERTs end the row, not the table.
void checkCase(const Case& c) {
  const FileReading reading = readTradeFile(kName, c.bytes);
  if (!c.trade) {
    EXPECT_FALSE(reading.ok());
    EXPECT_EQ(reading.refusal().substr(0, c.refusal.size()), c.refusal) << reading.refusal();
    return;
  }
  ASSERT_TRUE(reading.ok()) << reading.refusal();
  EXPECT_EQ(reading->recovered, c.recovered);
  ASSERT_EQ(reading->trades.size(), 1u);
  expectTrade(reading->trades.front(), *c.trade);
}

TEST(EarlierVersionFile, ReadByItsLinesWhereTheyGiveOneTrade) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    checkCase(c);
  }
}

TEST(EarlierVersionFile, TypedFileIsWhatTheWriterMakes) {
  // The fixtures' writer and the typed file agree, so the table's files are the writer's.
  EXPECT_EQ(earlierFile(typedTrade(), LineEnds::kWindowsTextMode), kTypedWindowsFile);
}

}  // namespace
