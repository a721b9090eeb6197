// What the command line asks of the terminal, which the standard library cannot tell portably.
#pragma once

namespace barterquill::trades {

// True when standard output is a terminal (aligned columns) rather than a pipe or file.
bool stdoutIsTerminal();

// Makes standard output byte-exact: on Windows, binary mode (no LF to CR LF rewriting, which
// would corrupt CSV's own CR LF) and a UTF-8 console.
void prepareStdout();

}  // namespace barterquill::trades
