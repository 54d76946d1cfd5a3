// XSE store and system module: fresh store, dimensions, swath order and
// sign, beam flags, depth correction, beam widths, bounded counts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sonarcore/qz_open.h"
#include "support/xse_fixture.hpp"

namespace test_xse_store {

namespace {

// Output arrays of one ping, sized exactly to the ping so the sanitizer sees
// any write past them.
struct Ping {
  explicit Ping(int beams, int pixels = 1, int amps = -1)
      : flag(beams, 'x'), bath(beams, -1), amp(amps < 0 ? beams : amps, -1), across(beams, -1), along(beams, -1),
        ss(pixels, -1), ssx(pixels, -1), ssl(pixels, -1), comment(QZSYS_XSE_COMMENT_LENGTH, '\0') {}
  std::vector<char> flag;
  std::vector<double> bath, amp, across, along, ss, ssx, ssl;
  std::vector<char> comment;
  int kind = 0, nbath = 0, namp = 0, nss = 0, time_i[7] = {0};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
};

class XseModule : public ::testing::Test {
 protected:
  void SetUp() override {
    int nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(qz_write_init(0, dir_.path("out.xse").c_str(), QZF_L3XSERAW, &d_, &nb, &na, &ns, &error), QZ_SUCCESS);
    s_ = static_cast<qzsys_xse *>(static_cast<qz_io_descriptor *>(d_)->own_store);
  }
  void TearDown() override {
    int error = 0;
    qz_close(0, &d_, &error);
  }
  qz_io_descriptor &desc() { return *static_cast<qz_io_descriptor *>(d_); }

  // A survey store of beams numbered 1..n in store order.
  void survey(const std::vector<double> &laterals) {
    s_->kind = QZ_DATA_DATA;
    s_->mul_frame = 1;
    s_->mul_num_beams = static_cast<int>(laterals.size());
    for (size_t k = 0; k < laterals.size(); k++) {
      s_->beams[k].beam = static_cast<short>(k + 1);
      s_->beams[k].lateral = laterals[k];
      s_->beams[k].depth = 100.0 + static_cast<double>(k);
      s_->beams[k].quality = 1;
    }
  }

  int extract(Ping &p) {
    int error = 0;
    return qzsys_xse_extract(0, d_, s_, &p.kind, p.time_i, &p.time_d, &p.lon, &p.lat, &p.speed, &p.heading, &p.nbath,
                             &p.namp, &p.nss, p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(),
                             p.along.data(), p.ss.data(), p.ssx.data(), p.ssl.data(), p.comment.data(), &error);
  }
  int insert(const Ping &p, int kind, int nbath, int nss = 0, const char *comment = "", int namp = -1) {
    int error = 0;
    return qzsys_xse_insert(0, d_, s_, kind, p.time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, nbath,
                            namp < 0 ? nbath : namp, nss, p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(),
                            p.along.data(), p.ss.data(), p.ssx.data(), p.ssl.data(), comment, &error);
  }

