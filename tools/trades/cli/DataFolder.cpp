#include "cli/DataFolder.h"

#include <system_error>

#include "toolcommon/Desktop.h"

namespace barterquill::trades {

namespace fs = std::filesystem;

std::vector<fs::path> dataFolderPlaces(const fs::path& currentFolder, const fs::path& programFile,
                                       const std::optional<fs::path>& roamingAppData) {
  const fs::path data = fs::path("data") / "Barterquill";
  std::vector<fs::path> places{currentFolder / data};
  if (!programFile.empty()) {
    const fs::path beside = programFile.parent_path().parent_path() / data;
    if (beside != places.front()) places.push_back(beside);
  }
  if (roamingAppData) places.push_back(*roamingAppData / "bakkesmod" / "bakkesmod" / data);
  return places;
}

DataFolderSearch findDataFolder(const std::vector<fs::path>& places) {
  DataFolderSearch search;
  search.looked = places;
  for (const fs::path& place : places) {
    std::error_code ec;
    if (fs::is_directory(place, ec)) {
      search.found = place;
      break;
    }
  }
  return search;
}

DataFolderSearch findDataFolder() {
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  return findDataFolder(
      dataFolderPlaces(current, toolcommon::programFile(), toolcommon::roamingAppData()));
}

}  // namespace barterquill::trades
