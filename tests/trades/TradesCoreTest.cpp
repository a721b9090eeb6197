// barterquill-trades in process: time forms, the command line, byte text and the row writer,
// each as a table against trades_core.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "ScopedEnvironment.h"
#include "cli/CommandLine.h"
#include "cli/DataFolder.h"
#include "cli/RowWriter.h"
#include "cli/Session.h"
#include "ledger/ByteText.h"
#include "ledger/TimeText.h"
#include "program/Commands.h"
#include "program/PlayerLaunch.h"
#include "report/ReportModel.h"
#include "toolcommon/Desktop.h"
#include "toolcommon/JsonError.h"
#include "toolcommon/Utf8Path.h"
#include "toolcommon/WholeFile.h"
#include "toolcommon/WriteBeside.h"

namespace {

using testing::HasSubstr;
using testing::Not;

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
      // Offsets of half and three quarters of an hour, east and west.
      {"2023-11-15T04:43:20+05:30", 1700003600},
      {"2023-11-15T04:58:20+0545", 1700003600},
      {"2023-11-14T19:43:20-03:30", 1700003600},
      {"2023-11-15T23:13:20+23:59", 1700003660},
      {"2023-11-14T23:13:20+24:00", std::nullopt},
      {"2023-11-14T23:13:20+05:60", std::nullopt},
      // Days and months at their ends, February 29 of leap years only (2000, not 1900), and no
      // leap second.
      {"2023-11-14T23:59:59Z", 1700006399},
      {"2023-11-14T23:59:60Z", std::nullopt},
      {"2023-04-30", 1682812800},
      {"2023-04-31", std::nullopt},
      {"2023-13-01", std::nullopt},
      {"2023-11-00", std::nullopt},
      {"2000-02-29", 951782400},
      {"1900-02-29", std::nullopt},
      {"9999-12-31T23:59:59Z", 253402300799},
      // Unix seconds: twelve digits reach past year 9999, so more are refused unread.
      {"253402300799", 253402300799},
      {"@999999999999", 999999999999},
      {"1000000000000", std::nullopt},
      {"", std::nullopt},
      {"@", std::nullopt},
      // Unix seconds before 1970 read as such, in both forms, for a command to refuse: never as
      // another time.
      {"-5", -5},
      {"@-5", -5},
      {"1969-12-31", -86400},
      {"-", std::nullopt},
      {"@-", std::nullopt},
      {"--5", std::nullopt},
      {"@--5", std::nullopt},
      {"@+5", std::nullopt},
      {"-2023-11-14", std::nullopt},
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
  // For a person, in the largest two units, the smaller cut rather than rounded.
  constexpr std::uint64_t kT = 1700000000;
  const Case kCases[] = {{kT, kT + 90, "1m 30s"},
                         {kT, kT + 7205, "2h 0m"},
                         {kT, kT, "0s"},
                         {kT, kT + 12, "12s"},
                         {kT, kT + 59, "59s"},
                         {kT, kT + 60, "1m 0s"},
                         {kT, kT + 250, "4m 10s"},
                         {kT, kT + 3599, "59m 59s"},
                         {kT, kT + 3600, "1h 0m"},
                         {kT, kT + 5 * 3600 + 3 * 60 + 59, "5h 3m"},
                         {kT, kT + 86399, "23h 59m"},
                         {kT, kT + 86400, "1d 0h"},
                         {kT, kT + 38 * 86400 + 8 * 3600 + 3599, "38d 8h"},
                         {1, 10000000001, "115740d 17h"},
                         // Unix time 0 is a time: an item acquired in TradeDate_0.json.
                         {0, 3312000, "38d 8h"},
                         {0, 0, "0s"},
                         {kT + 1, kT, "unknown"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(formatDuration(c.start, c.end), c.expected);
  }
}

#ifndef _WIN32
// An environment variable of this process, set or unset until the end of the scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    set(value);
  }
  ~ScopedVariable() { set(before_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> before_;
};

// The process's local zone, by its tz database name, until the end of the scope.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    variable_.emplace("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    variable_.reset();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedVariable> variable_;
};
#endif

