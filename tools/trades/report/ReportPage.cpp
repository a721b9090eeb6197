#include "report/ReportPage.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "reading/ByteText.h"
#include "reading/Tally.h"
#include "report/HtmlText.h"
#include "report/ReportAssets.h"
#include "report/Sha256.h"
#include "report/TimeOrder.h"

namespace barterquill::trades {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;
// Past ten years of weeks the bars show only the weeks that had trades; a corrupt end time far
// in the future must not make millions of empty bars.
constexpr std::uint64_t kMaxEmptyWeekSpan = 520;
constexpr std::size_t kTopPartners = 10;
constexpr std::size_t kSeriesColours = 8;  // .s0 .. .s7 in the style sheet

// Chart geometry, in SVG user units: the drawing scales to the page's width.
constexpr double kWidth = 800;
constexpr double kHeight = 240;
constexpr double kLeft = 64;
constexpr double kRight = 12;
constexpr double kTop = 12;
constexpr double kBottom = 28;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;

// A day as "YYYY-MM-DD". The week of the first four days of 1970 starts on 1969-12-29, before
// any time a trade file holds, so that date is worked out here rather than by formatTime.
std::string dayText(std::int64_t day) {
  if (day >= 0) {
    const std::string time =
        formatTime(static_cast<std::uint64_t>(day) * kSecondsPerDay, Zone::kUtc);
    return time.size() >= 10 && time[0] != '@' ? time.substr(0, 10) : time;
  }
  using namespace std::chrono;
  const year_month_day date{sys_days{days{day}}};
  std::string text = std::to_string(static_cast<int>(date.year()));
  for (const unsigned part :
       {static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())}) {
    text += '-';
    text += static_cast<char>('0' + part / 10);
    text += static_cast<char>('0' + part % 10);
  }
  return text;
}

// An amount as the page writes it: grouped by thousands (see Digits).
std::string amount(std::int64_t value) { return amountDigits(value, Digits::kGrouped); }

