// `report`: the archive as one self-contained HTML page (inline SVG charts, inline script, no
// request to anywhere).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Ledger.h"
#include "TimeText.h"
#include "Trade.h"

namespace barterquill::trades {

// Rows of the trade table that the page's script renders at once; past this it pages.
inline constexpr std::size_t kReportPageRows = 100;

// Collects the trades (oldest first) and renders the page. The page holds no time of its own
// making and no path, so the same archive gives the same bytes on every platform.
class ReportBuilder {
 public:
  // `showFlip` chooses the profit rows that count (as `profit` chooses them under the filters).
  ReportBuilder(Zone zone, std::function<bool(const ProfitRow&)> showFlip);
  ReportBuilder(const ReportBuilder&) = delete;
  ReportBuilder& operator=(const ReportBuilder&) = delete;

  // Every trade of the archive, oldest first: item chains need them all. `shown` says whether
  // it passes the filters and belongs on the page's charts and tables.
  void add(const Trade& trade, bool shown);
  // A trade file that was skipped as damaged: the page says how many, so nothing is silently
  // missing from its totals.
  void addSkippedFile() { ++skippedFiles_; }

  std::string page() const;

 private:
  Zone zone_;
  std::function<bool(const ProfitRow&)> showFlip_;
  std::vector<Trade> trades_;
  std::vector<ProfitRow> flips_;
  Ledger ledger_;
  std::size_t skippedFiles_ = 0;
};

// Writes `bytes` to `target` through a file beside it that is renamed into place once complete,
// so a failed write never leaves half a page (or clobbers the previous one). Returns false and
// sets `error` on failure.
bool writeFileInPlace(const std::filesystem::path& target, const std::string& bytes,
                      std::string& error);

}  // namespace barterquill::trades
