// swathconvert: copies a swath file record by record into another format.
// Between formats of one sonar system and store every record is copied
// whole; into the generic formats and GSF from another system the survey
// pings and comments go through the library's common values. -D keeps the
// bathymetry only, as the ".fbt" companion wants. The output appears only
// when it is complete.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qz_swathread.h"
#include "qz_utilframe.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr std::size_t kMaxName = 1023;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "SWATHCONVERT",
    .description =
        "SWATHCONVERT copies a swath sonar data file record by record into another\n"
        "format. Between formats of the same sonar system that keep their records\n"
        "alike every record is copied whole; into the generic formats (71, 72) and\n"
        "GSF (121) from any other system the survey pings (time, navigation,\n"
        "attitude, sonar depth, beams, amplitudes, sidescan) and comments are\n"
        "copied; what the output format has no place for (format 72: beam flags,\n"
        "flagged soundings, amplitudes, sidescan, comments) is left out and\n"
        "counted, and so are the amplitudes and soundings format 71 holds only at\n"
        "its limits. Other pairs are refused, and so is an empty input.\n"
        "\t-F in/out   input and output format ids (0: guessed from the file name)\n"
        "\t-I file     input file\n"
        "\t-O file     output file (written under a temporary name, renamed at the end)\n"
        "\t-D          bathymetry only: survey pings without amplitudes and sidescan\n"
        "Example: swathconvert -F 58/71 -I line.all -O line.qz71",
    .usage = "swathconvert -F informat/outformat -I infile -O outfile [-D -V -H]",
    .optstring = "DdF:f:HhI:i:O:o:Vv",
    .long_options = kLong,
};

const char *error_text(int error) {
  const char *message = "";
  qz_error(0, error, &message);
  return message;
}

// True when one kind of store serves both formats, so a record read in one
// can be written whole in the other. A system id alone does not say so: some
// formats share their system's id but keep their records in a store of their
// own (the 2001 layout of one sidescan system, a multibeam listed beside the
// single-beam formats).
bool same_store(int informat, int outformat) {
  const auto in = std::make_unique<qz_io_descriptor>(), out = std::make_unique<qz_io_descriptor>();
  int error = QZ_ERROR_NONE;
  return qz_format_register(0, &informat, in.get(), &error) == QZ_SUCCESS &&
         qz_format_register(0, &outformat, out.get(), &error) == QZ_SUCCESS && in->store_alloc != nullptr &&
         in->store_alloc == out->store_alloc;
}

// Values of the survey pings that the output format has no place for, and
// those it keeps only held at its limits; comments it has no record for.
struct Left {
  long long soundings = 0, amplitudes = 0, pixels = 0;
  long long clipped_amplitudes = 0, clipped_soundings = 0;
  long long comments = 0;
};

// Formats whose writers pass over a comment without writing anything.
constexpr int kNoComments[] = {QZF_TOVEXQZ1, QZF_SEGYSEGY, QZF_HYDROB93};

bool keeps_comments(int format) {
  return std::find(std::begin(kNoComments), std::end(kNoComments), format) == std::end(kNoComments);
}

// Format 71 keeps an amplitude truncated to 16 bits: one beyond is held at
// the nearer end. So is a sounding whose depth below the sonar or distance
// lies beyond what a scale of single precision reaches (30,000 steps).
constexpr double kAmp71Above = 32768.0, kAmp71Below = -32769.0;
constexpr double kScaled71Max = 30.0 * static_cast<double>(std::numeric_limits<float>::max());