std::string signedText(std::int64_t value) {
  return value > 0 ? "+" + amount(value) : amount(value);
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The box a wide table scrolls in, sideways in a narrow window. A keyboard reaches it, to scroll
// it, and assistive technology names it "Table: `name`", apart from the section around it;
// `name` is display-safe and unique on the page.
std::string scrollBox(const std::string& name) {
  return "<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"Table: " +
         htmlEscape(name) + "\">";
}

// The fragment that opens an item's journey: `#item=` and the id as the page's script shows it,
// percent-encoded as encodeURIComponent does, so the script's decoding finds it.
std::string journeyHref(std::string_view instanceId) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#item=";
  for (const char c : displayText(instanceId)) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// A leg as the page's tables show it: "13 x 34 (carried, split)", or why it has no figure.
std::string legText(const LegPrice& price) { return legCellText(price, Digits::kGrouped); }

constexpr std::size_t kFlipRows = 5;
constexpr std::size_t kHoldingRows = 50;
constexpr std::size_t kNoCostRows = 50;

// The markup: HTML with inline SVG charts, over figures the model already holds.
class Page {
 public:
  explicit Page(const ReportModel& model) : m_(model) {}

  std::string render() {
    const std::string style(reportStyle());
    const std::string script(reportScript());
    // The trades' data is most of the page: room for it at once, not by doubling.
    out_.reserve(m_.tradeData.size() + style.size() + script.size() + (1 << 20));
    out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out_ += "<meta name=\"color-scheme\" content=\"light dark\">\n";
    // Nothing may be fetched, and only our own style and script (by hash) may apply or run.
    out_ +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
        "'sha256-" +
        sha256Base64(style) + "'; script-src 'sha256-" + sha256Base64(script) + "'\">\n";
    out_ += "<title>" + htmlEscape(title()) + "</title>\n";
    out_ += "<style>" + style + "</style>\n</head>\n<body>\n";
    header();
    out_ += "<main>\n";
    if (m_.shownTrades > 0) {
      weeklyChart();
      balanceChart();
      partnersTable();
      pricesSection();
    }
    flipsSection();
    holdingsSection();
    journeySection();
    tradesSection();
    out_ += "</main>\n";
    data();
    out_ += "<script>" + script + "</script>\n</body>\n</html>\n";
    return std::move(out_);
  }

 private:
  std::string title() const {
    if (m_.shownTrades == 0) return "Barterquill trades: none";
    const std::string first = formatTime(m_.firstEpoch, m_.zone).substr(0, 10);
    const std::string last = formatTime(m_.lastEpoch, m_.zone).substr(0, 10);
    return "Barterquill trades, " + first + (first == last ? "" : " to " + last);
  }

  void header() {
    out_ += "<header>\n<h1>" + htmlEscape(title()) + "</h1>\n";
    if (m_.shownTrades > 0) {
      out_ += "<p class=\"span\">From <time>" + htmlEscape(formatTime(m_.firstEpoch, m_.zone)) +
              "</time> to <time>" + htmlEscape(formatTime(m_.lastEpoch, m_.zone)) + "</time>";
      std::string players;
      std::size_t shown = 0;
      for (const std::string& player : m_.localPlayers) {
        if (shown++ == 5) break;
        players += (players.empty() ? "" : ", ") + htmlText(player);
      }
      if (m_.localPlayers.size() > 5) players += ", ...";
      out_ += "; player " + players + "</p>\n";
    }
    out_ += "<dl class=\"totals\">\n";
    const auto total = [&](std::string_view id, std::string_view name, std::uint64_t value) {
      out_ += "<div><dt>" + std::string(name) + "</dt><dd id=\"" + std::string(id) + "\">" +
              std::to_string(value) + "</dd></div>\n";
    };
    total("total-trades", "Trades", m_.shownTrades);
    total("total-given", "Items given", m_.itemsGiven);
    total("total-received", "Items received", m_.itemsReceived);
    out_ += "</dl>\n";
    if (!m_.currencies.empty()) {
      out_ += scrollBox("Currency by id") +
              "<table id=\"currency-totals\">\n<caption>Currency by "
              "id</caption>\n"
              "<thead><tr><th scope=\"col\">Currency id</th><th scope=\"col\">Given</th>"
              "<th scope=\"col\">Received</th><th scope=\"col\">Net</th></tr></thead>\n<tbody>\n";
      for (const auto& [id, totals] : m_.currencies) {
        out_ += "<tr><th scope=\"row\">" + std::to_string(id) + "</th><td>" + amount(totals.given) +
                "</td><td>" + amount(totals.received) + "</td><td>" +
                signedText(totals.received - totals.given) + "</td></tr>\n";
      }
      out_ += "</tbody>\n</table></div>\n";
      reconciliation();
    }
    realizedGain();
    if (m_.skippedFiles > 0) {
      out_ += "<p class=\"warning\" id=\"skipped\">" +
              plural(m_.skippedFiles, "damaged trade file was", "damaged trade files were") +
              " skipped and are not counted here; <code>barterquill-trades check</code> names "
              "them.</p>\n";
    }
    if (m_.shownTrades == 0) out_ += "<p id=\"no-trades\">The archive holds no trades.</p>\n";
    out_ += "</header>\n";
  }

  // An SVG chart's frame: a title and description for assistive technology, then the axes.
  void chartOpen(std::string_view id, std::string_view name, const std::string& description) {
    out_ += "<figure>\n<svg class=\"chart\" id=\"" + std::string(id) + "-chart\" viewBox=\"0 0 " +
            decimalTenths(kWidth) + " " + decimalTenths(kHeight) +
            "\" role=\"img\" aria-labelledby=\"" + std::string(id) + "-svg-title " +
            std::string(id) + "-svg-desc\">\n";
    out_ += "<title id=\"" + std::string(id) + "-svg-title\">" + std::string(name) + "</title>\n";
    out_ +=
        "<desc id=\"" + std::string(id) + "-svg-desc\">" + htmlEscape(description) + "</desc>\n";
    out_ += "<line class=\"axis\" x1=\"" + decimalTenths(kLeft) + "\" y1=\"" +
            decimalTenths(kTop + kPlotHeight) + "\" x2=\"" + decimalTenths(kLeft + kPlotWidth) +
            "\" y2=\"" + decimalTenths(kTop + kPlotHeight) + "\"/>\n";
    out_ += "<line class=\"axis\" x1=\"" + decimalTenths(kLeft) + "\" y1=\"" + decimalTenths(kTop) +
            "\" x2=\"" + decimalTenths(kLeft) + "\" y2=\"" + decimalTenths(kTop + kPlotHeight) +
            "\"/>\n";
  }

  void label(double x, double y, std::string_view anchor, const std::string& text) {
    out_ += "<text x=\"" + decimalTenths(x) + "\" y=\"" + decimalTenths(y) + "\" text-anchor=\"" +
            std::string(anchor) + "\">" + htmlEscape(text) + "</text>\n";
  }

  void chartClose(const std::string& caption) {
    out_ += "</svg>\n<figcaption>" + htmlEscape(caption) + "</figcaption>\n</figure>\n";
  }

  void weeklyChart() {
    // Mondays as signed days (the first is 1969-12-29 at the earliest), in order: `last` is
    // not before `first`.
    const std::int64_t first = m_.weeks.begin()->first;
    const std::int64_t last = m_.weeks.rbegin()->first;
    const auto span = static_cast<std::uint64_t>((last - first) / 7) + 1;
    std::vector<std::pair<std::int64_t, std::uint64_t>> bars;  // week start day, trades
    if (span <= kMaxEmptyWeekSpan) {
      // Counted rather than stepped until `last`, so that no pair of days can keep it going.
      for (std::uint64_t i = 0; i < span; ++i) {
        const std::int64_t week = first + static_cast<std::int64_t>(i) * 7;
        const auto it = m_.weeks.find(week);
        bars.emplace_back(week, it == m_.weeks.end() ? 0 : it->second);
      }
    } else {
      bars.assign(m_.weeks.begin(), m_.weeks.end());
    }
    std::uint64_t busiest = 0;
    std::int64_t busiestWeek = first;
    for (const auto& [week, count] : bars) {
      if (count > busiest) {
        busiest = count;
        busiestWeek = week;
      }
    }
    const std::string description =
        plural(m_.shownTrades, "trade", "trades") + " in " +
        plural(m_.weeks.size(), "week", "weeks") + " with trades, between the weeks of " +
        dayText(first) + " and " + dayText(last) + "; the busiest week, of " +
        dayText(busiestWeek) + ", had " + plural(busiest, "trade", "trades") + ".";
    out_ +=
        "<section id=\"weekly\" aria-labelledby=\"weekly-title\">\n<h2 id=\"weekly-title\">"
        "Trades per week</h2>\n";
    chartOpen("weekly", "Trades per week", description);
    const double slot = kPlotWidth / static_cast<double>(bars.size());
    const double gap = slot > 4 ? slot * 0.2 : 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const auto [week, count] = bars[i];
      const double height = kPlotHeight * static_cast<double>(count) / static_cast<double>(busiest);
      out_ += "<rect class=\"bar\" x=\"" +
              decimalTenths(kLeft + slot * static_cast<double>(i) + gap / 2) + "\" y=\"" +
              decimalTenths(kTop + kPlotHeight - height) + "\" width=\"" +
              decimalTenths(std::max(slot - gap, 0.1)) + "\" height=\"" + decimalTenths(height) +
              "\"><title>Week of " + dayText(week) + ": " + plural(count, "trade", "trades") +
              "</title></rect>\n";
    }
    label(kLeft - 6, kTop + 10, "end", std::to_string(busiest));
    label(kLeft - 6, kTop + kPlotHeight, "end", "0");
    label(kLeft, kHeight - 8, "start", dayText(first));
    if (last != first) label(kLeft + kPlotWidth, kHeight - 8, "end", dayText(last));
    chartClose("Trades per week (weeks start on Monday, UTC). " + description);

    out_ += "<details><summary>Data table: trades per week</summary>\n" +
            scrollBox("Trades per week") +
            "<table id=\"weekly-data\">\n<thead><tr><th scope=\"col\">Week of</th>"
            "<th scope=\"col\">Trades</th></tr></thead>\n<tbody>\n";
    for (const auto& [week, count] : m_.weeks) {
      out_ += "<tr><td>" + dayText(week) + "</td><td>" + std::to_string(count) + "</td></tr>\n";
    }
    out_ += "</tbody>\n</table></div></details>\n</section>\n";
  }

  void balanceChart() {
    out_ +=
        "<section id=\"balance\" aria-labelledby=\"balance-title\">\n<h2 id=\"balance-title\">"
        "Net currency balance</h2>\n";
    if (m_.balances.empty()) {
      out_ += "<p>No currency changed hands.</p>\n</section>\n";
      return;
    }
    std::int64_t low = 0, high = 0;
    std::string description = "Running total of currency received minus given, by currency id.";
    for (const auto& [id, series] : m_.balances) {
      std::int64_t seriesLow = 0, seriesHigh = 0;
      for (const BalancePoint& point : series) {
        seriesLow = std::min(seriesLow, point.balance);
        seriesHigh = std::max(seriesHigh, point.balance);
      }
      low = std::min(low, seriesLow);
      high = std::max(high, seriesHigh);
      description += " Currency " + std::to_string(id) + " ends at " +
                     signedText(series.back().balance) + " (lowest " + signedText(seriesLow) +
                     ", highest " + signedText(seriesHigh) + ").";
    }
    if (low == high) high = low + 1;
    // Across the span of every shown trade, those that moved no currency too.
    const TimeAxis axis(m_.firstEpoch, m_.lastEpoch);
    const auto x = [&](std::uint64_t epoch) { return axis.place(epoch, kLeft, kPlotWidth); };
    const auto y = [&](std::int64_t value) {
      return kTop +
             kPlotHeight * static_cast<double>(high - value) / static_cast<double>(high - low);
    };

    chartOpen("balance", "Net currency balance over time", description);
    out_ += "<line class=\"zero\" x1=\"" + decimalTenths(kLeft) + "\" y1=\"" + decimalTenths(y(0)) +
            "\" x2=\"" + decimalTenths(kLeft + kPlotWidth) + "\" y2=\"" + decimalTenths(y(0)) +
            "\"/>\n";
    std::size_t colour = 0;
    for (const auto& [id, series] : m_.balances) {
      // A step line: the balance holds until the next trade that moves this currency.
      // Two points per trade: written in place, not as a string each.
      std::string points;
      const auto point = [&points](double px, double py) {
        if (!points.empty()) points += ' ';
        appendDecimalTenths(points, px);
        points += ',';
        appendDecimalTenths(points, py);
      };
      point(kLeft, y(0));
      std::int64_t previous = 0;
      for (const BalancePoint& at : series) {
        const double px = x(at.epoch);
        point(px, y(previous));
        point(px, y(at.balance));
        previous = at.balance;
      }
      point(kLeft + kPlotWidth, y(previous));
      out_ += "<polyline class=\"line s" + std::to_string(colour++ % kSeriesColours) +
              "\" data-currency=\"" + std::to_string(id) + "\" points=\"" + points +
              "\"><title>Currency " + std::to_string(id) + "</title></polyline>\n";
    }
    label(kLeft - 6, kTop + 10, "end", signedText(high));
    label(kLeft - 6, kTop + kPlotHeight, "end", signedText(low));
    label(kLeft, kHeight - 8, "start", formatTime(axis.first(), m_.zone).substr(0, 10));
    label(kLeft + kPlotWidth, kHeight - 8, "end", formatTime(axis.last(), m_.zone).substr(0, 10));
    chartClose(description);

    out_ += "<ul class=\"legend\">\n";
    colour = 0;
    for (const auto& [id, series] : m_.balances) {
      out_ += "<li><span class=\"swatch s" + std::to_string(colour++ % kSeriesColours) +
              "\"></span>Currency " + std::to_string(id) + ": " +
              signedText(series.back().balance) + "</li>\n";
    }
    out_ += "</ul>\n";

    // Behind the chart: each currency's balance at the end of every week that moved any. The
    // series are in time order, so a week's last point is what had happened by its end.
    out_ += "<details><summary>Data table: balance at the end of each week</summary>\n" +
            scrollBox("Balance at the end of each week") +
            "<table id=\"balance-data\">\n<thead><tr><th scope=\"col\">"
            "Week of</th>";
    for (const auto& entry : m_.balances) {
      out_ += "<th scope=\"col\">Currency " + std::to_string(entry.first) + "</th>";
    }
    out_ += "</tr></thead>\n<tbody>\n";
    std::map<std::int64_t, std::map<std::int32_t, std::int64_t>> weekEnds;
    for (const auto& [id, series] : m_.balances) {
      for (const BalancePoint& point : series)
        weekEnds[weekStartDay(point.epoch)][id] = point.balance;
    }
    std::map<std::int32_t, std::int64_t> running;
    for (const auto& [week, changes] : weekEnds) {
      for (const auto& [id, balance] : changes) running[id] = balance;
      out_ += "<tr><td>" + dayText(week) + "</td>";
      for (const auto& entry : m_.balances) {
        const auto it = running.find(entry.first);
        out_ +=
            "<td>" + (it == running.end() ? std::string("0") : signedText(it->second)) + "</td>";
      }
      out_ += "</tr>\n";
    }
    out_ += "</tbody>\n</table></div></details>\n</section>\n";
  }

  void partnersTable() {
    std::vector<std::pair<const std::string*, const PartnerTotals*>> ranked;
    for (const auto& [name, totals] : m_.partners) ranked.emplace_back(&name, &totals);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.second->trades > b.second->trades;
    });
    if (ranked.size() > kTopPartners) ranked.resize(kTopPartners);
    out_ +=
        "<section id=\"partners\" aria-labelledby=\"partners-title\">\n<h2 id=\"partners-title\">"
        "Top partners</h2>\n<p>" +
        std::string(m_.partners.size() > kTopPartners
                        ? "The " + std::to_string(kTopPartners) + " of " +
                              std::to_string(m_.partners.size()) + " partners"
                        : "All " + plural(m_.partners.size(), "partner", "partners")) +
        " by number of trades.</p>\n" + scrollBox("Top partners") +
        "<table id=\"partners-table\">\n"
        "<thead><tr><th scope=\"col\">Partner</th><th scope=\"col\">Trades</th>"
        "<th scope=\"col\">Items given</th><th scope=\"col\">Items received</th>"
        "<th scope=\"col\">Currency given</th><th scope=\"col\">Currency received</th></tr>"
        "</thead>\n<tbody>\n";
    for (const auto& [name, totals] : ranked) {
      out_ += "<tr><th scope=\"row\" class=\"text\">" + htmlText(*name) + "</th><td>" +
              std::to_string(totals->trades) + "</td><td>" + std::to_string(totals->itemsGiven) +
              "</td><td>" + std::to_string(totals->itemsReceived) + "</td><td>" +
              currencyTotals(totals->currencyGiven, Digits::kGrouped) + "</td><td>" +
              currencyTotals(totals->currencyReceived, Digits::kGrouped) + "</td></tr>\n";
    }
    out_ += "</tbody>\n</table></div>\n</section>\n";
  }

  // The player's own prices of the labels traded most that way: one chart per label and
  // currency, bought and sold told apart by shape as well as colour, and a data table each.
  void pricesSection() {
    out_ +=
        "<section id=\"prices\" aria-labelledby=\"prices-title\">\n<h2 id=\"prices-title\">"
        "Own prices</h2>\n";
    if (m_.priceCharts.empty()) {
      out_ +=
          "<p id=\"prices-none\">No trade moved one item for currency alone, so there is no "
          "price of your own to show; a swap or a bundle sets none.</p>\n</section>\n";
      return;
    }
    out_ +=
        "<p>What you paid for one item (bought) and were paid for it (sold), in trades of "
        "that one item for currency alone: " +
        std::string(m_.priceSeries > m_.priceCharts.size()
                        ? "the " + std::to_string(m_.priceCharts.size()) + " of " +
                              std::to_string(m_.priceSeries) +
                              " labels (per currency) with the most such trades"
                        : "every label, per currency") +
        ". A swap or a bundle sets no price. <code>barterquill-trades prices</code> lists "
        "them all.</p>\n";
    out_ +=
        "<ul class=\"legend\" id=\"price-legend\">\n<li><svg class=\"key\" viewBox=\"0 0 14 "
        "14\" aria-hidden=\"true\">" +
        marker(true, 7, 7) +
        "</svg>Bought: a circle</li>\n<li><svg class=\"key\" viewBox=\"0 0 14 14\" "
        "aria-hidden=\"true\">" +
        marker(false, 7, 7) + "</svg>Sold: a triangle</li>\n</ul>\n";
    for (std::size_t i = 0; i < m_.priceCharts.size(); ++i) priceChart(i, m_.priceCharts[i]);
    out_ += "</section>\n";
  }

  // A bought point is a circle, a sold one a triangle, centred on (x, y), holding `inner`.
  static std::string marker(bool bought, double x, double y, const std::string& inner = {}) {
    const std::string element = bought ? "circle" : "path";
    std::string out = "<" + element + " class=\"point " + (bought ? "bought" : "sold") + "\" ";
    if (bought) {
      out += "cx=\"" + decimalTenths(x) + "\" cy=\"" + decimalTenths(y) + "\" r=\"5\"";
    } else {
      out += "d=\"M" + decimalTenths(x) + " " + decimalTenths(y - 6) + "L" + decimalTenths(x + 6) +
             " " + decimalTenths(y + 5) + "L" + decimalTenths(x - 6) + " " + decimalTenths(y + 5) +
             "Z\"";
    }
    return out + (inner.empty() ? "/>" : ">" + inner + "</" + element + ">");
  }

  void priceChart(std::size_t index, const PriceChart& chart) {
    const PriceSummary& s = chart.summary;
    const std::string id = "price-" + std::to_string(index);
    const std::string shownLabel = s.label.empty() ? "(no label)" : displayText(s.label);
    const std::string currency = "currency " + std::to_string(s.currencyId);
    std::uint64_t bought = 0;
    for (const PricePoint& point : chart.points) bought += point.bought ? 1 : 0;
    const TimeAxis axis = TimeAxis::of(chart.points);
    const std::string firstDay = formatTime(axis.first(), m_.zone).substr(0, 10);
    const std::string lastDay = formatTime(axis.last(), m_.zone).substr(0, 10);
    const std::string description =
        shownLabel + " in " + currency + ": " + plural(s.count, "own price", "own prices") + " (" +
        std::to_string(bought) + " bought, " + std::to_string(s.count - bought) + " sold) " +
        (firstDay == lastDay ? "on " + firstDay : "between " + firstDay + " and " + lastDay) +
        "; lowest " + amount(s.lowest) + ", median " + amount(s.median) +
        (s.count % 2 == 0 ? " (of an even count, the lower middle)" : "") + ", highest " +
        amount(s.highest) + ", last " + amount(s.last) + ".";
    out_ += "<section id=\"" + id + "\" aria-labelledby=\"" + id + "-title\">\n<h3 id=\"" + id +
            "-title\">" + htmlEscape(shownLabel) + ", " + currency + "</h3>\n";
    chartOpen(id, htmlEscape(shownLabel) + ", " + currency, description);

    // One point in time, or one price, sits in the middle of its axis.
    const auto x = [&](std::uint64_t epoch) {
      if (axis.oneTime()) return kLeft + kPlotWidth / 2;
      return axis.place(epoch, kLeft + 8, kPlotWidth - 16);
    };
    const auto y = [&](std::int64_t amount) {
      if (s.highest == s.lowest) return kTop + kPlotHeight / 2;
      return kTop + 8 +
             (kPlotHeight - 16) * static_cast<double>(s.highest - amount) /
                 static_cast<double>(s.highest - s.lowest);
    };
    std::string line;
    for (const PricePoint& point : chart.points) {
      line += (line.empty() ? "" : " ") + decimalTenths(x(point.epoch)) + "," +
              decimalTenths(y(point.amount));
    }
    if (chart.points.size() > 1) {
      out_ += "<polyline class=\"price-line\" points=\"" + line + "\"/>\n";
    }
    for (const PricePoint& point : chart.points) {
      // The point's own words, for a pointer's hover and for assistive technology.
      out_ += marker(point.bought, x(point.epoch), y(point.amount),
                     "<title>" + std::string(point.bought ? "Bought " : "Sold ") +
                         htmlEscape(formatTime(point.epoch, m_.zone)) + ", " +
                         amount(point.amount) + "</title>") +
              "\n";
    }
    label(kLeft - 6, y(s.highest) + 4, "end", amount(s.highest));
    if (s.lowest != s.highest) label(kLeft - 6, y(s.lowest) + 4, "end", amount(s.lowest));
    label(kLeft, kHeight - 8, "start", firstDay);
    if (lastDay != firstDay) label(kLeft + kPlotWidth, kHeight - 8, "end", lastDay);
    chartClose(description);

    out_ += "<details><summary>Data table: own prices of " + htmlEscape(shownLabel) + " in " +
            currency + "</summary>\n" +
            scrollBox("Own prices of " + shownLabel + " in " + currency) + "<table id=\"" + id +
            "-data\">\n<thead><tr><th scope=\"col\">Time</th><th scope=\"col\">Bought or sold"
            "</th><th scope=\"col\">Partner</th><th scope=\"col\">Instance</th><th "
            "scope=\"col\">Price</th></tr></thead>\n<tbody>\n";
    for (const PricePoint& point : chart.points) {
      out_ += "<tr><td>" + htmlEscape(formatTime(point.epoch, m_.zone)) + "</td><td>" +
              (point.bought ? "bought" : "sold") + "</td><td>" + htmlText(point.partner) +
              "</td><td><a href=\"" + htmlEscape(journeyHref(point.instanceId)) + "\">" +
              htmlText(point.instanceId) + "</a></td><td>" + amount(point.amount) + "</td></tr>\n";
    }
    out_ += "</tbody>\n</table></div></details>\n</section>\n";
  }

  // Under the currency table: where the net went, per currency, and the trades that moved
  // currency without a cost.
  void reconciliation() {
    const Reconciliation& r = m_.reconciliation;
    if (r.balances().empty()) return;
    // Over the whole archive the cost the trades left held is the cost of what is held now; over
    // some of it, what those trades added to it.
    const bool whole = m_.shownTrades == m_.tradeCount;
    out_ += scrollBox("Where the net went") +
            "<table id=\"reconciliation\">\n<caption>Where the net went: "
            "net = realized gain &minus; cost held + moved without a cost</caption>\n"
            "<thead><tr><th scope=\"col\">Currency id</th><th scope=\"col\">Net</th>"
            "<th scope=\"col\">Realized gain</th><th scope=\"col\">" +
            std::string(whole ? "Cost held" : "Added to cost held") +
            "</th><th scope=\"col\">Moved without a cost</th></tr></thead>\n<tbody>\n";
    for (const auto& [id, b] : r.balances()) {
      out_ += "<tr><th scope=\"row\">" + std::to_string(id) + "</th><td>" + signedText(b.net()) +
              "</td><td>" + signedText(b.realized) + "</td><td>" + amount(b.held) + "</td><td>" +
              signedText(b.moved) + "</td></tr>\n";
    }
    out_ += "</tbody>\n</table></div>\n";
    const std::vector<NoCostTrade>& listed = r.noCostTrades();
    if (listed.empty()) {
      out_ += "<p id=\"no-cost-none\">Every trade carried its cost.</p>\n";
      return;
    }
    out_ += "<details id=\"no-cost\"" + std::string(listed.size() <= 10 ? " open" : "") +
            "><summary>" + plural(listed.size(), "trade", "trades") + " carried no cost" +
            (listed.size() > kNoCostRows
                 ? "; the first " + std::to_string(kNoCostRows) +
                       " here, <code>barterquill-trades profit</code> names them all"
                 : std::string()) +
            "</summary>\n" + scrollBox("Trades that carried no cost") +
            "<table id=\"no-cost-trades\">\n<thead><tr>"
            "<th scope=\"col\">Time</th><th scope=\"col\">Partner</th><th scope=\"col\">GUID"
            "</th><th scope=\"col\">Moved</th><th scope=\"col\">Why</th></tr></thead>\n"
            "<tbody>\n";
    for (std::size_t i = 0; i < listed.size() && i < kNoCostRows; ++i) {
      const NoCostTrade& t = listed[i];
      const std::map<std::int32_t, std::int64_t> moved(t.moved.begin(), t.moved.end());
      out_ += "<tr><td>" + htmlEscape(formatTime(t.epoch, m_.zone)) + "</td><td>" +
              htmlText(t.partner) + "</td><td>" + htmlText(t.guid) + "</td><td>" +
              currencyTotals(moved, Digits::kGrouped) + "</td><td>" +
              htmlEscape(noCostTradeText(t)) + "</td></tr>\n";
    }
    out_ += "</tbody>\n</table></div></details>\n";
  }

  void realizedGain() {
    if (m_.flips.empty()) return;
    out_ += scrollBox("Realized gain") +
            "<table id=\"realized-gain\">\n<caption>Realized gain: items "
            "received and later given</caption>\n<thead><tr><th scope=\"col\">Currency id</th>"
            "<th scope=\"col\">Realized gain</th><th scope=\"col\">Items</th><th scope=\"col\">"
            "Unpriced</th><th scope=\"col\">Split</th><th scope=\"col\">Carried</th></tr></thead>"
            "\n<tbody>\n";
    for (const auto& [currency, t] : m_.gains.totals()) {
      out_ += "<tr><th scope=\"row\">" +
              (currency ? std::to_string(*currency) : std::string("no currency")) + "</th><td>" +
              (currency ? signedText(t.gain) : std::string("-")) + "</td><td>" +
              std::to_string(t.rows) + "</td><td>" + std::to_string(t.unpriced) + "</td><td>" +
              std::to_string(t.split) + "</td><td>" + std::to_string(t.carried) + "</td></tr>\n";
    }
    out_ += "</tbody>\n</table></div>\n";
  }

  // An item cell: its label and its instance id, which opens the item's journey.
  static std::string itemCell(const std::string& label, const std::string& instanceId) {
    return "<td><span class=\"item\">" +
           (label.empty() ? std::string("(no label)") : htmlText(label)) + "<a href=\"" +
           htmlEscape(journeyHref(instanceId)) + "\">" + htmlText(instanceId) + "</a></span></td>";
  }

  void flipsTable(std::string_view id, std::string_view caption,
                  const std::vector<const ProfitRow*>& rows) {
    out_ += scrollBox(std::string(caption)) + "<table id=\"" + std::string(id) + "\">\n<caption>" +
            std::string(caption) +
            "</caption>\n<thead><tr><th scope=\"col\">Item</th><th scope=\"col\">Received"
            "</th><th scope=\"col\">From</th><th scope=\"col\">Cost</th><th scope=\"col\">"
            "Given</th><th scope=\"col\">To</th><th scope=\"col\">Proceeds</th><th "
            "scope=\"col\">Held</th><th scope=\"col\">Gain</th></tr></thead>\n<tbody>\n";
    for (const ProfitRow* row : rows) {
      out_ += "<tr>" + itemCell(row->label, row->instanceId) + "<td>" +
              htmlEscape(formatTime(row->acquired.epoch, m_.zone)) + "</td><td>" +
              htmlText(row->acquired.partner) + "</td><td>" + legText(row->acquired.price) +
              "</td><td>" + htmlEscape(formatTime(row->disposed.epoch, m_.zone)) + "</td><td>" +
              htmlText(row->disposed.partner) + "</td><td>" + legText(row->disposed.price) +
              "</td><td>" + formatDuration(row->acquired.epoch, row->disposed.epoch) + "</td><td>" +
              signedText(*row->gain()) + " (" +
              std::to_string(row->disposed.price.priced()->currencyId) + ")</td></tr>\n";
    }
    out_ += "</tbody>\n</table></div>\n";
  }

  void flipsSection() {
    std::vector<const ProfitRow*> priced;
    for (const ProfitRow& row : m_.flips) {
      if (row.gain()) priced.push_back(&row);
    }
    if (m_.flips.empty()) return;
    out_ +=
        "<section id=\"flips\" aria-labelledby=\"flips-title\">\n<h2 id=\"flips-title\">"
        "Best and worst flips</h2>\n<p>" +
        plural(m_.flips.size(), "item was", "items were") + " received and later given; " +
        std::to_string(priced.size()) +
        " priced in one currency both ways. <code>barterquill-trades profit</code> lists "
        "them all.</p>\n";
    // Highest gain first; equal gains keep the order they were given in.
    std::stable_sort(priced.begin(), priced.end(), [](const ProfitRow* a, const ProfitRow* b) {
      return *a->gain() > *b->gain();
    });
    std::vector<const ProfitRow*> best, worst;
    for (const ProfitRow* row : priced) {
      if (*row->gain() > 0 && best.size() < kFlipRows) best.push_back(row);
    }
    for (auto it = priced.rbegin(); it != priced.rend(); ++it) {
      if (*(*it)->gain() < 0 && worst.size() < kFlipRows) worst.push_back(*it);
    }
    if (best.empty()) {
      out_ += "<p id=\"best-flips-none\">No flip made a gain.</p>\n";
    } else {
      flipsTable("best-flips", "Best flips", best);
    }
    if (worst.empty()) {
      out_ += "<p id=\"worst-flips-none\">No flip made a loss.</p>\n";
    } else {
      flipsTable("worst-flips", "Worst flips", worst);
    }
    out_ += "</section>\n";
  }

  void holdingsSection() {
    if (m_.holdings.empty()) return;
    out_ +=
        "<section id=\"holdings\" aria-labelledby=\"holdings-title\">\n<h2 "
        "id=\"holdings-title\">Holdings</h2>\n<p>" +
        plural(m_.holdings.size(), "item", "items") +
        " received and not given since, oldest first" +
        (m_.holdings.size() > kHoldingRows
             ? "; the first " + std::to_string(kHoldingRows) +
                   " here, <code>barterquill-trades holdings</code> lists them all"
             : std::string()) +
        ".</p>\n" + scrollBox("Holdings") +
        "<table id=\"holdings-table\">\n<thead><tr><th "
        "scope=\"col\">Item</th><th scope=\"col\">Received</th><th scope=\"col\">From</th>"
        "<th scope=\"col\">Cost</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < m_.holdings.size() && i < kHoldingRows; ++i) {
      const Holding& held = m_.holdings[i];
      out_ += "<tr>" + itemCell(held.label, held.instanceId) + "<td>" +
              htmlEscape(formatTime(held.acquired.epoch, m_.zone)) + "</td><td>" +
              htmlText(held.acquired.partner) + "</td><td>" + legText(held.acquired.price) +
              "</td></tr>\n";
    }
    out_ += "</tbody>\n</table></div>\n";
    // The total per currency covers every held item, not only the rows shown.
    HeldTally totals;
    for (const Holding& held : m_.holdings) totals.add(held);
    std::string parts;
    for (const auto& [currency, t] : totals.totals()) {
      parts += parts.empty() ? "" : "; ";
      parts += currency ? "currency " + std::to_string(*currency) + ": " + amount(t.cost) +
                              " over " + plural(t.items, "item", "items")
                        : plural(t.items, "item", "items") + " without a cost";
    }
    out_ += "<p id=\"holdings-total\">Cost held: " + parts + ".</p>\n</section>\n";
  }

  void journeySection() {
    out_ +=
        "<section id=\"journey\" aria-labelledby=\"journey-title\" hidden>\n"
        "<h2 id=\"journey-title\" tabindex=\"-1\">Journey of item <span id=\"journey-id\"></span>"
        "</h2>\n<p><a href=\"#trades\">Close</a></p>\n" +
        scrollBox("Journey of the item") +
        "<table "
        "id=\"journey-table\">\n<thead><tr><th scope=\"col\">Time</th><th scope=\"col\">Direction"
        "</th><th scope=\"col\">Label</th><th scope=\"col\">Partner</th><th scope=\"col\">The "
        "other "
        "way</th></tr></thead>\n<tbody id=\"journey-rows\"></tbody>\n</table></div>\n</section>\n";
  }

  void tradesSection() {
    out_ +=
        "<section id=\"trades\" aria-labelledby=\"trades-title\">\n<h2 id=\"trades-title\">"
        "Every trade</h2>\n<div class=\"controls\"><label for=\"trade-filter\">Filter</label> "
        "<input id=\"trade-filter\" type=\"search\" autocomplete=\"off\" "
        "placeholder=\"label, partner, id, time\"> <span id=\"trade-status\" "
        "aria-live=\"polite\"></span></div>\n" +
        scrollBox("Every trade") +
        "<table id=\"trade-table\">\n"
        "<thead><tr>";
    constexpr std::string_view kColumns[] = {
        "Time", "Partner", "Given", "Received", "Currency given", "Currency received", "GUID"};
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      out_ += "<th scope=\"col\"" + std::string(i == 0 ? " aria-sort=\"ascending\"" : "") +
              "><button type=\"button\" data-column=\"" + std::to_string(i) + "\">" +
              std::string(kColumns[i]) + "</button></th>";
    }
    out_ +=
        "</tr></thead>\n<tbody id=\"trade-rows\"></tbody>\n</table></div>\n"
        "<nav class=\"pager\" aria-label=\"Pages of trades\"><button type=\"button\" "
        "id=\"page-prev\">Previous</button> <span id=\"page-text\"></span> <button "
        "type=\"button\" id=\"page-next\">Next</button></nav>\n"
        "<noscript><p>The table of trades needs scripts; <code>barterquill-trades list</code> "
        "prints the same rows.</p></noscript>\n</section>\n";
  }

  // Every trade for the script, as the model holds it; the table lists the trades marked 1,
  // an item's journey walks them all.
  void data() {
    out_ += "<script type=\"application/json\" id=\"trade-data\">{\"pageRows\":" +
            std::to_string(kReportPageRows) + ",\"trades\":[";
    out_ += m_.tradeData;
    out_ += "]}</script>\n";
  }

  const ReportModel& m_;
  std::string out_;
};

