// Format 89 frame and roads: resynchronisation and damaged frames, ping
// assembly, the File Header and File Catalog written and read, catalog
// order, the copy round trip, held-back comments and the store's life.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
// The 7k frame builder of the format-88 tests, after what it uses.
#include "sonarcore/formats/reson7k/tests/support/r7k_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_reson7k3_frame {

using r7ktest::append;
using r7ktest::Bytes;
using r7ktest::Frame;
using r7ktest::frame;

namespace {

// A descriptor open on a format-89 file for reading or writing.
class Session89 {
 public:
  // Opens the file with limits so wide that the test records pass them: the whole globe, 1962 to
  // 2062 and speeds up to 1000000. A failed open does not throw. It only leaves its status behind,
  // so a test has to check ok() before it touches the descriptor or the store.
  Session89(const std::string &path, bool write) {
    const double bounds[4] = {-360, 360, -90, 90};
    const int btime[7] = {1962, 2, 21, 10, 30, 0, 0};
    const int etime[7] = {2062, 2, 21, 10, 30, 0, 0};
    double btime_d = 0, etime_d = 0;
    int nb = 0, na = 0, ns = 0;
    if (write)
      status_ = qz_write_init(0, path.c_str(), QZF_RESON7K3, &handle_, &nb, &na, &ns, &error_);
    else
      status_ = qz_read_init(0, path.c_str(), QZF_RESON7K3, 1, 0, bounds, btime, etime, 0.0, 1000000.0, &handle_,
                             &btime_d, &etime_d, &nb, &na, &ns, &error_);
  }
  // Closes a session that the test left open and drops the result. Tests that read a written file
  // back put the writer in an inner block, because the catalog is only in the file once the
  // session is closed.
  ~Session89() { close(); }
  // A copy would hold the same handle and close it a second time.
  Session89(const Session89 &) = delete;
  Session89 &operator=(const Session89 &) = delete;

  // Returns the error code and gives the status through the optional pointer. The handle is
  // cleared, so a second call, such as the destructor's after an explicit close, does nothing and
  // returns 0.
  int close(int *status = nullptr) {
    int error = 0;
    int s = QZ_SUCCESS;
    if (handle_ != nullptr) s = qz_close(0, &handle_, &error);
    handle_ = nullptr;
    if (status != nullptr) *status = s;
    return error;
  }
  // Tells only how the open went; later reads, writes and closes do not change it.
  bool ok() const { return status_ == QZ_SUCCESS; }
  qz_io_descriptor *d() const { return static_cast<qz_io_descriptor *>(handle_); }
  // Goes through the descriptor, so it needs a session that is open. The same store is used by one
  // read after another, so a test must check or copy a record before reading the next.
  qzsys_reson7k3 *store() const { return static_cast<qzsys_reson7k3 *>(d()->own_store); }
  // The frame reader's road, without the ping completion of the read slot.
  int read(int *kind, int *error) const {
    // The kind is taken from the store even when the read fails, so it means something only
    // together with a successful status.
    const int status = qzr_reson7k3_rd_data(0, handle_, store(), error);
    *kind = store()->kind;
    return status;
  }
  // The store may belong to another session: a test can pass a reader's store straight to a
  // writer.
  int write(qzsys_reson7k3 *s, int *error) const { return qz_write_ping(0, handle_, s, error); }

 private:
  void *handle_ = nullptr;
  // Starts as a failure so that ok() holds only after an open has succeeded.
  int status_ = QZ_FAILURE;
  int error_ = 0;
};

// Sets only type, seconds and minutes; the other header fields keep the builder's defaults. Tests
// order their records by seconds alone, within the same minute unless told otherwise.
Frame at_time(uint32_t type, float seconds, uint8_t minutes = 7) {
  Frame f;
  f.type = type;
  f.seconds = seconds;
  f.minutes = minutes;
  return f;
}

// A File Header frame; with a catalog pointer when `catalog_size` is not 0.
Bytes file_header(uint32_t catalog_size = 0, uint64_t catalog_offset = 0, bool optional = false) {
  // The header without subsystems has 316 data bytes, so the plain frame is 64 + 316 + 4 = 384
  // bytes long.
  Bytes data = r7ktest::fileheader_data({});
  Frame f = at_time(7200, 1.0f);
  if (optional || catalog_size != 0) {
    // The offset counts from the start of the frame, header included: 64 + 316 = 380. The 12 bytes
    // of catalog size and offset make the frame 396 bytes long, which is the length the tests
    // below rely on.
    f.opt_offset = static_cast<uint32_t>(64 + data.size());
    f.opt_id = 7300;
    qz::test::Bytes o(QZ_LITTLE_ENDIAN);
    o.u32(catalog_size).u64(catalog_offset);
    append(data, o.data());
  }
  return frame(f, data);
}

// The frames of one ping at `seconds`: 7000, 7027 with n detections, 7028.
std::vector<Bytes> ping_frames(uint32_t ping, float seconds) {
  // The three frames share ping number and time, which lets the reader gather them into one ping.
  // The 7027 has four detections and no optional data.
  return {frame(at_time(7000, seconds), r7ktest::settings_data(ping)),
          frame(at_time(7027, seconds), r7ktest::rawdetection_data(ping, 4)),
          frame(at_time(7028, seconds), r7ktest::snippet_data(ping, 3, 5))};
}

// A ping whose 7027 carries its soundings (optional data behind its four
// 22-byte detections) and which has its processed sidescan.
std::vector<Bytes> finished_ping_frames(uint32_t ping, float seconds) {
  Bytes detections = r7ktest::rawdetection_data(ping, 4);
  qz::test::Bytes o(QZ_LITTLE_ENDIAN);
  // A 45-byte block for the whole ping comes first, followed by 20 bytes for each of the four
  // detections. The third value of those runs -3, -1, 1, 3, so the soundings differ from each
  // other.
  o.f32(400000.0f).f64(0.8).f64(-2.1).f32(1.2f).u8(1).f32(0.0f).f32(0.0f).f32(0.0f).f32(0.0f).f32(4.5f);
  for (int i = 0; i < 4; ++i) o.f32(40.0f).f32(0.0f).f32(-3.0f + 2.0f * static_cast<float>(i)).f32(0.0f).f32(0.0f);
  append(detections, o.data());
  Frame f = at_time(7027, seconds);
  // Optional data starts behind the 64-byte frame header, the 99 fixed bytes of the record and
  // four detections of 22 bytes: 64 + 99 + 88 = 251. It has to change with the number of
  // detections above.
  f.opt_offset = 64 + 99 + 22 * 4;
  f.opt_id = 7027;
  return {frame(at_time(7000, seconds), r7ktest::settings_data(ping)), frame(f, detections),
          frame(at_time(7028, seconds), r7ktest::snippet_data(ping, 3, 5)),
          frame(at_time(3199, seconds), r7ktest::sidescan_data(ping, 8))};
}

// One frame's place in a file, for a hand-made catalog.
struct Placed {
  // Counted in bytes from the start of the file to the first byte of the frame.
  uint64_t offset;
  Bytes bytes;
};

// Builds a 7300 record from frames that already exist. A 14-byte head with the entry count is
// followed by 48 bytes for each entry, so the frame takes 64 + 14 + 48 n + 4 = 82 + 48 n bytes.
Bytes catalog_frame(const std::vector<Placed> &entries, int64_t declared = -1) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u32(14).u16(1).u32(declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(entries.size())).u32(0);
  for (const Placed &p : entries) {
    const unsigned char *h = p.bytes.data();
    // Size, type, device and time are lifted from the frame's own header, so an entry cannot
    // disagree with the frame it describes. Type and device are 4-byte fields there and 2-byte
    // fields here; reading the low half is enough for little-endian values below 65536.
    b.u32(qz::get_le<uint32_t>(h + 8)).u64(p.offset).u16(qz::get_le<uint16_t>(h + 32)).u16(qz::get_le<uint16_t>(h + 36));
    b.u16(qz::get_le<uint16_t>(h + 42)).u16(qz::get_le<uint16_t>(h + 20)).u16(qz::get_le<uint16_t>(h + 22));
    b.f32(qz::get_le<float>(h + 24)).u8(h[28]).u8(h[29]).u32(0);
    for (int i = 0; i < 8; ++i) b.u16(0);
  }
  return frame(at_time(7300, 0.0f), b.data());
}

