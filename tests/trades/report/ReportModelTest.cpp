// The page in process: its figures from Trade values, its markup's data for the script, and the
// SHA-256 that admits its own style and script. No module, no host, no clock tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LedgerCases.h"
#include "ledger/ByteText.h"
#include "report/HtmlText.h"
#include "report/PageFigures.h"
#include "report/ReportModel.h"
#include "report/ReportPage.h"
#include "report/Sha256.h"

namespace {

using namespace barterquill::trades;
using testing::HasSubstr;
using testing::Not;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text between the first `start` and the next `end` after it ("" when there is none).
std::string between(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return "";
  const std::size_t begin = from + start.size();
  return text.substr(begin, text.find(end, begin) - begin);
}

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
    (page.compare(at + 11, 2, "1,") == 0 ? inTable : outside) += 1;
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

// A trade of currency alone, 13 x `received` from one partner, ending at `end`.
Trade tradeEndingAt(std::uint64_t end, std::int32_t received) {
  Trade t;
  t.localPlayer = "Steam|1|0";
  t.partner = "Epic|2|0";
  t.guid = "guid-" + std::to_string(end);
  t.endEpoch = end;
  t.received.currency = {13, received};
  return t;
}

ReportModel modelOfTrades(const std::vector<Trade>& trades) {
  ReportBuilder builder(Zone::kUtc, TradeFilter("", {}, {}));
  for (const Trade& t : trades) builder.add(t);
  return builder.finish();
}

// The model keeps each trade as data: its own items on each side, its currencies, and whether
// the filters show it, with one copy of a partner's name however many trades name them.
TEST(ReportModel, KeepsEveryTradeAsDataWithAPartnerOnce) {
  Trade sale = tradeEndingAt(1700000000, 5);
  sale.partner = "Steam|1001|0";
  sale.given.items = {Item{"Zephyr", "1-1"}, Item{"Onyx", "2-1"}};
  sale.received.items = {};
  sale.received.currency = Currency{13, 250};
  Trade swap = tradeEndingAt(1700000100, 6);
  swap.partner = "Epic|other|0";
  swap.given.items = {Item{"Voyager", "3-1"}};
  swap.given.currency = Currency{14, 5};
  swap.received.items = {Item{"Dragon", "4-1"}, Item{"", "5-1"}, Item{"Sky", "6-1"}};
  swap.received.currency = Currency{};
  Trade again = tradeEndingAt(1700000200, 7);
  again.partner = sale.partner;
  again.given.items = {};
  again.received.items = {Item{"Onyx", "2-1"}};

  ReportBuilder builder(Zone::kUtc, TradeFilter("steam", {}, {}));
  for (const Trade* t : {&sale, &swap, &again}) builder.add(*t);
  const ReportModel m = builder.finish();
  const ReportTrades& kept = m.trades;
  ASSERT_EQ(kept.size(), 3u);
  const auto texts = [](std::span<const ReportItem> items) {
    std::vector<std::string> out;
    for (const ReportItem& item : items) {
      out.emplace_back(std::string(item.label) + "/" + std::string(item.instanceId));
    }
    return out;
  };
  using V = std::vector<std::string>;
  const Trade* given[] = {&sale, &swap, &again};
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    const ReportTrade& t = kept.trades()[i];
    const Trade& from = *given[i];
    EXPECT_EQ(t.endEpoch, from.endEpoch);
    EXPECT_EQ(t.partner, from.partner);
    EXPECT_EQ(t.guid, from.guid);
    EXPECT_EQ(t.givenCurrency.id, from.given.currency.id);
    EXPECT_EQ(t.givenCurrency.amount, from.given.currency.amount);
    EXPECT_EQ(t.receivedCurrency.id, from.received.currency.id);
    EXPECT_EQ(t.receivedCurrency.amount, from.received.currency.amount);
    EXPECT_EQ(t.shown, i != 1);
  }
  EXPECT_EQ(texts(kept.given(kept.trades()[0])), (V{"Zephyr/1-1", "Onyx/2-1"}));
  EXPECT_EQ(texts(kept.received(kept.trades()[0])), V{});
  EXPECT_EQ(texts(kept.given(kept.trades()[1])), V{"Voyager/3-1"});
  EXPECT_EQ(texts(kept.received(kept.trades()[1])), (V{"Dragon/4-1", "/5-1", "Sky/6-1"}));
  EXPECT_EQ(texts(kept.given(kept.trades()[2])), V{});
  EXPECT_EQ(texts(kept.received(kept.trades()[2])), V{"Onyx/2-1"});
  EXPECT_EQ(kept.trades()[0].partner.data(), kept.trades()[2].partner.data());
}

