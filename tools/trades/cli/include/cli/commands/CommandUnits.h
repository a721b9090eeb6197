// The command line's commands, one unit each, run over a session that holds the parsed options
// and streams. Each returns the exit status: 0, or 1 for an error (or, for check, problems found).
#pragma once

#include "cli/Session.h"
#include "cli/commands/Columns.h"
#include "ledger/Tally.h"
#include "ledger/TimeText.h"

namespace barterquill::trades {

int runList(Session& session);
int runShow(Session& session);
int runFind(Session& session);
int runSummary(Session& session);
// export --format csv|jsonl: rows of items or trades, to standard output or --out.
int runRowExport(Session& session);
int runCheck(Session& session);
int runJourney(Session& session);
int runProfit(Session& session);
int runHoldings(Session& session);
int runPrices(Session& session);

}  // namespace barterquill::trades
