// MR1 XDR formats 61, 62 and 63 on files built item by item: the annotation
// as comments, pings against the values written, counts above the limits,
// damaged headers, comments gathered on writing and byte-identical copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extlibs/qzbsio/tests/support/bs_bytes.hpp"
#include "sonarcore/formats/mr1/qzsys_mr1.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_mr1_xdr {

namespace {

using qz::test::Bytes;
using Blob = std::vector<unsigned char>;

// Errors are offset by -100 so that they can stand in one list with the positive record kinds;
// kinds() uses the same offset.
constexpr int kEof = -100 + QZ_ERROR_READ_EOF;
// Written as a difference because 2147483648 does not fit an int. The marker cannot be 0 or a
// small negative number, since -4 is itself a count under test.
constexpr int kSizes = -2147483647 - 1;  // a count taken from the vectors' sizes

// The annotation length appears twice when there is text, once as a header field and once as the
// prefix of the XDR string, and zeros pad the text to a multiple of four. For "five!" that makes
// 12 + 4 + 5 + 3 = 24 bytes; an empty annotation stops after 12. The outer remainder avoids four
// pad bytes when the length already divides by four.
Bytes file_header(const std::string &annotation, int magic = 6666, int count = 0) {
  Bytes b(QZ_BIG_ENDIAN);
  b.i32(magic).i32(count).i32(static_cast<int32_t>(annotation.size()));
  if (!annotation.empty()) {
    b.i32(static_cast<int32_t>(annotation.size())).text(annotation.c_str(), annotation.size());
    b.zeros((4 - annotation.size() % 4) % 4);
  }
  return b;
}

struct Ping {
  int sec = 1000000000 + 7;
  double lon = 200.5, lat = 21.25;
  float pressure_depth = 1000.0f, altitude = 450.0f, spacing = 1.5f, nadir_tt = 0.6f;
  std::vector<float> port_x, port_z, stbd_x, stbd_z, port_ss, stbd_ss;
  // Overriding these writes a count that disagrees with the samples that follow. Pixel counts have
  // no such override and come from the vectors.
  int port_bath_count = kSizes, stbd_bath_count = kSizes;
};

// Appends a ping; `tt` adds the nadir travel time and the sample times and
// angles (formats 62 and 63).
void ping(Bytes &b, const Ping &p, bool tt) {
  // The fixed part of a ping is 24 bytes here, 32 for the eight floats below and 28 for each side,
  // 112 in all, or 116 with the nadir travel time. The size checks in the tests rest on these
  // sums.
  b.i32(p.sec).i32(123456).f64(p.lon).f64(p.lat);
  b.f32(90.0f).f32(91.0f).f32(p.pressure_depth).f32(p.altitude).f32(1.5f).f32(-2.5f).f32(4.0f).f32(p.spacing);
  if (tt) b.f32(p.nadir_tt);
  // Each field gets its own offset from base, 10 for port and 20 for starboard, so a reader that
  // slips by one field returns a visibly wrong number.
  const auto side = [&](const std::vector<float> &x, const std::vector<float> &z, const std::vector<float> &ss,
                        int count, float base) {
    b.f32(base + 1).f32(base + 2).f32(base + 3).f32(base + 4);
    b.i32(count != kSizes ? count : static_cast<int32_t>(x.size()));
    b.f32(base + 5);
    b.i32(static_cast<int32_t>(ss.size()));
  };
  // Writes as many samples as x holds, whatever count the header states, and indexes z alike, so
  // both vectors need the same length. A sample takes 8 bytes, or 16 with time and angle.
  const auto samples = [&](const std::vector<float> &x, const std::vector<float> &z) {
    for (size_t i = 0; i < x.size(); i++) {
      b.f32(x[i]).f32(z[i]);
      if (tt) b.f32(0.5f + i).f32(-10.0f - i);
    }
  };
  // Both side headers come before any samples; then follow port samples, port pixels, starboard
  // samples and starboard pixels. A miscounted port section therefore shifts everything after it.
  side(p.port_x, p.port_z, p.port_ss, p.port_bath_count, 10.0f);
  side(p.stbd_x, p.stbd_z, p.stbd_ss, p.stbd_bath_count, 20.0f);
  samples(p.port_x, p.port_z);
  for (float v : p.port_ss) b.f32(v);
  samples(p.stbd_x, p.stbd_z);
  for (float v : p.stbd_ss) b.f32(v);
}

// Mixes k into the time and one value of several sections, so a test can tell which ping it got.
// The second port depth is negative to show that the sign survives.
Ping ping_n(int k) {
  Ping p;
  p.sec += k;
  p.port_x = {100.0f + k, 200.0f};
  p.port_z = {1200.0f, -1300.0f};
  p.stbd_x = {150.0f};
  p.stbd_z = {1250.0f + k};
  p.port_ss = {1.0f, 2.0f, 3.0f};
  p.stbd_ss = {4.0f + k};
  return p;
}

struct Read {
  int status, kind, error;
  // The memory is that of the larger store for each format, so a format 63 record fits and is
  // reached through a cast.
  std::shared_ptr<qzsys_mr1> store;  // holds a qzsys_mr1b for format 63
};

std::vector<Read> read_all(int format, const std::string &path, int verbose = 0) {
  std::vector<Read> out;
  // Position and time limits are wide enough to keep the test records from being filtered out.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *ptr = nullptr;
  // EXPECT_EQ is used because ASSERT_EQ cannot stand in a function that returns a value; the null
  // check below does the early exit.
  EXPECT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d,
                         &etime_d, &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  if (ptr == nullptr) return out;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  // The copy length must follow the format, as reading a qzsys_mr1 out of the smaller store would
  // run past its end.
  const size_t size = format == QZF_MR1BVRTA ? sizeof(qzsys_mr1b) : sizeof(qzsys_mr1);
  for (int guard = 0; guard < 100; guard++) {
    Read r{};
    r.status = qz_read_ping(verbose, ptr, store, &r.kind, &r.error);
    r.store = std::make_shared<qzsys_mr1>();
    // Each read refills the same store, so the record is copied out before the next one replaces
    // it, and before qz_close.
    if (r.status == QZ_SUCCESS) std::memcpy(r.store.get(), store, size);
    out.push_back(r);
    // A failure with a negative error is recorded but does not stop the loop; another failure,
    // such as the end of the file, does. The guard bounds the loop if the end is never reported.
    if (r.status != QZ_SUCCESS && r.error >= 0) break;
  }
  qz_close(0, &ptr, &error);
  return out;
}

std::vector<int> kinds(const std::vector<Read> &reads) {
  std::vector<int> k;
  for (const Read &r : reads) k.push_back(r.status == QZ_SUCCESS ? r.kind : -100 + r.error);
  return k;
}

class Mr1Xdr : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  // The default name is reused, so within one test a later write replaces the earlier input. A
  // test that loops over cases must finish reading a file before writing the next.
  std::string write(const Blob &bytes, const std::string &name = "in.mr1") {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
  // Copies `in` through format `format` and returns the copy's bytes.
  Blob copy(int format, const std::string &in) {
    const std::string out = dir.path("copy.mr1");
    const auto r = qz::test::copy_file(format, in, out);
    EXPECT_EQ(r.open_error, QZ_ERROR_NONE);
    EXPECT_EQ(r.write_error, QZ_ERROR_NONE);
    return qz::test::read_file(out);
  }
};

TEST_F(Mr1Xdr, AnnotationThenPingsOfFormat62) {
  // The 200 characters come back as comments of 80, 80 and 40, ahead of the pings. The copy at the
  // end must join them into one annotation to match byte for byte.
  const std::string annotation = std::string(80, 'a') + std::string(80, 'b') + std::string(40, 'c');
  Bytes b = file_header(annotation);
  for (int k = 0; k < 3; k++) ping(b, ping_n(k), true);
  const std::string path = write(b.data());
  const auto reads = read_all(QZF_MR1AVRTA, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 2, 2, 1, 1, 1, kEof}));
  EXPECT_EQ(std::string(reads[0].store->comment), std::string(80, 'a'));
  EXPECT_EQ(std::string(reads[1].store->comment), std::string(80, 'b'));
  EXPECT_EQ(std::string(reads[2].store->comment), std::string(40, 'c'));
  // Records 0 to 2 are comments, so index 4 is the ping built with k = 1: its second is 1000000008
  // and its first port distance 101.
  const qzsys_mr1 &s = *reads[4].store;
  EXPECT_EQ(s.mf_magic, 6666);
  EXPECT_EQ(s.sec, 1000000008);
  EXPECT_EQ(s.usec, 123456);
  EXPECT_DOUBLE_EQ(s.longitude, 200.5);
  EXPECT_FLOAT_EQ(s.roll, -2.5f);
  EXPECT_FLOAT_EQ(s.nadir_tt, 0.6f);
  EXPECT_FLOAT_EQ(s.port_transmit[1], 12.0f);
  EXPECT_FLOAT_EQ(s.port_ss_offset, 15.0f);
  EXPECT_FLOAT_EQ(s.stbd_pulse, 24.0f);
  EXPECT_EQ(s.port_bath_count, 2);
  EXPECT_FLOAT_EQ(s.port_xtrack[0], 101.0f);
  EXPECT_FLOAT_EQ(s.port_depth[1], -1300.0f);
  EXPECT_FLOAT_EQ(s.port_tt[1], 1.5f);
  EXPECT_FLOAT_EQ(s.port_angle[1], -11.0f);
  EXPECT_EQ(s.port_ss_count, 3);
  EXPECT_FLOAT_EQ(s.port_ss[2], 3.0f);
  EXPECT_FLOAT_EQ(s.stbd_depth[0], 1251.0f);
  EXPECT_FLOAT_EQ(s.stbd_ss[0], 5.0f);
  EXPECT_EQ(copy(QZF_MR1AVRTA, path), b.data());
}