// A file of `frames` behind a File Header whose catalog lists them all
// (its own entry first unless `list_header` is false); `pointer_offset`
// overrides the catalog's offset.
Bytes with_catalog(const std::vector<Bytes> &frames, uint64_t pointer_offset = 0, bool list_header = true) {
  // The header must point to a catalog whose place is not known yet. Its length does not depend on
  // the values, so a header with dummy values gives the 396 bytes at which the first frame will
  // start.
  const std::size_t fh_size = file_header(1, 1).size();
  std::vector<Placed> placed;
  uint64_t at = fh_size;
  for (const Bytes &f : frames) {
    placed.push_back({at, f});
    at += f.size();
  }
  const uint64_t catalog_at = at;
  // The size must match what catalog_frame builds. Six frames and the header's own entry give 82 +
  // 48 x 7 = 418 bytes.
  const Bytes fh = file_header(static_cast<uint32_t>(82 + 48 * (frames.size() + (list_header ? 1 : 0))),
                               pointer_offset != 0 ? pointer_offset : catalog_at);
  // The header stands at offset 0 and goes ahead of the other entries. The catalog does not list
  // itself.
  if (list_header) placed.insert(placed.begin(), Placed{0, fh});
  Bytes file = fh;
  for (const Bytes &f : frames) append(file, f);
  append(file, catalog_frame(placed));
  return file;
}

// Gives a number that no test uses when the store holds no 7027, so a missing detection record
// cannot pass for ping 0.
uint32_t ping_of(const qzsys_reson7k3_RawDetection &m) {
  return m.header.RecordType == 7027 ? m.ping_number : 0xFFFFFFFFu;
}

// A snapshot of one read, taken because the next read reuses the store.
struct Read {
  int status, kind, error;
  uint32_t detection_ping;
};

// Reads up to the first fatal error and keeps that last read in the list too, so a file of three
// records gives four entries. A file that cannot be opened gives an empty list, which fails the
// size checks of the tests.
std::vector<Read> read_all(const std::string &path) {
  Session89 s(path, false);
  std::vector<Read> out;
  if (!s.ok()) return out;
  // The bound ends the loop even if a reader never reports the end of a file.
  for (int i = 0; i < 50; ++i) {
    int kind = 0, error = 0;
    const int status = s.read(&kind, &error);
    out.push_back({status, kind, error, ping_of(s.store()->RawDetection)});
    // Only an error above 0 ends the reading; a failure without one is recorded and the next
    // record is tried.
    if (status != QZ_SUCCESS && error > 0) break;
  }
  return out;
}

TEST(Reson7k3Store, FreshStoreCopyAndRelease) {
  // The count of live blocks is taken before either store exists and compared after both are gone,
  // so a block that is leaked by the copy or by a release shows up as a difference.
  const int before = r7ktest::tracked_blocks();
  void *a = nullptr, *b = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &a, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &b, &error), QZ_SUCCESS);
  auto *s = static_cast<qzsys_reson7k3 *>(a);
  auto *c = static_cast<qzsys_reson7k3 *>(b);
  EXPECT_EQ(s->kind, 0);
  EXPECT_EQ(s->RemoteControl.bytes, nullptr);
  EXPECT_EQ(s->nrec_ProfileAverageTemperature, 0);

  // Records are copied with arrays of their own; members left out keep the
  // destination's contents while the flags come from the source.
  const Bytes f = frame(at_time(7500, 3.0f), Bytes(37, 0x5A));
  ASSERT_EQ(qz::reson7k3::read_raw(0, f.data(), *s, s->RemoteControl, &error), QZ_SUCCESS);
  // Flag and counter are set by hand, without any snippet or position data, to see that they
  // travel on their own.
  s->has_Snippet = 1;
  s->nrec_Position = 4;
  c->Snippet.header.RecordType = 7028;
  EXPECT_EQ(qzsys_reson7k3_copy(0, nullptr, s, c, &error), QZ_SUCCESS);
  ASSERT_EQ(c->RemoteControl.nbytes, 37u);
  // With a shared array, releasing both stores would free the same block twice.
  EXPECT_NE(c->RemoteControl.bytes, s->RemoteControl.bytes);
  EXPECT_EQ(c->RemoteControl.bytes[36], 0x5A);
  EXPECT_EQ(c->has_Snippet, 1);
  EXPECT_EQ(c->Snippet.header.RecordType, 7028u);
  EXPECT_EQ(c->nrec_Position, 4);
  // The copy goes first, while the source still holds its own array. Release also has to clear the
  // caller's pointer, which is checked on the second store.
  EXPECT_EQ(qzsys_reson7k3_deall(0, nullptr, &b, &error), QZ_SUCCESS);
  EXPECT_EQ(qzsys_reson7k3_deall(0, nullptr, &a, &error), QZ_SUCCESS);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(r7ktest::tracked_blocks(), before);
}

