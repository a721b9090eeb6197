// Test-only: a browser that opens nothing. It appends each argument it was started with, one per
// line in UTF-8, to the file that BROWSER_RECORD names, so a test set BROWSER to it and sees what
// the program handed to the browser. Exits 3 when BROWSER_RECORD is unset or cannot be written.
#include <fstream>
#include <string>
#include <vector>

#include "toolcommon/Desktop.h"
#include "toolcommon/Utf8Main.h"

namespace {

int run(const std::vector<std::string>& args) {
  const auto record = toolcommon::environmentVariable("BROWSER_RECORD");
  if (!record) return 3;
  std::ofstream out(toolcommon::pathFromUtf8(*record), std::ios::binary | std::ios::app);
  for (const std::string& arg : args) out << arg << '\n';
  return out.flush() ? 0 : 3;
}

}  // namespace

TOOLCOMMON_UTF8_MAIN(run)
