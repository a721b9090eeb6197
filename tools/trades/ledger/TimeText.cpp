#include "ledger/TimeText.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <iterator>

namespace barterquill::trades {
namespace {

constexpr std::int64_t kLastShownEpoch = 253402300799;  // 9999-12-31T23:59:59Z

// Reads exactly `width` digits at `pos`.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
  if (pos + width > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Unix seconds: digits, after a '-' for a time before 1970 (which the caller may refuse, but
// must not read as another time).
std::optional<std::int64_t> parseEpoch(std::string_view text) {
  const std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
  if (digits.empty() || digits.size() > 12) return std::nullopt;  // past year 9999 anyway
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Converts a wall-clock reading in the local zone to Unix seconds. Two rounds settle the offset
// except in the hour a clock skips or repeats, where either reading is a fair answer.
std::int64_t localToEpoch(std::int64_t wallAsUtc) {
  std::int64_t guess = wallAsUtc - localUtcOffset(wallAsUtc).value_or(0);
  guess = wallAsUtc - localUtcOffset(guess).value_or(0);
  return guess;
}

}  // namespace

std::optional<std::int64_t> localUtcOffset(std::int64_t epoch) {
  // <chrono>'s time zone database is not in GCC 12's library, so the C library's localtime
  // supplies the offset; the calendar arithmetic stays in <chrono>.
  const std::time_t t = static_cast<std::time_t>(epoch);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &t) != 0) return std::nullopt;
#else
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
#endif
  using namespace std::chrono;
  const sys_days date = year{local.tm_year + 1900} /
                        month{static_cast<unsigned>(local.tm_mon + 1)} /
                        day{static_cast<unsigned>(local.tm_mday)};
  // In 64 bits: a count of days is an int where the library makes it one (MSVC), and past 2038
  // its seconds are not.
  const std::int64_t localAsUtc = std::int64_t{date.time_since_epoch().count()} * 86400 +
                                  std::int64_t{local.tm_hour} * 3600 +
                                  std::int64_t{local.tm_min} * 60 + local.tm_sec;
  return localAsUtc - epoch;
}

std::optional<std::int64_t> parseTime(std::string_view text, Zone zone) {
  if (!text.empty() && text.front() == '@') return parseEpoch(text.substr(1));
  // A date has its first '-' after the year; a leading one is the sign of Unix seconds.
  if (text.find('-', 1) == std::string_view::npos) return parseEpoch(text);

  std::size_t pos = 0;
  // mutate: equivalent constant: each is read only after readDigits has set it
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!readDigits(text, pos, 4, y) || !expect(text, pos, '-') || !readDigits(text, pos, 2, mo) ||
      !expect(text, pos, '-') || !readDigits(text, pos, 2, d)) {
    return std::nullopt;
  }
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
    ++pos;
    if (!readDigits(text, pos, 2, h) || !expect(text, pos, ':') || !readDigits(text, pos, 2, mi)) {
      return std::nullopt;
    }
    if (pos < text.size() && text[pos] == ':' && !(++pos, readDigits(text, pos, 2, s))) {
      return std::nullopt;
    }
  }
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;

  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  const std::int64_t wall = std::int64_t{sys_days{date}.time_since_epoch().count()} * 86400 +
                            std::int64_t{h} * 3600 + std::int64_t{mi} * 60 + s;

  if (pos == text.size()) return zone == Zone::kUtc ? wall : localToEpoch(wall);
  if ((text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size()) return wall;
  if (text[pos] != '+' && text[pos] != '-') return std::nullopt;
  const int sign = text[pos] == '-' ? -1 : 1;
  ++pos;
  int oh = 0, om = 0;
  if (!readDigits(text, pos, 2, oh)) return std::nullopt;
  if (pos < text.size()) {
    if (text[pos] == ':') ++pos;
    if (!readDigits(text, pos, 2, om)) return std::nullopt;
  }
  if (pos != text.size() || oh > 23 || om > 59) return std::nullopt;
  return wall - sign * (std::int64_t{oh} * 3600 + std::int64_t{om} * 60);
}

void appendTime(std::string& out, std::uint64_t epoch, Zone zone) {
  if (epoch > static_cast<std::uint64_t>(kLastShownEpoch)) {
    out += '@';
    out += std::to_string(epoch);
    return;
  }
  std::int64_t offset = 0;
  if (zone == Zone::kLocal) offset = localUtcOffset(static_cast<std::int64_t>(epoch)).value_or(0);
  const std::int64_t wall = static_cast<std::int64_t>(epoch) + offset;

  using namespace std::chrono;
  const sys_seconds at{seconds{wall}};
  const sys_days date = floor<days>(at);
  const year_month_day ymd{date};
  const auto clock = static_cast<unsigned>((at - date).count());

  // Written into a buffer and appended once: every row of a listing has a time or two.
  char text[40];
  char* p = text;
  const auto two = [&p](unsigned value) {
    *p++ = static_cast<char>('0' + value / 10 % 10);
    *p++ = static_cast<char>('0' + value % 10);
  };
  const int year = static_cast<int>(ymd.year());
  if (year >= 0 && year <= 9999) {
    two(static_cast<unsigned>(year) / 100);
    two(static_cast<unsigned>(year) % 100);
  } else {
    // A local offset can carry the last time shown into the year 10000.
    p = std::to_chars(p, text + 12, year).ptr;
  }
  *p++ = '-';
  two(static_cast<unsigned>(ymd.month()));
  *p++ = '-';
  two(static_cast<unsigned>(ymd.day()));
  *p++ = 'T';
  two(clock / 3600);
  *p++ = ':';
  two(clock / 60 % 60);
  *p++ = ':';
  two(clock % 60);
  if (zone == Zone::kUtc) {
    *p++ = 'Z';
  } else {
    *p++ = offset < 0 ? '-' : '+';
    const std::int64_t magnitude = offset < 0 ? -offset : offset;
    two(static_cast<unsigned>(magnitude / 3600));
    *p++ = ':';
    two(static_cast<unsigned>(magnitude / 60 % 60));
  }
  out.append(text, p);
}

std::string formatTime(std::uint64_t epoch, Zone zone) {
  std::string out;
  appendTime(out, epoch, zone);
  return out;
}

std::string formatDuration(std::uint64_t startEpoch, std::uint64_t endEpoch) {
  if (startEpoch > endEpoch) return "unknown";
  const std::uint64_t total = endEpoch - startEpoch;
  struct Unit {
    std::uint64_t seconds;
    char name;
  };
  constexpr Unit kUnits[] = {{86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}};
  for (std::size_t i = 0; i + 1 < std::size(kUnits); ++i) {
    const Unit& big = kUnits[i];
    const Unit& small = kUnits[i + 1];
    if (total < big.seconds) continue;
    return std::to_string(total / big.seconds) + big.name + ' ' +
           std::to_string(total % big.seconds / small.seconds) + small.name;
  }
  return std::to_string(total) + "s";
}

}  // namespace barterquill::trades
