#include "cron/cron_expr.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace zorva::cron {

namespace {

struct FieldSpec {
  const char* name;
  int low;
  int high;
  const char* const* names;  // for names[0] == value `low` (null: numbers only)
};

constexpr const char* kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kDayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

const FieldSpec kFields[5] = {
    {"minute", 0, 59, nullptr},    {"hour", 0, 23, nullptr},         {"day of month", 1, 31, nullptr},
    {"month", 1, 12, kMonthNames}, {"day of week", 0, 7, kDayNames},
};

[[noreturn]] void fail(const FieldSpec& field, const std::string& text, const std::string& why) {
  throw CronError("Invalid cron expression: " + std::string(field.name) + " field \"" + text + "\": " + why);
}

int parse_value(const FieldSpec& field, const std::string& whole, const std::string& token) {
  if (token.empty()) fail(field, whole, "a value is missing");
  if (std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isdigit(c); })) {
    if (token.size() > 3)
      fail(field, whole, token + " is out of range " + std::to_string(field.low) + "-" + std::to_string(field.high));
    const int value = std::stoi(token);
    if (value < field.low || value > field.high)
      fail(field, whole, token + " is out of range " + std::to_string(field.low) + "-" + std::to_string(field.high));
    return value;
  }
  if (field.names && token.size() == 3) {
    std::string upper;
    for (char c : token) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int count = field.high - field.low + 1 - (field.names == kDayNames ? 1 : 0);
    for (int i = 0; i < count; ++i)
      if (upper == field.names[i]) return field.low + i;
  }
  fail(field, whole, "\"" + token + "\" is not a valid value");
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

// The set of values of one field, as flags indexed by value.
std::vector<bool> parse_field(const FieldSpec& field, const std::string& text) {
  std::vector<bool> set(static_cast<size_t>(field.high) + 1, false);
  for (const std::string& item : split(text, ',')) {
    if (item.empty()) fail(field, text, "an empty list entry");
    std::string range = item;
    int step = 1;
    if (const auto slash = item.find('/'); slash != std::string::npos) {
      range = item.substr(0, slash);
      const std::string step_text = item.substr(slash + 1);
      if (step_text.empty() || step_text.size() > 3 ||
          !std::all_of(step_text.begin(), step_text.end(), [](unsigned char c) { return std::isdigit(c); }))
        fail(field, text, "the step \"" + step_text + "\" is not a whole number");
      step = std::stoi(step_text);
      if (step < 1 || step > field.high) fail(field, text, "the step " + step_text + " is out of range");
    }
    int first = field.low;
    int last = field.high;
    if (range == "*") {
      if (field.names == kDayNames) last = 6;  // 7 is Sunday again
    } else if (const auto dash = range.find('-'); dash != std::string::npos) {
      first = parse_value(field, text, range.substr(0, dash));
      last = parse_value(field, text, range.substr(dash + 1));
      if (last < first) fail(field, text, "the range " + range + " runs backwards");
    } else {
      first = parse_value(field, text, range);
      if (item.find('/') == std::string::npos) last = first;
    }
    for (int v = first; v <= last; v += step) set[static_cast<size_t>(v)] = true;
  }
  return set;
}

template <size_t N>
void copy_into(std::bitset<N>& bits, const std::vector<bool>& set) {
  for (size_t i = 0; i < set.size() && i < N; ++i)
    if (set[i]) bits.set(i);
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[static_cast<size_t>(month - 1)];
}

// 0 = Sunday, for the proleptic Gregorian calendar.
int weekday_of(int year, int month, int day) {
  static constexpr std::array<int, 12> kOffsets{0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[static_cast<size_t>(month - 1)] + day) % 7;
}

struct Civil {
  int year, month, day, hour, minute;
  auto key() const { return ((((static_cast<long long>(year) * 13 + month) * 32 + day) * 24 + hour) * 60) + minute; }
};

