#include "program/FrontEndCommands.h"

#include <system_error>

#include "cli/commands/CommandUnits.h"
#include "ledger/ByteText.h"
#include "program/PlayerLaunch.h"
#include "report/ReportModel.h"
#include "report/ReportPage.h"
#include "sqlite/SqliteExport.h"
#include "toolcommon/Desktop.h"
#include "toolcommon/Utf8Path.h"
#include "toolcommon/WriteBeside.h"

namespace barterquill::trades {

int runReport(Session& session) {
  // Flips count as `profit` counts them under the same filters; item chains, and the page's
  // journeys, need the whole archive, of which the filters choose what the figures show.
  ReportBuilder builder(session.options().zone, session.filter());
  if (!session.forEachTradeUnfiltered(
          [&](const Trade& trade, const TradeFileEntry&) { builder.add(trade); })) {
    return 1;
  }
  for (std::size_t i = 0; i < session.skippedFiles(); ++i) builder.addSkippedFile();
  const ReportModel model = builder.finish();
  const Options& options = session.options();
  if (options.outFile.empty() && !options.open) {
    writeReportPage(model, session.out());
    return 0;
  }
  std::filesystem::path file;
  if (!options.outFile.empty()) {
    file = toolcommon::pathFromUtf8(options.outFile);
  } else if (const auto userFile = userPageFile()) {
    file = *userFile;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
  } else {
    session.error("error: no folder of the user's to write the page in; give --out FILE.html");
    return 1;
  }
  if (const toolcommon::Result<void> written = toolcommon::writeBesideStream(
          file, [&](std::ostream& out) { return writeReportPage(model, out); });
      !written) {
    session.error("error: " + displayText(written.refusal()));
    return 1;
  }
  if (!options.open) return 0;
  if (options.outFile.empty()) session.error("the page is " + session.shownPath(file));
  // The browser is given the full path: it does not share our current folder's meaning.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (const toolcommon::Result<void> opened = toolcommon::openInBrowser(ec ? file : absolute);
      !opened) {
    session.error("error: " + displayText(opened.refusal()) + "; the page is " +
                  session.shownPath(file));
    return 1;
  }
  return 0;
}

int runExport(Session& session) {
  const Options& options = session.options();
  if (options.format != ExportFormat::kSqlite) return runRowExport(session);
  if (!sqliteExportAvailable()) {
    session.error(
        "error: this build of barterquill-trades has no SQLite export (the Windows build leaves "
        "it out); use --format csv or --format jsonl, or the Linux build");
    return 1;
  }
  // Built beside the target and moved into place only when complete.
  const toolcommon::Result<void> written = toolcommon::writeBeside(
      toolcommon::pathFromUtf8(options.outFile),
      [&](const std::filesystem::path& temporary) -> toolcommon::Result<void> {
        SqliteExport db;
        if (!db.open(temporary)) return toolcommon::Refusal{db.error()};
        bool added = true;
        const bool read = session.forEachTrade([&](const Trade& trade, const TradeFileEntry& file) {
          if (added) added = db.add(trade, file.name(), options.zone);
        });
        // A folder or --strict problem was already reported; a database problem is reported here.
        if (!read) return toolcommon::Refusal::alreadyTold();
        if (!added || !db.finish()) return toolcommon::Refusal{db.error()};
        return {};
      });
  if (written) return 0;
  if (!written.refusal().empty()) {
    session.error("error: cannot write '" + displayText(options.outFile) +
                  "': " + written.refusal());
  }
  return 1;
}

}  // namespace barterquill::trades
