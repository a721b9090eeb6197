// The clock texts of the simulated host: the scenario's ISO-8601 form and libfaketime's form,
// over the whole settable range and across 1970.
#include <gtest/gtest.h>

#include "simhost/ClockText.h"

namespace {

struct TimeCase {
  const char* iso;
  std::int64_t unixSeconds;
  const char* faketime;
};

constexpr TimeCase kTimes[] = {
    {"0000-01-01T00:00:00Z", simhost::kEarliestClock, "0000-01-01 00:00:00"},
    {"1900-03-01T00:00:00Z", -2203891200, "1900-03-01 00:00:00"},  // 1900 is no leap year
    {"1969-12-31T23:59:59Z", -1, "1969-12-31 23:59:59"},
    {"1970-01-01T00:00:00Z", 0, "1970-01-01 00:00:00"},
    {"2000-02-29T12:34:56Z", 951827696, "2000-02-29 12:34:56"},
    {"2023-11-14T22:13:20Z", 1700000000, "2023-11-14 22:13:20"},
    {"2023-12-06T11:06:06Z", 1701860766, "2023-12-06 11:06:06"},
    {"9999-12-31T23:59:59Z", simhost::kLatestClock, "9999-12-31 23:59:59"},
};

TEST(ClockText, BothFormsOfEverySecondAndBack) {
  for (const TimeCase& c : kTimes) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(simhost::parseIsoTime(c.iso), c.unixSeconds);
    EXPECT_EQ(simhost::isoText(c.unixSeconds), c.iso);
    EXPECT_EQ(simhost::faketimeText(c.unixSeconds), c.faketime);
  }
}

TEST(ClockText, TextsThatNameNoSecondAreRefused) {
  for (const char* text : {"2023-02-29T00:00:00Z",  // no leap year
                           "1900-02-29T00:00:00Z",  // a century that is no leap year
                           "2023-04-31T00:00:00Z", "2023-13-01T00:00:00Z", "2023-00-10T00:00:00Z",
                           "2023-01-00T00:00:00Z", "2023-01-01T24:00:00Z", "2023-01-01T00:60:00Z",
                           "2023-01-01T00:00:60Z",
                           "2023-01-01T00:00:00",   // no zone
                           "2023-01-01 00:00:00Z",  // blank for T
                           "2023-1-01T00:00:00Z", "+023-01-01T00:00:00Z", "", "1700000000"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(simhost::parseIsoTime(text), std::nullopt);
  }
  EXPECT_EQ(simhost::parseIsoTime("2024-02-29T00:00:00Z"), 1709164800);
}

}  // namespace
