// The ledger's commands, run by the built program on the ledger's archives (LedgerCases.h), whose
// answers are known, each written by the built module through the simulated host: journey,
// profit, holdings and check's chain breaks. Each archive is also exported as SQLite beside the
// commands' own answers, which LedgerSqlCheck.py (CTest trades.ledger-sql) compares with the
// database's views.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "FileSizeLimit.h"
#include "LedgerCases.h"
#include "RunProgram.h"
#include "TradeFixture.h"
#include "cli/commands/LedgerText.h"
#include "ledger/Ledger.h"
#include "ledger/Tally.h"
#include "sqlite/SqliteExport.h"

#ifdef LEDGER_TEST_SQLITE
#include <sqlite3.h>
#endif

namespace {

using testing::AnyOf;
using testing::HasSubstr;

namespace fs = std::filesystem;
using nlohmann::json;
using trades_test::kCredits;
using trades_test::kDay;
using trades_test::kGems;
using trades_test::kT0;
using trades_test::utf8;

fs::path scratch() {
  const char* folder = std::getenv("TEST_SCRATCH");
  if (folder == nullptr) throw std::runtime_error("TEST_SCRATCH is not set: run through CTest");
  return trades_test::pathFromArgument(folder);
}

struct Output {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<json> rows;  // the JSON Lines of `out`, when asked for
};

Output run(const fs::path& data, const std::vector<std::string>& args) {
  const trades_test::RunResult r = trades_test::runTrades(data, args);
  if (r.exitCode == 2) throw std::runtime_error("usage error: " + r.err);
  Output o;
  o.status = r.exitCode;
  o.out = r.out;
  o.err = r.err;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--format" || args[i + 1] != "jsonl") continue;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) o.rows.push_back(json::parse(line));
  }
  return o;
}

// Only the members named in `expected`, so each case states what it is about.
void expectRows(const std::vector<json>& rows, const std::vector<json>& expected) {
  ASSERT_EQ(rows.size(), expected.size()) << json(rows).dump(1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const auto& [key, value] : expected[i].items()) {
      EXPECT_EQ(rows[i].at(key), value) << "row " << i << " member " << key << "\n"
                                        << rows[i].dump();
    }
  }
}

struct Archive {
  std::string name;
  fs::path folder;
};

// What the database's own tables must hold for `trades`: one row per trade in archive order
// (files by time, the trades of one second in their file's order), currency columns null where
// none went and the start null where the plugin saw none; one row per item moved.
json tableRows(std::vector<barterquill::trades::Trade> trades) {
  std::stable_sort(trades.begin(), trades.end(),
                   [](const auto& a, const auto& b) { return a.endEpoch < b.endEpoch; });
  const auto orNull = [](bool present, auto value) { return present ? json(value) : json(); };
  json rows = json::array();
  json items = json::array();
  std::size_t indexInFile = 0;
  for (std::size_t i = 0; i < trades.size(); ++i) {
    const barterquill::trades::Trade& t = trades[i];
    indexInFile = i > 0 && trades[i - 1].endEpoch == t.endEpoch ? indexInFile + 1 : 0;
    rows.push_back(
        {{"trade_id", i + 1},
         {"file", trades_test::tradeFileName(static_cast<std::int64_t>(t.endEpoch))},
         {"index_in_file", indexInFile},
         {"end_epoch", t.endEpoch},
         {"start_epoch", orNull(t.startEpoch != 0, t.startEpoch)},
         {"guid", t.guid},
         {"guid_format", t.guidFormat},
         {"local_player", t.localPlayer},
         {"partner", t.partner},
         {"items_given", t.given.items.size()},
         {"items_received", t.received.items.size()},
         {"given_currency_id", orNull(t.given.currency.present(), t.given.currency.id)},
         {"given_currency_amount", orNull(t.given.currency.present(), t.given.currency.amount)},
         {"received_currency_id", orNull(t.received.currency.present(), t.received.currency.id)},
         {"received_currency_amount",
          orNull(t.received.currency.present(), t.received.currency.amount)}});
    for (const auto& [side, direction] :
         {std::pair{&t.given, "given"}, {&t.received, "received"}}) {
      for (std::size_t k = 0; k < side->items.size(); ++k) {
        items.push_back({{"trade_id", i + 1},
                         {"direction", direction},
                         {"position", k},
                         {"label", side->items[k].label},
                         {"instance_id", side->items[k].instanceId}});
      }
    }
  }
  return {{"trades", rows}, {"items", items}};
}

