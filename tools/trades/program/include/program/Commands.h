// The program's commands: the table that joins the command line to the front ends.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace barterquill::trades {

// Every command, one row each.
CommandTable commandTable();

// The command line read against the table.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// Runs `options.command` (or prints help). Results go to `out`, warnings and errors to `err`.
// `terminal` says whether `out` is a terminal, which picks aligned columns over tab-separated
// rows unless the options force one. Returns the exit status: 0, or 1 for an error.
int runCommand(const Options& options, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace barterquill::trades