// --local in zones whose offsets are not whole hours, west of UTC, with summer time, and with
// seconds: the same instant read and shown, each text read back to it.
TEST(TimeText, LocalTimesInZonesOfEveryKindOfOffset) {
#ifdef _WIN32
  GTEST_SKIP() << "the C runtime on Windows knows no zone by its tz database name";
#else
  struct Case {
    const char* zone;
    std::uint64_t epoch;
    const char* shown;
    bool wholeMinutes = true;  // the offset shown is the zone's: the text reads back
  };
  const Case kCases[] = {
      {"UTC", 1700003600, "2023-11-14T23:13:20+00:00"},
      {"Etc/GMT+5", 1700003600, "2023-11-14T18:13:20-05:00"},
      {"Asia/Kolkata", 1700003600, "2023-11-15T04:43:20+05:30"},
      {"Asia/Kathmandu", 1700003600, "2023-11-15T04:58:20+05:45"},
      {"America/St_Johns", 1700003600, "2023-11-14T19:43:20-03:30"},
      {"Pacific/Chatham", 1700003600, "2023-11-15T12:58:20+13:45"},
      // West of UTC, the wall clock is still on the day before the instant's.
      {"America/St_Johns", 0, "1969-12-31T20:30:00-03:30"},
      // Summer time, an hour after the clock skipped from 02:00 to 03:00: the offset of the
      // instant, not of the reading taken as UTC.
      {"America/St_Johns", 1678606200, "2023-03-12T05:00:00-02:30"},
      // An offset of minutes and seconds (-0:44:30, until 1972): the wall clock keeps the
      // seconds, the offset is shown to the minute, so only the wall clock reads back.
      {"Africa/Monrovia", 0, "1969-12-31T23:15:30-00:44", false},
      // Its hours stay its hours up to the last second of the hour.
      {"XYZ-5:59:59", 0, "1970-01-01T05:59:59+05:59", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.epoch);
    const ScopedTimeZone zone(c.zone);
    EXPECT_EQ(formatTime(c.epoch, Zone::kLocal), c.shown);
    if (c.wholeMinutes) {
      EXPECT_EQ(parseTime(c.shown, Zone::kLocal), static_cast<std::int64_t>(c.epoch));
    }
    // Without its offset the text is read in the local zone, to the same instant.
    const std::string wall = std::string(c.shown).substr(0, 19);
    EXPECT_EQ(parseTime(wall, Zone::kLocal), static_cast<std::int64_t>(c.epoch)) << wall;
  }
#endif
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
  // The smallest currency id a file can hold is eleven characters long.
  const auto smallest = parseCommandLine({"profit", "--currency", "-2147483648"});
  ASSERT_TRUE(smallest.options) << smallest.error;
  EXPECT_EQ(smallest.options->currency, std::numeric_limits<std::int32_t>::min());
  const auto holdings = parseCommandLine({"holdings", "--opening", "--tsv"});
  ASSERT_TRUE(holdings.options) << holdings.error;
  EXPECT_TRUE(holdings.options->opening);
  // A negative number is an argument: a time before 1970, which show refuses, or a text.
  const auto negative = parseCommandLine({"show", "-5"});
  ASSERT_TRUE(negative.options) << negative.error;
  EXPECT_EQ(negative.options->target, "-5");
  EXPECT_TRUE(parseCommandLine({"show", "-h"}).options->help);
  const auto journey = parseCommandLine({"journey", "55-66", "--format", "jsonl"});
  ASSERT_TRUE(journey.options) << journey.error;
  EXPECT_EQ(journey.options->target, "55-66");
  // prices' TEXT may be left out; --summary is its own.
  const auto prices = parseCommandLine({"prices", "--summary", "--since", "2023-11-15"});
  ASSERT_TRUE(prices.options) << prices.error;
  EXPECT_EQ(prices.options->target, "");
  EXPECT_TRUE(prices.options->summary);
  EXPECT_EQ(prices.options->since, 1700006400);
  const auto pricesOf = parseCommandLine({"prices", "Black Dieci", "--format", "jsonl"});
  ASSERT_TRUE(pricesOf.options) << pricesOf.error;
  EXPECT_EQ(pricesOf.options->target, "Black Dieci");
  EXPECT_FALSE(pricesOf.options->summary);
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
  ASSERT_EQ(commandTable().size(), 11u);
  // One line per command, then one blank line before the next part.
  EXPECT_THAT(programHelp, Not(HasSubstr("\n\n\n")));
  for (const Command& c : commandTable()) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(c.summary.find('\n'), std::string_view::npos);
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
      {{"profit", "--currency", "-2147483649"}, "--currency takes a currency id"},
      {{"profit", "--format", "sqlite"}, "unknown format 'sqlite' (csv or jsonl)"},
      {{"holdings", "--opening=yes"}, "option '--opening' takes no value"},
      {{"holdings", "--currency", "13"}, "unknown option '--currency'"},
      {{"list", "--opening"}, "unknown option '--opening'"},
      {{"prices", "dieci", "octane"}, "unexpected argument 'octane'"},
      {{"prices", "--summary=yes"}, "option '--summary' takes no value"},
      {{"prices", "--format", "sqlite"}, "unknown format 'sqlite' (csv or jsonl)"},
      {{"list", "--summary"}, "unknown option '--summary'"},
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

// Each flag of a command's row admits its own option or argument and nothing of another flag's,
// whichever other commands take them too.
TEST(CommandLine, EachFlagOfARowAdmitsOnlyWhatItNames) {
  const Command kTable[] = {
      {"summing", "summing", "sums", kSummary, "", "", nullptr},
      {"naming", "naming [TEXT]", "names", kMaybeTarget, "", "", nullptr},
  };
  struct Case {
    std::vector<std::string> args;
    const char* error;  // empty: the line is taken
  };
  const Case kCases[] = {
      {{"summing", "--summary"}, ""},
      {{"summing", "x"}, "unexpected argument 'x'"},
      {{"naming"}, ""},
      {{"naming", "x"}, ""},
      {{"naming", "--summary"}, "unknown option '--summary'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = parseCommandLine(c.args, kTable);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.options.has_value(), std::string(c.error).empty());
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
      // Four bytes: from U+10000 (F0 90) to U+10FFFF (F4 8F BF BF), every lead byte between.
      {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\"", "\xf0\x90\x80\x80"},
      {"\xf1\x90\x80\x80", "\xf1\x90\x80\x80", "\"\xf1\x90\x80\x80\"", "\xf1\x90\x80\x80"},
      {"\xf3\xbf\xbf\xbf", "\xf3\xbf\xbf\xbf", "\"\xf3\xbf\xbf\xbf\"", "\xf3\xbf\xbf\xbf"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", "\xf4\x8f\xbf\xbf"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", R"("\uDCF4\uDC90\uDC80\uDC80")",
       "\xf4\x90\x80\x80"},
      {"\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF", R"("\uDCF0\uDC8F\uDCBF\uDCBF")",
       "\xf0\x8f\xbf\xbf"},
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

// Amounts on the page are grouped by thousands with a narrow no-break space; everywhere else
// they keep plain digits.
TEST(Tally, AmountsAreGroupedByThousandsOnlyWhereAsked) {
  constexpr const char* kGap = "\xE2\x80\xAF";  // U+202F
  const auto grouped = [&](std::string text) {
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at))
      text.replace(at, 1, kGap);
    return text;
  };
  struct Case {
    std::int64_t amount;
    const char* shown;  // a space for each U+202F
  };
  const Case kCases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1 000"},
      {-1000, "-1 000"},
      {-999, "-999"},
      {10000, "10 000"},
      {100000, "100 000"},
      {1015183, "1 015 183"},
      {-2147483648, "-2 147 483 648"},
      {std::numeric_limits<std::int64_t>::min(), "-9 223 372 036 854 775 808"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(amountDigits(c.amount, Digits::kGrouped), grouped(c.shown));
    EXPECT_EQ(amountDigits(c.amount), std::to_string(c.amount));
  }
  EXPECT_EQ(amountText(13, 1015183, Digits::kGrouped),
            "13 x 1" + std::string(kGap) + "015" + kGap + "183");
  EXPECT_EQ(amountText(13, 1015183), "13 x 1015183");
  EXPECT_EQ(currencyTotals({{13, -50}, {20, 12345}}, Digits::kGrouped),
            "13 x -50, 20 x 12" + std::string(kGap) + "345");
  const LegPrice price = Priced{.amount = 4500, .currencyId = 13};
  EXPECT_EQ(priceText(price, Digits::kGrouped), "13 x 4" + std::string(kGap) + "500");
  EXPECT_EQ(priceText(price), "13 x 4500");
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
      // A short option is an option too: Explorer never hands over a path that starts with '-'.
      {{"-h"}, true, false, LaunchMode::kCommandLine},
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

// Steam's libraryfolders.vdf as it is found on players' machines: as Steam writes it today (tabs,
// a block per library with its apps), in the older form, saved on Windows (CR LF, a byte order
// mark, backslashes), edited by hand (comments, conditions, bare words); a file damaged anywhere
// names no library.
TEST(SteamLibraryList, ReadsEveryFormFoundInTheWild) {
  const std::string kLibraries =
      "\"libraryfolders\"\n{\n"
      "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/Steam\"\n"
      "\t\t\"label\"\t\t\"path\"\n\t\t\"contentid\"\t\t\"81\"\n"
      "\t\t\"apps\"\n\t\t{\n\t\t\t\"1234560\"\t\t\"123\"\n\t\t\t\"path\"\t\t\"/not/a/library\"\n"
      "\t\t}\n\t}\n"
      "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/Steam Library\"\n\t}\n}\n";
  const std::string kBom = "\xEF\xBB\xBF";
  // Steam on Windows: its own folder and a library on a second drive, backslashes escaped.
  const std::string kWindowsLibraries =
      "\"libraryfolders\"\n{\n"
      "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n"
      "\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"7046298914546438398\"\n"
      "\t\t\"totalsize\"\t\t\"0\"\n\t\t\"update_clean_bytes_tally\"\t\t\"2739180734\"\n"
      "\t\t\"time_last_update_corruption\"\t\t\"0\"\n"
      "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"395462598\"\n\t\t}\n\t}\n"
      "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n\t\t\"label\"\t\t\"Games\"\n"
      "\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n}\n";
  const auto crLf = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  struct Case {
    const char* what;
    std::string vdf;
    std::vector<std::string> expected;
  };
  const Case kCases[] = {
      {"Steam's own", kLibraries, {"/home/p/.local/share/Steam", "/mnt/games/Steam Library"}},
      {"the older form",
       "\"LibraryFolders\" { \"TimeNextStatsReport\" \"1600000000\" \"ContentStatsID\" \"-7\" "
       "\"1\" \"/mnt/old\" \"2\" \"/mnt/older\" }",
       {"/mnt/old", "/mnt/older"}},
      {"escapes",
       R"("libraryfolders" { "0" { "path" "D:\\Games\\Steam" } "1" { "path" "/mnt/a \"b\"\tc\nd" } )"
       R"("2" { "path" "C:\Steam" } })",
       {"D:\\Games\\Steam", "/mnt/a \"b\"\tc\nd", "C:\\Steam"}},
      {"comments, conditions, bare words, CR LF, any case",
       "// kept by hand\r\nLibraryFolders\r\n{\r\n  0 { PATH /mnt/bare [$LINUX] }\r\n"
       "  \"1\" { \"Path\" \"/mnt/q\" // a second\r\n }\r\n}\r\n",
       {"/mnt/bare", "/mnt/q"}},
      {"a byte order mark",
       kBom + kLibraries,
       {"/home/p/.local/share/Steam", "/mnt/games/Steam Library"}},
      {"a byte order mark and CR LF, as an editor on Windows saves it",
       kBom + crLf(kLibraries),
       {"/home/p/.local/share/Steam", "/mnt/games/Steam Library"}},
      {"a byte order mark before the older form",
       kBom + "\"LibraryFolders\" { \"1\" \"/mnt/old\" }",
       {"/mnt/old"}},
      {"Steam on Windows",
       crLf(kWindowsLibraries),
       {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
      {"conditions after a value, a key and a block",
       "\"libraryfolders\" [$WIN32] {\n \"0\" [$LINUX||$OSX] { \"path\" \"/mnt/a\" [!$WIN32] }\n"
       " \"1\" { \"path\" \"D:\\\\Steam\" [$WIN32] } [$X360]\n}\n",
       {"/mnt/a", "D:\\Steam"}},
      {"a line comment at the end without a line end",
       kLibraries + "// last",
       {"/home/p/.local/share/Steam", "/mnt/games/Steam Library"}},
      {"a byte order mark twice", kBom + kBom + kLibraries, {}},
      {"a byte order mark not at the start", "\n" + kBom + kLibraries, {}},
      {"half a byte order mark", "\xEF\xBB" + kLibraries, {}},
      {"a file cut short, as a crash while saving leaves it",
       kLibraries.substr(0, kLibraries.size() / 2),
       {}},
      {"empty", "", {}},
      {"no library", "\"libraryfolders\" { }", {}},
      {"a string never closed", kLibraries.substr(0, kLibraries.find("Library\"")), {}},
      {"a block never closed", kLibraries.substr(0, kLibraries.rfind('}')), {}},
      {"a brace too many", kLibraries + "}", {}},
      {"a string never closed after the list", kLibraries + "\"k\" \"open", {}},
      {"a backslash at the end", kLibraries + "\"k\" \"open\\", {}},
      {"a key without a value", R"("libraryfolders" { "0" { "path" } })", {}},
      {"a block without a key", R"("libraryfolders" { { "path" "/x" } })", {}},
      {"a condition never closed", R"("libraryfolders" { "0" { "path" "/x" [$LINUX } })", {}},
      {"another file", R"("config" { "0" { "path" "/x" } })", {}},
      {"a second top block",
       R"("libraryfolders" { } "libraryfolders" { "0" { "path" "/x" } })",
       {}},
      {"not text", std::string("\0\x01\xff", 3), {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(steamLibraryPaths(c.vdf), c.expected);
  }
}

namespace {

namespace fs = std::filesystem;

// A home of folders made by the test, with nothing of the machine's own.
class FakeHome {
 public:
  explicit FakeHome(const char* name)
      : root_(fs::temp_directory_path() / (std::string("barterquill-home-") + name)) {
    fs::remove_all(root_);
    fs::create_directories(home());
    user_.home = home();
  }
  ~FakeHome() { fs::remove_all(root_); }
  FakeHome(const FakeHome&) = delete;
  FakeHome& operator=(const FakeHome&) = delete;

  fs::path root() const { return root_; }
  fs::path home() const { return root_ / "home"; }
  WineUser& user() { return user_; }

  // The host's data folder of `user` in `prefix`, made; with a trade file when `trades`.
  static fs::path dataFolderIn(const fs::path& prefix, bool trades,
                               const std::string& user = "steamuser") {
    const fs::path data = prefix / "drive_c" / "users" / user / "AppData" / "Roaming" /
                          "bakkesmod" / "bakkesmod" / "data" / "Barterquill";
    fs::create_directories(data);
    if (trades) std::ofstream(data / "TradeDate_1700000090.json") << "{}";
    return data;
  }

  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  fs::path root_;
  WineUser user_;
};

// The Linux search alone reads it; the Windows build skips those tests.
[[maybe_unused]] std::string libraryList(const std::vector<fs::path>& libraries) {
  std::string vdf = "\"libraryfolders\"\n{\n";
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
           toolcommon::pathToUtf8(libraries[i]) + "\"\n\t}\n";
  }
  return vdf + "}\n";
}

}  // namespace

// ~/.steam/steam is a link to ~/.local/share/Steam, and libraryfolders.vdf names that folder as
// its first library: each library is searched once, in the order Steam's folders and then its
// list give them.
TEST(DataFolder, EachSteamLibraryOnceInOrder) {
#ifdef _WIN32
  GTEST_SKIP() << "the Wine prefixes are searched on Linux only";
#else
  FakeHome fake("libraries");
  const fs::path steam = fake.home() / ".local" / "share" / "Steam";
  const fs::path games = fake.root() / "mnt" / "Steam Library";
  const fs::path flatpak =
      fake.home() / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam";
  const fs::path moreGames = fake.root() / "more";
  fs::create_directories(games);
  fs::create_directories(moreGames);
  fs::create_directories(fake.home() / ".steam");
  fs::create_directory_symlink(steam, fake.home() / ".steam" / "steam");
  FakeHome::write(steam / "steamapps" / "libraryfolders.vdf",
                  libraryList({steam, fake.root() / "gone", games,
                               fake.root() / "mnt" / ".." / "mnt" / "Steam Library"}));
  FakeHome::write(flatpak / "steamapps" / "libraryfolders.vdf",
                  libraryList({flatpak, moreGames, fs::path("relative")}));
  fs::create_directories(fake.root() / "relative");
  const fs::path before = fs::current_path();
  fs::current_path(fake.root());  // where a relative path would be found

  EXPECT_EQ(steamLibraries(fake.user()),
            (std::vector<fs::path>{fake.home() / ".steam" / "steam", games, flatpak, moreGames}));

  // XDG_DATA_HOME's Steam comes after ~/.local/share/Steam, and before Flatpak's.
  const fs::path dataHome = fake.root() / "data";
  FakeHome::write(dataHome / "Steam" / "steamapps" / "libraryfolders.vdf", "damaged {");
  fake.user().dataHome = dataHome;
  EXPECT_EQ(steamLibraries(fake.user()),
            (std::vector<fs::path>{fake.home() / ".steam" / "steam", games, dataHome / "Steam",
                                   flatpak, moreGames}));
  fs::current_path(before);
#endif
}

// Every kind of prefix holding trades: the first in the documented order is read, the others are
// named in that order, each once however it is reached; a host's folder without trades is passed
// over for one with them.
TEST(DataFolder, WinePrefixesAreSearchedInTheirOrder) {
#ifdef _WIN32
  GTEST_SKIP() << "the Wine prefixes are searched on Linux only";
#else
  FakeHome fake("order");
  const fs::path home = fake.home();
  const fs::path steam = home / ".local" / "share" / "Steam";
  const fs::path library = fake.root() / "games";  // named only by libraryfolders.vdf
  FakeHome::write(steam / "steamapps" / "libraryfolders.vdf", libraryList({steam, library}));
  const fs::path compat = steam / "steamapps" / "compatdata";
  FakeHome::dataFolderIn(compat / "1" / "pfx", false);  // the host's folder, but no trades yet
  // Made out of the order of their names, which is the order they are searched in.
  const fs::path steam9 = FakeHome::dataFolderIn(compat / "9" / "pfx", true);
  const fs::path steam50 = FakeHome::dataFolderIn(compat / "50" / "pfx", true);
  const fs::path steamFirst = FakeHome::dataFolderIn(compat / "20" / "pfx", true);
  const fs::path steam30 = FakeHome::dataFolderIn(compat / "30" / "pfx", true);
  const fs::path steamSecond =
      FakeHome::dataFolderIn(library / "steamapps/compatdata/1234560/pfx", true);
  fs::create_directories(compat / "7" / "pfx" / "drive_c");  // a prefix without the host
  const fs::path wine = FakeHome::dataFolderIn(home / ".wine", true, "p");
  const fs::path lutris = FakeHome::dataFolderIn(home / "Games" / "car-game", true, "p");
  fake.user().winePrefix = home / "Games" / "car-game";
  const fs::path heroicDefault =
      FakeHome::dataFolderIn(home / "Games/Heroic/Prefixes/default/Car Game" / "pfx", true);
  const fs::path heroic =
      FakeHome::dataFolderIn(home / "Games/Heroic/Prefixes/Car Game", true, "p");
  const fs::path lutrisEpic =
      FakeHome::dataFolderIn(home / "Games" / "epic-games-store", true, "p");
  const fs::path current = fake.root() / "elsewhere" / "data" / "Barterquill";

  DataFolderSearch search = findDataFolder({current}, fake.user());
  ASSERT_TRUE(search.found);
  EXPECT_EQ(*search.found, steamFirst);
  EXPECT_EQ(search.alsoHolding,
            (std::vector<fs::path>{steam30, steam50, steam9, steamSecond, lutris, wine,
                                   heroicDefault, heroic, lutrisEpic}));
  EXPECT_EQ(search.looked, std::vector<fs::path>{current});

  // A fixed place that is a folder is read, and no prefix is searched.
  fs::create_directories(current);
  search = findDataFolder({current}, fake.user());
  EXPECT_EQ(search.found, current);
  EXPECT_TRUE(search.alsoHolding.empty());
  EXPECT_TRUE(search.prefixesLooked.empty());
#endif
}

// With prefixes of the host but no trade file in any, the first host's folder is read; with none,
// the search names the patterns it looked in.
TEST(DataFolder, WithoutTradesTheFirstHostsFolderAndWithoutOneThePatterns) {
#ifdef _WIN32
  GTEST_SKIP() << "the Wine prefixes are searched on Linux only";
#else
  FakeHome fake("none");
  const fs::path nowhere = fake.root() / "nowhere";
  fake.user().winePrefix = fake.root() / "prefix";
  const std::vector<std::string> kPatterns = {
      "~/.steam/steam/steamapps/compatdata/*/pfx",
      "~/.local/share/Steam/steamapps/compatdata/*/pfx",
      "~/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/*/pfx",
      "<each Steam library in libraryfolders.vdf>/steamapps/compatdata/*/pfx",
      "$WINEPREFIX",
      "~/.wine",
      "~/Games/Heroic/Prefixes/default/*",
      "~/Games/Heroic/Prefixes/*",
      "~/Games/*"};

  DataFolderSearch search = findDataFolder({nowhere}, fake.user());
  EXPECT_FALSE(search.found);
  EXPECT_EQ(search.prefixesLooked, kPatterns);

  const fs::path second = FakeHome::dataFolderIn(fake.home() / "Games" / "b", false);
  FakeHome::dataFolderIn(fake.home() / "Games" / "c", false);
  const fs::path first = FakeHome::dataFolderIn(*fake.user().winePrefix, false);
  search = findDataFolder({nowhere}, fake.user());
  EXPECT_EQ(search.found, first);
  EXPECT_TRUE(search.alsoHolding.empty());
  fs::remove_all(first);
  search = findDataFolder({nowhere}, fake.user());
  EXPECT_EQ(search.found, second);

  // WINEPREFIX names one prefix, not a folder of them; it is searched without a HOME too.
  const fs::path prefixes = fake.root() / "prefixes";
  const fs::path inner = FakeHome::dataFolderIn(prefixes / "inner", true);
  WineUser homeless;
  homeless.winePrefix = prefixes;
  EXPECT_FALSE(findDataFolder({nowhere}, homeless).found);
  homeless.winePrefix = prefixes / "inner";
  EXPECT_EQ(findDataFolder({nowhere}, homeless).found, inner);
#endif
}

// A list of Steam's libraries is at most a mebibyte (kLargestLibraryList); a larger file names
// none.
TEST(DataFolder, ALibraryListLargerThanSteamWritesNamesNoLibrary) {
#ifdef _WIN32
  GTEST_SKIP() << "the Wine prefixes are searched on Linux only";
#else
  FakeHome fake("large");
  const fs::path steam = fake.home() / ".local" / "share" / "Steam";
  const fs::path games = fake.root() / "games";
  fs::create_directories(games);
  const std::string list = libraryList({games}) + "//";
  constexpr std::uintmax_t kMebibyte = 1 << 20;
  for (const std::uintmax_t size : {kMebibyte, kMebibyte + 1}) {
    SCOPED_TRACE(size);
    FakeHome::write(steam / "steamapps" / "libraryfolders.vdf",
                    list + std::string(size - list.size(), ' '));
    const std::vector<fs::path> expected =
        size > kMebibyte ? std::vector<fs::path>{steam} : std::vector<fs::path>{steam, games};
    EXPECT_EQ(steamLibraries(fake.user()), expected);
  }
#endif
}

// A list of libraries saved with a byte order mark (an editor on Windows, a synced home) still
// leads to the library on a second drive, and so to the prefix there.
TEST(DataFolder, ALibraryListWithAByteOrderMarkNamesItsLibraries) {
#ifdef _WIN32
  GTEST_SKIP() << "the Wine prefixes are searched on Linux only";
#else
  FakeHome fake("bom");
  const fs::path steam = fake.home() / ".local" / "share" / "Steam";
  const fs::path games = fake.root() / "second drive";
  const fs::path data = FakeHome::dataFolderIn(games / "steamapps/compatdata/1234560/pfx", true);
  FakeHome::write(steam / "steamapps" / "libraryfolders.vdf",
                  "\xEF\xBB\xBF" + libraryList({steam, games}));
  EXPECT_EQ(steamLibraries(fake.user()), (std::vector<fs::path>{steam, games}));
  EXPECT_EQ(findDataFolder({fake.root() / "nowhere"}, fake.user()).found, data);
#endif
}

TEST(DataFolder, TheOtherFoldersOfTradesAreNamedWithTheWayToReadThemAll) {
  DataFolderSearch search;
  search.found = std::filesystem::path("/a");
  EXPECT_EQ(otherFoldersNote(search, Shell::kPosix), "");
  search.alsoHolding = {"/b c"};
  EXPECT_EQ(otherFoldersNote(search, Shell::kPosix),
            "trade files also in '/b c', not read; pass --data twice to read both as one: "
            "--data '/a' --data '/b c'");
  search.alsoHolding.push_back("/d");
  EXPECT_EQ(otherFoldersNote(search, Shell::kPosix),
            "trade files also in '/b c' and '/d', not read; pass --data for each folder to read "
            "them all as one: --data '/a' --data '/b c' --data '/d'");
  EXPECT_EQ(otherFoldersNote(search, Shell::kCmd),
            "trade files also in '/b c' and '/d', not read; pass --data for each folder to read "
            "them all as one: --data \"/a\" --data \"/b c\" --data \"/d\"");

  // The command holds each path as it is, quoted for the shell; the sentence names the folders
  // as every message does.
  search.alsoHolding = {"/g/bob's league", "/g/a\\b"};
  EXPECT_EQ(otherFoldersNote(search, Shell::kPosix),
            "trade files also in '/g/bob's league' and '/g/a\\\\b', not read; pass --data for each "
            "folder to read them all as one: --data '/a' --data '/g/bob'\\''s league' --data "
            "'/g/a\\b'");

#ifndef _WIN32
  // A name no command line can show as it is (bytes that are not UTF-8, which only a POSIX folder
  // name can hold): the folders in words, and no command.
  search.alsoHolding = {"/g/caf\xE9"};
  const std::string inWords =
      "trade files also in '/g/caf\\xE9', not read; pass --data twice to read both as one, the "
      "folders '/a' and '/g/caf\\xE9' (no command to paste: a folder's name cannot be written on "
      "a command line as it is)";
  EXPECT_EQ(otherFoldersNote(search, Shell::kPosix), inWords);
  EXPECT_EQ(otherFoldersNote(search, Shell::kCmd), inWords);
#endif
}

// One word of the shell's command line for a path, or none where the path cannot be pasted as it
// is; what a POSIX word hands the program is checked by running it (trades.cli, through sh -c).
TEST(DataFolder, EachPathIsOneWordOfTheShellOrNone) {
  struct Case {
    std::string text;
    std::optional<std::string> posix;
    std::optional<std::string> cmd;
  };
  const Case kCases[] = {
      {"/home/p/Games/car", "'/home/p/Games/car'", "\"/home/p/Games/car\""},
      {"bob's league", R"('bob'\''s league')", R"("bob's league")"},
      {"''", R"(''\'''\''')", R"("''")"},
      {R"(a\b)", R"('a\b')", R"("a\b")"},
      // cmd: the C runtime reads 2n backslashes before a quote as n, so a path's last
      // backslashes are doubled; "C:\" would hand over C:" and what follows.
      {R"(C:\)", R"('C:\')", R"("C:\\")"},
      {R"(D:\My Games\\)", R"('D:\My Games\\')", R"("D:\My Games\\\\")"},
      {"$(touch x) `y` $HOME & | ; < > ( ) * ? ! ^", "'$(touch x) `y` $HOME & | ; < > ( ) * ? ! ^'",
       "\"$(touch x) `y` $HOME & | ; < > ( ) * ? ! ^\""},
      {"Z\xC3\xB6"
       "e \xE6\x9D\x8E",
       "'Z\xC3\xB6"
       "e \xE6\x9D\x8E'",
       "\"Z\xC3\xB6"
       "e \xE6\x9D\x8E\""},
      {"100%done", "'100%done'", std::nullopt},  // cmd expands %NAME% between quotes too
      {"say \"hi\"", "'say \"hi\"'", std::nullopt},
      {"caf\xE9", std::nullopt, std::nullopt},  // Latin-1, not UTF-8
      {"a\nb", std::nullopt, std::nullopt},
      {"a\x1B[2Jb", std::nullopt, std::nullopt},
      {"a\x7F", std::nullopt, std::nullopt},
      {"a\xC2\x9B"
       "b",
       std::nullopt, std::nullopt},  // the C1 control U+009B
      {"a\xC2\xA0"
       "b",
       "'a\xC2\xA0"
       "b'",
       "\"a\xC2\xA0"
       "b\""},  // a no-break space is text
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(displayText(c.text));
    EXPECT_EQ(shellWord(c.text, Shell::kPosix), c.posix);
    EXPECT_EQ(shellWord(c.text, Shell::kCmd), c.cmd);
  }
}

// What a command says when the data folder cannot be read: without --data, every place looked
// in, in order; a folder the search found that is then gone says it was found, not a default.
TEST(DataFolder, TheErrorSaysWhereTheProgramLooked) {
  namespace fs = std::filesystem;
  const fs::path gone = fs::temp_directory_path() / "barterquill-found-then-gone";
  fs::remove_all(gone);
  const std::string goneText = displayText(toolcommon::pathToUtf8(gone));
  const std::string hint = "; pass --data DIR to name the plugin's data folder\n";
  struct Case {
    std::vector<std::string> searched;
    std::string said;
    std::vector<std::string> prefixes = {};
  };
  const Case kCases[] = {
      {{"one"}, "found no data folder; looked in 'one'" + hint},
      {{"one", "two"}, "found no data folder; looked in 'one' and 'two'" + hint},
      {{"one", "two", "three"}, "found no data folder; looked in 'one', 'two' and 'three'" + hint},
      {{"one", "two"},
       "found no data folder; looked in 'one' and 'two', and in "
       "drive_c/users/*/AppData/Roaming/bakkesmod/bakkesmod/data/Barterquill in the Wine "
       "prefixes '~/.wine', '$WINEPREFIX' and '~/Games/*'" +
           hint,
       {"~/.wine", "$WINEPREFIX", "~/Games/*"}},
      {{},
       "data folder '" + goneText +
           "' does not exist; it was found without --data, as the first folder of the places "
           "looked in (see --help)" +
           hint},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.said);
    Options options = *parseCommandLine({"list"}).options;
    options.dataDir = toolcommon::pathToUtf8(gone);
    options.dataSearched = c.searched;
    options.dataSearchedPrefixes = c.prefixes;
    std::ostringstream out, err;
    Session session(options, out, err, false);
    EXPECT_EQ(options.command->run(session), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "barterquill-trades: " + c.said);
  }
}

// Every --out goes through writeBeside: whatever fails, the target is as it was, nothing is left
// beside it, and the error names the target.
TEST(WriteBeside, AFailedWriteOrRenameLeavesTheTargetAndNothingBeside) {
  namespace fs = std::filesystem;
  using toolcommon::pathToUtf8;
  const fs::path root = fs::temp_directory_path() / fs::path(u8"barterquill-write-beside 写");
  fs::remove_all(root);
  fs::create_directories(root);
  const auto entries = [&root] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) {
      names.push_back(pathToUtf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto contents = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto writing = [](std::string text) {
    return [text](const fs::path& temporary) -> toolcommon::Result<void> {
      std::ofstream(temporary, std::ios::binary) << text;
      return {};
    };
  };
  const fs::path target = root / "previous.txt";
  std::ofstream(target, std::ios::binary) << "previous";
  // A good write replaces the target.
  EXPECT_TRUE(toolcommon::writeBeside(target, writing("new")));
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"previous.txt"});

  // A write that gives up once its file is begun: it said why itself.
  const auto givingUp = [](const fs::path& temporary) -> toolcommon::Result<void> {
    std::ofstream(temporary, std::ios::binary) << "half";
    return toolcommon::Refusal{"given up"};
  };
  toolcommon::Result<void> written = toolcommon::writeBeside(target, givingUp);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.refusal(), "given up");
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"previous.txt"});

  // A rename that fails: the target is a folder that holds a file.
  const fs::path folder = root / "a folder";
  fs::create_directories(folder);
  std::ofstream(folder / "kept.txt", std::ios::binary) << "kept";
  written = toolcommon::writeBeside(folder, writing("new"));
  EXPECT_FALSE(written);
  EXPECT_EQ(written.refusal().rfind("cannot replace '" + pathToUtf8(folder) + "' (", 0), 0u)
      << written.refusal();
  EXPECT_EQ(contents(folder / "kept.txt"), "kept");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a folder", "previous.txt"}));

  // Through a stream: a folder that does not exist, then a stream that fails only as it is
  // closed (a full disk; here a limit on the size of files this process writes).
  const fs::path nowhere = root / "missing" / "out.txt";
  const auto some = [](std::ostream& out) { return static_cast<bool>(out << "some"); };
  written = toolcommon::writeBesideStream(nowhere, some);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.refusal(),
            "cannot write '" + pathToUtf8(nowhere) + "': No such file or directory");
  // A stream writer that gives up has said why itself: the refusal is empty.
  written = toolcommon::writeBesideStream(target, [](std::ostream&) { return false; });
  EXPECT_FALSE(written);
  EXPECT_EQ(written.refusal(), "");
  if (testsupport::kFileSizeLimits) {
    {
      const testsupport::ScopedFileSizeLimit limit(16);
      written = toolcommon::writeBesideStream(target, [](std::ostream& out) {
        return static_cast<bool>(out << std::string(100, 'x'));
      });
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(written.refusal(), "writing '" + pathToUtf8(target) + "' failed: File too large");
  }
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a folder", "previous.txt"}));
  fs::remove_all(root);
}

