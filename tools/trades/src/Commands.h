// The six commands, over an already parsed command line.
#pragma once

#include <ostream>

#include "CommandLine.h"

namespace barterquill::trades {

// Runs `options.command` (or prints help). Results go to `out`, warnings and errors to `err`.
// `terminal` says whether `out` is a terminal, which picks aligned columns over tab-separated
// rows unless the options force one. Returns the exit status: 0, or 1 for an error.
int runCommand(const Options& options, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace barterquill::trades
