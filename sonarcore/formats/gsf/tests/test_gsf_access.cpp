// GSF files end to end through the library's open, record access and close:
// reading real files, copying them, converting format 71 to GSF, and damaged
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gsf_support.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_gsf_access {

namespace {

using gsftest::gsf_file;

// Limits passed to each read: full longitude and latitude ranges and a century of time. The ping
// times used below, about 9.5e8 to 1.7e9 seconds, lie well inside, so the expected record counts
// do not depend on this window.
constexpr double kBounds[4] = {-360, 360, -90, 90};
constexpr int kBegin[7] = {1962, 1, 1, 0, 0, 0, 0};
constexpr int kEnd[7] = {2062, 1, 1, 0, 0, 0, 0};
// qz_get_all is handed bare data pointers with no lengths, so the arrays must be big enough for
// the largest record before the call; smaller ones would be overrun.
constexpr int kMaxBeams = 65535, kMaxPixels = 16384;  // at least the format's maxima

// An open file and the caller's arrays of qz_get_all and qz_put_all.
struct File {
  // The open handle, owned by this object. Null means there is nothing to close, which is also the
  // state of a File used only to carry values into put().
  void *ptr = nullptr;
  int error = 0;
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  std::vector<char> flag = std::vector<char>(kMaxBeams);
  std::vector<double> bath = std::vector<double>(kMaxBeams), amp = std::vector<double>(kMaxBeams),
                      across = std::vector<double>(kMaxBeams), along = std::vector<double>(kMaxBeams),
                      ss = std::vector<double>(kMaxPixels), ssx = std::vector<double>(kMaxPixels),
                      ssl = std::vector<double>(kMaxPixels);
  std::vector<char> comment = std::vector<char>(QZ_COMMENT_MAXLINE);
  // Set by get() and not released here. read_pings goes through it to reach the scale factors of
  // the ping just read.
  void *store = nullptr;

  // A failed open is recorded as a non-fatal failure and the File is still returned, so a caller
  // has to check ptr before it reads.
  static File read(const std::string &path, int format) {
    File f;
    double btime_d = 0, etime_d = 0;
    int nb = 0, na = 0, ns = 0;
    EXPECT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, kBounds, kBegin, kEnd, 0.0, 1e9, &f.ptr, &btime_d, &etime_d,
                           &nb, &na, &ns, &f.error),
              QZ_SUCCESS)
        << path << " error " << f.error;
    return f;
  }
  static File write(const std::string &path, int format) {
    File f;
    int nb = 0, na = 0, ns = 0;
    EXPECT_EQ(qz_write_init(0, path.c_str(), format, &f.ptr, &nb, &na, &ns, &f.error), QZ_SUCCESS) << path;
    return f;
  }
  File() = default;
  // ptr starts out null here, so the swap leaves the source with a null handle and the file is
  // closed once.
  File(File &&o) noexcept { *this = std::move(o); }
  // Only the handle travels. Counts, arrays, store and error stay behind, so a File has to be
  // moved before its first get(), as read() and write() do.
  File &operator=(File &&o) noexcept {
    std::swap(ptr, o.ptr);
    return *this;
  }
  // Closing is tied to scope: the tests end the block of a written file before they read it back.
  // EXPECT is used because the ASSERT macros return from the function and cannot be used in a
  // destructor.
  ~File() {
    if (ptr) {
      EXPECT_EQ(qz_close(0, &ptr, &error), QZ_SUCCESS);
    }
  }
  qz_io_descriptor *d() { return static_cast<qz_io_descriptor *>(ptr); }

  int get() {
    return qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                      &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), across.data(),
                      along.data(), ss.data(), ssx.data(), ssl.data(), comment.data(), &error);
  }
  // Writes the values of `in` through the insert slot of this file's store.
  int put(const File &in) {
    // The record goes into this file's own store, never the one `in` was read from, so the two
    // files may have different formats; only plain values cross. Distance, altitude and sonar
    // depth are not passed on.
    return qz_put_all(0, ptr, d()->own_store, 1, in.kind, in.time_i, in.time_d, in.lon, in.lat, in.speed, in.heading,
                      in.nbath, in.namp, in.nss, in.flag.data(), in.bath.data(), in.amp.data(), in.across.data(),
                      in.along.data(), in.ss.data(), in.ssx.data(), in.ssl.data(), in.comment.data(), &error);
  }
};

