// Runs the built barterquill-trades on folders of trade files and checks what a player sees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// Left from 16-bit pointers; a test below names a variable `far`.
#undef far
#undef near
#else
#include <unistd.h>
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "LedgerCases.h"
#include "RunProgram.h"
#include "ScopedEnvironment.h"
#include "TradeFixture.h"
#include "program/PlayerLaunch.h"
#include "toolcommon/Desktop.h"

namespace {

// Standard error is a text stream: on Windows its lines end in CR LF.
#ifdef _WIN32
const std::string kErrLineEnd = "\r\n";
#else
const std::string kErrLineEnd = "\n";
#endif

using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;
using trades_test::dataFolderOf;
using trades_test::FixtureItem;
using trades_test::FixtureTrade;
using trades_test::produceTradeFiles;
using trades_test::readBytes;
using trades_test::RunOptions;
using trades_test::RunResult;
using trades_test::runTrades;
using trades_test::ScopedEnvironment;
using trades_test::ScopedHome;
using trades_test::utf8;
using trades_test::writeBytes;

fs::path gScratch;
fs::path gRoundTrip;
fs::path gRecorder;
fs::path gNewConsole;  // Windows: starts a program in a console of its own

// The running test's own folder.
fs::path testFolder() {
  return gScratch / testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The data folder of a host folder with a non-ASCII name, so each test also proves the
// wide-path handling of the module and of the program on Windows.
fs::path freshFolder() {
  fs::remove_all(testFolder());
  return trades_test::freshDataFolder(testFolder() / fs::path(u8"Händler 交易"));
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Three trades with two partners; the item Gamma (55-66) comes in with the second trade and
// goes out with the third.
std::vector<FixtureTrade> standardTrades() {
  FixtureTrade first;
  first.partner = "Steam|111|0";
  first.given.items = {{"Alpha", 11, 22}, {"Beta", 33, 44}};
  first.received.currencyId = 13;
  first.received.currencyAmount = 250;
  first.startEpoch = 1700000000;
  first.endEpoch = 1700000090;

  FixtureTrade second;
  second.partner = "Epic|abc|0";
  second.received.items = {{"Gamma", 55, 66}};
  second.given.currencyId = 13;
  second.given.currencyAmount = 100;
  second.guid[0] = 5;
  second.startEpoch = 1700003500;
  second.endEpoch = 1700003600;

  FixtureTrade third;
  third.partner = "Steam|111|0";
  third.given.items = {{"Gamma", 55, 66}};
  third.received.items = {{"Delta", 77, 88}};
  third.given.currencyId = 30;
  third.given.currencyAmount = 5;
  third.received.currencyId = 13;
  third.received.currencyAmount = 40;
  third.guid[0] = 9;
  third.endEpoch = 1700086400;    // start never recorded: no name request
  return {third, first, second};  // written out of order: listing must sort
}

const std::vector<std::string> kStandardList = {
    "2023-11-14T22:14:50Z\tSteam|111|0\tAlpha, Beta\t-\t-\t13 x 250\t"
    "00000001-00000002-00000003-00000004",
    "2023-11-14T23:13:20Z\tEpic|abc|0\t-\tGamma\t13 x 100\t-\t00000005-00000002-00000003-00000004",
    "2023-11-15T22:13:20Z\tSteam|111|0\tGamma\tDelta\t30 x 5\t13 x 40\t"
    "00000009-00000002-00000003-00000004",
};

fs::path standardArchive() {
  const fs::path folder = freshFolder();
  produceTradeFiles(folder, standardTrades());
  return folder;
}

TEST(TradesCli, ListShowsOneTabSeparatedRowPerTradeOldestFirst) {
  const RunResult r = runTrades(standardArchive(), {"list"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines(r.out), kStandardList);
}

TEST(TradesCli, TableLayoutAlignsColumnsUnderAHeader) {
  const RunResult r = runTrades(standardArchive(), {"list", "--table"});
  ASSERT_EQ(r.exitCode, 0);
  const auto rows = lines(r.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].rfind("END ", 0), 0u);
  const std::size_t guidColumn = rows[0].find("GUID");
  ASSERT_NE(guidColumn, std::string::npos);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    EXPECT_THAT(rows[i], Not(HasSubstr("\t")));
    EXPECT_EQ(rows[i].find("0000000"), guidColumn);
  }
}

TEST(TradesCli, ShowPrintsOneTradeInFullByTimeOrFile) {
  const fs::path folder = standardArchive();
  const std::string name = trades_test::tradeFileName(1700000090);
  const std::vector<std::vector<std::string>> kWays = {
      {"show", "1700000090"},
      {"show", "2023-11-14T22:14:50Z"},
      {"show", "2023-11-14T23:14:50+01:00"},
      {"show", name},
      {"show", utf8(folder / name)},
  };
  std::string first;
  for (const auto& args : kWays) {
    SCOPED_TRACE(args[1]);
    const RunResult r = runTrades(folder, args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    if (first.empty()) first = r.out;
    // The file line names the path as given, so compare everything else.
    EXPECT_EQ(count(r.out, "\n"), count(first, "\n"));
    for (const char* part :
         {"Trade 1 of 1 in TradeDate_1700000090.json", "00000001-00000002-00000003-00000004",
          "(UniqueObjectGuid)", "local-id-text", "Steam|111|0", "2023-11-14T22:13:20Z",
          "2023-11-14T22:14:50Z", "1m 30s", "2 items", "Alpha  instance 11-22",
          "Beta   instance 33-44", "no items", "13 x 250", "TradeDate_1700000090.json\n"}) {
      EXPECT_THAT(r.out, HasSubstr(part)) << "missing: " << part << "\n" << r.out;
    }
  }

  const RunResult unknownStart = runTrades(folder, {"show", "1700086400"});
  EXPECT_EQ(unknownStart.exitCode, 0);
  EXPECT_THAT(unknownStart.out, HasSubstr("Duration:           unknown"));

  const RunResult none = runTrades(folder, {"show", "1700000091"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_THAT(none.err, HasSubstr("no trade ended at 2023-11-14T22:14:51Z"));

  // A time before 1970 is a usage error, written as Unix seconds either way or as a date; it
  // used to be answered as 1970-01-01T00:00:00Z, or "-5" taken as an option.
  for (const std::string before : {"-5", "@-5", "1969-12-31"}) {
    SCOPED_TRACE(before);
    const RunResult r = runTrades(folder, {"show", before});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "barterquill-trades: show: '" + before +
                         "' is before 1970-01-01T00:00:00Z, and no trade ends then" + kErrLineEnd);
  }

  // A path that is there but is no file is refused with the reason, never shown as no trade.
  fs::create_directories(folder / "TradeDate_1700000500.json");
  const RunResult notAFile = runTrades(folder, {"show", "TradeDate_1700000500.json"});
  EXPECT_EQ(notAFile.exitCode, 1);
  EXPECT_EQ(notAFile.out, "");
  EXPECT_THAT(notAFile.err, HasSubstr("TradeDate_1700000500.json: is not a regular file"));
  fs::remove(folder / "TradeDate_1700000500.json");

  const RunResult neither = runTrades(folder, {"show", "TradeDate_1.json"});
  EXPECT_EQ(neither.exitCode, 1);
  EXPECT_THAT(neither.err, HasSubstr("neither a trade file nor a time"));

  // A file is judged as every command judges it: a copy whose name holds no time is refused.
  fs::copy_file(folder / name, testFolder() / "TradeDate_backup.json");
  const RunResult copy = runTrades(folder, {"show", utf8(testFolder() / "TradeDate_backup.json")});
  EXPECT_EQ(copy.exitCode, 1);
  EXPECT_EQ(copy.out, "");
  EXPECT_THAT(copy.err, HasSubstr("TradeDate_backup.json: its name holds no Unix time"));

  // Labels line up by characters, not bytes: "Café Noir" is nine characters in ten bytes.
  FixtureTrade accented;
  accented.partner = "Steam|111|0";
  accented.given.items = {{"Caf\xc3\xa9 Noir", 1, 2}, {"Octane", 3, 4}};
  accented.startEpoch = 1700000000;
  accented.endEpoch = 1700000090;
  const fs::path accentedFolder = freshFolder();
  produceTradeFiles(accentedFolder, {accented});
  const RunResult aligned = runTrades(accentedFolder, {"show", "1700000090"});
  EXPECT_THAT(aligned.out, HasSubstr("\n    Caf\xc3\xa9 Noir  instance 1-2\n"
                                     "    Octane     instance 3-4\n"))
      << aligned.out;
}

TEST(TradesCli, FindFollowsAnItemByLabelOrExactInstanceId) {
  const fs::path folder = standardArchive();
  const std::string kGammaIn =
      "2023-11-14T23:13:20Z\treceived\tGamma\t55-66\tEpic|abc|0\t00000005-00000002-00000003-"
      "00000004";
  const std::string kGammaOut =
      "2023-11-15T22:13:20Z\tgiven\tGamma\t55-66\tSteam|111|0\t00000009-00000002-00000003-00000004";
  struct FindCase {
    const char* text;
    std::vector<std::string> expected;
  };
  const FindCase kCases[] = {
      {"gAmMa", {kGammaIn, kGammaOut}},
      {"55-66", {kGammaIn, kGammaOut}},
      {"amm", {kGammaIn, kGammaOut}},
      {"55-6", {}},  // ids match whole, labels by part
      {"ALPHA",
       {"2023-11-14T22:14:50Z\tgiven\tAlpha\t11-22\tSteam|111|0\t"
        "00000001-00000002-00000003-00000004"}},
      {"Omega", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const RunResult r = runTrades(folder, {"find", c.text});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lines(r.out), c.expected);
    EXPECT_EQ(r.err.empty(), !c.expected.empty()) << r.err;
  }
}

TEST(TradesCli, SummaryCountsTradesItemsAndCurrencyPerPartner) {
  const RunResult r = runTrades(standardArchive(), {"summary"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "Epic|abc|0\t1\t0\t1\t13 x 100\t-",
                              "Steam|111|0\t2\t3\t1\t30 x 5\t13 x 290",
                              "(total)\t3\t3\t2\t13 x 100, 30 x 5\t13 x 290",
                          }));
}

// A side that names a currency but moves none of it (the game offered 0 of id 13) gave no
// currency: the partner's totals say "-", as the trade's own row does.
TEST(TradesCli, SummaryShowsACurrencyOfAmountZeroAsNone) {
  const fs::path folder = freshFolder();
  FixtureTrade t;
  t.partner = "Steam|222|0";
  t.given.currencyId = 13;
  t.given.currencyAmount = 0;
  t.received.items = {{"Omega", 1, 2}};
  t.endEpoch = 1700000090;
  produceTradeFiles(folder, {t});
  EXPECT_EQ(lines(runTrades(folder, {"list"}).out),
            std::vector<std::string>{"2023-11-14T22:14:50Z\tSteam|222|0\t-\tOmega\t-\t-\t" +
                                     t.guidText()});
  EXPECT_EQ(lines(runTrades(folder, {"summary"}).out),
            (std::vector<std::string>{"Steam|222|0\t1\t0\t1\t-\t-", "(total)\t1\t0\t1\t-\t-"}));
}

// The per-trade JSON Lines export, read back with a JSON library, must give the fixture's trades.
TEST(TradesCli, ExportPerTradeCarriesEveryFieldOfEveryTrade) {
  const fs::path folder = standardArchive();
  auto trades = standardTrades();
  std::sort(trades.begin(), trades.end(),
            [](const FixtureTrade& a, const FixtureTrade& b) { return a.endEpoch < b.endEpoch; });
  const RunResult r = runTrades(folder, {"export", "--format", "jsonl", "--per", "trade"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto rows = lines(r.out);
  ASSERT_EQ(rows.size(), trades.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    const auto row = nlohmann::json::parse(rows[i]);
    const FixtureTrade& t = trades[i];
    EXPECT_EQ(row.at("end_epoch"), t.endEpoch);
    EXPECT_EQ(row.at("start_epoch"), t.startEpoch);
    EXPECT_EQ(row.at("guid"), t.guidText());
    EXPECT_EQ(row.at("partner"), t.partner);
    EXPECT_EQ(row.at("local_player"), t.localPlayer);
    EXPECT_EQ(row.at("file"), trades_test::tradeFileName(static_cast<std::int64_t>(t.endEpoch)));
    for (const auto& [key, side] :
         {std::pair{"given", &t.given}, std::pair{"received", &t.received}}) {
      const auto& s = row.at(key);
      EXPECT_EQ(s.at("currency_id"), side->currencyId);
      EXPECT_EQ(s.at("currency_amount"), side->currencyAmount);
      ASSERT_EQ(s.at("items").size(), side->items.size());
      for (std::size_t k = 0; k < side->items.size(); ++k) {
        EXPECT_EQ(s.at("items")[k].at("label"), side->items[k].label);
        EXPECT_EQ(s.at("items")[k].at("instance_id"), side->items[k].instanceText());
      }
    }
  }

  // CSV: a header and one CR LF record per item moved; --out writes the same bytes to a file.
  const RunResult csv = runTrades(folder, {"export", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0);
  EXPECT_EQ(count(csv.out, "\r\n"), 1u + 5u);
  EXPECT_EQ(
      csv.out.rfind("end_time,end_epoch,guid,partner,direction,label,instance_id,file\r\n", 0), 0u);
  const fs::path outFile = folder.parent_path() / u8"ausgabe-ü.csv";
  const RunResult toFile = runTrades(folder, {"export", "--format", "csv", "--out", utf8(outFile)});
  EXPECT_EQ(toFile.exitCode, 0);
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(readBytes(outFile), csv.out);
}

// A second of three trades gives one file holding three objects; every command sees three.
TEST(TradesCli, SameSecondFileReadsAsThatManyTrades) {
  const fs::path folder = freshFolder();
  std::vector<FixtureTrade> trio(3);
  for (std::size_t i = 0; i < trio.size(); ++i) {
    trio[i].partner = "P|" + std::to_string(i + 1);
    trio[i].received.items = {{"Omega " + std::to_string(i + 1), i + 1, i + 1}};
    trio[i].guid[3] = static_cast<std::uint32_t>(100 + i);
    trio[i].startEpoch = 1700089990;
    trio[i].endEpoch = 1700090000;
  }
  const auto files = produceTradeFiles(folder, trio);
  ASSERT_EQ(files.size(), 1u);

  struct SeenCase {
    std::vector<std::string> args;
    std::string marker;  // appears once per trade
  };
  const SeenCase kCases[] = {
      {{"list"}, "\tP|"},
      {{"show", "2023-11-15T23:13:20Z"}, " of 3 in TradeDate_1700090000.json"},
      {{"find", "omega"}, "\treceived\tOmega "},
      {{"export", "--format", "csv", "--per", "trade"}, ",P|"},
      {{"export", "--format", "jsonl"}, "\"direction\":\"received\""},
      {{"holdings"}, "\tP|"},
      {{"journey", "omega"}, "\treceived\tP|"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = runTrades(folder, c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count(r.out, c.marker), 3u) << r.out;
  }
  const auto listed = lines(runTrades(folder, {"list"}).out);
  ASSERT_EQ(listed.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_THAT(listed[i], HasSubstr("\tP|" + std::to_string(i + 1) + "\t"));
  }
  EXPECT_EQ(lines(runTrades(folder, {"summary"}).out).back(), "(total)\t3\t0\t3\t-\t-");
  const RunResult check = runTrades(folder, {"check"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, "checked 1 trade file, 0 with problems, 0 breaks in item chains\n");

  // A copy under a name two minutes later: check names each trade of it that ends far away.
  writeBytes(folder / trades_test::tradeFileName(1700090120), readBytes(files.front()));
  const auto far = lines(runTrades(folder, {"check"}).out);
  ASSERT_GE(far.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(far[i], "TradeDate_1700090120.json: trade " + std::to_string(i + 1) +
                          ": ends at 1700090000, 120 s from the time in its name");
  }
}

std::vector<std::uint64_t> endEpochs(const RunResult& r) {
  std::vector<std::uint64_t> out;
  for (const auto& line : lines(r.out)) {
    out.push_back(nlohmann::json::parse(line).at("end_epoch").get<std::uint64_t>());
  }
  return out;
}

// --since is inclusive and --until exclusive: a trade ending exactly at --until is left out.
// (Every time form is read in process: TradesCoreTest.)
TEST(TradesCli, SinceIsInclusiveUntilExclusive) {
  const fs::path folder = standardArchive();
  constexpr std::uint64_t kFirst = 1700000090, kSecond = 1700003600, kThird = 1700086400;
  struct RangeCase {
    std::vector<std::string> filters;
    std::vector<std::uint64_t> expected;
  };
  const RangeCase kCases[] = {
      {{}, {kFirst, kSecond, kThird}},
      {{"--since", "1700003600"}, {kSecond, kThird}},
      {{"--since", "1700003601"}, {kThird}},
      {{"--until", "1700003600"}, {kFirst}},
      {{"--until", "1700003601"}, {kFirst, kSecond}},
      {{"--since", "2023-11-15T00:13:20+01:00"}, {kSecond, kThird}},
      {{"--since", "@1700003600", "--until", "1700086400"}, {kSecond}},
      {{"--since", "2023-11-15"}, {kThird}},  // a date is its midnight
      {{"--until", "2023-11-14"}, {}},
      {{"--since", "1700086401"}, {}},
      {{"--partner", "steam"}, {kFirst, kThird}},
      {{"--partner", "EPIC", "--since", "1700000000"}, {kSecond}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"export", "--format", "jsonl", "--per", "trade"};
    args.insert(args.end(), c.filters.begin(), c.filters.end());
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.filters));
    const RunResult r = runTrades(folder, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(endEpochs(r), c.expected);
    // list must agree with export on the same filters.
    std::vector<std::string> listArgs = {"list"};
    listArgs.insert(listArgs.end(), c.filters.begin(), c.filters.end());
    EXPECT_EQ(lines(runTrades(folder, listArgs).out).size(), c.expected.size());
  }
}

TEST(TradesCli, LocalReadsAndShowsTimesInTheLocalZone) {
#ifdef _WIN32
  GTEST_SKIP() << "the zone is set through TZ, which only the POSIX runner passes";
#else
  const fs::path folder = standardArchive();
  const RunOptions utcPlusTwo{{}, "TZ=Etc/GMT-2"};  // POSIX sign: GMT-2 is two hours east
  const RunResult listed = runTrades(folder, {"--local", "list"}, utcPlusTwo);
  ASSERT_EQ(listed.exitCode, 0);
  EXPECT_EQ(lines(listed.out)[0].substr(0, 26), "2023-11-15T00:14:50+02:00\t");
  const RunResult since = runTrades(folder,
                                    {"export", "--format", "jsonl", "--per", "trade", "--since",
                                     "2023-11-15T01:13:20", "--local"},
                                    utcPlusTwo);
  EXPECT_EQ(endEpochs(since), (std::vector<std::uint64_t>{1700003600, 1700086400}));
#endif
}

struct DamageCase {
  const char* what;
  std::string name;
  std::function<void(const fs::path& file, const std::string& goodBytes)> make;
  std::string problem;  // what check reports, and the readers' warning repeats
  bool readersSkip;     // whether list & co. skip the file
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto pos = text.find(from);
  if (pos == std::string::npos) throw std::runtime_error("fixture lacks " + from);
  return text.replace(pos, from.size(), to);
}

TEST(TradesCli, DamagedFilesWarnOnceAndAreSkippedOrFailUnderStrict) {
  FixtureTrade good = standardTrades()[1];  // the Alpha/Beta trade
  const std::string kName = trades_test::tradeFileName(1700050000);
  const auto write = [](const std::string& bytes) {
    return [bytes](const fs::path& file, const std::string&) { writeBytes(file, bytes); };
  };
  const auto copy = [](const fs::path& file, const std::string& bytes) { writeBytes(file, bytes); };
  const auto edit = [](std::string from, std::string to) {
    return [from, to](const fs::path& file, const std::string& bytes) {
      writeBytes(file, replaced(bytes, from, to));
    };
  };
  const DamageCase kCases[] = {
      // Read as an earlier version wrote it (labels not escaped), "Al"pha", "x" splits two ways.
      {"labels with a raw quote and a separator", kName, edit("\"Alpha\"", "\"Al\"pha\", \"x\""),
       "ambiguous: as an earlier version wrote it", true},
      {"truncated", kName,
       [](const fs::path& file, const std::string& bytes) {
         writeBytes(file, bytes.substr(0, bytes.size() / 2));
       },
       "not valid JSON", true},
      {"stray JSON named as a trade file", kName, write("{\"note\": \"not a trade\"}\n"),
       "top level is not a list of trade objects", true},
      {"empty", kName, write(""), "not valid JSON", true},
      // Behind a NUL, which a JSON library may take for the end of its input.
      {"a NUL and an object after the list", kName,
       [](const fs::path& file, const std::string& bytes) {
         writeBytes(file, bytes + std::string("\0{\"x\": 1}", 9));
       },
       "not valid JSON: a NUL byte at line", true},
      {"member missing", kName,
       [](const fs::path& file, const std::string& bytes) {
         const auto from = bytes.find("\t\t\"TradeGuid\"");
         const auto to = bytes.find('\n', from);
         writeBytes(file, std::string(bytes).erase(from, to + 1 - from));
       },
       "lacks member \"TradeGuid\"", true},
      {"list lengths differ", kName,
       edit("[\"11-22\", \"33-44\"]", "[\"11-22\", \"33-44\", \"55-66\"]"),
       "LocalProducts has 2 elements but LocalInstances has 3", true},
      {"currency as text", kName, edit("\"RemoteCurrencyId\": 13", "\"RemoteCurrencyId\": \"13\""),
       "member \"RemoteCurrencyId\" is not a whole number", true},
      {"end time past the signed 64-bit range", kName,
       edit("\"TradeEndEpoch\": \"1700000090\"", "\"TradeEndEpoch\": \"9223372036854775808\""),
       "member \"TradeEndEpoch\" is not a decimal string of Unix seconds", true},
      {"name without a time", "TradeDate_backup.json", copy, "its name holds no Unix time", true},
      {"folder named as a trade file", kName,
       [](const fs::path& file, const std::string&) { fs::create_directory(file); },
       "is not a regular file", true},
      {"name two minutes off its end time", trades_test::tradeFileName(1700000210), copy,
       "ends at 1700000090, 120 s from the time in its name", false},
      {"name a minute and a second before its end time", trades_test::tradeFileName(1700000029),
       copy, "ends at 1700000090, 61 s from the time in its name", false},
      // 1700000090 + 2^63: past the signed range, where the distance used to wrap to nothing.
      {"name of the earliest signed time", trades_test::tradeFileName(INT64_MIN), copy,
       "ends at 1700000090, 9223372038554775898 s from the time in its name", false},
  };

  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = standardArchive();
    const RunResult clean = runTrades(folder, {"list"});
    const fs::path goodHost = testFolder() / "good";
    const fs::path goodFile = produceTradeFiles(dataFolderOf(goodHost), {good}).front();
    c.make(folder / c.name, readBytes(goodFile));

    const RunResult check = runTrades(folder, {"check"});
    EXPECT_EQ(check.exitCode, 1);
    const auto reported = lines(check.out);
    // A readable copy of a trade also moves its items a second time: a break in their chains.
    const std::size_t breaks = c.readersSkip ? 0 : good.given.items.size();
    ASSERT_EQ(reported.size(), 2u + breaks) << check.out;
    EXPECT_EQ(reported[0].rfind(c.name + ": ", 0), 0u) << reported[0];
    EXPECT_THAT(reported[0], HasSubstr(c.problem)) << reported[0];
    EXPECT_EQ(reported.back(), "checked 4 trade files, 1 with problems, " + std::to_string(breaks) +
                                   " break" + (breaks == 1 ? "" : "s") + " in item chains");

    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 {"find", "alpha"},
                                                 {"summary"},
                                                 {"export", "--format", "csv"},
                                                 {"show", "1700086400"},
                                                 {"profit"}}) {
      SCOPED_TRACE(args[0]);
      const RunResult lenient = runTrades(folder, args);
      EXPECT_EQ(lenient.exitCode, 0);
      if (!c.readersSkip) {
        EXPECT_EQ(lenient.err, "");
        continue;
      }
      ASSERT_EQ(lines(lenient.err).size(), 1u) << lenient.err;
      EXPECT_THAT(lenient.err, HasSubstr("warning: skipped "));
      EXPECT_THAT(lenient.err, HasSubstr(c.name + ": " + c.problem.substr(0, 12))) << lenient.err;
      if (args[0] == "list") {
        EXPECT_EQ(lenient.out, clean.out);
      }

      std::vector<std::string> strictArgs = {"--strict"};
      strictArgs.insert(strictArgs.end(), args.begin(), args.end());
      const RunResult strict = runTrades(folder, strictArgs);
      EXPECT_EQ(strict.exitCode, 1);
      EXPECT_THAT(strict.err, HasSubstr("error: "));
      EXPECT_THAT(strict.err, HasSubstr(c.name));
    }
  }

  // A minute either way is no fault of the name: the plugin names the file when it writes it.
  for (const std::uint64_t named : {std::uint64_t{1700000030}, std::uint64_t{1700000150}}) {
    SCOPED_TRACE(named);
    const fs::path folder = standardArchive();
    const fs::path goodFile =
        produceTradeFiles(dataFolderOf(testFolder() / "good"), {good}).front();
    writeBytes(folder / trades_test::tradeFileName(static_cast<std::int64_t>(named)),
               readBytes(goodFile));
    const RunResult check = runTrades(folder, {"check"});
    EXPECT_THAT(check.out, Not(HasSubstr("from the time in its name"))) << check.out;
    EXPECT_THAT(check.out, HasSubstr("checked 4 trade files, 0 with problems")) << check.out;
  }
}

// Every --out writes beside its target and renames: a refused or failed run leaves the previous
// file byte for byte, and nothing beside it.
TEST(TradesCli, EveryOutLeavesThePreviousFileWholeWhenItFails) {
  const std::vector<std::vector<std::string>> kWriters = {
      {"export", "--format", "csv"},
      {"export", "--format", "jsonl"},
      {"export", "--format", "jsonl", "--per", "trade"},
      {"export", "--format", "sqlite"},
      {"report"},
  };
  const fs::path folder = standardArchive();
  const fs::path out = testFolder() / "out";
  for (const auto& writer : kWriters) {
    SCOPED_TRACE(testing::PrintToString(writer));
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path target = out / "previous";
    const std::string kPrevious = "the previous export, which a failed one must not touch\n";
    writeBytes(target, kPrevious);
    const auto args = [&](std::vector<std::string> extra) {
      std::vector<std::string> all = writer;
      all.insert(all.end(), extra.begin(), extra.end());
      return all;
    };

    // A good run replaces it.
    const RunResult good = runTrades(folder, args({"--out", utf8(target)}));
    const bool unavailable = good.err.find("has no SQLite export") != std::string::npos;
    if (!unavailable) {
      EXPECT_EQ(good.exitCode, 0) << good.err;
      EXPECT_NE(readBytes(target), kPrevious);
    }
    writeBytes(target, kPrevious);

    // Refused by --strict at a damaged file, which the walk meets after good ones.
    writeBytes(folder / trades_test::tradeFileName(1800000000), "[{ cut short");
    const RunResult strict = runTrades(folder, args({"--strict", "--out", utf8(target)}));
    fs::remove(folder / trades_test::tradeFileName(1800000000));
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(readBytes(target), kPrevious);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

    // A data folder that is missing.
    const RunResult missing =
        runTrades(testFolder() / "no such folder", args({"--out", utf8(target)}));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(readBytes(target), kPrevious);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

    // A target in a folder that does not exist: an error naming it, nothing made anywhere.
    const RunResult nowhere = runTrades(folder, args({"--out", utf8(out / "missing" / "file")}));
    EXPECT_EQ(nowhere.exitCode, 1);
    if (!unavailable) {
      EXPECT_THAT(nowhere.err, HasSubstr("cannot write"));
    }
    EXPECT_FALSE(fs::exists(out / "missing"));
  }
}

#ifndef _WIN32
// How a run of the program ended whose standard output went where a test chose.
struct EndedRun {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string err;
};

// Runs barterquill-trades `args` with standard output on `stdoutPath`, or on a pipe whose reader
// is gone before the program starts (as `| head` leaves it) when that is empty; standard error
// through a pipe of its own, so no limit touches it. `sizeLimit` >= 0 caps every file the
// program writes (RLIMIT_FSIZE, with SIGXFSZ at its default, as a shell's `ulimit -f` leaves
// it); `pipeSignal` is SIGPIPE's disposition in the program.
EndedRun runWithStdout(const std::vector<std::string>& args, const std::string& stdoutPath,
                       long sizeLimit, void (*pipeSignal)(int) = SIG_DFL) {
  int errPipe[2];
  int outPipe[2] = {-1, -1};
  if (pipe(errPipe) != 0 || (stdoutPath.empty() && pipe(outPipe) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  const std::string program = utf8(trades_test::tradesProgram());
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = stdoutPath.empty()
                        ? outPipe[1]
                        : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || dup2(out, 1) < 0 || dup2(errPipe[1], 2) < 0) _exit(127);
    close(errPipe[0]);
    if (stdoutPath.empty()) close(outPipe[0]);
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, pipeSignal);
    if (sizeLimit >= 0) {
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(sizeLimit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  if (stdoutPath.empty()) {
    close(outPipe[0]);  // the reader is gone at once
    close(outPipe[1]);
  }
  EndedRun ended;
  char buffer[4096];
  for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
    ended.err.append(buffer, static_cast<std::size_t>(n));  // n > 0 here
  }
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}
#endif

// A write that fails, on a full disk or past a file size limit, fails the run with one line that
// names the output and the system's reason, whatever the command; a reader that closes the pipe
// early is no failure and ends quietly.
TEST(TradesCli, EveryFailedWriteIsAFailureThatSaysWhy) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full, no file size limit";
#else
  const fs::path folder = standardArchive();
  const std::string data = utf8(folder);
  const std::vector<std::vector<std::string>> kCommands = {
      {"list"},
      {"list", "--table"},
      {"show", "1700000090"},
      {"find", "a"},
      {"summary"},
      {"export", "--format", "csv"},
      {"export", "--format", "jsonl", "--per", "trade"},
      {"check"},
      {"journey", "55-66"},
      {"profit"},
      {"holdings", "--format", "csv"},
      {"prices"},
      {"prices", "--summary"},
      {"report"},
      {"--help"},
      {"list", "--help"},
      {"--version"},
  };
  const fs::path capture = testFolder() / "stdout";
  fs::create_directories(testFolder());
  for (const auto& command : kCommands) {
    SCOPED_TRACE(testing::PrintToString(command));
    std::vector<std::string> args = {"--data", data};
    args.insert(args.end(), command.begin(), command.end());
    // The command writes something, else its failure cannot show.
    const EndedRun good = runWithStdout(args, utf8(capture), -1);
    ASSERT_EQ(good.exitCode, 0) << good.err;
    ASSERT_GT(fs::file_size(capture), 16u);

    const EndedRun full = runWithStdout(args, "/dev/full", -1);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err,
              "barterquill-trades: error: writing standard output failed: No space left on "
              "device\n");

    const EndedRun limited = runWithStdout(args, utf8(capture), 16);
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_EQ(limited.err,
              "barterquill-trades: error: writing standard output failed: File too large\n");

    // The reader went away: no word, whether the signal ends the program or it is ignored.
    const EndedRun closed = runWithStdout(args, "", -1);
    EXPECT_EQ(closed.signal, SIGPIPE);
    EXPECT_EQ(closed.err, "");
    const EndedRun ignored = runWithStdout(args, "", -1, SIG_IGN);
    EXPECT_EQ(ignored.signal, 0);
    EXPECT_EQ(ignored.err, "");
  }

  // Every --out past a file size limit: the file named with the reason, the previous one kept.
  const std::vector<std::vector<std::string>> kWriters = {
      {"export", "--format", "csv"},
      {"export", "--format", "jsonl"},
      {"report"},
  };
  const fs::path target = testFolder() / "previous";
  for (const auto& writer : kWriters) {
    SCOPED_TRACE(testing::PrintToString(writer));
    writeBytes(target, "before");
    std::vector<std::string> args = {"--data", data};
    args.insert(args.end(), writer.begin(), writer.end());
    args.insert(args.end(), {"--out", utf8(target)});
    const EndedRun limited = runWithStdout(args, utf8(capture), 16);
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_EQ(limited.err,
              "barterquill-trades: error: writing '" + utf8(target) + "' failed: File too large\n");
    EXPECT_EQ(readBytes(target), "before");
  }
  writeBytes(target, "before");
  const EndedRun limited = runWithStdout(
      {"--data", data, "export", "--format", "sqlite", "--out", utf8(target)}, utf8(capture), 16);
  if (limited.err.find("has no SQLite export") == std::string::npos) {
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_THAT(limited.err, HasSubstr("cannot write '" + utf8(target) + "': "));
    EXPECT_EQ(std::count(limited.err.begin(), limited.err.end(), '\n'), 1) << limited.err;
    EXPECT_EQ(readBytes(target), "before");
  }
#endif
}

// One trade as the plugin writes its file, written by hand for times the module cannot be led
// to (Unix time 0, past year 9999, a trade that ended before one of an earlier file): the item
// `label` (instance `instance`) bought for `paid` of currency 13, or sold for `got`.
struct HandTrade {
  std::string name;  // the file's second
  std::uint64_t end = 0;
  std::string label;
  std::string instance;
  int paid = 0;
  int got = 0;
};

void writeHandTrade(const fs::path& folder, const HandTrade& t) {
  const bool bought = t.paid != 0;
  const std::string item = "[\"" + t.label + "\"]";
  const std::string id = "[\"" + t.instance + "\"]";
  const std::string none = "[\"\"]";
  std::string text = "[\n\t{\n";
  text += "\t\t\"LocalPlayer\": \"Steam|1|0\",\n";
  text += "\t\t\"LocalProducts\": " + (bought ? none : item) + ",\n";
  text += "\t\t\"LocalInstances\": " + (bought ? none : id) + ",\n";
  text += "\t\t\"LocalCurrencyId\": " + std::string(bought ? "13" : "-1") + ",\n";
  text += "\t\t\"LocalCurrencyAmount\": " + std::to_string(t.paid) + ",\n";
  text += "\t\t\"RemotePlayer\": \"Epic|abc|0\",\n";
  text += "\t\t\"RemoteProducts\": " + (bought ? item : none) + ",\n";
  text += "\t\t\"RemoteInstances\": " + (bought ? id : none) + ",\n";
  text += "\t\t\"RemoteCurrencyId\": " + std::string(bought ? "-1" : "13") + ",\n";
  text += "\t\t\"RemoteCurrencyAmount\": " + std::to_string(t.got) + ",\n";
  text += "\t\t\"TradeGuid\": \"00000001-00000002-00000003-" + t.name + "\",\n";
  text += "\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",\n";
  text += "\t\t\"TradeStartEpoch\": \"" + std::to_string(t.end) + "\",\n";
  text += "\t\t\"TradeEndEpoch\": \"" + std::to_string(t.end) + "\"\n\t}\n]\n";
  writeBytes(folder / ("TradeDate_" + t.name + ".json"), text);
}

fs::path handArchive(const std::string& name, const std::vector<HandTrade>& trades) {
  const fs::path folder = testFolder() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const HandTrade& t : trades) writeHandTrade(folder, t);
  return folder;
}

// Unix time 0 is a time: an item bought in TradeDate_0.json and sold 38 days 8 hours later was
// held that long, wherever a person reads it.
TEST(TradesCli, AnItemAcquiredAtUnixTimeZeroWasHeldAKnownTime) {
  const fs::path folder = handArchive(
      "zero", {{"0", 0, "Octane", "1-1", 100, 0}, {"3312000", 3312000, "Octane", "1-1", 0, 150}});
  const RunResult table = runTrades(folder, {"profit", "--table"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_THAT(table.out, HasSubstr("38d 8h"));
  EXPECT_THAT(table.out, Not(HasSubstr("unknown")));
  const RunResult tsv = runTrades(folder, {"profit", "--tsv"});
  EXPECT_THAT(tsv.out, HasSubstr("\t38d 8h\t"));
  const RunResult page = runTrades(folder, {"report"});
  EXPECT_THAT(page.out, HasSubstr("<td>38d 8h</td>"));
  EXPECT_THAT(page.out, Not(HasSubstr("unknown")));
}

// The page's time texts where they are hard: at Unix time 0, the last second of 9999 and the one
// after it, in UTC and in local zones east and west of it. Each is shown whole, as `list` shows
// it, and the page's data gives the script the seconds it sorts by.
TEST(TradesCli, ThePageShowsTimesPast9999WholeAndItsScriptReadsThem) {
#ifdef _WIN32
  GTEST_SKIP() << "zones by POSIX TZ text";
#else
  struct Case {
    const char* zone;  // TZ, with --local; nullptr: UTC
    bool pastTheYear;  // with a trade one second after 9999-12-31T23:59:59Z
    const char* title;
  };
  const Case kCases[] = {
      {nullptr, false, "Barterquill trades, 1970-01-01 to 9999-12-31"},
      {nullptr, true, "Barterquill trades, 1970-01-01 to @253402300800"},
      {"JST-9", false, "Barterquill trades, 1970-01-01 to 10000-01-01"},
      {"JST-9", true, "Barterquill trades, 1970-01-01 to @253402300800"},
      {"EST5", false, "Barterquill trades, 1969-12-31 to 9999-12-31"},
      {"EST5", true, "Barterquill trades, 1969-12-31 to @253402300800"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.zone ? c.zone : "UTC") + (c.pastTheYear ? ", past 9999" : ""));
    std::vector<HandTrade> trades = {{"0", 0, "Octane", "1-1", 100, 0},
                                     {"253402300799", 253402300799, "Octane", "1-1", 0, 150}};
    if (c.pastTheYear) trades.push_back({"253402300800", 253402300800, "Fennec", "2-2", 7, 0});
    const fs::path folder = handArchive("edges", trades);
    std::vector<std::string> args = {"report"};
    std::vector<std::string> listArgs = {"list"};
    RunOptions options;
    if (c.zone) {
      args.push_back("--local");
      listArgs.push_back("--local");
      options.environment = std::string("TZ=") + c.zone;
    }
    const RunResult page = runTrades(folder, args, options);
    ASSERT_EQ(page.exitCode, 0) << page.err;
    EXPECT_THAT(page.out, HasSubstr("<title>" + std::string(c.title) + "</title>"));
    EXPECT_THAT(page.out, HasSubstr("<h1>" + std::string(c.title) + "</h1>"));
    const RunResult list = runTrades(folder, listArgs, options);
    std::vector<std::string> listed;
    for (const std::string& line : lines(list.out))
      listed.push_back(line.substr(0, line.find('\t')));
    ASSERT_EQ(listed.size(), trades.size());
    EXPECT_THAT(page.out, HasSubstr("From <time>" + listed.front() + "</time> to <time>" +
                                    listed.back() + "</time>"));
    const std::string open = "<script type=\"application/json\" id=\"trade-data\">";
    const std::size_t from = page.out.find(open);
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = page.out.find("</script>", from);
    const nlohmann::json data =
        nlohmann::json::parse(page.out.substr(from + open.size(), to - from - open.size()));
    ASSERT_EQ(data["trades"].size(), trades.size());
    for (std::size_t i = 0; i < trades.size(); ++i) {
      const nlohmann::json& t = data["trades"][i];
      EXPECT_EQ(t[0], listed[i]);
      EXPECT_EQ(t[8], trades[i].end);
    }
  }
#endif
}

// "Last" is one thing everywhere: the latest end time, and of one second the later file. Octane
// bought for 111 in a trade that ended at 22:15:00, then in a later file for 222 in a trade that
// ended at 22:14:10; then for 333 in a third file, at 22:15:00 again.
TEST(TradesCli, TheLastPriceIsTheLatestEndTimeInEveryCommandAndOnThePage) {
  struct Case {
    bool tie;
    const char* last;
  };
  for (const Case& c : {Case{false, "111"}, Case{true, "333"}}) {
    SCOPED_TRACE(c.last);
    std::vector<HandTrade> trades = {{"1700000100", 1700000100, "Octane", "1-1", 111, 0},
                                     {"1700000110", 1700000050, "Octane", "2-2", 222, 0}};
    if (c.tie) trades.push_back({"1700000120", 1700000100, "octane", "3-3", 333, 0});
    const fs::path folder = handArchive("last", trades);
    const std::string at = "2023-11-14T22:15:00Z";
    const std::string last = c.last;
    const RunResult summary = runTrades(folder, {"prices", "--summary", "--format", "csv"});
    EXPECT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_THAT(summary.out, HasSubstr("," + last + "," + at + ",1700000100\r\n"));
    const RunResult prices = runTrades(folder, {"prices", "--tsv"});
    EXPECT_THAT(prices.out, HasSubstr("\t" + last + "\t" + at + "\n"));
    const RunResult holdings = runTrades(folder, {"holdings", "--format", "csv"});
    EXPECT_EQ(count(holdings.out, ",13," + last + "," + at + ",1700000100,"), trades.size())
        << holdings.out;
    const RunResult page = runTrades(folder, {"report"});
    EXPECT_THAT(page.out, HasSubstr(", last " + last + "."));
  }
}

// Entries that are not named TradeDate_*.json are not trade files: never read, never reported.
TEST(TradesCli, StrayEntriesInTheFolderAreIgnoredEvenWhenStrict) {
  const fs::path folder = standardArchive();
  std::vector<std::pair<std::vector<std::string>, RunResult>> before;
  const std::vector<std::vector<std::string>> kCommands = {
      {"list"}, {"check"}, {"summary"}, {"--strict", "list"}, {"--strict", "find", "gamma"}};
  for (const auto& args : kCommands) before.emplace_back(args, runTrades(folder, args));

  writeBytes(folder / "notes.txt", "my trades\n");
  writeBytes(folder / "TradeDate_1700000090.json.bak", "{ not json");
  writeBytes(folder / "desktop.ini", "[.ShellClassInfo]\r\n");
  // An older archive moved into a subfolder.
  const fs::path oldHost = testFolder() / "old";
  produceTradeFiles(dataFolderOf(oldHost), {standardTrades()[0]});
  fs::rename(dataFolderOf(oldHost), folder / "old");

  for (const auto& [args, expected] : before) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult r = runTrades(folder, args);
    EXPECT_EQ(r.exitCode, expected.exitCode);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(TradesCli, MissingDataFolderIsAnErrorThatNamesTheDataOption) {
  const fs::path folder = standardArchive();
  const fs::path work = folder.parent_path();  // the host's data folder: holds no data/Barterquill
  writeBytes(work / "plain-file", "x");
  const ScopedHome home(utf8(work));  // with no Wine prefix
  struct MissingCase {
    std::vector<std::string> args;
    std::string message;
  };
  const MissingCase kCases[] = {
      {{"list"}, "found no data folder; looked in '"},
      {{"check"}, "pass --data DIR"},
      {{"--data", utf8(work / "nowhere"), "summary"}, "nowhere' does not exist"},
      {{"--data", utf8(work / "plain-file"), "list"}, "plain-file' is not a folder"},
      {{"--data", utf8(folder), "--data", utf8(work / "nowhere"), "list"},
       "nowhere' does not exist"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const RunResult r =
        trades_test::runProgram(trades_test::tradesProgram(), c.args, RunOptions{work, {}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.message)) << r.err;
  }

  // The default folder is data/Barterquill under the current folder.
  const fs::path gameFolder = work / "game";
  produceTradeFiles(dataFolderOf(gameFolder), standardTrades());
  const RunResult r =
      trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{gameFolder, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out), kStandardList);
}

// Two folders, a live one and a backup, sharing some trades: the backup holds the first trade's
// file byte for byte, the second trade with another amount (a planted conflict in a file of the
// same name), and a trade of its own.
TEST(TradesCli, SeveralFoldersReadAsOneWithSharedTradesOnceAndAConflictNamed) {
  fs::remove_all(testFolder());
  const fs::path live = dataFolderOf(testFolder() / fs::path(u8"live 甲"));
  const fs::path backup = dataFolderOf(testFolder() / fs::path(u8"backup 乙"));
  const std::vector<FixtureTrade> trades = standardTrades();
  produceTradeFiles(live, trades);
  FixtureTrade changed = trades[2];  // the second trade by time
  ASSERT_EQ(changed.guid[0], 5u);
  changed.given.currencyAmount = 101;
  FixtureTrade own;
  own.partner = "Epic|zzz|0";
  own.received.items = {{"Epsilon", 99, 98}};
  own.guid[0] = 12;
  own.endEpoch = 1700050000;  // between the live folder's second and third: order is merged
  produceTradeFiles(backup, {changed, own});
  const std::string copied = "TradeDate_1700000090.json";
  fs::copy_file(live / copied, backup / copied);
  // Paths as the program shows them: a backslash (Windows) doubled.
  const auto shown = [](const fs::path& path) {
    std::string text;
    for (const char c : utf8(path)) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
  };
  const std::string kept = shown(live / "TradeDate_1700003600.json");
  const std::string differing = shown(backup / "TradeDate_1700003600.json");
  const std::vector<std::string> both = {"--data", utf8(live), "--data", utf8(backup)};
  const auto runBoth = [&](std::vector<std::string> args) {
    args.insert(args.begin(), both.begin(), both.end());
    return trades_test::runProgram(trades_test::tradesProgram(), args, {});
  };

  const RunResult list = runBoth({"list"});
  EXPECT_EQ(list.exitCode, 0);
  std::vector<std::string> expected = kStandardList;
  expected.insert(expected.begin() + 2,
                  "2023-11-15T12:06:40Z\tEpic|zzz|0\t-\tEpsilon\t-\t-\t"
                  "0000000C-00000002-00000003-00000004");
  EXPECT_EQ(lines(list.out), expected);
  EXPECT_EQ(count(list.err, "\n"), 1u) << list.err;
  EXPECT_THAT(
      list.err,
      HasSubstr("barterquill-trades: warning: trade 00000005-00000002-00000003-00000004 in " +
                differing + " differs from the same trade in " + kept + "; kept the latter"));

  // Every command reads the union: four trades, the live folder's amount.
  EXPECT_EQ(lines(runBoth({"export", "--format", "jsonl", "--per", "trade"}).out).size(), 4u);
  EXPECT_EQ(lines(runBoth({"summary"}).out).back(), "(total)\t4\t3\t3\t13 x 100, 30 x 5\t13 x 290");

  // show FILE finds a name in any of the folders; show TIME names the file it read.
  const RunResult showFile = runBoth({"show", "TradeDate_1700050000.json"});
  EXPECT_EQ(showFile.exitCode, 0) << showFile.err;
  EXPECT_THAT(showFile.out, HasSubstr("Epsilon"));
  const RunResult showTime = runBoth({"show", "2023-11-14T23:13:20Z"});
  EXPECT_THAT(showTime.out, HasSubstr(kept));
  EXPECT_THAT(showTime.out, Not(HasSubstr(differing)));
  // A name both folders hold is the first folder's file; a trade only in the second folder is
  // shown from its own file; a trade in both is shown once.
  const RunResult showBoth = runBoth({"show", "TradeDate_1700003600.json"});
  EXPECT_EQ(showBoth.exitCode, 0) << showBoth.err;
  EXPECT_THAT(showBoth.out, HasSubstr("File:               " + kept + "\n"));
  EXPECT_THAT(showBoth.out, HasSubstr("Currency given:     13 x 100\n"));
  const RunResult showSecond = runBoth({"show", "1700050000"});
  EXPECT_THAT(showSecond.out,
              HasSubstr("File:               " + shown(backup / "TradeDate_1700050000.json")));
  const RunResult showCopied = runBoth({"show", "1700000090"});
  EXPECT_EQ(count(showCopied.out, "Trade 1 of 1 in TradeDate_1700000090.json"), 1u)
      << showCopied.out;
  EXPECT_THAT(showCopied.out, HasSubstr(shown(live / copied)));

  const RunResult check = runBoth({"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(lines(check.out),
            (std::vector<std::string>{
                differing +
                    ": conflict: trade 00000005-00000002-00000003-00000004 differs from "
                    "the same trade in " +
                    kept + ", which is the one read",
                "checked 6 trade files, 1 with problems, 0 breaks in item chains"}));

  // Given the other way round, the backup's copy is the one read.
  const RunResult reversed = trades_test::runProgram(
      trades_test::tradesProgram(), {"--data", utf8(backup), "--data", utf8(live), "list"}, {});
  EXPECT_THAT(reversed.out, HasSubstr("\t13 x 101\t"));
  EXPECT_THAT(reversed.out, Not(HasSubstr("\t13 x 100\t")));
}

// The messages are checked in process (TradesCoreTest); here the program's exit status and hint.
TEST(TradesCli, UsageErrorsExitTwoWithAHint) {
  const fs::path folder = standardArchive();
  // A folder as the one argument, from a terminal (not a console of the program's own, where it
  // would be a folder dropped on it), is a command line like any other.
  const std::vector<std::vector<std::string>> kCases = {{},
                                                        {"lisst"},
                                                        {"list", "--since", "yesterday"},
                                                        {"export"},
                                                        {"--data"},
                                                        {"export", "--format", "sqlite"},
                                                        {utf8(folder)}};
  for (const auto& args : kCases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult r =
        trades_test::runProgram(trades_test::tradesProgram(), args, RunOptions{folder, {}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err).size(), 2u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Try 'barterquill-trades --help'."));
  }
}

TEST(TradesCli, HelpForTheProgramAndEachCommand) {
  struct HelpCase {
    std::vector<std::string> args;
    std::string usage;
  };
  const HelpCase kCases[] = {
      {{"--help"}, "Usage: barterquill-trades [--data DIR] COMMAND"},
      {{"-h"}, "Usage: barterquill-trades [--data DIR] COMMAND"},
      {{"list", "--help"}, "Usage: barterquill-trades list "},
      {{"show", "-h"}, "Usage: barterquill-trades show TIME|FILE"},
      {{"find", "--help"}, "Usage: barterquill-trades find TEXT"},
      {{"--help", "summary"}, "Usage: barterquill-trades summary"},
      {{"export", "--help"}, "Usage: barterquill-trades export --format csv|jsonl"},
      {{"check", "--help"}, "Usage: barterquill-trades check"},
      {{"journey", "--help"}, "Usage: barterquill-trades journey INSTANCE|TEXT"},
      {{"profit", "-h"}, "Usage: barterquill-trades profit [--currency ID]"},
      {{"holdings", "--help"}, "Usage: barterquill-trades holdings [--opening]"},
      {{"prices", "--help"}, "Usage: barterquill-trades prices [TEXT]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.usage);
    const RunResult r = trades_test::runProgram(trades_test::tradesProgram(), c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
  }
}

// The columns of a table's line, as the aligned table writes them: two spaces or more apart.
std::vector<std::string> tableColumns(const std::string& line) {
  std::vector<std::string> columns;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = line.find("  ", at);
    if (end == std::string::npos) end = line.size();
    columns.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(' ', end);
  }
  return columns;
}

// What a command's help says of the rows it writes: each table's header, and the members each
// of CSV ("csv") and JSON Lines ("jsonl") writes; and where its layout fails a reader.
struct ListedRows {
  std::set<std::vector<std::string>> headers;
  std::set<std::pair<std::string, std::vector<std::string>>> members;
  std::vector<std::string> layout;
};

ListedRows listedRows(const std::string& help) {
  ListedRows listed;
  const std::vector<std::string> helpLines = lines(help);
  const auto heading = [](const std::string& line) {
    return !line.empty() && line.front() != ' ' && line.back() == ':';
  };
  bool inList = false;  // the line before belongs to a list of columns
  for (std::size_t i = 0; i < helpLines.size(); ++i) {
    const std::string line = helpLines[i];
    const std::string before = i > 0 ? helpLines[i - 1] : std::string();
    if (line.empty() && i > 0 && before.empty()) {
      listed.layout.push_back("two blank lines before line " + std::to_string(i + 1));
    }
    const bool header = line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] >= 'A' &&
                        line[2] <= 'Z' &&
                        line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ") == std::string::npos;
    if (header) listed.headers.insert(tableColumns(line.substr(2)));
    // A table's header stands on one line, as the table prints it; the rest fits 89 columns.
    if (!header && line.size() > 89) listed.layout.push_back("longer than 89 columns: " + line);
    bool members = false;
    for (const auto& [forms, names] :
         {std::pair<std::string, std::vector<std::string>>{"CSV and JSON Lines", {"csv", "jsonl"}},
          {"CSV", {"csv"}},
          {"JSON Lines", {"jsonl"}}}) {
      if (line.rfind("  " + forms + ": ", 0) != 0) continue;
      members = true;
      std::string list = line.substr(forms.size() + 4);
      while (i + 1 < helpLines.size() && helpLines[i + 1].rfind("    ", 0) == 0) {
        list += " " + helpLines[++i].substr(4);
      }
      std::vector<std::string> keys;
      for (std::size_t at = 0, next = 0; next != std::string::npos; at = next + 2) {
        next = list.find(", ", at);
        keys.push_back(list.substr(at, next == std::string::npos ? std::string::npos : next - at));
      }
      for (const std::string& form : names) listed.members.emplace(form, keys);
    }
    const bool listing = header || members;
    // A list stands under the heading that says what its rows are, and a blank line or the
    // next heading ends the lists.
    if (listing && !inList && !heading(before)) {
      listed.layout.push_back("no heading above: " + line);
    }
    if (!listing && inList && !line.empty() && !heading(line)) {
      listed.layout.push_back("no blank line between the lists and: " + line);
    }
    inList = listing;
  }
  return listed;
}

// Each command's help lists the columns of every kind of row it writes, as it writes them: the
// header of each table it prints (a table's first line, and the first after each blank line),
// and the members of its CSV header and its JSON objects, in order.
TEST(TradesCli, EachCommandsHelpListsTheColumnsItWrites) {
  const fs::path folder = freshFolder();
  produceTradeFiles(folder, trades_test::fixturesOf(trades_test::barterArchive().trades));
  struct Case {
    std::string command;
    std::vector<std::vector<std::string>> runs;  // each after the command's name
    bool tables = true;                          // the runs print tables too
    bool machine = true;                         // and take --format csv|jsonl
  };
  const Case kCases[] = {
      {"list", {{}}, true, false},
      {"find", {{"Gold"}}, true, false},
      {"summary", {{}}, true, false},
      {"journey", {{"Gold Rush"}}},
      {"profit", {{}}},
      {"holdings", {{}, {"--opening"}}},
      {"prices", {{}, {"--summary"}}},
      {"export", {{}, {"--per", "trade"}}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    const RunResult help = runTrades(folder, {c.command, "--help"});
    ASSERT_EQ(help.exitCode, 0);
    const ListedRows listed = listedRows(help.out);
    ListedRows written;
    for (const std::vector<std::string>& run : c.runs) {
      std::vector<std::string> args = {c.command};
      args.insert(args.end(), run.begin(), run.end());
      if (c.tables) {
        std::vector<std::string> table = args;
        table.push_back("--table");
        const RunResult r = runTrades(folder, table);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> printed = lines(r.out);
        ASSERT_FALSE(printed.empty()) << testing::PrintToString(table);
        for (std::size_t i = 0; i < printed.size(); ++i) {
          if (i == 0 || printed[i - 1].empty()) written.headers.insert(tableColumns(printed[i]));
        }
      }
      if (!c.machine) continue;
      for (const char* form : {"csv", "jsonl"}) {
        std::vector<std::string> machine = args;
        machine.insert(machine.end(), {"--format", form});
        const RunResult r = runTrades(folder, machine);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string first = r.out.substr(0, r.out.find('\n'));
        std::vector<std::string> keys;
        if (form == std::string("csv")) {
          std::istringstream cells(first.substr(0, first.find('\r')));
          for (std::string key; std::getline(cells, key, ',');) keys.push_back(key);
        } else {
          const nlohmann::ordered_json object = nlohmann::ordered_json::parse(first);
          for (const auto& member : object.items()) keys.push_back(member.key());
        }
        written.members.emplace(form, keys);
      }
    }
    EXPECT_EQ(written.headers, listed.headers) << help.out;
    EXPECT_EQ(written.members, listed.members) << help.out;
    EXPECT_EQ(listed.layout, std::vector<std::string>{}) << help.out;
  }
  // The commands that write no rows list none.
  for (const char* command : {"show", "check", "report"}) {
    SCOPED_TRACE(command);
    const ListedRows listed = listedRows(runTrades(folder, {command, "--help"}).out);
    EXPECT_TRUE(listed.headers.empty() && listed.members.empty());
    EXPECT_EQ(listed.layout, std::vector<std::string>{});
  }
}

std::string hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (const char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

// Labels that break naive writers and readers. The exports go to the round-trip folder, where
// ExportRoundTripCheck.py (CTest trades.export-roundtrip) reads them with Python's csv and json.
TEST(TradesCli, HostileLabelsPrintSafelyAndExportForPython) {
  const std::vector<std::string> kLabels = {
      "He said \"hi\"",
      "comma, and more, commas",
      "back\\slash\\",
      "line one\nline two",
      "cr lf\r\nend",
      "tab\there",
      "Alpha\", \"x\": \"1",  // tries to add a member to the file
      "caf\xe9 latin-1",
      "\xff\xfe\xfd",
      "cut \xe2\x82",
      "private use \xee\xbe\x80 U+EF80",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split so a hex escape ends before "c"
      "ok \xc3\xbcn\xc3\xaf"
      "c\xc3\xb6"
      "d\xc3\xa9 \xe4\xba\xa4\xe6\x98\x93",
      "",
      "bell\x07 and esc\x1b[31m",
  };
  std::vector<FixtureTrade> trades;
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    FixtureTrade t;
    t.partner = i % 2 ? "Steam|\"quoted\",id" : "Epic|caf\xe9";
    (i % 3 ? t.given : t.received).items = {{kLabels[i], i, 1000 + i}};
    if (i % 4 == 0) t.given.items.push_back({"plain", 7, i});
    t.guid[1] = static_cast<std::uint32_t>(i);
    t.startEpoch = 1700100000 + 100 * i;
    t.endEpoch = t.startEpoch + 30;
    trades.push_back(t);
  }
  const fs::path folder = freshFolder();
  produceTradeFiles(folder, trades);

  const RunResult check = runTrades(folder, {"check"});
  EXPECT_EQ(check.exitCode, 0) << check.out;

  // Terminal and pipe output: one line per trade, escapes instead of raw control or bad bytes.
  const RunResult listed = runTrades(folder, {"list"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(lines(listed.out).size(), kLabels.size());
  for (const char* raw : {"\xe9", "\xff", "\x07", "\x1b", "\r"}) {
    EXPECT_THAT(listed.out, Not(HasSubstr(raw))) << "raw byte " << hex(raw);
  }
  for (const char* escaped : {"caf\\xE9 latin-1", "\\xFF\\xFE\\xFD", "line one\\nline two",
                              "tab\\there", "back\\\\slash\\\\", "cut \\xE2\\x82",
                              "bell\\x07 and esc\\x1B[31m", "Alpha\", \"x\": \"1"}) {
    EXPECT_THAT(listed.out, HasSubstr(escaped)) << escaped;
  }
  const RunResult shown = runTrades(folder, {"show", std::to_string(trades[3].endEpoch)});
  EXPECT_THAT(shown.out, HasSubstr("line one\\nline two  instance 3-1003")) << shown.out;
  for (const auto& [needle, expected] : std::vector<std::pair<std::string, std::size_t>>{
           {"CAF", 1}, {"\xe4\xba\xa4\xe6\x98\x93", 1}, {"\"x\"", 1}, {"8-1008", 1}}) {
    SCOPED_TRACE(needle);
    EXPECT_EQ(lines(runTrades(folder, {"find", needle}).out).size(), expected);
  }

  // The export and what Python must read back from it.
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& t : trades) {
    for (const auto& [direction, side] :
         {std::pair{"given", &t.given}, std::pair{"received", &t.received}}) {
      for (const auto& item : side->items) {
        expected.push_back({{"direction", direction},
                            {"label", hex(item.label)},
                            {"instance_id", hex(item.instanceText())},
                            {"partner", hex(t.partner)},
                            {"guid", hex(t.guidText())}});
      }
    }
  }
  fs::remove_all(gRoundTrip);
  fs::create_directories(gRoundTrip);
  for (const char* format : {"csv", "jsonl"}) {
    const fs::path out = gRoundTrip / (std::string("items.") + format);
    const RunResult r = runTrades(folder, {"export", "--format", format, "--out", utf8(out)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));
  }
  writeBytes(gRoundTrip / "expected.json", expected.dump(1));
}

}  // namespace

namespace {

// A path as the program names it: the platform's separators.
std::string shown(fs::path path) { return utf8(path.make_preferred()); }

// The same as the command line's messages show it: a backslash escaped as "\\".
std::string said(const fs::path& path) {
  std::string text;
  for (const char c : shown(path)) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return text;
}

// --local up to the last second shown (9999-12-31T23:59:59Z), nine hours east of UTC: TZ "JST-9",
// which the C libraries of both systems read. A bound at a trade's local time takes it, a bound
// a second later leaves it (--since) or takes it (--until), to the second. Windows' C library
// converts no time past the year 3000 to local time: there such times are shown and read at
// +00:00, and still read back.
TEST(TradesCli, LocalTimesUpToTheLastSecondShown) {
  const fs::path folder = freshFolder();
  const fs::path written = produceTradeFiles(folder, {standardTrades()[1]}).front();
  const std::string bytes = readBytes(written);
  fs::remove(written);
  const std::uint64_t kEnds[] = {1700000090, 253402268398, 253402300799};
  for (std::size_t i = 0; i < std::size(kEnds); ++i) {
    // The module's file with its end time and GUID changed, named after its new end.
    const std::string end = std::to_string(kEnds[i]);
    writeBytes(folder / trades_test::tradeFileName(static_cast<std::int64_t>(kEnds[i])),
               replaced(replaced(bytes, "\"1700000090\"", "\"" + end + "\""), "\"00000001-",
                        "\"0000000" + std::to_string(i + 1) + "-"));
  }
  const ScopedEnvironment zone("TZ", "JST-9");
  const auto ends = [&](const std::vector<std::string>& filters) {
    std::vector<std::string> args = {"--local", "list"};
    args.insert(args.end(), filters.begin(), filters.end());
    const RunResult r = runTrades(folder, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> shownEnds;
    for (const std::string& line : lines(r.out))
      shownEnds.push_back(line.substr(0, line.find('\t')));
    return shownEnds;
  };
  const std::vector<std::string> all = ends({});
#ifdef _WIN32
  const std::vector<std::string> kShown = {"2023-11-15T07:14:50+09:00", "9999-12-31T14:59:58+00:00",
                                           "9999-12-31T23:59:59+00:00"};
#else
  const std::vector<std::string> kShown = {"2023-11-15T07:14:50+09:00", "9999-12-31T23:59:58+09:00",
                                           "10000-01-01T08:59:59+09:00"};
#endif
  ASSERT_EQ(all, kShown);
  // The second trade's local time, and a second later, as a player types them: no offset.
  const std::string at = all[1].substr(0, 19);
  const std::string after = at.substr(0, 17) + "59";
  ASSERT_EQ(at.substr(17), "58");
  EXPECT_EQ(ends({"--since", at}), (std::vector<std::string>{all[1], all[2]}));
  EXPECT_EQ(ends({"--since", after}), std::vector<std::string>{all[2]});
  EXPECT_EQ(ends({"--until", after}), (std::vector<std::string>{all[0], all[1]}));
  EXPECT_EQ(ends({"--until", at}), std::vector<std::string>{all[0]});
}

// A folder without trade files is named once on standard error, by every command, and the status
// is what an empty archive gives; the host's data folder (one level too high) is read through its
// Barterquill folder, said so, with the answer of that folder.
TEST(TradesCli, AFolderWithoutTradeFilesIsNamedAndTheBarterquillFolderInItRead) {
  const fs::path folder = standardArchive();
  const fs::path hostData = folder.parent_path();  // the host's data folder: Barterquill alone
  const fs::path empty = testFolder() / fs::path(u8"leer 空");
  fs::create_directories(empty);
  writeBytes(empty / "notes.txt", "not a trade file\n");
  struct Case {
    std::vector<std::string> args;
    int emptyStatus;
  };
  const Case kCases[] = {
      {{"list"}, 0},
      {{"show", "1700000090"}, 1},
      {{"find", "gamma"}, 0},
      {{"summary"}, 0},
      {{"export", "--format", "csv"}, 0},
      {{"check"}, 0},
      {{"journey", "gamma"}, 0},
      {{"profit"}, 0},
      {{"holdings"}, 0},
      {{"prices"}, 0},
      {{"report"}, 0},
  };
  const std::string noTrades = "barterquill-trades: data folder '" + said(empty) +
                               "' holds no trade files (TradeDate_*.json)";
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult none = runTrades(empty, c.args);
    EXPECT_EQ(none.exitCode, c.emptyStatus) << none.err;
    // Said once, though check and the ledger's commands walk the archive more than once.
    EXPECT_EQ(count(none.err, noTrades), 1u) << none.err;
    EXPECT_EQ(none.err.rfind(noTrades + kErrLineEnd, 0), 0u) << none.err;

    const RunResult direct = runTrades(folder, c.args);
    const RunResult above = runTrades(hostData, c.args);
    EXPECT_EQ(above.exitCode, direct.exitCode) << above.err;
    EXPECT_EQ(above.out, direct.out);
    EXPECT_EQ(above.err, "barterquill-trades: data folder '" + said(hostData) +
                             "' holds no trade files; reading '" + said(folder) + "', which does" +
                             kErrLineEnd + direct.err);
  }

  // One of several folders.
  RunResult r = trades_test::runProgram(trades_test::tradesProgram(),
                                        {"--data", utf8(folder), "--data", utf8(empty), "list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out), kStandardList);
  EXPECT_EQ(r.err, noTrades + kErrLineEnd);

  // Found without --data: data/Barterquill under the current folder, empty, then holding a
  // Barterquill folder of trades.
  const fs::path game = testFolder() / "game";
  const fs::path found = game / "data" / "Barterquill";
  fs::create_directories(found);
  const ScopedHome home(utf8(testFolder()));  // with no Wine prefix
  r = trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{game, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "barterquill-trades: reading trades from '" + said(found) + "'" + kErrLineEnd +
                       "barterquill-trades: data folder '" + said(found) +
                       "' holds no trade files (TradeDate_*.json)" + kErrLineEnd);
  fs::copy(folder, found / "Barterquill");
  r = trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{game, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out), kStandardList);
  EXPECT_EQ(r.err, "barterquill-trades: reading trades from '" + said(found) + "'" + kErrLineEnd +
                       "barterquill-trades: data folder '" + said(found) +
                       "' holds no trade files; reading '" + said(found / "Barterquill") +
                       "', which does" + kErrLineEnd);
}

#ifndef _WIN32
// The words that run a command as an unprivileged user (nobody), for a root that passes every
// permission; none where root has no way here. A user who is not root runs it as it is.
std::optional<std::vector<std::string>> asUnprivileged() {
  if (geteuid() != 0) return std::vector<std::string>{};
  const std::vector<std::vector<std::string>> kWays = {
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
      // A new user namespace with no mapping: root's files are no longer its own.
      {"unshare", "--user"},
  };
  for (const auto& way : kWays) {
    std::vector<std::string> probe(way.begin() + 1, way.end());
    probe.push_back("true");
    if (trades_test::runProgram(way.front(), probe).exitCode == 0) return way;
  }
  return std::nullopt;
}

// A data folder its user cannot list (mode 0311, not the owner) is an error naming it, exit 1:
// never read as an empty folder.
TEST(TradesCli, AFolderThatCannotBeListedIsAnError) {
  const std::optional<std::vector<std::string>> way = asUnprivileged();
  if (!way) GTEST_SKIP() << "running as root, with neither setpriv nor unshare --user working";
  const fs::path folder = standardArchive();
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec |
                              fs::perms::others_exec);
  const std::vector<std::vector<std::string>> kCommands = {
      {"list"}, {"check"}, {"summary"}, {"report"}};
  for (const auto& args : kCommands) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> line(way->begin(), way->end());
    line.push_back(utf8(trades_test::tradesProgram()));
    line.insert(line.end(), {"--data", utf8(folder)});
    line.insert(line.end(), args.begin(), args.end());
    const fs::path program = line.front();
    line.erase(line.begin());
    const RunResult r = trades_test::runProgram(program, line);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "barterquill-trades: data folder '" + said(folder) +
                         "' cannot be listed (Permission denied)\n");
  }
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}
#endif

TEST(TradesCli, WithoutDataTheFirstFolderFoundIsReadAndNamed) {
  fs::remove_all(testFolder());
  // The program in a host's plugins folder, next to the host's data folder.
  const fs::path host = testFolder() / fs::path(u8"Wirt 主机");
  produceTradeFiles(dataFolderOf(host), standardTrades());
  fs::create_directories(host / "plugins");
  const fs::path program = host / "plugins" / trades_test::tradesProgram().filename();
  fs::copy_file(trades_test::tradesProgram(), program);
  const fs::path elsewhere = testFolder() / fs::path(u8"anderswo 别处");
  fs::create_directories(elsewhere);
  const fs::path besideProgram = host / "data" / "Barterquill";
  const fs::path underCurrent = elsewhere / "data" / "Barterquill";
  const ScopedHome home(utf8(elsewhere));  // with no Wine prefix

  RunResult r = trades_test::runProgram(program, {"list"}, RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out), kStandardList);
  EXPECT_THAT(r.err,
              HasSubstr("barterquill-trades: reading trades from '" + said(besideProgram) + "'"));

  // data/Barterquill under the current folder comes first.
  produceTradeFiles(dataFolderOf(elsewhere), {standardTrades()[1]});
  r = trades_test::runProgram(program, {"list"}, RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out), std::vector<std::string>{kStandardList[0]});
  EXPECT_THAT(r.err,
              HasSubstr("barterquill-trades: reading trades from '" + said(underCurrent) + "'"));

  // Neither: the error names every place, in order.
  fs::remove_all(underCurrent);
  fs::remove_all(besideProgram);
  r = trades_test::runProgram(program, {"list"}, RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("found no data folder; looked in '" + said(underCurrent) + "'"))
      << r.err;
  EXPECT_LT(r.err.find("'" + said(underCurrent) + "'"),
            r.err.find("'" + said(besideProgram) + "'"));
  EXPECT_NE(r.err.find("'" + said(besideProgram) + "'"), std::string::npos) << r.err;
  EXPECT_THAT(r.err, HasSubstr("pass --data DIR"));
}

#ifdef __linux__

// The host's data folder of `user` inside the Wine prefix `prefix`.
fs::path prefixDataFolder(const fs::path& prefix, const std::string& user) {
  return prefix / "drive_c" / "users" / user / "AppData" / "Roaming" / "bakkesmod" / "bakkesmod" /
         "data" / "Barterquill";
}

// A player on Linux ran the game in Proton, from a Steam library that only Steam's list of
// libraries names, and runs the program from a folder of no importance: the trades are found
// there and the folder named. Then a home with only a WINEPREFIX, and one with Steam in
// XDG_DATA_HOME.
TEST(TradesCli, WithoutDataTheTradesInAWinePrefixAreFoundAndNamed) {
  fs::remove_all(testFolder());
  const fs::path home = testFolder() / fs::path(u8"home 家");
  const fs::path steam = home / ".local" / "share" / "Steam";
  const fs::path library = testFolder() / "mnt" / "Steam Library";
  fs::create_directories(steam / "steamapps");
  writeBytes(steam / "steamapps" / "libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + utf8(steam) +
                 "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + utf8(library) +
                 "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"1234560\"\t\t\"1\"\n\t\t}\n\t}\n}\n");
  fs::create_directories(home / ".steam");
  fs::create_directory_symlink(steam, home / ".steam" / "steam");
  const fs::path proton =
      prefixDataFolder(library / "steamapps" / "compatdata" / "1234560" / "pfx", "steamuser");
  produceTradeFiles(proton, standardTrades());
  const fs::path elsewhere = testFolder() / "elsewhere";
  fs::create_directories(elsewhere);

  {
    const ScopedHome scoped(utf8(home));
    const RunResult r =
        trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{elsewhere, {}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lines(r.out), kStandardList);
    EXPECT_EQ(r.err, "barterquill-trades: reading trades from '" + said(proton) + "'\n");
  }

  const fs::path bare = testFolder() / "bare home";
  fs::create_directories(bare);
  const fs::path prefix = testFolder() / fs::path(u8"Präfix");
  const fs::path wine = prefixDataFolder(prefix, "p");
  produceTradeFiles(wine, {standardTrades()[1]});
  const ScopedHome scoped(utf8(bare));
  {
    const ScopedEnvironment winePrefix("WINEPREFIX", utf8(prefix));
    const RunResult r =
        trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{elsewhere, {}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lines(r.out), std::vector<std::string>{kStandardList[0]});
    EXPECT_EQ(r.err, "barterquill-trades: reading trades from '" + said(wine) + "'\n");
  }

  // Steam in XDG_DATA_HOME, not in the home's own .local/share.
  const fs::path dataHome = testFolder() / "data home";
  const fs::path xdgProton = prefixDataFolder(
      dataHome / "Steam" / "steamapps" / "compatdata" / "1234560" / "pfx", "steamuser");
  produceTradeFiles(xdgProton, {standardTrades()[1]});
  const ScopedEnvironment xdg("XDG_DATA_HOME", utf8(dataHome));
  const RunResult r =
      trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out), std::vector<std::string>{kStandardList[0]});
  EXPECT_EQ(r.err, "barterquill-trades: reading trades from '" + said(xdgProton) + "'\n");
}

// Two prefixes hold trades: the first in the search's order is read, the other named with the
// options that read both; given so, both are read as one. With no prefix of the host, the error
// names the prefixes looked in.
TEST(TradesCli, WithoutDataOfTwoPrefixesHoldingTradesTheFirstIsReadAndTheOtherNamed) {
  fs::remove_all(testFolder());
  const fs::path home = testFolder() / "home";
  const fs::path wine = prefixDataFolder(home / ".wine", "p");
  const fs::path lutris = prefixDataFolder(home / "Games" / "car-game", "p");
  const std::vector<FixtureTrade> trades = standardTrades();
  produceTradeFiles(wine, {trades[0]});
  produceTradeFiles(lutris, {trades[1], trades[2]});
  const fs::path elsewhere = testFolder() / "elsewhere";
  fs::create_directories(elsewhere);
  const ScopedHome scoped(utf8(home));

  RunResult r =
      trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> wineList = lines(r.out);
  EXPECT_EQ(wineList.size(), 1u) << r.out;
  const std::string both = "--data '" + said(wine) + "' --data '" + said(lutris) + "'";
  EXPECT_EQ(r.err, "barterquill-trades: reading trades from '" + said(wine) +
                       "'\nbarterquill-trades: trade files also in '" + said(lutris) +
                       "', not read; pass --data twice to read both as one: " + both + "\n");

  r = trades_test::runProgram(trades_test::tradesProgram(),
                              {"--data", utf8(wine), "--data", utf8(lutris), "list"},
                              RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lines(r.out), kStandardList);
  EXPECT_THAT(lines(r.out), testing::Contains(wineList.front()));

  fs::remove_all(home);
  fs::create_directories(home);
  r = trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("and in drive_c/users/*/AppData/Roaming/bakkesmod/bakkesmod/data/"
                               "Barterquill in the Wine prefixes '~/.steam/steam/steamapps/"
                               "compatdata/*/pfx', "))
      << r.err;
  EXPECT_THAT(r.err, HasSubstr("'~/.wine', '~/Games/Heroic/Prefixes/default/*', "
                               "'~/Games/Heroic/Prefixes/*' and '~/Games/*'; pass --data DIR"))
      << r.err;
}

// The note that names other prefixes holding trades carries a command that can be pasted: run
// through sh, it reads every folder as one, whatever the prefixes' names hold (Heroic and Lutris
// name them after game titles).
TEST(TradesCli, TheCommandThatReadsEveryPrefixRunsAsPrinted) {
  fs::remove_all(testFolder());
  const fs::path home = testFolder() / "home";
  const fs::path wine = prefixDataFolder(home / ".wine", "p");
  const fs::path backslash = prefixDataFolder(home / "Games" / "a\\b", "p");
  const fs::path apostrophe = prefixDataFolder(home / "Games" / "bob's league", "p");
  const std::vector<FixtureTrade> trades = standardTrades();
  produceTradeFiles(wine, {trades[0]});
  produceTradeFiles(backslash, {trades[1]});
  produceTradeFiles(apostrophe, {trades[2]});
  const fs::path elsewhere = testFolder() / "elsewhere";
  fs::create_directories(elsewhere);
  const ScopedHome scoped(utf8(home));

  RunResult r =
      trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string lead = "pass --data for each folder to read them all as one: ";
  const std::size_t at = r.err.find(lead);
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string options =
      r.err.substr(at + lead.size(), r.err.find('\n', at) - at - lead.size());
  const std::string program = utf8(trades_test::tradesProgram());
  ASSERT_EQ(program.find('\''), std::string::npos) << program;
  r = trades_test::runProgram("sh", {"-c", "'" + program + "' " + options + " list"},
                              RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err << "\nran: " << options;
  EXPECT_EQ(lines(r.out), kStandardList) << "ran: " << options;
  EXPECT_EQ(r.err, "");

  // A prefix whose name is not UTF-8 is named in words, and no command is printed.
  fs::remove_all(home / "Games");
  produceTradeFiles(prefixDataFolder(home / "Games" / "caf\xE9", "p"), {trades[1]});
  r = trades_test::runProgram(trades_test::tradesProgram(), {"list"}, RunOptions{elsewhere, {}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("caf\\xE9")) << r.err;
  EXPECT_THAT(r.err, HasSubstr("(no command to paste: a folder's name cannot be written on a "
                               "command line as it is)\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("--data '"))) << r.err;
}

#endif

// The browser that BROWSER names gets the page's full path as one argument, whatever the path
// holds: no shell ever reads it.
TEST(TradesCli, ReportOpenHandsThePageToTheBrowserThatBrowserNames) {
  const fs::path folder = standardArchive();
  const fs::path record = testFolder() / "opened.txt";
  const fs::path page = testFolder() / fs::path(u8"Seite 页 $(touch x) & ;'.html");
  const ScopedEnvironment recordTo("BROWSER_RECORD", utf8(record));
  struct Case {
    std::string browser;
    std::vector<std::string> opened;
  };
  const Case kCases[] = {
      {utf8(gRecorder), {shown(page)}},
      {utf8(gRecorder) + " --new-tab %s", {"--new-tab", shown(page)}},
      // Words as Windows' command line must carry them: a backslash before a quote or at the
      // end, quotes of their own.
      {utf8(gRecorder) + " --dir=top\\Zo\\ --say=\"hi\" --q=\\\"x %s",
       {"--dir=top\\Zo\\", "--say=\"hi\"", "--q=\\\"x", shown(page)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.browser);
    fs::remove(record);
    fs::remove(page);
    const ScopedEnvironment browser("BROWSER", c.browser);
    const RunResult r = runTrades(folder, {"report", "--out", utf8(page), "--open"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(readBytes(record)), c.opened);
    EXPECT_THAT(readBytes(page), HasSubstr("00000009-00000002-00000003-00000004"));
  }
  EXPECT_FALSE(fs::exists(folder.parent_path() / "x"));

  // A browser that cannot be started: the page is still written, and the error says where.
  fs::remove(page);
  const ScopedEnvironment browser("BROWSER", utf8(testFolder() / "no-such-browser"));
  const RunResult r = runTrades(folder, {"report", "--out", utf8(page), "--open"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("no-such-browser"));
  EXPECT_THAT(r.err, HasSubstr("the page is " + said(page)));
  EXPECT_TRUE(fs::exists(page));
}

#ifndef _WIN32
// A program started with SIGCHLD ignored (as some launchers and services start theirs) still
// learns how the browser ended: the page opened is no error, and a browser that fails is said.
TEST(TradesCli, ReportOpenReadsTheBrowsersEndWhenStartedWithChildSignalsIgnored) {
  const fs::path folder = standardArchive();
  const fs::path record = testFolder() / "opened.txt";
  const fs::path page = testFolder() / "ignored.html";
  const ScopedEnvironment browser("BROWSER", utf8(gRecorder));
  const auto open = [&] {
    return trades_test::runProgram(
        "env", {"--ignore-signal=CHLD", utf8(trades_test::tradesProgram()), "--data", utf8(folder),
                "report", "--out", utf8(page), "--open"});
  };
  fs::remove(record);
  {
    const ScopedEnvironment recordTo("BROWSER_RECORD", utf8(record));
    const RunResult opened = open();
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
    EXPECT_EQ(lines(readBytes(record)), std::vector<std::string>{utf8(page)});
  }
  // The recorder, with nowhere to record, exits 3.
  const ScopedEnvironment recordTo("BROWSER_RECORD", std::nullopt);
  const RunResult failed = open();
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "barterquill-trades: error: the browser '" + said(gRecorder) +
                            "' named by BROWSER failed (exit 3); the page is " + said(page) + "\n");
}

// Without --out the page goes to the user's own folder, never the data folder; the double-click
// does the same for a dropped folder and waits for Enter.
TEST(TradesCli, APageWithoutOutGoesToTheUsersFolder) {
  const fs::path folder = standardArchive();
  const fs::path user = testFolder() / fs::path(u8"Zoë 李");
  const fs::path record = testFolder() / "opened.txt";
  const fs::path expected = user / "Barterquill" / "trades-report.html";
  const ScopedEnvironment dataHome("XDG_DATA_HOME", utf8(user));
  const ScopedEnvironment browser("BROWSER", utf8(gRecorder));
  const ScopedEnvironment recordTo("BROWSER_RECORD", utf8(record));

  const RunResult r = runTrades(folder, {"report", "--open"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "barterquill-trades: the page is " + utf8(expected) + "\n");
  EXPECT_EQ(lines(readBytes(record)), std::vector<std::string>{utf8(expected)});
  EXPECT_THAT(readBytes(expected), HasSubstr("00000005-00000002-00000003-00000004"));

  // A folder dropped on the program, in process: the same page, opened, then the wait.
  fs::remove_all(user);
  fs::remove(record);
  std::ostringstream said;
  std::istringstream enter("");  // the window closed: the end of input ends the wait
  EXPECT_EQ(barterquill::trades::runForPlayer(barterquill::trades::LaunchMode::kDroppedFolder,
                                              {utf8(folder)}, said, enter),
            0)
      << said.str();
  EXPECT_THAT(said.str(), HasSubstr("Your trades page is ready:\n  " + utf8(expected)));
  EXPECT_THAT(said.str(), HasSubstr("Press Enter to close this window."));
  EXPECT_EQ(lines(readBytes(record)), std::vector<std::string>{utf8(expected)});
  for (const char* guid :
       {"00000001-00000002-00000003-00000004", "00000005-00000002-00000003-00000004",
        "00000009-00000002-00000003-00000004"}) {
    EXPECT_THAT(readBytes(expected), HasSubstr(guid));
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().extension(), ".json")
        << "written into the data folder: " << entry.path();
  }

  // Neither XDG_DATA_HOME nor HOME: nowhere to put the page, and no browser started.
  fs::remove(record);
  const ScopedEnvironment noDataHome("XDG_DATA_HOME", std::nullopt);
  const ScopedEnvironment noHome("HOME", std::nullopt);
  const RunResult nowhere = runTrades(folder, {"report", "--open"});
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_EQ(nowhere.out, "");
  EXPECT_EQ(nowhere.err,
            "barterquill-trades: error: no folder of the user's to write the page in; give --out "
            "FILE.html\n");
  EXPECT_FALSE(fs::exists(record));
}
#endif

// The prices archive (LedgerCases.h), as the module writes it.
fs::path pricesArchive() {
  fs::remove_all(testFolder());
  return trades_test::writeArchive(testFolder() / "host", trades_test::pricesArchive().trades);
}

std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> out;
  for (const std::string& line : lines(text)) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Each trade of one item against currency alone, then per label and currency the count, lowest,
// lower-middle median, highest and last price; the same rows in every format.
TEST(TradesCli, PricesShowEachOwnPriceThenASummaryPerLabelInEveryFormat) {
  const fs::path folder = pricesArchive();
  const RunResult table = runTrades(folder, {"prices", "--table"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(table.out,
            "END                   DIRECTION  LABEL        INSTANCE  PARTNER  PRICE\n"
            "2023-11-14T22:13:20Z  bought     Black Dieci  1-1       Alice    13 x 100\n"
            "2023-11-14T22:30:00Z  sold       black DIECI  1-1       Bob      13 x 160\n"
            "2023-11-14T22:46:40Z  bought     Black Dieci  2-1       Carol    20 x 5\n"
            "2023-11-15T22:13:20Z  bought     Black Dieci  5-1       Alice    13 x 130\n"
            "2023-11-15T22:30:00Z  bought     BLACK DIECI  6-1       Bob      13 x 90\n"
            "2023-11-16T22:13:20Z  sold       Octane       4-1       Carol    13 x 400\n"
            "\n"
            "LABEL        CURRENCY  COUNT  LOWEST  MEDIAN  HIGHEST  LAST  LAST AT\n"
            "Black Dieci  13        4      90      100     160      90    2023-11-15T22:30:00Z\n"
            "Black Dieci  20        1      5       5       5        5     2023-11-14T22:46:40Z\n"
            "Octane       13        1      400     400     400      400   2023-11-16T22:13:20Z\n");

  // Into a pipe: tab-separated, no header. TEXT picks labels, ASCII case ignored; --since is
  // inclusive and --until exclusive, leaving three prices whose median is the middle one.
  const RunResult tsv = runTrades(folder, {"prices", "DIECI", "--since", "2023-11-14T22:30:00Z",
                                           "--until", "2023-11-16T22:13:20Z"});
  EXPECT_EQ(tsv.exitCode, 0) << tsv.err;
  EXPECT_EQ(tsv.out,
            "2023-11-14T22:30:00Z\tsold\tblack DIECI\t1-1\tBob\t13 x 160\n"
            "2023-11-14T22:46:40Z\tbought\tBlack Dieci\t2-1\tCarol\t20 x 5\n"
            "2023-11-15T22:13:20Z\tbought\tBlack Dieci\t5-1\tAlice\t13 x 130\n"
            "2023-11-15T22:30:00Z\tbought\tBLACK DIECI\t6-1\tBob\t13 x 90\n"
            "\n"
            "black DIECI\t13\t3\t90\t130\t160\t90\t2023-11-15T22:30:00Z\n"
            "black DIECI\t20\t1\t5\t5\t5\t5\t2023-11-14T22:46:40Z\n");

  // CSV and JSON Lines hold the trades alone, with ids and epochs as their own columns.
  const RunResult csv = runTrades(folder, {"prices", "octane", "--format", "csv"});
  EXPECT_EQ(csv.out,
            "end_time,end_epoch,direction,label,instance_id,partner,currency_id,amount\r\n"
            "2023-11-16T22:13:20Z,1700172800,sold,Octane,4-1,Carol,13,400\r\n");
  const std::vector<nlohmann::json> rows =
      jsonLines(runTrades(folder, {"prices", "--format", "jsonl", "--partner", "bob"}).out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            nlohmann::json::parse(R"({"end_time":"2023-11-14T22:30:00Z","end_epoch":1700001000,)"
                                  R"("direction":"sold","label":"black DIECI","instance_id":"1-1",)"
                                  R"("partner":"Bob","currency_id":13,"amount":160})"));
  EXPECT_EQ(rows[1].at("direction"), "bought");
  EXPECT_EQ(rows[1].at("amount"), 90);

  // --summary: the summary alone, in every format; an even count's median is its lower middle.
  struct SummaryCase {
    std::vector<std::string> args;
    std::string out;
  };
  const SummaryCase kSummaries[] = {
      {{"--table"},
       "LABEL        CURRENCY  COUNT  LOWEST  MEDIAN  HIGHEST  LAST  LAST AT\n"
       "Black Dieci  13        2      100     100     160      160   2023-11-14T22:30:00Z\n"
       "Black Dieci  20        1      5       5       5        5     2023-11-14T22:46:40Z\n"},
      {{"--tsv"},
       "Black Dieci\t13\t2\t100\t100\t160\t160\t2023-11-14T22:30:00Z\n"
       "Black Dieci\t20\t1\t5\t5\t5\t5\t2023-11-14T22:46:40Z\n"},
      {{"--format", "csv"},
       "label,currency_id,count,lowest,median,highest,last,last_time,last_epoch\r\n"
       "Black Dieci,13,2,100,100,160,160,2023-11-14T22:30:00Z,1700001000\r\n"
       "Black Dieci,20,1,5,5,5,5,2023-11-14T22:46:40Z,1700002000\r\n"},
      {{"--format", "jsonl"},
       R"({"label":"Black Dieci","currency_id":13,"count":2,"lowest":100,"median":100,)"
       R"("highest":160,"last":160,"last_time":"2023-11-14T22:30:00Z","last_epoch":1700001000})"
       "\n"
       R"({"label":"Black Dieci","currency_id":20,"count":1,"lowest":5,"median":5,)"
       R"("highest":5,"last":5,"last_time":"2023-11-14T22:46:40Z","last_epoch":1700002000})"
       "\n"},
  };
  for (const SummaryCase& c : kSummaries) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"prices", "--summary", "--until", "2023-11-15"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runTrades(folder, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }

  // Fennecs went two at once, beside currency and for an item: no price of their own.
  const RunResult none = runTrades(folder, {"prices", "fennec"});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            std::string("barterquill-trades: no trade moved one item whose label contains "
                        "'fennec' for currency alone") +
                kErrLineEnd);
}

// Holdings end each row with the label's last own price (in any spelling and currency, with its
// time) and that price less the cost when both are in one currency; a label never traded alone
// for currency shows none.
TEST(TradesCli, HoldingsShowTheLastOwnPriceOfEachLabelAndNeverGuessOne) {
  const fs::path folder = pricesArchive();
  const RunResult table = runTrades(folder, {"holdings", "--table"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_EQ(table.out,
            "INSTANCE  LABEL        ACQUIRED              FROM   COST      BASIS     NOTE        "
            "                                LAST PRICE  LAST PRICE AT         LAST LESS COST\n"
            "2-1       Black Dieci  2023-11-14T22:46:40Z  Carol  20 x 5    purchase              "
            "                                13 x 90     2023-11-15T22:30:00Z  -\n"
            "5-1       Black Dieci  2023-11-15T22:13:20Z  Alice  13 x 130  purchase              "
            "                                13 x 90     2023-11-15T22:30:00Z  -40\n"
            "6-1       BLACK DIECI  2023-11-15T22:30:00Z  Bob    13 x 90   purchase              "
            "                                13 x 90     2023-11-15T22:30:00Z  0\n"
            "7-1       Zomba        2023-11-16T22:30:00Z  Dave   -         none      no cost: a gi"
            "ft (nothing was given for it)  none        -                     -\n"
            "\n"
            "CURRENCY             COST HELD  ITEMS  CARRIED\n"
            "total (no currency)  -          1      0\n"
            "total 13             220        2      0\n"
            "total 20             5          1      0\n");
  const std::string csv = runTrades(folder, {"holdings", "--format", "csv"}).out;
  EXPECT_EQ(lines(csv)[0],
            "instance_id,label,acquired_time,acquired_epoch,acquired_from,cost_currency_id,cost,"
            "cost_basis,note,last_price_currency_id,last_price,last_price_time,last_price_epoch,"
            "last_less_cost\r");
  EXPECT_EQ(lines(csv)[2],
            "5-1,Black Dieci,2023-11-15T22:13:20Z,1700086400,Alice,13,130,purchase,,13,90,"
            "2023-11-15T22:30:00Z,1700087400,-40\r");
  EXPECT_EQ(lines(csv)[4],
            "7-1,Zomba,2023-11-16T22:30:00Z,1700173800,Dave,,,none,no cost: a gift (nothing was "
            "given for it),,,,,\r");
  const std::vector<nlohmann::json> rows =
      jsonLines(runTrades(folder, {"holdings", "--format", "jsonl"}).out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].at("last_price_currency_id"), 13);
  EXPECT_EQ(rows[0].at("last_price"), 90);
  EXPECT_EQ(rows[0].at("last_price_epoch"), 1700087400);
  EXPECT_EQ(rows[0].at("last_less_cost"), nullptr);  // a cost in gems, a price in credits
  EXPECT_EQ(rows[1].at("last_less_cost"), -40);
  for (const char* key : {"last_price_currency_id", "last_price", "last_price_time",
                          "last_price_epoch", "last_less_cost"}) {
    EXPECT_EQ(rows[3].at(key), nullptr) << key;
  }
}

// A folder dropped on the program, in process: each problem on the way to the page is said in
// words, and the window waits. On Windows the page goes to the user's Documents, as there.
TEST(TradesCli, ADroppedFolderSaysEachProblemInWords) {
  using barterquill::trades::LaunchMode;
  using barterquill::trades::runForPlayer;
  const fs::path folder = standardArchive();
  writeBytes(folder / trades_test::tradeFileName(1800000000), "[{ cut short");
  const fs::path record = testFolder() / "opened.txt";
#ifndef _WIN32
  const ScopedEnvironment dataHome("XDG_DATA_HOME", utf8(testFolder() / fs::path(u8"Zoë 李")));
#endif
  const std::optional<fs::path> page = barterquill::trades::userPageFile();
  ASSERT_TRUE(page);
#ifdef _WIN32
  EXPECT_EQ(page->parent_path().parent_path().filename(), "Documents");
#endif
  fs::remove_all(*page);
  const ScopedEnvironment browser("BROWSER", utf8(gRecorder));
  const auto dropOn = [&](const fs::path& dropped, std::string& words) {
    std::ostringstream out;
    std::istringstream enter("\n");
    const int status = runForPlayer(LaunchMode::kDroppedFolder, {utf8(dropped)}, out, enter);
    words = out.str();
    EXPECT_THAT(words, HasSubstr("Press Enter to close this window."));
    EXPECT_EQ(enter.peek(), std::char_traits<char>::eof()) << "the Enter was not read";
    return status;
  };
  const auto drop = [&](std::string& words) { return dropOn(folder, words); };
  std::string words;

  // A damaged file is left out of the page, and said so; the page is made and opened.
  {
    const ScopedEnvironment recordTo("BROWSER_RECORD", utf8(record));
    EXPECT_EQ(drop(words), 0) << words;
    EXPECT_THAT(words, HasSubstr("Some trade files could not be read and are left out of the "
                                 "page:\nbarterquill-trades: warning: skipped "));
    EXPECT_THAT(words, HasSubstr("TradeDate_1800000000.json: not valid JSON"));
    EXPECT_THAT(words, HasSubstr("Your trades page is ready:\n  " + utf8(*page)));
    EXPECT_THAT(words, HasSubstr("It is open in your browser."));
    EXPECT_EQ(lines(readBytes(record)), std::vector<std::string>{utf8(*page)});
  }

  // The host's data folder dropped, one level too high: the Barterquill folder in it is read.
  {
    const ScopedEnvironment recordTo("BROWSER_RECORD", utf8(record));
    fs::remove(record);
    EXPECT_EQ(dropOn(folder.parent_path(), words), 0) << words;
    EXPECT_THAT(words, HasSubstr("Reading your trades from:\n  " + utf8(folder.parent_path()) +
                                 "\n\nThat folder holds no trade files, but the Barterquill "
                                 "folder in it does. Reading your\ntrades from:\n  " +
                                 utf8(folder) + "\n\n"))
        << words;
    EXPECT_THAT(words, HasSubstr("Your trades page is ready:\n  " + utf8(*page)));
    EXPECT_THAT(words, Not(HasSubstr("holds no trade files (")));
    EXPECT_EQ(lines(readBytes(record)), std::vector<std::string>{utf8(*page)});
  }

  // The browser fails (the recorder, with nowhere to record, exits 3): said, and the page's
  // place given to open by hand.
  {
    const ScopedEnvironment recordTo("BROWSER_RECORD", std::nullopt);
    EXPECT_EQ(drop(words), 1) << words;
    EXPECT_THAT(words,
                HasSubstr("I could not open it in your browser (the browser '" + said(gRecorder) +
                          "' named by BROWSER failed (exit 3)).\n"
                          "Open the file above yourself, with a double-click."));
    EXPECT_THAT(words, Not(HasSubstr("It is open in your browser.")));
  }

  // The page cannot be written (a folder stands in its place): said, and no browser started.
  fs::remove(record);
  fs::remove(*page);
  fs::create_directories(*page / "in the way");
  {
    const ScopedEnvironment recordTo("BROWSER_RECORD", utf8(record));
    EXPECT_EQ(drop(words), 1) << words;
    EXPECT_THAT(words, HasSubstr("I could not make the page:\n"));
    EXPECT_THAT(words,
                HasSubstr("barterquill-trades: error: cannot replace '" + said(*page) + "' ("));
    EXPECT_FALSE(fs::exists(record));
  }
  fs::remove_all(*page);

  // The folder went before it could be read: said, with the system's reason.
  EXPECT_EQ(dropOn(testFolder() / "gone", words), 1) << words;
  EXPECT_THAT(words, HasSubstr("Reading your trades from:\n  " + utf8(testFolder() / "gone") +
                               "\n\nI could not read that folder ("))
      << words;
#ifndef _WIN32
  // No folder of the user's for the page: its place is said when it could not be made there.
  writeBytes(testFolder() / "a file", "");
  {
    const ScopedEnvironment fileHome("XDG_DATA_HOME", utf8(testFolder() / "a file"));
    EXPECT_EQ(drop(words), 1) << words;
    EXPECT_THAT(words, HasSubstr("\nI found no folder of yours to put the page in (" +
                                 utf8(testFolder() / "a file" / "Barterquill") + ": "))
        << words;
  }
  {
    const ScopedEnvironment noDataHome("XDG_DATA_HOME", std::nullopt);
    const ScopedEnvironment noHome("HOME", std::nullopt);
    EXPECT_EQ(drop(words), 1) << words;
    EXPECT_THAT(words, HasSubstr("\nI found no folder of yours to put the page in.\n")) << words;
  }
  EXPECT_FALSE(fs::exists(record));
#endif
}

#ifdef _WIN32
// Started as Explorer starts it, in a console of its own: a folder dropped on the program makes
// the page in the user's Documents and opens it; a file dropped is said to be no folder; with no
// argument and no trades where it looks, it names each place, the user's host folder last.
TEST(TradesCli, InAConsoleOfItsOwnTheProgramSpeaksToAPlayer) {
  ASSERT_FALSE(gNewConsole.empty()) << "--new-console=EXE is needed on Windows";
  const fs::path folder = standardArchive();
  const fs::path record = testFolder() / "opened.txt";
  const ScopedEnvironment browser("BROWSER", utf8(gRecorder));
  const ScopedEnvironment recordTo("BROWSER_RECORD", utf8(record));
  const std::optional<fs::path> page = barterquill::trades::userPageFile();
  ASSERT_TRUE(page);
  fs::remove(*page);
  int starts = 0;
  struct Start {
    int status;
    std::string said;
  };
  const auto start = [&](const std::vector<std::string>& args, const fs::path& from) {
    // A file of its own each time: the console's host may hold the last one a moment longer.
    const fs::path console = testFolder() / ("console-" + std::to_string(++starts) + ".txt");
    std::vector<std::string> line = {utf8(console), utf8(trades_test::tradesProgram())};
    line.insert(line.end(), args.begin(), args.end());
    const RunResult r = trades_test::runProgram(gNewConsole, line, RunOptions{from, {}});
    std::string said;
    for (const char c : readBytes(console)) {
      if (c != '\r') said += c;
    }
    return Start{r.exitCode, said};
  };

  const Start dropped = start({utf8(folder)}, testFolder());
  EXPECT_EQ(dropped.status, 0) << dropped.said;
  EXPECT_THAT(dropped.said, HasSubstr("Reading your trades from:\n  " + utf8(folder) + "\n"));
  EXPECT_THAT(dropped.said, HasSubstr("Your trades page is ready:\n  " + utf8(*page) + "\n"));
  EXPECT_THAT(dropped.said, HasSubstr("Press Enter to close this window."));
  EXPECT_EQ(lines(readBytes(record)), std::vector<std::string>{utf8(*page)});
  EXPECT_THAT(readBytes(*page), HasSubstr("00000009-00000002-00000003-00000004"));

  // In a console it shares with another process (a terminal; here this test's own console),
  // the same folder is a command line: no page, a usage error.
  const HANDLE streams[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                            GetStdHandle(STD_ERROR_HANDLE)};
  // Under Wine a process started without a console holds one that AllocConsole fails on.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  DWORD attached[2];
  EXPECT_EQ(GetConsoleProcessList(attached, 2), 1u);
  const RunResult typed = trades_test::runProgram(trades_test::tradesProgram(), {utf8(folder)});
  FreeConsole();
  SetStdHandle(STD_INPUT_HANDLE, streams[0]);
  SetStdHandle(STD_OUTPUT_HANDLE, streams[1]);
  SetStdHandle(STD_ERROR_HANDLE, streams[2]);
  EXPECT_EQ(typed.exitCode, 2) << typed.out;
  EXPECT_THAT(typed.err, HasSubstr("unknown command"));

  // An option alone, short or long, is a command line typed into a shortcut: its answer, not a
  // dropped path.
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    const Start helped = start({option}, testFolder());
    EXPECT_EQ(helped.status, 0) << helped.said;
    EXPECT_EQ(helped.said.rfind("Usage: barterquill-trades [--data DIR] COMMAND", 0), 0u)
        << helped.said;
    EXPECT_THAT(helped.said, Not(HasSubstr("You dropped")));
  }

  const fs::path file = folder / trades_test::tradeFileName(1700000090);
  const Start droppedFile = start({utf8(file)}, testFolder());
  EXPECT_EQ(droppedFile.status, 1) << droppedFile.said;
  EXPECT_THAT(droppedFile.said, HasSubstr("You dropped '" + utf8(file) +
                                          "' on the program, which "
                                          "is not a\nfolder."));

  const fs::path nothing = testFolder() / fs::path(u8"leer 空");
  fs::create_directories(nothing);
  const Start clicked = start({}, nothing);
  EXPECT_EQ(clicked.status, 1) << clicked.said;
  const std::string looked = "I could not find your trade files. I looked in these folders:\n  ";
  const std::size_t at = clicked.said.find(looked);
  ASSERT_NE(at, std::string::npos) << clicked.said;
  const std::vector<std::string> places = lines(clicked.said.substr(
      at + looked.size() - 2, clicked.said.find("\n\n", at) - (at + looked.size() - 2)));
  ASSERT_EQ(places.size(), 3u) << clicked.said;
  EXPECT_EQ(places[0], "  " + shown(nothing / "data" / "Barterquill"));
  EXPECT_EQ(places[1], "  " + shown(trades_test::tradesProgram().parent_path().parent_path() /
                                    "data" / "Barterquill"));
  const std::optional<fs::path> roaming = toolcommon::roamingAppData();
  ASSERT_TRUE(roaming);
  EXPECT_EQ(roaming->filename(), "Roaming");
  EXPECT_EQ(roaming->parent_path().filename(), "AppData");
  EXPECT_EQ(places[2], "  " + shown(*roaming / "bakkesmod" / "bakkesmod" / "data" / "Barterquill"));
  fs::remove(*page);
}
#endif

TEST(TradesCli, VersionIsTheProjectsVersion) {
  const RunResult r = trades_test::runProgram(trades_test::tradesProgram(), {"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("barterquill-trades ") + BARTERQUILL_VERSION + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto paths = trades_test::pathOptions(argc, argv);
  gScratch = paths["--scratch"];
  gRoundTrip = paths["--roundtrip"];
  gRecorder = paths["--recorder"];
  gNewConsole = paths["--new-console"];
  // Listing the cases needs none of the folders.
  const bool listing = GTEST_FLAG_GET(list_tests);
  if (!listing && (gScratch.empty() || gRoundTrip.empty() || gRecorder.empty())) {
    std::fprintf(stderr, "usage: %s --scratch=DIR --roundtrip=DIR --recorder=EXE\n", argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
