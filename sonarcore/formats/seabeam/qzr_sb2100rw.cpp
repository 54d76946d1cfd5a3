// Driver of format 41, the SeaBeam 2100 vendor format: CR LF text records
// opened by an 8-character label line, the sidescan record ending in a block
// of big-endian pixels. Columns count from 0.
//
//   "SB2100PR"  header: 0 year(4) 4 day(3) 7 hour(2) 9 minute(2) 11 msec(5)
//               16 roll bias port(6, 0.01 deg) 22 pitch bias(6) 28 num_svp(2)
//               30 draft(7, cm); under 39 characters with CR LF the older
//               layout: 22 roll bias starboard 28 pitch bias 34 num_svp, no
//               draft. Then num_svp lines: depth(7, cm) velocity(6, cm/s)
//   "SB2100TR"  one line of comment text
//   "SB2100DR"  header: time as above, 16 N/S 17 deg(2) 19 min x 1e4(6),
//               25 E/W 26 deg(3) 29 min x 1e4(6), 35 speed(7) 42 num_beams(4)
//               46 svp_corr 47 frequency(2) 49 heave(6, mm) 55 spare(2)
//               57 range scale (S 0.01 m, I 0.1 m, D 1 m) 58 ssv(6, cm/s)
//               64 ssv source 65 gate mode 66 gain(2) 68 pulse(2) 70 atten(2)
//               72 pitch(6) 78 roll(6) 84 heading(6, 0.001 deg)
//               90 num_algorithms(1) 91 algorithm order(4);
//               then num_beams lines: 0 src 1 tt(5, ms) 6 angle(6, 0.001 deg)
//               12 angfor(5, 0.01 deg) 17 depth(5) 22 xtrack(6) 28 ltrack(6)
//               34 amp(3) 37 s/n(2) 39 echo(3) 42 quality
//   "SB2100SS"  header: 0-41 as DR, 42 ss_data_length(4) 46 svp_corr
//               47 frequency(2) 49 heave(6) 55 range scale 56 spare
//               57 pixel size scale 58 pixel algorithm 59 ssv(6) 65 ssv source
//               66 gate mode 67 pixels(4) 71 pixel size(4) 75 gain(2)
//               77 pulse(2) 79 atten(2) 81 pitch(6) 87 roll(6) 93 heading(6);
//               then ss_data_length bytes (per pixel uint16 amplitude, int16
//               along-track in range-scale units) and CR LF
//
// The label line read ahead while a ping waits for its sidescan belongs to
// the open file: it lives in the work area, its flag in save_int[0], both
// fresh at open.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/seabeam/qzr_sb2100.h"
#include "sonarcore/formats/seabeam/qzsys_sb2100.h"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

// Converts between lines of fixed columns and the qzsys_sb2100 store, in two steps with a WorkArea
// of integers in the file's units between them. Reading goes through rd_data, which picks a body
// reader by the label line and joins a DR record with the SS record behind it, and then to_store.
// Writing goes through from_store and wr_data, which builds the whole record in memory before any
// of it reaches the file. The Driver in the descriptor's work area carries the input buffer and a
// label read ahead from one call to the next, so it must be allocated before the first read or
// write.
constexpr int kBeams = QZSYS_SB2100_BEAMS;
constexpr int kPixels = QZSYS_SB2100_PIXELS;
constexpr int kSvp = QZSYS_SB2100_SVP;
// A line holds at most 1943 characters and its NUL. A longer one is split, and the rest is read as
// the next line.
constexpr int kLineSize = 1944;
constexpr int kLinePad = 128;  // cleared after each line: every column lies within it
constexpr int kBlockMax = 4 * kPixels;
constexpr size_t kInputSize = 64 * 1024;  // read ahead of the line parser
// The current header has 37 columns and CR LF, 39 characters; the older one has 36 columns and
// comes to 38. The length is what tells them apart.
constexpr int kCurrentPrLength = 39;
constexpr int kSaveLabelWaiting = 0;
constexpr int kSaveStreamSized = 1;  // writing, the stream's buffer is settled
// Written for a beam of quality '0'. Its blank columns read back as zeros through col_int.
constexpr char kNullBeamLine[] = "                                          0\r\n";

// The values index kLabelNames, and label_type walks them from kRawLine to kSs, so both lists must
// keep the same order and kSs must stay last.
enum Label { kNone = 0, kRawLine, kPr, kTr, kDr, kSs };
constexpr const char *kLabelNames[] = {"NONE    ", "RAW_LINE", "SB2100PR", "SB2100TR", "SB2100DR", "SB2100SS"};

// One frequency's settings.
struct FreqSet {
  int32_t gain, pulse_width, attenuation, pitch, roll, heading;
};

// One record in the file's own units.
struct WorkArea {
  // Scaled quantities are kept as integers, as they stand in the columns, so a record that is read
  // and written without a store suffers no conversion to floating point and back, apart from
  // position and pixel size.
  int32_t kind;
  int32_t year, jday, hour, minute, msec;
  int32_t roll_bias_port, roll_bias_strbrd, pitch_bias, num_svp, ship_draft;
  int32_t svp_depth[kSvp], svp_velocity[kSvp];
  double latitude, longitude;
  int32_t speed, num_beams, heave, surface_sound_velocity, num_algorithms;
  char svp_corr_beams, frequency[2], spare[2], range_scale, ssv_source, depth_gate_mode, algorithm_order[4];
  // Only one of the two sets belongs to a record: f36 when frequency[0] is 'H', f12 for every
  // other letter. The pixel counts and pixel sizes below are chosen in the same way.
  FreqSet f12, f36;
  // The data length is in bytes, at four per pixel. Reading takes the pixel count of the store
  // from it, while writing computes it from the pixel count.
  int32_t ss_data_length, num_pixels_12, num_pixels_36;
  double pixel_size_12, pixel_size_36;
  char spare_ss, pixel_size_scale, pixel_algorithm;
  char src[kBeams], quality[kBeams];
  int32_t tt[kBeams], angle[kBeams], angfor[kBeams], depth[kBeams], xtrack[kBeams], ltrack[kBeams], amp[kBeams],
      sig2noise[kBeams], echo[kBeams];
  int32_t amp_ss[kPixels], ltrack_ss[kPixels];
  char text[kLineSize];
};

