// Formats 91 and 93 on files built record by record: framing, the shared
// records, bathymetry in both widths, navigation and byte-identical copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/elac/qzsys_elac.h"
#include "sonarcore/formats/elac/tests/support/elac_fixture.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_bchrtunb {

namespace {

using namespace qz::test::elac;
using Bytes = qz::test::Bytes;

// Records are laid end to end with nothing between them, so the reader under test has to find each
// one by its two label bytes.
std::vector<unsigned char> join(std::initializer_list<Bytes> records) {
  std::vector<unsigned char> out;
  for (const auto &r : records) append(out, r);
  return out;
}

// Googletest builds a new fixture object for each test, so each test gets its own TempDir and the
// fixed file names used here don't meet those of another test.
struct Bchrt : testing::Test {
  qz::test::TempDir dir;
  // The default name gives the same path on each call within a test, so a test that keeps two
  // inputs open passes distinct names, as with "old.91" and "par.91".
  std::string file(const std::vector<unsigned char> &bytes, const char *name = "in.bin") {
    const std::string path = dir.path(name);
    // EXPECT, not ASSERT: an ASSERT macro expands to a bare return, which does not compile in a
    // function that returns a value.
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
};

// After a failed label the reader must resume at the very next byte. A byte that can't start a
// label costs one byte, a label with an id the format does not take costs two, and the position
// record behind it still reads whole.
TEST_F(Bchrt, FramingErrors) {
  const Bytes pos = position(1000, 2000);
  std::vector<unsigned char> bytes = {0x41};
  append(bytes, pos);
  {
    Open in(file(bytes), QZF_BCHRTUNB, false);
    ASSERT_NE(in.ptr, nullptr);
    EXPECT_EQ(in.read(), QZ_ERROR_UNINTELLIGIBLE);
    // 0x41 is not the 0x02 that starts a label, so it is dropped alone. Consuming a second byte
    // here would eat the 0x02 of the position record and lose it.
    EXPECT_EQ(in.d().file_bytes_read, 1);
    EXPECT_EQ(in.read(), 0);
    EXPECT_EQ(in.store<qzsys_elac>().kind, QZ_DATA_NAV);
    EXPECT_EQ(in.store<qzsys_elac>().pos_longitude, 2000);
    EXPECT_EQ(in.read(), QZ_ERROR_READ_EOF);  // the file ends right after a record
  }
  // 0x57 belongs to none of the records built for these tests; 0x60 is the seven-profile
  // bathymetry label of format 93, which format 91 must refuse rather than read with the wrong
  // beam width.
  for (const uint8_t id : {0x57, 0x60}) {
    SCOPED_TRACE(int{id});
    std::vector<unsigned char> b = {0x02, id};
    append(b, pos);
    Open in(file(b), QZF_BCHRTUNB, false);
    EXPECT_EQ(in.read(), QZ_ERROR_UNINTELLIGIBLE);
    EXPECT_EQ(in.d().file_bytes_read, 2);
    EXPECT_EQ(in.read(), 0);
  }
}

// The second record has a valid label but ends early: 400 of the 853 bytes of a seven-profile
// ping. The failed read must leave the store, the work area and the kind as the position record
// left them.
TEST_F(Bchrt, ShortBodyChangesNothing) {
  std::vector<unsigned char> bytes = join({position(1000, 2000)});
  const Bytes ping = bath(sample_ping(7), false);
  bytes.insert(bytes.end(), ping.data().begin(), ping.data().begin() + 400);
  Open in(file(bytes), QZF_BCHRTUNB, false);
  ASSERT_EQ(in.read(), 0);
  // Both structures are copied by value, since the next read works on the descriptor's own
  // instances.
  const qzsys_elac store = in.store<qzsys_elac>();
  const qzsys_elac work = in.work<qzsys_elac>();
  EXPECT_EQ(in.read(), QZ_ERROR_READ_EOF);
  // The kind is still that of the position record, so the ping's kind is not published before its
  // body has been read.
  EXPECT_EQ(in.d().new_kind, QZ_DATA_NAV);
  EXPECT_EQ(std::memcmp(&store, &in.store<qzsys_elac>(), sizeof(store)), 0);
  EXPECT_EQ(std::memcmp(&work, &in.work<qzsys_elac>(), sizeof(work)), 0);
}

// A ping without a position of its own, at the time of a position record,
// takes that record's position to the count: truncation lost one on some
// (500000009 * 9e-8 / 9e-8 is 500000008.99...).
TEST_F(Bchrt, PingAtAFixTakesItsPositionToTheCount) {
  const int32_t positions[][2] = {{500000009, 100000008}, {500000031, 100000034}, {-500000009, -100000013}};
  for (const auto &f : positions) {
    SCOPED_TRACE(testing::Message() << f[0] << " " << f[1]);
    std::vector<Profile> ping = sample_ping(7);
    // Latitude and longitude both 0 mark a profile as having no position, which makes the reader
    // take one from the position records.
    for (Profile &pr : ping) pr.lat = pr.lon = 0;
    // The fix carries the date of profile 0, so its position should come out exactly, with no
    // tolerance. The stored unit is 9e-8 degree: 500000009 is 45.00000081 degrees, and the trip
    // through degrees and back must round to the nearest count.
    Open in(file(join({position(f[0], f[1], ping[0].date), bath(ping, false)})), QZF_BCHRTUNB, false);
    ASSERT_EQ(in.read(), 0);
    ASSERT_EQ(in.read(), 0);
    ASSERT_EQ(in.store<qzsys_elac>().kind, QZ_DATA_DATA);
    EXPECT_EQ(in.store<qzsys_elac>().profile[0].latitude, f[0]);
    EXPECT_EQ(in.store<qzsys_elac>().profile[0].longitude, f[1]);
  }
}

// Longitudes of position records dated June to August of year 96 change sign on reading, so
// 100000000 becomes -100000000, while latitude is left alone. September 96 and July 97 check that
// neighbouring dates keep their sign.
TEST_F(Bchrt, PositionLongitudeOfSummer1996) {
  constexpr int32_t kLeast = INT32_MIN;  // has no negative: stays as it is
  const struct {
    int month, year;
    int32_t stored, lon;
  } cases[] = {{7, 96, 100000000, -100000000}, {6, 96, 100000000, -100000000}, {8, 96, 100000000, -100000000},
               {9, 96, 100000000, 100000000},  {7, 97, 100000000, 100000000},  {7, 96, kLeast, kLeast}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.year << " " << c.stored);
    Date d;
    d.day = 15;
    d.month = c.month;
    d.year = c.year;
    const std::vector<unsigned char> bytes = join({position(4000, c.stored, d)});
    Open in(file(bytes), QZF_BCHRTUNB, false);
    ASSERT_EQ(in.read(), 0);
    EXPECT_EQ(in.store<qzsys_elac>().pos_longitude, c.lon);
    EXPECT_EQ(in.store<qzsys_elac>().pos_latitude, 4000);
    // Written back as it was logged, so that the next reading corrects it
    // again instead of turning it over at each pass.
    const std::string out_path = dir.path("pos.out");
    {
      // The inner block closes the output before it is read back; the destructor of Open does the
      // closing.
      Open out(out_path, QZF_BCHRTUNB, true);
      ASSERT_EQ(out.write(in.d().own_store), 0);
    }
    EXPECT_EQ(qz::test::read_file(out_path), bytes);
  }
}

// One file with two velocity profiles and a comment, read in order. It covers how the pair count
// is found, the scaling on extraction, what is written past the last used pair, and the
// termination of a full comment.
TEST_F(Bchrt, SoundVelocityAndComment) {
  // Speeds are positive at 0 to 9, zero at 10 to 19 and positive again at 20. The count runs to
  // the last positive speed, giving 21; stopping at the first zero would give 10 and lose pair 20.
  std::vector<int16_t> vel(21, 0);
  for (int i = 0; i < 10; i++) vel[i] = 15000;
  vel[20] = 14900;
  const Bytes profile = svp(vel);
  Bytes with_tail = profile;
  with_tail.patch<int16_t>(2 + 18 + 4 * 30, 0);  // already zero; the written file must stay so
  const std::string in_path = file(join({profile, svp({0, -5, 0}), comment(std::string(250, 'c'))}));
  Open in(in_path, QZF_BCHRTUNB, false);
  ASSERT_EQ(in.read(), 0);
  // This refers to the descriptor's own store, so after each later read the same name shows the
  // new record.
  const auto &s = in.store<qzsys_elac>();
  EXPECT_EQ(s.kind, QZ_DATA_VELOCITY_PROFILE);
  EXPECT_EQ(s.svp_num, 21);
  EXPECT_EQ(s.svp_depth[20], 200);
  EXPECT_EQ(s.svp_latitude, 111);
  EXPECT_EQ(s.svp_longitude, -222);
  int kind = 0, nsvp = 0, error = 0;
  double depth[500], speed[500];
  ASSERT_EQ(qz_extract_svp(0, in.ptr, in.d().own_store, &kind, &nsvp, depth, speed, &error), QZ_SUCCESS);
  EXPECT_EQ(nsvp, 21);
  // Depth and speed are stored in tenths: the raw speed 14900 comes out as 1490.0, and the raw
  // depth 30 of pair 3 as 3.0.
  EXPECT_DOUBLE_EQ(speed[20], 1490.0);
  EXPECT_DOUBLE_EQ(depth[3], 3.0);

  // Written back: pairs after the last positive speed are zero bytes.
  const std::string out_path = dir.path("svp.out");
  {
    Open out(out_path, QZF_BCHRTUNB, true);
    ASSERT_EQ(out.write(in.d().own_store), 0);
  }
  const auto written = qz::test::read_file(out_path);
  // Two label bytes, then 8 of date, 8 of position, 500 pairs of 4 bytes and a 3-byte trailer: 8 +
  // 8 + 2000 + 3 = 2019.
  ASSERT_EQ(written.size(), 2u + 2019u);
  for (int i = 21; i < 500; i++) {
    SCOPED_TRACE(i);
    // Pair i starts at 2 + 16 + 4 * i; these two checks cover the high and low byte of its depth.
    ASSERT_EQ(written[2 + 16 + 4 * i], 0);
    ASSERT_EQ(written[2 + 17 + 4 * i], 0);
  }
  // The first 21 pairs take 84 bytes. The range includes pairs 10 to 19, whose depths must survive
  // although their speeds are zero.
  EXPECT_EQ(std::vector<unsigned char>(written.begin(), written.begin() + 2 + 16 + 84),
            std::vector<unsigned char>(profile.data().begin(), profile.data().begin() + 2 + 16 + 84));

  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(s.svp_num, 0);  // no positive speed
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(s.kind, QZ_DATA_COMMENT);
  // The text field is 200 bytes long and the builder filled it, so the last character gives way to
  // the terminating zero.
  EXPECT_EQ(std::strlen(s.comment), 199u);

  // A store comment filling all 200 bytes is written whole and read back as 199.
  qzsys_elac full = s;
  // No terminator is left in the field, so the writer has to go by the field's size and not by the
  // string's length.
  std::memset(full.comment, 'x', sizeof(full.comment));
  const std::string cpath = dir.path("comment.out");
  {
    Open out(cpath, QZF_BCHRTUNB, true);
    ASSERT_EQ(out.write(&full), 0);
  }
  const auto cbytes = qz::test::read_file(cpath);
  ASSERT_EQ(cbytes.size(), 205u);
  // Index 201 is the last text byte: 2 label bytes plus offset 199. It shows that the writer does
  // not put a terminator there.
  EXPECT_EQ(cbytes[201], 'x');
  Open back(cpath, QZF_BCHRTUNB, false);
  ASSERT_EQ(back.read(), 0);
  EXPECT_EQ(std::string(back.store<qzsys_elac>().comment), std::string(199, 'x'));
}

// Checks raw values in the store, the same ping seen through the library, what a five-profile ping
// leaves behind from a seven-profile one, and the rounding of across-track values on writing.
TEST_F(Bchrt, BathymetryValuesAndNarrowerPingAfterWider) {
  auto p7 = sample_ping(7);
  p7[0].beam[0].across = -3;
  p7[0].beam[1].across = 0;
  p7[0].beam[2].across = 7;
  Open in(file(join({parameter(true), bath(p7, false, 77, 1450), bath(sample_ping(5), false, 78)})), QZF_BCHRTUNB,
          false);
  ASSERT_EQ(in.read(), 0);
  const auto &s = in.store<qzsys_elac>();
  EXPECT_EQ(s.transducer_port_depth, 150);
  EXPECT_EQ(s.transducer_starboard_error, -60);
  EXPECT_EQ(s.heave_offset, 33);
  EXPECT_EQ(s.transducer_serial_number, 4242);
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(s.kind, QZ_DATA_DATA);
  EXPECT_EQ(s.ping_num, 77);
  EXPECT_EQ(s.sound_vel, 1450);
  EXPECT_EQ(s.profile_num, 7);
  EXPECT_EQ(s.beams_bath, 56);
  // Format 91 keeps across-track distance in the file at half the store's resolution, so reading
  // doubles it: -3 becomes -6 and 7 becomes 14.
  EXPECT_EQ(s.profile[0].bath_acrosstrack[0], -6);
  EXPECT_EQ(s.profile[0].bath_acrosstrack[1], 0);
  EXPECT_EQ(s.profile[0].bath_acrosstrack[2], 14);
  EXPECT_EQ(s.profile[6].bath[7], 1067);
  EXPECT_EQ(s.profile[6].roll, -94);
  EXPECT_EQ(s.profile[2].heading, 9002);
  EXPECT_EQ(s.profile[3].quality[5], 1);
  EXPECT_EQ(s.profile[4].amp[6], 46);
  EXPECT_EQ(s.profile[0].year, 4);
  EXPECT_EQ(s.profile[0].hundredth_sec, 45);

  // Through the library: swath beam 0 is beam 7 of profile 6.
  int kind = 0, nbath = 0, namp = 0, nss = 0, time_i[7], error = 0;
  double time_d, lon, lat, speed, heading;
  std::vector<char> flag(56);
  std::vector<double> b(56), amp(56), x(56), l(56);
  char text[256];
  ASSERT_EQ(
      qz_extract(0, in.ptr, in.d().own_store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                 flag.data(), b.data(), amp.data(), x.data(), l.data(), nullptr, nullptr, nullptr, text, &error),
      QZ_SUCCESS);
  EXPECT_EQ(nbath, 56);
  // The raw depth is 1000 + 10 * 6 + 7 = 1067 in hundredths, hence 10.67. Taking the beams in file
  // order would put 10.00 here.
  EXPECT_DOUBLE_EQ(b[0], 10.67);
  // The ping's position is that of profile 0. Profile 1 lies one count, 9e-8 degree, away, which
  // the tolerance of 1e-9 tells apart.
  EXPECT_NEAR(lat, 500000000 * 9e-8, 1e-9);
  EXPECT_EQ(time_i[0], 2004);
  // 45 hundredths are 450000 microseconds, and the 6 in the last date byte adds 6 * 100.
  EXPECT_EQ(time_i[6], 450600);

  // A copy is needed because s follows the store, which the next read overwrites in part.
  const qzsys_elac wide = s;
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(s.profile_num, 5);
  EXPECT_EQ(s.beams_bath, 40);
  EXPECT_EQ(s.ping_num, 78);
  // Profiles 5 and 6 still hold the earlier, wider ping. Code that walks the store must therefore
  // stop at profile_num and not take nonzero data as a sign of a valid profile.
  EXPECT_EQ(std::memcmp(&s.profile[5], &wide.profile[5], 2 * sizeof(s.profile[5])), 0);

  // Across-track store values are halved toward zero on writing.
  qzsys_elac odd = wide;
  odd.profile[0].bath_acrosstrack[0] = 5;
  // The negative odd value separates division from a shift: -5 / 2 gives -2, while an arithmetic
  // shift right would give -3.
  odd.profile[0].bath_acrosstrack[1] = -5;
  const std::string out = dir.path("odd.out");
  {
    Open w(out, QZF_BCHRTUNB, true);
    ASSERT_EQ(w.write(&odd), 0);
  }
  const auto bytes = qz::test::read_file(out);
  ASSERT_EQ(bytes.size(), 853u);
  // Skips the label (2), the ping header (8), the profile header (24) and the depth (2) to reach
  // the across-track field of beam 0. Beams are 12 bytes apart, which gives the offset on the next
  // line.
  EXPECT_EQ(qz::get_be<int16_t>(&bytes[2 + 8 + 24 + 2]), 2);
  EXPECT_EQ(qz::get_be<int16_t>(&bytes[2 + 8 + 24 + 12 + 2]), -2);
}

// Interpolation uses the fixes read so far, so the order of records in the file matters. The first
// ping precedes both fixes and stays at 0; the identical ping after them is filled in.
TEST_F(Bchrt, PingPositionsFromPositionRecords) {
  auto ping = sample_ping(4);
  ping[0].lat = 0;
  ping[0].lon = 0;
  ping[0].date.sec = 30;
  ping[0].date.hundredth = 0;
  ping[0].date.thousandth = 0;
  auto half_zero = ping;
  // One nonzero coordinate is enough for the pair to count as a real position, so this profile
  // must keep latitude 0 and longitude 1234.
  half_zero[0].lon = 1234;
  Date d0, d1;
  d0.sec = 20;
  d1.sec = 40;
  d0.hundredth = d1.hundredth = 0;
  d0.thousandth = d1.thousandth = 0;
  // A ping before any fix keeps 0; a ping between two fixes gets the midpoint.
  Open in(file(join({bath(ping, false), position(100000000, 200000000, d0), position(100000200, 200000400, d1),
                     bath(ping, false), bath(half_zero, false)})),
          QZF_BCHRTUNB, false);
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(in.store<qzsys_elac>().profile[0].latitude, 0);
  ASSERT_EQ(in.read(), 0);
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(in.d().nfix, 2);
  ASSERT_EQ(in.read(), 0);
  // The ping at second 30 lies halfway between fixes at 20 and 40, so latitude is 100000000 + 200
  // / 2. One count of slack allows for rounding through floating-point degrees.
  EXPECT_NEAR(in.store<qzsys_elac>().profile[0].latitude, 100000100, 1);
  EXPECT_NEAR(in.store<qzsys_elac>().profile[0].longitude, 200000200, 1);
  // Profile 1 has a position of its own, which must not be replaced by an interpolated one.
  EXPECT_EQ(in.store<qzsys_elac>().profile[1].latitude, 500000001);
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(in.store<qzsys_elac>().profile[0].latitude, 0);
  EXPECT_EQ(in.store<qzsys_elac>().profile[0].longitude, 1234);
}

// Every record type, read and written through its own format, gives the
// same bytes; an extract and insert of the unchanged ping keeps them too.
TEST_F(Bchrt, CopiesAreByteIdentical) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "format 93" : "format 91");
    const int format = wide ? QZF_BCHRXUNB : QZF_BCHRTUNB;
    auto p7 = sample_ping(7);
    // These counts are about -90 and 180 degrees at 9e-8 each, the far ends of the range, where
    // conversion to double and back must still return the exact integer.
    p7[0].lat = -999999999;
    p7[0].lon = 1999999999;
    p7[0].roll = -300;  // -1.5 degrees
    p7[1].heave = -1000;
    // The zero between positive speeds must be kept with its depth for the copy to match.
    std::vector<int16_t> vel = {15000, 15010, 0, 14990};
    // The parameter record carries the heave offset in format 91 and not in format 93, hence
    // !wide.
    const auto bytes = join({comment("survey line 12"), parameter(!wide), svp(vel), position(4000, -5000),
                             bath(p7, wide), bath(sample_ping(5), wide), bath(sample_ping(4), wide)});
    const std::string in_path = file(bytes, wide ? "in.93" : "in.91");
    const std::string out_path = dir.path("copy.out");
    auto r = qz::test::copy_file(format, in_path, out_path);
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.records_read, 7);
    EXPECT_EQ(first_difference(qz::test::read_file(out_path), bytes), -1);

    // Extract, insert and insert_nav of unchanged values.
    Open in(in_path, format, false);
    const std::string nav_path = dir.path("nav.out");
    Open out(nav_path, format, true);
    for (int i = 0; i < 7; i++) {
      ASSERT_EQ(in.read(), 0);
      void *store = in.d().own_store;
      // The other kinds hold no ping to extract, so they are written straight from the store.
      if (in.store<qzsys_elac>().kind == QZ_DATA_DATA) {
        int kind, nbath, namp, nss, time_i[7], error;
        double time_d, lon, lat, speed, heading, draft, roll, pitch, heave;
        std::vector<char> flag(56);
        std::vector<double> b(56), amp(56), x(56), l(56);
        char text[256];
        ASSERT_EQ(
            qz_extract(0, in.ptr, store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                       flag.data(), b.data(), amp.data(), x.data(), l.data(), nullptr, nullptr, nullptr, text, &error),
            QZ_SUCCESS);
        // Inserting what was just extracted must restore the same integers, so each scale factor
        // has to round-trip through double, and the beam order has to be reversed back.
        ASSERT_EQ(
            qz_insert(0, in.ptr, store, kind, time_i, time_d, lon, lat, speed, heading, nbath, namp, nss, flag.data(),
                      b.data(), amp.data(), x.data(), l.data(), nullptr, nullptr, nullptr, text, &error),
            QZ_SUCCESS);
        ASSERT_EQ(qz_extract_nav(0, in.ptr, store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft, &roll,
                                 &pitch, &heave, &error),
                  QZ_SUCCESS);
        if (i == 4) {
          EXPECT_DOUBLE_EQ(roll, -1.5);
        }
        // insert_nav also sets the draft; keep the store's own transducer depths.
        const auto port = in.store<qzsys_elac>().transducer_port_depth;
        const auto stbd = in.store<qzsys_elac>().transducer_starboard_depth;
        ASSERT_EQ(qz_insert_nav(0, in.ptr, store, time_i, time_d, lon, lat, speed, heading, draft, roll, pitch, heave,
                                &error),
                  QZ_SUCCESS);
        in.store<qzsys_elac>().transducer_port_depth = port;
        in.store<qzsys_elac>().transducer_starboard_depth = stbd;
      }
      ASSERT_EQ(out.write(store), 0);
    }
    // Closed explicitly because the file is compared while out is still in scope.
    out.close();
    EXPECT_EQ(first_difference(qz::test::read_file(nav_path), bytes), -1);
  }
}