TEST_F(Mr1Xdr, Format61KeepsDistancesAndDepthsOnly) {
  Ping p;
  p.port_x = {300.0f, 50.0f};
  p.port_z = {1400.0f, 1000.0f};  // the second at the towfish's depth
  p.stbd_x = {300.0f};
  p.stbd_z = {-1400.0f};
  Bytes b = file_header("");
  ping(b, p, false);
  EXPECT_EQ(b.data().size(), 12u + 112u + 3u * 8u);
  const std::string path = write(b.data());
  const auto reads = read_all(QZF_MR1PRHIG, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, kEof}));
  EXPECT_STREQ(reads[0].store->comment, "");
  const qzsys_mr1 &s = *reads[1].store;
  // This format carries no times or angles, so they are worked out on reading. The sample lies
  // 1400 - 1000 = 400 below the towfish and 300 across, a range of 500: the angle is atan(300 /
  // 400) = 36.87, negative to port, and the time 2 x 500 / 1500 = 0.667.
  EXPECT_NEAR(s.port_angle[0], -36.8699, 1e-3);
  EXPECT_NEAR(s.port_tt[0], 0.666667, 1e-5);
  // With no height below the towfish, time and angle are left at zero.
  EXPECT_EQ(s.port_angle[1], 0.0f);
  EXPECT_EQ(s.port_tt[1], 0.0f);
  // The depth of -1400 enters by its magnitude, so the flagged sample gets the same angle as its
  // port twin, with the sign of its side.
  EXPECT_NEAR(s.stbd_angle[0], 36.8699, 1e-3);
  // From the altitude: 2 x 450 / 1500 = 0.6.
  EXPECT_NEAR(s.nadir_tt, 0.6, 1e-6);
  EXPECT_FLOAT_EQ(s.port_transmit[0], 11.0f);  // no nadir time shifts the fields
  EXPECT_FLOAT_EQ(s.stbd_ss_offset, 25.0f);
  // The derived times and angles must not reach the copy, or it would be longer than the input.
  EXPECT_EQ(copy(QZF_MR1PRHIG, path), b.data());
}

