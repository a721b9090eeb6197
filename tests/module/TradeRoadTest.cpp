// Following a trade from the trade screen to the trade file, one event at a time.
#include <array>

#include "PluginTest.h"
#include "TradeFiles.h"

namespace {

using testsupport::PluginTest;
using testsupport::tradeFileName;
namespace events = testsupport::events;
using testsupport::lines::kInvalidGuid;
using testsupport::lines::kInvalidWrapper;

// The largest value 64 bits hold, 20 decimal digits long, so an id cut to 32 bits or printed as
// signed shows up in the file.
constexpr std::uint64_t kMax64 = 18446744073709551615u;

// Compares the four parts in order. The casts make each comparison one of 32 unsigned bits, so a
// part with its top bit set, such as 0x80000000, matches whether or not the wrapper's fields are
// signed.
bool sameGuid(const GUIDWrapper& guid, std::array<std::uint32_t, 4> parts) {
  return static_cast<std::uint32_t>(guid.A) == parts[0] &&
         static_cast<std::uint32_t>(guid.B) == parts[1] &&
         static_cast<std::uint32_t>(guid.C) == parts[2] &&
         static_cast<std::uint32_t>(guid.D) == parts[3];
}

// The state in which no trade is watched, expected of a new plugin, after a cancel, after a
// completed trade and after a completion without a GUID. A field added to the record needs its
// reset value here too.
void expectResetRecord(const Barterquill& plugin) {
  const TradeRecord& r = plugin.watchedRecord();
  EXPECT_FALSE(plugin.isTradeInProgress());
  EXPECT_EQ(r.RemotePlayer.memoryAddress, 0u);
  EXPECT_EQ(r.LocalProducts, "");
  EXPECT_EQ(r.LocalInstances, "");
  // No currency is id -1 with amount 0, so an id of 0 stays distinct from none.
  EXPECT_EQ(r.LocalCurrencyId, -1);
  EXPECT_EQ(r.LocalCurrencyAmount, 0);
  EXPECT_EQ(r.RemoteProducts, "");
  EXPECT_EQ(r.RemoteInstances, "");
  EXPECT_EQ(r.RemoteCurrencyId, -1);
  EXPECT_EQ(r.RemoteCurrencyAmount, 0);
  // The zero GUID matters beyond tidiness: a completion that finds it writes no file, which keeps
  // a cancelled or already written trade from being logged afterwards.
  EXPECT_TRUE(sameGuid(r.TradeGuid, {0, 0, 0, 0}));
  EXPECT_EQ(r.TradeGuidFormat, EGuidFormats::Digits);
  EXPECT_EQ(r.TradeStartEpoch, 0u);
  EXPECT_EQ(r.TradeEndEpoch, 0u);
}

class TradeRoadTest : public PluginTest {
 protected:
  // Watches `trade` from the name request, stores its GUID, and completes it.
  nlohmann::json completeTrade(const simhost::Trade& trade) {
    // The order counts: the name request starts the watch and its start time, the update stores
    // the GUID, and only then can the completion write. Without the update the completion ends in
    // the invalid GUID line and no file.
    const std::uintptr_t lobby = open(trade);
    fire(events::kAccept, lobby);
    fire(events::kProductUpdate, lobby);
    fire(events::kVerify, lobby);
    // The file is named after the second of completion, so the clock must still stand at
    // kRunningTime when this runs.
    const auto path = dataFolder_ / tradeFileName(testsupport::kRunningTime);
    // A fatal ASSERT may only stand in a function returning void, so a missing file is noted here
    // and the helper carries on.
    EXPECT_TRUE(std::filesystem::exists(path)) << "console: " << world().console().back();
    nlohmann::json file = testsupport::parseTradeFile(path);
    // Trades completed in the same second share a file, so a second object here means an earlier
    // trade on the same host was written too.
    EXPECT_EQ(file.size(), 1u);
    return file.empty() ? nlohmann::json() : file[0];
  }
};

TEST_F(TradeRoadTest, NewPluginHoldsAResetRecord) { expectResetRecord(load()); }

TEST_F(TradeRoadTest, SecondNameRequestChangesNothing) {
  Barterquill& plugin = load();
  const std::uintptr_t lobby = open(testsupport::exampleTrade());
  fire(events::kAccept, lobby);
  // Half a minute passes so that a restarted watch would show kRunningTime + 30 as its start. With
  // the clock unmoved both starts would be equal and prove nothing.
  testsupport::setClock(testsupport::kRunningTime + 30);
  fire(events::kAccept, lobby);
  EXPECT_CONSOLE("(TradeAccept) Monitoring trade with player \"remote-idstring-text\"!");
  EXPECT_TRUE(plugin.isTradeInProgress());
  EXPECT_EQ(plugin.watchedRecord().TradeStartEpoch,
            static_cast<std::uint64_t>(testsupport::kRunningTime));
}

TEST_F(TradeRoadTest, PartnerWithoutIdTextIsLoggedWithEmptyQuotes) {
  load();
  simhost::Trade trade = testsupport::exampleTrade();
  trade.partner = {};
  fire(events::kAccept, open(trade));
  EXPECT_CONSOLE("(TradeAccept) Monitoring trade with player \"\"!");
}

TEST_F(TradeRoadTest, EveryUpdateEventStoresTheGuidWatchedOrNot) {
  for (const std::string& update :
       {events::kProductUpdate, events::kCurrencyUpdate, events::kQuantity}) {
    for (const bool watching : {false, true}) {
      SCOPED_TRACE(update + (watching ? " while watching" : " while idle"));
      Barterquill& plugin = load();
      simhost::Trade trade = testsupport::exampleTrade();
      // Two parts have their top bit set and one is zero: the GUID must arrive bit for bit, and a
      // zero part must not make it count as missing.
      trade.guid = {0xDEADBEEF, 7, 0, 0x80000000};
      const std::uintptr_t lobby = open(trade);
      if (watching) fire(events::kAccept, lobby);
      fire(update, lobby);
      EXPECT_TRUE(sameGuid(plugin.watchedRecord().TradeGuid, trade.guid));
      // An update only stores the GUID; it neither starts a watch nor ends one.
      EXPECT_EQ(plugin.isTradeInProgress(), watching);
      unload();
    }
  }
}

TEST_F(TradeRoadTest, UpdateWithoutAUsableCallerOrTradeKeepsTheGuid) {
  Barterquill& plugin = load();
  const std::uintptr_t lobby = open(testsupport::exampleTrade());
  // A good update first, so there is a GUID, 1-2-3-4, that the two unusable ones could wrongly
  // overwrite.
  fire(events::kProductUpdate, lobby);
  // Recording starts after the good update, whose own reads of the trade would otherwise be in the
  // list.
  world().recordCalls(true);
  fire(events::kProductUpdate, 0);  // caller tests false
  // On the game's side a caller that is no object has no memory to read a trade from.
  for (const std::string& call : world().calls()) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(call.rfind("TradeWrapper::", 0), std::string::npos) << call;
  }
  fire(events::kCurrencyUpdate, world().addActor());  // caller is no trade
  EXPECT_TRUE(sameGuid(plugin.watchedRecord().TradeGuid, {1, 2, 3, 4}));
  EXPECT_CONSOLE();
}

