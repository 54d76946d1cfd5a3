// Format 72 QZ1 sounding records through the driver's read and write slots:
// record layout and checksum, byte-identical rewrite, resynchronisation past
// garbage, damaged counts and truncation.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "generic_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_tovexqz1 {

namespace {

using qz::test::Bytes;
using qz::test::Descriptor;
using qz::test::Ping;

Ping soundings(int n, double seed = 0.0) {
  Ping p = Ping::sized(n, 0, 0);
  p.time_d = 1.65e9 + seed;
  p.heading = 90.0;
  for (int i = 0; i < n; i++) {
    // Beam i lies at 40 + i + seed metres, so tests can work out a depth by hand: beam 4 with seed
    // 3 is at 47.
    p.bath[i] = 40.0 + i + seed;
    p.across[i] = -30.0 + 3.0 * i;
    p.along[i] = 0.25 * i;
  }
  return p;
}

// A QZ1 record built field by field.
Bytes record(const std::vector<double> &depths, int32_t count, int32_t size_field = -1) {
  // 56 header bytes, 28 per sounding (an index and three doubles) and a 4-byte checksum, hence 60
  // + 28n. The count and the size are separate arguments so that either can contradict the
  // soundings; a negative size_field asks for the correct size, while 0 is written as given. The
  // checksum adds up the bytes as written, so it matches even when those fields are wrong.
  Bytes r(QZ_LITTLE_ENDIAN);
  r.raw("QZ1", 4);  // with its NUL
  r.i32(size_field >= 0 ? size_field : 60 + 28 * static_cast<int32_t>(depths.size()));
  r.f64(1.6e9).f64(36.8).f64(-121.9).f64(900.0).f64(M_PI / 2).i32(77).i32(count);
  // The order is index, along-track, across-track, depth. Sounding 2 therefore lies 1 m along and
  // -4 m across.
  for (size_t i = 0; i < depths.size(); i++) r.i32(static_cast<int32_t>(i)).f64(0.5 * i).f64(-2.0 * i).f64(depths[i]);
  uint32_t sum = 0;
  for (unsigned char c : r.data()) sum += c;
  r.u32(sum);
  return r;
}

class Format72 : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(qz::test::tracked_blocks(), blocks_at_start_); }

  bool write(const std::string &path, const std::vector<Ping> &pings, double sonardepth = 5.0) {
    Descriptor d(QZF_TOVEXQZ1, path, "wb");
    // Set in the store before the first insert, since the stored depths are relative to it.
    d.store().sonardepth = sonardepth;
    for (const Ping &p : pings) {
      int error = 0;
      if (qz::test::insert(d.get(), d->own_store, p, &error) != QZ_SUCCESS || d.write(&error) != QZ_SUCCESS)
        return false;
    }
    return true;
  }

  int blocks_at_start_ = qz::test::tracked_blocks();
  qz::test::TempDir dir_;
};

