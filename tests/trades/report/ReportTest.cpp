// barterquill-trades report, run as the player runs it on archives the built module wrote: what
// the page holds and how it escapes every label. It also leaves the pages, with what a browser
// must find in them, for ReportBrowserCheck.py, which opens them in headless Chromium.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LedgerCases.h"
#include "RunProgram.h"
#include "TradeFixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;
using trades_test::dataFolderOf;
using trades_test::FixtureItem;
using trades_test::FixtureTrade;
using trades_test::produceTradeFiles;
using trades_test::readBytes;
using trades_test::RunResult;
using trades_test::runTrades;
using trades_test::utf8;
using trades_test::writeBytes;

fs::path gScratch;
fs::path gPages;   // pages and their expectations for the browser check
fs::path gGolden;  // the page the hostile archive must give, byte for byte, on every platform
bool gUpdateGolden = false;

fs::path freshFolder(const std::string& name) {
  return trades_test::freshDataFolder(gScratch / name);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

using trades_test::kDay;
using trades_test::kNov1;

// The trader's ledger cases (LedgerCases.h), written by the module.
std::vector<FixtureTrade> ledgerTrades() {
  return trades_test::fixturesOf(trades_test::ledgerCases());
}

// Labels and ids that try every way out of their place on the page. Any that ran would set
// window.pwned or the root's data-pwned, or open a dialog.
const std::vector<std::string> kHostileLabels = {
    "</script><img src=x onerror=alert(1)>",
    "\"><svg onload=alert(2)>",
    "'><img src=x onerror=\"window.pwned=1\">",
    "<script>document.documentElement.dataset.pwned=1</script>",
    "</title></desc></svg><iframe src=javascript:alert(3)>",
    "<!--<script>",
    "&lt;b&gt; &amp; \\u003c",
    "bad \xFF\xFE bytes",
    "line\nbreak\u2028sep",
    "{{7*7}} ${alert(4)}",
};

std::vector<FixtureTrade> hostileTrades() {
  std::vector<barterquill::trades::Trade> t;
  for (std::size_t i = 0; i < kHostileLabels.size(); ++i) {
    auto x = trades_test::trade(i % 2 ? "\"><img src=x onerror=alert(5)>" : "Steam|</script>|0",
                                kNov1 + i * 3 * kDay, static_cast<std::uint32_t>(i + 1));
    (i % 2 ? x.given : x.received).items = {trades_test::item(kHostileLabels[i], 100 + i, 1)};
    (i % 2 ? x.received : x.given).currency = {13, static_cast<std::int32_t>(10 + i)};
    t.push_back(x);
  }
  return trades_test::fixturesOf(t);
}

// A sale of one `label` item (instance `lower`-1) for 13 x `amount`, ending at `end`.
FixtureTrade saleAt(const std::string& label, std::uint64_t lower, std::uint64_t end,
                    std::int32_t amount) {
  FixtureTrade t;
  t.partner = "Steam|" + std::to_string(lower) + "|0";
  t.given.items = {FixtureItem{label, lower, 1}};
  t.received.currencyId = 13;
  t.received.currencyAmount = amount;
  t.guid[0] = static_cast<std::uint32_t>(lower);
  t.endEpoch = end;
  return t;
}

// 250 trades with 40 partners: more rows than one page of the table.
std::vector<FixtureTrade> manyTrades() {
  std::vector<barterquill::trades::Trade> t;
  for (std::uint32_t i = 0; i < 250; ++i) {
    auto x = trades_test::trade("Steam|" + std::to_string(5000 + i % 40) + "|0", kNov1 + i * 7200,
                                i + 1);
    x.given.items = {trades_test::item("Crate item " + std::to_string(i), 1000 + i, 2)};
    if (i % 10 == 0) {
      x.given.items.push_back(trades_test::item("Rare Tenth " + std::to_string(i), 9000 + i, 2));
    }
    x.received.currency = {i % 3 == 0 ? 13 : 20, static_cast<std::int32_t>(5 + i % 17)};
    t.push_back(x);
  }
  return trades_test::fixturesOf(t);
}

// Trades with an item whose label contains `text`, ignoring ASCII case only, as the page and
// the commands fold it.
std::size_t tradesWithLabel(const std::vector<FixtureTrade>& trades, std::string text) {
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
  };
  text = lower(text);
  return static_cast<std::size_t>(std::count_if(trades.begin(), trades.end(), [&](const auto& t) {
    for (const auto* side : {&t.given, &t.received}) {
      for (const FixtureItem& item : side->items) {
        if (lower(item.label).find(text) != std::string::npos) return true;
      }
    }
    return false;
  }));
}

