/*
 * Ties the program together: a constant table describes each command by its name, help texts,
 * accepted options, the function that runs it and the rows it writes, and the functions after it
 * parse, explain and run a command line from that table. Arguments go through parseCommandLine
 * into Options, whose command member is the chosen table row or null; runCommand then answers
 * version and help itself, or settles the data folder, makes a Session and calls the row's
 * function. Parsing, help and running share the one table, so a command is added or changed in its
 * row. The runCommand result is 0 or 1 for the paths settled here, else whatever the command
 * returns.
 */
#include "program/Commands.h"

#include "cli/DataFolder.h"
#include "cli/commands/Columns.h"
#include "cli/commands/CommandUnits.h"
#include "ledger/ByteText.h"
#include "program/FrontEndCommands.h"
#include "toolcommon/Utf8Path.h"

namespace barterquill::trades {
namespace {

// The rows each command writes, for its help: from the columns it writes them with.
constexpr std::string_view kMachineForms = "CSV and JSON Lines";
// The last member names the machine forms a block of rows can be had in. It is empty here because
// the list command takes filters but no --format, so it has none to name; give the command
// kRowFormat and this text has to change with it.
constexpr RowKind kListRows[] = {{"Columns", columns::kList, true, ""}};
// As for list, no machine forms: find's options are its target and the filters, without
// kRowFormat.
constexpr RowKind kFindRows[] = {{"Columns", columns::kFind, true, ""}};
// The columns:: prefix matters: columns::kSummary is this command's column list, while the bare
// kSummary in the prices row of the table is the option bit for --summary.
constexpr RowKind kSummaryRows[] = {{"Columns", columns::kSummary, true, ""}};
// Three blocks because the columns depend on both --per and the format. Per item, CSV and JSON
// Lines share one list; per trade they differ, as JSON Lines nests each side's items in an object
// where CSV has flat columns. The third heading is empty, so that block stands as a second form of
// the per-trade one above it and must stay right after it. The flag is false in this array alone:
// export has no aligned or tab-separated output. The SQLite form has no block here; its tables and
// views are described in the usage text only.
constexpr RowKind kExportRows[] = {
    {"Columns per item", columns::kExportItems, false, kMachineForms},
    {"Columns per trade", columns::kExportTradesCsv, false, "CSV"},
    {"", columns::kExportTradesJsonl, false, "JSON Lines"},
};
// journey takes --format, so its single block names the machine forms as well.
constexpr RowKind kJourneyRows[] = {{"Columns", columns::kJourney, true, kMachineForms}};
// The blocks stand in the order the output has them, which the "Then" headings rely on. Only the
// first names machine forms: CSV and JSON Lines hold the profit rows alone, while the totals, the
// reconciliation and the trades without cost follow them on a terminal and in tab-separated rows.
// This has to agree with the usage text of profit in the table below.
constexpr RowKind kProfitRows[] = {
    {"Columns", columns::kProfit, true, kMachineForms},
    {"Then the totals per currency id", columns::kProfitTotals, true, ""},
    {"Then the currency per currency id, reconciled", columns::kReconciliation, true, ""},
    {"Then the trades that carried no cost", columns::kNoCostTrades, true, ""},
};
// The held cost follows the holdings on a terminal and in tab-separated rows only, so it names no
// machine forms. The opening stock does name them: --opening writes those rows instead of the
// holdings, not after them, so they can be the whole of a CSV or JSON Lines output.
constexpr RowKind kHoldingsRows[] = {
    {"Columns", columns::kHoldings, true, kMachineForms},
    {"Then the cost held per currency id", columns::kHeldTotals, true, ""},
    {"With --opening", columns::kOpeningStock, true, kMachineForms},
};
// Both blocks name machine forms, yet one such output never mixes them: CSV and JSON Lines hold
// the trades alone, or with --summary the per-label rows alone. On a terminal, without --summary,
// the second block follows the first.
constexpr RowKind kPricesRows[] = {
    {"Columns", columns::kPrices, true, kMachineForms},
    {"Then per label and currency id (alone with --summary)", columns::kPriceSummary, true,
     kMachineForms},
};

// Every command of the program, one row each, in the order the program's help lists them.
constexpr Command kCommands[] = {
    {
        "list",
        "list",
        "one row per trade, oldest first",
        kFilters,
        "",
        "Usage: barterquill-trades list [--partner TEXT] [--since TIME] [--until TIME]\n"
        "One row per trade, oldest first, aligned on a terminal and tab-separated elsewhere.\n"
        "GIVEN and RECEIVED are the item labels joined by \", \" (\"-\" for none); currency is\n"
        "ID x AMOUNT (\"-\" for none). Labels are shown with backslash escapes for control\n"
        "characters and bytes that are not UTF-8.\n\n",
        runList,
        kListRows,
    },
    {
        "show",
        "show TIME|FILE",
        "one trade in full",
        kTarget,
        "show needs a TIME or FILE",
        "Usage: barterquill-trades show TIME|FILE\n"
        "One trade in full: items with labels and instance ids, currency, times, GUID, file.\n"
        "FILE is a path or a file name in the data folder; TIME (see below) names the trades\n"
        "that ended in that second. A file of several trades shows them all.\n"
        "TIME is ISO-8601 or Unix seconds, as for list's --since.\n\n",
        runShow,
    },
    {
        "find",
        "find TEXT",
        "trades that moved an item by label or instance id",
        kTarget | kTextTarget | kFilters,
        "find needs a TEXT to look for",
        "Usage: barterquill-trades find TEXT [filters]\n"
        "Every item that changed hands whose label contains TEXT (ignoring ASCII case) or\n"
        "whose instance id is TEXT, oldest first, aligned on a terminal and tab-separated\n"
        "elsewhere. DIRECTION is given or received.\n\n",
        runFind,
        kFindRows,
    },
    {
        "summary",
        "summary",
        "trades, items and currency per partner, with totals",
        kFilters,
        "",
        "Usage: barterquill-trades summary [filters]\n"
        "Per partner, then a (total) row, aligned on a terminal and tab-separated elsewhere.\n"
        "Currency columns list ID x AMOUNT per currency id, joined by \", \" (\"-\" for "
        "none).\n\n",
        runSummary,
        kSummaryRows,
    },
    {
        "export",
        "export",
        "one row per item (or per trade) as CSV or JSON Lines",
        kExportFormat | kOut | kPer | kFilters,
        "",
        "Usage: barterquill-trades export --format csv|jsonl|sqlite [--per item|trade]\n"
        "                                 [--out FILE]\n"
        "                                 [filters]\n"
        "One row per item moved (default), or per trade. CSV follows RFC 4180 (CR LF, header\n"
        "row, quotes where needed) and passes label bytes through unchanged; JSON Lines writes\n"
        "one object per line and each byte that is not UTF-8 as \\uDCxx (surrogateescape); per\n"
        "trade, each side is an object of items (label, instance_id), currency_id and\n"
        "currency_amount.\n"
        "  --format csv|jsonl|sqlite  output format (required); sqlite needs --out and writes\n"
        "                   a database of tables trades and items and views journeys, profit\n"
        "                   and holdings, built beside FILE and moved into place when complete\n"
        "  --per item|trade    one row per item (default) or per trade\n"
        "  --out FILE          write to FILE instead of standard output\n\n",
        runExport,
        kExportRows,
    },
    {
        "check",
        "check",
        "report every damaged trade file and broken item chain (exit 1)",
        0,
        "",
        "Usage: barterquill-trades check\n"
        "Reads every TradeDate_*.json in the data folder and reports each file that is not\n"
        "valid JSON, lacks a member, has products and instances lists of different lengths\n"
        "on a side, or whose name's time is more than a minute from its end time; then each\n"
        "break in an item's chain: the same instance received twice with no give between, or\n"
        "given twice with no receipt between, which points to a missing or overwritten file.\n"
        "Exit status 1 when anything is reported.\n\n",
        runCheck,
    },
    {
        "journey",
        "journey TEXT",
        "every trade an item went through, by instance id or label",
        kTarget | kTextTarget | kRowFormat,
        "journey needs an INSTANCE or TEXT",
        "Usage: barterquill-trades journey INSTANCE|TEXT [--format csv|jsonl]\n"
        "For every item instance whose id is INSTANCE or whose label contains TEXT (ignoring\n"
        "ASCII case), the trades it went through in time order: time, direction, partner, what\n"
        "went the other way (items and currency), and the item's cost at that step (as profit\n"
        "sets it): what it cost when received, the cost it was held at when given. BASIS is\n"
        "purchase (bought for currency), carried (through barter, from what was given for it)\n"
        "or none; NOTE says why a cost is missing, that it was split, or where it was carried.\n\n",
        runJourney,
        kJourneyRows,
    },
    {
        "profit",
        "profit",
        "each item received and later given: cost, proceeds, gain",
        kFilters | kRowFormat | kCurrency,
        "",
        "Usage: barterquill-trades profit [--currency ID] [filters] [--format csv|jsonl]\n"
        "One row per item instance received and later given away: acquisition (time, partner,\n"
        "cost and its BASIS), disposal (time, partner, proceeds), time held and gain. One rule\n"
        "sets every cost. An item bought costs the currency paid, less any currency received\n"
        "with it. Items received for items (with currency either way) carry the cost of the\n"
        "items given plus the currency given, less the currency received (BASIS carried); the\n"
        "items given realize nothing, their rows naming the trade their cost was carried to.\n"
        "Where the currency received is more than that, the rest is gain realized at that\n"
        "trade and what came in costs 0. An item given for currency alone realizes its share of\n"
        "the currency less its cost (given for nothing, it loses its cost). Several items on\n"
        "one side share an amount evenly (marked split). Nothing is guessed: a leg that rests\n"
        "on opening stock, an item without a cost, a gift or a second currency has no cost or\n"
        "no gain, and the NOTE says why.\n"
        "On a terminal and in tab-separated rows the totals follow, then the currency the\n"
        "chosen trades moved, reconciled: NET = REALIZED GAIN - COST HELD + MOVED WITHOUT COST,\n"
        "and the trades that carried no cost. CSV and JSON Lines hold the rows alone.\n"
        "  --currency ID   only rows with a leg priced in currency ID\n"
        "Filters pick rows by the partner of either leg and by the time of the disposal.\n\n",
        runProfit,
        kProfitRows,
    },
    {
        "holdings",
        "holdings",
        "each item received and not given since, with its cost",
        kRowFormat | kOpening,
        "",
        "Usage: barterquill-trades holdings [--opening] [--format csv|jsonl]\n"
        "Every item instance the archive shows received and not given since, oldest first,\n"
        "with its cost as profit sets it (BASIS purchase, carried through barter, or none, the\n"
        "NOTE saying why); then its label's last own price (see prices) with its time, and that\n"
        "price less the cost when both are in one currency. A label never traded alone for\n"
        "currency shows none: no market value is guessed. On a terminal and in tab-separated\n"
        "rows the cost held per currency id follows.\n"
        "  --opening   instead, the opening stock: instances first seen being given away,\n"
        "              so held before the archive begins\n\n",
        runHoldings,
        kHoldingsRows,
    },
    {
        "prices",
        "prices [TEXT]",
        "the player's own prices: one item for currency alone",
        kMaybeTarget | kFilters | kRowFormat | kSummary,
        "",
        "Usage: barterquill-trades prices [TEXT] [--summary] [filters] [--format csv|jsonl]\n"
        "The player's own prices: every trade that moved exactly one item one way and currency\n"
        "alone the other, oldest first, for the labels that contain TEXT (ignoring ASCII case;\n"
        "every label without TEXT). A swap, several items, or an item beside currency sets no\n"
        "price: none is ever guessed. DIRECTION is bought or sold. Then one row per label (ASCII\n"
        "case ignored, shown as first seen) and currency id. MEDIAN is the middle price; for\n"
        "an even count, the lower of the two middle ones. LAST is the latest trade's price.\n"
        "CSV and JSON Lines hold the trades alone.\n"
        "  --summary   the per-label rows alone, in every format\n\n",
        runPrices,
        kPricesRows,
    },
    {
        "report",
        "report",
        "the archive as one HTML page: charts and a table of trades",
        kFilters | kOut | kOpen,
        "",
        "Usage: barterquill-trades report [--out FILE.html] [--open] [filters]\n"
        "One self-contained HTML page (no network, no external files): totals, trades per\n"
        "week, the running currency balance per currency id, top partners, the own prices of\n"
        "the labels traded most alone for currency, and every trade in a table that sorts,\n"
        "filters, and links each instance id to its item's journey.\n"
        "  --out FILE    write to FILE (through a temporary file beside it) instead of\n"
        "                standard output\n"
        "  --open        open the page in the browser: the program named by BROWSER, else the\n"
        "                system's default; without --out the page is written to\n"
        "                Barterquill/trades-report.html in the user's Documents (Windows) or\n"
        "                $XDG_DATA_HOME, else ~/.local/share (elsewhere)\n\n",
        runReport,
    },
};

}  // namespace

// The table is a constant with static storage, so a pointer to one of its rows, such as the
// command member of Options, stays good until the program ends.
CommandTable commandTable() { return kCommands; }

// The form for callers that want this program's own commands. It adds nothing to the parsing but
// the table, which is also the one runCommand takes its help from.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  // Two arguments pick the other overload, which takes the table; this is not a call to itself.
  return parseCommandLine(args, commandTable());
}

