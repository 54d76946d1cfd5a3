// Format 89 records that stand alone between pings: a file of every such
// record type read to its end with the count and kind of each, values
// against the bytes the fixtures were built from, every frame copied byte
// for byte, damaged frames refused with reading going on, and the event
// list's messages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/formats/reson7k3/tests/support/r7k3_session.hpp"
#include "sonarcore/formats/reson7k/tests/support/r7k_fixture.hpp"

namespace test_reson7k3_records {

namespace {

using r7k3test::Bytes;
using r7k3test::Session;
using r7ktest::append;
using r7ktest::Frame;
using r7ktest::frame;

// Each body builder below starts from this empty little-endian buffer and appends its fields in
// wire order, without padding unless it is written out.
qz::test::Bytes body() {
  return qz::test::Bytes(QZ_LITTLE_ENDIAN);
}

// Wraps a body in a frame of the given type. The default of 10 seconds puts a record between the
// fixture's pings at 5 and 20 seconds.
Bytes at(uint32_t type, const Bytes &data, float seconds = 10.0f, uint32_t opt_offset = 0) {
  Frame f;
  f.type = type;
  f.seconds = seconds;
  f.opt_offset = opt_offset;
  return frame(f, data);
}

// Bytes of a fixed body whose fields the system only carries.
Bytes patterned(std::size_t n, unsigned seed) {
  // Since 251 is prime, 251 neighbouring bytes all differ, so a dropped, doubled or shifted byte
  // changes the result. With seed 6 the bytes begin 6, 13, 20.
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 7 + seed) % 251);
  return b;
}

