// epochconvert: converts one time between epoch seconds and calendar time.
#include <cmath>
#include <cstdio>

#include "qz_utilframe.h"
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

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  double time_d = 0.0;
  // Calendar fields that -T leaves out keep the calendar time of epoch 0.
  int time_i[7] = {1970, 1, 1, 0, 0, 0, 0};
  double seconds = 0.0;
  bool calendar_input = false;

  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'M':
      case 'm':
        qzu::read_double(opt.arg, time_d);
        calendar_input = false;
        break;
      case 'T':
      case 't':
        std::sscanf(opt.arg, "%d/%d/%d/%d/%d/%lf", &time_i[0], &time_i[1], &time_i[2], &time_i[3], &time_i[4],
                    &seconds);
        // Seconds beyond an int cannot split into fields: keep the old ones.
        if (std::isfinite(seconds) && std::fabs(seconds) < 2147483647.0) {
          time_i[5] = static_cast<int>(seconds);
          time_i[6] = static_cast<int>((seconds - time_i[5]) * 1000000.0);
        }
        calendar_input = true;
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
  // A time the library rejects has been warned about; the run still ends well.
  return frame.finish(status, 0);
}
