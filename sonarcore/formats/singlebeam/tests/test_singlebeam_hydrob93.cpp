// Binary hydrographic soundings (format 164): 14-byte records by type,
// copies, the writer's rounding and short files.
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_singlebeam_hydrob93 {

namespace {

using qz::test::singlebeam::File;

constexpr double kFixedTime = -2209075200.0;  // 1899-12-31 00:00:00 UTC

struct Sounding {
  int32_t lat, lon, depth;
  int16_t type;
};

std::vector<unsigned char> soundings(const std::vector<Sounding> &recs) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  for (const Sounding &r : recs) b.i32(r.lat).i32(r.lon).i32(r.depth).i16(r.type);
  return b.data();
}

TEST(Hydrob93, RecordsByType) {
  struct Case {
    Sounding rec;
    int kind, flag;
  } cases[] = {
      {{1000000, 2000000, 1000, 711}, QZ_DATA_DATA, 0},
      {{-33250000, 151500000, 12345, 10711}, QZ_DATA_DATA, 5},
      {{-1, 179999999, -20, 99}, QZ_DATA_RAW_LINE, QZ_FLAG_NULL},
      {{0, 0, 0, 0}, QZ_DATA_RAW_LINE, QZ_FLAG_NULL},
  };
  std::vector<Sounding> recs;
  for (const Case &c : cases) recs.push_back(c.rec);
  qz::test::TempDir dir;
  const std::string path = dir.path("s.b93");
  const auto bytes = soundings(recs);
  ASSERT_TRUE(qz::test::write_file(path, bytes));
  // The first record exactly as laid out byte by byte.
  const unsigned char first[14] = {0x40, 0x42, 0x0F, 0x00, 0x80, 0x84, 0x1E, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xC7, 0x02};
  ASSERT_EQ(std::memcmp(bytes.data(), first, 14), 0);
  File f(QZF_HYDROB93, path, 'r');
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rec.type);
    int kind = 0, error = 0;
    ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
    const qzsys_singlebeam &s = f.store();
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(s.flag, c.flag);
    EXPECT_DOUBLE_EQ(s.latitude, c.rec.lat * 1e-6);
    EXPECT_DOUBLE_EQ(s.longitude, c.rec.lon * 1e-6);
    EXPECT_DOUBLE_EQ(s.bath, c.rec.depth * 0.1);
    EXPECT_EQ(s.time_d, kFixedTime);
    const int t[7] = {1899, 12, 31, 0, 0, 0, 0};
    for (int k = 0; k < 7; k++) EXPECT_EQ(s.time_i[k], t[k]) << k;
  }
  int kind = 0, error = 0;
  EXPECT_EQ(f.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// The reader leaves the store's calendar time alone while it already holds
// the fixed one: a time changed in the store between reads (any of its seven
// fields) must still be the fixed one after the next read.
TEST(Hydrob93, FixedTimeIsRestoredAfterTheStoreChanged) {
  qz::test::TempDir dir;
  const std::string path = dir.path("t.b93");
  // One record to start and one after each field's change, of every type.
  std::vector<Sounding> recs;
  for (int16_t type : {711, 99, 10711, 711, 711, 99, 10711, 711}) recs.push_back({1, 2, 3, type});
  ASSERT_TRUE(qz::test::write_file(path, soundings(recs)));
  File f(QZF_HYDROB93, path, 'r');
  const int fixed[7] = {1899, 12, 31, 0, 0, 0, 0};
  int kind = 0, error = 0;
  ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
  for (int field = 0; field < 7; field++) {
    SCOPED_TRACE(field);
    qzsys_singlebeam &s = f.store();
    s.time_i[field] += 7;
    s.time_d = 0.0;
    ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
    for (int k = 0; k < 7; k++) EXPECT_EQ(s.time_i[k], fixed[k]) << k;
    EXPECT_EQ(s.time_d, kFixedTime);
  }
}

TEST(Hydrob93, CopyIsByteIdentical) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.b93"), out = dir.path("out.b93");
  const auto bytes = soundings({{1000000, 2000000, 1000, 711},
                                {-33250000, 151500000, 12345, 10711},
                                {-1, 179999999, -20, 99},
                                {123, -456, 789, 0},
                                {-45123457, -1, 3, 711}});
  ASSERT_TRUE(qz::test::write_file(in, bytes));
  const auto r = qz::test::copy_file(QZF_HYDROB93, in, out);
  EXPECT_EQ(r.records_written, 5);
  EXPECT_EQ(qz::test::read_file(out), bytes);
}

