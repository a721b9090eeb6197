/*
 * Keeps the report page's style sheet and script as raw string constants and hands them out as
 * views. The script parses the JSON in `trade-data`, where a trade is an array read by position:
 * items given and received at 2 and 3, as flat label, id pairs, and their currencies at 4 and 5,
 * as an id and amount pair or null. Filtering and sorting change only `shown`, a list of indexes
 * into `trades`, and render() turns a slice of it into table rows. The script finds elements by id
 * and the styles match classes it sets, so the page's markup must change together with both.
 */
#include "ReportAssets.h"

namespace barterquill::trades {
namespace {

// Light and dark follow the system; narrow windows scroll wide tables sideways instead of
// squeezing them; print drops the controls and keeps charts whole.
constexpr char kStyle[] = R"css(
:root{color-scheme:light dark;--fg:#1b1f24;--bg:#fff;--muted:#5b6470;--line:#d0d5dc;--bar:#3a6ea5;
--zebra:#f4f6f8;--warn:#8a4b00;--s0:#3a6ea5;--s1:#c4472d;--s2:#2e8b57;--s3:#8e44ad;--s4:#b8860b;
--s5:#00838f;--s6:#d81b60;--s7:#546e7a}
@media (prefers-color-scheme:dark){:root{--fg:#e6e8eb;--bg:#16191d;--muted:#9aa3ad;--line:#3a4049;
--bar:#7fb0e6;--zebra:#1f2328;--warn:#ffb74d;--s0:#7fb0e6;--s1:#ff8a65;--s2:#81c784;--s3:#ce93d8;
--s4:#ffd54f;--s5:#4dd0e1;--s6:#f48fb1;--s7:#b0bec5}}
*{box-sizing:border-box}
[hidden]{display:none!important}
body{margin:0 auto;max-width:72rem;padding:1rem;font:15px/1.45 system-ui,sans-serif;color:var(--fg);
background:var(--bg)}
h1{font-size:1.5rem;margin:.2rem 0}h2{font-size:1.2rem;margin:1.6rem 0 .5rem}
.span{color:var(--muted);margin:.2rem 0 .8rem}
.totals{display:flex;flex-wrap:wrap;gap:.5rem 2rem;margin:.5rem 0}
.totals dt{color:var(--muted);font-size:.85rem}.totals dd{margin:0;font-size:1.4rem;font-weight:600}
.warning{color:var(--warn)}
table{border-collapse:collapse;margin:.4rem 0}
caption{text-align:left;color:var(--muted);font-size:.85rem}
th,td{padding:.25rem .6rem;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
td,th.text{overflow-wrap:break-word}
#trade-rows td:first-child{white-space:nowrap}
tbody tr:nth-child(even){background:var(--zebra)}
thead th{white-space:nowrap}
th button{font:inherit;font-weight:600;color:inherit;background:none;border:0;padding:0;cursor:pointer}
th[aria-sort=ascending] button::after{content:" \25B2"}th[aria-sort=descending] button::after{content:" \25BC"}
.scroll{overflow-x:auto;max-width:100%}
figure{margin:0}
svg.chart{width:100%;height:auto;max-height:18rem;display:block}
svg text{fill:var(--muted);font-size:12px}
.axis{stroke:var(--muted);stroke-width:1}.zero{stroke:var(--line);stroke-dasharray:4 3}
.bar{fill:var(--bar)}
.line{fill:none;stroke-width:2}
figcaption{color:var(--muted);font-size:.9rem}
.legend{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:.3rem 1.2rem}
.swatch{display:inline-block;width:1.4em;height:.35em;margin-right:.4em;vertical-align:middle;
background:currentColor}
.s0{stroke:var(--s0);color:var(--s0)}.s1{stroke:var(--s1);color:var(--s1)}.s2{stroke:var(--s2);color:var(--s2)}
.s3{stroke:var(--s3);color:var(--s3)}.s4{stroke:var(--s4);color:var(--s4)}.s5{stroke:var(--s5);color:var(--s5)}
.s6{stroke:var(--s6);color:var(--s6)}.s7{stroke:var(--s7);color:var(--s7)}
.legend li{color:var(--fg)}
.controls{display:flex;flex-wrap:wrap;gap:.4rem;align-items:center}
input[type=search]{font:inherit;padding:.2rem .4rem;min-width:14rem;max-width:100%}
.pager{margin:.5rem 0;display:flex;gap:.6rem;align-items:center}
.item{display:block}.item a{color:var(--muted);font-size:.85em;margin-left:.3em;white-space:nowrap}
#journey{border:1px solid var(--line);padding:0 .8rem .5rem;margin-top:1rem}
@media (max-width:40rem){body{padding:.5rem;font-size:14px}.totals dd{font-size:1.15rem}
th,td{padding:.2rem .35rem}input[type=search]{min-width:0;width:100%}}
@media print{:root{--fg:#000;--bg:#fff;--zebra:#fff}body{max-width:none;padding:0;font-size:10pt}
.controls,.pager,#journey p{display:none}.scroll{overflow:visible}
figure,tr,.totals{break-inside:avoid}h2{break-after:avoid}
th button::after{content:none!important}}
)css";

// Sorts, filters and pages the table of trades, and shows an item's journey when its instance
// id is followed. Labels only ever reach the page through textContent, never as markup.
constexpr char kScript[] = R"js(
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("trade-data").textContent);
  var trades = data.trades;
  var pageRows = data.pageRows;
  var rowsBody = document.getElementById("trade-rows");
  var filterBox = document.getElementById("trade-filter");
  var status = document.getElementById("trade-status");
  var prev = document.getElementById("page-prev");
  var next = document.getElementById("page-next");
  var pageText = document.getElementById("page-text");
  var headers = document.querySelectorAll("#trade-table th");

  function labels(items) {
    var out = [];
    for (var i = 0; i < items.length; i += 2) out.push(items[i]);
    return out.join(", ");
  }
  function currency(c) { return c ? c[0] + " x " + c[1] : "-"; }

  var haystacks = trades.map(function (t) {
    return [t[0], t[1], t[2].join(" "), t[3].join(" "), currency(t[4]), currency(t[5]), t[6]]
      .join("\n").toLowerCase();
  });

  var sortColumn = 0, descending = false, page = 0;
  var shown = trades.map(function (_, i) { return i; });

  function compareText(a, b) { return a < b ? -1 : a > b ? 1 : 0; }
  function compareCurrency(a, b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    return a[0] - b[0] || a[1] - b[1];
  }
  function compare(i, j) {
    var a = trades[i], b = trades[j], c = 0;
    if (sortColumn === 1 || sortColumn === 6) c = compareText(a[sortColumn], b[sortColumn]);
    else if (sortColumn === 2 || sortColumn === 3) c = compareText(labels(a[sortColumn]), labels(b[sortColumn]));
    else if (sortColumn === 4 || sortColumn === 5) c = compareCurrency(a[sortColumn], b[sortColumn]);
    if (descending) c = -c;
    return c || (descending && sortColumn === 0 ? j - i : i - j);
  }

  function itemsCell(cell, items) {
    if (!items.length) { cell.textContent = "-"; return; }
    for (var i = 0; i < items.length; i += 2) {
      var span = document.createElement("span");
      span.className = "item";
      span.textContent = items[i] === "" ? "(no label)" : items[i];
      var link = document.createElement("a");
      link.href = "#item=" + encodeURIComponent(items[i + 1]);
      link.textContent = items[i + 1];
      link.title = "Journey of this item";
      span.appendChild(link);
      cell.appendChild(span);
    }
  }

  function row(t) {
    var tr = document.createElement("tr");
    var cells = [t[0], t[1], null, null, currency(t[4]), currency(t[5]), t[6]];
    for (var c = 0; c < cells.length; ++c) {
      var td = document.createElement("td");
      if (c === 2 || c === 3) itemsCell(td, t[c]); else td.textContent = cells[c];
      tr.appendChild(td);
    }
    return tr;
  }

  function render(all) {
    var pages = Math.max(1, Math.ceil(shown.length / pageRows));
    page = Math.min(page, pages - 1);
    var from = all ? 0 : page * pageRows;
    var to = all ? shown.length : Math.min(shown.length, from + pageRows);
    var fragment = document.createDocumentFragment();
    for (var i = from; i < to; ++i) fragment.appendChild(row(trades[shown[i]]));
    rowsBody.replaceChildren(fragment);
    status.textContent = shown.length === trades.length
      ? trades.length + (trades.length === 1 ? " trade" : " trades")
      : shown.length + " of " + trades.length + " trades match";
    pageText.textContent = shown.length ? "Rows " + (from + 1) + " to " + to + " of " + shown.length : "No rows";
    prev.disabled = all || page === 0;
    next.disabled = all || page >= pages - 1;
    document.querySelector(".pager").hidden = pages === 1;
  }

  function apply() {
    var needle = filterBox.value.trim().toLowerCase();
    shown = [];
    for (var i = 0; i < trades.length; ++i) if (!needle || haystacks[i].indexOf(needle) >= 0) shown.push(i);
    shown.sort(compare);
    page = 0;
    render(false);
  }

  filterBox.addEventListener("input", apply);
  prev.addEventListener("click", function () { --page; render(false); });
  next.addEventListener("click", function () { ++page; render(false); });
  headers.forEach(function (th) {
    th.querySelector("button").addEventListener("click", function () {
      var column = Number(this.getAttribute("data-column"));
      descending = column === sortColumn ? !descending : false;
      sortColumn = column;
      headers.forEach(function (h) { h.removeAttribute("aria-sort"); });
      th.setAttribute("aria-sort", descending ? "descending" : "ascending");
      shown.sort(compare);
      page = 0;
      render(false);
    });
  });
  // Print every matching row and every data table, not just the page on screen.
  var closed = [];
  window.addEventListener("beforeprint", function () {
    closed = Array.prototype.filter.call(document.querySelectorAll("details"), function (d) { return !d.open; });
    closed.forEach(function (d) { d.open = true; });
    render(true);
  });
  window.addEventListener("afterprint", function () {
    closed.forEach(function (d) { d.open = false; });
    render(false);
  });

  var journey = document.getElementById("journey");
  function showJourney() {
    var hash = location.hash;
    if (hash.indexOf("#item=") !== 0) { journey.hidden = true; return; }
    var id;
    try { id = decodeURIComponent(hash.slice(6)); } catch (e) { journey.hidden = true; return; }
    var body = document.getElementById("journey-rows");
    var fragment = document.createDocumentFragment();
    trades.forEach(function (t) {
      [[2, "given", 3, 5], [3, "received", 2, 4]].forEach(function (side) {
        var items = t[side[0]];
        for (var i = 0; i < items.length; i += 2) {
          if (items[i + 1] !== id) continue;
          var other = labels(t[side[2]]);
          var money = t[side[3]] ? currency(t[side[3]]) : "";
          var tr = document.createElement("tr");
          [t[0], side[1], items[i] === "" ? "(no label)" : items[i], t[1],
           [other, money].filter(Boolean).join("; ") || "nothing"].forEach(function (text) {
            var td = document.createElement("td");
            td.textContent = text;
            tr.appendChild(td);
          });
          fragment.appendChild(tr);
        }
      });
    });
    body.replaceChildren(fragment);
    document.getElementById("journey-id").textContent = id;
    journey.hidden = false;
    document.getElementById("journey-title").focus();
  }
  window.addEventListener("hashchange", showJourney);

  apply();
  showJourney();
  document.documentElement.setAttribute("data-ready", "1");
})();
)js";

}  // namespace

// The view covers a static constant, so it stays valid for the whole run. The `[hidden]` rule
// needs its `!important`: without it the `display:flex` of `.pager` would keep the pager visible
// when the script hides it. Classes s0 to s7 set both stroke and color, so a legend swatch,
// painted in currentColor, matches its chart line; a ninth colour needs a variable in the light
// and the dark `:root` and a class of its own. The print block must stay after the dark one,
// because equal `:root` rules are settled by order and paper needs the black on white values.
std::string_view reportStyle() { return kStyle; }
// The script looks up its elements as it starts, so the page must place it after them, and its
// text must not contain a closing script tag. Sorting by column 0 compares indexes, not times, so
// it relies on trades arriving oldest first; ties in other columns keep that order even when
// descending. Currencies sort by id before amount, with absent ones lowest: 13 x 250 comes before
// 14 x 5. With 100 rows a page, 250 matches make three pages, the last showing rows 201 to 250.
// Printing renders every match without resetting `page`, so the same page returns afterwards.
std::string_view reportScript() { return kScript; }

}  // namespace barterquill::trades