// A page that cannot be written whole says so: the stream's failure is not lost in a buffer.
TEST(ReportModel, APageThatCannotBeWrittenWholeIsAFailure) {
  // Takes the first `room` bytes, then refuses.
  class Room : public std::streambuf {
   public:
    explicit Room(std::size_t room) : room_(room) {}
    std::size_t taken = 0;

   protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
      const auto take = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_ - taken));
      taken += static_cast<std::size_t>(take);
      return take;
    }
    int_type overflow(int_type) override { return traits_type::eof(); }

   private:
    std::size_t room_;
  };
  const ReportModel m = modelOf(TradeFilter("", {}, {}));
  const std::string whole = renderReportPage(m);
  for (const std::size_t room : {std::size_t{0}, std::size_t{100}, whole.size() - 1}) {
    SCOPED_TRACE(room);
    Room buffer(room);
    std::ostream out(&buffer);
    EXPECT_FALSE(writeReportPage(m, out));
  }
  Room enough(whole.size());
  std::ostream out(&enough);
  EXPECT_TRUE(writeReportPage(m, out));
  EXPECT_EQ(enough.taken, whole.size());
}

TEST(ReportModel, TheFirstDaysOf1970FallInTheWeekOfTheMondayBefore) {
  struct Case {
    std::uint64_t epoch;
    std::int64_t monday;  // days since 1970-01-01
  };
  const Case kCases[] = {
      {0, -3},              // Thursday 1970-01-01: the week of Monday 1969-12-29
      {100000, -3},         // Friday
      {259200, -3},         // Sunday 1970-01-04
      {345599, -3},         // its last second
      {345600, 4},          // Monday 1970-01-05
      {400000, 4},          //
      {1700000090, 19674},  // Tuesday 2023-11-14: the week of 2023-11-13
      {1699833600, 19674},  // that Monday's first second
      {1699833599, 19667},  // and the Sunday before
  };
  for (const Case& c : kCases) EXPECT_EQ(weekStartDay(c.epoch), c.monday) << c.epoch;

  // Beside a trade of 2023, the week of 1969-12-29 is the first, on the chart and in the
  // balance table, whose running total starts there.
  const ReportModel both = modelOfTrades({tradeEndingAt(100000, 5), tradeEndingAt(1700000090, 7)});
  // As text, before any page is written: a week that wrapped made the page run away.
  ASSERT_EQ(std::to_string(both.weeks.begin()->first), "-3");
  const std::string page = renderReportPage(both);
  EXPECT_EQ(between(page, "<desc id=\"weekly-svg-desc\">", "</desc>"),
            "2 trades in 2 weeks with trades, between the weeks of 1969-12-29 and 2023-11-13; "
            "the busiest week, of 1969-12-29, had 1 trade.");
  EXPECT_EQ(between(page, "<table id=\"weekly-data\">", "</table>"),
            "\n<thead><tr><th scope=\"col\">Week of</th><th scope=\"col\">Trades</th></tr>"
            "</thead>\n<tbody>\n<tr><td>1969-12-29</td><td>1</td></tr>\n"
            "<tr><td>2023-11-13</td><td>1</td></tr>\n</tbody>\n");
  EXPECT_EQ(between(page, "<table id=\"balance-data\">", "</table>"),
            "\n<thead><tr><th scope=\"col\">Week of</th><th scope=\"col\">Currency 13</th>"
            "</tr></thead>\n<tbody>\n<tr><td>1969-12-29</td><td>+5</td></tr>\n"
            "<tr><td>2023-11-13</td><td>+12</td></tr>\n</tbody>\n");

  // Alone, it is one bar of one week, and the page is written to its end.
  for (const std::uint64_t end : {std::uint64_t{0}, std::uint64_t{100000}, std::uint64_t{259200}}) {
    SCOPED_TRACE(end);
    const ReportModel alone = modelOfTrades({tradeEndingAt(end, 5)});
    ASSERT_EQ(std::to_string(alone.weeks.begin()->first), "-3");
    const std::string lone = renderReportPage(alone);
    EXPECT_EQ(count(lone, "<rect class=\"bar\""), 1u);
    EXPECT_EQ(count(lone, "<title>Week of 1969-12-29: 1 trade</title>"), 1u);
    EXPECT_EQ(lone.substr(lone.size() - 8), "</html>\n");
  }
}

