// Format 151 on files built byte by byte: the four versions read back the
// values written and rewrite byte for byte with their sidescan files, the
// scale codings, the version-4 status bit, the sidescan binning, and
// damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hdcs_files.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hdcs.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_hdcs_files {

namespace {

using hdcstest::Beam;
using hdcstest::Profile;
using hdcstest::Record;
using hdcstest::Summary;

constexpr double kRadToDeg = 57.29577951308232;

int live_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// A format-151 file opened through the library, read record by record.
class Hdcs151 {
 public:
  explicit Hdcs151(const std::string &path, int verbose = 0) : verbose_(verbose) {
    const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
    const int btime[7] = {1930, 1, 1, 0, 0, 0, 0};
    const int etime[7] = {3000, 1, 1, 0, 0, 0, 0};
    double bt = 0.0, et = 0.0;
    int nb = 0, na = 0, ns = 0;
    open_status_ = qz_read_init(verbose, path.c_str(), QZF_OMGHDCSJ, 1, 0, bounds, btime, etime, 0.0, 1.0e9, &h_, &bt,
                                &et, &nb, &na, &ns, &open_error_);
  }
  ~Hdcs151() {
    int error = 0;
    if (h_ != nullptr) qz_close(0, &h_, &error);
  }
  Hdcs151(const Hdcs151 &) = delete;
  Hdcs151 &operator=(const Hdcs151 &) = delete;

  bool ok() const { return open_status_ == QZ_SUCCESS; }
  int open_error() const { return open_error_; }
  qz_io_descriptor *d() { return static_cast<qz_io_descriptor *>(h_); }
  qzsys_hdcs &store() { return *static_cast<qzsys_hdcs *>(d()->own_store); }

  // One record: status, error and kind.
  struct Read {
    int status, error, kind;
  };
  Read read() {
    int kind = 0, error = 0;
    const int status = qz_read_ping(verbose_, h_, d()->own_store, &kind, &error);
    return {status, error, d()->new_kind};
  }
  // Reads up to the next profile read without error; false at a fatal error.
  bool next_profile() {
    for (int i = 0; i < 100; i++) {
      const Read r = read();
      if (r.status == QZ_SUCCESS && r.kind == QZ_DATA_DATA) return true;
      if (r.status != QZ_SUCCESS && r.error > 0) return false;
    }
    return false;
  }

 private:
  int verbose_;
  void *h_ = nullptr;
  int open_status_ = QZ_FAILURE;
  int open_error_ = 0;
};

struct Extracted {
  int kind = 0, nbath = 0, namp = 0, nss = 0;
  int time_i[7] = {};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  std::vector<char> flag = std::vector<char>(2048);
  std::vector<double> bath = std::vector<double>(2048), amp = std::vector<double>(2048),
                      across = std::vector<double>(2048), along = std::vector<double>(2048),
                      ss = std::vector<double>(1024), ssx = std::vector<double>(1024), ssl = std::vector<double>(1024);
  std::string comment;
};

Extracted extract(qz_io_descriptor *d, void *store) {
  Extracted e;
  std::vector<char> comment(QZ_COMMENT_MAXLINE, 0);
  int error = 0;
  EXPECT_EQ(qzsys_hdcs_extract(0, d, store, &e.kind, e.time_i, &e.time_d, &e.lon, &e.lat, &e.speed, &e.heading,
                               &e.nbath, &e.namp, &e.nss, e.flag.data(), e.bath.data(), e.amp.data(), e.across.data(),
                               e.along.data(), e.ss.data(), e.ssx.data(), e.ssl.data(), comment.data(), &error),
            QZ_SUCCESS);
  e.comment = comment.data();
  return e;
}

// The first profile of every fixture: 1 rad heading, attitude, a good, a
// flagged and a null beam with raw sidescan.
Profile first_profile(const Summary &s) {
  Profile p;
  p.status = 3;
  p.time_offset = 2500;
  p.lat_offset = 1000;
  p.long_offset = -2000;
  p.heading = 10000000;
  p.heave = 150;
  p.pitch = 200000;
  p.roll = -300000;
  p.tide = 100;
  p.velocity = 2500;
  p.power = 1;
  Beam good, flagged, null;
  good.depth = 25000, good.across = -12000, good.along = 1500, good.reflectivity = 200, good.q = 3;
  flagged.status = 22, flagged.depth = 45000, flagged.across = 3000, flagged.along = 800, flagged.reflectivity = 90;
  good.no_samples = 4, good.offset = 0, good.centre = 2;
  flagged.no_samples = 3, flagged.offset = 4, flagged.centre = 1;
  null.offset = 7;
  if (s.version == 2) {
    // scale 1 (along coded -20000), scale 10 (along coded -10000), scale 1
    good.along = 1500 - 20000;
    flagged.depth = 4500, flagged.across = 300, flagged.along = 80 - 10000;
    null.along = -20000;
  } else if (s.version >= 3) {
    flagged.depth = 22500, flagged.across = 1500, flagged.along = 400, flagged.power = 1;
  }
  good.ext_i8 = -5, good.ext_u16 = 60000, good.ext_i32 = -123456, good.ext_f32 = 1.25f, good.ext_f32b = -2.5f;
  flagged.ext_i32 = 77;
  p.beams = {good, flagged, null};
  p.samples = {10, -20, 30, -40, 50, 60, -70};
  p.ext_i16 = -7, p.ext_i32 = 123456, p.ext_i32b = -99, p.ext_i16b = 321, p.block_i32 = 4242, p.mask6_i32 = 55;
  p.ext_i8 = -3, p.ext_f32 = 3.5f;
  for (int i = 0; i < 20; i++) p.block_values[i] = static_cast<int16_t>(100 * i - 900);
  return p;
}

Profile second_profile(const Summary &s) {
  Profile p = first_profile(s);
  p.time_offset = 3500;
  for (Beam &b : p.beams) b.offset += 7;
  p.samples = {1, 2, 3, 4, 5, 6, 7};
  return p;
}

Summary summary_of(int version) {
  Summary s;
  s.version = version;
  switch (version) {
    case 1:
      s.tool = 8, s.profile_size = 64, s.max_beams = 81, s.beam_size = 64;
      break;
    case 2:
      s.tool = 36, s.profile_size = 32, s.max_beams = 400, s.beam_size = 20;
      break;
    case 3:
      s.tool = 36, s.profile_size = 32, s.max_beams = 400, s.beam_size = 28;
      break;
    default:
      s.tool = 36, s.profile_size = 104, s.max_beams = 4, s.beam_size = 40;
      std::copy(std::begin(hdcstest::kKnownProfileMask), std::end(hdcstest::kKnownProfileMask), s.profile_mask);
      std::copy(std::begin(hdcstest::kKnownBeamMask), std::end(hdcstest::kKnownBeamMask), s.beam_mask);
      break;
  }
  return s;
}

class HdcsFiles : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(live_blocks(), blocks_at_start_); }
  int blocks_at_start_ = live_blocks();
  qz::test::TempDir dir_;

  // The file's first two profiles written to out through the writer, the
  // second edited on the way.
  static void copy_editing_second(const std::string &in, const std::string &out,
                                  const std::function<void(qzsys_hdcs &)> &edit) {
    Hdcs151 f(in);
    void *w = nullptr;
    int nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_OMGHDCSJ, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
    for (int i = 0; i < 2; i++) {
      ASSERT_EQ(f.read().status, QZ_SUCCESS);
      if (i == 1) edit(f.store());
      ASSERT_EQ(qz_write_ping(0, w, f.d()->own_store, &error), QZ_SUCCESS);
    }
    ASSERT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
  }
};

