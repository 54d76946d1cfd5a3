// Driver of the SeaBeam 2100 binary formats 42 and 43 (43 carries no
// sidescan pixels). Big-endian records found by their "SB21BI" label:
//
//   file header   "SB21BIFH", text length as "%6d", ASCII text (no trailer)
//   other records
//     0   8   label "SB21BI" + two-character id (TR, PR, DH, BR, SR)
//     8   2   int16 length: body + 6
//     10  n   body
//     10+n 4  checksum: sum of the body bytes taken as signed 8-bit values
//     14+n 2  CR LF
//
//   TR  comment text and its NUL (length at most 1950)
//   PR  284 bytes: time (6 x int16), roll/pitch biases, draft, offsets
//       (7 floats), num_svp (int32), 30 depth/velocity float pairs at 44
//   DH  80 bytes (layout in dh_layout)
//   BR  nbeams x 32 bytes (beam_layout)
//   SR  npixels x 4 bytes: amplitude (int16), along-track (int16, 0.1 m)
//
// A ping is DH, BR, SR. The label read ahead while assembling one waits in
// the descriptor's save_label (flag in save_int[0]); save_int[1] says the
// file header has been written.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/seabeam/qzr_sb2100.h"
#include "sonarcore/formats/seabeam/qzsys_sb2100.h"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_thread_scratch.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace {

// Converts between a stream of labelled binary records and the qzsys_sb2100 store. On reading,
// rd_data takes labels from next_label, passes each body to the reader for its id and gathers a
// ping from up to three records before returning. On writing, the wr_ functions lay out a body in
// scratch memory and Writing::record adds the label, length, checksum and line end around it.
// State that must survive between calls sits in the descriptor; the scratch memory holds nothing
// from one call to the next.
constexpr int kLabelSize = 10;
// Checksum (4) plus CR LF (2). The stored length counts these bytes but not the ten of label and
// length, so a body is the stored length minus 6: 290 - 6 = 284 for a profile.
constexpr int kTrailerSize = 6;
constexpr int kProfileLength = 290;
constexpr int kProfileBody = kProfileLength - kTrailerSize;
constexpr int kHeaderLength = 86;
constexpr int kHeaderBody = kHeaderLength - kTrailerSize;
constexpr int kBeamSize = 32;
constexpr int kPixelSize = 4;
// Limit on the stored length, trailer included. wr_comment cuts its text so that what it writes
// stays within the same limit.
constexpr int kCommentLengthMax = 1950;
// The file header's text is read and discarded; a length above this makes rd_file_header reject it
// without reading the text.
constexpr int kFileHeaderMax = 100000;
constexpr int kBodyMax = QZSYS_SB2100_PIXELS * kPixelSize;  // the largest body
// Record bodies share one buffer sized for the largest sidescan body. Raising the beam count or
// the comment limit past that size must fail here and not overrun the buffer at run time.
static_assert(QZSYS_SB2100_BEAMS * kBeamSize < kBodyMax && kCommentLengthMax < kBodyMax);

constexpr int kSaveLabelWaiting = 0;
constexpr int kSaveHeaderWritten = 1;

// wr_file_header takes the length from sizeof this array less its NUL, so a change to the text
// needs no matching change to a number.
constexpr char kFileHeaderText[] =
    "SeaBeam 2100 binary data: big-endian records, each labelled \"SB21BI\" with a two-character id,\r\n"
    "a 16-bit length, the body, a 32-bit checksum and CR LF.\r\n";

// None serves twice: as the id of a label missing from kLabels, and in rd_data as the state in
// which no ping is under way.
enum class Id { None, FileHeader, Comment, Profile, DataHeader, Beams, Sidescan };

struct LabelName {
  const char *name;
  Id id;
};
constexpr LabelName kLabels[] = {{"SB21BIFH", Id::FileHeader}, {"SB21BITR", Id::Comment},
                                 {"SB21BIPR", Id::Profile},    {"SB21BIDH", Id::DataHeader},
                                 {"SB21BIBR", Id::Beams},      {"SB21BISR", Id::Sidescan}};

