/*
 * Turns the program's arguments into Options or an error message, and builds the help text. Parser
 * reads the arguments once from left to right: the first free argument picks a command from the
 * table, and what that command takes decides which later options are accepted. Checks that involve
 * several options wait until the last argument has been read, and times are parsed after them. A
 * failure comes back as empty options with the message beside them; nothing is printed here. The
 * option lists in the help are plain text, separate from the parser's branches, so the two have to
 * be changed together.
 */
#include "cli/CommandLine.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace barterquill::trades {
namespace {

constexpr char kGlobalOptions[] =
    "Options for every command:\n"
    "  --data DIR    the plugin's data folder (default: the first found of data/Barterquill\n"
    "                under the current folder, ../data/Barterquill beside the program and the\n"
    "                host's folder of the user, which on Linux is looked for in the usual Wine\n"
    "                and Proton prefixes); give it again to read several folders as one (a\n"
    "                trade in both is counted once)\n"
    "  --strict      an unreadable or invalid trade file is an error (exit 1), not a warning\n"
    "  --jobs N      read and parse the files on N threads (default: one per core); the output\n"
    "                is the same whatever N, and --jobs 1 reads them one after another\n"
    "  --local       read and show times in the local time zone instead of UTC\n"
    "  --table       aligned columns even when output is not a terminal\n"
    "  --tsv         tab-separated rows even on a terminal (the default for pipes)\n"
    "  -h, --help    show help\n"
    "  --version     show the program's version\n";

constexpr char kRowFormatOptions[] =
    "  --format csv|jsonl  rows as CSV (RFC 4180) or JSON Lines instead of columns\n";

constexpr char kFilterOptions[] =
    "Filters:\n"
    "  --partner TEXT  only trades whose partner id contains TEXT (ignoring ASCII case)\n"
    "  --since TIME    only trades that ended at or after TIME\n"
    "  --until TIME    only trades that ended before TIME\n"
    "TIME is ISO-8601 (2023-11-14, 2023-11-14T22:14, 2023-11-14T22:14:50, optionally with Z or\n"
    "+01:00) or Unix seconds (1700000090 or @1700000090).\n";

// A currency id as the trade files hold it: a 32-bit whole number.
std::optional<std::int32_t> currencyId(const std::string& text) {
  // Eleven characters hold the longest id, "-2147483648", and keep the sum well within 64 bits:
  // eleven digits reach at most 99999999999. The range check at the end then turns away
  // 2147483648, which is one too many.
  if (text.empty() || text.size() > 11) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  // A "-" alone has no digits and must not pass as 0.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (text[0] == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Help lines end before this column, where they can.
constexpr std::size_t kHelpWidth = 90;

// A kind of row in the help: its heading, the table's headers on one line as the table writes
// them (two spaces apart), and the members of the other forms, wrapped.
void appendRowKind(std::string& text, const RowKind& kind) {
  if (!kind.heading.empty()) text += std::string(kind.heading) + ":\n";
  if (kind.table) {
    std::string line;
    for (const Column& c : kind.columns) {
      // A column without a header appears only in the machine forms, so it is left out here just
      // as RowWriter leaves it out of the table.
      if (!c.header.empty()) line += "  " + std::string(c.header);
    }
    text += line + '\n';
  }
  if (kind.machineForms.empty()) return;
  std::string line = "  " + std::string(kind.machineForms) + ":";
  for (std::size_t i = 0; i < kind.columns.size(); ++i) {
    const std::string key =
        std::string(kind.columns[i].key) + (i + 1 < kind.columns.size() ? "," : "");
    // The line stays below kHelpWidth, counting the space and the key's comma: after 84 characters
    // "key," makes 89 and fits, while "keys," makes 90 and starts a new line. There the three
    // spaces and the one before the key indent it by four. A key too long for a line is still
    // written whole.
    if (line.size() + 1 + key.size() >= kHelpWidth) {
      text += line + '\n';
      line = "   ";
    }
    line += ' ' + key;
  }
  text += line + '\n';
}

constexpr unsigned kMostJobs = 256;

// A number of jobs: 1 to kMostJobs, digits only; 0 for anything else.
unsigned jobCount(const std::string& text) {
  // With three digits at most the sum cannot overflow. "256" gives 256, while "257", "0" and "-1"
  // all give 0, which run() reports as an error.
  if (text.empty() || text.size() > 3) return 0;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= kMostJobs ? value : 0;
}

// Parses one command line. The position, the options and the error build up in the members, so an
// object serves for one run(). It holds a reference to the arguments, which must outlive it.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, CommandTable commands)
      : args_(args), commands_(commands) {}

  ParsedCommandLine run() {
    std::optional<std::string> since, until;
    bool optionsEnded = false;
    while (pos_ < args_.size()) {
      // From here pos_ is already past this argument, which value() below relies on. An empty
      // string and a lone "-" count as free arguments too, being shorter than two characters, and
      // after "--" so does everything else, even "--strict".
      const std::string& arg = args_[pos_++];
      // A negative number (a time before 1970, a text to find) is an argument, not an option.
      if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
        if (!positional(arg)) return fail();
        continue;
      }
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      std::string name = arg;
      std::optional<std::string> inlineValue;
      // Only long options are split, at the first '=': "--partner=a=b" gives the name "--partner"
      // and the value "a=b". "--partner=" gives an empty value, which is not the same as none.
      if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
      // The value after '=' comes first; otherwise the next argument is used up, whatever it looks
      // like, so "--since -5" passes "-5" on as the time. Moving pos_ keeps the loop from reading
      // that argument again.
      const auto value = [&]() -> std::optional<std::string> {
        if (inlineValue) return inlineValue;
        if (pos_ < args_.size()) return args_[pos_++];
        error_ = "option '" + name + "' needs a value";
        return std::nullopt;
      };
      // Returns false, with the error set, for a flag written with a value such as "--strict=yes".
      const auto flag = [&]() {
        if (inlineValue) error_ = "option '" + name + "' takes no value";
        return !inlineValue;
      };

      if (name == "-h" || name == "--help") {
        if (!flag()) return fail();
        // Parsing goes on after this, so a wrong option later on the line is still an error, and a
        // command given later is still noted for its own help.
        options_.help = true;
      } else if (name == "--version") {
        if (!flag()) return fail();
        options_.version = true;
      } else if (name == "--strict") {
        if (!flag()) return fail();
        options_.strict = true;
      } else if (name == "--jobs") {
        auto v = value();
        if (!v) return fail();
        options_.jobs = jobCount(*v);
        // jobCount() has no error of its own: 0 is never a valid number, so it stands for
        // unreadable and out of range alike.
        if (options_.jobs == 0) {
          error_ = "--jobs takes a number of threads from 1 to " + std::to_string(kMostJobs) +
                   ", not '" + *v + "'";
          return fail();
        }
      } else if (name == "--local") {
        if (!flag()) return fail();
        options_.zone = Zone::kLocal;
      } else if (name == "--table" || name == "--tsv") {
        if (!flag()) return fail();
        // The last of several --table and --tsv wins.
        options_.layout = name == "--table" ? Layout::kTable : Layout::kTsv;
      } else if (name == "--data") {
        auto v = value();
        if (!v) return fail();
        // The first folder goes to dataDir and later ones to moreDataDirs, in the order given.
        // dataGiven is tested rather than an empty dataDir, because "--data=" also counts as
        // given.
        if (options_.dataGiven) {
          options_.moreDataDirs.push_back(std::move(*v));
        } else {
          options_.dataDir = std::move(*v);
          options_.dataGiven = true;
        }
      } else if (options_.takes(kFilters) && name == "--partner") {
        auto v = value();
        if (!v) return fail();
        options_.partner = std::move(*v);
      } else if (options_.takes(kFilters) && (name == "--since" || name == "--until")) {
        auto v = value();
        if (!v) return fail();
        (name == "--since" ? since : until) = std::move(*v);
      } else if (options_.takes(Takes(kRowFormat | kExportFormat)) && name == "--format") {
        auto v = value();
        if (!v) return fail();
        // The branch serves two kinds of command, and only an exporting one may choose sqlite. The
        // error names just the formats that the command at hand accepts.
        const bool exporting = options_.takes(kExportFormat);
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
      } else if (options_.takes(kCurrency) && name == "--currency") {
        auto v = value();
        if (!v) return fail();
        options_.currency = currencyId(*v);
        if (!options_.currency) {
          error_ = "--currency takes a currency id (a whole number), not '" + *v + "'";
          return fail();
        }
      } else if (options_.takes(kOpening) && name == "--opening") {
        if (!flag()) return fail();
        options_.opening = true;
      } else if (options_.takes(kSummary) && name == "--summary") {
        if (!flag()) return fail();
        options_.summary = true;
      } else if (options_.takes(kOpen) && name == "--open") {
        if (!flag()) return fail();
        options_.open = true;
      } else if (options_.takes(kOut) && name == "--out") {
        auto v = value();
        if (!v) return fail();
        options_.outFile = std::move(*v);
      } else if (options_.takes(kPer) && name == "--per") {
        auto v = value();
        if (!v) return fail();
        if (*v != "item" && *v != "trade") {
          error_ = "--per takes 'item' or 'trade', not '" + *v + "'";
          return fail();
        }
        options_.perTrade = *v == "trade";
      } else {
        error_ = "unknown option '" + name + "'";
        // The option may belong to a command that comes later on the line, so the message tells
        // where it stood.
        if (options_.command == nullptr) error_ += " (before any command)";
        return fail();
      }
    }
    // Help and version are answered before the checks below, so a command's help can be asked for
    // without its target or its required options. Times given beside them stay unread.
    if (options_.help || options_.version) return ParsedCommandLine{options_, {}};

    if (options_.command == nullptr) {
      error_ = "no command given";
      return fail();
    }
    // Only kTarget makes the argument compulsory; kMaybeTarget lets it be absent. targetSeen_ is
    // tested because an empty string is also a given argument, which the next check refuses for
    // the commands that need text.
    if (options_.takes(kTarget) && !targetSeen_) {
      error_ = options_.command->missingTarget;
      return fail();
    }
    if (options_.takes(kTextTarget) && options_.target.empty()) {
      error_ = std::string(options_.command->name) + " needs a non-empty TEXT";
      return fail();
    }
    // An exporting command has no default format, so kNone here means that --format was not given.
    if (options_.takes(kExportFormat) && options_.format == ExportFormat::kNone) {
      error_ = std::string(options_.command->name) + " needs --format csv, jsonl or sqlite";
      return fail();
    }
    if (options_.format == ExportFormat::kSqlite && options_.outFile.empty()) {
      error_ = "--format sqlite needs --out FILE: a database is a file, not a stream";
      return fail();
    }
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
  // Takes a free argument by its position: the first names the command, the second is the target
  // if the command takes one, and anything further is an error. Command names must match exactly,
  // including case.
  bool positional(const std::string& arg) {
    if (options_.command == nullptr) {
      for (const Command& c : commands_) {
        if (c.name == arg) {
          // The options keep a pointer and not a copy, so the table's entry must live as long as
          // they are used.
          options_.command = &c;
          return true;
        }
      }
      error_ = "unknown command '" + arg + "'";
      return false;
    }
    if (options_.takes(Takes(kTarget | kMaybeTarget)) && !targetSeen_) {
      options_.target = arg;
      targetSeen_ = true;
      return true;
    }
    error_ = "unexpected argument '" + arg + "'";
    return false;
  }

  bool readTime(const char* name, const std::optional<std::string>& text,
                std::optional<std::int64_t>& out) {
    // A time that was not given is no failure, and `out` is left as it was.
    if (!text) return true;
    out = parseTime(*text, options_.zone);
    if (!out) error_ = std::string(name) + ": '" + *text + "' is not a time";
    return out.has_value();
  }

  // Empty options are the mark of a failure; error_ has to be set before this is called.
  ParsedCommandLine fail() const { return ParsedCommandLine{std::nullopt, error_}; }

  const std::vector<std::string>& args_;
  CommandTable commands_;
  // The next argument to read, moved on by the loop in run() and by its value().
  std::size_t pos_ = 0;
  Options options_;
  bool targetSeen_ = false;  // the command's one free argument has been given
  std::string error_;
};

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args, CommandTable commands) {
  return Parser(args, commands).run();
}

