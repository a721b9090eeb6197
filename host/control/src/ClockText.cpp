/*
 * Converts between seconds since 1970 in UTC and date text, in both directions. The two text forms
 * share one formatter and differ in the separator and the suffix they pass to it. The parser takes
 * the ISO form alone, so what `isoText` writes parses back for years 0000 to 9999.
 */
#include "simhost/ClockText.h"

#include <chrono>
#include <cstdio>

namespace simhost {
namespace {

std::string format(std::int64_t unixSeconds, char dateTimeSeparator, const char* suffix) {
  using namespace std::chrono;
  const sys_seconds at{seconds{unixSeconds}};
  // `floor` rounds toward the past, which keeps the time of day positive before 1970: -1 falls on
  // 1969-12-31 with 86399 seconds left, printed as 23:59:59.
  const sys_days date = floor<days>(at);
  const year_month_day ymd{date};
  const hh_mm_ss<seconds> clock{at - date};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02d%s", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                dateTimeSeparator, static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), suffix);
  return text;
}

}  // namespace

std::optional<std::int64_t> parseIsoTime(std::string_view text) {
  // Positions of the digits and of the fixed characters in "YYYY-MM-DDTHH:MM:SSZ".
  static constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kPattern.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
  }
  // Needs no check of its own: the loop above has already proved that these positions hold digits.
  auto number = [text](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  using namespace std::chrono;
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            day{static_cast<unsigned>(number(8, 2))}};
  const int hour = number(11, 2);
  const int minute = number(14, 2);
  const int second = number(17, 2);
  // The pattern bounds the digits, not their meaning: `ok` refuses 2023-02-29, and a leap second
  // written as :60 is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const sys_seconds at = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
  return at.time_since_epoch().count();
}

std::string faketimeText(std::int64_t unixSeconds) { return format(unixSeconds, ' ', ""); }

std::string isoText(std::int64_t unixSeconds) { return format(unixSeconds, 'T', "Z"); }

}  // namespace simhost
