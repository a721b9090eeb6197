
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("trade-data").textContent);
  // Every trade of the archive; the table lists those marked as passing the report's filters
  // (t[7]), while an item's journey walks them all, as the journey command does.
  var trades = data.trades;
  var table = [];
  for (var n = 0; n < trades.length; ++n) if (trades[n][7]) table.push(n);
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
  // An amount grouped by thousands with a narrow no-break space, as the page writes amounts;
  // the data and the sorting keep the number.
  function grouped(n) {
    var digits = String(Math.abs(n)).replace(/\B(?=(\d{3})+(?!\d))/g, "\u202F");
    return n < 0 ? "-" + digits : digits;
  }
  function currency(c) { return c ? c[0] + " x " + grouped(c[1]) : "-"; }
  function plainCurrency(c) { return c ? c[0] + " x " + c[1] : "-"; }

  // ASCII case folding, as the commands' --partner and find fold: toLowerCase would also fold
  // letters the commands keep apart.
  function asciiLower(text) {
    return text.replace(/[A-Z]/g, function (c) { return String.fromCharCode(c.charCodeAt(0) + 32); });
  }

  // An amount is found as typed, in plain digits, or as shown.
  var haystacks = trades.map(function (t) {
    return asciiLower([t[0], t[1], t[2].join(" "), t[3].join(" "), plainCurrency(t[4]), plainCurrency(t[5]),
      currency(t[4]), currency(t[5]), t[6]].join("\n"));
  });
  // Each trade's end time in Unix seconds (t[8]), for sorting by time: the archive's order is
  // its files' names, and a trade may end before one of an earlier file.
  var when = trades.map(function (t) { return t[8]; });

  var sortColumn = 0, descending = false, page = 0;
  var shown = table.slice();

  function compareText(a, b) { return a < b ? -1 : a > b ? 1 : 0; }
  function compareCurrency(a, b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    return a[0] - b[0] || a[1] - b[1];
  }
  function compare(i, j) {
    var a = trades[i], b = trades[j], c = 0;
    if (sortColumn === 0) c = when[i] - when[j];
    else if (sortColumn === 1 || sortColumn === 6) c = compareText(a[sortColumn], b[sortColumn]);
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
    status.textContent = shown.length === table.length
      ? table.length + (table.length === 1 ? " trade" : " trades")
      : shown.length + " of " + table.length + " trades match";
    pageText.textContent = shown.length ? "Rows " + (from + 1) + " to " + to + " of " + shown.length : "No rows";
    prev.disabled = all || page === 0;
    next.disabled = all || page >= pages - 1;
    document.querySelector(".pager").hidden = pages === 1;
  }

  function apply() {
    var needle = asciiLower(filterBox.value.trim());
    shown = table.filter(function (i) { return !needle || haystacks[i].indexOf(needle) >= 0; });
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
