// Paths as UTF-8 text and back: the tools' command lines and output are UTF-8, while Windows
// paths are UTF-16 underneath.
#pragma once

#include <filesystem>
#include <string>

namespace toolcommon {

inline std::string pathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path pathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace toolcommon