TEST_F(TradeRoadTest, CancelEventsDiscardTheTradeWatchedOrNot) {
  for (const std::string& cancel : {events::kProfileRemoved, events::kPlayerError}) {
    for (const bool watching : {false, true}) {
      SCOPED_TRACE(cancel + (watching ? " while watching" : " while idle"));
      // The console count and the missing data folder below are absolute, so each case needs a
      // host with no traces of the one before.
      freshHost();
      Barterquill& plugin = load();
      const std::uintptr_t lobby = open(testsupport::exampleTrade());
      if (watching) fire(events::kAccept, lobby);
      // Stores a GUID even in the idle case, so the cancel has something to clear there as well.
      fire(events::kProductUpdate, lobby);
      fire(cancel, lobby);
      expectResetRecord(plugin);
      EXPECT_EQ(world().console().size(), watching ? 1u : 0u) << "cancelling logs nothing";
      // A cancelled trade leaves nothing behind, even when the game then sends it.
      fire(events::kVerify, lobby);
      EXPECT_EQ(world().console().back(), kInvalidGuid);
      EXPECT_FALSE(std::filesystem::exists(dataFolder_));
      unload();
    }
  }
}

TEST_F(TradeRoadTest, GuidStoredWhileIdleCarriesIntoTheNextTrade) {
  load();
  simhost::Trade earlier = testsupport::exampleTrade();
  earlier.guid = {9, 9, 9, 9};
  // Stores 9-9-9-9 without a watch. The name request of the next trade does not clear it, so it is
  // still in the record at completion.
  fire(events::kQuantity, open(earlier));
  simhost::Trade later = testsupport::exampleTrade();
  later.guid = {0, 0, 0, 0};  // the game never updates this one's offer
  const std::uintptr_t lobby = open(later);
  fire(events::kAccept, lobby);
  fire(events::kVerify, lobby);
  const nlohmann::json file =
      testsupport::parseTradeFile(dataFolder_ / tradeFileName(testsupport::kRunningTime));
  EXPECT_EQ(file[0]["TradeGuid"], "00000009-00000009-00000009-00000009");
}

