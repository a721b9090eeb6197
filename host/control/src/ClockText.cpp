#include "simhost/ClockText.h"

#include <cstdio>

namespace simhost {
namespace {

struct CivilTime {
  std::int64_t year, month, day, hour, minute, second;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms);
// both floor toward the past, so dates before 1970 come out right.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilTime civilFromUnix(std::int64_t unixSeconds) {
  std::int64_t days = unixSeconds / 86400;
  std::int64_t second = unixSeconds % 86400;
  if (second < 0) {
    second += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2 ? 1 : 0),
          month,
          day,
          second / 3600,
          second / 60 % 60,
          second % 60};
}

bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::int64_t daysInMonth(std::int64_t year, std::int64_t month) {
  static constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::string format(std::int64_t unixSeconds, const char* layout) {
  const CivilTime t = civilFromUnix(unixSeconds);
  char text[64];
  std::snprintf(text, sizeof text, layout, static_cast<long long>(t.year),
                static_cast<long long>(t.month), static_cast<long long>(t.day),
                static_cast<long long>(t.hour), static_cast<long long>(t.minute),
                static_cast<long long>(t.second));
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
  auto number = [text](std::size_t at, std::size_t length) {
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const CivilTime t{number(0, 4),  number(5, 2),  number(8, 2),
                    number(11, 2), number(14, 2), number(17, 2)};
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::string faketimeText(std::int64_t unixSeconds) {
  return format(unixSeconds, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld");
}

std::string isoText(std::int64_t unixSeconds) {
  return format(unixSeconds, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ");
}

}  // namespace simhost
