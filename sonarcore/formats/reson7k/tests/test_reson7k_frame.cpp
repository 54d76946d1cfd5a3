// Format 88 frame and roads: record header versions, the plausibility test,
// resynchronisation over garbage, untrusted sizes, the file header record,
// the write road's refusals, and the caller-input branch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bedmatch/r7kr.h"
#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_open_internal.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/tests/support/qz_recordcopy.hpp"
#include "support/r7k_fixture.hpp"

namespace test_reson7k_frame {

using namespace r7ktest;

namespace {

// The 40 common bytes of a header of any version, then the version's tail.
qz::test::Bytes common40(uint16_t version) {
  // The fields end at byte 40 whatever the version: size at 8, time at 20, record type at 32,
  // device at 36. Non-zero values such as 7, 9 and 11 make a field that is dropped or taken from
  // the wrong place show up.
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u16(version).u16(version >= 4 ? 60 : 46).u32(0xFFFF).u32(400).u32(7).u32(9);
  b.u16(2003).u16(45).f32(12.5f).u8(3).u8(4).u16(11).u32(7006).u32(7125);
  return b;
}

// `decoded` is how far the index must advance: the 40 common bytes plus the tail of that version.
struct HeaderCase {
  const char *name;
  uint16_t version;
  int decoded;
};

// Each header is decoded into a struct and that struct is encoded again, so the second half of the
// loop also depends on what the first left in `h`. Version 1 stops after decoding.
TEST(R7kFrameHeader, VersionsDecodeTheirLengthAndReencodeAsVersion5) {
  const HeaderCase cases[] = {{"v2", 2, 70}, {"v3", 3, 52}, {"v5", 5, 64}, {"v1", 1, 40}};
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::Bytes b = common40(c.version);
    if (c.version == 2) {
      // This tail has no reserved field before the enumerator. It takes 2 + 4 + 4 + 16 + 2 + 2 =
      // 30 bytes, which gives the 70 of the table.
      b.u16(21).u32(0xDA7A).u32(0x01020304);  // enumerator, data set, running number
      for (int i = 0; i < 16; ++i) b.u8(static_cast<uint8_t>(i + 1));
      b.u16(0x55).u16(0x66);
    } else if (c.version == 3) {
      b.u16(0x77).u16(21).u32(0x01020304).u16(0x55).u16(0x66);
    } else if (c.version >= 4) {
      // The version 3 tail of 12 bytes with three more four-byte words: 40 + 12 + 12 = 64.
      b.u16(0x77).u16(21).u32(0x01020304).u16(0x55).u16(0x66).u32(0x88).u32(0x99).u32(0xAA);
    }
    std::vector<unsigned char> in = b.data();
    // The padding is not zero, so a decoder that reads past a short header picks up 0xEE bytes.
    // For version 1 the enumerator would then come out as 0xEEEE instead of staying at 0x1234.
    in.resize(80, 0xEE);

    qzsys_reson7k_header h{};
    h.data_set_number = 0xBEEF;  // kept by every version but 2
    h.sys_enumerator = 0x1234;
    int index = 0, error = -1;
    ASSERT_EQ(qzr_reson7kr_rd_header(0, in.data(), &index, &h, &error), QZ_SUCCESS);
    EXPECT_EQ(index, c.decoded);
    EXPECT_EQ(h.record_type_id, 7006u);
    EXPECT_EQ(h._7ktime.year, 2003);
    EXPECT_FLOAT_EQ(h._7ktime.seconds, 12.5f);
    if (c.version == 1) {
      EXPECT_EQ(h.sys_enumerator, 0x1234);
      EXPECT_EQ(h.data_set_number, 0xBEEFu);
      continue;
    }
    EXPECT_EQ(h.sys_enumerator, 21);
    EXPECT_EQ(h.reserved1, 0x01020304u);
    EXPECT_EQ(h.flags, 0x55);
    EXPECT_EQ(h.data_set_number, c.version == 2 ? 0xDA7Au : 0xBEEFu);
    EXPECT_EQ(h.previous_record[0], c.version == 2 ? 1 : 0);
    // The bytes 1 to 16 fill two arrays of eight, so the last element of the second one holds 16.
    EXPECT_EQ(h.next_record[7], c.version == 2 ? 16 : 0);
    EXPECT_EQ(h.reserved3, c.version >= 4 ? 0x88u : 0u);
    EXPECT_EQ(h.frag_number, c.version >= 4 ? 0xAAu : 0u);

    // Filled with 0xCC so that a header byte the encoder fails to set is not mistaken for a zero
    // it wrote.
    std::vector<unsigned char> out(64, 0xCC);
    index = 0;
    ASSERT_EQ(qzr_reson7kr_wr_header(0, out.data(), &index, &h, &error), QZ_SUCCESS);
    EXPECT_EQ(index, 64);
    EXPECT_EQ(qz::get_le<uint16_t>(&out[0]), 5);
    EXPECT_EQ(qz::get_le<uint16_t>(&out[2]), 60);
    // Record version 11 and flags 0x55 went in, and 0x77 as reserved0 in versions 3 and 5. The
    // encoder writes 0 for these fields whatever the struct holds.
    EXPECT_EQ(qz::get_le<uint16_t>(&out[30]), 0);  // record_version
    EXPECT_EQ(qz::get_le<uint16_t>(&out[40]), 0);  // reserved0
    EXPECT_EQ(qz::get_le<uint16_t>(&out[42]), 21);
    EXPECT_EQ(qz::get_le<uint32_t>(&out[44]), 0x01020304u);
    EXPECT_EQ(qz::get_le<uint16_t>(&out[48]), 0);  // flags
    EXPECT_EQ(qz::get_le<uint16_t>(&out[50]), 0x66);
    if (c.version == 5) {
      // Everything else as read.
      EXPECT_EQ(0, std::memcmp(&out[4], &in[4], 26));
      // The compared ranges leave out bytes 30-31 and 40-41, which the encoder clears.
      EXPECT_EQ(0, std::memcmp(&out[32], &in[32], 8));
      EXPECT_EQ(0, std::memcmp(&out[52], &in[52], 12));
    } else {
      EXPECT_EQ(0, std::memcmp(&out[4], &in[4], 26));
      // Versions 2 and 3 have no counterpart for the last three words, so they must come out as
      // zeros and not as the 0xCC filling.
      for (int i = 52; i < 64; ++i) EXPECT_EQ(out[i], 0) << i;
    }
  }
}

struct PlausibleCase {
  const char *name;
  uint32_t size;
  uint16_t day;
  float seconds;
  uint8_t hours, minutes;
  int expected;
};

// Each refused case breaks one limit while the other values stay valid, so a wrong answer points
// to one comparison. The accepted cases sit right at the limits: size 65 against 64, day 366
// against 367, 59.999 seconds against 60.
TEST(R7kFrameHeader, PlausibilityTest) {
  const PlausibleCase cases[] = {
      {"size 64", 64, 100, 1.0f, 1, 1, 0},           {"day 0", 100, 0, 1.0f, 1, 1, 0},
      {"day 367", 100, 367, 1.0f, 1, 1, 0},          {"seconds 60", 100, 100, 60.0f, 1, 1, 0},
      {"last moment", 100, 366, 59.999f, 23, 59, 1}, {"size 65", 65, 1, 0.0f, 0, 0, 1},
  };
  for (const PlausibleCase &c : cases) {
    SCOPED_TRACE(c.name);
    qzsys_reson7k_header h{};
    h.protocol_ver = 5;
    h.sync_pattern = 0xFFFF;
    h.size = c.size;
    h._7ktime = {2010, c.day, c.seconds, c.hours, c.minutes};
    EXPECT_EQ(qzsys_reson7k_checkheader(h), c.expected);
  }
}

TEST(R7kStore, NewStoreAndItsSlots) {
  const int before = tracked_blocks();
  void *ptr = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
  auto *s = static_cast<qzsys_reson7k *>(ptr);
  EXPECT_EQ(s->current_ping_number, -1);
  EXPECT_EQ(s->sidescan_band, 0);
  EXPECT_EQ(s->bathymetry.swap_ltrack_xtrack, -1);
  EXPECT_EQ(s->nrec_other, 0);
  // The outputs start at -1, so one that the call leaves unset pulls the sum below zero.
  int kind = -1, nbath = -1, namp = -1, nss = -1;
  EXPECT_EQ(qzsys_reson7k_dimensions(0, nullptr, s, &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(kind + nbath + namp + nss, 0);

  // A copy takes the file header and bathymetry but neither flags nor counters.
  void *copy_ptr = nullptr;
  ASSERT_EQ(qzsys_reson7k_alloc(0, nullptr, &copy_ptr, &error), QZ_SUCCESS);
  auto *c = static_cast<qzsys_reson7k *>(copy_ptr);
  s->kind = QZ_DATA_DATA;
  s->read_bathymetry = 1;
  s->bathymetry.number_beams = 12;
  s->fileheader.number_subsystems = 2;
  s->nrec_bathymetry = 5;
  // Set in the destination before the copy: it must still be 1 afterwards, while the source's
  // read_bathymetry must not arrive. This shows that the copy leaves the flags of the destination
  // alone and does not clear them.
  c->read_v2snippet = 1;
  EXPECT_EQ(qzsys_reson7k_copy(0, nullptr, s, c, &error), QZ_SUCCESS);
  EXPECT_EQ(c->kind, QZ_DATA_DATA);
  EXPECT_EQ(c->bathymetry.number_beams, 12u);
  EXPECT_EQ(c->fileheader.number_subsystems, 2u);
  EXPECT_EQ(c->read_bathymetry, 0);
  EXPECT_EQ(c->read_v2snippet, 1);
  EXPECT_EQ(c->nrec_bathymetry, 0);
  EXPECT_EQ(qzsys_reson7k_deall(0, nullptr, &copy_ptr, &error), QZ_SUCCESS);
  EXPECT_EQ(qzsys_reson7k_deall(0, nullptr, &ptr, &error), QZ_SUCCESS);
  EXPECT_EQ(ptr, nullptr);
  EXPECT_EQ(tracked_blocks(), before);
}

// ---- reading road ----------------------------------------------------------

Bytes fileheader_frame(const std::vector<std::pair<uint32_t, uint16_t>> &subsystems, uint32_t record = 1) {
  Frame f;
  f.record_number = record;
  return frame(f, fileheader_data(subsystems));
}

// A record the reader passes over.
Bytes other_frame(std::size_t data_bytes, int64_t size = -1) {
  // `size` is the length the header claims; the bytes really present stay 64 + data_bytes + 4.
  // With -1 the two agree.
  Frame f;
  f.type = 7052;
  f.size = size;
  return frame(f, Bytes(data_bytes, 0x42));
}

struct Reads {
  std::vector<int> kinds;
  int last_error = 0;
};

// Reads until an error above zero, such as the end of the file. Other failures are noted in
// last_error and reading goes on, and the limit of 100 keeps a reader that never reaches the end
// from hanging the test.
Reads read_all(Session &s) {
  Reads r;
  for (int i = 0; i < 100; ++i) {
    int kind = 0, error = 0;
    if (s.read(&kind, &error) != QZ_SUCCESS) {
      r.last_error = error;
      if (error > 0) break;
      continue;
    }
    r.kinds.push_back(kind);
  }
  return r;
}

// Counts the tracked allocator's blocks around each test. A Session must therefore be local to the
// test body, so that its destructor has closed the descriptor before TearDown compares the counts.
class R7kFrameRead : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = tracked_blocks(); }
  void TearDown() override { EXPECT_EQ(tracked_blocks(), blocks_); }
  int blocks_ = 0;
  qz::test::TempDir dir;
  // Initialised from `dir`, so it has to stay declared after it.
  std::string path = dir.path("in.s7k");
};

TEST_F(R7kFrameRead, GarbageBeforeFirstRecordIsReportedOnceAndSkipped) {
  Bytes file(10, 0xA5);
  append(file, fileheader_frame({{7125, 0}}));
  append(file, Bytes(3, 0x5A));
  append(file, other_frame(20));
  append(file, fileheader_frame({}, 2));
  ASSERT_TRUE(qz::test::write_file(path, file));

  Session s(path, false);
  ASSERT_TRUE(s.ok());
  testing::internal::CaptureStderr();
  const Reads r = read_all(s);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.kinds, (std::vector<int>{QZ_DATA_HEADER, QZ_DATA_HEADER}));
  EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
  EXPECT_NE(err.find("QZF_RESON7KR skipped 10 bytes between records 0000:0 and 1C20:7200\n"), std::string::npos) << err;
  EXPECT_NE(err.find("QZF_RESON7KR skipped 3 bytes between records 1C20:7200 and 1B8C:7052\n"), std::string::npos)
      << err;
  // Both gaps get a line with their byte count, but the general notice must appear just once for
  // the whole file.
  std::size_t notices = 0;
  for (std::size_t at = err.find("module skipped data"); at != std::string::npos;
       at = err.find("module skipped data", at + 1))
    ++notices;
  EXPECT_EQ(notices, 1u);
  EXPECT_NE(err.find("RESON7KR record:skip:10 recordid:1c20 7200 deviceid:1bd5 7125 enumerator:0 0 size:"),
            std::string::npos)
      << err;
  EXPECT_EQ(s.store()->nrec_fileheader, 2);
  EXPECT_EQ(s.store()->nrec_other, 1);
}

