// Formats 71 and 72 end to end through the library: written with
// qz_write_init + qz_put_all, read with qz_read_init + qz_get_all into
// registered arrays, copied record by record, and damaged files read to
// their last good record.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "generic_test.hpp"
#include "sonarcore/formats/qz71/qz1_codec.hpp"
#include "sonarcore/formats/qz71/qz71_layout.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_generic_files {

namespace {

using qz::test::Ping;

// A file opened for reading as a program opens it, with registered arrays.
class Opened {
 public:
  // The time window runs from 1970 to 2100 and the bounds span the globe, so none of the 2019 to
  // 2023 records built here falls outside them. On a failed open no array is registered, and the
  // caller has to check status() before next().
  Opened(const std::string &path, int format) {
    const double bounds[4] = {-180.0, 180.0, -90.0, 90.0};
    const int btime_i[7] = {1970, 1, 1, 0, 0, 0, 0};
    const int etime_i[7] = {2100, 1, 1, 0, 0, 0, 0};
    double btime_d = 0, etime_d = 0;
    int nbath = 0, namp = 0, nss = 0;
    status_ = qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e6, &ptr_, &btime_d,
                           &etime_d, &nbath, &namp, &nss, &error_);
    if (status_ != QZ_SUCCESS) return;
    // The addresses of the member pointers are registered, not the arrays, so the library can
    // replace an array when a ping outgrows it. The object must therefore stay where it was built,
    // and a pointer copied out of it may go stale at the next read. Flags take one byte an
    // element, the other arrays a double.
    for (void **a : {(void **)&flag, (void **)&bath, (void **)&bx, (void **)&bl})
      qz_register_array(0, ptr_, QZ_ARRAYTYPE_BATH, a == (void **)&flag ? 1 : sizeof(double), a, &error_);
    qz_register_array(0, ptr_, QZ_ARRAYTYPE_AMP, sizeof(double), (void **)&amp, &error_);
    for (void **a : {(void **)&ss, (void **)&sx, (void **)&sl})
      qz_register_array(0, ptr_, QZ_ARRAYTYPE_SS, sizeof(double), a, &error_);
  }
  // A failed open may leave no descriptor to close. Each test keeps its Opened local, so this runs
  // before the fixture's TearDown counts the blocks still held.
  ~Opened() {
    if (ptr_ != nullptr) {
      EXPECT_EQ(qz_close(0, &ptr_, &error_), QZ_SUCCESS);
    }
  }
  int status() const { return status_; }
  void *ptr() { return ptr_; }

  // One qz_get_all call.
  int next() {
    void *store = nullptr;
    // The buffer is cleared before each read, so the text of an earlier comment cannot show up in
    // a later record.
    comment.assign(QZ_COMMENT_MAXLINE, '\0');
    return qz_get_all(0, ptr_, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                      &sonardepth, &nbath, &namp, &nss, flag, bath, amp, bx, bl, ss, sx, sl, comment.data(), &error);
  }

  // These hold the latest record and are overwritten by each next(). The public error belongs to
  // next(); opening, registering and closing report into the private error_ instead, so a read's
  // error is not disturbed.
  int kind = 0, error = 0, nbath = 0, namp = 0, nss = 0;
  int time_i[7] = {};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  // They start null and nothing in this class frees them; their release is left to qz_close.
  char *flag = nullptr;
  double *bath = nullptr, *amp = nullptr, *bx = nullptr, *bl = nullptr, *ss = nullptr, *sx = nullptr, *sl = nullptr;
  std::vector<char> comment;

 private:
  void *ptr_ = nullptr;
  int status_ = QZ_FAILURE;
  int error_ = 0;
};

