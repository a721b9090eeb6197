// The input decoder: turns the fuzzer's bytes into the host's side of a session, one choice at
// a time. Past the input's end every read gives zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "simhost/World.h"

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }
  std::uint64_t u64() { return std::uint64_t{u32()} << 32 | u32(); }
  // A length byte, then that many bytes as they are. Lengths from 200 on take a second byte,
  // for texts of up to 14 KiB.
  std::string text() {
    std::size_t length = byte();
    if (length >= 200) length = (length - 200) * 256 + byte();
    length = std::min(length, size_ - std::min(pos_, size_));
    std::string result(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return result;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A trade with any texts, GUID, items (valid or not, any instance ids) and currencies.
struct DecodedTrade {
  simhost::Trade trade;
  bool open = false;  // becomes the trade open in the game
};
DecodedTrade decodeTrade(Input& in);

// A clock value, weighted toward the seconds around the shutdown time and before 1970.
std::int64_t decodeClock(Input& in);

// One host fault: the n-th call from now, or the n-th call of a named operation.
struct DecodedFault {
  std::string operation;  // empty: the `nth` call of any operation
  int nth = 1;
};
DecodedFault decodeFault(Input& in);

}  // namespace fuzz
