// Where the plugin's data folder is when no --data names it.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace barterquill::trades {

struct DataFolderSearch {
  std::optional<std::filesystem::path> found;  // the first place that is a folder
  std::vector<std::filesystem::path> looked;   // every place, in the order tried
};

// The places the data may be, in order: data/Barterquill under the current folder;
// ../data/Barterquill beside the program, for a program kept in the host's plugins folder; and,
// when the host keeps a folder for the user (%APPDATA%/bakkesmod/bakkesmod on Windows), its
// data/Barterquill.
std::vector<std::filesystem::path> dataFolderPlaces(
    const std::filesystem::path& currentFolder, const std::filesystem::path& programFile,
    const std::optional<std::filesystem::path>& roamingAppData);

// The first of `places` that is a folder.
DataFolderSearch findDataFolder(const std::vector<std::filesystem::path>& places);

// The same for this process: its current folder, its program file and the user's folders.
DataFolderSearch findDataFolder();

}  // namespace barterquill::trades
