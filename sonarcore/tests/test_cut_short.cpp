// A framed binary file that ends inside a record is read up to its last whole
// record and the user is told where it was cut, whatever the verbosity.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_cut_short {

namespace fs = std::filesystem;

namespace {

struct Row {
  int format;
  const char *sample;  // under the repository root
  long whole;          // bytes of it that hold whole records (0: all)
  long cut_from_end;   // bytes taken off those: the last record is cut inside
  const char *record;  // what the warning says it was cut inside
};

constexpr Row kRows[] = {
    {QZF_SBSIOSWB, "fuzz/corpus/format16/records.sb", 340, 5, "record"},
    {QZF_HSVRTAIH, "fuzz/corpus/format24/all-kinds.fbt", 0, 5, "record"},
    {QZF_SB2000SB, "fuzz/corpus/format32/records.sb", 1095, 5, "record"},
    {QZF_SB2100B1, "fuzz/corpus/format42/records.mb42", 0, 5, "record"},
    {QZF_SB2100B2, "fuzz/corpus/format43/records.mb43", 0, 5, "record"},
    {QZF_XTFR8101, "fuzz/corpus/format84/ping.xtf", 0, 5, "record"},
    {QZF_L3XSERAW, "fuzz/corpus/format94/other_frames.xse", 0, 5, "record"},
    {QZF_HSMDARAW, "fuzz/corpus/format101/all-records.mb101", 0, 5, "record"},
    {QZF_HSMDVRIH, "fuzz/corpus/format102/processed.mb102", 0, 5, "record"},
    {QZF_EDGJSTAR, "fuzz/corpus/format132/mixed.jsf", 0, 5, "record"},
    {QZF_OICGEODA, "fuzz/corpus/format141/pings.geo", 0, 5, "record"},
    {QZF_OICTOVEX, "fuzz/corpus/format142/pings.ge2", 0, 5, "record"},
    {QZF_HSDS2RAW, "fuzz/corpus/format182/two_pings.fsw", 0, 5, "telegram"},
    {QZF_IMAGE83P, "fuzz/corpus/format191/pings.83p", 0, 5, "record"},
    {QZF_XTFB1624, "fuzz/corpus/format211/pings.xtf", 0, 5, "record"},
    {QZF_SWPLSSXI, "fuzz/corpus/format221/all-records.sxi", 0, 5, "record"},
    {QZF_3DWISSLR, "fuzz/corpus/format232/survey.wissl", 0, 5, "record"},
    {QZF_3DWISSLP, "fuzz/corpus/format233/survey.233", 0, 5, "record"},
    {QZF_WASSPENL, "fuzz/corpus/format241/all-records.wassp", 0, 5, "record"},
    {QZF_PHOTGRAM, "fuzz/corpus/format251/records.pg", 0, 5, "record"},
    {QZF_RESON7K3, "fuzz/corpus/format89/every-ping-record.s7k", 0, 5, "record"},
    {QZF_EM710RAW, "testdata/all/em710_g.all", 0, 5, "datagram"},
    {QZF_GSFGENMB, "testdata/gsf/gsf2_09_132pings.gsf", 0, 5, "record"},
    {QZF_KEMKMALL, "testdata/kmall/em2040_eg.kmall", 0, 5, "datagram"},
};

// Reads every record; the number read and whether the reading ended at the
// end of the file (not on a guard).
struct Outcome {
  bool opened = false;
  int records = 0;
  int last_error = 0;
};

Outcome read_all(const std::string &path, int format) {
  Outcome out;
  void *ptr = qz::test::open_unbounded(path, format);
  if (ptr == nullptr) return out;
  out.opened = true;
  int error = 0;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  for (int guard = 0; guard < 100000; guard++) {
    int kind = 0;
    error = 0;
    if (qz_read_ping(0, ptr, store, &kind, &error) == QZ_SUCCESS) {
      out.records++;
      continue;
    }
    if (error > 0) break;
  }
  out.last_error = error;
  qz_close(0, &ptr, &error);
  return out;
}

}  // namespace

TEST(CutShort, EveryFramedFormatWarnsWhereItsFileIsCut) {
  const qz::test::TempDir dir;
  for (const Row &row : kRows) {
    const std::string src = (fs::path(QZ_SOURCE_DIR) / row.sample).string();
    SCOPED_TRACE(std::string(row.sample) + " format " + std::to_string(row.format));
    QZ_REQUIRE_FILE(src);
    std::vector<unsigned char> bytes = qz::test::read_file(src);
    // Seeds that end in a cut record are taken up to it.
    if (row.whole > 0) bytes.resize(static_cast<std::size_t>(row.whole));
    ASSERT_GT(static_cast<long>(bytes.size()), row.cut_from_end);
    const std::string full =
        dir.path("whole_" + std::to_string(row.format) + fs::path(row.sample).extension().string());
    ASSERT_TRUE(qz::test::write_file(full, bytes));

    testing::internal::CaptureStderr();
    const Outcome whole = read_all(full, row.format);
    const std::string whole_err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(whole.opened);
    EXPECT_EQ(whole_err.find("cut short"), std::string::npos) << whole_err;

    bytes.resize(bytes.size() - static_cast<std::size_t>(row.cut_from_end));
    const std::string cut = dir.path("cut_" + std::to_string(row.format) + fs::path(row.sample).extension().string());
    ASSERT_TRUE(qz::test::write_file(cut, bytes));

    testing::internal::CaptureStderr();
    const Outcome part = read_all(cut, row.format);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(part.opened);
    EXPECT_NE(err.find(std::string("cut short inside a ") + row.record + " at byte "), std::string::npos) << err;
    EXPECT_EQ(part.last_error, QZ_ERROR_READ_EOF);
    EXPECT_LE(part.records, whole.records);
    EXPECT_GT(part.records, 0);
  }
}

}  // namespace test_cut_short
