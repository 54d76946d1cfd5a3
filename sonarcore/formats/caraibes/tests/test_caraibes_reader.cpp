// CARAIBES swath reader: history records as comments, cycles, end of data,
// and files it must refuse without touching arrays it never read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/formats/caraibes/qzr_qznetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/io/qz_netcdf_header.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/qz_largest_block.hpp"

namespace test_caraibes_reader {

namespace {

using namespace qz::netcdf;

// Turns CDL text into a binary netCDF file in the test's temporary directory by running ncgen. A
// second call with the same name overwrites both files. A failing ncgen is recorded as a test
// failure, but the path is still returned, so the caller's open fails next.
std::string make_reader_nc(const std::string &name, const std::string &cdl) {
  const std::string base = testing::TempDir() + "caraibes_reader_" + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // text before ncgen reads it. A named stream would still hold the data in its buffer.
  std::ofstream(base + ".cdl") << cdl;
  const std::string cmd = "ncgen -b -o '" + base + ".nc' '" + base + ".cdl'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return base + ".nc";
}

// Joins value(0) to value(n - 1) with commas for a CDL data section: n = 3 with 100 * i gives "0,
// 100, 200". The plain function pointer accepts lambdas without captures.
std::string list(int n, int (*value)(int)) {
  std::ostringstream o;
  for (int i = 0; i < n; ++i) o << (i ? ", " : "") << value(i);
  return o.str();
}

// 3 history records, 5 cycles of 4 antennas and 20 beams; cycle 2 has date and time 0.
std::string reader_cdl(int history_in_use = 3, bool with_profile_time = true) {
  std::ostringstream o;
  o << "netcdf r {\ndimensions:\n  mbHistoryRecNbr = 20 ;\n  mbNameLength = 20 ;\n  mbCommentLength = 256 ;\n"
       "  mbAntennaNbr = 4 ;\n  mbBeamNbr = 20 ;\n  mbCycleNbr = UNLIMITED ;\n  mbVelocityProfilNbr = 2 ;\n"
       "variables:\n"
       "  char mbHistComment(mbHistoryRecNbr, mbCommentLength) ;\n"
       "  int mbDate(mbCycleNbr, mbAntennaNbr) ;\n  int mbTime(mbCycleNbr, mbAntennaNbr) ;\n"
       "  int mbOrdinate(mbCycleNbr, mbAntennaNbr) ;\n  short mbHeading(mbCycleNbr, mbAntennaNbr) ;\n"
       "  char mbDepthScale(mbCycleNbr, mbAntennaNbr) ;\n"
       "  int mbDepth(mbCycleNbr, mbBeamNbr) ;\n  char mbSFlag(mbCycleNbr, mbBeamNbr) ;\n";
  if (with_profile_time) o << "  int mbVelProfilTime(mbVelocityProfilNbr) ;\n    mbVelProfilTime:orientation = \"direct\" ;\n";
  // The table has 20 history rows, so a count of 21 claims more than there are and -1 is negative;
  // the refusal test uses both. The suffix s makes the attribute a short.
  o << "\n// global attributes:\n  :mbNbrHistoryRec = " << history_in_use << "s ;\n  :mbCycleCounter = 5 ;\n";
  o << "data:\n  mbHistComment = \"first\", \"second\", \"third\" ;\n";
  // Values run antenna by antenna within a cycle, so i / 4 is the cycle: i = 4 to 7 give 19001 and
  // i = 8 to 11 give the 0 of cycle 2. The 20 values over 4 antennas also set the unlimited
  // dimension to 5 records.
  o << "  mbDate = " << list(20, [](int i) { return i / 4 == 2 ? 0 : 19000 + i / 4; }) << " ;\n";
  // Times are milliseconds of the day, so cycle 1 has 3601000, which the generic read must return
  // as 3601 seconds.
  o << "  mbTime = " << list(20, [](int i) { return i / 4 == 2 ? 0 : 3600000 + 1000 * (i / 4); }) << " ;\n";
  o << "  mbOrdinate = " << list(20, [](int i) { return 900000000 + i; }) << " ;\n";
  o << "  mbHeading = " << list(20, [](int i) { return 100 * i; }) << " ;\n";
  // Beam b of cycle c holds 1000 + 20 * c + b. The first depth therefore tells which cycle was
  // read: 1000, 1020, 1040, 1060 or 1080.
  o << "  mbDepth = " << list(100, [](int i) { return 1000 + i; }) << " ;\n";
  // The scale is stored as a character and used as a number: 'A' counts as 65 when the depths are
  // worked out.
  o << "  mbDepthScale = \"" << std::string(20, 'A') << "\" ;\n";
  o << "  mbSFlag = \"" << std::string(100, 'A') << "\" ;\n";
  if (with_profile_time) o << "  mbVelProfilTime = 1, 2 ;\n";
  o << "}\n";
  return o.str();
}

// Holds one store and one open file for the life of a test and releases both at the end. The
// constructor checks with EXPECT because ASSERT returns from the function, which a constructor
// does not allow.
struct Reader {
  explicit Reader(const std::string &path) : d(std::make_unique<qz_io_descriptor>()) {
    EXPECT_EQ(qzsys_netcdf_alloc(0, nullptr, &store, &error), QZ_SUCCESS);
    const Api *nc = api();
    EXPECT_NE(nc, nullptr);
    EXPECT_EQ(nc->open(path.c_str(), NC_NOWRITE, &d->ncid), NC_NOERR);
  }
  ~Reader() {
    api()->close(d->ncid);
    qzsys_netcdf_deall(0, nullptr, &store, &error);
  }
  // Resets the error first, so that what a test sees afterwards comes from this call and not from
  // an earlier failed one.
  int read() {
    error = QZ_ERROR_NONE;
    return qzr_rt_qznetcdf(0, d.get(), store, &error);
  }
  // The format functions pass the store as an untyped pointer; this gives the tests typed access
  // to the same object, without a copy.
  qzsys_netcdf &s() { return *static_cast<qzsys_netcdf *>(store); }
  std::unique_ptr<qz_io_descriptor> d;
  void *store = nullptr;
  int error = 0;
};

TEST(CaraibesReader, CommentsThenCyclesThenEnd) {
  Reader r(make_reader_nc("plain", reader_cdl()));
  const char *comments[] = {"first", "second", "third"};
  for (const char *c : comments) {
    // The file declares 3 history records, so exactly the first three reads return comments,
    // although the table has 20 rows.
    ASSERT_EQ(r.read(), QZ_SUCCESS);
    EXPECT_EQ(r.d->new_kind, QZ_DATA_COMMENT);
    EXPECT_STREQ(r.s().comment, c);
  }
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  EXPECT_EQ(r.d->new_kind, QZ_DATA_DATA);
  // The first data read is cycle 0, where the array index equals the index i of the CDL lists:
  // antenna 3 has ordinate 900000000 + 3 and antenna 2 has heading 100 * 2.
  EXPECT_EQ(r.s().data<std::int32_t>(mbDate)[0], 19000);
  EXPECT_EQ(r.s().data<std::int32_t>(mbTime)[3], 3600000);
  EXPECT_EQ(r.s().data<std::int32_t>(mbOrdinate)[3], 900000003);
  EXPECT_EQ(r.s().data<std::int16_t>(mbHeading)[2], 200);
  EXPECT_EQ(r.s().data<std::int32_t>(mbDepth)[19], 1019);
  EXPECT_EQ(r.s().data<char>(mbSFlag)[0], 'A');
  // The CDL defines no mbReflectivity, and an id of -1 marks a variable the file does not have.
  EXPECT_EQ(r.s().id[mbReflectivity], -1);
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  EXPECT_EQ(r.s().data<std::int32_t>(mbDepth)[0], 1020);
  // Cycle 2 has no time: unintelligible, and reading goes on.
  EXPECT_EQ(r.read(), QZ_FAILURE);
  EXPECT_EQ(r.error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(r.d->new_kind, QZ_DATA_DATA);
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  // The failed read has used up cycle 2, so this one is cycle 3, whose first depth is 1000 + 3 *
  // 20.
  EXPECT_EQ(r.s().data<std::int32_t>(mbDepth)[0], 1060);
  // This is cycle 4, the last of the 5 that mbCycleCounter promises.
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  // Asking twice shows that the end is a lasting state: a further read must neither start again
  // nor return old data as a new record.
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(r.read(), QZ_FAILURE);
    EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.d->new_kind, 0);
  }
}

TEST(CaraibesReader, RefusedFilesEndAtOnceAndStayEnded) {
  struct Case {
    const char *what;
    std::string cdl;
  };
  const Case cases[] = {
      {"no mbVelProfilTime", reader_cdl(3, false)},
      {"more history records than rows", reader_cdl(21)},
      {"negative history count", reader_cdl(-1)},
      {"no mbCycleCounter", [] {
         // If the line were not found, erase would throw on the npos position. The case thus
         // cannot go on unnoticed with a complete file when the wording in reader_cdl changes.
         std::string cdl = reader_cdl();
         const std::string line = "  :mbCycleCounter = 5 ;\n";
         cdl.erase(cdl.find(line), line.size());
         return cdl;
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes over the same file name. This is possible because the Reader of the case
    // before has closed its file by the end of its loop pass.
    Reader r(make_reader_nc("refused", c.cdl));
    // The very first read must report the end, before any history comment is returned, and the
    // second must find the reader in the same state.
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(r.read(), QZ_FAILURE);
      EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(r.d->new_kind, 0);
    }
  }
}

TEST(CaraibesReader, MissingExtendedVariableIsReportedAtVerbose2) {
  Reader r(make_reader_nc("verbose", reader_cdl()));
  // Capture starts after the file is open, so the text holds just what the read itself writes.
  testing::internal::CaptureStderr();
  r.error = 0;
  // Calls the reader directly because Reader::read passes a verbosity of 0.
  const int status = qzr_rt_qznetcdf(2, r.d.get(), r.store, &r.error);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, QZ_SUCCESS);
  // The three variables are all absent from the CDL, but the messages differ: the first two are
  // reported as "not found" and mbCycle_id as "error".
  EXPECT_NE(err.find("nc_inq_varid mbSonarFrequency_id not found: "), std::string::npos) << err.substr(0, 500);
  EXPECT_NE(err.find("nc_inq_varid mbAzimutBeamAngle not found: "), std::string::npos);
  EXPECT_NE(err.find("nc_inq_varid mbCycle_id error: "), std::string::npos);
  testing::internal::CaptureStderr();
  r.error = 0;
  // The next read, at verbosity 1, must leave stderr empty. Its status is not looked at here.
  qzr_rt_qznetcdf(1, r.d.get(), r.store, &r.error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CaraibesReader, GetAllThroughBothFormats) {
  const std::string path = make_reader_nc("getall", reader_cdl());
  // The bounds and the time window are wide enough to drop none of the cycles, so the counts at
  // the end depend on the reader alone.
  constexpr double kBounds[4] = {-360, 360, -90, 90};
  constexpr int kBegin[7] = {1962, 1, 1, 0, 0, 0, 0};
  constexpr int kEnd[7] = {2062, 1, 1, 0, 0, 0, 0};
  for (int format : {QZF_QZNETCDF, QZF_QZNCDFXT}) {
    SCOPED_TRACE(format);
    void *ptr = nullptr;
    int error = 0, nb = 0, na = 0, ns = 0;
    double btime = 0, etime = 0;
    ASSERT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, kBounds, kBegin, kEnd, 0.0, 1e9, &ptr, &btime, &etime, &nb,
                           &na, &ns, &error),
              QZ_SUCCESS);
    void *store = nullptr;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
    // Every array has room for 256 values, well above the 20 beams of the file, because the call
    // receives bare pointers without their lengths.
    std::vector<char> flag(256), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(256), amp(256), across(256), along(256), ss(256), ssx(256), ssl(256);
    // Captures by reference, so each call fills the same variables. The error is cleared each
    // time, and after the loop it is the one from the call that ended it.
    auto get = [&] {
      error = 0;
      return qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                        &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), across.data(),
                        along.data(), ss.data(), ssx.data(), ssl.data(), comment.data(), &error);
    };
    int comments = 0, surveys = 0, unintelligible = 0;
    // The file has 3 comments and 5 cycles, so the loop should break at the end of the data; the
    // limit of 20 keeps a reader that never ends from hanging the test.
    for (int i = 0; i < 20; ++i) {
      if (get() == QZ_FAILURE) {
        // An unintelligible record is counted and skipped. Any other error leaves the loop, and
        // the check after it accepts nothing but the end of the file.
        if (error != QZ_ERROR_UNINTELLIGIBLE) break;
        ++unintelligible;
        continue;
      }
      if (kind == QZ_DATA_COMMENT) ++comments;
      if (kind != QZ_DATA_DATA) continue;
      // The increment counts every survey record, while the comparison picks the second one, which
      // is cycle 1.
      if (surveys++ == 1) {
        // Cycle 1 has day 19001 and 3601000 ms, which together give the seconds expected here.
        EXPECT_DOUBLE_EQ(time_d, 19001 * 86400.0 + 3601.0);
        // Antenna 0 of cycle 1 is i = 4 in the CDL list, so the ordinate is 900000004. The file
        // gives no scale of its own, so the store's default of 5e-8 applies and the latitude is
        // about 45.0000002; the tolerance is one step of the stored integer.
        EXPECT_NEAR(lat, 900000004 * 5e-8, 5e-8);
        // The stored heading is 100 * 4 = 400, in hundredths of a degree.
        EXPECT_NEAR(heading, 4.0, 0.01);
        EXPECT_EQ(nbath, 20);
        EXPECT_EQ(namp, 0);
        // The depth is the stored value times the scale character times 0.01: 1020 * 65 * 0.01 =
        // 663.
        EXPECT_NEAR(bath[0], 1020 * 65 * 0.01, 1e-9);
        // The flag character 'A' must come out as a manually flagged beam.
        EXPECT_EQ(flag[0], QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
      }
    }
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(comments, 3);
    // Five cycles less the one with date and time 0.
    EXPECT_EQ(surveys, 4);
    EXPECT_EQ(unintelligible, 1);
    EXPECT_EQ(qz_close(0, &ptr, &error), QZ_SUCCESS);
  }
}