// A week is named by its Monday however far from 1970 it is: the page's own day count must
// not drift from the calendar's.
TEST(ReportModel, AWeekIsNamedByItsMondayFarFrom1970) {
  struct Case {
    std::uint64_t epoch;
    const char* monday;
  };
  const Case kCases[] = {
      {1700000090, "2023-11-13"}, {10000000000, "2286-11-15"},  // Saturday 2286-11-20
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.epoch);
    const std::string page = renderReportPage(modelOfTrades({tradeEndingAt(c.epoch, 5)}));
    EXPECT_THAT(between(page, "<table id=\"weekly-data\">", "</table>"),
                HasSubstr(std::string("<tbody>\n<tr><td>") + c.monday + "</td><td>1</td></tr>\n"));
    EXPECT_EQ(count(page, std::string("<title>Week of ") + c.monday + ": 1 trade</title>"), 1u);
  }
}

// Within ten years the bars show every week, empty ones too; past that only the weeks with trades.
// The data table lists the weeks with trades either way.
TEST(ReportModel, TheWeeklyBarsShowEmptyWeeksOnlyWithinTenYears) {
  constexpr std::uint64_t kWeek = 7 * 86400;
  const std::string near = renderReportPage(
      modelOfTrades({tradeEndingAt(1700000090, 5), tradeEndingAt(1700000090 + 3 * kWeek, 7)}));
  EXPECT_EQ(count(near, "<title>Week of "), 4u);
  EXPECT_EQ(count(near, "<title>Week of 2023-11-20: 0 trades</title>"), 1u);
  const std::string far = renderReportPage(
      modelOfTrades({tradeEndingAt(1700000090, 5), tradeEndingAt(1700000090 + 600 * kWeek, 7)}));
  EXPECT_EQ(count(far, "<title>Week of "), 2u);
}

// Each currency's line and its legend swatch share a colour of their own, the first eight apart;
// a ninth starts the colours again.
TEST(ReportModel, EachCurrencysLineHasItsOwnColourInTheChartAndTheLegend) {
  std::vector<Trade> trades;
  for (std::int32_t i = 0; i < 9; ++i) {
    Trade t = tradeEndingAt(1700000000 + static_cast<std::uint64_t>(i) * 60, 5);
    t.received.currency = {20 + i, 5};
    trades.push_back(t);
  }
  const std::string page = renderReportPage(modelOfTrades(trades));
  for (std::int32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const std::string colour = "s" + std::to_string(i % 8);
    EXPECT_THAT(page, HasSubstr("<polyline class=\"line " + colour + "\" data-currency=\"" +
                                std::to_string(20 + i) + "\""));
    EXPECT_THAT(page, HasSubstr("<li><span class=\"swatch " + colour + "\"></span>Currency " +
                                std::to_string(20 + i) + ":"));
  }
}