// The negative datum shows that the sign survives, and the single bytes differ from each other so
// that swapped neighbours are noticed. The body is 37 bytes long.
Bytes position(double lat, double lon) {
  auto b = body();
  b.i32(-7).f32(0.125f).f64(lat).f64(lon).f64(12.5).u8(0).u8(31).u8(2).u8(3).u8(11);
  return b.data();
}
Bytes rollpitchheave(float roll, float pitch, float heave) {
  auto b = body();
  b.f32(roll).f32(pitch).f32(heave);
  return b.data();
}
Bytes heading(float h) {
  auto b = body();
  b.f32(h);
  return b.data();
}
// Speed is the fourth float after the coordinates, 2.5, and heading the sixth; the value test
// relies on these positions.
Bytes navigation(double lat, double lon, float heading) {
  auto b = body();
  b.u8(1).f64(lat).f64(lon).f32(0.5f).f32(-3.0f).f32(0.25f).f32(2.5f).f32(0.1f).f32(heading);
  return b.data();
}
// Writes n samples of 18 bytes, but a non-zero `declared` replaces the count in front of them.
// attitude(3, 9) thus claims nine samples and carries three. Zero means "use n", so a false count
// of zero cannot be asked for.
Bytes attitude(uint8_t n, uint8_t declared = 0) {
  auto b = body();
  b.u8(declared != 0 ? declared : n);
  for (uint8_t i = 0; i < n; ++i) b.u16(static_cast<uint16_t>(10 * i)).f32(0.01f * i).f32(-0.02f * i).f32(0.3f).f32(1.5f);
  return b.data();
}
// The same device as in `attitude`: `declared` overrides the stored count while n pairs of depth
// and sound velocity are written. The pairs follow a 24-byte head, and each takes 8 bytes.
Bytes svp(uint32_t n, uint32_t declared = 0) {
  auto b = body();
  b.u8(1).u8(0).u16(0).f64(0.6).f64(-1.3).u32(declared != 0 ? declared : n);
  for (uint32_t i = 0; i < n; ++i) b.f32(5.0f * static_cast<float>(i)).f32(1500.0f - static_cast<float>(i));
  return b.data();
}
// Two bits are set in 0x05 and the count is 3, which accounts for the six floats: 2 * 3. Changing
// the first byte or the count alone makes the body disagree with its own length.
Bytes customattitude() {
  auto b = body();
  b.u8(0x05).u8(0).u16(3).f32(50.0f);
  for (int i = 0; i < 6; ++i) b.f32(0.1f * static_cast<float>(i));
  return b.data();
}
// Here one bit is set and the count is 2, yet six floats follow, three for each sample. The loop
// bound has to change along with either number.
Bytes motionoverground() {
  auto b = body();
  b.u8(0x02).u8(0).u16(2).f32(10.0f);
  for (int i = 0; i < 6; ++i) b.f32(static_cast<float>(i));
  return b.data();
}
// The closing count of 2 goes with ten floats, five per sample.
Bytes ctd() {
  auto b = body();
  b.f32(1.0f).u8(0).u8(0).u8(1).u8(0).u8(0).u8(1).u16(0).f64(0.6).f64(-1.3).f32(2.0f).u32(2);
  for (int i = 0; i < 10; ++i) b.f32(static_cast<float>(i));
  return b.data();
}
// The leading 2 is the number of points and must match the loop below; the name fills a fixed 64
// bytes whatever its length.
Bytes surveyline() {
  auto b = body();
  b.u16(2).u16(1).f32(50.0f).text("line 7", 64);
  for (int i = 0; i < 2; ++i) b.f64(0.6 + i).f64(-1.3 - i);
  return b.data();
}
// The point count is written twice, at offsets 35 and 36, and the 20-byte points start at offset
// 47. The damaged-frame test changes offset 35 directly, so inserting a field before it would move
// the damage elsewhere.
Bytes pipe(uint8_t points) {
  auto b = body();
  b.u32(3).u16(2010).u16(123).f32(1.5f).u8(6).u8(7).u32(9).u32(0).f32(0.5f).f32(1500.0f).f32(30000.0f);
  b.u8(1).u8(points).u8(points).zeros(10);
  for (int j = 0; j < std::min<int>(points, 5); ++j) b.f32(1).f32(2).f32(3).f32(4).f32(static_cast<float>(j));
  return b.data();
}
Bytes processed(uint32_t ping, uint32_t pixels) {
  return r7ktest::sidescan_data(ping, pixels);
}
Bytes configuration(uint32_t devices) {
  return r7ktest::configuration_data(devices, 10);
}
// The 12 must equal the number of characters in the text, which is stored without a terminator.
Bytes firmware() {
  auto b = body();
  b.i32(2).u32(12);
  for (char ch : std::string("fw 1.2.3 abc")) b.u8(static_cast<uint8_t>(ch));
  return b.data();
}
// `fields` is stored as given, but no more than three 79-byte fields are written. bite(3) is
// therefore consistent, while bite(257) claims far more than it carries.
Bytes bite(uint16_t fields) {
  auto b = body();
  b.u16(1).text("wet end", 64).u8(4).f32(400000.0f).u16(2);
  for (int t = 0; t < 3; ++t) b.u16(2010).u16(123).f32(1.0f + t).u8(6).u8(7);
  b.u8(1).u16(fields).u64(1).u64(2).u64(3).u64(4);
  for (uint16_t k = 0; k < std::min<uint16_t>(fields, 3); ++k)
    b.u16(k).text("temperature", 64).u8(1).f32(0.0f).f32(50.0f).f32(21.5f);
  return b.data();
}
// 7030 with distinct offsets: transmit x, y, z = 0.1, 0.2, 0.3 and so on.
Bytes installation() {
  // Each text has its real length in front but fills a fixed 128 bytes, so later offsets do not
  // depend on the texts. The body comes to 4 + 4 * 130 + 18 * 4 + 20 = 616 bytes.
  auto b = body();
  b.f32(400000.0f);
  for (const char *text : {"fw 1", "sw 2", "s7k 3", "proto 4"}) b.u16(static_cast<uint16_t>(std::strlen(text))).text(text, 128);
  for (int i = 0; i < 18; ++i) b.f32(0.1f * static_cast<float>(i + 1));
  b.u16(20).f32(1.5f).f32(-2.5f).f32(0.75f).u16(30).f32(-0.4f);
  return b.data();
}
// A 12-byte head is followed, for each message, by 22 bytes and then the characters without a
// terminator. The message length sits 10 bytes into an event, so the first one is at offset 22 of
// the body; the damaged-frame test depends on that.
Bytes events(const std::vector<std::string> &messages) {
  auto b = body();
  b.u64(7125001).u32(static_cast<uint32_t>(messages.size()));
  for (const std::string &m : messages) {
    b.u16(1).u16(2).u32(7125).u16(0).u16(static_cast<uint16_t>(m.size())).u16(2010).u16(123).f32(2.5f).u8(6).u8(7);
    for (char ch : m) b.u8(static_cast<uint8_t>(ch));
  }
  return b.data();
}
// Unlike the event messages, a comment counts its terminator: "a comment" has 9 characters, is
// declared as 10 and ends in a zero byte.
Bytes comment(const char *text) {
  auto b = body();
  b.u64(0).u16(1).u16(static_cast<uint16_t>(std::strlen(text) + 1)).u16(0);
  for (const char *p = text; *p != '\0'; ++p) b.u8(static_cast<uint8_t>(*p));
  b.u8(0);
  return b.data();
}

