// Platform model from Kongsberg third-generation installation parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "em710_support.hpp"
#include "sonarcore/formats/simrad3/tests/em710_codec_harness.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em710raw_platform {

using qz::test::CodecHarness;

namespace {

// A platform that releases itself.
struct Platform {
  void *ptr = nullptr;
  ~Platform() {
    int error = 0;
    if (ptr != nullptr) qz_platform_deall(0, &ptr, &error);
  }
  qz_platform *operator->() const { return static_cast<qz_platform *>(ptr); }
  const qz_sensor &sensor(int i) const { return static_cast<qz_platform *>(ptr)->sensors[i]; }
};

int extract(qzsys_simrad3 *store, Platform &p) {
  int kind = QZ_DATA_START, error = 0;
  const int status = qzsys_simrad3_extract_platform(0, nullptr, store, &kind, &p.ptr, &error);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  return status;
}

double number(const std::string &text, const char *key) {
  std::string v;
  EXPECT_TRUE(qz::test::value_of(text, key, &v)) << key;
  return std::strtod(v.c_str(), nullptr);
}

void expect_offset(const qz_sensor_offset &o, double x, double y, double z, int att_mode, double h, double r,
                   double pch) {
  EXPECT_EQ(o.position_offset_mode, QZ_SENSOR_POSITION_OFFSET_STATIC);
  EXPECT_DOUBLE_EQ(o.position_offset_x, x);
  EXPECT_DOUBLE_EQ(o.position_offset_y, y);
  EXPECT_DOUBLE_EQ(o.position_offset_z, z);
  EXPECT_EQ(o.attitude_offset_mode, att_mode);
  EXPECT_DOUBLE_EQ(o.attitude_offset_heading, h);
  EXPECT_DOUBLE_EQ(o.attitude_offset_roll, r);
  EXPECT_DOUBLE_EQ(o.attitude_offset_pitch, pch);
}

// The EM710 sample: transducer offsets and angles, position and motion
// sensors and the sources, against the values in its installation text.
TEST(Em710RawPlatform, ModelOfTheEm710Sample) {
  const std::string path = qz::test::testdata("all/em710_g.all");
  QZ_REQUIRE_FILE(path);
  const qz::test::Datagram dg = qz::test::first_of(path, 'I');
  const std::string text = qz::test::text_of(dg);
  CodecHarness h;
  ASSERT_EQ(h.read(dg), QZ_SUCCESS);
  Platform p;
  ASSERT_EQ(extract(h.store(), p), QZ_SUCCESS);

  // STC=0: one multibeam, all three positioning systems in use, two motion sensors.
  ASSERT_EQ(p->num_sensors, 1 + 3 + 2);
  const qz_sensor &mb = p.sensor(p->source_bathymetry);
  EXPECT_EQ(mb.type, QZ_SENSOR_SONAR_MULTIBEAM);
  EXPECT_STREQ(mb.model, "EM710");
  EXPECT_STREQ(mb.manufacturer, "Kongsberg");
  EXPECT_STREQ(mb.serialnumber, std::to_string(qz::get_le<uint16_t>(dg.data() + 18)).c_str());
  EXPECT_EQ(mb.capability2, 0x10008);
  EXPECT_EQ(p->source_backscatter, p->source_bathymetry);
  ASSERT_EQ(mb.num_offsets, 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::string t = k == 0 ? "S1" : "S2";
    expect_offset(mb.offsets[k], number(text, (t + "Y=").c_str()), number(text, (t + "X=").c_str()),
                  -number(text, (t + "Z=").c_str()), QZ_SENSOR_ATTITUDE_OFFSET_STATIC, number(text, (t + "H=").c_str()),
                  number(text, (t + "R=").c_str()), number(text, (t + "P=").c_str()));
  }

  // P1M=1: the first antenna counts as at the reference point, no heading.
  ASSERT_GE(p->source_position1, 0);
  EXPECT_EQ(p.sensor(p->source_position1).type, QZ_SENSOR_POSITION);
  expect_offset(p.sensor(p->source_position1).offsets[0], 0, 0, 0, QZ_SENSOR_ATTITUDE_OFFSET_NONE, 0, 0, 0);
  // AHS=2 gives the second system its heading offset (GCG).
  ASSERT_GE(p->source_position2, 0);
  expect_offset(p.sensor(p->source_position2).offsets[0], number(text, "P2Y="), number(text, "P2X="),
                -number(text, "P2Z="), QZ_SENSOR_ATTITUDE_OFFSET_STATIC, number(text, "GCG="), 0, 0);
  EXPECT_EQ(p->source_position, p->source_position1);  // APS=0

  // Motion sensor 1 from MS*, and 2 (all zero in the text) from motion sensor 1.
  for (int source : {p->source_rollpitch1, p->source_rollpitch2}) {
    ASSERT_GE(source, 0);
    EXPECT_EQ(p.sensor(source).type, QZ_SENSOR_VRU);
    expect_offset(p.sensor(source).offsets[0], number(text, "MSY="), number(text, "MSX="), -number(text, "MSZ="),
                  QZ_SENSOR_ATTITUDE_OFFSET_STATIC, number(text, "MSG="), number(text, "MSR="), number(text, "MSP="));
    EXPECT_EQ(p.sensor(source).time_latency_mode, QZ_SENSOR_TIME_LATENCY_NONE);  // MSD=0, NSD=0
  }
  EXPECT_EQ(p->source_rollpitch, p->source_rollpitch1);  // ARO=2
  EXPECT_EQ(p->source_heave, p->source_rollpitch1);      // AHE=2
  EXPECT_EQ(p->source_heading, p->source_rollpitch1);    // AHS=2
  EXPECT_LT(p->source_depth1, 0);                        // DSH=NI
}

bool same_model(const qz_platform &a, const qz_platform &b) {
  if (a.num_sensors != b.num_sensors) return false;
  for (int i = 0; i < a.num_sensors; ++i) {
    const qz_sensor &x = a.sensors[i], &y = b.sensors[i];
    if (x.type != y.type || x.num_offsets != y.num_offsets || std::strcmp(x.model, y.model) != 0 ||
        x.time_latency_mode != y.time_latency_mode || x.time_latency_static != y.time_latency_static)
      return false;
    if (std::memcmp(x.offsets, y.offsets, sizeof(qz_sensor_offset) * x.num_offsets) != 0) return false;
  }
  return a.source_bathymetry == b.source_bathymetry && a.source_position == b.source_position &&
         a.source_heading == b.source_heading && a.source_rollpitch == b.source_rollpitch &&
         a.source_heave == b.source_heave && a.source_depth == b.source_depth;
}

// Building twice on the same platform gives the model of building once,
// for two-offset (EM710, STC=0) and four-offset (EM2040, STC=3) multibeams.
TEST(Em710RawPlatform, BuildingTwiceGivesTheSameModel) {
  for (const char *name : {"all/em710_g.all", "all/em2040_0077_belgica.all", "all/em2045_a_y.all"}) {
    SCOPED_TRACE(name);
    const std::string path = qz::test::testdata(name);
    QZ_REQUIRE_FILE(path);
    CodecHarness h;
    ASSERT_EQ(h.read(qz::test::first_of(path, 'I')), QZ_SUCCESS);
    Platform once, twice;
    ASSERT_EQ(extract(h.store(), once), QZ_SUCCESS);
    ASSERT_EQ(extract(h.store(), twice), QZ_SUCCESS);
    ASSERT_EQ(extract(h.store(), twice), QZ_SUCCESS);
    EXPECT_TRUE(same_model(*once.operator->(), *twice.operator->()));
  }
}

// Through the library: the first record of the file is its installation
// record, and the model built from it is the one built from the datagram.
TEST(Em710RawPlatform, ThroughTheLibrary) {
  const std::string path = qz::test::testdata("all/em2040_0077_belgica.all");
  QZ_REQUIRE_FILE(path);
  em710test::Reader r(path);
  ASSERT_TRUE(r.ok());
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  ASSERT_EQ(r.store()->kind, QZ_DATA_START);
  Platform via_library, direct;
  int kind = 0;
  ASSERT_EQ(qz_extract_platform(0, r.d(), r.store(), &kind, &via_library.ptr, &error), QZ_SUCCESS) << error;
  CodecHarness h;
  ASSERT_EQ(h.read(qz::test::first_of(path, 'I')), QZ_SUCCESS);
  ASSERT_EQ(extract(h.store(), direct), QZ_SUCCESS);
  EXPECT_TRUE(same_model(*via_library.operator->(), *direct.operator->()));
  EXPECT_EQ(via_library->sensors[via_library->source_bathymetry].num_offsets, 4);  // STC=3
}

TEST(Em710RawPlatform, InstallationCases) {
  // Four transducer roles of STC=4, a second positioning system made active,
  // an internal depth sensor with its latency, an unknown model number.
  CodecHarness h;
  qzsys_simrad3 *s = h.store();
  s->sonar = 124;
  s->par_serial_1 = 77;
  s->par_stc = 4;
  s->par_s0x = 1, s->par_s1x = 2, s->par_s2x = 3, s->par_s3x = 4;
  s->par_s1y = 1, s->par_s1z = 3;
  s->par_aps = 1;
  s->par_p2x = 5, s->par_p2d = 0.25;
  s->par_ahs = 2;
  s->par_dsh[0] = 'I', s->par_dsh[1] = 'N';
  s->par_dsx = 1, s->par_dsy = 2, s->par_dsz = 3, s->par_dsd = 4;
  s->par_msd = 7;
  s->par_nsx = 9;
  Platform p;
  ASSERT_EQ(extract(s, p), QZ_SUCCESS);
  EXPECT_EQ(s->par_p2q, 1);
  const qz_sensor &mb = p.sensor(p->source_bathymetry);
  EXPECT_STREQ(mb.model, "Unknown sonar model 124");
  EXPECT_STREQ(mb.serialnumber, "77");
  ASSERT_EQ(mb.num_offsets, 4);
  const double forward[4] = {1, 3, 2, 4};  // transducers 0, 2, 1, 3
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(mb.offsets[k].position_offset_y, forward[k]) << k;
  expect_offset(mb.offsets[2], 1, 2, -3, QZ_SENSOR_ATTITUDE_OFFSET_STATIC, 0, 0, 0);

  EXPECT_LT(p->source_position1, 0);
  ASSERT_GE(p->source_position2, 0);
  EXPECT_EQ(p->source_position, p->source_position2);
  EXPECT_DOUBLE_EQ(p.sensor(p->source_position2).offsets[0].position_offset_y, 5);
  EXPECT_EQ(p.sensor(p->source_position2).time_latency_mode, QZ_SENSOR_TIME_LATENCY_STATIC);
  EXPECT_DOUBLE_EQ(p.sensor(p->source_position2).time_latency_static, 0.25);

  ASSERT_GE(p->source_depth1, 0);
  EXPECT_EQ(p->source_depth, p->source_depth1);
  EXPECT_EQ(p.sensor(p->source_depth1).type, QZ_SENSOR_PRESSURE);
  expect_offset(p.sensor(p->source_depth1).offsets[0], 2, 1, -3, QZ_SENSOR_ATTITUDE_OFFSET_NONE, 0, 0, 0);
  EXPECT_DOUBLE_EQ(p.sensor(p->source_depth1).time_latency_static, 4);
  EXPECT_DOUBLE_EQ(p.sensor(p->source_rollpitch1).time_latency_static, 7);
  // Motion sensor 2 has a location of its own, so it keeps it.
  EXPECT_DOUBLE_EQ(p.sensor(p->source_rollpitch2).offsets[0].position_offset_y, 9);

  const int sensors = p->num_sensors;
  ASSERT_EQ(extract(s, p), QZ_SUCCESS);
  EXPECT_EQ(p->num_sensors, sensors);
}

}  // namespace

}  // namespace test_em710raw_platform
