// The command line: `barterquill-trades [--data DIR] COMMAND [options]`, read against a table of
// commands in which each row holds a command's name, the options it takes, its help and its
// runner, so a new command is one row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/RowWriter.h"
#include "ledger/TimeText.h"

namespace barterquill::trades {

inline constexpr char kProgramName[] = "barterquill-trades";
inline constexpr char kDefaultDataDir[] = "data/Barterquill";

class Session;

// What a command takes besides the options of every command.
enum Takes : unsigned {
  kTarget = 1u << 0,        // one argument: show's TIME|FILE, find's TEXT, journey's ...
  kTextTarget = 1u << 1,    // ... which must not be empty
  kFilters = 1u << 2,       // --partner, --since, --until
  kRowFormat = 1u << 3,     // --format csv|jsonl
  kExportFormat = 1u << 4,  // --format csv|jsonl|sqlite, required
  kOut = 1u << 5,           // --out FILE
  kPer = 1u << 6,           // --per item|trade
  kCurrency = 1u << 7,      // --currency ID
  kOpening = 1u << 8,       // --opening
  kOpen = 1u << 9,          // --open
  kMaybeTarget = 1u << 10,  // one argument that may be left out: prices' TEXT
  kSummary = 1u << 11,      // --summary
};

// One kind of row a command writes, as its help lists it: the columns it writes the rows with
// (cli/commands/Columns.h), so the help cannot name others.
struct RowKind {
  std::string_view heading;  // what the rows are ("Columns", "Then the totals per currency id");
                             // empty: more forms of the rows the kind before names
  std::span<const Column> columns;
  bool table;                     // aligned on a terminal, tab-separated elsewhere: headers listed
  std::string_view machineForms;  // the forms that write its members ("CSV and JSON Lines"), if any
};

struct Command {
  std::string_view name;
  std::string_view synopsis;  // the program's help: "show TIME|FILE"
  std::string_view summary;   // the program's help: what it does, in one line
  unsigned takes = 0;
  std::string_view missingTarget;  // the usage error without the target
  std::string_view help;           // its own help, before the options it shares
  // Runs the command. Returns the exit status: 0, or 1 for an error (or, for check, problems).
  int (*run)(Session& session) = nullptr;
  std::span<const RowKind> rows = {};  // the rows it writes, listed after its own help
};

using CommandTable = std::span<const Command>;

enum class Layout { kAuto, kTable, kTsv };
enum class ExportFormat { kNone, kCsv, kJsonl, kSqlite };

struct Options {
  std::string dataDir = kDefaultDataDir;  // UTF-8
  bool dataGiven = false;
  // Folders of further --data options, in the order given: read with dataDir as one archive.
  std::vector<std::string> moreDataDirs;
  // Without --data: every place looked in for the data folder, shown when none was found.
  std::vector<std::string> dataSearched;  // UTF-8
  // Then, on Linux, the Wine prefixes looked in, as patterns ("~/.wine").
  std::vector<std::string> dataSearchedPrefixes;
  bool strict = false;
  unsigned jobs = 0;  // --jobs: files read at once; 0 for one per core
  Zone zone = Zone::kUtc;
  Layout layout = Layout::kAuto;
  const Command* command = nullptr;
  bool help = false;  // help for `command`, or for the program when there is none
  bool version = false;
  std::string target;  // show's TIME|FILE, find's TEXT, journey's INSTANCE|TEXT, prices' TEXT
  // Filters of list, find, summary, export and profit (whose time filters pick disposals). `since`
  // is inclusive, `until` exclusive.
  std::string partner;
  std::optional<std::int64_t> since;
  std::optional<std::int64_t> until;
  ExportFormat format = ExportFormat::kNone;
  std::string outFile;  // UTF-8; empty means standard output
  bool perTrade = false;
  std::optional<std::int32_t> currency;  // profit --currency
  bool opening = false;                  // holdings --opening
  bool open = false;                     // report --open: the page in the browser
  bool summary = false;                  // prices --summary: the summary rows alone

  bool takes(Takes what) const { return command != nullptr && (command->takes & what) != 0; }
};

struct ParsedCommandLine {
  std::optional<Options> options;  // set when the line is usable
  std::string error;               // the usage error otherwise
};

// `args` are the UTF-8 arguments after the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args, CommandTable commands);

// Help for one command, or for the whole program with nullptr.
std::string helpText(CommandTable commands, const Command* command);

}  // namespace barterquill::trades