TEST_F(Bchrt, ExtendedFormatDifferences) {
  auto p7 = sample_ping(7);
  p7[0].beam[0].bath = 40000;
  p7[0].beam[0].across = 12345;
  // Through format 93 both survive; through format 91 the depth keeps its
  // low 16 bits and the across-track value loses its last unit.
  Open in(file(join({bath(p7, true)})), QZF_BCHRXUNB, false);
  ASSERT_EQ(in.read(), 0);
  // Format 93 has no field for the heave offset, so the store holds 0.
  EXPECT_EQ(in.store<qzsys_elac>().heave_offset, 0);
  for (const int format : {QZF_BCHRXUNB, QZF_BCHRTUNB}) {
    SCOPED_TRACE(format);
    const std::string path = dir.path("x.out");
    {
      Open out(path, format, true);
      ASSERT_EQ(out.write(in.d().own_store), 0);
    }
    Open back(path, format, false);
    ASSERT_EQ(back.read(), 0);
    const auto &s = back.store<qzsys_elac>();
    // 40000 does not fit a signed 16-bit field; its low 16 bits read back as 40000 - 65536 =
    // -25536.
    EXPECT_EQ(s.profile[0].bath[0], format == QZF_BCHRXUNB ? 40000 : 40000 - 65536);
    // Format 91 writes 12345 / 2 = 6172 and doubles it on reading, giving 12344.
    EXPECT_EQ(s.profile[0].bath_acrosstrack[0], format == QZF_BCHRXUNB ? 12345 : 12344);
    EXPECT_EQ(s.profile[3].bath[3], 1033);
  }

  // A format-91 file read as 93: the shared records read, the first
  // bathymetry record and the tail of a 59-byte parameter record do not.
  Open old(file(join({position(1, 2), bath(sample_ping(7), false)}), "old.91"), QZF_BCHRXUNB, false);
  EXPECT_EQ(old.read(), 0);
  EXPECT_EQ(old.read(), QZ_ERROR_UNINTELLIGIBLE);
  // The position record takes 2 + 39 bytes, and the refused 0x54 label two more.
  EXPECT_EQ(old.d().file_bytes_read, 2 + 39 + 2);
  Open par(file(join({parameter(true, 150, 250, 77), comment("x")}), "par.91"), QZF_BCHRXUNB, false);
  EXPECT_EQ(par.read(), 0);
  EXPECT_EQ(par.store<qzsys_elac>().kind, QZ_DATA_PARAMETER);
  EXPECT_EQ(par.store<qzsys_elac>().heave_offset, 0);
  // Format 93 takes the 57-byte body, leaving two bytes of the 59-byte one. Both are zeros from
  // the trailer, so neither can start a label and each costs one failed read before the comment is
  // found.
  EXPECT_EQ(par.d().file_bytes_read, 2 + 57);
  EXPECT_EQ(par.read(), QZ_ERROR_UNINTELLIGIBLE);  // the parameter's last two bytes
  EXPECT_EQ(par.read(), QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(par.read(), 0);
  EXPECT_EQ(par.store<qzsys_elac>().kind, QZ_DATA_COMMENT);
}

TEST_F(Bchrt, UnwritableStores) {
  const std::string path = dir.path("w.out");
  Open out(path, QZF_BCHRTUNB, true);
  // The descriptor's own store starts cleared: written before any insert it
  // is refused, not written from stray bytes.
  const qzsys_elac zero{};
  ASSERT_NE(out.d().own_store, nullptr);
  EXPECT_EQ(std::memcmp(out.d().own_store, &zero, sizeof(zero)), 0);
  EXPECT_EQ(out.write(out.d().own_store), QZ_ERROR_BAD_WRITE_KIND);
  qzsys_elac s{};
  // The kind alone is not enough: with profile_num at 0 the store matches none of the 7, 5 or 4
  // profile layouts.
  s.kind = QZ_DATA_DATA;  // never given a ping layout
  EXPECT_EQ(out.write(&s), QZ_ERROR_BAD_WRITE_KIND);
  s.kind = QZ_DATA_ATTITUDE;
  EXPECT_EQ(out.write(&s), QZ_ERROR_BAD_WRITE_KIND);
  out.close();
  // A refused write must put nothing in the file, not even a label, so the store has to be checked
  // before output starts.
  EXPECT_TRUE(qz::test::read_file(path).empty());
}

}  // namespace

