// `report`'s markup: the model as one self-contained HTML page (inline SVG charts, inline style
// and script, no request to anywhere). The page holds no time of its own making and no path, so
// the same archive gives the same bytes on every platform.
#pragma once

#include <string>

#include "report/ReportModel.h"

namespace barterquill::trades {

std::string renderReportPage(const ReportModel& model);

}  // namespace barterquill::trades
