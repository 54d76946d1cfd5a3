// The SeaBeam 2000 store and formats 32 and 33: labelled records built byte
// by byte, read and written through the library.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/seabeam/qzsys_sb2000.h"
#include "sonarcore/formats/seabeam/tests/support/sb_files.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_sb2000 {

namespace {

using qz::test::Bytes;
using Image = std::vector<unsigned char>;
// The value extract is expected to give for a sidescan pixel that holds no data, which the store
// keeps as 0.
constexpr double kNull = -1000000000.0;

// ---------------------------------------------------------------- store

struct Sb2000 {
  // Both objects are value-initialised on the heap, so a test starts from zeroed fields and sets
  // only what it needs. The descriptor is never opened; it is there because the store functions
  // take one.
  std::unique_ptr<qz_io_descriptor> d = std::make_unique<qz_io_descriptor>();
  std::unique_ptr<qzsys_sb2000> s = std::make_unique<qzsys_sb2000>();
  Sb2000() { s->kind = QZ_DATA_DATA; }

  struct Out {
    int kind = 0, nbath = 0, nss = 0;
    int time_i[7] = {};
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
    std::vector<char> flag = std::vector<char>(QZSYS_SB2000_BEAMS);
    // xt and lt are copies of bath, which is declared before them, so all three have full store
    // capacity. extract is given no buffer lengths, so a shorter buffer could be overrun.
    std::vector<double> bath = std::vector<double>(QZSYS_SB2000_BEAMS), xt = bath, lt = bath;
    std::vector<double> ss = std::vector<double>(QZSYS_SB2000_PIXELS), sx = ss, sl = ss;
  };
  Out extract() {
    Out o;
    std::vector<char> comment(QZ_COMMENT_MAXLINE);
    int namp = 0, error = 0;
    qzsys_sb2000_extract(0, d.get(), s.get(), &o.kind, o.time_i, &o.time_d, &o.lon, &o.lat, &o.speed, &o.heading,
                         &o.nbath, &namp, &o.nss, o.flag.data(), o.bath.data(), nullptr, o.xt.data(), o.lt.data(),
                         o.ss.data(), o.sx.data(), o.sl.data(), comment.data(), &error);
    return o;
  }
  // The beam count passed on is bath.size(), so `flag` needs at least as many entries. Each beam
  // gets the across-track distance 100, which lets a test see when insert clears it.
  void insert(double lon, const std::vector<char> &flag, const std::vector<double> &bath,
              const std::vector<double> &pixels, const int time_i[7]) {
    std::vector<double> xt(bath.size(), 100.0);
    int error = 0;
    qzsys_sb2000_insert(0, d.get(), s.get(), QZ_DATA_DATA, time_i, 0, lon, 10.0, 0, 45.0, static_cast<int>(bath.size()),
                        0, static_cast<int>(pixels.size()), flag.data(), bath.data(), nullptr, xt.data(), nullptr,
                        pixels.data(), nullptr, nullptr, nullptr, &error);
  }
};

TEST(Sb2000Store, Conversions) {
  const int time_i[7] = {1998, 7, 1, 2, 3, 12, 345678};
  struct Case {
    const char *what;
    double lon;
    int32_t stored_lon;
  };
  // Longitudes are stored in 1e-7 degree after being brought into the range up to 180: 190 - 360 =
  // -170 gives -1700000000, and -190 + 360 = 170 gives 1700000000. The edge -180 is stored as
  // +180.
  const Case lons[] = {{"-180", -180.0, 1800000000}, {"190", 190.0, -1700000000}, {"-190", -190.0, 1700000000}};
  for (const Case &c : lons) {
    SCOPED_TRACE(c.what);
    Sb2000 t;
    t.insert(c.lon, {}, {}, {}, time_i);
    EXPECT_EQ(t.s->lon, c.stored_lon);
    // Seconds are kept in hundredths and truncated: 12 s and 345678 microseconds make 1234.5678,
    // stored as 1234 where rounding would give 1235.
    EXPECT_EQ(t.s->sec, 1234);
  }

  Sb2000 t;
  const char flagged = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  // Depths are whole numbers whose sign carries the flag: a flagged 250.0 becomes -250 and a good
  // 12.7 becomes 12. A flagged depth of -3.0 cannot be stored that way, since negating it would
  // make it look good, so it becomes 0 like a null beam, and the across-track distance is cleared
  // with it.
  t.insert(0.0, {flagged, flagged, QZ_FLAG_NULL, QZ_FLAG_NONE}, {250.0, -3.0, 77.0, 12.7}, {}, time_i);
  EXPECT_EQ(t.s->bath[0], -250);
  EXPECT_EQ(t.s->bath[1], 0);
  EXPECT_EQ(t.s->across_track[1], 0);
  EXPECT_EQ(t.s->bath[2], 0);
  EXPECT_EQ(t.s->across_track[2], 0);
  EXPECT_EQ(t.s->bath[3], 12);

  // The way back: depth 0 gives a null beam, -250 a flagged beam of depth 250, and 5999 hundredths
  // give 59 s and 990000 microseconds. Three pixels of size 2 are centred on the middle one, so
  // they lie at -2, 0 and 2.
  t.s->bath[0] = 0;
  t.s->bath[1] = -250;
  t.s->sec = 5999;
  t.s->sidescan_type = 'G';
  t.s->pixels_ss = 3;
  t.s->pixel_size = 2;
  std::memset(t.s->ss, 0, sizeof(t.s->ss));
  // Type 'G' packs one byte per pixel into the 16-bit ss array, so pixel 1 is the second byte and
  // not ss[1].
  reinterpret_cast<unsigned char *>(t.s->ss)[1] = 200;
  auto o = t.extract();
  EXPECT_EQ(o.flag[0], QZ_FLAG_NULL);
  EXPECT_EQ(o.bath[0], 0.0);
  EXPECT_EQ(o.flag[1], flagged);
  EXPECT_EQ(o.bath[1], 250.0);
  EXPECT_EQ(o.time_i[5], 59);
  EXPECT_EQ(o.time_i[6], 990000);
  EXPECT_EQ(o.nss, 3);
  EXPECT_EQ(o.ss[0], kNull);
  EXPECT_EQ(o.ss[1], 200.0);
  EXPECT_EQ(o.sx[0], -2.0);
  EXPECT_EQ(o.sx[2], 2.0);
  t.s->sidescan_type = 'R';
  // 40000 does not fit a signed 16-bit value, so this fails if type 'R' pixels are ever read as
  // signed.
  t.s->ss[0] = 40000;
  o = t.extract();
  EXPECT_EQ(o.ss[0], 40000.0);
}

TEST(Sb2000Store, AltitudePick) {
  struct Beam {
    int index;
    int16_t depth, across;
  };
  struct Case {
    const char *what;
    std::vector<Beam> beams;
    double altitude;
  };
  // Beam 60 is the middle of 121 and wins when good, even over the shallower beam 10. Without it
  // the good beam with the smallest across-track distance counts; beams 10 and 110 tie at 150, so
  // the lower index gives 2900. With flagged beams only, the distance 20 beats 400 and the sign is
  // dropped, giving 3100. An empty ping gives 0.
  const Case cases[] = {
      {"centre good", {{60, 3000, 0}, {10, 2000, -150}}, 3000.0},
      {"nearest good, lower beam wins", {{10, 2900, -150}, {110, 2950, 150}}, 2900.0},
      {"flagged only", {{5, -3100, 20}, {100, -3000, 400}}, 3100.0},
      {"nothing", {}, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Sb2000 t;
    std::memset(t.s.get(), 0, sizeof(qzsys_sb2000));
    t.s->kind = QZ_DATA_DATA;
    t.s->beams_bath = 121;
    for (const Beam &b : c.beams) {
      t.s->bath[b.index] = b.depth;
      t.s->across_track[b.index] = b.across;
    }
    int kind = 0, error = -1;
    // The results start at -1 so that an expected 0 has to be written by the call and cannot be
    // left over from the initial value.
    double transducer = -1, altitude = -1;
    EXPECT_EQ(qzsys_sb2000_extract_altitude(0, t.d.get(), t.s.get(), &kind, &transducer, &altitude, &error),
              QZ_SUCCESS);
    EXPECT_EQ(altitude, c.altitude);
    EXPECT_EQ(transducer, 0.0);
  }
}

// ---------------------------------------------------------------- records

struct Head {
  // The member order matters, because one test fills a Head by position. `sensor` and `label` must
  // point to at least two characters; exactly two of each go into the record.
  int16_t year = 1999, day = 100, min = 600, sec = 1234;
  int32_t lat = 123456789, lon = -45678901;
  int16_t heading = 1800, course = 5, speed = 6, speed_ps = 7, quality = 8;
  int16_t sensor_size = 0, data_size = 0;
  const char *sensor = "S2";
  const char *label = "SR";
};

Bytes header(const Head &h) {
  // The fields are appended in file order and the offsets follow from their widths, so a field
  // left out would shift all later ones. The "kn" lands at byte 30 and the whole header comes to
  // 36 bytes.
  Bytes b(QZ_BIG_ENDIAN);
  b.i16(h.year).i16(h.day).i16(h.min).i16(h.sec).i32(h.lat).i32(h.lon).i16(h.heading).i16(h.course);
  b.i16(h.speed).i16(h.speed_ps).i16(h.quality).i16(h.sensor_size).i16(h.data_size).raw("kn", 2);
  return b.raw(h.sensor, 2).raw(h.label, 2);
}

Image bath_sensor(int size) {
  // Nine words of 2 bytes and six letters make 24 bytes, then cut or zero-filled to `size`. A size
  // of 18 drops just the letters, which is how a test gets a sensor block without a mode.
  Bytes b(QZ_BIG_ENDIAN);
  for (int i = 0; i < 9; i++) b.i16(static_cast<int16_t>(10 + i));
  b.raw("MDDCSV", 6);
  Image r = b.data();
  r.resize(size, 0);
  return r;
}

Image survey32(int16_t beams, int16_t data_size, int sensor_size = 32) {
  Head h;
  h.sensor_size = static_cast<int16_t>(sensor_size);
  h.data_size = data_size;
  Bytes body(QZ_BIG_ENDIAN);
  body.i16(beams).i16(100);
  // Each beam takes 4 bytes after a 4-byte start, so 121 beams need 4 + 484 = 488 bytes. Every
  // seventh beam from index 3 on is negative, that is flagged. Across-track runs from -1200
  // through 0 at beam 60 to 1200 at beam 120.
  for (int i = 0; i < 121; i++)
    body.i16(static_cast<int16_t>(i % 7 == 3 ? -(4000 + i) : 4000 + i)).i16(static_cast<int16_t>(-1200 + 20 * i));
  Image block = body.data();
  // The block is cut or padded to `data_size` whatever `beams` says, so the two can disagree: 121
  // beams in 244 bytes leave room for (244 - 4) / 4 = 60.
  block.resize(data_size, 0);
  return header(h).raw(bath_sensor(sensor_size)).raw(block).data();
}

Image profile(int16_t number, const char *sensor = "S2") {
  Head h;
  h.label = "SP";
  h.sensor = sensor;
  h.data_size = 144;
  Bytes b(QZ_BIG_ENDIAN);
  b.i32(1500123).i16(number).i16(0);
  // The block has 30 point slots whatever `number` says, with unused ones left zero. That keeps
  // the size at 8 + 120 + 16 = 144 and the eight closing words at a fixed place.
  for (int i = 0; i < 30; i++)
    b.i16(static_cast<int16_t>(i < number ? 10 * i : 0)).i16(static_cast<int16_t>(i < number ? 1500 + i : 0));
  for (int i = 0; i < 8; i++) b.i16(static_cast<int16_t>(i + 1));
  return header(h).raw(b.data()).data();
}

Image comment(const std::string &text, int16_t data_size) {
  Head h;
  h.label = "TR";
  h.sensor = "\0\0";
  h.data_size = data_size;
  Image block(text.begin(), text.end());
  // The text is cut or zero-filled to `data_size`. With a size equal to the text length, no NUL
  // reaches the file.
  block.resize(data_size, 0);
  return header(h).raw(block).data();
}

Image side_sensor(int16_t pixels, int size = 32) {
  Bytes b(QZ_BIG_ENDIAN);
  // 4 bytes, eight words and twelve characters make exactly 32, with the pixel count at byte 18.
  b.i32(4242).i16(11).i16(3).i16(1).i16(4095).i16(50).i16(7).i16(9).i16(pixels).raw("twelve spare", 12);
  Image r = b.data();
  r.resize(size, 0);
  return r;
}

Image sidescan33(const Image &block, int16_t pixels, int16_t data_size) {
  Head h;
  h.sensor = "SS";
  h.label = "SC";
  h.sensor_size = 32;
  // The header takes `data_size` as given and the block is not resized to it, so the caller has to
  // pass the true length to keep the following record in step.
  h.data_size = data_size;
  return header(h).raw(side_sensor(pixels)).raw(block).data();
}

// One type byte, one byte per pixel and a 3-byte trailer if asked for: 1000 pixels give 1004
// bytes. The values repeat after 251, so a shift by 256 bytes would show.
Image g_block(int pixels, bool trailer) {
  Image b{'G'};
  for (int i = 0; i < pixels; i++) b.push_back(static_cast<unsigned char>(i % 251));
  if (trailer) b.insert(b.end(), {'G', 'G', 'G'});
  return b;
}

Image r_block(int pixels) {
  Bytes b(QZ_BIG_ENDIAN);
  b.raw("RRRR", 4);
  // The first two pixels are the extremes 0 and 4095; later ones are 100 + i, so pixel 1999 is
  // 2099. With the four letters, 2000 pixels take 4004 bytes.
  for (int i = 0; i < pixels; i++) b.u16(static_cast<uint16_t>(i == 0 ? 0 : i == 1 ? 4095 : 100 + i));
  return b.data();
}

Image join(std::initializer_list<Image> parts) {
  Image all;
  for (const Image &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Read2000 {
  int status = 0, kind = 0, error = 0;
  std::shared_ptr<qzsys_sb2000> s;
};

std::vector<Read2000> read2000(int format, const std::string &path, int verbose = 0) {
  std::vector<Read2000> out;
  int error = 0;
  void *h = qz::sbtest::open_read(format, path, &error);
  // A file that fails to open gives an empty vector, so callers assert the size before they index
  // it.
  if (h == nullptr) return out;
  auto *store = static_cast<qzsys_sb2000 *>(static_cast<qz_io_descriptor *>(h)->own_store);
  for (int i = 0; i < 100; i++) {
    Read2000 r;
    r.status = qz_read_ping(verbose, h, store, &r.kind, &r.error);
    r.s = std::make_shared<qzsys_sb2000>(*store);
    out.push_back(r);
    if (r.status != QZ_SUCCESS && r.error > 0) break;
  }
  qz_close(0, &h, &error);
  return out;
}

std::string put(const qz::test::TempDir &dir, const Image &bytes, const char *name = "in") {
  const std::string p = dir.path(name);
  qz::test::write_file(p, bytes);
  return p;
}

TEST(Sb2000Bathymetry, BeamsProfilesCommentsAndSensor) {
  qz::test::TempDir dir;
  Head s1;
  s1.sensor = "S1";
  s1.data_size = 8;
  const Image file =
      join({survey32(121, 488), survey32(121, 244, 18), header(s1).zeros(8).data(),
            sidescan33(g_block(1000, true), 1000, 1004), profile(45), profile(0), comment(std::string(300, 'c'), 300)});
  const auto r = read2000(QZF_SB2000SB, put(dir, file));
  ASSERT_EQ(r.size(), 8u);
  std::vector<int> errors;
  for (const auto &x : r) errors.push_back(x.error);
  // One entry per record and one for the end of the file. The -9 entries stand for the "S1" record
  // and the sidescan record: they are refused without ending the loop, and the good profile after
  // them shows that exactly their bytes were skipped.
  EXPECT_EQ(errors, (std::vector<int>{0, 0, -9, -9, 0, 0, 0, 4}));

  EXPECT_EQ(r[0].s->beams_bath, 121);
  EXPECT_EQ(r[0].s->bath[120], 4120);
  EXPECT_EQ(r[0].s->bath[3], -4003);
  EXPECT_EQ(r[0].s->across_track[120], 1200);
  EXPECT_EQ(r[0].s->lon, -45678901);
  EXPECT_EQ(r[0].s->sec, 1234);
  EXPECT_EQ(std::string(r[0].s->mode, 2), "MD");
  EXPECT_EQ(r[1].s->beams_bath, 60);
  EXPECT_EQ(r[1].s->spare2, 18);
  EXPECT_EQ(r[1].s->pitch, 10);
  EXPECT_EQ(std::string(r[1].s->mode, 2), "MD");  // kept from the record before
  EXPECT_EQ(r[2].kind, 0);

  EXPECT_EQ(r[4].kind, QZ_DATA_VELOCITY_PROFILE);
  // The announced count of 45 is kept although the record holds 30 points, so code that walks the
  // profile must bound itself by the arrays, not by svp_number.
  EXPECT_EQ(r[4].s->svp_number, 45);
  EXPECT_EQ(r[4].s->svp_depth[29], 290);
  EXPECT_EQ(r[4].s->svp_vel[29], 1529);
  EXPECT_EQ(r[4].s->svp_mean, 1500123);
  EXPECT_EQ(r[5].s->svp_number, 0);
  EXPECT_EQ(r[5].s->svp_depth[29], 290);  // no point read
  // The eight closing words are found at their fixed place even when the profile announces no
  // points.
  EXPECT_EQ(r[5].s->vru2_vert, 8);

  EXPECT_EQ(r[6].kind, QZ_DATA_COMMENT);
  EXPECT_EQ(std::string(r[6].s->comment), std::string(249, 'c'));

  // Written back: the comment carries its 249 characters and a NUL at 249.
  const std::string out = dir.path("out");
  qz::sbtest::WriteResult w;
  {
    int beams = 0, amps = 0, pixels = 0, error = 0;
    void *h = nullptr;
    ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_SB2000SB, &h, &beams, &amps, &pixels, &error), QZ_SUCCESS);
    EXPECT_EQ(qz_write_ping(0, h, r[6].s.get(), &error), QZ_SUCCESS);
    qz_close(0, &h, &error);
  }
  const Image bytes = qz::test::read_file(out);
  // The size stays at the 300 bytes of the record as read; the 300 - 249 = 51 bytes after the
  // shortened text are zero.
  ASSERT_EQ(bytes.size(), 36u + 300u);
  EXPECT_EQ(Image(bytes.begin() + 36, bytes.begin() + 36 + 249), Image(249, 'c'));
  EXPECT_EQ(Image(bytes.begin() + 36 + 249, bytes.end()), Image(51, 0));
}

TEST(Sb2000Bathymetry, StoresWrittenThroughTheStoreReadBack) {
  qzsys_sb2000 c{};
  const char *text = "inserted comment";
  int error = 0;
  auto d = std::make_unique<qz_io_descriptor>();
  const int time_i[7] = {};
  qzsys_sb2000_insert(0, d.get(), &c, QZ_DATA_COMMENT, time_i, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, text, &error);
  qzsys_sb2000 p{};
  p.kind = QZ_DATA_VELOCITY_PROFILE;
  std::memcpy(p.data_type, "SP", 2);
  p.sensor_size = 24;  // a profile has no sensor block to write
  p.data_size = 144;
  p.svp_number = 2;
  p.svp_depth[1] = 55;
  // The copy is taken before any write and goes out after the profile, so the test also shows that
  // a comment is still framed correctly once a profile has passed through the same descriptor.
  qzsys_sb2000 after = c;
  qz::test::TempDir dir;
  const std::string out = dir.path("w");
  {
    int beams = 0, amps = 0, pixels = 0;
    void *h = nullptr;
    ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_SB2000SB, &h, &beams, &amps, &pixels, &error), QZ_SUCCESS);
    for (qzsys_sb2000 *s : {&c, &p, &after}) EXPECT_EQ(qz_write_ping(0, h, s, &error), QZ_SUCCESS);
    qz_close(0, &h, &error);
  }
  const auto r = read2000(QZF_SB2000SB, out);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(r[0].s->comment, text);
  EXPECT_EQ(r[1].kind, QZ_DATA_VELOCITY_PROFILE);
  EXPECT_EQ(r[1].s->svp_depth[1], 55);
  EXPECT_EQ(r[2].kind, QZ_DATA_COMMENT);
  EXPECT_EQ(r[3].error, QZ_ERROR_READ_EOF);
}

