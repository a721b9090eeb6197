/*
 * Turns a finished ReportModel into one HTML page that carries its own style, script, SVG charts
 * and trade data. writeReportPage wraps the stream in a PageOut and a Page appends to it from
 * front to back, so each section has to close what it opens before the next begins. The sections
 * share just the model, which they read without changing, and that output. Names, labels and ids
 * from the trades become markup through Html::text, and the page's own wording through words().
 * The journey and trade tables go out with empty bodies, and their rows travel as JSON for the
 * script. Order matters at both ends: the policy in the head needs the hashes of the style and
 * script first, and the data block precedes the script.
 */
#include "report/ReportPage.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "ledger/ByteText.h"
#include "ledger/Tally.h"
#include "report/HtmlText.h"
#include "report/PageFigures.h"
#include "report/ReportAssets.h"
#include "report/Sha256.h"
#include "report/TimeOrder.h"

namespace barterquill::trades {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;
constexpr std::size_t kSeriesColours = 8;  // .s0 .. .s7 in the style sheet

// Chart geometry, in SVG user units: the drawing scales to the page's width.
constexpr double kWidth = 800;
constexpr double kHeight = 240;
// The margins hold the text around the plot: values end at kLeft - 6, in the left margin, and
// dates sit at kHeight - 8, below the horizontal axis. A smaller margin would push these labels
// over the plot or out of the drawing.
constexpr double kLeft = 64;
constexpr double kRight = 12;
constexpr double kTop = 12;
constexpr double kBottom = 28;
// 800 - 64 - 12 leaves 724 units of width and 240 - 12 - 28 leaves 200 of height. SVG's y grows
// downward, so the plot runs from y = 12 at the top to y = 212 at the bottom, and a larger value
// needs a smaller y.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;

// A day as "YYYY-MM-DD". The week of the first four days of 1970 starts on 1969-12-29, before
// any time a trade file holds, so that date is worked out here rather than by formatTime.
std::string dayText(std::int64_t day) {
  // mutate: equivalent relational: dayText is given week starts only, Mondays, and day 0
  //   (1970-01-01) was a Thursday; even given day 0, the other half writes the same 1970-01-01
  if (day >= 0) {
    // Day 19674 becomes second 1699833600, whose text starts with "2023-11-13"; the first ten
    // characters are the date. UTC is fixed here, whatever the report's zone, because a week start
    // is a UTC day and a local zone could move it to the day before.
    const std::string time =
        formatTime(static_cast<std::uint64_t>(day) * kSecondsPerDay, Zone::kUtc);
    // A text that starts with '@' is a count of seconds with no date in it, so it stays whole, as
    // does one too short to cut.
    return time.size() >= 10 && time[0] != '@' ? time.substr(0, 10) : time;
  }
  using namespace std::chrono;
  // sys_days counts from 1970-01-01 in both directions, so day -3 gives 1969-12-29. A negative day
  // must not reach the branch above, where the cast to unsigned would turn it into a huge one.
  const year_month_day date{sys_days{days{day}}};
  std::string text = std::to_string(static_cast<int>(date.year()));
  for (const unsigned part :
       {static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())}) {
    // Month and day stay below 100, so two digits are enough: 9 gives '0' and '9', 12 gives '1'
    // and '2'.
    text += '-';
    text += static_cast<char>('0' + part / 10);
    text += static_cast<char>('0' + part % 10);
  }
  return text;
}

// An amount as the page writes it: grouped by thousands (see Digits).
std::string amount(std::int64_t value) { return amountDigits(value, Digits::kGrouped); }

// Only a value above zero gets a "+": 25 reads "+25" and 0 stays bare. A negative value gets no
// sign here, as that is left to amount().
std::string signedText(std::int64_t value) {
  // Appended rather than `"+" + amount(value)`, which GCC 12 at -O3 wrongly takes for an
  // overlapping copy (-Wrestrict).
  std::string text = value > 0 ? "+" : "";
  text += amount(value);
  return text;
}

