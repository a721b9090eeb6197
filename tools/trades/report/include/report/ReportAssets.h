// The report page's style sheet and script, inlined into every page. They are the files
// assets/report.css and assets/report.js, embedded at build time (EmbedAssets.cmake).
//
// The style: light and dark follow the system; narrow windows scroll wide tables sideways
// instead of squeezing them; print drops the controls and keeps charts whole.
// The script: sorts, filters and pages the table of trades, and shows an item's journey when its
// instance id is followed. Labels only ever reach the page through textContent, never as markup.
#pragma once

#include "report/HtmlText.h"

namespace barterquill::trades {

// Our own markup, as written in the files: they go on the page unescaped.
Markup reportStyle();
Markup reportScript();

}  // namespace barterquill::trades