// `kinds` lists the records that must still be returned in spite of the damage, and `buffer_alloc`
// shows whether a claimed size made the buffers grow.
struct DamageCase {
  const char *name;
  Bytes file;
  std::vector<int> kinds;  // what reads back before the end
  int buffer_alloc;        // record buffers after the reads
};

TEST_F(R7kFrameRead, UntrustedSizes) {
  // The frame is really 64 + 20 + 4 = 88 bytes long. A claim of 40 is below the smallest plausible
  // size, so the reader has to search on through those bytes for the next header.
  Bytes small = other_frame(20, 40);  // a header that claims 40 bytes
  Bytes beyond = fileheader_frame({});
  append(beyond, other_frame(16, 1000000));
  Bytes huge = fileheader_frame({});
  // The claim does not fit a signed 32-bit integer; taken as one, it would be negative and slip
  // under a check for sizes that are too large.
  append(huge, other_frame(16, 0x80000010LL));
  Bytes cut = fileheader_frame({});
  const Bytes second = fileheader_frame({{1, 2}});
  cut.insert(cut.end(), second.begin(), second.begin() + 200);
  Bytes large = other_frame(700000);  // bigger than the buffers, all there
  append(large, fileheader_frame({}));
  Bytes small_then_good = small;
  append(small_then_good, fileheader_frame({}));

  const DamageCase cases[] = {
      {"size 40 slides on", small_then_good, {QZ_DATA_HEADER}, 600000},
      {"size beyond the end", beyond, {QZ_DATA_HEADER}, 600000},
      {"size of 2^31 and more", huge, {QZ_DATA_HEADER}, 600000},
      {"cut inside a record", cut, {QZ_DATA_HEADER}, 600000},
      {"larger than the buffers", large, {QZ_DATA_HEADER}, 700068},
  };
  for (const DamageCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qz::test::write_file(path, c.file));
    Session s(path, false);
    ASSERT_TRUE(s.ok());
    testing::internal::CaptureStderr();
    const Reads r = read_all(s);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.kinds, c.kinds);
    EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
    // A claim of 1000000 bytes that the file cannot back leaves the buffers at 600000. The record
    // that is really there grows them to exactly its own length, 64 + 700000 + 4 = 700068.
    EXPECT_EQ(s.d()->save_int[qz::reson7k::kBufferAlloc], c.buffer_alloc);
  }
}