// Two cycles of 1 antenna and 3 beams, with or without the across and along
// distances, their scale and the roll.
std::string geometry_cdl(bool with_geometry) {
  std::ostringstream o;
  o << "netcdf g {\ndimensions:\n  mbHistoryRecNbr = 1 ;\n  mbNameLength = 20 ;\n  mbCommentLength = 256 ;\n"
       "  mbAntennaNbr = 1 ;\n  mbBeamNbr = 3 ;\n  mbCycleNbr = UNLIMITED ;\n  mbVelocityProfilNbr = 2 ;\n"
       "variables:\n"
       "  int mbDate(mbCycleNbr, mbAntennaNbr) ;\n  int mbTime(mbCycleNbr, mbAntennaNbr) ;\n"
       "  char mbDepthScale(mbCycleNbr, mbAntennaNbr) ;\n"
       "  int mbDepth(mbCycleNbr, mbBeamNbr) ;\n  char mbSFlag(mbCycleNbr, mbBeamNbr) ;\n"
       "  int mbVelProfilTime(mbVelocityProfilNbr) ;\n    mbVelProfilTime:orientation = \"direct\" ;\n";
  // The declarations and the data below depend on the same switch, since ncgen refuses data for a
  // variable that was not declared.
  if (with_geometry)
    o << "  char mbDistanceScale(mbCycleNbr, mbAntennaNbr) ;\n  short mbRoll(mbCycleNbr, mbAntennaNbr) ;\n"
         "  short mbAcrossDistance(mbCycleNbr, mbBeamNbr) ;\n  short mbAlongDistance(mbCycleNbr, mbBeamNbr) ;\n";
  // With no history records, the first read returns a cycle at once.
  o << "\n// global attributes:\n  :mbNbrHistoryRec = 0s ;\n  :mbCycleCounter = 2 ;\n";
  // The first depths, 100 and 200, identify the two cycles in the checks.
  o << "data:\n  mbDate = 19000, 19001 ;\n  mbTime = 1000, 2000 ;\n  mbDepthScale = \"AA\" ;\n"
       "  mbDepth = 100, 101, 102, 200, 201, 202 ;\n  mbSFlag = \"AAAAAA\" ;\n  mbVelProfilTime = 1, 2 ;\n";
  if (with_geometry)
    o << "  mbDistanceScale = \"BB\" ;\n  mbRoll = 150, 250 ;\n  mbAcrossDistance = -5, 0, 5, -6, 0, 6 ;\n"
         "  mbAlongDistance = 1, 2, 3, 4, 5, 6 ;\n";
  o << "}\n";
  return o.str();
}