// Writes the archive through the module, and leaves for the SQL check the database beside the
// commands' answers in JSON Lines: profit, holdings and one journey per instance asked about.
Archive makeArchive(const trades_test::LedgerArchive& cases,
                    const std::vector<std::string>& journeys) {
  const fs::path root = scratch() / cases.name;
  fs::remove_all(root);
  Archive archive{cases.name, trades_test::writeArchive(root / "host", cases.trades)};
  if (!barterquill::trades::sqliteExportAvailable()) return archive;

  const fs::path answers = root / "answers";
  fs::create_directories(answers);
  const Output exported =
      run(archive.folder, {"export", "--format", "sqlite", "--out", utf8(answers / "trades.db")});
  EXPECT_EQ(exported.status, 0) << exported.err;
  trades_test::writeBytes(answers / "profit.jsonl",
                          run(archive.folder, {"profit", "--format", "jsonl"}).out);
  trades_test::writeBytes(answers / "holdings.jsonl",
                          run(archive.folder, {"holdings", "--format", "jsonl"}).out);
  std::string journeyLines;
  for (const std::string& instance : journeys) {
    journeyLines += run(archive.folder, {"journey", instance, "--format", "jsonl"}).out;
  }
  trades_test::writeBytes(answers / "journeys.jsonl", journeyLines);
  trades_test::writeBytes(answers / "tables.json", tableRows(cases.trades).dump(1));
#ifndef _WIN32
  // The same export in a zone half an hour off whole hours: the time texts follow --local.
  const trades_test::RunResult local = trades_test::runTrades(
      archive.folder,
      {"export", "--format", "sqlite", "--local", "--out", utf8(answers / "local-kolkata.db")},
      {{}, "TZ=Asia/Kolkata"});
  EXPECT_EQ(local.exitCode, 0) << local.err;
#endif
  return archive;
}

TEST(Ledger, FlipsWithAProfitAndWithALoss) {
  const Archive a = makeArchive(trades_test::flipsArchive(), {"1-1", "2-2"});

  const Output profit = run(a.folder, {"profit", "--format", "jsonl"});
  EXPECT_EQ(profit.status, 0) << profit.err;
  expectRows(profit.rows, {{{"instance_id", "1-1"},
                            {"label", "Octane: Cobalt"},
                            {"acquired_epoch", kT0},
                            {"acquired_from", "Alice"},
                            {"cost_currency_id", kCredits},
                            {"cost", 100},
                            {"cost_basis", "purchase"},
                            {"disposed_epoch", kT0 + 1000},
                            {"disposed_to", "Bob"},
                            {"proceeds_currency_id", kCredits},
                            {"proceeds", 150},
                            {"held_seconds", 1000},
                            {"gain", 50},
                            {"note", ""},
                            {"carried_to", nullptr}},
                           {{"instance_id", "2-2"},
                            {"cost", 200},
                            {"proceeds", 120},
                            {"held_seconds", kDay - 2000},
                            {"gain", -80}}});
  const Output holdings = run(a.folder, {"holdings", "--format", "jsonl"});
  EXPECT_EQ(holdings.status, 0);
  EXPECT_EQ(holdings.out, "");

  // The table closes with the totals per currency.
  const Output table = run(a.folder, {"profit", "--table"});
  EXPECT_THAT(table.out,
              HasSubstr("1-1       Octane: Cobalt  2023-11-14T22:13:20Z  Alice  13 x 100"))
      << table.out;
  EXPECT_THAT(table.out, HasSubstr("16m 40s")) << table.out;
  EXPECT_THAT(table.out, HasSubstr("\nCURRENCY  REALIZED GAIN  ROWS  UNPRICED  SPLIT  CARRIED\n"
                                   "total 13  -30            2     0         0      0\n"))
      << table.out;
  // Then the currency, reconciled: 270 received less 300 given is the -30 realized, nothing
  // held, nothing moved without a cost.
  EXPECT_THAT(table.out,
              HasSubstr("\nCURRENCY  RECEIVED  GIVEN  NET  REALIZED GAIN  COST HELD  MOVED WITHOUT "
                        "COST\n13        270       300    -30  -30            0          0\n"))
      << table.out;

  // Filters: the currency, either leg's partner, the time of the disposal.
  struct FilterCase {
    std::vector<std::string> filters;
    std::vector<std::string> instances;
  };
  const FilterCase kCases[] = {
      {{"--currency", "13"}, {"1-1", "2-2"}},
      {{"--currency", "14"}, {}},
      {{"--partner", "alice"}, {"1-1"}},
      {{"--partner", "DAVE"}, {"2-2"}},
      {{"--since", std::to_string(kT0 + 1001)}, {"2-2"}},
      {{"--until", std::to_string(kT0 + 1000)}, {}},
      {{"--until", std::to_string(kT0 + 1001)}, {"1-1"}},
  };
  // The reconciliation covers the trades the filters choose: from the Zomba wheels' purchase on,
  // 200 given and 120 received, the -80 realized.
  EXPECT_THAT(run(a.folder, {"profit", "--tsv", "--since", std::to_string(kT0 + 1001)}).out,
              HasSubstr("\n13\t120\t200\t-80\t-80\t0\t0\n"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.filters));
    std::vector<std::string> args = {"profit", "--format", "jsonl"};
    args.insert(args.end(), c.filters.begin(), c.filters.end());
    std::vector<std::string> instances;
    for (const json& row : run(a.folder, args).rows) instances.push_back(row.at("instance_id"));
    EXPECT_EQ(instances, c.instances);
  }
}

