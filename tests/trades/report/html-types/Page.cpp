// The page's types as a caller uses them: every raw text escaped. Line 20 holds a mark
// replaced by each case of refused.txt in turn; as written it is an empty statement.
#include <sstream>
#include <string>
#include <string_view>

#include "report/HtmlText.h"

using namespace barterquill::trades;

void page(const std::string& label, char* buffer) {
  const std::string_view view = label;
  const char* pointer = label.c_str();
  std::ostringstream stream;
  PageOut page(stream);
  page += tableStart({"Holdings"_html, "holdings-table"_html, Html::text(label), {"Item"}});
  page += row({cell(Html::text(view)), cell(Html::text(pointer)), cell(Html::text(buffer))});
  page += Html::text(label) + "</tbody>";
  // A case:
  /*@RAW@*/;
  page += tableEnd();
}