// Writing::record copies eight characters from the result, so it must be called only with an id
// listed in kLabels; the empty string for None is shorter than that.
const char *label_of(Id id) {
  for (const LabelName &l : kLabels)
    if (l.id == id) return l.name;
  return "";
}

// Compares exactly eight bytes, because the label comes straight from the file with the length
// behind it and no NUL.
Id id_of(const unsigned char *label) {
  for (const LabelName &l : kLabels)
    if (std::memcmp(label, l.name, 8) == 0) return l.id;
  return Id::None;
}

qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

// One layout per record body, walked by a decoder or an encoder, so reading
// and writing cannot disagree.
struct Decode {
  // Start of the body, to which the offsets are relative. The method names and argument order must
  // stay the same as in Encode, since the layout templates call either one; here v is the output.
  const unsigned char *b;
  void i16(int off, int16_t &v) const { v = qz::get_be<int16_t>(b + off); }
  void i32(int off, int32_t &v) const { v = qz::get_be<int32_t>(b + off); }
  void f32(int off, float &v) const { v = qz::get_be<float>(b + off); }
  void f64(int off, double &v) const { v = qz::get_be<double>(b + off); }
  void ch(int off, char &v) const { v = static_cast<char>(b[off]); }
  void i8(int off, int8_t &v) const { v = static_cast<int8_t>(b[off]); }
};

struct Encode {
  // Takes its values by copy, so the same layout templates also accept a const store when writing.
  unsigned char *b;
  void i16(int off, int16_t v) const { qz::put_be<int16_t>(b + off, v); }
  void i32(int off, int32_t v) const { qz::put_be<int32_t>(b + off, v); }
  void f32(int off, float v) const { qz::put_be<float>(b + off, v); }
  void f64(int off, double v) const { qz::put_be<double>(b + off, v); }
  void ch(int off, char v) const { b[off] = static_cast<unsigned char>(v); }
  void i8(int off, int8_t v) const { b[off] = static_cast<unsigned char>(v); }
};

// Fills the first 12 bytes of both the PR and the DH body, which is why the fields after it start
// at offset 12 in either layout.
template <class IO, class S>
void time_layout(const IO &io, S &s) {
  io.i16(0, s.year);
  io.i16(2, s.jday);
  io.i16(4, s.hour);
  io.i16(6, s.minute);
  io.i16(8, s.sec);
  io.i16(10, s.msec);
}

// Profile entries are not in this layout: their count is checked first.
template <class IO, class S>
void profile_layout(const IO &io, S &s) {
  time_layout(io, s);
  io.f32(12, s.roll_bias_port);
  io.f32(16, s.roll_bias_strbrd);
  io.f32(20, s.pitch_bias);
  io.f32(24, s.ship_draft);
  io.f32(28, s.offset_x);
  io.f32(32, s.offset_y);
  io.f32(36, s.offset_z);
  // The count passes through unchecked here. rd_profile tests it afterwards, and wr_profile writes
  // the clamped count over the same offset 40.
  io.i32(40, s.num_svp);
}

// The fields cover all 80 bytes without a gap, the last int16 at 78 ending at kHeaderBody. Keep it
// so: wr_ping does not clear the buffer first, and a gap would send old scratch bytes to the file.
template <class IO, class S>
void dh_layout(const IO &io, S &s) {
  time_layout(io, s);
  io.i16(12, s.spare1);
  io.i16(14, s.spare2);
  io.f64(16, s.longitude);
  io.f64(24, s.latitude);
  io.f32(32, s.heading);
  io.f32(36, s.speed);
  io.f32(40, s.roll);
  io.f32(44, s.pitch);
  io.f32(48, s.heave);
  io.f32(52, s.ssv);
  io.ch(56, s.frequency);
  io.ch(57, s.depth_gate_mode);
  io.i8(58, s.ping_gain);
  io.i8(59, s.ping_pulse_width);
  io.i8(60, s.trans_atten);
  io.ch(61, s.ssv_source);
  io.ch(62, s.svp_correction);
  io.ch(63, s.pixel_algorithm);
  io.f32(64, s.pixel_size);
  // Both counts pass through unchecked. rd_data_header rejects them when out of range, and wr_ping
  // writes clamped values over offsets 68 and 72.
  io.i32(68, s.nbeams);
  io.i32(72, s.npixels);
  io.i16(76, s.spare3);
  io.i16(78, s.spare4);
}

