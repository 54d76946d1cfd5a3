// Test helpers of the SeaBat formats: records built byte by byte from their
// layouts, and reading or writing a file through the public interface.
#ifndef SONARCORE_FORMATS_SEABAT_TESTS_SUPPORT_SEABAT_TEST_HPP
#define SONARCORE_FORMATS_SEABAT_TESTS_SUPPORT_SEABAT_TEST_HPP

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::seabat {

// Builds SeaBat records as bytes and runs files through the public open, read, write and close
// calls. The record builders start with a label, which sets big-endian order for what follows, and
// finish with the same three-byte end mark; cat joins them into a file image. read_all then turns
// a file into a list of results, one per read call, each with its own snapshot of the store, and
// kinds reduces that list to integers that a test can compare in one step. write_stores goes the
// other way and returns the error of each write.
struct Read {
  int status = 0;
  int kind = 0;
  int error = 0;
  qzsys_reson store{};
};

inline void *open_read(int format, const std::string &path) {
  // The position, time and last two limits are set very wide, so that they do not drop the records
  // the tests build.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *ptr = nullptr;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns a pointer. After a failed open the null pointer is returned, and read_all answers
  // it with an empty list.
  EXPECT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d,
                         &etime_d, &beams, &amps, &pixels, &error),
            QZ_SUCCESS)
      << "error " << error;
  return ptr;
}

// Every read up to and including the first fatal one; `last` (if given)
// receives the descriptor's lists before close through `inspect`.
template <class Inspect>
std::vector<Read> read_all(int format, const std::string &path, Inspect &&inspect) {
  std::vector<Read> out;
  void *ptr = open_read(format, path);
  if (ptr == nullptr) return out;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  // The bound stops the test from hanging if a reader never reports a fatal error.
  for (int guard = 0; guard < 100000; guard++) {
    Read r;
    r.status = qz_read_ping(0, ptr, store, &r.kind, &r.error);
    // The next read goes into the same store, so its content has to be saved now. After a failed
    // read the snapshot stays zeroed.
    if (r.status == QZ_SUCCESS) std::memcpy(&r.store, store, sizeof(qzsys_reson));
    out.push_back(r);
    // A failure with a negative error is not fatal: it is recorded and reading goes on.
    if (r.status != QZ_SUCCESS && r.error >= 0) break;
  }
  inspect(*static_cast<qz_io_descriptor *>(ptr));
  int error = 0;
  qz_close(0, &ptr, &error);
  return out;
}

inline std::vector<Read> read_all(int format, const std::string &path) {
  return read_all(format, path, [](const qz_io_descriptor &) {});
}

// Kinds of the successful reads, with each failed one as -100 + error.
inline std::vector<int> kinds(const std::vector<Read> &reads) {
  std::vector<int> k;
  for (const Read &r : reads) k.push_back(r.status == QZ_SUCCESS ? r.kind : -100 + r.error);
  return k;
}