// The per-cycle values a file lacks read as 0 in every cycle, whatever the
// store held before: values a program put in for the cycle before, or the
// cycles of another file read into the same store.
TEST(CaraibesReader, VariablesTheFileLacksReadAsZeroInEveryCycle) {
  const std::string without = make_reader_nc("without_geometry", geometry_cdl(false));
  // The depth is checked first to prove that the expected cycle was really read; zeros alone would
  // also be found in a store that no read had filled.
  const auto expect_no_geometry = [](const qzsys_netcdf &s, int depth0) {
    EXPECT_EQ(s.data<std::int32_t>(mbDepth)[0], depth0);
    EXPECT_EQ(s.data<char>(mbDistanceScale)[0], 0);
    EXPECT_EQ(s.data<std::int16_t>(mbRoll)[0], 0);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s.data<std::int16_t>(mbAcrossDistance)[i], 0);
      EXPECT_EQ(s.data<std::int16_t>(mbAlongDistance)[i], 0);
    }
  };
  {
    SCOPED_TRACE("values put in by a program");
    Reader r(without);
    ASSERT_EQ(r.read(), QZ_SUCCESS);
    expect_no_geometry(r.s(), 100);
    const int time_i[7] = {2022, 1, 1, 0, 0, 1, 0};
    const char flags[3] = {QZ_FLAG_NONE, QZ_FLAG_NONE, QZ_FLAG_NONE};
    const double bath[3] = {10, 11, 12}, across[3] = {-40, 1, 40}, along[3] = {2, 3, 4};
    int error = 0;
    ASSERT_EQ(qzsys_netcdf_insert(0, r.d.get(), r.store, QZ_DATA_DATA, time_i, 1.6e9, 0, 0, 0, 0, 3, 0, 0, flags, bath,
                                  nullptr, across, along, nullptr, nullptr, nullptr, nullptr, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qzsys_netcdf_insert_nav(0, r.d.get(), r.store, time_i, 1.6e9, 0, 0, 0, 0, 0, 3.0, 0, 0, &error),
              QZ_SUCCESS);
    // Proves that the insert left something to clear. Without it, the zeros after the next read
    // could be the ones from the first read.
    ASSERT_NE(r.s().data<std::int16_t>(mbAcrossDistance)[0], 0);
    ASSERT_EQ(r.read(), QZ_SUCCESS);
    expect_no_geometry(r.s(), 200);
  }
  // Returns the number of blocks the library's memory accounting holds as allocated; the other
  // figures are not used.
  const auto live_blocks = [] {
    int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
    size_t size = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
    return nalloc;
  };
  // Taken after the first block has released its Reader and before the next one allocates, so an
  // equal count at the end means that nothing was left behind.
  const int blocks = live_blocks();
  {
    SCOPED_TRACE("a file read before into the same store");
    Reader first(make_reader_nc("with_geometry", geometry_cdl(true)));
    ASSERT_EQ(first.read(), QZ_SUCCESS);
    // These two checks make sure the store holds real geometry before the file without it is read.
    ASSERT_EQ(first.s().data<std::int16_t>(mbAcrossDistance)[2], 5);
    ASSERT_EQ(first.s().data<std::int16_t>(mbRoll)[0], 150);
    Reader second(without);
    int error = 0;
    // Combines the second file's descriptor with the first file's store. The new descriptor has
    // not been read from yet, while the store still has the arrays and ids of the other file. The
    // store made by the second Reader stays out of this read.
    ASSERT_EQ(qzr_rt_qznetcdf(0, second.d.get(), first.store, &error), QZ_SUCCESS);
    expect_no_geometry(first.s(), 100);
  }
  EXPECT_EQ(live_blocks(), blocks);  // the first file's arrays too
}

