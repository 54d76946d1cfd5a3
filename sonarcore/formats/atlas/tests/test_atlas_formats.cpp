// Formats 182 and 183 through the library: raw telegram files with their
// navigation files written byte by byte, damaged and unintelligible pings,
// and the processing format written, read and written again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "atlas_fixture.hpp"
#include "sonarcore/formats/atlas/qzsys_atlas.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_atlas_formats {

namespace {

using qz::test::Bytes;
using qz::test::atlas::Ping;

constexpr double kPi = 3.14159265358979323846;

void append(Bytes &to, const Bytes &from) {
  to.raw(from.data());
}

// A descriptor open on a file, and its store.
struct Open {
  // Stays null if nothing was opened, which the destructor checks before it closes.
  void *d = nullptr;
  int error = 0;
  // The bounds and the years 1970 to 2100 are wide enough that no test ping falls outside them. A
  // failure is kept in error and not reported here, so a test has to look at d or at the first
  // read.
  Open(const std::string &path, int format, bool write = false) {
    const double bounds[4] = {-360, 360, -90, 90};
    const int bt[7] = {1970, 1, 1, 0, 0, 0, 0}, et[7] = {2100, 1, 1, 0, 0, 0, 0};
    double t0 = 0, t1 = 0;
    int nb = 0, na = 0, ns = 0;
    if (write)
      qz_write_init(0, path.c_str(), format, &d, &nb, &na, &ns, &error);
    else
      qz_read_init(0, path.c_str(), format, 1, 0, bounds, bt, et, 0.0, 0.0, &d, &t0, &t1, &nb, &na, &ns, &error);
  }
  // Closing is tied to scope: tests put a writer in its own block so that the file is complete
  // before they read it back.
  ~Open() {
    int e = 0;
    if (d != nullptr) qz_close(0, &d, &e);
  }
  qz_io_descriptor &desc() { return *static_cast<qz_io_descriptor *>(d); }
  // The store belongs to the descriptor. Each read fills the same one, so a test that needs a ping
  // after the next read must copy it.
  qzsys_atlas &store() { return *static_cast<qzsys_atlas *>(desc().own_store); }
  // Reads into the descriptor's own store and drops the returned kind; tests look at store().kind
  // instead.
  int read(int *err) {
    int kind = 0;
    return qz_read_ping(0, d, &store(), &kind, err);
  }
};

// Every beam gets a different time, so a shifted beam shows up in its depth. The null beam is
// number 19 of 59 or 46 of 140. n must be at least 1, as t[n / 3] is written without a check.
std::vector<float> traveltimes(int n) {
  std::vector<float> t(n);
  for (int i = 0; i < n; i++) t[i] = 2.0f + 0.001f * i;
  t[n / 3] = 0.0f;  // no echo: a null beam
  return t;
}

// Checks geometry, beam order, sidescan and navigation against values worked out here from the
// fixture's inputs. The two pings differ in beam count, mode and number of telegrams, so anything
// left in the store from the first would show in the second.
TEST(AtlasRaw, PingsWithTheirNavigationReadToTheEnd) {
  qz::test::TempDir dir;
  Ping a;  // 59 beams in one telegram, mode 0
  a.traveltimes = traveltimes(59);
  Ping b;  // 140 beams in two telegrams, mode 1
  b.number = 8;
  b.time = a.time + 15.0;
  b.opmode[3] = 1;
  b.traveltimes = traveltimes(140);
  b.per_telegram = {100, 40};
  // Two blocks are 2048 bytes, exactly the 1000 + 1048 samples set below.
  b.ss_telegrams = 2;
  b.bb = 1000;
  b.sb = 1048;
  Bytes fsw(QZ_BIG_ENDIAN);
  append(fsw, qz::test::atlas::ping_bytes(a));
  append(fsw, qz::test::atlas::ping_bytes(b));
  // Fixes every 10 s along a straight line.
  Bytes nav(QZ_BIG_ENDIAN);
  auto lat = [](int k) { return 0.6 + 2e-6 * k; };
  auto lon = [](int k) { return -2.1 + 1e-6 * k; };
  // The six fixes run from 20 s before the first ping to 30 s after it, so both pings, 15 s apart,
  // lie between fixes and none is extrapolated.
  const double t0 = a.time - 20.0;
  for (int k = 0; k < 6; k++) append(nav, qz::test::atlas::system_bytes(t0 + 10.0 * k, lat(k), lon(k)));
  ASSERT_TRUE(qz::test::write_file(dir.path("line.fsw"), fsw.data()));
  ASSERT_TRUE(qz::test::write_file(dir.path("line.nav"), nav.data()));

  Open in(dir.path("line.fsw"), QZF_HSDS2RAW);
  ASSERT_NE(in.d, nullptr);
  int pings = 0, error = 0;
  for (const Ping *p : {&a, &b}) {
    SCOPED_TRACE(pings);
    ASSERT_EQ(in.read(&error), QZ_SUCCESS);
    pings++;
    const qzsys_atlas &s = in.store();
    EXPECT_EQ(s.kind, QZ_DATA_DATA);
    const int n = static_cast<int>(p->traveltimes.size());
    ASSERT_EQ(s.tt_beam_cnt, n);
    // Half the swath in radians: opmode[3] 0 with 59 beams and 1 with 140 beams select different
    // angle tables.
    const double span = p->opmode[3] == 0 ? 0.779988 : 1.040042;
    for (int i = 0; i < n; i++) {
      // Equal steps from -span to +span. With 59 beams, beam 29 points straight down; with 140 no
      // beam does.
      const double angle = -span + i * 2.0 * span / (n - 1);
      // Halved because the travel time is two-way: 2.0 s at 1490 m/s gives a range of 1490 m.
      const double r = p->traveltimes[i] * p->cmean / 2.0;
      if (p->traveltimes[i] > 0) {
        // Heave and draught are added to the depth alone. Beam 0 of the first ping comes to about
        // 1066 m: 1490 m times cos(0.779988), plus 0.4 and 6.5.
        EXPECT_NEAR(s.proc_bath[i], std::cos(angle) * r + p->heave + p->draught, 1e-9) << i;
        EXPECT_NEAR(s.proc_bathacrosstrack[i], std::sin(angle) * r, 1e-9) << i;
        EXPECT_EQ(s.proc_beamflag[i], 0) << i;
      } else {
        // A zero travel time must give depth 0 and not heave plus draught, and the flag 1 marks
        // the beam as null.
        EXPECT_EQ(s.proc_bath[i], 0.0) << i;
        EXPECT_EQ(s.proc_beamflag[i], 1) << i;
      }
      EXPECT_EQ(s.tt_amplitude[i], p->amplitude(i)) << i;
    }
    // The second telegram's beams follow the first's.
    EXPECT_EQ(s.tt_status[n - 1], (n - 1) % 3);
    // Whole blocks are compared, so for the first ping this includes the 72 bytes past its 3000
    // samples.
    for (int k = 0; k < p->ss_telegrams * 1024; k++) ASSERT_EQ(s.ss_pixels[k], p->sample(k)) << k;
    // Position: the straight line between the fixes around the ping.
    const double f = (p->time - t0) / 10.0;
    // The first ping falls exactly on fix 2 (f = 2, w = 0), the second halfway between fixes 3 and
    // 4 (f = 3.5, w = 0.5).
    const int k = static_cast<int>(f);
    const double w = f - k;
    EXPECT_NEAR(s.proc_navlat, (lat(k) + w * (lat(k + 1) - lat(k))) * 180.0 / kPi, 1e-9);
    EXPECT_NEAR(s.proc_navlon, (lon(k) + w * (lon(k + 1) - lon(k))) * 180.0 / kPi, 1e-9);
    double mtodeglon = 0, mtodeglat = 0;
    qz_coor_scale(0, s.proc_navlat, &mtodeglon, &mtodeglat);
    // Dividing degrees by degrees per metre gives metres. The fixes are 10 s apart, so the
    // hypotenuse over 10 is the speed, about 1.4 m/s here, accepted within one percent.
    const double dx = (lon(1) - lon(0)) * 180.0 / kPi / mtodeglon, dy = (lat(1) - lat(0)) * 180.0 / kPi / mtodeglat;
    EXPECT_NEAR(s.proc_speed, std::hypot(dx, dy) / 10.0, 0.01 * std::hypot(dx, dy) / 10.0);
  }
  EXPECT_EQ(in.read(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// Puts bytes in front of a good ping and checks what the reader prints while it looks for the
// START telegram. The sign matters: three surplus bytes are reported as -3 missing.
TEST(AtlasRaw, ResynchronisationMessages) {
  struct Case {
    const char *name;
    Bytes before;
    const char *message;
    bool ping_reads;
  };
  Bytes stray(QZ_BIG_ENDIAN);
  stray.u8(0xAA).u8(0xBB).u8(0xCC);
  Bytes windows(QZ_BIG_ENDIAN);
  // The 72-byte header alone, without the body that a real telegram of this id would have.
  qz::test::atlas::header(windows, qz::test::atlas::kTrackingWindows);
  const Case cases[] = {
      {"three stray bytes", stray, "Resync on START telegram: -3 missing bytes\n", true},
      {"a telegram header of another kind", windows, "Resync on START telegram: 0 missing bytes\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    Ping p;
    p.traveltimes = traveltimes(59);
    Bytes fsw = c.before;
    append(fsw, qz::test::atlas::ping_bytes(p));
    ASSERT_TRUE(qz::test::write_file(dir.path("r.fsw"), fsw.data()));
    Open in(dir.path("r.fsw"), QZF_HSDS2RAW);
    int error = 0;
    // Capture starts after the file is open, so err holds just what the read prints.
    testing::internal::CaptureStderr();
    const int status = in.read(&error);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind from position 0 tests for a prefix, so later messages are allowed to follow the
    // expected one.
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    // Where ping_reads is false, the message is the whole test and the result of the read is left
    // open.
    if (c.ping_reads) {
      EXPECT_EQ(status, QZ_SUCCESS);
      EXPECT_EQ(in.store().start_ping_no, p.number);
      // Beam 0 shows that the bytes after the stray ones were read in step, since a shift would
      // spoil its travel time, sound speed or draught.
      EXPECT_NEAR(in.store().proc_bath[0], std::cos(0.779988) * 2.0 * p.cmean / 2 + p.heave + p.draught, 1e-9);
    }
  }
}

// Each case makes one change to a fresh default ping, so the outcome can be put down to that
// change. Failing cases expect the error for this one ping; the last two expect success, as an
// unusual ping is still a ping.
TEST(AtlasRaw, PingsThatCannotBeHeldAreUnintelligible) {
  struct Case {
    const char *name;
    void (*change)(Ping &);
    int status, error, kind;
  };
  const Case cases[] = {
      {"travel time 20.5 s", [](Ping &p) { p.traveltimes[4] = 20.5f; }, QZ_FAILURE, QZ_ERROR_UNINTELLIGIBLE, 0},
      {"opmode byte 0 not 1", [](Ping &p) { p.opmode[0] = 0; }, QZ_FAILURE, QZ_ERROR_UNINTELLIGIBLE, 0},
      {"1441 beams",
       [](Ping &p) {
         p.traveltimes = std::vector<float>(1441, 1.0f);
         // No telegram exceeds its 200 slots; it is the sum, 7 * 200 + 41 = 1441, that passes the
         // limit of 1440.
         p.per_telegram = {200, 200, 200, 200, 200, 200, 200, 41};
       },
       QZ_FAILURE, QZ_ERROR_UNINTELLIGIBLE, 0},
      {"201 beams in one telegram",
       [](Ping &p) {
         p.traveltimes = std::vector<float>(201, 1.0f);
         // The opposite case: 201 fits the store but not the 200 slots of one telegram.
         p.per_telegram = {201};
       },
       QZ_FAILURE, QZ_ERROR_UNINTELLIGIBLE, 0},
      {"sidescan 3000 + 2000",
       [](Ping &p) {
         // Each side fits by itself, but 5000 together is more than the 4096 pixels of the store.
         p.bb = 3000;
         p.sb = 2000;
         p.ss_telegrams = 4;
       },
       QZ_FAILURE, QZ_ERROR_UNINTELLIGIBLE, 0},
      {"sidescan block 0", [](Ping &p) { p.first_ss_act = 0; }, QZ_FAILURE, QZ_ERROR_UNINTELLIGIBLE, 0},
      {"calibration ping", [](Ping &p) { p.opmode[12] = 1; }, QZ_SUCCESS, QZ_ERROR_NONE, QZ_DATA_CALIBRATE},
      {"62 beams: no table", [](Ping &p) { p.traveltimes = std::vector<float>(62, 1.0f), p.per_telegram = {62}; },
       QZ_SUCCESS, QZ_ERROR_NONE, QZ_DATA_DATA},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    Ping p;
    c.change(p);
    ASSERT_TRUE(qz::test::write_file(dir.path("u.fsw"), qz::test::atlas::ping_bytes(p).data()));
    Open in(dir.path("u.fsw"), QZF_HSDS2RAW);
    int error = 0;
    EXPECT_EQ(in.read(&error), c.status);
    EXPECT_EQ(error, c.error);
    const qzsys_atlas &s = in.store();
    // Checked after failures too: a refused ping must not leave a beam count in the store that
    // would lead a later loop past the arrays.
    EXPECT_LE(s.tt_beam_cnt, QZSYS_ATLAS_MAXBEAMS);
    // A kind of 0 in the table means that the kind is not checked.
    if (c.kind != 0) {
      EXPECT_EQ(s.kind, c.kind);
    }
    if (std::string(c.name) == "62 beams: no table") {
      EXPECT_EQ(s.tt_beam_cnt, 62);
      EXPECT_EQ(s.proc_beamflag[0], 1);  // no geometry: null beams, travel times kept
      EXPECT_EQ(s.tt_traveltime[61], 1.0f);
    }
  }
}

// SIDESCAN blocks go where their telegram numbers put them; a number past
// the fourth block starts again at the first.
TEST(AtlasRaw, SidescanBlocksByTelegramNumber) {
  qz::test::TempDir dir;
  Ping p;
  p.traveltimes = traveltimes(59);
  // The block position is (number - 1) modulo 4: telegrams 2, 3 and 4 go to 1024, 2048 and 3072,
  // and 5 goes to 0.
  p.first_ss_act = 2;  // telegrams 2, 3, 4 and 5
  p.ss_telegrams = 4;
  ASSERT_TRUE(qz::test::write_file(dir.path("s.fsw"), qz::test::atlas::ping_bytes(p).data()));
  Open in(dir.path("s.fsw"), QZF_HSDS2RAW);
  int error = 0;
  ASSERT_EQ(in.read(&error), QZ_SUCCESS);
  const qzsys_atlas &s = in.store();
  // The fixture numbers its samples in the order written, so telegram 2 holds samples from 0,
  // telegram 4 from 2048 and telegram 5 from 3072.
  for (int k = 0; k < 1024; k++) {
    ASSERT_EQ(s.ss_pixels[1024 + k], p.sample(k)) << k;         // telegram 2
    ASSERT_EQ(s.ss_pixels[3072 + k], p.sample(2048 + k)) << k;  // telegram 4
    ASSERT_EQ(s.ss_pixels[k], p.sample(3072 + k)) << k;         // telegram 5
  }
}

// Navigation files with both suffixes are written for both names, so a ping without position is
// due to the case of the data file's suffix and not to a missing file.
TEST(AtlasRaw, ParallelFilesOnlyForTheLowerCaseSuffix) {
  struct Case {
    const char *name;
    bool navigated;
  };
  for (const Case &c : {Case{"n.fsw", true}, Case{"n.FSW", false}}) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    Ping p;
    p.traveltimes = traveltimes(59);
    const std::string path = dir.path(c.name);
    ASSERT_TRUE(qz::test::write_file(path, qz::test::atlas::ping_bytes(p).data()));
    Bytes nav(QZ_BIG_ENDIAN);
    // Both fixes have the same position, so the interpolated latitude is 0.5 rad, about 28.65
    // degrees, whatever the weight.
    append(nav, qz::test::atlas::system_bytes(p.time - 5, 0.5, 0.25));
    append(nav, qz::test::atlas::system_bytes(p.time + 5, 0.5, 0.25));
    ASSERT_TRUE(qz::test::write_file(path.substr(0, path.size() - 4) + ".nav", nav.data()));
    ASSERT_TRUE(qz::test::write_file(path.substr(0, path.size() - 4) + ".NAV", nav.data()));
    Open in(path, QZF_HSDS2RAW);
    // The parallel file's name is settled on opening, before any ping is read.
    EXPECT_EQ(in.desc().file2[0] != '\0', c.navigated);
    int error = 0;
    ASSERT_EQ(in.read(&error), QZ_SUCCESS);
    EXPECT_NEAR(in.store().proc_navlat, c.navigated ? 0.5 * 180 / kPi : 0.0, 1e-9);
  }
}

// The store with the tails past its counts cleared, for field-by-field
// comparison of whole stores.
qzsys_atlas counted(const qzsys_atlas &s) {
  // The counts must be within the store's limits, or the fills below would run from past the end
  // of their arrays.
  qzsys_atlas c;
  // A byte copy takes any padding between the fields along, which the memcmp of whole stores also
  // compares.
  std::memcpy(&c, &s, sizeof(c));
  // Rounds up to a multiple of four: 59 becomes 60 and 140 stays 140. The byte arrays are kept up
  // to that length because the processing record carries their fill bytes too; floats and doubles
  // need none and are cleared from n on.
  const int n = c.tt_beam_cnt, m = (n + 3) & ~3, pixels = (c.ss_max_side_bb_cnt + c.ss_max_side_sb_cnt + 3) & ~3;
  std::fill(c.tt_traveltime + n, c.tt_traveltime + QZSYS_ATLAS_MAXBEAMS, 0.0f);
  for (double *a : {c.proc_bath, c.proc_bathacrosstrack, c.proc_bathalongtrack})
    std::fill(a + n, a + QZSYS_ATLAS_MAXBEAMS, 0.0);
  for (uint8_t *a : {c.tt_amplitude, c.tt_status, c.proc_beamflag}) std::fill(a + m, a + QZSYS_ATLAS_MAXBEAMS, 0);
  std::fill(c.ss_pixels + pixels, c.ss_pixels + QZSYS_ATLAS_MAXPIXELS, 0);
  // Left out of the comparison, as a data record is not expected to bring a comment back.
  std::memset(c.comment, 0, sizeof(c.comment));
  return c;
}

// Goes from raw to processing format and then from processing to processing. The first step is
// checked field by field through the stores, the second byte by byte through the files, so a value
// lost by either the reader or the writer shows.
TEST(AtlasProcessing, RawPingsWrittenAsProcessingRecordsReadBackWhole) {
  qz::test::TempDir dir;
  Ping a;
  a.traveltimes = traveltimes(59);
  Ping b;
  b.time += 15;
  // Makes the second ping a calibration, so that the kind has to survive the round trip as well.
  b.opmode[12] = 1;
  b.traveltimes = traveltimes(140);
  b.per_telegram = {100, 40};
  Bytes fsw(QZ_BIG_ENDIAN);
  append(fsw, qz::test::atlas::ping_bytes(a));
  append(fsw, qz::test::atlas::ping_bytes(b));
  ASSERT_TRUE(qz::test::write_file(dir.path("p.fsw"), fsw.data()));
  std::vector<qzsys_atlas> raw;
  {
    Open in(dir.path("p.fsw"), QZF_HSDS2RAW);
    Open out(dir.path("p.183"), QZF_HSDS2VTL, true);
    int error = 0;
    while (in.read(&error) == QZ_SUCCESS) {
      // Copied before the next read overwrites the store.
      raw.push_back(counted(in.store()));
      ASSERT_EQ(qz_write_ping(0, out.d, &in.store(), &error), QZ_SUCCESS);
    }
    // A comment of 10 characters: its count is 12.
    in.store().kind = QZ_DATA_COMMENT;
    std::snprintf(in.store().comment, 256, "0123456789");
    ASSERT_EQ(qz_write_ping(0, out.d, &in.store(), &error), QZ_SUCCESS);
    // A kind the format has no record for: error 5, nothing written.
    in.store().kind = QZ_DATA_NAV;
    // ftell also counts bytes still in the stream's buffer, so even unflushed output would change
    // the position.
    const long before = std::ftell(out.desc().qzfp);
    EXPECT_EQ(qz_write_ping(0, out.d, &in.store(), &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    EXPECT_EQ(std::ftell(out.desc().qzfp), before);
  }
  ASSERT_EQ(raw.size(), 2u);
  const auto bytes = qz::test::read_file(dir.path("p.183"));
  const std::vector<unsigned char> comm = {'C', 'O', 'M', 'M', 0,   0,   0,   12,  '0', '1',
                                           '2', '3', '4', '5', '6', '7', '8', '9', 0,   0};
  // Must be an ASSERT: with a shorter file, the iterator below would start before the beginning.
  ASSERT_GE(bytes.size(), comm.size());
  // Matching the last 20 bytes also proves that the refused record left nothing behind the
  // comment.
  EXPECT_TRUE(std::equal(comm.begin(), comm.end(), bytes.end() - comm.size()));

  {
    Open in(dir.path("p.183"), QZF_HSDS2VTL);
    Open out(dir.path("q.183"), QZF_HSDS2VTL, true);
    int error = 0;
    for (size_t k = 0; k < raw.size(); k++) {
      SCOPED_TRACE(k);
      ASSERT_EQ(in.read(&error), QZ_SUCCESS);
      const qzsys_atlas back = counted(in.store());
      EXPECT_EQ(std::memcmp(&back, &raw[k], sizeof(back)), 0);
      EXPECT_EQ(in.store().kind, k == 1 ? QZ_DATA_CALIBRATE : QZ_DATA_DATA);
      ASSERT_EQ(qz_write_ping(0, out.d, &in.store(), &error), QZ_SUCCESS);
    }
    ASSERT_EQ(in.read(&error), QZ_SUCCESS);
    EXPECT_STREQ(in.store().comment, "0123456789");
    ASSERT_EQ(qz_write_ping(0, out.d, &in.store(), &error), QZ_SUCCESS);
    EXPECT_EQ(in.read(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
  // Both files are closed by now, so all output is on disk.
  EXPECT_EQ(qz::test::read_file(dir.path("q.183")), bytes);
}

// A FROG record of `beams` beams written by the library.
std::vector<unsigned char> frog(const qz::test::TempDir &dir, int beams) {
  void *p = nullptr;
  int error = 0;
  qzsys_atlas_alloc(0, nullptr, &p, &error);
  auto &s = *static_cast<qzsys_atlas *>(p);
  s.kind = QZ_DATA_DATA;
  s.start_opmode[0] = 1;
  s.tt_beam_cnt = beams;
  // Beam i gets 1 + 0.1 i seconds; tests look at the last beam, 140, to see that the whole array
  // was read in step.
  for (int i = 0; i < beams; i++) s.tt_traveltime[i] = 1.0f + 0.1f * i;
  s.ss_max_side_bb_cnt = 3;
  s.ss_max_side_sb_cnt = 2;
  s.start_ping_no = 99;
  {
    Open out(dir.path("f.183"), QZF_HSDS2VTL, true);
    EXPECT_EQ(qz_write_ping(0, out.d, p, &error), QZ_SUCCESS);
  }
  qzsys_atlas_deall(0, nullptr, &p, &error);
  return qz::test::read_file(dir.path("f.183"));
}

TEST(AtlasProcessing, CountsStraySpaceAndSurplusBytes) {
  qz::test::TempDir dir;
  const auto rec = frog(dir, 141);
  // 141 beams: amplitudes, status and flags carry 144 bytes each.
  const size_t amp_count = 208 + 4 * 141;
  ASSERT_GT(rec.size(), amp_count + 4);
  EXPECT_EQ(qz::get_be<int32_t>(rec.data() + amp_count), 144);
  // After the three counted byte arrays come three doubles per beam (24 bytes), 36 bytes of
  // sidescan fields, the pixel count with 8 bytes, and 1940 bytes of tracking and backscatter
  // data: 6588 in all.
  EXPECT_EQ(rec.size(), 208 + 4 * 141 + (4 + 144) * 3 + 24 * 141 + 36 + (4 + 8) + 1940u);

  struct Case {
    const char *name;
    std::vector<unsigned char> file;
    int pings;
  };
  std::vector<unsigned char> stray = {1, 2, 3, 4};
  stray.insert(stray.end(), rec.begin(), rec.end());
  // An opmode count of 40: 32 bytes kept, 8 consumed, the next record found.
  std::vector<unsigned char> surplus(rec.begin(), rec.begin() + 52);
  surplus.insert(surplus.end(), {9, 9, 9, 9, 9, 9, 9, 9});
  surplus.insert(surplus.end(), rec.begin() + 52, rec.end());
  qz::put_be<int32_t>(surplus.data() + 16, 40);
  // An intact record follows, which is read correctly just if the reader consumed the 8 surplus
  // bytes.
  surplus.insert(surplus.end(), rec.begin(), rec.end());
  const Case cases[] = {{"four stray bytes", stray, 1}, {"surplus opmode bytes", surplus, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qz::test::write_file(dir.path("c.183"), c.file));
    Open in(dir.path("c.183"), QZF_HSDS2VTL);
    int error = 0, pings = 0;
    while (in.read(&error) == QZ_SUCCESS) {
      pings++;
      EXPECT_EQ(in.store().start_ping_no, 99u);
      EXPECT_EQ(in.store().tt_beam_cnt, 141);
      // The same float expression as in frog(), so exact equality holds.
      EXPECT_EQ(in.store().tt_traveltime[140], 1.0f + 0.1f * 140);
    }
    EXPECT_EQ(pings, c.pings);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }

  // A beam count the store cannot hold is found before any array is filled.
  std::vector<unsigned char> big = rec;
  // Byte 132 holds the beam count: the opmode ends at 52, then come eight doubles, a ping number,
  // a time and the table index (64 + 4 + 8 + 4).
  qz::put_be<int32_t>(big.data() + 132, 5000);
  ASSERT_TRUE(qz::test::write_file(dir.path("b.183"), big));
  Open in(dir.path("b.183"), QZF_HSDS2VTL);
  int error = 0;
  EXPECT_EQ(in.read(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
}

// A complete record comes before each cut one, so the test shows that the good ping is still
// delivered and that the remainder is an end of file, not a damaged ping.
TEST(AtlasProcessing, ARecordCutShortEndsTheFile) {
  qz::test::TempDir dir;
  const auto rec = frog(dir, 141);
  const size_t beams = 208 + 4 * 141, tail = rec.size() - 1940;
  // Cuts in each part the reader takes in at once: the fixed fields, the
  // beam arrays, the sidescan pixels and the tracking and backscatter sets.
  for (const size_t cut : {size_t{4}, size_t{100}, beams + 10, tail - 3, tail + 500, rec.size() - 1}) {
    SCOPED_TRACE(cut);
    std::vector<unsigned char> file = rec;
    file.insert(file.end(), rec.begin(), rec.begin() + static_cast<long>(cut));
    ASSERT_TRUE(qz::test::write_file(dir.path("t.183"), file));
    Open in(dir.path("t.183"), QZF_HSDS2VTL);
    int error = 0;
    ASSERT_EQ(in.read(&error), QZ_SUCCESS);
    EXPECT_EQ(in.store().tt_traveltime[140], 1.0f + 0.1f * 140);
    EXPECT_EQ(in.read(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    // The bytes of the incomplete record count as read, so the total must reach the file's full
    // size.
    EXPECT_EQ(in.desc().file_bytes_read, static_cast<int>(file.size()));
  }
}

// The limits are checked before output starts: a refused ping leaves the file empty instead of
// half a record. The pixel cases show that the sum alone is not enough, since -1 + 5 = 4 would
// pass.
TEST(AtlasProcessing, WriterRefusesCountsTheStoreCannotHold) {
  qz::test::TempDir dir;
  struct Case {
    const char *name;
    int beams, bb, sb;
  };
  for (const Case &c : {Case{"3000 + 2000 pixels", 10, 3000, 2000}, Case{"1441 beams", 1441, 0, 0},
                        Case{"negative pixels", 10, -1, 5}}) {
    SCOPED_TRACE(c.name);
    void *p = nullptr;
    int error = 0;
    qzsys_atlas_alloc(0, nullptr, &p, &error);
    auto &s = *static_cast<qzsys_atlas *>(p);
    s.kind = QZ_DATA_DATA;
    // Only the count is set and no array is touched, so 1441 does no harm to the store itself.
    s.tt_beam_cnt = c.beams;
    s.ss_max_side_bb_cnt = c.bb;
    s.ss_max_side_sb_cnt = c.sb;
    {
      Open out(dir.path("w.183"), QZF_HSDS2VTL, true);
      EXPECT_EQ(qz_write_ping(0, out.d, p, &error), QZ_FAILURE);
      EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    }
    // Read after the writer's block has closed the file, so buffered bytes would be seen.
    EXPECT_TRUE(qz::test::read_file(dir.path("w.183")).empty());
    qzsys_atlas_deall(0, nullptr, &p, &error);
  }
}

}  // namespace

}  // namespace test_atlas_formats
