/*
 * Gives a test its own simulated host. SetUp builds a scratch folder, resets the world and clock
 * and opens the module; load then runs the plugin, and TearDown unloads it and audits its handles.
 * The world is shared by the whole process, so it is reset before the module is opened.
 */
#include "PluginTest.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void PluginTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const char* scratch = std::getenv("TEST_SCRATCH");
  ASSERT_NE(scratch, nullptr) << "run this test through CTest";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized tests have slashes in their names: "Rows/Suite.Case/0" becomes
  // "Rows_Suite.Case_0", one folder instead of three nested ones.
  std::replace(name.begin(), name.end(), '/', '_');
  hostFolder_ = std::filesystem::path(scratch) / name;
  dataFolder_ = hostFolder_ / "data" / "Barterquill";
  freshHost();
  ASSERT_EQ(world().liveHandleTotal(), 0) << simhost::describeHandles(world().liveHandles());

  std::string error;
  hosted_ = simhost::HostedModule::open(BARTERQUILL_MODULE, error);
  ASSERT_TRUE(hosted_) << error;
}

void PluginTest::freshHost() {
  std::filesystem::remove_all(hostFolder_);
  std::filesystem::create_directories(hostFolder_ / "data");
  world().reset();
  world().setHostFolder(hostFolder_);
  world().setLocalPlayer({"local-id-text", "local-str-text"});
  setClock(kRunningTime);
}

void PluginTest::TearDown() {
  // TearDown runs even when an assertion ended SetUp early, and then there is no module to unload.
  if (!hosted_) return;
  if (hosted_->loaded()) {
    EXPECT_ONLY_THE_RECORDS_HANDLE() << " (while no event runs)";
    hosted_->unload();
  }
  const simhost::HandleAudit audit = hosted_->audit();
  EXPECT_TRUE(audit.clean()) << "after the plugin was released: " << audit.text();
  hosted_.reset();
}

Barterquill& PluginTest::load() {
  hosted_->load();
  return plugin();
}

void PluginTest::unload() { hosted_->unload(); }

std::uintptr_t PluginTest::open(const simhost::Trade& trade) {
  const std::uintptr_t address = world().addTrade(trade);
  world().setOpenTrade(address);
  return address;
}

simhost::Trade exampleTrade() {
  simhost::Trade trade;
  trade.partner = {"remote-idstring-text", "remote-id-text"};
  trade.guid = {1, 2, 3, 4};
  trade.sending = {{true, "Alpha", 11, 22}, {true, "Beta", 33, 44}};
  trade.receivingCurrency = {{13, 250}};
  return trade;
}

}  // namespace testsupport
