// Formats 71 and 72 end to end through the library: written with
// qz_write_init + qz_put_all, read with qz_read_init + qz_get_all into
// registered arrays, copied record by record, and damaged files read to
// their last good record.
#include <cmath>
#include <string>
#include <vector>

#include "generic_test.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace {

using qz::test::Ping;

// A file opened for reading as a program opens it, with registered arrays.
class Opened {
 public:
  // Opens the file and registers the arrays in one step. A constructor cannot use the fatal ASSERT
  // macros, so the result is kept in status_ and each test must check status() before it calls
  // next().
  Opened(const std::string &path, int format) {
    // The bounds cover the whole globe and the times run from 1970 to 2100, so the test pings, all
    // near 1.7e9 seconds, lie inside the window.
    const double bounds[4] = {-180.0, 180.0, -90.0, 90.0};
    const int btime_i[7] = {1970, 1, 1, 0, 0, 0, 0};
    const int etime_i[7] = {2100, 1, 1, 0, 0, 0, 0};
    double btime_d = 0, etime_d = 0;
    int nbath = 0, namp = 0, nss = 0;
    status_ = qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e6, &ptr_, &btime_d,
                           &etime_d, &nbath, &namp, &nss, &error_);
    if (status_ != QZ_SUCCESS) return;
    // The addresses of the member pointers are registered, so that the library can move an array
    // when it grows. An Opened must therefore stay where it was built: a copy would leave the
    // library writing to the old object's pointers. Flags are one byte an element, the others are
    // doubles.
    for (void **a : {(void **)&flag, (void **)&bath, (void **)&bx, (void **)&bl})
      qz_register_array(0, ptr_, QZ_ARRAYTYPE_BATH, a == (void **)&flag ? 1 : sizeof(double), a, &error_);
    qz_register_array(0, ptr_, QZ_ARRAYTYPE_AMP, sizeof(double), (void **)&amp, &error_);
    for (void **a : {(void **)&ss, (void **)&sx, (void **)&sl})
      qz_register_array(0, ptr_, QZ_ARRAYTYPE_SS, sizeof(double), a, &error_);
  }
  ~Opened() {
    // A failed open may leave no descriptor, so there is nothing to close then. EXPECT is used
    // because ASSERT returns from the function, which a destructor does not allow.
    if (ptr_ != nullptr) EXPECT_EQ(qz_close(0, &ptr_, &error_), QZ_SUCCESS);
  }
  int status() const { return status_; }
  void *ptr() { return ptr_; }

  // One qz_get_all call.
  int next() {
    void *store = nullptr;
    // Refilled with zeros before each read, so no text of an earlier comment shows behind a
    // shorter one. The array pointers below are read from the members on each call, since an
    // earlier call may have moved them.
    comment.assign(QZ_COMMENT_MAXLINE, '\0');
    return qz_get_all(0, ptr_, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                      &sonardepth, &nbath, &namp, &nss, flag, bath, amp, bx, bl, ss, sx, sl, comment.data(), &error);
  }

  int kind = 0, error = 0, nbath = 0, namp = 0, nss = 0;
  int time_i[7] = {};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  char *flag = nullptr;
  double *bath = nullptr, *amp = nullptr, *bx = nullptr, *bl = nullptr, *ss = nullptr, *sx = nullptr, *sl = nullptr;
  std::vector<char> comment;

 private:
  void *ptr_ = nullptr;
  // Starts as a failure, so it reads as success only once qz_read_init has said so.
  int status_ = QZ_FAILURE;
  int error_ = 0;
};

// Writes pings and comments through the library.
void write_through_library(const std::string &path, int format, const std::vector<Ping> &pings) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  // A failed ASSERT leaves this helper only, and the calling test runs on. It also needs the
  // function to return void.
  ASSERT_EQ(qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error), QZ_SUCCESS);
  void *store = nullptr;
  qz_get_store(0, ptr, &store, &error);
  for (const Ping &p : pings) {
    // Comments have their own entry point; pings go through the one store fetched above, which is
    // filled anew for each of them.
    if (p.kind == QZ_DATA_COMMENT) {
      EXPECT_EQ(qz_put_comment(0, ptr, p.comment.c_str(), &error), QZ_SUCCESS);
      continue;
    }
    EXPECT_EQ(qz_put_all(0, ptr, store, 1, p.kind, p.time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, p.nbath(),
                         p.namp(), p.nss(), p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(),
                         p.along.data(), p.ss.data(), p.ssx.data(), p.ssl.data(), "", &error),
              QZ_SUCCESS)
        << error;
  }
  ASSERT_EQ(qz_close(0, &ptr, &error), QZ_SUCCESS);
}

