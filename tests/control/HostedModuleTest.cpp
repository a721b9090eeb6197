// The hosted-module driver: what it finds a plugin left with the host once released, and how it
// says so. The modules are the built one (clean), a plugin that keeps two handles past its
// release, and one that lacks an export.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestClock.h"
#include "simhost/GameFacts.h"
#include "simhost/HostedModule.h"
#include "simhost/World.h"

namespace {

using pluginsdk::HandleKind;

// Turns a sparse list into the full array the audits are compared with. A kind that is not listed
// stays zero, so an EXPECT_EQ against the result also fails on a handle of a kind the test did not
// name. A kind listed twice keeps its last count; the counts are not added.
simhost::HandleCounts counts(std::initializer_list<std::pair<HandleKind, long>> byKind) {
  simhost::HandleCounts result{};
  for (const auto& [kind, count] : byKind) result[static_cast<std::size_t>(kind)] = count;
  return result;
}

class HostedModuleTest : public ::testing::Test {
 protected:
  // Each test gets a host folder under its own name, so tests that run at the same time do not
  // share files.
  void SetUp() override {
    const char* scratch = std::getenv("TEST_SCRATCH");
    // A failed assertion here leaves SetUp at once, before a path is built from a null pointer,
    // and GoogleTest then skips the test body.
    ASSERT_NE(scratch, nullptr) << "run this test through CTest";
    host_ = std::filesystem::path(scratch) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Emptied first, since files from an earlier run would otherwise still be there.
    std::filesystem::remove_all(host_);
    std::filesystem::create_directories(host_ / "data");
    simhost::world().reset();
    simhost::world().setHostFolder(host_);
    simhost::world().setLocalPlayer({"local-id-text", "local-str-text"});
    // Before the shutdown date, so the built plugin starts and takes its handles.
    testsupport::setClock(simhost::facts::kTradingShutdown - 86400);
  }

  // ASSERT_TRUE needs a function returning void, so a failure is only recorded here and null may
  // come back: callers must assert the result before they use it.
  std::unique_ptr<simhost::HostedModule> open(const std::filesystem::path& path) {
    std::string error;
    auto module = simhost::HostedModule::open(path, error);
    EXPECT_TRUE(module) << error;
    return module;
  }

