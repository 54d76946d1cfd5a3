// The ELAC BottomChart MkII store and format 92 on files built record by
// record: reverse beam order, quality codes, sections kept across reads,
// the general bathymetry record and its limits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/elac/qzsys_elacmk2.h"
#include "sonarcore/formats/elac/tests/support/elac_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_elmk2unb {

namespace {

using namespace qz::test::elac;
using Bytes = qz::test::Bytes;

// Joins records in the order given, with nothing between them, so a test can work out file offsets
// by adding record sizes.
std::vector<unsigned char> mk2_join(std::initializer_list<Bytes> records) {
  std::vector<unsigned char> out;
  for (const auto &r : records) append(out, r);
  return out;
}

// Tests the store functions without a file: ping sets the fields by hand, then extract and insert
// pass through the same library calls a program would use. Keep n within 126, the length of the
// buffers in Out.
struct Mk2Store {
  std::unique_ptr<qz_io_descriptor> d{new qz_io_descriptor{}};
  std::unique_ptr<qzsys_elacmk2> s{new qzsys_elacmk2{}};

  void ping(int n) {
    s->kind = QZ_DATA_DATA;
    s->beams_bath = n;
    s->year = 4;
    s->month = 3;
    s->day = 15;
    for (int i = 0; i < n; i++) {
      // Slot i holds 10 * (i + 1) metres in units of 0.01, so each slot has its own depth and a
      // wrong order cannot go unnoticed.
      s->beams[i].bath = 1000u * static_cast<uint32_t>(i + 1);
      s->beams[i].quality = 1;
    }
  }
  struct Out {
    int kind = 0, nbath = 0, namp = 0, nss = 0, time_i[7] = {};
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
    std::vector<char> flag = std::vector<char>(126);
    std::vector<double> bath = std::vector<double>(126), amp = std::vector<double>(126),
                        across = std::vector<double>(126), along = std::vector<double>(126);
    char comment[256] = {};
  };
  Out extract() {
    Out o;
    int error = 0;
    EXPECT_EQ(qzsys_elacmk2_extract(0, d.get(), s.get(), &o.kind, o.time_i, &o.time_d, &o.lon, &o.lat, &o.speed,
                                    &o.heading, &o.nbath, &o.namp, &o.nss, o.flag.data(), o.bath.data(), o.amp.data(),
                                    o.across.data(), o.along.data(), nullptr, nullptr, nullptr, o.comment, &error),
              QZ_SUCCESS);
    return o;
  }
  // nbath is passed apart from o.nbath so that a count the store does not expect can be tried. It
  // serves for depths and amplitudes alike.
  void insert(const Out &o, int nbath) {
    int error = 0;
    EXPECT_EQ(qzsys_elacmk2_insert(0, d.get(), s.get(), o.kind, o.time_i, o.time_d, o.lon, o.lat, o.speed, o.heading,
                                   nbath, nbath, 0, o.flag.data(), o.bath.data(), o.amp.data(), o.across.data(),
                                   o.along.data(), nullptr, nullptr, nullptr, o.comment, &error),
              QZ_SUCCESS);
  }
};

TEST(ElacMk2Store, ReverseOrderQualitiesAndDepths) {
  Mk2Store f;
  f.ping(3);
  auto o = f.extract();
  ASSERT_EQ(o.nbath, 3);
  // Slots 0 to 2 hold 10, 20 and 30 m, and the library's beam 0 is the last slot. Insert has to
  // reverse the order again, or the second extract would return the swath mirrored.
  EXPECT_DOUBLE_EQ(o.bath[0], 30.0);
  EXPECT_DOUBLE_EQ(o.bath[2], 10.0);
  f.insert(o, 3);
  const auto again = f.extract();
  EXPECT_EQ(again.bath, o.bath);
  EXPECT_EQ(again.flag, o.flag);

  const struct {
    int quality;
    unsigned char flag;
  } to_flag[] = {{1, 0}, {2, 0x81}, {0, 0x81}, {-4, 0x81}, {8, 1}, {9, 1}, {15, 1}, {10, 5}, {20, 9}};
  for (const auto &c : to_flag) {
    SCOPED_TRACE(c.quality);
    f.s->beams[2].quality = c.quality;  // beam 0 of the library
    EXPECT_EQ(static_cast<unsigned char>(f.extract().flag[0]), c.flag);
  }

  const struct {
    unsigned char flag;
    int stored, quality;
  } to_quality[] = {{0x81, 1, 7}, {0x81, 3, 3}, {0, 9, 1}, {1, 1, 8}, {5, 1, 10}, {9, 1, 20}};
  for (const auto &c : to_quality) {
    SCOPED_TRACE(testing::Message() << int{c.flag} << " over " << c.stored);
    f.s->beams[2].quality = c.stored;
    // The extract comes after the stored code is set, so the other beams go back with their own
    // flags and only beam 0 carries a flag that disagrees with the store.
    auto in = f.extract();
    in.flag[0] = static_cast<char>(c.flag);
    f.insert(in, 3);
    EXPECT_EQ(f.s->beams[2].quality, c.quality);
  }

  o = f.extract();
  // Slot 1 is the middle of three and keeps its index when the order is reversed. The depth field
  // is unsigned, so -25.5 is stored by its size, 2550; across-track is in units of 0.01 with the
  // sign turned.
  o.bath[1] = -25.5;
  o.across[1] = 10.02;
  f.insert(o, 3);
  EXPECT_EQ(f.s->beams[1].bath, 2550u);
  EXPECT_EQ(f.s->beams[1].bath_acrosstrack, -1002);

  // 57 beams into a 56-beam store: no beam changes, time, navigation and
  // heading do.
  Mk2Store g;
  g.ping(56);
  auto big = g.extract();
  const qzsys_elacmk2 before = *g.s;
  // A depth of 5.0 would be stored as 500, and no slot holds that after ping, so a write to even
  // one beam would fail the memcmp.
  big.bath.assign(126, 5.0);
  big.lon = 12.5;
  big.heading = 90.0;
  big.time_i[5] = 44;
  g.insert(big, 57);
  EXPECT_EQ(std::memcmp(g.s->beams, before.beams, sizeof(before.beams)), 0);
  EXPECT_DOUBLE_EQ(g.s->longitude, 12.5);
  EXPECT_EQ(g.s->heading, 9000);
  EXPECT_EQ(g.s->sec, 44);
}

TEST(ElacMk2Store, NavigationAltitudeAndProfiles) {
  Mk2Store f;
  f.ping(51);
  // The ping time and the position time are separate fields. A navigation insert writes the
  // position time only: 123456 microseconds become 12 hundredths and 34 further units of 100
  // microseconds, the last 56 are dropped, and the 77 set here must remain.
  f.s->hundredth_sec = 77;
  f.s->kind = QZ_DATA_NAV;
  const int noon[7] = {2004, 3, 15, 12, 0, 0, 123456};
  int error = 0;
  ASSERT_EQ(
      qzsys_elacmk2_insert(0, f.d.get(), f.s.get(), QZ_DATA_NAV, noon, 0.0, -70.25, 41.5, 0.0, 10.0, 0, 0, 0, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error),
      QZ_SUCCESS);
  EXPECT_EQ(f.s->pos_hundredth_sec, 12);
  EXPECT_EQ(f.s->pos_thousandth_sec, 34);
  EXPECT_EQ(f.s->hundredth_sec, 77);
  EXPECT_EQ(f.s->pos_longitude, -780555556);  // rounded, not truncated

  // 51 beams, middle slot 25 good at 100 m; transducers at 1.5 and 2.5 m.
  f.s->kind = QZ_DATA_DATA;
  // The middle slot, 51 / 2 = 25, must win although it lies farthest out. Taking the nearest beam
  // instead would pick slot 0 at 10 m and give 10 - 2 = 8, not 100 - 2 = 98.
  for (int i = 0; i < 51; i++) f.s->beams[i].bath_acrosstrack = 1000 + i;
  f.s->beams[25].bath = 10000;
  f.s->beams[25].bath_acrosstrack = 9000;
  f.s->transducer_port_depth = 150;
  f.s->transducer_starboard_depth = 250;
  int kind = 0;
  double depth = 0, altitude = 0;
  ASSERT_EQ(qzsys_elacmk2_extract_altitude(0, f.d.get(), f.s.get(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(depth, 2.0);
  EXPECT_DOUBLE_EQ(altitude, 98.0);

  // Attitude comes from slot 4, and only when there are more than 4 beams.
  int ti[7];
  double td, lon, lat, speed, heading, draft, roll, pitch, heave;
  // With 4 beams slot 4 still holds the values set here but lies past the count, so zeros must
  // come back rather than old data. Roll and pitch are in 0.005 degree and heave in 0.001, so
  // -300, 40 and -250 give -1.5, 0.2 and -0.25.
  for (const int n : {5, 4}) {
    SCOPED_TRACE(n);
    f.s->beams_bath = n;
    f.s->beams[4].roll = -300;
    f.s->beams[4].pitch = 40;
    f.s->beams[4].heave = -250;
    ASSERT_EQ(qzsys_elacmk2_extract_nav(0, f.d.get(), f.s.get(), &kind, ti, &td, &lon, &lat, &speed, &heading, &draft,
                                        &roll, &pitch, &heave, &error),
              QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(roll, n > 4 ? -1.5 : 0.0);
    EXPECT_DOUBLE_EQ(pitch, n > 4 ? 0.2 : 0.0);
    EXPECT_DOUBLE_EQ(heave, n > 4 ? -0.25 : 0.0);
    EXPECT_DOUBLE_EQ(draft, 2.0);
  }

  std::vector<double> d(600, 12.5), v(600, 1500.5);
  for (const int store_kind : {QZ_DATA_PARAMETER, QZ_DATA_VELOCITY_PROFILE}) {
    SCOPED_TRACE(store_kind);
    f.s->kind = store_kind;
    // Set again on each pass, so that an untouched count can be told from a written one. The
    // insert reports success for both kinds, but only a velocity profile store takes the points,
    // cut from 600 to 500.
    f.s->svp_num = 3;
    ASSERT_EQ(qzsys_elacmk2_insert_svp(0, f.d.get(), f.s.get(), 600, d.data(), v.data(), &error), QZ_SUCCESS);
    EXPECT_EQ(f.s->svp_num, store_kind == QZ_DATA_VELOCITY_PROFILE ? 500 : 3);
  }
  EXPECT_EQ(f.s->svp_vel[499], 15005);
}

// GoogleTest builds a new fixture for each test, so each one has its own directory. Give a second
// file in the same test another name, or it replaces the first, which may still be open.
struct Elmk2 : testing::Test {
  qz::test::TempDir dir;
  std::string file(const std::vector<unsigned char> &bytes, const char *name = "in.mb92") {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
};

TEST_F(Elmk2, RecordSizesAndByteFields) {
  auto beams = sample_mk2_ping(126);
  // Amplitude is a signed byte read with 128 added: 0x80 is -128 and gives 0, 0x7F gives 255. The
  // qualities set here, 0 and 0xF0 (-16 as a signed byte), are both below 1 and are read as 8.
  beams[0].amp = 0x80;
  beams[1].amp = 0x7F;
  beams[2].quality = 0;
  beams[3].quality = static_cast<int8_t>(0xF0);
  const Bytes empty = bathgen({});
  const Bytes full = bathgen(beams);
  EXPECT_EQ(empty.size(), 29u);
  // A record is 29 bytes plus 28 for each beam: 29 + 126 * 28 = 3557.
  EXPECT_EQ(full.size(), 3557u);
  const auto bytes = mk2_join({empty, full});
  Open in(file(bytes), QZF_ELMK2UNB, false);
  ASSERT_EQ(in.read(), 0);
  // This is a reference to the reader's own store, so the checks after the second read see the new
  // ping without fetching it again.
  const auto &s = in.store<qzsys_elacmk2>();
  EXPECT_EQ(s.kind, QZ_DATA_DATA);
  EXPECT_EQ(s.beams_bath, 0);
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(s.beams_bath, 126);
  EXPECT_EQ(s.beams[0].amplitude, 0);
  EXPECT_EQ(s.beams[1].amplitude, 255);
  EXPECT_EQ(s.beams[2].quality, 8);
  EXPECT_EQ(s.beams[3].quality, 8);
  EXPECT_EQ(s.beams[125].bath, 2250u);
  EXPECT_EQ(s.beams[125].roll, -175);
  EXPECT_EQ(s.beams[20].angle, 5000);
  EXPECT_EQ(s.beams[20].bath_acrosstrack, 370);
  EXPECT_EQ(s.sound_vel, 15000);
  EXPECT_EQ(s.heading, 4500);
  EXPECT_EQ(s.sonar_model, 3);
  EXPECT_EQ(in.read(), QZ_ERROR_READ_EOF);

  // Written back: the same bytes but the two quality bytes, now 8.
  const std::string out = dir.path("out.mb92");
  EXPECT_EQ(qz::test::copy_file(QZF_ELMK2UNB, in.d().file, out).fatal_error, QZ_ERROR_READ_EOF);
  auto expected = bytes;
  // The offset skips the empty 29-byte record, then 2 + 24 bytes ahead of the beams, then two
  // whole beams, to byte 16 of the third: 127 in all. The next line lands one beam further on, at
  // 155.
  expected[29 + 2 + 24 + 2 * 28 + 16] = 8;
  expected[29 + 2 + 24 + 3 * 28 + 16] = 8;
  EXPECT_EQ(first_difference(qz::test::read_file(out), expected), -1);
}

// An amplitude inserted far past the byte (a program's bad value) is held
// at the largest int in the store; its byte is still the low byte of the
// value plus the format's offset of 128.
TEST_F(Elmk2, AmplitudeHeldAtTheLargestIntIsWritten) {
  Mk2Store f;
  f.ping(3);
  Mk2Store::Out o = f.extract();
  o.amp[2] = 1.0e300;  // the store keeps the beams in reverse order
  o.amp[1] = 5.0;
  f.insert(o, 3);
  ASSERT_EQ(f.s->beams[0].amplitude, 2147483647);
  const std::string out = dir.path("amp.mb92");
  {
    // The inner block ends the writer's life before the file is read back, so the check does not
    // run on a file still open for writing.
    Open w(out, QZF_ELMK2UNB, true);
    ASSERT_EQ(w.write(f.s.get()), 0);
  }
  const auto bytes = qz::test::read_file(out);
  // Stops the test before the indexing below, which reaches byte 2 + 24 + 28 + 17 = 71, if the
  // file came out too short.
  ASSERT_GE(bytes.size(), 29u + 2 * 28u);
  // The sum is 0x8000007F, which does not fit a 32-bit int, so it has to be formed in a type that
  // can hold or wrap it; only the low byte, 0x7f, goes to the file.
  EXPECT_EQ(bytes[2 + 24 + 17], 0x7f);           // 2147483647 + 128, low byte
  EXPECT_EQ(bytes[2 + 24 + 28 + 17], 5 + 128);
}

TEST_F(Elmk2, TooManyBeamsIsSkippedWhole) {
  // 127 beams: the record is consumed whole, the store keeps the last ping.
  Open in(file(mk2_join({bathgen(sample_mk2_ping(3)), bathgen(sample_mk2_ping(127)), comment("after")})), QZF_ELMK2UNB,
          false);
  ASSERT_EQ(in.read(), 0);
  const qzsys_elacmk2 before = in.store<qzsys_elacmk2>();
  EXPECT_EQ(in.read(), QZ_ERROR_UNINTELLIGIBLE);
  // Both records are counted in full, 113 + 3585 = 3698 bytes. The reader therefore stands at the
  // start of the comment, which the next read confirms.
  EXPECT_EQ(in.d().file_bytes_read, 29 + 3 * 28 + 29 + 127 * 28);
  EXPECT_EQ(std::memcmp(&before, &in.store<qzsys_elacmk2>(), sizeof(before)), 0);
  ASSERT_EQ(in.read(), 0);
  EXPECT_STREQ(in.store<qzsys_elacmk2>().comment, "after");

  // A record announcing 65535 beams that ends at once: the data runs out
  // while it is skipped.
  Date later;
  later.sec = 31;
  const auto bytes = mk2_join(
      {bathgen(sample_mk2_ping(3)), bathgen(sample_mk2_ping(127)), bathgen({}, later, 4500, 65535), comment("after")});
  Open cut(file(bytes, "cut.mb92"), QZF_ELMK2UNB, false);
  EXPECT_EQ(cut.read(), 0);
  EXPECT_EQ(cut.read(), QZ_ERROR_UNINTELLIGIBLE);
  // Skipping 65535 beams would take 65535 * 28 bytes. The comment record behind is swallowed as
  // beam data, so this read ends in end of file and "after" is never returned.
  EXPECT_EQ(cut.read(), QZ_ERROR_READ_EOF);
}

TEST_F(Elmk2, NavigationAndSectionsKeptAcrossReads) {
  Date fix_time;
  fix_time.sec = 0;
  Date ping_time;
  ping_time.sec = 50;
  // A ping before any fix, a parameter record, one fix, then two pings.
  Open in(file(mk2_join({bathgen(sample_mk2_ping(5), ping_time), parameter(false, 300, 500),
                         position(400000000, -500000000, fix_time), bathgen(sample_mk2_ping(5), ping_time)})),
          QZF_ELMK2UNB, false);
  auto &s = in.store<qzsys_elacmk2>();
  // Planted before the first read: a ping with no fix ahead of it must set position and speed to
  // zero, not keep what the store held.
  s.longitude = 5.0;  // left over from an earlier file
  s.latitude = 6.0;
  s.speed = 7.0;
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(s.longitude, 0.0);
  EXPECT_EQ(s.latitude, 0.0);
  EXPECT_EQ(s.speed, 0.0);
  EXPECT_EQ(s.transducer_port_depth, 0);  // a new store has no parameters yet
  ASSERT_EQ(in.read(), 0);
  EXPECT_EQ(s.kind, QZ_DATA_PARAMETER);
  EXPECT_EQ(s.beams_bath, 5);  // the survey section stays
  EXPECT_EQ(s.transducer_starboard_depth, 500);
  EXPECT_EQ(s.transducer_serial_number, 4242);
  ASSERT_EQ(in.read(), 0);
  ASSERT_EQ(in.read(), 0);
  // Position units are 9e-8 degree: 400000000 gives 36.0 and -500000000 gives -45.0. One fix
  // leaves nothing to interpolate or to take a speed from, so its position is used 50 seconds
  // later and speed stays 0.
  EXPECT_NEAR(s.latitude, 36.0, 1e-9);  // the only fix, whatever the times
  EXPECT_NEAR(s.longitude, -45.0, 1e-9);
  EXPECT_EQ(s.speed, 0.0);
  EXPECT_EQ(s.pos_latitude, 400000000);  // the position section stays
  int kind = 0, error = 0;
  double depth = 0, altitude = 0;
  ASSERT_EQ(qz_extract_altitude(0, in.ptr, &s, &kind, &depth, &altitude, &error), QZ_SUCCESS);
  // Mean of the two depths from the parameter record, (300 + 500) / 2 = 400 units of 0.01. It
  // shows that the parameter section outlived the position and ping reads.
  EXPECT_DOUBLE_EQ(depth, 4.0);

  // The first survey extract sets the beam widths.
  EXPECT_DOUBLE_EQ(in.d().beamwidth_xtrack, 3.0);
  EXPECT_DOUBLE_EQ(in.d().beamwidth_ltrack, 3.0);
  int time_i[7], nbath, namp, nss;
  double time_d, lon, lat, speed, heading;
  std::vector<char> flag(126);
  std::vector<double> b(126), amp(126), x(126), l(126);
  char text[256];
  ASSERT_EQ(qz_extract(0, in.ptr, &s, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                       flag.data(), b.data(), amp.data(), x.data(), l.data(), nullptr, nullptr, nullptr, text, &error),
            QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(in.d().beamwidth_xtrack, 1.5);
  EXPECT_DOUBLE_EQ(in.d().beamwidth_ltrack, 2.8);
  EXPECT_DOUBLE_EQ(b[0], 10.4);  // slot 4 first
  EXPECT_DOUBLE_EQ(x[0], (4 - 10) * 37 * -0.01);
}

TEST_F(Elmk2, OtherFormatsAndShortRecords) {
  // A format-91 file: shared records read, its bathymetry record does not,
  // and its 59-byte parameter record leaves two bytes behind.
  Open old(file(mk2_join({position(1, 2), bath(sample_ping(4), false), parameter(true), comment("x")}), "old.91"),
           QZF_ELMK2UNB, false);
  EXPECT_EQ(old.read(), 0);
  EXPECT_EQ(old.read(), QZ_ERROR_UNINTELLIGIBLE);
  // The position record takes 41 bytes, and the refused record costs just its first 2. The reader
  // does not skip its body, so later reads search on from inside it.
  EXPECT_EQ(old.d().file_bytes_read, 41 + 2);
  Open par(file(mk2_join({parameter(true), comment("x")}), "par.91"), QZF_ELMK2UNB, false);
  EXPECT_EQ(par.read(), 0);
  EXPECT_EQ(par.d().file_bytes_read, 59);
  EXPECT_EQ(par.read(), QZ_ERROR_UNINTELLIGIBLE);
  // The search moves on byte by byte: the first leftover byte fails alone at 60, the second fails
  // on the next read, and then the comment is found whole.
  EXPECT_EQ(par.d().file_bytes_read, 60);
  EXPECT_EQ(par.read(), QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(par.read(), 0);
  EXPECT_EQ(par.store<qzsys_elacmk2>().kind, QZ_DATA_COMMENT);

  // A short body leaves the store as it was.
  auto bytes = mk2_join({comment("kept"), bathgen(sample_mk2_ping(10))});
  // Taking 5 bytes off the end cuts into the last record's body, after its header has been read.
  // The kind and the store must still be those of the comment.
  bytes.resize(bytes.size() - 5);
  Open cut(file(bytes, "cut.mb92"), QZF_ELMK2UNB, false);
  ASSERT_EQ(cut.read(), 0);
  const qzsys_elacmk2 before = cut.store<qzsys_elacmk2>();
  EXPECT_EQ(cut.read(), QZ_ERROR_READ_EOF);
  EXPECT_EQ(cut.d().new_kind, QZ_DATA_COMMENT);
  EXPECT_EQ(std::memcmp(&before, &cut.store<qzsys_elacmk2>(), sizeof(before)), 0);
}

// A file of every record kind, read and written through format 92, gives
// the same bytes; so does one damaged anywhere, read to its end.
TEST_F(Elmk2, CopiesAndDamagedCopies) {
  const auto bytes =
      mk2_join({comment("mk2 line"), parameter(false), svp({15000, 14990, 15010}), position(400000000, -500000000),
                bathgen(sample_mk2_ping(21)), position(400000100, -500000100), bathgen(sample_mk2_ping(126))});
  const std::string in_path = file(bytes);
  const std::string out_path = dir.path("copy.mb92");
  auto r = qz::test::copy_file(QZF_ELMK2UNB, in_path, out_path);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_read, 7);
  EXPECT_EQ(first_difference(qz::test::read_file(out_path), bytes), -1);

  for (size_t variant = 0; variant < 48; variant++) {
    SCOPED_TRACE(variant);
    auto damaged = bytes;
    // Even variants cut the file, from empty at 0 up to 46/48 of its length. Odd ones flip the top
    // and bottom bits of every 61st byte from variant * 7 on, so variant 1 hits bytes 7, 68, 129
    // and so forth.
    if (variant % 2 == 0)
      damaged.resize(bytes.size() * variant / 48);
    else
      for (size_t i = variant * 7; i < damaged.size(); i += 61) damaged[i] ^= static_cast<unsigned char>(0x81);
    Open in(file(damaged, "damaged.mb92"), QZF_ELMK2UNB, false);
    ASSERT_NE(in.ptr, nullptr);
    int last = 0, reads = 0;
    // The cap on reads ends the loop if the reader stops advancing; last is then not end of file
    // and the check below fails instead of the test hanging. Damage may give only unintelligible
    // records, never another error.
    while (reads++ < 20000 && (last = in.read()) != QZ_ERROR_READ_EOF)
      ASSERT_TRUE(last == 0 || last == QZ_ERROR_UNINTELLIGIBLE) << last;
    EXPECT_EQ(last, QZ_ERROR_READ_EOF);
    // A damaged count must not get into the store, as beams_bath says how many beam slots later
    // code goes through.
    EXPECT_LE(in.store<qzsys_elacmk2>().beams_bath, 126);
  }
}

}  // namespace

}  // namespace test_elmk2unb