TEST_F(R7kFrameRead, CutPastTwoAndFourGigabytesGivesTheTrueOffset) {
  // A record cut short by the end of a file past 2 and 4 GB (a sparse file
  // whose hole the reader is set past, as if it had read it): the warning
  // gives the record's offset, not the wrapped count of the descriptor.
  Bytes tail = fileheader_frame({});
  // The cut record starts where the first one ends, 384 bytes into the tail.
  const std::size_t first = tail.size();
  const Bytes second = fileheader_frame({{1, 2}});
  tail.insert(tail.end(), second.begin(), second.begin() + 200);
  for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
    SCOPED_TRACE(at);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool written =
        pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(tail.size());
    // Closed before the assertion, which would otherwise return with the file still open when the
    // write had failed.
    close(fd);
    ASSERT_TRUE(written);
    Session s(path, false);
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(fseeko(s.d()->qzfp, static_cast<off_t>(at), SEEK_SET), 0);
    // The counter keeps the low 32 bits of the offset: 2^31 + 3 turns into -2147483645 and 2^32 +
    // 5 into 5. A warning built from it would name a wrong place, while the stream position set
    // above is the true one.
    s.d()->file_bytes_read = static_cast<int>(static_cast<uint32_t>(at));
    testing::internal::CaptureStderr();
    const Reads r = read_all(s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.kinds, std::vector<int>{QZ_DATA_HEADER});
    EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
    // For the first offset this is 2147483651 + 384 = 2147484035.
    const std::string where = "cut short inside a record at byte " + std::to_string(at + static_cast<long long>(first));
    EXPECT_NE(err.find(where + "\n"), std::string::npos) << err;
  }
}

