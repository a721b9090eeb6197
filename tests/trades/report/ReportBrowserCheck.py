#!/usr/bin/env python3
"""Opens the pages that trades.report wrote in headless Chromium, from file://, and checks what a
reader sees after the page's script ran: rows, charts, totals, filtering, sorting, paging, an
item's journey (with the mouse's clicks and from the keyboard), narrow and dark and print
layouts, and that nothing ran, loaded or complained. axe-core checks each page as it first shows,
with a journey open, narrow and dark: any violation fails. Screenshots land beside the pages
(NAME.png, NAME-narrow.png).

usage: ReportBrowserCheck.py [--chromium PATH] --axe AXE_MIN_JS PAGES_DIR
       (PAGES_DIR holds pages.json; scripts/fetch-axe.sh fetches axe.min.js)"""

import argparse
import json
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_page import Browser, png_pixels_vary  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL " + what)


def js(value):
    return json.dumps(value)


def rows(browser):
    return browser.evaluate("document.querySelectorAll('#trade-rows tr').length")


def number(text):
    """An amount as the page shows it, grouped by thousands with U+202F."""
    return int(text.replace("\u202f", ""))


def grouped(amount):
    """An amount as the page writes it: grouped by thousands with U+202F."""
    return ("-" if amount < 0 else "") + format(abs(amount), ",").replace(",", "\u202f")


def currency_text(currency):
    return "-" if currency is None else "%d x %s" % (currency[0], grouped(currency[1]))


def set_filter(browser, text):
    browser.evaluate("(() => { const box = document.getElementById('trade-filter'); box.value = %s;"
                     " box.dispatchEvent(new Event('input')); })()" % js(text))


def check_accessible(browser, axe, name, state, within="document", rules=None):
    """axe-core over the page as it is now (`within` it, with every rule it runs by default or
    the rules named in `rules`): any violation fails, named with the first elements it was found
    on. The page is seen as a reader comes to it,
    scrolled to its start: axe takes an in-page link scrolled left out of its box (as the walk
    with the keyboard leaves the journey links) for a hidden skip link without a target."""
    browser.evaluate("window.scrollTo(0, 0); document.querySelectorAll('.scroll')"
                     ".forEach(box => { box.scrollLeft = 0; })")
    if not browser.evaluate("typeof window.axe === 'object'"):
        browser.evaluate(axe + "\n;true")
    options = {"resultTypes": ["violations"]}
    if rules:
        options["runOnly"] = {"type": "rule", "values": rules}
    violations = browser.evaluate(
        "axe.run(%s, %s).then(r => r.violations.map(v => v.id + ' (' + v.impact + '): ' +"
        " v.nodes.slice(0, 3).map(n => n.target.join(' ')).join('; ')))" % (within, js(options)))
    check(violations == [], "%s, %s: axe-core finds no violation: %s" % (name, state, violations))


def tab_to(browser, condition, limit=600):
    """Presses Tab until the focused element `e` meets `condition` (JavaScript); False when it
    never does."""
    for _ in range(limit):
        browser.press("Tab")
        if browser.evaluate("(e => !!e && (%s))(document.activeElement)" % condition):
            return True
    return False


def settle(browser):
    """Lets the page handle what a key started (a hash change is an event of its own)."""
    browser.evaluate("new Promise(r => setTimeout(r, 50))")