TEST(Ledger, AnItemForItemSwapCarriesItsCostAndNeverGuessesOne) {
  const Archive a = makeArchive(trades_test::swapArchive(), {"3-3", "Dominus", "6-6"});

  // The Fennec's cost goes on to the Dominus, and with 10 credits to the Breakout; the Gold Rush,
  // paid with two items given before they were ever received, has none, and says why.
  const Output profit = run(a.folder, {"profit", "--format", "jsonl"});
  expectRows(profit.rows, {{{"instance_id", "3-3"},
                            {"cost", 100},
                            {"cost_basis", "purchase"},
                            {"proceeds", nullptr},
                            {"proceeds_currency_id", nullptr},
                            {"gain", nullptr},
                            {"carried_to", trades_test::guidText(500)},
                            {"note", "cost carried to " + trades_test::guidText(500)}},
                           {{"instance_id", "4-4"},
                            {"cost", 100},
                            {"cost_basis", "carried"},
                            {"proceeds", nullptr},
                            {"gain", nullptr},
                            {"carried_to", trades_test::guidText(900)}},
                           {{"instance_id", "6-6"},
                            {"cost", nullptr},
                            {"cost_currency_id", nullptr},
                            {"cost_basis", "none"},
                            {"proceeds", 40},
                            {"gain", nullptr},
                            {"carried_to", nullptr},
                            {"note",
                             "no cost: paid with opening stock (an item given before it was ever "
                             "received)"}}});
  expectRows(run(a.folder, {"holdings", "--format", "jsonl"}).rows, {{{"instance_id", "5-5"},
                                                                      {"acquired_from", "Carol"},
                                                                      {"cost", 110},
                                                                      {"cost_basis", "carried"},
                                                                      {"note", ""}}});
  // What went the other way: the item, and in the last trade the currency beside the item; the
  // cost at each step.
  expectRows(run(a.folder, {"journey", "Dominus", "--format", "jsonl"}).rows,
             {{{"instance_id", "4-4"},
               {"direction", "received"},
               {"partner", "Bob"},
               {"other_items", "Fennec"},
               {"other_currency_id", nullptr},
               {"cost_currency_id", kCredits},
               {"cost", 100},
               {"cost_basis", "carried"},
               {"note", ""}},
              {{"instance_id", "4-4"},
               {"direction", "given"},
               {"partner", "Carol"},
               {"other_items", "Breakout"},
               {"other_currency_id", nullptr},
               {"cost", 100},
               {"note", "cost carried to " + trades_test::guidText(900)}}});
  // The other items in their order in the trade.
  expectRows(run(a.folder, {"journey", "6-6", "--format", "jsonl"}).rows,
             {{{"partner", "Dave"}, {"other_items", "Octane, Takumi"}, {"cost_basis", "none"}},
              {{"partner", "Erin"}, {"other_items", "-"}, {"cost", nullptr}}});
  // Totals: two rows carried, one without a cost; 110 held; the two trades that carried no cost
  // moved the 40 the Gold Rush fetched.
  const Output table = run(a.folder, {"profit", "--tsv"});
  EXPECT_THAT(table.out, HasSubstr("\ntotal 13\t0\t3\t1\t0\t2\n\n13\t40\t110\t-70\t0\t110\t40\n\n"))
      << table.out;
  EXPECT_THAT(table.out, HasSubstr("\t" + trades_test::guidText(1200) +
                                   "\t-\topening stock given (an item given before it was ever "
                                   "received)\n"))
      << table.out;
  EXPECT_THAT(table.out, HasSubstr("\t" + trades_test::guidText(1500) +
                                   "\t13 x 40\tan item given has no cost\n"))
      << table.out;
  // The Fennec went for an item: no proceeds of its own, its cost carried on.
  EXPECT_THAT(table.out, HasSubstr("\tBob\tcarried\t8m 20s\t-\tcost carried to " +
                                   trades_test::guidText(500) + "\n"))
      << table.out;
  const Output held = run(a.folder, {"holdings", "--tsv"});
  EXPECT_THAT(held.out, HasSubstr("\n\ntotal 13\t110\t1\t1\n")) << held.out;
}