// ---- file header and the write road ----------------------------------------

TEST_F(R7kFrameRead, CopyKeepsOneFileHeaderAtTheStartAndItsSubsystems) {
  Frame f;
  f.opt_offset = 380;  // claims optional data that is never written back
  f.opt_id = 3;
  Bytes file = frame(f, fileheader_data({{7125, 1}, {7150, 2}}));
  append(file, other_frame(30));
  append(file, fileheader_frame({{7125, 4}}, 9));
  ASSERT_TRUE(qz::test::write_file(path, file));

  const std::string out = dir.path("out.s7k");
  const auto r = qz::test::copy_file(QZF_RESON7KR, path, out);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  // The 7052 record between the two file headers is not returned by the reader, so it never
  // reaches the output.
  EXPECT_EQ(r.records_written, 2);
  const Bytes written = qz::test::read_file(out);
  bool good = false;
  EXPECT_EQ(frames_of(written, &good), (std::vector<uint32_t>{7200, 7200}));
  EXPECT_TRUE(good);
  // A file header frame takes 64 + 316 + 4 = 384 bytes and 6 more for each subsystem: 396 with two
  // and 390 with one.
  ASSERT_EQ(written.size(), 396u + 390u);
  EXPECT_EQ(qz::get_le<uint32_t>(&written[12]), 0u);  // optional data offset and id cleared
  EXPECT_EQ(qz::get_le<uint32_t>(&written[16]), 0u);
  // The record data of the first file header, subsystems included, as read.
  EXPECT_EQ(Bytes(written.begin() + 64, written.begin() + 392), Bytes(file.begin() + 64, file.begin() + 392));

  Session s(out, false);
  ASSERT_TRUE(s.ok());
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  const qzsys_reson7k_fileheader &h = s.store()->fileheader;
  ASSERT_EQ(h.number_subsystems, 2u);
  EXPECT_EQ(h.subsystem[1].device_identifier, 7150u);
  EXPECT_EQ(h.subsystem[1].system_enumerator, 2);
  EXPECT_STREQ(h.recording_name, "line_0001");
  // The identifier has a NUL as its first byte, so handling it as a string would lose this one.
  EXPECT_EQ(h.file_identifier[1], 0xA1);
}