Ping swath(int nbath, int nss, double t, double deepest) {
  // Amplitudes take the beam count too. The middle beam gets the greatest depth and the others
  // rise by 0.5 a beam: with 101 beams and 6000, beam 50 lies at 6000 and beam 0 at 5975.
  Ping p = Ping::sized(nbath, nbath, nss);
  p.time_d = t;
  for (int i = 0; i < nbath; i++) {
    p.bath[i] = deepest - std::abs(i - nbath / 2) * 0.5;
    p.across[i] = (i - nbath / 2) * 5.0;
    p.amp[i] = 20 + i % 7;
  }
  for (int k = 0; k < nss; k++) {
    // Sidescan values repeat 1 to 300, so pixel 299 holds 300. Positions are 0.5 apart around the
    // middle: pixel 1999 of 2000 lies at (1999 - 1000) * 0.5 = 499.5.
    p.ss[k] = 1.0 + k % 300;
    p.ssx[k] = (k - nss / 2) * 0.5;
  }
  return p;
}

Ping note(const std::string &text) {
  Ping p;
  p.kind = QZ_DATA_COMMENT;
  p.comment = text;
  return p;
}

class GenericFiles : public testing::Test {
 protected:
  // Runs after the test body, when its Opened objects are closed, so a block still held by the
  // library shows as a difference.
  void TearDown() override { EXPECT_EQ(qz::test::tracked_blocks(), blocks_at_start_); }
  int blocks_at_start_ = qz::test::tracked_blocks();
  qz::test::TempDir dir_;
};

TEST_F(GenericFiles, Format71WrittenAndReadThroughTheLibrary) {
  const std::string path = dir_.path("line.qz71");
  // Longer than the 128 characters the format keeps, so the read below must give the text cut, not
  // refused.
  const std::string long_comment(150, 'k');
  write_through_library(path, QZF_QZVRTAIH,
                        {note(long_comment), swath(101, 0, 1.7e9, 6000.0), swath(400, 2000, 1.7e9 + 1, 80.0)});
  Opened f(path, QZF_QZVRTAIH);
  ASSERT_EQ(f.status(), QZ_SUCCESS);
  ASSERT_EQ(f.next(), QZ_SUCCESS);
  EXPECT_EQ(f.kind, QZ_DATA_COMMENT);
  EXPECT_EQ(std::string(f.comment.data()), long_comment.substr(0, 128));
  ASSERT_EQ(f.next(), QZ_SUCCESS);
  EXPECT_EQ(f.kind, QZ_DATA_DATA);
  EXPECT_EQ(f.nbath, 101);
  EXPECT_NEAR(f.bath[50], 6000.0, 0.2f);  // within one step of the 0.2 m scale
  EXPECT_EQ(f.time_i[0], 2023);
  ASSERT_EQ(f.next(), QZ_SUCCESS);  // a larger ping grows the registered arrays
  EXPECT_EQ(f.nbath, 400);
  EXPECT_EQ(f.nss, 2000);
  EXPECT_NEAR(f.bath[200], 80.0, 0.003);
  EXPECT_NEAR(f.ss[299], 300.0, 0.01);
  EXPECT_NEAR(f.sx[1999], 499.5, 0.034);  // one step of the 1000 m distance scale
  EXPECT_GE(f.distance, 0.0);
  EXPECT_EQ(f.next(), QZ_FAILURE);
  EXPECT_EQ(f.error, QZ_ERROR_READ_EOF);
}

TEST_F(GenericFiles, OldFormatIdNineOpensFormat71) {
  const std::string path = dir_.path("old_id.qz71");
  write_through_library(path, QZF_QZVRTAIH, {swath(11, 0, 1.7e9, 50.0)});
  // The file is written under the current id and only the reading side uses 9, so this checks the
  // mapping of ids and not a second layout.
  Opened f(path, 9);
  ASSERT_EQ(f.status(), QZ_SUCCESS);
  ASSERT_EQ(f.next(), QZ_SUCCESS);
  EXPECT_EQ(f.nbath, 11);
}