TEST(Ledger, ThreeItemsAgainstThreeHundredSplitOneHundredEach) {
  const Archive a = makeArchive(trades_test::splitArchive(), {"Crimson"});

  expectRows(
      run(a.folder, {"profit", "--format", "jsonl"}).rows,
      {{{"instance_id", "11-1"}, {"cost", 100}, {"proceeds", 130}, {"gain", 30}, {"note", "split"}},
       // Bought in credits, sold for gems: no gain between two currencies, and unpriced, as
       // when a second currency takes part in a barter.
       {{"instance_id", "31-1"},
        {"cost_currency_id", kCredits},
        {"cost", 50},
        {"proceeds_currency_id", nullptr},
        {"proceeds", nullptr},
        {"gain", nullptr},
        {"carried_to", nullptr},
        {"note", "split; no gain: a second currency took part"}},
       {{"instance_id", "40-1"}, {"cost", 40}, {"proceeds", 100}, {"gain", 60}, {"note", "split"}},
       {{"instance_id", "30-1"},
        {"cost", 51},
        {"proceeds", 100},
        {"gain", 49},
        {"note", "split"}}});
  expectRows(run(a.folder, {"holdings", "--format", "jsonl"}).rows,
             {{{"instance_id", "10-1"}, {"cost", 100}, {"note", "split"}},
              {{"instance_id", "12-1"}, {"cost", 100}, {"note", "split"}},
              {{"instance_id", "20-1"}, {"cost", 34}, {"cost_currency_id", kCredits}},
              {{"instance_id", "21-1"}, {"cost", 33}},
              {{"instance_id", "22-1"}, {"cost", 33}, {"note", "split"}}});
  // Totalled under the cost's currency: the gem sale adds an unpriced row and no gain; its
  // trade is named among those that carried no cost, with the cost it took out of holdings.
  const Output table = run(a.folder, {"profit", "--tsv"});
  EXPECT_THAT(table.out, HasSubstr("\ntotal 13\t139\t4\t1\t4\t0\n")) << table.out;
  EXPECT_THAT(table.out, HasSubstr("\tErin\t" + trades_test::guidText(240) +
                                   "\t13 x -50, 20 x 70\ta second currency took part\n"))
      << table.out;
  const Output aligned = run(a.folder, {"profit", "--table"});
  EXPECT_THAT(aligned.out, HasSubstr("split; no gain: a second currency took part\n"))
      << aligned.out;
}

TEST(Ledger, AnItemThroughFourHandsHasOneJourneyAndTwoFlips) {
  const Archive a = makeArchive(trades_test::fourHandsArchive(), {"7-9"});

  // By instance id and by part of the label (case ignored) alike.
  for (const char* asked : {"7-9", "titanium"}) {
    SCOPED_TRACE(asked);
    const Output journey = run(a.folder, {"journey", asked, "--format", "jsonl"});
    EXPECT_EQ(journey.status, 0);
    expectRows(journey.rows, {{{"instance_id", "7-9"},
                               {"end_epoch", kT0},
                               {"end_time", "2023-11-14T22:13:20Z"},
                               {"direction", "received"},
                               {"partner", "Alice"},
                               {"other_items", "-"},
                               {"other_currency_id", kCredits},
                               {"other_currency_amount", 50}},
                              {{"end_epoch", kT0 + kDay},
                               {"direction", "given"},
                               {"partner", "Bob"},
                               {"other_currency_amount", 60}},
                              {{"direction", "received"}, {"partner", "Carol"}},
                              {{"direction", "given"},
                               {"partner", "Dave"},
                               {"other_items", "Zomba"},
                               {"other_currency_amount", 20}}});
  }
  const Output table = run(a.folder, {"journey", "7-9", "--table"});
  EXPECT_THAT(table.out,
              HasSubstr("2023-11-17T22:13:20Z  given      Dave     Zomba        13 x 20"))
      << table.out;
  const Output none = run(a.folder, {"journey", "7-"});  // ids match whole
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_THAT(none.err, HasSubstr("no item label contains or instance id equals '7-'"));

  // The last give is a barter in which 20 credits came back: 55 - 20 carried to the Zomba.
  expectRows(run(a.folder, {"profit", "--format", "jsonl"}).rows,
             {{{"acquired_from", "Alice"}, {"disposed_to", "Bob"}, {"gain", 10}},
              {{"acquired_from", "Carol"},
               {"disposed_to", "Dave"},
               {"cost", 55},
               {"proceeds", nullptr},
               {"gain", nullptr},
               {"carried_to", trades_test::guidText(3 * kDay)}}});
  expectRows(run(a.folder, {"holdings", "--format", "jsonl"}).rows,
             {{{"instance_id", "8-1"},
               {"acquired_from", "Dave"},
               {"cost", 35},
               {"cost_basis", "carried"},
               {"note", "net of currency received"}}});
}