TEST_F(R7kFrameRead, FileHeaderWithTooManySubsystemsIsUnintelligible) {
  std::vector<std::pair<uint32_t, uint16_t>> eleven(11, {7125, 0});
  Bytes file = fileheader_frame(eleven);
  append(file, fileheader_frame({{1, 1}}));
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  int kind = 0, error = 0;
  EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  // The refused frame is used up, so the next read goes on with the file header behind it.
  EXPECT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_HEADER);
  EXPECT_EQ(s.store()->fileheader.number_subsystems, 1u);
}

struct RefusedCase {
  const char *name;
  int kind;
  int type;
  const char *message;
};

// The first write puts out a file header before it finds that the store has no record to map to,
// so it fails and still leaves 384 bytes. The second one must add nothing, neither a record nor
// another file header.
TEST_F(R7kFrameRead, WriterRefusesStoresItCannotMapAfterTheFileHeader) {
  const RefusedCase cases[] = {
      {"ping record alone", QZ_DATA_PARAMETER, 7002, "call nothing bad kind: 9 type 1b5a\n"},
      {"no record type", QZ_DATA_NAV1, 0, "call nothing bad kind: 29 type 0\n"},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.path(std::string(c.name) + ".s7k");
    {
      // The inner block ends the session, and so closes the file, before its content is read back.
      Session w(out, true);
      ASSERT_TRUE(w.ok());
      qzsys_reson7k *store = w.store();
      store->kind = c.kind;
      store->type = c.type;
      int error = 0;
      testing::internal::CaptureStderr();
      EXPECT_EQ(w.write(store, &error), QZ_FAILURE);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
      EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
      // Refused again once the file header stands: still nothing written.
      testing::internal::CaptureStderr();
      EXPECT_EQ(w.write(store, &error), QZ_FAILURE);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
    }
    const Bytes written = qz::test::read_file(out);
    bool good = false;
    EXPECT_EQ(frames_of(written, &good), (std::vector<uint32_t>{7200}));
    EXPECT_TRUE(good);
    EXPECT_EQ(written.size(), 384u);
    // A store that never read a file header: type 7200, zero time, zero fields.
    EXPECT_EQ(qz::get_le<uint16_t>(&written[20]), 0);
    EXPECT_EQ(Bytes(written.begin() + 64, written.end() - 4), Bytes(316, 0));
  }
}