def check_keyboard(browser, page):
    """The table's controls from the keyboard alone: Tab to the filter and type; Tab to a sort
    button and press Enter, then Space; on a page of several pages, Tab to Next and press Enter;
    Tab to an item's link and press Enter for its journey, then Tab to its Close link and press
    Enter."""
    name = page["name"]
    browser.evaluate("document.activeElement && document.activeElement.blur()")
    check(tab_to(browser, "e.id === 'trade-filter'"), "%s: Tab reaches the filter" % name)
    if page["filters"]:
        f = page["filters"][0]
        browser.type_text(f["text"])
        check(rows(browser) == min(f["rows"], 100),
              "%s: a filter typed leaves %d rows (%d)" % (name, f["rows"], rows(browser)))
        set_filter(browser, "")
    sort = "document.querySelector('#trade-table th').getAttribute('aria-sort')"
    check(tab_to(browser, "e.dataset.column === '0'"), "%s: Tab reaches the sort by time" % name)
    browser.press("Enter")
    check(browser.evaluate(sort) == "descending", "%s: Enter sorts by time, newest first" % name)
    browser.press(" ")
    check(browser.evaluate(sort) == "ascending", "%s: Space sorts by time, oldest first" % name)
    if page["trades"] > 100:
        check(tab_to(browser, "e.id === 'page-next'"), "%s: Tab reaches Next" % name)
        browser.press("Enter")
        check(browser.evaluate("document.getElementById('page-text').textContent")
              .startswith("Rows 101 to "), "%s: Enter on Next shows the second page" % name)
        browser.evaluate("document.getElementById('page-prev').click()")
    browser.evaluate("document.getElementById('trade-filter').focus()")
    check(tab_to(browser, "e.closest('#trade-rows') && e.tagName === 'A'"),
          "%s: Tab reaches an item's link" % name)
    item = browser.evaluate("document.activeElement.textContent")
    browser.press("Enter")
    settle(browser)
    check(not browser.evaluate("document.getElementById('journey').hidden") and
          browser.evaluate("document.activeElement.id") == "journey-title" and
          browser.evaluate("document.getElementById('journey-id').textContent") == item,
          "%s: Enter on %s opens its journey, and the focus goes to it" % (name, item))
    check(tab_to(browser, "e.getAttribute('href') === '#trades'", limit=5),
          "%s: Tab from the journey's title reaches its Close link" % name)
    browser.press("Enter")
    settle(browser)
    check(browser.evaluate("document.getElementById('journey').hidden"),
          "%s: Enter on Close closes the journey" % name)


def check_reconciliation(browser, page):
    """The table under the currency table adds up: per currency, net = realized gain - cost held
    + moved without a cost, with the currency table's net; the trades it names moved what the
    table says; and where the test knows the answers, they are these."""
    name = page["name"]
    rows_ = browser.evaluate("[...document.querySelectorAll('#reconciliation tbody tr')]"
                             ".map(tr => [...tr.children].map(c => c.textContent))")
    nets = browser.evaluate("Object.fromEntries([...document.querySelectorAll("
                            "'#currency-totals tbody tr')].map(tr => [tr.children[0].textContent,"
                            " tr.children[3].textContent]))")
    check(len(rows_) == page["currencies"],
          "%s: one reconciliation row per currency (%d)" % (name, len(rows_)))
    balances = {}
    for cells in rows_:
        currency = cells[0]
        net, realized, held, moved = (number(text) for text in cells[1:])
        balances[currency] = {"net": net, "realized": realized, "held": held, "moved": moved}
        check(net == realized - held + moved,
              "%s: currency %s: net %d = realized %d - held %d + moved %d"
              % (name, currency, net, realized, held, moved))
        check(nets.get(currency) == cells[1],
              "%s: currency %s: the net %s is the currency table's %s"
              % (name, currency, cells[1], nets.get(currency)))
    named = browser.evaluate("[...document.querySelectorAll('#no-cost-trades tbody tr')]"
                             ".map(tr => [...tr.children].map(c => c.textContent))")
    complete = browser.evaluate("!document.querySelector('#no-cost summary code')")
    if complete:
        moved = {}
        for cells in named:
            for part in filter(None, cells[3].split(", ")):
                if part == "-":
                    continue
                currency, amount = part.split(" x ")
                moved[currency] = moved.get(currency, 0) + number(amount)
        for currency, b in balances.items():
            check(moved.get(currency, 0) == b["moved"],
                  "%s: currency %s: the trades named moved %d, the table says %d"
                  % (name, currency, moved.get(currency, 0), b["moved"]))
    known = page.get("reconciliation")
    if not known:
        return
    for want in known["balances"]:
        got = balances.get(str(want["currency"]), {})
        for key in ("net", "realized", "held", "moved"):
            check(key not in want or got.get(key) == want[key],
                  "%s: currency %s: %s is %s, expected %s"
                  % (name, want["currency"], key, got.get(key), want.get(key)))
    check([cells[2] for cells in named] == known["noCost"],
          "%s: the trades that carried no cost: %s" % (name, [cells[2] for cells in named]))
    if not known["noCost"]:
        check(browser.evaluate("!!document.getElementById('no-cost-none')"),
              "%s: says that every trade carried its cost" % name)


