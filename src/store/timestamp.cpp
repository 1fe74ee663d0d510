// RFC 3339 timestamps: any offset in, UTC with "Z" out.
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "store/timestamp_text.h"
#include "wendle/memo.h"

namespace wendle {
namespace {

using namespace std::chrono;

bool read_digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  out = value;
  return true;
}

}  // namespace

Timestamp AppHandle::now() const {
  if (clock) return clock();
  return time_point_cast<nanoseconds>(system_clock::now());
}

std::size_t format_timestamp_to(Timestamp t, char* out) {
  // Digits are placed by hand: two timestamps are written per memo on every
  // store, and a formatted print per field showed up in profiles.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> tod{t - day};
  long long nanos = tod.subseconds().count();
  char buf[40] = "0000-00-00T00:00:00";
  auto put = [&buf](int at, int width, long long value) {
    for (int i = at + width - 1; i >= at; --i, value /= 10) buf[i] = static_cast<char>('0' + value % 10);
  };
  put(0, 4, static_cast<int>(ymd.year()));
  put(5, 2, static_cast<unsigned>(ymd.month()));
  put(8, 2, static_cast<unsigned>(ymd.day()));
  put(11, 2, tod.hours().count());
  put(14, 2, tod.minutes().count());
  put(17, 2, tod.seconds().count());
  int len = 19;
  if (nanos != 0) {
    int digits = 9;
    if (nanos % 1000000 == 0) {
      digits = 3, nanos /= 1000000;
    } else if (nanos % 1000 == 0) {
      digits = 6, nanos /= 1000;
    }
    buf[len] = '.';
    put(len + 1, digits, nanos);
    len += 1 + digits;
  }
  buf[len++] = 'Z';
  std::memcpy(out, buf, static_cast<std::size_t>(len));
  return static_cast<std::size_t>(len);
}

std::string format_timestamp(Timestamp t) {
  char buf[kMaxTimestampText];
  return std::string(buf, format_timestamp_to(t, buf));
}

tl::expected<Timestamp, std::string> parse_timestamp(std::string_view s) {
  const auto fail = [&] {
    return tl::unexpected("invalid RFC 3339 timestamp \"" + std::string(s) + "\"");
  };
  int y, mo, d, h, mi, sec;
  if (!read_digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !read_digits(s, 5, 2, mo) ||
      s[7] != '-' || !read_digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !read_digits(s, 11, 2, h) || s[13] != ':' || !read_digits(s, 14, 2, mi) || s[16] != ':' ||
      !read_digits(s, 17, 2, sec)) {
    return fail();
  }
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return fail();

  std::size_t pos = 19;
  long long frac = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    int digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past nanoseconds are dropped, not rounded.
      if (digits < 9) frac = frac * 10 + (s[pos] - '0'), ++digits;
      ++pos;
    }
    if (pos == start) return fail();
    for (; digits < 9; ++digits) frac *= 10;
  }
  if (pos >= s.size()) return fail();
  int offset_minutes = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!read_digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !read_digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return fail();
    }
    offset_minutes = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return fail();
  }
  if (pos != s.size()) return fail();

  // Years 0000-9999 fit a 64-bit count of seconds; nanoseconds cover only
  // about 1678-2261, so check before converting.
  const sys_seconds secs = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} - minutes{offset_minutes};
  constexpr auto kMin = sys_seconds{floor<seconds>(Timestamp::min().time_since_epoch()) + seconds{1}};
  constexpr auto kMax = sys_seconds{floor<seconds>(Timestamp::max().time_since_epoch()) - seconds{1}};
  if (secs < kMin || secs > kMax) {
    return tl::unexpected("timestamp out of range \"" + std::string(s) + "\"");
  }
  return Timestamp{secs.time_since_epoch() + nanoseconds{frac}};
}

}  // namespace wendle
