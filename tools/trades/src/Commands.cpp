/*
 * Runs one parsed command line and returns its exit status. Help is answered before a Session
 * exists, so it needs no data folder; otherwise a single Session is built and lent to the chosen
 * command for its whole run.
 */
#include "Commands.h"

#include "Session.h"
#include "commands/CommandUnits.h"

namespace barterquill::trades {

int runCommand(const Options& options, std::ostream& out, std::ostream& err, bool terminal) {
  if (options.help) {
    out << helpText(options.command);
    return 0;
  }
  Session session(options, out, err, terminal);
  switch (options.command) {
    case CommandKind::kList:
      return runList(session);
    case CommandKind::kShow:
      return runShow(session);
    case CommandKind::kFind:
      return runFind(session);
    case CommandKind::kSummary:
      return runSummary(session);
    case CommandKind::kExport:
      return runExport(session);
    case CommandKind::kCheck:
      return runCheck(session);
    case CommandKind::kJourney:
      return runJourney(session);
    case CommandKind::kProfit:
      return runProfit(session);
    case CommandKind::kHoldings:
      return runHoldings(session);
    case CommandKind::kReport:
      return runReport(session);
    // No command and no help request ends in status 1 with nothing printed here. The switch has no
    // default, so a compiler that checks enum switches can point out a CommandKind added without a
    // case.
    case CommandKind::kNone:
      break;
  }
  return 1;
}

}  // namespace barterquill::trades
