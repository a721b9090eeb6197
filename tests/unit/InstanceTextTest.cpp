// An item's instance id in the trade file: both halves in plain decimal, at every digit count.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TradeRecord.h"

namespace {

// Every power of ten and its neighbours, where a digit count changes, and the extremes.
std::vector<std::uint64_t> digitCountEdges() {
  std::vector<std::uint64_t> values = {0,
                                       std::numeric_limits<std::uint64_t>::max(),
                                       std::numeric_limits<std::uint64_t>::max() - 1,
                                       12345678901234567890u,
                                       100000000,
                                       1000000000000000000u};
  for (std::uint64_t power = 1; power <= 1000000000000000000u; power *= 10) {
    values.push_back(power - 1);
    values.push_back(power);
    values.push_back(power + 1);
  }
  return values;
}

TEST(InstanceText, EachHalfIsItsPlainDecimalForm) {
  for (const std::uint64_t value : digitCountEdges()) {
    SCOPED_TRACE(value);
    std::string list = "\"1-2\", ";
    barterquill::appendInstanceElement(list, ProductInstanceID{value, 7});
    barterquill::appendInstanceElement(list, ProductInstanceID{7, value});
    EXPECT_EQ(list, "\"1-2\", \"" + std::to_string(value) + "-7\", \"7-" + std::to_string(value) +
                        "\", ");
  }
}

}  // namespace