TEST_F(HdcsFiles, EveryVersionReadsTheValuesWrittenAndRewritesByteForByte) {
  for (int version = 1; version <= 4; version++) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Summary s = summary_of(version);
    const Profile p1 = first_profile(s), p2 = second_profile(s);
    const std::string path = dir_.path("v" + std::to_string(version) + ".hdcs");
    hdcstest::write_hdcs(path, s, {{"first line", nullptr}, {"", &p1}, {"second line", nullptr}, {"", &p2}});

    Hdcs151 f(path);
    ASSERT_TRUE(f.ok());
    const int kinds[] = {QZ_DATA_SUMMARY, QZ_DATA_COMMENT, QZ_DATA_DATA, QZ_DATA_COMMENT, QZ_DATA_DATA};
    for (int i = 0; i < 5; i++) {
      SCOPED_TRACE("record " + std::to_string(i));
      const Hdcs151::Read r = f.read();
      ASSERT_EQ(r.status, QZ_SUCCESS) << r.error;
      EXPECT_EQ(r.kind, kinds[i]);
      if (i == 1) {
        EXPECT_EQ(extract(f.d(), f.d()->own_store).comment, "first line");
      }
      if (i != 2) continue;
      qzsys_hdcs &st = f.store();
      EXPECT_EQ(st.numDepths, 3);
      EXPECT_EQ(st.numSamples, 7);
      EXPECT_EQ(st.ss_raw[1], -20);
      EXPECT_EQ(st.ss_raw[6], -70);
      EXPECT_EQ(st.status, 3);

      int kind = 0, time_i[7], error = 0;
      double time_d, lon, lat, speed, heading, draft, roll, pitch, heave;
      ASSERT_EQ(qz_extract_nav(0, f.d(), f.d()->own_store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft,
                               &roll, &pitch, &heave, &error),
                QZ_SUCCESS);
      EXPECT_DOUBLE_EQ(time_d, 1.7e9 + 2.5);
      EXPECT_NEAR(lat, (1000 * 10e-9 + 0.7853982) * kRadToDeg, 1e-9);
      EXPECT_NEAR(lon, (-2000 * 10e-9 - 2.1816616) * kRadToDeg, 1e-9);
      EXPECT_NEAR(heading, kRadToDeg, 1e-9);
      EXPECT_NEAR(pitch, 0.02 * kRadToDeg, 1e-9);
      EXPECT_NEAR(roll, -0.03 * kRadToDeg, 1e-9);
      EXPECT_DOUBLE_EQ(heave, 0.15);
      // Versions 2 and 3 carry no velocity.
      EXPECT_NEAR(speed, version == 2 || version == 3 ? 0.0 : 2500 * 0.0036, 1e-12);

      const Extracted e = extract(f.d(), f.d()->own_store);
      ASSERT_EQ(e.nbath, 3);
      const struct {
        int flag;
        double depth, across, along;
      } beams[] = {{0, 24.9, -12.0, 1.5}, {5, 44.9, 3.0, 0.8}, {1, 0.0, 0.0, 0.0}};
      for (int b = 0; b < 3; b++) {
        SCOPED_TRACE("beam " + std::to_string(b));
        EXPECT_EQ(static_cast<unsigned char>(e.flag[b]), beams[b].flag);
        EXPECT_NEAR(e.bath[b], beams[b].depth, 1e-9);
        EXPECT_NEAR(e.across[b], beams[b].across, 1e-9);
        EXPECT_NEAR(e.along[b], beams[b].along, 1e-9);
      }
      EXPECT_EQ(e.amp[0], 200);
      if (version == 4) {
        EXPECT_EQ(st.beams[0].m5_bits5_6[0], -5);
        EXPECT_EQ(st.beams[0].m5_bit9, 60000);
        EXPECT_EQ(st.beams[0].m5_bits11_16[0], -123456);
        EXPECT_EQ(st.beams[0].m4_bit6, 1.25f);
        EXPECT_EQ(st.pm5_block[1].bit6, 4243);
        EXPECT_EQ(st.pm5_block[0].bit6, 0);
        EXPECT_EQ(st.pm5_block[1].bit15[19], 100 * 19 - 900 + 1);
        EXPECT_EQ(st.pm7_bit5, 3.5f);
        EXPECT_EQ(st.v4ProfileReserved[12], 1012);
        EXPECT_EQ(st.v4BeamReserved[0], 1100);
      }
    }
    const Hdcs151::Read end = f.read();
    EXPECT_EQ(end.status, QZ_FAILURE);
    EXPECT_EQ(end.error, QZ_ERROR_READ_EOF);

    const std::string out = dir_.path("copy" + std::to_string(version) + ".hdcs");
    const qz::test::CopyResult r = qz::test::copy_file(QZF_OMGHDCSJ, path, out);
    EXPECT_EQ(r.records_written, 5);
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(qz::test::read_file(out), qz::test::read_file(path));
    EXPECT_EQ(qz::test::read_file(out + ".ss_data"), qz::test::read_file(path + ".ss_data"));
  }
}

// Raw version-2 along-track values carry the scale of depth, across- and
// along-track; 15000 and above keep the scale of the beam before.
TEST_F(HdcsFiles, Version2AlongTrackCodesTheScale) {
  const struct {
    int raw, scale, along;
  } cases[] = {{-13001, 1, 6999},   {-13000, 10, -30000},   {-5001, 10, 49990},     {-5000, 100, -500000},
               {4999, 100, 499900}, {5000, 1000, -5000000}, {14999, 1000, 4999000}, {15000, 1000, 15000000}};
  Summary s = summary_of(2);
  Profile p;
  for (const auto &c : cases) {
    Beam b;
    b.depth = 1;
    b.across = -2;
    b.along = c.raw;
    p.beams.push_back(b);
  }
  const std::string path = dir_.path("scale.hdcs");
  hdcstest::write_hdcs(path, s, {{"", &p}});
  Hdcs151 f(path);
  ASSERT_TRUE(f.next_profile());
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE("raw " + std::to_string(cases[i].raw));
    const qzsys_hdcs_beam &b = f.store().beams[i];
    EXPECT_EQ(b.observedDepth, cases[i].scale);
    EXPECT_EQ(b.acrossTrack, -2 * cases[i].scale);
    EXPECT_EQ(b.alongTrack, cases[i].along);
  }
}

// Whole version-3 beams at the ends of their fields' ranges: each value
// keeps its sign as it widens, the scaled ones take 2^exponent, and the
// fields version 3 does not have stay zero.
TEST_F(HdcsFiles, Version3BeamsKeepEveryFieldsSignAndScale) {
  const struct {
    int status, depth, across, along, reflectivity, q, no_samples, centre, depress, power;
  } cases[] = {{-128, -32768, 32767, -1, 255, -128, 32767, -32768, -32768, 16},
               {127, 32767, -32768, 1, 0, 127, 0, 32767, 32767, 0},
               {22, -1, 1, -32768, 128, -1, 1, -1, -1, 1}};
  Profile p;
  for (const auto &c : cases) {
    Beam b;
    b.status = c.status, b.depth = c.depth, b.across = c.across, b.along = c.along;
    b.reflectivity = c.reflectivity, b.q = c.q, b.no_samples = c.no_samples, b.offset = -7, b.centre = c.centre;
    b.depress = c.depress, b.power = c.power;
    p.beams.push_back(b);
  }
  const std::string path = dir_.path("ends.hdcs");
  hdcstest::write_hdcs(path, summary_of(3), {{"", &p}});
  Hdcs151 f(path);
  ASSERT_TRUE(f.next_profile());
  ASSERT_EQ(f.store().numDepths, 3);
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE("beam " + std::to_string(i));
    const auto &c = cases[i];
    const qzsys_hdcs_beam &x = f.store().beams[i];
    const int64_t scale = int64_t{1} << c.power;
    EXPECT_EQ(x.status, c.status);
    EXPECT_EQ(x.observedDepth, c.depth * scale);
    EXPECT_EQ(x.acrossTrack, c.across * scale);
    EXPECT_EQ(x.alongTrack, c.along * scale);
    EXPECT_EQ(x.reflectivity, c.reflectivity);
    EXPECT_EQ(x.Q_factor, c.q);
    EXPECT_EQ(x.no_samples, c.no_samples);
    EXPECT_EQ(x.offset, -7);
    EXPECT_EQ(x.centre_no, c.centre);
    EXPECT_EQ(x.beam_depress_angle, c.depress);
    EXPECT_EQ(x.scalePower, c.power);
    // The values the test writer puts in every beam.
    EXPECT_EQ(x.calibBackscatter, 7);
    EXPECT_EQ(x.AngleIndepBacks, 8);
    EXPECT_EQ(x.range, 99);
    EXPECT_EQ(x.beam_heading_angle, 9000);
    EXPECT_EQ(x.samp_win_length, 10);
    EXPECT_EQ(x.latOffset, 0);
    EXPECT_EQ(x.depthAccuracy, 0);
    EXPECT_EQ(x.beam_no, 0);
    EXPECT_EQ(x.sample_unit, 0);
    EXPECT_EQ(x.m4_bit6, 0.0f);
    EXPECT_EQ(x.m5_bits11_16[5], 0);
  }
}