TEST(Reson7k3Frame, GarbageIsSkippedWithTheNoticeOnce) {
  qz::test::TempDir dir;
  const std::string path = dir.path() + "/garbage.s7k";
  // Stray bytes stand at the very start and again between two records, so the reader has to search
  // for the next frame both at the beginning and in mid-file.
  Bytes file(13, 0x11);
  append(file, file_header());
  append(file, frame(at_time(1003, 2.0f), Bytes(37, 1)));
  append(file, Bytes(5, 0x22));
  append(file, frame(at_time(1012, 3.0f), Bytes(12, 2)));
  ASSERT_TRUE(qz::test::write_file(path, file));

  testing::internal::CaptureStderr();
  const auto reads = read_all(path);
  const std::string err = testing::internal::GetCapturedStderr();
  // Three records and the end of the file; skipped bytes are not returned as records of their own.
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0].kind, QZ_DATA_HEADER);
  EXPECT_EQ(reads[1].status, QZ_SUCCESS);
  EXPECT_EQ(reads[2].status, QZ_SUCCESS);
  EXPECT_EQ(reads[3].error, QZ_ERROR_READ_EOF);
  const std::string notice = "\nThe QZF_reson7k3 module skipped data between identified\n";
  EXPECT_NE(err.find(notice), std::string::npos);
  // The first and the last match are the same position, so the notice appears exactly once
  // although data was skipped twice.
  EXPECT_EQ(err.find(notice), err.rfind(notice));
  // No record came before this gap, so the earlier one is reported as 0. The identifiers are
  // printed in hexadecimal and decimal: 1C20 is 7200.
  EXPECT_NE(err.find("QZF_reson7k3 skipped 13 bytes between records 0000:0 and 1C20:7200\n"), std::string::npos);
  EXPECT_NE(err.find("reson7k3 record:skip:13 recordid:1c20 7200 deviceid:1bd5 7125 enumerator:0 0 size:384 done:0\n"),
            std::string::npos);
  EXPECT_NE(err.find("QZF_reson7k3 skipped 5 bytes between records 03EB:1003 and 03F4:1012\n"), std::string::npos);
  EXPECT_NE(err.find("reson7k3 record:skip:5 recordid:3f4 1012"), std::string::npos);
}