// The fields of a classic netCDF header that the library allocates by.
struct HeaderFields {
  // The defaults describe a valid header. A test overrides one field at a time, and the bytes
  // around that field stay as they are.
  uint32_t name_length = 9;  // of the first dimension, "mbBeamNbr"
  uint32_t dims = 2;
  uint32_t beams = 20;
  uint32_t attribute_values = 1;
  uint32_t rank = 2;
  uint32_t second_dimid = 0;
};

// One header byte by byte: dimensions mbBeamNbr and the record dimension
// mbCycleNbr, a short attribute mbVersion, and int mbDepth(mbCycleNbr,
// mbBeamNbr); no records.
std::vector<unsigned char> classic_header(const HeaderFields &f) {
  // Classic netCDF headers are big-endian on every platform.
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  b.text("CDF\x01", 4).u32(0);
  b.u32(0x0A).u32(f.dims);
  // The name takes 12 bytes, its 9 characters padded to a multiple of 4, whatever length the field
  // claims. A wrong length therefore does not move the bytes after it.
  b.u32(f.name_length).text("mbBeamNbr", 12).u32(f.beams);
  // A length of 0 marks the record dimension.
  b.u32(10).text("mbCycleNbr", 12).u32(0);
  // The one short value takes 2 bytes, and the 2 zeros fill it up to a multiple of 4.
  b.u32(0x0C).u32(1).u32(9).text("mbVersion", 12).u32(3).u32(f.attribute_values).i16(2).zeros(2);
  b.u32(0x0B).u32(1).u32(7).text("mbDepth", 8).u32(f.rank).u32(1).u32(f.second_dimid);
  // The two zeros stand for an empty attribute list. Then come the type int and the size of one
  // record, 20 beams * 4 bytes = 80.
  b.u32(0).u32(0).u32(4).u32(80);
  // The data offset is itself the last 4 bytes of the header, so adding 4 to the size so far
  // points just past the end.
  b.u32(static_cast<uint32_t>(b.size() + 4));
  return b.data();
}

