// Format 89 ping records: values decoded against the bytes the fixtures
// were built from (the published 7k record layouts), every ping record
// copied byte for byte through a read and a write, damaged frames refused
// with reading going on, and the writer's refusals and repairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/formats/reson7k3/tests/support/r7k3_session.hpp"
#include "sonarcore/formats/reson7k/tests/support/r7k_fixture.hpp"
#include "sonarcore/qz_access.h"

namespace test_reson7k3_pingrecords {

namespace {

using r7k3test::Bytes;
using r7k3test::Session;
using r7ktest::append;
using r7ktest::Frame;
using r7ktest::frame;

constexpr uint64_t kSerial = 7125001;

Frame header_of(uint32_t type, float seconds = 5.0f, uint32_t opt_offset = 0) {
  Frame f;
  f.type = type;
  f.seconds = seconds;
  f.opt_offset = opt_offset;
  f.opt_id = opt_offset != 0 ? 7027u : 0u;
  return f;
}

qz::test::Bytes le() {
  return qz::test::Bytes(QZ_LITTLE_ENDIAN);
}

// ---- record bodies built from the 7k layouts --------------------------------

// 7027 with 34-byte entries and its optional block; the beam flag lives in
// the top byte of each quality word.
struct Beam {
  uint16_t descriptor;
  float point, angle;
  uint32_t flags, quality;
  float depth, along, across;
};
Beam beam(uint32_t i) {
  const float x = static_cast<float>(i);
  const uint32_t flag = i == 1 ? 0x05u : i == 2 ? 0x81u : 0x00u;
  return {static_cast<uint16_t>(10 + i), 250.5f + 11.0f * x, -0.6f + 0.3f * x, 0x20u + i, (flag << 24) | 0x3u,
          40.0f + 0.5f * x, 1.5f - 0.25f * x, -20.0f + 10.0f * x};
}
constexpr uint32_t kBeams = 5;

Bytes rawdetection_body(uint32_t ping, uint32_t n, bool optional, uint32_t declared = 0) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u32(declared != 0 ? declared : n).u32(34).u8(2).u32(0x10).f32(32000.0f);
  b.f32(0.01f).f32(0.002f);
  for (int i = 0; i < 15; ++i) b.u32(0);
  for (uint32_t i = 0; i < n; ++i) {
    const Beam e = beam(i);
    b.u16(e.descriptor).f32(e.point).f32(e.angle).u32(e.flags).u32(e.quality);
    b.f32(0.05f).f32(70.0f + static_cast<float>(i)).f32(e.point - 3.0f).f32(e.point + 3.0f);
  }
  if (optional) {
    b.f32(400000.0f).f64(0.8).f64(-2.1).f32(1.2f).u8(1).f32(0.25f).f32(0.01f).f32(-0.02f).f32(0.3f).f32(4.5f);
    for (uint32_t i = 0; i < n; ++i) {
      const Beam e = beam(i);
      b.f32(e.depth).f32(e.along).f32(e.across).f32(e.angle).f32(0.0f);
    }
  }
  return b.data();
}
Bytes rawdetection(uint32_t ping, float seconds = 5.0f, uint32_t n = kBeams, uint32_t declared = 0) {
  return frame(header_of(7027, seconds, 64 + 99 + 34 * n), rawdetection_body(ping, n, true, declared));
}

Bytes settings(uint32_t ping, float seconds = 5.0f) {
  return frame(header_of(7000, seconds), r7ktest::settings_data(ping));
}

Bytes geometry(uint32_t n, float seconds = 5.0f) {
  return frame(header_of(7004, seconds), r7ktest::geometry_data(n));
}

// 7028: `n` beams of `c` 16-bit samples; sample j of beam i is 1000 + 100 i + j.
Bytes snippet(uint32_t ping, uint16_t n, uint32_t c, uint32_t declared_end = 0, float seconds = 5.0f) {
  return frame(header_of(7028, seconds), r7ktest::snippet_data(ping, n, c, declared_end));
}

// One body per remaining ping record, each with its ping number where the
// format keeps it.
Bytes matchfilter_body(uint32_t ping) {
  auto b = le();
  b.u64(kSerial).u32(ping).i32(1).f32(200000.0f).f32(300000.0f).u32(2).f32(0.5f).f32(0.001f);
  for (uint32_t i = 0; i < 13; ++i) b.u32(i);
  return b.data();
}
Bytes sidescan_body(uint32_t ping, bool optional) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).f32(0.25f).u32(1).u32(5).u32(30);
  for (uint32_t i = 0; i < 7; ++i) b.u32(0);
  b.u16(256).u16(128).u8(2).u8(1);
  for (uint16_t i = 0; i < 10; ++i) b.u16(static_cast<uint16_t>(500 + i));
  if (optional) b.f32(400000.0f).f64(0.8).f64(-2.1).f32(1.2f).f32(30.0f).f32(4.5f);
  return b.data();
}
Bytes watercolumn_body(uint32_t ping) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u16(2).u16(0).u32(3).u8(1).u8(0).u16(0).u32(0x23);
  b.u16(0).u32(10).u32(12).u16(1).u32(20).u32(22);
  for (uint32_t i = 0; i < 6; ++i) b.u32(100000u + i).u16(static_cast<uint16_t>(7 * i));
  return b.data();
}
Bytes verticaldepth_body(uint32_t ping) {
  auto b = le();
  b.f32(400000.0f).u32(ping).u16(0).f64(0.8).f64(-2.1).f32(1.2f).f32(0.5f).f32(-0.5f).f32(42.25f);
  return b.data();
}
Bytes tvg_body(uint32_t ping) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u32(4);
  for (int i = 0; i < 8; ++i) b.i32(-i);
  for (int i = 0; i < 4; ++i) b.f32(10.0f * static_cast<float>(i));
  return b.data();
}
Bytes image_body(uint32_t ping) {
  auto b = le();
  b.u32(ping).u16(0).u32(3).u32(2).u16(2).u16(0).u16(0).u32(6).u32(0).f32(0.001f);
  for (int i = 0; i < 6; ++i) b.u32(0);
  for (uint16_t i = 0; i < 6; ++i) b.u16(static_cast<uint16_t>(0xA000 + i));
  return b.data();
}
Bytes pingmotion_body(uint32_t ping) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u32(3).u16(0xF).u32(0).f32(400000.0f).f32(0.02f);
  for (int i = 0; i < 9; ++i) b.f32(0.1f * static_cast<float>(i));
  return b.data();
}
// 7017 with 34-byte items; reserved words are floats whose bits must stay.
Bytes setup_body(uint32_t ping, uint32_t items = 2, uint32_t block = 34) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u32(items).u32(block).u8(1).u32(0);
  for (int i = 0; i < 6; ++i) b.f32(1.0f + static_cast<float>(i));
  b.u8(1).f32(0.01f).f32(0.0f).f32(40.0f);
  for (int i = 0; i < 13; ++i) b.f32(i == 0 ? 0.0f : 1.5f * static_cast<float>(i));
  for (uint32_t i = 0; i < items; ++i) {
    b.u16(static_cast<uint16_t>(i)).f32(300.5f).u32(1).u32(100).u32(200).u32(150).u32(250).u32(3);
    if (block >= 34) b.f32(0.07f);
    if (block > 34) b.zeros(block - 34);
  }
  return b.data();
}
Bytes beamformed_body(uint32_t ping) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u16(2).u32(3);
  for (int i = 0; i < 8; ++i) b.u32(0);
  for (int i = 0; i < 6; ++i) b.u16(static_cast<uint16_t>(300 + i)).i16(static_cast<int16_t>(-i));
  return b.data();
}
Bytes compressedbeamformed_body(uint32_t ping) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u16(1).u32(2);
  for (int i = 0; i < 5; ++i) b.u32(0xC0DE0000u + static_cast<uint32_t>(i));
  return b.data();
}
Bytes compressedwatercolumn_body(uint32_t ping) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u16(2).u32(2).u32(2).u32(0x5000).u32(0).f32(30000.0f).f32(1.0f).u32(0);
  for (uint16_t i = 0; i < 2; ++i) {
    b.u16(i).u8(static_cast<uint8_t>(i + 1)).u32(2);
    for (int j = 0; j < 2; ++j) b.u32(0x01020304u + i).u8(static_cast<uint8_t>(j));
  }
  return b.data();
}
Bytes segmented_body(uint32_t ping, bool optional) {
  auto b = le();
  b.u16(36).u32(1).u16(68).u32(2).u16(32).u64(kSerial).u32(ping).u16(0).f32(1500.0f).f32(0.001f);
  b.u16(1);
  for (int i = 0; i < 4; ++i) b.f32(0.1f * static_cast<float>(i));
  b.u32(1);
  for (int i = 0; i < 8; ++i) b.f32(1.0f + static_cast<float>(i));
  b.u8(1).u32(0).f32(32000.0f).u8(1).f32(10000.0f);
  for (uint16_t i = 0; i < 2; ++i)
    b.u16(i).u16(1).f32(300.0f + i).f32(-0.5f + i).u32(0).u32((0x01u << 24) | 3u).f32(0.1f).f32(60.0f).f32(20.0f);
  if (optional) {
    b.f32(400000.0f).f64(0.8).f64(-2.1).f32(1.2f).u8(1).f32(0.0f).f32(0.0f).f32(0.0f).f32(0.0f).f32(4.5f);
    for (int i = 0; i < 2; ++i) b.f32(40.0f).f32(0.0f).f32(-10.0f + 20.0f * i).f32(0.3f).f32(0.0f);
  }
  return b.data();
}
Bytes calibratedbeam_body(uint32_t ping) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u16(4).u16(2).u32(3).u8(0).u8(0);
  for (int i = 0; i < 8; ++i) b.u32(0);
  for (int i = 0; i < 6; ++i) b.f32(-30.0f + static_cast<float>(i));
  return b.data();
}
Bytes calibratedsidescan_body(uint32_t ping, uint8_t width, bool optional, uint32_t samples = 4) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).f32(0.0f).u32(0).u32(samples).f32(0.0f).u16(256).u16(0).u8(width).u8(0).u8(0);
  for (uint32_t i = 0; i < 2 * samples; ++i) {
    if (width == 8)
      b.f64(-20.0 - i);
    else
      b.zeros(width > 4 ? width : 0).f32(width == 4 ? -20.0f - static_cast<float>(i) : 0.0f);
  }
  for (uint32_t i = 0; i < 2 * samples; ++i) b.u16(static_cast<uint16_t>(i % 256));
  if (optional) b.f32(400000.0f).f64(0.8).f64(-2.1).f32(1.2f).f32(4.5f);
  return b.data();
}
Bytes backscatter_body(uint32_t ping, uint32_t declared_end = 0) {
  auto b = le();
  b.u64(kSerial).u32(ping).u16(0).u16(2).u8(0).u32(0x40).f32(0.04f);
  for (int i = 0; i < 6; ++i) b.u32(0);
  b.u16(0).u32(10).u32(11).u32(declared_end != 0 ? declared_end : 12);
  b.u16(1).u32(20).u32(20).u32(21);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 5; ++i) b.f32(k == 0 ? -25.0f - static_cast<float>(i) : 0.5f * static_cast<float>(i));
  return b.data();
}