// Writes an archive's report and records what the browser check must find in it.
struct PageCase {
  std::string name;
  std::vector<FixtureTrade> trades;
  std::vector<std::string> filters;  // label texts whose rows a filter must leave exactly
  std::string journeyInstance;       // an instance id whose journey the page must show
  bool hostile = false;
  // Charts of own prices: label and currency pairs, at most six; none: not checked.
  std::optional<std::size_t> priceCharts = std::nullopt;
  // What the table under the currency table must hold, where known: per currency the net, the
  // realized gain, the cost held and what moved without a cost; the GUIDs of the trades that
  // carried no cost.
  nlohmann::json reconciliation = nullptr;
  // Files renamed after the module wrote them: from the second a trade ended to the second its
  // file is named after, as check allows (within a minute).
  std::map<std::uint64_t, std::uint64_t> names = {};
  // What the journey's last column reads, step by step, where the test knows it.
  std::vector<std::string> otherWay = {};
};

std::string reportOf(const PageCase& c, nlohmann::json& manifest) {
  const fs::path folder = freshFolder(c.name);
  produceTradeFiles(folder, c.trades);
  for (const auto& [end, second] : c.names) {
    fs::rename(folder / trades_test::tradeFileName(static_cast<std::int64_t>(end)),
               folder / trades_test::tradeFileName(static_cast<std::int64_t>(second)));
  }
  fs::create_directories(gPages);
  const fs::path page = gPages / (c.name + ".html");
  const RunResult r = runTrades(folder, {"report", "--out", utf8(page)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string html = readBytes(page);

  std::size_t given = 0, received = 0, journeySteps = 0;
  std::set<std::int32_t> currencies;
  std::set<std::uint64_t> weeks;
  for (const FixtureTrade& t : c.trades) {
    given += t.given.items.size();
    received += t.received.items.size();
    for (const auto* side : {&t.given, &t.received}) {
      if (side->currencyId != -1 && side->currencyAmount != 0) currencies.insert(side->currencyId);
      for (const FixtureItem& item : side->items)
        journeySteps += item.instanceText() == c.journeyInstance;
    }
    weeks.insert((t.endEpoch / kDay + 3) / 7);
  }
  nlohmann::json filters = nlohmann::json::array();
  for (const std::string& text : c.filters) {
    filters.push_back({{"text", text}, {"rows", tradesWithLabel(c.trades, text)}});
  }
  const std::uint64_t firstWeek = *weeks.begin(), lastWeek = *weeks.rbegin();
  manifest.push_back(
      {{"name", c.name},
       {"file", c.name + ".html"},
       {"trades", c.trades.size()},
       {"given", given},
       {"received", received},
       {"weeks", lastWeek - firstWeek + 1},
       {"currencies", currencies.size()},
       {"filters", filters},
       {"journey",
        {{"instance", c.journeyInstance},
         {"steps", journeySteps},
         {"otherWay", c.otherWay.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.otherWay)}}},
       {"hostile", c.hostile},
       {"priceCharts", c.priceCharts ? nlohmann::json(*c.priceCharts) : nullptr},
       {"labels", nlohmann::json::array()},
       {"reconciliation", c.reconciliation}});
  if (c.hostile) {
    for (const std::string& label : kHostileLabels) {
      // Those that read the same on the page as in the file (no backslash escapes).
      if (std::all_of(label.begin(), label.end(),
                      [](char ch) { return ch >= ' ' && ch <= '~' && ch != '\\'; })) {
        manifest.back()["labels"].push_back(label);
      }
    }
  }
  return html;
}

// The barter cases with their known answers (LedgerCases.h).
PageCase barterPage() {
  nlohmann::json balances = nlohmann::json::array();
  for (const trades_test::KnownBalance& b : trades_test::barterBalances()) {
    balances.push_back({{"currency", b.currency},
                        {"net", b.received - b.given},
                        {"realized", b.realized},
                        {"held", b.held},
                        {"moved", b.moved}});
  }
  nlohmann::json noCost = nlohmann::json::array();
  for (const std::uint32_t first : trades_test::barterNoCostTrades()) {
    noCost.push_back(trades_test::guidText(first));
  }
  return {"barter",
          trades_test::fixturesOf(trades_test::barterArchive().trades),
          {"Gold Rush", "Sapphire"},
          "4-3",
          false,
          std::nullopt,
          {{"balances", balances}, {"noCost", noCost}}};
}

// Chains that all start from a purchase, in one currency: what the trades netted is the realized
// gain less the cost held, and nothing moved without a cost.
PageCase generatedPage() {
  const std::vector<barterquill::trades::Trade> trades = trades_test::purchasedChains(5, 300, 15);
  std::int64_t net = 0;
  for (const auto& t : trades) {
    net += (t.received.currency.present() ? t.received.currency.amount : 0) -
           (t.given.currency.present() ? t.given.currency.amount : 0);
  }
  return {"generated",
          trades_test::fixturesOf(trades),
          {"Generated 5"},
          "7-5",
          false,
          std::nullopt,
          {{"balances", {{{"currency", trades_test::kCredits}, {"net", net}, {"moved", 0}}}},
           {"noCost", nlohmann::json::array()}}};
}

// Three sales of a Gem whose middle file's trade ended 40 s before the first file's, for
// amounts of thousands.
PageCase againstNamesPage() {
  constexpr std::uint64_t kFirst = 1700000100;
  return {"against-names",
          {saleAt("Gem", 2, kFirst - 40, 2500), saleAt("Gem", 1, kFirst, 1000),
           saleAt("Gem", 3, kFirst + 100, 30000)},
          {"Gem"},
          "2-1",
          false,
          1,
          nullptr,
          {{kFirst - 40, kFirst + 10}},
          {"13 x 2\xE2\x80\xAF"
           "500"}};
}

std::vector<PageCase> pageCases() {
  return {
      // Voyager, Onyx, Zephyr and Relic; ten hostile labels sold or bought alone; 225 crate
      // items sold alone (every tenth trade gives two).
      {"ledger",
       ledgerTrades(),
       {"Voyager", "triplet", "Quartz", "no such label"},
       "8-1",
       false,
       4},
      {"hostile", hostileTrades(), {"<script>", "window.pwned"}, "100-1", true, 6},
      {"many", manyTrades(), {"Rare Tenth", "Crate item 24"}, "1024-2", false, 6},
      barterPage(),
      generatedPage(),
      againstNamesPage(),
  };
}

TEST(TradesReport, PagesForTheBrowserCheckHoldEveryTradeOnce) {
  nlohmann::json manifest = nlohmann::json::array();
  for (const PageCase& c : pageCases()) {
    SCOPED_TRACE(c.name);
    const std::string html = reportOf(c, manifest);
    // One data element and one script, ours: no label added another.
    EXPECT_EQ(count(html, "<script"), 2u);
    EXPECT_EQ(count(html, "</script>"), 2u);
    // The trade data: one array per trade, each with its GUID.
    for (const FixtureTrade& t : c.trades) {
      EXPECT_EQ(count(html, "\"" + t.guidText() + "\",1,"), 1u);
    }
    EXPECT_THAT(html,
                HasSubstr("<dd id=\"total-trades\">" + std::to_string(c.trades.size()) + "</dd>"));
    // Self-contained: nothing that could load from elsewhere.
    for (const char* outside : {"http:", "https:", "src=\"", "href=\"http", "@import", "url("}) {
      EXPECT_THAT(html, Not(HasSubstr(outside))) << outside;
    }
  }
  writeBytes(gPages / "pages.json", manifest.dump(1));
}

TEST(TradesReport, EveryLabelIsEscapedForTheContextItLandsIn) {
  nlohmann::json manifest = nlohmann::json::array();
  const PageCase c{"hostile-escaping", hostileTrades(), {}, "", true};
  const std::string html = reportOf(c, manifest);
  for (const std::string& label : kHostileLabels) {
    SCOPED_TRACE(label);
    if (label.find('<') != std::string::npos) {
      EXPECT_THAT(html, Not(HasSubstr(label)));
    }
  }
  // Element text (the partners table): character references.
  EXPECT_THAT(html, HasSubstr("<th scope=\"row\" class=\"text\">Steam|&lt;/script&gt;|0</th>"));
  EXPECT_THAT(html, HasSubstr("<th scope=\"row\" class=\"text\">&quot;&gt;&lt;img src=x "
                              "onerror=alert(5)&gt;</th>"));
  // Script data: JSON with < > & as \u escapes, so `</script` and `<!--` cannot occur in it.
  EXPECT_THAT(html, HasSubstr("\"\\u003c/script\\u003e\\u003cimg src=x onerror=alert(1)\\u003e\""));
  EXPECT_THAT(html, HasSubstr("\"\\u003c!--\\u003cscript\\u003e\""));
  EXPECT_THAT(html, HasSubstr("\"\\u0026lt;b\\u0026gt; \\u0026amp; \\\\\\\\u003c\""));
  EXPECT_EQ(count(html, "<!--"), 0u);
  // Bytes that are not UTF-8 read \xNN and control characters as escapes, as in the terminal;
  // U+2028 is escaped for the script.
  EXPECT_THAT(html, HasSubstr("\"bad \\\\xFF\\\\xFE bytes\""));
  EXPECT_THAT(html, HasSubstr("\"line\\\\nbreak\\u2028sep\""));
}

// The Windows program must write the very bytes the Linux one does: both builds compare the
// hostile archive's page with one file kept in the source tree.
TEST(TradesReport, PageBytesAreTheSameOnEveryPlatform) {
  nlohmann::json manifest = nlohmann::json::array();
  const std::string html = reportOf({"golden", hostileTrades(), {}, "", true}, manifest);
  if (gUpdateGolden) writeBytes(gGolden, html);
  const std::string golden = readBytes(gGolden);
  EXPECT_EQ(html.size(), golden.size());
  EXPECT_TRUE(html == golden) << "the page differs from " << utf8(gGolden)
                              << "; after a deliberate change to the page, run "
                                 "P_UPDATE_GOLDEN=1 ctest -R trades.report and review the "
                                 "difference";
}

// Table rows of the page as text: the cells of each <tr> of the table `id`, tags dropped.
std::vector<std::string> tableRows(const std::string& html, const std::string& id) {
  std::vector<std::string> rows;
  const std::size_t start = html.find("<table id=\"" + id + "\">");
  if (start == std::string::npos) return rows;
  const std::size_t body = html.find("<tbody>", start);
  const std::size_t end = html.find("</tbody>", start);
  for (std::size_t pos = html.find("<tr>", body); pos < end; pos = html.find("<tr>", pos + 1)) {
    const std::string row = html.substr(pos, html.find("</tr>", pos) - pos);
    std::string text;
    bool inTag = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i] == '<') {
        inTag = true;
        if (row.compare(i, 4, "<td>") == 0 || row.compare(i, 3, "<th") == 0) text += '|';
      } else if (row[i] == '>') {
        inTag = false;
      } else if (!inTag) {
        text += row[i];
      }
    }
    rows.push_back(text);
  }
  return rows;
}