std::string helpText(CommandTable commands, const Command* command) {
  if (command == nullptr) {
    std::string text =
        "Usage: barterquill-trades [--data DIR] COMMAND [options]\n"
        "Answers questions about the trade files that the Barterquill plugin writes.\n\n"
        "Commands:\n";
    for (const Command& c : commands) {
      text += "  " + std::string(c.synopsis);
      // Pads the synopsis to 17 characters so that the summaries line up: one of 5 gets 12 spaces.
      // A synopsis of 17 or more gets a single space, and the test also keeps the unsigned
      // subtraction from wrapping around.
      text.append(c.synopsis.size() < 17 ? 17 - c.synopsis.size() : 1, ' ');
      text += std::string(c.summary) + "\n";
    }
    text +=
        "\nRun 'barterquill-trades COMMAND --help' for a command's options.\n"
        "Exit status: 0 done, 1 error (or problems found by check), 2 usage error.\n\n";
    return text + kGlobalOptions;
  }
  // From here `command` is not null. Its own text comes first, then its kinds of row, then the
  // shared option lists.
  std::string text(command->help);
  for (const RowKind& kind : command->rows) appendRowKind(text, kind);
  if (!command->rows.empty()) text += '\n';
  // The shared lists are added by the same bits that make the parser accept the options, so help
  // and parser agree on who takes them. kRowFormatOptions is not added for kExportFormat, as it
  // does not name sqlite.
  if ((command->takes & kFilters) != 0) text += kFilterOptions;
  if ((command->takes & kRowFormat) != 0) text += kRowFormatOptions;
  return text + kGlobalOptions;
}

}  // namespace barterquill::trades