// A frame of `type` around a body whose optional block starts at
// `optional_at` bytes into the body (0: none).
Bytes framed(uint32_t type, const Bytes &body, std::size_t optional_at = 0) {
  return frame(header_of(type, 5.0f, optional_at != 0 ? static_cast<uint32_t>(64 + optional_at) : 0u), body);
}

struct Fixture {
  qz::test::TempDir dir;
  std::string path(const char *name) const { return dir.path() + "/" + name; }
};

// Reads `file`'s first ping and writes it to a new file; returns that
// file's frames other than the File Header and catalog.
std::vector<std::pair<uint32_t, Bytes>> copy_first_ping(const Fixture &fx, const Bytes &file, int *write_error) {
  const std::string in = fx.path("in.s7k"), out = fx.path("out.s7k");
  EXPECT_TRUE(qz::test::write_file(in, file));
  {
    Session r(in, false);
    Session w(out, true);
    EXPECT_TRUE(r.ok() && w.ok());
    int kind = 0, error = 0;
    EXPECT_EQ(r.read_frames(&kind, &error), QZ_SUCCESS) << error;
    EXPECT_EQ(kind, QZ_DATA_DATA);
    w.write(r.store(), write_error);
  }
  std::vector<std::pair<uint32_t, Bytes>> frames;
  for (auto &f : r7k3test::split_frames(qz::test::read_file(out)))
    if (f.first != 7200 && f.first != 7300) frames.push_back(std::move(f));
  return frames;
}

}  // namespace