struct PingValues {
  double time_d, lon, lat;
  std::vector<double> bath;
  double step;  // the GSF depth scale step of the ping
};

// Every ping of a file through qz_get_all; the kinds it met on the way.
std::vector<PingValues> read_pings(const std::string &path, int format, std::map<int, int> *kinds = nullptr,
                                   int *end_error = nullptr) {
  // If the open fails, the result is empty and end_error is left as the caller set it.
  std::vector<PingValues> out;
  File f = File::read(path, format);
  if (!f.ptr) return out;
  // A negative error does not end the loop; any other failure does, and its code is what end_error
  // receives.
  while (f.get() == QZ_SUCCESS || f.error < 0) {
    // Of the negative results, only comments and other non-ping records count as records; the rest
    // are passed over and do not show up in kinds.
    if (f.error < 0 && f.error != QZ_ERROR_COMMENT && f.error != QZ_ERROR_OTHER) continue;
    if (kinds) (*kinds)[f.kind]++;
    if (f.kind != QZ_DATA_DATA) continue;
    double step = 0;
    // The cast is valid only for a GSF store, so other formats keep step 0. The step is the
    // inverse of the multiplier: 1000 gives 0.001. It is taken now because the store describes the
    // current record.
    if (format == QZF_GSFGENMB)
      step = 1.0 / static_cast<qzsys_gsf *>(f.store)->records.mb_ping.scaleFactors.scaleTable[0].multiplier;
    // Only the first nbath entries belong to this ping. They are copied out because the next get()
    // writes into the same array.
    out.push_back({f.time_d, f.lon, f.lat, {f.bath.begin(), f.bath.begin() + f.nbath}, step});
  }
  if (end_error) *end_error = f.error;
  return out;
}