TEST(ReportModel, TheBalanceLineRunsFromTheEarliestTradeWhateverTheFilesOrder) {
  // Files 10 s apart whose end times run backwards by 15 s, within check's minute: the later
  // file's trade ended first.
  const ReportModel m = modelOfTrades({tradeEndingAt(1700000100, 5), tradeEndingAt(1700000085, 7)});
  EXPECT_EQ(m.firstEpoch, 1700000085u);
  EXPECT_EQ(m.lastEpoch, 1700000100u);
  const std::string page = renderReportPage(m);
  EXPECT_EQ(between(page, "<p class=\"span\">", ";"),
            "From <time>2023-11-14T22:14:45Z</time> to <time>2023-11-14T22:15:00Z</time>");
  // x from the plot's left edge (64) at the earliest time to its right edge (788) at the latest;
  // y from 212 (0) up to 12 (+12). The line steps in time order: +7 first, then +5 more.
  EXPECT_EQ(between(page, "data-currency=\"13\" points=\"", "\""),
            "64,212 64,212 64,95.3 788,95.3 788,12 788,12");
  EXPECT_THAT(page, HasSubstr("Currency 13 ends at +12 (lowest 0, highest +12)."));
  // One time alone: the step at the left edge, then flat to the right.
  EXPECT_EQ(between(renderReportPage(modelOfTrades({tradeEndingAt(1700000100, 5)})),
                    "data-currency=\"13\" points=\"", "\""),
            "64,212 64,212 64,12 788,12");
}

std::string pointsText(const PriceChart& chart) {
  std::string out;
  for (const PricePoint& p : chart.points) {
    out += (out.empty() ? "" : " ") + std::string(p.bought ? "b" : "s") + std::to_string(p.amount);
  }
  return out;
}

