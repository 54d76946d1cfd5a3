// Format 251 on files built byte by byte: soundings, navigation and comments
// read against the values written, byte-identical copies, resynchronisation
// on damaged or unknown records, and the stereo-pair store's own rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/lidar/qzsys_stereopair.h"
#include "sonarcore/formats/lidar/tests/support/lidar_fixture.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_photgram {

namespace {

using qz::test::Bytes;
using Blob = std::vector<unsigned char>;

// Sixteen characters, written without a terminating NUL, so the first record starts at byte 16.
constexpr char kSig[] = "##PHOTGRAM##V001";

// The result varies with both record r and sounding i, so a sounding read from the wrong slot or
// left over from an earlier ping shows up as a mismatch.
double across_of(int r, int i) {
  return -10.0 + 0.5 * i + 0.01 * r;
}
double along_of(int r, int i) {
  return 0.25 * i - r;
}
double depth_of(int r, int i) {
  return 3.0 + 0.125 * i + 0.5 * r;
}

// The block shared by soundings and navigation records: four doubles and five floats, 32 + 20 = 52
// bytes. The record sizes written by the callers depend on that total.
void fixed(Bytes &b, int r) {
  b.f64(1.7e9 + r).f64(-70.5 + 1e-4 * r).f64(41.25).f64(30.0 + r);
  b.f32(45.0f).f32(1.0f).f32(-2.0f).f32(1.5f).f32(4.25f);
}

// The size field counts the whole record, itself included: 4 size + 4 tag + 52 fixed + 4 count + 4
// end mark + 2 trailer = 70, plus 28 for each sounding. Two soundings therefore give 126.
void soundings(Bytes &b, int r, int n) {
  b.i32(70 + 28 * n).text("DDPG", 4);
  fixed(b, r);
  b.i32(n);
  for (int i = 0; i < n; i++) {
    b.f64(across_of(r, i)).f64(along_of(r, i)).f64(depth_of(r, i));
    // Four single bytes after three doubles make up the 28 bytes per sounding. Every fourth
    // sounding, starting with the first, is flagged null.
    b.u8(i % 4 == 0 ? QZ_FLAG_NULL : QZ_FLAG_NONE).u8(static_cast<uint8_t>(i)).u8(7).u8(static_cast<uint8_t>(r));
  }
  b.text("END!", 4).i16(0);
}

// Without a count or soundings the size is 4 + 4 + 52 + 4 + 2 = 66.
void nav(Bytes &b, int r) {
  b.i32(66).text("DDIN", 4);
  fixed(b, r);
  b.text("END!", 4).i16(0);
}

// The length is passed apart from the text because files carry padded comments, such as 18
// characters in a field of 20. It enters the record size too: 18 + 20 = 38.
void comment(Bytes &b, const std::string &text, int32_t len) {
  b.i32(18 + len).text("DDCM", 4).i32(len).text(text.c_str(), static_cast<size_t>(len));
  b.text("END!", 4).i16(0);
}

struct Read {
  int status = 0, kind = 0, error = 0;
  qzsys_stereopair store{};
  std::vector<qzsys_stereopair_sounding> soundings;
  std::vector<double> bath;
};

// Reads one record into the descriptor's own store and takes a snapshot, since the next read
// reuses that store. Only sounding records go through qz_extract as well.
Read read_one(void *ptr) {
  Read r;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  r.status = qz_read_ping(0, ptr, store, &r.kind, &r.error);
  r.store = *static_cast<qzsys_stereopair *>(store);
  if (r.status == QZ_SUCCESS && r.kind == QZ_DATA_DATA) {
    r.soundings.assign(r.store.soundings, r.store.soundings + r.store.num_soundings);
    // One element more than needed keeps the arrays non-empty for a ping with zero soundings.
    const size_t n = static_cast<size_t>(r.store.num_soundings) + 1;
    std::vector<char> flag(n), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(n), amp(n), bx(n), bl(n), ss(n), sx(n), sl(n);
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0, error = 0;
    double t, lon, lat, speed, heading;
    EXPECT_EQ(qz_extract(0, ptr, store, &kind, time_i, &t, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                         flag.data(), bath.data(), amp.data(), bx.data(), bl.data(), ss.data(), sx.data(), sl.data(),
                         comment.data(), &error),
              QZ_SUCCESS);
    EXPECT_EQ(nbath, r.store.num_soundings);
    // The file holds 1.5 m/s, while qz_extract reports km/h, hence 5.4.
    EXPECT_NEAR(speed, 1.5 * 3.6, 1e-6);
    r.bath.assign(bath.begin(), bath.begin() + nbath);
  }
  // The struct copy is shallow and its pointer still refers to the reader's array. Clearing it
  // leaves the vector as the only way to the soundings.
  r.store.soundings = nullptr;
  return r;
}

std::vector<Read> read_all(const std::string &path) {
  return qz::test::lidar::read_file(path, QZF_PHOTGRAM, read_one, 50);
}

// "P<n>" soundings, "N" navigation, "C" comment, "E<n>" failure.
std::vector<std::string> shape(const std::vector<Read> &reads) {
  std::vector<std::string> v;
  for (const Read &r : reads) {
    if (r.status != QZ_SUCCESS)
      v.push_back("E" + std::to_string(r.error));
    else if (r.kind == QZ_DATA_DATA)
      v.push_back("P" + std::to_string(r.store.num_soundings));
    else if (r.kind == QZ_DATA_NAV)
      v.push_back("N");
    else
      v.push_back(r.kind == QZ_DATA_COMMENT ? "C" : "K" + std::to_string(r.kind));
  }
  return v;
}

class Photgram : public qz::test::lidar::FileTest {};

TEST_F(Photgram, ReadsSoundingsAndCommentAsWritten) {
  Bytes b;
  b.text(kSig, 16);
  // The counts rise, drop to zero and rise again, so the store must grow, cope with an empty ping
  // and not expose old soundings after a larger one.
  const int counts[5] = {12, 40, 0, 25, 3};
  for (int r = 0; r < 5; r++) soundings(b, r, counts[r]);
  comment(b, "stereo pair line 4", 20);
  const auto reads = read_all(write(b, "five.pg"));
  ASSERT_EQ(shape(reads), (std::vector<std::string>{"P12", "P40", "P0", "P25", "P3", "C", "E4"}));
  for (int r = 0; r < 5; r++) {
    SCOPED_TRACE(r);
    const Read &x = reads[r];
    EXPECT_DOUBLE_EQ(x.store.time_d, 1.7e9 + r);
    EXPECT_DOUBLE_EQ(x.store.longitude, -70.5 + 1e-4 * r);
    EXPECT_DOUBLE_EQ(x.store.sensordepth, 30.0 + r);
    EXPECT_FLOAT_EQ(x.store.altitude, 4.25f);
    // 1.7e9 seconds after the Unix epoch falls in November 2023.
    EXPECT_EQ(x.store.time_i[0], 2023);
    for (int i = 0; i < counts[r]; i++) {
      const auto &p = x.soundings[i];
      EXPECT_DOUBLE_EQ(p.acrosstrack, across_of(r, i));
      EXPECT_DOUBLE_EQ(p.alongtrack, along_of(r, i));
      EXPECT_DOUBLE_EQ(p.depth, depth_of(r, i));
      // The extracted depth includes the sensor depth, unlike the stored one. For r = 1 and i = 4
      // the stored value is 4.0 and the extracted one 4.0 + 31.0 = 35.0.
      EXPECT_DOUBLE_EQ(x.bath[i], depth_of(r, i) + 30.0 + r);
      EXPECT_EQ(p.beamflag, i % 4 == 0 ? QZ_FLAG_NULL : QZ_FLAG_NONE);
      EXPECT_EQ(p.attributes[0], i);
      EXPECT_EQ(p.attributes[2], r);
    }
  }
  // The string ends after its 18 characters although the stored length keeps the padded 20.
  EXPECT_STREQ(reads[5].store.comment, "stereo pair line 4");
  EXPECT_EQ(reads[5].store.comment_len, 20);
}

TEST_F(Photgram, CopiesAreByteIdentical) {
  Bytes b;
  b.text(kSig, 16);
  comment(b, "start", 8);
  nav(b, 0);
  for (int r = 0; r < 5; r++) soundings(b, r, 10 * r + 1);
  comment(b, std::string(1944, 'c'), 1948);  // the writer's own padding
  const auto r = qz::test::copy_file(QZF_PHOTGRAM, write(b, "in.pg"), dir.path("out.pg"));
  // Running into the end of the input is how a complete copy finishes. The eight records are two
  // comments, one navigation record and five pings.
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 8);
  EXPECT_EQ(qz::test::read_file(dir.path("out.pg")), b.data());
}