TEST(Sb2000Sidescan, PixelLayouts) {
  qz::test::TempDir dir;
  Image short_r = r_block(500);  // 1004 bytes for 1000 pixels: too short for two bytes each
  short_r.resize(1004, 0);
  // This header announces no sensor block and 1000 data bytes, while 32 sensor bytes, a type byte
  // and 1000 pixels follow. The reader is expected to recognise this and report the sizes 32 and
  // 1004; the next record reading without error shows that it consumed the true length.
  const Image old_g = join({header(Head{1999, 100, 600, 1234, 1, 2, 3, 4, 5, 6, 7, 0, 1000, "SS", "SC"}).data(),
                            side_sensor(1000), g_block(1000, false)});
  const Image file =
      join({old_g, sidescan33(r_block(2000), 2000, 4004), sidescan33(short_r, 1000, 1004), survey32(121, 488)});
  const auto r = read2000(QZF_SB2000SS, put(dir, file));
  ASSERT_EQ(r.size(), 5u);
  std::vector<int> errors;
  for (const auto &x : r) errors.push_back(x.error);
  EXPECT_EQ(errors, (std::vector<int>{0, 0, 0, -9, 4}));

  const qzsys_sb2000 &g = *r[0].s;
  EXPECT_EQ(g.sidescan_type, 'G');
  EXPECT_EQ(g.pixels_ss, 1000);
  EXPECT_EQ(g.sensor_size, 32);
  EXPECT_EQ(g.data_size, 1004);
  EXPECT_EQ(reinterpret_cast<const unsigned char *>(g.ss)[999], 999 % 251);
  EXPECT_EQ(std::string(g.spare_ss, 12), "twelve spare");
  EXPECT_EQ(g.ping_number, 4242);
  EXPECT_EQ(g.beams_bath, 0);  // the store starts cleared: no beams, attitude or sound speed
  EXPECT_EQ(g.roll, 0);
  EXPECT_EQ(g.surface_vel, 0);

  const qzsys_sb2000 &rr = *r[1].s;
  EXPECT_EQ(rr.sidescan_type, 'R');
  EXPECT_EQ(rr.pixels_ss, 2000);
  EXPECT_EQ(rr.ss[1], 4095);
  EXPECT_EQ(rr.ss[1999], 2099);

  const qzsys_sb2000 &sg = *r[2].s;
  EXPECT_EQ(sg.sidescan_type, 'G');
  const auto *b = reinterpret_cast<const unsigned char *>(sg.ss);
  // 1000 two-byte pixels would need 2004 bytes, so the 1004-byte block is taken as one byte per
  // pixel despite its letters. The first byte counts as the type, and the other three R's (82)
  // become pixels 0 to 2.
  EXPECT_EQ(b[0], 82);
  EXPECT_EQ(b[1], 82);
  EXPECT_EQ(b[2], 82);

  // The old G record comes back with its sensor block and the GGG trailer.
  const std::string out = dir.path("out");
  {
    int beams = 0, amps = 0, pixels = 0, error = 0;
    void *h = nullptr;
    ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_SB2000SS, &h, &beams, &amps, &pixels, &error), QZ_SUCCESS);
    EXPECT_EQ(qz_write_ping(0, h, r[0].s.get(), &error), QZ_SUCCESS);
    qz_close(0, &h, &error);
  }
  const Image bytes = qz::test::read_file(out);
  ASSERT_EQ(bytes.size(), 36u + 32u + 1004u);
  EXPECT_EQ(qz::get_be<int16_t>(&bytes[26]), 32);
  EXPECT_EQ(qz::get_be<int16_t>(&bytes[28]), 1004);
  EXPECT_EQ(Image(bytes.begin() + 36, bytes.begin() + 68), side_sensor(1000));
  EXPECT_EQ(Image(bytes.begin() + 68, bytes.end()), g_block(1000, true));
}