// Covers the 32 bytes of kBeamSize without a gap, for the same reason as dh_layout: the writer
// packs beams into a buffer it has not cleared.
template <class IO, class B>
void beam_layout(const IO &io, B &b) {
  io.f32(0, b.depth);
  io.f32(4, b.xtrack);
  io.f32(8, b.ltrack);
  io.f32(12, b.tt);
  io.f32(16, b.angle);
  io.f32(20, b.angfor);
  io.i16(24, b.amp);
  io.i16(26, b.sig2noise);
  io.i16(28, b.echo);
  io.ch(30, b.quality);
  io.ch(31, b.src);
}

// Each byte counts as -128 to 127, and the sum is kept unsigned so that wrapping is defined. The
// bytes 01 FF 80 give 1 - 1 - 128 = -128, stored as FFFFFF80.
int32_t checksum(const unsigned char *b, int n) {
  uint32_t sum = 0;
  for (int i = 0; i < n; i++) sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b[i])));
  return static_cast<int32_t>(sum);
}

// Gives a store the values of an empty record, so that nothing from the previous ping shows
// through when a ping ends early. It leaves the comment text alone, and also the fields that
// qzr_rt_sb2100bi fills with constants.
void reset(qzsys_sb2100 &s) {
  s.kind = 0;
  s.roll_bias_port = s.roll_bias_strbrd = s.pitch_bias = s.ship_draft = 0.0f;
  s.offset_x = s.offset_y = s.offset_z = 0.0f;
  s.num_svp = 0;
  std::memset(s.svp, 0, sizeof(s.svp));
  s.year = s.jday = s.hour = s.minute = s.sec = s.msec = s.spare1 = s.spare2 = 0;
  s.longitude = s.latitude = 0.0;
  s.heading = s.speed = s.roll = s.pitch = s.heave = s.ssv = 0.0f;
  s.frequency = 'L';
  s.depth_gate_mode = 'A';
  s.ping_gain = s.ping_pulse_width = s.trans_atten = 0;
  s.ssv_source = 'M';
  s.svp_correction = 'T';
  s.pixel_algorithm = 'L';
  s.pixel_size = 0.0f;
  s.nbeams = s.npixels = 0;
  s.spare3 = s.spare4 = s.spare5 = s.spare6 = 0;
  for (qzsys_sb2100_beam &b : s.beams) {
    b = qzsys_sb2100_beam{};
    b.quality = '0';
    b.src = 'W';
  }
  std::memset(s.pixels, 0, sizeof(s.pixels));
}

// ---------------------------------------------------------------- reading

struct Reading {
  int verbose;
  qz_io_descriptor &d;
  unsigned char *body;  // scratch of kBodyMax + kTrailerSize bytes

  bool read(void *to, size_t n) {
    const size_t got = std::fread(to, 1, n, d.qzfp);
    // Counted before the result is judged, so that file_bytes_read also covers the bytes of a
    // short read.
    qz::count_on(d.file_bytes_read, static_cast<long long>(got));
    return got == n;
  }

  // Body and trailer; false (end of data) when either is short.
  bool read_body(int n) { return read(body, static_cast<size_t>(n) + kTrailerSize); }

  // Compares the checksum stored just after the body with the calculated one, for the debug output
  // alone: below verbose 2 nothing is compared, and a mismatch does not reject the record.
  void check(const char *name, int n, int32_t calculated) const {
    if (verbose < 2) return;
    const int32_t stored = qz::get_be<int32_t>(body + n);
    std::fprintf(stderr, "\ndbg5  Checksum test done in SONARCORE function <%s>\n", name);
    std::fprintf(stderr, "dbg5       checksum read:       %d\n", stored);
    std::fprintf(stderr, "dbg5       checksum calculated: %d\n", calculated);
    std::fprintf(stderr, stored != calculated ? "dbg5       CHECKSUM ERROR!!\n" : "dbg5       checksum ok\n");
  }
};