TEST_F(Photgram, DamagedAndUnknownRecordsResynchronise) {
  // Each builder appends to a buffer that already holds the signature, and the expected list uses
  // the notation of shape().
  struct Case {
    const char *name;
    void (*build)(Bytes &);
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"unknown record type",
       [](Bytes &b) {
         soundings(b, 0, 2);
         // The size is right, 4 + 4 + 16 + 4 + 2 = 30, but the body begins with a known tag. No
         // record may be reported from inside it.
         b.i32(30).text("DDXX", 4).text("DDPG-looking body", 16).text("END!", 4).i16(0);
         nav(b, 1);
       },
       {"P2", "N", "E4"}},
      {"garbage between records",
       [](Bytes &b) {
         nav(b, 0);
         // Five stray bytes shift the next record off any four-byte step, and the D resembles the
         // start of a tag, so the search has to advance byte by byte.
         b.text("xyzD", 4).u8(0);
         nav(b, 1);
       },
       {"N", "N", "E4"}},
      {"negative comment length",
       [](Bytes &b) {
         // The record stops after its length field. Skipping the stated 18 bytes would run 6 bytes
         // into the navigation record, which must still be found.
         b.i32(18).text("DDCM", 4).i32(-4);
         nav(b, 1);
       },
       {"E-9", "N", "E4"}},
      {"comment longer than the store",
       [](Bytes &b) {
         // The comment is still delivered, and its excess text must not hide the record behind it.
         comment(b, std::string(3000, 'y'), 3000);
         nav(b, 1);
       },
       {"C", "N", "E4"}},
      {"count disagreeing with the record size",
       [](Bytes &b) {
         // A size of 70 leaves room for no soundings, yet the count claims a billion. That
         // contradiction must be refused before the count is used for memory or reading.
         b.i32(70).text("DDPG", 4);
         fixed(b, 0);
         b.i32(1000000000).text("END!", 4).i16(0);
         nav(b, 1);
       },
       {"E-9", "N", "E4"}},
      {"huge count cut by the end of the file",
       [](Bytes &b) {
         // Here size and count agree, and 1400000070 still fits in 32 bits. Only the data is
         // short, with three soundings present, so the outcome is end of file instead of a bad
         // record.
         b.i32(70 + 28 * 50000000).text("DDPG", 4);
         fixed(b, 0);
         b.i32(50000000).zeros(28 * 3);
       },
       {"E4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b;
    b.text(kSig, 16);
    c.build(b);
    EXPECT_EQ(shape(read_all(write(b, "damaged.pg"))), c.want);
  }
}

TEST_F(Photgram, RecordWithoutEndBlockIsRefused) {
  Bytes b;
  b.text("##PHOTGRAM##V002", 16);  // other version digits are accepted
  soundings(b, 0, 2);
  Blob bytes = b.data();
  // The last six bytes are the end mark and a two-byte trailer, so this overwrites the mark alone.
  // The soundings before it are intact, but the ping must not be delivered.
  std::memcpy(&bytes[bytes.size() - 6], "ENDX", 4);
  Bytes rest;
  nav(rest, 1);
  bytes.insert(bytes.end(), rest.data().begin(), rest.data().end());
  const std::string path = dir.path("noend.pg");
  ASSERT_TRUE(qz::test::write_file(path, bytes));
  EXPECT_EQ(shape(read_all(path)), (std::vector<std::string>{"E-9", "N", "E4"}));
}

TEST_F(Photgram, BadSignatureAndTruncatedFiles) {
  Bytes bad;
  // Also 16 characters long, so it is the content that fails and not the length. Reading ends
  // there without reaching the navigation record.
  bad.text("##PHOTOGRAM#V001", 16);
  nav(bad, 0);
  EXPECT_EQ(shape(read_all(write(bad, "bad.pg"))), (std::vector<std::string>{"E3"}));

  Bytes b;
  b.text(kSig, 16);
  soundings(b, 0, 30);
  comment(b, "tail", 8);
  const Blob whole = b.data();
  // The cuts fall in the signature (0, 10), after the size field (20), in the fixed block (60), in
  // the first sounding (100), in the comment text (942 of 952) and before the final two bytes.
  for (size_t cut : {0ul, 10ul, 20ul, 60ul, 100ul, whole.size() - 10, whole.size() - 2}) {
    SCOPED_TRACE(cut);
    const std::string path = dir.path("cut.pg");
    ASSERT_TRUE(qz::test::write_file(path, Blob(whole.begin(), whole.begin() + static_cast<long>(cut))));
    const auto reads = read_all(path);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().error, QZ_ERROR_READ_EOF);
    EXPECT_LE(reads.size(), 4u);
  }
}

