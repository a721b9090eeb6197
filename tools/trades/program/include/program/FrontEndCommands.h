// The commands that join the command line to the page and to the SQLite export.
#pragma once

#include "cli/Session.h"

namespace barterquill::trades {

// report: the page, to standard output or --out.
int runReport(Session& session);
// export: rows through the command line's writer, or a SQLite database.
int runExport(Session& session);

}  // namespace barterquill::trades