def check_page(browser, folder, page, axe):
    name = page["name"]
    path = os.path.join(folder, page["file"])
    url = "file://" + urllib.parse.quote(os.path.abspath(path))
    browser.set_width(1200)
    browser.open(url)
    trades = page["trades"]

    # What the page shows once its script ran.
    check(rows(browser) == min(trades, 100), "%s: rows on the first page" % name)
    check(browser.evaluate("document.getElementById('trade-status').textContent")
          == "%d trade%s" % (trades, "" if trades == 1 else "s"), "%s: status line" % name)
    for id_, value in (("total-trades", trades), ("total-given", page["given"]),
                       ("total-received", page["received"])):
        check(browser.evaluate("document.getElementById(%s).textContent" % js(id_)) == str(value),
              "%s: %s is %d" % (name, id_, value))
    check(browser.evaluate("document.querySelectorAll('#weekly-chart rect.bar').length")
          == page["weeks"], "%s: one bar per week" % name)
    check(browser.evaluate("document.querySelectorAll('#balance-chart polyline').length")
          == page["currencies"], "%s: one balance line per currency id" % name)
    # Every chart has its text alternative and a data table.
    check(browser.evaluate("[...document.querySelectorAll('svg.chart')].every(s => "
                           "s.getAttribute('role') === 'img' && s.querySelector('title') && "
                           "s.querySelector('desc').textContent.length > 20 && "
                           "s.closest('section').querySelector('details table tbody tr'))"),
          "%s: charts carry a title, a description and a data table" % name)

    check_reconciliation(browser, page)

    # The table's amounts read grouped by thousands, as the markup's do; its data keeps numbers.
    data = {t[6]: t for t in browser.evaluate(
        "JSON.parse(document.getElementById('trade-data').textContent).trades")}
    for given, received, guid in browser.evaluate(
            "[...document.querySelectorAll('#trade-rows tr')].map(tr => [4, 5, 6].map(c =>"
            " tr.children[c].textContent))"):
        check([given, received] == [currency_text(data[guid][4]), currency_text(data[guid][5])],
              "%s: %s shows %s and %s" % (name, guid, given, received))
    check_accessible(browser, axe, name, "as it opens")

    # Own prices: one chart per label and currency, each point a circle (bought) or a triangle
    # (sold) in its own colour, in the order of its data table's rows, and a legend of both.
    charts = browser.evaluate("""[...document.querySelectorAll('#prices section')].map(s => ({
        shapes: [...s.querySelectorAll('svg.chart .point')].map(p =>
            p.tagName + ' ' + p.getAttribute('class') + ' ' + getComputedStyle(p).fill),
        rows: [...s.querySelectorAll('details table tbody tr')].map(tr =>
            tr.children[1].textContent)}))""")
    check(page["priceCharts"] is None or len(charts) == page["priceCharts"],
          "%s: %d price charts, expected %s" % (name, len(charts), page["priceCharts"]))
    fills = {}
    for chart in charts:
        kinds = [shape.split(" ")[2] for shape in chart["shapes"]]
        check(kinds == chart["rows"] and len(kinds) > 0,
              "%s: a price chart's points follow its table: %s" % (name, chart))
        for shape in chart["shapes"]:
            tag, _, kind, fill = shape.split(" ", 3)
            check(tag == {"bought": "circle", "sold": "path"}[kind],
                  "%s: %s is drawn as a %s" % (name, kind, tag))
            fills.setdefault(kind, set()).add(fill)
    check(all(len(f) == 1 for f in fills.values()) and
          (len(fills) < 2 or fills["bought"] != fills["sold"]),
          "%s: bought and sold each have a colour of their own: %s" % (name, fills))
    if charts:
        check(browser.evaluate("""(() => { const l = document.getElementById('price-legend');
            return !!l.querySelector('circle.bought') && !!l.querySelector('path.sold') &&
                   /Bought/.test(l.textContent) && /Sold/.test(l.textContent); })()"""),
              "%s: the price legend names both markers" % name)

    # Filtering for a label leaves exactly its rows (all of them, on one page or several).
    for f in page["filters"]:
        set_filter(browser, f["text"])
        shown = browser.evaluate("document.getElementById('trade-status').textContent")
        expected = ("%d of %d trades match" % (f["rows"], trades)) if f["rows"] != trades else None
        check(expected is None or shown == expected,
              "%s: filter %r: status %r, expected %r" % (name, f["text"], shown, expected))
        check(rows(browser) == min(f["rows"], 100), "%s: filter %r leaves %d rows"
              % (name, f["text"], f["rows"]))
        matching = browser.evaluate("[...document.querySelectorAll('#trade-rows tr')].every(tr => "
                                    "tr.textContent.toLowerCase().includes(%s))"
                                    % js(f["text"].lower()))
        check(matching, "%s: every row left by %r holds it" % (name, f["text"]))
    set_filter(browser, "")

    # Sorting: the trades run in time order, whatever their files' names; time descending puts
    # the newest trade first; a second click turns it back.
    times = ("[...document.querySelectorAll('#trade-rows tr')]"
             ".map(tr => Date.parse(tr.children[0].textContent))")
    oldest_first = browser.evaluate(times)
    check(oldest_first == sorted(oldest_first), "%s: the trades run in time order" % name)
    browser.evaluate("document.querySelector('th button[data-column=\"0\"]').click()")
    newest_first = browser.evaluate(times)
    check(newest_first == sorted(newest_first, reverse=True) and
          newest_first[0] >= oldest_first[-1] and browser.evaluate(
              "document.querySelector('#trade-table th').getAttribute('aria-sort')")
          == "descending", "%s: sorting by time" % name)
    browser.evaluate("document.querySelector('th button[data-column=\"1\"]').click()")
    partners = browser.evaluate("[...document.querySelectorAll('#trade-rows tr')]"
                                ".map(tr => tr.children[1].textContent)")
    check(partners == sorted(partners, key=lambda s: s.encode("utf-16-be")),
          "%s: sorting by partner" % name)
    browser.evaluate("document.querySelector('th button[data-column=\"0\"]').click()")

    # Paging past a size.
    if trades > 100:
        pages = []
        while True:
            pages.append(rows(browser))
            if browser.evaluate("document.getElementById('page-next').disabled"):
                break
            browser.evaluate("document.getElementById('page-next').click()")
        check(sum(pages) == trades and max(pages) == 100,
              "%s: pages of 100 rows cover every trade (%s)" % (name, pages))
    else:
        check(browser.evaluate("getComputedStyle(document.querySelector('.pager')).display")
              == "none",
              "%s: no pager for one page" % name)

    # An instance id links to the item's journey.
    journey = page["journey"]
    if journey["instance"]:
        link = browser.evaluate("[...document.querySelectorAll('#trade-rows a')].some(a => "
                                "a.textContent === %s)" % js(journey["instance"]))
        check(link or trades > 100, "%s: instance %s is a link" % (name, journey["instance"]))
        browser.evaluate("location.hash = '#item=' + encodeURIComponent(%s)"
                         % js(journey["instance"]))
        browser.evaluate("new Promise(r => setTimeout(r, 50))")
        check(not browser.evaluate("document.getElementById('journey').hidden") and
              browser.evaluate("document.querySelectorAll('#journey-rows tr').length")
              == journey["steps"], "%s: journey of %s has %d steps"
              % (name, journey["instance"], journey["steps"]))
        other_way = browser.evaluate("[...document.querySelectorAll('#journey-rows tr')]"
                                     ".map(tr => tr.children[4].textContent)")
        check(journey.get("otherWay") is None or other_way == journey["otherWay"],
              "%s: the journey's other way reads %s" % (name, other_way))
        check_accessible(browser, axe, name, "with a journey open",
                         within="document.getElementById('journey')")
        browser.evaluate("location.hash = '#trades'")
    # The holdings and flips tables link their items to the same journey.
    if browser.evaluate("!!document.querySelector('#holdings-table a')"):
        browser.evaluate("document.querySelector('#holdings-table a').click()")
        browser.evaluate("new Promise(r => setTimeout(r, 50))")
        check(not browser.evaluate("document.getElementById('journey').hidden") and
              browser.evaluate("document.querySelectorAll('#journey-rows tr').length") >= 1,
              "%s: a held item's link opens its journey" % name)
        browser.evaluate("location.hash = '#trades'")

    check_keyboard(browser, page)

    # Labels show as text, and nothing in them ran.
    for label in page["labels"]:
        check(browser.evaluate("document.getElementById('trades').textContent.includes(%s)"
                               % js(label)), "%s: label shown as text: %r" % (name, label))
    check(browser.evaluate("typeof window.pwned === 'undefined' && "
                           "!('pwned' in document.documentElement.dataset) && "
                           "document.querySelectorAll('img, iframe, object, embed, main script,"
                           " [onload], [onerror]').length === 0"),
          "%s: no marker set, no element from a label" % name)

    png = browser.screenshot(os.path.join(folder, name + ".png"))
    check(png_pixels_vary(png), "%s: screenshot is not blank" % name)

    # A narrow window: no sideways scrolling of the page itself (wide tables scroll inside).
    browser.set_width(360, 740)
    check(browser.evaluate("document.documentElement.scrollWidth") <= 362,
          "%s: reads in a 360 px window" % name)
    check_accessible(browser, axe, name, "in a 360 px window")
    png = browser.screenshot(os.path.join(folder, name + "-narrow.png"), full_page=False)
    check(png_pixels_vary(png), "%s: narrow screenshot is not blank" % name)
    browser.set_width(1200)

    # Dark follows the system; print hides the controls and prints every row.
    background = "getComputedStyle(document.body).backgroundColor"
    light = browser.evaluate(background)
    browser.call("Emulation.setEmulatedMedia",
                 {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    dark = browser.evaluate(background)
    check(light == "rgb(255, 255, 255)" and dark != light, "%s: dark scheme (%s)" % (name, dark))
    # The dark scheme changes only colours: the rules of colour that axe runs by default.
    check_accessible(browser, axe, name, "dark", rules=["color-contrast", "link-in-text-block"])
    browser.call("Emulation.setEmulatedMedia", {"media": "print", "features": []})
    check(browser.evaluate("getComputedStyle(document.querySelector('.controls')).display")
          == "none", "%s: print hides the controls" % name)
    on_screen = rows(browser)
    browser.evaluate("window.dispatchEvent(new Event('beforeprint'))")
    check(rows(browser) == trades and browser.evaluate(
        "[...document.querySelectorAll('details')].every(d => d.open)"),
        "%s: print shows every row and data table" % name)
    browser.evaluate("window.dispatchEvent(new Event('afterprint'))")
    browser.call("Emulation.setEmulatedMedia", {"media": "", "features": []})
    check(rows(browser) == on_screen, "%s: back to the page on screen after printing" % name)

    # Nothing ran from a label, nothing was fetched, and the console stayed clean.
    check(browser.dialogs() == [], "%s: no dialog (%s)" % (name, browser.dialogs()))
    problems = browser.console_problems()
    check(problems == [], "%s: console clean: %s" % (name, problems))
    requests = browser.requests()
    check(requests == [url], "%s: no request but the page itself: %s" % (name, requests))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chromium")
    parser.add_argument("--axe", required=True)
    parser.add_argument("pages")
    args = parser.parse_args()
    if not os.path.isfile(args.axe):
        print("FAIL axe-core is not at %s: run scripts/fetch-axe.sh" % args.axe)
        return 1
    with open(args.axe, encoding="utf-8") as f:
        axe = f.read()
    with open(os.path.join(args.pages, "pages.json")) as f:
        pages = json.load(f)
    check(len(pages) >= 5, "pages.json lists the pages")
    started = time.monotonic()
    with Browser(args.chromium) as browser:
        print("browser started in %.1f s" % (time.monotonic() - started))
        for page in pages:
            started = time.monotonic()
            check_page(browser, args.pages, page, axe)
            print("checked %s (%d trades) in %.1f s" % (page["name"], page["trades"],
                                                        time.monotonic() - started))
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("screenshots in " + args.pages)
    return 0


if __name__ == "__main__":
    sys.exit(main())