// The driver's private area: the record, the label line read ahead, and
// the buffers of the binary block and of one record being written.
struct Driver {
  WorkArea w;
  // Lines of a record body go here and label lines into saved. They must stay apart, because a
  // saved label may have to last until the next call.
  char line[kLineSize + kLinePad];
  char saved[kLineSize + kLinePad];
  int saved_type;
  // The extra bytes leave room for the CR LF that is read together with a block of the largest
  // size.
  unsigned char block[kBlockMax + 16];
  char out[kBlockMax + 16 * 1024];
  // Bytes read from the file and not yet parsed: lines are cut from here.
  unsigned char input[kInputSize];
  // Bytes from input_pos up to input_end are still to be parsed, with input_pos never above
  // input_end. As the stream is read ahead, its own position lies beyond that of the parser.
  size_t input_pos, input_end;
};

qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

// Run at allocation and at the start of each read, so a ping without sidescan shows zeros and
// default letters and not the values of the ping before. Of the text only the first character is
// cleared, which is enough for a string.
void zero(WorkArea &w) {
  w.kind = 0;
  w.year = w.jday = w.hour = w.minute = w.msec = 0;
  w.roll_bias_port = w.roll_bias_strbrd = w.pitch_bias = w.num_svp = w.ship_draft = 0;
  std::memset(w.svp_depth, 0, sizeof(w.svp_depth));
  std::memset(w.svp_velocity, 0, sizeof(w.svp_velocity));
  w.latitude = w.longitude = 0.0;
  w.speed = w.num_beams = w.heave = w.surface_sound_velocity = 0;
  w.num_algorithms = 1;
  w.svp_corr_beams = '0';
  w.frequency[0] = w.frequency[1] = 'L';
  w.spare[0] = w.spare[1] = ' ';
  w.range_scale = 'D';
  w.ssv_source = w.depth_gate_mode = 'U';
  std::memset(w.algorithm_order, ' ', sizeof(w.algorithm_order));
  w.f12 = w.f36 = FreqSet{};
  w.ss_data_length = w.num_pixels_12 = w.num_pixels_36 = 0;
  w.pixel_size_12 = w.pixel_size_36 = 0.0;
  w.spare_ss = ' ';
  w.pixel_size_scale = 'D';
  w.pixel_algorithm = 'D';
  std::memset(w.src, 'U', sizeof(w.src));
  std::memset(w.quality, '0', sizeof(w.quality));
  for (int32_t *a : {w.tt, w.angle, w.angfor, w.depth, w.xtrack, w.ltrack, w.amp, w.sig2noise, w.echo})
    std::memset(a, 0, sizeof(int32_t) * kBeams);
  std::memset(w.amp_ss, 0, sizeof(w.amp_ss));
  std::memset(w.ltrack_ss, 0, sizeof(w.ltrack_ss));
  w.text[0] = '\0';
}

double range_factor(char letter) {
  switch (letter) {
    case 'S':
      return 0.01;
    case 'I':
      return 0.1;
    default:  // 'D'; other letters carry no unit of their own
      return 1.0;
  }
}

// ---------------------------------------------------------------- columns

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A decimal integer column: leading blanks, a sign, digits; the first other
// character ends it, no digits give 0.
int32_t col_int(const char *line, int col, int width) {
  // The columns touch each other without separators, so the width has to stop the number; a
  // library call such as atoi would run on into the next column. "-00045" gives -45. On a short
  // line the column holds NULs, which end the number at once and give 0.
  const char *p = line + col;
  const char *end = p + width;
  while (p < end && is_blank(*p)) p++;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int32_t v = 0;
  // The columns read here are at most 7 wide, so the value stays far below the limit of int32_t. A
  // much wider column would need an overflow check.
  for (; p < end && *p >= '0' && *p <= '9'; p++) v = v * 10 + (*p - '0');
  return negative ? -v : v;
}