// `settings` and `detections` calls with the same ping number and time belong together as one
// ping.
Bytes settings(uint32_t ping, float seconds) {
  return at(7000, r7ktest::settings_data(ping), seconds);
}
Bytes detections(uint32_t ping, float seconds) {
  return at(7027, r7ktest::rawdetection_data(ping, 4), seconds);
}

// The standalone frames of the fixture, one of each type, in file order.
std::vector<Bytes> one_of_each() {
  // 31 patterned types and 12 built ones give 43 types in 44 frames, since 7051 appears twice.
  // Records whose contents steer the reader, through counts, masks or lengths, get a real builder,
  // because patterned bytes would yield nonsense sizes.
  std::vector<Bytes> f;
  const std::pair<uint32_t, std::size_t> carried[] = {
      {1000, 16}, {1001, 24}, {1002, 24}, {1005, 43}, {1006, 4},  {1008, 8},  {1011, 320}, {1017, 8},
      {1020, 164}, {1022, 40}, {3001, 446}, {7022, 32}, {7023, 32}, {7031, 34}, {7054, 303}, {7055, 826},
      {7059, 2088}, {7400, 16}, {7510, 9}, {7511, 38}, {7610, 4}, {7611, 4}, {7612, 4}, {7613, 4}, {7614, 4},
      {7052, 20}, {7053, 12}, {7500, 30}, {7501, 9}, {7502, 9}, {7504, 543}};
  // Seeding by type keeps records of equal size apart: 7610 to 7614 all have 4 bytes but start
  // with 5, 6, 7, 8 and 9.
  for (const auto &[type, n] : carried) f.push_back(at(type, patterned(n, type % 13)));
  f.push_back(at(1004, customattitude()));
  f.push_back(at(1007, motionoverground()));
  f.push_back(at(1009, svp(3)));
  f.push_back(at(1010, ctd()));
  f.push_back(at(1014, surveyline()));
  f.push_back(at(2004, pipe(3)));
  f.push_back(at(7001, configuration(2)));
  f.push_back(at(7003, firmware()));
  f.push_back(at(7021, bite(3)));
  f.push_back(at(7030, installation()));
  f.push_back(at(7050, events({"first", "second event", "3"})));
  f.push_back(at(7051, comment("a comment")));
  f.push_back(at(7051, comment("another comment")));
  return f;
}

