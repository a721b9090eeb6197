/*
 * Turns the program's arguments into either a filled set of options or one error message, and
 * holds the help text for the commands. Arguments are read once from left to right: the first
 * plain word picks the command, and that choice decides which later options are accepted, so a
 * command's own options must follow its name. Rules that need the whole line, such as a missing
 * target or options that do not go together, are checked after the last argument, and times are
 * converted at the very end. The first error ends the parse. The help texts are kept by hand
 * beside the parser, so a change to an option's rules needs the matching change in the text.
 */
#include "CommandLine.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace barterquill::trades {
namespace {

// Ties the word typed on the command line to the kind the parser switches on.
struct CommandName {
  std::string_view name;
  CommandKind kind;
};
// The size must equal the number of entries. More entries than the size do not compile, but with
// fewer the spare slots would hold an empty name, and an empty first argument would then match one
// of them instead of being refused as an unknown command.
constexpr std::array<CommandName, 10> kCommands{{{"list", CommandKind::kList},
                                                 {"show", CommandKind::kShow},
                                                 {"find", CommandKind::kFind},
                                                 {"summary", CommandKind::kSummary},
                                                 {"export", CommandKind::kExport},
                                                 {"check", CommandKind::kCheck},
                                                 {"journey", CommandKind::kJourney},
                                                 {"profit", CommandKind::kProfit},
                                                 {"holdings", CommandKind::kHoldings},
                                                 {"report", CommandKind::kReport}}};

// Appended last in each help text. These options are accepted before or after the command name,
// because their branches in the parser do not look at the command.
constexpr char kGlobalOptions[] =
    "Options for every command:\n"
    "  --data DIR    the plugin's data folder (default: data/Barterquill)\n"
    "  --strict      an unreadable or invalid trade file is an error (exit 1), not a warning\n"
    "  --local       read and show times in the local time zone instead of UTC\n"
    "  --table       aligned columns even when output is not a terminal\n"
    "  --tsv         tab-separated rows even on a terminal (the default for pipes)\n"
    "  -h, --help    show help\n";

// Shown for the commands that takesRowFormat() names. The export command words its own --format
// help, since it has a third format.
constexpr char kRowFormatOptions[] =
    "  --format csv|jsonl  rows as CSV (RFC 4180) or JSON Lines instead of columns\n";

// The two bounds form a half-open range, so periods that meet at one instant do not overlap:
// --since 2023-11-14 --until 2023-11-15 covers one day, and a following range can start at
// 2023-11-15. Shown for the commands that takesFilters() accepts.
constexpr char kFilterOptions[] =
    "Filters:\n"
    "  --partner TEXT  only trades whose partner id contains TEXT (ignoring ASCII case)\n"
    "  --since TIME    only trades that ended at or after TIME\n"
    "  --until TIME    only trades that ended before TIME\n"
    "TIME is ISO-8601 (2023-11-14, 2023-11-14T22:14, 2023-11-14T22:14:50, optionally with Z or\n"
    "+01:00) or Unix seconds (1700000090 or @1700000090).\n";

// Decides whether --partner, --since and --until are known options for a command. It is false for
// kNone, so a filter placed before the command name is refused. Keep the set in step with the
// cases of helpText() that append kFilterOptions.
bool takesFilters(CommandKind kind) {
  return kind == CommandKind::kList || kind == CommandKind::kFind ||
         kind == CommandKind::kSummary || kind == CommandKind::kExport ||
         kind == CommandKind::kProfit || kind == CommandKind::kReport;
}

// These commands need exactly one plain argument after their name. Other commands accept none, so
// positional() reports an extra word as unexpected.
bool takesTarget(CommandKind kind) {
  return kind == CommandKind::kShow || kind == CommandKind::kFind || kind == CommandKind::kJourney;
}

// The ledger's commands write their rows in any of the export's text formats.
bool takesRowFormat(CommandKind kind) {
  // The export command is left out because it also accepts sqlite. The parser tests for it
  // separately where it handles --format.
  return kind == CommandKind::kJourney || kind == CommandKind::kProfit ||
         kind == CommandKind::kHoldings;
}

// A currency id as the trade files hold it: a 32-bit whole number.
std::optional<std::int32_t> currencyId(const std::string& text) {
  // Eleven characters fit the longest valid id, -2147483648. The limit also keeps the sum below
  // within 64 bits, as eleven digits reach at most 99999999999. Longer text is refused even if the
  // extra characters are leading zeros.
  if (text.empty() || text.size() > 11) return std::nullopt;
  // Skips a leading minus. A plus sign is not skipped and fails the digit test below.
  std::size_t i = text[0] == '-' ? 1 : 0;
  // A lone minus sign has no digits and would otherwise read as 0.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Shifts the digits read so far and adds the next one: "42" gives 4, then 4 * 10 + 2 = 42.
    value = value * 10 + (text[i] - '0');
  }
  if (text[0] == '-') value = -value;
  // The range is tested after the sign is applied, because the negative side reaches one further:
  // -2147483648 passes and 2147483648 does not.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Holds the state of one parse. The options, the position and the error carry over between calls,
// so an instance is good for a single run().
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  // Loops over the arguments, then checks the combination. Helpers that fail write error_ first
  // and return false or an empty value, and the caller then returns fail(). A repeated option
  // overwrites its earlier value, so the last one counts.
  ParsedCommandLine run() {
    // Kept as text until the loop ends, because a later --local changes how they are read.
    std::optional<std::string> since, until;
    // Separate from the target text, because an empty argument still counts as a target that was
    // given.
    bool targetSeen = false;
    bool optionsEnded = false;
    while (pos_ < args_.size()) {
      // Moves past the argument at once, so that value() finds the option's value at pos_. The
      // reference stays valid because the list is not changed during the parse.
      const std::string& arg = args_[pos_++];
      // An empty argument or a single "-" is plain text, not an option. After "--" everything is,
      // which lets a target start with a dash: find -- -x looks for "-x".
      if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
        if (!positional(arg, targetSeen)) return fail();
        continue;
      }
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      std::string name = arg;
      std::optional<std::string> inlineValue;
      // Splits at the first equals sign, so --partner=a=b gives the name --partner and the value
      // "a=b". Short options are not split: -h=x stays whole and ends as an unknown option.
      if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
      // Gets the option's value from after the equals sign, or else takes the next argument and
      // moves past it. That argument is taken whatever it looks like, so --currency -5 works. An
      // inline value may be empty, as in --data=, and still counts as given.
      const auto value = [&]() -> std::optional<std::string> {
        if (inlineValue) return inlineValue;
        if (pos_ < args_.size()) return args_[pos_++];
        error_ = "option '" + name + "' needs a value";
        return std::nullopt;
      };
      // For options without a value: true when none was attached. --strict=yes is an error rather
      // than being quietly accepted.
      const auto flag = [&]() {
        if (inlineValue) error_ = "option '" + name + "' takes no value";
        return !inlineValue;
      };

      if (name == "-h" || name == "--help") {
        if (!flag()) return fail();
        // Parsing goes on, so --help list still reaches the command name and sets it. A later bad
        // option is still reported as an error.
        options_.help = true;
      } else if (name == "--strict") {
        if (!flag()) return fail();
        options_.strict = true;
      } else if (name == "--local") {
        if (!flag()) return fail();
        options_.zone = Zone::kLocal;
      } else if (name == "--table" || name == "--tsv") {
        if (!flag()) return fail();
        // One setting serves both options, so the later of --table and --tsv wins.
        options_.layout = name == "--table" ? Layout::kTable : Layout::kTsv;
      } else if (name == "--data") {
        auto v = value();
        if (!v) return fail();
        options_.dataDir = std::move(*v);
        // Records that the folder was named explicitly, which the path alone cannot show when it
        // equals the default.
        options_.dataGiven = true;
      } else if (takesFilters(options_.command) && name == "--partner") {
        auto v = value();
        if (!v) return fail();
        options_.partner = std::move(*v);
      } else if (takesFilters(options_.command) && (name == "--since" || name == "--until")) {
        auto v = value();
        if (!v) return fail();
        (name == "--since" ? since : until) = std::move(*v);
      } else if ((options_.command == CommandKind::kExport || takesRowFormat(options_.command)) &&
                 name == "--format") {
        auto v = value();
        if (!v) return fail();
        // The value sqlite is accepted for export but refused for the row commands, and the error
        // message lists the formats that fit the command.
        const bool exporting = options_.command == CommandKind::kExport;
        if (*v == "csv") {
          options_.format = ExportFormat::kCsv;
        } else if (*v == "jsonl") {
          options_.format = ExportFormat::kJsonl;
        } else if (*v == "sqlite" && exporting) {
          options_.format = ExportFormat::kSqlite;
        } else {
          error_ = "unknown format '" + *v + "' (" +
                   (exporting ? "csv, jsonl or sqlite" : "csv or jsonl") + ")";
          return fail();
        }
      } else if (options_.command == CommandKind::kProfit && name == "--currency") {
        auto v = value();
        if (!v) return fail();
        options_.currency = currencyId(*v);
        // An empty result here means bad text. It must stop the parse, since an empty currency in
        // the options otherwise means that none was asked for.
        if (!options_.currency) {
          error_ = "--currency takes a currency id (a whole number), not '" + *v + "'";
          return fail();
        }
      } else if (options_.command == CommandKind::kHoldings && name == "--opening") {
        if (!flag()) return fail();
        options_.opening = true;
      } else if ((options_.command == CommandKind::kExport ||
                  options_.command == CommandKind::kReport) &&
                 name == "--out") {
        auto v = value();
        if (!v) return fail();
        options_.outFile = std::move(*v);
      } else if (options_.command == CommandKind::kExport && name == "--per") {
        auto v = value();
        if (!v) return fail();
        if (*v != "item" && *v != "trade") {
          error_ = "--per takes 'item' or 'trade', not '" + *v + "'";
          return fail();
        }
        // Assigned both ways, so a later --per item undoes an earlier --per trade.
        options_.perTrade = *v == "trade";
      } else {
        // Options that belong to a different command end here too: list --out x reports '--out' as
        // unknown. The added note tells the user that the option may be valid once it follows a
        // command.
        error_ = "unknown option '" + name + "'";
        if (options_.command == CommandKind::kNone) error_ += " (before any command)";
        return fail();
      }
    }
    // Comes before the checks below, so show --help works without a target and --help alone works
    // without a command. A filter time is not checked in that case either.
    if (options_.help) return ParsedCommandLine{options_, {}};