TEST(Reson7k3Frame, DamagedSizesEndCleanly) {
  qz::test::TempDir dir;
  const Bytes position = frame(at_time(1003, 2.0f), Bytes(37, 1));
  Frame small = at_time(1012, 3.0f);
  // Less than the 64 bytes of a frame header, so no real frame can have this size. The reader must
  // pass over it and still find the whole 1013 frame behind it, which gives two good records.
  small.size = 40;
  Frame beyond = at_time(1012, 3.0f);
  // Claims a frame of 1 GiB in a file of a few hundred bytes.
  beyond.size = 1 << 30;
  struct Case {
    const char *name;
    Bytes tail;
    std::size_t records;  // read before the end
  };
  const Bytes whole = frame(at_time(1013, 4.0f), Bytes(12, 3));
  Bytes small_then_whole = frame(small, Bytes(12, 2));
  append(small_then_whole, whole);
  const Case cases[] = {
      {"size 40 is no header", small_then_whole, 2},
      {"size beyond the end", frame(beyond, Bytes(12, 2)), 1},
      {"cut mid-frame", Bytes(whole.begin(), whole.begin() + 70), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A good record stands ahead of the damage in each case, so a reader that gave up on the whole
    // file would be noticed.
    Bytes file = position;
    append(file, c.tail);
    const std::string path = dir.path() + "/damaged.s7k";
    ASSERT_TRUE(qz::test::write_file(path, file));
    // Captured only to keep the reader's notices out of the test output.
    testing::internal::CaptureStderr();
    const auto reads = read_all(path);
    testing::internal::GetCapturedStderr();
    // The extra entry is the read that met the end of the file.
    ASSERT_EQ(reads.size(), c.records + 1);
    for (std::size_t i = 0; i < c.records; ++i) EXPECT_EQ(reads[i].status, QZ_SUCCESS);
    EXPECT_EQ(reads.back().error, QZ_ERROR_READ_EOF);
  }
}

TEST(Reson7k3Ping, ReturnedWhenTheNextPingBegins) {
  qz::test::TempDir dir;
  const std::string path = dir.path() + "/pings.s7k";
  Bytes file;
  for (const Bytes &f : ping_frames(11, 5.0f)) append(file, f);
  append(file, frame(at_time(1003, 5.5f), Bytes(37, 1)));  // stands alone inside a ping
  append(file, frame(at_time(7004, 5.6f), r7ktest::geometry_data(4)));  // no number: joins the ping
  // The 7000 of ping 12 is what shows the reader that ping 11 is complete.
  for (const Bytes &f : ping_frames(12, 6.0f)) append(file, f);
  ASSERT_TRUE(qz::test::write_file(path, file));

  Session89 s(path, false);
  ASSERT_TRUE(s.ok());
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  // The position comes out first although ping 11 began before it: a record that stands alone is
  // returned at once, while the ping is still being gathered.
  EXPECT_EQ(s.store()->type, 1003);
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS) << error;
  EXPECT_EQ(kind, QZ_DATA_DATA);
  EXPECT_EQ(ping_of(s.store()->RawDetection), 11u);
  EXPECT_EQ(s.store()->has_BeamGeometry, 1);
  EXPECT_EQ(s.store()->has_Snippet, 1);
  EXPECT_EQ(s.store()->SonarSettings.ping_number, 11u);  // the next ping's 7000 waits
  // Still the time of ping 11, although the 7000 with 6 seconds has already been met.
  EXPECT_EQ(s.store()->time_i[5], 5);
  // The next call starts with the held 7000 and returns ping 12 at the end.
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  EXPECT_EQ(ping_of(s.store()->RawDetection), 12u);
  // The flags start afresh for a new ping, so the geometry that joined ping 11 does not carry
  // over.
  EXPECT_EQ(s.store()->has_BeamGeometry, 0);
  // Unlike the flags, the record counters run on through the file: one 7000 for each ping.
  EXPECT_EQ(s.store()->nrec_SonarSettings, 2);
  // The end of the file completed ping 12 first; only the call after that reports it.
  EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST(Reson7k3Write, PingGetsDefaultHeaderAndCatalog) {
  qz::test::TempDir dir;
  const std::string in = dir.path() + "/ping.s7k";
  const std::string out = dir.path() + "/out.s7k";
  Bytes file;
  const auto frames = ping_frames(3, 8.0f);
  for (const Bytes &f : frames) append(file, f);
  ASSERT_TRUE(qz::test::write_file(in, file));
  {
    Session89 r(in, false);
    Session89 w(out, true);
    ASSERT_TRUE(r.ok() && w.ok());
    int kind = 0, error = 0;
    ASSERT_EQ(r.read(&kind, &error), QZ_SUCCESS);
    ASSERT_EQ(kind, QZ_DATA_DATA);
    // The reader's store holds a ping and no File Header was read, so the 7200 found in the output
    // must have been added by the writer.
    ASSERT_EQ(w.write(r.store(), &error), QZ_SUCCESS);
    int status = 0;
    // Closing is what appends the catalog and enters its place in the header, so its result is
    // checked before the file is read back.
    EXPECT_EQ(w.close(&status), QZ_ERROR_NONE);
    EXPECT_EQ(status, QZ_SUCCESS);
  }
  const Bytes written = qz::test::read_file(out);
  bool good = false;
  EXPECT_EQ(r7ktest::frames_of(written, &good), (std::vector<uint32_t>{7200, 7000, 7027, 7028, 7300}));
  EXPECT_TRUE(good);
  ASSERT_GE(written.size(), 396u);
  // The header's own fields come first: a size of 396, optional data at 64 + 316 = 380 and 7300 as
  // its identifier.
  EXPECT_EQ(qz::get_le<uint32_t>(&written[8]), 396u);
  EXPECT_EQ(qz::get_le<uint32_t>(&written[12]), 380u);
  EXPECT_EQ(qz::get_le<uint32_t>(&written[16]), 7300u);
  const uint32_t cat_size = qz::get_le<uint32_t>(&written[380]);
  const uint64_t cat_at = qz::get_le<uint64_t>(&written[384]);
  // The catalog is the last frame and ends exactly where the file does.
  ASSERT_EQ(cat_at + cat_size, written.size());
  // Four entries, for the header and the three frames of the ping: 82 + 192 = 274 bytes.
  EXPECT_EQ(cat_size, 82u + 48u * 4u);
  const unsigned char *cat = &written[cat_at];
  EXPECT_EQ(qz::get_le<uint32_t>(cat + 32), 7300u);
  EXPECT_EQ(qz::get_le<uint32_t>(cat + 64), 14u);
  EXPECT_EQ(qz::get_le<uint16_t>(cat + 68), 1);
  ASSERT_EQ(qz::get_le<uint32_t>(cat + 70), 4u);
  // Entries in file order, each with the offset and size of its frame.
  uint64_t at = 0;
  const uint32_t types[] = {7200, 7000, 7027, 7028};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Entries start behind the 64-byte frame header and the 14-byte head of the record.
    const unsigned char *e = cat + 78 + 48 * i;
    EXPECT_EQ(qz::get_le<uint64_t>(e + 4), at);
    EXPECT_EQ(qz::get_le<uint32_t>(e), qz::get_le<uint32_t>(&written[at + 8]));
    EXPECT_EQ(qz::get_le<uint16_t>(e + 12), types[i]);
    EXPECT_EQ(qz::get_le<uint32_t>(e + 28), i == 0 ? 0u : 1u);
    // Adding up the sizes gives the next expected offset, so a gap or an overlap between frames
    // would fail the following round.
    at += qz::get_le<uint32_t>(e);
  }
  // Frames after the header are the input's, byte for byte.
  EXPECT_EQ(Bytes(written.begin() + 396, written.begin() + 396 + file.size()), file);
}

TEST(Reson7k3Write, HeaderAndCatalogLengths) {
  void *p = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &p, &error), QZ_SUCCESS);
  auto *s = static_cast<qzsys_reson7k3 *>(p);
  int alloc = 0, size = 0;
  unsigned char *buffer = nullptr;
  s->FileHeader.number_subsystems = 2;
  // Each subsystem takes 6 bytes. Two of them move the optional data from 380 to 392 and lengthen
  // the frame from 396 to 408 bytes; the second one starts 6 bytes behind the fixed part.
  s->FileHeader.subsystem[1] = {7125, 3};
  ASSERT_EQ(qzr_reson7k3_wr_FileHeader(0, &alloc, &buffer, s, &size, &error), QZ_SUCCESS);
  EXPECT_EQ(size, 408);
  EXPECT_EQ(qz::get_le<uint32_t>(buffer + 12), 392u);
  EXPECT_EQ(qz::get_le<uint32_t>(buffer + 64 + 316 + 6), 7125u);
  // The checksum fills the last 4 bytes and covers the 404 before it.
  EXPECT_EQ(r7ktest::sum_of(buffer, 404), qz::get_le<uint32_t>(buffer + 404));

  auto &cat = s->FileCatalog.FileCatalog_write;
  cat.n = 3;
  // Counted in bytes, not in entries.
  cat.nalloc = 3 * static_cast<int>(sizeof(qzsys_reson7k3_FileCatalogEntry));
  // Allocated with the library's own function because the store owns the array from here on and
  // releases it at the end of the test.
  ASSERT_EQ(QZ_MALLOCD(0, static_cast<std::size_t>(cat.nalloc), &cat.filecatalogdata, &error), QZ_SUCCESS);
  std::memset(cat.filecatalogdata, 0, static_cast<std::size_t>(cat.nalloc));
  // Needs more than 32 bits, so an offset cut to 32 bits on the way out would show.
  cat.filecatalogdata[2].offset = 0x123456789ull;
  // Buffer and allocated size are handed on from the header call, so one block serves both frames
  // and is freed once by the test.
  ASSERT_EQ(qzr_reson7k3_wr_FileCatalog(0, &alloc, &buffer, s, &size, &error), QZ_SUCCESS);
  EXPECT_EQ(size, 226);
  EXPECT_EQ(qz::get_le<uint64_t>(buffer + 78 + 96 + 4), 0x123456789ull);
  QZ_FREED(0, &buffer, &error);
  qzsys_reson7k3_deall(0, nullptr, &p, &error);
}

