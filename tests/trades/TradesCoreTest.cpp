// barterquill-trades in process: time forms, the command line, byte text and the row writer,
// each as a table against trades_core.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/DataFolder.h"
#include "cli/RowWriter.h"
#include "program/Commands.h"
#include "program/PlayerLaunch.h"
#include "reading/ByteText.h"
#include "reading/TimeText.h"
#include "report/ReportModel.h"
#include "toolcommon/Desktop.h"
#include "toolcommon/Utf8Path.h"

namespace {

using testing::HasSubstr;

using namespace barterquill::trades;

TEST(TimeText, ParsesEveryAcceptedFormToUnixSeconds) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  const Case kCases[] = {
      {"1700003600", 1700003600},
      {"@1700003600", 1700003600},
      {"0", 0},
      {"2023-11-14T23:13:20Z", 1700003600},
      {"2023-11-15T00:13:20+01:00", 1700003600},
      {"2023-11-14T18:13:20-0500", 1700003600},
      {"2023-11-15T01:13:20+02", 1700003600},
      {"2023-11-14T23:13:20", 1700003600},  // UTC unless --local
      {"2023-11-14 23:13:21", 1700003601},
      {"2023-11-14T23:13", 1700003580},
      {"2023-11-15", 1700006400},  // a date is its midnight
      {"2024-02-29", 1709164800},
      {"1970-01-01T00:00:00Z", 0},
      {"yesterday", std::nullopt},
      {"2023-02-30", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2023-11-14T24:00:00", std::nullopt},
      {"2023-11-14T23:60", std::nullopt},
      {"2023-11-14T23:13:20+25:00", std::nullopt},
      {"2023-11-14T23:13:20Zjunk", std::nullopt},
      {"", std::nullopt},
      {"@", std::nullopt},
      {"-5", std::nullopt},
      {"17000036001234567", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseTime(c.text, Zone::kUtc), c.expected);
  }
}

TEST(TimeText, FormatsUtcTimesAndDurations) {
  EXPECT_EQ(formatTime(1700000090, Zone::kUtc), "2023-11-14T22:14:50Z");
  EXPECT_EQ(formatTime(0, Zone::kUtc), "1970-01-01T00:00:00Z");
  EXPECT_EQ(formatTime(253402300799, Zone::kUtc), "9999-12-31T23:59:59Z");
  EXPECT_EQ(formatTime(253402300800, Zone::kUtc), "@253402300800");
  struct Case {
    std::uint64_t start, end;
    const char* expected;
  };
  const Case kCases[] = {{1700000000, 1700000090, "1m 30s"},
                         {1700000000, 1700007205, "2h 0m 5s"},
                         {1700000000, 1700000000, "0s"},
                         {0, 1700000000, "unknown"},
                         {1700000001, 1700000000, "unknown"}};
  for (const auto& c : kCases) EXPECT_EQ(formatDuration(c.start, c.end), c.expected);
}

TEST(CommandLine, ReadsCommandsOptionsAndFilters) {
  const auto parsed = parseCommandLine({"--data", "d", "--strict", "export", "--format", "jsonl",
                                        "--per=trade", "--out", "o.jsonl", "--partner", "Steam",
                                        "--since", "2023-11-15", "--until", "@1700086401"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const Options& o = *parsed.options;
  ASSERT_NE(o.command, nullptr);
  EXPECT_EQ(o.command->name, "export");
  EXPECT_EQ(o.dataDir, "d");
  EXPECT_TRUE(o.dataGiven);
  EXPECT_TRUE(o.strict);
  EXPECT_EQ(o.format, ExportFormat::kJsonl);
  EXPECT_TRUE(o.perTrade);
  EXPECT_EQ(o.outFile, "o.jsonl");
  EXPECT_EQ(o.partner, "Steam");
  EXPECT_EQ(o.since, 1700006400);
  EXPECT_EQ(o.until, 1700086401);

  // --data again adds a folder, in the order given, wherever it stands.
  const auto several = parseCommandLine({"--data", "a", "list", "--data=b", "--data", "c"});
  ASSERT_TRUE(several.options) << several.error;
  EXPECT_EQ(several.options->dataDir, "a");
  EXPECT_EQ(several.options->moreDataDirs, (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(o.moreDataDirs.empty());

  // Options may follow the command or stand before it; "--" ends them.
  const auto find = parseCommandLine({"find", "--table", "--", "--strange"});
  ASSERT_TRUE(find.options) << find.error;
  EXPECT_EQ(find.options->target, "--strange");
  EXPECT_EQ(find.options->layout, Layout::kTable);
  EXPECT_EQ(parseCommandLine({"list"}).options->dataDir, "data/Barterquill");
  EXPECT_FALSE(parseCommandLine({"list"}).options->dataGiven);
  EXPECT_TRUE(parseCommandLine({"check", "--help"}).options->help);

  const auto profit = parseCommandLine({"profit", "--currency", "-13", "--format", "csv"});
  ASSERT_TRUE(profit.options) << profit.error;
  EXPECT_EQ(profit.options->currency, -13);
  EXPECT_EQ(profit.options->format, ExportFormat::kCsv);
  const auto holdings = parseCommandLine({"holdings", "--opening", "--tsv"});
  ASSERT_TRUE(holdings.options) << holdings.error;
  EXPECT_TRUE(holdings.options->opening);
  const auto journey = parseCommandLine({"journey", "55-66", "--format", "jsonl"});
  ASSERT_TRUE(journey.options) << journey.error;
  EXPECT_EQ(journey.options->target, "55-66");
  const auto jobs = parseCommandLine({"--jobs", "256", "check"});
  ASSERT_TRUE(jobs.options) << jobs.error;
  EXPECT_EQ(jobs.options->jobs, 256u);
  EXPECT_EQ(parseCommandLine({"check"}).options->jobs, 0u);  // one per core
  const auto sqlite = parseCommandLine({"export", "--format=sqlite", "--out", "t.db"});
  ASSERT_TRUE(sqlite.options) << sqlite.error;
  EXPECT_EQ(sqlite.options->format, ExportFormat::kSqlite);
}

// Each row of the table is a whole command: the program's help lists it, its own help is
// reached through the parser and printed by runCommand, and it runs.
TEST(CommandLine, EveryRowOfTheTableIsACommandWithItsHelp) {
  const std::string programHelp = helpText(commandTable(), nullptr);
  ASSERT_EQ(commandTable().size(), 10u);
  for (const Command& c : commandTable()) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_THAT(programHelp, HasSubstr("\n  " + std::string(c.synopsis) + " "));
    EXPECT_NE(c.run, nullptr);
    const auto parsed = parseCommandLine({std::string(c.name), "--help"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->command, &c);
    std::ostringstream out, err;
    EXPECT_EQ(runCommand(*parsed.options, out, err, false), 0);
    EXPECT_THAT(out.str(), HasSubstr("Usage: barterquill-trades " + std::string(c.name)));
    EXPECT_THAT(out.str(), HasSubstr("Options for every command:"));
    EXPECT_EQ(out.str().find("--partner TEXT  only") != std::string::npos,
              (c.takes & kFilters) != 0);
  }
}

TEST(CommandLine, UsageErrorsNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case kCases[] = {
      {{}, "no command given"},
      {{"--bogus", "list"}, "unknown option '--bogus' (before any command)"},
      {{"lisst"}, "unknown command 'lisst'"},
      {{"list", "--bogus"}, "unknown option '--bogus'"},
      {{"list", "extra"}, "unexpected argument 'extra'"},
      {{"list", "--since"}, "option '--since' needs a value"},
      {{"list", "--since", "yesterday"}, "--since: 'yesterday' is not a time"},
      {{"list", "--until", "2023-02-30"}, "--until: '2023-02-30' is not a time"},
      {{"list", "--format", "csv"}, "unknown option '--format'"},
      {{"--partner", "x", "list"}, "unknown option '--partner' (before any command)"},
      {{"--strict=yes", "list"}, "option '--strict' takes no value"},
      {{"show"}, "show needs a TIME or FILE"},
      {{"show", "1700000090", "1700003600"}, "unexpected argument '1700003600'"},
      {{"find"}, "find needs a TEXT to look for"},
      {{"find", ""}, "find needs a non-empty TEXT"},
      {{"export"}, "export needs --format csv, jsonl or sqlite"},
      {{"export", "--format", "xml"}, "unknown format 'xml' (csv, jsonl or sqlite)"},
      {{"export", "--format", "csv", "--per", "partner"}, "--per takes 'item' or 'trade'"},
      {{"check", "--partner", "x"}, "unknown option '--partner'"},
      {{"summary", "--out", "x"}, "unknown option '--out'"},
      {{"--data"}, "option '--data' needs a value"},
      {{"--jobs", "0", "list"}, "--jobs takes a number of threads from 1 to 256, not '0'"},
      {{"list", "--jobs", "257"}, "--jobs takes a number of threads from 1 to 256, not '257'"},
      {{"list", "--jobs", "2x"}, "--jobs takes a number of threads from 1 to 256, not '2x'"},
      {{"list", "--jobs"}, "option '--jobs' needs a value"},
      {{"journey"}, "journey needs an INSTANCE or TEXT"},
      {{"journey", ""}, "journey needs a non-empty TEXT"},
      {{"journey", "x", "--since", "2023-11-15"}, "unknown option '--since'"},
      {{"profit", "--currency", "credits"}, "--currency takes a currency id"},
      {{"profit", "--currency", "2147483648"}, "--currency takes a currency id"},
      {{"profit", "--format", "sqlite"}, "unknown format 'sqlite' (csv or jsonl)"},
      {{"holdings", "--opening=yes"}, "option '--opening' takes no value"},
      {{"holdings", "--currency", "13"}, "unknown option '--currency'"},
      {{"list", "--opening"}, "unknown option '--opening'"},
      {{"list", "--open"}, "unknown option '--open'"},
      {{"report", "--open=yes"}, "option '--open' takes no value"},
      {{"--version=1"}, "option '--version' takes no value"},
      {{"export", "--format", "sqlite"}, "--format sqlite needs --out FILE"},
      {{"export", "--format", "sqlite", "--out", "t.db", "--per", "trade"},
       "--per does not apply to --format sqlite"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = parseCommandLine(c.args);
    EXPECT_FALSE(parsed.options);
    EXPECT_THAT(parsed.error, HasSubstr(c.error)) << parsed.error;
  }
}

TEST(ByteText, EscapesForTerminalJsonAndCsv) {
  struct Case {
    std::string bytes;
    std::string display;
    std::string json;
    std::string csv;
  };
  const Case kCases[] = {
      {"plain", "plain", "\"plain\"", "plain"},
      {"He said \"hi\"", "He said \"hi\"", R"("He said \"hi\"")", "\"He said \"\"hi\"\"\""},
      {"a, b", "a, b", "\"a, b\"", "\"a, b\""},
      {"back\\slash", "back\\\\slash", R"("back\\slash")", "back\\slash"},
      {"one\ntwo", "one\\ntwo", R"("one\ntwo")", "\"one\ntwo\""},
      {"cr\r\n", "cr\\r\\n", R"("cr\r\n")", "\"cr\r\n\""},
      {"lone\rcr", "lone\\rcr", R"("lone\rcr")", "\"lone\rcr\""},  // a spreadsheet ends rows at CR
      {"del\x7f", "del\\x7F", "\"del\x7f\"", "del\x7f"},
      {"us\x1f", "us\\x1F", R"("us\u001F")", "us\x1f"},
      {"tab\there", "tab\\there", R"("tab\there")", "tab\there"},
      {"bell\x07", "bell\\x07", R"("bell\u0007")", "bell\x07"},
      {"caf\xe9", "caf\\xE9", R"("caf\uDCE9")", "caf\xe9"},
      {"cut \xe2\x82", "cut \\xE2\\x82", R"("cut \uDCE2\uDC82")", "cut \xe2\x82"},
      {"\xc2\x85", "\\u0085", "\"\xc2\x85\"", "\xc2\x85"},  // JSON needs no escape for C1
      {"\xc2\x9f\xc2\xa0", "\\u009F\xc2\xa0", "\"\xc2\x9f\xc2\xa0\"", "\xc2\x9f\xc2\xa0"},
      // UTF-16 surrogates and overlong forms are not UTF-8: each byte on its own.
      {"\xed\xa0\x80", "\\xED\\xA0\\x80", R"("\uDCED\uDCA0\uDC80")", "\xed\xa0\x80"},
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF", R"("\uDCE0\uDC80\uDCAF")", "\xe0\x80\xaf"},
      {"\xc3\xbc\xe4\xba\xa4", "\xc3\xbc\xe4\xba\xa4", "\"\xc3\xbc\xe4\xba\xa4\"",
       "\xc3\xbc\xe4\xba\xa4"},
      {"", "", "\"\"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(displayText(c.bytes), c.display);
    EXPECT_EQ(jsonString(c.bytes), c.json);
    EXPECT_EQ(csvField(c.bytes), c.csv);
  }
}

TEST(ByteText, ShieldingRoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\xee\xbe\x80 already shielded-looking";
  std::string shielded;
  ASSERT_TRUE(shieldBytes(all, shielded));
  EXPECT_TRUE(isValidUtf8(shielded));
  EXPECT_EQ(unshieldBytes(shielded), all);
  std::string untouched = "keep";
  EXPECT_FALSE(shieldBytes("valid \xc3\xbc", untouched));
  EXPECT_EQ(untouched, "keep");
}

TEST(RowWriter, WritesTheSameRowsInEveryForm) {
  const std::vector<Column> columns = {{"NAME", "name"}, {"COUNT", "count"}, {"COST", "cost"}};
  const std::vector<std::vector<Cell>> rows = {
      {"Octane, \"white\"", Cell::number(std::int64_t{3}), Cell::number(std::int64_t{-100})},
      {"caf\xe9\n", Cell::number(std::uint64_t{12}), Cell::none()}};
  struct Case {
    RowFormat format;
    std::string expected;
  };
  const Case kCases[] = {
      {RowFormat::kTable,
       "NAME             COUNT  COST\n"
       "Octane, \"white\"  3      -100\n"
       "caf\\xE9\\n        12     -\n"},
      {RowFormat::kTsv, "Octane, \"white\"\t3\t-100\ncaf\\xE9\\n\t12\t-\n"},
      {RowFormat::kCsv,
       "name,count,cost\r\n\"Octane, \"\"white\"\"\",3,-100\r\n\"caf\xe9\n\",12,\r\n"},
      {RowFormat::kJsonl,
       "{\"name\":\"Octane, \\\"white\\\"\",\"count\":3,\"cost\":-100}\n"
       "{\"name\":\"caf\\uDCE9\\n\",\"count\":12,\"cost\":null}\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::ostringstream out;
    RowWriter writer(out, c.format, columns);
    for (const auto& row : rows) writer.row(row);
    writer.finish();
    EXPECT_EQ(out.str(), c.expected);
  }
  // An empty last cell leaves no trailing blanks.
  std::ostringstream trailing;
  RowWriter table(trailing, RowFormat::kTable, {{"A", "a"}, {"NOTE", "note"}});
  table.row({"long value", ""});
  table.finish();
  EXPECT_EQ(trailing.str(), "A           NOTE\nlong value\n");

  // Columns line up by characters: a label beyond ASCII takes one column per character.
  std::ostringstream wide;
  RowWriter cities(wide, RowFormat::kTable, {{"CITY", "city"}, {"N", "n"}});
  cities.row({"Z\xc3\xbcrich", Cell::number(std::int64_t{1})});
  cities.row({"Bern", Cell::number(std::int64_t{2})});
  cities.finish();
  EXPECT_EQ(wide.str(), "CITY    N\nZ\xc3\xbcrich  1\nBern    2\n");

  // A table with no rows prints nothing, not even its header.
  std::ostringstream empty;
  RowWriter(empty, RowFormat::kTable, columns).finish();
  EXPECT_EQ(empty.str(), "");
}

// The page's running balance per currency takes every amount a trade file can hold, the smallest
// 32-bit one included, whose sign cannot change within 32 bits.
TEST(ReportModel, BalancesTakeEveryAmountAFileCanHold) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const auto trade = [](std::uint64_t end, Currency given, Currency received) {
    Trade t;
    t.endEpoch = end;
    t.given.currency = given;
    t.received.currency = received;
    return t;
  };
  ReportBuilder builder(Zone::kUtc, TradeFilter{});
  builder.add(trade(1700000000, {13, kMin}, {}));
  builder.add(trade(1700000100, {}, {13, kMin}));
  builder.add(trade(1700000200, {13, kMax}, {}));
  const ReportModel model = builder.finish();
  const std::int64_t min = kMin;
  const std::int64_t max = kMax;
  ASSERT_EQ(model.balances.count(13), 1u);
  const std::vector<BalancePoint>& series = model.balances.at(13);
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[0].balance, -min);
  EXPECT_EQ(series[1].balance, 0);
  EXPECT_EQ(series[2].balance, -max);
  EXPECT_EQ(model.currencies.at(13).given, min + max);
  EXPECT_EQ(model.currencies.at(13).received, min);
}

}  // namespace

namespace {

// Explorer gives a program of its own console no arguments for a double-click and the full path
// for a drop; a terminal or a shortcut's command line keeps today's command line.
TEST(PlayerLaunch, TheModeFollowsTheConsoleAndTheArguments) {
  struct Case {
    std::vector<std::string> args;
    bool ownConsole;
    bool folder;
    LaunchMode expected;
  };
  const Case kCases[] = {
      {{}, true, false, LaunchMode::kDoubleClick},
      {{}, false, false, LaunchMode::kCommandLine},  // a terminal: the short usage
      {{"C:\\Users\\Zo\xC3\xAB\\Barterquill"}, true, true, LaunchMode::kDroppedFolder},
      {{"C:\\Users\\Zo\xC3\xAB\\Barterquill"}, false, true, LaunchMode::kCommandLine},
      {{"C:\\Users\\Zo\xC3\xAB\\trade.json"}, true, false, LaunchMode::kDroppedOther},
      {{"C:\\a", "C:\\b"}, true, false, LaunchMode::kCommandLine},
      {{"list"}, true, false, LaunchMode::kCommandLine},
      {{"report"}, true, true, LaunchMode::kDroppedFolder},  // a folder named like a command
      {{"--help"}, true, false, LaunchMode::kCommandLine},
      {{"--version"}, true, false, LaunchMode::kCommandLine},
      {{""}, true, false, LaunchMode::kCommandLine},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.args) << " own " << c.ownConsole
                                    << " folder " << c.folder);
    EXPECT_EQ(launchMode(c.args, c.ownConsole, c.folder), c.expected);
  }
}

TEST(DataFolder, PlacesInOrderCurrentFolderBesideTheProgramThenTheHostsUserFolder) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path("data") / "Barterquill";
  const fs::path work = fs::path("work");
  const fs::path host = fs::path("host");
  struct Case {
    fs::path program;
    std::optional<fs::path> appData;
    std::vector<fs::path> expected;
  };
  const Case kCases[] = {
      {host / "plugins" / "barterquill-trades.exe",
       fs::path("roaming"),
       {work / data, host / data, fs::path("roaming") / "bakkesmod" / "bakkesmod" / data}},
      {host / "plugins" / "barterquill-trades", std::nullopt, {work / data, host / data}},
      {fs::path(), std::nullopt, {work / data}},  // the system did not say where the program is
      {work / "bin" / "barterquill-trades", std::nullopt, {work / data}},  // the same place once
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program.string());
    EXPECT_EQ(dataFolderPlaces(work, c.program, c.appData), c.expected);
  }
}

TEST(DataFolder, TheFirstPlaceThatIsAFolderWins) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "barterquill-data-folder-test";
  fs::remove_all(root);
  const fs::path first = root / "first", second = root / fs::path(u8"zwei 二"), third = root / "c";
  fs::create_directories(second);
  fs::create_directories(third);
  { std::ofstream(first) << "a file, not a folder"; }
  DataFolderSearch search = findDataFolder({first, second, third});
  ASSERT_TRUE(search.found);
  EXPECT_EQ(*search.found, second);
  EXPECT_EQ(search.looked, (std::vector<fs::path>{first, second, third}));
  fs::remove_all(second);
  fs::remove_all(third);
  search = findDataFolder({first, second, third});
  EXPECT_FALSE(search.found);
  EXPECT_EQ(search.looked.size(), 3u);
  fs::remove_all(root);
}

