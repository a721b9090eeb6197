// Reading a file whole with the system's own calls: one open, a read or two, one close. Over a
// folder of thousands of small files the calls are the cost, and a C++ stream would add a buffer
// and a locale per file.
#pragma once

#include <filesystem>
#include <string>

namespace toolcommon {

enum class WholeFile { kRead, kCannotOpen, kCannotRead };

// Reads the file at `path` (the system's form of it: UTF-16 on Windows) into `bytes`, which is
// emptied first. Safe to call from several threads at once.
WholeFile readWholeFile(const std::filesystem::path::value_type* path, std::string& bytes);

}  // namespace toolcommon