// The next label and its length. False at the end of the input; then
// `label` holds nothing.
bool next_label(Reading &r, std::array<unsigned char, kLabelSize> &label, int *length, Id *id) {
  qz_io_descriptor &d = r.d;
  // The label was read and counted by the call that finished the previous ping, so it is taken
  // from the descriptor without touching the stream. Clearing the flag keeps it from being used
  // twice.
  if (d.save_int[kSaveLabelWaiting] != 0) {
    d.save_int[kSaveLabelWaiting] = 0;
    std::memcpy(label.data(), d.save_label, kLabelSize);
  } else {
    if (!r.read(label.data(), kLabelSize)) return false;
    // When the ten bytes do not start with SB21BI, the scan goes on with one more byte at a time
    // from the first function until the second accepts the window. This is how reading gets past
    // the unread body of a rejected record.
    const qz::FrameScanResult found = qz::frame_scan(
        label,
        [&](unsigned char &b) {
          const int c = std::getc(d.qzfp);
          if (c == EOF) return false;
          b = static_cast<unsigned char>(c);
          qz::count_on(d.file_bytes_read, 1);
          return true;
        },
        [](const auto &w) { return std::memcmp(w.data(), "SB21BI", 6) == 0; });
    if (!found.found) return false;
  }
  *id = id_of(label.data());
  // Here the length is six ASCII characters: two already sit at the end of the ten-byte label, and
  // four more have to be read.
  if (*id == Id::FileHeader) {
    char digits[7] = {};
    std::memcpy(digits, label.data() + 8, 2);
    if (!r.read(digits + 2, 4)) return false;
    // Six characters of a "%6d" number; anything else is no length.
    int n = 0;
    bool any = false, bad = false;
    for (int i = 0; i < 6; i++) {
      const char c = digits[i];
      if (c >= '0' && c <= '9') {
        n = n * 10 + (c - '0');
        // Blanks may only come before the first digit. "   150" gives 150, while "12 345",
        // "-00150" and six blanks all end as -1, which rd_file_header rejects.
        any = true;
      } else if (c != ' ' || any) {
        bad = true;
      }
    }
    *length = any && !bad ? n : -1;
  } else {
    *length = qz::get_be<int16_t>(label.data() + 8);
  }
  return true;
}

// Each reader gives QZ_ERROR_NONE, QZ_ERROR_UNINTELLIGIBLE (the record is
// dropped; reading goes on from the bytes after what was read) or
// QZ_ERROR_READ_EOF.
int rd_file_header(Reading &r, int length) {
  if (length < 0 || length > kFileHeaderMax) return QZ_ERROR_UNINTELLIGIBLE;
  // The text may be longer than the scratch buffer, so it is taken in parts of at most kBodyMax,
  // each overwriting the last.
  for (int left = length; left > 0;) {
    const int part = std::min(left, kBodyMax);
    if (!r.read(r.body, part)) return QZ_ERROR_READ_EOF;
    left -= part;
  }
  return QZ_ERROR_NONE;
}

int rd_comment(Reading &r, int length, qzsys_sb2100 &s) {
  // The smallest valid length is 7: a body of one byte, the NUL of an empty comment, and the
  // trailer.
  if (length < kTrailerSize + 1 || length > kCommentLengthMax) return QZ_ERROR_UNINTELLIGIBLE;
  const int n = length - kTrailerSize;
  if (!r.read_body(n)) return QZ_ERROR_READ_EOF;
  r.check("qzr_sb2100bi_rd_tr", n, checksum(r.body, n));
  // The text has to end inside the body. Without a NUL the copy below would have no end, so the
  // record is dropped; bytes behind the first NUL are ignored.
  const auto *text = static_cast<const unsigned char *>(std::memchr(r.body, 0, n));
  if (text == nullptr) return QZ_ERROR_UNINTELLIGIBLE;
  std::memcpy(s.comment, r.body, text - r.body + 1);
  return QZ_ERROR_NONE;
}