// Runs one parsed command line and returns the exit status. The order of the checks is part of the
// behaviour: version wins over help, and both come before the check for a missing command and
// before the folder search, so they work with no command and no trade files at all.
int runCommand(const Options& options, std::ostream& out, std::ostream& err, bool terminal) {
  if (options.version) {
    out << kProgramName << ' ' << BARTERQUILL_VERSION << '\n';
    return 0;
  }
  if (options.help) {
    // The command may still be null here, as help is answered before the null check; helpText is
    // handed it either way, so it has to cope with both.
    out << helpText(commandTable(), options.command);
    return 0;
  }
  // Ends with status 1 and writes nothing, so whoever calls this without a command has to tell the
  // user why. It also guards the call through the command pointer at the end.
  if (options.command == nullptr) return 1;
  // A copy, because the options come in const and the search below fills in the data folder. It is
  // declared before the session made from it, and so outlives it.
  Options chosen = options;
  // A folder given by the user is taken as it is, with no search and no notice. Otherwise the
  // search runs whichever command was chosen, even for show with a file's path. The flag is left
  // false after a successful search, so a command can still tell a found folder from a given one.
  if (!chosen.dataGiven) {
    const DataFolderSearch search = findDataFolder();
    if (search.found) {
      chosen.dataDir = toolcommon::pathToUtf8(*search.found);
      // Goes to the error stream so that standard output holds the command's rows alone: a CSV
      // export sent to a pipe does not start with this line. Only the shown text passes through
      // displayText; dataDir keeps the path itself.
      err << kProgramName << ": reading trades from '" << displayText(chosen.dataDir) << "'\n";
      if (!search.alsoHolding.empty())
        err << kProgramName << ": " << otherFoldersNote(search) << '\n';
    } else {
      // Finding no folder is not an error at this point. The places looked in are recorded in the
      // options, dataDir stays as it came, and the command runs all the same with the record at
      // hand.
      for (const auto& place : search.looked) {
        chosen.dataSearched.push_back(toolcommon::pathToUtf8(place));
      }
      chosen.dataSearchedPrefixes = search.prefixesLooked;
    }
  }
  // Made only now because it takes the options with the data folder, or the record of the failed
  // search, already filled in.
  Session session(chosen, out, err, terminal);
  return chosen.command->run(session);
}

}  // namespace barterquill::trades
