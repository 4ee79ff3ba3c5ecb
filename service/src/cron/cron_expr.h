#pragma once
// Five-field cron expressions (minute, hour, day of month, month, day of week) and their next run in
// local time.
//
// Each field is a comma list of `*`, `n`, `a-b`, each optionally followed by `/step` (`n/step` runs
// from n to the field's end). Months take JAN..DEC and days of week SUN..SAT (0 or 7 is Sunday).
// When both day fields are restricted a day matches either of them; when one starts with `*` only the
// other counts (the classic cron rule).
//
// Local time and daylight saving: a wall-clock minute that a change skips runs at the first instant
// after the gap; a wall-clock minute that happens twice runs once, at its first occurrence.
#include <bitset>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

namespace zorva::cron {

struct CronError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

struct CronExpr {
  std::bitset<60> minutes;
  std::bitset<24> hours;
  std::bitset<32> days;      // 1..31
  std::bitset<13> months;    // 1..12
  std::bitset<7> weekdays;   // 0 = Sunday
  bool any_day = false;      // day-of-month field starts with '*'
  bool any_weekday = false;  // day-of-week field starts with '*'
};

// Throws CronError with a message that names the field at fault.
CronExpr parse(const std::string& text);

// The first instant strictly after `after` at which the expression fires, or nullopt when it never
// fires within the next nine years (31 February, for example).
std::optional<std::time_t> next_run(const CronExpr& expr, std::time_t after);

}  // namespace zorva::cron
