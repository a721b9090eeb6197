// The report page's style sheet and script, inlined into every page.
#pragma once

#include <string_view>

namespace barterquill::trades {

std::string_view reportStyle();
std::string_view reportScript();

}  // namespace barterquill::trades
