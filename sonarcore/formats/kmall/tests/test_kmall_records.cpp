// Format 261: records gathered by the record reader, and the record access
// operations on them.
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kmall_support.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_kmall_records {

namespace {

using kmalltest::Bytes;
using kmalltest::get;
using kmalltest::Indexed;
using kmalltest::Store;

// Beam arrays of the largest ping plus the 2048 sidescan pixels.
struct Arrays {
  // Buffers for one record, shared by extract and insert: what extract writes, counts and times
  // included, is what a following insert passes back. Members are initialised in order, so bath
  // must stand before the arrays copied from it, and each copy has its own storage.
  std::vector<char> flag = std::vector<char>(2048);
  std::vector<double> bath = std::vector<double>(2048), amp = bath, across = bath, along = bath;
  std::vector<double> ss = std::vector<double>(2048), ssacross = ss, ssalong = ss;
  std::vector<char> comment = std::vector<char>(QZ_COMMENT_MAXLINE);
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  int extract(void *d, qzsys_kmbes *s, int *error) {
    return qzsys_kmbes_extract(0, d, s, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                               flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(),
                               ssacross.data(), ssalong.data(), comment.data(), error);
  }
  int insert(void *d, qzsys_kmbes *s, int *error) {
    return qzsys_kmbes_insert(0, d, s, kind, time_i, time_d, lon, lat, speed, heading, nbath, namp, nss, flag.data(),
                              bath.data(), amp.data(), across.data(), along.data(), ss.data(), ssacross.data(),
                              ssalong.data(), comment.data(), error);
  }
};

TEST(KmallRecordsEg, ReadsTheRecordsInOrder) {
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  const auto mrz = kmalltest::of_type(kmalltest::walk(qz::test::read_file(path)), "#MRZ");
  std::map<int, int> soundings;  // by ping counter, decoded from the bytes
  // The counter lies at byte 26 of the datagram. Each ping has one fan here; with more, a later
  // fan would overwrite the count of an earlier one.
  for (const auto &g : mrz) soundings[get<uint16_t>(g.bytes, 26)] = kmalltest::mrz_offsets(g.bytes).nsoundings;

  Indexed f(path);
  std::vector<int> kinds;
  std::vector<int> pings;
  int error = 0, beams = 0;
  while (f.next(&error) == QZ_SUCCESS) {
    ASSERT_EQ(error, QZ_ERROR_NONE);
    const qzsys_kmbes &s = *f.store();
    kinds.push_back(s.kind);
    if (s.kind == QZ_DATA_DATA) {
      const int ping = s.mrz[0].cmnPart.pingCnt;
      pings.push_back(ping);
      EXPECT_EQ(s.num_mrz, 1);
      EXPECT_EQ(s.num_soundings, soundings[ping]) << ping;
      beams += s.num_soundings;
    }
  }
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(f.next(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(f.next(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);

  ASSERT_EQ(kinds.size(), 36u);
  EXPECT_EQ(kinds[0], QZ_DATA_INSTALLATION);
  EXPECT_EQ(kinds[1], QZ_DATA_RUN_PARAMETER);
  EXPECT_EQ(kinds[2], QZ_DATA_VELOCITY_PROFILE);
  std::map<int, int> tally;
  for (int k : kinds) tally[k]++;
  const std::map<int, int> want = {
      {QZ_DATA_DATA, 25}, {QZ_DATA_INSTALLATION, 1}, {QZ_DATA_RUN_PARAMETER, 1}, {QZ_DATA_VELOCITY_PROFILE, 1},
      {QZ_DATA_SSV, 2},   {QZ_DATA_NAV, 2},          {QZ_DATA_NAV2, 2},          {QZ_DATA_CLOCK, 1},
      {QZ_DATA_NAV1, 1}};
  EXPECT_EQ(tally, want);
  ASSERT_EQ(pings.size(), 25u);
  // Counters run without a gap from 64030 to 64054, so neither a lost nor a swapped ping passes.
  for (std::size_t i = 0; i < pings.size(); i++) EXPECT_EQ(pings[i], 64030 + static_cast<int>(i));
  EXPECT_EQ(beams, 15184);
}

TEST(KmallRecordsEg, ExtractGivesTheSoundingsAndInsertKeepsThem) {
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  // The raw datagrams, keyed by ping counter, give the expected values by a path that does not go
  // through the reader.
  std::map<int, Bytes> by_ping;
  for (const auto &g : kmalltest::of_type(kmalltest::walk(qz::test::read_file(path)), "#MRZ"))
    by_ping[get<uint16_t>(g.bytes, 26)] = g.bytes;
  Indexed f(path);
  Arrays a;
  int error = 0, good = 0, null = 0, sonar = 0, pings = 0;
  while (f.next(&error) == QZ_SUCCESS) {
    qzsys_kmbes *s = f.store();
    if (s->kind != QZ_DATA_DATA) continue;
    pings++;
    ASSERT_EQ(a.extract(f.d(), s, &error), QZ_SUCCESS);
    const Bytes &b = by_ping[s->mrz[0].cmnPart.pingCnt];
    const auto o = kmalltest::mrz_offsets(b);
    // The extracted depth is the sounding's z less this offset, while across-track, along-track
    // and amplitude values are taken over unchanged.
    const float zwl = get<float>(b, o.info + 108);
    ASSERT_EQ(a.nbath, o.nsoundings);
    ASSERT_EQ(a.namp, o.nsoundings);
    for (int i = 0; i < o.nsoundings; i++) {
      const std::size_t at = o.soundings + i * o.sounding_size;
      // The subtraction is done in double; a float subtraction could round and break the exact
      // comparison.
      ASSERT_EQ(a.bath[i], static_cast<double>(get<float>(b, at + 96)) - zwl) << i;
      ASSERT_EQ(a.across[i], get<float>(b, at + 100)) << i;
      ASSERT_EQ(a.along[i], get<float>(b, at + 104)) << i;
      ASSERT_EQ(a.amp[i], get<float>(b, at + 48)) << i;
      // A char may be signed, so a flag with its top bit set would otherwise compare as a negative
      // number.
      const auto flag = static_cast<unsigned char>(a.flag[i]);
      good += flag == QZ_FLAG_NONE;
      null += flag == QZ_FLAG_NULL;
      sonar += flag == (QZ_FLAG_FLAG | QZ_FLAG_SONAR);
    }
    // Putting the same values back changes no sounding.
    std::vector<qzsys_kmbes_mrz_sounding> before(s->mrz[0].sounding, s->mrz[0].sounding + o.nsoundings);
    ASSERT_EQ(a.insert(f.d(), s, &error), QZ_SUCCESS);
    EXPECT_EQ(std::memcmp(before.data(), s->mrz[0].sounding, before.size() * sizeof(before[0])), 0);
  }
  EXPECT_EQ(pings, 25);
  // The three classes cover every beam: 11473 + 2958 + 753 = 15184, the total that the order test
  // above finds.
  EXPECT_EQ(good, 11473);
  EXPECT_EQ(null, 2958);
  EXPECT_EQ(sonar, 753);
}

TEST(KmallRecordsFiles, SingleDatagramFiles) {
  {
    const std::string path = kmalltest::sample("em2040_mrz_versionH.kmall");
    QZ_REQUIRE_FILE(path);
    Indexed f(path);
    int error = 0;
    // The ping is complete with its only datagram, so nothing need follow for it to be returned.
    ASSERT_EQ(f.next(&error), QZ_SUCCESS);
    EXPECT_EQ(f.store()->kind, QZ_DATA_DATA);
    EXPECT_EQ(f.store()->num_soundings, 400);
    EXPECT_EQ(f.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
  // Fan 0 of a two-fan ping: the ping is never complete.
  const std::string path = kmalltest::sample("em2040_mrz_versionF.kmall");
  QZ_REQUIRE_FILE(path);
  Indexed f(path);
  int error = 0;
  EXPECT_EQ(f.next(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Spec of one fan, with the index counted from 0. Extra detections follow the main soundings and
// are marked by detectionType 1, so fan(0, 2, 10, 400, 3) holds 403 soundings with the extras at
// 400 to 402. The time is 1700000000 plus the ping counter, which gives the fans of a ping one
// time and orders pings by counter.
kmalltest::MrzSpec fan(uint8_t index, uint8_t fans, uint16_t ping, int soundings, int extra = 0) {
  kmalltest::MrzSpec m;
  m.pingCnt = ping;
  m.rxFanIndex = index;
  m.rxFansPerPing = fans;
  m.time_sec = 1700000000 + ping;
  m.numExtraDetections = static_cast<uint16_t>(extra);
  m.soundings.assign(soundings + extra, kmalltest::Sounding{0, 1.0f, 2});
  for (int i = 0; i < extra; i++) m.soundings[soundings + i].detectionType = 1;
  return m;
}

// A position record with a body of 48 zero bytes, used as a neighbour of pings; read_all shows it
// as kind 12.
Bytes spo(uint32_t time_sec) {
  return kmalltest::make_dgm("#SPO", time_sec, Bytes(48, 0));
}

Bytes xqs(uint16_t ping, uint32_t time_sec) {
  return kmalltest::make_dgm("#XQS", time_sec, qz::test::Bytes().u16(ping).u16(0).f32(0.5f).i32(0).zeros(32).data());
}

// The file marker. It stands at the start of the file and comes back as a record of its own, kind
// 68.
Bytes xqb() {
  return kmalltest::make_dgm("#XQB", 1600000000, qz::test::Bytes().i32(1).i32(0).zeros(24).text("1.0", 4).data(), 1);
}

// What each read returns: kind and ping counter (for survey records), or the error.
std::vector<std::string> read_all(const std::string &path) {
  Indexed f(path);
  std::vector<std::string> out;
  int error = 0;
  // The bound ends the loop even if a reader never reports the end. Errors other than the end are
  // noted and reading goes on, as after error -9.
  for (int i = 0; i < 20; i++) {
    if (f.next(&error) == QZ_SUCCESS) {
      const qzsys_kmbes &s = *f.store();
      out.push_back(s.kind == QZ_DATA_DATA ? "ping " + std::to_string(s.mrz[0].cmnPart.pingCnt) + " beams " +
                                                 std::to_string(s.num_soundings)
                                           : "kind " + std::to_string(s.kind));
    } else {
      out.push_back("error " + std::to_string(error));
      if (error == QZ_ERROR_READ_EOF) break;
    }
  }
  return out;
}

struct Gathering {
  const char *name;
  Bytes file;
  std::vector<std::string> reads;
};

TEST(KmallRecordsGathering, PingsAreReturnedWhenComplete) {
  Bytes split = kmalltest::make_mrz(fan(0, 1, 20, 5));
  // Sets the part count at byte 20 to 2, so the datagram claims a second part that never follows.
  qz::put_le<uint16_t>(split.data() + 20, 2);
  const Bytes mwc0 = kmalltest::make_mwc(1, 0, {4, 4}, 1, 0, 30), mwc1 = kmalltest::make_mwc(1, 0, {4}, 1, 1, 30);
  // Makes an #MWC agree with the two-fan #MRZ of its ping by setting the fan count at byte 28 and
  // the time at byte 12. The datagram is taken by value, so the one passed in stays as it was.
  auto with_fans = [](Bytes m, uint8_t fans, uint32_t time_sec) {
    m[28] = fans;
    qz::put_le<uint32_t>(m.data() + 12, time_sec);
    return m;
  };
  // Beam counts add over the fans and include extra detections: 400 + 3 + 380 = 783, and 7 + 3 =
  // 10. The #SPO lying between the two fans of ping 10 comes out after the ping. Error 4 is the
  // end of the file and closes each list.
  const std::vector<Gathering> cases = {
      {"two fans complete at the second",
       join({kmalltest::make_mrz(fan(0, 2, 10, 400, 3)), spo(1700000011), kmalltest::make_mrz(fan(1, 2, 10, 380)),
             spo(1700000012)}),
       {"ping 10 beams 783", "kind 12", "kind 12", "error 4"}},
      {"water column completes at the last #MWC",
       join({kmalltest::make_mrz(fan(0, 2, 30, 7)), kmalltest::make_mrz(fan(1, 2, 30, 3)),
             with_fans(mwc0, 2, 1700000030), with_fans(mwc1, 2, 1700000030), spo(1700000031)}),
       {"ping 30 beams 10", "kind 12", "error 4"}},
      {"a split #MRZ fails and reading goes on",
       join({split, kmalltest::make_mrz(fan(0, 1, 21, 5)), spo(1700000030)}),
       {"error -9", "ping 21 beams 5", "kind 12", "error 4"}},
      // Extension datagrams in a file without #XQB: each ping once, at its #MRZ.
      {"#XQS without the file marker",
       join({kmalltest::make_mrz(fan(0, 1, 40, 2)), xqs(40, 1700000040), kmalltest::make_mrz(fan(0, 1, 41, 2)),
             xqs(41, 1700000041), spo(1700000042)}),
       {"ping 40 beams 2", "ping 41 beams 2", "kind 12", "error 4"}},
      {"#XQS with the file marker",
       join({xqb(), kmalltest::make_mrz(fan(0, 1, 40, 2)), xqs(40, 1700000040), spo(1700000042)}),
       {"kind 68", "ping 40 beams 2", "kind 12", "error 4"}},
  };
  qz::test::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path("g.kmall");
    ASSERT_TRUE(qz::test::write_file(path, c.file));
    // Capture must begin before reading and be ended in each round, since gtest allows one stderr
    // capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_all(path), c.reads);
    const std::string err = testing::internal::GetCapturedStderr();
    // The expectation hangs on a word in the case name: only that case may print, so renaming it
    // would change the check.
    if (std::string(c.name).find("split") != std::string::npos) {
      EXPECT_EQ(err, "Dropping partial MRZ or MWC datagram numOfDgms:2 dgmNum:1 size:" +
                         std::string(12 - std::to_string(split.size()).size(), ' ') + std::to_string(split.size()) +
                         " cnt:0 ping:        20 time_d:1700000020.000000000\n");
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// Caller's input: one datagram per delivery from a queue.
struct Feed {
  std::deque<Bytes> items;
  std::size_t claim = 0;  // when set, the size the function reports instead
};

int feed_read(int, void *sonarcore_ptr, size_t *size, char *buffer, int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *feed = static_cast<Feed *>(d->input_source);
  if (feed->items.empty()) {
    *size = 0;
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  // A copy, because pop_front destroys the element. On entry *size is the room in buffer and
  // limits the memcpy, so it may be overwritten only afterwards.
  const Bytes b = feed->items.front();
  feed->items.pop_front();
  std::memcpy(buffer, b.data(), std::min(b.size(), *size));
  *size = feed->claim != 0 ? feed->claim : b.size();
  feed->claim = 0;
  return QZ_SUCCESS;
}

TEST(KmallRecordsInput, DeliveriesAreCheckedAgainstTheirLength) {
  auto d = std::make_unique<qz_io_descriptor>();
  Feed feed;
  d->input_source = &feed;
  d->input_read = feed_read;
  Store st;
  int error = 0;
  Bytes short_length = spo(1700000001);
  // The header of 20 bytes and the body of 48 already make 68, so 60 cannot be the whole record.
  qz::put_le<uint32_t>(short_length.data(), 60);  // claims fewer bytes than delivered
  feed.items = {spo(1700000000), short_length, kmalltest::make_mrz(fan(0, 1, 5, 3)), spo(1700000002),
                kmalltest::make_dgm("#ABC", 1700000003, Bytes(4, 0))};
  auto next = [&] { return qzr_kemkmall_rd_data(0, d.get(), st.s, &error); };
  EXPECT_EQ(next(), QZ_SUCCESS);
  EXPECT_EQ(st.s->kind, QZ_DATA_NAV);
  EXPECT_EQ(next(), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  // The bad delivery is used up by its failure, so the next read starts at the #MRZ.
  EXPECT_EQ(next(), QZ_SUCCESS);
  EXPECT_EQ(st.s->kind, QZ_DATA_DATA);
  EXPECT_EQ(st.s->num_soundings, 3);
  // A delivery said to be longer than the work area is not decoded.
  feed.claim = 3000000;
  EXPECT_EQ(next(), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(st.s->kind, QZ_DATA_DATA);
  // An unknown type is a record of its own that changes nothing.
  EXPECT_EQ(next(), QZ_SUCCESS);
  EXPECT_EQ(st.s->kind, QZ_DATA_DATA);
  EXPECT_EQ(next(), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  // The reader's work area hangs on the descriptor and outlives the reads, so the test has to free
  // it itself.
  qz_freed(0, __FILE__, __LINE__, &d->work_area, &error);
}

TEST(KmallRecordsAccess, CommentsNavigationAndBounds) {
  Store st;
  Arrays a;
  int error = 0;
  // A comment inserted without a time carries the current time.
  a.kind = QZ_DATA_COMMENT;
  a.time_d = 0.0;
  std::strcpy(a.comment.data(), "abc");
  const time_t now = time(nullptr);
  ASSERT_EQ(a.insert(nullptr, st.s, &error), QZ_SUCCESS);
  EXPECT_NEAR(st.s->time_d, static_cast<double>(now), 5.0);
  EXPECT_NEAR(st.s->xqc.header.time_sec, static_cast<double>(now), 5.0);
  // 56 bytes plus the text with its terminating zero: 3 + 1 = 4 gives 60.
  EXPECT_EQ(st.s->xqc.header.numBytesDgm, 60u);
  a.time_d = 1234567890.5;
  a.comment.assign(QZ_COMMENT_MAXLINE, 'c');
  a.comment.back() = '\0';
  ASSERT_EQ(a.insert(nullptr, st.s, &error), QZ_SUCCESS);
  EXPECT_EQ(st.s->xqc.header.time_sec, 1234567890u);
  EXPECT_EQ(st.s->xqc.header.time_nanosec, 500000000u);
  // A time of no number, or an infinite one (a damaged record's), gives no
  // fraction of a second.
  for (const double t : {NAN, INFINITY}) {
    // Only the fraction is checked, since C++ leaves the conversion of such a value to an integer
    // undefined.
    a.time_d = t;
    ASSERT_EQ(a.insert(nullptr, st.s, &error), QZ_SUCCESS) << t;
    EXPECT_EQ(st.s->xqc.header.time_nanosec, 0u) << t;
  }
  a.time_d = 1234567890.5;
  ASSERT_EQ(a.insert(nullptr, st.s, &error), QZ_SUCCESS);
  EXPECT_EQ(std::strlen(st.s->xqc.comment), 1943u);
  EXPECT_EQ(st.s->xqc.header.numBytesDgm, 56u + 1944u);
  // With no zero left in the buffer, extract has to write the terminator itself for strlen to stop
  // at 1943.
  std::fill(a.comment.begin(), a.comment.end(), 'x');
  ASSERT_EQ(a.extract(nullptr, st.s, &error), QZ_SUCCESS);
  EXPECT_EQ(std::strlen(a.comment.data()), 1943u);
  // Navigation records answer with their own fields; others fail with -5 or -8.
  double draft = 0, roll = 0, pitch = 0, heave = 0;
  // The store still holds the comment inserted above, so the call fails with the comment error.
  EXPECT_EQ(qzsys_kmbes_extract_nav(0, nullptr, st.s, &a.kind, a.time_i, &a.time_d, &a.lon, &a.lat, &a.speed,
                                    &a.heading, &draft, &roll, &pitch, &heave, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  st.s->kind = QZ_DATA_NAV;
  st.s->spo.correctedLat_deg = 59.5;
  st.s->spo.speedOverGround_mPerSec = 2.5f;
  st.s->mrz[0].pingInfo.txTransducerDepth_m = 4.5f;
  EXPECT_EQ(qzsys_kmbes_extract_nav(0, nullptr, st.s, &a.kind, a.time_i, &a.time_d, &a.lon, &a.lat, &a.speed,
                                    &a.heading, &draft, &roll, &pitch, &heave, &error),
            QZ_SUCCESS);
  EXPECT_EQ(a.lat, 59.5);
  // The record holds m/s and the caller gets km/h: 2.5 * 3.6 = 9.0.
  EXPECT_DOUBLE_EQ(a.speed, 9.0);
  // The draft is read from fan 0 of the store even when the record is a position.
  EXPECT_EQ(draft, 4.5);
  st.s->kind = QZ_DATA_CLOCK;
  double tg = 0, pl = 0, rg = 0;
  EXPECT_EQ(qzsys_kmbes_gains(0, nullptr, st.s, &a.kind, &tg, &pl, &rg, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
  // A profile of 2500 points keeps 2000.
  st.s->kind = QZ_DATA_VELOCITY_PROFILE;
  std::vector<double> depth(2500, 1.0), speed(2500, 1500.0);
  qzsys_kmbes_insert_svp(0, nullptr, st.s, 2500, depth.data(), speed.data(), &error);
  EXPECT_EQ(st.s->svp.numSamples, 2000);
}

TEST(KmallRecordsAccess, BeamWalksStayInsideTheRecords) {
  Store st;
  qzsys_kmbes &s = *st.s;
  s.kind = QZ_DATA_DATA;
  s.num_mrz = s.num_mrz_expected = 2;
  for (int f = 0; f < 2; f++) {
    // Each fan claims a full 2048 beams, 4096 together, twice what the caller's arrays hold.
    s.mrz[f].rxInfo.numSoundingsMaxMain = 2048;
    s.mrz[f].pingInfo.numTxSectors = 2;
    s.mrz[f].sectorInfo[0].signalWaveForm = 0;
    s.mrz[f].sectorInfo[1].signalWaveForm = 1;
  }
  s.mrz[0].sounding[0].txSectorNumb = 0;
  s.mrz[0].sounding[1].txSectorNumb = 1;
  s.mrz[0].sounding[2].txSectorNumb = 200;  // names no sector
  s.mrz[0].sounding[2].detectionMethod = 1;
  std::vector<int> pulses(2048), detects(2048);
  int kind = 0, n = 0, error = 0;
  ASSERT_EQ(qzsys_kmbes_pulses(0, nullptr, &s, &kind, &n, pulses.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(n, 2048) << "the walk stops at the 2048 beams of the arrays";
  EXPECT_EQ(pulses[0], 1);
  EXPECT_EQ(pulses[1], 0);
  EXPECT_EQ(pulses[2], 2);
  ASSERT_EQ(qzsys_kmbes_detects(0, nullptr, &s, &kind, &n, detects.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(n, 2048);
  EXPECT_EQ(detects[2], 1);
  Arrays a;
  ASSERT_EQ(a.extract(nullptr, &s, &error), QZ_SUCCESS);
  EXPECT_EQ(a.nbath, 2048);
  // Null pixels: 32767, and 127 with no along-track distance.
  s.xqs.pixels_ss = 4000;
  s.xqs.ss[0] = 32767.0f;
  s.xqs.ss[1] = 127.0f;
  s.xqs.ss[2] = 127.0f;
  s.xqs.ss_alongtrack[2] = 0.5f;
  ASSERT_EQ(a.extract(nullptr, &s, &error), QZ_SUCCESS);
  EXPECT_EQ(a.nss, 2048);
  EXPECT_EQ(a.ss[0], -1000000000.0);
  EXPECT_EQ(a.ss[1], -1000000000.0);
  EXPECT_EQ(a.ss[2], 127.0);
}

TEST(KmallRecordsAccess, CopyReusesTheWaterColumnArrays) {
  // The count is taken outside the inner block, so both stores are gone when it is compared; a
  // block still held would raise it.
  const int before = kmalltest::tracked_blocks();
  {
    Store small, large;
    int fan = -1, error = 0;
    // The header has to be read first, since the water column reader takes it as input.
    auto read_mwc = [&](qzsys_kmbes *s, const Bytes &dgm) {
      qzsys_kmbes_header h{};
      int type = 0;
      qzr_kemkmall_rd_hdr(0, reinterpret_cast<const char *>(dgm.data()), &h, &type, &error);
      return qzr_kemkmall_rd_mwc(0, reinterpret_cast<const char *>(dgm.data()), s, &h, &fan, &error);
    };
    ASSERT_EQ(read_mwc(small.s, kmalltest::make_mwc(1, 2, {100, 50})), QZ_SUCCESS);
    ASSERT_EQ(read_mwc(large.s, kmalltest::make_mwc(1, 2, {3000, 3000, 3000})), QZ_SUCCESS);
    // Fan 5 got no #MRZ, so its counter shows that the copy reaches fans that were never read.
    small.s->mrz[5].cmnPart.pingCnt = 99;
    // Noted before the copy, to be compared with the addresses after it. The target already has
    // room for more beams and longer beams than the source brings, so its arrays can be kept.
    const auto *beams = large.s->mwc[0].beamData;
    const auto *amp0 = beams[0].sampleAmplitude;
    ASSERT_EQ(qzsys_kmbes_copy(0, nullptr, small.s, large.s, &error), QZ_SUCCESS);
    const qzsys_kmbes_mwc &c = large.s->mwc[0];
    EXPECT_EQ(c.beamData, beams) << "the larger beam array is kept";
    EXPECT_EQ(c.beamData[0].sampleAmplitude, amp0);
    EXPECT_EQ(c.beamData[0].sampleAmplitudeAlloc, 3072u) << "not shrunk";
    EXPECT_EQ(c.rxInfo.numBeams, 2);
    EXPECT_EQ(c.beamData[1].numSampleData, 50);
    EXPECT_EQ(std::memcmp(c.beamData[1].samplePhase16, small.s->mwc[0].beamData[1].samplePhase16, 100), 0);
    EXPECT_EQ(large.s->mrz[5].cmnPart.pingCnt, 99);
    // Each store frees its own arrays, so a shared pointer would be freed twice.
    EXPECT_NE(small.s->mwc[0].beamData, c.beamData) << "a deep copy";
  }
  EXPECT_EQ(kmalltest::tracked_blocks(), before);
}

}  // namespace

}  // namespace test_kmall_records