// Writes pings and comments through the library.
void write_through_library(const std::string &path, int format, const std::vector<Ping> &pings) {
  // The ASSERT macros return from this helper only, not from the calling test, which then goes on
  // with whatever file was left behind.
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error), QZ_SUCCESS);
  void *store = nullptr;
  // The store belongs to the open descriptor. It is fetched once, reused for each ping and not
  // used after the close.
  qz_get_store(0, ptr, &store, &error);
  for (const Ping &p : pings) {
    // Comments take their own call and touch none of the ping arrays. Format 72 must also answer
    // with success here, although the record copy test expects no record to come of it.
    if (p.kind == QZ_DATA_COMMENT) {
      EXPECT_EQ(qz_put_comment(0, ptr, p.comment.c_str(), &error), QZ_SUCCESS);
      continue;
    }
    EXPECT_EQ(qz_put_all(0, ptr, store, 1, p.kind, p.time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, p.nbath(),
                         p.namp(), p.nss(), p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(), p.along.data(),
                         p.ss.data(), p.ssx.data(), p.ssl.data(), "", &error),
              QZ_SUCCESS)
        << error;
  }
  // The file has to be closed before a caller reads it back, since buffered records may not have
  // reached the disk until then.
  ASSERT_EQ(qz_close(0, &ptr, &error), QZ_SUCCESS);
}

// A flat-sided ridge of depths, greatest at beam nbath / 2 and 0.5 less for each beam away from
// it. With 101 beams and a deepest of 6000, beam 50 has 6000 and beam 0 has 5975 at -250 across.
// Flags and along-track values stay zero, and zero counts give an empty ping.
Ping swath(int nbath, int nss, double t, double deepest) {
  Ping p = Ping::sized(nbath, nbath, nss);
  p.time_d = t;
  for (int i = 0; i < nbath; i++) {
    p.bath[i] = deepest - std::abs(i - nbath / 2) * 0.5;
    p.across[i] = (i - nbath / 2) * 5.0;
    p.amp[i] = 20 + i % 7;
  }
  for (int k = 0; k < nss; k++) {
    // Amplitudes of sidescan climb from 1 to 300 and start again, so pixel 299 holds 300. With
    // 2000 pixels the last one lies at (1999 - 1000) * 0.5 = 499.5. The tests check both values.
    p.ss[k] = 1.0 + k % 300;
    p.ssx[k] = (k - nss / 2) * 0.5;
  }
  return p;
}

// The arrays stay empty; write_through_library looks only at the kind and the text.
Ping note(const std::string &text) {
  Ping p;
  p.kind = QZ_DATA_COMMENT;
  p.comment = text;
  return p;
}

// Every value qz_get_all gives for every record of a file, to full
// precision, one line per record and one per beam, amplitude and pixel.
std::string dump_records(const std::string &path, int format) {
  Opened f(path, format);
  // A failed open becomes ordinary text, so it shows as a difference from a kept dump. Two failed
  // opens would compare equal, which is why the pipe test also searches for a known ping.
  if (f.status() != QZ_SUCCESS) return "open failed\n";
  std::string out;
  char line[512];
  // The limit ends the loop even if a reader kept returning errors that are not fatal. It also
  // caps a dump at 1000 records, far above what these tests write.
  for (int guard = 0; guard < 1000; guard++) {
    const int status = f.next();
    std::snprintf(line, sizeof line, "record status %d error %d kind %d\n", status, f.error, f.kind);
    out += line;
    // Failed reads are part of the dump, the closing end of file included. A positive error is
    // fatal and ends it; any other error lets the reader go on to the next record.
    if (status != QZ_SUCCESS) {
      if (f.error > 0) break;
      continue;
    }
    if (f.kind == QZ_DATA_COMMENT) {
      // The text is added as a string and not through the 512-byte line buffer, so its length does
      // not matter.
      out += "comment " + std::string(f.comment.data()) + "\n";
      continue;
    }
    // Seventeen significant digits are enough to tell any two different doubles apart, so no
    // change of value is hidden by the printing.
    std::snprintf(line, sizeof line, "time %d %d %d %d %d %d %d %.17g\n", f.time_i[0], f.time_i[1], f.time_i[2],
                  f.time_i[3], f.time_i[4], f.time_i[5], f.time_i[6], f.time_d);
    out += line;
    std::snprintf(line, sizeof line, "nav %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", f.lon, f.lat, f.speed,
                  f.heading, f.distance, f.altitude, f.sonardepth);
    out += line;
    std::snprintf(line, sizeof line, "counts %d %d %d\n", f.nbath, f.namp, f.nss);
    out += line;
    for (int i = 0; i < f.nbath; i++) {
      std::snprintf(line, sizeof line, "b %d %d %.17g %.17g %.17g\n", i, f.flag[i], f.bath[i], f.bx[i], f.bl[i]);
      out += line;
    }
    for (int j = 0; j < f.namp; j++) {
      std::snprintf(line, sizeof line, "a %d %.17g\n", j, f.amp[j]);
      out += line;
    }
    for (int k = 0; k < f.nss; k++) {
      std::snprintf(line, sizeof line, "s %d %.17g %.17g %.17g\n", k, f.ss[k], f.sx[k], f.sl[k]);
      out += line;
    }
  }
  return out;
}

