#include "Report.h"
#include "commands/CommandUnits.h"

namespace barterquill::trades {

int runReport(Session& session) {
  // Flips count as `profit` counts them under the same filters: given in the time range, and
  // bought from or sold to a matching partner.
  ReportBuilder builder(session.options().zone, [&](const ProfitRow& row) {
    return session.inTimeRange(row.disposed.epoch) &&
           (session.partnerMatches(row.acquired.partner) ||
            session.partnerMatches(row.disposed.partner));
  });
  // Item chains need the whole archive; the filters choose what the page shows.
  if (!session.forEachTradeUnfiltered([&](const Trade& trade, const TradeFileEntry&) {
        builder.add(trade, session.passesFilters(trade));
      })) {
    return 1;
  }
  for (std::size_t i = 0; i < session.skippedFiles(); ++i) builder.addSkippedFile();
  const std::string page = builder.page();
  if (session.options().outFile.empty()) {
    session.out() << page;
    return 0;
  }
  std::string problem;
  if (!writeFileInPlace(pathFromUtf8(session.options().outFile), page, problem)) {
    session.error("error: " + problem);
    return 1;
  }
  return 0;
}

}  // namespace barterquill::trades