// A decimal number column with an optional point (the pixel size).
double col_double(const char *line, int col, int width) {
  // Each digit after the point is worth a tenth of the one before: "4.25" is 4 + 0.2 + 0.05, and
  // ".512" needs no leading digit. A second point ends the number.
  const char *p = line + col;
  const char *end = p + width;
  while (p < end && is_blank(*p)) p++;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  double v = 0.0, scale = 1.0;
  bool point = false;
  for (; p < end; p++) {
    if (*p >= '0' && *p <= '9') {
      if (point) {
        scale *= 0.1;
        v += (*p - '0') * scale;
      } else {
        v = v * 10.0 + (*p - '0');
      }
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return negative ? -v : v;
}

// ---------------------------------------------------------------- reading

struct Reading {
  int verbose;
  qz_io_descriptor &d;
  Driver &dr;

  // More bytes behind those not yet parsed; false when the file has none.
  bool fill() {
    // Moves the unparsed bytes to the front before reading more, so that a line cut by the end of
    // the buffer becomes contiguous and memchr can search it in one piece.
    const size_t left = dr.input_end - dr.input_pos;
    if (dr.input_pos > 0) std::memmove(dr.input, dr.input + dr.input_pos, left);
    dr.input_pos = 0;
    dr.input_end = left;
    const size_t got = std::fread(dr.input + left, 1, kInputSize - left, d.qzfp);
    dr.input_end += got;
    return got > 0;
  }

  // Up to `n` bytes into `to`; returns how many there were.
  size_t read(unsigned char *to, size_t n) {
    size_t done = 0;
    // Sidescan blocks come out of the same buffer as the lines. Reading them straight from the
    // stream would miss the bytes already read ahead. A result below n means that the file has
    // ended.
    while (done < n) {
      if (dr.input_pos == dr.input_end && !fill()) break;
      const size_t part = std::min(n - done, dr.input_end - dr.input_pos);
      std::memcpy(to + done, dr.input + dr.input_pos, part);
      dr.input_pos += part;
      done += part;
    }
    qz::count_on(d.file_bytes_read, static_cast<long long>(done));
    return done;
  }

  // One line of at most 1943 characters; the bytes after it read as NUL.
  bool read_line(char *line) {
    constexpr size_t kMax = kLineSize - 1;
    size_t n = 0;
    for (;;) {
      const size_t avail = dr.input_end - dr.input_pos;
      // Looks for the end of the line within the first 1943 unparsed bytes. If it is not there and
      // fewer bytes are at hand, more are read and the search starts over.
      const void *nl = std::memchr(dr.input + dr.input_pos, '\n', std::min(avail, kMax));
      if (nl != nullptr) {
        n = static_cast<size_t>(static_cast<const unsigned char *>(nl) - (dr.input + dr.input_pos)) + 1;
        break;
      }
      if (avail >= kMax) {
        n = kMax;
        break;
      }
      // At the end of the file the remaining bytes count as a last line without a line feed; if
      // there are none, n is 0 and the call reports the end.
      if (!fill()) {
        n = avail;
        break;
      }
    }
    std::memcpy(line, dr.input + dr.input_pos, n);
    dr.input_pos += n;
    // Clears the columns behind a short line, so that the readers, which use fixed columns without
    // looking at the length, find NULs there and not the tail of an earlier line.
    std::memset(line + n, 0, kLinePad);
    if (n == 0) return false;
    n = std::strlen(line);
    qz::count_on(d.file_bytes_read, static_cast<long long>(n));
    if (verbose >= 5) std::fprintf(stderr, "\ndbg5  New line read in SONARCORE function <qzr_sb2100rw_read_line>\ndbg5       line: %s", line);
    return true;
  }
};

int label_type(const char *line) {
  // Compares only as many characters as the label has, so the CR LF or anything else behind it
  // does not matter. A line that matches no label stays kRawLine.
  int type = kRawLine;
  for (int t = kRawLine; t <= kSs; t++)
    if (std::strncmp(line, kLabelNames[t], 8) == 0) type = t;
  if (type != kRawLine) return type;
  // A second pass accepts labels that have lost one to four characters at the front: "2100DR"
  // matches SB2100DR with cut 2, and "00DR" with cut 4. It runs only when no whole label matched.
  for (int t = kRawLine; t <= kSs; t++)
    for (int cut = 1; cut <= 4; cut++)
      if (std::strncmp(line, kLabelNames[t] + cut, 8 - cut) == 0) type = t;
  return type;
}

void rd_time(const char *line, WorkArea &w) {
  w.year = col_int(line, 0, 4);
  w.jday = col_int(line, 4, 3);
  w.hour = col_int(line, 7, 2);
  w.minute = col_int(line, 9, 2);
  // Seconds and milliseconds share one column: 12345 stands for 12.345 s and is split in to_store.
  w.msec = col_int(line, 11, 5);
}

// Time, position and speed, columns 0 to 41 of the DR and SS headers.
void rd_position(const char *line, WorkArea &w) {
  rd_time(line, w);
  // Minutes are stored times 10000, so 41 with 300000 is 41 + 30 / 60 = 41.5 degrees. The sign
  // comes only from the hemisphere letter, and letters other than S and W leave the value
  // positive.
  w.latitude = col_int(line, 17, 2) + col_int(line, 19, 6) * 0.0001 / 60.0;
  if (line[16] == 'S' || line[16] == 's') w.latitude = -w.latitude;
  w.longitude = col_int(line, 26, 3) + col_int(line, 29, 6) * 0.0001 / 60.0;
  if (line[25] == 'W' || line[25] == 'w') w.longitude = -w.longitude;
  w.speed = col_int(line, 35, 7);
}

// Reads 24 columns: three settings of 2 and three angles of 6. They start at 66 in a DR header and
// at 75 in an SS header.
FreqSet rd_freqset(const char *line, int col) {
  return FreqSet{col_int(line, col, 2),      col_int(line, col + 2, 2),  col_int(line, col + 4, 2),
                 col_int(line, col + 6, 6),  col_int(line, col + 12, 6), col_int(line, col + 18, 6)};
}

// Each body reader returns QZ_ERROR_NONE, QZ_ERROR_READ_EOF, or
// QZ_ERROR_UNINTELLIGIBLE for a record that cannot be held (its lines and
// block are read all the same, so reading stays in step).
int rd_pr(Reading &r, WorkArea &w) {
  char *line = r.dr.line;
  if (!r.read_line(line)) return QZ_ERROR_READ_EOF;
  rd_time(line, w);
  w.roll_bias_port = col_int(line, 16, 6);
  // The length includes the CR LF. The current layout has a single roll bias, which is used for
  // both sides; the older one has two but no draft, so that is set to 0.
  if (std::strlen(line) >= static_cast<size_t>(kCurrentPrLength)) {
    w.roll_bias_strbrd = w.roll_bias_port;
    w.pitch_bias = col_int(line, 22, 6);
    w.num_svp = col_int(line, 28, 2);
    w.ship_draft = col_int(line, 30, 7);
  } else {
    w.roll_bias_strbrd = col_int(line, 22, 6);
    w.pitch_bias = col_int(line, 28, 6);
    w.num_svp = col_int(line, 34, 2);
    w.ship_draft = 0;
  }
  // Kept apart from w.num_svp, which may be set back to 0, because the number of lines to read
  // depends on what the header announced.
  const int n = w.num_svp;
  bool ok = true;
  // Lines beyond the array are read and dropped, so that the next call finds a label and not the
  // middle of a profile. After the end of the file every further read fails too, so the last
  // result tells whether all lines were there.
  for (int k = 0; k < n; k++) {
    ok = r.read_line(line);
    if (ok && k < kSvp) {
      w.svp_depth[k] = col_int(line, 0, 7);
      w.svp_velocity[k] = col_int(line, 7, 6);
    }
  }
  if (n < 0 || n > kSvp) {
    w.num_svp = 0;
    return QZ_ERROR_UNINTELLIGIBLE;
  }
  return ok ? QZ_ERROR_NONE : QZ_ERROR_READ_EOF;
}

int rd_tr(Reading &r, WorkArea &w) {
  char *line = r.dr.line;
  if (!r.read_line(line)) return QZ_ERROR_READ_EOF;
  size_t n = std::strlen(line);
  // Takes off one line feed and then one carriage return, so a line that ends with a line feed
  // alone is handled too. What is left fits w.text, which is as long as the longest line.
  if (n > 0 && line[n - 1] == '\n') n--;
  if (n > 0 && line[n - 1] == '\r') n--;
  std::memcpy(w.text, line, n);
  w.text[n] = '\0';
  return QZ_ERROR_NONE;
}

int rd_dr(Reading &r, WorkArea &w) {
  char *line = r.dr.line;
  if (!r.read_line(line)) return QZ_ERROR_READ_EOF;
  rd_position(line, w);
  w.num_beams = col_int(line, 42, 4);
  w.svp_corr_beams = line[46];
  w.frequency[0] = line[47];
  w.frequency[1] = line[48];
  w.heave = col_int(line, 49, 6);
  w.spare[0] = line[55];
  w.spare[1] = line[56];
  w.range_scale = line[57];
  w.surface_sound_velocity = col_int(line, 58, 6);
  w.ssv_source = line[64];
  w.depth_gate_mode = line[65];
  (w.frequency[0] == 'H' ? w.f36 : w.f12) = rd_freqset(line, 66);
  w.num_algorithms = col_int(line, 90, 1);
  std::memcpy(w.algorithm_order, line + 91, 4);
  const int n = w.num_beams;
  bool ok = true;
  // As with the profile, every announced beam line is consumed, but only the first kBeams are
  // stored.
  for (int i = 0; i < n; i++) {
    ok = r.read_line(line);
    if (!ok || i >= kBeams) continue;
    w.src[i] = line[0];
    w.tt[i] = col_int(line, 1, 5);
    w.angle[i] = col_int(line, 6, 6);
    w.angfor[i] = col_int(line, 12, 5);
    w.depth[i] = col_int(line, 17, 5);
    w.xtrack[i] = col_int(line, 22, 6);
    w.ltrack[i] = col_int(line, 28, 6);
    w.amp[i] = col_int(line, 34, 3);
    w.sig2noise[i] = col_int(line, 37, 2);
    w.echo[i] = col_int(line, 39, 3);
    w.quality[i] = line[42];
  }
  // An impossible count is reported only after its lines have been read, and it is set to 0 so
  // that nothing loops over it later.
  if (n < 0 || n > kBeams) {
    w.num_beams = 0;
    return QZ_ERROR_UNINTELLIGIBLE;
  }
  return ok ? QZ_ERROR_NONE : QZ_ERROR_READ_EOF;
}

int rd_ss(Reading &r, WorkArea &w) {
  char *line = r.dr.line;
  if (!r.read_line(line)) return QZ_ERROR_READ_EOF;
  rd_position(line, w);
  w.ss_data_length = col_int(line, 42, 4);
  w.svp_corr_beams = line[46];
  w.frequency[0] = line[47];
  w.frequency[1] = line[48];
  w.heave = col_int(line, 49, 6);
  // A blank here keeps the unit given by the DR header. to_store applies one unit to beams and
  // pixels alike, so a blank must not replace it.
  if (line[55] != ' ') w.range_scale = line[55];
  w.spare_ss = line[56];
  w.pixel_size_scale = line[57];
  w.pixel_algorithm = line[58];
  w.surface_sound_velocity = col_int(line, 59, 6);
  w.ssv_source = line[65];
  w.depth_gate_mode = line[66];
  // Decides which set of pixel count, pixel size and settings this record fills; to_store later
  // makes the same choice from the same letter.
  const bool high = w.frequency[0] == 'H';
  (high ? w.num_pixels_36 : w.num_pixels_12) = col_int(line, 67, 4);
  (high ? w.pixel_size_36 : w.pixel_size_12) = col_double(line, 71, 4);
  (high ? w.f36 : w.f12) = rd_freqset(line, 75);

  const int length = w.ss_data_length;
  if (length < 0 || length > kBlockMax) {
    w.ss_data_length = 0;
    if (length < 0) return QZ_ERROR_UNINTELLIGIBLE;
    // Too long to hold: the block and its CR LF are passed over.
    for (long left = length + 2L; left > 0;) {
      // Passes over the block in pieces no larger than the buffer; the 2 added to the length
      // stands for the CR LF.
      const size_t part = static_cast<size_t>(std::min<long>(left, sizeof(r.dr.block)));
      if (r.read(r.dr.block, part) != part) return QZ_ERROR_READ_EOF;
      left -= static_cast<long>(part);
    }
    return QZ_ERROR_UNINTELLIGIBLE;
  }
  const size_t want = static_cast<size_t>(length) + 2;
  if (r.read(r.dr.block, want) != want) return QZ_ERROR_READ_EOF;
  // The block is binary and its end cannot be searched for, so the CR LF at the announced place is
  // the test that the length was right. If it is missing, the pixel arrays keep their zeros.
  if (r.dr.block[length] != '\r' || r.dr.block[length + 1] != '\n') return QZ_ERROR_UNINTELLIGIBLE;
  // One to three odd bytes at the end of a block are ignored. As length is at most kBlockMax, n
  // stays within kPixels.
  const int n = length / 4;
  for (int j = 0; j < n; j++) {
    w.amp_ss[j] = qz::get_be<uint16_t>(r.dr.block + 4 * j);
    w.ltrack_ss[j] = qz::get_be<int16_t>(r.dr.block + 4 * j + 2);
  }
  return QZ_ERROR_NONE;
}

// Reads one record, or a DR with the SS that follows it. Once a DR is in the work area the call
// ends with success at the SS record, at any other label line or at the end of the file.
int rd_data(Reading &r, int *error) {
  qz_io_descriptor &d = r.d;
  Driver &dr = r.dr;
  WorkArea &w = dr.w;
  zero(w);
  d.file_record_pos = d.file_bytes_read;
  bool dr_waiting = false;
  for (;;) {
    *error = QZ_ERROR_NONE;
    // The line and its type are still in dr.saved and dr.saved_type from the previous call; only
    // the flag has to be cleared.
    if (d.save_int[kSaveLabelWaiting] != 0) {
      d.save_int[kSaveLabelWaiting] = 0;
    } else if (r.read_line(dr.saved)) {
      dr.saved_type = label_type(dr.saved);
    } else {
      // The last ping of a file may have no sidescan; it is returned as it is, and the next call
      // reports the end of the file.
      if (dr_waiting) return QZ_SUCCESS;
      *error = QZ_ERROR_READ_EOF;
      return QZ_FAILURE;
    }
    const int type = dr.saved_type;
    // Something other than sidescan follows, so the ping is complete without it. The line stays in
    // dr.saved for the next call, and that includes a line which is no label.
    if (dr_waiting && type != kSs) {
      d.save_int[kSaveLabelWaiting] = 1;
      return QZ_SUCCESS;
    }
    switch (type) {
      case kPr:
        *error = rd_pr(r, w);
        if (*error == QZ_ERROR_NONE) {
          w.kind = QZ_DATA_VELOCITY_PROFILE;
          return QZ_SUCCESS;
        }
        // An unusable record ends the call with a failure. A record cut off by the end of the file
        // goes round the loop instead, where the next line read finds no more data and reports it.
        if (*error == QZ_ERROR_UNINTELLIGIBLE) return QZ_FAILURE;
        break;
      case kTr:
        *error = rd_tr(r, w);
        if (*error == QZ_ERROR_NONE) {
          w.kind = QZ_DATA_COMMENT;
          return QZ_SUCCESS;
        }
        break;
      case kDr:
        *error = rd_dr(r, w);
        if (*error == QZ_ERROR_NONE) {
          w.kind = QZ_DATA_DATA;
          dr_waiting = true;
        } else if (*error == QZ_ERROR_UNINTELLIGIBLE) {
          return QZ_FAILURE;
        }
        break;
      case kSs:
        *error = rd_ss(r, w);
        if (*error == QZ_ERROR_NONE) {
          // Sidescan without a DR before it belongs to no ping. It has been read in full, so the
          // next call starts at the following label, but the record is refused.
          if (dr_waiting) return QZ_SUCCESS;
          *error = QZ_ERROR_UNINTELLIGIBLE;
          w.kind = 0;
          return QZ_FAILURE;
        }
        if (*error == QZ_ERROR_UNINTELLIGIBLE) {
          // Damaged sidescan does not cost the beams: the error is cleared and the ping is
          // returned. Without a DR there is nothing worth returning, so the call fails.
          if (dr_waiting) {
            *error = QZ_ERROR_NONE;
            return QZ_SUCCESS;
          }
          w.kind = 0;
          return QZ_FAILURE;
        }
        break;
      default:  // a line that is no label
        // The line is kept with its line end in the work area and marked as a raw line, although
        // the call fails. As to_store runs only after success, the store does not receive it.
        std::memcpy(w.text, dr.saved, std::strlen(dr.saved) + 1);
        w.kind = QZ_DATA_RAW_LINE;
        *error = QZ_ERROR_UNINTELLIGIBLE;
        return QZ_FAILURE;
    }
  }
}

void to_store(const WorkArea &w, qzsys_sb2100 &s) {
  s.kind = w.kind;
  if (w.kind == QZ_DATA_COMMENT) {
    const size_t len = strnlen(w.text, kLineSize - 1);
    std::memcpy(s.comment, w.text, len);
    s.comment[len] = '\0';
    return;
  }
  // For other kinds only the kind is passed on, and the rest of the store is left alone.
  if (w.kind != QZ_DATA_VELOCITY_PROFILE && w.kind != QZ_DATA_DATA) return;
  s.year = static_cast<int16_t>(w.year);
  s.jday = static_cast<int16_t>(w.jday);
  s.hour = static_cast<int16_t>(w.hour);
  s.minute = static_cast<int16_t>(w.minute);
  // 12345 gives 12 s and leaves 345 ms; from_store joins them again as 1000 x 12 + 345.
  const int sec = static_cast<int>(w.msec * 0.001);
  s.sec = static_cast<int16_t>(sec);
  s.msec = static_cast<int16_t>(w.msec - 1000 * sec);
  if (w.kind == QZ_DATA_VELOCITY_PROFILE) {
    s.roll_bias_port = static_cast<float>(w.roll_bias_port * 0.01);
    s.roll_bias_strbrd = static_cast<float>(w.roll_bias_strbrd * 0.01);
    s.pitch_bias = static_cast<float>(w.pitch_bias * 0.01);
    s.ship_draft = static_cast<float>(w.ship_draft * 0.01);
    s.offset_x = s.offset_y = s.offset_z = 0.0f;
    s.num_svp = w.num_svp;
    // Copies the whole array and not just num_svp entries, so that old entries in the caller's
    // store are replaced by zeros.
    for (int k = 0; k < kSvp; k++) {
      s.svp[k].depth = static_cast<float>(w.svp_depth[k] * 0.01);
      s.svp[k].velocity = static_cast<float>(w.svp_velocity[k] * 0.01);
    }
    return;
  }
  const bool high = w.frequency[0] == 'H';
  const FreqSet &f = high ? w.f36 : w.f12;
  // One factor scales depth, across-track and along-track values of the beams and the along-track
  // values of the pixels.
  const double factor = range_factor(w.range_scale);
  s.longitude = w.longitude;
  s.latitude = w.latitude;
  s.speed = static_cast<float>(w.speed * 0.01);
  s.heave = static_cast<float>(w.heave * 0.001);
  s.ssv = static_cast<float>(w.surface_sound_velocity * 0.01);
  s.range_scale = w.range_scale;
  s.ssv_source = w.ssv_source;
  s.depth_gate_mode = w.depth_gate_mode;
  s.num_algorithms = w.num_algorithms;
  std::memcpy(s.algorithm_order, w.algorithm_order, 4);
  s.spare_ss = w.spare_ss;
  s.pixel_algorithm = w.pixel_algorithm;
  s.pixel_size_scale = w.pixel_size_scale;
  s.spare_dr[0] = w.spare[0];
  s.spare_dr[1] = w.spare[1];
  s.svp_correction = w.svp_corr_beams;
  s.nbeams = w.num_beams;
  // Taken from the length of the block that was read and not from the pixel count in the SS
  // header, so it matches the pixels in the arrays. It is 0 for a ping without sidescan.
  s.npixels = w.ss_data_length / 4;
  s.ss_data_length = w.ss_data_length;
  s.frequency = w.frequency[0];
  s.ping_gain = static_cast<int8_t>(f.gain);
  s.ping_pulse_width = static_cast<int8_t>(f.pulse_width);
  s.trans_atten = static_cast<int8_t>(f.attenuation);
  s.pitch = static_cast<float>(f.pitch * 0.001);
  s.roll = static_cast<float>(f.roll * 0.001);
  s.heading = static_cast<float>(f.heading * 0.001);
  s.pixel_size = static_cast<float>(high ? w.pixel_size_36 : w.pixel_size_12);
  // All kBeams entries are copied: those beyond nbeams receive the zeros and default letters set
  // by zero(), not leftovers of a larger ping.
  for (int i = 0; i < kBeams; i++) {
    qzsys_sb2100_beam &b = s.beams[i];
    b.depth = static_cast<float>(w.depth[i] * factor);
    b.xtrack = static_cast<float>(w.xtrack[i] * factor);
    b.ltrack = static_cast<float>(w.ltrack[i] * factor);
    b.tt = static_cast<float>(w.tt[i] * 0.001);
    b.angle = static_cast<float>(w.angle[i] * 0.001);
    b.angfor = static_cast<float>(w.angfor[i] * 0.01);
    b.amp = static_cast<int16_t>(w.amp[i]);
    b.sig2noise = static_cast<int16_t>(w.sig2noise[i]);
    b.echo = static_cast<int16_t>(w.echo[i]);
    b.quality = w.quality[i];
    b.src = w.src[i];
  }
  for (int j = 0; j < kPixels; j++) {
    s.pixels[j].amplitude = static_cast<float>(w.amp_ss[j]);
    s.pixels[j].alongtrack = static_cast<float>(w.ltrack_ss[j] * factor);
  }
}

// ---------------------------------------------------------------- writing

// Truncation toward zero of a store value into an int; NaN gives 0 and
// values beyond an int give its limits (which no column can hold).
int to_int(double v) {
  return qz::trunc_to<int>(v);
}

// A store value in the file's units, to the nearest unit: truncating a
// single-precision product that falls just below a whole number would take a
// unit off every copy of the file.
int to_units(double v) {
  return to_int(std::round(v));
}

void from_store(const qzsys_sb2100 &s, WorkArea &w) {
  w.kind = s.kind;
  if (s.kind == QZ_DATA_COMMENT) {
    const size_t len = strnlen(s.comment, kLineSize - 1);
    std::memcpy(w.text, s.comment, len);
    w.text[len] = '\0';
    return;
  }
  if (s.kind != QZ_DATA_VELOCITY_PROFILE && s.kind != QZ_DATA_DATA) return;
  w.year = s.year;
  w.jday = s.jday;
  w.hour = s.hour;
  w.minute = s.minute;
  w.msec = 1000 * s.sec + s.msec;
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    w.roll_bias_port = to_units(s.roll_bias_port * 100.0f);
    w.roll_bias_strbrd = to_units(s.roll_bias_strbrd * 100.0f);
    w.pitch_bias = to_units(s.pitch_bias * 100.0f);
    w.ship_draft = to_units(s.ship_draft * 100.0f);
    // The count drives the loop in wr_pr, so it is limited to the size of the arrays here. The
    // beam and pixel counts get the same treatment below.
    w.num_svp = std::clamp<int32_t>(s.num_svp, 0, kSvp);
    for (int k = 0; k < kSvp; k++) {
      w.svp_depth[k] = to_units(s.svp[k].depth * 100.0f);
      w.svp_velocity[k] = to_units(s.svp[k].velocity * 100.0f);
    }
    return;
  }
  w.longitude = s.longitude;
  w.latitude = s.latitude;
  w.speed = to_units(s.speed * 100.0f);
  w.heave = to_units(s.heave * 1000.0f);
  w.surface_sound_velocity = to_units(s.ssv * 100.0f);
  w.range_scale = s.range_scale;
  w.ssv_source = s.ssv_source;
  w.depth_gate_mode = s.depth_gate_mode;
  w.num_algorithms = s.num_algorithms;
  std::memcpy(w.algorithm_order, s.algorithm_order, 4);
  w.spare[0] = s.spare_dr[0];
  w.spare[1] = s.spare_dr[1];
  w.svp_corr_beams = s.svp_correction;
  w.num_beams = std::clamp<int32_t>(s.nbeams, 0, kBeams);
  const int npixels = std::clamp<int32_t>(s.npixels, 0, kPixels);
  w.pixel_algorithm = s.pixel_algorithm;
  w.spare_ss = s.spare_ss;
  // Provisional: wr_ss computes the length again from the number of pixels it writes.
  w.ss_data_length = s.ss_data_length;
  w.pixel_size_scale = 'D';
  w.frequency[0] = w.frequency[1] = s.frequency;
  // The file has two letters for the frequency and the store has one, which is doubled, 'H'
  // becoming "HH". The exception is '2', which becomes "20".
  if (s.frequency == '2') w.frequency[1] = '0';
  const FreqSet set{s.ping_gain,
                    s.ping_pulse_width,
                    s.trans_atten,
                    to_units(s.pitch * 1000.0f),
                    to_units(s.roll * 1000.0f),
                    to_units(s.heading * 1000.0f)};
  const bool high = s.frequency == 'H';
  // The set that is not in use is cleared, so the work area does not keep settings of an earlier
  // ping in it.
  w.f36 = high ? set : FreqSet{};
  w.f12 = high ? FreqSet{} : set;
  w.num_pixels_36 = high ? npixels : 0;
  w.num_pixels_12 = high ? 0 : npixels;
  w.pixel_size_36 = high ? s.pixel_size : 0.0;
  w.pixel_size_12 = high ? 0.0 : s.pixel_size;

  double factor = 1.0;
  // A letter that names a unit is respected, which keeps a copied file in its original unit. Any
  // other letter, such as the blank left by the binary reader, means that the unit has to be
  // chosen.
  if (s.range_scale == 'S' || s.range_scale == 'I' || s.range_scale == 'D') {
    factor = range_factor(s.range_scale);
  } else {
    // The finest unit whose columns hold the good beams.
    double depth = 0.0, xtrack = 0.0, ltrack = 0.0;
    for (const qzsys_sb2100_beam &b : s.beams) {
      // Only beams of quality ' ' with a depth count, so that one wild rejected beam does not
      // force a coarse unit on the whole ping.
      if (b.depth == 0.0f || b.quality != ' ') continue;
      depth = std::max(depth, std::fabs(static_cast<double>(b.depth)));
      xtrack = std::max(xtrack, std::fabs(static_cast<double>(b.xtrack)));
      ltrack = std::max(ltrack, std::fabs(static_cast<double>(b.ltrack)));
    }
    const double largest = std::max({depth, xtrack, ltrack});
    // The columns hold five digits, or 99999 units. A largest value of 850 m takes 'S' and is
    // written as 85000, 1200 m takes 'I' and 12000 m takes 'D', both written as 12000.
    w.range_scale = largest > 9999.9 ? 'D' : largest > 999.9 ? 'I' : 'S';
    factor = range_factor(w.range_scale);
  }
  for (int i = 0; i < kBeams; i++) {
    const qzsys_sb2100_beam &b = s.beams[i];
    w.depth[i] = to_units(b.depth / factor);
    w.xtrack[i] = to_units(b.xtrack / factor);
    w.ltrack[i] = to_units(b.ltrack / factor);
    w.tt[i] = to_units(b.tt * 1000.0f);
    w.angle[i] = to_units(b.angle * 1000.0f);
    w.angfor[i] = to_units(b.angfor * 100.0f);
    w.amp[i] = b.amp;
    w.sig2noise[i] = b.sig2noise;
    w.echo[i] = b.echo;
    w.quality[i] = b.quality;
    w.src[i] = b.src;
  }
  for (int j = 0; j < kPixels; j++) {
    // Amplitudes are truncated, while the along-track values are rounded to the nearest unit.
    w.amp_ss[j] = to_int(s.pixels[j].amplitude);
    w.ltrack_ss[j] = to_units(s.pixels[j].alongtrack / factor);
  }
}

// A record built in memory, column by column, and written in one piece only
// when every value fitted its column: a wider value would shift the columns
// after it and the file would no longer read back.
struct Record {
  char *buf;
  size_t size;
  // Characters so far, never more than size, because text() refuses a piece that would not fit.
  size_t n = 0;
  const char *too_wide = nullptr;  // the first field that did not fit
  long long too_wide_value = 0;

  void text(const char *s, size_t len) {
    if (n + len > size) {
      // An overflow of the buffer uses the same mark as a value too wide, so wr_data refuses the
      // record in either case. An earlier mark is kept.
      too_wide = too_wide != nullptr ? too_wide : "record";
      return;
    }
    std::memcpy(buf + n, s, len);
    n += len;
  }
  void text(const char *s) { text(s, std::strlen(s)); }
  void ch(char c) { text(&c, 1); }
  // One integer column; `fmt` is the column's printf form.
  void num(const char *field, int width, qz::text::Spec fmt, long long v) {
    char tmp[qz::text::kMaxField];
    const size_t len =
        qz::text::put(tmp, fmt.conversion, static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)));
    // The formats pad to the column's width, so a wrong length means a value that is too large or
    // has the wrong sign: in "%5.5d" both 100000 and -5 take six characters. Only the first such
    // field is kept for the message; building goes on, but the record will not be written.
    if (len != static_cast<size_t>(width) && too_wide == nullptr) {
      too_wide = field;
      too_wide_value = v;
    }
    text(tmp, len);
  }
};