// Beams shorter than their version's fields (tool type 5 keeps 10 bytes of
// each in version 3): what lies past them reads as zero, never as the next
// beam's bytes, and the profile header past its 32 bytes likewise.
TEST_F(HdcsFiles, ShortBeamRecordsKeepOnlyTheFieldsTheyHold) {
  Summary s = summary_of(3);
  s.tool = 5, s.profile_size = 32, s.max_beams = 19, s.beam_size = 10;
  Profile p;
  p.samp_rate = 3000;
  Beam a, b;
  a.depth = 1200, a.across = -300, a.along = 40, a.reflectivity = 9;
  a.no_samples = 5, a.offset = 77, a.centre = 2, a.depress = 4500, a.power = 3;
  b.depth = 1500, b.across = 600, b.along = -50, b.reflectivity = 11;
  p.beams = {a, b};
  const std::string path = dir_.path("short.hdcs");
  hdcstest::write_hdcs(path, s, {{"", &p}});
  Hdcs151 f(path);
  ASSERT_TRUE(f.next_profile());
  const qzsys_hdcs &st = f.store();
  ASSERT_EQ(st.numDepths, 2);
  EXPECT_EQ(st.samp_rate, 0);
  const int want[2][4] = {{1200, -300, 40, 9}, {1500, 600, -50, 11}};
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE("beam " + std::to_string(i));
    const qzsys_hdcs_beam &x = st.beams[i];
    EXPECT_EQ(x.observedDepth, want[i][0]);
    EXPECT_EQ(x.acrossTrack, want[i][1]);
    EXPECT_EQ(x.alongTrack, want[i][2]);
    EXPECT_EQ(x.reflectivity, want[i][3]);
    EXPECT_EQ(x.range, 0);
    EXPECT_EQ(x.offset, 0);
    EXPECT_EQ(x.no_samples, 0);
    EXPECT_EQ(x.centre_no, 0);
    EXPECT_EQ(x.beam_depress_angle, 0);
    EXPECT_EQ(x.scalePower, 0);
  }
}

// What the writers of versions 2 and 3 put in a beam of a given depth.
TEST_F(HdcsFiles, WritersChooseTheScaleFromTheLargestValue) {
  const struct {
    int version, depth_mm, raw_depth, code;  // code: version-2 raw along of along 0, version-3 exponent
  } cases[] = {{2, 29999, 29999, -20000}, {2, 30000, 3000, -10000}, {2, 300000, 3000, 0},   {2, 3000000, 3000, 10000},
               {3, 31999, 31999, 0},      {3, 32000, 16000, 1},     {3, 8191999, 31999, 8}, {3, 8192000, 8000, 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.depth_mm));
    const Summary s = summary_of(c.version);
    Profile p;
    p.beams.resize(1);
    p.beams[0].depth = 1;
    const std::string in = dir_.path("in.hdcs"), out = dir_.path("out.hdcs");
    hdcstest::write_hdcs(in, s, {{"", &p}});
    copy_editing_second(in, out, [&](qzsys_hdcs &st) {
      st.beams[0].observedDepth = c.depth_mm;
      st.beams[0].alongTrack = 0;
    });
    if (HasFatalFailure()) return;
    const std::vector<unsigned char> bytes = qz::test::read_file(out);
    const size_t beam = 96 + static_cast<size_t>(s.profile_size);
    ASSERT_GE(bytes.size(), beam + 28);
    EXPECT_EQ(qz::get_be<int16_t>(&bytes[beam]), c.raw_depth);
    if (c.version == 2) {
      EXPECT_EQ(qz::get_be<int16_t>(&bytes[beam + 8]), c.code);
    } else {
      EXPECT_EQ(bytes[beam + 25], c.code);
    }
  }
}

// A beam written in versions 2 and 3 reads back as written (to its scale)
// when its along-track distance is past what the depth's scale holds, when
// values need more than the writers' largest exponent, and when the beam is
// too short to hold a scale; no field wraps, and the next beam keeps its own.
TEST_F(HdcsFiles, WrittenBeamsReadBackWhateverScaleTheyNeed) {
  const struct {
    const char *name;
    int version, tool, beam_size;  // a short-beam tool, or 0 for the usual fixture
    int depth, across, along;      // mm
  } cases[] = {
      {"v2 along past scale 1", 2, 0, 0, 10, -20, -30000},
      {"v2 along at the top of scale 10", 2, 0, 0, 10, 20, 49990},
      {"v2 along just past scale 1's top", 2, 0, 0, 100, 0, 7000},
      {"v2 along needing scale 100", 2, 0, 0, 100, -100, -500000},
      {"v2 along needing scale 1000", 2, 0, 0, 1000, 0, 4999000},
      {"v3 along past 16 bits at exponent 0", 3, 0, 0, -2, 2, -65536},
      {"v3 depth needing exponent 11", 3, 0, 0, 32767 * 2048, 0, 0},
      {"v2 beam without the along-track field", 2, 20, 8, 30000, -30000, 0},
      {"v3 beam without the exponent", 3, 5, 10, 32000, -32000, 640},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Summary s = summary_of(c.version);
    if (c.tool != 0) {
      s.tool = c.tool, s.max_beams = c.tool == 20 ? 1280 : 19, s.beam_size = c.beam_size;
    }
    Profile p;
    p.beams.resize(2);
    p.beams[0].depth = p.beams[1].depth = 1;
    const std::string in = dir_.path("in.hdcs"), out = dir_.path("out.hdcs");
    hdcstest::write_hdcs(in, s, {{"", &p}});
    copy_editing_second(in, out, [&](qzsys_hdcs &st) {
      qzsys_hdcs_beam &b = st.beams[0];
      b.observedDepth = c.depth, b.acrossTrack = c.across, b.alongTrack = c.along;
      st.beams[1].observedDepth = 7, st.beams[1].acrossTrack = -3;
    });
    if (HasFatalFailure()) return;
    Hdcs151 back(out);
    ASSERT_TRUE(back.next_profile());
    const qzsys_hdcs_beam &b = back.store().beams[0];
    EXPECT_EQ(b.observedDepth, c.depth);
    EXPECT_EQ(b.acrossTrack, c.across);
    if (c.beam_size == 0 || c.beam_size >= 10) {
      EXPECT_EQ(b.alongTrack, c.along);
    }
    EXPECT_EQ(back.store().beams[1].observedDepth, 7);
    EXPECT_EQ(back.store().beams[1].acrossTrack, -3);
  }
}