// A header whose counts ask for more than the file has is refused before the
// netCDF library allocates by them, and the open fails as any bad file does.
TEST(CaraibesReader, HeadersAskingForMoreThanTheFileAreRefusedAtOpen) {
  struct Case {
    const char *what;
    HeaderFields f;
  };
  const Case cases[] = {
      {"a dimension name of 4,294,965,263 bytes", {.name_length = 0xFFFFF80F}},
      {"268,435,456 dimensions", {.dims = 0x10000000}},
      {"an attribute of 536,870,912 shorts", {.attribute_values = 0x20000000}},
      {"a variable of 1,946,182,912 dimensions", {.rank = 0x74000000}},
      {"a dimension of 2,147,483,647 beams", {.beams = 0x7FFFFFFF}},
      {"a variable over dimension 7 of 2", {.second_dimid = 7}},
  };
  qz::test::TempDir dir;
  // Undamaged, the same header goes on to the library.
  ASSERT_TRUE(qz::test::write_file(dir.path("whole.nc"), classic_header({})));
  EXPECT_TRUE(qz::netcdf::header_fits_file(dir.path("whole.nc").c_str()));
  for (const Case &c : cases) {
    for (const int format : {QZF_QZNETCDF, QZF_NVNETCDF}) {
      SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
      const std::string path = dir.path("damaged.nc");
      ASSERT_TRUE(qz::test::write_file(path, classic_header(c.f)));
      const double bounds[4] = {-360, 360, -90, 90};
      const int btime[7] = {1930, 1, 1, 0, 0, 0, 0}, etime[7] = {3000, 1, 1, 0, 0, 0, 0};
      double bt = 0, et = 0;
      int nb = 0, na = 0, ns = 0, error = 0;
      void *ptr = nullptr;
      // Reset right before the open, so that the largest block measured belongs to this call and
      // not to the test's own preparation.
      qz::test::largest_block_reset();
      EXPECT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1e9, &ptr, &bt, &et, &nb, &na,
                             &ns, &error),
                QZ_FAILURE);
      EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
      // A refused open leaves no handle, so there is nothing to close.
      EXPECT_EQ(ptr, nullptr);
      if (qz::test::largest_block_watching()) {
        // The limit is 64 MiB, or 67,108,864 bytes. It is checked just where the allocation watch
        // is active; the error checks above apply in either case.
        EXPECT_LT(qz::test::largest_block(), std::size_t{64} << 20);
      }
    }
  }
}