void wr_label(Record &out, int type) {
  out.text(kLabelNames[type], 8);
  out.text("\r\n", 2);
}

void wr_time(Record &out, const WorkArea &w) {
  out.num("year", 4, "%4.4d", w.year);
  out.num("julian_day", 3, "%3.3d", w.jday);
  out.num("hour", 2, "%2.2d", w.hour);
  out.num("minute", 2, "%2.2d", w.minute);
  out.num("msec", 5, "%5.5d", w.msec);
}

// Writes the current layout, whose header of 37 columns and CR LF is just long enough for rd_pr to
// recognise. It has one roll bias: the port value is written, and rd_pr gives it to both sides.
void wr_pr(Record &out, const WorkArea &w) {
  wr_label(out, kPr);
  wr_time(out, w);
  out.num("roll_bias_port", 6, "%+06d", w.roll_bias_port);
  out.num("pitch_bias", 6, "%+06d", w.pitch_bias);
  out.num("num_svp", 2, "%2.2d", w.num_svp);
  out.num("ship_draft", 7, "%7.7d", w.ship_draft);
  out.text("\r\n", 2);
  for (int k = 0; k < w.num_svp; k++) {
    out.num("svp_depth", 7, "%7.7d", w.svp_depth[k]);
    out.num("svp_velocity", 6, "%6.6d", w.svp_velocity[k]);
    out.text("\r\n", 2);
  }
}