int rd_profile(Reading &r, int length, qzsys_sb2100 &s) {
  if (length != kProfileLength) return QZ_ERROR_UNINTELLIGIBLE;
  if (!r.read_body(kProfileBody)) return QZ_ERROR_READ_EOF;
  r.check("qzr_sb2100bi_rd_pr", kProfileBody, checksum(r.body, kProfileBody));
  const Decode in{r.body};
  profile_layout(in, s);
  // The count is set back to 0 before the error is returned, so that no later loop over the store
  // runs on a bad value.
  if (s.num_svp < 0 || s.num_svp > QZSYS_SB2100_SVP) {
    s.num_svp = 0;
    return QZ_ERROR_UNINTELLIGIBLE;
  }
  for (int k = 0; k < s.num_svp; k++) {
    // Pairs of 8 bytes start at 44: entry 2 has its depth at 60 and its velocity at 64. Entry 29
    // ends at 284, the end of the body.
    in.f32(44 + 8 * k, s.svp[k].depth);
    in.f32(48 + 8 * k, s.svp[k].velocity);
  }
  return QZ_ERROR_NONE;
}

int rd_data_header(Reading &r, int length, qzsys_sb2100 &s) {
  if (length != kHeaderLength) return QZ_ERROR_UNINTELLIGIBLE;
  if (!r.read_body(kHeaderBody)) return QZ_ERROR_READ_EOF;
  r.check("qzr_sb2100bi_rd_dh", kHeaderBody, checksum(r.body, kHeaderBody));
  dh_layout(Decode{r.body}, s);
  // Counts beyond the store's arrays would let a beam or sidescan record
  // write past them.
  if (s.nbeams < 0 || s.nbeams > QZSYS_SB2100_BEAMS || s.npixels < 0 || s.npixels > QZSYS_SB2100_PIXELS) {
    s.nbeams = s.npixels = 0;
    return QZ_ERROR_UNINTELLIGIBLE;
  }
  return QZ_ERROR_NONE;
}

int rd_beams(Reading &r, int length, qzsys_sb2100 &s) {
  // The length has to agree with the count from the DH record: 40 beams need 40 x 32 + 6 = 1286.
  // As rd_data_header has bounded that count, a matching record fits both the scratch buffer and
  // s.beams.
  if (length != s.nbeams * kBeamSize + kTrailerSize) return QZ_ERROR_UNINTELLIGIBLE;
  const int n = s.nbeams * kBeamSize;
  if (!r.read_body(n)) return QZ_ERROR_READ_EOF;
  r.check("qzr_sb2100bi_rd_br", n, checksum(r.body, n));
  for (int i = 0; i < s.nbeams; i++) beam_layout(Decode{r.body + i * kBeamSize}, s.beams[i]);
  return QZ_ERROR_NONE;
}

int rd_sidescan(Reading &r, int length, qzsys_sb2100 &s) {
  // Same rule as for beams: 1000 pixels need a length of 4006. On a mismatch the body stays unread
  // and the pixels keep the zeros from reset.
  if (length != s.npixels * kPixelSize + kTrailerSize) return QZ_ERROR_UNINTELLIGIBLE;
  const int n = s.npixels * kPixelSize;
  if (!r.read_body(n)) return QZ_ERROR_READ_EOF;
  r.check("qzr_sb2100bi_rd_sr", n, checksum(r.body, n));
  for (int j = 0; j < s.npixels; j++) {
    const unsigned char *p = r.body + j * kPixelSize;
    s.pixels[j].amplitude = qz::get_be<int16_t>(p);
    // Stored in tenths of a metre: 25 becomes 2.5.
    s.pixels[j].alongtrack = static_cast<float>(qz::get_be<int16_t>(p + 2) * 0.1f);
  }
  return QZ_ERROR_NONE;
}

