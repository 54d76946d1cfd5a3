// Format 58 datagrams made here, in both byte orders: label test, decoding,
// counts checked against the store and the datagram, writing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "em710_support.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em710raw_datagrams {

using em710test::frame;
using em710test::Reader;
using em710test::walk;
using em710test::Writer;
using Fields = qz::test::Bytes;

namespace {

constexpr int kModel = 710;
constexpr int kDate = 20240315;
constexpr int kMsec = 43200123;

int order(bool little) {
  return little ? QZ_LITTLE_ENDIAN : QZ_BIG_ENDIAN;
}

// Bathymetry body: nbeams beams, beam j at depth 10 + j.
em710test::Bytes bath_body(bool little, int count, int nbeams, int nvalid = -1, int ssv = 15000) {
  Fields b(order(little));
  b.i32(kDate).i32(kMsec).u16(count).u16(101).u16(9000).u16(static_cast<uint16_t>(ssv)).f32(3.5f).u16(nbeams);
  b.u16(nvalid < 0 ? nbeams : nvalid).f32(12000.0f).i32(0);
  for (int j = 0; j < nbeams && j < 1100; ++j)
    b.f32(10.0f + j).f32(-50.0f + j).f32(0.25f).u16(30).u8(40).i8(-2).u8(j % 3 == 0 ? 0x80 : 0).i8(0).i16(-250 + j);
  b.u8(0);
  return b.data();
}

em710test::Bytes raw_body(bool little, int count, int ntx, int nbeams, float range = 0.01f) {
  Fields b(order(little));
  b.i32(kDate).i32(kMsec).u16(count).u16(101).u16(15000).u16(ntx).u16(nbeams).u16(nbeams).f32(12000.0f).i32(0);
  for (int i = 0; i < ntx; ++i)
    b.i16(-150 + i)
        .u16(0)
        .f32(0.0002f)
        .f32(0.001f * i)
        .f32(70000.0f)
        .u16(500)
        .i8(static_cast<int8_t>(i % 3))
        .i8(i)
        .f32(5000.0f);
  for (int j = 0; j < nbeams; ++j)
    b.i16(6000 - 30 * j).u8(j % (ntx > 0 ? ntx : 1)).u8(0).u16(40).u8(20).i8(0).f32(range).i16(-200).i8(0).u8(0);
  b.u8(0);
  return b.data();
}

em710test::Bytes quality_body(bool little, int count, int nbeams, int nparameters) {
  Fields b(order(little));
  b.i32(kDate).i32(kMsec).u16(count).u16(101).u16(nbeams).i8(static_cast<int8_t>(nparameters)).i8(0);
  for (int j = 0; j < nbeams; ++j)
    for (int k = 0; k < nparameters; ++k) b.f32(0.5f * j + k);
  b.u8(0);
  return b.data();
}

// Seabed image: beam j has samples[j] samples of value -300 - k.
em710test::Bytes ss_body(bool little, int count, const std::vector<int> &samples) {
  Fields b(order(little));
  b.i32(kDate).i32(kMsec).u16(count).u16(101).f32(12000.0f).u16(200).i16(-100).i16(-200).u16(10).u16(6);
  b.u16(static_cast<uint16_t>(samples.size()));
  for (std::size_t j = 0; j < samples.size(); ++j)
    b.i8(static_cast<int8_t>(j))
        .u8(1)
        .u16(static_cast<uint16_t>(samples[j]))
        .u16(static_cast<uint16_t>(samples[j] / 2));
  for (int n : samples)
    for (int k = 0; k < n; ++k) b.i16(static_cast<int16_t>(-300 - k));
  b.u8(0);
  return b.data();
}

// Position with a sentence of `input` bytes; system descriptor `system`.
em710test::Bytes pos_body(bool little, int system, int input) {
  Fields b(order(little));
  b.i32(kDate).i32(kMsec + 500).u16(7).u16(101).i32(51 * 20000000).i32(3 * 10000000).u16(40).u16(500).u16(9000);
  b.u16(9010).u8(static_cast<uint8_t>(system)).u8(static_cast<uint8_t>(input));
  for (int k = 0; k < input; ++k) b.u8(static_cast<uint8_t>('A' + k % 26));
  if (input % 2 == 0) b.u8(0);
  return b.data();
}

em710test::Bytes cat(std::initializer_list<em710test::Bytes> parts) {
  em710test::Bytes out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Reads a file made of `bytes`; each call of next() is one record.
struct FileReader {
  qz::test::TempDir dir;
  std::unique_ptr<Reader> r;
  explicit FileReader(const em710test::Bytes &bytes, int verbose = 0) {
    qz::test::write_file(dir.path("in.all"), bytes);
    r = std::make_unique<Reader>(dir.path("in.all"), verbose);
  }
};

}  // namespace

// The label test decides the byte order from the first label whose model is
// valid one way only, counts unknown types and accepts model-0 sound speed
// datagrams once a model is known.
TEST(Em710rawLabel, TypesModelsAndByteOrder) {
  struct Case {
    const char *what;
    unsigned char label[4];
    int order_before, good_sonar_before;
    int result, order_after, sonar;
    int problems;
  };
  const Case cases[] = {
      {"little-endian 710", {0x02, 'X', 0xC6, 0x02}, -1, 0, 1, 1, 710, 0},
      {"big-endian 2040", {0x02, 'Y', 0x07, 0xF8}, -1, 0, 1, 0, 2040, 0},
      {"model valid neither way", {0x02, 'X', 0x11, 0x11}, -1, 0, 0, -1, 0x1111, 0},
      {"odd model 121", {0x02, 'P', 121, 0}, 1, 0, 0, 1, 121, 0},
      {"unknown type, valid model", {0x02, 'Z', 0xC6, 0x02}, 1, 0, 0, 1, 710, 1},
      {"no STX", {0x03, 'X', 0xC6, 0x02}, 1, 0, 0, 1, 710, 0},
      {"sound speed model 0, model known", {0x02, 'G', 0, 0}, 1, 302, 1, 1, 302, 0},
      {"sound speed model 0, first datagram", {0x02, 'G', 0, 0}, -1, 0, 0, -1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto d = std::make_unique<qz_io_descriptor>();
    d->save_int[qz::em710::kSwapSlot] = c.order_before;
    d->save_int[qz::em710::kGoodSonarSlot] = c.good_sonar_before;
    short type = 0, sonar = 0;
    EXPECT_EQ(qzr_em710raw_chk_label(0, d.get(), reinterpret_cast<const char *>(c.label), &type, &sonar), c.result);
    EXPECT_EQ(d->save_int[qz::em710::kSwapSlot], c.order_after);
    EXPECT_EQ(type & 0xFFFF, (c.label[0] << 8) | c.label[1]);
    EXPECT_EQ(sonar & 0xFFFF, c.sonar);
    EXPECT_EQ(d->notice_list[QZ_NOTICE_OF_PROBLEM(QZ_PROBLEM_BADDATAGRAM)], c.problems);
  }
}

// A ping in big-endian datagrams (samples too) reads the same as in
// little-endian ones, and is written back little-endian byte for byte.
TEST(Em710rawDatagrams, BothByteOrdersReadAlikeAndWriteLittleEndian) {
  const std::vector<int> samples{10, 20, 30};
  auto ping = [&](bool little) {
    return cat({frame('N', kModel, raw_body(little, 5, 2, 3), little),
                frame('O', kModel, quality_body(little, 5, 3, 2), little),
                frame('X', kModel, bath_body(little, 5, 3), little),
                frame('Y', kModel, ss_body(little, 5, samples), little)});
  };
  const em710test::Bytes little = ping(true);
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "little" : "big");
    FileReader f(ping(le));
    ASSERT_TRUE(f.r->ok());
    int error = 0;
    ASSERT_EQ(f.r->next(&error), QZ_SUCCESS) << error;
    const qzsys_simrad3 *s = f.r->store();
    ASSERT_EQ(s->kind, QZ_DATA_DATA);
    const qzsys_simrad3_ping &p = s->pings[s->ping_index];
    EXPECT_EQ(p.png_date, kDate);
    EXPECT_EQ(p.png_msec, kMsec);
    EXPECT_EQ(p.png_nbeams, 3);
    EXPECT_FLOAT_EQ(p.png_depth[2], 12.0f);
    EXPECT_EQ(p.png_amp[1], -249);
    EXPECT_EQ(p.png_raw_ntx, 2);
    EXPECT_FLOAT_EQ(p.png_raw_txoffset[1], 0.001f);
    EXPECT_EQ(p.png_raw_rxpointangle[2], 5940);
    EXPECT_FLOAT_EQ(p.png_quality_parameters[2][1], 2.0f);
    EXPECT_EQ(p.png_npixels, 60);
    EXPECT_EQ(p.png_start_sample[2], 30);
    EXPECT_EQ(p.png_ssraw[0], -300);
    EXPECT_EQ(p.png_ssraw[30 + 29], -329);

    qz::test::TempDir out;
    {
      Writer w(out.path("out.all"));
      ASSERT_TRUE(w.ok());
      ASSERT_EQ(w.put(f.r->store(), &error), QZ_SUCCESS) << error;
    }
    EXPECT_EQ(qz::test::read_file(out.path("out.all")), little);
    ASSERT_EQ(f.r->next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

// A bathymetry datagram followed by its seabed image returns the ping after
// the seabed image; a seabed image of another ping does not complete it;
// a raw range NaN reads as 0.
TEST(Em710rawDatagrams, PingAssembly) {
  auto pos = frame('P', kModel, pos_body(true, 0x81, 21));
  FileReader f(cat({frame('X', kModel, bath_body(true, 9, 4)), frame('Y', kModel, ss_body(true, 8, {4, 4, 4, 4})), pos,
                    frame('N', kModel, raw_body(true, 9, 1, 4, std::nanf(""))),
                    frame('Y', kModel, ss_body(true, 9, {4, 4, 4, 4}))}));
  int error = 0;
  ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
  EXPECT_EQ(f.r->store()->kind, QZ_DATA_NAV);  // ping 9 still waits for its seabed image
  ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
  const qzsys_simrad3 *s = f.r->store();
  ASSERT_EQ(s->kind, QZ_DATA_DATA);
  const qzsys_simrad3_ping &p = s->pings[s->ping_index];
  EXPECT_EQ(p.png_count, 9);
  EXPECT_EQ(p.png_raw_read, 1);
  EXPECT_EQ(p.png_raw_rxrange[0], 0.0f);
  int other = 0;
  for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i)
    other += (s->slots_ready & (1u << i)) && s->pings[i].slot_state == QZSYS_SIMRAD3_SLOT_PARTIAL &&
             s->pings[i].slot_count == 8;
  EXPECT_EQ(other, 1);
  EXPECT_EQ(f.r->next(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// Counts that do not fit the store or the datagram's own length make that
// datagram unintelligible (-9) without storing it; the next record reads.
TEST(Em710rawDatagrams, BadCountsAreUnintelligibleAndReadingGoesOn) {
  auto cut = [](em710test::Bytes body, std::size_t n) {
    body.resize(body.size() - n);
    return body;
  };
  auto set_i32 = [](em710test::Bytes body, std::size_t at, int32_t v) {
    std::memcpy(&body[at], &v, 4);
    return body;
  };
  struct Case {
    const char *what;
    em710test::Bytes datagram;
  };
  const Case cases[] = {
      {"1025 beams", frame('X', kModel, bath_body(true, 1, 1025))},
      {"more valid than beams", frame('X', kModel, bath_body(true, 1, 10, 11))},
      {"beams beyond the length", frame('X', kModel, cut(bath_body(true, 1, 10), 30))},
      {"20 sectors", frame('N', kModel, raw_body(true, 1, 20, 4))},
      {"raw beams beyond the length", frame('N', kModel, cut(raw_body(true, 1, 2, 8), 20))},
      {"4 quality parameters", frame('O', kModel, quality_body(true, 1, 4, 4))},
      {"quality beyond the length", frame('O', kModel, cut(quality_body(true, 1, 4, 2), 8))},
      {"70000 seabed samples", frame('Y', kModel, ss_body(true, 1, {35000, 35000}))},
      {"seabed samples beyond the length", frame('Y', kModel, cut(ss_body(true, 1, {10, 10}), 12))},
      {"position without a system", frame('P', kModel, pos_body(true, 0x00, 20))},
      {"position sentence beyond the length", frame('P', kModel, cut(pos_body(true, 0x81, 40), 20))},
      {"latitude -100 degrees", frame('P', kModel, set_i32(pos_body(true, 0x81, 21), 12, -2000000000))},
      {"longitude -190 degrees", frame('P', kModel, set_i32(pos_body(true, 0x81, 21), 16, -1900000000))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FileReader f(cat({c.datagram, frame('P', kModel, pos_body(true, 0x81, 21))}));
    int error = 0;
    EXPECT_EQ(f.r->next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    // No slot holds beams: unused, or used and empty.
    const qzsys_simrad3 *s = f.r->store();
    for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i) {
      if (!(s->slots_ready & (1u << i))) continue;
      EXPECT_EQ(s->pings[i].png_nbeams, 0);
      EXPECT_EQ(s->pings[i].png_npixels, 0);
    }
    ASSERT_EQ(f.r->next(&error), QZ_SUCCESS) << error;
    EXPECT_EQ(f.r->store()->kind, QZ_DATA_NAV);
    EXPECT_EQ(f.r->next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

// Attitude with 300 entries keeps 256 and is written back with length 3094;
// position sentences of odd and even size keep their length; network
// attitude entries get the pad that makes the length even.
TEST(Em710rawDatagrams, MotionDatagramLengths) {
  Fields att(QZ_LITTLE_ENDIAN);
  att.i32(kDate).i32(kMsec).u16(1).u16(101).u16(300);
  for (int j = 0; j < 300; ++j) att.u16(10 * j).u16(0).i16(100).i16(-50).i16(12).u16(9000);
  att.u8(0);  // sensor descriptor: primary sensor
  Fields nat(QZ_LITTLE_ENDIAN);
  nat.i32(kDate).i32(kMsec).u16(2).u16(101).u16(1).i8(0).u8(0);
  nat.u16(5).i16(1).i16(2).i16(3).u16(4).u8(3).u8('a').u8('b').u8('c');
  nat.u8(0);  // pad: 24 + 14 is even

  FileReader f(cat({frame('A', kModel, att.data()), frame('P', kModel, pos_body(true, 0x81, 61)),
                    frame('P', kModel, pos_body(true, 0x81, 60)), frame('n', kModel, nat.data())}));
  qz::test::TempDir out;
  {
    Writer w(out.path("out.all"));
    int error = 0;
    while (f.r->next(&error) == QZ_SUCCESS) ASSERT_EQ(w.put(f.r->store(), &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(f.r->store()->attitude->att_ndata, 256);
  }
  const auto got = walk(qz::test::read_file(out.path("out.all")));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].bytes.size(), 3094u + 4);
  EXPECT_EQ(got[1].bytes.size(), 98u + 4);
  EXPECT_EQ(got[2].bytes.size(), 98u + 4);
  EXPECT_EQ(got[3].bytes, frame('n', kModel, nat.data()));
}

// Records the format cannot hold are refused with error 11; a short write
// is a write failure (5), never an end of data.
TEST(Em710rawDatagrams, WriteErrors) {
  FileReader f(frame('X', kModel, bath_body(true, 1, 400)));
  qz::test::TempDir out;
  Writer w(out.path("out.all"));
  ASSERT_TRUE(w.ok());
  auto *s = static_cast<qzsys_simrad3 *>(w.d()->own_store);
  int error = 0;
  s->kind = QZ_DATA_ATTITUDE;
  s->type = QZSYS_SIMRAD3_NETATTITUDE;
  EXPECT_EQ(w.put(s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
  s->kind = QZ_DATA_HEADER;
  EXPECT_EQ(w.put(s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Writer full("/dev/full");
  ASSERT_TRUE(full.ok());
  ASSERT_EQ(f.r->next(&error), QZ_FAILURE);  // bathymetry alone never completes a ping
  auto *ping = f.r->store();
  ping->kind = QZ_DATA_DATA;
  EXPECT_EQ(full.put(ping, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
}

namespace {

em710test::Bytes attitude_datagram(int descriptor, int n) {
  Fields a(QZ_LITTLE_ENDIAN);
  a.i32(kDate).i32(kMsec).u16(1).u16(101).u16(static_cast<uint16_t>(n));
  for (int j = 0; j < n; ++j) a.u16(10 * j).u16(0).i16(150).i16(-50).i16(12).u16(9000);
  a.u8(static_cast<uint8_t>(descriptor));
  return frame('A', kModel, a.data());
}

em710test::Bytes wc_datagram(int samples) {
  Fields w(QZ_LITTLE_ENDIAN);
  w.i32(kDate).i32(kMsec).u16(3).u16(101).u16(1).u16(1).u16(1).u16(1).u16(1).u16(15000).i32(1200000).i16(-4);
  w.u16(0).u16(0).u16(0);
  w.i16(-100).i16(7000).u8(0).u8(0);
  w.i16(250).i16(0).u16(static_cast<uint16_t>(samples)).u16(static_cast<uint16_t>(samples / 2)).u8(0).u8(0);
  for (int k = 0; k < samples; ++k) w.i8(static_cast<int8_t>(-k));
  if ((43 + 6 + 10 + samples) % 2 == 1) w.u8(0);
  return frame('k', kModel, w.data());
}

}  // namespace

// What the read slot feeds to the interpolation lists and computes for a
// ping: secondary attitude sensors feed nothing; a seabed image more than
// 2 ms from its depths is dropped; a ping before the first fix is carried
// back from the fix ahead along its course, and has no position when the
// file has no fix.
TEST(Em710rawReadSlot, ListsSidescanAndFirstFix) {
  {
    FileReader f(cat({attitude_datagram(0x02, 4), attitude_datagram(0x00, 5)}));
    int error = 0;
    ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
    EXPECT_EQ(f.r->d()->nattitude, 0);
    ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
    EXPECT_EQ(f.r->d()->nattitude, 5);
    EXPECT_EQ(f.r->d()->attitude_source, QZ_DATA_ATTITUDE);
  }
  {
    em710test::Bytes late = ss_body(true, 5, {4, 4, 4});
    late[4] = static_cast<unsigned char>((kMsec + 5) & 0xFF);  // msec + 5 (low byte)
    FileReader f(cat({frame('X', kModel, bath_body(true, 5, 3)), frame('Y', kModel, late)}));
    int error = 0;
    ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
    const qzsys_simrad3_ping &p = f.r->store()->pings[f.r->store()->ping_index];
    EXPECT_EQ(p.png_ss_read, 0);
    EXPECT_EQ(p.png_npixels, 0);
    EXPECT_EQ(p.png_pixels_ss, 0);
  }
  for (bool with_fix : {true, false}) {
    SCOPED_TRACE(with_fix ? "fix ahead" : "no fix");
    em710test::Bytes file =
        cat({frame('X', kModel, bath_body(true, 5, 3)), frame('Y', kModel, ss_body(true, 5, {4, 4, 4}))});
    if (with_fix) file = cat({file, frame('P', kModel, pos_body(true, 0x81, 21))});
    FileReader f(file);
    int error = 0;
    ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
    const qzsys_simrad3_ping &p = f.r->store()->pings[f.r->store()->ping_index];
    if (with_fix) {
      // 0.5 s before the fix, moving east (course 90.00) at 500 cm/s: 2.5 m
      // west of it.
      EXPECT_EQ(p.png_latitude, 51 * 20000000);
      EXPECT_NEAR(p.png_longitude * 1e-7, 3.0 - 2.5 / (111319.49 * std::cos(51.0 * M_PI / 180.0)), 2e-7);
    } else {
      EXPECT_EQ(p.png_latitude, QZSYS_SIMRAD3_INVALID_INT);
      EXPECT_EQ(p.png_longitude, QZSYS_SIMRAD3_INVALID_INT);
    }
    EXPECT_EQ(f.r->next(&error), with_fix ? QZ_SUCCESS : QZ_FAILURE);  // the look-ahead consumed nothing
  }
}

// The file marks a positioning system active: a fix of another system that
// comes first feeds nothing, and the ping before the active fixes is
// extrapolated back along them.
TEST(Em710rawReadSlot, OnlyTheActiveSystemPlacesPings) {
  auto fix = [](int system, int msec, double lat, double lon) {
    em710test::Bytes b = pos_body(true, system, 21);
    const int32_t fields[3] = {msec, static_cast<int32_t>(std::lround(lat * 2e7)),
                               static_cast<int32_t>(std::lround(lon * 1e7))};
    std::memcpy(&b[4], &fields[0], 4);
    std::memcpy(&b[12], &fields[1], 4);
    std::memcpy(&b[16], &fields[2], 4);
    return frame('P', kModel, b);
  };
  FileReader f(cat({fix(0x02, kMsec - 1000, 50.0, 2.0), frame('X', kModel, bath_body(true, 5, 3)),
                    frame('Y', kModel, ss_body(true, 5, {4, 4, 4})), fix(0x81, kMsec + 1000, 51.0, 3.0),
                    fix(0x81, kMsec + 2000, 51.001, 3.002)}));
  int error = 0;
  ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
  EXPECT_EQ(f.r->store()->kind, QZ_DATA_NAV2);
  ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
  ASSERT_EQ(f.r->store()->kind, QZ_DATA_DATA);
  const qzsys_simrad3_ping &p = f.r->store()->pings[f.r->store()->ping_index];
  EXPECT_NEAR(p.png_latitude * 5e-8, 50.999, 1e-7);
  EXPECT_NEAR(p.png_longitude * 1e-7, 2.998, 1e-7);
  while (f.r->next(&error) == QZ_SUCCESS) {}
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(f.r->d()->nfix, 2);
}

// A ping recorded without a sound speed reads as 1500 m/s, in the field's
// 0.1 m/s unit.
TEST(Em710rawReadSlot, MissingSoundSpeedIs1500) {
  FileReader f(
      cat({frame('X', kModel, bath_body(true, 5, 3, -1, 0)), frame('Y', kModel, ss_body(true, 5, {4, 4, 4}))}));
  int error = 0;
  ASSERT_EQ(f.r->next(&error), QZ_SUCCESS);
  const qzsys_simrad3_ping &p = f.r->store()->pings[f.r->store()->ping_index];
  EXPECT_EQ(p.png_ssv, 15000);
}

// Water column datagrams read into their sub-record and are written back
// byte for byte, with the pad that keeps their length even.
TEST(Em710rawDatagrams, WaterColumnRoundTrip) {
  for (int samples : {100, 101}) {
    SCOPED_TRACE(samples);
    const em710test::Bytes datagram = wc_datagram(samples);
    EXPECT_EQ(datagram.size(), 160u + 4);
    FileReader f(datagram);
    int error = 0;
    ASSERT_EQ(f.r->next(&error), QZ_SUCCESS) << error;
    const qzsys_simrad3 *s = f.r->store();
    ASSERT_EQ(s->kind, QZ_DATA_WATER_COLUMN);
    EXPECT_EQ(s->wc->wtc_beam[0].wtc_beam_samples, samples);
    EXPECT_EQ(s->wc->wtc_beam[0].wtc_amp[samples - 1], static_cast<signed char>(1 - samples));
    qz::test::TempDir out;
    {
      Writer w(out.path("out.all"));
      ASSERT_EQ(w.put(f.r->store(), &error), QZ_SUCCESS) << error;
    }
    EXPECT_EQ(qz::test::read_file(out.path("out.all")), datagram);
  }
}

// At verbose 5 every datagram reader lists the values it read under its
// heading line, with the tables and sentence lines of its record.
TEST(Em710rawDatagrams, Verbose5ListsTheValuesRead) {
  em710test::Bytes nat;
  {
    Fields b(QZ_LITTLE_ENDIAN);
    b.i32(kDate).i32(kMsec).u16(1).u16(101).u16(1).i8(0).u8(0);
    b.u16(10).i16(100).i16(-50).i16(7).u16(9000).u8(3).u8(1).u8(2).u8(3);
    b.u8(0);
    nat = frame('n', kModel, b.data());
  }
  const em710test::Bytes file =
      cat({frame('N', kModel, raw_body(true, 5, 2, 3)), frame('O', kModel, quality_body(true, 5, 3, 2)),
           frame('X', kModel, bath_body(true, 5, 3)), frame('Y', kModel, ss_body(true, 5, {4, 4, 4})),
           frame('P', kModel, pos_body(true, 0x81, 21)), attitude_datagram(0x00, 2), nat, wc_datagram(100)});
  testing::internal::CaptureStderr();
  {
    FileReader f(file, 5);
    int error = 0;
    while (f.r->next(&error) == QZ_SUCCESS) {}
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char *text :
       {"\ndbg5  Values read in SONARCORE function <qzr_em710raw_rd_rawbeam4>\n",
        "\ndbg5  Values read in SONARCORE function <qzr_em710raw_rd_quality>\n",
        "\ndbg5  Values read in SONARCORE function <qzr_em710raw_rd_bath2>\n",
        "\ndbg5  Values read in SONARCORE function <qzr_em710raw_rd_ss2>\n",
        "\ndbg5  Values read in SONARCORE function <qzr_em710raw_rd_pos>\n",
        "\ndbg5  Values read in SONARCORE function <qzr_em710raw_rd_attitude>\n",
        "\ndbg5  Values read in SONARCORE function <qzr_em710raw_rd_netattitude>\n",
        "\ndbg5  Values read in SONARCORE function <qzr_em710raw_rd_wc>\n", "dbg5       png_nbeams:             3\n",
        "dbg5       png_raw_ntx:            2\n", "dbg5       pos_input:\ndbg5            ABCDEFGHIJKLMNOPQRSTU\n",
        "dbg5       cnt  index sort samples start center\n", "dbg5         2      2    1       4     8      2\n",
        "dbg5       cnt  angle start samples unknown sector beam\n", "dbg5         0 250 0 100 50 0 0\n"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(err.find(text), std::string::npos);
  }
}

// The codec list gives each type byte one reader and each record kind one
// writer, so which codec handles a datagram never depends on list order.
TEST(Em710rawLabel, CodecListHasOneEntryPerKey) {
  std::map<unsigned, std::string> readers;
  std::map<int, std::string> writers;
  for (const qz::em710::CodecFamily &family : qz::em710::codecs()) {
    SCOPED_TRACE(family.name);
    const qz::em710::Codecs c = family.entries();
    EXPECT_FALSE(c.readers.empty());
    for (const qz::em710::ReadEntry &e : c.readers) {
      EXPECT_TRUE(qz::em710::valid_type_byte(e.type_byte)) << e.type_byte;
      EXPECT_TRUE(readers.emplace(e.type_byte, family.name).second) << "type " << e.type_byte;
      EXPECT_EQ(qz::em710::reader_for(e.type_byte)->read, e.read);
    }
    for (const qz::em710::WriteEntry &e : c.writers)
      EXPECT_TRUE(writers.emplace(e.kind, family.name).second) << "kind " << e.kind;
  }
}

}  // namespace test_em710raw_datagrams
