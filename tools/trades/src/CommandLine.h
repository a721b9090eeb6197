// The command line: `barterquill-trades [--data DIR] COMMAND [options]`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TimeText.h"

namespace barterquill::trades {

inline constexpr char kProgramName[] = "barterquill-trades";
inline constexpr char kDefaultDataDir[] = "data/Barterquill";

enum class CommandKind {
  kNone,
  kList,
  kShow,
  kFind,
  kSummary,
  kExport,
  kCheck,
  kJourney,
  kProfit,
  kHoldings,
  kReport
};
enum class Layout { kAuto, kTable, kTsv };
enum class ExportFormat { kNone, kCsv, kJsonl, kSqlite };

struct Options {
  std::string dataDir = kDefaultDataDir;  // UTF-8
  bool dataGiven = false;
  bool strict = false;
  Zone zone = Zone::kUtc;
  Layout layout = Layout::kAuto;
  CommandKind command = CommandKind::kNone;
  bool help = false;   // help for `command`, or for the program when there is none
  std::string target;  // show's TIME|FILE, find's TEXT, journey's INSTANCE|TEXT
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
};

struct ParsedCommandLine {
  std::optional<Options> options;  // set when the line is usable
  std::string error;               // the usage error otherwise
};

// `args` are the UTF-8 arguments after the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// Help for one command, or for the whole program with CommandKind::kNone.
std::string helpText(CommandKind command);

}  // namespace barterquill::trades
