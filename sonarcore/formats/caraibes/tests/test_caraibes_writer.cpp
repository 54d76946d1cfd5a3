// CARAIBES swath writer: copies through read_ping/write_ping, a file with no
// history, and records that do not fit the file's shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/io/qz_netcdf_header.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_caraibes_writer {

namespace {

using namespace qz::netcdf;

// The window and time span are wide enough to take in the fixture, whose day 19000 is 8 January
// 2022. A fixture dated outside 1962 to 2062 would need these changed too.
constexpr double kWBounds[4] = {-360, 360, -90, 90};
constexpr int kWBegin[7] = {1962, 1, 1, 0, 0, 0, 0};
constexpr int kWEnd[7] = {2062, 1, 1, 0, 0, 0, 0};

std::string wpath(const std::string &name) { return testing::TempDir() + "caraibes_writer_" + name; }

// Builds the source file as CDL text and lets ncgen turn it into classic netCDF, so ncgen must be
// on the path. mbCycleNbr is unlimited and gets its length from the data: 20 dates over 4
// antennas, or 100 depths over 20 beams, both make 5 cycles. The history table has 20 rows, of
// which mbNbrHistoryRec declares 3 in use.
std::string writer_fixture() {
  std::ostringstream o;
  o << "netcdf w {\ndimensions:\n  mbHistoryRecNbr = 20 ;\n  mbNameLength = 20 ;\n  mbCommentLength = 256 ;\n"
       "  mbAntennaNbr = 4 ;\n  mbBeamNbr = 20 ;\n  mbCycleNbr = UNLIMITED ;\n  mbVelocityProfilNbr = 2 ;\n"
       "variables:\n  char mbHistComment(mbHistoryRecNbr, mbCommentLength) ;\n  char mbHistAutor(mbHistoryRecNbr, mbNameLength) ;\n"
       "  int mbHistDate(mbHistoryRecNbr) ;\n"
       "  int mbDate(mbCycleNbr, mbAntennaNbr) ;\n  int mbTime(mbCycleNbr, mbAntennaNbr) ;\n"
       "  int mbDepth(mbCycleNbr, mbBeamNbr) ;\n  char mbReflectivity(mbCycleNbr, mbBeamNbr) ;\n"
       "  int mbVelProfilTime(mbVelocityProfilNbr) ;\n    mbVelProfilTime:orientation = \"direct\" ;\n"
       "\n// global attributes:\n  :mbNbrHistoryRec = 3s ;\n  :mbCycleCounter = 5 ;\n  :mbShip = \"Vessel\" ;\n"
       "data:\n  mbHistComment = \"first\", \"second\", \"third\" ;\n  mbHistAutor = \"ann\", \"bob\", \"cyd\" ;\n"
       "  mbHistDate = 100, 200, 300 ;\n  mbDate = ";
  for (int i = 0; i < 20; ++i) o << (i ? ", " : "") << 19000;
  o << " ;\n  mbTime = ";
  // The integer division gives the 4 antennas of a cycle one time: values 0 to 3 are 1000, and
  // values 16 to 19 are 5000.
  for (int i = 0; i < 20; ++i) o << (i ? ", " : "") << 1000 * (1 + i / 4);
  o << " ;\n  mbDepth = ";
  // Value i is beam i % 20 of cycle i / 20, so each depth is distinct and a beam taken from
  // another cycle would show.
  for (int i = 0; i < 100; ++i) o << (i ? ", " : "") << 5000 + i;
  o << " ;\n  mbReflectivity = \"" << std::string(100, 'B') << "\" ;\n  mbVelProfilTime = 1, 2 ;\n}\n";
  const std::string cdl = wpath("fixture.cdl"), nc = wpath("fixture.nc");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the CDL
  // before ncgen reads it.
  std::ofstream(cdl) << o.str();
  // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns one.
  EXPECT_EQ(std::system(("ncgen -b -o '" + nc + "' '" + cdl + "'").c_str()), 0);
  return nc;
}

// Copies `in` to `out` record by record; `max_surveys` limits the cycles,
// `comments` whether history goes along. Returns the kinds written.
std::vector<int> copy_file(const std::string &in, const std::string &out, int format, bool comments = true,
                           int max_surveys = 100) {
  void *r = nullptr, *w = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  double bt = 0, et = 0;
  std::vector<int> kinds;
  EXPECT_EQ(qz_read_init(0, in.c_str(), format, 1, 0, kWBounds, kWBegin, kWEnd, 0.0, 1e9, &r, &bt, &et, &nb, &na, &ns,
                         &error),
            QZ_SUCCESS);
  EXPECT_EQ(qz_write_init(0, out.c_str(), format, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  void *store = nullptr;
  // The reader's own store is also what the writer is given below, so a record goes from one file
  // to the other without being unpacked.
  qz_get_store(0, r, &store, &error);
  int surveys = 0;
  for (int i = 0; i < 100; ++i) {
    int kind = 0;
    // Cleared on each turn so that the test of the error below looks at this call and not at an
    // earlier one.
    error = 0;
    const int status = qz_read_ping(0, r, store, &kind, &error);
    // An unintelligible record is skipped and the copy goes on. Other failures, the end of the
    // data among them, stop it.
    if (status == QZ_FAILURE && error != QZ_ERROR_UNINTELLIGIBLE) break;
    if (status == QZ_FAILURE) continue;
    if (kind == QZ_DATA_COMMENT && !comments) continue;
    // The counter moves only for survey records, since && stops at the kind first. With
    // max_surveys 2 the third survey is read, finds the counter at 2 and ends the copy unwritten.
    if (kind == QZ_DATA_DATA && surveys++ >= max_surveys) break;
    EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_SUCCESS);
    kinds.push_back(kind);
  }
  EXPECT_EQ(qz_close(0, &r, &error), QZ_SUCCESS);
  // The output must be closed before a caller dumps or compares it, since netCDF can hold data in
  // its buffers until then.
  EXPECT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
  return kinds;
}

// Binary mode keeps the bytes as they are, for whole-file comparison and for cutting at exact
// offsets. A file that cannot be opened gives an empty string.
std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string dump(const std::string &path) {
  std::string out;
  if (FILE *p = popen(("ncdump '" + path + "'").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  // Without that line, dumps of files with different names can be compared as text. If ncdump
  // prints nothing, find gives npos and substr throws std::out_of_range, which fails the test.
  return out.substr(out.find('\n'));  // the first line names the file
}

// Chains three copies, fixture to a, a to b and b to c, in both formats. The first copy is checked
// for content, a and b must dump alike, and b and c must agree to the byte.
TEST(CaraibesWriter, CopiesKeepHistoryAndAreStable) {
  const std::string fixture = writer_fixture();
  for (int format : {QZF_QZNETCDF, QZF_QZNCDFXT}) {
    SCOPED_TRACE(format);
    const std::string a = wpath("a.nc"), b = wpath("b.nc"), c = wpath("c.nc");
    const std::vector<int> kinds = copy_file(fixture, a, format);
    // The three history rows in use come first, as comments, followed by the five cycles. The 17
    // unused rows give no record.
    EXPECT_EQ(kinds, (std::vector<int>{2, 2, 2, 1, 1, 1, 1, 1}));
    copy_file(a, b, format);
    copy_file(b, c, format);
    EXPECT_EQ(slurp(b), slurp(c));
    const std::string text = dump(a);
    EXPECT_EQ(text, dump(b));
    // The table keeps its 20 rows although only 3 are in use; the count in use is kept separately
    // in the attribute checked next.
    EXPECT_NE(text.find("mbHistoryRecNbr = 20"), std::string::npos);
    EXPECT_NE(text.find(":mbNbrHistoryRec = 3s"), std::string::npos);
    EXPECT_NE(text.find(":mbShip = \"Vessel\""), std::string::npos);
    EXPECT_NE(text.find("\"bob\""), std::string::npos);
    // The 0 after the three dates is the fourth row, which is not in use.
    EXPECT_NE(text.find("mbHistDate = 100, 200, 300, 0"), std::string::npos);
    EXPECT_NE(text.find("5000, 5001"), std::string::npos);
    // The parenthesis makes the search match the variable's declaration and not its data. The two
    // sides are compared as booleans, so the variable must be present in one format and absent in
    // the other.
    EXPECT_EQ(text.find("mbReflectivity(") != std::string::npos, format == QZF_QZNCDFXT);
  }
}

TEST(CaraibesWriter, NoCommentBeforeTheFirstSurvey) {
  const std::string fixture = writer_fixture();
  const std::string out = wpath("nohistory.nc");
  // With comments off, copy_file drops the three history records before they reach the writer,
  // which then sees a survey first and has no history to size its table by.
  EXPECT_EQ(copy_file(fixture, out, QZF_QZNETCDF, false, 2), (std::vector<int>{1, 1}));
  const std::string text = dump(out);
  // The history dimension shrinks to 1 row and does not take over the source's 20.
  EXPECT_NE(text.find("mbHistoryRecNbr = 1"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("mbCycleNbr = UNLIMITED ; // (2 currently)"), std::string::npos);
  const std::vector<int> back = copy_file(out, wpath("nohistory2.nc"), QZF_QZNETCDF);
  // The single history row must not come back as a comment: the reader gives the two surveys and
  // nothing else.
  EXPECT_EQ(back, (std::vector<int>{1, 1}));
}

TEST(CaraibesWriter, RecordWithFewerBeamsIsRefused) {
  const std::string fixture = writer_fixture();
  void *r = nullptr, *w = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0, kind = 0;
  double bt = 0, et = 0;
  ASSERT_EQ(qz_read_init(0, fixture.c_str(), QZF_QZNETCDF, 1, 0, kWBounds, kWBegin, kWEnd, 0.0, 1e9, &r, &bt, &et, &nb,
                         &na, &ns, &error),
            QZ_SUCCESS);
  ASSERT_EQ(qz_write_init(0, wpath("short.nc").c_str(), QZF_QZNETCDF, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  void *store = nullptr;
  qz_get_store(0, r, &store, &error);
  // Three reads give the history comments and the fourth the first survey, which the next
  // assertion confirms.
  for (int i = 0; i < 4; ++i) qz_read_ping(0, r, store, &kind, &error);
  ASSERT_EQ(kind, QZ_DATA_DATA);
  // This write goes through with the fixture's 20 beams, so the file has its shape before a
  // shorter record is offered.
  EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_SUCCESS);
  auto &s = *static_cast<qzsys_netcdf *>(store);
  // Only the count in the store is changed, which is enough to make the record disagree with the
  // file's 20 beams.
  s[Dim::BeamNbr] = 10;
  error = 0;
  EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  // The store was obtained from the reader, so its beam count is put back before the reader is
  // closed.
  s[Dim::BeamNbr] = 20;
  EXPECT_EQ(qz_close(0, &r, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
}

// The netCDF file is closed under the writer, so every put fails: first at
// the once-per-file tables, then at a later cycle. Neither may pass as written.
TEST(CaraibesWriter, FailedPutsAreWriteErrors) {
  const std::string fixture = writer_fixture();
  // With 0 the failing write is the first survey of the file; with 1 a survey has already been
  // written and the failing one is the second.
  for (int surveys_before : {0, 1}) {
    SCOPED_TRACE(surveys_before);
    void *r = nullptr, *w = nullptr, *store = nullptr;
    int error = 0, nb = 0, na = 0, ns = 0, kind = 0;
    double bt = 0, et = 0;
    ASSERT_EQ(qz_read_init(0, fixture.c_str(), QZF_QZNETCDF, 1, 0, kWBounds, kWBegin, kWEnd, 0.0, 1e9, &r, &bt, &et,
                           &nb, &na, &ns, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qz_write_init(0, wpath("failed.nc").c_str(), QZF_QZNETCDF, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
    qz_get_store(0, r, &store, &error);
    int written = 0;
    while (written < surveys_before + 3) {  // 3 comments first
      ASSERT_EQ(qz_read_ping(0, r, store, &kind, &error), QZ_SUCCESS);
      ASSERT_EQ(qz_write_ping(0, w, store, &error), QZ_SUCCESS);
      ++written;
    }
    ASSERT_EQ(qz_read_ping(0, r, store, &kind, &error), QZ_SUCCESS);
    ASSERT_EQ(kind, QZ_DATA_DATA);
    // Only the library's file is closed here. The descriptor keeps the old id, so the writer
    // carries on and its next calls are turned down by netCDF.
    api()->close(static_cast<qz_io_descriptor *>(w)->ncid);
    error = 0;
    EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    EXPECT_EQ(qz_close(0, &r, &error), QZ_SUCCESS);
    // The result is not asserted, because the netCDF file behind the descriptor is already closed.
    qz_close(0, &w, &error);
  }
}

// Time, position and beams of every survey record of `path` in turn;
// `ended` tells whether the reading ended at the data's end.
std::vector<std::vector<double>> surveys_of(const std::string &path, int format, bool *ended) {
  // Each entry holds five numbers from qz_extract followed by as many depths as the record has
  // beams, so two records can be compared with a single ==.
  std::vector<std::vector<double>> out;
  void *r = nullptr, *store = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0, kind = 0;
  double bt = 0, et = 0;
  *ended = true;  // a file that does not open has no data
  if (qz_read_init(0, path.c_str(), format, 1, 0, kWBounds, kWBegin, kWEnd, 0.0, 1e9, &r, &bt, &et, &nb, &na, &ns,
                   &error) != QZ_SUCCESS)
    return out;
  qz_get_store(0, r, &store, &error);
  // The bound ends the loop even if the reader never reports an end. The error is then 0 and
  // `ended` comes out false.
  for (int calls = 0; calls < 1000; ++calls) {
    error = 0;
    if (qz_read_ping(0, r, store, &kind, &error) != QZ_SUCCESS) break;
    if (kind != QZ_DATA_DATA) continue;
    int time_i[7], nbath = 0, namp = 0, nss = 0;
    std::vector<double> v(5), bath(1024), amp(1024), across(1024), along(1024), ss(1024), ssx(1024), ssy(1024);
    std::vector<char> flag(1024), comment(QZ_COMMENT_MAXLINE);
    EXPECT_EQ(qz_extract(0, r, store, &kind, time_i, &v[0], &v[1], &v[2], &v[3], &v[4], &nbath, &namp, &nss,
                         flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(), ssx.data(),
                         ssy.data(), comment.data(), &error),
              QZ_SUCCESS);
    // The buffers have 1024 places, so only the first nbath values belong to the record.
    v.insert(v.end(), bath.begin(), bath.begin() + nbath);
    out.push_back(v);
  }
  *ended = error == QZ_ERROR_READ_EOF;
  qz_close(0, &r, &error);
  return out;
}

// A written file cut short gives the cycles it holds whole and then ends,
// as a file of only those would; never one read from past its end.
TEST(CaraibesReader, CutWrittenFileGivesOnlyItsWholeCycles) {
  const std::string fixture = writer_fixture();
  for (int format : {QZF_QZNETCDF, QZF_QZNCDFXT}) {
    SCOPED_TRACE(format);
    const std::string full = wpath("full.nc"), cut = wpath("cut.nc");
    copy_file(fixture, full, format);
    bool ended = false;
    const auto all = surveys_of(full, format, &ended);
    ASSERT_EQ(all.size(), 5u);
    ASSERT_TRUE(ended);
    RecordLayout layout;
    ASSERT_TRUE(record_layout(full.c_str(), &layout));
    // The record variables lie one after the other within a record, so the smallest begin is the
    // offset of the first record and also the length of everything before it.
    const std::uint64_t records = std::ranges::min(layout.variables, {}, &RecordVariable::begin).begin;
    const std::uint64_t rec = layout.recsize, size = std::filesystem::file_size(full);
    // Shows that nothing follows the last record, which the cut sizes below rely on.
    ASSERT_EQ(size, records + 5 * rec);

    struct Case {
      const char *what;
      std::uint64_t size;
      std::size_t cycles;
    };
    // Each size is paired with the number of complete records left. Cutting at records + 2 * rec +
    // rec / 2 keeps two whole records and half of a third, so 2 cycles are expected.
    const Case cases[] = {
        {"inside the header", records / 2, 0},
        {"at the start of the records", records, 0},
        {"mid-record", records + 2 * rec + rec / 2, 2},
        {"on a record boundary", records + 3 * rec, 3},
        {"one record short", size - rec, 4},
        {"uncut", size, 5},
    };
    const std::string bytes = slurp(full);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(qz::test::write_file(cut, bytes.substr(0, c.size)));
      const auto got = surveys_of(cut, format, &ended);
      // Holds for the header case as well, whether the file fails to open or opens without data:
      // surveys_of reports both as ended.
      EXPECT_TRUE(ended);
      ASSERT_EQ(got.size(), c.cycles);
      for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], all[i]) << "cycle " << i;
    }
  }
}

}  // namespace

}  // namespace test_caraibes_writer