// The two-ping fixture: a ping is returned only once the next one begins,
// and its detections, flags, optional data and snippets are those of the
// bytes.
TEST(Reson7k3PingRecords, TwoPingsDecodeAgainstTheirBytes) {
  Fixture fx;
  Bytes file;
  append(file, settings(21, 5.0f));
  append(file, geometry(kBeams, 5.0f));
  append(file, rawdetection(21, 5.0f));
  append(file, snippet(21, 3, 5, 0, 5.0f));
  append(file, settings(22, 6.0f));
  append(file, rawdetection(22, 6.0f, 2));
  ASSERT_TRUE(qz::test::write_file(fx.path("two.s7k"), file));

  Session s(fx.path("two.s7k"), false);
  ASSERT_TRUE(s.ok());
  int kind = 0, error = 0;
  ASSERT_EQ(s.read_frames(&kind, &error), QZ_SUCCESS) << error;
  ASSERT_EQ(kind, QZ_DATA_DATA);
  const qzsys_reson7k3 &st = *s.store();
  // The next ping's 7000 has been read but waits undecoded.
  EXPECT_EQ(st.SonarSettings.ping_number, 21u);
  EXPECT_EQ(st.nrec_SonarSettings, 1);
  EXPECT_EQ(st.has_BeamGeometry, 1);
  const auto &rd = st.RawDetection;
  ASSERT_EQ(rd.ping_number, 21u);
  ASSERT_EQ(rd.number_beams, kBeams);
  EXPECT_EQ(rd.data_field_size, 34u);
  EXPECT_FLOAT_EQ(rd.sampling_rate, 32000.0f);
  EXPECT_FLOAT_EQ(rd.applied_roll, 0.002f);
  EXPECT_EQ(rd.optionaldata, 1);
  EXPECT_DOUBLE_EQ(rd.latitude, 0.8);
  EXPECT_DOUBLE_EQ(rd.longitude, -2.1);
  EXPECT_FLOAT_EQ(rd.vehicle_depth, 4.5f);
  for (uint32_t i = 0; i < kBeams; ++i) {
    SCOPED_TRACE(i);
    const Beam e = beam(i);
    const auto &d = rd.rawdetectiondata[i];
    EXPECT_EQ(d.beam_descriptor, e.descriptor);
    EXPECT_FLOAT_EQ(d.detection_point, e.point);
    EXPECT_FLOAT_EQ(d.rx_angle, e.angle);
    EXPECT_EQ(d.quality, e.quality);
    EXPECT_EQ(d.quality >> 24, i == 1 ? 0x05u : i == 2 ? 0x81u : 0u);
    EXPECT_EQ(d.quality & 0xFFFFFFu, 3u);
    EXPECT_FLOAT_EQ(d.max, e.point + 3.0f);
    EXPECT_FLOAT_EQ(rd.depth[i], e.depth);
    EXPECT_FLOAT_EQ(rd.acrosstrack[i], e.across);
    EXPECT_FLOAT_EQ(rd.alongtrack[i], e.along);
  }
  const auto &sn = st.Snippet;
  ASSERT_EQ(sn.number_beams, 3);
  for (uint16_t i = 0; i < 3; ++i) {
    const auto &b = sn.snippetdata[i];
    EXPECT_EQ(b.detect, 100u + 10u * i);
    ASSERT_EQ(b.end - b.begin + 1, 5u);
    ASSERT_GE(b.nalloc, 10u);
    for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(static_cast<const uint16_t *>(b.amplitude)[j], 1000 + 100 * i + j);
  }
  EXPECT_EQ(st.BeamGeometry.number_beams, kBeams);

  // The next call starts with the held 7000 and gives ping 22 at the end.
  ASSERT_EQ(s.read_frames(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(s.store()->SonarSettings.ping_number, 22u);
  EXPECT_EQ(s.store()->nrec_SonarSettings, 2);
  EXPECT_EQ(s.store()->RawDetection.ping_number, 22u);
  EXPECT_EQ(s.store()->RawDetection.number_beams, 2u);
  EXPECT_EQ(s.store()->has_BeamGeometry, 0);
  EXPECT_EQ(s.store()->has_Snippet, 0);
  EXPECT_EQ(s.read_frames(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// Without detections a change of ping number returns nothing: the records
// wait in the store, and a 7004 in mid-ping joins the ping.
TEST(Reson7k3PingRecords, PingWithoutDetectionsIsNotReturned) {
  Fixture fx;
  Bytes file;
  append(file, settings(30));
  append(file, snippet(30, 2, 3));
  append(file, settings(31, 6.0f));
  append(file, geometry(4, 6.0f));
  append(file, rawdetection(31, 6.0f));
  ASSERT_TRUE(qz::test::write_file(fx.path("p.s7k"), file));
  Session s(fx.path("p.s7k"), false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read_frames(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  EXPECT_EQ(s.store()->RawDetection.ping_number, 31u);
  EXPECT_EQ(s.store()->has_Snippet, 1);  // ping 30's flag survived into ping 31
  EXPECT_EQ(s.store()->has_BeamGeometry, 1);
  EXPECT_EQ(s.store()->BeamGeometry.number_beams, 4u);
  EXPECT_EQ(s.read_frames(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// Every ping record goes through a read and a write byte for byte, in the
// writer's fixed order, with good checksums.
TEST(Reson7k3PingRecords, EveryPingRecordCopiesByteForByte) {
  struct Case {
    uint32_t type;
    Bytes frame;
  };
  const uint32_t p = 40;
  const std::vector<Case> cases = {
      {7002, framed(7002, matchfilter_body(p))},
      {7004, geometry(kBeams)},
      {7006, framed(7006, r7ktest::bathymetry_data(p, 3, true), 24 + 17 * 3)},
      {7006, framed(7006, r7ktest::bathymetry_data(p, 3, false))},
      {7007, framed(7007, sidescan_body(p, true), 84)},
      {7007, framed(7007, sidescan_body(p, false))},
      {7008, framed(7008, watercolumn_body(p))},
      {7009, framed(7009, verticaldepth_body(p))},
      {7010, framed(7010, tvg_body(p))},
      {7011, framed(7011, image_body(p))},
      {7012, framed(7012, pingmotion_body(p))},
      {7017, framed(7017, setup_body(p))},
      {7018, framed(7018, beamformed_body(p))},
      {7028, snippet(p, 3, 4)},
      {7041, framed(7041, compressedbeamformed_body(p))},
      {7042, framed(7042, compressedwatercolumn_body(p))},
      {7047, framed(7047, segmented_body(p, true), 36 + 68 + 64)},
      {7048, framed(7048, calibratedbeam_body(p))},
      {7057, framed(7057, calibratedsidescan_body(p, 4, true), 37 + 2 * 4 * 4 + 2 * 4 * 2)},
      {7057, framed(7057, calibratedsidescan_body(p, 8, false))},
      {7058, framed(7058, backscatter_body(p))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Fixture fx;
    Bytes file;
    const Bytes s7000 = settings(p);
    const Bytes s7027 = rawdetection(p);
    append(file, s7000);
    append(file, s7027);  // read before the record, written after it when the order says so
    append(file, c.frame);
    append(file, settings(p + 1, 6.0f));
    int error = -1;
    const auto out = copy_first_ping(fx, file, &error);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    std::vector<uint32_t> expected_order = {7000, c.type, 7027};
    if (c.type > 7027) expected_order = {7000, 7027, c.type};
    std::map<uint32_t, Bytes> expected = {{7000, s7000}, {7027, s7027}, {c.type, c.frame}};
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(out[k].first, expected_order[k]);
      EXPECT_EQ(out[k].second, expected[out[k].first]);
    }
  }
}

// Frames the members cannot hold, or whose counts run past the frame:
// each read fails with -9, and both pings around it still come back.
TEST(Reson7k3PingRecords, DamagedFramesAreRefusedAndReadingGoesOn) {
  struct Case {
    const char *what;
    Bytes frame;
  };
  const uint32_t p = 50;
  Bytes truncated_geometry = r7ktest::geometry_data(8);
  truncated_geometry.resize(12 + 16 * 4);
  const std::vector<Case> cases = {
      {"7027 with 2561 detections", rawdetection(p, 5.0f, 2, 2561)},
      {"7027 whose detections run past the frame", rawdetection(p, 5.0f, 2, 40)},
      {"7004 with 513 beams", geometry(513)},
      {"7004 whose arrays run past the frame", framed(7004, truncated_geometry)},
      {"7028 whose snippet runs past the frame", snippet(p, 2, 4, 100000)},
      {"7057 with 3 bytes per sample", framed(7057, calibratedsidescan_body(p, 3, false))},
      {"7006 with 2561 beams", framed(7006, r7ktest::bathymetry_data(p, 2, false, 2561))},
      {"7017 with 513 items", framed(7017, setup_body(p, 513, 30))},
      {"7008 with 513 beams", [&] {
         Bytes b = watercolumn_body(p);
         b[14] = 0x01;
         b[15] = 0x02;
         return framed(7008, b);
       }()},
      // Samples of no width: the windows would be walked without reading.
      {"7008 whose sample type has no width", [&] {
         Bytes b = watercolumn_body(p);
         b[26] = 0x00;
         b[27] = 0x00;
         b[28] = 0x01;
         b[29] = 0x00;  // sample_type 0x10000
         return framed(7008, b);
       }()},
      {"7018 with 513 beams", [&] {
         Bytes b = beamformed_body(p);
         b[14] = 0x01;
         b[15] = 0x02;
         return framed(7018, b);
       }()},
      {"7058 whose values run past the frame", framed(7058, backscatter_body(p, 5000))},
      {"7047 with 321 segments", [&] {
         Bytes b = segmented_body(p, false);
         b[2] = 0x41;
         b[3] = 0x01;
         return framed(7047, b);
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture fx;
    Bytes file;
    append(file, settings(p));
    append(file, rawdetection(p));
    append(file, c.frame);
    append(file, settings(p + 1, 6.0f));
    append(file, rawdetection(p + 1, 6.0f));
    ASSERT_TRUE(qz::test::write_file(fx.path("d.s7k"), file));
    Session s(fx.path("d.s7k"), false);
    std::vector<int> errors;
    std::vector<uint32_t> pings;
    for (int i = 0; i < 6; ++i) {
      int kind = 0, error = 0;
      const int status = s.read_frames(&kind, &error);
      if (status == QZ_SUCCESS) {
        pings.push_back(s.store()->RawDetection.ping_number);
        // No count is left beyond what the members hold.
        EXPECT_LE(s.store()->RawDetection.number_beams, static_cast<uint32_t>(kReson7k3MaxBeams));
        EXPECT_LE(s.store()->BeamGeometry.number_beams, static_cast<uint32_t>(kReson7k3MaxBeamEntries));
        EXPECT_LE(s.store()->Snippet.number_beams, kReson7k3MaxBeamEntries);
      } else {
        errors.push_back(error);
        if (error == QZ_ERROR_READ_EOF) break;
      }
    }
    EXPECT_EQ(errors, (std::vector<int>{QZ_ERROR_UNINTELLIGIBLE, QZ_ERROR_READ_EOF}));
    EXPECT_EQ(pings, (std::vector<uint32_t>{p, p + 1}));
  }
}

// A ping with 7000, 7027 and 7028 is written in that order, whatever order
// it was read in; 7019 and 7029 are read but left out.
TEST(Reson7k3PingRecords, WriterOrderAndRecordsLeftOut) {
  Fixture fx;
  const uint32_t p = 60;
  auto vernier = le();
  vernier.u64(kSerial).u32(p).u16(0).u8(0).u8(1).u8(2).u8(4).u16(2).u32(0).u32(3).u32(0).u32(0).u32(0).u16(0).u16(0);
  vernier.u32(0).u32(0);
  for (int i = 0; i < 6; ++i) vernier.f32(0.0f);
  for (int i = 0; i < 4; ++i) vernier.u32(0);
  // Six blocks; within each, beam 0's three samples, then beam 1's.
  for (uint16_t block = 0; block < 6; ++block)
    for (uint16_t b = 0; b < 2; ++b)
      for (uint16_t j = 0; j < 3; ++j) vernier.u16(static_cast<uint16_t>(1000 * block + 10 * b + j));
  auto filtered = le();
  filtered.u64(kSerial).u32(p).u16(0).u32(2).f32(-1.0f).f32(1.0f).u16(16);
  for (uint32_t i = 0; i < 2; ++i) filtered.f32(0.5f).u32(7 + i).f32(1.5f).f32(2.5f);

  Bytes file;
  append(file, snippet(p, 2, 3));
  append(file, framed(7019, vernier.data()));
  append(file, rawdetection(p));
  append(file, framed(7029, filtered.data()));
  append(file, settings(p));
  append(file, settings(p + 1, 6.0f));
  int error = -1;
  const auto out = copy_first_ping(fx, file, &error);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  std::vector<uint32_t> types;
  for (const auto &f : out) types.push_back(f.first);
  EXPECT_EQ(types, (std::vector<uint32_t>{7000, 7027, 7028}));

  // The vernier sets are per beam, element per sample.
  Session s(fx.path("in.s7k"), false);
  int kind = 0;
  ASSERT_EQ(s.read_frames(&kind, &error), QZ_SUCCESS);
  const auto &v = s.store()->VernierProcessingDataRaw;
  ASSERT_EQ(v.beam_number, 2);
  ASSERT_EQ(v.decimated_samples, 3u);
  EXPECT_EQ(v.beamdata[1].magnitude[2], 1012);
  EXPECT_EQ(v.beamdata[0].reserved[1], 5001);
  EXPECT_EQ(s.store()->VernierProcessingDataFiltered.number_soundings, 2);
  EXPECT_EQ(s.store()->VernierProcessingDataFiltered.sounding[1].second_value, 8u);
}

// A ping whose detections were overwritten by a refused raw detection of
// the same ping holds beam numbers its reader refuses: written, it would be
// lost silently on reading, so it is refused whole and the next ping goes out.
TEST(Reson7k3PingRecords, PingHoldingRefusedDetectionsIsRefusedWhole) {
  Fixture fx;
  const uint32_t p = 70;
  Bytes bad = rawdetection_body(p, 2, false);
  bad[99] = 0x01;
  bad[100] = 0x02;  // beam_descriptor 513
  Bytes file;
  append(file, settings(p));
  append(file, rawdetection(p));
  append(file, framed(7027, bad));
  append(file, settings(p + 1, 6.0f));
  append(file, rawdetection(p + 1, 6.0f));
  ASSERT_TRUE(qz::test::write_file(fx.path("in.s7k"), file));
  std::vector<int> write_errors;
  {
    Session r(fx.path("in.s7k"), false);
    Session w(fx.path("out.s7k"), true);
    ASSERT_TRUE(r.ok() && w.ok());
    for (int i = 0; i < 8; ++i) {
      int kind = 0, error = 0;
      const int status = r.read_frames(&kind, &error);
      if (status != QZ_SUCCESS && error > 0) break;
      if (status != QZ_SUCCESS || kind != QZ_DATA_DATA) continue;
      int write_error = 0;
      w.write(r.store(), &write_error);
      write_errors.push_back(write_error);
    }
  }
  EXPECT_EQ(write_errors, (std::vector<int>{QZ_ERROR_WRONG_FORMAT, QZ_ERROR_NONE}));
  std::vector<uint32_t> types;
  for (const auto &f : r7k3test::split_frames(qz::test::read_file(fx.path("out.s7k"))))
    if (f.first != 7200 && f.first != 7300) types.push_back(f.first);
  EXPECT_EQ(types, (std::vector<uint32_t>{7000, 7027}));
}

// What the writer repairs or refuses rather than writing a frame that
// disagrees with itself.
TEST(Reson7k3PingRecords, WriterRepairsAndRefusals) {
  const int before = r7ktest::tracked_blocks();
  void *p = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &p, &error), QZ_SUCCESS);
  auto &s = *static_cast<qzsys_reson7k3 *>(p);
  int alloc = 0, size = 0;
  unsigned char *buffer = nullptr;

  // A water column read with optional data is written without it.
  const Bytes wc = frame(header_of(7008, 5.0f, 64 + 30 + 20 + 36), [] {
    Bytes b = watercolumn_body(1);
    b.resize(b.size() + 24 + 12 * 2, 0);
    return b;
  }());
  ASSERT_EQ(qzr_reson7k3_rd_WaterColumn(0, wc.data(), &s, &error), QZ_SUCCESS);
  ASSERT_EQ(qzr_reson7k3_wr_WaterColumn(0, &alloc, &buffer, &s, &size, &error), QZ_SUCCESS) << error;
  EXPECT_EQ(size, 98 + 2 * (10 + 6 * 3));
  EXPECT_EQ(qz::get_le<uint32_t>(buffer + 12), 0u);  // OptionalDataOffset
  EXPECT_EQ(qz::get_le<uint32_t>(buffer + 16), 0u);  // OptionalDataIdentifier

  // A sidescan filled by a caller with an offset but no block.
  const Bytes ss = framed(7007, sidescan_body(1, false));
  ASSERT_EQ(qzr_reson7k3_rd_SideScan(0, ss.data(), &s, &error), QZ_SUCCESS);
  s.SideScan.header.OptionalDataOffset = 148;
  s.SideScan.header.OptionalDataIdentifier = 7007;
  ASSERT_EQ(qzr_reson7k3_wr_SideScan(0, &alloc, &buffer, &s, &size, &error), QZ_SUCCESS);
  EXPECT_EQ(Bytes(buffer, buffer + size), ss);

  // Detection setup: reserved float words come back as read; a block size
  // below the items' 30 bytes is refused before anything is encoded.
  const Bytes dds = framed(7017, setup_body(1, 2, 40));
  ASSERT_EQ(qzr_reson7k3_rd_DetectionDataSetup(0, dds.data(), &s, &error), QZ_SUCCESS);
  EXPECT_EQ(s.DetectionDataSetup.data_block_size, 34u);
  EXPECT_FLOAT_EQ(s.DetectionDataSetup.amax[0], 200.0f);
  ASSERT_EQ(qzr_reson7k3_wr_DetectionDataSetup(0, &alloc, &buffer, &s, &size, &error), QZ_SUCCESS);
  EXPECT_EQ(size, 184 + 34 * 2);
  EXPECT_EQ(Bytes(buffer + 64 + 64, buffer + 64 + 116), Bytes(dds.begin() + 64 + 64, dds.begin() + 64 + 116));
  s.DetectionDataSetup.data_block_size = 12;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzr_reson7k3_wr_DetectionDataSetup(0, &alloc, &buffer, &s, &size, &error), QZ_FAILURE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_WRONG_FORMAT);
  EXPECT_EQ(size, 0);

  // A raw detection entry size no entry has is refused, not overrun.
  const Bytes rd = rawdetection(1);
  ASSERT_EQ(qzr_reson7k3_rd_RawDetection(0, rd.data(), &s, &error), QZ_SUCCESS);
  s.RawDetection.data_field_size = 20;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzr_reson7k3_wr_RawDetection(0, &alloc, &buffer, &s, &size, &error), QZ_FAILURE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_WRONG_FORMAT);

  // Calibrated sidescan: beam numbers get room of their own when a record
  // of narrower samples has more of them.
  const Bytes wide = framed(7057, calibratedsidescan_body(1, 8, false, 2));
  const Bytes narrow = framed(7057, calibratedsidescan_body(1, 4, false, 4));
  ASSERT_EQ(qzr_reson7k3_rd_CalibratedSideScan(0, wide.data(), &s, &error), QZ_SUCCESS);
  ASSERT_EQ(qzr_reson7k3_rd_CalibratedSideScan(0, narrow.data(), &s, &error), QZ_SUCCESS);
  EXPECT_GE(s.CalibratedSideScan.nalloc_beam, 8u);
  EXPECT_EQ(s.CalibratedSideScan.stbd_beam[3], 7);

  // A raw detection with a beam number beyond 512 keeps its values and fails.
  Bytes bad = rawdetection_body(1, 2, false);
  bad[99] = 0x01;
  bad[100] = 0x02;  // beam_descriptor 513
  const Bytes badf = framed(7027, bad);
  EXPECT_EQ(qzr_reson7k3_rd_RawDetection(0, badf.data(), &s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(s.RawDetection.rawdetectiondata[0].beam_descriptor, 513);
  EXPECT_EQ(s.RawDetection.number_beams, 2u);
  // Written back it would be refused again: the writer refuses it, and a
  // ping holding it is refused before any of its frames is written.
  EXPECT_EQ(qzr_reson7k3_wr_RawDetection(0, &alloc, &buffer, &s, &size, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRONG_FORMAT);
  EXPECT_EQ(size, 0);

  // Ping motion with pitch alone: the count describes no series, so nothing
  // is allocated for it and the record is written back as it was.
  auto motion = le();
  motion.u64(kSerial).u32(1).u16(0).u32(1u << 20).u16(0x1).u32(0).f32(400000.0f).f32(0.02f);
  const Bytes pm = framed(7012, motion.data());
  ASSERT_EQ(qzr_reson7k3_rd_PingMotion(0, pm.data(), &s, &error), QZ_SUCCESS);
  EXPECT_EQ(s.PingMotion.n, 1u << 20);
  EXPECT_EQ(s.PingMotion.nalloc, 0u);
  ASSERT_EQ(qzr_reson7k3_wr_PingMotion(0, &alloc, &buffer, &s, &size, &error), QZ_SUCCESS);
  EXPECT_EQ(Bytes(buffer, buffer + size), pm);

  if (buffer != nullptr) QZ_FREED(0, &buffer, &error);
  EXPECT_EQ(qzsys_reson7k3_deall(0, nullptr, &p, &error), QZ_SUCCESS);
  EXPECT_EQ(r7ktest::tracked_blocks(), before);
}

}  // namespace test_reson7k3_pingrecords
