// Format 88 ping records: ping assembly, decoded values against the fixture
// bytes, byte-exact copies, writing order, and damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/support/qz_recordcopy.hpp"
#include "support/r7k_fixture.hpp"

namespace test_reson7k_ping {

using namespace r7ktest;

namespace {

// Sixteen beams put the middle beam at index 8, which the beam width checks rely on, and a window
// of six samples makes index 5 the last amplitude of a snippet.
constexpr uint32_t kBeams = 16;
constexpr uint32_t kWindow = 6;

// Fields other than type and time keep their Frame defaults; a default Frame is what the tests use
// to wrap a file header record.
Frame at(uint32_t type, float seconds) {
  Frame f;
  f.type = type;
  f.seconds = seconds;
  return f;
}

// A 7006 whose optional data follow its gates.
Frame with_optional(Frame f, uint32_t beams) {
  // The offset counts from the start of the record, so 88 is the 64 byte record header plus 24
  // fixed body bytes, and each beam adds 17. With 16 beams the optional data start at 360, with
  // none at 88.
  f.opt_offset = 88 + 17 * beams;
  f.opt_id = 7006;
  return f;
}

// The records of a ping of 7000, 7004, 7006, 7027 and 7028; the 7006 is
// stamped `seconds` into the minute.
std::vector<Bytes> small_ping(uint32_t ping, float seconds) {
  // The stamps differ on purpose: for a ping at 10.5 the 7000 and 7004 carry 10.4 and the 7027 and
  // 7028 carry 10.6, so a ping time of 10.5 can only have come from the 7006.
  return {frame(at(7000, seconds - 0.1f), settings_data(ping)), frame(at(7004, seconds - 0.1f), geometry_data(kBeams)),
          frame(with_optional(at(7006, seconds), kBeams), bathymetry_data(ping, kBeams, true)),
          frame(at(7027, seconds + 0.1f), rawdetection_data(ping, kBeams)),
          frame(at(7028, seconds + 0.1f), snippet_data(ping, kBeams, kWindow))};
}

// A ping with all fifteen records that complete one, in writing order.
std::vector<Bytes> full_ping(uint32_t ping, float seconds) {
  // Zero beams keep the bodies short, since completeness depends on which records arrive and not
  // on what they hold. The 7028 has to stay last, because a test checks that it is the record that
  // completes the ping.
  return {frame(at(7000, seconds), settings_data(ping)),
          frame(at(7002, seconds), zeros_with_ping(24, ping)),
          frame(at(7004, seconds), geometry_data(0)),
          frame(at(7503, seconds), zeros_with_ping(260, ping)),
          frame(with_optional(at(7006, seconds), 0), bathymetry_data(ping, 0, true)),
          frame(at(7007, seconds), zeros_with_ping(64, ping)),
          frame(at(7008, seconds), zeros_with_ping(30, ping)),
          frame(at(7009, seconds), zeros_with_ping(42, ping, 4)),
          frame(at(7011, seconds), zeros_with_ping(20, ping, 0)),
          frame(at(7012, seconds), zeros_with_ping(28, ping)),
          frame(at(7017, seconds), zeros_with_ping(116, ping)),
          frame(at(7018, seconds), zeros_with_ping(52, ping)),
          frame(at(7026, seconds), zeros_with_ping(99, ping)),
          frame(at(7027, seconds), rawdetection_data(ping, 0)),
          frame(at(7028, seconds), snippet_data(ping, 0, 0))};
}

// A 7008 body of one beam whose sample type gives its samples no width,
// with a window of nearly 2^32 samples.
Bytes widthless_beam_data() {
  qz::test::Bytes data(QZ_LITTLE_ENDIAN);
  // The window runs from 0 to 0xFFFFFFEF inclusive, which is the 0xFFFFFFF0 samples announced
  // here. At zero bytes a sample they take up no room, so the length of the body does not
  // contradict the count.
  data.u64(7125001).u32(5).u16(0).u16(1).u16(0).u32(0xFFFFFFF0u).u8(0).u8(0).u16(0).u32(0x0);
  data.u16(0).u32(0).u32(0xFFFFFFEFu);
  return data.data();
}

// Flattens the pings into one byte stream in the order given and adds no file header, so a file
// made from it alone starts directly with a ping record.
Bytes join(const std::vector<std::vector<Bytes>> &parts) {
  Bytes out;
  for (const auto &records : parts)
    for (const Bytes &r : records) append(out, r);
  return out;
}

// Splits the float into whole seconds and microseconds, truncating both: 10.5 gives 10 and 500000,
// 20.25 gives 20 and 250000. The fractions used by the tests are exact in binary, so the result
// can be compared as a double.
double header_time(float seconds) {
  // 2010, day 123 (3 May), 06:07
  const int t[7] = {2010,
                    5,
                    3,
                    6,
                    7,
                    static_cast<int>(seconds),
                    static_cast<int>((seconds - static_cast<float>(static_cast<int>(seconds))) * 1000000.0f)};
  double d = 0;
  qz_get_time(0, t, &d);
  return d;
}

class R7kPing : public ::testing::Test {
 protected:
  // The count of tracked blocks is taken before the test body and compared after it. Sessions are
  // locals of the body and are gone by TearDown, so a block still held then fails the test,
  // whatever the test itself checked.
  void SetUp() override { blocks_ = tracked_blocks(); }
  void TearDown() override { EXPECT_EQ(tracked_blocks(), blocks_); }
  int blocks_ = 0;
  qz::test::TempDir dir;
  // Built from dir, so it must stay declared after it; members are initialised in order of
  // declaration.
  std::string path = dir.path("ping.s7k");
};

TEST_F(R7kPing, RecordsOfOnePingMakeOneSurveyRecord) {
  ASSERT_TRUE(qz::test::write_file(path, join({small_ping(11, 10.5f), small_ping(12, 20.25f)})));
  Session s(path, false);
  ASSERT_TRUE(s.ok());
  qzsys_reson7k *store = s.store();
  int kind = 0, error = 0;

  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  EXPECT_EQ(store->bathymetry.ping_number, 11u);
  EXPECT_DOUBLE_EQ(store->time_d, header_time(10.5f));
  // The sum is 5 only if the whole ping was gathered into one read, one flag for each of its
  // records.
  EXPECT_EQ(store->read_volatilesettings + store->read_beamgeometry + store->read_bathymetry +
                store->read_v2rawdetection + store->read_v2snippet,
            5);
  // Nothing in ping 11 marks its end. The reader learns of it from the 7000 of ping 12, which it
  // has already taken from the file and must hold for the next call.
  EXPECT_EQ(s.d()->save_int[qz::reson7k::kPendingRecord], 1);

  // The next call begins with the saved 7000 and clears the flags first.
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  // Ping 12 is ended by the end of the data, yet this read still succeeds without an error; the
  // end of file is reported by the read after it.
  EXPECT_EQ(error, QZ_ERROR_NONE);
  EXPECT_EQ(store->bathymetry.ping_number, 12u);
  EXPECT_DOUBLE_EQ(store->time_d, header_time(20.25f));  // the last ping, timed at the end of data
  // Unlike the read flags, which start afresh with each ping, the record counts run on through the
  // file, so two pings give 2.
  EXPECT_EQ(store->nrec_volatilesettings, 2);
  EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST_F(R7kPing, CompletePingIsReturnedAtOnce) {
  Bytes file = join({full_ping(3, 5.0f)});
  append(file, frame(Frame{}, fileheader_data({})));
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  EXPECT_EQ(s.d()->save_int[qz::reson7k::kPendingRecord], 0);  // nothing saved for the next call
  // The type is still that of the fifteenth record, so the file header behind it had not been read
  // when the ping was returned.
  EXPECT_EQ(s.store()->type, 7028);
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_HEADER);
  EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST_F(R7kPing, DecodedValuesMatchTheFixtureBytes) {
  ASSERT_TRUE(qz::test::write_file(path, join({small_ping(11, 10.5f)})));
  Session s(path, false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  const qzsys_reson7k &st = *s.store();
  const auto &b = st.bathymetry;
  ASSERT_EQ(b.number_beams, kBeams);
  EXPECT_EQ(b.optionaldata, 1);
  EXPECT_EQ(b.header.opt_data_offset, 88 + 17 * kBeams);
  EXPECT_FLOAT_EQ(b.sound_velocity, 1500.0f);
  EXPECT_DOUBLE_EQ(b.latitude, 0.9);
  // The expected values come from the same per-beam helpers as the fixture. For beam 3 the snippet
  // checks work out to a detect sample of 130 and a last amplitude of 1305.
  for (uint32_t i = 0; i < kBeams; ++i) {
    SCOPED_TRACE(i);
    const Sounding e = sounding(i);
    EXPECT_FLOAT_EQ(b.range[i], e.range);
    EXPECT_EQ(b.quality[i], e.quality);
    EXPECT_FLOAT_EQ(b.depth[i], e.depth);
    EXPECT_FLOAT_EQ(b.xtrack[i], e.xtrack);
    EXPECT_FLOAT_EQ(b.ltrack[i], e.ltrack);
    const Detection d = detection(i);
    EXPECT_EQ(st.v2rawdetection.beam_descriptor[i], d.descriptor);
    EXPECT_FLOAT_EQ(st.v2rawdetection.detection_point[i], d.point);
    EXPECT_FLOAT_EQ(st.v2rawdetection.rx_angle[i], d.angle);
    const auto &w = st.v2snippet.snippettimeseries[i];
    EXPECT_EQ(w.detect_sample, 100 + 10 * i);
    EXPECT_EQ(w.amplitude[kWindow - 1], 1000 + 100 * i + kWindow - 1);
  }
  EXPECT_FLOAT_EQ(st.v2rawdetection.sampling_rate, 30000.0f);
  // Beam widths of the middle beam, in degrees.
  EXPECT_NEAR(s.d()->beamwidth_xtrack, (0.0087 + 0.0001 * 8) * 180.0 / M_PI, 1e-5);
  EXPECT_NEAR(s.d()->beamwidth_ltrack, (0.0175 + 0.0001 * 8) * 180.0 / M_PI, 1e-5);
}

TEST_F(R7kPing, CopyKeepsEveryRecordBody) {
  // Headers as another writer leaves them: flags, record version, reserved0.
  Bytes file = frame(Frame{}, fileheader_data({{7125, 0}}));
  auto marked = [](std::vector<Bytes> records) {
    for (Bytes &r : records) {
      r[30] = 2;
      r[40] = 7;
      const uint32_t size = qz::get_le<uint32_t>(&r[8]);
      // The last four bytes hold the sum of all bytes before them, so it has to be computed again
      // after the header bytes above were changed.
      qz::put_le<uint32_t>(&r[size - 4], sum_of(r.data(), size - 4));
    }
    return records;
  };
  // Each ping with its processed sidescan, so that reading builds none.
  const auto with_sidescan = [](std::vector<Bytes> records, uint32_t ping, std::size_t after) {
    // The index passed as `after` is that of the 7006, 2 in a small ping and 4 in a full one. The
    // sidescan thus lands right behind it, where the writer also puts it.
    records.insert(records.begin() + static_cast<long>(after) + 1, frame(at(3199, 1.0f), sidescan_data(ping, 16)));
    return records;
  };
  append(file, join({marked(with_sidescan(small_ping(11, 10.5f), 11, 2)),
                     marked(with_sidescan(full_ping(12, 30.0f), 12, 4)), with_sidescan(small_ping(13, 40.0f), 13, 2)}));
  ASSERT_TRUE(qz::test::write_file(path, file));

  const std::string copy = dir.path("copy.s7k");
  const auto r = qz::test::copy_file(QZF_RESON7KR, path, copy);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  // One file header and three pings; reaching the end of file is how a complete copy finishes.
  EXPECT_EQ(r.records_read, 4);
  const Bytes written = qz::test::read_file(copy);
  expect_same_records(file, written);

  // Copying the copy must give identical bytes, so the writer's own output passes through
  // unchanged.
  const std::string again = dir.path("again.s7k");
  qz::test::copy_file(QZF_RESON7KR, copy, again);
  EXPECT_EQ(qz::test::read_file(again), written);
}

TEST_F(R7kPing, SurveyPingIsWrittenInItsFixedOrder) {
  std::vector<Bytes> ping = small_ping(21, 5.0f);
  ping.pop_back();  // no snippets
  // The sidescan is placed last in the source, behind the 7027. The copy must move it between 7006
  // and 7027, and must open with a 7200 that the source does not have.
  ping.push_back(frame(at(3199, 5.2f), sidescan_data(21, 32)));
  ASSERT_TRUE(qz::test::write_file(path, join({ping})));
  const std::string copy = dir.path("copy.s7k");
  qz::test::copy_file(QZF_RESON7KR, path, copy);
  bool good = false;
  EXPECT_EQ(frames_of(qz::test::read_file(copy), &good), (std::vector<uint32_t>{7200, 7000, 7004, 7006, 3199, 7027}));
  EXPECT_TRUE(good);
}

struct DamagedCase {
  const char *name;
  Bytes record;
};

TEST_F(R7kPing, DamagedRecordsAreUnintelligibleAndReadingGoesOn) {
  // Each body is wrapped in an ordinary frame, so only its contents can cause the refusal. The
  // counts of 1025, 11 and 4097 and the beam number 1024 each lie just past a round limit.
  const DamagedCase cases[] = {
      {"7027 beam_descriptor 1024", frame(at(7027, 1.0f), rawdetection_data(5, 2, 30000.0f, 1024))},
      {"7006 with 1025 beams", frame(at(7006, 1.0f), bathymetry_data(5, 1025, false))},
      {"7028 window past the record", frame(at(7028, 1.0f), snippet_data(5, 2, 4, 5000))},
      {"7001 with 11 devices", frame(at(7001, 1.0f), configuration_data(11))},
      {"3199 with 4097 pixels", frame(at(3199, 1.0f), sidescan_data(5, 4097))},
      {"7008 samples of no width", frame(at(7008, 1.0f), widthless_beam_data())},
  };
  for (const DamagedCase &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = c.record;
    // A good record behind the damaged one shows that the next read resumes at the following
    // frame.
    append(file, frame(Frame{}, fileheader_data({})));
    ASSERT_TRUE(qz::test::write_file(path, file));
    Session s(path, false);
    int kind = 0, error = 0;
    EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
    EXPECT_EQ(kind, QZ_DATA_HEADER);
  }
}

// A second raw detection record of a ping, refused for its beam numbers,
// must not leave those numbers to the ping that the first record began.
TEST_F(R7kPing, RefusedRawDetectionLeavesNoBeamsToItsPing) {
  Bytes file = frame(at(7027, 1.0f), rawdetection_data(5, 2));
  append(file, frame(at(7027, 1.1f), rawdetection_data(5, 2, 30000.0f, 1024)));
  append(file, frame(at(7027, 2.0f), rawdetection_data(6, 3)));
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  int kind = 0, error = 0;
  EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  // The refusal drops the ping begun by the first record as well: its flag is cleared and its beam
  // count is zero, so the next read returns ping 6 and not a partial ping 5.
  EXPECT_EQ(s.store()->read_v2rawdetection, 0);
  EXPECT_EQ(s.store()->v2rawdetection.number_beams, 0u);
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  EXPECT_EQ(s.store()->v2rawdetection.ping_number, 6u);
  // No 7006 exists in this file, so the three beams of the bathymetry can only come from the raw
  // detections.
  EXPECT_EQ(s.store()->bathymetry.number_beams, 3u);
  EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// 7012 with pitch alone: its count describes no series, so nothing is
// allocated for it, and a copy keeps the record as it was.
TEST_F(R7kPing, PingMotionWithoutSeriesKeepsItsCountAlone) {
  qz::test::Bytes motion(QZ_LITTLE_ENDIAN);
  // The count of 2^20 comes with a flag word of 0x1, pitch alone. Allocating by the count without
  // looking at the flags would reserve over a million entries for data that the record does not
  // hold.
  motion.u64(7125001).u32(5).u16(0).u32(1u << 20).u16(0x1).u32(0).f32(400000.0f).f32(0.02f);
  Bytes file = frame(at(7012, 1.0f), motion.data());
  append(file, frame(at(7027, 1.0f), rawdetection_data(5, 2)));
  ASSERT_TRUE(qz::test::write_file(path, file));
  {
    Session s(path, false);
    int kind = 0, error = 0;
    ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
    EXPECT_EQ(s.store()->read_v2pingmotion, 1);
    EXPECT_EQ(s.store()->v2pingmotion.n, 1u << 20);
    EXPECT_FLOAT_EQ(s.store()->v2pingmotion.pitch, 0.02f);
    EXPECT_EQ(s.store()->v2pingmotion.nalloc, 0u);
  }
  const std::string copy = dir.path("copy.s7k");
  qz::test::copy_file(QZF_RESON7KR, path, copy);
  const Bytes written = qz::test::read_file(copy);
  // Looks for the body alone, because the copy gains a file header and the position of the record
  // is not fixed here.
  const auto at7012 = std::search(written.begin(), written.end(), motion.data().begin(), motion.data().end());
  EXPECT_NE(at7012, written.end());
}

TEST_F(R7kPing, BeamDataReadWithOptionalDataIsWrittenWithout) {
  // Two beams of three one-byte amplitudes, then 24 + 12 N bytes of optional data.
  qz::test::Bytes data(QZ_LITTLE_ENDIAN);
  data.u64(7125001).u32(8).u16(0).u16(2).u16(0).u32(3).u8(0).u8(0).u16(0).u32(0x01);
  // Windows include both ends: 10 to 12 and 20 to 22 are three samples each, matching the six
  // amplitude bytes that follow.
  data.u16(0).u32(10).u32(12).u16(1).u32(20).u32(22);
  data.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
  // Taken before the optional data are added, so it is the length of what the copy must keep, 56
  // bytes.
  const std::size_t body = data.size();
  data.zeros(24 + 12 * 2);
  Frame f = at(7008, 3.0f);
  f.opt_offset = static_cast<uint32_t>(64 + body);
  f.opt_id = 7008;
  ASSERT_TRUE(qz::test::write_file(path, frame(f, data.data())));

  const std::string copy = dir.path("copy.s7k");
  const auto r = qz::test::copy_file(QZF_RESON7KR, path, copy);
  EXPECT_EQ(r.write_error, 0);
  const Bytes written = qz::test::read_file(copy);
  bool good = false;
  ASSERT_EQ(frames_of(written, &good), (std::vector<uint32_t>{7200, 7008}));
  EXPECT_TRUE(good);
  // The 7200 that the writer puts first takes up 384 bytes, so the 7008 begins there. A change in
  // the length of that header moves this offset.
  const std::size_t at7008 = 384;
  // Header, body and the four checksum bytes: 64 + 56 + 4 = 124.
  EXPECT_EQ(qz::get_le<uint32_t>(&written[at7008 + 8]), 64 + body + 4);
  EXPECT_EQ(qz::get_le<uint32_t>(&written[at7008 + 12]), 0u);  // no optional data follows
  EXPECT_EQ(qz::get_le<uint32_t>(&written[at7008 + 16]), 0u);
  EXPECT_EQ(Bytes(written.begin() + at7008 + 64, written.end() - 4),
            Bytes(data.data().begin(), data.data().begin() + body));
}

TEST_F(R7kPing, ConfigurationDevicesKeepTheirInfoBuffers) {
  Bytes file = frame(at(7001, 1.0f), configuration_data(2, 100));
  append(file, frame(at(7001, 2.0f), configuration_data(1, 20)));
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_PARAMETER);
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  const qzsys_reson7k_device &dev = s.store()->configuration.device[0];
  // The second record needs only 20 bytes, and the buffer of 100 from the first is kept for it.
  // The string must therefore be ended at the new length, or old text would show behind it.
  EXPECT_EQ(dev.info_alloc, 100u);
  EXPECT_EQ(dev.info_length, 20u);
  EXPECT_STREQ(dev.info, "abcdefghijklmnopqrst");

  // A copied store owns its own info buffers.
  void *copy = nullptr;
  ASSERT_EQ(qzsys_reson7k_alloc(0, nullptr, &copy, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_reson7k_copy(0, nullptr, s.store(), copy, &error), QZ_SUCCESS);
  auto *c = static_cast<qzsys_reson7k *>(copy);
  // Device 1 was filled by the first record only; the second has a single device and leaves it in
  // place, so it still has text to compare. Equal text at different addresses shows a deep copy.
  EXPECT_NE(c->configuration.device[1].info, s.store()->configuration.device[1].info);
  EXPECT_EQ(std::string(c->configuration.device[1].info), std::string(s.store()->configuration.device[1].info));
  // Needed for the block count in TearDown to match, since no Session owns this store.
  EXPECT_EQ(qzsys_reson7k_deall(0, nullptr, &copy, &error), QZ_SUCCESS);
}

}  // namespace

}  // namespace test_reson7k_ping