TEST_F(GenericFiles, RecordCopyIsByteIdentical) {
  struct Case {
    const char *name;
    int format;
    std::vector<Ping> pings;
    // Records expected in the file, not pings handed in: format 72 is given four and holds three,
    // since its comment leaves no record.
    int records;
  } cases[] = {
      {"format 71", QZF_QZVRTAIH,
       {note("survey 7"), swath(40000, 10, 1.7e9, 4000.0), swath(256, 1024, 1.7e9 + 2, 30.0), swath(0, 0, 1.7e9 + 3, 0),
        note(std::string(140, 'z'))},
       5},
      {"format 72", QZF_TOVEXQZ1,
       {swath(64, 0, 1.7e9, 3000.0), note("dropped"), swath(0, 0, 1.7e9 + 1, 0), swath(9, 0, 1.7e9 + 2, 12.0)},
       3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = dir_.path("a"), b = dir_.path("b");
    write_through_library(a, c.format, c.pings);
    {
      Opened in(a, c.format);
      ASSERT_EQ(in.status(), QZ_SUCCESS);
      void *out = nullptr;
      int nb = 0, na = 0, ns = 0, error = 0;
      ASSERT_EQ(qz_write_init(0, b.c_str(), c.format, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
      const auto r = qz::test::copy_records(in.ptr(), out);
      EXPECT_EQ(r.records_read, c.records);
      EXPECT_EQ(r.records_written, c.records);
      // The copy must stop because the input ended; another fatal error could have left the same
      // counts behind.
      EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
      ASSERT_EQ(qz_close(0, &out, &error), QZ_SUCCESS);
    }
    // Compared only after the inner block, where both files have been closed and their last bytes
    // written.
    EXPECT_EQ(qz::test::read_file(a), qz::test::read_file(b));
  }
}

TEST_F(GenericFiles, DamagedFilesAreReadToTheLastGoodRecord) {
  const std::string good = dir_.path("good.qz71"), bad = dir_.path("bad.qz71");
  write_through_library(good, QZF_QZVRTAIH, {swath(50, 100, 1.7e9, 100.0), swath(60, 0, 1.7e9 + 1, 100.0)});
  const auto bytes = qz::test::read_file(good);
  // Length of the first record, and so the start of the second: a 90 byte header, 7 bytes for each
  // of 50 beams, 2 for each of 50 amplitudes and 6 for each of 100 pixels, 1140 in all.
  const size_t first = 90 + 7 * 50 + 2 * 50 + 6 * 100;
  struct Case {
    const char *name;
    std::vector<unsigned char> file;
    int pings;
    std::vector<int> errors;  // of the failing reads, in order
  };
  auto corrupted = bytes;
  // Byte 1210 of the file. The sync of the records is left alone, so only the count itself is
  // impossible.
  qz::put_be<int16_t>(corrupted.data() + first + 70, -7);  // second ping's beam count
  const Case cases[] = {
      {"cut in the second header", {bytes.begin(), bytes.begin() + first + 40}, 1, {QZ_ERROR_READ_EOF}},
      {"cut in the second ping's arrays", {bytes.begin(), bytes.end() - 1}, 1, {QZ_ERROR_READ_EOF}},
      {"corrupted count", corrupted, 1, {QZ_ERROR_UNINTELLIGIBLE, QZ_ERROR_READ_EOF}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qz::test::write_file(bad, c.file));
    Opened f(bad, QZF_QZVRTAIH);
    ASSERT_EQ(f.status(), QZ_SUCCESS);
    int pings = 0;
    std::vector<int> errors;
    // The guard ends the loop if a reader keeps failing without reaching the end of the file.
    for (int guard = 0; guard < 10; guard++) {
      if (f.next() == QZ_SUCCESS) {
        pings += f.kind == QZ_DATA_DATA;
        continue;
      }
      errors.push_back(f.error);
      // Positive errors are fatal and end the reading. Negative ones pass, which is how the
      // corrupted count is followed by the end of the file in the expected list.
      if (f.error > 0) break;
    }
    EXPECT_EQ(pings, c.pings);
    EXPECT_EQ(errors, c.errors);
  }
}

}  // namespace
