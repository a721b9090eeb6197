// The trade file: its exact bytes, its texts, and what happens when it cannot be written.
#include <fstream>

#include "PluginTest.h"
#include "TradeFiles.h"

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

using testsupport::PluginTest;
using testsupport::tradeFileName;
namespace events = testsupport::events;

constexpr std::int64_t kStart = 1700000000;
constexpr std::int64_t kEnd = 1700000090;

constexpr std::string_view kExampleObject =
    "\t{\n"
    "\t\t\"LocalPlayer\": \"local-id-text\",\n"
    "\t\t\"LocalProducts\": [\"Alpha\", \"Beta\"],\n"
    "\t\t\"LocalInstances\": [\"11-22\", \"33-44\"],\n"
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
    "\t\t\"TradeEndEpoch\": \"1700000090\"\n"
    "\t}\n";

class TradeFileTest : public PluginTest {
 protected:
  // The whole road of `trade`: name request at kStart, offer update, sent at kEnd.
  void runTrade(const simhost::Trade& trade) {
    testsupport::setClock(kStart);
    const std::uintptr_t lobby = open(trade);
    fire(events::kAccept, lobby);
    fire(events::kProductUpdate, lobby);
    testsupport::setClock(kEnd);
    fire(events::kVerify, lobby);
  }

  std::filesystem::path exampleFile() const { return dataFolder_ / tradeFileName(kEnd); }
  const std::string& lastLine() { return world().console().back(); }
};

TEST_F(TradeFileTest, ExampleTradeIsWrittenByteForByte) {
  load();
  runTrade(testsupport::exampleTrade());
  EXPECT_CONSOLE("(TradeAccept) Monitoring trade with player \"remote-idstring-text\"!",
                 "(LogTrade) Logged to file: TradeDate_1700000090.json");
  EXPECT_EQ(testsupport::filesIn(dataFolder_),
            std::vector<std::string>{"TradeDate_1700000090.json"});
  const std::string expected = testsupport::storedText("[\n" + std::string(kExampleObject) + "]\n");
  EXPECT_EQ(testsupport::readFile(exampleFile()), expected);
}

TEST_F(TradeFileTest, MissingDataFolderIsCreated) {
  load();
  ASSERT_FALSE(std::filesystem::exists(dataFolder_));
  runTrade(testsupport::exampleTrade());
  EXPECT_TRUE(std::filesystem::is_directory(dataFolder_));
  EXPECT_TRUE(std::filesystem::exists(exampleFile()));
}

TEST_F(TradeFileTest, TextsCannotBreakOutOfTheirStrings) {
  const std::string labels[] = {
      "Alpha\", \"x\": \"1",                // would add a member if written raw
      "back\\slash \"quoted\"",             //
      "line\nbreak\ttab\rreturn\b\f",       //
      std::string("nul\0ctl\x01\x1f", 10),  // control characters below 0x20
      "caf\xC3\xA9 \xFF\xFE not UTF-8",     // other bytes pass unchanged
  };
  load();
  simhost::Trade trade = testsupport::exampleTrade();
  trade.sending.clear();
  for (const std::string& label : labels) trade.sending.push_back({true, label, 1, 2});
  trade.partner = {"id", "partner \"\\\n"};
  world().setLocalPlayer({"local\t\"me\"", "unused"});
  runTrade(trade);

  // nlohmann rejects invalid UTF-8 in strings, so compare the raw file for that label.
  const std::string text = testsupport::readFile(exampleFile());
  EXPECT_NE(text.find("\"caf\xC3\xA9 \xFF\xFE not UTF-8\""), std::string::npos);

  std::string valid = text;
  const std::string bad = "\xFF\xFE";
  valid.replace(valid.find(bad), bad.size(), "??");
  const nlohmann::json file = nlohmann::json::parse(valid);
  ASSERT_EQ(file.size(), 1u);
  const nlohmann::json& written = file[0];
  EXPECT_EQ(written.size(), 14u) << "no label may add a member";
  ASSERT_EQ(written["LocalProducts"].size(), std::size(labels));
  for (std::size_t i = 0; i + 1 < std::size(labels); ++i) {
    EXPECT_EQ(written["LocalProducts"][i], labels[i]);
  }
  EXPECT_EQ(written["RemotePlayer"], "partner \"\\\n");
  EXPECT_EQ(written["LocalPlayer"], "local\t\"me\"");
  EXPECT_EQ(written["LocalInstances"].size(), std::size(labels));
}

