// `report`'s markup: the model as one self-contained HTML page (inline SVG charts, inline style
// and script, no request to anywhere). The page holds no time of its own making and no path, so
// the same archive gives the same bytes on every platform.
#pragma once

#include <ostream>
#include <string>

#include "report/ReportModel.h"

namespace barterquill::trades {

// Writes the page to `out` as it is made, so it is never held whole; false when writing failed.
bool writeReportPage(const ReportModel& model, std::ostream& out);
// The page as one text.
std::string renderReportPage(const ReportModel& model);

}  // namespace barterquill::trades