TEST_F(Mr1Xdr, CountAboveTheLimitIsCutAndSkipped) {
  struct Case {
    const char *name;
    int format, verbose, samples, kept;
    const char *message;
  };
  const Case cases[] = {
      {"format 62, 1600 port samples, verbose 1", QZF_MR1AVRTA, 1, 1600, 1500,
       "Port bathymetry count exceeds SONARCORE maximum: 1600 1500\n"},
      {"format 62, verbose 0", QZF_MR1AVRTA, 0, 1600, 1500, ""},
      {"format 63, 80 port samples", QZF_MR1BVRTA, 1, 80, 75,
       "Port bathymetry count exceeds SONARCORE maximum: 80 75\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ping p = ping_n(0);
    p.port_x.assign(static_cast<size_t>(c.samples), 0.0f);
    p.port_z.assign(static_cast<size_t>(c.samples), 0.0f);
    // Depths rise with the index, so the last kept sample identifies itself: index 1499 holds
    // 1599.
    for (int i = 0; i < c.samples; i++) p.port_z[static_cast<size_t>(i)] = 100.0f + i;
    Bytes b = file_header("");
    ping(b, p, true);
    ping(b, ping_n(1), true);
    const std::string path = write(b.data());
    testing::internal::CaptureStderr();
    const auto reads = read_all(c.format, path, c.verbose);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // An empty message is found in any text, so the silent case needs this check of its own.
    if (c.verbose == 0) {
      EXPECT_EQ(err.find("exceeds"), std::string::npos);
    }
    ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, 1, kEof}));
    // A generic lambda, because the two store types share member names but not array sizes. The
    // pixel and starboard checks pass only if the excess samples were read past and not just left
    // in the file.
    const auto check = [&](const auto &s) {
      EXPECT_EQ(s.port_bath_count, c.kept);
      EXPECT_FLOAT_EQ(s.port_depth[c.kept - 1], 100.0f + c.kept - 1);
      EXPECT_FLOAT_EQ(s.port_ss[2], 3.0f);  // the section after the excess
      EXPECT_FLOAT_EQ(s.stbd_depth[0], 1250.0f);
    };
    if (c.format == QZF_MR1BVRTA)
      check(*reinterpret_cast<const qzsys_mr1b *>(reads[1].store.get()));
    else
      check(*reads[1].store);
    // The next ping is still found at its proper place, so a cut count costs no more than the
    // excess samples.
    EXPECT_EQ(reads[2].store->sec, 1000000008);
  }
}