// Hemisphere letter, whole degrees and minutes x 10000 of a coordinate.
void wr_coordinate(Record &out, const char *field, double v, char positive, char negative, int width,
                   qz::text::Spec fmt) {
  // The sign goes into the letter, so the digits come from the absolute value: -41.5 with N and S
  // gives S, 41 and 300000.
  out.ch(v >= 0.0 ? positive : negative);
  const double a = std::fabs(v);
  const int degrees = to_int(a);
  out.num(field, width, fmt, degrees);
  // Adding 0.5 rounds to the nearest unit. Just below a whole degree this can give 600000, or 60
  // minutes, which still fits six columns and reads back as the next full degree.
  out.num(field, 6, "%6.6d", to_int((a - degrees) * 600000.0 + 0.5));
}

void wr_position(Record &out, WorkArea &w) {
  wr_time(out, w);
  wr_coordinate(out, "latitude", w.latitude, 'N', 'S', 2, "%2.2d");
  double lon = w.longitude;
  // One turn is added or taken off, so 190 is written as W 170. The work area keeps its own value.
  if (lon < -180.0) lon += 360.0;
  if (lon > 180.0) lon -= 360.0;
  wr_coordinate(out, "longitude", lon, 'E', 'W', 3, "%3.3d");
  // The column holds a sign and six digits. A speed outside it is replaced by 0, so it does not
  // make wr_data refuse the whole record as other wide values do.
  if (w.speed > 999999 || w.speed < -999999) w.speed = 0;
  out.num("speed", 7, "%+07d", w.speed);
}