// The fixture: a ping, then 1003, 1012, 1013, 1015 and 1016 many times
// among one frame of each standalone type, then a second ping.
struct Fixture {
  // `file` holds the complete byte stream; the two lists keep the same frames separately, so the
  // copy test can compare frame by frame. The second ping is not kept here and has to be rebuilt
  // with the same arguments.
  Bytes file;
  std::vector<Bytes> standalone;
  std::vector<Bytes> ping_a;
};
Fixture sensor_file() {
  Fixture fx;
  fx.ping_a = {settings(1, 5.0f), detections(1, 5.0f), at(3199, processed(1, 4), 5.0f)};
  for (const Bytes &f : fx.ping_a) append(fx.file, f);
  const std::vector<Bytes> others = one_of_each();
  std::size_t next = 0;
  // The limits in this loop are the counts the first test expects: 56, 29, 17, 12 and 18. The 44
  // other frames go in one per round, and the loop after this one takes any that a longer list
  // would leave over. Altogether 176 standalone frames result.
  for (int i = 0; i < 56; ++i) {
    const float t = 10.0f + 0.1f * static_cast<float>(i);
    fx.standalone.push_back(at(1012, rollpitchheave(0.01f * i, -0.02f * i, 0.1f * i), t));
    if (i < 29) fx.standalone.push_back(at(1003, position(0.6 + 1e-6 * i, -1.3 - 1e-6 * i), t));
    if (i < 17) fx.standalone.push_back(at(1013, heading(0.5f + 0.01f * i), t));
    if (i < 12) fx.standalone.push_back(at(1015, navigation(0.6, -1.3 + 1e-6 * i, 0.75f), t));
    if (i < 18) fx.standalone.push_back(at(1016, attitude(5), t));
    if (next < others.size()) fx.standalone.push_back(others[next++]);
  }
  while (next < others.size()) fx.standalone.push_back(others[next++]);
  for (const Bytes &f : fx.standalone) append(fx.file, f);
  // The second ping is what completes the first one, and it is itself returned when the file ends,
  // so a reader reports two pings.
  append(fx.file, settings(2, 20.0f));
  append(fx.file, detections(2, 20.0f));
  return fx;
}

}  // namespace

// Every record reads with its kind; the counts are those of the file.
TEST(Reson7k3Records, FileOfEveryRecordReadsToItsEnd) {
  qz::test::TempDir dir;
  const Fixture fx = sensor_file();
  ASSERT_TRUE(qz::test::write_file(dir.path() + "/sensors.s7k", fx.file));
  // The second argument chooses the direction: false opens for reading, true for writing. The
  // directory is declared earlier and so outlives the session.
  Session s(dir.path() + "/sensors.s7k", false);
  ASSERT_TRUE(s.ok());
  std::map<int, int> count;
  std::map<int, std::vector<int>> kinds;
  int pings = 0;
  // One call returns one standalone record or one whole ping. The loop stops at the first failure
  // of any sort, and the check inside makes sure that this was the end of the file and not a
  // refused record.
  for (;;) {
    int kind = 0, error = 0;
    const int status = s.read_frames(&kind, &error);
    if (status != QZ_SUCCESS) {
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      break;
    }
    // Pings are tallied apart, which keeps 7000, 7027 and 3199 out of `count`. What remains is the
    // 43 types of `one_of_each` plus 1003, 1012, 1013, 1015 and 1016: the 48 expected at the end.
    if (kind == QZ_DATA_DATA) {
      ++pings;
      continue;
    }
    ++count[s.store()->type];
    kinds[s.store()->type].push_back(kind);
  }
  EXPECT_EQ(pings, 2);
  const struct {
    int type, count, kind;
  } expected[] = {{1003, 29, QZ_DATA_NAV1},       {1015, 12, QZ_DATA_NAV},        {1012, 56, QZ_DATA_ATTITUDE1},
                  {1013, 17, QZ_DATA_HEADING},    {1016, 18, QZ_DATA_ATTITUDE},   {7051, 2, QZ_DATA_COMMENT},
                  {1004, 1, QZ_DATA_ATTITUDE2},   {1006, 1, QZ_DATA_ALTITUDE},    {1008, 1, QZ_DATA_SONARDEPTH},
                  {1009, 1, QZ_DATA_VELOCITY_PROFILE}, {1010, 1, QZ_DATA_CTD},     {7030, 1, QZ_DATA_INSTALLATION},
                  {7050, 1, QZ_DATA_EVENT},       {7052, 1, QZ_DATA_STATUS},      {7053, 1, QZ_DATA_STATUS},
                  {7055, 1, QZ_DATA_STATUS},      {7400, 1, QZ_DATA_STATUS},      {7500, 1, QZ_DATA_STATUS},
                  {7501, 1, QZ_DATA_STATUS},      {7502, 1, QZ_DATA_STATUS},      {7001, 1, QZ_DATA_PARAMETER}};
  for (const auto &e : expected) {
    SCOPED_TRACE(e.type);
    // Looking up a type that was not read inserts it with a count of zero, which would add to the
    // map's size; this comparison fails first in that case.
    EXPECT_EQ(count[e.type], e.count);
    // Comparing whole lists checks the kind of every record of the type, not just the last one
    // read.
    EXPECT_EQ(kinds[e.type], std::vector<int>(static_cast<std::size_t>(e.count), e.kind));
  }
  // Every standalone type was returned once at least, none as survey data.
  EXPECT_EQ(count.size(), 48u);
}