// Whatever is drawn or grouped by time follows the end times, whatever the files' order; within a
// second the archive's order holds. The week's balance is what had happened by its end.
TEST(ReportModel, ChartsAndWeeksFollowTheEndTimesNotTheFilesOrder) {
  constexpr std::uint64_t kMonday = 1700438400;  // 2023-11-20T00:00:00Z
  const auto sale = [](std::uint64_t end, std::int32_t amount, std::uint64_t id) {
    return trades_test::trade("Alice", end, static_cast<std::uint32_t>(id),
                              {trades_test::item("Gem", id, 1)}, {}, {},
                              trades_test::credits(amount));
  };
  // In archive order: Monday +100, Sunday +50 (40 s earlier), two more in one second, Monday.
  const ReportModel m =
      modelOfTrades({sale(kMonday + 20, 100, 1), sale(kMonday - 20, 50, 2),
                     sale(kMonday + 60, 7, 3), sale(kMonday + 60, 9, 4), sale(kMonday + 30, 1, 5)});
  // Seconds from the Sunday sale's end, and the running balance.
  std::vector<std::string> balance;
  for (const BalancePoint& p : m.balances.at(trades_test::kCredits)) {
    balance.push_back(std::to_string(p.epoch - (kMonday - 20)) + " " + std::to_string(p.balance));
  }
  EXPECT_THAT(balance, testing::ElementsAre("0 50", "40 150", "50 151", "80 158", "80 167"));
  ASSERT_EQ(m.priceCharts.size(), 1u);
  EXPECT_EQ(pointsText(m.priceCharts[0]), "s50 s100 s1 s7 s9");
  EXPECT_EQ(m.priceCharts[0].summary.last, 9);
  const std::string page = renderReportPage(m);
  EXPECT_EQ(between(page, "<table id=\"balance-data\">", "</table>"),
            "\n<thead><tr><th scope=\"col\">Week of</th><th scope=\"col\">Currency 13</th>"
            "</tr></thead>\n<tbody>\n<tr><td>2023-11-13</td><td>+50</td></tr>\n"
            "<tr><td>2023-11-20</td><td>+167</td></tr>\n</tbody>\n");
  // The price chart's axis: the earliest sale at the left (72), the latest at the right (780).
  const std::string chart = between(page, "id=\"price-0-chart\"", "</svg>");
  std::vector<std::string> xs;
  for (auto at = chart.find(" d=\"M"); at != std::string::npos; at = chart.find(" d=\"M", at + 1)) {
    xs.push_back(chart.substr(at + 5, chart.find(' ', at + 5) - at - 5));
  }
  EXPECT_THAT(xs, testing::ElementsAre("72", "426", "514.5", "780", "780"));
  EXPECT_THAT(chart, HasSubstr(", last 9.</desc>"));
  // Its points lie on two days: the words name both, and each end of the axis has its date.
  const std::string section = between(page, "<section id=\"price-0\"", "</section>");
  EXPECT_EQ(count(section, "(0 bought, 5 sold) between 2023-11-19 and 2023-11-20;"), 2u) << section;
  EXPECT_THAT(section, HasSubstr("text-anchor=\"start\">2023-11-19</text>"));
  EXPECT_THAT(section, HasSubstr("text-anchor=\"end\">2023-11-20</text>"));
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

// Every amount the page shows is grouped by thousands with a narrow no-break space; counts, ids
// and the script's data keep plain digits. `_` below stands for U+202F.
TEST(ReportModel, AmountsOnThePageAreGroupedByThousands) {
  const auto g = [](std::string text) {
    for (std::size_t at = text.find('_'); at != std::string::npos; at = text.find('_', at))
      text.replace(at, 1, "\xE2\x80\xAF");
    return text;
  };
  ReportBuilder builder(Zone::kUtc, TradeFilter{});
  // Bought for 1500, sold for 2750; 10000 received for nothing; 1234 held at a cost.
  builder.add(trades_test::trade("Steam|1|0", trades_test::kT0, 1, {}, trades_test::credits(1500),
                                 {trades_test::item("Gem", 1, 1)}));
  builder.add(trades_test::trade("Steam|2|0", trades_test::kT0 + 100, 2,
                                 {trades_test::item("Gem", 1, 1)}, {}, {},
                                 trades_test::credits(2750)));
  builder.add(trades_test::trade("Steam|3|0", trades_test::kT0 + 200, 3, {}, {}, {},
                                 trades_test::credits(10000)));
  builder.add(trades_test::trade("Steam|1|0", trades_test::kT0 + 300, 4, {},
                                 trades_test::credits(1234), {trades_test::item("Orb", 2, 1)}));
  const std::string page = renderReportPage(builder.finish());
  const std::vector<std::pair<std::string, std::string>> kPlaces = {
      {"currency table", "<td>2_734</td><td>12_750</td><td>+10_016</td>"},
      {"reconciliation", "<td>+10_016</td><td>+1_250</td><td>1_234</td><td>+10_000</td>"},
      {"realized gain", "<td>+1_250</td><td>1</td>"},
      {"a flip's legs", "<td>13 x 1_500</td>"},
      {"a flip's gain", "<td>+1_250 (13)</td>"},
      {"a holding's cost", "<td>13 x 1_234</td>"},
      {"the cost held", "currency 13: 1_234 over 1 item"},
      {"a trade without a cost", "<td>13 x 10_000</td><td>a gift"},
      {"a partner's currency", "<td>13 x 2_734</td><td>-</td>"},
      {"the balance's scale", ">+11_250</text>"},
      {"the balance's words", "ends at +10_016 (lowest -1_500, highest +11_250)."},
      {"the balance's legend", "</span>Currency 13: +10_016</li>"},
      {"the weekly balance", "<td>+10_016</td></tr>"},
      {"a price chart's words",
       "lowest 1_500, median 1_500 (of an even count, the lower middle), highest 2_750, last "
       "2_750."},
      {"a price's title", "<title>Sold 2023-11-14T22:15:00Z, 2_750</title>"},
      {"a price chart's scale", ">2_750</text>"},
      {"a price's row", "<td>2_750</td></tr>"},
  };
  for (const auto& [where, text] : kPlaces) {
    EXPECT_NE(page.find(g(text)), std::string::npos) << where << ": " << text;
  }
  // The script's data keeps the numbers.
  EXPECT_THAT(page, HasSubstr(",[13,1500],null,"));
  EXPECT_THAT(page, HasSubstr(",null,[13,10000],"));
}

// The holdings table lists the first fifty, oldest first, and says when the archive holds more.
TEST(ReportModel, TheHoldingsTableShowsTheFirstFiftyAndSaysWhenThereAreMore) {
  for (const std::uint32_t held : {50u, 51u}) {
    SCOPED_TRACE(held);
    ReportBuilder builder(Zone::kUtc, TradeFilter{});
    for (std::uint32_t i = 0; i < held; ++i) {
      builder.add(trades_test::trade("Steam|1|0", trades_test::kNov1 + i * 60, i + 1, {},
                                     trades_test::credits(10),
                                     {trades_test::item("Held " + std::to_string(i), i, 1)}));
    }
    const std::string page = renderReportPage(builder.finish());
    const std::size_t start = page.find("<table id=\"holdings-table\">");
    ASSERT_NE(start, std::string::npos);
    const std::string table = page.substr(start, page.find("</table>", start) - start);
    std::size_t rows = 0;
    for (auto at = table.find("<tr><td>"); at != std::string::npos;
         at = table.find("<tr><td>", at + 1)) {
      ++rows;
    }
    EXPECT_EQ(rows, 50u);
    EXPECT_THAT(table, HasSubstr(">Held 0<"));
    EXPECT_THAT(table, HasSubstr(">Held 49<"));
    EXPECT_THAT(table, Not(HasSubstr(">Held 50<")));
    EXPECT_EQ(page.find("the first 50 here") != std::string::npos, held > 50);
    EXPECT_THAT(page, HasSubstr("<p>" + std::to_string(held) +
                                " items received and not given since, oldest first"));
  }
}

// The header names five local players by name, then "...": five of the first six it meets, so
// a player met after them is not named even where the name sorts first.
TEST(ReportModel, TheHeaderNamesFiveOfTheFirstSixLocalPlayers) {
  std::vector<Trade> trades;
  for (const char* player : {"Steam|2|0", "Steam|3|0", "Steam|4|0", "Steam|5|0", "Steam|6|0",
                             "Steam|7|0", "Steam|1|0"}) {
    trades.push_back(tradeEndingAt(1700000000 + trades.size() * 60, 5));
    trades.back().localPlayer = player;
  }
  const std::string page = renderReportPage(modelOfTrades(trades));
  EXPECT_EQ(between(page, "</time>; player ", "</p>"),
            "Steam|2|0, Steam|3|0, Steam|4|0, Steam|5|0, Steam|6|0, ...");
  trades.resize(5);
  EXPECT_EQ(between(renderReportPage(modelOfTrades(trades)), "</time>; player ", "</p>"),
            "Steam|2|0, Steam|3|0, Steam|4|0, Steam|5|0, Steam|6|0");
}

// Labels reach the page's data as JSON inside a script element: line and paragraph separators
// are escaped wherever they stand in a label, its first bytes included.
TEST(ReportModel, TheScriptsDataEscapesLineAndParagraphSeparatorsAnywhereInALabel) {
  struct Case {
    std::string label;
    std::string data;
  };
  const Case kCases[] = {
      {"\u2028", "[\"\\u2028\","},
      {"\u2029x", "[\"\\u2029x\","},
      {"x\u2028", "[\"x\\u2028\","},
      {"xy\u2029", "[\"xy\\u2029\","},
      {"x\u2029y\u2028", "[\"x\\u2029y\\u2028\","},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.data);
    Trade t = tradeEndingAt(1700000000, 5);
    t.given.items = {Item{c.label, "1-1"}};
    const std::string page = renderReportPage(modelOfTrades({t}));
    EXPECT_THAT(page, HasSubstr(c.data + "\"1-1\"]"));
  }
}