TEST_F(Mr1Xdr, Format63CopiesByteForByte) {
  Bytes b = file_header("five!");
  EXPECT_EQ(b.data().size(), 24u);
  for (int k = 0; k < 2; k++) ping(b, ping_n(k), true);
  const std::string path = write(b.data());
  const auto reads = read_all(QZF_MR1BVRTA, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, 1, kEof}));
  const auto &s = *reinterpret_cast<const qzsys_mr1b *>(reads[2].store.get());
  EXPECT_FLOAT_EQ(s.stbd_tt[0], 0.5f);
  EXPECT_FLOAT_EQ(s.stbd_ss[0], 5.0f);
  EXPECT_EQ(copy(QZF_MR1BVRTA, path), b.data());
}

TEST_F(Mr1Xdr, EveryFormatCopiesByteForByte) {
  struct Case {
    int format;
    bool tt;
  };
  for (const Case c : {Case{QZF_MR1PRHIG, false}, Case{QZF_MR1AVRTA, true}, Case{QZF_MR1BVRTA, true}}) {
    SCOPED_TRACE(c.format);
    // These 86 characters exceed the 80 of one comment in the annotation test, end in a newline
    // and need two pad bytes, and the copy has to restore all of that.
    Bytes b = file_header(std::string(85, 'n') + "\n");
    for (int k = 0; k < 3; k++) ping(b, ping_n(k), c.tt);
    const std::string path = write(b.data());
    EXPECT_EQ(copy(c.format, path), b.data());
  }
}

