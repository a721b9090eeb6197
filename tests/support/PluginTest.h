// A fixture that loads the built module into a fresh simulated host for every test, and
// asserts afterwards that the plugin released every handle it obtained.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Barterquill.h"
#include "GameTexts.h"
#include "TestClock.h"
#include "simhost/GameFacts.h"
#include "simhost/HostedModule.h"
#include "simhost/World.h"

namespace testsupport {

inline constexpr std::int64_t kRunningTime = 1700000000;
inline constexpr std::int64_t kShutdownTime = simhost::facts::kTradingShutdown;

// The record holds one id handle by design while the plugin lives.
inline simhost::HandleCounts handlesHeldByPlugin() {
  simhost::HandleCounts counts{};
  counts[static_cast<int>(pluginsdk::HandleKind::kUniqueId)] = 1;
  return counts;
}

std::string readFile(const std::filesystem::path& path);
std::vector<std::string> filesIn(const std::filesystem::path& folder);

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh host for the next row of a table: an empty host folder holding only `data/`, a
  // host that forgot every object, hook, line and fault, and the clock at kRunningTime. The
  // plugin must be unloaded.
  void freshHost();

  simhost::World& world() { return simhost::world(); }
  // getPlugin, base pointers, onLoad.
  Barterquill& load();
  void unload();
  Barterquill& plugin() { return *static_cast<Barterquill*>(hosted_->plugin()); }
  simhost::PluginModule& module() { return hosted_->module(); }

  // Runs a hooked game function with the trade lobby of `trade` (0: none) as caller.
  void fire(const std::string& event, std::uintptr_t caller = 0) { world().fire(event, caller); }
  // Makes `trade` the open trade.
  std::uintptr_t open(const simhost::Trade& trade);

  std::filesystem::path hostFolder_;
  std::filesystem::path dataFolder_;

 private:
  std::unique_ptr<simhost::HostedModule> hosted_;
};

// The trade of the example file: two items given, currency received.
simhost::Trade exampleTrade();

}  // namespace testsupport

// Asserts the console lines, all of them, in order.
#define EXPECT_CONSOLE(...) \
  EXPECT_EQ(::simhost::world().console(), (std::vector<std::string>{__VA_ARGS__}))
// No host handle alive: nothing loaded, or everything released.
#define EXPECT_NO_LIVE_HANDLES()                     \
  EXPECT_EQ(::simhost::world().liveHandleTotal(), 0) \
      << ::simhost::describeHandles(::simhost::world().liveHandles())
// While no event runs a loaded plugin holds the record's id handle and nothing else.
#define EXPECT_ONLY_THE_RECORDS_HANDLE()                                            \
  EXPECT_EQ(::simhost::world().liveHandles(), ::testsupport::handlesHeldByPlugin()) \
      << ::simhost::describeHandles(::simhost::world().liveHandles())
