// The quick reading of a trade file, beside the one in TradeFile.cpp that decides on every file:
// simdjson's On-Demand parser, for files that are plain UTF-8 JSON in the plugin's current layout
// (nearly all of them). It accepts only what the full reader accepts, with the same trades; every
// other file (damaged, written by an earlier version, holding bytes that are not UTF-8, odd in
// any way) is declined and goes to the full reader, whose answer and reasons stand.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "TradeFileFormat.h"
#include "archive/TradeFile.h"
#include "ledger/Trade.h"

namespace barterquill::trades {

// The quick reader with the memory it keeps from file to file (simdjson's parser and its buffers),
// for one thread. Each reading thread owns one: a thread_local with a destructor is freed in
// the wrong order at a thread's end by MinGW's runtime, and crashes there.
class QuickReader {
 public:
  QuickReader();
  // A reader that finds the members as `members` lists them: the same members in another order
  // read every file the same, since a member is found by its name.
  explicit QuickReader(const tradefile::MemberTable& members);
  ~QuickReader();
  QuickReader(const QuickReader&) = delete;
  QuickReader& operator=(const QuickReader&) = delete;

  // True, with the file's trades in `trades` (numbered in file order), when the file is one the
  // full reader accepts as JSON of the current layout; false, leaving `trades` empty, otherwise.
  // Trades already in `trades` are overwritten, their texts' capacity kept.
  bool read(std::string_view bytes, std::vector<Trade>& trades);

  struct Room;

 private:
  std::unique_ptr<Room> room_;
};

// QuickReader::read for one file, with buffers of its own.
bool readTradeFileFast(std::string_view bytes, std::vector<Trade>& trades);

// readTradeFile's answer in `reading`, whose trades' memory is used again: for a walk that reads
// file after file, on one thread with its own `quick`.
void readTradeFileInto(std::string_view name, std::string_view bytes, FileReading& reading,
                       QuickReader& quick);

}  // namespace barterquill::trades