// Coordinates in the same digits everywhere: tenths rounded half away from zero, no "-0", no
// trailing ".0".
TEST(ReportModel, ACoordinateIsWrittenToTheTenth) {
  const std::pair<double, const char*> kCases[] = {
      {0, "0"},   {0.04, "0"},     {-0.04, "0"},        {-0.05, "-0.1"}, {12.5, "12.5"},
      {-3, "-3"}, {799.96, "800"}, {1234.56, "1234.6"}, {240.04, "240"}, {-12.25, "-12.3"},
  };
  for (const auto& [value, text] : kCases) {
    EXPECT_EQ(decimalTenths(value), text) << value;
    std::string appended = "x=";
    appendDecimalTenths(appended, value);
    EXPECT_EQ(appended, std::string("x=") + text) << value;
  }
}

// The page's data writes each text in one pass where it can; what it writes is the terminal's
// text escaped for the script, byte for byte, whichever way a text takes.
TEST(ReportModel, TheDataInOnePassIsTheTerminalsTextEscapedForTheScript) {
  const std::string kTexts[] = {
      "",
      "Dueling Dragons",
      "say \"hi\"",
      "back\\slash\\",
      "</script><!--&",
      "\xC3\xA9t\xC3\xA9",              // é: two bytes
      "\xE2\x82\xAC \xF0\x9F\x90\x89",  // three and four bytes
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): a hex escape ends before "b"
      "a\xE2\x80\xA8"
      "b",                           // line separator
      "\xE2\x80\xA9",                // paragraph separator, alone
      "\xE2\x80\xA7 \xE2\x80\xAA",   // its neighbours pass
      "nel \xC2\x85 nbsp \xC2\xA0",  // a C1 control, then the first that is not
      "bad \xFF end",
      "cut \xE2\x82",
      "tab\tnew\nline",
      std::string("nul\0mid", 7),
      "del \x7F",
      "\xEE\xBE\x80 shield",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(displayText(text));
    // In a buffer of its own size, with no terminating byte to stop a read past its end.
    const std::vector<char> exact(text.begin(), text.end());
    std::string onePass = "[";
    appendScriptJsonText(onePass, std::string_view(exact.data(), exact.size()));
    EXPECT_EQ(onePass, "[" + scriptJsonString(displayText(text)));
  }
}