  qz::test::TempDir dir_;
  void *d_ = nullptr;
  qzsys_xse *s_ = nullptr;
};

TEST_F(XseModule, FreshStore) {
  EXPECT_EQ(s_->kind, 0);
  EXPECT_EQ(s_->mul_num_beams, 0);
  EXPECT_EQ(s_->mul_frame + s_->sid_frame + s_->sid_group_avl + s_->mul_group_amp + s_->nav_group_position, 0);
  EXPECT_EQ(s_->raw_frame_size, 0);
  for (int k = 0; k < QZSYS_XSE_MAXBEAMS; k++) ASSERT_EQ(s_->beams[k].beam, k + 1);
}

TEST_F(XseModule, Dimensions) {
  struct Case {
    const char *name;
    std::function<void(qzsys_xse &)> setup;
    int nbath, namp, nss;
  };
  const std::vector<Case> cases = {
      {"5000 lateral samples", [](qzsys_xse &s) { s.sid_frame = s.sid_group_avl = 1; s.sid_avl_num_samples = 5000; }, 0, 0, 5000},
      {"sidescan without group 4", [](qzsys_xse &s) { s.sid_frame = 1; s.sid_avl_num_samples = 5000; }, 0, 0, 0},
      {"no multibeam frame", [](qzsys_xse &s) { s.mul_num_beams = 20; }, 0, 0, 0},
      {"multibeam without amplitudes", [](qzsys_xse &s) { s.mul_frame = 1; s.mul_num_beams = 20; }, 20, 0, 0},
      {"multibeam with amplitudes", [](qzsys_xse &s) { s.mul_frame = s.mul_group_amp = 1; s.mul_num_beams = 20; }, 20, 20, 0},
      {"counts beyond the tables", [](qzsys_xse &s) {
         s.mul_frame = s.mul_group_amp = s.sid_frame = s.sid_group_avl = 1;
         s.mul_num_beams = 700;
         s.sid_avl_num_samples = 40000;
       }, QZSYS_XSE_MAXBEAMS, QZSYS_XSE_MAXBEAMS, QZSYS_XSE_MAXSAMPLES},
      {"comment", [](qzsys_xse &s) { s.kind = QZ_DATA_COMMENT; s.mul_frame = 1; s.mul_num_beams = 5; }, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(static_cast<void *>(s_), 0, sizeof(qzsys_xse));
    s_->kind = QZ_DATA_DATA;
    c.setup(*s_);
    int kind = -1, nbath = -1, namp = -1, nss = -1, error = 0;
    ASSERT_EQ(qzsys_xse_dimensions(0, d_, s_, &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
    EXPECT_EQ(kind, s_->kind);
    EXPECT_EQ(nbath, c.nbath);
    EXPECT_EQ(namp, c.namp);
    EXPECT_EQ(nss, c.nss);
  }
}

TEST_F(XseModule, CopyHoldsTheRawFrame) {
  s_->kind = QZ_DATA_RAW_LINE;
  s_->raw_frame_size = 5;
  std::memcpy(s_->raw_frame, "$HSFx", 5);
  void *copy = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_xse_alloc(0, d_, &copy, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_xse_copy(0, d_, s_, copy, &error), QZ_SUCCESS);
  EXPECT_EQ(static_cast<qzsys_xse *>(copy)->raw_frame_size, 5);
  EXPECT_EQ(std::memcmp(static_cast<qzsys_xse *>(copy)->raw_frame, "$HSFx", 5), 0);
  qzsys_xse_deall(0, d_, &copy, &error);
}

TEST_F(XseModule, SwathOrderAndSign) {
  struct Case {
    const char *name;
    std::vector<double> laterals;
  };
  // Either way round the output runs from port (negative) to starboard.
  const std::vector<Case> cases = {{"laterals rising, sign -1", {-15, -5, 5, 15}},
                                   {"laterals falling, sign +1", {15, 5, -5, -15}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    survey(c.laterals);
    Ping p(4);
    ASSERT_EQ(extract(p), QZ_SUCCESS);
    ASSERT_EQ(p.nbath, 4);
    EXPECT_EQ(p.across, (std::vector<double>{-15, -5, 5, 15}));
    EXPECT_EQ(p.bath[3], 100.0);  // store beam 0 comes out last
    EXPECT_EQ(p.bath[0], 103.0);
    // Inserting the same arrays puts every value back on its own beam.
    p.bath[3] = 42.0;
    ASSERT_EQ(insert(p, QZ_DATA_DATA, 4), QZ_SUCCESS);
    for (int k = 0; k < 4; k++) EXPECT_EQ(s_->beams[k].lateral, c.laterals[k]);
    EXPECT_EQ(s_->beams[0].depth, 42.0);
    EXPECT_EQ(s_->beams[3].depth, 103.0);
  }
}

TEST_F(XseModule, QualityAndBeamFlags) {
  survey({-1, 0, 1});
  const std::vector<std::pair<int, int>> to_flag = {{1, 0}, {5, 0x81}, {8, 1}, {10, 5}, {20, 9}, {9, 1}, {200, 0x81}};
  for (const auto &[quality, flag] : to_flag) {
    SCOPED_TRACE(quality);
    s_->beams[0].quality = static_cast<char>(quality);
    Ping p(3);
    ASSERT_EQ(extract(p), QZ_SUCCESS);
    EXPECT_EQ(static_cast<unsigned char>(p.flag[2]), flag);
  }
  const std::vector<std::pair<int, int>> to_quality = {{0, 1}, {1, 8}, {5, 10}, {9, 20}, {0x81, 7}};
  for (const auto &[flag, quality] : to_quality) {
    SCOPED_TRACE(flag);
    s_->beams[0].quality = 1;
    Ping p(3);
    ASSERT_EQ(extract(p), QZ_SUCCESS);
    p.flag[2] = static_cast<char>(flag);
    ASSERT_EQ(insert(p, QZ_DATA_DATA, 3), QZ_SUCCESS);
    EXPECT_EQ(s_->beams[0].quality, quality);
  }
}

TEST_F(XseModule, BathBySensorType) {
  struct Case {
    const char *name;
    int nsensor, type;
    double lateral, bath;
  };
  // depth 100, heave 0.5, port transducer 2.0 m, starboard 3.0 m
  const std::vector<Case> cases = {{"type 2500", 1, 2500, 10, 100.0},
                                   {"type 1999, starboard", 1, 1999, 10, 103.5},
                                   {"type 3001, port", 1, 3001, -10, 102.5},
                                   {"type 1999, lateral 0", 1, 1999, 0, 103.5},
                                   {"no sensor", 0, 1999, 10, 100.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    survey({c.lateral});
    s_->beams[0].depth = 100.0;
    s_->beams[0].heave = 0.5;
    s_->par_trans_z_port = 2.0f;
    s_->par_trans_z_stbd = 3.0f;
    s_->par_ship_nsensor = c.nsensor;
    s_->par_ship_sensor_type[0] = c.type;
    Ping p(1);
    ASSERT_EQ(extract(p), QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(p.bath[0], c.bath);
    s_->beams[0].depth = 0.0;
    ASSERT_EQ(insert(p, QZ_DATA_DATA, 1), QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(s_->beams[0].depth, 100.0);
  }
}

TEST_F(XseModule, BeamWidthsAndNullAnglesByFrequency) {
  struct Case {
    float frequency;
    double xtrack, ltrack, null_angle;
  };
  const std::vector<Case> cases = {{180.0f, 1.5, 2.8, 0.0}, {0.0f, 1.5, 2.8, 37.5}, {12.0f, 1.0, 1.0, 0.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.frequency);
    survey({0.0});
    s_->mul_frequency = c.frequency;
    Ping p(1);
    ASSERT_EQ(extract(p), QZ_SUCCESS);
    EXPECT_EQ(desc().beamwidth_xtrack, c.xtrack);
    EXPECT_EQ(desc().beamwidth_ltrack, c.ltrack);
    int kind = 0, nbeams = 0, error = 0;
    double tt = 0, ax = 0, al = 0, an = -1, hv = 0, lo = 0, draft = 0, ssv = 0;
    ASSERT_EQ(qzsys_xse_ttimes(0, d_, s_, &kind, &nbeams, &tt, &ax, &al, &an, &hv, &lo, &draft, &ssv, &error),
              QZ_SUCCESS);
    EXPECT_EQ(nbeams, 1);
    EXPECT_DOUBLE_EQ(an, c.null_angle);
  }
}

TEST_F(XseModule, ProfilesAndCommentsAreCut) {
  s_->kind = QZ_DATA_VELOCITY_PROFILE;
  std::vector<double> depth(10000), velocity(10000);
  for (int i = 0; i < 10000; i++) {
    depth[i] = i;
    velocity[i] = 1500.0 + i;
  }
  int error = 0;
  ASSERT_EQ(qzsys_xse_insert_svp(0, d_, s_, 10000, depth.data(), velocity.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(s_->svp_nsvp, QZSYS_XSE_MAXSVP);
  EXPECT_EQ(s_->svp_velocity[QZSYS_XSE_MAXSVP - 1], 1500.0 + QZSYS_XSE_MAXSVP - 1);

  const std::string text(250, 'c');
  Ping p(1);
  ASSERT_EQ(insert(p, QZ_DATA_COMMENT, 0, 0, text.c_str()), QZ_SUCCESS);
  EXPECT_EQ(std::string(s_->comment), text.substr(0, 199));
}

TEST_F(XseModule, BeamNumbersOutsideThePingAreSkipped) {
  survey({-10, 0, 10});
  s_->beams[1].beam = 700;
  Ping p(3);
  ASSERT_EQ(extract(p), QZ_SUCCESS);
  EXPECT_EQ(p.bath[2], 100.0);
  EXPECT_EQ(p.bath[1], -1.0);  // no beam numbered 2: left as the caller had it
  EXPECT_EQ(p.bath[0], 102.0);
  ASSERT_EQ(insert(p, QZ_DATA_DATA, 3), QZ_SUCCESS);
  EXPECT_EQ(s_->beams[1].depth, 101.0);
  int kind = 0, nbeams = 0, error = 0;
  std::vector<double> tt(3), ax(3), al(3), an(3), hv(3), lo(3);
  double draft = 0, ssv = 0;
  ASSERT_EQ(qzsys_xse_ttimes(0, d_, s_, &kind, &nbeams, tt.data(), ax.data(), al.data(), an.data(), hv.data(),
                             lo.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(nbeams, 3);

  // A count beyond the table: only the table is read.
  s_->mul_num_beams = 700;
  Ping wide(QZSYS_XSE_MAXBEAMS);
  ASSERT_EQ(extract(wide), QZ_SUCCESS);
  EXPECT_EQ(wide.nbath, QZSYS_XSE_MAXBEAMS);
}

// A ping without the amplitude group has more beams than amplitudes: the
// caller's amplitude array holds only the amplitudes' maximum, which neither
// the extract nor the insert may pass (the sanitizer sees both arrays' ends).
TEST_F(XseModule, APingWithoutAmplitudesLeavesTheirArrayAlone) {
  survey({-20, -10, 0, 10, 20});
  for (int k = 0; k < 5; k++) s_->beams[k].amplitude = static_cast<short>(7 + k);
  Ping p(5, 1, 1);
  ASSERT_EQ(extract(p), QZ_SUCCESS);
  EXPECT_EQ(p.nbath, 5);
  EXPECT_EQ(p.namp, 0);
  EXPECT_EQ(p.amp[0], -1.0);
  ASSERT_EQ(insert(p, QZ_DATA_DATA, 5, 0, "", 0), QZ_SUCCESS);
  for (int k = 0; k < 5; k++) EXPECT_EQ(s_->beams[k].amplitude, 7 + k) << k;

  // With the group, every beam's amplitude goes out and comes back.
  s_->mul_group_amp = 1;
  Ping q(5);
  ASSERT_EQ(extract(q), QZ_SUCCESS);
  EXPECT_EQ(q.namp, 5);
  EXPECT_EQ(q.amp[0], 11.0);  // output in reverse beam order
  q.amp[0] = 30.0;
  ASSERT_EQ(insert(q, QZ_DATA_DATA, 5), QZ_SUCCESS);
  EXPECT_EQ(s_->beams[4].amplitude, 30);
}

}  // namespace

}  // namespace test_xse_store
