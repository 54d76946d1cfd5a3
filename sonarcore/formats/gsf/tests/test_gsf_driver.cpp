// Format 121 driver slots on real and made-up GSF files.  The file is opened
// and closed here as the open functions do for the GSF file type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "extlibs/qzgsf/tests/support/gsf_fixture.hpp"
#include "extlibs/qzgsf/tests/support/gsf_records_equal.hpp"
#include "gsf_support.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_open.h"

namespace test_gsf_driver {

namespace {

using namespace gsftest;

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/qz_gsf_driver_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string &name) const { return path + "/" + name; }
};

std::vector<unsigned char> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A format 121 descriptor with its file open and its work area made.
struct Open121 {
  Gsf121 g;
  int error = 0;
  Open121(const std::string &path, bool write) {
    g.d->file_mode = write ? 1 : 0;
    EXPECT_EQ(gsfOpen(path.c_str(), write ? GSF_CREATE : GSF_READONLY, &g.d->gsf_handle), 0);
    EXPECT_EQ(g.d->format_alloc(0, g.ptr(), &error), QZ_SUCCESS);
  }
  ~Open121() {
    g.d->format_free(0, g.ptr(), &error);
    EXPECT_EQ(g.d->own_store, nullptr);
    EXPECT_EQ(g.d->work_area, nullptr);
    gsfClose(g.d->gsf_handle);
  }
  qz_io_descriptor *d() { return g.d.get(); }
  qzsys_gsf *store() { return static_cast<qzsys_gsf *>(g.d->own_store); }
  int read() { return g.d->read_ping(0, g.ptr(), g.d->own_store, &error); }
  int write(void *store) { return g.d->write_ping(0, g.ptr(), store, &error); }
};

struct Record {
  int id, kind;
  std::vector<double> depth;
  double step = 0;
};