// A survey record of an old version ("dd": 38-byte header, "DD": 48), built
// from the layout byte by byte.
std::vector<unsigned char> old_record(bool v3, int n, int m, int p) {
  const size_t header = v3 ? 48 : 38;
  // Each beam takes one flag byte and three 16-bit values, each amplitude one and each pixel
  // three. For 9 beams, 4 amplitudes and 12 pixels in the older form that is 38 + 63 + 8 + 72 =
  // 181 bytes.
  std::vector<unsigned char> r(header + 7 * n + 2 * m + 6 * p, 0);
  unsigned char *h = r.data();
  h[0] = v3 ? 'D' : 'd';
  h[1] = v3 ? 'D' : 'd';
  // Day 200 is counted within the year and minute 754 within the day, so the time of day is
  // 12:34:31.250.
  const int16_t time_j[5] = {2019, 200, 754, 31, 250};  // year, day, minute, second, ms
  for (int k = 0; k < 5; k++) qz::put_be<int16_t>(h + 2 + 2 * k, time_j[k]);
  qz::put_be<uint16_t>(h + 12, 7250);   // lon minutes
  // 33333 here and 40000 for the heading exceed 32767, so a reader that took these fields as
  // signed would get negative values.
  qz::put_be<uint16_t>(h + 14, 33333);  // lon 1e-5 minutes
  qz::put_be<uint16_t>(h + 16, 7800);
  qz::put_be<uint16_t>(h + 18, 12345);
  qz::put_be<uint16_t>(h + 20, 40000);  // heading counts
  qz::put_be<uint16_t>(h + 22, 1234);   // speed counts
  qz::put_be<int16_t>(h + 24, static_cast<int16_t>(n));
  qz::put_be<int16_t>(h + 26, static_cast<int16_t>(m));
  qz::put_be<int16_t>(h + 28, static_cast<int16_t>(p));
  qz::put_be<int16_t>(h + 30, 7);   // depth scale, mm
  qz::put_be<int16_t>(h + 32, 11);  // distance scale, mm
  // Both forms agree up to byte 34. From there "DD" has two 32-bit and three 16-bit fields, ending
  // at 48, while "dd" has two 16-bit fields, ending at 38.
  if (v3) {
    qz::put_be<int32_t>(h + 34, 4321);  // sonar depth, mm
    qz::put_be<int32_t>(h + 38, 98765);
    qz::put_be<int16_t>(h + 42, 150);
    qz::put_be<int16_t>(h + 44, 300);
    qz::put_be<int16_t>(h + 46, 2);
  } else {
    qz::put_be<int16_t>(h + 34, 600);
    qz::put_be<int16_t>(h + 36, 9000);
  }
  unsigned char *b = h + header;
  // Beams 2, 7 and 12 get the null flag and beams 3 and 10 get 0x05. The null test comes first, so
  // it wins where both patterns meet, as at beam 17.
  for (int i = 0; i < n; i++) b[i] = static_cast<unsigned char>(i % 5 == 2 ? QZ_FLAG_NULL : i % 7 == 3 ? 0x05 : 0);
  b += n;
  // The three series start at 1000, 2000 and 3000, so a reader that swapped them would give
  // visibly different values. Each is written whole before the next, not interleaved by beam.
  for (int series = 0; series < 3; series++)
    for (int i = 0; i < n; i++, b += 2) qz::put_be<int16_t>(b, static_cast<int16_t>((series + 1) * 1000 - 37 * i));
  for (int j = 0; j < m; j++, b += 2) qz::put_be<int16_t>(b, static_cast<int16_t>(-j * 3));
  // Every fourth pixel is zero in all three series, the others fall by 9 a pixel. After this loop
  // b stands exactly at the end of the record.
  for (int series = 0; series < 3; series++)
    for (int k = 0; k < p; k++, b += 2)
      qz::put_be<int16_t>(b, static_cast<int16_t>(k % 4 == 0 ? 0 : 100 * series - k * 9));
  return r;
}