// An item's link opens its journey by the id as encodeURIComponent writes it, each byte outside
// the letters, digits and -_.!~*'() as % and two hex digits.
TEST(ReportModel, AnItemsJourneyLinkPercentEncodesItsId) {
  Trade t = tradeEndingAt(1700000000, 5);
  t.received.items = {Item{"Odd", "7 7/#?\xC3\xA9-(ok)"}};
  const std::string page = renderReportPage(modelOfTrades({t}));
  EXPECT_EQ(between(page, "<span class=\"item\">Odd<a href=\"", "\""),
            "#item=7%207%2F%23%3F%C3%A9-(ok)");
}

}  // namespace

// --- The page's picks and totals, held without reading the page ----------------------------

TEST(PageFigures, TopPartnersAreThoseWithMostTradesAndEqualOnesKeepTheirOrderByName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::uint64_t>> trades;  // partner, trades
    std::size_t count;
    std::vector<std::string> ranked;
  };
  const std::vector<Case> kCases = {
      {"none", {}, 10, {}},
      {"most first", {{"Ann", 1}, {"Bob", 3}, {"Cid", 2}}, 10, {"Bob", "Cid", "Ann"}},
      {"equal counts by name", {{"Cid", 2}, {"Ann", 2}, {"Bob", 5}}, 10, {"Bob", "Ann", "Cid"}},
      {"cut to the count", {{"Ann", 1}, {"Bob", 3}, {"Cid", 2}, {"Dan", 4}}, 2, {"Dan", "Bob"}},
      {"a cut between equals keeps the first by name", {{"Bob", 2}, {"Ann", 2}}, 1, {"Ann"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, PartnerTotals> partners;
    for (const auto& [name, count] : c.trades) partners[name].trades = count;
    std::vector<std::string> names;
    for (const RankedPartner& p : topPartners(partners, c.count)) {
      EXPECT_EQ(p.totals, &partners.at(*p.name));
      names.push_back(*p.name);
    }
    EXPECT_EQ(names, c.ranked);
  }
}

TEST(PageFigures, TheBestFlipsAreTheHighestGainsAndTheWorstTheLowestLosses) {
  // A flip by its instance id and its gain; nullopt: cost and proceeds in two currencies.
  struct Flip {
    const char* id;
    std::optional<std::int64_t> gain;
  };
  struct Case {
    const char* what;
    std::vector<Flip> flips;
    std::size_t rows;
    std::size_t priced;
    std::vector<std::string> best;
    std::vector<std::string> worst;
  };
  const std::vector<Case> kCases = {
      {"none", {}, 5, 0, {}, {}},
      {"gains and losses apart",
       {{"a", 5}, {"b", -3}, {"c", 9}, {"d", -7}},
       5,
       4,
       {"c", "a"},
       {"d", "b"}},
      {"no gain of 0 on either side", {{"a", 0}, {"b", 2}}, 5, 2, {"b"}, {}},
      {"unpriced flips counted out", {{"a", std::nullopt}, {"b", -1}}, 5, 1, {}, {"b"}},
      {"at most the rows",
       {{"a", 1}, {"b", 2}, {"c", 3}, {"d", -1}, {"e", -2}, {"f", -3}},
       2,
       6,
       {"c", "b"},
       {"f", "e"}},
      {"equal gains in the order given",
       {{"a", 4}, {"b", 4}, {"c", -4}, {"d", -4}},
       5,
       4,
       {"a", "b"},
       {"d", "c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<ProfitRow> rows;
    for (const Flip& f : c.flips) {
      const std::int64_t gain = f.gain.value_or(0);
      rows.push_back(ProfitRow{f.id, "Label", Leg{1, "Ann", Priced{100, 13}},
                               Leg{2, "Bob", Priced{100 + gain, f.gain ? 13 : 14}}, "guid"});
      ASSERT_EQ(rows.back().gain(), f.gain);
    }
    const FlipPicks picks = pickFlips(rows, c.rows);
    const auto ids = [](const std::vector<const ProfitRow*>& picked) {
      std::vector<std::string> out;
      for (const ProfitRow* row : picked) out.push_back(row->instanceId);
      return out;
    };
    EXPECT_EQ(picks.priced, c.priced);
    EXPECT_EQ(ids(picks.best), c.best);
    EXPECT_EQ(ids(picks.worst), c.worst);
  }
}

TEST(PageFigures, WeeklyBarsFillTheEmptyWeeksWithinTheSpanAndNameTheFirstBusiest) {
  struct Case {
    const char* what;
    std::map<std::int64_t, std::uint64_t> weeks;  // Monday as days since 1970 -> trades
    std::uint64_t maxSpan;
    std::vector<std::pair<std::int64_t, std::uint64_t>> bars;
    std::uint64_t busiest;
    std::int64_t busiestWeek;
  };
  const std::vector<Case> kCases = {
      {"one week", {{4, 3}}, 520, {{4, 3}}, 3, 4},
      {"an empty week between", {{4, 1}, {18, 2}}, 520, {{4, 1}, {11, 0}, {18, 2}}, 2, 18},
      {"the first of two busiest",
       {{-3, 2}, {4, 1}, {11, 2}},
       520,
       {{-3, 2}, {4, 1}, {11, 2}},
       2,
       -3},
      {"within the span exactly", {{4, 1}, {18, 1}}, 3, {{4, 1}, {11, 0}, {18, 1}}, 1, 4},
      {"past the span only weeks with trades", {{4, 1}, {25, 5}}, 3, {{4, 1}, {25, 5}}, 5, 25},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const WeeklyBars weekly = weeklyBars(c.weeks, c.maxSpan);
    std::vector<std::pair<std::int64_t, std::uint64_t>> bars;
    for (const WeekBar& bar : weekly.bars) bars.emplace_back(bar.week, bar.trades);
    EXPECT_EQ(bars, c.bars);
    EXPECT_EQ(weekly.first, c.weeks.begin()->first);
    EXPECT_EQ(weekly.last, c.weeks.rbegin()->first);
    EXPECT_EQ(weekly.busiest, c.busiest);
    EXPECT_EQ(weekly.busiestWeek, c.busiestWeek);
  }
}

TEST(PageFigures, TheCostHeldIsTotalledPerCurrencyOverEveryHeldItem) {
  struct Case {
    const char* what;
    std::vector<Priced> costs;
    std::map<std::optional<std::int32_t>, std::pair<std::int64_t, std::uint64_t>> totals;
  };
  const std::vector<Case> kCases = {
      {"none", {}, {}},
      {"one currency", {Priced{30, 13}, Priced{12, 13}}, {{13, {42, 2}}}},
      {"two currencies apart",
       {Priced{30, 13}, Priced{5, 7}, Priced{1, 13}},
       {{7, {5, 1}}, {13, {31, 2}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<Holding> holdings;
    for (const Priced& cost : c.costs) holdings.push_back({"1-2", "Label", Leg{1, "Ann", cost}});
    std::map<std::optional<std::int32_t>, std::pair<std::int64_t, std::uint64_t>> totals;
    const HeldTally tally = heldTotals(holdings);
    for (const auto& [currency, t] : tally.totals()) {
      totals[currency] = {t.cost, t.items};
    }
    EXPECT_EQ(totals, c.totals);
  }
}