// One survey ping through the common values into the output's own store.
// Format 72 has no beam flags, amplitudes or sidescan: it gets the good
// soundings alone, since a flagged one would read back as good and a null
// one as a sounding at the transducer.
int put_ping(const qzu::SwathFile &in, const qzu::SwathOutput &out, int outformat, const qzu::Record &r,
             bool bathymetry_only, Left *left, int *error) {
  int kind = 0, t[7] = {}, e = QZ_ERROR_NONE;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = r.sonardepth, roll = 0, pitch = 0, heave = 0;
  if (qz_extract_nav(0, in.descriptor(), r.store, &kind, t, &time_d, &lon, &lat, &speed, &heading, &draft, &roll,
                     &pitch, &heave, &e) != QZ_SUCCESS) {
    draft = r.sonardepth;
    roll = pitch = heave = 0.0;
  }
  int namp = bathymetry_only ? 0 : r.namp;
  int nss = bathymetry_only ? 0 : r.nss;
  int nbath = r.nbath;
  const char *beamflag = r.beamflag;
  const double *bath = r.bath, *across = r.bathacrosstrack, *along = r.bathalongtrack;
  std::vector<char> good_flag;
  std::vector<double> good_bath, good_across, good_along;
  if (outformat == QZF_TOVEXQZ1) {
    for (int i = 0; i < r.nbath; i++) {
      if (qz_beam_check_flag(r.beamflag[i])) continue;
      good_flag.push_back(QZ_FLAG_NONE);
      good_bath.push_back(r.bath[i]);
      good_across.push_back(r.bathacrosstrack[i]);
      good_along.push_back(r.bathalongtrack[i]);
    }
    left->soundings += r.nbath - static_cast<long long>(good_flag.size());
    left->amplitudes += namp;
    left->pixels += nss;
    namp = nss = 0;
    nbath = static_cast<int>(good_flag.size());
    beamflag = good_flag.data();
    bath = good_bath.data();
    across = good_across.data();
    along = good_along.data();
  }
  if (outformat == QZF_QZVRTAIH) {
    // A null beam's values are not stored.
    for (int j = 0; j < namp; j++)
      if ((j >= nbath || static_cast<unsigned char>(beamflag[j]) != QZ_FLAG_NULL) &&
          (r.amp[j] >= kAmp71Above || r.amp[j] <= kAmp71Below))
        ++left->clipped_amplitudes;
    for (int i = 0; i < nbath; i++)
      if (static_cast<unsigned char>(beamflag[i]) != QZ_FLAG_NULL &&
          (std::fabs(bath[i] - r.sonardepth) > kScaled71Max || std::fabs(across[i]) > kScaled71Max ||
           std::fabs(along[i]) > kScaled71Max))
        ++left->clipped_soundings;
  }
  // The first insertion makes the store a survey record of this ping's
  // beams, so the navigation and sonar depth can go in; the second one
  // stores the beams against that sonar depth, adds amplitudes and sidescan
  // and writes. (A first insertion of no beams left the GSF store scaling
  // the next ping's depths wrongly, so it carries the beams too.)
  if (qz_insert(0, out.descriptor(), out.store(), QZ_DATA_DATA, r.time_i, r.time_d, r.navlon, r.navlat, r.speed,
                r.heading, nbath, 0, 0, beamflag, bath, nullptr, across, along, nullptr, nullptr, nullptr, nullptr,
                error) != QZ_SUCCESS)
    return QZ_FAILURE;
  qz_insert_nav(0, out.descriptor(), out.store(), r.time_i, r.time_d, r.navlon, r.navlat, r.speed, r.heading, draft,
                roll, pitch, heave, &e);
  qz_insert_altitude(0, out.descriptor(), out.store(), r.sonardepth, r.altitude, &e);
  if (qz_put_all(0, out.descriptor(), out.store(), 1, QZ_DATA_DATA, r.time_i, r.time_d, r.navlon, r.navlat, r.speed,
                 r.heading, nbath, namp, nss, beamflag, bath, r.amp, across, along, r.ss, r.ssacrosstrack,
                 r.ssalongtrack, nullptr, error) != QZ_SUCCESS)
    return QZ_FAILURE;
  // GSF keeps no sidescan of another system, nor amplitudes outside its field.
  int kept_bath = 0, kept_amp = 0, kept_ss = 0;
  if (qz_dimensions(0, out.descriptor(), out.store(), &kind, &kept_bath, &kept_amp, &kept_ss, &e) == QZ_SUCCESS) {
    left->amplitudes += std::max(0, namp - kept_amp);
    left->pixels += std::max(0, nss - kept_ss);
  }
  return QZ_SUCCESS;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  std::string input, output;
  int informat = 0, outformat = 0;
  bool bathymetry_only = false;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'D':
      case 'd':
        bathymetry_only = true;
        break;
      case 'F':
      case 'f': {
        // Whole numbers only: a slip such as "58/7l" must not pick another format.
        int formats[2] = {0, 0};
        if (frame.ints_value(opt, formats, 1) > 0) {
          informat = formats[0];
          outformat = formats[1];
        }
        break;
      }
      case 'I':
      case 'i':
        input.assign(opt.arg, strnlen(opt.arg, kMaxName));
        break;
      case 'O':
      case 'o':
        output.assign(opt.arg, strnlen(opt.arg, kMaxName));
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("informat", informat);
        d("outformat", outformat);
        d("input", input);
        d("output", output);
        d("bathymetry_only", bathymetry_only);
      }))
    return *code;
  if (input.empty() || output.empty()) {
    std::fprintf(stderr, "\nSWATHCONVERT needs an input (-I), an output (-O) and formats (-F in/out)\n");
    return frame.usage_error();
  }
  // Writing over the input would destroy it before it is read.
  if (input == output || qzu::same_file(input, output)) {
    std::fprintf(stderr, "\nSWATHCONVERT will not write its output over its input: %s\n", input.c_str());
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }
  const int verbose = frame.verbose();
  int error = QZ_ERROR_NONE;
  if (informat == 0 && qz_get_format(verbose, input.c_str(), nullptr, &informat, &error) != QZ_SUCCESS &&
      error == QZ_ERROR_OPEN_FAIL)
    return frame.format_guess_failed(error, input);
  if (outformat == 0) qz_get_format(verbose, output.c_str(), nullptr, &outformat, &error);
  int insystem = 0, outsystem = 0;
  int inquery = informat, outquery = outformat;  // the query may rewrite them
  const bool known = informat > 0 && outformat > 0 &&
                     qz_format_system(verbose, &inquery, &insystem, &error) == QZ_SUCCESS &&
                     qz_format_system(verbose, &outquery, &outsystem, &error) == QZ_SUCCESS;
  if (!known) {
    std::fprintf(stderr, "\nSWATHCONVERT cannot convert format %d to format %d: %s\n", informat, outformat,
                 informat <= 0 || outformat <= 0 ? "both must be formats of single files" : "unknown format");
    return frame.terminate(QZ_ERROR_BAD_FORMAT);
  }
  // One store: whole records. Otherwise (or bathymetry only): common
  // values, which only the generic systems can be built from; a vendor's
  // format needs records (installation, raw ranges) no other system has.
  const bool shared = insystem == outsystem && same_store(informat, outformat);
  // Format 72 has no beam flags: a ping from format 71, in the same store,
  // goes through the common values too, so that only its good soundings go.
  const bool whole = shared && !bathymetry_only && (outformat != QZF_TOVEXQZ1 || informat == QZF_TOVEXQZ1);
  if (!whole && outsystem != QZ_SYS_VRTAIH && outsystem != QZ_SYS_GSF) {
    if (insystem == outsystem && !shared)
      std::fprintf(stderr,
                   "\nSWATHCONVERT cannot convert format %d to format %d: the two formats keep their records in "
                   "different stores\n",
                   informat, outformat);
    else
      std::fprintf(stderr,
                   "\nSWATHCONVERT cannot convert format %d to format %d: a file of format %d is made only from "
                   "its own system's records%s\n",
                   informat, outformat, outformat, shared ? " (without -D)" : "");
    return frame.terminate(QZ_ERROR_BAD_FORMAT);
  }

  // A trace is copied as its header's navigation alone: the writer keeps
  // neither the samples nor the file headers, so a "copy" would lose them.
  if (whole && informat == QZF_SEGYSEGY && outformat == QZF_SEGYSEGY) {
    std::fprintf(stderr,
                 "\nSWATHCONVERT cannot copy format %d to format %d: its writer keeps neither the trace samples "
                 "nor the file headers\n",
                 informat, outformat);
    return frame.terminate(QZ_ERROR_BAD_FORMAT);
  }

  qzu::Controls c;
  c.load();
  qzu::SwathFile in;
  if (auto code = in.open(frame, qzu::InputFile{input, informat, 1.0}, c.lonflip)) return *code;
  // An empty output would pass for the conversion of a file. (Formats that
  // open with a file header have refused an empty file already.)
  std::error_code not_sized;
  if (std::filesystem::is_regular_file(input, not_sized) && std::filesystem::file_size(input, not_sized) == 0 &&
      !not_sized) {
    std::fprintf(stderr, "\nSWATHCONVERT found no records in %s\nThe file is empty\n", input.c_str());
    return frame.terminate(QZ_ERROR_READ_EOF);
  }
  qzu::SwathOutput out;
  if (!out.open(verbose, output, outformat, &error)) {
    std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_write_init>:\n%s\n", error_text(error));
    std::fprintf(stderr, "\nMultibeam File <%s> not initialized for writing\n", output.c_str());
    return frame.terminate(error != QZ_ERROR_NONE ? error : QZ_ERROR_OPEN_FAIL);
  }

  long long read = 0, written = 0, left_out = 0, unreadable = 0;
  Left left;
  qzu::Record r;
  while (in.next(r)) {
    ++read;
    int status = QZ_SUCCESS;
    error = QZ_ERROR_NONE;
    // A record the reader could not make out may still carry the kind of
    // the ping it began, with nothing of it extracted.
    if (r.unreadable() || r.error == QZ_ERROR_UNINTELLIGIBLE) {
      ++unreadable;
      continue;
    }
    if (r.kind == QZ_DATA_COMMENT && !keeps_comments(outformat)) {
      ++left.comments;
      continue;
    }
    if (whole) {
      status = qz_put_all(verbose, out.descriptor(), r.store, 0, r.kind, r.time_i, r.time_d, r.navlon, r.navlat,
                          r.speed, r.heading, r.nbath, r.namp, r.nss, r.beamflag, r.bath, r.amp, r.bathacrosstrack,
                          r.bathalongtrack, r.ss, r.ssacrosstrack, r.ssalongtrack, r.comment, &error);
    } else if (r.kind == QZ_DATA_DATA) {
      status = put_ping(in, out, outformat, r, bathymetry_only, &left, &error);
    } else if (r.kind == QZ_DATA_COMMENT) {
      status = qz_put_comment(verbose, out.descriptor(), r.comment, &error);
    } else {
      ++left_out;
      continue;
    }
    if (status != QZ_SUCCESS) {
      // Nothing is half-written: the temporary output goes with `out`.
      std::fprintf(stderr, "\nSWATHCONVERT cannot convert format %d to format %d: record %lld (kind %d): %s\n",
                   informat, outformat, read, r.kind, error_text(error));
      return frame.terminate(error != QZ_ERROR_NONE ? error : QZ_ERROR_WRITE_FAIL);
    }
    ++written;
  }
  if (auto code = in.close(frame)) return *code;
  if (!out.finish(verbose, &error)) {
    std::fprintf(stderr, "\nUnable to write output file %s: %s\n", output.c_str(), error_text(error));
    return frame.terminate(error != QZ_ERROR_NONE ? error : QZ_ERROR_WRITE_FAIL);
  }
  // Told whatever the verbosity: the output is not the whole of the input.
  if (left.soundings > 0 || left.amplitudes > 0 || left.pixels > 0 || left.clipped_amplitudes > 0 ||
      left.clipped_soundings > 0 || left.comments > 0) {
    std::fprintf(stderr,
                 "\nSWATHCONVERT left out what format %d cannot hold: %lld flagged or null soundings, %lld "
                 "amplitudes, %lld sidescan pixels",
                 outformat, left.soundings, left.amplitudes, left.pixels);
    if (left.comments > 0) std::fprintf(stderr, ", %lld comments", left.comments);
    if (left.clipped_amplitudes > 0 || left.clipped_soundings > 0)
      std::fprintf(stderr, "; held at its limits: %lld amplitudes, %lld soundings", left.clipped_amplitudes,
                   left.clipped_soundings);
    std::fputc('\n', stderr);
  }
  if (verbose >= 1) {
    std::fprintf(stderr, "\n%lld records read from %s (format %d)\n", read, input.c_str(), informat);
    std::fprintf(stderr, "%lld records written to %s (format %d)\n", written, output.c_str(), outformat);
    if (left_out > 0) std::fprintf(stderr, "%lld records of kinds format %d cannot hold left out\n", left_out, outformat);
    if (unreadable > 0) std::fprintf(stderr, "%lld records the reader could not make out left out\n", unreadable);
  }
  return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
}