TEST_F(Format72, EmptyPingIsSixtyBytesWithTheHeaderChecksum) {
  const std::string path = dir_.path("empty.qz1");
  ASSERT_TRUE(write(path, {soundings(0)}));
  const auto bytes = qz::test::read_file(path);
  ASSERT_EQ(bytes.size(), 60u);
  EXPECT_EQ(std::memcmp(bytes.data(), "QZ1", 4), 0);
  EXPECT_EQ(qz::get_le<int32_t>(bytes.data() + 4), 60);
  EXPECT_EQ(qz::get_le<int32_t>(bytes.data() + 52), 0);
  uint32_t sum = 0;
  // The checksum is the plain sum of the 56 bytes before it. With no soundings those are the
  // header alone: size at 4, heading in radians at 40, count at 52.
  for (size_t i = 0; i < 56; i++) sum += bytes[i];
  EXPECT_EQ(qz::get_le<uint32_t>(bytes.data() + 56), sum);
  EXPECT_DOUBLE_EQ(qz::get_le<double>(bytes.data() + 40), 1.5707963267948966);  // heading 90 degrees

  Descriptor d(QZF_TOVEXQZ1, path, "rb");
  int error = 0;
  ASSERT_EQ(d.read(&error), QZ_SUCCESS);
  EXPECT_EQ(d->new_kind, QZ_DATA_DATA);
  EXPECT_EQ(d.store().beams_bath, 0);
  EXPECT_EQ(d.store().heading, 90.0f);
  EXPECT_EQ(d.read(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST_F(Format72, FileRewritesByteForByte) {
  const std::string a = dir_.path("a.qz1"), b = dir_.path("b.qz1");
  Ping flagged = soundings(12, 3.0);
  flagged.flag[2] = QZ_FLAG_NULL;
  flagged.flag[4] = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  ASSERT_TRUE(write(a, {soundings(5), soundings(0), flagged, soundings(200, 7.0)}));
  {
    Descriptor r(QZF_TOVEXQZ1, a, "rb");
    Descriptor w(QZF_TOVEXQZ1, b, "wb");
    int error = 0, nread = 0;
    while (r.read(&error) == QZ_SUCCESS) {
      nread++;
      ASSERT_EQ(w->write_ping(0, w.get(), r->own_store, &error), QZ_SUCCESS);
    }
    EXPECT_EQ(nread, 4);
    EXPECT_EQ(r->file_bytes_read, static_cast<int>(qz::test::read_file(a).size()));  // nothing skipped
  }
  EXPECT_EQ(qz::test::read_file(a), qz::test::read_file(b));

  // Flagged and null beams come back as good beams with their stored values.
  Descriptor r(QZF_TOVEXQZ1, a, "rb");
  int error = 0;
  // The flagged ping is the third record; the second one, the empty ping, counts as a successful
  // read too.
  for (int i = 0; i < 3; i++) ASSERT_EQ(r.read(&error), QZ_SUCCESS);
  const Ping out = qz::test::extract(r.get(), r->own_store);
  EXPECT_EQ(out.flag[2], 0);
  EXPECT_EQ(out.flag[4], 0);
  EXPECT_EQ(out.bath[2], r.store().sonardepth);  // a null beam was stored as depth 0
  // Depths are kept as whole counts of depth_scale, so 47 m may come back up to one step off.
  EXPECT_NEAR(out.bath[4], 47.0, r.store().depth_scale);
}

TEST_F(Format72, GarbageBeforeARecordIsSkipped) {
  struct Case {
    const char *name;
    std::vector<unsigned char> garbage;
  } cases[] = {
      {"three bytes", {0x01, 0x02, 0x03}},
      {"a false start", {'Q', 'Z', '1', 'x', 'Q', 'Q', 'Z'}},
      {"longer than a header", std::vector<unsigned char>(100, 'Q')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> file = c.garbage;
    const Bytes r = record({10.0, 20.0}, 2);
    file.insert(file.end(), r.data().begin(), r.data().end());
    const std::string path = dir_.path("g.qz1");
    ASSERT_TRUE(qz::test::write_file(path, file));
    Descriptor d(QZF_TOVEXQZ1, path, "rb");
    int error = 0;
    ASSERT_EQ(d.read(&error), QZ_SUCCESS);
    EXPECT_EQ(d.store().beams_bath, 2);
    EXPECT_EQ(d.store().sonardepth, 900.0);
    // Skipped bytes count as read, so the total is the garbage plus the record.
    EXPECT_EQ(d->file_bytes_read, static_cast<int>(file.size()));
    EXPECT_EQ(d.read(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

TEST_F(Format72, WrongSizeAndChecksumDoNotStopARecord) {
  // The true length is 144, so a size of 999 reaches past the end of the file. The record is still
  // accepted, because its three soundings are all there and fit within the stated size.
  Bytes r = record({12.0, 0.0, 30.0}, 3, 999);
  r.patch<uint32_t>(r.size() - 4, 0xdeadbeef);
  const std::string path = dir_.path("w.qz1");
  ASSERT_TRUE(qz::test::write_file(path, r.data()));
  Descriptor d(QZF_TOVEXQZ1, path, "rb");
  int error = 0;
  ASSERT_EQ(d.read(&error), QZ_SUCCESS);
  const qzsys_vrtaih &s = d.store();
  EXPECT_EQ(s.beams_bath, 3);
  EXPECT_EQ(s.latitude, 36.8);
  EXPECT_EQ(s.longitude, -121.9);
  EXPECT_EQ(s.depth_scale, 0.001f);
  // The float nearest 0.001 is slightly larger than 0.001, so 30 / 0.001f falls just under 30000
  // and is cut to 29999. The 900 m transducer depth is not subtracted: depths in this record are
  // already relative to it.
  EXPECT_EQ(s.bath[2], 29999);
  EXPECT_EQ(s.bath_acrosstrack[2], -4000);  // -4 m lies on the 1 mm grid and is kept exactly
}

TEST_F(Format72, ZeroDepthsGiveZeroCounts) {
  const std::string path = dir_.path("z.qz1");
  // With every depth 0 there is no deepest beam to take a scale from. A scale of 0 would make each
  // count 0 / 0.
  ASSERT_TRUE(qz::test::write_file(path, record({0.0, 0.0, 0.0}, 3).data()));
  Descriptor d(QZF_TOVEXQZ1, path, "rb");
  int error = 0;
  ASSERT_EQ(d.read(&error), QZ_SUCCESS);
  for (int i = 0; i < 3; i++) EXPECT_EQ(d.store().bath[i], 0);
}

TEST_F(Format72, CommentsAreNotWritten) {
  const std::string path = dir_.path("c.qz1");
  {
    Descriptor d(QZF_TOVEXQZ1, path, "wb");
    Ping c;
    c.kind = QZ_DATA_COMMENT;
    c.comment = "dropped";
    int error = 0;
    ASSERT_EQ(qz::test::insert(d.get(), d->own_store, c, &error), QZ_SUCCESS);
    // Success with nothing written: a comment does not stop a copy into this format, it just
    // leaves no trace in the file.
    EXPECT_EQ(d.write(&error), QZ_SUCCESS);
  }
  EXPECT_TRUE(qz::test::read_file(path).empty());
}

TEST_F(Format72, DamagedCountIsUnintelligibleAndTheNextRecordIsFound) {
  struct Case {
    const char *name;
    int32_t count;
    int error;
    int records_after;
  } cases[] = {
      {"negative", -2, QZ_ERROR_UNINTELLIGIBLE, 1},
      {"past any sonar", 1 << 30, QZ_ERROR_UNINTELLIGIBLE, 1},
      {"more than the file holds", 1 << 20, QZ_ERROR_UNINTELLIGIBLE, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The size field is right here and only the count is wrong. 1 << 20 soundings would need about
    // 29 MB, while the file has 204 bytes. Unlike in format 71, the id in front of each record
    // lets the reader find the next one.
    Bytes bad = record({1.0, 2.0}, c.count);
    Bytes good = record({3.0}, 1);
    std::vector<unsigned char> file = bad.data();
    file.insert(file.end(), good.data().begin(), good.data().end());
    const std::string path = dir_.path("d.qz1");
    ASSERT_TRUE(qz::test::write_file(path, file));
    Descriptor d(QZF_TOVEXQZ1, path, "rb");
    int error = 0;
    EXPECT_EQ(d.read(&error), QZ_FAILURE);
    EXPECT_EQ(error, c.error);
    int good_reads = 0;
    while (d.read(&error) == QZ_SUCCESS) good_reads++;
    EXPECT_EQ(good_reads, c.records_after);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

TEST_F(Format72, CountPastTheRecordSizeIsRefusedAndTheNextRecordReadWhole) {
  struct Case {
    const char *name;
    Bytes bad;
    // A size is used to skip the refused record only if it covers a header and ends within the
    // file; otherwise the next read starts right after the 56-byte header. Size 116 with count 3
    // is refused because three soundings need 144 bytes.
    int next_read_from;  // where the refused record's size says it ends, or its header when no record could
  } cases[] = {
      {"one sounding more than the size holds", record({1.0, 2.0}, 3), 116},
      {"a size ending inside the soundings", record({1.0, 2.0, 3.0}, 3, 100), 100},
      {"a size shorter than a header", record({}, 0, 0), 56},
      {"a size past the end of the file", record({1.0, 2.0}, 1 << 20, 1 << 24), 56},
      {"a size under 1 MB past the end of the file", record({1.0, 2.0}, 1 << 16, 1 << 19), 56},
  };
  const Bytes good = record({3.0, 4.5}, 2);
  // The good record read alone gives the values it must read with anything before it.
  const std::string alone = dir_.path("alone.qz1");
  ASSERT_TRUE(qz::test::write_file(alone, good.data()));
  Descriptor reference(QZF_TOVEXQZ1, alone, "rb");
  int error = 0;
  ASSERT_EQ(reference.read(&error), QZ_SUCCESS);
  // The expected values come through the same driver and so carry the same rounding, which is why
  // the comparisons below can be exact.
  const Ping want = qz::test::extract(reference.get(), reference->own_store);
  ASSERT_EQ(want.bath.size(), 2u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> file = c.bad.data();
    file.insert(file.end(), good.data().begin(), good.data().end());
    const std::string path = dir_.path("p.qz1");
    ASSERT_TRUE(qz::test::write_file(path, file));
    Descriptor d(QZF_TOVEXQZ1, path, "rb");
    EXPECT_EQ(d.read(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    EXPECT_EQ(d->new_kind, 0);
    ASSERT_EQ(d.read(&error), QZ_SUCCESS);
    // The position is where the read began, not where the id was found: with size 100 the good
    // record starts at 144, and the 44 bytes before it are skipped within the same read.
    EXPECT_EQ(d->file_record_pos, c.next_read_from);
    EXPECT_EQ(d.store().sonardepth, 900.0);
    const Ping got = qz::test::extract(d.get(), d->own_store);
    EXPECT_EQ(got.time_d, want.time_d);
    EXPECT_EQ(got.lat, want.lat);
    EXPECT_EQ(got.heading, want.heading);
    EXPECT_EQ(got.bath, want.bath);
    EXPECT_EQ(got.across, want.across);
    EXPECT_EQ(got.along, want.along);
    EXPECT_EQ(d.read(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(d->file_bytes_read, static_cast<int>(file.size()));
  }
}

TEST_F(Format72, TruncatedFileEndsAtTheLastWholeRecord) {
  const std::string whole = dir_.path("whole.qz1"), cut = dir_.path("cut.qz1");
  ASSERT_TRUE(write(whole, {soundings(3), soundings(2)}));
  const auto bytes = qz::test::read_file(whole);
  ASSERT_EQ(bytes.size(), 60u + 84u + 60u + 56u);
  for (size_t len = 0; len < bytes.size(); len++) {
    SCOPED_TRACE(len);
    ASSERT_TRUE(qz::test::write_file(cut, std::vector<unsigned char>(bytes.begin(), bytes.begin() + len)));
    Descriptor d(QZF_TOVEXQZ1, cut, "rb");
    int error = 0, good = 0;
    while (d.read(&error) == QZ_SUCCESS) good++;
    // The first record ends at 60 + 3 x 28 = 144. At 143 only the last checksum byte is missing,
    // and the record still does not count, although a wrong checksum value would be accepted. A
    // cut record is reported as the end of the file, not as unintelligible.
    EXPECT_EQ(good, len >= 144 ? 1 : 0);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

}  // namespace

}  // namespace test_tovexqz1
