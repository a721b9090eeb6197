#include "Report.h"
#include "commands/CommandUnits.h"

namespace barterquill::trades {

int runReport(Session& session) {
  ReportBuilder builder(session.options().zone);
  if (!session.forEachTrade(
          [&](const Trade& trade, const TradeFileEntry&) { builder.add(trade); })) {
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
