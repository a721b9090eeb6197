// Reading the archive's files on several threads while the trades still reach the commands one
// at a time, in archive order: the threads read and judge files ahead of the one being handed
// on, within a window of files, so memory holds that window and not the archive.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "archive/TradeFile.h"
#include "toolcommon/Result.h"

namespace barterquill::trades {

using toolcommon::Refusal;
using toolcommon::Result;

struct TradeFileEntry;

// Fills `bytes` with a file's bytes and gives their size, or refuses. Called from several threads
// at once when more than one job reads.
using FileBytesReader =
    std::function<Result<std::size_t>(const TradeFileEntry&, std::string& bytes)>;

// One file read and judged.
struct FileOutcome {
  // mutate: equivalent constant: every outcome is filled by a read that sets `read` before anything
  //   looks at it
  bool read = false;  // the bytes could be read; else `reason` says why not
  std::string reason;
  FileReading reading = FileTrades{};  // readTradeFile's answer on the bytes, when read
};

// The number of jobs when none is asked for: one per core the system reports, at least one.
unsigned defaultJobs();

// Reads and judges each of `files` and hands its outcome to `take` on the calling thread, in the
// order of `files`. With one job the files are read on the calling thread, one after the other;
// with more, on that many threads besides it, a window of files ahead. `take` returns false to
// stop: no file after that one is delivered, and the threads stop after the file they hold.
void readFilesInOrder(const std::vector<TradeFileEntry>& files, const FileBytesReader& read,
                      unsigned jobs,
                      const std::function<bool(std::size_t index, FileOutcome& outcome)>& take);

}  // namespace barterquill::trades
