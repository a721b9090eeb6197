// One unit per command, each run over a session that holds the parsed options and streams.
// Each returns the exit status: 0, or 1 for an error (or, for check, problems found).
#pragma once

#include "Session.h"

namespace barterquill::trades {

int runList(Session& session);
int runShow(Session& session);
int runFind(Session& session);
int runSummary(Session& session);
int runExport(Session& session);
int runCheck(Session& session);
int runJourney(Session& session);
int runProfit(Session& session);
int runHoldings(Session& session);
int runReport(Session& session);

}  // namespace barterquill::trades