TEST(Hydrob93, WriterRoundsAndSkipsComments) {
  qz::test::TempDir dir;
  const std::string path = dir.path("w.b93");
  {
    File w(QZF_HYDROB93, path, 'w');
    qzsys_singlebeam &s = w.store();
    int error = 0;
    s.kind = QZ_DATA_COMMENT;
    std::strcpy(s.comment, "no place for this");
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    s.kind = QZ_DATA_DATA;
    s.latitude = 12.3456789;
    s.longitude = -0.0000005;
    s.bath = 123.46;
    s.flag = 0;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    s.flag = QZ_FLAG_NULL | QZ_FLAG_FILTER;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    s.flag = QZ_FLAG_NULL;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
  }
  const auto bytes = qz::test::read_file(path);
  ASSERT_EQ(bytes.size(), 42u) << "three soundings; the comment writes nothing";
  EXPECT_EQ(qz::get_le<int32_t>(bytes.data()), 12345679);
  EXPECT_EQ(qz::get_le<int32_t>(bytes.data() + 4), -1);
  EXPECT_EQ(qz::get_le<int32_t>(bytes.data() + 8), 1235);
  const int16_t types[3] = {711, 10711, 0};
  for (int k = 0; k < 3; k++) EXPECT_EQ(qz::get_le<int16_t>(bytes.data() + 14 * k + 12), types[k]) << k;
}

TEST(Hydrob93, ShortFileHasNoRecord) {
  qz::test::TempDir dir;
  struct Case {
    const char *name;
    size_t size;
    int records;
  } cases[] = {{"13 bytes", 13, 0}, {"27 bytes", 27, 1}, {"empty", 0, 0}};
  const auto full = soundings({{1, 2, 3, 711}, {4, 5, 6, 711}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path("short.b93");
    ASSERT_TRUE(qz::test::write_file(path, std::vector<unsigned char>(full.begin(), full.begin() + c.size)));
    File f(QZF_HYDROB93, path, 'r');
    int n = 0, kind = 0, error = 0;
    while (f.read(&kind, &error) == QZ_SUCCESS) n++;
    EXPECT_EQ(n, c.records);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

// Tens of thousands of records (more than a stream buffer holds, so that
// some are split by a buffer's end; 14 divides no power of two) and a part
// record at the end: every record comes back in order with its own values
// and position, whatever the reader's unit of reading.
TEST(Hydrob93, LongFileEveryRecordInOrder) {
  constexpr int kCount = 90001;
  std::vector<Sounding> recs;
  for (int i = 0; i < kCount; i++)
    recs.push_back({i, -7 * i, 3 * i, static_cast<int16_t>(i % 3 == 0 ? 711 : i % 3 == 1 ? 10711 : 99)});
  auto bytes = soundings(recs);
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
  qz::test::TempDir dir;
  const std::string path = dir.path("long.b93");
  ASSERT_TRUE(qz::test::write_file(path, bytes));
  File f(QZF_HYDROB93, path, 'r');
  int kind = 0, error = 0;
  for (int i = 0; i < kCount; i++) {
    ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS) << i;
    const qzsys_singlebeam &s = f.store();
    ASSERT_EQ(f.d()->file_record_pos, 14 * i) << i;
    ASSERT_EQ(kind, i % 3 == 2 ? QZ_DATA_RAW_LINE : QZ_DATA_DATA) << i;
    ASSERT_EQ(s.latitude, i * 1e-6) << i;
    ASSERT_EQ(s.longitude, -7 * i * 1e-6) << i;
    ASSERT_EQ(s.bath, 3 * i * 0.1) << i;
    if (kind == QZ_DATA_RAW_LINE) {
      ASSERT_EQ(std::memcmp(s.comment, bytes.data() + 14 * i, 14), 0) << i;
    }
  }
  EXPECT_EQ(f.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(f.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

}  // namespace

}  // namespace test_singlebeam_hydrob93