// Must keep the order and widths of rd_freqset, 24 columns in all. The angles carry a sign except
// the heading, whose column has none, so a negative heading is refused.
void wr_freqset(Record &out, const FreqSet &f) {
  out.num("ping_gain", 2, "%2.2d", f.gain);
  out.num("ping_pulse_width", 2, "%2.2d", f.pulse_width);
  out.num("transmitter_attenuation", 2, "%02d", f.attenuation);
  out.num("pitch", 6, "%+06d", f.pitch);
  out.num("roll", 6, "%+06d", f.roll);
  out.num("heading", 6, "%6.6d", f.heading);
}

// The order of the calls is the layout: columns have no names in the file, so each call must stand
// in the place where rd_dr looks for it.
void wr_dr(Record &out, WorkArea &w) {
  wr_label(out, kDr);
  wr_position(out, w);
  out.num("num_beams", 4, "%4.4d", w.num_beams);
  out.ch(w.svp_corr_beams);
  out.ch(w.frequency[0]);
  out.ch(w.frequency[1]);
  out.num("heave", 6, "%+06d", w.heave);
  out.ch(w.spare[0]);
  out.ch(w.spare[1]);
  out.ch(w.range_scale);
  out.num("surface_sound_velocity", 6, "%6.6d", w.surface_sound_velocity);
  out.ch(w.ssv_source);
  out.ch(w.depth_gate_mode);
  wr_freqset(out, w.frequency[0] == 'H' ? w.f36 : w.f12);
  out.num("num_algorithms", 1, "%1d", w.num_algorithms);
  out.text(w.algorithm_order, 4);
  out.text("\r\n", 2);
  for (int i = 0; i < w.num_beams; i++) {
    // A beam of quality '0' is written as blanks, whatever its other values. They are not put
    // through the column checks, so a missing beam with odd numbers cannot stop the record.
    if (w.quality[i] == '0') {
      out.text(kNullBeamLine, sizeof(kNullBeamLine) - 1);
      continue;
    }
    out.ch(w.src[i]);
    out.num("tt", 5, "%5.5d", w.tt[i]);
    out.num("angle", 6, "%+06d", w.angle[i]);
    out.num("angfor", 5, "%+05d", w.angfor[i]);
    out.num("depth", 5, "%5.5d", w.depth[i]);
    out.num("xtrack", 6, "%+06d", w.xtrack[i]);
    out.num("ltrack", 6, "%+06d", w.ltrack[i]);
    out.num("amp", 3, "%3.3d", w.amp[i]);
    out.num("sig2noise", 2, "%2.2d", w.sig2noise[i]);
    out.num("echo", 3, "%3.3d", w.echo[i]);
    out.ch(w.quality[i]);
    out.text("\r\n", 2);
  }
}

