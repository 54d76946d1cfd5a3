// attenuationcalc: sound absorption in sea water and the water's density for
// one set of conditions.
#include <cstdio>

#include "qz_utilframe.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_seawater.h"

namespace {

// The optstring names every option in both cases, and the scan in main takes the two as one. V and
// H have no case there: the frame keeps them itself and main reads them back through verbose() and
// help().
constexpr qzu::ProgramSpec kProgram{
    .name = "Attenuationcalc",
    .description =
        "Attenuationcalc calculates the absorption of sound in sea water\n"
        "in dB/km as a function of frequency, temperature, salinity,\n"
        "sound speed, pH, and depth.",
    .usage = "attenuationcalc [-Csoundspeed -Ddepth -Ffrequency -Pph -Ssalinity -Ttemperature -V -H]",
    .optstring = "VvHhC:c:D:d:F:f:P:p:S:s:T:t:",
    .stream = qzu::Stream::StdoutBelow2,
    .usage_to_stderr = true,
    .terminated_after_usage = false,
    .memory_list = false,
};

// Pressure in decibars from depth in metres, as the report has always used it.
constexpr double kDbarPerMetre = 1.006;

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  double frequency = 200.0;
  double temperature = 10.0;
  double salinity = 35.0;
  // Zero stands for "not given": the report prints the sound speed when it is above zero, while
  // qz_absorption receives the value either way.
  double soundspeed = 0.0;
  double depth = 0.0;
  double ph = 8.0;

  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'C':
      case 'c':
        frame.double_value(opt, soundspeed);
        break;
      case 'D':
      case 'd':
        frame.double_value(opt, depth);
        break;
      case 'F':
      case 'f':
        frame.double_value(opt, frequency);
        break;
      case 'P':
      case 'p':
        // pH is the one option here that is read with limits, 0 to 14. Negative frequency,
        // salinity or depth get past the scan and are left for qz_absorption to refuse.
        frame.double_value(opt, ph, 0.0, 14.0);
        break;
      case 'S':
      case 's':
        frame.double_value(opt, salinity);
        break;
      case 'T':
      case 't':
        frame.double_value(opt, temperature);
        break;
      default:
        break;
    }
  });
  // A value from start() ends the run before anything is computed and becomes the exit status. The
  // lambda lists the settings as they stand after the scan.
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("frequency", frequency);
        d("temperature", temperature);
        d("salinity", salinity);
        d("soundspeed", soundspeed);
        d("depth", depth);
        d("ph", ph);
      }))
    return *code;

  const int verbose = frame.verbose();
  int error = 0;
  double absorption = 0.0;
  double density = 0.0;
  // Must come before the density: a failure here ends the run with nothing on the result stream,
  // so a script never takes the initial 0.0 for a result.
  int status = qz_absorption(verbose, frequency, temperature, salinity, depth, ph, soundspeed, &absorption, &error);
  if (status != QZ_SUCCESS) {
    std::fprintf(stderr,
                 "\nAttenuationcalc cannot compute the absorption for these values: frequency, salinity and depth\n"
                 "must not be negative, and the temperature not below the freezing point of sea water\n"
                 "(frequency: %f kHz  temperature: %f deg C  salinity: %f per mil  depth: %f m)\n",
                 frequency, temperature, salinity, depth);
    return frame.terminate(error);
  }
  // Salinity comes before temperature here, the reverse of qz_absorption; both are doubles, so a
  // swap would compile unnoticed. The depth goes in as pressure: 100 m becomes 100.6 dbar. From
  // here on status and error are those of this call, and finish() gets them.
  status = qz_seabird_density(verbose, salinity, temperature, kDbarPerMetre * depth, &density, &error);

  std::FILE *out = frame.out();
  // Without -V the output is the bare absorption number, which a script can read directly; the
  // density appears in the verbose report alone.
  if (verbose == 0) {
    std::fprintf(out, "%f\n", absorption);
  } else {
    std::fprintf(out, "\nProgram <%s>\n", kProgram.name);
    std::fprintf(out, "QZ-suite Version %s\n", QZ_VERSION);
    std::fprintf(out, "Input Parameters:\n");
    std::fprintf(out, "     Frequency:        %f kHz\n", frequency);
    std::fprintf(out, "     Temperature:      %f deg C\n", temperature);
    std::fprintf(out, "     Salinity:         %f per mil\n", salinity);
    if (soundspeed > 0.0) std::fprintf(out, "     Soundspeed:       %f m/sec\n", soundspeed);
    std::fprintf(out, "     Depth:            %f m\n", depth);
    std::fprintf(out, "     pH:               %f\n", ph);
    std::fprintf(out, "Result:\n");
    std::fprintf(out, "     Sound absorption: %f dB/km\n", absorption);
    std::fprintf(out, "     Density:          %f kg/m3\n", density);
  }
  return frame.finish(status, error);
}
