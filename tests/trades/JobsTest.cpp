// Every command, read on one thread and on several, says the same thing byte for byte: its output,
// its warnings and its exit status, and the database it exports. On the golden scenarios' trade
// files (each folder alone and all as one archive) and on a generated archive of a few hundred
// files that holds every kind of file a walk meets: the plugin's, several trades of one second,
// an earlier version's, damaged ones, one that is not a file, bytes that are not UTF-8, a broken
// item chain, and a second folder of copies, one of them different.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "EarlierTradeFile.h"
#include "archive/ParallelWalk.h"
#include "cli/CommandLine.h"
#include "cli/Session.h"
#include "program/Commands.h"

namespace {

namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string out;
  std::string err;
  std::string database;  // the exported file's bytes, for an export into a file
};

fs::path scratch() {
  const char* folder = std::getenv("TEST_SCRATCH");
  if (folder == nullptr) throw std::runtime_error("TEST_SCRATCH is not set: run through CTest");
  return folder;
}

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

Output run(const std::vector<fs::path>& folders, const std::string& jobs,
           std::vector<std::string> args) {
  std::vector<std::string> line;
  for (const fs::path& folder : folders) line.insert(line.end(), {"--data", folder.string()});
  line.insert(line.end(), {"--jobs", jobs});
  fs::create_directories(scratch());
  const fs::path database = scratch() / "export.db";
  fs::remove(database);
  for (std::string& arg : args) {
    if (arg == "@DB") arg = database.string();
  }
  line.insert(line.end(), args.begin(), args.end());
  const auto parsed = barterquill::trades::parseCommandLine(line);
  if (!parsed.options) throw std::runtime_error("usage error: " + parsed.error);
  std::ostringstream out, err;
  Output o;
  o.status = barterquill::trades::runCommand(*parsed.options, out, err, false);
  o.out = out.str();
  o.err = err.str();
  if (fs::exists(database)) o.database = bytesOf(database);
  return o;
}

// The commands, each with the options that change what it reads or how it says it.
const std::vector<std::vector<std::string>> kCommands = {
    {"list"},
    {"list", "--table", "--local"},
    {"list", "--strict"},
    {"list", "--partner", "epic", "--since", "1700000500"},
    {"show", "1700000090"},
    {"find", "dragons"},
    {"summary"},
    {"export", "--format", "csv"},
    {"export", "--format", "jsonl", "--per", "trade"},
    {"export", "--format", "sqlite", "--out", "@DB"},
    {"check"},
    {"journey", "5-77"},
    {"profit"},
    {"profit", "--format", "jsonl", "--currency", "13"},
    {"holdings"},
    {"holdings", "--opening", "--format", "csv"},
    {"report"},
};

// Runs every command with --jobs 1, 2 and 3 and expects the three to agree; returns how many
// runs printed a trade (a check that the archive is read at all).
int expectSameWithEveryJobCount(const std::vector<fs::path>& folders) {
  int withTrades = 0;
  for (const auto& command : kCommands) {
    SCOPED_TRACE(command.front() + " " + std::to_string(command.size()));
    const Output one = run(folders, "1", command);
    withTrades += one.out.find("-77") != std::string::npos;
    for (const char* jobs : {"2", "3"}) {
      SCOPED_TRACE(std::string("--jobs ") + jobs);
      const Output many = run(folders, jobs, command);
      EXPECT_EQ(many.status, one.status);
      EXPECT_TRUE(many.out == one.out) << "standard output differs";
      EXPECT_EQ(many.err, one.err);
      EXPECT_TRUE(many.database == one.database) << "the databases differ";
    }
  }
  return withTrades;
}

TEST(Jobs, EveryCommandSaysTheSameOnTheGoldenArchives) {
  std::vector<fs::path> all;
  for (const auto& entry : fs::directory_iterator(GOLDEN_DIR)) {
    const fs::path files = entry.path() / "files";
    if (!fs::is_directory(files)) continue;
    SCOPED_TRACE(files.string());
    expectSameWithEveryJobCount({files});
    all.push_back(files);
  }
  ASSERT_GE(all.size(), 5u);
  expectSameWithEveryJobCount(all);
}

// One trade in the plugin's layout; buys of instance n-77 for currency, sells of it later.
std::string tradeObject(int i, long long end, bool buy, int instance, const std::string& label) {
  const std::string item = "[\"" + label + "\"]";
  const std::string id = "[\"" + std::to_string(instance) + "-77\"]";
  std::ostringstream o;
  o << "\t{\n\t\t\"LocalPlayer\": \"Steam|76561198000000001|0\",\n"
    << "\t\t\"LocalProducts\": " << (buy ? "[\"\"]" : item) << ",\n"
    << "\t\t\"LocalInstances\": " << (buy ? "[\"\"]" : id) << ",\n"
    << "\t\t\"LocalCurrencyId\": " << (buy ? 13 : -1) << ",\n"
    << "\t\t\"LocalCurrencyAmount\": " << (buy ? 100 + i : 0) << ",\n"
    << "\t\t\"RemotePlayer\": \"Epic|partner" << i % 7 << "|0\",\n"
    << "\t\t\"RemoteProducts\": " << (buy ? item : "[\"\"]") << ",\n"
    << "\t\t\"RemoteInstances\": " << (buy ? id : "[\"\"]") << ",\n"
    << "\t\t\"RemoteCurrencyId\": " << (buy ? -1 : 13) << ",\n"
    << "\t\t\"RemoteCurrencyAmount\": " << (buy ? 0 : 150 + i) << ",\n"
    << "\t\t\"TradeGuid\": \"0000ABCD-" << 10000000 + i << "-00000003-00000004\",\n"
    << "\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",\n"
    << "\t\t\"TradeStartEpoch\": \"" << end - 60 << "\",\n"
    << "\t\t\"TradeEndEpoch\": \"" << end << "\"\n\t}";
  return o.str();
}