// The kinds maps are compared whole, so a missing record, an extra one or an unexpected kind each
// fail the case.
TEST(GsfAccess, RealFilesReadToTheirEndWithTheirRecordsAndFirstPings) {
  struct Case {
    const char *file;
    std::map<int, int> kinds;
    double time_d, lon, lat;
    size_t beams;
    std::vector<double> first_depths;
  };
  const Case cases[] = {
      {"gsf3_09_test_file.gsf",
       {{QZ_DATA_HEADER, 1}, {QZ_DATA_SUMMARY, 1}, {QZ_DATA_COMMENT, 1}, {QZ_DATA_DATA, 3}},
       1541193704.559999465,
       -64.5970738,
       17.8471517,
       7,
       {344.64, 33.92, 378.56}},
      {"gsf3_06_4pings.gsf",
       {{QZ_DATA_HEADER, 1},
        {QZ_DATA_SUMMARY, 1},
        {QZ_DATA_COMMENT, 2},
        {QZ_DATA_PROCESSING_PARAMETERS, 1},
        {QZ_DATA_VELOCITY_PROFILE, 1},
        {QZ_DATA_DATA, 4},
        {QZ_DATA_ATTITUDE, 34},
        {QZ_DATA_HISTORY, 1}},
       1427066793.170000076,
       -67.6183567,
       18.7403258,
       432,
       {2.4, 1464.0, 1464.35}},
      {"gsf2_09_132pings.gsf",
       {{QZ_DATA_HEADER, 1},
        {QZ_DATA_SUMMARY, 1},
        {QZ_DATA_COMMENT, 2},
        {QZ_DATA_PROCESSING_PARAMETERS, 1},
        {QZ_DATA_VELOCITY_PROFILE, 21},
        {QZ_DATA_ATTITUDE, 132},
        {QZ_DATA_DATA, 132},
        {QZ_DATA_HISTORY, 1}},
       947169642.799999952,
       -76.3502001,
       38.0030681,
       1,
       {12.863}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::map<int, int> kinds;
    int end = 0;
    const auto pings = read_pings(gsf_file(c.file), QZF_GSFGENMB, &kinds, &end);
    EXPECT_EQ(end, QZ_ERROR_READ_EOF);
    EXPECT_EQ(kinds, c.kinds);
    ASSERT_FALSE(pings.empty());
    // Doubles near 1.5e9 are about 2.4e-7 apart, so a tolerance much below a microsecond would ask
    // for more than the type can hold.
    EXPECT_NEAR(pings[0].time_d, c.time_d, 1e-6);
    EXPECT_NEAR(pings[0].lon, c.lon, 1e-12);
    EXPECT_NEAR(pings[0].lat, c.lat, 1e-12);
    // The count must match before the loop below indexes the depths; only the leading beams are
    // compared, 3 of 432 in the second file.
    ASSERT_EQ(pings[0].bath.size(), c.beams);
    for (size_t i = 0; i < c.first_depths.size(); i++) EXPECT_NEAR(pings[0].bath[i], c.first_depths[i], 1e-9);
  }
}

// What qz_get_all gives the caller for each kind of GSF record, into arrays
// marked before every call: a ping its counts, and past them cleared as far
// as the file's pings have reached and no further (no ping here carries
// intensity series: the sidescan arrays are left alone); a comment its text,
// no counts and the same clear; any other record no position, and counts and
// arrays left as they were.
TEST(GsfAccess, EveryKindOfRecordGivesTheCallerWhatItPromises) {
  constexpr char kFlagMark = 0x5a;
  // Exactly representable in binary, so the == comparisons below can tell an untouched entry from
  // a written one.
  constexpr double kMark = -123456.75;
  constexpr int kMarked = 1024, kCountMark = -7;  // entries marked; more than any ping here has
  for (const char *name : {"gsf3_06_4pings.gsf", "gsf2_09_132pings.gsf"}) {
    SCOPED_TRACE(name);
    File f = File::read(gsf_file(name), QZF_GSFGENMB);
    ASSERT_NE(f.ptr, nullptr);
    std::map<int, int> kinds;
    // Largest counts met so far in this file. After a first ping of 432 beams, a comment with
    // nbath 0 must find entries 0 to 431 cleared and 432 onward still marked; before any ping it
    // must find nothing cleared.
    int most_bath = 0, most_amp = 0;
    // The bound stops a reader that never reports an end; the longer of the two files has 291
    // records.
    for (int guard = 0; guard < 1000; guard++) {
      std::fill_n(f.flag.begin(), kMarked, kFlagMark);
      for (std::vector<double> *v : {&f.bath, &f.across, &f.along, &f.amp, &f.ss, &f.ssx, &f.ssl})
        std::fill_n(v->begin(), kMarked, kMark);
      f.nbath = f.namp = f.nss = kCountMark;
      if (f.get() != QZ_SUCCESS) {
        ASSERT_EQ(f.error, QZ_ERROR_READ_EOF);
        break;
      }
      kinds[f.kind]++;
      SCOPED_TRACE("record " + std::to_string(guard) + " kind " + std::to_string(f.kind));
      if (f.kind != QZ_DATA_DATA && f.kind != QZ_DATA_COMMENT) {
        EXPECT_EQ(f.lon, 0.0);
        EXPECT_EQ(f.lat, 0.0);
        EXPECT_EQ(f.nbath, kCountMark);
        EXPECT_EQ(f.nss, kCountMark);
        EXPECT_EQ(f.bath[0], kMark);
        EXPECT_EQ(f.flag[0], kFlagMark);
        continue;
      }
      if (f.kind == QZ_DATA_DATA) {
        ASSERT_GT(f.nbath, 0);
        // Raised before the check below, so a ping that sets a new maximum expects no cleared
        // entries past its own count.
        most_bath = std::max(most_bath, f.nbath);
        most_amp = std::max(most_amp, f.namp);
      } else {
        EXPECT_NE(f.comment[0], '\0');
        ASSERT_EQ(f.nbath, 0);
        ASSERT_EQ(f.namp, 0);
      }
      ASSERT_EQ(f.nss, 0);
      for (int i = f.nbath; i < kMarked; i++) {
        const bool cleared = i < most_bath;
        ASSERT_EQ(f.flag[size_t(i)], cleared ? static_cast<char>(QZ_FLAG_NULL) : kFlagMark) << "beam " << i;
        for (const std::vector<double> *v : {&f.bath, &f.across, &f.along})
          ASSERT_EQ((*v)[size_t(i)], cleared ? 0.0 : kMark) << "beam " << i;
      }
      // Amplitudes have their own count and their own running maximum, so their clear is checked
      // apart from the beams.
      for (int i = f.namp; i < kMarked; i++)
        ASSERT_EQ(f.amp[size_t(i)], i < most_amp ? 0.0 : kMark) << "amplitude " << i;
      for (const std::vector<double> *v : {&f.ss, &f.ssx, &f.ssl})
        ASSERT_EQ(std::count(v->begin(), v->begin() + kMarked, kMark), kMarked);
    }
    // Shows that the branches above really ran; clearing past a count can only be seen once an
    // earlier ping has filled the arrays.
    EXPECT_GT(kinds[QZ_DATA_DATA], 1);
    EXPECT_GT(kinds[QZ_DATA_COMMENT], 0);
    EXPECT_GT(kinds.size(), 4u);
  }
}

TEST(GsfAccess, CopiedFilesReadBackTheSameAndCopyAgainByteForByte) {
  qz::test::TempDir dir;
  for (const char *name : {"gsf2_09_132pings.gsf", "gsf3_06_4pings.gsf", "gsf3_09_test_file.gsf"}) {
    SCOPED_TRACE(name);
    const std::string one = dir.path("one.gsf"), two = dir.path("two.gsf");
    // The files are declared inside the loop body, so `one` is closed before the second pass opens
    // it for reading.
    for (auto [src, dst] : {std::pair{gsf_file(name), one}, std::pair{one, two}}) {
      File in = File::read(src, QZF_GSFGENMB), out = File::write(dst, QZF_GSFGENMB);
      const qz::test::CopyResult r = qz::test::copy_records(in.ptr, out.ptr);
      EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(r.write_error, 0);
      EXPECT_EQ(r.skipped, 0);
    }
    // Bytes are compared between the two copies, not with the sample, whose encoding may differ
    // from what the library writes for the same values.
    EXPECT_EQ(qz::test::read_file(one), qz::test::read_file(two));
    const auto a = read_pings(gsf_file(name), QZF_GSFGENMB), b = read_pings(one, QZF_GSFGENMB);
    ASSERT_EQ(a.size(), b.size());
    for (size_t p = 0; p < a.size(); p++) {
      ASSERT_EQ(a[p].bath.size(), b[p].bath.size());
      EXPECT_DOUBLE_EQ(a[p].time_d, b[p].time_d);
      // Rounding to the nearest step moves a depth by at most half a step: 0.005 for a step of
      // 0.01.
      for (size_t i = 0; i < a[p].bath.size(); i++) ASSERT_NEAR(a[p].bath[i], b[p].bath[i], 0.5 * a[p].step) << p;
    }
  }
}

// Format 71 written here, read back, converted to GSF through qz_put_all and
// read again: depths stay within one GSF scale step of what format 71 gave.
TEST(GsfAccess, Format71ConvertedToGsfKeepsItsDepths) {
  qz::test::TempDir dir;
  const std::string f71 = dir.path("survey.fbt"), gsf = dir.path("survey.gsf");
  {
    File out = File::write(f71, QZF_QZVRTAIH);
    // Never opened; it only carries values for put().
    File src;
    src.kind = QZ_DATA_COMMENT;
    std::snprintf(src.comment.data(), src.comment.size(), "converted survey");
    src.time_d = 1.7e9;
    ASSERT_EQ(out.put(src), QZ_SUCCESS) << out.error;
    for (int ping = 0; ping < 4; ping++) {
      src.kind = QZ_DATA_DATA;
      src.time_d = 1.7e9 + ping;
      src.lon = -122.25 + 1e-4 * ping;
      src.lat = 36.75;
      src.speed = 9.0;
      src.heading = 10.0;
      // The beam count grows from 240 to 300, so each ping is larger than the one before.
      src.nbath = src.namp = 240 + 20 * ping;
      src.nss = 0;
      for (int i = 0; i < src.nbath; i++) {
        src.bath[i] = 1500.0 + 250.0 * ping + 0.731 * i;
        // Dividing by nbath - 1 puts the first beam at -3000 and the last at exactly 3000.
        src.across[i] = -3000.0 + 6000.0 * i / (src.nbath - 1);
        src.along[i] = 0.3;
        src.amp[i] = 20.0;
        // Flags every 31st beam from 0, which is 8 beams of the first ping. Their depths are
        // compared below like the others, so flagging must not lose them.
        src.flag[i] = static_cast<char>(i % 31 == 0 ? (QZ_FLAG_MANUAL | QZ_FLAG_FLAG) : QZ_FLAG_NONE);
      }
      ASSERT_EQ(out.put(src), QZ_SUCCESS) << out.error;
    }
  }
  std::vector<PingValues> from71;
  {
    File in = File::read(f71, QZF_QZVRTAIH), out = File::write(gsf, QZF_GSFGENMB);
    // A comment may come back as a failure with QZ_ERROR_COMMENT, which must not stop the
    // conversion; the check after the loop confirms that it ran to the end of the file.
    while (in.get() == QZ_SUCCESS || in.error == QZ_ERROR_COMMENT) {
      if (in.kind == QZ_DATA_DATA)
        from71.push_back({in.time_d, in.lon, in.lat, {in.bath.begin(), in.bath.begin() + in.nbath}, 0});
      if (in.kind == QZ_DATA_DATA || in.kind == QZ_DATA_COMMENT) {
        ASSERT_EQ(out.put(in), QZ_SUCCESS) << out.error;
      }
    }
    EXPECT_EQ(in.error, QZ_ERROR_READ_EOF);
  }
  ASSERT_EQ(from71.size(), 4u);
  std::map<int, int> kinds;
  const auto back = read_pings(gsf, QZF_GSFGENMB, &kinds);
  EXPECT_EQ(kinds[QZ_DATA_COMMENT], 1);
  ASSERT_EQ(back.size(), from71.size());
  for (size_t p = 0; p < back.size(); p++) {
    ASSERT_EQ(back[p].bath.size(), from71[p].bath.size());
    EXPECT_NEAR(back[p].time_d, from71[p].time_d, 1e-6);
    EXPECT_NEAR(back[p].lon, from71[p].lon, 1e-7);
    ASSERT_GT(back[p].step, 0.0);
    // The last ping spans 0.731 * 299 = 218.569, or 218569 steps of 1e-3, more than sixteen bits
    // can count even with an offset.
    EXPECT_LE(back[p].step, 1e-3);  // the converted beams keep a fine scale
    for (size_t i = 0; i < back[p].bath.size(); i++) ASSERT_NEAR(back[p].bath[i], from71[p].bath[i], back[p].step) << p;
  }
}

TEST(GsfAccess, DamagedFilesEndWithAnErrorAtTheDamagedRecord) {
  qz::test::TempDir dir;
  const auto good = qz::test::read_file(gsf_file("gsf3_06_4pings.gsf"));
  // Record starts from the framing: size word, id word, data.
  std::vector<size_t> starts;
  // The size word leaves out the 8 bytes of framing: a record at 0 with size 40 puts the next at
  // 48. The loop condition keeps both words inside the file.
  for (size_t pos = 0; pos + 8 <= good.size();) {
    starts.push_back(pos);
    pos += 8 + qz::get_be<std::uint32_t>(&good[pos]);
  }
  size_t ping = 0;  // the first ping
  // The record type is the low 22 bits of the id word, so the higher bits are masked off before
  // comparing with 2, the ping.
  for (size_t k = 0; k < starts.size(); k++)
    if ((qz::get_be<std::uint32_t>(&good[starts[k] + 4]) & 0x3FFFFF) == 2) {
      ping = k;
      break;
    }
  // Index 0 would mean no ping was found or none precedes it, and then the count of intact records
  // below would prove nothing.
  ASSERT_GT(ping, 0u);
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  // Leaves the 8 framing bytes and 92 bytes of data.
  cases.push_back({"truncated inside the ping", {good.begin(), good.begin() + long(starts[ping] + 100)}});
  auto huge = good;
  // Sizes are big-endian, so this sets the top byte and makes the size at least 0x40000000, over a
  // billion bytes.
  huge[starts[ping]] = 0x40;
  cases.push_back({"ping size beyond any record", huge});
  auto small = good;
  // With the upper three bytes zero and the last one 8, the size word reads 8.
  small[starts[ping] + 2] = small[starts[ping] + 1] = small[starts[ping]] = 0;
  small[starts[ping] + 3] = 8;
  cases.push_back({"ping size too small", small});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::write_file(dir.path("bad.gsf"), c.bytes);
    std::map<int, int> kinds;
    int end = 0;
    read_pings(dir.path("bad.gsf"), QZF_GSFGENMB, &kinds, &end);
    EXPECT_EQ(end, QZ_ERROR_READ_EOF);
    int records = 0;
    for (auto [k, n] : kinds) records += n;
    // `ping` is an index, so it equals the number of records before the damage. Each of those must
    // be delivered and nothing after them: the reader does not pick up again at a later record.
    EXPECT_EQ(size_t(records), ping);
    EXPECT_EQ(kinds[QZ_DATA_DATA], 0);
  }
}

}  // namespace

}  // namespace test_gsf_access