// A "V5" record with small counts, fields placed by the shared layout.
std::vector<unsigned char> v5_record(int n, int m, int p) {
  using qz::fmt71::HeaderField;
  // The header size and the field offsets all depend on this width, so both must be asked for with
  // the same one. The counts below are written as 32-bit values.
  constexpr size_t w = qz::fmt71::kV5CountWidth;
  const auto at = [](HeaderField f) { return qz::fmt71::field_offset(f, w); };
  const size_t header = qz::fmt71::header_size(w);
  std::vector<unsigned char> r(header + 7 * n + 2 * m + 6 * p, 0);
  unsigned char *h = r.data();
  h[0] = 'V';
  h[1] = '5';
  // The fraction needs a double: near 1.6e9 neighbouring single-precision values lie 128 seconds
  // apart, so any detour through float would show in the dump.
  qz::put_be<double>(h + at(HeaderField::time_d), 1.6e9 + 0.123456789);
  qz::put_be<double>(h + at(HeaderField::longitude), -70.987654321);
  qz::put_be<double>(h + at(HeaderField::latitude), 41.123456789);
  qz::put_be<double>(h + at(HeaderField::sonardepth), 3.25);
  qz::put_be<double>(h + at(HeaderField::altitude), 55.5);
  qz::put_be<float>(h + at(HeaderField::heading), 271.3f);
  qz::put_be<float>(h + at(HeaderField::speed), 9.7f);
  qz::put_be<float>(h + at(HeaderField::roll), -1.5f);
  qz::put_be<float>(h + at(HeaderField::pitch), 0.25f);
  qz::put_be<float>(h + at(HeaderField::heave), 0.1f);
  qz::put_be<float>(h + at(HeaderField::beam_xwidth), 1.5f);
  qz::put_be<float>(h + at(HeaderField::beam_lwidth), 0.75f);
  qz::put_be<int32_t>(h + at(HeaderField::beams_bath), n);
  qz::put_be<int32_t>(h + at(HeaderField::beams_amp), m);
  qz::put_be<int32_t>(h + at(HeaderField::pixels_ss), p);
  qz::put_be<int32_t>(h + at(HeaderField::sensorhead), 1);
  qz::put_be<float>(h + at(HeaderField::depth_scale), 0.013f);
  qz::put_be<float>(h + at(HeaderField::distance_scale), 0.021f);
  // The power is a signed byte, so -3 is stored as 253 and a reader that took it as unsigned would
  // scale wrongly.
  h[at(HeaderField::ss_scalepower)] = static_cast<unsigned char>(-3);
  h[at(HeaderField::ss_type)] = 1;
  h[at(HeaderField::imagery_type)] = 2;
  h[at(HeaderField::topo_type)] = 3;
  unsigned char *b = h + header;
  // The two patterns never meet: i % 6 == 1 needs an odd beam and i % 4 == 2 an even one.
  for (int i = 0; i < n; i++) b[i] = static_cast<unsigned char>(i % 6 == 1 ? QZ_FLAG_NULL : i % 4 == 2 ? 0x09 : 0);
  b += n;
  // The slopes differ by series and run through zero; for 21 beams the lowest value is 30000 - 2 *
  // 20 * 3 * 311 = -7320. More than 34 beams would push the third series below -32768 and wrap.
  for (int series = 0; series < 3; series++)
    for (int i = 0; i < n; i++, b += 2)
      qz::put_be<int16_t>(b, static_cast<int16_t>(30000 - 2 * i * (series + 1) * 311));
  for (int j = 0; j < m; j++, b += 2) qz::put_be<int16_t>(b, static_cast<int16_t>(j * 13 - 20));
  // Nonzero pixels begin close to the bottom of the 16-bit range, at -31791 for pixel 1, and every
  // fifth is zero. The series differ by only 5 counts, enough to tell them apart.
  for (int series = 0; series < 3; series++)
    for (int k = 0; k < p; k++, b += 2)
      qz::put_be<int16_t>(b, static_cast<int16_t>(k % 5 == 0 ? 0 : -32768 + 977 * k + 5 * series));
  return r;
}

