/*
 * Converts between millisecond UTC time points and their ISO 8601 texts. Formatting splits a value
 * into a calendar day and a time of day; parsing checks the fixed positions of the text, then the
 * optional fraction and offset, and adds the parts up to one time point. A text that fails a check
 * gives no value.
 */
#include "protocol/DateTime.h"

#include <date/date.h>

#include <cstdio>

namespace chroma::protocol {

using namespace std::chrono;

DateTime EarliestDateTime() {
  return time_point_cast<milliseconds>(date::sys_days{date::year{1} / 1 / 1});
}

std::string FormatDateTime(DateTime value) {
  // floor, not truncation, keeps the time of day non-negative before 1970: one millisecond before
  // the epoch becomes 1969-12-31 with 23:59:59.999.
  auto day = floor<date::days>(value);
  date::year_month_day ymd{day};
  date::hh_mm_ss<milliseconds> tod{value - day};
  char buf[48];
  int ms = static_cast<int>(tod.subseconds().count());
  if (ms == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                  static_cast<int>(tod.seconds().count()));
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                  static_cast<int>(tod.seconds().count()), ms);
  }
  return buf;
}

namespace {

// Leaves out unchanged unless all n characters exist and are digits.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<DateTime> ParseDateTime(std::string_view s) {
  int y, mo, d, h, mi, sec;
  // The length test comes before the first index into s, so a short text ends here.
  if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !Digits(s, 11, 2, h) ||
      s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, sec)) {
    return std::nullopt;
  }
  // Second 60 passes and carries over: 23:59:60 becomes 00:00:00 of the next day.
  if (h > 23 || mi > 59 || sec > 60) return std::nullopt;
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                           date::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  size_t pos = 19;
  long long ms = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    // Digits weigh 100, 10 and 1, then 0: ".25" gives 250 and ".1239" gives 123.
    int scale = 100;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      ms += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  minutes offset{0};
  if (pos < s.size()) {
    if ((s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
      pos = s.size();
    } else if ((s[pos] == '+' || s[pos] == '-') && pos + 6 == s.size() && s[pos + 3] == ':') {
      int oh, om;
      if (!Digits(s, pos + 1, 2, oh) || !Digits(s, pos + 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
      offset = hours{oh} + minutes{om};
      if (s[pos] == '-') offset = -offset;
      pos = s.size();
    } else {
      return std::nullopt;
    }
  }
  DateTime t = time_point_cast<milliseconds>(date::sys_days{ymd}) + hours{h} + minutes{mi} + seconds{sec} +
               milliseconds{ms};
  // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00+02:00 becomes
  // 10:00Z.
  return t - offset;
}

}  // namespace chroma::protocol
