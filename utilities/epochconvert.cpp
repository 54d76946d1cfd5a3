// epochconvert: converts one time between epoch seconds and calendar time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "qz_utilframe.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr qzu::ProgramSpec kProgram{
    .name = "EPOCHCONVERT",
    .description =
        "EPOCHCONVERT converts time values between epoch seconds (seconds since\n"
        "1970/01/01 00:00:00.000000) and calendar time (e.g. 2008/006/05/17/24/32/0).\n"
        "The input time is set using the command line arguments -Mtime_d for\n"
        "epoch seconds and -Tyear/month/day/hour/minute/second/microsecond for\n"
        "calendar time. The output time (in the form not specified as input) is\n"
        "written to stdout.",
    .usage = "epochconvert [-Mtime_d -Tyear/month/day/hour/minute/second -V -H]",
    .optstring = "VvHhM:m:T:t:",
    .version_to_stdout = true,
    .memory_list = false,
};

bool leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Reads "year/month/day/hour/minute/second" (seconds may have a fraction) or
// the same with "/microsecond" after whole seconds; fields left out keep
// their values. False for anything that is not a real calendar time the
// library converts, so that 2017/02/30 is refused rather than rolled into
// March, and 1900 rather than printed as 0.
bool read_calendar(const char *arg, int time_i[7]) {
  double fields[7] = {};
  const std::size_t n = qzu::read_numbers(arg, fields, 1);
  if (n == 0) return false;
  int t[7];
  std::copy(time_i, time_i + 7, t);
  double seconds = t[5] + t[6] * 1e-6;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = fields[i];
    const bool whole = v == std::trunc(v) && std::fabs(v) < 1e9;
    if (i == 5 && n < 7) {
      seconds = v;
    } else if (!whole) {
      return false;
    } else if (i == 5) {
      seconds = v;
    } else if (i == 6) {
      if (v < 0 || v > 999999) return false;
      seconds += v * 1e-6;
    } else {
      t[i] = static_cast<int>(v);
    }
  }
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t[0] < QZ_TIME_YEAR_MIN || t[0] > QZ_TIME_YEAR_MAX || t[1] < 1 || t[1] > 12) return false;
  const int days = kDays[t[1] - 1] + (t[1] == 2 && leap(t[0]) ? 1 : 0);
  if (t[2] < 1 || t[2] > days || t[3] < 0 || t[3] > 23 || t[4] < 0 || t[4] > 59) return false;
  if (!(seconds >= 0.0 && seconds < 60.0)) return false;
  t[5] = static_cast<int>(seconds);
  t[6] = static_cast<int>(std::lround((seconds - t[5]) * 1000000.0));
  if (t[6] > 999999) t[6] = 999999;
  std::copy(t, t + 7, time_i);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  double time_d = 0.0;
  // Calendar fields that -T leaves out keep the calendar time of epoch 0.
  int time_i[7] = {1970, 1, 1, 0, 0, 0, 0};
  bool calendar_input = false;

  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'M':
      case 'm': {
        // Beyond the year 9999 no calendar line can show it.
        constexpr double kLast = 253402300800.0;
        if (frame.double_value(opt, time_d, -kLast, kLast)) calendar_input = false;
        break;
      }
      case 'T':
      case 't':
        if (read_calendar(opt.arg, time_i))
          calendar_input = true;
        else
          frame.reject(opt, "a calendar time year/month/day/hour/minute/second[/microsecond] of the years " +
                                std::to_string(QZ_TIME_YEAR_MIN) + " to " + std::to_string(QZ_TIME_YEAR_MAX));
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("mode", calendar_input ? 1 : 0);
        d.array<int>("time_i", time_i);
        d("time_d", time_d);
      }))
    return *code;

  int status;
  if (calendar_input) {
    status = qz_get_time(frame.verbose(), time_i, &time_d);
    std::printf("%f\n", time_d);
  } else {
    status = qz_get_date(frame.verbose(), time_d, time_i);
    std::printf("%4.4d/%2.2d/%2.2d/%2.2d/%2.2d/%2.2d.%6.6d\n", time_i[0], time_i[1], time_i[2], time_i[3], time_i[4],
                time_i[5], time_i[6]);
  }
  // Times were checked above, so the library refuses none of them.
  return frame.finish(status, status == QZ_SUCCESS ? 0 : QZ_ERROR_BAD_PARAMETER);
}