// Navigation, position, sound-velocity, CTD and ancillary access of records
// built from their layouts; the values are the bytes written here.
TEST(Reson7k3Access, NavigationProfilesAndCtdRecords) {
  qz::test::TempDir dir;
  constexpr double kDeg = 180.0 / M_PI;
  // 2010 day 123 (3 May) 06:07, plus the frame's seconds.
  const double minute = 1272866820.0;
  Bytes file = file_header();
  qz::test::Bytes nav(QZ_LITTLE_ENDIAN);
  // Latitude comes before longitude, both in radians. The 2.5 is the speed in metres per second
  // and the last 1.5 the heading in radians.
  nav.u8(1).f64(0.5).f64(-1.25).f32(0.5f).f32(12.5f).f32(0.25f).f32(2.5f).f32(0.75f).f32(1.5f);
  append(file, frame(at_time(1015, 2.0f), nav.data()));
  qz::test::Bytes svp(QZ_LITTLE_ENDIAN);
  // Three pairs of depth and sound speed follow the count.
  svp.u8(0).u8(0).u16(0).f64(0.0).f64(0.0).u32(3);
  svp.f32(0.0f).f32(1500.5f).f32(10.0f).f32(1490.25f).f32(100.0f).f32(1480.75f);
  append(file, frame(at_time(1009, 3.0f), svp.data()));
  qz::test::Bytes ctd(QZ_LITTLE_ENDIAN);
  // Two samples of five values follow the sample rate of 2 a second and the count. The first four
  // of each are conductivity, temperature, depth and sound speed, as the checks below show.
  ctd.f32(0.0f).u8(0).u8(0).u8(0).u8(1).u8(0).u8(0).u16(0).f64(0.7).f64(0.1).f32(2.0f).u32(2);
  ctd.f32(4.25f).f32(12.5f).f32(5.0f).f32(1495.5f).f32(0.125f);
  ctd.f32(4.5f).f32(11.0f).f32(15.0f).f32(1494.0f).f32(0.25f);
  append(file, frame(at_time(1010, 4.0f), ctd.data()));
  qz::test::Bytes pos(QZ_LITTLE_ENDIAN);
  pos.i32(0).f32(0.0f).f64(0.6).f64(-0.3).f64(3.0).u8(0).u8(0).u8(0).u8(0).u8(9);
  append(file, frame(at_time(1003, 5.0f), pos.data()));
  const std::string path = dir.path() + "/access.s7k";
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session89 s(path, false);
  ASSERT_TRUE(s.ok());
  void *h = s.d();
  void *st = s.store();
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_HEADER);

  int time_i[7];
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
  // Fills the shared variables above, so values must be checked before the next call replaces
  // them.
  const auto extract_nav = [&] {
    return qz_extract_nav(0, h, st, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft, &roll, &pitch,
                          &heave, &error);
  };
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_NAV);
  ASSERT_EQ(extract_nav(), QZ_SUCCESS);
  EXPECT_NEAR(time_d, minute + 2.0, 1e-6);
  EXPECT_EQ(time_i[4], 7);
  EXPECT_DOUBLE_EQ(lon, -1.25 * kDeg);
  EXPECT_DOUBLE_EQ(lat, 0.5 * kDeg);
  EXPECT_DOUBLE_EQ(heading, 1.5 * kDeg);
  EXPECT_DOUBLE_EQ(speed, 9.0);  // 2.5 m/s in km/h
  // Inserting writes the record's own units back.
  ASSERT_EQ(qz_insert_nav(0, h, st, time_i, time_d, 10.0, 20.0, 36.0, 90.0, 0.0, 0.0, 0.0, 0.0, &error), QZ_SUCCESS);
  const auto &n = s.store()->Navigation;
  EXPECT_DOUBLE_EQ(n.longitude, 10.0 / kDeg);
  EXPECT_DOUBLE_EQ(n.latitude, 20.0 / kDeg);
  EXPECT_FLOAT_EQ(n.speed, 10.0f);
  EXPECT_FLOAT_EQ(n.heading, static_cast<float>(M_PI / 2));

  std::vector<double> depth(16), velocity(16);
  int nsvp = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_VELOCITY_PROFILE);
  ASSERT_EQ(qz_extract_svp(0, h, st, &kind, &nsvp, depth.data(), velocity.data(), &error), QZ_SUCCESS);
  ASSERT_EQ(nsvp, 3);
  EXPECT_EQ(depth[1], 10.0);
  EXPECT_EQ(velocity[0], 1500.5);
  EXPECT_EQ(velocity[2], 1480.75);
  // Shorter than the profile that was read, so the count has to drop from 3 to 2. The values have
  // exact float forms, which lets the checks compare without a tolerance.
  const double in_depth[2] = {1.5, 2.5}, in_velocity[2] = {1510.25, 1511.5};
  ASSERT_EQ(qz_insert_svp(0, h, st, 2, in_depth, in_velocity, &error), QZ_SUCCESS);
  EXPECT_EQ(s.store()->SoundVelocityProfile.n, 2u);
  EXPECT_EQ(s.store()->SoundVelocityProfile.depth[1], 2.5f);
  EXPECT_EQ(s.store()->SoundVelocityProfile.sound_velocity[0], 1510.25f);

  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_CTD);
  // Conductivity and salinity start at -1, so an array that the call leaves alone can be told from
  // one that it fills.
  std::vector<double> t(8), cond(8, -1), temp(8), cdepth(8), sal(8, -1), sound(8);
  int nctd = 0;
  ASSERT_EQ(qz_ctd(0, h, st, &kind, &nctd, t.data(), cond.data(), temp.data(), cdepth.data(), sal.data(), sound.data(),
                   &error),
            QZ_SUCCESS);
  ASSERT_EQ(nctd, 2);
  EXPECT_NEAR(t[0], minute + 4.0, 1e-6);
  EXPECT_NEAR(t[1], minute + 4.5, 1e-6);  // two samples a second
  EXPECT_EQ(cond[1], 4.5);
  EXPECT_EQ(sal[1], -1.0);  // conductivity, not salinity
  EXPECT_EQ(temp[0], 12.5);
  EXPECT_EQ(cdepth[1], 15.0);
  EXPECT_EQ(sound[0], 1495.5);
  // The profile of a CTD record: its depths (pressure flag 1) and speeds.
  ASSERT_EQ(qz_extract_svp(0, h, st, &kind, &nsvp, depth.data(), velocity.data(), &error), QZ_SUCCESS);
  ASSERT_EQ(nsvp, 2);
  EXPECT_EQ(depth[0], 5.0);
  EXPECT_EQ(velocity[1], 1494.0);
  // One block serves as nine output arrays of eight values each.
  std::vector<double> sensors(9 * 8);
  // Starts at -1 so that the 0 expected below must come from the call.
  int nsensor = -1;
  ASSERT_EQ(qz_ancilliarysensor(0, h, st, &kind, &nsensor, &sensors[0], &sensors[8], &sensors[16], &sensors[24],
                                &sensors[32], &sensors[40], &sensors[48], &sensors[56], &sensors[64], &error),
            QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_CTD);
  EXPECT_EQ(nsensor, 0);  // the format carries no ancillary sensors

  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_NAV1);
  ASSERT_EQ(extract_nav(), QZ_SUCCESS);
  EXPECT_NEAR(time_d, minute + 5.0, 1e-6);
  EXPECT_DOUBLE_EQ(lon, -0.3 * kDeg);
  EXPECT_DOUBLE_EQ(lat, 0.6 * kDeg);
  // The same call now changes the position record, because the kind of the last record read
  // decides which one is meant.
  ASSERT_EQ(qz_insert_nav(0, h, st, time_i, time_d, -5.0, 45.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(s.store()->Position.longitude, -5.0 / kDeg);
  EXPECT_DOUBLE_EQ(s.store()->Position.latitude, 45.0 / kDeg);
  EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST(Reson7k3Catalog, ScrambledFileIsReadInCatalogOrder) {
  qz::test::TempDir dir;
  // Ping 2 (later) stands before ping 1 in the file.
  std::vector<Bytes> frames;
  for (const Bytes &f : ping_frames(2, 30.0f)) frames.push_back(f);
  for (const Bytes &f : ping_frames(1, 10.0f)) frames.push_back(f);
  struct Case {
    const char *name;
    Bytes file;
    std::vector<uint32_t> pings;
  };
  const Case cases[] = {
      {"catalog order", with_catalog(frames), {1, 2}},
      {"catalog beyond the end", with_catalog(frames, 1u << 20), {2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/cat.s7k";
    ASSERT_TRUE(qz::test::write_file(path, c.file));
    testing::internal::CaptureStderr();
    const auto reads = read_all(path);
    testing::internal::GetCapturedStderr();
    // Header, two pings and the end of the file. The catalog at the end is not returned as a
    // record in either case.
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].status, QZ_SUCCESS);
    EXPECT_EQ(reads[0].kind, QZ_DATA_HEADER);
    EXPECT_EQ(reads[1].kind, QZ_DATA_DATA);
    EXPECT_EQ(reads[1].detection_ping, c.pings[0]);
    EXPECT_EQ(reads[2].kind, QZ_DATA_DATA);
    EXPECT_EQ(reads[2].detection_ping, c.pings[1]);
    EXPECT_EQ(reads[3].error, QZ_ERROR_READ_EOF);
  }
}

// A catalog that does not list the File Header starts with a record still
// to be read: here an event message ahead of the ping.
TEST(Reson7k3Catalog, CatalogWithoutTheFileHeaderKeepsItsFirstEntry) {
  qz::test::TempDir dir;
  std::vector<Bytes> frames = ping_frames(1, 10.0f);
  frames.insert(frames.begin(), frame(at_time(7051, 1.5f), [] {
                  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
                  // The text length of 6 counts the NUL behind the five letters.
                  b.u64(0).u16(1).u16(6).u16(0).text("hello", 6);
                  return b.data();
                }()));
  const std::string path = dir.path() + "/nofh.s7k";
  // The 0 keeps the catalog's true offset; false leaves the header out of the entries.
  ASSERT_TRUE(qz::test::write_file(path, with_catalog(frames, 0, false)));
  testing::internal::CaptureStderr();
  const auto reads = read_all(path);
  const std::string err = testing::internal::GetCapturedStderr();
  // Without this notice the catalog was accepted, so the order below comes from it and not from
  // falling back to file order.
  EXPECT_EQ(err.find("file catalog not used"), std::string::npos) << err;
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0].kind, QZ_DATA_HEADER);
  // The message would be lost if the reader took the first entry for the header it has already
  // returned and passed over it.
  EXPECT_EQ(reads[1].kind, QZ_DATA_COMMENT);
  EXPECT_EQ(reads[2].kind, QZ_DATA_DATA);
  EXPECT_EQ(reads[2].detection_ping, 1u);
  EXPECT_EQ(reads[3].error, QZ_ERROR_READ_EOF);
}