// A read without a store leaves the record in the driver and goes on.
TEST_F(Mr1Xdr, EveryFormatReadsWithoutAStore) {
  for (const int format : {QZF_MR1PRHIG, QZF_MR1AVRTA, QZF_MR1BVRTA, QZF_MR1PRVR2}) {
    SCOPED_TRACE(format);
    Blob bytes;
    // This format has its own file layout, so its bytes come from the bstest helpers instead of
    // the local ones.
    if (format == QZF_MR1PRVR2) {
      qz::test::Bytes b = bstest::file_header("note\n");
      for (int k = 0; k < 2; k++) bstest::ping(b, bstest::sample_ping(2, 3, 4, 5, 10.0f * k));
      bytes = b.data();
    } else {
      Bytes b = file_header("note\n");
      for (int k = 0; k < 2; k++) ping(b, ping_n(k), format != QZF_MR1PRHIG);
      bytes = b.data();
    }
    void *ptr = qz::test::open_unbounded(write(bytes), format);
    ASSERT_NE(ptr, nullptr);
    std::vector<int> got;
    for (int guard = 0; guard < 10; guard++) {
      int kind = 0, error = 0;
      const int status = qz_read_ping(0, ptr, nullptr, &kind, &error);
      got.push_back(status == QZ_SUCCESS ? kind : -100 + error);
      // Stops at the first failure of whatever kind, unlike read_all, so an unexpected error shows
      // up as the last entry of the list.
      if (status != QZ_SUCCESS) break;
    }
    EXPECT_EQ(got, (std::vector<int>{QZ_DATA_COMMENT, QZ_DATA_DATA, QZ_DATA_DATA, kEof}));
    int error = 0;
    qz_close(0, &ptr, &error);
  }
}

TEST_F(Mr1Xdr, NegativeCountReadsNothing) {
  Ping p = ping_n(0);
  p.port_x.clear();
  p.port_z.clear();
  // The file states -4 but holds no port samples. The reader keeps the number as it is, takes
  // nothing for it, and finds the port pixels directly after.
  p.port_bath_count = -4;
  Bytes b = file_header("");
  ping(b, p, true);
  const auto reads = read_all(QZF_MR1AVRTA, write(b.data()));
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, kEof}));
  EXPECT_EQ(reads[1].store->port_bath_count, -4);
  EXPECT_FLOAT_EQ(reads[1].store->port_ss[0], 1.0f);
}

