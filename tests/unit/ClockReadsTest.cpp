// The module's code linked with a clock of the test's own, which answers each reading in turn:
// what the writer does when the clock moves between the completion's reading (the trade's end
// time) and its own (the file's name), which no host can time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

#include "Barterquill.h"
#include "Clock.h"
#include "Export.h"
#include "GameTexts.h"
#include "TradeFiles.h"
#include "simhost/PluginHost.h"
#include "simhost/World.h"

namespace {

// Readings still to come, in order; past them the clock stands at `steadyTime`.
std::deque<std::int64_t> comingReadings;
std::int64_t steadyTime = testsupport::kRunningTime;

}  // namespace

std::int64_t barterquill::currentUnixTime() {
  if (comingReadings.empty()) return steadyTime;
  const std::int64_t reading = comingReadings.front();
  comingReadings.pop_front();
  return reading;
}

namespace {

namespace fs = std::filesystem;
namespace events = testsupport::events;

struct ReadingsCase {
  const char* name;
  std::int64_t end;    // the completion's reading
  std::int64_t named;  // the writer's
  std::string line;    // the writer's console line
};

TEST(ClockReadings, TheFileIsNamedAfterTheWritersReadingAndNeverBefore1970) {
  const char* scratch = std::getenv("TEST_SCRATCH");
  ASSERT_NE(scratch, nullptr) << "run this test through CTest";
  const fs::path host = fs::path(scratch) / "host";
  const fs::path data = host / "data" / "Barterquill";
  constexpr std::int64_t kEnd = testsupport::kRunningTime + 90;
  const ReadingsCase cases[] = {
      {"the same second", kEnd, kEnd,
       "(LogTrade) Logged to file: " + testsupport::tradeFileName(kEnd)},
      {"the next second", kEnd, kEnd + 1,
       "(LogTrade) Logged to file: " + testsupport::tradeFileName(kEnd + 1)},
      {"set back before 1970 in between", kEnd, -1, testsupport::lines::kClockBefore1970},
      {"before 1970 at the end, after it again for the name", -1, kEnd,
       testsupport::lines::kClockBefore1970},
  };
  const auto module = simhost::PluginModule::linked(&getPlugin, &deleteMe, exports);
  for (const ReadingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(host);
    fs::create_directories(host / "data");
    simhost::World& world = simhost::world();
    world.reset();
    world.setHostFolder(host);
    world.setLocalPlayer({"local-id-text", "local-str-text"});
    simhost::PluginHost pluginHost(*module);
    pluginHost.load();

    const std::uintptr_t lobby = world.addTrade(testsupport::exampleTrade());
    world.setOpenTrade(lobby);
    world.fire(events::kAccept, lobby);
    world.fire(events::kProductUpdate, lobby);
    comingReadings = {c.end, c.named};
    world.fire(events::kVerify, lobby);
    EXPECT_TRUE(comingReadings.empty()) << "the clock was read otherwise than twice";
    comingReadings.clear();

    ASSERT_FALSE(world.console().empty());
    EXPECT_EQ(world.console().back(), c.line);
    if (c.line != testsupport::lines::kClockBefore1970) {
      EXPECT_EQ(testsupport::filesIn(data),
                std::vector<std::string>{testsupport::tradeFileName(c.named)});
      const nlohmann::json file =
          testsupport::parseTradeFile(data / testsupport::tradeFileName(c.named));
      ASSERT_EQ(file.size(), 1u);
      EXPECT_EQ(file[0]["TradeEndEpoch"], std::to_string(c.end));
    } else {
      EXPECT_FALSE(fs::exists(data)) << "nothing is written";
    }
    pluginHost.unload();
  }
  simhost::world().reset();
}

}  // namespace