TEST(Reson7k3Catalog, SecondHeaderPointingToTheCatalogEndsReading) {
  qz::test::TempDir dir;
  std::vector<Bytes> frames = ping_frames(1, 10.0f);
  // The catalog's place is known only once the file is built: a second
  // File Header of the same length points to where the first one's points.
  frames.insert(frames.begin(), file_header(1, 1));
  Bytes file = with_catalog(frames);
  // The opening header's pointer stands at byte 380: the size in 4 bytes, then the offset in 8.
  const uint64_t cat_at = qz::get_le<uint64_t>(&file[384]);
  const uint32_t cat_size = qz::get_le<uint32_t>(&file[380]);
  Bytes second = file_header(cat_size, cat_at);
  std::memcpy(&file[396], second.data(), second.size());
  const std::string path = dir.path() + "/two.s7k";
  ASSERT_TRUE(qz::test::write_file(path, file));
  const auto reads = read_all(path);
  // Both headers, the ping and the end of the file; the second pointer must not start the catalog
  // over again.
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0].kind, QZ_DATA_HEADER);
  EXPECT_EQ(reads[1].kind, QZ_DATA_HEADER);
  EXPECT_EQ(reads[2].kind, QZ_DATA_DATA);
  EXPECT_EQ(reads[3].error, QZ_ERROR_READ_EOF);
}