    if (options_.command == CommandKind::kNone) {
      error_ = "no command given";
      return fail();
    }
    // Tests whether an argument was given, not whether it has text; the next check deals with
    // empty text.
    if (takesTarget(options_.command) && !targetSeen) {
      error_ = options_.command == CommandKind::kShow   ? "show needs a TIME or FILE"
               : options_.command == CommandKind::kFind ? "find needs a TEXT to look for"
                                                        : "journey needs an INSTANCE or TEXT";
      return fail();
    }
    // An empty text is contained in every label, so the search would match everything.
    if ((options_.command == CommandKind::kFind || options_.command == CommandKind::kJourney) &&
        options_.target.empty()) {
      error_ = std::string(options_.command == CommandKind::kFind ? "find" : "journey") +
               " needs a non-empty TEXT";
      return fail();
    }
    // Export has no default format. The row commands may leave it unset, which keeps their column
    // layout.
    if (options_.command == CommandKind::kExport && options_.format == ExportFormat::kNone) {
      error_ = "export needs --format csv, jsonl or sqlite";
      return fail();
    }
    // No command test is needed, because the parser sets kSqlite for export alone. An empty name,
    // as in --out=, counts as missing.
    if (options_.format == ExportFormat::kSqlite && options_.outFile.empty()) {
      error_ = "--format sqlite needs --out FILE: a database is a file, not a stream";
      return fail();
    }
    // Catches --per trade. An explicit --per item equals the default and passes.
    if (options_.format == ExportFormat::kSqlite && options_.perTrade) {
      error_ = "--per does not apply to --format sqlite, which holds both trades and items";
      return fail();
    }
    // Times are read last, so --local counts wherever it stands.
    if (!readTime("--since", since, options_.since) ||
        !readTime("--until", until, options_.until)) {
      return fail();
    }
    return ParsedCommandLine{options_, {}};
  }

 private:
  // Handles an argument that is not an option: the first names the command, and the next is the
  // target if the command takes one. With show a b, "a" becomes the target and "b" is an error.
  // Returns false with error_ set.
  bool positional(const std::string& arg, bool& targetSeen) {
    if (options_.command == CommandKind::kNone) {
      for (const auto& c : kCommands) {
        // The whole name must match, with the same case; abbreviations are not accepted.
        if (c.name == arg) {
          options_.command = c.kind;
          return true;
        }
      }
      error_ = "unknown command '" + arg + "'";
      return false;
    }
    if (takesTarget(options_.command) && !targetSeen) {
      options_.target = arg;
      targetSeen = true;
      return true;
    }
    error_ = "unexpected argument '" + arg + "'";
    return false;
  }

  // Converts one time bound with the zone that holds after the whole line was read. A bound that
  // was not given is a success and leaves `out` empty, meaning no limit. The option name is passed
  // in for the message.
  bool readTime(const char* name, const std::optional<std::string>& text,
                std::optional<std::int64_t>& out) {
    if (!text) return true;
    out = parseTime(*text, options_.zone);
    if (!out) error_ = std::string(name) + ": '" + *text + "' is not a time";
    return out.has_value();
  }

  // A result without options marks failure. Set error_ before calling this, or the caller gets a
  // failure with no explanation.
  ParsedCommandLine fail() const { return ParsedCommandLine{std::nullopt, error_}; }

  // A reference, not a copy: the list must outlive the parser.
  const std::vector<std::string>& args_;
  // Index of the next unread argument, shared by the loop and value().
  std::size_t pos_ = 0;
  Options options_;
  std::string error_;
};

}  // namespace

