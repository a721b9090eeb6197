#include "report/TimeOrder.h"

namespace barterquill::trades {

double TimeAxis::place(std::uint64_t epoch, double from, double length) const {
  // Offsets from the earliest time, which no time of the extent is before: unsigned is safe.
  const double span = static_cast<double>(std::max<std::uint64_t>(last_ - first_, 1));
  return from + length * static_cast<double>(epoch - first_) / span;
}

}  // namespace barterquill::trades