using namespace std::string_view_literals;

void appendItems(std::string& out, const TradeSide& side) {
  out += '[';
  for (std::size_t i = 0; i < side.items.size(); ++i) {
    if (i > 0) out += ',';
    appendScriptJsonText(out, side.items[i].label);
    out += ',';
    appendScriptJsonText(out, side.items[i].instanceId);
  }
  out += ']';
}

void appendCurrency(std::string& out, const Currency& currency) {
  if (!currency.present()) {
    out += "null"sv;
    return;
  }
  const auto number = [&out](std::int32_t value) {
    char digits[12];  // "-2147483648"
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  out += '[';
  number(currency.id);
  out += ',';
  number(currency.amount);
  out += ']';
}

}  // namespace

void appendTradeData(std::string& out, const Trade& trade, Zone zone, bool shown) {
  out += "[\""sv;
  appendTime(out, trade.endEpoch, zone);  // digits, '-', ':', 'T', 'Z', '+' and '@' only
  out += "\","sv;
  appendScriptJsonText(out, trade.partner);
  out += ',';
  appendItems(out, trade.given);
  out += ',';
  appendItems(out, trade.received);
  out += ',';
  appendCurrency(out, trade.given.currency);
  out += ',';
  appendCurrency(out, trade.received.currency);
  out += ',';
  appendScriptJsonText(out, trade.guid);
  out += shown ? ",1]"sv : ",0]"sv;
}

std::string renderReportPage(const ReportModel& model) { return Page(model).render(); }

}  // namespace barterquill::trades