// Reads until one complete record or ping is in the store. The variable expected moves from None
// to Beams after a DH and to Sidescan after a BR; the sidescan record, the end of data or any
// other label then ends the ping.
int rd_data(Reading &r, qzsys_sb2100 &s, int *error) {
  reset(s);
  Id expected = Id::None;  // a ping is under way while not None
  for (;;) {
    *error = QZ_ERROR_NONE;
    std::array<unsigned char, kLabelSize> label{};
    int length = 0;
    Id id = Id::None;
    const bool have = next_label(r, label, &length, &id);
    // The end of data and a label with an unknown id both finish a ping under way, which is
    // returned with what it has so far.
    if (!have || id == Id::None) {
      if (expected != Id::None) return QZ_SUCCESS;
      if (!have) {
        *error = QZ_ERROR_READ_EOF;
        return QZ_FAILURE;
      }
      s.kind = 0;
      return QZ_SUCCESS;
    }
    // A record, or a ping, starts at its first label.
    if (expected == Id::None)
      r.d.file_record_pos = qz::count_between(r.d.file_bytes_read, kLabelSize + (id == Id::FileHeader ? 4 : 0));
    // The offset from the stream: the count wraps past 2 GB.
    const qz::FrameWatch watch(
        "qzr_sb2100bi_rd_data", "record",
        [&] { return static_cast<long>(qz::stream_offset(r.d.qzfp, r.d.file_bytes_read, r.d.file_record_pos)); },
        [&] { return *error == QZ_ERROR_READ_EOF; });
    // A label that does not continue the ping, such as a DH straight after a BR, closes it. The
    // label is kept so that the next call can start its own record from it.
    if (expected != Id::None && id != expected) {
      std::memcpy(r.d.save_label, label.data(), kLabelSize);
      r.d.save_int[kSaveLabelWaiting] = 1;
      return QZ_SUCCESS;
    }
    switch (id) {
      case Id::FileHeader:
        *error = rd_file_header(r, length);
        // A file header is not handed to the caller; the loop goes on to the record behind it.
        if (*error == QZ_ERROR_NONE) s.kind = 0;
        break;
      case Id::Comment:
        *error = rd_comment(r, length, s);
        // A damaged comment, profile or data header is passed over, and the loop looks for the
        // next label. After a short read the next label read fails as well, and the end of data is
        // reported there.
        if (*error == QZ_ERROR_NONE) {
          s.kind = QZ_DATA_COMMENT;
          return QZ_SUCCESS;
        }
        break;
      case Id::Profile:
        *error = rd_profile(r, length, s);
        if (*error == QZ_ERROR_NONE) {
          s.kind = QZ_DATA_VELOCITY_PROFILE;
          return QZ_SUCCESS;
        }
        break;
      case Id::DataHeader:
        *error = rd_data_header(r, length, s);
        if (*error == QZ_ERROR_NONE) {
          s.kind = QZ_DATA_DATA;
          expected = Id::Beams;
        }
        break;
      case Id::Beams:
        *error = rd_beams(r, length, s);
        // A ping without valid beams is given up as a whole, whereas one without valid sidescan is
        // still returned further down.
        if (*error != QZ_ERROR_NONE) return QZ_FAILURE;
        // Beams with no DH record before them belong to no ping, so the call fails even though the
        // record itself could be read.
        if (expected == Id::None) {
          *error = QZ_ERROR_UNINTELLIGIBLE;
          return QZ_FAILURE;
        }
        s.kind = QZ_DATA_DATA;
        expected = Id::Sidescan;
        break;
      case Id::Sidescan: {
        const bool wanted = expected == Id::Sidescan;
        *error = rd_sidescan(r, length, s);
        if (*error == QZ_ERROR_NONE) {
          if (wanted) return QZ_SUCCESS;
          *error = QZ_ERROR_UNINTELLIGIBLE;
          return QZ_FAILURE;
        }
        // A sidescan record that does not match the header costs only the sidescan: the error is
        // cleared and the ping is returned with its beams.
        if (*error == QZ_ERROR_UNINTELLIGIBLE && wanted) {
          *error = QZ_ERROR_NONE;
          return QZ_SUCCESS;
        }
        break;
      }
      case Id::None:
        break;
    }
  }
}

// ---------------------------------------------------------------- writing

