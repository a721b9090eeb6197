// Whether a trade file already in the data folder may take one more trade.
#pragma once

#include <string_view>

namespace barterquill {

// Whether `text`, a file as read in text mode, is a trade file laid out exactly as this writer
// writes one: "[", then one or more trade objects of the fourteen members in their order, each
// value of its kind, then "]", every line ended by '\n'. Every reader of the archive takes such a
// file, and takes it with one more trade; anything else may be damaged or another program's, and
// is left as it is.
bool isTradeFileText(std::string_view text);

}  // namespace barterquill