TEST(Desktop, BrowserCommandReadsBrowserAsGitAndPythonDo) {
#ifdef _WIN32
  const std::string list = "first;second";
#else
  const std::string list = "first:second";
#endif
  const std::string page = "/home/p/my page $(x);.html";
  struct Case {
    std::optional<std::string> browser;
    std::vector<std::string> expected;
  };
  const Case kCases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"  ", {}},
      {"firefox", {"firefox", page}},
      {"/opt/My Browser/run", {"/opt/My Browser/run", page}},  // no %s: the whole entry
      {list, {"first", page}},
      {"firefox --new-tab %s", {"firefox", "--new-tab", page}},
      {"viewer  --url=%s --title=%s", {"viewer", "--url=" + page, "--title=" + page}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.browser.value_or("(unset)"));
    EXPECT_EQ(toolcommon::browserCommand(c.browser, page), c.expected);
  }
}

TEST(PlayerLaunch, EveryErrorIsSaidInWordsAndWaitsForEnter) {
  namespace fs = std::filesystem;
  const fs::path empty = fs::temp_directory_path() / fs::path(u8"barterquill-leer 空");
  fs::remove_all(empty);
  fs::create_directories(empty);
  struct Case {
    LaunchMode mode;
    std::vector<std::string> args;
    const char* said;
  };
  const Case kCases[] = {
      {LaunchMode::kDroppedOther, {"C:\\trade.json"}, "which is not a\nfolder"},
      {LaunchMode::kDroppedFolder,
       {toolcommon::pathToUtf8(empty)},
       "That folder holds no trade files"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.said);
    std::ostringstream out;
    std::istringstream enter("\n");
    EXPECT_EQ(runForPlayer(c.mode, c.args, out, enter), 1);
    EXPECT_THAT(out.str(), HasSubstr(c.said));
    EXPECT_THAT(out.str(), HasSubstr(std::string("Barterquill trades ") + BARTERQUILL_VERSION));
    EXPECT_THAT(out.str(), HasSubstr("Press Enter to close this window."));
    EXPECT_EQ(enter.peek(), std::char_traits<char>::eof()) << "the Enter was not read";
  }
  fs::remove_all(empty);
}

}  // namespace
