// Format 71 records through the driver's read and write slots: the V4/V5
// switch, byte-identical rewrites, the old record versions, comments, and
// damaged files (truncated, bad counts, flipped bytes, unknown ids).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "generic_test.hpp"
#include "sonarcore/formats/qz71/qz71_layout.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_qzvrtaih {

namespace {

using qz::test::Bytes;
using qz::test::Descriptor;
using qz::test::Ping;

Ping comment(const std::string &text) {
  Ping p;
  p.kind = QZ_DATA_COMMENT;
  p.comment = text;
  return p;
}

// A realistic small ping: depths, flags, amplitudes and sidescan.
Ping survey(int nbath, int namp, int nss, double seed = 0.0) {
  Ping p = Ping::sized(nbath, namp, nss);
  // The seed moves the time and each depth by the same number, so pings that share a file can be
  // told apart: seed 1.0 puts beam 0 at 121.0 instead of 120.0.
  p.time_d = 1.7e9 + seed;
  for (int i = 0; i < nbath; i++) {
    p.bath[i] = 120.0 + 0.1 * i + seed;
    // Spreads the beams evenly from -200 to 200. The max keeps a single beam from dividing 0.0 by
    // 0, which would give NaN; that beam lands at -200.
    p.across[i] = -200.0 + 400.0 * i / std::max(1, nbath - 1);
    p.along[i] = 0.5 * std::sin(i);
    // Beams 3, 20, 37 and so on are null; beams 5, 18, 31 and so on carry the two manual flag
    // bits. The null test comes first, so it wins where both match, as at beam 122.
    p.flag[i] = static_cast<char>(i % 17 == 3 ? QZ_FLAG_NULL : i % 13 == 5 ? (QZ_FLAG_MANUAL | QZ_FLAG_FLAG) : 0);
  }
  for (int j = 0; j < namp; j++) p.amp[j] = -30 + j % 50;
  for (int k = 0; k < nss; k++) {
    p.ss[k] = k % 11 == 0 ? -1e9 : 10.0 + k % 200;
    p.ssx[k] = -250.0 + 500.0 * k / std::max(1, nss - 1);
  }
  return p;
}

// Writes each ping through insert + the write slot; false on any failure.
bool write_file(const std::string &path, const std::vector<Ping> &pings) {
  // The bool result lets callers stop with ASSERT_TRUE. The descriptor is local, so it is
  // destroyed before a caller opens the same path for reading.
  Descriptor d(QZF_QZVRTAIH, path, "wb");
  for (const Ping &p : pings) {
    int error = 0;
    if (qz::test::insert(d.get(), d->own_store, p, &error) != QZ_SUCCESS) return false;
    if (d.write(&error) != QZ_SUCCESS) return false;
  }
  return true;
}

// One entry per read call, failed calls included, so an undamaged file of a few records gives one
// entry more than it has records: the last is the end of the file.
struct ReadResult {
  int status;
  int error;
  int kind;
  int nbath;
};

// Reads until a fatal error (or a bound on the number of reads).
std::vector<ReadResult> read_all(const std::string &path, int max_reads = 100) {
  Descriptor d(QZF_QZVRTAIH, path, "rb");
  std::vector<ReadResult> out;
  for (int i = 0; i < max_reads; i++) {
    int error = 0;
    const int status = d.read(&error);
    EXPECT_EQ(d->new_error, error);
    out.push_back({status, error, d->new_kind, d.store().beams_bath});
    // A failure with an error of zero or below does not stop the loop. QZ_ERROR_UNINTELLIGIBLE is
    // such an error, so the damaged-count test sees what the read after it returns.
    if (error > 0) break;
  }
  return out;
}

// Reads every record of `in` and writes it to `out` as read.
void recopy(const std::string &in, const std::string &out) {
  // The reader's own store goes straight to the writer, with no extract and insert between them,
  // so no conversion of units can hide or cause a difference. A failed ASSERT in the loop leaves
  // this helper, not the calling test.
  Descriptor r(QZF_QZVRTAIH, in, "rb");
  Descriptor w(QZF_QZVRTAIH, out, "wb");
  int error = 0;
  while (r.read(&error) == QZ_SUCCESS) ASSERT_EQ(w->write_ping(0, w.get(), r->own_store, &error), QZ_SUCCESS);
  // Any failed read ends the loop, so this check tells the normal end of the file from a record
  // that could not be read.
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

class Format71 : public testing::Test {
 protected:
  // Runs once the test body has returned and its local descriptors are destroyed, so a block still
  // held then shows up as a higher count. googletest builds a new fixture for each test, which
  // gives each its own baseline.
  void TearDown() override { EXPECT_EQ(qz::test::tracked_blocks(), blocks_at_start_); }
  int blocks_at_start_ = qz::test::tracked_blocks();
  qz::test::TempDir dir_;
};

TEST_F(Format71, RecordVersionFollowsTheLargestCount) {
  // The header takes 90 bytes in V4 and 98 in V5. A beam adds 7 (one flag byte and three 16-bit
  // values), an amplitude 2 and a sidescan pixel 6. 32767 is the largest 16-bit count, and one
  // count above it is enough to switch the record: 10 beams with 32768 amplitudes give 98 + 70 +
  // 65536 = 65704 bytes.
  struct Case {
    int nbath, namp, nss;
    const char *id;
    size_t size;
  } cases[] = {
      {0, 0, 0, "V4", 90},
      {32767, 0, 0, "V4", 90 + 7 * 32767},
      {32768, 0, 0, "V5", 98 + 7 * 32768},
      {10, 32768, 0, "V5", 98 + 70 + 2 * 32768},
      {0, 0, 32768, "V5", 98 + 6 * 32768},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.nbath) + " " + std::to_string(c.namp) + " " + std::to_string(c.nss));
    const std::string path = dir_.path("v.qz71");
    ASSERT_TRUE(write_file(path, {survey(c.nbath, c.namp, c.nss)}));
    const auto bytes = qz::test::read_file(path);
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), c.id);
    Descriptor d(QZF_QZVRTAIH, path, "rb");
    int error = 0;
    ASSERT_EQ(d.read(&error), QZ_SUCCESS);
    EXPECT_EQ(d->new_kind, QZ_DATA_DATA);
    EXPECT_EQ(d.store().beams_bath, c.nbath);
    EXPECT_EQ(d.store().beams_amp, c.namp);
    EXPECT_EQ(d.store().pixels_ss, c.nss);
    EXPECT_GE(d->beams_bath_max, c.nbath);
    EXPECT_GE(d->pixels_ss_max, c.nss);
    // The byte count must cover the whole record, and the next read must find the end of the file:
    // together they show that the reader consumed exactly what was written.
    EXPECT_EQ(d->file_bytes_read, static_cast<int>(c.size));
    EXPECT_EQ(d.read(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

TEST_F(Format71, MixedFileRewritesByteForByte) {
  const std::string a = dir_.path("a.qz71"), b = dir_.path("b.qz71");
  ASSERT_TRUE(write_file(
      a, {comment("start of line 7"), survey(400, 400, 1024), survey(0, 0, 0), comment(std::string(150, 'c')),
          survey(33000, 10, 40000, 1.0), survey(3, 0, 5, 2.0), comment("")}));
  // The 150-character comment was already cut when the first file was written, so the copy can
  // match it byte for byte. The 33000-beam ping puts a V5 record between V4 ones, so the version
  // has to be chosen again for each record.
  recopy(a, b);
  EXPECT_EQ(qz::test::read_file(a), qz::test::read_file(b));
  const auto results = read_all(a);
  ASSERT_EQ(results.size(), 8u);
  // In file order, 2 for a comment and 1 for a ping. The empty ping and the empty comment count as
  // records too; the eighth result is the end of the file.
  const int kinds[] = {2, 1, 1, 2, 1, 1, 2};
  for (int i = 0; i < 7; i++) EXPECT_EQ(results[i].kind, kinds[i]) << i;
}

TEST_F(Format71, LongCommentKeepsItsFirst128Characters) {
  std::string text;
  for (int i = 0; i < 150; i++) text += static_cast<char>('a' + i % 26);
  const std::string path = dir_.path("c.qz71");
  ASSERT_TRUE(write_file(path, {comment(text)}));
  const auto bytes = qz::test::read_file(path);
  // Two id bytes and a text field of 128. A text that fills the field leaves no room for a NUL, so
  // the reader cannot rely on finding one in the file.
  ASSERT_EQ(bytes.size(), 130u);
  EXPECT_EQ(std::string(bytes.begin() + 2, bytes.end()), text.substr(0, 128));  // no terminator
  Descriptor d(QZF_QZVRTAIH, path, "rb");
  int error = 0;
  ASSERT_EQ(d.read(&error), QZ_SUCCESS);
  EXPECT_EQ(qz::test::extract(d.get(), d->own_store).comment, text.substr(0, 128));
}

TEST_F(Format71, DeepBeamReadsBackWithinOneScaleStep) {
  Ping p = survey(3, 0, 0);
  p.bath = {500.0, 6012.0, 800.0};
  const std::string path = dir_.path("deep.qz71");
  {
    Descriptor w(QZF_QZVRTAIH, path, "wb");
    // The store needs the transducer depth before the insert, because the stored counts are
    // relative to it: 6012 m becomes 6000 m below a transducer at 12 m. At 0.2 m per count that is
    // 30000, which still fits 16 bits.
    w.store().sonardepth = 12.0;
    int error = 0;
    ASSERT_EQ(qz::test::insert(w.get(), w->own_store, p, &error), QZ_SUCCESS);
    ASSERT_EQ(w.write(&error), QZ_SUCCESS);
  }
  Descriptor d(QZF_QZVRTAIH, path, "rb");
  int error = 0;
  ASSERT_EQ(d.read(&error), QZ_SUCCESS);
  EXPECT_EQ(d.store().depth_scale, 0.2f);
  EXPECT_EQ(d.store().bath[1], 30000);
  const Ping out = qz::test::extract(d.get(), d->own_store);
  EXPECT_NEAR(out.bath[1], 12.0 + 6000.0, 1e-3);
}

// Old records, built byte by byte.
Bytes old_header(const char *id, int16_t nbath, int16_t depth_scale_mm, int16_t distance_scale_mm) {
  // Only the leading fields the old versions share; each caller appends its own tail and then the
  // beams. Day 32 is 1 February and minute 61 is 01:01. Longitude is in minutes, 21570 / 60 =
  // 359.5, and 5400 minutes, or 90 degrees, must come back as latitude 0. Heading 16384 is a
  // quarter of 65536, so 90 degrees, and speed 1000 reads as 10.0.
  Bytes r(QZ_BIG_ENDIAN);
  r.text(id, 2).i16(2000).i16(32).i16(61).i16(5).i16(250);  // 2000-02-01 01:01:05.25
  r.u16(21570).u16(0).u16(5400).u16(0);                     // 359.5 E, 0 N
  r.u16(16384).u16(1000);                                   // heading, speed
  r.i16(nbath).i16(0).i16(0).i16(depth_scale_mm).i16(distance_scale_mm);
  return r;
}

void add_beams(Bytes &r, const std::vector<int16_t> &depths) {
  // Each array is written whole before the next one starts: flags, depths, across-track,
  // along-track. Across-track is 10 counts per beam, so beam 2 at a 50 mm scale lies at 20 x 0.05
  // = 1.0 m.
  for (size_t i = 0; i < depths.size(); i++) r.u8(0);
  for (int16_t v : depths) r.i16(v);
  for (size_t i = 0; i < depths.size(); i++) r.i16(static_cast<int16_t>(10 * i));
  for (size_t i = 0; i < depths.size(); i++) r.i16(0);
}

TEST_F(Format71, OldVersionsAreReadIntoTheCurrentStore) {
  Bytes dd = old_header("dd", 3, 100, 50);
  dd.i16(20).i16(0);  // transducer 20 x 100 mm, no altitude
  add_beams(dd, {1000, 1100, 900});
  Bytes nn = old_header("nn", 2, 10, 10);
  // With a 10 mm scale the depths are 1 m and 3 m, so relative to the 3 m transducer they become
  // -2 and 0. The width 150 means 1.5 degrees, the zero width is read as 2.0, and of 0x0102 only
  // the low byte reaches ss_type.
  nn.i16(300).i16(0).i16(150).i16(0).i16(0x0102);  // transducer 3 m; depths above it
  add_beams(nn, {100, 300});
  Bytes ddv3 = old_header("DD", 1, 10, 10);
  // This version holds transducer depth and altitude as 32-bit millimetres: 12345 is 12.345 m. Its
  // depths are already relative, so 4000 x 10 mm + 12.345 gives 52.345 m.
  ddv3.i32(12345).i32(50000).i16(0).i16(200).i16(3);
  add_beams(ddv3, {4000});
  Bytes old_comment(QZ_BIG_ENDIAN);
  old_comment.text("##", 2).zeros(36).text("written long ago", 128);

  std::vector<unsigned char> file;
  // All four records share one file, so a later one can be found only if each earlier one was
  // consumed to its exact length.
  for (const Bytes *r : {&dd, &nn, &ddv3, &old_comment}) file.insert(file.end(), r->data().begin(), r->data().end());
  const std::string path = dir_.path("old.qz71");
  ASSERT_TRUE(qz::test::write_file(path, file));

  Descriptor d(QZF_QZVRTAIH, path, "rb");
  // A reference to the store that each read fills again, so the checks on a record have to stand
  // before the next read.
  qzsys_vrtaih &s = d.store();
  int error = 0;
  ASSERT_EQ(d.read(&error), QZ_SUCCESS);  // dd
  EXPECT_EQ(s.longitude, 359.5);
  EXPECT_EQ(s.latitude, 0.0);
  EXPECT_EQ(s.sonardepth, 2.0);
  EXPECT_NEAR(s.heading, 90.0, 0.001);
  EXPECT_FLOAT_EQ(s.speed, 10.0f);
  EXPECT_EQ(s.beam_xwidth, 2.0f);
  EXPECT_EQ(s.beam_lwidth, 2.0f);
  EXPECT_EQ(s.ss_type, 0);
  // 108 m in 4 mm steps is 27000 counts; 3 mm steps would need 36000, more than 16 bits hold.
  EXPECT_FLOAT_EQ(s.depth_scale, 0.004f);  // deepest 108 m below the transducer
  Ping out = qz::test::extract(d.get(), d->own_store);
  EXPECT_EQ(out.time_i[0], 2000);
  EXPECT_EQ(out.time_i[1], 2);
  EXPECT_EQ(out.time_i[2], 1);
  EXPECT_EQ(out.time_i[6], 250000);
  EXPECT_NEAR(out.bath[0], 100.0, 0.0045);
  EXPECT_NEAR(out.bath[1], 110.0, 0.0045);
  EXPECT_NEAR(out.bath[2], 90.0, 0.0045);
  EXPECT_NEAR(out.across[2], 1.0, 1e-6);

  ASSERT_EQ(d.read(&error), QZ_SUCCESS);  // nn
  EXPECT_EQ(s.depth_scale, 1.0f);         // no depth below the transducer
  EXPECT_FLOAT_EQ(s.beam_xwidth, 1.5f);
  EXPECT_EQ(s.beam_lwidth, 2.0f);
  EXPECT_EQ(s.ss_type, 2);
  EXPECT_EQ(s.bath[0], -2);
  EXPECT_EQ(s.bath[1], 0);

  ASSERT_EQ(d.read(&error), QZ_SUCCESS);  // DD
  EXPECT_DOUBLE_EQ(s.sonardepth, 12.345);
  EXPECT_DOUBLE_EQ(s.altitude, 50.0);
  EXPECT_EQ(s.beam_xwidth, 2.0f);
  EXPECT_FLOAT_EQ(s.beam_lwidth, 2.0f);
  EXPECT_EQ(s.ss_type, 3);
  EXPECT_EQ(s.bath[0], 4000);  // already relative to the transducer
  EXPECT_NEAR(qz::test::extract(d.get(), d->own_store).bath[0], 52.345, 1e-4);

  ASSERT_EQ(d.read(&error), QZ_SUCCESS);  // ##
  EXPECT_EQ(d->new_kind, QZ_DATA_COMMENT);
  EXPECT_EQ(qz::test::extract(d.get(), d->own_store).comment, "written long ago");
  EXPECT_EQ(d.read(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST_F(Format71, TruncatedFileEndsAtTheLastWholeRecord) {
  const std::string whole = dir_.path("whole.qz71"), cut = dir_.path("cut.qz71");
  ASSERT_TRUE(write_file(whole, {survey(20, 20, 30), comment("middle"), survey(15, 0, 0)}));
  const auto bytes = qz::test::read_file(whole);
  // File offsets at which each record is complete: 450, 580 and the full size, 775. A cut at 449
  // must give no record and a cut at 450 exactly one. The full size itself is not tried, so the
  // last record is incomplete in each cut.
  const size_t ends[] = {90 + 7 * 20 + 2 * 20 + 6 * 30, 90 + 7 * 20 + 2 * 20 + 6 * 30 + 130, bytes.size()};
  for (size_t len = 0; len < bytes.size(); len++) {
    SCOPED_TRACE(len);
    ASSERT_TRUE(qz::test::write_file(cut, std::vector<unsigned char>(bytes.begin(), bytes.begin() + len)));
    const auto results = read_all(cut);
    size_t whole_records = 0;
    for (size_t e : ends) whole_records += e <= len;
    ASSERT_EQ(results.size(), whole_records + 1);
    for (size_t i = 0; i < whole_records; i++) EXPECT_EQ(results[i].status, QZ_SUCCESS);
    EXPECT_EQ(results.back().status, QZ_FAILURE);
    EXPECT_EQ(results.back().error, QZ_ERROR_READ_EOF);
  }
}

TEST_F(Format71, ImpossibleCountIsUnintelligibleAndEndsTheData) {
  const std::string good = dir_.path("good.qz71"), bad = dir_.path("bad.qz71");
  // A V4 ping, then a V5 ping whose counts get damaged.
  ASSERT_TRUE(write_file(good, {survey(5, 5, 5), survey(40000, 0, 0), comment("after")}));
  using qz::fmt71::field_offset;
  using qz::fmt71::HeaderField;
  constexpr size_t kV5 = qz::fmt71::kV5CountWidth;
  // Start of the second record, 165 bytes in. Field offsets depend on the count width, so the V5
  // record needs the V5 width.
  const size_t v5 = 90 + 7 * 5 + 2 * 5 + 6 * 5;
  struct Case {
    const char *name;
    size_t offset;
    int32_t value;
    int error;
  } cases[] = {
      {"negative beams", v5 + field_offset(HeaderField::beams_bath, kV5), -3, QZ_ERROR_UNINTELLIGIBLE},
      {"beams past any sonar", v5 + field_offset(HeaderField::beams_bath, kV5), 1 << 30, QZ_ERROR_UNINTELLIGIBLE},
      {"negative pixels", v5 + field_offset(HeaderField::pixels_ss, kV5), INT32_MIN, QZ_ERROR_UNINTELLIGIBLE},
      {"more beams than the file holds", v5 + field_offset(HeaderField::beams_bath, kV5), 1 << 23, QZ_ERROR_READ_EOF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Read afresh for each case, so the file carries one damaged count at a time.
    auto bytes = qz::test::read_file(good);
    qz::put_be<int32_t>(bytes.data() + c.offset, c.value);
    ASSERT_TRUE(qz::test::write_file(bad, bytes));
    const auto results = read_all(bad);
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[0].status, QZ_SUCCESS);
    EXPECT_EQ(results[1].status, QZ_FAILURE);
    EXPECT_EQ(results[1].error, c.error);
    // The counts give a record's length, so after a bad one the start of the next record is
    // unknown and the trailing comment is not returned. An unintelligible count takes one more
    // read to reach the end, three results in all; the count that runs past the end of the file
    // gets there in two.
    EXPECT_EQ(results.back().error, QZ_ERROR_READ_EOF);
    EXPECT_LE(results.size(), 3u);
  }
  // A negative V4 count is damaged the same way.
  auto bytes = qz::test::read_file(good);
  qz::put_be<int16_t>(bytes.data() + field_offset(HeaderField::beams_amp, qz::fmt71::kV4CountWidth), -1);
  ASSERT_TRUE(qz::test::write_file(bad, bytes));
  const auto results = read_all(bad);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(results[0].kind, 0);
  EXPECT_EQ(results[1].error, QZ_ERROR_READ_EOF);
}

TEST_F(Format71, FlippedBytesNeverReadOutOfBounds) {
  const std::string good = dir_.path("good.qz71"), bad = dir_.path("bad.qz71");
  ASSERT_TRUE(write_file(good, {survey(6, 6, 8), comment("x"), survey(4, 0, 2)}));
  const auto bytes = qz::test::read_file(good);
  for (size_t i = 0; i < bytes.size(); i++) {
    auto flipped = bytes;
    // The mask has four bits set, so each byte really changes: ids, counts and data in turn. Many
    // flips leave a readable record with other values, so only the ending is checked.
    flipped[i] ^= 0xA5;
    ASSERT_TRUE(qz::test::write_file(bad, flipped));
    const auto results = read_all(bad, 10);
    EXPECT_GT(results.back().error, 0) << i;  // ended, well before the bound
  }
}

TEST_F(Format71, UnknownIdEndsTheData) {
  const std::string path = dir_.path("zz.qz71");
  ASSERT_TRUE(write_file(path, {comment("first")}));
  auto bytes = qz::test::read_file(path);
  bytes.push_back('z');
  bytes.push_back('z');
  // The zeros make the unknown record longer than a V4 or V5 header, so the end of the data comes
  // from the id and not from a lack of bytes.
  bytes.resize(bytes.size() + 200, 0);
  ASSERT_TRUE(qz::test::write_file(path, bytes));
  const auto results = read_all(path);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].kind, 0);
  EXPECT_EQ(results[1].error, QZ_ERROR_READ_EOF);
}

TEST_F(Format71, TracesAtHighVerbosity) {
  const std::string path = dir_.path("t.qz71");
  ASSERT_TRUE(write_file(path, {survey(3, 3, 3), comment("traced")}));
  Descriptor d(QZF_QZVRTAIH, path, "rb");
  int error = 0;
  testing::internal::CaptureStderr();
  // Calls the read slot directly because the verbosity is its first argument. Of the three reads
  // only the last fails, at the end of the file.
  ASSERT_EQ(d->read_ping(5, d.get(), d->own_store, &error), QZ_SUCCESS);
  qz::test::extract(d.get(), d->own_store);
  ASSERT_EQ(d->read_ping(5, d.get(), d->own_store, &error), QZ_SUCCESS);
  EXPECT_EQ(d->read_ping(5, d.get(), d->own_store, &error), QZ_FAILURE);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("<qzr_rt_qzvrtaih> called"), std::string::npos);
  EXPECT_NE(out.find("dbg2       nbath: 3"), std::string::npos);
  EXPECT_NE(out.find("error:      4"), std::string::npos);
}

TEST_F(Format71, ShortWriteIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Descriptor d(QZF_QZVRTAIH, "/dev/full", "wb");
  int error = 0;
  // The record takes 90 + 7 x 2000 = 14090 bytes. A small one could sit in the stream's buffer,
  // and the full device would not be noticed during the write call.
  ASSERT_EQ(qz::test::insert(d.get(), d->own_store, survey(2000, 0, 0), &error), QZ_SUCCESS);
  EXPECT_EQ(d.write(&error), QZ_FAILURE);  // larger than the stream's buffer: written at once
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
}

TEST_F(Format71, WriterRefusesKindsWithoutARecord) {
  const std::string path = dir_.path("nav.qz71");
  {
    Descriptor d(QZF_QZVRTAIH, path, "wb");
    Ping nav;
    nav.kind = 12;
    int error = 0;
    ASSERT_EQ(qz::test::insert(d.get(), d->own_store, nav, &error), QZ_SUCCESS);
    EXPECT_EQ(d.write(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
  }
  // The refusal has to come before any output, or part of a record would be left in the file. The
  // inner scope ends the writer first, so nothing is still buffered here.
  EXPECT_TRUE(qz::test::read_file(path).empty());
}

}  // namespace

}  // namespace test_qzvrtaih
