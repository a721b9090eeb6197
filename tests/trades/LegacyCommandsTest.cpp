// The commands on a folder that holds files of the plugin's earlier versions, run in process:
// `check` names the recovered file without counting it as a problem, `list` shows its trade, and
// an ambiguous file is skipped with the usual warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EarlierTradeFile.h"
#include "cli/CommandLine.h"
#include "program/Commands.h"

namespace {

namespace fs = std::filesystem;
using trades_test::earlierFile;
using trades_test::EarlierTrade;
using trades_test::LineEnds;

// The status starts at -1, so a result that runCommand never filled in can't pass for the 0 or 1
// the tests expect.
struct Output {
  int status = -1;
  std::string out;
  std::string err;
};

// Puts `--data <folder>` ahead of the given arguments and sends them through the real parser. A
// usage error throws, so a mistyped argument ends the test instead of looking like a command's own
// failure status.
Output run(const fs::path& data, std::vector<std::string> args) {
  args.insert(args.begin(), {"--data", data.string()});
  const auto parsed = barterquill::trades::parseCommandLine(args);
  if (!parsed.options) throw std::runtime_error("usage error: " + parsed.error);
  std::ostringstream out, err;
  Output o;
  o.status = barterquill::trades::runCommand(*parsed.options, out, err, false);
  o.out = out.str();
  o.err = err.str();
  return o;
}

// Deletes whatever an earlier run left under this name, so each test must use its own name or it
// would wipe another's files.
fs::path freshFolder(const char* name) {
  const char* scratch = std::getenv("TEST_SCRATCH");
  if (scratch == nullptr) throw std::runtime_error("TEST_SCRATCH is not set: run through CTest");
  const fs::path folder = fs::path(scratch) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Binary mode keeps the line ends exactly as given; text mode on Windows would turn each LF into
// CR LF again. The temporary stream closes at the end of the statement, so the bytes are written
// before a command reads them.
void write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Each label breaks JSON in its own way when unescaped: the inner quotes end the string early, and
// the final backslash escapes the closing quote.
EarlierTrade quotedTrade() {
  EarlierTrade t;
  t.given = {{"Delta \"Pro\"", 11, 22}, {"C:\\Items\\", 33, 44}};
  t.receivedCurrencyId = 13;
  t.receivedCurrencyAmount = 250;
  return t;
}

TEST(EarlierVersionCommands, CheckNamesRecoveredFileAndListShowsItsTrade) {
  const fs::path folder = freshFolder("recovered");
  write(folder / "TradeDate_1700000090.json",
        earlierFile(quotedTrade(), LineEnds::kWindowsTextMode));

  const Output check = run(folder, {"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out,
            "recovered: TradeDate_1700000090.json: written by an earlier version (labels not "
            "escaped)\n"
            "checked 1 trade file, 0 with problems, 0 breaks in item chains\n");

  const Output list = run(folder, {"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  // The time is the trade's end, 1700000090. In the label column quotes stay as they are but each
  // backslash is doubled, so `C:\Items\` prints as `C:\\Items\\`.
  EXPECT_EQ(list.out,
            "2023-11-14T22:14:50Z\tSteam|76561198000000002|0\tDelta \"Pro\", C:\\\\Items\\\\\t-"
            "\t-\t13 x 250\t00000001-00000002-00000003-00000004\n");
}

TEST(EarlierVersionCommands, AmbiguousFileIsSkippedWithWarning) {
  const fs::path folder = freshFolder("ambiguous");
  write(folder / "TradeDate_1700000090.json",
        earlierFile(quotedTrade(), LineEnds::kWindowsTextMode));
  EarlierTrade ambiguous = quotedTrade();
  // Unescaped, the list reads `"Al", "pha", "Beta"` against two instances, so it splits either as
  // `Al", "pha` and `Beta` or as `Al` and `pha", "Beta`.
  ambiguous.given = {{"Al\", \"pha", 1, 2}, {"Beta", 3, 4}};
  ambiguous.endEpoch = 1700000200;
  write(folder / "TradeDate_1700000200.json", earlierFile(ambiguous, LineEnds::kLf));

  const std::string reason =
      "ambiguous: as an earlier version wrote it (labels not escaped), its LocalProducts can be "
      "read in more than one way";
  const Output check = run(folder, {"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("TradeDate_1700000200.json: " + reason + "\n"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("checked 2 trade files, 1 with problems"), std::string::npos);

  const Output list = run(folder, {"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.err.find("warning: skipped "), std::string::npos);
  EXPECT_NE(list.err.find("TradeDate_1700000200.json: " + reason), std::string::npos) << list.err;
  EXPECT_NE(list.out.find("Delta \"Pro\""), std::string::npos);
  // The file is dropped whole: even `Beta`, which one of the readings gives as a complete label,
  // must not be listed.
  EXPECT_EQ(list.out.find("Beta"), std::string::npos);
}

}  // namespace