// A header byte by byte in format version 1, 2 or 5: dimensions rec (the
// record dimension) and w of 3; int fixed(w) at 1000, then record variables
// int a(rec) at 2000, short b(rec) at 2004 and char c(rec, w) at 2008 - or
// b alone at 2004.
std::vector<unsigned char> layout_header(int version, bool b_alone) {
  qz::test::Bytes h(QZ_BIG_ENDIAN);
  // Counts, lengths and dimension ids take 8 bytes in version 5 and 4 bytes in versions 1 and 2.
  const auto w = [&](uint64_t v) -> qz::test::Bytes & {
    return version == 5 ? h.u64(v) : h.u32(static_cast<uint32_t>(v));
  };
  // Data offsets follow another rule than counts: 4 bytes in version 1 alone, 8 bytes in versions
  // 2 and 5.
  const auto begin = [&](uint64_t v) { version == 1 ? h.u32(static_cast<uint32_t>(v)) : h.u64(v); };
  // Writes the true length, then the text padded to a multiple of 4: "fixed" has length 5 and
  // takes (5 + 3) / 4 * 4 = 8 bytes.
  const auto name = [&](const char *n) { w(std::strlen(n)).text(n, (std::strlen(n) + 3) / 4 * 4); };
  // The version goes in as a raw byte, so 1 is the byte 0x01 and not the digit '1'.
  const std::string magic = std::string("CDF") + static_cast<char>(version);
  h.text(magic.c_str(), 4);
  w(2);
  // The comma operator evaluates from left to right, which fixes the order of the bytes. The
  // record dimension comes first and so has id 0; w has id 1.
  h.u32(0x0A), w(2), name("rec"), w(0), name("w"), w(3);
  h.u32(0), w(0);
  struct Var {
    const char *name;
    std::vector<uint64_t> dims;
    uint32_t type;
    // The size is the padded one the header stores: 4 for the 2-byte short b and 4 for the 3
    // characters of c.
    uint64_t vsize, begin;
  };
  std::vector<Var> vars = {{"fixed", {1}, 4, 12, 1000}, {"a", {0}, 4, 4, 2000}, {"b", {0}, 3, 4, 2004},
                           {"c", {0, 1}, 2, 4, 2008}};
  if (b_alone) vars = {vars[2]};
  h.u32(0x0B), w(vars.size());
  for (const Var &v : vars) {
    name(v.name), w(v.dims.size());
    for (uint64_t d : v.dims) w(d);
    h.u32(0), w(0), h.u32(v.type), w(v.vsize), begin(v.begin);
  }
  return h.data();
}