// What extract gives, inserted back unchanged (as a program that edits only
// flags does on every pass), leaves every stored integer as it was.
TEST_F(HdcsFiles, ExtractedValuesInsertedBackKeepTheirIntegers) {
  for (int version = 1; version <= 4; version++) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Summary s = summary_of(version);
    Profile p = first_profile(s);
    p.heading = 12345679, p.lat_offset = 1000003, p.long_offset = -2000003, p.velocity = 2507;
    const std::string path = dir_.path("insert.hdcs");
    hdcstest::write_hdcs(path, s, {{"", &p}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    qzsys_hdcs &r = f.store();
    const auto integers = [&r] {
      std::vector<long long> v = {r.timeOffset, r.vesselLatOffset, r.vesselLongOffset, r.vesselHeading,
                                  r.vesselVelocity};
      for (int i = 0; i < r.numDepths; i++) v.push_back(r.beams[i].observedDepth);
      return v;
    };
    const std::vector<long long> first = integers();
    for (int pass = 1; pass <= 3; pass++) {
      SCOPED_TRACE(pass);
      Extracted e = extract(f.d(), &r);
      int error = 0;
      ASSERT_EQ(qzsys_hdcs_insert(0, f.d(), &r, e.kind, e.time_i, e.time_d, e.lon, e.lat, e.speed, e.heading, e.nbath,
                                  e.namp, 0, e.flag.data(), e.bath.data(), e.amp.data(), e.across.data(),
                                  e.along.data(), nullptr, nullptr, nullptr, nullptr, &error),
                QZ_SUCCESS);
      EXPECT_EQ(integers(), first);
    }
  }
}

// Bit 0 of profile mask 1 carries the status byte of the profile and of
// every beam (the beam's only when beam mask 1 selects anything).
TEST_F(HdcsFiles, Version4ProfileMaskBit0GovernsBothStatusBytes) {
  const struct {
    int32_t profile_mask1, beam_mask1;
    int profile_status, beam_status;
  } cases[] = {
      {0x7FF, hdcstest::kKnownBeamMask[0], 3, 22}, {0x7FE, hdcstest::kKnownBeamMask[0], 0, 0}, {0x7FF, 0, 3, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.profile_mask1) + " " + std::to_string(c.beam_mask1));
    Summary s = summary_of(4);
    s.profile_mask[0] = c.profile_mask1;
    s.beam_mask[0] = c.beam_mask1;
    Profile p = first_profile(s);
    p.samples.clear();
    for (Beam &b : p.beams) b.no_samples = 0;
    p.beams[1].no_samples = 1234;  // a field after the status byte shows the alignment
    const std::string path = dir_.path("mask.hdcs");
    hdcstest::write_hdcs(path, s, {{"", &p}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    EXPECT_EQ(f.store().status, c.profile_status);
    EXPECT_EQ(f.store().numDepths, 3);
    EXPECT_EQ(f.store().beams[1].status, c.beam_status);
    EXPECT_EQ(f.store().beams[1].no_samples, 1234);
  }
}

// A version-3 file of tool type 10 (56-byte profiles with a sample rate).
Summary binning_summary() {
  Summary s = summary_of(3);
  s.tool = 10, s.profile_size = 56, s.max_beams = 60, s.beam_size = 28;
  return s;
}

// One good beam with three samples and a flagged beam with two; with
// depths 25 m and 30 m the median (index 1 of 2) is the flagged beam's.
Profile binning_profile(int depth_good_mm, int depth_flagged_mm) {
  Profile p;
  p.samp_rate = 3000;  // 0.25 m between samples
  Beam good, flagged;
  good.depth = depth_good_mm, good.across = 50, good.along = 300, good.no_samples = 3, good.offset = 0;
  good.centre = 1, good.depress = 8000;
  flagged.status = 22, flagged.depth = depth_flagged_mm, flagged.no_samples = 2, flagged.offset = 3;
  flagged.depress = 8000;
  p.beams = {good, flagged};
  p.samples = {10, -20, 30, 100, 100};
  return p;
}

TEST_F(HdcsFiles, BinningGivesTheComputedPixels) {
  Summary s = binning_summary();
  Profile p = binning_profile(25000, 30000);
  const std::string path = dir_.path("bin.hdcs");
  hdcstest::write_hdcs(path, s, {{"", &p}});
  Hdcs151 f(path);
  ASSERT_TRUE(f.next_profile());
  // 12.5 degrees from vertical keeps the pixel size at sin(0.1 degree) x 30 m.
  const double pixel = std::sin(0.1 * M_PI / 180.0) * 30.0;
  EXPECT_EQ(f.store().pixelSize, static_cast<int>(pixel * 1000.0));
  EXPECT_EQ(f.store().numPixels, 1024);
  const Extracted e = extract(f.d(), f.d()->own_store);
  ASSERT_EQ(e.nss, 1024);
  // Samples at -0.2, 0.05 and 0.3 m fall in bins 509, 512 and 517; the
  // bins between are interpolated; the flagged beam adds nothing.
  const struct {
    int bin;
    double value;
  } pixels[] = {{508, 0},  {509, 69}, {510, 64}, {511, 59}, {512, 54}, {513, 59}, {514, 64},
                {515, 69}, {516, 74}, {517, 79}, {518, 0},  {0, 0},    {1023, 0}};
  for (const auto &x : pixels) {
    SCOPED_TRACE("bin " + std::to_string(x.bin));
    EXPECT_EQ(e.ss[x.bin], x.value);
    const bool filled = x.bin >= 509 && x.bin <= 517;
    EXPECT_NEAR(e.ssl[x.bin], filled ? 0.3 : 0.0, 1e-9);
    EXPECT_NEAR(e.ssx[x.bin], (x.bin - 512) * 0.001 * f.store().pixelSize, 1e-9);
  }
}

// The same samples at -0.2, 0.05 and 0.3 m across whether the beam's
// centre sample is one of its own or over a thousand samples away (the
// beam's values at exponent 3: 25 m deep, 259.8 m across).
TEST_F(HdcsFiles, BinningPlacesSamplesByTheirCentreSampleHoweverFar) {
  const struct {
    const char *name;
    int centre;
    int depth;
    int across;
    int power;
  } cases[] = {
      {"centre sample 1", 1, 25000, 50, 0},
      {"centre sample 1040", 1040, 25000 / 8, (50 + 1039 * 250) / 8, 3},
      {"centre sample -1040", -1040, 25000 / 8, (50 + 1039 * 250) / 8, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Profile p = binning_profile(25000, 30000);
    Beam &b = p.beams[0];
    b.centre = c.centre, b.depth = c.depth, b.across = c.across, b.power = c.power;
    const std::string path = dir_.path("far.hdcs");
    hdcstest::write_hdcs(path, binning_summary(), {{"", &p}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    const std::vector<double> ss = extract(f.d(), f.d()->own_store).ss;
    EXPECT_EQ(std::vector<double>(ss.begin() + 508, ss.begin() + 519),
              (std::vector<double>{0, 69, 64, 59, 54, 59, 64, 69, 74, 79, 0}));
  }
}

// A flagged beam's samples lie in the file between those of the beams on
// either side of it but are not binned: the beam after it bins its own
// samples, not the ones that follow the last beam binned.
TEST_F(HdcsFiles, BinningTakesEachBeamsOwnSamplesPastAFlaggedBeam) {
  Profile p = binning_profile(30000, 30000);
  Beam after = p.beams[0];
  after.across = -5000, after.along = 600, after.no_samples = 2, after.offset = 5, after.centre = 0;
  p.beams.push_back(after);
  p.samples = {10, -20, 30, 100, 100, -60, 40};
  const std::string path = dir_.path("skip.hdcs");
  hdcstest::write_hdcs(path, binning_summary(), {{"", &p}});
  Hdcs151 f(path);
  ASSERT_TRUE(f.next_profile());
  ASSERT_EQ(f.store().numPixels, 1024);
  // Pixels of 0.0524 m: the last beam's samples at -5 and -4.75 m fall in
  // bins 417 and 422, the first beam's in 509, 512 and 517.
  const struct {
    int bin;
    int value;
    int along_mm;
  } pixels[] = {{416, 0, 0}, {417, 34, 600}, {422, 84, 600}, {509, 69, 300}, {512, 54, 300}, {517, 79, 300},
                {518, 0, 0}};
  for (const auto &x : pixels) {
    SCOPED_TRACE("bin " + std::to_string(x.bin));
    EXPECT_EQ(f.store().ss[x.bin], x.value);
    EXPECT_EQ(f.store().ssAlongTrack[x.bin], x.along_mm);
  }
}

// The good beam's samples at 26.5, 26.75 and 27 m across, 506.1, 510.9
// and 515.7 pixels out: the last falls off the swath and counts nowhere.
TEST_F(HdcsFiles, BinningDropsSamplesOffTheSwath) {
  Summary s = binning_summary();
  Profile p = binning_profile(25000, 30000);
  p.beams[0].across = 26500, p.beams[0].centre = 0;
  const std::string path = dir_.path("edge.hdcs");
  hdcstest::write_hdcs(path, s, {{"", &p}});
  Hdcs151 f(path);
  ASSERT_TRUE(f.next_profile());
  const Extracted e = extract(f.d(), f.d()->own_store);
  ASSERT_EQ(e.nss, 1024);
  const struct {
    int bin;
    double value;
  } pixels[] = {{1017, 0}, {1018, 69}, {1019, 65}, {1020, 61}, {1021, 57}, {1022, 54}, {1023, 0}, {0, 0}, {512, 0}};
  for (const auto &x : pixels) {
    SCOPED_TRACE("bin " + std::to_string(x.bin));
    EXPECT_EQ(e.ss[x.bin], x.value);
    EXPECT_NEAR(e.ssl[x.bin], x.value > 0 ? 0.3 : 0.0, 1e-9);
  }
}

// Samples 0.025 m apart in pixels of sin(0.1 degree) x 30 m (0.0524 m):
// two or three samples a pixel, from two beams whose pixels overlap. Every
// sample counts once, whatever order the binning takes them in.
TEST_F(HdcsFiles, BinningCountsEverySampleOfPixelsSpanningSeveral) {
  Summary s = binning_summary();
  Profile p = binning_profile(30000, 30000);
  p.samp_rate = 30000;
  Beam &a = p.beams[0], &b = p.beams[1];
  a.across = 0, a.along = 250, a.no_samples = 6, a.offset = 0, a.centre = 0;
  b.status = 0, b.across = 50, b.along = 125, b.no_samples = 4, b.offset = 6, b.centre = 0;
  p.samples = {10, 20, 30, 40, 50, 60, -10, -20, -30, -60};
  const std::string path = dir_.path("dense.hdcs");
  hdcstest::write_hdcs(path, s, {{"", &p}});
  Hdcs151 f(path);
  ASSERT_TRUE(f.next_profile());
  EXPECT_EQ(f.store().pixelSize, static_cast<int>(std::sin(0.1 * M_PI / 180.0) * 30.0 * 1000.0));
  const Extracted e = extract(f.d(), f.d()->own_store);
  ASSERT_EQ(e.nss, 1024);
  // Beam a at 0, 0.48, 0.95, 1.43, 1.91 and 2.39 pixels, beam b at 0.95,
  // 1.43, 1.91 and 2.39; a sample s is worth 64 + s / 2, and the mean
  // along-track distance is kept in whole millimetres.
  const struct {
    int bin;
    int value;
    int along_mm;
  } pixels[] = {{511, 0, 0},
                {512, 70, 218},  // 69 74 79 | 59; (3 x 250 + 125) / 4
                {513, 69, 187},  // 84 89 | 54 49; (2 x 250 + 2 x 125) / 4
                {514, 64, 187},  // 94 | 34; (250 + 125) / 2
                {515, 0, 0}};
  for (const auto &x : pixels) {
    SCOPED_TRACE("bin " + std::to_string(x.bin));
    EXPECT_EQ(e.ss[x.bin], x.value);
    EXPECT_NEAR(e.ssl[x.bin], x.along_mm * 0.001, 1e-9);
  }
}

// A pixel's along-track sum takes its beams' distances in beam order, each
// beam's as many times as it has samples there, whether a beam's samples
// span a few pixels or more: any other order rounds the sum differently
// and moves the mean by a millimetre. Samples 0.025 m apart in pixels of
// 0.0524 m: beam a's first samples and beam b's (10 mm across) fall in
// pixel 512, two or three of them, 40 samples span 19 pixels.
TEST_F(HdcsFiles, BinningAddsAPixelsAlongTrackDistancesInBeamOrder) {
  const struct {
    const char *name;
    int a_samples, a_along, b_samples, b_along;
    int along_mm;  // the mean of pixel 512
  } cases[] = {
      {"a a b", 2, 1, 1, 19, 6},     // (1 + 1 + 19) / 3; 7 in any other order
      {"a a a b", 40, 3, 1, 15, 6},  // (3 + 3 + 3 + 15) / 4; 5 in any other order
      {"a a b b", 2, 1, 40, 19, 9},  // (1 + 1 + 19 + 19) / 4; 10 in any other order
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Profile p = binning_profile(30000, 30000);
    p.samp_rate = 30000;
    Beam &a = p.beams[0], &b = p.beams[1];
    a.across = 0, a.along = c.a_along, a.no_samples = c.a_samples, a.offset = 0, a.centre = 0;
    b.status = 0, b.across = 10, b.along = c.b_along, b.no_samples = c.b_samples, b.offset = c.a_samples;
    b.centre = 0;
    p.samples.assign(static_cast<size_t>(c.a_samples + c.b_samples), 20);
    const std::string path = dir_.path("order.hdcs");
    hdcstest::write_hdcs(path, binning_summary(), {{"", &p}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    ASSERT_EQ(f.store().numPixels, 1024);
    EXPECT_EQ(f.store().ss[512], 74);
    EXPECT_EQ(f.store().ssAlongTrack[512], c.along_mm);
  }
}

// The pixel size follows the depth a sort of the beams with one puts
// halfway, whatever the depths' signs and however far apart they lie.
TEST_F(HdcsFiles, PixelSizeFollowsTheMedianDepth) {
  const struct {
    const char *what;
    std::vector<std::pair<int, int>> extra;  // raw depth and exponent of beams without samples
    int median_mm;
  } cases[] = {
      {"two beams: the second of 25 and 30 m", {}, 30000},
      {"three beams", {{20000, 0}}, 25000},
      {"depths without sign", {{-32000, 1}, {-32000, 1}}, 64000},
      {"depths 2 mm to 2 km apart", {{31250, 6}, {1, 0}, {3, 0}}, 25000},
      {"beams without depth left out", {{0, 0}, {0, 0}, {0, 0}}, 30000},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Profile p = binning_profile(25000, 30000);
    for (auto [depth, power] : c.extra) {
      Beam b;
      b.depth = depth, b.power = power, b.depress = 8000;
      p.beams.push_back(b);
    }
    const std::string path = dir_.path("median" + std::to_string(n++) + ".hdcs");
    hdcstest::write_hdcs(path, binning_summary(), {{"", &p}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    const double pixel = std::sin(0.1 * M_PI / 180.0) * (c.median_mm * 0.001);
    EXPECT_EQ(f.store().pixelSize, static_cast<int>(pixel * 1000.0));
  }
}

TEST_F(HdcsFiles, PixelSizeFollowsThePreviousProfileWithinFivePercent) {
  Summary s = binning_summary();
  // Depths d, 2d and d/2 (one 16-bit value with exponents 5, 6 and 4):
  // estimates p, 2p and p/2.
  Profile a = binning_profile(18336, 18336), b = binning_profile(18336, 18336), c = binning_profile(18336, 18336);
  for (auto [x, power] : {std::pair{&a, 5}, std::pair{&b, 6}, std::pair{&c, 4}})
    for (Beam &beam : x->beams) beam.power = power;
  b.beams[0].offset = 5, b.beams[1].offset = 8;
  c.beams[0].offset = 10, c.beams[1].offset = 13;
  const std::string path = dir_.path("clamp.hdcs");
  hdcstest::write_hdcs(path, s, {{"", &a}, {"", &b}, {"", &c}});
  Hdcs151 f(path);
  const double first = std::sin(0.1 * M_PI / 180.0) * (586752 * 0.001);
  const double expected[] = {first, 1.05 * first, 0.95 * (1.05 * first)};
  for (double size : expected) {
    ASSERT_TRUE(f.next_profile());
    EXPECT_EQ(f.store().pixelSize, static_cast<int>(size * 1000.0));
  }
}

// Without a depth there is no pixel size: the profile keeps its samples but
// gets no binned sidescan, and the next profile bins as usual.
TEST_F(HdcsFiles, ProfileWithoutADepthHasNoBinnedSidescan) {
  const struct {
    const char *name;
    std::function<void(Profile &)> change;
  } cases[] = {
      {"median depth 0", [](Profile &p) { p.tide = 25000, p.beams[1].depth = 25000; }},
      {"no good beam", [](Profile &p) { p.beams[0].status = p.beams[1].status = 5; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Summary s = binning_summary();
    Profile a = binning_profile(25000, 30000), b = binning_profile(25000, 30000);
    c.change(a);
    b.beams[0].offset = 5, b.beams[1].offset = 8;
    const std::string path = dir_.path("nodepth.hdcs");
    hdcstest::write_hdcs(path, s, {{"", &a}, {"", &b}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    EXPECT_EQ(f.store().numSamples, 5);
    EXPECT_EQ(f.store().numPixels, 0);
    ASSERT_TRUE(f.next_profile());
    EXPECT_EQ(f.store().numPixels, 1024);
    EXPECT_EQ(f.store().pixelSize, static_cast<int>(std::sin(0.1 * M_PI / 180.0) * 30.0 * 1000.0));
  }
}

// A good beam whose sidescan offset is missing (0 after the profile's
// samples started past 0) takes the place after the samples before it, but
// only in a profile that is binned: one without a pixel size keeps the 0.
TEST_F(HdcsFiles, MissingSampleOffsetFollowsTheSamplesBeforeItInBinnedProfiles) {
  const struct {
    const char *name;
    int tide;
    int pixels;
    int offset;
  } cases[] = {
      {"binned", 0, 1024, 5 + 3},
      {"median depth 0, not binned", 30000, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Profile a = binning_profile(25000, 30000), b = binning_profile(25000, 30000);
    b.tide = c.tide;
    b.beams[0].offset = 5, b.beams[1].offset = 0;
    const std::string path = dir_.path("missing.hdcs");
    hdcstest::write_hdcs(path, binning_summary(), {{"", &a}, {"", &b}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    ASSERT_TRUE(f.next_profile());
    EXPECT_EQ(f.store().numSamples, 5);
    EXPECT_EQ(f.store().numPixels, c.pixels);
    EXPECT_EQ(f.store().beams[0].offset, 5);
    EXPECT_EQ(f.store().beams[1].offset, c.offset);
  }
}

// A binned beam's missing offset puts its samples after those before it:
// the pixels are those of the same profile with that offset written.
TEST_F(HdcsFiles, BinnedBeamWithMissingOffsetBinsAsWithTheOffsetGiven) {
  std::vector<std::vector<int16_t>> ss;
  std::vector<std::vector<int32_t>> along;
  for (const int offset : {0, 5 + 3}) {
    SCOPED_TRACE(offset);
    Profile a = binning_profile(25000, 30000), b = binning_profile(25000, 30000);
    b.beams[1].status = 0, b.beams[1].across = -100, b.beams[1].along = -200;
    b.beams[0].offset = 5, b.beams[1].offset = offset;
    const std::string path = dir_.path("missing_binned.hdcs");
    hdcstest::write_hdcs(path, binning_summary(), {{"", &a}, {"", &b}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    ASSERT_TRUE(f.next_profile());
    ASSERT_EQ(f.store().numPixels, 1024);
    EXPECT_EQ(f.store().beams[1].offset, 5 + 3);
    ss.emplace_back(f.store().ss, f.store().ss + 1024);
    along.emplace_back(f.store().ssAlongTrack, f.store().ssAlongTrack + 1024);
  }
  EXPECT_EQ(ss[0], ss[1]);
  EXPECT_EQ(along[0], along[1]);
}

TEST_F(HdcsFiles, MissingOrEmptySidescanFileGivesNoSamples) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "missing");
    const Summary s = binning_summary();
    Profile p = binning_profile(25000, 30000);
    const std::string path = dir_.path(empty ? "empty.hdcs" : "missing.hdcs");
    hdcstest::write_hdcs(path, s, {{"", &p}});
    if (empty) {
      ASSERT_TRUE(qz::test::write_file(path + ".ss_data", std::vector<unsigned char>{}));
    } else {
      std::filesystem::remove(path + ".ss_data");
    }
    Hdcs151 f(path);
    ASSERT_TRUE(f.next_profile());
    EXPECT_EQ(f.store().numSamples, 0);
    EXPECT_EQ(f.store().numPixels, 0);
    EXPECT_EQ(extract(f.d(), f.d()->own_store).nss, 0);
  }
}

TEST_F(HdcsFiles, OffsetAheadOfTheSidescanFileSkipsTheDifferenceOnce) {
  const Summary s = binning_summary();
  Profile a = binning_profile(25000, 30000), b = binning_profile(25000, 30000);
  a.beams[0].offset = 10, a.beams[1].offset = 13;
  b.beams[0].offset = 15, b.beams[1].offset = 18;
  b.samples = {1, 2, 3, 4, 5};
  const std::string path = dir_.path("spare.hdcs");
  hdcstest::write_hdcs(path, s, {{"", &a}, {"", &b}});
  std::vector<unsigned char> ss(10, 0x7f);
  for (int8_t v : a.samples) ss.push_back(static_cast<unsigned char>(v));
  for (int8_t v : b.samples) ss.push_back(static_cast<unsigned char>(v));
  ASSERT_TRUE(qz::test::write_file(path + ".ss_data", ss));

  testing::internal::CaptureStderr();
  Hdcs151 f(path, 1);
  ASSERT_TRUE(f.next_profile());
  const std::vector<int8_t> first(f.store().ss_raw, f.store().ss_raw + f.store().numSamples);
  ASSERT_TRUE(f.next_profile());
  const std::vector<int8_t> second(f.store().ss_raw, f.store().ss_raw + f.store().numSamples);
  const int bytes = f.d()->file2_bytes_read;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, a.samples);
  EXPECT_EQ(second, b.samples);
  EXPECT_EQ(bytes, 20);
  const std::string line = "Ignored 10 spare bytes in ss_raw file: " + path + ".ss_data\n";
  ASSERT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find("spare bytes", err.find(line) + line.size()), std::string::npos) << err;
}

// Damaged files end with an error at the damaged record and never read out
// of bounds (the sanitizer build runs these).
TEST_F(HdcsFiles, DamagedFilesEndWithAnErrorAtTheDamagedRecord) {
  const Summary s = summary_of(2);
  const Profile p1 = first_profile(s), p2 = second_profile(s);
  const size_t profile = 96 + 256;  // first profile, after the summary and a comment
  const size_t beams = profile + 32;
  struct Case {
    const char *name;
    std::function<void(std::vector<unsigned char> &)> damage;
    std::vector<int> errors;  // error of each read, to the end
    int samples_second;       // raw samples of the second profile, when it reads
  } cases[] = {
      {"cut inside the second profile", [](auto &b) { b.resize(b.size() - 100); }, {0, 0, 0, 0, 4}, -1},
      {"numDepths beyond maxBeams",
       [&](auto &b) { qz::put_be<int16_t>(&b[profile + 22], 401); },
       {0, 0, -9, 0, 0, 4},
       7},
      {"negative numDepths", [&](auto &b) { qz::put_be<int16_t>(&b[profile + 22], -1); }, {0, 0, -9, 0, 0, 4}, 7},
      {"negative no_samples", [&](auto &b) { qz::put_be<int16_t>(&b[beams + 16], -5); }, {0, 0, -9, 0, 0, 4}, 7},
      {"no_samples past the file", [&](auto &b) { qz::put_be<int16_t>(&b[beams + 16], 30000); }, {0, 0, 0, 0, 0, 4}, 0},
      {"offset past the file",
       [&](auto &b) { qz::put_be<int32_t>(&b[beams + 12], 2000000000); },
       {0, 0, 0, 0, 0, 4},
       0},
      {"profile before the summary", [](auto &b) { b.erase(b.begin(), b.begin() + 96); }, {0, -9, 4}, -1},
      {"summary of version 7", [](auto &b) { qz::put_be<int32_t>(&b[12], 7); }, {-9, 4}, -1},
      {"summary of tool type 60", [](auto &b) { qz::put_be<int32_t>(&b[16], 60); }, {-9, 4}, -1},
      {"summary of tool type 45", [](auto &b) { qz::put_be<int32_t>(&b[16], 45); }, {-9, 4}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path("damaged.hdcs");
    hdcstest::write_hdcs(path, s, {{"a", nullptr}, {"", &p1}, {"b", nullptr}, {"", &p2}});
    std::vector<unsigned char> bytes = qz::test::read_file(path);
    c.damage(bytes);
    ASSERT_TRUE(qz::test::write_file(path, bytes));
    testing::internal::CaptureStderr();
    Hdcs151 f(path);
    std::vector<int> errors;
    int profiles = 0, samples_second = -1;
    for (int i = 0; i < 10; i++) {
      const Hdcs151::Read r = f.read();
      errors.push_back(r.error);
      if (r.kind == QZ_DATA_DATA && ++profiles == 2 && r.status == QZ_SUCCESS) samples_second = f.store().numSamples;
      if (r.error > 0) break;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(samples_second, c.samples_second);
  }
}

// A file that ends inside a record warns, whatever the verbosity, at the
// record's first byte; one that ends between records does not.
TEST_F(HdcsFiles, FileEndingInsideARecordIsReportedAtItsStart) {
  struct Case {
    const char *name;
    int version;
    long long end;  // bytes kept; negative: bytes cut from the end; 0: whole, then `end_id` bytes of an id
    int end_id;
    std::string where;  // of the warning, empty for none
  } cases[] = {
      {"whole file", 2, 0, 0, ""},
      {"inside the summary", 2, 50, 0, "summary at byte 0"},
      {"inside the version-4 summary extension", 4, 150, 0, "summary at byte 0"},
      {"inside a comment", 2, 96 + 100, 0, "comment at byte 96"},
      {"inside a profile", 2, -100, 0, "profile at byte 352"},
      {"inside an id", 2, 0, 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Summary s = summary_of(c.version);
    const Profile p1 = first_profile(s);
    const std::string path = dir_.path("cut.hdcs");
    hdcstest::write_hdcs(path, s, {{"a", nullptr}, {"", &p1}});
    std::vector<unsigned char> bytes = qz::test::read_file(path);
    if (c.end > 0) bytes.resize(static_cast<size_t>(c.end));
    if (c.end < 0) bytes.resize(bytes.size() - static_cast<size_t>(-c.end));
    std::string where = c.where;
    if (c.end_id > 0) {
      where = "record at byte " + std::to_string(bytes.size());
      bytes.insert(bytes.end(), static_cast<size_t>(c.end_id), '#');
    }
    ASSERT_TRUE(qz::test::write_file(path, bytes));
    testing::internal::CaptureStderr();
    Hdcs151 f(path);
    Hdcs151::Read r{};
    for (int i = 0; i < 10 && r.error <= 0; i++) r = f.read();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
    if (where.empty())
      EXPECT_EQ(err.find("cut short"), std::string::npos) << err;
    else
      EXPECT_NE(err.find("cut short inside a " + where + "\n"), std::string::npos) << err;
  }
  // Past 2 and 4 GB the warning gives the record's offset, not the wrapped count.
  const Summary s = summary_of(2);
  const Profile p1 = first_profile(s);
  const std::string path = dir_.path("cut.hdcs");
  hdcstest::write_hdcs(path, s, {{"a", nullptr}, {"", &p1}});
  std::vector<unsigned char> bytes = qz::test::read_file(path);
  bytes.resize(bytes.size() - 100);
  for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
    SCOPED_TRACE(at);
    int error = 0;
    const std::string err = qz::test::read_past_hole(path, bytes, at, QZF_OMGHDCSJ, &error);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_NE(err.find("cut short inside a profile at byte " + std::to_string(at + 352) + "\n"), std::string::npos)
        << err;
  }
}

int insert_ping(qz_io_descriptor *d, void *store, double heading, const std::vector<char> &flags,
                const std::vector<double> &depths, int *error) {
  const int n = static_cast<int>(flags.size());
  std::vector<double> amp(n, 17.0), zeros(n, 0.0);
  const int time_i[7] = {2023, 11, 14, 22, 13, 20, 0};
  return qzsys_hdcs_insert(0, d, store, QZ_DATA_DATA, time_i, 1.7e9 + 12.0, -125.0, 45.0, 9.0, heading, n, n, 0,
                           flags.data(), depths.data(), amp.data(), zeros.data(), zeros.data(), nullptr, nullptr,
                           nullptr, nullptr, error);
}

// Beams go only where the file's layout has room for them; anything else
// is reported, not dropped unseen.
TEST_F(HdcsFiles, DamagePastTwoAndFourGigabytesIsReportedAtItsOffset) {
  // A summary without a layout at the end of a file past 2 and 4 GB: the
  // notice gives its offset, not the reader's count, which has wrapped.
  const Summary s = summary_of(2);
  const std::string path = dir_.path("damaged.hdcs");
  hdcstest::write_hdcs(path, s, {{"a", nullptr}});
  std::vector<unsigned char> bytes = qz::test::read_file(path);
  qz::put_be<int32_t>(&bytes[12], 7);
  for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
    SCOPED_TRACE(at);
    int error = 0;
    const std::string err = qz::test::read_past_hole(path, bytes, at, QZF_OMGHDCSJ, &error);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);  // after the notice, as at the end
    EXPECT_NE(err.find("no record layout at byte " + std::to_string(at) + " of "), std::string::npos) << err;
  }
}

TEST_F(HdcsFiles, InsertReportsBeamsItCannotStore) {
  void *fresh = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_hdcs_alloc(0, nullptr, &fresh, &error), QZ_SUCCESS);
  EXPECT_EQ(insert_ping(nullptr, fresh, 10.0, {0, 0, 0}, {10, 11, 12}, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
  EXPECT_EQ(static_cast<qzsys_hdcs *>(fresh)->numDepths, 0);
  EXPECT_EQ(insert_ping(nullptr, fresh, 10.0, {}, {}, &error), QZ_FAILURE);  // no time base: no timeScale yet
  qzsys_hdcs_deall(0, nullptr, &fresh, &error);

  const Summary s = summary_of(3);
  Profile p = first_profile(s);
  const std::string path = dir_.path("insert.hdcs");
  hdcstest::write_hdcs(path, s, {{"", &p}});
  Hdcs151 f(path);
  ASSERT_TRUE(f.next_profile());
  qzsys_hdcs &st = f.store();
  ASSERT_EQ(insert_ping(f.d(), &st, 10.0, std::vector<char>(401, 0), std::vector<double>(401, 5.0), &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
  EXPECT_EQ(st.numDepths, 3);
  EXPECT_EQ(st.beams[0].observedDepth, 25000);

  const char manual = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  ASSERT_EQ(insert_ping(f.d(), &st, 10.0, {0, manual, QZ_FLAG_NULL}, {50.0, 60.5, 70.0}, &error), QZ_SUCCESS);
  const struct { int status, depth; } beams[] = {{0, 100 + 50000}, {22, 100 + 60500}, {0, 0}};
  ASSERT_EQ(st.numDepths, 3);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(st.beams[i].status, beams[i].status);
    EXPECT_EQ(st.beams[i].observedDepth, beams[i].depth);
    EXPECT_EQ(st.beams[i].reflectivity, 17);
  }
  const Extracted e = extract(f.d(), &st);
  EXPECT_NEAR(e.time_d, 1.7e9 + 12.0, 1e-3);
  EXPECT_NEAR(e.lon, -125.0, 1e-6);
  EXPECT_NEAR(e.lat, 45.0, 1e-6);
}

// Headings are kept in (-180, 180] so that version 4's 16-bit heading holds
// every one; they come back in 0..360.
TEST_F(HdcsFiles, HeadingsPastPiSurviveVersion4) {
  Summary s = summary_of(4);
  Profile p = first_profile(s);
  const std::string in = dir_.path("h.hdcs"), out = dir_.path("h2.hdcs");
  hdcstest::write_hdcs(in, s, {{"", &p}});
  for (const double heading : {10.0, 179.0, 200.0, 270.0, 359.0}) {
    SCOPED_TRACE(heading);
    {
      Hdcs151 f(in);
      void *w = nullptr;
      int nb = 0, na = 0, ns = 0, error = 0;
      ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_OMGHDCSJ, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
      ASSERT_EQ(f.read().status, QZ_SUCCESS);
      ASSERT_EQ(qz_write_ping(0, w, f.d()->own_store, &error), QZ_SUCCESS);
      ASSERT_TRUE(f.next_profile());
      ASSERT_EQ(insert_ping(f.d(), f.d()->own_store, heading, {0}, {20.0}, &error), QZ_SUCCESS);
      EXPECT_LE(std::abs(f.store().vesselHeading), 31415927);
      EXPECT_NEAR(extract(f.d(), f.d()->own_store).heading, heading, 1e-5);
      ASSERT_EQ(qz_write_ping(0, w, f.d()->own_store, &error), QZ_SUCCESS);
      ASSERT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
    }
    Hdcs151 back(out);
    ASSERT_TRUE(back.next_profile());
    EXPECT_NEAR(extract(back.d(), back.d()->own_store).heading, heading, 1e-4 * kRadToDeg);
  }
}

// The sidescan file's name is the data file's plus ".ss_data" whenever it
// fits; a name that cannot take the suffix fails the open.
TEST_F(HdcsFiles, LongDataFileNamesKeepTheirSidescan) {
  const std::string folder = dir_.path(std::string(200, 'd'));
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/" + std::string(100, 'f') + ".hdcs";
  ASSERT_GE(path.size(), 300u);
  const Summary s = binning_summary();
  Profile p = binning_profile(25000, 30000);
  hdcstest::write_hdcs(path, s, {{"", &p}});
  {
    Hdcs151 f(path);
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f.next_profile());
    EXPECT_EQ(f.store().numSamples, 5);
  }
  // A data file whose name leaves no room for the suffix in the descriptor.
  std::string deep = folder;
  while (deep.size() < QZ_PATH_MAXLINE - 220) {
    deep += "/" + std::string(200, 'd');
    std::filesystem::create_directory(deep);
  }
  const std::string too_long_path = deep + "/" + std::string(QZ_PATH_MAXLINE - 7 - deep.size(), 'x');
  ASSERT_EQ(too_long_path.size(), QZ_PATH_MAXLINE - 6u);
  hdcstest::write_hdcs(too_long_path, s, {{"", &p}});
  testing::internal::CaptureStderr();
  Hdcs151 too_long(too_long_path);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(too_long.ok());
  EXPECT_NE(err.find("too long"), std::string::npos) << err;
}

// A copied record is the whole record: a comment keeps its text, a profile
// its beams and raw samples.
TEST_F(HdcsFiles, CopyKeepsTheWholeRecord) {
  const Summary s = summary_of(1);
  Profile p = first_profile(s);
  const std::string path = dir_.path("copy.hdcs");
  hdcstest::write_hdcs(path, s, {{"kept", nullptr}, {"", &p}});
  Hdcs151 f(path);
  void *copy = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_hdcs_alloc(0, nullptr, &copy, &error), QZ_SUCCESS);
  ASSERT_EQ(f.read().status, QZ_SUCCESS);
  ASSERT_EQ(f.read().status, QZ_SUCCESS);
  ASSERT_EQ(qzsys_hdcs_copy(0, f.d(), f.d()->own_store, copy, &error), QZ_SUCCESS);
  EXPECT_EQ(extract(f.d(), copy).comment, "kept");
  ASSERT_EQ(f.read().status, QZ_SUCCESS);
  ASSERT_EQ(qzsys_hdcs_copy(0, f.d(), f.d()->own_store, copy, &error), QZ_SUCCESS);
  const auto &c = *static_cast<qzsys_hdcs *>(copy);
  EXPECT_EQ(c.numDepths, 3);
  EXPECT_EQ(c.beams[1].observedDepth, 45000);
  ASSERT_EQ(c.numSamples, 7);
  EXPECT_EQ(c.ss_raw[6], -70);
  EXPECT_EQ(c.numPixels, 1024);
  qzsys_hdcs_deall(0, nullptr, &copy, &error);
}

// A profile read into a store stays there while the next ones go to other
// stores, and a store keeps no beams of an earlier profile past the count
// of its own.
TEST_F(HdcsFiles, ProfilesReadIntoStoresKeepTheirOwnBeams) {
  for (int version : {1, 3, 4}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Summary s = summary_of(version);
    const Profile p1 = first_profile(s), p2 = second_profile(s);
    Profile p3 = first_profile(s);
    p3.beams.resize(1);
    p3.beams[0].offset = 14;
    p3.samples = {1, 2, 3, 4};
    const std::string path = dir_.path("stores" + std::to_string(version) + ".hdcs");
    hdcstest::write_hdcs(path, s, {{"", &p1}, {"", &p2}, {"between", nullptr}, {"", &p3}});
    Hdcs151 f(path);
    ASSERT_TRUE(f.ok());
    void *a = nullptr, *b = nullptr;
    int kind = 0, error = 0;
    ASSERT_EQ(qzsys_hdcs_alloc(0, nullptr, &a, &error), QZ_SUCCESS);
    ASSERT_EQ(qzsys_hdcs_alloc(0, nullptr, &b, &error), QZ_SUCCESS);
    auto &sa = *static_cast<qzsys_hdcs *>(a);
    auto &sb = *static_cast<qzsys_hdcs *>(b);
    for (void *into : {a, a, a, a, b}) EXPECT_EQ(qz_read_ping(0, f.d(), into, &kind, &error), QZ_SUCCESS) << error;

    // b: the third profile, one beam; a: the comment, with the beams of the
    // second profile, three.
    ASSERT_EQ(sb.numDepths, 1);
    EXPECT_EQ(sb.beams[0].observedDepth, 25000);
    ASSERT_GE(sb.beams_alloc, 3);
    const qzsys_hdcs_beam cleared{};
    for (int i = 1; i < 3; i++) EXPECT_EQ(std::memcmp(&sb.beams[i], &cleared, sizeof cleared), 0) << "beam " << i;
    EXPECT_EQ(sa.kind, QZ_DATA_COMMENT);
    ASSERT_EQ(sa.numDepths, 3);
    EXPECT_EQ(sa.timeOffset, 3500);
    EXPECT_EQ(sa.beams[1].observedDepth, 45000);
    EXPECT_EQ(sa.beams[1].offset, 11);
    qzsys_hdcs_deall(0, nullptr, &a, &error);
    qzsys_hdcs_deall(0, nullptr, &b, &error);
  }
}

}  // namespace

}  // namespace test_hdcs_files