namespace {

// Number of blocks the library's own memory tracking currently counts as allocated; comparing it
// before and after shows a leak.
int tracked_blocks() {
  int n = 0, max = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &n, &max, &overflow, &size, &error);
  return n;
}

// Truncated and bit-flipped copies read to the end of the data without
// a crash, a hang or a leaked block.
TEST_F(Bchrt, DamagedCopiesReadToTheEnd) {
  const int before = tracked_blocks();
  for (const bool wide : {false, true}) {
    const auto bytes = join({comment("c"), parameter(!wide), svp({15000, 15100}), position(4000, -5000),
                             bath(sample_ping(7), wide), bath(sample_ping(4), wide)});
    for (size_t variant = 0; variant < 64; variant++) {
      SCOPED_TRACE(testing::Message() << (wide ? "93 " : "91 ") << variant);
      auto damaged = bytes;
      // Even variants cut the file at variant/64 of its length, from an empty file upwards. Odd
      // ones flip one bit in every 97th byte starting at offset variant; as 97 % 8 is 1, the
      // flipped bit moves up by one each time. Variant 1 turns the first id from 0x50 into 0x52,
      // so a comment is read as a parameter record.
      if (variant % 2 == 0)
        damaged.resize(bytes.size() * variant / 64);
      else
        for (size_t i = variant; i < damaged.size(); i += 97) damaged[i] ^= static_cast<unsigned char>(1u << (i % 8));
      Open in(file(damaged), wide ? QZF_BCHRXUNB : QZF_BCHRTUNB, false);
      ASSERT_NE(in.ptr, nullptr);
      int last = 0, reads = 0;
      // The files are about 4000 bytes at most, so even a reader that advances one byte per call
      // ends within the cap. Reaching the cap means it is stuck, and the check after the loop then
      // fails.
      while (reads++ < 10000 && (last = in.read()) != QZ_ERROR_READ_EOF) {
        ASSERT_TRUE(last == 0 || last == QZ_ERROR_UNINTELLIGIBLE) << last;
      }
      EXPECT_EQ(last, QZ_ERROR_READ_EOF);
    }
  }
  // Each Open has left its scope by now, so blocks still counted were not released on close.
  EXPECT_EQ(tracked_blocks(), before);
}