// Only exactly 1 takes the singular, so zero reads "0 trades". Both wordings are passed whole and
// may include a verb, as in "1 item was" and "2 items were".
std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The fragment that opens an item's journey: `#item=` and the id as the page's script shows it,
// percent-encoded as encodeURIComponent does, so the script's decoding finds it.
std::string journeyHref(std::string_view instanceId) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#item=";
  // The id goes through displayText first and is then encoded byte by byte, so a character of two
  // UTF-8 bytes becomes two escapes: C3 A9 gives "%C3%A9". Encoding the raw id instead could give
  // a fragment that differs from the id the script shows.
  for (const char c : displayText(instanceId)) {
    // char may be signed. Without this cast a byte from 0x80 up could be negative, and its shift
    // would index outside kHex.
    const auto b = static_cast<unsigned char>(c);
    // Exactly the characters that encodeURIComponent leaves alone. The ranges are spelled out, so
    // the result does not depend on the locale.
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      // The high four bits come first, then the low four: '/' is 0x2F, which gives 2 and 15 and so
      // "%2F".
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// A leg as the page's tables show it: "13 x 34 (carried, split)", or why it has no figure.
std::string legText(const LegPrice& price) { return legCellText(price, Digits::kGrouped); }

// Limits the rows written, not the figures: the count in the text and the cost held still cover
// every holding.
constexpr std::size_t kHoldingRows = 50;
constexpr std::size_t kNoCostRows = 50;

// Our own words (totals, times, amounts, the charts' descriptions), escaped for the page.
Html words(std::string_view utf8) { return Html::escape(utf8); }

// The markup: HTML with inline SVG charts, and the trades as the script's data, written in one
// pass over the model's figures and trades.
class Page {
 public:
  // Keeps references to both arguments, so the model and the output must outlive the Page.
  Page(const ReportModel& model, PageOut& page) : m_(model), page_(page) {}

  void render() {
    // Fetched once, so the same text is both hashed for the policy and written into the page.
    const Markup style = reportStyle();
    const Markup script = reportScript();
    page_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page_ += "<meta name=\"color-scheme\" content=\"light dark\">\n";
    // Nothing may be fetched, and only our own style and script (by hash) may apply or run.
    page_ +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
        "'sha256-" +
        words(sha256Base64(style.view())) + "'; script-src 'sha256-" +
        words(sha256Base64(script.view())) + "'\">\n";
    page_ += "<title>" + words(title()) + "</title>\n";
    // A browser hashes the exact text between the tags, so the style must follow its opening tag
    // with nothing added. Even one newline in between would change the hash, and the browser would
    // refuse the style. The same holds for the script further down.
    page_ += "<style>";
    page_ += style;
    page_ += "</style>\n</head>\n<body>\n";
    header();
    page_ += "<main>\n";
    // These sections need a shown trade: the weekly chart divides by the number of bars and by the
    // busiest week's count, and the balance chart spans the first to the last shown trade. The
    // flips and holdings check their own lists for emptiness, and the journey and trade tables are
    // written either way.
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
    page_ += "</main>\n";
    // An inline script runs as soon as the browser has read it and can find only the elements
    // above it. The data and the sections whose ids it uses therefore have to come first.
    data();
    page_ += "<script>";
    page_ += script;
    page_ += "</script>\n</body>\n</html>\n";
  }

 private:
  // The date of a time text, whole: "2023-11-14", "10000-01-01" (a local time past 9999), or
  // "@253402300800" as it stands.
  std::string dayOf(std::uint64_t epoch) const {
    std::string text = formatTime(epoch, m_.zone);
    if (const std::size_t t = text.find('T'); t != std::string::npos) text.resize(t);
    return text;
  }

  // Serves as both the document's title and the page's heading. The two days are compared as texts
  // in the report's zone, so trades hours apart on one local day give a single date, while a trade
  // just after local midnight gives "to" and a second one.
  std::string title() const {
    if (m_.shownTrades == 0) return "Barterquill trades: none";
    const std::string first = dayOf(m_.firstEpoch);
    const std::string last = dayOf(m_.lastEpoch);
    return "Barterquill trades, " + first + (first == last ? "" : " to " + last);
  }

  Html time(std::uint64_t epoch) const { return words(formatTime(epoch, m_.zone)); }
  Html day(std::uint64_t epoch) const { return words(dayOf(epoch)); }

  void header() {
    page_ += "<header>\n<h1>" + words(title()) + "</h1>\n";
    if (m_.shownTrades > 0) {
      page_ += "<p class=\"span\">From <time>" + time(m_.firstEpoch) + "</time> to <time>" +
               time(m_.lastEpoch) + "</time>";
      Html players;
      std::size_t shown = 0;
      for (const std::string& player : m_.localPlayers) {
        // The counter ends the loop once five names are written. The set is sorted, so these are
        // the first five by name, not by time. With six names the page shows five and then ",
        // ...".
        if (shown++ == 5) break;
        if (!players.empty()) players += ", ";
        players += Html::text(player);
      }
      if (m_.localPlayers.size() > 5) players += ", ...";
      page_ += "; player " + players + "</p>\n";
    }
    page_ += "<dl class=\"totals\">\n";
    const auto total = [&](Markup id, Markup name, std::uint64_t value) {
      page_ += "<div><dt>" + Html(name) + "</dt><dd id=\"" + Html(id) + "\">" +
               Html::number(value) + "</dd></div>\n";
    };
    total("total-trades", "Trades", m_.shownTrades);
    total("total-given", "Items given", m_.itemsGiven);
    total("total-received", "Items received", m_.itemsReceived);
    page_ += "</dl>\n";
    if (!m_.currencies.empty()) {
      page_ += tableStart({"Currency by id"_html,
                           "currency-totals"_html,
                           "Currency by id"_html,
                           {"Currency id", "Given", "Received", "Net"}});
      for (const auto& [id, totals] : m_.currencies) {
        // The net is seen from the player's side: 300 given and 450 received read "+150". Given
        // and received are plain amounts and carry no plus.
        page_ += row({rowHeader(Html::number(id)), cell(words(amount(totals.given))),
                      cell(words(amount(totals.received))),
                      cell(words(signedText(totals.received - totals.given)))});
      }
      page_ += tableEnd();
      // Stands inside the currency branch because it explains the net column just written. The
      // realized gain below has its own check, as it depends on the flips and not on the currency
      // totals.
      reconciliation();
    }
    realizedGain();
    if (m_.skippedFiles > 0) {
      page_ +=
          "<p class=\"warning\" id=\"skipped\">" +
          words(plural(m_.skippedFiles, "damaged trade file was", "damaged trade files were")) +
          " skipped and are not counted here; <code>barterquill-trades check</code> names "
          "them.</p>\n";
    }
    if (m_.shownTrades == 0) page_ += "<p id=\"no-trades\">The archive holds no trades.</p>\n";
    page_ += "</header>\n";
  }

  // An SVG chart's frame: a title and description for assistive technology, then the axes.
  void chartOpen(const Html& id, const Html& name, const Html& description) {
    // Leaves the figure and the svg open for the caller to draw in, so each call needs a
    // chartClose. The id is the stem of three element ids and must be unique on the page. The
    // "-svg-title" ending keeps the chart's title apart from the section heading, which uses
    // "-title".
    page_ += "<figure>\n<svg class=\"chart\" id=\"" + id + "-chart\" viewBox=\"0 0 " +
             Html::tenths(kWidth) + " " + Html::tenths(kHeight) +
             "\" role=\"img\" aria-labelledby=\"" + id + "-svg-title " + id + "-svg-desc\">\n";
    page_ += "<title id=\"" + id + "-svg-title\">" + name + "</title>\n";
    page_ += "<desc id=\"" + id + "-svg-desc\">" + description + "</desc>\n";
    // The horizontal axis runs along the foot of the plot, from (64, 212) to (788, 212), and the
    // vertical one down its left edge, from (64, 12) to (64, 212).
    page_ += "<line class=\"axis\" x1=\"" + Html::tenths(kLeft) + "\" y1=\"" +
             Html::tenths(kTop + kPlotHeight) + "\" x2=\"" + Html::tenths(kLeft + kPlotWidth) +
             "\" y2=\"" + Html::tenths(kTop + kPlotHeight) + "\"/>\n";
    page_ += "<line class=\"axis\" x1=\"" + Html::tenths(kLeft) + "\" y1=\"" + Html::tenths(kTop) +
             "\" x2=\"" + Html::tenths(kLeft) + "\" y2=\"" + Html::tenths(kTop + kPlotHeight) +
             "\"/>\n";
  }

  // y is the text's baseline, not its top. The anchor says which end of the text x stands for:
  // "end" lets values of any length finish at the same distance from the axis, and "start" lets a
  // date grow to the right.
  void label(double x, double y, Markup anchor, const Html& text) {
    page_ += "<text x=\"" + Html::tenths(x) + "\" y=\"" + Html::tenths(y) + "\" text-anchor=\"" +
             Html(anchor) + "\">" + text + "</text>\n";
  }

  void chartClose(const Html& caption) {
    page_ += "</svg>\n<figcaption>" + caption + "</figcaption>\n</figure>\n";
  }

  void weeklyChart() {
    const WeeklyBars weekly = weeklyBars(m_.weeks);
    const std::int64_t first = weekly.first;
    const std::int64_t last = weekly.last;
    const std::vector<WeekBar>& bars = weekly.bars;
    const std::uint64_t busiest = weekly.busiest;
    const std::int64_t busiestWeek = weekly.busiestWeek;
    const std::string description =
        plural(m_.shownTrades, "trade", "trades") + " in " +
        plural(m_.weeks.size(), "week", "weeks") + " with trades, between the weeks of " +
        dayText(first) + " and " + dayText(last) + "; the busiest week, of " +
        dayText(busiestWeek) + ", had " + plural(busiest, "trade", "trades") + ".";
    page_ +=
        "<section id=\"weekly\" aria-labelledby=\"weekly-title\">\n<h2 id=\"weekly-title\">"
        "Trades per week</h2>\n";
    chartOpen("weekly"_html, "Trades per week"_html, words(description));
    // Each bar gets an equal share of the width: ten bars get 72.4 units each. A fifth of that is
    // gap, half on either side, so the first bar starts at 64 + 7.24 and is 57.92 wide. From 181
    // bars on a slot is 4 units or less, and the gap is dropped so that the bars keep their width.
    const double slot = kPlotWidth / static_cast<double>(bars.size());
    const double gap = slot > 4 ? slot * 0.2 : 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const auto [week, count] = bars[i];
      // The busiest week fills the full 200 units. With 8 trades in that week, a week of 2 is 50
      // high, and its rectangle starts at y = 12 + 200 - 50 = 162, since a rectangle is placed by
      // its top edge. The width has a floor of 0.1, so a very long span still draws bars.
      const double height = kPlotHeight * static_cast<double>(count) / static_cast<double>(busiest);
      page_ += "<rect class=\"bar\" x=\"" +
               Html::tenths(kLeft + slot * static_cast<double>(i) + gap / 2) + "\" y=\"" +
               Html::tenths(kTop + kPlotHeight - height) + "\" width=\"" +
               Html::tenths(std::max(slot - gap, 0.1)) + "\" height=\"" + Html::tenths(height) +
               "\"><title>Week of " + words(dayText(week)) + ": " +
               words(plural(count, "trade", "trades")) + "</title></rect>\n";
    }
    label(kLeft - 6, kTop + 10, "end", Html::number(busiest));
    label(kLeft - 6, kTop + kPlotHeight, "end", "0"_html);
    label(kLeft, kHeight - 8, "start", words(dayText(first)));
    // With a single week both dates would be the same, so only the left one is written.
    if (last != first) label(kLeft + kPlotWidth, kHeight - 8, "end", words(dayText(last)));
    chartClose(words("Trades per week (weeks start on Monday, UTC). " + description));

    // tableStart leaves the table, its body and a surrounding div open. The tags after the loop
    // close these before the details element, so the two must be kept in step.
    page_ += "<details><summary>Data table: trades per week</summary>\n" +
             tableStart({"Trades per week"_html, "weekly-data"_html, {}, {"Week of", "Trades"}});
    for (const auto& [week, count] : m_.weeks) {
      page_ += row({cell(words(dayText(week))), cell(Html::number(count))});
    }
    page_ += "</tbody>\n</table></div></details>\n</section>\n";
  }

  void balanceChart() {
    page_ +=
        "<section id=\"balance\" aria-labelledby=\"balance-title\">\n<h2 id=\"balance-title\">"
        "Net currency balance</h2>\n";
    // The section and its heading are already written, so this way out has to close the section
    // itself.
    if (m_.balances.empty()) {
      page_ += "<p>No currency changed hands.</p>\n</section>\n";
      return;
    }
    // mutate: equivalent constant: every series' own lowest starts at 0, and there is at least one
    //   series, so low ends at 0 or below either way
    std::int64_t low = 0, high = 0;
    std::string description = "Running total of currency received minus given, by currency id.";
    for (const auto& [id, series] : m_.balances) {
      // Every series starts from a balance of zero, before its first trade, so zero counts towards
      // both ends. Balances of +30 and then +10 read as lowest 0, highest +30, ending at +10. Each
      // series must hold at least one point, because back() is read without a check.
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
    // Since low is at most 0 and high at least 0, they are equal only when every balance is 0.
    // Raising high to 1 keeps y() from dividing by zero and puts the flat line at the foot of the
    // plot.
    if (low == high) high = low + 1;
    // Across the span of every shown trade, those that moved no currency too.
    const TimeAxis axis(m_.firstEpoch, m_.lastEpoch);
    const auto x = [&](std::uint64_t epoch) { return axis.place(epoch, kLeft, kPlotWidth); };
    // Maps high to the top of the plot and low to the foot. With high = 300 and low = -100, zero
    // lies at 12 + 200 * 300 / 400 = 162. As low <= 0 <= high, the zero line is always inside the
    // plot.
    const auto y = [&](std::int64_t value) {
      return kTop +
             kPlotHeight * static_cast<double>(high - value) / static_cast<double>(high - low);
    };

    chartOpen("balance"_html, "Net currency balance over time"_html, words(description));
    page_ += "<line class=\"zero\" x1=\"" + Html::tenths(kLeft) + "\" y1=\"" + Html::tenths(y(0)) +
             "\" x2=\"" + Html::tenths(kLeft + kPlotWidth) + "\" y2=\"" + Html::tenths(y(0)) +
             "\"/>\n";
    std::size_t colour = 0;
    for (const auto& [id, series] : m_.balances) {
      // A step line: the balance holds until the next trade that moves this currency.
      // Two points per trade: written in place, not as a text each.
      Html points;
      const auto point = [&points](double px, double py) {
        if (!points.empty()) points += " ";
        points.appendTenths(px);
        points += ",";
        points.appendTenths(py);
      };
      // Starts at zero on the left edge, so a currency that first moved later shows a flat line
      // until then.
      point(kLeft, y(0));
      std::int64_t previous = 0;
      for (const BalancePoint& at : series) {
        const double px = x(at.epoch);
        // The first point carries the old balance across to the trade's time, the second moves
        // straight up or down to the new one. For balances of +30 and then +10 the heights run 0,
        // 0, 30, 30, 10, 10, counting the points at the two edges. Without the first point the
        // line would slope, as if the balance had changed gradually between trades.
        point(px, y(previous));
        point(px, y(at.balance));
        previous = at.balance;
      }
      // Carries the last balance on to the right edge, because the axis ends at the last shown
      // trade, which may not have moved this currency.
      point(kLeft + kPlotWidth, y(previous));
      page_ += "<polyline class=\"line s" + Html::number(colour++ % kSeriesColours) +
               "\" data-currency=\"" + Html::number(id) + "\" points=\"" + points +
               "\"><title>Currency " + Html::number(id) + "</title></polyline>\n";
    }
    label(kLeft - 6, kTop + 10, "end", words(signedText(high)));
    label(kLeft - 6, kTop + kPlotHeight, "end", words(signedText(low)));
    label(kLeft, kHeight - 8, "start", day(axis.first()));
    label(kLeft + kPlotWidth, kHeight - 8, "end", day(axis.last()));
    chartClose(words(description));

    page_ += "<ul class=\"legend\">\n";
    // Starts over and walks the same map in the same order as the lines, so each currency gets its
    // line's colour again. A ninth currency wraps round to s0, and then the names in the legend
    // and in the line's title tell the two apart.
    colour = 0;
    for (const auto& [id, series] : m_.balances) {
      page_ += "<li><span class=\"swatch s" + Html::number(colour++ % kSeriesColours) +
               "\"></span>Currency " + Html::number(id) + ": " +
               words(signedText(series.back().balance)) + "</li>\n";
    }
    page_ += "</ul>\n";

    // Behind the chart: each currency's balance at the end of every week that moved any. The
    // series are in time order, so a week's last point is what had happened by its end.
    Html columns;
    // The headings and the cells below both walk m_.balances in id order; that is what keeps each
    // balance under its own currency.
    for (const auto& entry : m_.balances) {
      columns += "<th scope=\"col\">Currency " + Html::number(entry.first) + "</th>";
    }
    page_ += "<details><summary>Data table: balance at the end of each week</summary>\n" +
             scrollBox("Balance at the end of each week"_html) +
             "<table id=\"balance-data\">\n<thead><tr><th scope=\"col\">Week of</th>" + columns +
             "</tr></thead>\n<tbody>\n";
    std::map<std::int64_t, std::map<std::int32_t, std::int64_t>> weekEnds;
    for (const auto& [id, series] : m_.balances) {
      for (const BalancePoint& point : series)
        weekEnds[weekStartDay(point.epoch)][id] = point.balance;
    }
    // Carries balances from week to week, because a week lists only the currencies that moved in
    // it. If currency 1 ends the first week at +50 and currency 2 first moves in the second, to
    // -20, the rows read +50 and 0, then +50 and -20. This relies on weekEnds going through the
    // weeks in ascending order.
    std::map<std::int32_t, std::int64_t> running;
    for (const auto& [week, changes] : weekEnds) {
      for (const auto& [id, balance] : changes) running[id] = balance;
      Html cells = cell(words(dayText(week)));
      for (const auto& entry : m_.balances) {
        const auto it = running.find(entry.first);
        cells += cell(it == running.end() ? "0"_html : words(signedText(it->second)));
      }
      page_ += row({cells});
    }
    page_ += "</tbody>\n</table></div></details>\n</section>\n";
  }

  void partnersTable() {
    // The ranking is cut to kTopPartners, while the sentence counts the whole map, so the reader
    // learns how many partners there are. Exactly kTopPartners of them still reads "All", since
    // nothing is cut.
    const std::vector<RankedPartner> ranked = topPartners(m_.partners, kTopPartners);
    page_ +=
        "<section id=\"partners\" aria-labelledby=\"partners-title\">\n<h2 id=\"partners-title\">"
        "Top partners</h2>\n<p>" +
        words(m_.partners.size() > kTopPartners
                  ? "The " + std::to_string(kTopPartners) + " of " +
                        std::to_string(m_.partners.size()) + " partners"
                  : "All " + plural(m_.partners.size(), "partner", "partners")) +
        " by number of trades.</p>\n" +
        tableStart({"Top partners"_html,
                    "partners-table"_html,
                    {},
                    {"Partner", "Trades", "Items given", "Items received", "Currency given",
                     "Currency received"}});
    for (const auto& [name, totals] : ranked) {
      page_ +=
          row({rowHeaderText(Html::text(*name)), cell(Html::number(totals->trades)),
               cell(Html::number(totals->itemsGiven)), cell(Html::number(totals->itemsReceived)),
               cell(words(currencyTotals(totals->currencyGiven, Digits::kGrouped))),
               cell(words(currencyTotals(totals->currencyReceived, Digits::kGrouped)))});
    }
    page_ += tableEnd() + "</section>\n";
  }

  // The player's own prices of the labels traded most that way: one chart per label and
  // currency, bought and sold told apart by shape as well as colour, and a data table each.
  void pricesSection() {
    page_ +=
        "<section id=\"prices\" aria-labelledby=\"prices-title\">\n<h2 id=\"prices-title\">"
        "Own prices</h2>\n";
    // Like the balance section, this one is already open and must be closed before returning.
    if (m_.priceCharts.empty()) {
      page_ +=
          "<p id=\"prices-none\">No trade moved one item for currency alone, so there is no "
          "price of your own to show; a swap or a bundle sets none.</p>\n</section>\n";
      return;
    }
    page_ +=
        "<p>What you paid for one item (bought) and were paid for it (sold), in trades of "
        "that one item for currency alone: " +
        words(m_.priceSeries > m_.priceCharts.size()
                  ? "the " + std::to_string(m_.priceCharts.size()) + " of " +
                        std::to_string(m_.priceSeries) +
                        " labels (per currency) with the most such trades"
                  : "every label, per currency") +
        ". A swap or a bundle sets no price. <code>barterquill-trades prices</code> lists "
        "them all.</p>\n";
    // The key's symbols come from marker() too, so they keep the shape of the points in the
    // charts. Centred on (7, 7), both fit the 14 by 14 box: the circle spans 2 to 12, and the
    // triangle 1 to 13 across and 1 to 12 down.
    page_ +=
        "<ul class=\"legend\" id=\"price-legend\">\n<li><svg class=\"key\" viewBox=\"0 0 14 "
        "14\" aria-hidden=\"true\">" +
        marker(true, 7, 7) +
        "</svg>Bought: a circle</li>\n<li><svg class=\"key\" viewBox=\"0 0 14 14\" "
        "aria-hidden=\"true\">" +
        marker(false, 7, 7) + "</svg>Sold: a triangle</li>\n</ul>\n";
    // The position in the list is passed along because each chart builds its element ids from it.
    for (std::size_t i = 0; i < m_.priceCharts.size(); ++i) priceChart(i, m_.priceCharts[i]);
    page_ += "</section>\n";
  }

  // A bought point is a circle, a sold one a triangle, centred on (x, y), holding `inner`.
  static Html marker(bool bought, double x, double y, const Html& inner = {}) {
    const Html element = bought ? "circle"_html : "path"_html;
    Html out = "<" + element + " class=\"point " + (bought ? "bought"_html : "sold"_html) + "\" ";
    if (bought) {
      out += "cx=\"" + Html::tenths(x) + "\" cy=\"" + Html::tenths(y) + "\" r=\"5\"";
    } else {
      // The tip lies 6 above the centre and the base 5 below it, 12 wide. Around (7, 7) that is
      // the tip at (7, 1) and the base corners at (13, 12) and (1, 12).
      out += "d=\"M" + Html::tenths(x) + " " + Html::tenths(y - 6) + "L" + Html::tenths(x + 6) +
             " " + Html::tenths(y + 5) + "L" + Html::tenths(x - 6) + " " + Html::tenths(y + 5) +
             "Z\"";
    }
    // Without inner markup the element closes itself. Otherwise it needs an end tag, which must
    // bear the same name as the opening one, so both take it from `element`.
    return out + (inner.empty() ? "/>"_html : ">" + inner + "</" + element + ">");
  }

  void priceChart(std::size_t index, const PriceChart& chart) {
    const PriceSummary& s = chart.summary;
    // Built from the index and not the label: a label can come up once per currency, and its
    // characters need not suit an id.
    const Html id = "price-" + Html::number(index);
    const Html shownLabel = s.label.empty() ? "(no label)"_html : Html::text(s.label);
    const std::string currency = "currency " + std::to_string(s.currencyId);
    std::uint64_t bought = 0;
    // The summary's count must cover these same points. The number sold is count minus bought in
    // unsigned arithmetic, so a smaller count would wrap round to a huge number instead of going
    // negative.
    for (const PricePoint& point : chart.points) bought += point.bought ? 1 : 0;
    const TimeAxis axis = TimeAxis::of(chart.points);
    const std::string firstDay = dayOf(axis.first());
    const std::string lastDay = dayOf(axis.last());
    const Html description =
        shownLabel +
        words(" in " + currency + ": " + plural(s.count, "own price", "own prices") + " (" +
              std::to_string(bought) + " bought, " + std::to_string(s.count - bought) + " sold) " +
              (firstDay == lastDay ? "on " + firstDay : "between " + firstDay + " and " + lastDay) +
              "; lowest " + amount(s.lowest) + ", median " + amount(s.median) +
              (s.count % 2 == 0 ? " (of an even count, the lower middle)" : "") + ", highest " +
              amount(s.highest) + ", last " + amount(s.last) + ".");
    const Html title = shownLabel + ", " + words(currency);
    page_ += "<section id=\"" + id + "\" aria-labelledby=\"" + id + "-title\">\n<h3 id=\"" + id +
             "-title\">" + title + "</h3>\n";
    chartOpen(id, title, description);

    // One point in time, or one price, sits in the middle of its axis.
    const auto x = [&](std::uint64_t epoch) {
      // Points are inset by 8 units on either side, from x = 72 to x = 780, so markers that reach
      // up to 6 from their centre stay inside the plot. A single time has no span to spread over
      // and goes to x = 426.
      if (axis.oneTime()) return kLeft + kPlotWidth / 2;
      return axis.place(epoch, kLeft + 8, kPlotWidth - 16);
    };
    // Inside this lambda `amount` is the price to place, not the amount() that writes figures. The
    // highest price lies at y = 20 and the lowest at y = 204; with 500 and 100 as the ends, 200
    // lands at 20 + 184 * 300 / 400 = 158. Equal ends would divide by zero, so they take the
    // middle, y = 112.
    const auto y = [&](std::int64_t amount) {
      if (s.highest == s.lowest) return kTop + kPlotHeight / 2;
      return kTop + 8 +
             (kPlotHeight - 16) * static_cast<double>(s.highest - amount) /
                 static_cast<double>(s.highest - s.lowest);
    };
    Html line;
    for (const PricePoint& point : chart.points) {
      if (!line.empty()) line += " ";
      line.appendTenths(x(point.epoch));
      line += ",";
      line.appendTenths(y(point.amount));
    }
    // One point makes no line, and its marker alone shows it. The line is written before the
    // markers because SVG paints in document order, so the markers lie on top of it.
    if (chart.points.size() > 1) {
      page_ += "<polyline class=\"price-line\" points=\"" + line + "\"/>\n";
    }
    for (const PricePoint& point : chart.points) {
      // The point's own words, for a pointer's hover and for assistive technology.
      page_ += marker(point.bought, x(point.epoch), y(point.amount),
                      "<title>" + (point.bought ? "Bought "_html : "Sold "_html) +
                          time(point.epoch) + ", " + words(amount(point.amount)) + "</title>") +
               "\n";
    }
    // The extra 4 units lower the baseline so that the figure stands roughly level with its price.
    // With one price for all points the second label would fall on the first, so it is left out.
    label(kLeft - 6, y(s.highest) + 4, "end", words(amount(s.highest)));
    if (s.lowest != s.highest) label(kLeft - 6, y(s.lowest) + 4, "end", words(amount(s.lowest)));
    label(kLeft, kHeight - 8, "start", words(firstDay));
    if (lastDay != firstDay) label(kLeft + kPlotWidth, kHeight - 8, "end", words(lastDay));
    chartClose(description);

    const Html ofLabel = shownLabel + " in " + words(currency);
    page_ += "<details><summary>Data table: own prices of " + ofLabel + "</summary>\n" +
             tableStart({"Own prices of " + ofLabel,
                         id + "-data",
                         {},
                         {"Time", "Bought or sold", "Partner", "Instance", "Price"}});
    for (const PricePoint& point : chart.points) {
      page_ += row({cell(time(point.epoch)), cell(point.bought ? "bought"_html : "sold"_html),
                    cell(Html::text(point.partner)), cell(journeyLink(point.instanceId)),
                    cell(words(amount(point.amount)))});
    }
    page_ += "</tbody>\n</table></div></details>\n</section>\n";
  }

  // Under the currency table: where the net went, per currency, and the trades that moved
  // currency without a cost.
  void reconciliation() {
    const Reconciliation& r = m_.reconciliation;
    if (r.balances().empty()) return;
    // Over the whole archive the cost the trades left held is the cost of what is held now; over
    // some of it, what those trades added to it.
    const bool whole = m_.shownTrades == m_.trades.size();
    // The heading of the cost column follows `whole`, which compares counts: filters that let
    // every trade pass count as the whole archive too.
    page_ += tableStart(
        {"Where the net went"_html,
         "reconciliation"_html,
         "Where the net went: net = realized gain &minus; cost held + moved "
         "without a cost"_html,
         {"Currency id", "Net", "Realized gain",
          whole ? Markup("Cost held") : Markup("Added to cost held"), "Moved without a cost"}});
    // Each row satisfies the caption's sum. Buy one item for 100 and sell it for 150, then buy
    // another for 30 and keep it: the net is -100 + 150 - 30 = +20, which is a gain of 50, less 30
    // held, plus 0 moved. The cost held has no plus sign because it is subtracted.
    for (const auto& [id, b] : r.balances()) {
      page_ += row({rowHeader(Html::number(id)), cell(words(signedText(b.net()))),
                    cell(words(signedText(b.realized))), cell(words(amount(b.held))),
                    cell(words(signedText(b.moved)))});
    }
    page_ += tableEnd();
    const std::vector<NoCostTrade>& listed = r.noCostTrades();
    if (listed.empty()) {
      page_ += "<p id=\"no-cost-none\">Every trade carried its cost.</p>\n";
      return;
    }
    // Up to ten trades are unfolded from the start, while a longer list waits for a click. The
    // note about further rows appears only past kNoCostRows, so a list of exactly 50 is shown in
    // full without it.
    page_ += "<details id=\"no-cost\"" + (listed.size() <= 10 ? " open"_html : Html()) +
             "><summary>" + words(plural(listed.size(), "trade", "trades")) + " carried no cost" +
             (listed.size() > kNoCostRows
                  ? "; the first " + Html::number(kNoCostRows) +
                        " here, <code>barterquill-trades profit</code> names them all"
                  : Html()) +
             "</summary>\n" +
             tableStart({"Trades that carried no cost"_html,
                         "no-cost-trades"_html,
                         {},
                         {"Time", "Partner", "GUID", "Moved", "Why"}});
    for (std::size_t i = 0; i < listed.size() && i < kNoCostRows; ++i) {
      const NoCostTrade& t = listed[i];
      // The map puts the currencies in id order and holds one amount for each, so t.moved has to
      // name a currency only once or an amount would be lost.
      const std::map<std::int32_t, std::int64_t> moved(t.moved.begin(), t.moved.end());
      page_ += row({cell(time(t.epoch)), cell(Html::text(t.partner)), cell(Html::text(t.guid)),
                    cell(words(currencyTotals(moved, Digits::kGrouped))),
                    cell(words(noCostTradeText(t)))});
    }
    page_ += "</tbody>\n</table></div></details>\n";
  }

  void realizedGain() {
    if (m_.flips.empty()) return;
    page_ +=
        tableStart({"Realized gain"_html,
                    "realized-gain"_html,
                    "Realized gain: items received and later given"_html,
                    {"Currency id", "Realized gain", "Items", "Unpriced", "Split", "Carried"}});
    // The key is an optional currency. Rows without one are gathered under "no currency", where a
    // dash stands in for the gain, as there is no currency to state it in; their counts are still
    // shown.
    for (const auto& [currency, t] : m_.gains.totals()) {
      page_ += row({rowHeader(currency ? Html::number(*currency) : "no currency"_html),
                    cell(currency ? words(signedText(t.gain)) : "-"_html),
                    cell(Html::number(t.rows)), cell(Html::number(t.unpriced)),
                    cell(Html::number(t.split)), cell(Html::number(t.carried))});
    }
    page_ += tableEnd();
  }

  // An instance id that opens the item's journey.
  static Html journeyLink(const std::string& instanceId) {
    // The link's address holds the encoded id and its text the readable one, both from the same
    // instanceId.
    return "<a href=\"" + words(journeyHref(instanceId)) + "\">" + Html::text(instanceId) + "</a>";
  }

  // An item cell: its label and its instance id, which opens the item's journey.
  static Html itemCell(const std::string& label, const std::string& instanceId) {
    return cell("<span class=\"item\">" + (label.empty() ? "(no label)"_html : Html::text(label)) +
                journeyLink(instanceId) + "</span>");
  }

  // A leg's figure in a cell: our own words.
  static Html legCell(const LegPrice& price) { return cell(words(legText(price))); }

  // Takes only rows that have a gain and a priced disposal, since both are read below without a
  // check; the caller gets its rows from pickFlips. The gain is followed by the currency's id in
  // brackets: a cost of 100 and proceeds of 150 in currency 3 read "+50 (3)".
  void flipsTable(const Html& id, const Html& caption, const std::vector<const ProfitRow*>& rows) {
    page_ += tableStart(
        {caption,
         id,
         caption,
         {"Item", "Received", "From", "Cost", "Given", "To", "Proceeds", "Held", "Gain"}});
    for (const ProfitRow* row : rows) {
      // The loop variable hides the function row(), so the call needs the qualified name.
      page_ += barterquill::trades::row(
          {itemCell(row->label, row->instanceId), cell(time(row->acquired.epoch)),
           cell(Html::text(row->acquired.partner)), legCell(row->acquired.price),
           cell(time(row->disposed.epoch)), cell(Html::text(row->disposed.partner)),
           legCell(row->disposed.price),
           cell(words(formatDuration(row->acquired.epoch, row->disposed.epoch))),
           cell(words(signedText(*row->gain()) + " (" +
                      std::to_string(row->disposed.price.priced()->currencyId) + ")"))});
    }
    page_ += tableEnd();
  }

  void flipsSection() {
    if (m_.flips.empty()) return;
    const FlipPicks picks = pickFlips(m_.flips, kFlipRows);
    page_ +=
        "<section id=\"flips\" aria-labelledby=\"flips-title\">\n<h2 id=\"flips-title\">"
        "Best and worst flips</h2>\n<p>" +
        words(plural(m_.flips.size(), "item was", "items were")) + " received and later given; " +
        Html::number(picks.priced) +
        " priced in one currency both ways. <code>barterquill-trades profit</code> lists "
        "them all.</p>\n";
    const std::vector<const ProfitRow*>& best = picks.best;
    const std::vector<const ProfitRow*>& worst = picks.worst;
    // Each side is handled on its own: a side without rows gets a sentence in place of its table,
    // so the reader can tell "no losses" from a table left out.
    if (best.empty()) {
      page_ += "<p id=\"best-flips-none\">No flip made a gain.</p>\n";
    } else {
      flipsTable("best-flips"_html, "Best flips"_html, best);
    }
    if (worst.empty()) {
      page_ += "<p id=\"worst-flips-none\">No flip made a loss.</p>\n";
    } else {
      flipsTable("worst-flips"_html, "Worst flips"_html, worst);
    }
    page_ += "</section>\n";
  }

  void holdingsSection() {
    if (m_.holdings.empty()) return;
    page_ +=
        "<section id=\"holdings\" aria-labelledby=\"holdings-title\">\n<h2 "
        "id=\"holdings-title\">Holdings</h2>\n<p>" +
        words(plural(m_.holdings.size(), "item", "items")) +
        " received and not given since, oldest first" +
        (m_.holdings.size() > kHoldingRows
             ? "; the first " + Html::number(kHoldingRows) +
                   " here, <code>barterquill-trades holdings</code> lists them all"
             : Html()) +
        ".</p>\n" +
        tableStart(
            {"Holdings"_html, "holdings-table"_html, {}, {"Item", "Received", "From", "Cost"}});
    // The list is oldest first, so the cut keeps the items held longest.
    for (std::size_t i = 0; i < m_.holdings.size() && i < kHoldingRows; ++i) {
      const Holding& held = m_.holdings[i];
      page_ += row({itemCell(held.label, held.instanceId), cell(time(held.acquired.epoch)),
                    cell(Html::text(held.acquired.partner)), legCell(held.acquired.price)});
    }
    page_ += tableEnd();
    // The total per currency covers every held item, not only the rows shown.
    const HeldTally totals = heldTotals(m_.holdings);
    std::string parts;
    for (const auto& [currency, t] : totals.totals()) {
      parts += parts.empty() ? "" : "; ";
      // The words "without a cost" belong only to the second choice, for items under no currency.
      // Two items held for 250 of currency 3 and one with no cost give "currency 3: 250 over 2
      // items; 1 item without a cost".
      parts += currency ? "currency " + std::to_string(*currency) + ": " + amount(t.cost) +
                              " over " + plural(t.items, "item", "items")
                        : plural(t.items, "item", "items") + " without a cost";
    }
    page_ += "<p id=\"holdings-total\">Cost held: " + words(parts) + ".</p>\n</section>\n";
  }

  void journeySection() {
    // Written hidden and with an empty body, for the script to fill when a link to an item is
    // followed. The ids are what ties this markup to the script, so a change to one needs the
    // other. The tabindex of -1 lets a script move the focus to the heading without making it a
    // stop for the Tab key.
    page_ +=
        "<section id=\"journey\" aria-labelledby=\"journey-title\" hidden>\n"
        "<h2 id=\"journey-title\" tabindex=\"-1\">Journey of item <span id=\"journey-id\"></span>"
        "</h2>\n<p><a href=\"#trades\">Close</a></p>\n" +
        scrollBox("Journey of the item"_html) +
        "<table "
        "id=\"journey-table\">\n<thead><tr><th scope=\"col\">Time</th><th scope=\"col\">Direction"
        "</th><th scope=\"col\">Label</th><th scope=\"col\">Partner</th><th scope=\"col\">The "
        "other "
        "way</th></tr></thead>\n<tbody id=\"journey-rows\"></tbody>\n</table></div>\n</section>\n";
  }

  void tradesSection() {
    page_ +=
        "<section id=\"trades\" aria-labelledby=\"trades-title\">\n<h2 id=\"trades-title\">"
        "Every trade</h2>\n<div class=\"controls\"><label for=\"trade-filter\">Filter</label> "
        "<input id=\"trade-filter\" type=\"search\" autocomplete=\"off\" "
        "placeholder=\"label, partner, id, time\"> <span id=\"trade-status\" "
        "aria-live=\"polite\"></span></div>\n" +
        scrollBox("Every trade"_html) +
        "<table id=\"trade-table\">\n"
        "<thead><tr>";
    // The position of a heading becomes its data-column, and it equals the place of that field in
    // the arrays data() writes: 0 is the time and 6 the GUID. A column moved here alone would no
    // longer match its field.
    constexpr Markup kColumns[] = {"Time",           "Partner",           "Given", "Received",
                                   "Currency given", "Currency received", "GUID"};
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      // The first column is marked as sorted from the start because the trades are written oldest
      // first.
      page_ += "<th scope=\"col\"" + (i == 0 ? " aria-sort=\"ascending\""_html : Html()) +
               "><button type=\"button\" data-column=\"" + Html::number(i) + "\">" +
               Html(kColumns[i]) + "</button></th>";
    }
    page_ +=
        "</tr></thead>\n<tbody id=\"trade-rows\"></tbody>\n</table></div>\n"
        "<nav class=\"pager\" aria-label=\"Pages of trades\"><button type=\"button\" "
        "id=\"page-prev\">Previous</button> <span id=\"page-text\"></span> <button "
        "type=\"button\" id=\"page-next\">Next</button></nav>\n"
        "<noscript><p>The table of trades needs scripts; <code>barterquill-trades list</code> "
        "prints the same rows.</p></noscript>\n</section>\n";
  }

  // Every trade for the script, one element each: [time, partner, [label, id, ...] given, ...
  // received, currency given [id, amount] or null, currency received, GUID, 1 when it is shown
  // else 0, the end time in Unix seconds]. The table lists the trades marked 1, an item's
  // journey walks them all. The script sorts by the seconds: a time text past year 9999 (in the
  // local zone too) is none that Date.parse reads.
  void data() {
    // The type makes this a block of data that the browser does not run. A script element's text
    // ends at the first "</script", so text from the trades has to keep going through scriptText
    // and must not be appended as it stands.
    page_ += "<script type=\"application/json\" id=\"trade-data\">{\"pageRows\":" +
             Html::number(kReportPageRows) + ",\"trades\":[";
    const ReportTrades& trades = m_.trades;
    bool first = true;
    for (const ReportTrade& trade : trades.trades()) {
      // The comma goes before every element but the first, because JSON allows none after the
      // last. An archive without trades gives an empty list.
      if (!first) page_ += ",\n";
      first = false;
      page_ += "[";
      page_.scriptTime(trade.endEpoch, m_.zone);
      page_ += ",";
      page_.scriptText(trade.partner);
      page_ += ",";
      // The fields are told apart by position alone, so each one must be written for every trade,
      // even when empty. One item given for 150 of currency 3 yields [label, id], [], null, [3,
      // 150].
      items(trades.given(trade));
      page_ += ",";
      items(trades.received(trade));
      page_ += ",";
      currency(trade.givenCurrency);
      page_ += ",";
      currency(trade.receivedCurrency);
      page_ += ",";
      page_.scriptText(trade.guid);
      page_ += trade.shown ? Markup(",1,") : Markup(",0,");
      page_.scriptSeconds(trade.endEpoch);
      page_ += "]";
    }
    page_ += "]}</script>\n";
  }

  // Labels and ids alternate in one flat array, so a side of two items has four entries and a
  // reader steps through them in twos. An empty side gives [].
  void items(std::span<const ReportItem> side) {
    page_ += "[";
    for (std::size_t i = 0; i < side.size(); ++i) {
      if (i > 0) page_ += ",";
      page_.scriptText(side[i].label);
      page_ += ",";
      page_.scriptText(side[i].instanceId);
    }
    page_ += "]";
  }

  // The null keeps the field's place when no currency moved, so the fields after it do not shift.
  // The parameter hides the method of the same name inside this body.
  void currency(const Currency& currency) {
    if (!currency.present()) {
      page_ += "null";
      return;
    }
    page_ += "[";
    page_.scriptNumber(currency.id);
    page_ += ",";
    page_.scriptNumber(currency.amount);
    page_ += "]";
  }

  const ReportModel& m_;
  PageOut& page_;
};

}  // namespace

// render() reports nothing, so flush() at the end is what tells the caller how the writing went.
// Leaving it out would lose that answer and could leave text behind in the PageOut.
bool writeReportPage(const ReportModel& model, std::ostream& out) {
  PageOut page(out);
  Page(model, page).render();
  return page.flush();
}

// Builds the whole page in memory, where writeReportPage lets it go to the caller's stream.
// Calling str() on the moved stream hands over its text instead of copying it.
std::string renderReportPage(const ReportModel& model) {
  std::ostringstream out;
  writeReportPage(model, out);
  return std::move(out).str();
}

}  // namespace barterquill::trades
