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

}  // namespace