TEST_F(Mr1Xdr, DamagedHeadersEndTheFile) {
  struct Case {
    const char *name;
    Blob bytes;
  };
  Bytes wrong_magic = file_header("note", 6667);
  Bytes negative(QZ_BIG_ENDIAN);
  negative.i32(6666).i32(0).i32(-1);
  Bytes huge(QZ_BIG_ENDIAN);
  // Rounding this length up to a multiple of four no longer fits an int, so the reader has to
  // reject it before such arithmetic or an allocation.
  huge.i32(6666).i32(0).i32(2147483647).i32(2147483647).text("abcd", 4);
  Bytes longer(QZ_BIG_ENDIAN);
  // The file holds fewer than 1000 bytes after this point, even with the ping appended, so the
  // text cannot be read in full.
  longer.i32(6666).i32(0).i32(1000).i32(1000).text("abcd", 4);
  const Case cases[] = {{"magic 6667", wrong_magic.data()},
                        {"negative annotation length", negative.data()},
                        {"annotation length 2^31 - 1", huge.data()},
                        {"annotation longer than the file", longer.data()},
                        {"empty file", {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b(QZ_BIG_ENDIAN);
    b.raw(c.bytes);
    // A sound ping follows each damaged header, so a reader that went on regardless would return a
    // record instead of the end of file. The empty case drops it again on the next line.
    ping(b, ping_n(0), true);
    if (c.bytes.empty()) b = Bytes(QZ_BIG_ENDIAN);
    EXPECT_EQ(kinds(read_all(QZF_MR1AVRTA, write(b.data()))), (std::vector<int>{kEof}));
  }
}

// Writes `comments`, then a ping (when `with_ping`), then `after` comments;
// returns the write errors in order.
template <typename S = qzsys_mr1>
std::vector<int> write_records(int format, const std::string &path, const std::vector<std::string> &comments,
                               bool with_ping, const std::vector<std::string> &after = {}, int port_count = 1) {
  std::vector<int> errors;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *ptr = nullptr;
  EXPECT_EQ(qz_write_init(0, path.c_str(), format, &ptr, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  if (ptr == nullptr) return errors;
  void *store = nullptr;
  EXPECT_EQ(qz_alloc(0, ptr, &store, &error), QZ_SUCCESS);
  // S must be the store type that belongs to the format, since qz_alloc hands back an untyped
  // pointer.
  auto &s = *static_cast<S *>(store);
  // One store serves all records. The error is reset before each write because the outcome is
  // taken from it, not from the returned status.
  const auto put = [&](int kind, const std::string &text) {
    s.kind = kind;
    std::snprintf(s.comment, sizeof(s.comment), "%s", text.c_str());
    error = 0;
    qz_write_ping(0, ptr, store, &error);
    errors.push_back(error);
  };
  for (const auto &c : comments) put(QZ_DATA_COMMENT, c);
  if (with_ping) {
    // The count may exceed the arrays on purpose; just sample 0 is filled.
    s.port_bath_count = port_count;
    s.port_xtrack[0] = 300.0f;
    s.port_depth[0] = 1400.0f;
    s.pressure_depth = 1000.0f;
    s.sec = 5;
    put(QZ_DATA_DATA, "");
  }
  for (const auto &c : after) put(QZ_DATA_COMMENT, c);
  // The store is released first, because qz_deall still needs the descriptor that qz_close gives
  // up.
  qz_deall(0, ptr, &store, &error);
  qz_close(0, &ptr, &error);
  return errors;
}

TEST_F(Mr1Xdr, CommentsBeforeTheFirstPingGoIntoTheHeader) {
  const std::string path = dir.path("out.mr1");
  // The two early comments are joined without a separator. Once the ping is out the header is
  // fixed, so the late comment is refused with an error and leaves no bytes, as the size check
  // below confirms.
  EXPECT_EQ(write_records(QZF_MR1PRHIG, path, {"ab", "cd"}, true, {"late"}),
            (std::vector<int>{0, 0, 0, QZ_ERROR_BAD_WRITE_KIND}));
  const Blob bytes = qz::test::read_file(path);
  // Guards the begin() + 20 below. The header is 12 bytes, a length of 4 and the 4 characters.
  ASSERT_GE(bytes.size(), 20u);
  Bytes expected = file_header("abcd");
  const Blob head(bytes.begin(), bytes.begin() + 20);
  EXPECT_EQ(head, expected.data());
  EXPECT_EQ(bytes.size(), 20u + 112u + 8u);
  const auto reads = read_all(QZF_MR1PRHIG, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, kEof}));
  EXPECT_STREQ(reads[0].store->comment, "abcd");
  EXPECT_FLOAT_EQ(reads[1].store->port_depth[0], 1400.0f);
}

TEST_F(Mr1Xdr, NewStoreWritesAReadableFile) {
  // A store never filled from a file: its header must still carry the magic.
  const std::string path = dir.path("new.mr1");
  // No comments are written, yet reading gives one: an empty annotation still comes back as a
  // single empty comment record.
  EXPECT_EQ(write_records<qzsys_mr1b>(QZF_MR1BVRTA, path, {}, true), (std::vector<int>{0}));
  EXPECT_EQ(kinds(read_all(QZF_MR1BVRTA, path)), (std::vector<int>{2, 1, kEof}));
}

TEST_F(Mr1Xdr, WriterStopsAtTheArrays) {
  // A count above the store's arrays: the file carries only what they hold.
  const std::string path = dir.path("big.mr1");
  EXPECT_EQ(write_records<qzsys_mr1b>(QZF_MR1BVRTA, path, {}, true, {}, 5000), (std::vector<int>{0}));
  // The 5000 is cut to 75 samples of 16 bytes, after 12 bytes of file header and 116 of ping
  // header. The stated count must be cut as well, or a reader would look for samples that are not
  // there.
  EXPECT_EQ(qz::test::read_file(path).size(), 12u + 116u + 16u * 75u);
  const auto reads = read_all(QZF_MR1BVRTA, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, kEof}));
  EXPECT_EQ(reinterpret_cast<const qzsys_mr1b *>(reads[1].store.get())->port_bath_count, 75);
}

}  // namespace

}  // namespace test_mr1_xdr