TEST(Reson7k3Catalog, EntriesBeyondTheRecordAreNotUsed) {
  qz::test::TempDir dir;
  std::vector<Bytes> frames;
  for (const Bytes &f : ping_frames(2, 30.0f)) frames.push_back(f);
  for (const Bytes &f : ping_frames(1, 10.0f)) frames.push_back(f);
  Bytes file = with_catalog(frames);
  // n x 48 overflows 32 bits: the catalog is refused, file order is kept.
  const uint32_t cat_at = static_cast<uint32_t>(qz::get_le<uint64_t>(&file[384]));
  // The entry count stands at 64 + 6 = 70. 0x05555556 x 48 is 4294967328, which is 32 more than 32
  // bits can hold, so an unchecked product would come out as 32 and seem to fit.
  qz::put_le<uint32_t>(&file[cat_at + 70], 0x05555556u);
  const std::string path = dir.path() + "/n.s7k";
  ASSERT_TRUE(qz::test::write_file(path, file));
  testing::internal::CaptureStderr();
  const auto reads = read_all(path);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[0].kind, QZ_DATA_HEADER);
  EXPECT_EQ(reads[1].detection_ping, 2u);
  EXPECT_EQ(reads[2].detection_ping, 1u);
  EXPECT_NE(err.find("file catalog not used"), std::string::npos);
}

TEST(Reson7k3Catalog, SortOrder) {
  struct Entry {
    uint16_t type;
    float seconds;
  };
  // File order; the expected order of sequences follows.
  const Entry entries[] = {{7027, 10}, {7000, 10}, {1003, 5}, {7200, 20}, {7051, 30}, {7001, 1},
                           {7022, 2},  {7200, 3},  {7503, 10}, {1015, 10}, {7028, 10}, {7000, 4}};
  // File Headers lead, by time among themselves. Then come 7051, 7022 and 7001 in that order
  // whatever their times, here 30, 2 and 1 seconds. The rest follow by time, and at the shared 10
  // seconds the order is 1015, 7000, 7503, 7027, 7028.
  const int expected[] = {7, 3, 4, 6, 5, 11, 2, 9, 1, 8, 0, 10};
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u32(14).u16(1).u32(static_cast<uint32_t>(std::size(entries))).u32(0);
  uint64_t offset = 0;
  for (const Entry &e : entries) {
    // Offsets grow by 100, so entry i has 100 (i + 1) and can be recognised after sorting.
    b.u32(100).u64(offset += 100).u16(e.type).u16(7125).u16(0).u16(2010).u16(123).f32(e.seconds).u8(6).u8(7).u32(0);
    for (int i = 0; i < 8; ++i) b.u16(0);
  }
  const Bytes f = frame(at_time(7300, 0.0f), b.data());
  void *p = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &p, &error), QZ_SUCCESS);
  auto *s = static_cast<qzsys_reson7k3 *>(p);
  ASSERT_EQ(qzr_reson7k3_rd_FileCatalog(0, f.data(), s, &error), QZ_SUCCESS);
  const auto &cat = s->FileCatalog.FileCatalog_read;
  ASSERT_EQ(cat.n, std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    // The sequence is the entry's place before sorting. Offset and sequence must still belong
    // together, which shows that entries were moved as a whole.
    EXPECT_EQ(cat.filecatalogdata[i].sequence, expected[i]);
    EXPECT_EQ(cat.filecatalogdata[i].offset, 100u * (static_cast<unsigned>(expected[i]) + 1));
  }
  // A catalog whose entries run past its record is refused before any room is made.
  Bytes cut = f;
  // The record holds 12 entries and now claims 13.
  qz::put_le<uint32_t>(&cut[70], 13);
  EXPECT_EQ(qzr_reson7k3_rd_FileCatalog(0, cut.data(), s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  // The 12 entries of the earlier good read must not remain in use after the refusal.
  EXPECT_EQ(s->FileCatalog.FileCatalog_read.n, 0u);
  qzsys_reson7k3_deall(0, nullptr, &p, &error);
}

TEST(Reson7k3Copy, CopyKeepsFramesAndCopyOfCopyIsStable) {
  qz::test::TempDir dir;
  const std::string in = dir.path() + "/in.s7k";
  const std::string once = dir.path() + "/once.s7k";
  const std::string twice = dir.path() + "/twice.s7k";
  Bytes file = file_header();
  Bytes body;
  append(body, frame(at_time(7051, 1.5f), [] {
           qz::test::Bytes b(QZ_LITTLE_ENDIAN);
           b.u64(0).u16(1).u16(6).u16(0).text("hello", 6);
           return b.data();
         }()));
  // A record between two pings would be returned before the first of them,
  // so the position stands before both.
  append(body, frame(at_time(1003, 1.8f), Bytes(37, 7)));
  // Pings with soundings and sidescan pass the read slot's completion as
  // they are.
  for (const Bytes &f : finished_ping_frames(5, 2.0f)) append(body, f);
  for (const Bytes &f : finished_ping_frames(6, 3.0f)) append(body, f);
  // The input's header has no catalog pointer and takes 384 bytes; the copy's header takes 396.
  // The body is kept apart so that it can be compared at its new place.
  append(file, body);
  ASSERT_TRUE(qz::test::write_file(in, file));

  const auto r1 = qz::test::copy_file(QZF_RESON7K3, in, once);
  // Reaching the end of the file is the normal way for the copy to stop.
  EXPECT_EQ(r1.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r1.write_error, 0);
  EXPECT_EQ(r1.close_error, 0);
  const Bytes a = qz::test::read_file(once);
  bool good = false;
  EXPECT_EQ(r7ktest::frames_of(a, &good),
            (std::vector<uint32_t>{7200, 7051, 1003, 7000, 7027, 7028, 3199, 7000, 7027, 7028, 3199, 7300}));
  EXPECT_TRUE(good);
  ASSERT_GT(a.size(), 396u + body.size());
  EXPECT_EQ(Bytes(a.begin() + 396, a.begin() + 396 + body.size()), body);

  const auto r2 = qz::test::copy_file(QZF_RESON7K3, once, twice);
  EXPECT_EQ(r2.fatal_error, QZ_ERROR_READ_EOF);
  const Bytes b = qz::test::read_file(twice);
  // The first copy already has a header with a pointer and a catalog, so copying it again must not
  // add to either.
  ASSERT_EQ(a.size(), b.size());
  // Only the catalog's time stamp and checksum may differ.
  const std::size_t cat_at = qz::get_le<uint64_t>(&a[384]);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Year, day, seconds, hours and minutes fill the 10 bytes from 20 to 29 of the catalog's frame
    // header.
    const bool stamp = i >= cat_at + 20 && i < cat_at + 30;
    // The catalog is the last frame, so its checksum is the last 4 bytes of the file.
    const bool sum = i >= a.size() - 4;
    if (!stamp && !sum) {
      ASSERT_EQ(a[i], b[i]) << "byte " << i;
    }
  }
}