TEST_F(TradeRoadTest, CompletionWithNoOpenTradeChangesNothing) {
  Barterquill& plugin = load();
  const std::uintptr_t lobby = open(testsupport::exampleTrade());
  fire(events::kAccept, lobby);
  fire(events::kProductUpdate, lobby);
  // With no open trade the completion logs its line and leaves the record whole, unlike a
  // completion without a GUID, which resets it.
  world().setOpenTrade(0);
  fire(events::kVerify, lobby);
  EXPECT_EQ(world().console().back(), kInvalidWrapper);
  EXPECT_TRUE(plugin.isTradeInProgress());
  EXPECT_TRUE(sameGuid(plugin.watchedRecord().TradeGuid, {1, 2, 3, 4}));
  EXPECT_EQ(plugin.watchedRecord().TradeStartEpoch,
            static_cast<std::uint64_t>(testsupport::kRunningTime));
  EXPECT_FALSE(std::filesystem::exists(dataFolder_));
  // Still watching the old trade: a new name request starts nothing.
  fire(events::kAccept, open(testsupport::exampleTrade()));
  // The two lines are the first name request's and the failed completion's; a third would mean
  // that the new request had started a watch.
  EXPECT_EQ(world().console().size(), 2u);
}

TEST_F(TradeRoadTest, CompletionWritesTheTradeAndResetsTheRecord) {
  Barterquill& plugin = load();
  const nlohmann::json trade = completeTrade(testsupport::exampleTrade());
  EXPECT_EQ(trade["RemotePlayer"], "remote-id-text");
  EXPECT_EQ(trade["LocalPlayer"], "local-id-text");
  EXPECT_EQ(trade["TradeGuidFormat"], "EGuidFormats::UniqueObjectGuid");
  expectResetRecord(plugin);
}

struct ItemsCase {
  const char* name;
  std::vector<simhost::Product> sending;
  std::vector<simhost::Product> receiving;
  // Each is a JSON array. A side without items is written as a list holding one empty text, so
  // {""} stands for nothing, not for an empty array.
  nlohmann::json localProducts, localInstances, remoteProducts, remoteInstances;
};

TEST_F(TradeRoadTest, ItemsGoIntoTheFileInArrayOrder) {
  const simhost::Product invalid{false, "Ghost", 5, 6};
  // Its label and its id must both be left out: A 1-2, Ghost 5-6, B 3-4 gives "A", "B" and "1-2",
  // "3-4". Dropping only one of them would pair later labels with the wrong ids.
  const std::vector<ItemsCase> cases = {
      {"no items", {}, {}, {""}, {""}, {""}, {""}},
      {"invalid products skipped",
       {{true, "A", 1, 2}, invalid, {true, "B", 3, 4}},
       {invalid},
       {"A", "B"},
       {"1-2", "3-4"},
       {""},
       {""}},
      {"three on the receiving side",
       {},
       {{true, "X", 1, 1}, {true, "Y", 2, 2}, {true, "Z", 3, 3}},
       {""},
       {""},
       {"X", "Y", "Z"},
       {"1-1", "2-2", "3-3"}},
      {"extreme instance ids",
       {{true, "Zero", 0, kMax64}, {true, "Max", kMax64, kMax64}},
       {},
       {"Zero", "Max"},
       {"0-18446744073709551615", "18446744073709551615-18446744073709551615"},
       {""},
       {""}},
      // An unnamed only item looks like no item in the products list; its id still shows.
      {"empty label", {{true, "", 7, 8}}, {}, {""}, {"7-8"}, {""}, {""}},
      {"only item with a one-letter label", {}, {{true, "Q", 0, 0}}, {""}, {""}, {"Q"}, {"0-0"}},
      {"label with comma and quote",
       {{true, "a, \"b\"", 1, 0}},
       {},
       {"a, \"b\""},
       {"1-0"},
       {""},
       {""}},
  };
  for (const ItemsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases complete in the same second and so use the same file name. On a kept host the
    // trade would be added after the earlier one, and file[0] would be the wrong trade.
    freshHost();
    load();
    simhost::Trade trade = testsupport::exampleTrade();
    trade.sending = c.sending;
    trade.receiving = c.receiving;
    const nlohmann::json written = completeTrade(trade);
    EXPECT_EQ(written["LocalProducts"], c.localProducts);
    EXPECT_EQ(written["LocalInstances"], c.localInstances);
    EXPECT_EQ(written["RemoteProducts"], c.remoteProducts);
    EXPECT_EQ(written["RemoteInstances"], c.remoteInstances);
    unload();
  }
}