// ---- caller input through a bedmatch 7k reader -------------------------------

r7kr_reader *g_reader = nullptr;
// Must be filled before qz_input_init, because input_open hands these bytes to the reader.
Bytes g_records;

int input_open(int verbose, void *sonarcore_ptr, char *, int *error) {
  g_reader = r7kr_freader_new(nullptr, 1 << 16, nullptr, 0);
  // The null test comes first because the second operand already goes through g_reader.
  if (g_reader == nullptr || r7k_drfcon_add(g_reader->fc, g_records.data(), g_records.size()) != 0) {
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  static_cast<qz_io_descriptor *>(sonarcore_ptr)->input_source = g_reader;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// One whole record per request.
int input_read(int, void *, size_t *size, char *buffer, int *error) {
  auto *dest = reinterpret_cast<uint8_t *>(buffer);
  if (r7kr_reader_read(g_reader, dest, 64) != 64) {
    *size = 0;
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  // The size field counts the whole frame, header and checksum included, so a frame of 390 bytes
  // leaves 326 to fetch after the 64 already read.
  const uint32_t frame_size = qz::get_le<uint32_t>(dest + 8);
  *size = 64 + static_cast<size_t>(r7kr_reader_read(g_reader, dest + 64, frame_size - 64));
  return QZ_SUCCESS;
}

// Clears input_source as well, so that the descriptor is not left with a pointer to a destroyed
// reader.
int input_close(int, void *sonarcore_ptr, int *) {
  r7kr_reader_destroy(&g_reader);
  static_cast<qz_io_descriptor *>(sonarcore_ptr)->input_source = nullptr;
  return QZ_SUCCESS;
}

// The frames take 390, 80 and 384 bytes. The second read passes over the 80 and returns the third
// frame, so its record end must agree with the reader's position at 854.
TEST(R7kFrameInput, CallerInputTakesPositionsFromTheReader) {
  g_records = fileheader_frame({{7125, 0}});
  append(g_records, other_frame(12));
  append(g_records, fileheader_frame({}, 2));
  char definition[] = "7k:fixture";
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 2, 21, 10, 30, 0, 0};
  const int etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  void *handle = nullptr;
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_input_init(0, definition, QZF_RESON7KR, 1, 0, bounds, btime, etime, 0.0, 1.0, &handle, &btime_d,
                          &etime_d, &nb, &na, &ns, input_open, input_read, input_close, &error),
            QZ_SUCCESS);
  auto *d = static_cast<qz_io_descriptor *>(handle);
  auto *store = static_cast<qzsys_reson7k *>(d->own_store);
  int kind = 0;
  ASSERT_EQ(qz_read_ping(0, handle, store, &kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_HEADER);
  EXPECT_EQ(d->save_value[qz::reson7k::kRecordEnd].i, 390);
  EXPECT_EQ(d->save_value[qz::reson7k::kRecordEnd].i, r7kr_reader_tell(g_reader));
  ASSERT_EQ(qz_read_ping(0, handle, store, &kind, &error), QZ_SUCCESS);
  EXPECT_EQ(d->file_record_pos, 390);  // where the last record returned ended
  EXPECT_EQ(d->save_value[qz::reson7k::kRecordEnd].i, r7kr_reader_tell(g_reader));
  EXPECT_EQ(store->nrec_other, 1);
  EXPECT_EQ(qz_read_ping(0, handle, store, &kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(qz_close(0, &handle, &error), QZ_SUCCESS);
}

}  // namespace

}  // namespace test_reson7k_frame