// Every size a read can end on: nothing, one byte, and one byte either side of the buffer.
TEST(WholeFile, ReadsAFileOfAnySizeWhole) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / fs::path(u8"barterquill-whole-file 全");
  fs::remove_all(root);
  fs::create_directories(root);
  constexpr std::size_t kBuffer = 64 * 1024;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kBuffer - 1,
                                 kBuffer, kBuffer + 1, 2 * kBuffer + 1}) {
    SCOPED_TRACE(size);
    std::string written(size, '\0');
    for (std::size_t i = 0; i < size; ++i) written[i] = static_cast<char>('a' + i % 23);
    const fs::path file = root / ("file-" + std::to_string(size));
    std::ofstream(file, std::ios::binary) << written;
    std::string bytes = "left from before";
    EXPECT_EQ(toolcommon::readWholeFile(file.c_str(), bytes), toolcommon::WholeFile::kRead);
    EXPECT_TRUE(bytes == written) << bytes.size() << " bytes read";
  }
  std::string bytes = "left from before";
  EXPECT_EQ(toolcommon::readWholeFile((root / "missing").c_str(), bytes),
            toolcommon::WholeFile::kCannotOpen);
  EXPECT_EQ(bytes, "");
  fs::remove_all(root);
}

// nlohmann's tag means nothing to a person and goes; a message without it is kept whole.
TEST(JsonError, DropsOnlyTheLibrarysTag) {
  struct Case {
    std::string what;
    std::string shown;
  };
  const Case kCases[] = {
      {"[json.exception.parse_error.101] parse error at line 1, column 2: syntax error",
       "parse error at line 1, column 2: syntax error"},
      {"[json.exception.out_of_range.406] number overflow parsing '1e999'",
       "number overflow parsing '1e999'"},
      {"a message of its own", "a message of its own"},
      {"[other] not the library's", "[other] not the library's"},
      {"[json.exception without its end", "[json.exception without its end"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toolcommon::jsonErrorText(c.what), c.shown);
  }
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
      {"viewer --pair=%s,%s", {"viewer", "--pair=" + page + "," + page}},
      // Blanks around an entry belong to the list, not to the program's name.
      {" firefox", {"firefox", page}},
      {"  /opt/My Browser/run  ", {"/opt/My Browser/run", page}},
      {"  " + list, {"first", page}},
      {" firefox --new-tab %s ", {"firefox", "--new-tab", page}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.browser.value_or("(unset)"));
    EXPECT_EQ(toolcommon::browserCommand(c.browser, page), c.expected);
  }
  // A page whose own name holds "%s" is put in once, not read again for more.
  const std::string percent = "/home/p/100%s sure.html";
  EXPECT_EQ(toolcommon::browserCommand("viewer --url=%s", percent),
            (std::vector<std::string>{"viewer", "--url=" + percent}));
}