std::string name(long long end) { return "TradeDate_" + std::to_string(end) + ".json"; }

TEST(Jobs, EveryCommandSaysTheSameOnAGeneratedArchiveOfEveryKindOfFile) {
  const fs::path first = scratch() / "generated-first";
  const fs::path second = scratch() / "generated-second";
  for (const fs::path& folder : {first, second}) {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  std::vector<std::string> written;  // first folder's files, some copied to the second
  for (int i = 0; i < 400; ++i) {
    const long long end = 1700000000 + 30LL * i;
    const int instance = (i / 2) % 60;
    std::string label = "Dueling Dragons \\\"" + std::to_string(instance) + "\\\"";
    if (i % 41 == 0) label = "Al\xFF\xFEpha";  // not UTF-8: the full reader's bytes
    std::string text = "[\n" + tradeObject(i, end, i % 2 == 0, instance, label);
    if (i % 23 == 0) text += ",\n" + tradeObject(i + 1000, end, true, 500 + i, "Same second");
    text += "\n]\n";
    if (i % 37 == 5) text = text.substr(0, text.size() / 2);  // damaged
    if (i % 53 == 7) write(first / name(end + 500), text);    // far from its name
    if (i % 61 == 11) text = "[\n" + tradeObject(i, end, true, instance, "x") + ",\n]\n";
    write(first / name(end), text);
    if (i % 3 == 0) written.push_back(name(end));
  }
  // An earlier version's file, an ambiguous one, and an entry that is no file.
  trades_test::EarlierTrade earlier;
  earlier.received = {{"Delta \"Pro\"", 7, 77}};
  earlier.guid = "00000009-00000009-00000009-00000009";
  earlier.endEpoch = 1700000095;
  write(first / name(1700000095), earlierFile(earlier, trades_test::LineEnds::kWindowsTextMode));
  earlier.received = {{"Al\", \"pha", 8, 77}, {"x\", \"y", 9, 77}};
  earlier.endEpoch = 1700000185;
  write(first / name(1700000185), earlierFile(earlier, trades_test::LineEnds::kLf));
  fs::create_directories(first / name(1700000275));
  // The second folder: copies of a third of the files, one changed, and a trade of its own.
  for (const std::string& file : written) fs::copy_file(first / file, second / file);
  std::string changed = bytesOf(second / written[4]);
  changed.replace(changed.find("Epic|partner"), 12, "Epic|other");
  write(second / written[4], changed);
  write(second / name(1700020000),
        "[\n" + tradeObject(5000, 1700020000, true, 900, "Only here") + "\n]\n");

  EXPECT_GE(expectSameWithEveryJobCount({first}), 10);
  EXPECT_GE(expectSameWithEveryJobCount({first, second}), 10);
}

// --jobs N is taken as it is, 1 included (one file after another); without it, one per core.
TEST(Jobs, TheSessionTakesTheCountGivenOrOnePerCore) {
  struct Case {
    std::vector<std::string> args;
    unsigned jobs;
  };
  const Case kCases[] = {
      {{"list"}, barterquill::trades::defaultJobs()},
      {{"--jobs", "1", "list"}, 1},
      {{"--jobs", "3", "list"}, 3},
      {{"--jobs", "256", "list"}, 256},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = barterquill::trades::parseCommandLine(c.args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    std::ostringstream out, err;
    const barterquill::trades::Session session(*parsed.options, out, err, false);
    EXPECT_EQ(session.jobs(), c.jobs);
  }
  EXPECT_GE(barterquill::trades::defaultJobs(), 1u);
}

// A session walked again lists its folders again: the same trades, each once, and the same files.
TEST(Jobs, ASessionWalkedTwiceHandsOnTheSameTradesTwice) {
  std::vector<fs::path> golden;
  for (const auto& entry : fs::directory_iterator(GOLDEN_DIR)) {
    if (fs::is_directory(entry.path() / "files")) golden.push_back(entry.path() / "files");
  }
  ASSERT_GE(golden.size(), 2u);
  std::sort(golden.begin(), golden.end());
  for (const auto& folders :
       {std::vector<fs::path>{golden[0]}, std::vector<fs::path>{golden[0], golden[1]}}) {
    SCOPED_TRACE(folders.size());
    std::vector<std::string> line;
    for (const fs::path& folder : folders) line.insert(line.end(), {"--data", folder.string()});
    line.push_back("list");
    const auto parsed = barterquill::trades::parseCommandLine(line);
    ASSERT_TRUE(parsed.options) << parsed.error;
    std::ostringstream out, err;
    barterquill::trades::Session session(*parsed.options, out, err, false);
    const auto walk = [&session] {
      std::vector<std::string> seen;
      EXPECT_TRUE(session.forEachTrade([&](const barterquill::trades::Trade& trade,
                                           const barterquill::trades::TradeFileEntry& file) {
        seen.push_back(file.name() + " " + trade.guid);
      }));
      return seen;
    };
    const std::vector<std::string> first = walk();
    const std::size_t files = session.files().size();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(walk(), first);
    EXPECT_EQ(session.files().size(), files);
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
