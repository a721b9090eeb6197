// The module's boundary and the plugin's start and stop, as the host drives them.
#include <cstring>

#include "PluginTest.h"
#include "TradeFiles.h"

namespace {

using testsupport::PluginTest;
namespace events = testsupport::events;
using testsupport::lines::kClockBefore1970;
using testsupport::lines::kRefusal;

// Builds the call lines expected of the host in the order of events::kAll, so comparing with them
// checks order and number as well as names.
std::vector<std::string> hookCallsFor(const char* verb) {
  std::vector<std::string> calls;
  for (const std::string& event : events::kAll) calls.push_back(std::string(verb) + " " + event);
  return calls;
}

// Reads a value at a fixed byte offset, so a test sees the layout a host would, whatever the
// fields are called. The copy avoids alignment and aliasing trouble; T must be trivially copyable.
template <typename T>
T slot(const void* record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
  return value;
}

using SharedPlugin = std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>;

// The slots are read 8 bytes apart, so this holds for 64-bit pointers. The last two must be the
// very functions the module hands out.
TEST_F(PluginTest, DescriptorSlotsHoldTheModulesIdentity) {
  const void* record = &module().exports();
  EXPECT_EQ(slot<std::uint64_t>(record, 0), 95u);
  EXPECT_NE(std::strstr(slot<const char*>(record, 8), "Barterquill"), nullptr);
  EXPECT_STREQ(slot<const char*>(record, 16), "Barterquill");
  EXPECT_STREQ(slot<const char*>(record, 24), "Quorvane's Barter Quill");
  EXPECT_STREQ(slot<const char*>(record, 32), BARTERQUILL_PROJECT_VERSION);
  EXPECT_EQ(slot<std::uint64_t>(record, 40), 1u);
  EXPECT_EQ(slot<void*>(record, 48), reinterpret_cast<void*>(module().getPlugin()));
  EXPECT_EQ(slot<void*>(record, 56), reinterpret_cast<void*>(module().deleteMe()));
}

TEST_F(PluginTest, GetPluginKeepsOneObjectUntilDeleteMe) {
  module().deleteMe()();  // before any getPlugin: nothing to do
  const std::uintptr_t first = module().getPlugin()();
  // The integer returned is the address of a shared pointer, not of the plugin. That pointer
  // outlives the object, which is why it can still be read after deleteMe.
  auto* instance = reinterpret_cast<SharedPlugin*>(first);
  BakkesMod::Plugin::BakkesModPlugin* object = instance->get();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(module().getPlugin()(), first);
  EXPECT_EQ(instance->get(), object);
  // The module is the only owner, so emptying its pointer destroys the plugin.
  EXPECT_EQ(instance->use_count(), 1);

  module().deleteMe()();
  EXPECT_EQ(instance->get(), nullptr);
  module().deleteMe()();
  EXPECT_EQ(instance->get(), nullptr);
  EXPECT_NO_LIVE_HANDLES();
}

// Unloads in the middle of a trade, so that any state surviving outside the object would show in
// the second one. `first` must not be used once unload has run.
TEST_F(PluginTest, GetPluginAfterDeleteMeMakesAFreshObject) {
  Barterquill& first = load();
  fire(events::kAccept, open(testsupport::exampleTrade()));
  EXPECT_TRUE(first.isTradeInProgress());
  unload();

  Barterquill& second = load();
  EXPECT_FALSE(second.isTradeInProgress());
  EXPECT_EQ(second.watchedRecord().TradeStartEpoch, 0u);
  EXPECT_EQ(second.watchedRecord().LocalCurrencyId, -1);
}

// One run of the clock through load, accept and completion. A case that starts but has no epochs
// expects the trade to be refused at completion.
struct ClockCase {
  const char* name;
  std::int64_t loadAt;
  std::int64_t acceptAt;  // the name request and the offer update
  std::int64_t endAt;     // the completion
  bool starts;
  // The written trade's epochs; none for a trade the plugin refuses to write.
  const char* startEpoch = nullptr;
  const char* endEpoch = nullptr;
};

// The plugin starts only before the shutdown time, and a plugin once started keeps working
// and stops cleanly whatever the clock does. A trade is written only when its file's name and
// its times can agree: never with a time before 1970.
TEST_F(PluginTest, StartsOnlyBeforeTheShutdownTimeAndRunsOnWhateverTheClock) {
  using testsupport::kRunningTime;
  using testsupport::kShutdownTime;
  constexpr std::int64_t kLongAgo = -86400LL * 365 * 30;
  // The epochs follow from the times: the shutdown time is 1701860766, so one second before gives
  // 1701860765 and 60 seconds after gives 1701860826. An end before the start is still written, as
  // the last case shows with 1700000000 and 0, whereas a negative time at either the accept or the
  // completion stops the write.
  const ClockCase cases[] = {
      {"the last second before the shutdown time", kShutdownTime - 1, kShutdownTime - 1,
       kShutdownTime - 1, true, "1701860765", "1701860765"},
      {"the shutdown time itself", kShutdownTime, kShutdownTime, kShutdownTime, false},
      {"past the shutdown time", kShutdownTime + 1, kShutdownTime + 1, kShutdownTime + 1, false},
      {"the epoch", 0, 0, 0, true, "0", "0"},
      {"before 1970: negative, past any time as unsigned", -1, -1, -1, false},
      {"long before 1970", kLongAgo, kLongAgo, kLongAgo, false},
      {"shutdown time passed while running", kShutdownTime - 1, kShutdownTime + 60,
       kShutdownTime + 60, true, "1701860826", "1701860826"},
      {"clock set back before 1970 while running", kRunningTime, -1, -1, true},
      {"clock set back before 1970 for the completion", kRunningTime, kRunningTime, -1, true},
      {"clock long before 1970 for the completion", kRunningTime, kRunningTime, kLongAgo, true},
      {"clock before 1970 for the name request only", kRunningTime, -1, kRunningTime, true},
      {"clock back to the epoch for the completion", kRunningTime, kRunningTime, 0, true,
       "1700000000", "0"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshHost();
    // Must come before load, which decides by the clock whether the plugin starts.
    testsupport::setClock(c.loadAt);
    Barterquill& plugin = load();
    if (c.starts) {
      EXPECT_CONSOLE();
      EXPECT_EQ(world().hookCalls(), hookCallsFor("hook"));
      EXPECT_EQ(plugin.dataFolderPath(), dataFolder_);
    } else {
      EXPECT_CONSOLE(kRefusal);
      EXPECT_TRUE(world().hookCalls().empty());
      EXPECT_TRUE(plugin.dataFolderPath().empty());
    }

    // The events are fired at a refused plugin too; with nothing hooked, its console must still
    // hold just the refusal.
    testsupport::setClock(c.acceptAt);
    const std::uintptr_t lobby = open(testsupport::exampleTrade());
    fire(events::kAccept, lobby);
    fire(events::kProductUpdate, lobby);
    testsupport::setClock(c.endAt);
    fire(events::kVerify, lobby);
    if (c.starts && c.endEpoch) {
      ASSERT_EQ(world().console().size(), 2u);
      // The file is named after the completion time, not the start.
      EXPECT_EQ(world().console()[1],
                "(LogTrade) Logged to file: " + testsupport::tradeFileName(c.endAt));
      EXPECT_EQ(testsupport::filesIn(dataFolder_),
                std::vector<std::string>{testsupport::tradeFileName(c.endAt)});
      const nlohmann::json trades =
          testsupport::parseTradeFile(dataFolder_ / testsupport::tradeFileName(c.endAt));
      ASSERT_EQ(trades.size(), 1u);
      EXPECT_EQ(trades[0]["TradeStartEpoch"], c.startEpoch);
      EXPECT_EQ(trades[0]["TradeEndEpoch"], c.endEpoch);
    } else if (c.starts) {
      ASSERT_EQ(world().console().size(), 2u);
      EXPECT_EQ(world().console()[1], kClockBefore1970);
      EXPECT_FALSE(std::filesystem::exists(dataFolder_)) << "nothing is written for it";
    } else {
      EXPECT_CONSOLE(kRefusal);
      EXPECT_FALSE(std::filesystem::exists(dataFolder_)) << "a refused plugin writes nothing";
    }
    // Holds for every case, whether the trade was written, refused or never seen: the record ends
    // up reset.
    EXPECT_FALSE(plugin.isTradeInProgress());
    EXPECT_EQ(plugin.watchedRecord().TradeStartEpoch, 0u);
    EXPECT_ONLY_THE_RECORDS_HANDLE();

    // Counted just before unloading, so that even one host call made by a refused plugin's stop is
    // noticed.
    const long callsBeforeUnload = world().callCount();
    unload();
    if (c.starts) {
      // Exactly the hooks that were made are removed, even past the shutdown time.
      std::vector<std::string> expected = hookCallsFor("hook");
      for (const std::string& call : hookCallsFor("unhook")) expected.push_back(call);
      EXPECT_EQ(world().hookCalls(), expected);
    } else {
      EXPECT_EQ(world().callCount(), callsBeforeUnload) << "a refused plugin calls nothing";
    }
    EXPECT_TRUE(world().hookedEvents().empty());
    EXPECT_NO_LIVE_HANDLES();
  }
}

// The path is only worked out at load; neither the host folder nor the data folder may be created
// by it.
TEST_F(PluginTest, DataFolderFollowsTheHostFolderWhetherOrNotItExists) {
  const std::filesystem::path elsewhere = hostFolder_ / "not" / "there";
  world().setHostFolder(elsewhere);
  EXPECT_EQ(load().dataFolderPath(), elsewhere / "data" / "Barterquill");
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

// A failure ends the start but does not undo the hooks already made: if the fourth fails, three
// remain until unload removes them. A failure while asking for the path comes before the first
// hook, so none remain.
TEST_F(PluginTest, HostFailureDuringStartIsLoggedAndNothingIsLeftHooked) {
  struct FailureCase {
    const char* operation;
    int nth;
    int hooksLeft;  // registered before the failure, so to be removed at stop
  };
  const FailureCase cases[] = {
      {"GameWrapper::GetBakkesModPath", 1, 0},
      {"GameWrapper::HookEventWithCaller", 1, 0},
      {"GameWrapper::HookEventWithCaller", 4, 3},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " #" << c.nth);
    freshHost();
    world().failCall(c.operation, c.nth);
    load();
    EXPECT_CONSOLE("(onLoad) Error: simulated failure in " + std::string(c.operation));
    EXPECT_EQ(static_cast<int>(world().hookedEvents().size()), c.hooksLeft);
    unload();
    EXPECT_TRUE(world().hookedEvents().empty());
  }
}

TEST_F(PluginTest, AFailedUnhookDoesNotKeepTheOthersHooked) {
  load();
  world().failCall("GameWrapper::UnhookEvent", 2);
  unload();
  EXPECT_CONSOLE("(onUnload) Error: simulated failure in GameWrapper::UnhookEvent");
  // The event whose unhook failed, the second in order, is the only one left, which shows that
  // unloading went on to those after it.
  EXPECT_EQ(world().hookedEvents(), std::vector<std::string>{events::kProfileRemoved});
}

}  // namespace