// A double-click that finds no trades names every place it looked, in the order it looked.
TEST(PlayerLaunch, ADoubleClickThatFindsNoDataSaysWhereItLooked) {
  namespace fs = std::filesystem;
  const fs::path before = fs::current_path();
  const fs::path empty = fs::temp_directory_path() / fs::path(u8"barterquill-nichts 无");
  fs::remove_all(empty);
  fs::create_directories(empty);
  fs::current_path(empty);
  const trades_test::ScopedHome home(toolcommon::pathToUtf8(empty));  // with no Wine prefix
  const DataFolderSearch search = findDataFolder();
  std::ostringstream out;
  std::istringstream enter("\n");
  const int status = runForPlayer(LaunchMode::kDoubleClick, {}, out, enter);
  fs::current_path(before);
  fs::remove_all(empty);

  ASSERT_FALSE(search.found) << "a data folder exists at " << search.found->string();
  ASSERT_GE(search.looked.size(), 2u);
  EXPECT_EQ(search.looked.front(), empty / "data" / "Barterquill");
  EXPECT_EQ(status, 1);
  std::string places = "I could not find your trade files. I looked in these folders:\n";
  for (const fs::path& place : search.looked) places += "  " + toolcommon::pathToUtf8(place) + "\n";
  EXPECT_THAT(out.str(), HasSubstr(places));
  EXPECT_THAT(out.str(), HasSubstr("Press Enter to close this window."));
}