  std::filesystem::path host_;
};

TEST(HandleText, NamesEachKindWithItsCount) {
  struct Case {
    simhost::HandleCounts counts;
    const char* text;
  };
  // The total is the sum over all kinds, 3 + 2 = 5 in the last case, and kinds with a zero count
  // are left out of the text.
  const Case cases[] = {
      {counts({}), "no handle"},
      {counts({{HandleKind::kTrade, 1}}), "1 handle (1 TradeWrapper)"},
      {counts({{HandleKind::kItems, 1}, {HandleKind::kUniqueId, 1}}),
       "2 handles (1 ItemsWrapper, 1 UniqueIDWrapper)"},
      {counts({{HandleKind::kActor, 3}, {HandleKind::kUnrealString, 2}}),
       "5 handles (3 ActorWrapper, 2 UnrealStringWrapper)"},
  };
  for (const Case& c : cases) EXPECT_EQ(simhost::describeHandles(c.counts), c.text);
}

// One audit is changed step by step, so each half of the text and of the verdict is seen alone and
// together with the other.
TEST(HandleText, AuditSaysWhatIsWrong) {
  simhost::HandleAudit audit;
  EXPECT_TRUE(audit.clean());
  EXPECT_EQ(audit.text(), "no handle alive, no double release");
  audit.overReleases = 1;
  EXPECT_FALSE(audit.clean());
  EXPECT_EQ(audit.text(), "no handle alive; 1 release found no live handle");
  audit.leaked = counts({{HandleKind::kTrade, 2}});
  EXPECT_EQ(audit.text(), "2 handles (2 TradeWrapper) alive; 1 release found no live handle");
  // With the over-releases back at zero, the two leaked handles alone must keep the audit from
  // being clean.
  audit.overReleases = 0;
  EXPECT_FALSE(audit.clean());
  EXPECT_EQ(audit.leakedTotal(), 2);
}

TEST_F(HostedModuleTest, BuiltPluginHoldsItsRecordsHandleAndLeavesNothing) {
  auto module = open(BARTERQUILL_MODULE);
  ASSERT_TRUE(module);
  ASSERT_NE(module->load(), nullptr);
  ASSERT_FALSE(simhost::world().hookedEvents().empty()) << "the plugin did not start";
  // TradeRecord holds a UniqueIDWrapper by value, so one such handle is alive before any trade has
  // begun.
  EXPECT_EQ(module->audit().leaked, counts({{HandleKind::kUniqueId, 1}}));
  module->unload();
  EXPECT_FALSE(module->loaded());
  EXPECT_TRUE(module->audit().clean()) << module->audit().text();
}

TEST_F(HostedModuleTest, FindsTheHandlesAReleasedPluginKept) {
  auto module = open(LEAKY_MODULE);
  ASSERT_TRUE(module);
  ASSERT_NE(module->load(), nullptr);
  module->unload();
  const simhost::HandleAudit audit = module->audit();
  EXPECT_FALSE(audit.clean());
  EXPECT_EQ(audit.leaked, counts({{HandleKind::kItems, 1}, {HandleKind::kUniqueId, 1}}));
  // A handle that was kept counts as leaked and not as a double release.
  EXPECT_EQ(audit.overReleases, 0);
}

TEST_F(HostedModuleTest, CountsDoubleReleasesSinceItWasOpened) {
  // One double release before the module came: not the plugin's.
  pluginsdk::noteHandleReleased(HandleKind::kTrade);
  auto module = open(BARTERQUILL_MODULE);
  ASSERT_TRUE(module);
  module->load();
  module->unload();
  EXPECT_TRUE(module->audit().clean()) << module->audit().text();
  // As if the released plugin let go of a handle twice.
  pluginsdk::noteHandleReleased(HandleKind::kTrade);
  // The audit is worked out anew at each call, even after the unload, and leaves out the release
  // made before opening: 2 in all, less 1, gives 1.
  EXPECT_EQ(module->audit().overReleases, 1);
  EXPECT_FALSE(module->audit().clean());
}

TEST_F(HostedModuleTest, HandlesAliveBeforeTheModuleAreNotItsOwn) {
  // This handle is part of the starting count of 1 that the audit subtracts; once it is released
  // below, 0 - 1 gives the -1 expected there.
  pluginsdk::noteHandleAcquired(HandleKind::kActor);
  auto module = open(BARTERQUILL_MODULE);
  ASSERT_TRUE(module);
  module->load();
  module->unload();
  EXPECT_TRUE(module->audit().clean()) << module->audit().text();
  pluginsdk::noteHandleReleased(HandleKind::kActor);
  // And one released that was alive before is no leak the other way round.
  EXPECT_EQ(module->audit().leaked, counts({{HandleKind::kActor, -1}}));
}

TEST_F(HostedModuleTest, ClosingReleasesAPluginStillLoaded) {
  auto module = open(BARTERQUILL_MODULE);
  ASSERT_TRUE(module);
  module->load();
  ASSERT_FALSE(simhost::world().hookedEvents().empty());
  module.reset();
  // The module object is gone, so the world is asked for its absolute count; this works because
  // the test itself took no handle.
  EXPECT_EQ(simhost::world().liveHandleTotal(), 0)
      << simhost::describeHandles(simhost::world().liveHandles());
  EXPECT_TRUE(simhost::world().hookedEvents().empty());
}

TEST_F(HostedModuleTest, SaysWhichExportAModuleLacks) {
  std::string error;
  EXPECT_EQ(simhost::HostedModule::open(NO_GETPLUGIN_MODULE, error), nullptr);
  EXPECT_NE(error.find("lacks the export getPlugin"), std::string::npos) << error;
  // Cleared so that the first message cannot stand in for the second.
  error.clear();
  const std::filesystem::path missing = host_ / "no-module-here";
  EXPECT_EQ(simhost::HostedModule::open(missing, error), nullptr);
  EXPECT_NE(error.find("cannot load module " + missing.string()), std::string::npos) << error;
}

}  // namespace
