// The GSF store's record access, called through format 121's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "gsf_support.hpp"
#include "qzgsf_arrays.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_gsf_store {

namespace {

using namespace gsftest;

// Caller-side arrays of one extract or insert call.
struct Ping {
  // The slots set these through pointers on extract and take them by value on insert. A fresh Ping
  // holds zeros, so a test has to set only the fields its case depends on.
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  // No array length goes to the slots, so these sizes have to cover whatever a test extracts or
  // inserts. A test that needs more than 4096 beams must enlarge them first.
  std::vector<char> flag = std::vector<char>(4096);
  std::vector<double> bath = std::vector<double>(4096), amp = std::vector<double>(4096),
                      across = std::vector<double>(4096), along = std::vector<double>(4096),
                      ss = std::vector<double>(16384), ssx = std::vector<double>(16384),
                      ssl = std::vector<double>(16384);
  char comment[QZ_COMMENT_MAXLINE] = {};
};

// Fills p from the store. p is not cleared beforehand, so a test that must tell fresh output from
// old values passes a new Ping.
int extract(Gsf121 &g, Store &s, Ping &p, int *error) {
  return g.d->extract(0, g.ptr(), s.p, &p.kind, p.time_i, &p.time_d, &p.lon, &p.lat, &p.speed, &p.heading, &p.nbath,
                      &p.namp, &p.nss, p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(), p.along.data(),
                      p.ss.data(), p.ssx.data(), p.ssl.data(), p.comment, error);
}

// Hands p to the store through the descriptor's slot. The counts in p say how many array entries
// count, and the time goes over both as time_i and as time_d; survey() sets just time_d and leaves
// time_i at zero.
int insert(Gsf121 &g, Store &s, const Ping &p, int *error) {
  return g.d->insert(0, g.ptr(), s.p, p.kind, p.time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, p.nbath, p.namp,
                     p.nss, p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(), p.along.data(), p.ss.data(),
                     p.ssx.data(), p.ssl.data(), p.comment, error);
}

// A survey ping of n beams, as another format would hand it over.
Ping survey(int n) {
  // The arrays keep their full 4096 entries whatever n is, and the loop writes the first n without
  // a check, so n must not exceed 4096.
  Ping p;
  p.kind = QZ_DATA_DATA;
  // A quarter second is exact in binary, so the whole-second part can be compared for equality
  // after an insert.
  p.time_d = 1600000000.25;
  p.lon = -70.5;
  p.lat = 42.25;
  p.speed = 14.8;
  p.heading = 123.4;
  p.nbath = p.namp = n;
  for (int i = 0; i < n; i++) {
    p.flag[i] = QZ_FLAG_NONE;
    // The small odd fraction keeps depths off round scale steps, so a round trip shows real
    // rounding. The range grows with n: beam 399 of 400 lies at 3000 + 6902.7 + 0.0123 =
    // 9902.7123.
    p.bath[i] = 3000.0 + 17.3 * i + 0.0123;
    // Spreads the beams evenly from -4000 to 4000; five beams give -4000, -2000, 0, 2000, 4000.
    // With one beam n - 1 is 0, and the max keeps the division from giving NaN.
    p.across[i] = -4000.0 + 8000.0 * i / std::max(n - 1, 1);
    p.along[i] = 0.01 * i - 0.5;
    // The remainder is taken first, so amplitudes cycle through -30 to -11 and include no positive
    // value.
    p.amp[i] = -30.0 + i % 20;
  }
  return p;
}

// Fills a store with the first ping of a real file through the library.
void load_first_ping(Store &s, const char *file) {
  // The assertions here return from this helper alone. After a failure the calling test still runs
  // on, with a store that holds no ping.
  int h = 0;
  ASSERT_EQ(gsfOpen(gsf_file(file).c_str(), GSF_READONLY, &h), 0);
  // Asking for the ping record type makes the library pass over the header, comments and other
  // records ahead of the first ping.
  ASSERT_GT(gsfRead(h, GSF_RECORD_SWATH_BATHYMETRY_PING, &s->dataID, &s->records, nullptr, 0), 0);
  gsfClose(h);
  // The library fills the data ID and the records but knows nothing of the store's own kind, which
  // has to say ping before the slots treat it as one.
  s->kind = QZ_DATA_DATA;
}

TEST(GsfStore, ExtractGivesThePingAndMarksEmptyBeamsNull) {
  Gsf121 g;
  Store s(g);
  load_first_ping(s, "gsf3_06_4pings.gsf");
  gsfSwathBathyPing &gp = s.ping();
  // A beam with no sounding at all: depth and across-track exactly 0.
  gp.depth[3] = 0.0;
  gp.across_track[3] = 0.0;
  // Clearing the flag shows that the null mark comes from the zero depth and distance, not from a
  // flag the file already carried.
  gp.beam_flags[3] = 0;
  Ping p;
  int error = 0;
  ASSERT_EQ(extract(g, s, p, &error), QZ_SUCCESS);
  EXPECT_EQ(p.kind, QZ_DATA_DATA);
  EXPECT_EQ(p.nbath, gp.number_beams);
  EXPECT_EQ(p.namp, gp.number_beams);  // mean calibrated amplitude present
  EXPECT_DOUBLE_EQ(p.time_d, gp.ping_time.tv_sec + gp.ping_time.tv_nsec * 1e-9);
  EXPECT_EQ(p.time_i[0], 2015);
  EXPECT_DOUBLE_EQ(p.lon, gp.longitude);
  // GSF holds speed in knots and the caller gets km/h, hence 1.852.
  EXPECT_DOUBLE_EQ(p.speed, gp.speed * 1.852);
  EXPECT_EQ(p.flag[3], QZ_FLAG_NULL);
  EXPECT_EQ(gp.beam_flags[3], QZ_FLAG_NULL);  // the store keeps the null flag
  // Spot checks at the first beam, one inside and a late one; the file's first ping must have at
  // least 432 beams for index 431 to exist.
  for (int i : {0, 100, 431}) {
    EXPECT_DOUBLE_EQ(p.bath[i], gp.depth[i]);
    EXPECT_DOUBLE_EQ(p.across[i], gp.across_track[i]);
    EXPECT_DOUBLE_EQ(p.amp[i], gp.mc_amplitude[i]);
  }
  EXPECT_GT(g.d->beamwidth_xtrack, 0.0);
  EXPECT_GT(g.d->beamwidth_ltrack, 0.0);
}

// A ping without beam flags, or without across-track distances: beams of
// no depth and no distance come out null, the others as they are, with 0
// standing in for the missing distances.
TEST(GsfStore, ExtractOfPingsMissingFlagsOrDistances) {
  for (const bool drop_flags : {true, false}) {
    SCOPED_TRACE(drop_flags ? "no beam flags" : "no across-track distances");
    Gsf121 g;
    Store s(g);
    load_first_ping(s, "gsf3_06_4pings.gsf");
    gsfSwathBathyPing &gp = s.ping();
    // The expected values are copied out before the extract, because extract also writes null
    // flags back into the store's ping.
    std::vector<double> depth(gp.depth, gp.depth + gp.number_beams);
    std::vector<double> along(gp.along_track, gp.along_track + gp.number_beams);
    std::vector<double> across(gp.across_track, gp.across_track + gp.number_beams);
    std::vector<unsigned char> flags(gp.beam_flags, gp.beam_flags + gp.number_beams);
    gp.depth[3] = depth[3] = 0.0;
    if (drop_flags) {
      // The array is released and its pointer cleared together. A dangling pointer would be read
      // by extract and released again with the store.
      std::free(gp.beam_flags);
      gp.beam_flags = nullptr;
      gp.across_track[3] = across[3] = 0.0;
    } else {
      std::free(gp.across_track);
      gp.across_track = nullptr;
      // With no distances in the ping each one counts as 0, so here a beam is empty as soon as its
      // depth is 0.
      across.assign(across.size(), 0.0);
      gp.beam_flags[5] = flags[5] = 0x20;  // a flag set by hand survives
    }
    Ping p;
    int error = 0;
    ASSERT_EQ(extract(g, s, p, &error), QZ_SUCCESS);
    ASSERT_EQ(p.nbath, gp.number_beams);
    for (int i = 0; i < p.nbath; i++) {
      SCOPED_TRACE(i);
      ASSERT_EQ(p.bath[i], depth[i]);
      ASSERT_EQ(p.across[i], across[i]);
      ASSERT_EQ(p.along[i], along[i]);
      // Both values must be exactly 0. A beam of zero depth that has a distance, or the reverse,
      // keeps its flag.
      const bool empty = depth[i] == 0.0 && across[i] == 0.0;
      if (drop_flags) {
        ASSERT_EQ(p.flag[i], empty ? QZ_FLAG_NULL : QZ_FLAG_NONE);
      } else {
        ASSERT_EQ(p.flag[i], empty ? QZ_FLAG_NULL : static_cast<char>(flags[i]));
        ASSERT_EQ(gp.beam_flags[i], static_cast<unsigned char>(p.flag[i]));  // the store keeps what went out
      }
    }
  }
}

TEST(GsfStore, NullValuesRoundTripAsZero) {
  Gsf121 g;
  Store s(g);
  Ping in = survey(5);
  // Zero is the caller's form of "no value". Position and heading turn into GSF's own null values
  // in the store, while a speed of 0 stays 0.
  in.lon = in.lat = in.heading = in.speed = 0.0;
  int error = 0;
  ASSERT_EQ(insert(g, s, in, &error), QZ_SUCCESS);
  EXPECT_EQ(s.ping().latitude, GSF_NULL_LATITUDE);
  EXPECT_EQ(s.ping().longitude, GSF_NULL_LONGITUDE);
  EXPECT_EQ(s.ping().heading, GSF_NULL_HEADING);
  EXPECT_EQ(s.ping().speed, 0.0);
  // Insert does not produce the null speed, so it is set by hand to check the reading direction
  // too.
  s.ping().speed = GSF_NULL_SPEED;
  Ping out;
  ASSERT_EQ(extract(g, s, out, &error), QZ_SUCCESS);
  EXPECT_EQ(out.lon, 0.0);
  EXPECT_EQ(out.lat, 0.0);
  EXPECT_EQ(out.heading, 0.0);
  EXPECT_EQ(out.speed, 0.0);
}

// Converting from another format: the store never held a GSF ping, so its
// scale table is empty; the inserted beams must still be writable.
TEST(GsfStore, InsertIntoAFreshStoreGivesUsableScaleFactors) {
  Gsf121 g;
  Store s(g);
  const Ping in = survey(400);
  int error = 0;
  ASSERT_EQ(insert(g, s, in, &error), QZ_SUCCESS);
  // A reference into the store, not a copy: the steps used as tolerances further down are the
  // factors the file was written with.
  const gsfScaleFactors &sf = s.ping().scaleFactors;
  // Table entries are found by subrecord ID minus one, as IDs start at 1. A multiplier of 0 would
  // mean that the entry was never fitted.
  for (int id : {GSF_SUB_DEPTH, GSF_SUB_ACROSS_TRACK, GSF_SUB_ALONG_TRACK})
    EXPECT_GE(sf.scaleTable[id - 1].multiplier, 1.0) << id;

  // mkdtemp writes the final name into this array, so it has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/qz_gsf_store_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/fresh.gsf";
  int h = 0;
  ASSERT_EQ(gsfOpen(file.c_str(), GSF_CREATE, &h), 0);
  ASSERT_GT(gsfWrite(h, &s->dataID, &s->records), 0);
  ASSERT_EQ(gsfClose(h), 0);
  Store back(g);
  load_first_ping(back, file.c_str());
  // The file goes before the directory, since a directory that still has entries cannot be
  // removed.
  std::remove(file.c_str());
  std::remove(dir.c_str());
  const gsfSwathBathyPing &bp = back.ping();
  ASSERT_EQ(bp.number_beams, 400);
  // One step is the smallest difference the depth field can hold: at a multiplier of 10 it would
  // be 0.1. Index 0 is depth and index 1 across-track.
  const double step = 1.0 / sf.scaleTable[0].multiplier;
  for (int i = 0; i < 400; i++) {
    EXPECT_NEAR(bp.depth[i], in.bath[i], step) << i;
    EXPECT_NEAR(bp.across_track[i], in.across[i], 1.0 / sf.scaleTable[1].multiplier) << i;
  }
}

TEST(GsfStore, InsertRefusesWhatGsfCannotHoldAndLeavesTheStoreAlone) {
  struct Case {
    const char *what;
    double time_d;
    int nbath;
    int error;
  };
  // 4294967296 is one past the largest unsigned 32-bit second count. 40000 beams would fit an
  // unsigned 16-bit count but not a signed one, which ends at 32767.
  const Case cases[] = {
      {"seconds at 2^32", 4294967296.0, 5, QZ_ERROR_BAD_TIME},
      {"before 1970", -10.0, 5, QZ_ERROR_BAD_TIME},
      {"beams beyond 16 bits", 1600000000.0, 40000, QZ_ERROR_BAD_PARAMETER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Gsf121 g;
    Store s(g);
    Ping in = survey(5);
    int error = 0;
    ASSERT_EQ(insert(g, s, in, &error), QZ_SUCCESS);
    Ping bad = survey(5);
    bad.time_d = c.time_d;
    // The arrays behind the call have just 4096 entries, so an insert that started copying 40000
    // beams before checking would run off their end.
    bad.nbath = c.nbath;  // refused before any array is read
    EXPECT_EQ(insert(g, s, bad, &error), QZ_FAILURE);
    EXPECT_EQ(error, c.error);
    // The count and time of the first insert are still there, so a refused insert must check its
    // input before it changes the ping.
    EXPECT_EQ(s.ping().number_beams, 5);
    EXPECT_EQ(s.ping().ping_time.tv_sec, 1600000000);
  }
}

// Amplitudes from another system go into the ping when its field holds
// them; a ping whose amplitudes it cannot hold keeps none, and is still
// written, where it failed the write.
TEST(GsfStore, AmplitudesTheFieldCannotHoldAreLeftOutOfTheirPingAlone) {
  // At ten steps per unit -3276.5 becomes -32765, just inside the signed two-byte limit of -32768.
  // 40000 is above 32767 even at one step per unit.
  const struct {
    const char *what;
    double amp;
    bool kept;
  } cases[] = {
      {"within two bytes", -3276.5, true},
      {"beyond two bytes", 40000.0, false},
      {"not a number", std::nan(""), false},
  };
  qz::test::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Gsf121 g;
    Store s(g);
    int error = 0;
    // This first insert gives the ping an amplitude array, so the second must take it out when its
    // values do not fit, not merely skip adding one.
    const Ping first = survey(5);
    ASSERT_EQ(insert(g, s, first, &error), QZ_SUCCESS);
    Ping second = survey(5);
    second.time_d += 1.0;
    // A single bad beam out of five is enough for the whole ping to lose its amplitudes; they are
    // kept or dropped together.
    second.amp[2] = c.amp;
    ASSERT_EQ(insert(g, s, second, &error), QZ_SUCCESS);
    int kind = 0, nbath = 0, namp = 0, nss = 0;
    ASSERT_EQ(g.d->dimensions(0, g.ptr(), s.p, &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
    EXPECT_EQ(namp, c.kept ? 5 : 0);

    const std::string file = dir.path("amp.gsf");
    int h = 0;
    ASSERT_EQ(gsfOpen(file.c_str(), GSF_CREATE, &h), 0);
    EXPECT_GT(gsfWrite(h, &s->dataID, &s->records), 0) << gsfErrorText(gsfLastError());
    gsfClose(h);
    Store back(g);
    ASSERT_EQ(gsfOpen(file.c_str(), GSF_READONLY, &h), 0);
    ASSERT_GT(gsfRead(h, GSF_RECORD_SWATH_BATHYMETRY_PING, &back->dataID, &back->records, nullptr, 0), 0);
    gsfClose(h);
    const gsfSwathBathyPing &bp = back.ping();
    ASSERT_EQ(bp.number_beams, 5);
    // The depth check shows that dropping the amplitudes leaves the rest of the ping intact. Beam
    // 4 lies at 3000 + 69.2 + 0.0123 = 3069.2123.
    EXPECT_NEAR(bp.depth[4], second.bath[4], 0.01);
    ASSERT_EQ(bp.mc_amplitude != nullptr, c.kept);
    if (c.kept) {
      for (int i = 0; i < 5; i++) EXPECT_NEAR(bp.mc_amplitude[i], second.amp[i], 0.1) << i;
    }
  }
}

TEST(GsfStore, PingFlagsFollowTheBeams) {
  struct Case {
    std::vector<char> flags;
    unsigned short ping_flags;
  };
  // The ping flag is 1 when no beam is good: with no beams at all, or with null and flagged beams
  // alone. One good beam makes it 0.
  const Case cases[] = {
      {{}, 1},
      {{QZ_FLAG_NULL, char(QZ_FLAG_FLAG | QZ_FLAG_MANUAL)}, 1},
      {{QZ_FLAG_NULL, QZ_FLAG_NONE}, 0},
  };
  for (const Case &c : cases) {
    Gsf121 g;
    Store s(g);
    Ping in = survey(int(c.flags.size()));
    // Overwrites the good flags that survey() set, one per beam; the vector's length has already
    // fixed the beam count.
    std::copy(c.flags.begin(), c.flags.end(), in.flag.begin());
    int error = 0;
    ASSERT_EQ(insert(g, s, in, &error), QZ_SUCCESS);
    EXPECT_EQ(s.ping().ping_flags, c.ping_flags);
    if (!c.flags.empty()) {
      EXPECT_EQ(s.ping().depth[0], 0.0);  // null beam stored as zeros
    }
  }
}

// Growing the beam count must grow every per-beam array the ping carries,
// or copying and writing the store would read past the old ones.
TEST(GsfStore, GrowingBeamsGrowsEveryArrayOfThePing) {
  Gsf121 g;
  Store s(g), copy(g);
  load_first_ping(s, "gsf3_06_4pings.gsf");
  const int n = s.ping().number_beams;
  // The growth check means something only if the file's ping has an array that insert is not
  // given, such as travel times.
  ASSERT_NE(s.ping().travel_time, nullptr);
  Ping in = survey(n + 50);
  int error = 0;
  ASSERT_EQ(insert(g, s, in, &error), QZ_SUCCESS);
  EXPECT_EQ(s.ping().number_beams, n + 50);
  // Insert has no travel times to offer, so the added beams must read as 0 and not as leftover
  // memory. n + 49 is the last beam of the grown ping.
  EXPECT_EQ(s.ping().travel_time[n + 49], 0.0);
  EXPECT_EQ(s.ping().mc_amplitude[n + 49], in.amp[n + 49]);
  // The copy goes by the new beam count for each array, so one left at n entries would be read 50
  // entries too far.
  ASSERT_EQ(g.d->copyrecord(0, g.ptr(), s.p, copy.p, &error), QZ_SUCCESS);
  EXPECT_EQ(copy.ping().beam_angle[n + 49], 0.0);
}

// A profile longer than the callers' arrays is handed out up to their end;
// shorter ones whole.
TEST(GsfStore, SoundVelocityProfileStopsAtTheCallersArray) {
  Gsf121 g;
  Store s(g);
  s->kind = QZ_DATA_VELOCITY_PROFILE;
  // The same store takes all three profiles in turn, so each insert also has to replace a shorter
  // one and grow its arrays.
  for (const int n : {3, QZSYS_GSF_MAXSVP, QZSYS_GSF_MAXSVP + 200}) {
    SCOPED_TRACE(n);
    std::vector<double> depth(static_cast<size_t>(n)), speed(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      depth[static_cast<size_t>(i)] = 2.0 * i;
      speed[static_cast<size_t>(i)] = 1480.0 + 0.01 * i;
    }
    int error = 0;
    ASSERT_EQ(g.d->insert_svp(0, g.ptr(), s.p, n, depth.data(), speed.data(), &error), QZ_SUCCESS);
    // Exactly the callers' length, so that ASan sees a write past it.
    std::vector<double> out_depth(QZSYS_GSF_MAXSVP), out_speed(QZSYS_GSF_MAXSVP);
    // Starting at -1 shows whether the slot set the count at all.
    int kind = 0, nsvp = -1;
    ASSERT_EQ(g.d->extract_svp(0, g.ptr(), s.p, &kind, &nsvp, out_depth.data(), out_speed.data(), &error),
              QZ_SUCCESS);
    EXPECT_EQ(kind, QZ_DATA_VELOCITY_PROFILE);
    EXPECT_EQ(nsvp, std::min(n, QZSYS_GSF_MAXSVP));
    // The last point handed out must be the matching point of the source. For three points that is
    // index 2, at depth 4.
    EXPECT_EQ(out_depth[static_cast<size_t>(nsvp - 1)], 2.0 * (nsvp - 1));
    EXPECT_EQ(out_speed[2], 1480.02);
  }
}

TEST(GsfStore, CommentsReuseTheirBufferAndLongOnesAreCutOnExtract) {
  Gsf121 g;
  Store s(g);
  Ping c;
  c.kind = QZ_DATA_COMMENT;
  c.time_d = 1500000000.5;
  std::strcpy(c.comment, "a longer comment first");
  int error = 0;
  ASSERT_EQ(insert(g, s, c, &error), QZ_SUCCESS);
  // The pointer is kept to show that the shorter comment goes into the same block instead of a new
  // one.
  char *buffer = s->records.comment.comment;
  std::strcpy(c.comment, "short");
  ASSERT_EQ(insert(g, s, c, &error), QZ_SUCCESS);
  EXPECT_EQ(s->records.comment.comment, buffer);
  // The length counts the terminating zero: five letters and one more.
  EXPECT_EQ(s->records.comment.comment_length, 6);
  EXPECT_EQ(s->dataID.recordID, GSF_RECORD_COMMENT);
  EXPECT_EQ(s->records.comment.comment_time.tv_sec, 1500000000);
  EXPECT_EQ(s->records.comment.comment_time.tv_nsec, 500000000);

  // A comment longer than the caller's buffer, as a file may carry.
  const std::string big(3000, 'x');
  // The store owns this block and releases it later, so the old one is freed first and the new one
  // comes from strdup, which allocates with malloc.
  std::free(s->records.comment.comment);
  s->records.comment.comment = strdup(big.c_str());
  s->records.comment.comment_length = int(big.size() + 1);
  Ping out;
  ASSERT_EQ(extract(g, s, out, &error), QZ_SUCCESS);
  EXPECT_EQ(out.kind, QZ_DATA_COMMENT);
  // One place of the caller's buffer is kept for the terminating zero, so at most
  // QZ_COMMENT_MAXLINE - 1 characters come out.
  EXPECT_EQ(std::strlen(out.comment), size_t(QZ_COMMENT_MAXLINE - 1));
}

TEST(GsfStore, ScaleFactorsFitTheValuesAndOnlyShrinkWithoutReset) {
  struct Case {
    const char *what;
    // Nonzero fits the entry anew. With 0 an existing multiplier may go down but not up, and an
    // entry with multiplier 0 is left alone.
    int reset_all;
    // The order is compression flag, multiplier, offset.
    gsfScaleInfo before;
    double depth_corrector;
    std::vector<double> depths;
    double multiplier, offset;
  };
  // A two-byte field holds up to 65535, so a largest depth of 600 gives 65535 / 600 = 109.2, cut
  // to 109. For -2.5 to 100 an offset of 3 lifts the lowest value above 0, and 65535 / 103 gives
  // 636. In four bytes 6000 would allow far more than 10000, which is the most a fit gives.
  const Case cases[] = {
      {"reset fits 2-byte depths", 1, {0, 0, 0}, 0.0, {10.0, 600.0}, 109, 0},
      {"no reset keeps a smaller multiplier", 0, {0, 50, 0}, 0.0, {10.0, 600.0}, 50, 0},
      {"no reset shrinks a larger one", 0, {0, 1000, 0}, 0.0, {10.0, 600.0}, 109, 0},
      {"an empty entry stays empty", 0, {0, 0, 0}, 0.0, {10.0, 600.0}, 0, 0},
      {"negative depths get an offset", 1, {0, 0, 0}, 0.0, {-2.5, 100.0}, 636, 3},
      {"draft offset on depths", 1, {0, 0, 0}, 5.0, {10.0, 600.0}, 109, -4},
      {"four-byte depths", 1, {GSF_FIELD_SIZE_FOUR, 0, 0}, 0.0, {10.0, 6000.0}, 10000, 0},
      // A file's entry with a negative offset, and a null beam's 0 inserted:
      // the file's multiplier still holds the values under the new offset,
      // so every value read stays on its grid.
      {"no reset refits a kept offset a value falls below", 0, {0, 20, -2}, 1.01, {0.0, 1709.59}, 20, 1},
      {"no reset keeps the file's multiplier under a new offset", 0, {0, 50, -3}, 99.99, {0.0, 600.0}, 50, 1},
      {"no reset shrinks a file's multiplier the values outgrow", 0, {0, 200, -3}, 99.99, {0.0, 600.0}, 109, 1},
      // Depths made shallower than a file's offset (a tide taken off) keep
      // their resolution under the new offset, not whole metres.
      {"no reset refits an offset shallower depths fall below", 0, {0, 10000, -13}, 99.99, {12.352, 12.4}, 10000, -12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    gsfSwathBathyPing p{};
    p.number_beams = short(c.depths.size());
    // The ping borrows the case's vector and does not own it, so this ping must not go to gsfFree.
    p.depth = const_cast<double *>(c.depths.data());
    p.depth_corrector = c.depth_corrector;
    p.scaleFactors.scaleTable[0] = c.before;
    // A start value other than 0 shows that the call sets the error itself on success.
    int error = -1;
    ASSERT_EQ(qzsys_gsf_setscalefactors(0, c.reset_all, &p, &error), QZ_SUCCESS);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(p.scaleFactors.scaleTable[0].multiplier, c.multiplier);
    EXPECT_EQ(p.scaleFactors.scaleTable[0].offset, c.offset);
    // Whatever was chosen, the values fit the field.
    const gsfScaleInfo &e = p.scaleFactors.scaleTable[0];
    // The high four bits of the flag choose the field size, and with it the largest raw value.
    const double hi = (e.compressionFlag & 0xF0) == GSF_FIELD_SIZE_FOUR ? 4294967295.0 : 65535.0;
    // The stored number is (value + offset) * multiplier. For -2.5 with offset 3 and multiplier
    // 636 that is 318, and for 100 it is 65508, just under 65535. An entry with multiplier 0 has
    // no scale to check.
    for (double v : c.depths)
      if (e.multiplier >= 1) {
        EXPECT_GE((v + e.offset) * e.multiplier, 0.0);
        EXPECT_LE((v + e.offset) * e.multiplier, hi);
      }
  }
}

TEST(GsfStore, TravelTimesAndBeamGeometry) {
  Gsf121 g;
  Store s(g);
  load_first_ping(s, "gsf3_06_4pings.gsf");
  gsfSwathBathyPing &gp = s.ping();
  const int n = gp.number_beams;
  // The -7 marks entries the slot has not written; no travel time is negative.
  std::vector<double> tt(n, -7), ax(n), al(n), an(n), hv(n), lo(n);
  double draft = -7, ssv = -7;
  int kind = 0, nbeams = 0, error = 0;
  ASSERT_EQ(g.d->ttimes(0, g.ptr(), s.p, &kind, &nbeams, tt.data(), ax.data(), al.data(), an.data(), hv.data(),
                        lo.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(nbeams, n);
  EXPECT_DOUBLE_EQ(tt[10], gp.travel_time[10]);
  // The angle comes back without its sign; the side a beam points to is carried by the azimuth in
  // al.
  EXPECT_DOUBLE_EQ(ax[10], std::fabs(gp.beam_angle[10]));
  EXPECT_DOUBLE_EQ(draft, gp.depth_corrector);
  EXPECT_DOUBLE_EQ(ssv, 1500.0);  // EM3002D: the default row
  // A port beam with a forward angle near zero points back to port.
  for (int i = 0; i < n; i++)
    if (gp.beam_angle[i] < 0 && gp.across_track[i] < 0 && std::fabs(gp.beam_angle_forward[i]) < 90) {
      EXPECT_DOUBLE_EQ(al[i], gp.beam_angle_forward[i] + 180.0);
      break;
    }

  // Sensor 110 pings without forward angles get their takeoff from roll and pitch.
  std::free(gp.beam_angle_forward);
  gp.beam_angle_forward = nullptr;
  gp.sensor_id = 110;
  // With no pitch the combined roll and pitch takeoff reduces to the size of the beam angle, which
  // gives the loop below a simple value to compare with.
  gp.pitch = 0.0;
  ASSERT_EQ(g.d->ttimes(0, g.ptr(), s.p, &kind, &nbeams, tt.data(), ax.data(), al.data(), an.data(), hv.data(),
                        lo.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  for (int i : {0, n / 2, n - 1}) {
    EXPECT_NEAR(ax[i], std::fabs(gp.beam_angle[i]), 1e-9) << i;
    EXPECT_DOUBLE_EQ(an[i], ax[i]);
  }

  // Without travel times only the beam count comes back.
  std::free(gp.travel_time);
  gp.travel_time = nullptr;
  // The marks are set again because the earlier calls overwrote them; without that, an untouched
  // output could not be told from a written one.
  tt.assign(n, -7);
  draft = -7;
  ASSERT_EQ(g.d->ttimes(0, g.ptr(), s.p, &kind, &nbeams, tt.data(), ax.data(), al.data(), an.data(), hv.data(),
                        lo.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(nbeams, n);
  EXPECT_EQ(tt[0], -7);
  EXPECT_EQ(draft, -7);
}

TEST(GsfStore, AltitudeUsesTheGoodBeamNearestNadir) {
  Gsf121 g;
  Store s(g);
  Ping in = survey(5);
  in.bath = {100, 90, 80, 70, 60};
  in.across = {-20, -3, 0, 2, 20};
  // Beam 2 lies exactly at nadir but is flagged, so the search must pass it over and settle on
  // beam 3.
  in.flag = {0, 0, char(QZ_FLAG_FLAG | QZ_FLAG_MANUAL), 0, 0};
  int error = 0;
  ASSERT_EQ(insert(g, s, in, &error), QZ_SUCCESS);
  s.ping().depth_corrector = GSF_NULL_DEPTH_CORRECTOR;
  // Heave counts in both directions: the sonar depth is draft plus heave, here 0 + 0.5, and the
  // altitude is the beam's depth less that sum.
  s.ping().heave = 0.5;
  int kind = 0;
  double td = 0, alt = 0;
  ASSERT_EQ(g.d->extract_altitude(0, g.ptr(), s.p, &kind, &td, &alt, &error), QZ_SUCCESS);
  EXPECT_EQ(s.ping().depth_corrector, 0.0);  // null draft becomes 0 in the store
  EXPECT_DOUBLE_EQ(td, 0.5);
  EXPECT_DOUBLE_EQ(alt, 70 - 0.5);  // beam 3: |2| beats |-3|
  // With no good beam left the depth counts as 0, so the altitude becomes 0 - 0.5.
  for (int i = 0; i < 5; i++) s.ping().beam_flags[i] = QZ_FLAG_NULL;
  ASSERT_EQ(g.d->extract_altitude(0, g.ptr(), s.p, &kind, &td, &alt, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(alt, -0.5);
  ASSERT_EQ(g.d->insert_altitude(0, g.ptr(), s.p, 3.5, 50, &error), QZ_SUCCESS);
  // The store keeps the draft without heave, so the given sonar depth of 3.5 less the heave of 0.5
  // leaves 3.0.
  EXPECT_DOUBLE_EQ(s.ping().depth_corrector, 3.0);
}

TEST(GsfStore, SoundSpeedProfilesAndOtherKinds) {
  Gsf121 g;
  Store s(g);
  const double dz[] = {0, 10, 100}, c[] = {1500, 1490.5, 1480.25};
  int error = 0, kind = 0, n = 0;
  // Not a profile: nothing changes.
  ASSERT_EQ(g.d->insert_svp(0, g.ptr(), s.p, 3, dz, c, &error), QZ_SUCCESS);
  // The call reports success although it stored nothing, so a caller cannot tell from the status
  // that the kind was wrong.
  EXPECT_EQ(s->records.svp.number_points, 0);
  s->kind = QZ_DATA_VELOCITY_PROFILE;
  ASSERT_EQ(g.d->insert_svp(0, g.ptr(), s.p, 3, dz, c, &error), QZ_SUCCESS);
  double od[3] = {}, oc[3] = {};
  ASSERT_EQ(g.d->extract_svp(0, g.ptr(), s.p, &kind, &n, od, oc, &error), QZ_SUCCESS);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(oc[1], 1490.5);

  struct Case {
    int kind, error;
  };
  // Records that are no ping fail, but with different errors: a comment has its own code, and a
  // header gets the general one.
  for (Case k : {Case{QZ_DATA_COMMENT, QZ_ERROR_COMMENT}, Case{QZ_DATA_HEADER, QZ_ERROR_OTHER}}) {
    s->kind = k.kind;
    int ti[7];
    // The draft starts at -5 to show that a refused call leaves its outputs alone, apart from the
    // kind, which is still reported.
    double t, lon, lat, sp, hd, dr = -5, r, p, h;
    EXPECT_EQ(g.d->extract_nav(0, g.ptr(), s.p, &kind, ti, &t, &lon, &lat, &sp, &hd, &dr, &r, &p, &h, &error),
              QZ_FAILURE);
    EXPECT_EQ(error, k.error);
    EXPECT_EQ(kind, k.kind);
    EXPECT_EQ(dr, -5);
    int det[4];
    EXPECT_EQ(g.d->detects(0, g.ptr(), s.p, &kind, &n, det, &error), QZ_FAILURE);
    EXPECT_EQ(g.d->extract_svp(0, g.ptr(), s.p, &kind, &n, od, oc, &error), QZ_FAILURE);
  }
}

TEST(GsfStore, SonarTypeBySensor) {
  Gsf121 g;
  Store s(g);
  struct Case {
    int sensor, sonartype, ss_type;
  };
  // Several cases sit on either side of a change: 154 and 155, 212 and 213. A change to the sensor
  // ranges should keep such neighbouring pairs here.
  const Case cases[] = {{0, 0, 0},   {102, 2, 0}, {116, 2, 1}, {136, 4, 0}, {137, 4, 0},
                        {154, 0, 0}, {155, 2, 0}, {201, 1, 0}, {212, 1, 0}, {213, 0, 0}};
  for (const Case &c : cases) {
    s.ping().sensor_id = c.sensor;
    int type = -1, ss = -1, error = 0;
    ASSERT_EQ(g.d->sonartype(0, g.ptr(), s.p, &type, &error), QZ_SUCCESS);
    ASSERT_EQ(g.d->sidescantype(0, g.ptr(), s.p, &ss, &error), QZ_SUCCESS);
    EXPECT_EQ(type, c.sonartype) << c.sensor;
    EXPECT_EQ(ss, c.ss_type) << c.sensor;
  }
}

// Sidescan from per-beam time series; with no sample rate the pixel spacing
// is the footprint over the sample count.
TEST(GsfStore, SidescanFromTimeSeries) {
  Gsf121 g;
  g.d->pixels_ss_max = 8192;
  Store s(g);
  Ping in = survey(2);
  in.bath = {100, 100};
  in.across = {-50, 50};
  int error = 0;
  ASSERT_EQ(insert(g, s, in, &error), QZ_SUCCESS);
  gsfSwathBathyPing &gp = s.ping();
  gp.depth_corrector = 0;
  gp.sensor_id = 0;
  // Arrays hung on the ping are allocated with malloc or calloc, because they pass to the store
  // and are released along with its other arrays.
  gp.beam_angle = static_cast<double *>(std::malloc(2 * sizeof(double)));
  gp.beam_angle[0] = -45;
  gp.beam_angle[1] = 45;
  // Zeroed memory leaves the fields not set here at 0.
  gp.brb_inten = static_cast<gsfBRBIntensity *>(std::calloc(1, sizeof(gsfBRBIntensity)));
  gp.brb_inten->bits_per_sample = 16;
  gp.brb_inten->series_count = 2;
  gp.brb_inten->time_series = static_cast<gsfTimeSeriesIntensity *>(std::calloc(2, sizeof(gsfTimeSeriesIntensity)));
  for (int i = 0; i < 2; i++) {
    gsfTimeSeriesIntensity &t = gp.brb_inten->time_series[i];
    t.sample_count = 4;
    // Sample 2 is the one that lies at the beam's own across-track position; the others are placed
    // before and after it.
    t.detect_sample = 2;
    t.samples = static_cast<unsigned *>(std::malloc(4 * sizeof(unsigned)));
    // Beam 0 holds 0 to 3 and beam 1 holds 100 to 103, so a pixel's value tells which beam and
    // sample it came from.
    for (int j = 0; j < 4; j++) t.samples[j] = unsigned(100 * i + j);
  }
  int kind, nb, na, nss = 0;
  ASSERT_EQ(g.d->dimensions(0, g.ptr(), s.p, &kind, &nb, &na, &nss, &error), QZ_SUCCESS);
  // The pixel count is the sum of the beams' sample counts, 4 + 4.
  EXPECT_EQ(nss, 8);
  Ping out;
  ASSERT_EQ(extract(g, s, out, &error), QZ_SUCCESS);
  ASSERT_EQ(out.nss, 8);
  const double R = std::sqrt(100.0 * 100 + 50.0 * 50);
  // The slant range R is about 111.8, which makes the footprint about 5.52 and the pixel spacing,
  // a quarter of that, about 1.38.
  const double F = R * std::sin(2.0 * M_PI / 180) / std::cos(45.0 * M_PI / 180);  // default width 2 degrees
  // Pixels run beam after beam, so pixel 5 is sample 1 of beam 1.
  EXPECT_DOUBLE_EQ(out.ss[5], 101);
  // One sample before the detection: 50 - 1.38 is about 48.62. Pixel 0 is two samples before its
  // own, at about -52.76.
  EXPECT_NEAR(out.ssx[5], (1 - 2) * F / 4 + 50, 1e-9);
  EXPECT_NEAR(out.ssx[0], (0 - 2) * F / 4 - 50, 1e-9);
  // A pixel takes its beam's along-track distance unchanged, here 0.01 - 0.5 = -0.49.
  EXPECT_DOUBLE_EQ(out.ssl[5], in.along[1]);
}

}  // namespace

namespace {

// Scale factors the store fits must suit the field the library writes for
// each array: signed one-byte receive heave and signal to noise, and the
// beam angle, whose two-byte field a four-byte flag does not widen.
TEST(GsfStore, FittedScaleFactorsSuitTheFieldsTheLibraryWrites) {
  struct Case {
    int id;
    unsigned char flag;
    std::vector<double> values;
  };
  // A signed byte ends at 127, so 40 allows a multiplier of 3 (120) but not 4 (160). For the beam
  // angle a fit to four bytes could choose 10000, and 75.5 would become 755000, far beyond two
  // bytes.
  const Case cases[] = {
      {GSF_SUB_RECEIVE_HEAVE, 0, {-1.25, 0.5, 1.0}},
      {GSF_SUB_SIGNAL_TO_NOISE, 0, {-20.0, 3.5, 40.0}},
      {GSF_SUB_BEAM_ANGLE, GSF_FIELD_SIZE_FOUR, {-75.5, 0.0, 74.25}},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    const int n = int(c.values.size());
    gsfRecords rec{};
    gsfSwathBathyPing &p = rec.mb_ping;
    p.number_beams = short(n);
    p.ping_time = {1600000000, 0};
    // The arrays come from the C allocator because gsfFree releases them with the record.
    p.depth = static_cast<double *>(std::calloc(n, sizeof(double)));
    for (int i = 0; i < n; i++) p.depth[i] = 10.0 + i;
    // Gives the address of the ping's own pointer for this ID, so storing through it attaches the
    // new block to the ping.
    double **arr = qzgsf::array_values(p, c.id);
    ASSERT_NE(arr, nullptr);
    *arr = static_cast<double *>(std::malloc(n * sizeof(double)));
    std::copy(c.values.begin(), c.values.end(), *arr);
    p.scaleFactors.scaleTable[c.id - 1].compressionFlag = c.flag;
    int error = -1;
    ASSERT_EQ(qzsys_gsf_setscalefactors(0, 1, &p, &error), QZ_SUCCESS);
    // Copied out here because the record is released before the comparison at the end needs the
    // step.
    const double m = p.scaleFactors.scaleTable[c.id - 1].multiplier;
    ASSERT_GE(m, 1.0);

    const std::string file = dir.path("fit.gsf");
    int h = 0;
    ASSERT_EQ(gsfOpen(file.c_str(), GSF_CREATE, &h), 0);
    gsfDataID id{};
    id.recordID = GSF_RECORD_SWATH_BATHYMETRY_PING;
    EXPECT_GT(gsfWrite(h, &id, &rec), 0) << gsfErrorText(gsfLastError());
    gsfClose(h);
    gsfFree(&rec);

    ASSERT_EQ(gsfOpen(file.c_str(), GSF_READONLY, &h), 0);
    gsfRecords back{};
    ASSERT_GT(gsfRead(h, GSF_RECORD_SWATH_BATHYMETRY_PING, &id, &back, nullptr, 0), 0);
    double **got = qzgsf::array_values(back.mb_ping, c.id);
    ASSERT_NE(*got, nullptr);
    // One step of tolerance covers rounding. A value that overflowed its field or changed sign
    // would miss by far more.
    for (int i = 0; i < n; i++) EXPECT_NEAR((*got)[i], c.values[size_t(i)], 1.0 / m) << i;
    gsfFree(&back);
    gsfClose(h);
  }
}

}  // namespace

}  // namespace test_gsf_store