TEST(PhotgramStore, CommentLengthsAndCopies) {
  void *a = nullptr, *c = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_stereopair_alloc(0, nullptr, &a, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_stereopair_alloc(0, nullptr, &c, &error), QZ_SUCCESS);
  const int time_i[7] = {2024, 1, 1, 0, 0, 0, 0};
  struct Case {
    size_t length;
    int comment_len;
  };
  // The lengths fit one rule: add one for the NUL, then go to the next multiple of four strictly
  // above. So 3 becomes 4 and then 8, while 1942 becomes 1943 and then 1944. The result stops at
  // 1948.
  for (const Case k : {Case{0, 4}, Case{3, 8}, Case{7, 12}, Case{1942, 1944}, Case{1944, 1948}, Case{2500, 1948}}) {
    SCOPED_TRACE(k.length);
    const std::string text(k.length, 'k');
    ASSERT_EQ(qzsys_stereopair_insert(0, nullptr, a, QZ_DATA_COMMENT, time_i, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, text.c_str(), &error),
              QZ_SUCCESS);
    EXPECT_EQ(static_cast<qzsys_stereopair *>(a)->comment_len, k.comment_len);
  }
  const int n = 10;
  std::vector<char> flag(n, QZ_FLAG_NONE);
  std::vector<double> bath(n), across(n), along(n);
  for (int i = 0; i < n; i++) bath[i] = 5.0 + i, across[i] = i, along[i] = -i;
  ASSERT_EQ(qzsys_stereopair_insert(0, nullptr, a, QZ_DATA_DATA, time_i, 1.0, 2.0, 3.0, 36.0, 90.0, n, 0, 0,
                                    flag.data(), bath.data(), nullptr, across.data(), along.data(), nullptr, nullptr,
                                    nullptr, nullptr, &error),
            QZ_SUCCESS);
  auto *cs = static_cast<qzsys_stereopair *>(c);
  // Room for just two soundings forces the copy to enlarge the destination to ten.
  ASSERT_EQ(qzsys_stereopair_reserve(0, cs, 2, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_stereopair_copy(0, nullptr, a, c, &error), QZ_SUCCESS);
  EXPECT_EQ(cs->num_soundings_alloc, n);
  // Separate arrays are essential, because both stores are released below and a shared one would
  // be freed twice.
  EXPECT_NE(cs->soundings, static_cast<qzsys_stereopair *>(a)->soundings);
  EXPECT_DOUBLE_EQ(cs->soundings[9].depth, 14.0);
  // 36 km/h went in; the store keeps m/s.
  EXPECT_FLOAT_EQ(cs->speed, 10.0f);
  EXPECT_EQ(qzsys_stereopair_deall(0, nullptr, &a, &error), QZ_SUCCESS);
  EXPECT_EQ(qzsys_stereopair_deall(0, nullptr, &c, &error), QZ_SUCCESS);
}

}  // namespace

}  // namespace test_photgram