struct Writing {
  qz_io_descriptor &d;
  unsigned char *buf;  // scratch of kLabelSize + kBodyMax + kTrailerSize bytes
  // Once false it stays false, as each write combines its own result with the old value. Several
  // records can therefore be written in a row and the outcome tested once at the end.
  bool ok = true;

  unsigned char *body() { return buf + kLabelSize; }

  // Frames the body already in place and writes the whole record at once.
  void record(Id id, int n) {
    // The caller has put n bytes at body(); label and length go in front of them, checksum and CR
    // LF behind. The checksum covers the body alone, so the body must be complete by now.
    std::memcpy(buf, label_of(id), 8);
    qz::put_be<int16_t>(buf + 8, static_cast<int16_t>(n + kTrailerSize));
    qz::put_be<int32_t>(body() + n, checksum(body(), n));
    body()[n + 4] = '\r';
    body()[n + 5] = '\n';
    const size_t total = static_cast<size_t>(kLabelSize) + n + kTrailerSize;
    // A stream may take the bytes and only mark the failure.
    ok = std::fwrite(buf, 1, total, d.qzfp) == total && std::ferror(d.qzfp) == 0 && ok;
  }
};

void wr_file_header(Writing &w) {
  // Eight label characters, six digits and the NUL that snprintf adds; only the first 14 go to the
  // file.
  char head[15];
  std::snprintf(head, sizeof(head), "SB21BIFH%6d", static_cast<int>(sizeof(kFileHeaderText) - 1));
  w.ok = std::fwrite(head, 1, 14, w.d.qzfp) == 14 && w.ok;
  w.ok = std::fwrite(kFileHeaderText, 1, sizeof(kFileHeaderText) - 1, w.d.qzfp) == sizeof(kFileHeaderText) - 1 &&
         std::ferror(w.d.qzfp) == 0 && w.ok;
}

void wr_profile(Writing &w, const qzsys_sb2100 &s) {
  unsigned char *b = w.body();
  // Entries beyond num_svp are not written below, so clearing the body first makes them zero in
  // the file and not leftovers of an earlier record.
  std::memset(b, 0, kProfileBody);
  const Encode out{b};
  const int n = std::clamp<int>(s.num_svp, 0, QZSYS_SB2100_SVP);
  profile_layout(out, s);
  // Replaces the count written by profile_layout, so that the file never announces more entries
  // than the loop writes.
  out.i32(40, n);
  for (int k = 0; k < n; k++) {
    out.f32(44 + 8 * k, s.svp[k].depth);
    out.f32(48 + 8 * k, s.svp[k].velocity);
  }
  w.record(Id::Profile, kProfileBody);
}

void wr_comment(Writing &w, qzsys_sb2100 &s) {
  // 1943 characters, the NUL and the trailer of 6 make 1950, the largest length rd_comment
  // accepts.
  constexpr size_t kKept = kCommentLengthMax - kTrailerSize - 1;  // 1943
  size_t len = strnlen(s.comment, QZSYS_SB2100_COMMENT_LENGTH);
  if (len >= kKept) {
    len = kKept;
    // Cuts the text in the caller's store as well, and the NUL copied below is this one.
    s.comment[len] = '\0';
  }
  std::memcpy(w.body(), s.comment, len + 1);
  w.record(Id::Comment, static_cast<int>(len + 1));
}