Civil civil_of(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

std::optional<std::time_t> make_local(const Civil& c, int isdst) {
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_isdst = isdst;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

// The first instant of a wall-clock minute: its first occurrence when it happens twice, the end of
// the gap when a daylight-saving change skips it.
std::optional<std::time_t> first_instant(const Civil& c) {
  std::optional<std::time_t> best;
  std::optional<std::time_t> low, high;
  for (int isdst : {0, 1}) {
    const auto t = make_local(c, isdst);
    if (!t) continue;
    low = low ? std::min(*low, *t) : *t;
    high = high ? std::max(*high, *t) : *t;
    if (civil_of(*t).key() == c.key() && (!best || *t < *best)) best = *t;
  }
  if (best || !low) return best;
  // Skipped minute: the smallest instant whose wall clock is past it.
  std::time_t lo = *low, hi = *high;
  if (civil_of(hi).key() <= c.key()) return std::nullopt;
  while (hi - lo > 1) {
    const std::time_t mid = lo + (hi - lo) / 2;
    if (civil_of(mid).key() > c.key())
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

bool day_matches(const CronExpr& e, int year, int month, int day) {
  const bool dom = e.days.test(static_cast<size_t>(day));
  const bool dow = e.weekdays.test(static_cast<size_t>(weekday_of(year, month, day)));
  if (e.any_day && e.any_weekday) return true;
  if (e.any_day) return dow;
  if (e.any_weekday) return dom;
  return dom || dow;
}

}  // namespace

CronExpr parse(const std::string& text) {
  std::vector<std::string> fields;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!current.empty()) fields.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) fields.push_back(current);
  if (fields.size() != 5)
    throw CronError("Invalid cron expression: expected 5 fields (minute hour day month weekday), got " +
                    std::to_string(fields.size()));
  CronExpr e;
  copy_into(e.minutes, parse_field(kFields[0], fields[0]));
  copy_into(e.hours, parse_field(kFields[1], fields[1]));
  copy_into(e.days, parse_field(kFields[2], fields[2]));
  copy_into(e.months, parse_field(kFields[3], fields[3]));
  auto weekdays = parse_field(kFields[4], fields[4]);
  if (weekdays[7]) weekdays[0] = true;
  copy_into(e.weekdays, weekdays);
  e.any_day = fields[2][0] == '*';
  e.any_weekday = fields[4][0] == '*';
  return e;
}

std::optional<std::time_t> next_run(const CronExpr& e, std::time_t after) {
  const Civil start = civil_of(after);
  const int last_year = start.year + 9;
  Civil c = start;
  // Walk wall-clock minutes from the one after `after`'s, skipping whole months, days and hours.
  auto next_minute = [&] {
    if (++c.minute < 60) return;
    c.minute = 0;
    if (++c.hour < 24) return;
    c.hour = 0;
    if (++c.day <= days_in_month(c.year, c.month)) return;
    c.day = 1;
    if (++c.month <= 12) return;
    c.month = 1;
    ++c.year;
  };
  next_minute();
  while (c.year <= last_year) {
    if (!e.months.test(static_cast<size_t>(c.month))) {
      c.day = 1, c.hour = 0, c.minute = 0;
      if (++c.month > 12) c.month = 1, ++c.year;
      continue;
    }
    if (!day_matches(e, c.year, c.month, c.day)) {
      c.hour = 23, c.minute = 59;
      next_minute();
      continue;
    }
    if (!e.hours.test(static_cast<size_t>(c.hour))) {
      c.minute = 59;
      next_minute();
      continue;
    }
    if (!e.minutes.test(static_cast<size_t>(c.minute))) {
      next_minute();
      continue;
    }
    // A minute that repeats (clock set back) fired at its first occurrence, which may lie before `after`.
    if (const auto t = first_instant(c); t && *t > after) return t;
    next_minute();
  }
  return std::nullopt;
}

}  // namespace zorva::cron