TEST(Sb2000Files, ReadAndWrittenAgainGivesTheSameBytes) {
  struct Case {
    int format;
    Image file;
  };
  // The sizes here fit their contents exactly: 4 + 4 * 100 = 404 for 100 beams, and 7 for six
  // characters and a NUL. A cut or oversized record need not come back byte for byte.
  const Case cases[] = {
      {QZF_SB2000SB, join({survey32(121, 488), profile(12), comment("a note", 7), survey32(100, 404, 24)})},
      {QZF_SB2000SS, join({sidescan33(g_block(1000, true), 1000, 1004), profile(3, "SS"), comment("side", 5),
                           sidescan33(r_block(2000), 2000, 4004)})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    qz::test::TempDir dir;
    const std::string in = put(dir, c.file), out = dir.path("out");
    const auto r = qz::test::copy_file(c.format, in, out);
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.records_written, 4);
    EXPECT_EQ(qz::test::read_file(out), c.file);
  }
}

TEST(Sb2000Files, GarbageIsReportedOnlyAtVerbosityTwo) {
  qz::test::TempDir dir;
  const std::string path = put(dir, join({Image{'j', 'u', 'n', 'k', '!'}, comment("after junk", 11)}));
  for (int verbose : {1, 2}) {
    SCOPED_TRACE(verbose);
    testing::internal::CaptureStderr();
    const auto r = read2000(QZF_SB2000SB, path, verbose);
    // The capture is ended before the first assertion, so a failing one cannot leave stderr
    // redirected for later tests.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_GE(r.size(), 1u);
    EXPECT_EQ(r[0].kind, QZ_DATA_COMMENT);
    EXPECT_EQ(err.find("DATA SKIPPED: 5 bytes") != std::string::npos, verbose == 2);
  }
}

}  // namespace