void wr_pixel_size(Record &out, double size) {
  char tmp[64];
  int len = 0;
  // The column has four characters, so the decimals depend on the size: 12.5 gives "12.5", 4.25
  // gives "4.25" and 0.512 gives ".512". The limits lie just below 10 and 1 because rounding could
  // otherwise add a digit: 9.996 with two decimals would become "10.00", and 0.9996 in thousandths
  // ".1000".
  if (size > 9.99)
    len = std::snprintf(tmp, sizeof(tmp), "%4.1f", size);
  else if (size > 0.999)
    len = std::snprintf(tmp, sizeof(tmp), "%4.2f", size);
  else
    len = std::snprintf(tmp, sizeof(tmp), ".%03d", to_units(size * 1000.0));
  if (len != 4 && out.too_wide == nullptr) {
    out.too_wide = "pixel_size";
    out.too_wide_value = to_int(size);
  }
  out.text(tmp, static_cast<size_t>(std::max(len, 0)));
}

void wr_ss(Record &out, WorkArea &w, unsigned char *block) {
  wr_label(out, kSs);
  wr_position(out, w);
  const bool high = w.frequency[0] == 'H';
  // Takes the count from the set that from_store or rd_ss filled for this frequency, limited to
  // the arrays. Block length, pixel column and loop below all use this one number, so they cannot
  // disagree.
  const int npixels = std::clamp(high ? w.num_pixels_36 : w.num_pixels_12, 0, kPixels);
  w.ss_data_length = 4 * npixels;
  out.num("ss_data_length", 4, "%4.4d", w.ss_data_length);
  out.ch(w.svp_corr_beams);
  out.ch(w.frequency[0]);
  out.ch(w.frequency[1]);
  out.num("heave", 6, "%+06d", w.heave);
  out.ch(w.range_scale);
  out.ch(w.spare_ss);
  out.ch(w.pixel_size_scale);
  out.ch(w.pixel_algorithm);
  out.num("surface_sound_velocity", 6, "%6.6d", w.surface_sound_velocity);
  out.ch(w.ssv_source);
  out.ch(w.depth_gate_mode);
  out.num("num_pixels", 4, "%4.4d", npixels);
  wr_pixel_size(out, high ? w.pixel_size_36 : w.pixel_size_12);
  wr_freqset(out, high ? w.f36 : w.f12);
  out.text("\r\n", 2);
  for (int j = 0; j < npixels; j++) {
    qz::put_be<uint16_t>(block + 4 * j, static_cast<uint16_t>(w.amp_ss[j]));
    qz::put_be<int16_t>(block + 4 * j + 2, static_cast<int16_t>(w.ltrack_ss[j]));
  }
  // The length is passed along because the pixel bytes may contain zeros, at which the string form
  // of text() would stop.
  out.text(reinterpret_cast<const char *>(block), static_cast<size_t>(w.ss_data_length));
  out.text("\r\n", 2);
}