TEST(Ledger, OpeningStockIsNoErrorAndListedByHoldingsOpening) {
  const Archive a = makeArchive(trades_test::openingArchive(), {"30-1"});

  const Output check = run(a.folder, {"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "checked 3 trade files, 0 with problems, 0 breaks in item chains\n");
  EXPECT_EQ(run(a.folder, {"profit", "--format", "jsonl"}).rows.size(), 0u);
  expectRows(run(a.folder, {"holdings", "--format", "jsonl"}).rows,
             {{{"instance_id", "31-1"}, {"cost", 40}, {"note", ""}},
              {{"instance_id", "30-1"}, {"cost", 45}, {"acquired_from", "Carol"}}});
  expectRows(run(a.folder, {"holdings", "--opening", "--format", "jsonl"}).rows,
             {{{"instance_id", "30-1"},
               {"label", "Heirloom"},
               {"first_given_epoch", kT0},
               {"given_to", "Alice"}}});
}

TEST(Ledger, CheckFindsAnItemReceivedTwiceAndGivenTwice) {
  const Archive a = makeArchive(trades_test::breaksArchive(), {"40-1"});

  const Output check = run(a.folder, {"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "instance 40-1 (Draco): received at 2023-11-14T22:13:20Z from Alice and again at "
            "2023-11-14T22:15:00Z from Bob with no give between: a trade file is missing or was "
            "overwritten\n"
            "instance 40-1 (Draco): given at 2023-11-14T22:16:40Z to Carol and again at "
            "2023-11-14T22:18:20Z to Dave with no receipt between: a trade file is missing or "
            "was overwritten\n"
            "checked 4 trade files, 0 with problems, 2 breaks in item chains\n");
  // The later receipt is the acquisition that the give pairs with.
  expectRows(run(a.folder, {"profit", "--format", "jsonl"}).rows,
             {{{"acquired_from", "Bob"}, {"cost", 90}, {"disposed_to", "Carol"}, {"gain", 60}}});
}

TEST(Ledger, TwoTradesOfOneSecondPairInTheOrderOfTheirFile) {
  const Archive a = makeArchive(trades_test::oneSecondArchive(), {"51-1"});

  expectRows(run(a.folder, {"profit", "--format", "jsonl"}).rows, {{{"instance_id", "51-1"},
                                                                    {"acquired_from", "Alice"},
                                                                    {"cost", 50},
                                                                    {"disposed_to", "Bob"},
                                                                    {"proceeds", 80},
                                                                    {"held_seconds", 0},
                                                                    {"gain", 30},
                                                                    {"note", "split"}}});
  expectRows(run(a.folder, {"holdings", "--format", "jsonl"}).rows,
             {{{"instance_id", "50-1"}, {"cost", 50}}});
}

// A JSON value of a known answer: null for none.
json valueOf(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

// The barter cases' known answers (LedgerCases.h), as the commands give them; the SQL check then
// finds the same in the export, and the page test on the page.
TEST(Ledger, BarterCarriesCostAsTheKnownAnswersSay) {
  const Archive a = makeArchive(trades_test::barterArchive(), {"Gold Rush", "8-2", "13-1", "13-2"});

  std::vector<json> flips;
  for (const trades_test::KnownFlip& f : trades_test::barterFlips()) {
    flips.push_back({{"instance_id", f.instance},
                     {"cost", valueOf(f.cost)},
                     {"cost_basis", f.basis},
                     {"proceeds", valueOf(f.proceeds)},
                     {"gain", valueOf(f.gain)}});
  }
  const Output profit = run(a.folder, {"profit", "--format", "jsonl"});
  expectRows(profit.rows, flips);
  const auto flipsKnown = trades_test::barterFlips();
  for (std::size_t i = 0; i < profit.rows.size() && i < flipsKnown.size(); ++i) {
    EXPECT_EQ(profit.rows[i].at("carried_to").is_string(), flipsKnown[i].carried) << i;
  }
  std::vector<json> held;
  for (const trades_test::KnownHolding& h : trades_test::barterHoldings()) {
    held.push_back(
        {{"instance_id", h.instance}, {"cost", valueOf(h.cost)}, {"cost_basis", h.basis}});
  }
  const Output holdings = run(a.folder, {"holdings", "--format", "jsonl"});
  expectRows(holdings.rows, held);
  for (std::size_t i = 0; i < holdings.rows.size(); ++i) {
    EXPECT_THAT(holdings.rows[i].at("note").get<std::string>(),
                HasSubstr(trades_test::barterHoldings()[i].why));
  }

  // The Gold Rush's cost at each step: 190 carried in, the same out when sold for 250.
  expectRows(run(a.folder, {"journey", "Gold Rush", "--format", "jsonl"}).rows,
             {{{"direction", "received"}, {"cost", 190}, {"cost_basis", "carried"}},
              {{"direction", "given"}, {"cost", 190}, {"other_currency_amount", 250}}});
  expectRows(run(a.folder, {"journey", "13-2", "--format", "jsonl"}).rows,
             {{{"cost", nullptr},
               {"cost_basis", "none"},
               {"note", "no cost: paid with an item that has no cost"}}});

  // The totals reconcile per currency, and the trades that carried no cost are named.
  const Output table = run(a.folder, {"profit", "--tsv"});
  for (const trades_test::KnownBalance& b : trades_test::barterBalances()) {
    const std::string line = std::to_string(b.currency) + "\t" + std::to_string(b.received) + "\t" +
                             std::to_string(b.given) + "\t" + std::to_string(b.received - b.given) +
                             "\t" + std::to_string(b.realized) + "\t" + std::to_string(b.held) +
                             "\t" + std::to_string(b.moved) + "\n";
    EXPECT_THAT(table.out, HasSubstr("\n" + line)) << table.out;
  }
  std::vector<std::string> named;
  const std::size_t listed = table.out.rfind("\n\n");
  std::istringstream lines(table.out.substr(listed + 2));
  for (std::string line; std::getline(lines, line);) {
    named.push_back(line.substr(line.find('\t', line.find('\t') + 1) + 1, 8));
  }
  std::vector<std::string> want;
  for (const std::uint32_t first : trades_test::barterNoCostTrades()) {
    want.push_back(trades_test::guidText(first).substr(0, 8));
  }
  EXPECT_EQ(named, want) << table.out;
  // The Pink's trade moved 50 credits of cost out of the holdings and 10 gems in.
  EXPECT_THAT(table.out, HasSubstr("\t" + trades_test::guidText(2300) +
                                   "\t13 x -50, 20 x 10\ta second currency took part\n"));
  const Output heldTable = run(a.folder, {"holdings", "--tsv"});
  EXPECT_THAT(heldTable.out, HasSubstr("\n\ntotal (no currency)\t-\t2\t0\ntotal 13\t395\t7\t6\n"))
      << heldTable.out;
}

// One currency, every chain starting from a purchase, 15 % swaps: the realized gain that profit
// totals is the currency received less given plus the cost that holdings hold, to the unit. The
// SQL check asks the export the same (the file `identity` beside its answers). The reading
// layer's test runs 3,000 trades; here the module writes each file on a set clock, at about 10 ms
// a trade, so fewer.
TEST(Ledger, ConservesCurrencyOnGeneratedChainsFromPurchases) {
  const trades_test::LedgerArchive cases{"generated", trades_test::purchasedChains(11, 600, 15)};
  const Archive a = makeArchive(cases, {});
  std::int64_t net = 0;
  for (const auto& t : cases.trades) {
    net += (t.received.currency.present() ? t.received.currency.amount : 0) -
           (t.given.currency.present() ? t.given.currency.amount : 0);
  }
  std::int64_t realized = 0, held = 0;
  std::size_t carried = 0;
  const Output profit = run(a.folder, {"profit", "--format", "jsonl"});
  for (const json& row : profit.rows) {
    if (row.at("carried_to").is_string()) {
      ++carried;
      EXPECT_TRUE(row.at("gain").is_null());
    } else {
      ASSERT_TRUE(row.at("gain").is_number_integer()) << row.dump();
      realized += row.at("gain").get<std::int64_t>();
    }
  }
  const Output holdings = run(a.folder, {"holdings", "--format", "jsonl"});
  for (const json& row : holdings.rows) {
    ASSERT_TRUE(row.at("cost").is_number_integer()) << row.dump();
    held += row.at("cost").get<std::int64_t>();
  }
  EXPECT_GT(carried, 60u);
  EXPECT_GT(holdings.rows.size(), 20u);
  EXPECT_EQ(realized, net + held);
  // The totals say the same: the realized gain, and nothing moved without a cost.
  const Output table = run(a.folder, {"profit", "--tsv"});
  EXPECT_THAT(table.out, HasSubstr("\t" + std::to_string(net) + "\t" + std::to_string(realized) +
                                   "\t" + std::to_string(held) + "\t0\n"))
      << table.out;
  if (barterquill::trades::sqliteExportAvailable()) {
    trades_test::writeBytes(
        a.folder.parent_path().parent_path().parent_path() / "answers" / "identity",
        std::to_string(realized) + "\n");
  }
}

TEST(Ledger, SqliteExportIsCompleteOrAbsent) {
  const Archive a = makeArchive(trades_test::oneTradeArchive(), {});
  const fs::path out = a.folder.parent_path() / "out";
  fs::create_directories(out);
  const fs::path target = out / "trades.db";
  const Output r = run(a.folder, {"export", "--format", "sqlite", "--out", utf8(target)});
  if (!barterquill::trades::sqliteExportAvailable()) {
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("has no SQLite export")) << r.err;
    EXPECT_THAT(r.err, HasSubstr("--format csv")) << r.err;
    EXPECT_FALSE(fs::exists(target));
    return;
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(target));

  // A failed export, here stopped by --strict at a damaged file, leaves the old file as it was
  // and nothing beside it.
  const std::string before = trades_test::readBytes(target);
  trades_test::writeBytes(a.folder / "TradeDate_1700000500.json", "[{ cut");
  const Output strict =
      run(a.folder, {"--strict", "export", "--format", "sqlite", "--out", utf8(target)});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(trades_test::readBytes(target), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

  // A target in a folder that does not exist is an error naming it, with no file left anywhere.
  const Output nowhere =
      run(a.folder, {"export", "--format", "sqlite", "--out", utf8(out / "missing" / "trades.db")});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_THAT(nowhere.err, HasSubstr("cannot write")) << nowhere.err;
  EXPECT_THAT(nowhere.err, HasSubstr("unable to open database file")) << nowhere.err;
  EXPECT_FALSE(fs::exists(out / "missing"));
}

// A database that cannot be completed (a full disk; here a limit on the size of the files this
// process writes, met when the trades are committed) is a failed export with SQLite's reason.
TEST(Ledger, SqliteExportThatCannotBeCompletedSaysSo) {
  if (!barterquill::trades::sqliteExportAvailable() || !testsupport::kFileSizeLimits) {
    GTEST_SKIP() << "needs the SQLite export and a file size limit";
  }
  const fs::path folder = fs::temp_directory_path() / ("sqlite-full-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  barterquill::trades::Trade trade;
  trade.partner = "Epic|partner|0";
  trade.guid = "00000001-00000002-00000003-00000004";
  trade.endEpoch = 1700000090;
  trade.received.items = {{"Alpha", "11-22"}};
  trade.given.currency = {13, 250};
  barterquill::trades::SqliteExport database;
  ASSERT_TRUE(database.open(folder / "trades.db")) << database.error();
  ASSERT_TRUE(database.add(trade, "TradeDate_1700000090.json", barterquill::trades::Zone::kUtc))
      << database.error();
  bool finished = true;
  {
    const testsupport::ScopedFileSizeLimit limit(0);
    finished = database.finish();
  }
  EXPECT_FALSE(finished);
  EXPECT_THAT(database.error(), AnyOf(HasSubstr("disk"), HasSubstr("I/O"))) << database.error();
  fs::remove_all(folder);
}

#ifdef LEDGER_TEST_SQLITE
// Every case of a leg's price, as the commands' cells, the page's cell and the export's columns
// say it: one table of the words each case is shown with. The export's columns must hold what the
// commands show for the same item (its currency, amount, basis, carried mark and note), and the
// page must use the commands' words: the figure, "carried", or the note's reason.
TEST(Ledger, EveryCaseOfALegReadsTheSameInTheCommandsThePageAndTheExport) {
  using namespace barterquill::trades;
  using trades_test::credits;
  using trades_test::item;
  using trades_test::trade;
  const Currency gems{kGems, 5};
  const std::vector<Trade> trades = {
      trade("P", kT0 + 1, 1, {}, credits(100), {item("A", 1, 1)}),
      trade("P", kT0 + 2, 2, {}, credits(101), {item("B", 2, 2), item("C", 3, 3)}),
      trade("P", kT0 + 3, 3, {item("A", 1, 1)}, {}, {item("D", 4, 4)}, credits(30)),
      trade("P", kT0 + 4, 4, {item("D", 4, 4)}, {}, {}, credits(200)),
      trade("P", kT0 + 5, 5, {item("B", 2, 2)}, credits(10), {}, credits(300)),
      trade("P", kT0 + 6, 6, {}, {}, {item("E", 5, 5)}),
      trade("P", kT0 + 7, 7, {item("Z", 9, 9)}, {}, {item("F", 6, 6)}),
      trade("P", kT0 + 8, 8, {item("E", 5, 5)}, {}, {item("G", 7, 7)}),
      trade("P", kT0 + 9, 9, {item("C", 3, 3)}, gems, {item("H", 8, 8)}),
      trade("P", kT0 + 10, 10, {item("A", 1, 1)}, {}, {}, credits(5)),
      // A barter that recovers its cost and more: the one item given realizes, what came in
      // cost nothing.
      trade("P", kT0 + 11, 11, {}, credits(50), {item("X", 10, 10)}),
      trade("P", kT0 + 12, 12, {item("X", 10, 10)}, credits(10), {item("Y", 11, 11)}, credits(100)),
  };
  // What each item move shows: its cost's amount cell, basis and page cell, and for a give its
  // proceeds' amount cell and page cell; then the note.
  struct Shown {
    std::string move;  // label and direction
    std::string cost, basis, costPage, proceeds, proceedsPage, note;
  };
  const std::string gift = "no cost: a gift (nothing was given for it)";
  const std::string opening =
      "no cost: paid with opening stock (an item given before it was ever received)";
  const std::string withoutCost = "no cost: paid with an item that has no cost";
  const std::string second = "no cost: a second currency took part";
  const Shown kShown[] = {
      {"A received", "13 x 100", "purchase", "13 x 100", "", "", ""},
      {"B received", "13 x 51", "purchase", "13 x 51 (split)", "", "", "split"},
      {"C received", "13 x 50", "purchase", "13 x 50 (split)", "", "", "split"},
      {"A given", "13 x 100", "purchase", "13 x 100", "carried", "carried",
       "cost carried to " + trades_test::guidText(3)},
      {"D received", "13 x 70", "carried", "13 x 70 (carried, net)", "", "",
       "net of currency received"},
      {"D given", "13 x 70", "carried", "13 x 70 (carried, net)", "13 x 200", "13 x 200",
       "net of currency received"},
      {"B given", "13 x 51", "purchase", "13 x 51 (split)", "13 x 290", "13 x 290 (net)",
       "split; net of currency given"},
      {"E received", "-", "none", gift, "", "", gift},
      {"Z given", "-", "none", "opening stock: given before it was ever received", "-", opening,
       "opening stock: given before it was ever received"},
      {"F received", "-", "none", opening, "", "", opening},
      {"E given", "-", "none", gift, "-", withoutCost, gift},
      {"G received", "-", "none", withoutCost, "", "", withoutCost},
      {"C given", "13 x 50", "purchase", "13 x 50 (split)", "-", second,
       "split; no gain: a second currency took part"},
      {"H received", "-", "none", second, "", "", second},
      {"A given", "-", "none", "no cost: given again with no receipt between", "13 x 5", "13 x 5",
       "no cost: given again with no receipt between"},
      {"X received", "13 x 50", "purchase", "13 x 50", "", "", ""},
      {"X given", "13 x 50", "purchase", "13 x 50", "13 x 90", "13 x 90 (net)",
       "net of currency given"},
      {"Y received", "13 x 0", "carried", "13 x 0 (carried, net)", "", "",
       "net of currency received"},
  };
  std::vector<ItemMove> moves;
  std::vector<std::string> movesShown;
  Ledger ledger({{}, {}, [&](const ItemMove& move) {
                   moves.push_back(move);
                   const Item& it = *move.item;
                   const std::string note =
                       move.proceeds ? profitNote(move.cost, *move.proceeds, move.trade->guid)
                                     : costNote(move.cost);
                   std::string shown = it.label + (move.received ? " received" : " given") + " | " +
                                       priceAmount(move.cost).shown + " | " +
                                       basisCell(move.cost).text + " | " +
                                       legCellText(move.cost, Digits::kGrouped) + " | ";
                   if (move.proceeds) {
                     shown += priceAmount(*move.proceeds).shown + " | " +
                              legCellText(*move.proceeds, Digits::kGrouped);
                   } else {
                     shown += " | ";
                   }
                   movesShown.push_back(shown + " | " + note);
                 }});
  SqliteExport database;
  ASSERT_TRUE(database.open(":memory:")) << database.error();
  for (const Trade& t : trades) {
    ledger.add(t);
    ASSERT_TRUE(database.add(t, "TradeDate_1.json", Zone::kUtc)) << database.error();
  }
  std::vector<std::string> expected;
  for (const Shown& s : kShown) {
    expected.push_back(s.move + " | " + s.cost + " | " + s.basis + " | " + s.costPage + " | " +
                       s.proceeds + " | " + s.proceedsPage + " | " + s.note);
  }
  EXPECT_EQ(movesShown, expected);

  // The export's row of each move holds the commands' values.
  const auto cellText = [](const Cell& cell) {
    return cell.kind == Cell::Kind::kNone ? std::string("NULL") : cell.text;
  };
  std::vector<std::string> fromCommands;
  for (const ItemMove& m : moves) {
    const LegPrice none = Unpriced{TradeNoCost::kGift};  // a receipt's proceeds: no columns
    const LegPrice& proceeds = m.proceeds ? *m.proceeds : none;
    fromCommands.push_back(
        m.item->label + " " + cellText(priceCurrency(m.cost)) + " " +
        cellText(priceAmount(m.cost)) + " " + basisCell(m.cost).text + " " +
        cellText(priceCurrency(proceeds)) + " " + cellText(priceAmount(proceeds)) + " " +
        (priceAmount(proceeds).shown == "carried" ? "1" : "0") + " " +
        (m.proceeds ? profitNote(m.cost, *m.proceeds, m.trade->guid) : costNote(m.cost)));
  }
  std::vector<std::string> fromExport;
  ASSERT_TRUE(database.finish([&](sqlite3* db) {
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(
            db,
            "SELECT label, cost_currency_id, cost, cost_basis, proceeds_currency_id, "
            "proceeds, carried, note FROM items ORDER BY rowid",
            -1, &rows, nullptr) != SQLITE_OK) {
      return false;
    }
    while (sqlite3_step(rows) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(rows); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, i));
        row += (i == 0 ? "" : " ") + std::string(text ? text : "NULL");
      }
      fromExport.push_back(row);
    }
    sqlite3_finalize(rows);
    return true;
  })) << database.error();
  EXPECT_EQ(fromExport, fromCommands);
}
#endif

}  // namespace