// The list must not include the program's own name, since the first plain argument is taken as the
// command. The result holds its own copy of the options and does not refer to `args`.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  return Parser(args).run();
}

// Builds the text from a part for the command followed by the shared option blocks that the parser
// accepts for it. The switch has no default, so compilers that warn about unhandled enum values
// can point out a command added without help.
std::string helpText(CommandKind command) {
  std::string text;
  switch (command) {
    // Also the answer to --help when no command was named, so it lists the commands instead of one
    // command's options.
    case CommandKind::kNone:
      text =
          "Usage: barterquill-trades [--data DIR] COMMAND [options]\n"
          "Answers questions about the trade files that the Barterquill plugin writes.\n\n"
          "Commands:\n"
          "  list             one row per trade, oldest first\n"
          "  show TIME|FILE   one trade in full\n"
          "  find TEXT        trades that moved an item by label or instance id\n"
          "  summary          trades, items and currency per partner, with totals\n"
          "  export           one row per item (or per trade) as CSV or JSON Lines\n"
          "  check            report every damaged trade file and broken item chain (exit 1)\n"
          "  journey TEXT     every trade an item went through, by instance id or label\n"
          "  profit           each item received and later given: cost, proceeds, gain\n"
          "  holdings         each item received and not given since, with its cost\n"
          "  report           the archive as one HTML page: charts and a table of trades\n\n"
          "Run 'barterquill-trades COMMAND --help' for a command's options.\n"
          "Exit status: 0 done, 1 error (or problems found by check), 2 usage error.\n\n";
      return text + kGlobalOptions;
    case CommandKind::kList:
      text =
          "Usage: barterquill-trades list [--partner TEXT] [--since TIME] [--until TIME]\n"
          "One row per trade, oldest first. Tab-separated columns when not on a terminal:\n"
          "END_TIME PARTNER GIVEN RECEIVED CURRENCY_GIVEN CURRENCY_RECEIVED GUID\n"
          "GIVEN and RECEIVED are the item labels joined by \", \" (\"-\" for none); currency is\n"
          "ID x AMOUNT (\"-\" for none). Labels are shown with backslash escapes for control\n"
          "characters and bytes that are not UTF-8.\n\n";
      return text + kFilterOptions + kGlobalOptions;
    case CommandKind::kShow:
      text =
          "Usage: barterquill-trades show TIME|FILE\n"
          "One trade in full: items with labels and instance ids, currency, times, GUID, file.\n"
          "FILE is a path or a file name in the data folder; TIME (see below) names the trades\n"
          "that ended in that second. A file of several trades shows them all.\n"
          "TIME is ISO-8601 or Unix seconds, as for list's --since.\n\n";
      return text + kGlobalOptions;
    case CommandKind::kFind:
      text =
          "Usage: barterquill-trades find TEXT [filters]\n"
          "Every item that changed hands whose label contains TEXT (ignoring ASCII case) or\n"
          "whose instance id is TEXT, oldest first. Tab-separated columns when not on a terminal:\n"
          "END_TIME DIRECTION LABEL INSTANCE_ID PARTNER GUID   (DIRECTION: given or received)\n\n";
      return text + kFilterOptions + kGlobalOptions;
    case CommandKind::kSummary:
      text =
          "Usage: barterquill-trades summary [filters]\n"
          "Per partner, then a (total) row. Tab-separated columns when not on a terminal:\n"
          "PARTNER TRADES ITEMS_GIVEN ITEMS_RECEIVED CURRENCY_GIVEN CURRENCY_RECEIVED\n"
          "Currency columns list ID x AMOUNT per currency id, joined by \", \" (\"-\" for "
          "none).\n\n";
      return text + kFilterOptions + kGlobalOptions;
    case CommandKind::kExport:
      text =
          "Usage: barterquill-trades export --format csv|jsonl|sqlite [--per item|trade]\n"
          "                                 [--out FILE]\n"
          "                                 [filters]\n"
          "One row per item moved (default), or per trade. CSV follows RFC 4180 (CR LF, header\n"
          "row, quotes where needed) and passes label bytes through unchanged; JSON Lines writes\n"
          "one object per line and each byte that is not UTF-8 as \\uDCxx (surrogateescape).\n"
          "  --format csv|jsonl|sqlite  output format (required); sqlite needs --out and writes\n"
          "                   a database of tables trades and items and views journeys, profit\n"
          "                   and holdings, built beside FILE and moved into place when complete\n"
          "  --per item|trade    one row per item (default) or per trade\n"
          "  --out FILE          write to FILE instead of standard output\n\n";
      // Leaves out kRowFormatOptions, whose two formats would contradict the three described
      // above.
      return text + kFilterOptions + kGlobalOptions;
    case CommandKind::kCheck:
      text =
          "Usage: barterquill-trades check\n"
          "Reads every TradeDate_*.json in the data folder and reports each file that is not\n"
          "valid JSON, lacks a member, has products and instances lists of different lengths\n"
          "on a side, or whose name's time is more than a minute from its end time; then each\n"
          "break in an item's chain: the same instance received twice with no give between, or\n"
          "given twice with no receipt between, which points to a missing or overwritten file.\n"
          "Exit status 1 when anything is reported.\n\n";
      return text + kGlobalOptions;
    case CommandKind::kReport:
      text =
          "Usage: barterquill-trades report [--out FILE.html] [filters]\n"
          "One self-contained HTML page (no network, no external files): totals, trades per\n"
          "week, the running currency balance per currency id, top partners, and every trade\n"
          "in a table that sorts, filters, and links each instance id to its item's journey.\n"
          "  --out FILE    write to FILE (through a temporary file beside it) instead of\n"
          "                standard output\n\n";
      return text + kFilterOptions + kGlobalOptions;
    case CommandKind::kJourney:
      text =
          "Usage: barterquill-trades journey INSTANCE|TEXT [--format csv|jsonl]\n"
          "For every item instance whose id is INSTANCE or whose label contains TEXT (ignoring\n"
          "ASCII case), the trades it went through in time order: time, direction, partner and\n"
          "what went the other way (items and currency). Columns:\n"
          "INSTANCE LABEL END DIRECTION PARTNER OTHER_ITEMS OTHER_CURRENCY\n\n";
      return text + kRowFormatOptions + kGlobalOptions;
    case CommandKind::kProfit:
      text =
          "Usage: barterquill-trades profit [--currency ID] [filters] [--format csv|jsonl]\n"
          "One row per item instance received and later given away: acquisition (time, partner,\n"
          "cost), disposal (time, partner, proceeds), time held and gain. A leg is priced only\n"
          "when the other side of its trade is currency alone; several items against currency\n"
          "share it evenly (marked split); item-for-item legs are unpriced, never guessed. The\n"
          "table ends with totals per currency id: realized gain, unpriced and split rows.\n"
          "  --currency ID   only rows with a leg priced in currency ID\n"
          "Filters pick rows by the partner of either leg and by the time of the disposal.\n\n";
      return text + kFilterOptions + kRowFormatOptions + kGlobalOptions;
    case CommandKind::kHoldings:
      text =
          "Usage: barterquill-trades holdings [--opening] [--format csv|jsonl]\n"
          "Every item instance the archive shows received and not given since, oldest first,\n"
          "with its acquisition cost where priced.\n"
          "  --opening   instead, the opening stock: instances first seen being given away,\n"
          "              so held before the archive begins\n\n";
      return text + kRowFormatOptions + kGlobalOptions;
  }
  // Reached only by a value outside the listed kinds, and then the text is empty.
  return text;
}

}  // namespace barterquill::trades