// Values of the records against the bytes they were built from.
TEST(Reson7k3Records, ValuesAgainstTheirBytes) {
  // One store serves all the reads below. Each record type has its own member, but `kind` is
  // shared, so it has to be checked before the next read replaces it.
  qzsys_reson7k3 *s = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, reinterpret_cast<void **>(&s), &error), QZ_SUCCESS);

  const Bytes p = at(1003, position(0.6125, -1.3375));
  // 37 bytes of body and 68 of framing. A wrong size here points to the fixture rather than to the
  // reader.
  ASSERT_EQ(p.size(), 105u);  // a 37-byte body
  ASSERT_EQ(qzr_reson7k3_rd_Position(0, p.data(), s, &error), QZ_SUCCESS);
  EXPECT_EQ(s->Position.datum, -7);
  EXPECT_DOUBLE_EQ(s->Position.latitude, 0.6125);
  EXPECT_DOUBLE_EQ(s->Position.longitude, -1.3375);
  EXPECT_EQ(s->Position.utm_zone, 31);
  EXPECT_EQ(s->Position.nsat, 11);
  EXPECT_EQ(s->kind, QZ_DATA_NAV1);

  const Bytes r = at(1012, rollpitchheave(0.05f, -0.03f, 0.4f));
  ASSERT_EQ(qzr_reson7k3_rd_RollPitchHeave(0, r.data(), s, &error), QZ_SUCCESS);
  EXPECT_FLOAT_EQ(s->RollPitchHeave.roll, 0.05f);
  EXPECT_FLOAT_EQ(s->RollPitchHeave.pitch, -0.03f);
  EXPECT_FLOAT_EQ(s->RollPitchHeave.heave, 0.4f);

  const Bytes h = at(1013, heading(2.75f));
  ASSERT_EQ(qzr_reson7k3_rd_Heading(0, h.data(), s, &error), QZ_SUCCESS);
  EXPECT_FLOAT_EQ(s->Heading.Heading, 2.75f);

  const Bytes n = at(1015, navigation(0.61, -1.31, 1.25f));
  ASSERT_EQ(qzr_reson7k3_rd_Navigation(0, n.data(), s, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(s->Navigation.latitude, 0.61);
  EXPECT_DOUBLE_EQ(s->Navigation.longitude, -1.31);
  EXPECT_FLOAT_EQ(s->Navigation.speed, 2.5f);
  EXPECT_FLOAT_EQ(s->Navigation.heading, 1.25f);

  const Bytes v = at(1009, svp(3));
  ASSERT_EQ(qzr_reson7k3_rd_SoundVelocityProfile(0, v.data(), s, &error), QZ_SUCCESS);
  // The count is asserted before the loop, because it decides how many array elements may be
  // looked at.
  ASSERT_EQ(s->SoundVelocityProfile.n, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(s->SoundVelocityProfile.depth[i], 5.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(s->SoundVelocityProfile.sound_velocity[i], 1500.0f - static_cast<float>(i));
  }

  const Bytes a = at(1016, attitude(5));
  ASSERT_EQ(qzr_reson7k3_rd_Attitude(0, a.data(), s, &error), QZ_SUCCESS);
  ASSERT_EQ(s->Attitude.n, 5);
  // Indices away from zero prove the stride of the samples: 10 * 4 = 40 here, and -0.02 * 2 =
  // -0.04 for pitch[2] below.
  EXPECT_EQ(s->Attitude.delta_time[4], 40);
  EXPECT_FLOAT_EQ(s->Attitude.pitch[2], -0.04f);
  EXPECT_FLOAT_EQ(s->Attitude.heading[3], 1.5f);

  const Bytes i = at(7030, installation());
  // The 616-byte body plus 68 bytes of framing.
  ASSERT_EQ(i.size(), 684u);
  ASSERT_EQ(qzr_reson7k3_rd_InstallationParameters(0, i.data(), s, &error), QZ_SUCCESS);
  const auto &ip = s->InstallationParameters;
  EXPECT_STREQ(ip.s7k3_version, "s7k 3");
  // The 18 offsets rise by 0.1, six to a group, so each value gives away its place: transmit runs
  // from 0.1 to 0.6, receive starts at 0.7 and motion covers 1.3 to 1.8. A field read one place
  // off fails.
  EXPECT_FLOAT_EQ(ip.transmit_x, 0.1f);
  EXPECT_FLOAT_EQ(ip.transmit_heading, 0.6f);
  EXPECT_FLOAT_EQ(ip.receive_x, 0.7f);
  EXPECT_FLOAT_EQ(ip.motion_x, 1.3f);
  EXPECT_FLOAT_EQ(ip.motion_heading, 1.8f);
  EXPECT_EQ(ip.motion_time_delay, 20);
  EXPECT_FLOAT_EQ(ip.Position_y, -2.5f);
  EXPECT_EQ(ip.Position_time_delay, 30);
  EXPECT_FLOAT_EQ(ip.waterline_z, -0.4f);
  EXPECT_EQ(s->kind, QZ_DATA_INSTALLATION);

  EXPECT_EQ(qzsys_reson7k3_deall(0, nullptr, reinterpret_cast<void **>(&s), &error), QZ_SUCCESS);
}

// Every frame of the fixture goes through a read and a write unchanged.
TEST(Reson7k3Records, EveryFrameCopiesByteForByte) {
  qz::test::TempDir dir;
  const Fixture fx = sensor_file();
  const std::string in = dir.path() + "/in.s7k", out = dir.path() + "/out.s7k";
  ASSERT_TRUE(qz::test::write_file(in, fx.file));
  {
    // The inner block destroys both sessions before the output is read back, so the writer has
    // finished with the file by then.
    Session r(in, false);
    Session w(out, true);
    ASSERT_TRUE(r.ok() && w.ok());
    for (;;) {
      int kind = 0, error = 0;
      // Any failure ends the loop, not just the end of the file; a premature stop is caught later,
      // when the number of frames falls short.
      if (r.read_frames(&kind, &error) != QZ_SUCCESS) break;
      // A single write puts out whatever the last read returned, so for a ping it has to produce
      // several frames.
      ASSERT_EQ(w.write(r.store(), &error), QZ_SUCCESS) << r.store()->type;
    }
  }
  bool good = false;
  const Bytes written = qz::test::read_file(out);
  r7ktest::frames_of(written, &good);
  EXPECT_TRUE(good);
  std::vector<Bytes> got;
  // Types 7200 and 7300 are left out of the comparison, as the input contains neither.
  for (auto &f : r7k3test::split_frames(written))
    if (f.first != 7200 && f.first != 7300) got.push_back(std::move(f.second));
  // Records between the frames of a ping come back first: the ping is
  // complete only once the next one begins.
  std::vector<Bytes> expected = fx.standalone;
  // In the output the first ping follows all 176 standalone records, and the second ping's two
  // frames come last, 181 frames in total. This is the order in which reads return them, not the
  // order of the input file.
  expected.insert(expected.end(), fx.ping_a.begin(), fx.ping_a.end());
  expected.push_back(settings(2, 20.0f));
  expected.push_back(detections(2, 20.0f));
  // Must be an ASSERT, since the loop below indexes both lists with the same k.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    // The record type is stored as a little-endian 32-bit value at byte 32 of a frame; it labels a
    // mismatch by type instead of by position alone.
    SCOPED_TRACE(qz::get_le<uint32_t>(&expected[k][32]));
    EXPECT_EQ(got[k], expected[k]);
  }
}

// Counts that run past the frame or beyond the member: -9 for that frame,
// and the records around it still come back.
TEST(Reson7k3Records, DamagedFramesAreRefusedAndReadingGoesOn) {
  struct Case {
    const char *what;
    Bytes frame;
  };
  // Three samples under a count of nine: the body has 1 + 3 * 18 = 55 bytes where 163 would be
  // needed.
  Bytes short_attitude = attitude(3, 9);
  // Two sorts of damage are covered: counts that need more bytes than the frame holds, and counts
  // above what the structure has room for. The huge 1009 count, 0xFFFFFFF0, is also -16 when taken
  // as a signed 32-bit value, so an upper limit tested on a signed number would let it pass.
  const std::vector<Case> cases = {
      {"1016 whose n runs past the frame", at(1016, short_attitude)},
      {"1009 with a huge n", at(1009, svp(2, 0xFFFFFFF0u))},
      {"3199 with 2049 pixels", at(3199, processed(1, 2049), 5.0f)},
      {"7001 with 74 devices", at(7001, configuration(74))},
      {"7021 with 257 fields", at(7021, bite(257))},
      {"1004 whose channels run past the frame", [] {
         Bytes b = customattitude();
         // With all eight bits set and a count of 3, 24 floats would be needed, and the body
         // carries six.
         b[0] = 0xFF;
         return at(1004, b);
       }()},
      {"7050 whose message runs past the frame", [] {
         Bytes b = events({"abc"});
         // Low byte of the first message's length, after the 12-byte head and 10 bytes into the
         // event. It now says 200 where 3 characters follow.
         b[12 + 10] = 200;
         return at(7050, b);
       }()},
      {"2004 whose points run past the frame", [] {
         Bytes b = pipe(3);
         // The first of the two point counts becomes 5 while three points are present; the second
         // keeps its 3.
         b[35] = 5;
         return at(2004, b);
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::TempDir dir;
    Bytes file;
    // The good frames on both sides carry different headings, so the result shows that the reader
    // got past the damage and did not return the first one twice.
    append(file, at(1013, heading(1.0f)));
    append(file, c.frame);
    append(file, at(1013, heading(2.0f)));
    ASSERT_TRUE(qz::test::write_file(dir.path() + "/d.s7k", file));
    Session s(dir.path() + "/d.s7k", false);
    std::vector<int> errors;
    std::vector<float> headings;
    // Four calls are expected: heading, refusal, heading, end of file. The limit of six keeps a
    // reader that fails to advance from looping forever, and the surplus errors would then show in
    // the list.
    for (int i = 0; i < 6; ++i) {
      int kind = 0, error = 0;
      if (s.read_frames(&kind, &error) == QZ_SUCCESS) {
        // The heading is copied out at once, because the next read reuses the store.
        if (s.store()->type == 1013) headings.push_back(s.store()->Heading.Heading);
        continue;
      }
      errors.push_back(error);
      if (error == QZ_ERROR_READ_EOF) break;
    }
    // Exactly one refusal: a reader that lost its place and reported the same damage twice, or
    // skipped it silently, fails here.
    EXPECT_EQ(errors, (std::vector<int>{QZ_ERROR_UNINTELLIGIBLE, QZ_ERROR_READ_EOF}));
    EXPECT_EQ(headings, (std::vector<float>{1.0f, 2.0f}));
    // A refused count must not stay behind in the store, where later code would use it as an array
    // bound. This matters for the rows with 2049 pixels and 74 devices; in the others it holds
    // without effort.
    EXPECT_LE(s.store()->ProcessedSideScan.number_pixels, static_cast<uint32_t>(kReson7k3MaxPixels));
    EXPECT_LE(s.store()->Configuration.number_devices, static_cast<uint64_t>(kReson7k3MaxDevices));
  }
}

// Three events keep their messages, each with storage of its own, through
// a read, a copy and a write.
TEST(Reson7k3Records, EventMessagesRoundTrip) {
  // Taken before the first allocation, so the final comparison covers both stores, the messages
  // and texts they own, and the write buffer.
  const int before = r7ktest::tracked_blocks();
  void *a = nullptr, *b = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &a, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &b, &error), QZ_SUCCESS);
  auto *s = static_cast<qzsys_reson7k3 *>(a);
  // Reading one short event first makes the second read replace existing storage: it has to grow
  // from one event to three and release the old message, or the block count at the end is off.
  const Bytes small = at(7050, events({"x"}));
  const Bytes f = at(7050, events({"sonar started", "", "a longer third message"}));
  ASSERT_EQ(qzr_reson7k3_rd_SystemEvents(0, small.data(), s, &error), QZ_SUCCESS);
  ASSERT_EQ(qzr_reson7k3_rd_SystemEvents(0, f.data(), s, &error), QZ_SUCCESS);
  ASSERT_EQ(s->SystemEvents.number_events, 3u);
  EXPECT_STREQ(s->SystemEvents.systemeventsdata[0].message, "sonar started");
  // EXPECT_STREQ tells an empty string from a null pointer, so a message of length zero still
  // needs storage with a terminator.
  EXPECT_STREQ(s->SystemEvents.systemeventsdata[1].message, "");
  EXPECT_STREQ(s->SystemEvents.systemeventsdata[2].message, "a longer third message");
  // With a null buffer and a size of zero the writer allocates the space itself; the caller owns
  // it afterwards and frees it below.
  int alloc = 0, size = 0;
  unsigned char *buffer = nullptr;
  ASSERT_EQ(qzr_reson7k3_wr_SystemEvents(0, &alloc, &buffer, s, &size, &error), QZ_SUCCESS);
  EXPECT_EQ(Bytes(buffer, buffer + size), f);
  // Configuration texts are copied with arrays of their own.
  const Bytes cf = at(7001, configuration(2));
  ASSERT_EQ(qzr_reson7k3_rd_Configuration(0, cf.data(), s, &error), QZ_SUCCESS);
  // Copies from `a` into `b`. The events read earlier are still in the source, so their messages
  // belong to what the two stores must release separately.
  ASSERT_EQ(qzsys_reson7k3_copy(0, nullptr, a, b, &error), QZ_SUCCESS);
  auto *c = static_cast<qzsys_reson7k3 *>(b);
  ASSERT_EQ(c->Configuration.number_devices, 2u);
  // Different addresses with equal text prove a deep copy. If the pointer were shared, releasing
  // both stores would free the same block twice.
  EXPECT_NE(c->Configuration.device[1].info, s->Configuration.device[1].info);
  EXPECT_STREQ(c->Configuration.device[1].info, "abcdefghij");
  // The buffer belongs to neither store, so it has to be freed here for the block count to return
  // to its starting value.
  QZ_FREED(0, &buffer, &error);
  EXPECT_EQ(qzsys_reson7k3_deall(0, nullptr, &a, &error), QZ_SUCCESS);
  EXPECT_EQ(qzsys_reson7k3_deall(0, nullptr, &b, &error), QZ_SUCCESS);
  EXPECT_EQ(r7ktest::tracked_blocks(), before);
}

}  // namespace test_reson7k3_records
