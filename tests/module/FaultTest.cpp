// What the host sees when any one of its own calls fails during a trade's road: every call
// made to fail in turn, and what must hold whichever it was.
#include <algorithm>
#include <fstream>

#include "PluginTest.h"
#include "TradeFiles.h"
#include "TradeModel.h"

namespace {

namespace fs = std::filesystem;
namespace events = testsupport::events;
using testsupport::kRunningTime;
using testsupport::tradeFileName;

const std::string kMonitoring =
    "(TradeAccept) Monitoring trade with player \"remote-idstring-text\"!";
const std::string kLogged = "(LogTrade) Logged to file: " + tradeFileName(kRunningTime);
// A trade file of an earlier second, which no later trade may touch.
const std::string kEarlierFile = tradeFileName(kRunningTime - 60);
const std::string kEarlierBytes = "[\n\t{\n\t\t\"LocalPlayer\": \"earlier\"\n\t}\n]\n";

bool partOfTheRecordIsSet(const Barterquill& plugin) {
  const TradeRecord& r = plugin.watchedRecord();
  return r.RemotePlayer.memoryAddress != 0 || !r.LocalProducts.empty() ||
         !r.LocalInstances.empty() || !r.RemoteProducts.empty() || !r.RemoteInstances.empty() ||
         r.LocalCurrencyId != -1 || r.RemoteCurrencyId != -1 || r.TradeEndEpoch != 0 ||
         r.TradeGuidFormat != EGuidFormats::Digits;
}

bool guidIsSet(const Barterquill& plugin) {
  const GUIDWrapper& g = plugin.watchedRecord().TradeGuid;
  return g.A != 0 || g.B != 0 || g.C != 0 || g.D != 0;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::vector<std::string> since(const std::vector<std::string>& list, std::size_t first) {
  return {list.begin() + static_cast<long>(first), list.end()};
}

// The lines that report a simulated host failure.
std::vector<std::string> failureLines(const std::vector<std::string>& console) {
  std::vector<std::string> found;
  for (const std::string& line : console) {
    if (line.find(") Error: simulated failure in ") != std::string::npos) found.push_back(line);
  }
  return found;
}

class FaultTest : public testsupport::PluginTest {};

struct RoadCase {
  const char* name;
  bool tradeOpen;  // false: the game sends with no trade open
};

// Each host call of a trade's road, from onLoad to onUnload, made to fail in turn. A countdown
// cannot say what each call's failure must lead to without writing the plugin again, so it
// checks what must hold whichever call failed:
// - no exception reaches the host;
// - at most one line reports the failure, and it names the failed operation;
// - the trade file, if there is one, holds exactly the trade; it is there only with its
//   confirmation line (or when that very line failed), and a trade not written is reported;
//   no partial file is left, and the file of an earlier second is unchanged;
// - between events the record holds no trade data; once the completion has asked for the
//   partner, the record is reset and tradeInProgress false;
// - no handle but the record's while loaded, none after; the hooks made are in the plugin's
//   order, and after unloading only one whose unhook failed is left.
TEST_F(FaultTest, EveryHostCallOfATradeRoadFailingInTurn) {
  const RoadCase roads[] = {{"completed trade", true}, {"completion with no open trade", false}};
  for (const RoadCase& road : roads) {
    SCOPED_TRACE(road.name);
    // A run without faults: what the road logs, and how many host calls it makes.
    freshHost();
    world().recordCalls(true);
    load();
    const std::uintptr_t cleanLobby = open(testsupport::exampleTrade());
    if (!road.tradeOpen) world().setOpenTrade(0);
    fire(events::kAccept, cleanLobby);
    fire(events::kProductUpdate, cleanLobby);
    fire(events::kVerify, cleanLobby);
    ASSERT_EQ(world().console(),
              (std::vector<std::string>{
                  kMonitoring, road.tradeOpen ? kLogged : testsupport::lines::kInvalidWrapper}));
    const std::vector<std::string> cleanConsole = world().console();
    unload();
    const std::vector<std::string> roadCalls = world().calls();
    ASSERT_GT(roadCalls.size(), 20u);

    for (std::size_t n = 1; n <= roadCalls.size(); ++n) {
      const std::string& operation = roadCalls[n - 1];
      SCOPED_TRACE(testing::Message() << "call " << n << ": " << operation);
      freshHost();
      fs::create_directories(dataFolder_);
      std::ofstream(dataFolder_ / kEarlierFile, std::ios::binary) << kEarlierBytes;
      world().recordCalls(true);
      world().failAtCall(static_cast<long>(n));

      // The handler the fault fired in, which its line must name.
      std::string failedIn;
      auto noteFault = [&](const char* handler) {
        if (failedIn.empty() && world().faultsFired() > 0) failedIn = handler;
      };
      Barterquill* plugin = nullptr;
      EXPECT_NO_THROW(plugin = &load());
      noteFault("onLoad");
      const std::vector<std::string> hooked = world().hookedEvents();
      ASSERT_LE(hooked.size(), events::kAll.size());
      EXPECT_TRUE(std::equal(hooked.begin(), hooked.end(), events::kAll.begin()))
          << "hooks out of order";

      const std::uintptr_t lobby = open(testsupport::exampleTrade());
      if (!road.tradeOpen) world().setOpenTrade(0);
      EXPECT_NO_THROW(fire(events::kAccept, lobby));
      noteFault("TradeAccept");
      EXPECT_NO_THROW(fire(events::kProductUpdate, lobby));
      noteFault("TradeUpdate");
      const std::size_t completionStart = world().calls().size();
      const std::uint64_t start = plugin->watchedRecord().TradeStartEpoch;
      const GUIDWrapper guid = plugin->watchedRecord().TradeGuid;
      EXPECT_NO_THROW(fire(events::kVerify, lobby));
      noteFault("TradeVerify");
      const std::vector<std::string> completionCalls = since(world().calls(), completionStart);

      const std::vector<std::string> console = world().console();
      const std::vector<std::string> failures = failureLines(console);
      EXPECT_LE(failures.size(), 1u);
      for (const std::string& line : failures) {
        EXPECT_EQ(line, "(" + failedIn + ") Error: simulated failure in " + operation);
      }

      // The data folder: the earlier file as it was, and this second's file only as written.
      testsupport::ExpectedFolder expected;
      expected.foreign[kEarlierFile] = kEarlierBytes;
      const bool confirmed = contains(console, kLogged);
      const bool written = fs::exists(dataFolder_ / tradeFileName(kRunningTime));
      EXPECT_TRUE(written == confirmed || operation == "CVarManagerWrapper::log")
          << "file there: " << written << ", confirmed: " << confirmed;
      if (written) {
        expected.tradeFiles[tradeFileName(kRunningTime)] =
            nlohmann::json::array({testsupport::expectedTradeObject(
                "local-id-text", testsupport::exampleTrade(),
                {static_cast<std::uint32_t>(guid.A), static_cast<std::uint32_t>(guid.B),
                 static_cast<std::uint32_t>(guid.C), static_cast<std::uint32_t>(guid.D)},
                start, kRunningTime)});
      }
      EXPECT_EQ(expected.problem(dataFolder_), "");
      if (road.tradeOpen && !written) {
        // Whatever stopped the trade is said: the failure, or why there was nothing to write.
        EXPECT_FALSE(failures.empty() && !contains(console, testsupport::lines::kInvalidGuid))
            << "a trade lost without a word";
      }

      // The record.
      EXPECT_FALSE(partOfTheRecordIsSet(*plugin));
      if (!plugin->isTradeInProgress()) {
        EXPECT_EQ(plugin->watchedRecord().TradeStartEpoch, 0u);
      }
      if (contains(completionCalls, "TradeWrapper::GetTradingPlayer")) {
        EXPECT_FALSE(plugin->isTradeInProgress()) << "a completion that took the trade ends reset";
        EXPECT_FALSE(guidIsSet(*plugin));
        EXPECT_EQ(plugin->watchedRecord().TradeStartEpoch, 0u);
      }
      EXPECT_ONLY_THE_RECORDS_HANDLE();

      const long faultsBeforeUnload = world().faultsFired();
      EXPECT_NO_THROW(unload());
      EXPECT_EQ(world().faultsFired(), 1) << "the countdown reached the call";
      if (faultsBeforeUnload == 0) {
        // The only line onUnload may add: its own failure.
        const std::vector<std::string> unloadLines = since(world().console(), console.size());
        EXPECT_LE(unloadLines.size(), 1u);
        for (const std::string& line : unloadLines) {
          EXPECT_EQ(line, "(onUnload) Error: simulated failure in " + operation);
        }
      }
      EXPECT_NO_LIVE_HANDLES();
      EXPECT_LE(static_cast<long>(world().hookedEvents().size()),
                world().faultsFired() - faultsBeforeUnload)
          << "a hook left behind without a failed unhook";
      EXPECT_EQ(expected.problem(dataFolder_), "");
    }
    // One call past the road fires nothing.
    freshHost();
    world().failAtCall(static_cast<long>(roadCalls.size()) + 1);
    load();
    const std::uintptr_t lobby = open(testsupport::exampleTrade());
    if (!road.tradeOpen) world().setOpenTrade(0);
    fire(events::kAccept, lobby);
    fire(events::kProductUpdate, lobby);
    fire(events::kVerify, lobby);
    unload();
    EXPECT_EQ(world().faultsFired(), 0);
    EXPECT_EQ(world().console(), cleanConsole);
  }
}

// A host call that throws what is no std::exception still ends in one line, and the host
// sees nothing thrown.
TEST_F(FaultTest, AFailureThatIsNoStandardExceptionIsReportedAsUnknown) {
  world().failCallForeign("TradeWrapper::GetSendingProducts", 1);
  load();
  const std::uintptr_t lobby = open(testsupport::exampleTrade());
  fire(events::kAccept, lobby);
  fire(events::kProductUpdate, lobby);
  EXPECT_NO_THROW(fire(events::kVerify, lobby));
  unload();
  EXPECT_EQ(world().faultsFired(), 1);
  EXPECT_TRUE(contains(world().console(), "(TradeVerify) Error: unknown exception"));
  EXPECT_FALSE(contains(world().console(), kLogged));
  EXPECT_NO_LIVE_HANDLES();
}

}  // namespace