struct CurrencyCase {
  const char* name;
  std::vector<simhost::Currency> sending;
  std::vector<simhost::Currency> receiving;
  // A side without currency expects -1 and 0. Later entries are neither written nor added up: {4,
  // -20}, {5, 30} gives id 4 with -20, not 10, and the sign is kept.
  std::array<int, 4> written;  // local id and amount, remote id and amount
};

TEST_F(TradeRoadTest, OnlyTheFirstCurrencyOfASideCounts) {
  const CurrencyCase cases[] = {
      {"several given", {{4, -20}, {5, 30}}, {}, {4, -20, -1, 0}},
      {"several received", {}, {{6, 70}, {7, -80}}, {-1, 0, 6, 70}},
      {"several on both sides", {{4, 20}, {5, 30}, {9, 90}}, {{6, 70}, {7, 80}}, {4, 20, 6, 70}},
      {"one on each side", {{1, 2}}, {{3, 4}}, {1, 2, 3, 4}},
  };
  for (const CurrencyCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshHost();
    load();
    simhost::Trade trade = testsupport::exampleTrade();
    trade.sendingCurrency = c.sending;
    trade.receivingCurrency = c.receiving;
    const nlohmann::json written = completeTrade(trade);
    EXPECT_EQ(written["LocalCurrencyId"], c.written[0]);
    EXPECT_EQ(written["LocalCurrencyAmount"], c.written[1]);
    EXPECT_EQ(written["RemoteCurrencyId"], c.written[2]);
    EXPECT_EQ(written["RemoteCurrencyAmount"], c.written[3]);
    unload();
  }
}

TEST_F(TradeRoadTest, CompletionWithoutNameRequestHasNoStartTime) {
  Barterquill& plugin = load();
  const std::uintptr_t lobby = open(testsupport::exampleTrade());
  // The update alone stores the GUID, which is enough for a file. The start time comes from the
  // name request, so it stays 0.
  fire(events::kProductUpdate, lobby);
  fire(events::kVerify, lobby);
  const nlohmann::json file =
      testsupport::parseTradeFile(dataFolder_ / tradeFileName(testsupport::kRunningTime));
  EXPECT_EQ(file[0]["TradeStartEpoch"], "0");
  EXPECT_EQ(file[0]["TradeEndEpoch"], std::to_string(testsupport::kRunningTime));
  expectResetRecord(plugin);
}

TEST_F(TradeRoadTest, TradeWithoutGuidGivesOnlyAWarning) {
  Barterquill& plugin = load();
  // Without the host's data folder, any attempt to prepare the plugin's folder would end in a
  // different console line, so this also shows that the GUID is tested first.
  std::filesystem::remove_all(hostFolder_ / "data");
  const std::uintptr_t lobby = open(testsupport::exampleTrade());
  fire(events::kAccept, lobby);
  fire(events::kVerify, lobby);
  EXPECT_EQ(world().console().back(), kInvalidGuid);
  EXPECT_FALSE(std::filesystem::exists(hostFolder_ / "data")) << "no folder is made for it";
  expectResetRecord(plugin);
}

TEST_F(TradeRoadTest, OneNonzeroGuidPartIsEnoughForAFile) {
  struct GuidCase {
    std::array<std::uint32_t, 4> guid;
    const char* text;
  };
  // One nonzero part in each position, so a test of fewer than all four would refuse at least one
  // case. Parts are written as eight uppercase hex digits: 0x10000 becomes 00010000.
  const GuidCase cases[] = {
      {{1, 0, 0, 0}, "00000001-00000000-00000000-00000000"},
      {{0, 0x80000000u, 0, 0}, "00000000-80000000-00000000-00000000"},
      {{0, 0, 0x10000u, 0}, "00000000-00000000-00010000-00000000"},
      {{0, 0, 0, 0xFFFFFFFFu}, "00000000-00000000-00000000-FFFFFFFF"},
  };
  for (const GuidCase& c : cases) {
    SCOPED_TRACE(c.text);
    freshHost();
    load();
    simhost::Trade trade = testsupport::exampleTrade();
    trade.guid = c.guid;
    EXPECT_EQ(completeTrade(trade)["TradeGuid"], c.text);
    unload();
  }
}

TEST_F(TradeRoadTest, SecondCompletionRightAfterTheFirstWritesNothing) {
  load();
  completeTrade(testsupport::exampleTrade());
  // The same trade is still open, but the first completion reset the GUID and no update has stored
  // it again. Were it written, the shared file would hold two objects.
  fire(events::kVerify, world().openTrade());
  EXPECT_EQ(world().console().back(), kInvalidGuid);
  EXPECT_EQ(
      testsupport::parseTradeFile(dataFolder_ / tradeFileName(testsupport::kRunningTime)).size(),
      1u);
}

}  // namespace
