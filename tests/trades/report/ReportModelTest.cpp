// The page in process: its figures from Trade values, its markup's data for the script, and the
// SHA-256 that admits its own style and script. No module, no host, no clock tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "LedgerCases.h"
#include "report/ReportModel.h"
#include "report/ReportPage.h"
#include "report/Sha256.h"

namespace {

using namespace barterquill::trades;
using testing::HasSubstr;
using testing::Not;

std::string hex(const std::array<unsigned char, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

TEST(Sha256, GivesTheKnownAnswers) {
  struct Case {
    const char* what;
    std::string message;
    const char* digest;
  };
  const Case kCases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(sha256(c.message)), c.digest);
  }
  // The Content-Security-Policy form: the same digest in base64.
  EXPECT_EQ(sha256Base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  EXPECT_EQ(sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

ReportModel modelOf(const TradeFilter& filter) {
  ReportBuilder builder(Zone::kUtc, filter);
  for (const Trade& t : trades_test::ledgerCases()) builder.add(t);
  return builder.finish();
}

TEST(ReportModel, FiguresFollowTheFiltersWhileJourneysKeepEveryTrade) {
  // From the Voyager's first trade on: seven of the thirteen trades.
  const std::uint64_t since = trades_test::kNov1 + 15 * trades_test::kDay;
  const ReportModel m = modelOf(TradeFilter("", static_cast<std::int64_t>(since), {}));
  EXPECT_EQ(m.trades.size(), 13u);
  EXPECT_EQ(m.shownTrades, 7u);
  EXPECT_EQ(m.firstEpoch, since);
  // Flips given in the range: the Voyager's two; Zephyr and Onyx were sold before it.
  ASSERT_EQ(m.flips.size(), 2u);
  EXPECT_EQ(m.flips[0].instanceId, "8-1");
  EXPECT_EQ(m.gains.totals().at(trades_test::kGems).gain, 50);
  EXPECT_EQ(m.gains.totals().count(trades_test::kCredits), 0u);
  // Holdings are the whole archive's.
  EXPECT_EQ(m.holdings.size(), 5u);

  // The page's data holds every trade, marked for the table or not, so the journey of Zephyr
  // (1-1), whose trades are all before the range, still finds them.
  const std::string page = renderReportPage(m);
  std::size_t inTable = 0, outside = 0;
  for (auto at = page.find("-00000004\","); at != std::string::npos;
       at = page.find("-00000004\",", at + 1)) {
    (page.compare(at + 11, 2, "1]") == 0 ? inTable : outside) += 1;
  }
  EXPECT_EQ(inTable, 7u);
  EXPECT_EQ(outside, 6u);
  EXPECT_THAT(page, HasSubstr("[\"Zephyr\",\"1-1\"]"));
  EXPECT_THAT(page, HasSubstr("<dd id=\"total-trades\">7</dd>"));
}

TEST(ReportModel, ThePagesDataShowsAPartnerAsTheTerminalDoes) {
  std::vector<Trade> trades = trades_test::ledgerCases();
  trades[0].partner = "Steam|bad \xFF\\|0";
  ReportBuilder builder(Zone::kUtc, TradeFilter("", {}, {}));
  for (const Trade& t : trades) builder.add(t);
  // A byte that is not UTF-8 reads \xFF and a backslash doubles, then both escape for JSON.
  EXPECT_THAT(renderReportPage(builder.finish()), HasSubstr("\"Steam|bad \\\\xFF\\\\\\\\|0\""));
}

TEST(ReportModel, APartnerFilterFoldsAsciiCaseAsTheCommandsDo) {
  const ReportModel upper = modelOf(TradeFilter("EPIC|ONYX", {}, {}));
  const ReportModel lower = modelOf(TradeFilter("epic|onyx", {}, {}));
  EXPECT_EQ(upper.shownTrades, 4u);
  EXPECT_EQ(upper.shownTrades, lower.shownTrades);
  EXPECT_EQ(upper.partners.size(), 2u);
  // A flip counts when bought from or sold to a matching partner: Onyx both ways, the Voyager's
  // first sale.
  EXPECT_EQ(upper.flips.size(), 2u);
  EXPECT_THAT(renderReportPage(upper), Not(HasSubstr("Steam|1001|0</th>")));
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

std::string pointsText(const PriceChart& chart) {
  std::string out;
  for (const PricePoint& p : chart.points) {
    out += (out.empty() ? "" : " ") + std::string(p.bought ? "b" : "s") + std::to_string(p.amount);
  }
  return out;
}

// The ledger's cases hold own prices of four labels: Voyager in gems (bought 50, sold 70, bought
// 60, sold 90), Onyx and Zephyr (one each way) and Relic (sold) in credits. The triplets, the
// swap and the gifts set none.
TEST(ReportModel, PriceChartsHoldTheLabelsWithTheMostOwnPricesMostFirst) {
  const ReportModel all = modelOf(TradeFilter("", {}, {}));
  EXPECT_EQ(all.priceSeries, 4u);
  std::vector<std::string> charts;
  for (const PriceChart& c : all.priceCharts) {
    charts.push_back(c.summary.label + " " + std::to_string(c.summary.currencyId) + ": " +
                     pointsText(c) + " median " + std::to_string(c.summary.median));
  }
  // Equal counts by label.
  EXPECT_THAT(charts, testing::ElementsAre(
                          "Voyager 20: b50 s70 b60 s90 median 60", "Onyx 13: b300 s220 median 220",
                          "Zephyr 13: b100 s180 median 100", "Relic 13: s40 median 40"));
  EXPECT_EQ(all.priceCharts[0].points[1].partner, "Epic|onyx-buyer|0");
  EXPECT_EQ(all.priceCharts[0].points[1].instanceId, "8-1");
  EXPECT_EQ(all.priceCharts[0].points[1].epoch, trades_test::kNov1 + 16 * trades_test::kDay);

  // The filters choose the prices, as they choose every figure.
  const ReportModel late =
      modelOf(TradeFilter("", trades_test::kNov1 + 16 * trades_test::kDay, {}));
  EXPECT_EQ(late.priceSeries, 2u);
  ASSERT_EQ(late.priceCharts.size(), 2u);
  EXPECT_EQ(pointsText(late.priceCharts[0]), "s70 b60 s90");
  EXPECT_EQ(late.priceCharts[0].summary.median, 70);

  // Past kReportPriceCharts pairs, the busiest: L7 (8 prices) down to L3 and L2 (3 each, by
  // label); L1 and L0 are left out.
  ReportBuilder builder(Zone::kUtc, TradeFilter("", {}, {}));
  const std::size_t kCounts[] = {1, 2, 3, 3, 4, 5, 6, 8};
  std::uint64_t end = trades_test::kT0;
  for (std::size_t label = 0; label < std::size(kCounts); ++label) {
    for (std::size_t i = 0; i < kCounts[label]; ++i) {
      ++end;
      builder.add(trades_test::trade("Alice", end, 1, {}, trades_test::credits(10),
                                     {trades_test::item("L" + std::to_string(label), end, 1)}));
    }
  }
  const ReportModel busy = builder.finish();
  EXPECT_EQ(busy.priceSeries, 8u);
  std::vector<std::string> busiest;
  for (const PriceChart& c : busy.priceCharts) {
    busiest.push_back(c.summary.label + " " + std::to_string(c.points.size()));
  }
  EXPECT_THAT(busiest, testing::ElementsAre("L7 8", "L6 6", "L5 5", "L4 4", "L2 3", "L3 3"));
}

// On the page, a bought price is a circle and a sold one a triangle in both colour and shape, each
// point has its row in the chart's data table, and the legend names both.
TEST(ReportModel, PriceChartsTellBoughtFromSoldByShapeWithADataTable) {
  const std::string page = renderReportPage(modelOf(TradeFilter("", {}, {})));
  const auto section = [&](const std::string& id) {
    const std::size_t start = page.find("<section id=\"" + id + "\"");
    return start == std::string::npos ? std::string()
                                      : page.substr(start, page.find("</section>", start) - start);
  };
  const std::string voyager = section("price-0");
  ASSERT_THAT(voyager, HasSubstr("<h3 id=\"price-0-title\">Voyager, currency 20</h3>"));
  EXPECT_EQ(count(voyager, "<circle class=\"point bought\""), 2u);
  EXPECT_EQ(count(voyager, "<path class=\"point sold\""), 2u);
  EXPECT_EQ(count(voyager, "<title>Bought "), 2u);
  EXPECT_EQ(count(voyager, "<title>Sold "), 2u);
  EXPECT_EQ(count(voyager, "<tr><td>"), 4u);
  EXPECT_THAT(voyager, HasSubstr("<tr><td>2023-11-17T00:00:00Z</td><td>sold</td><td>"
                                 "Epic|onyx-buyer|0</td><td><a href=\"#item=8-1\">8-1</a></td>"
                                 "<td>70</td></tr>"));
  EXPECT_THAT(voyager, HasSubstr("lowest 50, median 60 (of an even count, the lower middle), "
                                 "highest 90, last 90."));
  const std::string relic = section("price-3");
  EXPECT_EQ(count(relic, "class=\"point bought\""), 0u);
  EXPECT_EQ(count(relic, "<path class=\"point sold\""), 1u);
  EXPECT_THAT(relic, Not(HasSubstr("even count")));
  EXPECT_EQ(section("price-4"), "");
  // The legend: one marker of each kind, named in words.
  const std::string legend = page.substr(page.find("<ul class=\"legend\" id=\"price-legend\">"));
  EXPECT_THAT(legend.substr(0, legend.find("</ul>")),
              testing::AllOf(HasSubstr("<circle class=\"point bought\""), HasSubstr("Bought"),
                             HasSubstr("<path class=\"point sold\""), HasSubstr("Sold")));

  // No trade of one item for currency alone: the section says so.
  ReportBuilder swaps(Zone::kUtc, TradeFilter("", {}, {}));
  swaps.add(trades_test::ledgerCases()[2]);  // Kestrel for Lumen
  const std::string none = renderReportPage(swaps.finish());
  EXPECT_THAT(none, HasSubstr("<p id=\"prices-none\">"));
  EXPECT_THAT(none, Not(HasSubstr("class=\"point")));
}

}  // namespace