// Writes each store through the format's writer; the error of each write.
inline std::vector<int> write_stores(int format, const std::string &path, const std::vector<qzsys_reson> &stores) {
  std::vector<int> errors;
  void *ptr = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  EXPECT_EQ(qz_write_init(0, path.c_str(), format, &ptr, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  if (ptr == nullptr) return errors;
  for (const qzsys_reson &s : stores) {
    // The write call takes a writable store, while the caller's list is const.
    qzsys_reson copy = s;
    error = 0;
    qz_write_ping(0, ptr, &copy, &error);
    errors.push_back(error);
  }
  qz_close(0, &ptr, &error);
  return errors;
}

// Time block: day, month, two-digit year, hour, minute, second, hundredths, ten-thousandths.
inline Bytes &time_block(Bytes &b, int day, int month, int year, int hour, int minute, int sec, int hs, int ts) {
  return b.i8(static_cast<int8_t>(day))
      .i8(static_cast<int8_t>(month))
      .i8(static_cast<int8_t>(year))
      .i8(static_cast<int8_t>(hour))
      .i8(static_cast<int8_t>(minute))
      .i8(static_cast<int8_t>(sec))
      .i8(static_cast<int8_t>(hs))
      .i8(static_cast<int8_t>(ts));
}

inline Bytes label(unsigned char id) {
  Bytes b(QZ_BIG_ENDIAN);
  b.u8(0x02).u8(id);
  return b;
}

inline Bytes &end_mark(Bytes &b) { return b.u8(0x03).u8(0x00).u8(0x00); }

inline std::vector<unsigned char> nav_record(int sec, int lat, int lon) {
  Bytes b = label(0x41);
  time_block(b, 4, 7, 99, 13, 45, sec, 0, 0);
  // Positions are in units of 0.00000009 degrees, so a latitude of 500000000 is 45 degrees.
  b.i32(lat).i32(lon).i32(5000000).i32(400000).i32(-123).u8('U').u8('N').u8('W').u8(0).u16(6378).u16(7);
  return end_mark(b).data();
}

// Parameter body values after the time block, in file order.
inline std::vector<unsigned char> parameter_record(const std::vector<int16_t> &fields) {
  Bytes b = label(0x42);
  time_block(b, 4, 7, 99, 13, 0, 0, 12, 34);
  for (int16_t f : fields) b.i16(f);
  return end_mark(b).data();
}

inline std::vector<unsigned char> svp_record(bool full, const std::vector<std::pair<int16_t, int16_t>> &pairs) {
  Bytes b = label(full ? 0x43 : 0x45);
  time_block(b, 4, 7, 99, 12, 0, 0, 0, 0);
  b.i32(111).i32(-222);
  // The record has a fixed length whatever the number of pairs given: missing pairs are written as
  // zeros and pairs past 500 or 200 are dropped.
  const size_t n = full ? 500 : 200;
  for (size_t k = 0; k < n; k++) {
    const auto p = k < pairs.size() ? pairs[k] : std::pair<int16_t, int16_t>{0, 0};
    b.i16(p.first).i16(p.second);
  }
  return end_mark(b).data();
}

struct Beam {
  int16_t bath, xtrack, ltrack, tt, angle;
  uint8_t qual, amp;
};

// A survey ping of `beams` beams (60 with id 0x44, 101 with 0x46); beam i from `beam(i)`.
template <class BeamOf>
std::vector<unsigned char> bath_record(int beams, int sec, int lat, int lon, BeamOf &&beam) {
  // Any count other than 60 gets the id of the 101-beam ping, so only 60 and 101 give a
  // well-formed record.
  Bytes b = label(beams == 60 ? 0x44 : 0x46);
  // The fractions add 0.50 and 0.0025 s, so a ping with sec = 11 lies at 11.5025 s.
  time_block(b, 4, 7, 99, 13, 45, sec, 50, 25);
  b.i32(lat).i32(lon).i16(-1).i16(400).u16(35999).i16(-250).u16(4321).u16(15005);
  b.i8(3).i8(-4).i8(5).i8(6);
  for (int i = 0; i < beams; i++) {
    const Beam m = beam(i);
    // A beam takes 5 x 2 + 2 = 12 bytes, so a 101-beam record has 2 + 32 + 1212 + 3 = 1249 bytes.
    b.i16(m.bath).i16(m.xtrack).i16(m.ltrack).i16(m.tt).i16(m.angle).u8(m.qual).u8(m.amp);
  }
  return end_mark(b).data();
}

inline std::vector<unsigned char> heading_record(int sec, uint16_t heading) {
  Bytes b = label(0x48);
  time_block(b, 4, 7, 99, 13, 45, sec, 0, 0);
  b.u16(heading);
  return end_mark(b).data();
}

inline std::vector<unsigned char> attitude_record(int sec, int16_t heave, int16_t roll, int16_t pitch) {
  Bytes b = label(0x49);
  time_block(b, 4, 7, 99, 13, 45, sec, 0, 0);
  b.i16(heave).i16(roll).i16(pitch);
  return end_mark(b).data();
}

inline std::vector<unsigned char> comment_record(const std::string &text) {
  Bytes b = label(0x40);
  // Unlike the other records, a comment carries no time block; its text field follows the label
  // directly.
  b.text(text.c_str(), 200);
  return end_mark(b).data();
}

inline std::vector<unsigned char> cat(const std::vector<std::vector<unsigned char>> &parts) {
  std::vector<unsigned char> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace qz::test::seabat

#endif