// The ledger's known answers on the page: realized gain per currency, the flips ranked by gain,
// and what is still held with its cost, as `profit` and `holdings` give them.
TEST(TradesReport, LedgerSectionsShowRealizedGainFlipsAndHoldings) {
  const fs::path folder = freshFolder("ledger-sections");
  produceTradeFiles(folder, ledgerTrades());
  const RunResult r = runTrades(folder, {"report"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tableRows(r.out, "realized-gain"),
            (std::vector<std::string>{"|13|0|2|0|0|0", "|20|+50|2|0|0|0"}));
  EXPECT_EQ(tableRows(r.out, "best-flips"),
            (std::vector<std::string>{
                "|Zephyr1-1|2023-11-01T01:00:00Z|Steam|1001|0|13 x 100|2023-11-09T00:00:00Z|"
                "Steam|1003|0|13 x 180|7d 23h|+80 (13)",
                "|Voyager8-1|2023-11-18T00:00:00Z|Steam|1002|0|20 x 60|2023-11-19T00:00:00Z|"
                "Steam|1003|0|20 x 90|1d 0h|+30 (20)",
                "|Voyager8-1|2023-11-16T00:00:00Z|Steam|1001|0|20 x 50|2023-11-17T00:00:00Z|"
                "Epic|onyx-buyer|0|20 x 70|1d 0h|+20 (20)"}));
  EXPECT_EQ(tableRows(r.out, "worst-flips"),
            (std::vector<std::string>{
                "|Onyx2-1|2023-11-02T00:00:00Z|Epic|onyx-seller|0|13 x 300|2023-11-10T00:00:00Z|"
                "Epic|onyx-buyer|0|13 x 220|8d 0h|-80 (13)"}));
  // Opening stock (Relic, Kestrel) is not held; the swap's Lumen is held without a cost (it was
  // paid with opening stock), the three items against 300 at 100 each, and Quartz once, though
  // received twice (a gift the second time).
  EXPECT_EQ(
      tableRows(r.out, "holdings-table"),
      (std::vector<std::string>{
          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one row's text, too long for a line
          "|Lumen4-1|2023-11-03T00:00:00Z|Steam|1002|0|no cost: paid with opening stock (an item "
          "given before it was ever received)",
          "|Triplet A5-1|2023-11-11T00:00:00Z|Steam|1001|0|13 x 100 (split)",
          "|Triplet B6-1|2023-11-11T00:00:00Z|Steam|1001|0|13 x 100 (split)",
          "|Triplet C7-1|2023-11-11T00:00:00Z|Steam|1001|0|13 x 100 (split)",
          "|Quartz10-1|2023-11-22T00:00:00Z|Epic|onyx-seller|0|no cost: a gift (nothing was given "
          "for it)"}));
  EXPECT_THAT(r.out, HasSubstr("<a href=\"#item=8-1\">8-1</a>"));
#ifndef _WIN32
  // Under --local the holdings' times are the local zone's, as every time on the page.
  const RunResult local =
      runTrades(folder, {"report", "--local"}, trades_test::RunOptions{{}, "TZ=Asia/Kolkata"});
  ASSERT_EQ(local.exitCode, 0) << local.err;
  EXPECT_EQ(tableRows(local.out, "holdings-table").front(),
            "|Lumen4-1|2023-11-03T05:30:00+05:30|Steam|1002|0|no cost: paid with opening stock (an "
            "item given before it was ever received)");
#endif

  // Filters choose the flips as `profit` does: given in the range. Chains still come from the
  // whole archive, so Voyager's second purchase is known when its sale is shown.
  const RunResult late = runTrades(folder, {"report", "--since", "2023-11-19"});
  ASSERT_EQ(late.exitCode, 0) << late.err;
  EXPECT_EQ(tableRows(late.out, "realized-gain"), (std::vector<std::string>{"|20|+30|1|0|0|0"}));
  EXPECT_EQ(tableRows(late.out, "worst-flips"), std::vector<std::string>{});
  EXPECT_THAT(late.out, HasSubstr("No flip made a loss."));
  // The reconciliation covers the chosen trades, as the currency table does: the Voyager's sale
  // realized 30 gems and took its 60 out of the cost held; the Relic's 40 credits moved without
  // a cost.
  EXPECT_EQ(tableRows(late.out, "reconciliation"),
            (std::vector<std::string>{"|13|+40|0|0|+40", "|20|+90|+30|-60|0"}));
  EXPECT_THAT(late.out, HasSubstr("<th scope=\"col\">Added to cost held</th>"));
}

// An item bought in credits and sold for gems (the split cases' Grey) has no gain: the page
// counts its row unpriced, as `profit` does, beside the three rows split from purchases.
TEST(TradesReport, ASaleInASecondCurrencyIsUnpricedOnThePage) {
  const fs::path folder = freshFolder("second-currency-sale");
  produceTradeFiles(folder, trades_test::fixturesOf(trades_test::splitArchive().trades));
  const RunResult r = runTrades(folder, {"report"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tableRows(r.out, "realized-gain"), std::vector<std::string>{"|13|+139|4|1|4|0"});
}

// The barter cases' known answers on the page, as the commands and the export give them: the
// currency reconciled under the currency table, the trades that carried no cost named, and the
// holdings with their carried costs marked.
TEST(TradesReport, BarterCostsAndTheReconciliationAreOnThePage) {
  const fs::path folder = freshFolder("barter-sections");
  produceTradeFiles(folder, barterPage().trades);
  const RunResult r = runTrades(folder, {"report"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto signedText = [](std::int64_t v) { return (v > 0 ? "+" : "") + std::to_string(v); };
  std::vector<std::string> balances;
  for (const trades_test::KnownBalance& b : trades_test::barterBalances()) {
    balances.push_back("|" + std::to_string(b.currency) + "|" + signedText(b.received - b.given) +
                       "|" + signedText(b.realized) + "|" + std::to_string(b.held) + "|" +
                       signedText(b.moved));
  }
  EXPECT_EQ(tableRows(r.out, "reconciliation"), balances);
  // Right under the currency table.
  EXPECT_LT(r.out.find("id=\"currency-totals\""), r.out.find("id=\"reconciliation\""));
  EXPECT_EQ(r.out.find("</table>", r.out.find("id=\"currency-totals\"")) + 15,
            r.out.find("<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"Table: "
                       "Where the net went\"><table id=\"reconciliation\">"));
  std::vector<std::string> named;
  for (const std::string& row : tableRows(r.out, "no-cost-trades")) {
    named.push_back(row.substr(row.find('|', row.find('|', 1) + 1) + 1, 35));
  }
  std::vector<std::string> want;
  for (const std::uint32_t first : trades_test::barterNoCostTrades()) {
    want.push_back(trades_test::guidText(first));
  }
  EXPECT_EQ(named, want);
  EXPECT_THAT(r.out, HasSubstr("<td>13 x -50, 20 x 10</td><td>a second currency took part</td>"));

  std::vector<std::string> held;
  for (const std::string& row : tableRows(r.out, "holdings-table")) {
    held.push_back(row.substr(row.rfind('|') + 1));
  }
  EXPECT_EQ(held, (std::vector<std::string>{"13 x 150 (carried, net)", "13 x 0 (carried, net)",
                                            "13 x 75 (carried)", "13 x 34 (carried, split)",
                                            "13 x 33 (carried, split)", "13 x 33 (carried, split)",
                                            "no cost: a second currency took part", "13 x 70 (net)",
                                            "no cost: paid with an item that has no cost"}));
  EXPECT_THAT(r.out, HasSubstr("<p id=\"holdings-total\">Cost held: 2 items without a cost; "
                               "currency 13: 395 over 7 items.</p>"));
  // The flips with a gain: the Gold Rush's cost carried from two items and 30 credits.
  EXPECT_THAT(tableRows(r.out, "best-flips").front(),
              HasSubstr("|Gold Rush4-3|2023-11-14T22:23:20Z|Erin|13 x 190 (carried)|"));
}

// The program's page charts the player's own prices: the labels with the most, each with the
// rows of its points, and `prices` gives the same figures.
TEST(TradesReport, PriceChartsCarryTheOwnPricesOfTheLabelsTradedMost) {
  const fs::path folder = freshFolder("prices");
  produceTradeFiles(folder, ledgerTrades());
  const RunResult r = runTrades(folder, {"report"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> titles;
  for (auto at = r.out.find("<h3 id=\"price-"); at != std::string::npos;
       at = r.out.find("<h3 id=\"price-", at + 1)) {
    const std::size_t text = r.out.find('>', at) + 1;
    titles.push_back(r.out.substr(text, r.out.find("</h3>", at) - text));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Voyager, currency 20", "Onyx, currency 13",
                                              "Zephyr, currency 13", "Relic, currency 13"}));
  EXPECT_EQ(tableRows(r.out, "price-0-data"),
            (std::vector<std::string>{"|2023-11-16T00:00:00Z|bought|Steam|1001|0|8-1|50",
                                      "|2023-11-17T00:00:00Z|sold|Epic|onyx-buyer|0|8-1|70",
                                      "|2023-11-18T00:00:00Z|bought|Steam|1002|0|8-1|60",
                                      "|2023-11-19T00:00:00Z|sold|Steam|1003|0|8-1|90"}));
  EXPECT_THAT(r.out, HasSubstr("lowest 50, median 60 (of an even count, the lower middle), "
                               "highest 90, last 90."));
  // Four labels, fewer than the page has charts for: all of them are shown, and said so.
  EXPECT_THAT(r.out, HasSubstr("in trades of that one item for currency alone: every label, per "
                               "currency."));
  // The first chart's line: one point per price, its height proportional to the amount (50,
  // 70, 60, 90), the highest at the top.
  const std::string open = "<polyline class=\"price-line\" points=\"";
  const std::size_t chart = r.out.find(open);
  ASSERT_NE(chart, std::string::npos);
  const std::size_t from = chart + open.size();
  std::istringstream points(r.out.substr(from, r.out.find('"', from) - from));
  std::vector<double> ys;
  for (std::string point; points >> point;)
    ys.push_back(std::stod(point.substr(point.find(',') + 1)));
  ASSERT_EQ(ys.size(), 4u);
  EXPECT_LT(ys[3], ys[1]);
  EXPECT_LT(ys[1], ys[2]);
  EXPECT_LT(ys[2], ys[0]);
  // 20 units apart each way, to the tenth the page writes.
  EXPECT_NEAR(ys[0] - ys[1], ys[1] - ys[3], 0.11);
  EXPECT_NEAR(ys[0] - ys[2], (ys[0] - ys[1]) / 2, 0.11);
  const RunResult summary = runTrades(folder, {"prices", "voyager", "--summary", "--tsv"});
  EXPECT_EQ(summary.out, "Voyager\t20\t4\t50\t60\t90\t90\t2023-11-19T00:00:00Z\n");
}

// The module's archive of `trades` (given in time order), then each file that `names` maps from
// its trade's end time renamed to another second: a file whose trade ended up to a minute away
// from its name, as merged folders and corrected clocks leave them. Check must pass it.
fs::path archiveNamedAgainstTimes(const std::string& name, const std::vector<FixtureTrade>& trades,
                                  const std::map<std::uint64_t, std::uint64_t>& names) {
  const fs::path folder = freshFolder(name);
  produceTradeFiles(folder, trades);
  for (const auto& [end, second] : names) {
    fs::rename(folder / trades_test::tradeFileName(static_cast<std::int64_t>(end)),
               folder / trades_test::tradeFileName(static_cast<std::int64_t>(second)));
  }
  const RunResult check = runTrades(folder, {"check"});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_THAT(check.out, HasSubstr(" 0 with problems,")) << check.out;
  return folder;
}

// The text from the first `start` to the next `end` after it ("" when there is none).
std::string between(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return "";
  return text.substr(from, text.find(end, from) - from);
}

// Every number the page's charts draw at that lies outside their 800 x 240 view box: the x and
// y of lines, bars, labels and points, each point of a line and each corner of a marker.
std::vector<std::string> offTheCharts(const std::string& page) {
  std::vector<std::string> off;
  const auto check = [&](const std::string& text, char axis) {
    const double value = std::stod(text);
    if (value < 0 || value > (axis == 'x' ? 800 : 240)) off.push_back(axis + ("=" + text));
  };
  for (std::size_t svg = page.find("<svg class=\"chart\""); svg != std::string::npos;
       svg = page.find("<svg class=\"chart\"", svg + 1)) {
    const std::string chart = page.substr(svg, page.find("</svg>", svg) - svg);
    for (const char* name : {"x", "x1", "x2", "cx", "y", "y1", "y2", "cy"}) {
      const std::string attribute = std::string(" ") + name + "=\"";
      for (auto at = chart.find(attribute); at != std::string::npos;
           at = chart.find(attribute, at + 1)) {
        const std::size_t from = at + attribute.size();
        check(chart.substr(from, chart.find('"', from) - from), name[0] == 'c' ? name[1] : name[0]);
      }
    }
    for (const std::string attribute : {" points=\"", " d=\""}) {
      for (auto at = chart.find(attribute); at != std::string::npos;
           at = chart.find(attribute, at + 1)) {
        const std::size_t from = at + attribute.size();
        std::string numbers = chart.substr(from, chart.find('"', from) - from);
        for (char& c : numbers)
          c = std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : ' ';
        std::istringstream in(numbers);
        char axis = 'x';
        for (std::string number; in >> number; axis = axis == 'x' ? 'y' : 'x') check(number, axis);
      }
    }
  }
  return off;
}

// A price chart's points as "TIME x": the time its title gives and where it is drawn.
std::vector<std::pair<std::string, double>> pricePoints(const std::string& chart) {
  std::vector<std::pair<std::string, double>> points;
  for (auto at = chart.find("class=\"point "); at != std::string::npos;
       at = chart.find("class=\"point ", at + 1)) {
    const std::size_t title = chart.find("<title>", at) + 7;
    const std::string words = chart.substr(title, chart.find(',', title) - title);
    const std::size_t number = chart.find_first_of("0123456789", chart.find("=\"", at + 14));
    points.emplace_back(words.substr(words.find(' ') + 1), std::stod(chart.substr(number)));
  }
  return points;
}

// Three sales of one label whose middle file's trade ended 40 s before the first file's, and the
// same with two: each sale is drawn where its time lies, the earlier left, and nothing of any
// chart lies outside it (the middle point once lay at x = -9e17, and two ran the axis backwards).
TEST(TradesReport, SalesAgainstTheFilesOrderAreDrawnWhereTheirTimesLie) {
  constexpr std::uint64_t kFirst = 1700000100;
  // Ended at kFirst - 40, named 50 s later: after the first file, within check's minute.
  const std::map<std::uint64_t, std::uint64_t> kNames = {{kFirst - 40, kFirst + 10}};
  const std::vector<std::vector<FixtureTrade>> kArchives = {
      {saleAt("Gem", 2, kFirst - 40, 20), saleAt("Gem", 1, kFirst, 10),
       saleAt("Gem", 3, kFirst + 100, 30)},
      {saleAt("Gem", 2, kFirst - 40, 20), saleAt("Gem", 1, kFirst, 10)},
  };
  for (const std::vector<FixtureTrade>& trades : kArchives) {
    SCOPED_TRACE(trades.size());
    const fs::path folder = archiveNamedAgainstTimes("against-names", trades, kNames);
    // The archive's order is the files' order: the 40 s earlier sale comes second.
    const RunResult list = runTrades(folder, {"list", "--tsv"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out.rfind("2023-11-14T22:15:00Z", 0), 0u) << list.out;
    const RunResult r = runTrades(folder, {"report"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(offTheCharts(r.out), testing::IsEmpty());

    const auto points =
        pricePoints(between(r.out, "<svg class=\"chart\" id=\"price-0-chart\"", "</svg>"));
    ASSERT_EQ(points.size(), trades.size());
    EXPECT_EQ(points[0].first, "2023-11-14T22:14:20Z");
    for (std::size_t i = 1; i < points.size(); ++i) {
      EXPECT_LT(points[i - 1].first, points[i].first);
      EXPECT_LT(points[i - 1].second, points[i].second) << points[i].first;
    }
    // The axis runs from the earliest sale, at the plot's left, to the latest, at its right.
    EXPECT_EQ(points.front().second, 72);
    EXPECT_EQ(points.back().second, 780);
    EXPECT_THAT(r.out, HasSubstr(" sold) on 2023-11-14; lowest 10, median "));
    EXPECT_THAT(r.out, HasSubstr(", last " + std::to_string(trades.back().received.currencyAmount) +
                                 ".</desc>"));
    // The balance line steps right only.
    const std::string line = between(r.out, "data-currency=\"13\" points=\"", "\">");
    std::istringstream in(line.substr(line.find("points=\"") + 8));
    double before = 0;
    for (std::string point; in >> point;) {
      const double x = std::stod(point);
      EXPECT_GE(x, before) << line;
      before = x;
    }
  }
}

// A Monday sale of +100, then in the next file a Sunday sale of +50 that ended 40 s earlier: the
// week of 2023-11-13 ended at +50 and the week of 2023-11-20 at +150, as the legend ends.
TEST(TradesReport, AWeeksBalanceIsWhatHadHappenedByItsEnd) {
  constexpr std::uint64_t kMonday = 1700438400;  // 2023-11-20T00:00:00Z
  const fs::path folder = archiveNamedAgainstTimes(
      "week-ends", {saleAt("Sunday", 2, kMonday - 20, 50), saleAt("Monday", 1, kMonday + 20, 100)},
      {{kMonday - 20, kMonday + 30}});
  const RunResult r = runTrades(folder, {"report"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tableRows(r.out, "balance-data"),
            (std::vector<std::string>{"|2023-11-13|+50", "|2023-11-20|+150"}));
  EXPECT_THAT(r.out, HasSubstr("</span>Currency 13: +150</li>"));
  EXPECT_EQ(tableRows(r.out, "weekly-data"),
            (std::vector<std::string>{"|2023-11-13|1", "|2023-11-20|1"}));
  EXPECT_THAT(offTheCharts(r.out), testing::IsEmpty());
}

// A Gem bought for 1500 and sold 38 days and 8 hours later for 2750: the terminal and the page
// say how long it was held in days, the page groups its amounts by thousands (U+202F), and CSV
// and JSON Lines keep the seconds and the plain numbers.
TEST(TradesReport, AHoldOf38DaysReadsInDaysAndThePagesAmountsInThousands) {
  constexpr std::uint64_t kHeld = 38 * kDay + 8 * 3600;
  FixtureTrade buy;
  buy.partner = "Steam|1|0";
  buy.received.items = {FixtureItem{"Gem", 1, 1}};
  buy.given.currencyId = 13;
  buy.given.currencyAmount = 1500;
  buy.endEpoch = kNov1;
  const fs::path folder = freshFolder("held-38-days");
  produceTradeFiles(folder, {buy, saleAt("Gem", 1, kNov1 + kHeld, 2750)});

  const RunResult table = runTrades(folder, {"profit", "--table"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_THAT(table.out, HasSubstr("  38d 8h  ")) << table.out;
  EXPECT_THAT(table.out, HasSubstr("13 x 1500 ")) << table.out;
  // Tab-separated rows are the table's text, for a pipe; CSV and JSON Lines keep the seconds.
  const RunResult tsv = runTrades(folder, {"profit", "--tsv"});
  EXPECT_THAT(tsv.out, HasSubstr("\t38d 8h\t")) << tsv.out;
  struct Machine {
    const char* format;
    const char* held;
  };
  const Machine kMachines[] = {{"csv", ",3312000,"}, {"jsonl", "\"held_seconds\":3312000,"}};
  for (const Machine& m : kMachines) {
    SCOPED_TRACE(m.format);
    const RunResult machine = runTrades(folder, {"profit", "--format", m.format});
    ASSERT_EQ(machine.exitCode, 0) << machine.err;
    EXPECT_THAT(machine.out, HasSubstr(m.held)) << machine.out;
    EXPECT_THAT(machine.out, Not(HasSubstr("38d"))) << machine.out;
  }

  const RunResult page = runTrades(folder, {"report"});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  const std::string gap = "\xE2\x80\xAF";
  EXPECT_EQ(tableRows(page.out, "best-flips"),
            std::vector<std::string>{"|Gem1-1|2023-11-01T00:00:00Z|Steam|1|0|13 x 1" + gap +
                                     "500|2023-12-09T08:00:00Z|Steam|1|0|13 x 2" + gap +
                                     "750|38d 8h|+1" + gap + "250 (13)"});
  EXPECT_EQ(tableRows(page.out, "currency-totals"),
            std::vector<std::string>{"|13|1" + gap + "500|2" + gap + "750|+1" + gap + "250"});
  // The data for the page's script keeps the numbers.
  EXPECT_THAT(page.out, HasSubstr(",[13,1500],null,"));
  EXPECT_THAT(page.out, HasSubstr(",null,[13,2750],"));
}

TEST(TradesReport, EmptyArchiveAndDamagedFilesAreSaidOnThePage) {
  const fs::path empty = freshFolder("empty");
  RunResult r = runTrades(empty, {"report"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("<p id=\"no-trades\">The archive holds no trades.</p>"));
  EXPECT_THAT(r.out, HasSubstr("<dd id=\"total-trades\">0</dd>"));
  EXPECT_THAT(r.out, Not(HasSubstr("id=\"weekly-chart\"")));

  const fs::path folder = freshFolder("damaged");
  produceTradeFiles(folder, {ledgerTrades().front()});
  writeBytes(folder / "TradeDate_1698800000.json", "[{\"cut short");
  r = runTrades(folder, {"report"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.err, HasSubstr("warning: skipped")) << r.err;
  EXPECT_THAT(r.out, HasSubstr("1 damaged trade file was skipped"));
  EXPECT_THAT(r.out, HasSubstr("<dd id=\"total-trades\">1</dd>"));
  r = runTrades(folder, {"report", "--strict"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
}

TEST(TradesReport, FiltersChooseTheTradesOnThePage) {
  const fs::path folder = freshFolder("filters");
  produceTradeFiles(folder, ledgerTrades());
  RunResult r = runTrades(folder, {"report", "--partner", "onyx"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("<dd id=\"total-trades\">4</dd>"));
  r = runTrades(folder, {"report", "--since", "2023-11-16", "--until", "2023-11-18"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("<dd id=\"total-trades\">2</dd>"));
  // The header's span and the currency table follow the chosen trades.
  EXPECT_THAT(r.out,
              HasSubstr("<time>2023-11-16T00:00:00Z</time> to <time>2023-11-17T00:00:00Z</time>"));
  EXPECT_THAT(r.out,
              HasSubstr("<tr><th scope=\"row\">20</th><td>50</td><td>70</td><td>+20</td></tr>"));
}

TEST(TradesReport, OutReplacesTheFileWholeOrLeavesItAlone) {
  const fs::path folder = freshFolder("out");
  produceTradeFiles(folder, ledgerTrades());
  const fs::path target = gScratch / "out" / "report.html";
  writeBytes(target, "an older report");
  RunResult r = runTrades(folder, {"report", "--out", utf8(target)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readBytes(target).rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_FALSE(fs::exists(gScratch / "out" / "report.html.partial"));

  const fs::path missing = gScratch / "out" / "no such folder" / "report.html";
  r = runTrades(folder, {"report", "--out", utf8(missing)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("error: cannot write")) << r.err;
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  r = runTrades(folder, {"report", "--format", "csv"});
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto paths = trades_test::pathOptions(argc, argv);
  gScratch = paths["--scratch"];
  gPages = paths["--pages"];
  gGolden = paths["--golden"];
  // P_UPDATE_GOLDEN=1 ctest -R trades.report: rewrite the kept page after a deliberate change.
  gUpdateGolden = std::getenv("P_UPDATE_GOLDEN") != nullptr;
  // Listing the cases needs none of the folders.
  const bool listing = GTEST_FLAG_GET(list_tests);
  if (!listing && (gScratch.empty() || gPages.empty() || gGolden.empty())) {
    std::fprintf(stderr, "usage: %s --scratch=DIR --pages=DIR --golden=FILE\n", argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
