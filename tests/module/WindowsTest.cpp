// What only Windows shows: wide-character folder names, through the DLL as the host loads it.
// (The trade file's CR LF line ends are in TradeFileTest's byte-for-byte check, which expects
// the platform's line ends.)
#include <algorithm>

#include "PluginTest.h"
#include "TradeFiles.h"

namespace {

using testsupport::PluginTest;
namespace events = testsupport::events;
namespace fs = std::filesystem;

// Escapes rather than literal letters: a compiler that reads the source in another code page
// must still see these names.
const fs::path kHostName = fs::path(u8"Tr\u00e4nsfer \u03a9mega");

// The names directly inside `folder`, as the file system keeps them.
std::vector<fs::path> namesIn(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsTest : public PluginTest {
 protected:
  // The whole road of the example trade: name request, offer update, sent 90 seconds later.
  void runExampleTrade() {
    testsupport::setClock(1700000000);
    const std::uintptr_t lobby = open(testsupport::exampleTrade());
    fire(events::kAccept, lobby);
    fire(events::kProductUpdate, lobby);
    testsupport::setClock(1700000090);
    fire(events::kVerify, lobby);
  }
};

TEST_F(WindowsTest, HostFolderWithNamesBeyondAsciiGetsTheDataFolderAndTradeFile) {
  const fs::path host = hostFolder_ / kHostName;
  fs::create_directories(host / "data");
  world().setHostFolder(host);
  Barterquill& plugin = load();
  EXPECT_EQ(plugin.dataFolderPath(), host / "data" / "Barterquill");

  runExampleTrade();

  EXPECT_CONSOLE("(TradeAccept) Monitoring trade with player \"remote-idstring-text\"!",
                 "(LogTrade) Logged to file: TradeDate_1700000090.json");
  // A name that went through a narrow code page would make another folder beside it, or none.
  EXPECT_EQ(namesIn(hostFolder_), (std::vector<fs::path>{kHostName, "data"}));  // data: fixture's
  EXPECT_EQ(namesIn(host / "data"), std::vector<fs::path>{"Barterquill"});
  const fs::path dataFolder = host / "data" / "Barterquill";
  ASSERT_EQ(namesIn(dataFolder), std::vector<fs::path>{"TradeDate_1700000090.json"});
  EXPECT_EQ(testsupport::parseTradeFile(dataFolder / "TradeDate_1700000090.json").size(), 1u);
}

}  // namespace