// At verbose 5 every record read is listed field by field, in the store's
// units, under its reader's name.
TEST_F(Bchrt, VerboseListingShowsTheFieldsOfEachRecord) {
  auto p7 = sample_ping(7);
  p7[0].beam[2].across = 7;
  const std::string path =
      file(join({parameter(true), position(4000, 100000000), comment("hello"), bath(p7, false, 77, 1450)}));
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1930, 1, 1, 0, 0, 0, 0}, etime[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0, last = 0;
  void *sonar = nullptr;
  testing::internal::CaptureStderr();
  // The file is opened by hand because Open passes verbose 0. A plain if is used instead of
  // ASSERT, so that a failure still reaches the end of the stderr capture.
  if (qz_read_init(5, path.c_str(), QZF_BCHRTUNB, 1, 0, bounds, btime, etime, 0.0, 1e9, &sonar, &btime_d, &etime_d, &nb,
                   &na, &ns, &error) == QZ_SUCCESS) {
    void *st = static_cast<qz_io_descriptor *>(sonar)->own_store;
    for (int guard = 0; guard < 20; guard++) {
      int kind = 0;
      // An error of zero or below does not end the loop; the guard of 20 bounds it, well above the
      // four records and the end of file.
      if (qz_read_ping(5, sonar, st, &kind, &last) != QZ_SUCCESS && last > 0) break;
    }
    qz_close(0, &sonar, &error);
  }
  // The capture ends before the first ASSERT, which could leave the test early with stderr still
  // redirected.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(last, QZ_ERROR_READ_EOF);
  // Builds one listing row: the name with its colon padded to 38 columns, then the value.
  // Characters are listed as numbers, so 'T' appears as 84. The closing newline keeps 77 from
  // matching the start of a longer number.
  const auto line = [](const char *field, long value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "dbg5       %-38s%ld\n", (std::string(field) + ":").c_str(), value);
    return std::string(buf);
  };
  const std::string expected[] = {
      "\ndbg5  Values read in SONARCORE function <qzr_bchrtunb_rd_parameter>\n",
      line("transducer_port_depth", 150),
      line("transducer_starboard_error", -60),
      line("heave_offset", 33),
      line("transducer_serial_number", 4242),
      "\ndbg5  Values read in SONARCORE function <qzr_bchrtunb_rd_pos>\n",
      line("pos_latitude", 4000),
      line("utm_zone_lon", -123),
      line("utm_zone", 'T'),
      line("semi_major_axis", 6378),
      "\ndbg5  Values read in SONARCORE function <qzr_bchrtunb_rd_comment>\n",
      "dbg5       comment:                              hello\n",
      "\ndbg5  Values read in SONARCORE function <qzr_bchrtunb_rd_bath56>\n",
      line("ping_num", 77),
      line("sound_vel", 1450),
      line("profile_num", 7),
      line("profile[0].bath_acrosstrack[2]", 14),
      line("profile[2].heading", 9002),
      line("profile[4].amp[6]", 46),
      line("profile[6].roll", -94),
      line("profile[6].bath[7]", 1067),
  };
  size_t at = 0;
  for (const std::string &l : expected) {
    // Each search starts at the previous hit, which enforces the order while letting unlisted
    // fields lie between. It does not step past that hit, so the expected entries must differ from
    // one another.
    const size_t found = err.find(l, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << l;
    at = found;
  }
}

}  // namespace

}  // namespace test_bchrtunb