namespace {

TEST(Sb2000Files, SizesAndCountsBeyondTheBlocks) {
  qz::test::TempDir dir;
  Head negative;
  negative.data_size = -2;  // 65534 read as unsigned: no header
  Head big;
  big.sensor_size = 40;
  const Image g_short{'G', 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // The first two headers break the limits of the search, one with a negative size and one with a
  // sensor block of 40, so they are slid past as garbage and leave no entry of their own. The
  // first result is therefore the comment.
  const Image file =
      join({header(negative).data(), header(big).data(), comment("framed", 7), sidescan33(g_short, 3000, 10)});
  const auto r = read2000(QZF_SB2000SS, put(dir, file));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(r[0].s->comment, "framed");
  ASSERT_EQ(r[1].status, QZ_SUCCESS);
  const qzsys_sb2000 &s = *r[1].s;
  EXPECT_EQ(s.pixels_ss, 3000);
  auto d = std::make_unique<qz_io_descriptor>();
  int kind = 0, nbath = -1, namp = 0, nss = 0, error = 0;
  qzsys_sb2000_dimensions(0, d.get(), r[1].s.get(), &kind, &nbath, &namp, &nss, &error);
  EXPECT_EQ(nbath, 0);
  // The store keeps the announced 3000 pixels, but the dimensions are capped at the 2000 it can
  // hold. Buffers should be sized from this call, not from pixels_ss.
  EXPECT_EQ(nss, 2000);
  const auto *b = reinterpret_cast<const unsigned char *>(s.ss);
  EXPECT_EQ(b[0], 5);
  // The 10-byte block is a type byte and nine pixels, so pixel 8 is the last with data.
  EXPECT_EQ(b[8], 13);
  EXPECT_EQ(b[9], 0);  // past the block: no data
  EXPECT_EQ(b[1999], 0);
  EXPECT_EQ(r[2].error, QZ_ERROR_READ_EOF);

  // 1000 beams announced and held by the block: the store keeps 121.
  const auto many = read2000(QZF_SB2000SB, put(dir, survey32(1000, 4004), "many"));
  ASSERT_EQ(many[0].status, QZ_SUCCESS);
  EXPECT_EQ(many[0].s->beams_bath, 121);
  EXPECT_EQ(many[0].s->bath[120], 4120);
}

TEST(Sb2000Files, CutPastTwoAndFourGigabytesGivesTheTrueOffset) {
  // A record cut short by the end of a file past 2 and 4 GB: the warning
  // gives the record's offset, not the reader's count, which has wrapped.
  const Image first = comment("framed", 7);
  // The data sizes match their contents, 4 + 4 * 20 = 84 and 1 + 100 + 3 = 104, so the cut made
  // below is the only thing wrong with either record.
  const struct {
    int format;
    Image record;
  } cases[] = {{QZF_SB2000SB, survey32(20, 84)}, {QZF_SB2000SS, sidescan33(g_block(100, true), 100, 104)}};
  qz::test::TempDir dir;
  for (const auto &c : cases)
    for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
      // The two offsets wrap differently in 32 bits: just past 2 GB the count turns negative,
      // while just past 4 GB it becomes a small positive number that looks plausible.
      SCOPED_TRACE(testing::Message() << c.format << " at " << at);
      // The whole comment in front moves the cut record to `at` + 43 (36 header bytes and 7 of
      // text). Dropping the last 10 bytes leaves its header whole, so the record is found before
      // the data runs out.
      const Image bytes = join({first, Image(c.record.begin(), c.record.end() - 10)});
      int error = 0;
      const std::string err = qz::test::read_past_hole(dir.path("cut"), bytes, at, c.format, &error);
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      const std::string where = "cut short inside a record at byte " + std::to_string(at + first.size());
      // The newline is part of the search so that a longer number starting with the same digits
      // does not match.
      EXPECT_NE(err.find(where + "\n"), std::string::npos) << err;
    }
}

}  // namespace

}  // namespace test_sb2000