void wr_ping(Writing &w, const qzsys_sb2100 &s) {
  const int nbeams = std::clamp<int>(s.nbeams, 0, QZSYS_SB2100_BEAMS);
  const int npixels = std::clamp<int>(s.npixels, 0, QZSYS_SB2100_PIXELS);
  unsigned char *b = w.body();
  dh_layout(Encode{b}, s);
  // The store's own counts were just written here by dh_layout. The clamped ones must replace
  // them, because the lengths of the BR and SR records follow from them and the reader checks that
  // they agree.
  qz::put_be<int32_t>(b + 68, nbeams);
  qz::put_be<int32_t>(b + 72, npixels);
  w.record(Id::DataHeader, kHeaderBody);
  // The header has already gone to the file, so its bytes in the buffer can be overwritten. The
  // same holds for the pixels after the beams.
  for (int i = 0; i < nbeams; i++) beam_layout(Encode{b + i * kBeamSize}, s.beams[i]);
  w.record(Id::Beams, nbeams * kBeamSize);
  for (int j = 0; j < npixels; j++) {
    const qzsys_sb2100_pixel &p = s.pixels[j];
    qz::put_be<int16_t>(b + j * kPixelSize, static_cast<int16_t>(trunc64(p.amplitude)));
    // Reverses the scaling of rd_sidescan, 2.5 becoming 25; a remainder below a tenth of a metre
    // is cut off.
    qz::put_be<int16_t>(b + j * kPixelSize + 2, static_cast<int16_t>(trunc64(p.alongtrack * 10.0f)));
  }
  w.record(Id::Sidescan, npixels * kPixelSize);
}

// The scratch buffer of record bodies: nothing in it outlives a call.
unsigned char *scratch() {
  // Sized for a whole framed record. Writing uses it from the label on, while Reading puts a body
  // at its very start and needs ten bytes less.
  return qz::thread_scratch<std::array<unsigned char, kLabelSize + kBodyMax + kTrailerSize>>().data();
}

}  // namespace

extern "C" {

int qzr_alm_sb2100bi(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_sb2100bi";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  // This driver needs no work area: what lasts between calls is in the descriptor, and bodies are
  // in scratch memory.
  d.work_area = nullptr;
  d.work_area_size = 0;
  d.record_size = 0;
  const int status = qzsys_sb2100_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  if (status == QZ_SUCCESS) reset(*static_cast<qzsys_sb2100 *>(d.own_store));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_sb2100bi(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_sb2100bi";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = qzsys_sb2100_deall(verbose, sonarcore_ptr, &descriptor(sonarcore_ptr).own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_sb2100bi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_sb2100bi";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  qzsys_sb2100 &s = *static_cast<qzsys_sb2100 *>(store_ptr != nullptr ? store_ptr : d.own_store);
  Reading r{verbose, d, scratch()};
  const int status = rd_data(r, s, error);
  // Set on failure too, so the descriptor describes the outcome of every read that returns
  // normally.
  d.new_error = *error;
  d.new_kind = s.kind;
  if (status == QZ_SUCCESS && s.kind != QZ_DATA_COMMENT) {
    // In this format the pixel count is forced to 0 after a read, whatever the DH record
    // announced. The write function does the same before it writes.
    if (d.format == QZF_SB2100B2) s.npixels = 0;
    // The binary records have no place for these fields, so they get fixed values. The blank
    // range_scale matters when the store goes to the sb2100rw writer: from_store there takes a
    // blank as a request to choose the unit itself.
    s.range_scale = ' ';
    s.spare_dr[0] = s.spare_dr[1] = ' ';
    s.num_algorithms = 1;
    std::memset(s.algorithm_order, ' ', sizeof(s.algorithm_order));
    s.spare_char = '\0';
    s.ss_data_length = 8000;
    s.pixel_size_scale = 'D';
    s.spare_ss = ' ';
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_sb2100bi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_sb2100bi";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  qzsys_sb2100 &s = *static_cast<qzsys_sb2100 *>(store_ptr != nullptr ? store_ptr : d.own_store);
  if (d.format == QZF_SB2100B2 && s.kind != QZ_DATA_COMMENT) s.npixels = 0;
  Writing w{d, scratch()};
  // The header goes out with the first record; the flag in the descriptor makes later calls skip
  // it.
  if (d.save_int[kSaveHeaderWritten] == 0) {
    wr_file_header(w);
    d.save_int[kSaveHeaderWritten] = 1;
  }
  *error = QZ_ERROR_NONE;
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    wr_profile(w, s);
  } else if (s.kind == QZ_DATA_COMMENT) {
    wr_comment(w, s);
  } else if (s.kind == QZ_DATA_DATA) {
    wr_ping(w, s);
  } else {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (!w.ok) *error = QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, kName, w.ok ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
