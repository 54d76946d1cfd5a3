// CARAIBES swath reader: history records as comments, cycles, end of data,
// and files it must refuse without touching arrays it never read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "sonarcore/formats/caraibes/qzr_qznetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace {

using namespace qz::netcdf;

std::string make_reader_nc(const std::string &name, const std::string &cdl) {
  const std::string base = testing::TempDir() + "caraibes_reader_" + name;
  std::ofstream(base + ".cdl") << cdl;
  const std::string cmd = "ncgen -b -o '" + base + ".nc' '" + base + ".cdl'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return base + ".nc";
}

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
       "  int mbDepth(mbCycleNbr, mbBeamNbr) ;\n  char mbSFlag(mbCycleNbr, mbBeamNbr) ;\n";
  if (with_profile_time) o << "  int mbVelProfilTime(mbVelocityProfilNbr) ;\n    mbVelProfilTime:orientation = \"direct\" ;\n";
  o << "\n// global attributes:\n  :mbNbrHistoryRec = " << history_in_use << "s ;\n  :mbCycleCounter = 5 ;\n";
  o << "data:\n  mbHistComment = \"first\", \"second\", \"third\" ;\n";
  o << "  mbDate = " << list(20, [](int i) { return i / 4 == 2 ? 0 : 19000 + i / 4; }) << " ;\n";
  o << "  mbTime = " << list(20, [](int i) { return i / 4 == 2 ? 0 : 3600000 + 1000 * (i / 4); }) << " ;\n";
  o << "  mbOrdinate = " << list(20, [](int i) { return 900000000 + i; }) << " ;\n";
  o << "  mbHeading = " << list(20, [](int i) { return 100 * i; }) << " ;\n";
  o << "  mbDepth = " << list(100, [](int i) { return 1000 + i; }) << " ;\n";
  o << "  mbSFlag = \"" << std::string(100, 'A') << "\" ;\n";
  if (with_profile_time) o << "  mbVelProfilTime = 1, 2 ;\n";
  o << "}\n";
  return o.str();
}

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
  int read() {
    error = QZ_ERROR_NONE;
    return qzr_rt_qznetcdf(0, d.get(), store, &error);
  }
  qzsys_netcdf &s() { return *static_cast<qzsys_netcdf *>(store); }
  std::unique_ptr<qz_io_descriptor> d;
  void *store = nullptr;
  int error = 0;
};

TEST(CaraibesReader, CommentsThenCyclesThenEnd) {
  Reader r(make_reader_nc("plain", reader_cdl()));
  const char *comments[] = {"first", "second", "third"};
  for (const char *c : comments) {
    ASSERT_EQ(r.read(), QZ_SUCCESS);
    EXPECT_EQ(r.d->new_kind, QZ_DATA_COMMENT);
    EXPECT_STREQ(r.s().comment, c);
  }
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  EXPECT_EQ(r.d->new_kind, QZ_DATA_DATA);
  EXPECT_EQ(r.s().data<std::int32_t>(mbDate)[0], 19000);
  EXPECT_EQ(r.s().data<std::int32_t>(mbTime)[3], 3600000);
  EXPECT_EQ(r.s().data<std::int32_t>(mbOrdinate)[3], 900000003);
  EXPECT_EQ(r.s().data<std::int16_t>(mbHeading)[2], 200);
  EXPECT_EQ(r.s().data<std::int32_t>(mbDepth)[19], 1019);
  EXPECT_EQ(r.s().data<char>(mbSFlag)[0], 'A');
  EXPECT_EQ(r.s().id[mbReflectivity], -1);
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  EXPECT_EQ(r.s().data<std::int32_t>(mbDepth)[0], 1020);
  // Cycle 2 has no time: unintelligible, and reading goes on.
  EXPECT_EQ(r.read(), QZ_FAILURE);
  EXPECT_EQ(r.error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(r.d->new_kind, QZ_DATA_DATA);
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  EXPECT_EQ(r.s().data<std::int32_t>(mbDepth)[0], 1060);
  ASSERT_EQ(r.read(), QZ_SUCCESS);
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
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Reader r(make_reader_nc("refused", c.cdl));
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(r.read(), QZ_FAILURE);
      EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(r.d->new_kind, 0);
    }
  }
}

}  // namespace