// A QZ1 record with values off any 16-bit grid, built byte by byte.
std::vector<unsigned char> qz1_record(int n, double seed) {
  // Unlike the format 71 records above, these are little-endian. The seed shifts the time,
  // position and beam values, so records with different seeds cannot be mistaken for each other.
  std::vector<unsigned char> r(static_cast<size_t>(qz::qz1::record_size(n)), 0);
  unsigned char *h = r.data();
  std::memcpy(h, qz::qz1::kMagic, 4);
  // The record carries its own full length, checksum included.
  qz::put_le<int32_t>(h + 4, static_cast<int32_t>(r.size()));
  qz::put_le<double>(h + 8, 1.65e9 + seed);
  qz::put_le<double>(h + 16, 36.8 + seed * 1e-3);
  qz::put_le<double>(h + 24, -121.9 - seed * 1e-3);
  qz::put_le<double>(h + 32, 1.75 + seed);
  qz::put_le<double>(h + 40, 0.7 + seed);
  qz::put_le<int32_t>(h + 48, 17);
  qz::put_le<int32_t>(h + 52, n);
  for (int i = 0; i < n; i++) {
    // A beam is a 32-bit index followed by three doubles at bytes 4, 12 and 20. Only the first of
    // them starts on a multiple of four and none is sure to be aligned, so the values go in
    // bytewise.
    unsigned char *b = h + qz::qz1::kHeaderSize + qz::qz1::kBeamSize * static_cast<size_t>(i);
    qz::put_le<int32_t>(b, i);
    qz::put_le<double>(b + 4, std::sin(i + seed) * 3.3);
    qz::put_le<double>(b + 12, (i - n / 2) * 7.123456789 + seed);
    qz::put_le<double>(b + 20, 250.0 + std::cos(i * 0.3) * 17.77 + seed);
  }
  // The checksum covers everything before itself, so it has to be computed after the last field is
  // set. Any later change to the record needs it computed again.
  const size_t body = r.size() - qz::qz1::kChecksumSize;
  qz::put_le<uint32_t>(h + body, qz::qz1::checksum(h, body));
  return r;
}

// Values that do not fall on round steps, so rounding to counts is exercised. Beam, amplitude and
// pixel counts are independent, unlike in swath. The heading stays below 360 for seeds up to 236.
Ping varied(int nbath, int namp, int nss, double t, double seed) {
  Ping p = Ping::sized(nbath, namp, nss);
  p.time_d = t;
  p.lon = -122.25 + seed * 1e-4;
  p.lat = 36.75 - seed * 1e-4;
  p.speed = 7.5 + seed;
  p.heading = 123.456 + seed;
  for (int i = 0; i < nbath; i++) {
    p.bath[i] = 1200.0 + 35.0 * std::sin(0.37 * i + seed);
    p.across[i] = (i - nbath / 2) * 9.87654321;
    p.along[i] = 0.75 * std::cos(i + seed);
    // Beams 4, 15 and 26 are null, beams 2, 11 and 20 are flagged by hand. The null test wins
    // where both apply, first at beam 92.
    p.flag[i] = static_cast<char>(i % 11 == 4 ? QZ_FLAG_NULL : i % 9 == 2 ? (QZ_FLAG_MANUAL | QZ_FLAG_FLAG) : 0);
  }
  for (int j = 0; j < namp; j++) p.amp[j] = -45 + (j * 7) % 40;
  for (int k = 0; k < nss; k++) {
    // Every 13th pixel, from 0 on, is set far below the rest. The others scatter between 0.5 and
    // 249.5; pixel 1 gives 0.5 + 37 * 0.25 = 9.75.
    p.ss[k] = k % 13 == 0 ? -1e9 : 0.5 + (k * 37 % 997) * 0.25;
    p.ssx[k] = (k - nss / 2) * 1.25;
    p.ssl[k] = 0.1 * std::sin(k);
  }
  return p;
}