// Where a page goes without --out: the user's own folder, never the data folder. Off Windows
// that is $XDG_DATA_HOME when set and not empty, else ~/.local/share.
TEST(PlayerLaunch, APageWithoutOutGoesToTheUsersDataFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows puts it in Documents: trades.cli and package.wine-double-click";
#else
  namespace fs = std::filesystem;
  const fs::path inShare = fs::path("/home/zo") / ".local" / "share" / "Barterquill";
  struct Case {
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    std::optional<fs::path> folder;
  };
  const Case kCases[] = {
      {"/data/zo", "/home/zo", fs::path("/data/zo") / "Barterquill"},
      {std::nullopt, "/home/zo", inShare},
      {"", "/home/zo", inShare},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "XDG_DATA_HOME=" << c.dataHome.value_or("(unset)")
                                    << " HOME=" << c.home.value_or("(unset)"));
    const ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
    const ScopedVariable home("HOME", c.home);
    const std::optional<fs::path> page = userPageFile();
    EXPECT_EQ(page.has_value(), c.folder.has_value());
    if (page && c.folder) {
      EXPECT_EQ(*page, *c.folder / "trades-report.html");
    }
  }
#endif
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
      // The path as the player would type it, its backslashes single.
      {LaunchMode::kDroppedOther,
       {"C:\\Users\\Zo\xC3\xAB\\trade.json"},
       "You dropped 'C:\\Users\\Zo\xC3\xAB\\trade.json' on the program, which is not a\nfolder"},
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
