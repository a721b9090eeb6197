#include "report/TimeOrder.h"

namespace barterquill::trades {

double TimeAxis::place(std::uint64_t epoch, double from, double length) const {
  if (last_ == first_) return from;
  // Offsets from the earliest time, which no time of the extent is before: unsigned is safe.
  return from + length * static_cast<double>(epoch - first_) / static_cast<double>(last_ - first_);
}

}  // namespace barterquill::trades