// Compares with the dump kept beside the tests; QZ_UPDATE_DUMPS=1 rewrites it.
void expect_dump(const std::string &got, const std::string &name) {
  const std::string kept = std::string(QZ_SOURCE_DIR) + "/sonarcore/formats/qz71/tests/data/" + name;
  // An update run rewrites the file and then compares it with the same text, so it proves nothing
  // about the values. The temporary stream closes at the end of its statement, before the file is
  // opened again for reading.
  if (const char *update = std::getenv("QZ_UPDATE_DUMPS"); update != nullptr && update[0] == '1') {
    std::ofstream(kept, std::ios::binary) << got;
  }
  std::ifstream in(kept, std::ios::binary);
  ASSERT_TRUE(in) << "kept dump missing: " << kept;
  std::stringstream want;
  want << in.rdbuf();
  // Every number to 1e-9 relative or 1e-12 absolute (the tighter bound of
  // lengths and angles): reordered arithmetic may move a last digit.
  qz::test::expect_kept_dump(want.str(), got, [](const std::string &) { return 1e-12; });
}

// Enough records of sizes that share no factor with any block size that
// records lie across every boundary a reader might read ahead to.
std::vector<Ping> many_pings(int n) {
  std::vector<Ping> pings;
  // The mix of counts repeats only after 7 * 3 * 4 = 84 pings, so 90 pings cover every
  // combination, those without amplitudes or pixels included. The index serves as seed and as
  // seconds, which makes each ping distinct.
  for (int i = 0; i < n; i++) pings.push_back(varied(301 + 37 * (i % 7), 101 * (i % 3), 997 * (i % 4), 1.7e9 + i, i));
  return pings;
}

// Besides a temporary directory, the fixture gives each test a leak check: the count taken when it
// is built must be reached again after the test body, once its local objects are gone.
class GenericFiles : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(qz::test::tracked_blocks(), blocks_at_start_); }
  int blocks_at_start_ = qz::test::tracked_blocks();
  qz::test::TempDir dir_;
};

TEST_F(GenericFiles, Format71WrittenAndReadThroughTheLibrary) {
  const std::string path = dir_.path("line.qz71");
  const std::string long_comment(150, 'k');
  write_through_library(path, QZF_QZVRTAIH,
                        {note(long_comment), swath(101, 0, 1.7e9, 6000.0), swath(400, 2000, 1.7e9 + 1, 80.0)});
  Opened f(path, QZF_QZVRTAIH);
  ASSERT_EQ(f.status(), QZ_SUCCESS);
  ASSERT_EQ(f.next(), QZ_SUCCESS);
  EXPECT_EQ(f.kind, QZ_DATA_COMMENT);
  // The 150-character comment comes back cut to its first 128 characters.
  EXPECT_EQ(std::string(f.comment.data()), long_comment.substr(0, 128));
  ASSERT_EQ(f.next(), QZ_SUCCESS);
  EXPECT_EQ(f.kind, QZ_DATA_DATA);
  EXPECT_EQ(f.nbath, 101);
  EXPECT_NEAR(f.bath[50], 6000.0, 0.2f);  // within one step of the 0.2 m scale
  // swath leaves time_i at zeros, so the year must have come from time_d: 1.7e9 seconds after 1970
  // falls in November 2023.
  EXPECT_EQ(f.time_i[0], 2023);
  ASSERT_EQ(f.next(), QZ_SUCCESS);  // a larger ping grows the registered arrays
  EXPECT_EQ(f.nbath, 400);
  EXPECT_EQ(f.nss, 2000);
  // For a depth of 80, scale_for gives 80 / 30 thousandths, about 0.00267, so the tolerance is
  // just over one step.
  EXPECT_NEAR(f.bath[200], 80.0, 0.003);
  EXPECT_NEAR(f.ss[299], 300.0, 0.01);
  EXPECT_NEAR(f.sx[1999], 499.5, 0.034);  // one step of the 1000 m distance scale
  EXPECT_GE(f.distance, 0.0);
  EXPECT_EQ(f.next(), QZ_FAILURE);
  EXPECT_EQ(f.error, QZ_ERROR_READ_EOF);
}

TEST_F(GenericFiles, OldFormatIdNineOpensFormat71) {
  const std::string path = dir_.path("old_id.qz71");
  write_through_library(path, QZF_QZVRTAIH, {swath(11, 0, 1.7e9, 50.0)});
  // The file is an ordinary format 71 file; only the id handed to the reader differs.
  Opened f(path, 9);
  ASSERT_EQ(f.status(), QZ_SUCCESS);
  ASSERT_EQ(f.next(), QZ_SUCCESS);
  EXPECT_EQ(f.nbath, 11);
}