// Where the record variables lie, as the library reads them: one record of
// each padded to 4 bytes in the record, but a file's only record variable
// packed.
TEST(CaraibesReader, RecordVariablesOfTheHeader) {
  qz::test::TempDir dir;
  const std::string path = dir.path("layout.nc");
  for (const int version : {1, 2, 5}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(qz::test::write_file(path, layout_header(version, false)));
    qz::netcdf::RecordLayout l;
    ASSERT_TRUE(qz::netcdf::record_layout(path.c_str(), &l));
    // Each variable takes 4 bytes in the record after padding: 4 for a, 2 + 2 for b and 3 + 1 for
    // c.
    EXPECT_EQ(l.recsize, 12u);
    ASSERT_EQ(l.variables.size(), 3u);
    // The bytes are counted without padding, so b has 2 and c has 3. The variable fixed is missing
    // here because it does not use the record dimension.
    const struct {
      const char *name;
      uint32_t type;
      uint64_t bytes, begin;
    } want[] = {{"a", 4, 4, 2000}, {"b", 3, 2, 2004}, {"c", 2, 3, 2008}};
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(l.variables[k].name, want[k].name);
      EXPECT_EQ(l.variables[k].type, want[k].type);
      EXPECT_EQ(l.variables[k].bytes, want[k].bytes);
      EXPECT_EQ(l.variables[k].begin, want[k].begin);
    }
    ASSERT_TRUE(qz::test::write_file(path, layout_header(version, true)));
    ASSERT_TRUE(qz::netcdf::record_layout(path.c_str(), &l));
    // Alone in the record, b is not padded, so records follow each other every 2 bytes and not
    // every 4.
    EXPECT_EQ(l.recsize, 2u);
    // The same object held three variables before, so a count of 1 also shows that a new call
    // replaces the old list.
    ASSERT_EQ(l.variables.size(), 1u);
    EXPECT_EQ(l.variables[0].begin, 2004u);
  }
  // Not a layout: a header that does not fit, or no netCDF file at all.
  qz::netcdf::RecordLayout l;
  ASSERT_TRUE(qz::test::write_file(path, classic_header({.dims = 0x10000000})));
  EXPECT_FALSE(qz::netcdf::record_layout(path.c_str(), &l));
  // The third letter is wrong, so the file is not recognised as netCDF at all.
  ASSERT_TRUE(qz::test::write_file(path, std::vector<unsigned char>{'C', 'D', 'G', 1, 0, 0, 0, 0}));
  EXPECT_FALSE(qz::netcdf::record_layout(path.c_str(), &l));
  // Neither failed call may leave a partial list behind.
  EXPECT_TRUE(l.variables.empty());
}

}  // namespace

}  // namespace test_caraibes_reader
