// The page's one order in time. An archive runs in the order of its files' names, and a trade
// may end up to a minute before one of an earlier file (check allows it; merged folders and
// corrected clocks make it). The ledger follows the archive's order, as custody does. Whatever
// the page draws or groups by time follows the end times instead: the model puts each series in
// time order here, and each chart places its times on a TimeAxis.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace barterquill::trades {

// Puts `points` (anything with an `epoch`) in end-time order; points of one second keep the
// archive's order.
template <typename Point>
void putInTimeOrder(std::vector<Point>& points) {
  std::ranges::stable_sort(points, {}, &Point::epoch);
}

// A chart's time axis: its extent is the earliest and the latest time it shows, so every time
// it is given lies on it, and a later time never lies left of an earlier one.
class TimeAxis {
 public:
  // The axis of `points` (anything with an `epoch`); `points` must not be empty.
  template <typename Point>
  static TimeAxis of(const std::vector<Point>& points) {
    const auto [first, last] = std::ranges::minmax_element(points, {}, &Point::epoch);
    return TimeAxis(first->epoch, last->epoch);
  }
  // From `first` to `last`, which is not before it.
  TimeAxis(std::uint64_t first, std::uint64_t last) : first_(first), last_(last) {}

  std::uint64_t first() const { return first_; }
  std::uint64_t last() const { return last_; }
  bool oneTime() const { return first_ == last_; }

  // Where `epoch`, a time of the extent, lies on a scale from `from` (the earliest time) to
  // `from + length` (the latest). With one time alone it lies at `from`.
  double place(std::uint64_t epoch, double from, double length) const;

 private:
  std::uint64_t first_;
  std::uint64_t last_;
};

}  // namespace barterquill::trades
