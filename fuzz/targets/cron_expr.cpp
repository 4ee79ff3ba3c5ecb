// The cron parser on any text (schedules arrive from the page and from a hand-edited cron_jobs.json),
// and the next-run search on whatever it accepts.
#include "cron/cron_expr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool zone_set = [] {
    ::setenv("TZ", "America/New_York", 1);  // a zone with daylight-saving changes
    ::tzset();
    return true;
  }();
  (void)zone_set;
  const std::string text(reinterpret_cast<const char*>(data), size);
  zorva::cron::CronExpr expr;
  try {
    expr = zorva::cron::parse(text);
  } catch (const zorva::cron::CronError&) {
    return 0;
  }
  // Anything accepted has at least one value in every field.
  if (expr.minutes.none() || expr.hours.none() || expr.days.none() || expr.months.none() || expr.weekdays.none())
    std::abort();
  const std::time_t after = 1793505600;  // 2026-11-01 04:00 UTC, just before New York's clocks go back
  if (const auto next = zorva::cron::next_run(expr, after)) {
    if (*next <= after) std::abort();
    // The run time lies in one of the expression's months, in local time.
    std::tm tm{};
    localtime_r(&*next, &tm);
    if (!expr.months.test(static_cast<std::size_t>(tm.tm_mon + 1))) std::abort();
  }
  return 0;
}