// Reads a file through the driver to its end; the error that ended it too.
std::vector<Record> read_all(const std::string &path, int *end_error, int *nonfatal = nullptr) {
  std::vector<Record> out;
  Open121 f(path, false);
  if (nonfatal) *nonfatal = 0;
  for (;;) {
    if (f.read() != QZ_SUCCESS) {
      EXPECT_EQ(f.d()->new_error, f.error);
      if (f.error < 0 && nonfatal) {
        (*nonfatal)++;
        continue;
      }
      *end_error = f.error;
      break;
    }
    EXPECT_EQ(f.d()->new_kind, f.store()->kind);
    Record r{f.store()->dataID.recordID, f.store()->kind, {}, 0};
    const gsfSwathBathyPing &p = f.store()->records.mb_ping;
    if (r.kind == QZ_DATA_DATA && p.depth) {
      r.depth.assign(p.depth, p.depth + p.number_beams);
      r.step = 1.0 / p.scaleFactors.scaleTable[0].multiplier;
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Copies src to dst record by record through the driver's own store.
int copy_file(const std::string &src, const std::string &dst) {
  Open121 in(src, false), out(dst, true);
  int n = 0;
  while (in.read() == QZ_SUCCESS) {
    EXPECT_EQ(out.write(in.store()), QZ_SUCCESS) << "record " << n;
    n++;
  }
  EXPECT_EQ(in.error, QZ_ERROR_READ_EOF);
  return n;
}

TEST(Gsf121Driver, ReadsEveryFileWithTheKindsOfItsRecords) {
  struct Case {
    const char *file;
    std::map<int, int> kinds;
  };
  const Case cases[] = {
      {"gsf3_09_test_file.gsf", {{QZ_DATA_HEADER, 1}, {QZ_DATA_SUMMARY, 1}, {QZ_DATA_COMMENT, 1}, {QZ_DATA_DATA, 3}}},
      {"gsf3_06_4pings.gsf",
       {{QZ_DATA_HEADER, 1},
        {QZ_DATA_SUMMARY, 1},
        {QZ_DATA_COMMENT, 2},
        {QZ_DATA_PROCESSING_PARAMETERS, 1},
        {QZ_DATA_VELOCITY_PROFILE, 1},
        {QZ_DATA_DATA, 4},
        {QZ_DATA_ATTITUDE, 34},
        {QZ_DATA_HISTORY, 1}}},
      {"gsf2_09_132pings.gsf",
       {{QZ_DATA_HEADER, 1},
        {QZ_DATA_SUMMARY, 1},
        {QZ_DATA_COMMENT, 2},
        {QZ_DATA_PROCESSING_PARAMETERS, 1},
        {QZ_DATA_VELOCITY_PROFILE, 21},
        {QZ_DATA_ATTITUDE, 132},
        {QZ_DATA_DATA, 132},
        {QZ_DATA_HISTORY, 1}}},
      {"comment.gsf", {{QZ_DATA_HEADER, 1}, {QZ_DATA_COMMENT, 1}}},
      {"history.gsf", {{QZ_DATA_HEADER, 1}, {QZ_DATA_HISTORY, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    int end = 0;
    std::map<int, int> kinds;
    for (const Record &r : read_all(gsf_file(c.file), &end)) kinds[r.kind]++;
    EXPECT_EQ(end, QZ_ERROR_READ_EOF);
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST(Gsf121Driver, StoreCarriesTheLatestRecordOfEveryTypeAndMaximaFollowThePing) {
  Open121 f(gsf_file("gsf3_06_4pings.gsf"), false);
  while (f.read() == QZ_SUCCESS && f.store()->kind != QZ_DATA_DATA) {}
  ASSERT_EQ(f.store()->kind, QZ_DATA_DATA);
  EXPECT_GT(f.store()->records.svp.number_points, 0);  // profile read before the ping
  EXPECT_GT(f.store()->records.process_parameters.number_parameters, 0);
  EXPECT_GE(f.d()->beams_bath_max, f.store()->records.mb_ping.number_beams);
  EXPECT_GT(f.d()->beamwidth_xtrack, 0.0);
  // Read to the end: the store keeps the last record read.
  while (f.read() == QZ_SUCCESS) {}
  EXPECT_EQ(f.error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(f.store()->kind, QZ_DATA_HISTORY);
  EXPECT_EQ(f.d()->new_kind, QZ_DATA_HISTORY);
}

// The driver hands each record to the store by exchanging it with the work
// area's, whose blocks the next record of that type reuses.  After every
// record the store still holds, for every record type, what a plain read of
// the file holds after that record: attitude records and comments of
// changing lengths, pings, profiles and parameters alike.
TEST(Gsf121Driver, StoreHoldsEveryRecordTypeAsAPlainReadDoes) {
  TempDir tmp;
  const std::string made = tmp.file("arrays.gsf");
  const std::vector<unsigned char> arrays = ArraysFile::file();
  std::ofstream(made, std::ios::binary).write(reinterpret_cast<const char *>(arrays.data()),
                                              std::streamsize(arrays.size()));
  for (const std::string &path : {gsf_file("gsf3_06_4pings.gsf"), gsf_file("gsf2_09_132pings.gsf"),
                                  gsf_file("gsf3_09_test_file.gsf"), made}) {
    SCOPED_TRACE(path);
    Open121 f(path, false);
    int h = 0;
    ASSERT_EQ(gsfOpen(path.c_str(), GSF_READONLY, &h), 0);
    gsfRecords plain{};
    gsfDataID id{};
    int records = 0;
    while (f.read() == QZ_SUCCESS) {
      SCOPED_TRACE("record " + std::to_string(records++));
      ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &plain, nullptr, 0), 0);
      ASSERT_EQ(f.store()->dataID.recordID, id.recordID);
      for (int type = GSF_RECORD_HEADER; type <= GSF_RECORD_ATTITUDE; type++)
        expect_same_record(type, f.store()->records, plain);
    }
    EXPECT_EQ(f.error, QZ_ERROR_READ_EOF);
    EXPECT_LT(gsfRead(h, GSF_NEXT_RECORD, &id, &plain, nullptr, 0), 0);
    EXPECT_GT(records, 1);
    gsfFree(&plain);
    gsfClose(h);
  }
}

TEST(Gsf121Driver, CopiesKeepRecordsAndDepthsAndCopyAgainByteForByte) {
  TempDir tmp;
  for (const char *name : {"gsf2_09_132pings.gsf", "gsf3_06_4pings.gsf", "gsf3_09_test_file.gsf"}) {
    SCOPED_TRACE(name);
    const std::string one = tmp.file("one.gsf"), two = tmp.file("two.gsf");
    const int n = copy_file(gsf_file(name), one);
    int end = 0;
    const auto src = read_all(gsf_file(name), &end);
    const auto got = read_all(one, &end);
    EXPECT_EQ(end, QZ_ERROR_READ_EOF);
    EXPECT_EQ(int(src.size()), n);
    // The copy holds the records of its source and no others.
    size_t j = 0;
    int pings = 0;
    for (size_t i = 0; i < src.size(); i++, j++) {
      ASSERT_LT(j, got.size());
      ASSERT_EQ(got[j].id, src[i].id) << i;
      if (src[i].kind != QZ_DATA_DATA) continue;
      pings++;
      ASSERT_EQ(got[j].depth.size(), src[i].depth.size());
      for (size_t k = 0; k < src[i].depth.size(); k++)
        ASSERT_NEAR(got[j].depth[k], src[i].depth[k], 0.5 * src[i].step) << i << " " << k;
    }
    EXPECT_EQ(j, got.size());
    EXPECT_GT(pings, 0);
    EXPECT_EQ(copy_file(one, two), int(got.size()));
    EXPECT_EQ(slurp(one), slurp(two));
  }
}

// Pings from another format: a store that never held a GSF ping, written
// through the driver and read back, keeps its depths within one scale step.
TEST(Gsf121Driver, PingsInsertedIntoAFreshStoreSurviveWritingAndReading) {
  TempDir tmp;
  const std::string file = tmp.file("converted.gsf");
  std::vector<std::vector<double>> depths;
  {
    Open121 out(file, true);
    Store s(out.g);
    for (int ping = 0; ping < 3; ping++) {
      const int n = 100 + 50 * ping;
      std::vector<char> flag(n, QZ_FLAG_NONE);
      std::vector<double> bath(n), across(n), along(n, 0.25), amp(n);
      for (int i = 0; i < n; i++) {
        bath[i] = 20.0 + 0.37 * i + 100.0 * ping;
        across[i] = -60.0 + 120.0 * i / (n - 1);
      }
      flag[7] = char(QZ_FLAG_FLAG | QZ_FLAG_MANUAL);
      depths.push_back(bath);
      int time_i[7] = {};
      int error = 0;
      ASSERT_EQ(out.d()->insert(0, out.g.ptr(), s.p, QZ_DATA_DATA, time_i, 1700000000.0 + ping, -120.5, 36.75, 10.0,
                                90.0, n, n, 0, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                                nullptr, nullptr, nullptr, nullptr, &error),
                QZ_SUCCESS);
      ASSERT_EQ(out.write(s.p), QZ_SUCCESS) << out.error;
    }
  }
  int end = 0;
  const auto got = read_all(file, &end);
  EXPECT_EQ(end, QZ_ERROR_READ_EOF);
  // header, the processing parameters put ahead of the first ping, 3 pings
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1].id, GSF_RECORD_PROCESSING_PARAMETERS);
  for (int ping = 0; ping < 3; ping++) {
    const Record &r = got[2 + ping];
    ASSERT_EQ(r.depth.size(), depths[ping].size());
    for (size_t i = 0; i < r.depth.size(); i++) EXPECT_NEAR(r.depth[i], depths[ping][i], r.step) << ping << " " << i;
  }
}

TEST(Gsf121Driver, OtherRecordIdsMapToTheirKinds) {
  TempDir tmp;
  const std::string file = tmp.file("kinds.gsf");
  gsfRecords rec{};
  rec.hv_nav_error.position_type = strdup("GPSU");
  int h = 0;
  ASSERT_EQ(gsfOpen(file.c_str(), GSF_CREATE, &h), 0);
  const int ids[] = {GSF_RECORD_SENSOR_PARAMETERS, GSF_RECORD_NAVIGATION_ERROR, GSF_RECORD_SINGLE_BEAM_PING,
                     GSF_RECORD_HV_NAVIGATION_ERROR};
  for (int id : ids) {
    gsfDataID d{};
    d.recordID = id;
    ASSERT_GT(gsfWrite(h, &d, &rec), 0) << id;
  }
  gsfClose(h);
  gsfFree(&rec);
  int end = 0;
  const auto got = read_all(file, &end);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1].kind, QZ_DATA_PROCESSING_PARAMETERS);
  EXPECT_EQ(got[2].kind, QZ_DATA_NAVIGATION_ERROR);
  EXPECT_EQ(got[3].kind, QZ_DATA_SINGLE_BEAM_PING);
  EXPECT_EQ(got[4].kind, QZ_DATA_NAVIGATION_ERROR);
}

// Records written by others that we cannot use are skipped with the
// non-fatal -9 and reading goes on; a truncated file ends with 4.
TEST(Gsf121Driver, UnknownAndDamagedRecordsAreSkippedTruncationEnds) {
  TempDir tmp;
  const auto good = slurp(gsf_file("comment.gsf"));  // header (20 bytes) + comment
  ASSERT_EQ(good.size(), 48u);
  std::vector<unsigned char> bytes(good.begin(), good.begin() + 20);
  // A privately registered record (registry 1, type 1) of 12 bytes.
  const unsigned char priv[] = {0, 0, 0, 12, 0, 0, 0x10, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  bytes.insert(bytes.end(), std::begin(priv), std::end(priv));
  // A comment whose length word claims more than its record holds.
  std::vector<unsigned char> bad(good.begin() + 20, good.end());
  bad[8 + 8] = 0x7F;
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  bytes.insert(bytes.end(), good.begin() + 20, good.end());
  {
    std::ofstream(tmp.file("mixed.gsf"), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  int end = 0, nonfatal = 0;
  auto got = read_all(tmp.file("mixed.gsf"), &end, &nonfatal);
  EXPECT_EQ(nonfatal, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].kind, QZ_DATA_COMMENT);
  EXPECT_EQ(end, QZ_ERROR_READ_EOF);

  bytes.resize(bytes.size() - 5);
  {
    std::ofstream(tmp.file("cut.gsf"), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  got = read_all(tmp.file("cut.gsf"), &end, &nonfatal);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(end, QZ_ERROR_READ_EOF);
}

TEST(Gsf121Driver, ProcessingParametersAreWrittenOnceAheadOfPings) {
  TempDir tmp;
  struct Case {
    const char *what;
    std::vector<int> kinds_written;  // kinds of the stores given to the writer
    std::vector<int> ids_expected;   // GSF records in the file after the header
  };
  const Case cases[] = {
      {"pings only", {QZ_DATA_DATA, QZ_DATA_DATA}, {4, 2, 2}},
      {"parameters first", {QZ_DATA_PROCESSING_PARAMETERS, QZ_DATA_DATA}, {4, 2}},
      {"a comment, then pings", {QZ_DATA_COMMENT, QZ_DATA_DATA, QZ_DATA_DATA}, {6, 4, 2, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = tmp.file("p.gsf");
    {
      Open121 out(file, true);
      Store s(out.g);
      for (int kind : c.kinds_written) {
        s->kind = kind;
        s->dataID.recordID = kind == QZ_DATA_DATA ? 2 : kind == QZ_DATA_COMMENT ? 6 : 4;
        if (kind == QZ_DATA_COMMENT && !s->records.comment.comment) {
          s->records.comment.comment = strdup("note");
          s->records.comment.comment_length = 5;
        }
        s->records.mb_ping.ping_time.tv_sec = 1700000000;
        ASSERT_EQ(out.write(s.p), QZ_SUCCESS);
      }
    }
    int end = 0;
    const auto got = read_all(file, &end);
    std::vector<int> ids;
    for (size_t i = 1; i < got.size(); i++) ids.push_back(got[i].id);
    EXPECT_EQ(ids, c.ids_expected);
  }
}

}  // namespace

namespace {

// The same copy through the library's open and close: the driver's work
// area, own store and GSF handle come from the descriptor it builds.
TEST(Gsf121Driver, CopyThroughOpenAndCloseMatchesTheDriverCopy) {
  TempDir tmp;
  const std::string src = gsf_file("gsf3_06_4pings.gsf");
  const std::string one = tmp.file("direct.gsf"), two = tmp.file("opened.gsf");
  copy_file(src, one);

  const double bounds[4] = {-360, 360, -90, 90};
  const int btime_i[7] = {1962, 1, 1, 0, 0, 0, 0}, etime_i[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *in = nullptr, *out = nullptr;
  double btime_d = 0, etime_d = 0;
  int nbath = 0, namp = 0, nss = 0, error = 0;
  int nalloc0 = 0, nalloc = 0, nmax = 0, overflow = 0;
  size_t bytes = 0;
  qz_memory_status(0, &nalloc0, &nmax, &overflow, &bytes, &error);
  ASSERT_EQ(qz_read_init(0, src.c_str(), QZF_GSFGENMB, 1, 0, bounds, btime_i, etime_i, 0.0, 1e9, &in, &btime_d,
                         &etime_d, &nbath, &namp, &nss, &error),
            QZ_SUCCESS)
      << error;
  ASSERT_EQ(qz_write_init(0, two.c_str(), QZF_GSFGENMB, &out, &nbath, &namp, &nss, &error), QZ_SUCCESS) << error;
  auto *din = static_cast<qz_io_descriptor *>(in);
  auto *dout = static_cast<qz_io_descriptor *>(out);
  int pings = 0;
  while (din->read_ping(0, in, din->own_store, &error) == QZ_SUCCESS) {
    if (din->new_kind == QZ_DATA_DATA) pings++;
    ASSERT_EQ(dout->write_ping(0, out, din->own_store, &error), QZ_SUCCESS);
  }
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(pings, 4);
  ASSERT_EQ(qz_close(0, &in, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_close(0, &out, &error), QZ_SUCCESS);
  EXPECT_EQ(slurp(one), slurp(two));
  qz_memory_status(0, &nalloc, &nmax, &overflow, &bytes, &error);
  EXPECT_EQ(nalloc, nalloc0);  // work areas and stores all went back

  // A file that is not GSF fails the open with error 2.
  const std::string junk = tmp.file("junk.gsf");
  std::ofstream(junk) << "not a GSF file at all";
  EXPECT_EQ(qz_read_init(0, junk.c_str(), QZF_GSFGENMB, 1, 0, bounds, btime_i, etime_i, 0.0, 1e9, &in, &btime_d,
                         &etime_d, &nbath, &namp, &nss, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(in, nullptr);
}

}  // namespace

namespace {

// An exception inside the reader comes back as status 0 with its error, and
// the file reads on once the cause is gone.
TEST(Gsf121Driver, ExceptionsInTheReaderBecomeErrors) {
  Open121 f(gsf_file("gsf3_06_4pings.gsf"), false);
  struct Case {
    int kind, error;
  };
  for (const Case c : {Case{1, QZ_ERROR_NO_MEMORY}, Case{2, QZ_ERROR_BAD_PARAMETER}}) {
    SCOPED_TRACE(c.kind);
    qz::set_throw_hook_for_test("qzr_rt_gsfgenmb", c.kind);
    f.error = 0;
    EXPECT_EQ(f.read(), QZ_FAILURE);
    EXPECT_EQ(f.error, c.error);
  }
  qz::set_throw_hook_for_test(nullptr, 0);
  EXPECT_EQ(f.read(), QZ_SUCCESS);
  EXPECT_EQ(f.store()->kind, QZ_DATA_HEADER);
}

}  // namespace

}  // namespace test_gsf_driver