TEST(Reson7k3Write, CommentsBeforeTheHeaderAreAllKept) {
  qz::test::TempDir dir;
  const std::string out = dir.path() + "/comments.s7k";
  {
    Session89 w(out, true);
    ASSERT_TRUE(w.ok());
    qzsys_reson7k3 *s = w.store();
    char text[32];
    // The message points to one local array that is overwritten in each round, so a comment that
    // is held back has to be copied, not just pointed to.
    s->SystemEventMessage.message = text;
    int error = 0;
    for (int i = 0; i < 120; ++i) {
      std::snprintf(text, sizeof(text), "comment %d", i);
      s->kind = QZ_DATA_COMMENT;
      s->type = 7051;
      s->SystemEventMessage.message_length = static_cast<uint16_t>(std::strlen(text) + 1);
      ASSERT_EQ(w.write(s, &error), QZ_SUCCESS);
    }
    // The array is destroyed before the session closes, so the store must not keep pointing to it.
    s->SystemEventMessage.message = nullptr;
    s->SystemEventMessage.message_length = 0;
    // A remote-control record then opens the file.
    const Bytes f = frame(at_time(7500, 2.0f), Bytes(37, 1));
    ASSERT_EQ(qz::reson7k3::read_raw(0, f.data(), *s, s->RemoteControl, &error), QZ_SUCCESS);
    ASSERT_EQ(w.write(s, &error), QZ_SUCCESS);
  }
  const Bytes written = qz::test::read_file(out);
  bool good = false;
  const auto types = r7ktest::frames_of(written, &good);
  EXPECT_TRUE(good);
  // The added header, 120 comments, the remote-control record and the catalog.
  ASSERT_EQ(types.size(), 123u);
  EXPECT_EQ(types[0], 7200u);
  EXPECT_EQ(types[1], 7051u);
  EXPECT_EQ(types[120], 7051u);
  EXPECT_EQ(types[121], 7500u);
  // The last comment's text, with its NUL counted in its length.
  std::size_t at = 0;
  // Steps over the header and the first 119 comments, which leaves the position at the last one.
  for (int i = 0; i < 120; ++i) at += qz::get_le<uint32_t>(&written[at + 8]);
  // "comment 119" has 11 characters, and the NUL makes 12.
  EXPECT_EQ(qz::get_le<uint16_t>(&written[at + 64 + 10]), 12);
  EXPECT_STREQ(reinterpret_cast<const char *>(&written[at + 78]), "comment 119");
}

TEST(Reson7k3Write, OnlyTheOpeningHeaderIsPatched) {
  qz::test::TempDir dir;
  const std::string out = dir.path() + "/two_headers.s7k";
  {
    Session89 w(out, true);
    ASSERT_TRUE(w.ok());
    qzsys_reson7k3 *s = w.store();
    int error = 0;
    s->kind = QZ_DATA_HEADER;
    s->type = 7200;
    ASSERT_EQ(w.write(s, &error), QZ_SUCCESS);
    s->kind = QZ_DATA_HEADER;
    s->type = 7200;
    ASSERT_EQ(w.write(s, &error), QZ_SUCCESS);
  }
  const Bytes written = qz::test::read_file(out);
  // Two headers of 396 bytes and a catalog with an entry for each: 792 + 178 = 970.
  ASSERT_EQ(written.size(), 396u * 2 + 82 + 48 * 2);
  EXPECT_EQ(qz::get_le<uint64_t>(&written[384]), 792u);
  EXPECT_EQ(qz::get_le<uint32_t>(&written[380]), 82u + 96u);
  // The 12 pointer bytes of the second header keep the zeros they were written with; only the
  // header at the start of the file learns where the catalog is.
  for (std::size_t i = 396 + 380; i < 396 + 392; ++i) EXPECT_EQ(written[i], 0) << i;
}

TEST(Reson7k3Write, FailedWritesAreNotCatalogedAndCloseReportsThem) {
  // On Linux this device can be opened for writing, but each write that reaches it fails for lack
  // of space.
  Session89 w("/dev/full", true);
  ASSERT_TRUE(w.ok());
  qzsys_reson7k3 *s = w.store();
  int error = 0;
  // A frame larger than the stream's buffer fails at once.
  const Bytes big = frame(at_time(7500, 2.0f), Bytes(1 << 20, 1));
  ASSERT_EQ(qz::reson7k3::read_raw(0, big.data(), *s, s->RemoteControl, &error), QZ_SUCCESS);
  EXPECT_EQ(w.write(s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  // The File Header went into the stream's buffer; the position did not.
  const auto &cat = s->FileCatalog.FileCatalog_write;
  // An entry may be added only after its frame was written; otherwise the catalog would list a
  // record that is not in the file. The reference leads into the session's store, so it is used
  // before the close.
  ASSERT_EQ(cat.n, 1u);
  EXPECT_EQ(cat.filecatalogdata[0].type, 7200);
  int status = QZ_SUCCESS;
  // The header accepted earlier was only buffered. Its failure comes out when the stream is
  // emptied, so the close has to pass it on.
  EXPECT_EQ(w.close(&status), QZ_ERROR_WRITE_FAIL);
  EXPECT_EQ(status, QZ_FAILURE);
}

TEST(Reson7k3Write, NothingWrittenMeansNoCatalog) {
  qz::test::TempDir dir;
  const std::string out = dir.path() + "/empty.s7k";
  {
    Session89 w(out, true);
    ASSERT_TRUE(w.ok());
  }
  // Opening alone writes nothing, and closing must add neither a default header nor an empty
  // catalog.
  EXPECT_TRUE(qz::test::read_file(out).empty());
}

}  // namespace

}  // namespace test_reson7k3_frame