// Equal bytes show that values already rounded once to counts are not moved by a second trip
// through the library. The cases include an empty ping and one of 40000 beams, more than a signed
// 16-bit count can hold.
TEST_F(GenericFiles, RecordCopyIsByteIdentical) {
  struct Case {
    const char *name;
    int format;
    std::vector<Ping> pings;
    // The number of records the copy must meet, which may be less than the entries written: format
    // 72 is given four and keeps three, as its comment is not stored.
    int records;
  } cases[] = {
      {"format 71",
       QZF_QZVRTAIH,
       {note("survey 7"), swath(40000, 10, 1.7e9, 4000.0), swath(256, 1024, 1.7e9 + 2, 30.0), swath(0, 0, 1.7e9 + 3, 0),
        note(std::string(140, 'z'))},
       5},
      {"format 71, many records of odd sizes", QZF_QZVRTAIH, many_pings(90), 90},
      {"format 72",
       QZF_TOVEXQZ1,
       {swath(64, 0, 1.7e9, 3000.0), note("dropped"), swath(0, 0, 1.7e9 + 1, 0), swath(9, 0, 1.7e9 + 2, 12.0)},
       3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = dir_.path("a"), b = dir_.path("b");
    write_through_library(a, c.format, c.pings);
    {
      Opened in(a, c.format);
      ASSERT_EQ(in.status(), QZ_SUCCESS);
      void *out = nullptr;
      int nb = 0, na = 0, ns = 0, error = 0;
      ASSERT_EQ(qz_write_init(0, b.c_str(), c.format, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
      const auto r = qz::test::copy_records(in.ptr(), out);
      EXPECT_EQ(r.records_read, c.records);
      EXPECT_EQ(r.records_written, c.records);
      EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
      // The output must be closed before its bytes are compared. The input closes at the end of
      // this block.
      ASSERT_EQ(qz_close(0, &out, &error), QZ_SUCCESS);
    }
    EXPECT_EQ(qz::test::read_file(a), qz::test::read_file(b));
  }
}

TEST_F(GenericFiles, DamagedFilesAreReadToTheLastGoodRecord) {
  const std::string good = dir_.path("good.qz71"), bad = dir_.path("bad.qz71");
  write_through_library(good, QZF_QZVRTAIH, {swath(50, 100, 1.7e9, 100.0), swath(60, 0, 1.7e9 + 1, 100.0)});
  const auto bytes = qz::test::read_file(good);
  // The size of the first record, with a 90-byte header: 90 + 350 + 100 + 600 = 1140 bytes. The
  // second record starts there, and the cuts and the corrupted count are placed from it.
  const size_t first = 90 + 7 * 50 + 2 * 50 + 6 * 100;
  struct Case {
    const char *name;
    std::vector<unsigned char> file;
    int pings;
    std::vector<int> errors;  // of the failing reads, in order
  };
  auto corrupted = bytes;
  qz::put_be<int16_t>(corrupted.data() + first + 70, -7);  // second ping's beam count
  const Case cases[] = {
      {"cut in the second header", {bytes.begin(), bytes.begin() + first + 40}, 1, {QZ_ERROR_READ_EOF}},
      {"cut in the second ping's arrays", {bytes.begin(), bytes.end() - 1}, 1, {QZ_ERROR_READ_EOF}},
      {"corrupted count", corrupted, 1, {QZ_ERROR_UNINTELLIGIBLE, QZ_ERROR_READ_EOF}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qz::test::write_file(bad, c.file));
    Opened f(bad, QZF_QZVRTAIH);
    ASSERT_EQ(f.status(), QZ_SUCCESS);
    int pings = 0;
    std::vector<int> errors;
    for (int guard = 0; guard < 10; guard++) {
      if (f.next() == QZ_SUCCESS) {
        pings += f.kind == QZ_DATA_DATA;
        continue;
      }
      errors.push_back(f.error);
      // The corrupted count is expected to give an error that is not positive, so reading goes on
      // and then meets the end of the file. The cut files give the end of file at once.
      if (f.error > 0) break;
    }
    EXPECT_EQ(pings, c.pings);
    EXPECT_EQ(errors, c.errors);
  }
}

TEST_F(GenericFiles, EveryValueOfFormat71MatchesTheKeptDump) {
  const std::string written = dir_.path("written.qz71"), built = dir_.path("built.qz71");
  write_through_library(
      written, QZF_QZVRTAIH,
      {note("start of line 12"), varied(37, 37, 120, 1.7e9 + 0.25, 0.0), varied(5, 0, 0, 1.7e9 + 1.5, 1.0),
       varied(0, 0, 64, 1.7e9 + 2.75, 2.0), varied(73, 20, 333, 1.7e9 + 3.125, 3.0), note(std::string(130, 'q'))});
  std::vector<unsigned char> bytes = qz::test::read_file(written);
  // Records of three older or different layouts follow the written ones in a single file, so the
  // reader has to tell the layout anew for each record. Their order is part of the kept dump.
  for (const auto &r : {old_record(false, 9, 4, 12), old_record(true, 14, 0, 7), v5_record(21, 6, 18)})
    bytes.insert(bytes.end(), r.begin(), r.end());
  ASSERT_TRUE(qz::test::write_file(built, bytes));
  expect_dump(dump_records(built, QZF_QZVRTAIH), "format71_values.txt");
}

TEST_F(GenericFiles, EveryValueOfFormat72MatchesTheKeptDump) {
  const std::string written = dir_.path("written.qz72"), built = dir_.path("built.qz72");
  write_through_library(
      written, QZF_TOVEXQZ1,
      {varied(37, 0, 0, 1.7e9 + 0.25, 0.0), varied(1, 0, 0, 1.7e9 + 1.5, 1.0), varied(90, 0, 0, 1.7e9 + 3.125, 3.0)});
  std::vector<unsigned char> bytes = qz::test::read_file(written);
  // A damaged record: NaN and infinite values among ordinary ones.
  std::vector<unsigned char> odd = qz1_record(5, 1.25);
  unsigned char *beam = odd.data() + qz::qz1::kHeaderSize;
  // Each of the first three beams gets one bad value in a different field: the first double of
  // beam 0, the third of beam 1 and the second of beam 2. The other values stay ordinary.
  qz::put_le<double>(beam + 4, std::nan(""));
  qz::put_le<double>(beam + qz::qz1::kBeamSize + 20, std::nan(""));
  qz::put_le<double>(beam + 2 * qz::qz1::kBeamSize + 12, -HUGE_VAL);
  const size_t odd_body = odd.size() - qz::qz1::kChecksumSize;
  // With the checksum made to match again, the record is not turned away for its sum and the odd
  // values themselves reach the reader.
  qz::put_le<uint32_t>(odd.data() + odd_body, qz::qz1::checksum(odd.data(), odd_body));
  for (const auto &r : {qz1_record(12, 0.5), qz1_record(3, 2.25), odd}) bytes.insert(bytes.end(), r.begin(), r.end());
  ASSERT_TRUE(qz::test::write_file(built, bytes));
  expect_dump(dump_records(built, QZF_TOVEXQZ1), "format72_values.txt");
}

TEST_F(GenericFiles, FromAPipeReadsAsFromAFile) {
  struct Case {
    const char *name;
    // The searched ping is number 6 of many_pings: 301 + 37 * 6 = 523 beams, no amplitudes and 997
    // * 2 = 1994 pixels. Format 72 gives back no pixels.
    int format;
    const char *a_ping;  // one ping's counts, to show the file is not empty
  } cases[] = {{"format 71", QZF_QZVRTAIH, "counts 523 0 1994"}, {"format 72", QZF_TOVEXQZ1, "counts 523 0 0"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.path("line"), fifo = dir_.path("line.fifo");
    write_through_library(file, c.format, many_pings(12));
    // Both cases use the same name, and mkfifo fails if it already exists.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<unsigned char> bytes = qz::test::read_file(file);
    // The writer's open waits for the reader's, so it runs beside it; a
    // reader that stopped early must fail the test, not end the process.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] { qz::test::write_file(fifo, bytes); });
    const std::string from_pipe = dump_records(fifo, c.format);
    // dump_records has closed its end by now, so a writer still waiting on a full pipe gets a
    // write error and finishes. The old signal handler may come back only after the join, while no
    // write is left to raise SIGPIPE.
    writer.join();
    std::signal(SIGPIPE, old_handler);
    EXPECT_EQ(from_pipe, dump_records(file, c.format));
    EXPECT_NE(from_pipe.find(c.a_ping), std::string::npos);
  }
}

}  // namespace

}  // namespace test_generic_files