// Builds the record in dr.out and writes it with one call. A ping's DR and SS parts share that
// buffer, so a value too wide in either keeps both out of the file.
int wr_data(int verbose, qz_io_descriptor &d, Driver &dr, int *error) {
  WorkArea &w = dr.w;
  Record out{dr.out, sizeof(dr.out)};
  switch (w.kind) {
    case QZ_DATA_DATA:
      wr_dr(out, w);
      wr_ss(out, w, dr.block);
      break;
    case QZ_DATA_COMMENT:
      wr_label(out, kTr);
      out.text(w.text);
      out.text("\r\n", 2);
      break;
    case QZ_DATA_VELOCITY_PROFILE:
      wr_pr(out, w);
      break;
    case QZ_DATA_RAW_LINE:
      out.text(w.text);
      out.ch('\n');
      break;
    default:
      *error = QZ_ERROR_BAD_WRITE_KIND;
      return QZ_FAILURE;
  }
  // Nothing has been written up to here, so the file still ends with the previous record. The
  // message names the first field that did not fit.
  if (out.too_wide != nullptr) {
    std::fprintf(stderr,
                 "\nQZ-Suite: SB2100 record not written: the value %lld of field <%s> does not fit its column\n",
                 out.too_wide_value, out.too_wide);
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  // A stream may take the bytes and only mark the failure.
  if (std::fwrite(out.buf, 1, out.n, d.qzfp) != out.n || std::ferror(d.qzfp) != 0) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  if (verbose >= 5) std::fprintf(stderr, "\ndbg5  Record of kind %d written: %zu bytes\n", w.kind, out.n);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Valid only after qzr_alm_sb2100rw has succeeded, since the work area is used without a check.
Driver &driver(qz_io_descriptor &d) {
  return *static_cast<Driver *>(d.work_area);
}

}  // namespace

extern "C" {

int qzr_alm_sb2100rw(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_sb2100rw";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Driver));
  d.record_size = 0;
  int status = QZ_MALLOCD(verbose, sizeof(Driver), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    Driver &dr = driver(d);
    // The block, output and input buffers are not cleared: each is filled before it is used, and
    // equal input positions mark the input as empty. saved must be a valid string, and saved_type
    // stays kNone until a line is read.
    zero(dr.w);
    dr.line[0] = dr.saved[0] = '\0';
    dr.saved_type = kNone;
    dr.input_pos = dr.input_end = 0;
    // The store is allocated only when the work area was.
    status = qzsys_sb2100_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_sb2100rw(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_sb2100rw";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  // The result of this call goes to a local variable, so the caller's error tells about the
  // release of the store, which follows in any case.
  QZ_FREED(verbose, &d.work_area, &e);
  const int status = qzsys_sb2100_deall(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_sb2100rw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_sb2100rw";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  Driver &dr = driver(d);
  Reading r{verbose, d, dr};
  const int status = rd_data(r, error);
  d.new_error = *error;
  // Comes from the work area, as it is also set for a raw line, where the call fails and the store
  // is not filled.
  d.new_kind = dr.w.kind;
  // The store changes only after a successful read. Without a store the record stays in the work
  // area, from which qzr_wt_sb2100rw can write it on the same descriptor.
  if (status == QZ_SUCCESS && store_ptr != nullptr) to_store(dr.w, *static_cast<qzsys_sb2100 *>(store_ptr));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_sb2100rw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_sb2100rw";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  Driver &dr = driver(d);
  // Without a store the work area is written as it is, as a read or an earlier write left it.
  if (store_ptr != nullptr) from_store(*static_cast<const qzsys_sb2100 *>(store_ptr), dr.w);
  // Has to come before wr_data, which makes the first write to the stream; the flag in save_int
  // records that this is settled for the open file.
  qz::size_write_stream(verbose, &d, d.save_int[kSaveStreamSized]);
  const int status = wr_data(verbose, d, dr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