TEST_F(TradeFileTest, TradesOfTheSameSecondShareOneFile) {
  load();
  runTrade(testsupport::exampleTrade());
  for (int more = 0; more < 2; ++more) {
    simhost::Trade trade = testsupport::exampleTrade();
    trade.guid = {5, 6, 7, static_cast<std::uint32_t>(more)};
    runTrade(trade);
  }
  EXPECT_EQ(world().console().back(), "(LogTrade) Logged to file: TradeDate_1700000090.json");
  EXPECT_EQ(testsupport::filesIn(dataFolder_),
            std::vector<std::string>{"TradeDate_1700000090.json"});
  const nlohmann::json file = testsupport::parseTradeFile(exampleFile());
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0]["TradeGuid"], "00000001-00000002-00000003-00000004");
  EXPECT_EQ(file[1]["TradeGuid"], "00000005-00000006-00000007-00000000");
  EXPECT_EQ(file[2]["TradeGuid"], "00000005-00000006-00000007-00000001");
  // Each object laid out like the first, the earlier ones closed with "},".
  std::string expected = "[\n";
  for (const char* guid :
       {"00000001-00000002-00000003-00000004", "00000005-00000006-00000007-00000000",
        "00000005-00000006-00000007-00000001"}) {
    if (expected.size() > 2) expected.insert(expected.size() - 1, ",");
    std::string object(kExampleObject);
    object.replace(object.find("00000001-00000002-00000003-00000004"), 35, guid);
    expected += object;
  }
  expected += "]\n";
  EXPECT_EQ(testsupport::readFile(exampleFile()), testsupport::storedText(expected));
}

struct BlockedCase {
  const char* name;
  void (*block)(const std::filesystem::path& dataFolder, const std::filesystem::path& file);
  const char* line;  // the console's last line
  bool keepsFile;    // whatever was at the file's place is still there, unchanged
};

const BlockedCase kBlockedCases[] = {
    {"data folder taken by a file",
     [](const auto& folder, const auto&) { std::ofstream(folder) << "not a folder"; },
     "(LogTrade) Error: Failed to write trade file TradeDate_1700000090.json!", false},
    {"host data folder missing",
     [](const auto& folder, const auto&) { std::filesystem::remove_all(folder.parent_path()); },
     "(LogTrade) Error: Failed to log trade, data folder does not exist!", false},
    {"same name taken by a folder",
     [](const auto& folder, const auto& file) {
       std::filesystem::create_directories(folder);
       std::filesystem::create_directory(file);
     },
     "(LogTrade) Error: Failed to write trade file TradeDate_1700000090.json!", true},
    {"same name taken by a file not ours",
     [](const auto& folder, const auto& file) {
       std::filesystem::create_directories(folder);
       std::ofstream(file) << "{\"mine\": true}\n";
     },
     "(LogTrade) Error: Failed to write trade file TradeDate_1700000090.json!", true},
    {"same name taken by a cut-off trade file",
     [](const auto& folder, const auto& file) {
       std::filesystem::create_directories(folder);
       std::ofstream(file) << "[\n\t{\n\t\t\"LocalPlayer\": \"x\",\n";
     },
     "(LogTrade) Error: Failed to write trade file TradeDate_1700000090.json!", true},
};

TEST_F(TradeFileTest, BlockedWritesAreReportedAndLeaveNoPartialFile) {
  for (const BlockedCase& c : kBlockedCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(hostFolder_);
    std::filesystem::create_directories(hostFolder_ / "data");
    world().reset();
    world().setHostFolder(hostFolder_);
    load();
    c.block(dataFolder_, exampleFile());
    const std::string before =
        std::filesystem::is_regular_file(exampleFile()) ? testsupport::readFile(exampleFile()) : "";
    runTrade(testsupport::exampleTrade());
    EXPECT_EQ(lastLine(), c.line);
    if (std::filesystem::is_directory(dataFolder_)) {
      const auto files = testsupport::filesIn(dataFolder_);
      EXPECT_EQ(files, c.keepsFile ? std::vector<std::string>{"TradeDate_1700000090.json"}
                                   : std::vector<std::string>{});
    }
    if (c.keepsFile && std::filesystem::is_regular_file(exampleFile())) {
      EXPECT_EQ(testsupport::readFile(exampleFile()), before);
    }
    unload();
  }
}

#if !defined(_WIN32)
TEST_F(TradeFileTest, WriteFailingPartWayLeavesNoFile) {
  load();
  std::filesystem::create_directories(dataFolder_);
  // Past this size a write fails with EFBIG instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  runTrade(testsupport::exampleTrade());
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(lastLine(), "(LogTrade) Error: Failed to write trade file TradeDate_1700000090.json!");
  EXPECT_TRUE(testsupport::filesIn(dataFolder_).empty());

  // The same trade goes through once the disk takes it again.
  runTrade(testsupport::exampleTrade());
  EXPECT_EQ(lastLine(), "(LogTrade) Logged to file: TradeDate_1700000090.json");
}
#endif

}  // namespace
