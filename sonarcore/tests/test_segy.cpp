// SEG-Y reading and writing, checked against an independent reader
// (python3-segyio) on real files and on files this library writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qz_spawn.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"

namespace test_segy {

namespace fs = std::filesystem;

namespace {

const std::string kPython = "/usr/bin/python3";
const std::string kDumpScript = std::string(QZ_SOURCE_DIR) + "/sonarcore/tests/support/segy_dump.py";
const fs::path kSegyDir = fs::path(QZ_TESTDATA_DIR) / "segy";

// What segyio reports for one file.
struct Dump {
  // Turns true only after a BIN line has been parsed, so a script that exits with an error, or
  // prints no binary header, leaves it false.
  bool readable = false;
  std::vector<long> bin;
  struct Trace {
    std::vector<long> header;
    std::vector<float> samples;
  };
  std::vector<Trace> traces;
};

// Copying the four bytes keeps the exact bit pattern, NaNs included, without breaking the aliasing
// rules as a pointer cast would.
float bits_to_float(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// Runs the Python script and parses its output line by line. BIN carries the binary-header fields,
// H starts a new trace with its header fields, and S carries that trace's samples. An S line
// appends to the latest trace, so it must come after its H line.
Dump dump_with_segyio(const std::string &path) {
  Dump d;
  auto r = qztest::spawn_capture({kPython, kDumpScript, path});
  if (r.exit_status != 0) return d;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "BIN") {
      long v;
      while (ls >> v) d.bin.push_back(v);
      d.readable = true;
    } else if (tag == "H") {
      d.traces.emplace_back();
      long v;
      while (ls >> v) d.traces.back().header.push_back(v);
    } else if (tag == "S") {
      // An S line gives the sample count and then one hexadecimal word per sample, holding the
      // float's bits: "S 2 3fc00000 c0100000" yields 1.5 and -2.25. Comparing the count with the
      // words parsed exposes a line that was cut short.
      size_t n;
      ls >> n;
      std::string hex;
      while (ls >> hex)
        d.traces.back().samples.push_back(bits_to_float(static_cast<uint32_t>(std::stoul(hex, nullptr, 16))));
      EXPECT_EQ(n, d.traces.back().samples.size());
    }
  }
  return d;
}

// The binary-header fields segyio offers, in the order the dump prints them.
std::vector<long> bin_fields(const qz_segyfileheader &h) {
  // The comparison is by position, so this order must stay in step with the BIN line of the dump
  // script. A field added here alone makes the lengths differ and fails expect_same_fields at
  // once.
  return {h.jobid,
          h.line,
          h.reel,
          h.channels,
          h.aux_channels,
          h.sample_interval,
          h.sample_interval_org,
          h.number_samples,
          h.number_samples_org,
          h.format,
          h.cdp_fold,
          h.trace_sort,
          h.vertical_sum,
          h.sweep_start,
          h.sweep_end,
          h.sweep_length,
          h.sweep_type,
          h.sweep_trace,
          h.sweep_taper_start,
          h.sweep_taper_end,
          h.sweep_taper,
          h.correlated,
          h.binary_gain,
          h.amplitude,
          h.units,
          h.impulse_polarity,
          h.vibrate_polarity,
          h.rev,
          h.fixed_length,
          h.num_ext_headers};
}

// Going through a signed 32-bit integer makes a float with its sign bit set a negative number:
// -45.25f is 0xC2350000 and becomes -1036713984. The dump has to print its float words in the same
// signed form to match.
long float_bits(float f) {
  int32_t i;
  memcpy(&i, &f, 4);
  return i;
}

// Every trace-header field in the library's order; floats as bit patterns.
std::vector<long> trace_fields(const qz_segytraceheader &h) {
  // Flattens the header into one list so that it can be compared by position with an H line or
  // with another header. Floats go in as bits, which makes their comparison exact and lets equal
  // NaN patterns match.
  std::vector<long> v = {h.seq_num,    h.seq_reel,    h.shot_num,     h.shot_tr,   h.espn,       h.rp_num,
                         h.rp_tr,      h.trc_id,      h.num_vstk,     h.cdp_fold,  h.use,        h.range,
                         h.grp_elev,   h.src_elev,    h.src_depth,    h.grp_datum, h.src_datum,  h.src_wbd,
                         h.grp_wbd,    h.elev_scalar, h.coord_scalar, h.src_long,  h.src_lat,    h.grp_long,
                         h.grp_lat,    h.coord_units, h.wvel,         h.sbvel,     h.src_up_vel, h.grp_up_vel,
                         h.src_static, h.grp_static,  h.tot_static,   h.laga,      h.delay_mils, h.smute_mils,
                         h.emute_mils, h.nsamps,      h.si_micros};
  for (short s : h.other_1) v.push_back(s);
  for (long x : {h.year, h.day_of_yr, h.hour, h.min, h.sec, h.mils, h.tr_weight}) v.push_back(x);
  for (short s : h.other_2) v.push_back(s);
  for (float f : {h.delay, h.smute_sec, h.emute_sec, h.si_secs, h.wbt_secs}) v.push_back(float_bits(f));
  v.push_back(h.end_of_rp);
  for (float f : {h.dummy1, h.dummy2, h.dummy3, h.dummy4, h.soundspeed, h.distance, h.roll, h.pitch, h.heading})
    v.push_back(float_bits(f));
  return v;
}
// Positions in the list built by trace_fields, counted from 0: nsamps is the 38th entry and
// heading the last. Both must change when a field is inserted ahead of them, or expect_agrees will
// overwrite the wrong entry.
constexpr size_t kNsampsIndex = 37;
constexpr size_t kHeadingIndex = 84;

void expect_same_fields(const std::vector<long> &ours, const std::vector<long> &theirs) {
  // A fatal assertion leaves only this helper, so the loop below cannot run past the shorter list,
  // while the calling test carries on.
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); i++) EXPECT_EQ(ours[i], theirs[i]) << "field " << i;
}

// Two NaNs count as equal, though they never compare so. Other values may differ by one part in a
// million, and the tiny absolute term keeps the bound above zero when both are 0.
bool same_sample(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-6f * std::max(std::fabs(a), std::fabs(b)) + 1e-30f;
}

// What this library reads from a file.
struct Read {
  int open_status = 0;
  int open_error = 0;
  qz_segyfileheader fileheader{};
  std::vector<qz_segytraceheader> headers;
  std::vector<std::vector<float>> samples;
  // Holds the error of the read call that ended the loop, which is the end-of-file code for a
  // complete file. It stays 0 when the file could not be opened, so check open_status first.
  int end_error = 0;
};

// Opens the file, collects traces until a read fails, and releases the handle. It makes no
// assertions itself, so tests of damaged files can use it and inspect the statuses it returns.
Read read_with_library(const std::string &path) {
  Read r;
  void *h = nullptr;
  r.open_status = qz_segy_read_init(0, path.c_str(), &h, nullptr, &r.fileheader, &r.open_error);
  if (r.open_status == QZ_SUCCESS) {
    qz_segytraceheader th;
    float *trace = nullptr;
    int error = 0;
    while (qz_segy_read_trace(0, h, &th, &trace, &error) == QZ_SUCCESS) {
      r.headers.push_back(th);
      // The samples are copied out at once because the same `trace` pointer goes into the next
      // read call. nsamps is the count actually read; at 0 this adds an empty vector, which keeps
      // `samples` parallel to `headers`.
      r.samples.emplace_back(trace, trace + th.nsamps);
    }
    r.end_error = error;
  }
  int error = 0;
  // Cleanup also runs after a failed open, since a failed open can still leave a handle allocated.
  // Closing does not free the handle, so qz_freed must follow, or TearDown counts a leftover
  // block. The separate `error` keeps cleanup from touching the results in `r`.
  qz_segy_close(0, &h, &error);
  qz_freed(0, __FILE__, __LINE__, &h, &error);
  return r;
}

// Compares the binary header, the trace count, and then each trace's header and samples. The
// segyio header is copied before two entries are replaced, because those two cannot be compared
// directly.
void expect_agrees(const Read &ours, const Dump &theirs, const std::string &name) {
  SCOPED_TRACE(name);
  ASSERT_EQ(ours.open_status, QZ_SUCCESS);
  EXPECT_EQ(ours.end_error, QZ_ERROR_READ_EOF);
  expect_same_fields(bin_fields(ours.fileheader), theirs.bin);
  ASSERT_EQ(ours.headers.size(), theirs.traces.size());
  for (size_t i = 0; i < ours.headers.size(); i++) {
    SCOPED_TRACE("trace " + std::to_string(i));
    auto expected = theirs.traces[i].header;
    // The header reports the samples actually read, which the file's header
    // may not (fixed-length files, zero counts).
    expected[kNsampsIndex] = static_cast<long>(theirs.traces[i].samples.size());
    // segyio reports 0 for the last word (bytes 236-239) whatever it holds.
    expected[kHeadingIndex] = trace_fields(ours.headers[i])[kHeadingIndex];
    expect_same_fields(trace_fields(ours.headers[i]), expected);
    const auto &a = ours.samples[i];
    const auto &b = theirs.traces[i].samples;
    ASSERT_EQ(a.size(), b.size());
    // Stops at the first differing sample, as one framing mistake would otherwise report thousands
    // of them.
    for (size_t k = 0; k < a.size(); k++) ASSERT_TRUE(same_sample(a[k], b[k])) << k << ": " << a[k] << " vs " << b[k];
  }
}

class SegyTest : public ::testing::Test {
 protected:
  // Runs after each test and asks the library's allocator how many tracked blocks remain. A test
  // that closes a handle without calling qz_freed therefore fails here, even if its own checks
  // passed.
  void TearDown() override {
    int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
    size_t allocsize = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &allocsize, &error);
    EXPECT_EQ(nalloc, 0) << "tracked blocks left behind";
  }
  // The test framework builds a new fixture object for each test, so each gets its own directory
  // and file names may repeat between tests.
  qz::test::TempDir tmp_;
};

TEST_F(SegyTest, EveryTestFileReadsLikeSegyio) {
  int files = 0;
  for (const auto &entry : fs::directory_iterator(kSegyDir)) {
    const std::string path = entry.path().string();
    // A file the library cannot open is not skipped by the format check below. It goes on to the
    // comparison, where the open status is asserted.
    const Read ours = read_with_library(path);
    // The installed segyio knows the revision-1 codes only; the others are
    // checked byte by byte below.
    if (ours.open_status == QZ_SUCCESS && ours.fileheader.format != 1 && ours.fileheader.format != 2 &&
        ours.fileheader.format != 3 && ours.fileheader.format != 5 && ours.fileheader.format != 8)
      continue;
    const Dump theirs = dump_with_segyio(path);
    if (!theirs.readable) {
      // segyio refuses a file that ends after the binary header; for us it is
      // a file without traces.
      EXPECT_EQ(fs::file_size(path), 3600u) << path;
      EXPECT_EQ(ours.open_status, QZ_SUCCESS) << path;
      EXPECT_TRUE(ours.headers.empty()) << path;
      EXPECT_EQ(ours.end_error, QZ_ERROR_READ_EOF) << path;
      continue;
    }
    expect_agrees(ours, theirs, path);
    files++;
  }
  // Counts only files compared in full. Without this lower bound, an empty directory or one where
  // each file was skipped would pass.
  EXPECT_GE(files, 7);
}

TEST_F(SegyTest, TextAndBinaryHeadersAreHandedOut) {
  void *h = nullptr;
  char text[QZ_SEGY_ASCIIHEADER_LENGTH];
  qz_segyfileheader bin{};
  int error = -1;
  ASSERT_EQ(qz_segy_read_init(0, (kSegyDir / "small.sgy").c_str(), &h, text, &bin, &error), QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  // The text header is handed out as stored (EBCDIC here: "C 1 ").
  EXPECT_EQ(std::string(text, 4), "\xC3\x40\xF1\x40");
  EXPECT_EQ(bin.number_samples, 50);
  EXPECT_EQ(bin.format, QZ_SEGY_SAMPLEFORMAT_IBM);
  qz_segy_close(0, &h, &error);
  ASSERT_NE(h, nullptr);  // the record outlives the close
  EXPECT_EQ(static_cast<qz_segyio *>(h)->fp, nullptr);
  // The caller owns the handle after closing and has to free it, which also sets up the block
  // count checked in TearDown.
  qz_freed(0, __FILE__, __LINE__, &h, &error);
}

// Writes a small file in one sample format, then reads it with segyio and
// with this library.
struct WriteCase {
  int format;
  std::vector<float> in;
  // Left empty when the format should give back the input values, in which case the test
  // substitutes `in`.
  std::vector<float> stored;  // what the file holds after conversion
};

TEST_F(SegyTest, WrittenFilesReadBackIdentically) {
  // Integer formats drop the fraction toward zero: 1.9 becomes 1 and -3.9 becomes -3. Out-of-range
  // values differ by format. INT32 stops at its minimum, INT16 keeps the low 16 bits (40000
  // becomes -25536), and INT8 keeps the low byte (300 is 0x12C, leaving 0x2C, or 44).
  const std::vector<WriteCase> cases = {
      {QZ_SEGY_SAMPLEFORMAT_IBM, {0.0f, 1.0f, -118.625f, 1.2f, 3.0e-5f, 7.5e10f}, {}},
      {QZ_SEGY_SAMPLEFORMAT_INT32, {0.0f, 1.9f, -1.9f, 123456.7f, -2.5e9f}, {0, 1, -1, 123456, -2147483648.0f}},
      {QZ_SEGY_SAMPLEFORMAT_INT16, {0.0f, -1.7f, 32767.0f, 40000.0f}, {0, -1, 32767, 40000 - 65536}},
      {QZ_SEGY_SAMPLEFORMAT_IEEE, {0.0f, -1.5f, 3.25e-7f, 1.0e30f}, {}},
      {QZ_SEGY_SAMPLEFORMAT_INT8, {0.0f, -3.9f, 127.0f, 300.0f}, {0, -3, 127, 0x2C}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    const std::vector<float> stored = c.stored.empty() ? c.in : c.stored;
    const std::string path = tmp_.path("w" + std::to_string(c.format) + ".sgy");

    char text[QZ_SEGY_ASCIIHEADER_LENGTH];
    memset(text, ' ', sizeof(text));
    // Copies the 24 visible characters without the terminating zero, leaving spaces in the rest of
    // the header.
    memcpy(text, "C 1 written by the tests", 24);
    qz_segyfileheader bin{};
    bin.jobid = 17;
    bin.line = -3;
    bin.channels = 3;
    bin.sample_interval = 250;
    bin.number_samples = static_cast<unsigned short>(c.in.size());
    bin.format = static_cast<unsigned short>(c.format);
    bin.units = 1;
    bin.rev = 1;
    bin.fixed_length = 1;

    void *h = nullptr;
    int error = 0;
    ASSERT_EQ(qz_segy_write_init(0, path.c_str(), text, &bin, &h, &error), QZ_SUCCESS);
    std::vector<qz_segytraceheader> written;
    // The fields mix negative, large and fractional values so that a wrong width, sign or offset
    // shows up. 70000, for example, is 65536 + 4464 and cannot fit in one 16-bit word.
    for (int t = 0; t < 3; t++) {
      qz_segytraceheader th{};
      th.seq_num = t + 1;
      th.seq_reel = 100 + t;
      th.shot_num = -t;
      th.trc_id = 1;
      th.range = 123456789;
      th.coord_scalar = -100;
      th.src_long = -7012345;
      th.src_lat = 4123456;
      th.laga = -4;
      th.delay_mils = 70000;  // spans both standard words
      th.nsamps = static_cast<unsigned short>(c.in.size());
      th.si_micros = 250;
      th.other_1[5] = 55;
      th.year = 2024;
      th.day_of_yr = 366;
      th.mils = 999;
      th.other_2[4] = -2;
      th.delay = 0.125f;
      th.end_of_rp = 9;
      th.soundspeed = 1500.5f;
      th.heading = -45.25f;
      ASSERT_EQ(qz_segy_write_trace(0, h, &th, c.in.data(), &error), QZ_SUCCESS);
      written.push_back(th);
    }
    // The file must be closed before either reader opens it, so that all of its data is on disk.
    ASSERT_EQ(qz_segy_close(0, &h, &error), QZ_SUCCESS);
    qz_freed(0, __FILE__, __LINE__, &h, &error);

    const Dump theirs = dump_with_segyio(path);
    ASSERT_TRUE(theirs.readable);
    ASSERT_EQ(theirs.traces.size(), 3u);
    const Read ours = read_with_library(path);
    expect_agrees(ours, theirs, path);
    for (size_t t = 0; t < 3; t++) {
      // Compares against the headers as they were given to the writer. This also covers heading,
      // which expect_agrees cannot check against segyio.
      expect_same_fields(trace_fields(ours.headers[t]), trace_fields(written[t]));
      for (size_t k = 0; k < stored.size(); k++) {
        // IBM floats move their exponent in steps of 16, so the leading fraction digit may hold up
        // to three zero bits and leave 21 significant ones. 1.2f is therefore stored slightly off
        // and needs the tolerance. The other formats must match exactly.
        if (c.format == QZ_SEGY_SAMPLEFORMAT_IBM)
          EXPECT_TRUE(same_sample(theirs.traces[t].samples[k], stored[k])) << k;
        else
          EXPECT_EQ(theirs.traces[t].samples[k], stored[k]) << k;
      }
    }
    expect_same_fields(bin_fields(ours.fileheader), bin_fields(bin));
  }
}

TEST_F(SegyTest, IbmFloatIsConvertedBothWays) {
  // -118.625 is 0xC276A000 in IBM single precision.
  const std::string path = tmp_.path("ibm.sgy");
  qz_segyfileheader bin{};
  bin.format = QZ_SEGY_SAMPLEFORMAT_IBM;
  void *h = nullptr;
  int error = 0;
  ASSERT_EQ(qz_segy_write_init(0, path.c_str(), nullptr, &bin, &h, &error), QZ_SUCCESS);
  qz_segytraceheader th{};
  th.nsamps = 2;
  // Both values are exact in IBM form. 0xC276A000 has exponent 0x42, or 66, giving 16^2 times
  // 0x76A000 / 2^24 = 118.625 with the sign bit set. 0x40280000 has exponent 64, giving 0x28 / 256
  // = 0.15625. The read-back below can therefore demand equality.
  const float samples[2] = {-118.625f, 0.15625f};
  ASSERT_EQ(qz_segy_write_trace(0, h, &th, samples, &error), QZ_SUCCESS);
  qz_segy_close(0, &h, &error);
  qz_freed(0, __FILE__, __LINE__, &h, &error);

  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(bytes.size(), 3600u + 240u + 8u);
  const std::vector<unsigned char> expect = {0xC2, 0x76, 0xA0, 0x00, 0x40, 0x28, 0x00, 0x00};
  // Samples start at byte 3840, after the 3200-byte text header, the 400-byte binary header and
  // the 240-byte trace header.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 3840, bytes.end()), expect);

  const Read ours = read_with_library(path);
  ASSERT_EQ(ours.samples.size(), 1u);
  EXPECT_EQ(ours.samples[0], std::vector<float>(samples, samples + 2));
}

TEST_F(SegyTest, BinaryHeaderKeepsBytes300To399InPlace) {
  const std::string path = tmp_.path("rev.sgy");
  qz_segyfileheader bin{};
  bin.format = QZ_SEGY_SAMPLEFORMAT_IEEE;
  bin.rev = 0x0100;
  bin.fixed_length = 1;
  bin.num_ext_headers = 0;
  // Numbers the spare bytes 1 to 332, wrapping at 256, so that each checked byte reveals which
  // array element it came from.
  for (int i = 0; i < QZ_SEGY_FILEHEADER_EXTRA; i++) bin.extra[i] = static_cast<char>(i + 1);
  void *h = nullptr;
  int error = 0;
  ASSERT_EQ(qz_segy_write_init(0, path.c_str(), nullptr, &bin, &h, &error), QZ_SUCCESS);
  qz_segy_close(0, &h, &error);
  qz_freed(0, __FILE__, __LINE__, &h, &error);

  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(bytes.size(), 3600u);  // text header first, then the binary header
  const unsigned char *b = bytes.data() + 3200;
  EXPECT_EQ(b[300], 0x01);
  EXPECT_EQ(b[301], 0x00);
  EXPECT_EQ(b[303], 0x01);
  // The spare bytes lie in two runs around the revision fields. Elements 0 to 237 fill bytes 62 to
  // 299, and elements 238 to 331 fill bytes 306 to 399. The last holds 332, which is 76 as a byte.
  // Storing them as one run would overwrite bytes 300 to 305.
  EXPECT_EQ(b[62], 1);
  EXPECT_EQ(b[299], 238);
  EXPECT_EQ(b[306], static_cast<unsigned char>(239));
  EXPECT_EQ(b[399], static_cast<unsigned char>(332));

  void *r = nullptr;
  qz_segyfileheader back{};
  ASSERT_EQ(qz_segy_read_init(0, path.c_str(), &r, nullptr, &back, &error), QZ_SUCCESS);
  EXPECT_EQ(back.rev, 0x0100);
  EXPECT_EQ(back.fixed_length, 1);
  EXPECT_EQ(back.num_ext_headers, 0);
  EXPECT_EQ(0, memcmp(back.extra, bin.extra, 332));
  qz_segy_close(0, &r, &error);
  qz_freed(0, __FILE__, __LINE__, &r, &error);
}

TEST_F(SegyTest, WriterWithoutHeadersWritesBlankOnesFirst) {
  const std::string path = tmp_.path("blank.sgy");
  void *h = nullptr;
  int error = 0;
  ASSERT_EQ(qz_segy_write_init(0, path.c_str(), nullptr, nullptr, &h, &error), QZ_SUCCESS);
  // Opening without headers writes nothing yet. The blank headers appear with the first trace, or
  // at close if there was none, as the second half of this test shows.
  EXPECT_EQ(fs::file_size(path), 0u);
  qz_segytraceheader th{};  // format code 0: samples not interpreted
  th.nsamps = 0;
  ASSERT_EQ(qz_segy_write_trace(0, h, &th, nullptr, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_segy_close(0, &h, &error), QZ_SUCCESS);
  qz_freed(0, __FILE__, __LINE__, &h, &error);

  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(bytes.size(), 3600u + 240u);
  for (unsigned char c : bytes) ASSERT_EQ(c, 0);

  // A header-only trace reads back as such.
  const Read ours = read_with_library(path);
  // One trace of zero samples must still be counted, not taken for the end of the file.
  ASSERT_EQ(ours.headers.size(), 1u);
  EXPECT_EQ(ours.headers[0].nsamps, 0);

  // Closed before any trace, the file still gets both headers.
  const std::string empty = tmp_.path("empty.sgy");
  ASSERT_EQ(qz_segy_write_init(0, empty.c_str(), nullptr, nullptr, &h, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_segy_close(0, &h, &error), QZ_SUCCESS);
  qz_freed(0, __FILE__, __LINE__, &h, &error);
  EXPECT_EQ(fs::file_size(empty), 3600u);
  const Read none = read_with_library(empty);
  EXPECT_EQ(none.open_status, QZ_SUCCESS);
  EXPECT_TRUE(none.headers.empty());
}

TEST_F(SegyTest, BadFilesFailCleanly) {
  int error = 0;
  void *h = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_segy_read_init(0, tmp_.path("missing.sgy").c_str(), &h, nullptr, nullptr, &error), QZ_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nUnable to open segy file " + tmp_.path("missing.sgy") + "\n");
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  // The failed open still hands back a handle, which the test has to close and free like a good
  // one.
  ASSERT_NE(h, nullptr);
  qz_segy_close(0, &h, &error);
  qz_freed(0, __FILE__, __LINE__, &h, &error);

  // A name that does not fit the handle's buffer is refused, not cut.
  const std::string long_name = tmp_.path() + "/" + std::string(1100, 'a');
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_segy_write_init(0, long_name.c_str(), nullptr, nullptr, &h, &error), QZ_FAILURE);
  // The captured text is fetched and dropped: this ends the capture, and the wording is not under
  // test here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  qz_segy_close(0, &h, &error);
  qz_freed(0, __FILE__, __LINE__, &h, &error);

  // Truncated copies of a real file: headers cut short give error 4, a trace
  // cut short ends the reading with error 4.
  std::ifstream src(kSegyDir / "small.sgy", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(src)), {});
  // The cuts fall inside the text header, 100 bytes into the binary header, and 17 bytes into the
  // first trace's samples. The first two stop the open. The third lets it succeed, but no partial
  // trace is handed out.
  for (size_t cut : {size_t{100}, size_t{3300}, size_t{3600 + 240 + 17}}) {
    const std::string path = tmp_.path("cut.sgy");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the library reads it. Opening it also discards the previous cut.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
    Read r = read_with_library(path);
    if (cut < 3600) {
      EXPECT_EQ(r.open_status, QZ_FAILURE);
      EXPECT_EQ(r.open_error, QZ_ERROR_READ_EOF);
    } else {
      EXPECT_EQ(r.open_status, QZ_SUCCESS);
      EXPECT_TRUE(r.headers.empty());
      EXPECT_EQ(r.end_error, QZ_ERROR_READ_EOF);
    }
  }
}

// ---- files built byte by byte ------------------------------------------------

struct FixtureTrace {
  // Independent of the size of `samples`, so a test can make a trace header disagree with what the
  // trace holds.
  uint16_t nsamps;                     // as the trace header gives it
  std::vector<unsigned char> samples;  // raw bytes, in the file's order
};

// A SEG-Y file: blank text header, a binary header with the sample code, the
// sample count, the fixed-length flag and the extended-header count, the
// extended header blocks, then the traces with their sequence numbers 1, 2...
struct Fixture {
  int little = QZ_BIG_ENDIAN;
  uint16_t code = QZ_SEGY_SAMPLEFORMAT_IEEE;
  uint16_t nsamps = 0;
  int16_t fixed_length = 0;
  // Written as given, whatever the size of `ext`, so a file can announce more blocks than it has,
  // or use a negative count.
  int16_t ext_count = 0;
  std::vector<std::string> ext;  // each padded to 3200 bytes
  std::vector<FixtureTrace> traces;

  std::vector<unsigned char> bytes() const {
    qz::test::Bytes b(little);
    b.zeros(3200);
    const size_t bin = b.size();
    b.zeros(400);
    // Offsets within the binary header are 20 for the sample count, 24 for the format code, 302
    // for the fixed-length flag and 304 for the extended-header count. Patching goes through `b`,
    // which was given the file's byte order.
    b.patch<uint16_t>(bin + 20, nsamps).patch<uint16_t>(bin + 24, code);
    b.patch<int16_t>(bin + 302, fixed_length).patch<int16_t>(bin + 304, ext_count);
    for (const std::string &block : ext) b.text(block.c_str(), 3200);
    int32_t seq = 1;
    for (const FixtureTrace &t : traces) {
      const size_t at = b.size();
      b.zeros(240);
      // The sequence number sits at the start of the trace header and the sample count at offset
      // 114. Sample bytes are appended untouched, so they must already be in the file's order, as
      // sample_bytes leaves them.
      b.patch<int32_t>(at, seq++).patch<uint16_t>(at + 114, t.nsamps);
      b.raw(t.samples);
    }
    return b.data();
  }
};

// Big-endian bytes of one sample per inner list, reversed per sample for a
// little-endian file.
std::vector<unsigned char> sample_bytes(const std::vector<std::vector<unsigned char>> &samples, int little) {
  std::vector<unsigned char> out;
  // Each sample is taken by value, so reversing it leaves the caller's table intact for the other
  // byte order. {0xFF, 0xFE} becomes FE FF in a little-endian file.
  for (auto s : samples) {
    if (little == QZ_LITTLE_ENDIAN) std::reverse(s.begin(), s.end());
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

struct CodeCase {
  int code;
  std::vector<std::vector<unsigned char>> samples;  // big-endian
  std::vector<float> values;
};

TEST_F(SegyTest, EverySampleCodeReadsItsSizeAndValue) {
  // The same bytes recur under signed and unsigned codes: FF FF FF is -1 under code 7 and 16777215
  // under code 15. Values too precise for a float are expected rounded, so the 32-bit maximum
  // 4294967295 under code 10 reads as 4294967296.
  const std::vector<CodeCase> cases = {
      {1, {{0xC2, 0x76, 0xA0, 0x00}, {0x41, 0x10, 0x00, 0x00}}, {-118.625f, 1.0f}},
      {2, {{0x80, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x01, 0x00}}, {-2147483648.0f, 256.0f}},
      {3, {{0xFF, 0xFE}, {0x7F, 0xFF}}, {-2.0f, 32767.0f}},
      {5, {{0x3F, 0xC0, 0x00, 0x00}, {0xC0, 0x10, 0x00, 0x00}}, {1.5f, -2.25f}},
      {6,
       {{0x3F, 0xF8, 0, 0, 0, 0, 0, 0},
        {0xC0, 0x59, 0, 0, 0, 0, 0, 0},
        {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
       {1.5f, -100.0f, 0.1f}},
      {7,
       {{0xFF, 0xFF, 0xFF}, {0x80, 0x00, 0x00}, {0x7F, 0xFF, 0xFF}, {0x00, 0x01, 0x00}},
       {-1.0f, -8388608.0f, 8388607.0f, 256.0f}},
      {8, {{0x80}, {0x7F}, {0xFF}}, {-128.0f, 127.0f, -1.0f}},
      {9,
       {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       {-2.0f, 4294967296.0f, 9223372036854775808.0f}},
      {10, {{0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x2A}}, {4294967296.0f, 42.0f}},
      {11, {{0xFF, 0xFF}, {0x80, 0x00}}, {65535.0f, 32768.0f}},
      {12,
       {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 7}},
       {18446744073709551616.0f, 7.0f}},
      {15, {{0xFF, 0xFF, 0xFF}, {0x80, 0x00, 0x00}}, {16777215.0f, 8388608.0f}},
      {16, {{0xFF}, {0x80}, {0x00}}, {255.0f, 128.0f, 0.0f}},
  };
  for (const CodeCase &c : cases) {
    for (int little : {QZ_BIG_ENDIAN, QZ_LITTLE_ENDIAN}) {
      SCOPED_TRACE("code " + std::to_string(c.code) + (little ? ", little-endian" : ", big-endian"));
      const auto n = static_cast<uint16_t>(c.values.size());
      Fixture f{.little = little, .code = static_cast<uint16_t>(c.code), .nsamps = n, .ext = {}, .traces = {}};
      // Two traces: the second is found only where the first had the right size.
      f.traces = {{n, sample_bytes(c.samples, little)}, {n, sample_bytes(c.samples, little)}};
      const std::string path = tmp_.path("code.sgy");
      ASSERT_TRUE(qz::test::write_file(path, f.bytes()));
      const Read r = read_with_library(path);
      ASSERT_EQ(r.open_status, QZ_SUCCESS);
      EXPECT_EQ(r.fileheader.format, c.code);
      ASSERT_EQ(r.headers.size(), 2u);
      EXPECT_EQ(r.end_error, QZ_ERROR_READ_EOF);
      for (size_t t = 0; t < 2; t++) {
        // The sequence number proves the second trace was found at its true start. A wrong sample
        // size would put the reader inside the first trace's data.
        EXPECT_EQ(r.headers[t].seq_num, static_cast<int>(t) + 1);
        EXPECT_EQ(r.samples[t], c.values);
      }
    }
  }
}

// Big-endian bytes of a 64-bit integer sample.
std::vector<unsigned char> int64_bytes(int64_t v) {
  std::vector<unsigned char> b(8);
  // Byte 0 takes the top eight bits with a shift of 56 and byte 7 the lowest with a shift of 0.
  // Thus 65537 gives 0 0 0 0 0 1 0 1.
  for (int i = 0; i < 8; i++) b[i] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (56 - 8 * i));
  return b;
}

// Traces of 64-bit integer samples with the given counts; sample k of trace t
// holds t * 65536 + k, exact in a float.
Fixture int64_traces(int little, const std::vector<uint16_t> &counts) {
  Fixture f{.little = little, .code = QZ_SEGY_SAMPLEFORMAT_INT64, .nsamps = 0, .ext = {}, .traces = {}};
  for (size_t t = 0; t < counts.size(); t++) {
    std::vector<std::vector<unsigned char>> samples;
    // The index k stays below 65536, so no two traces share a value and a misplaced sample
    // identifies where it came from. With the 46 traces used below the largest value is under
    // 2^24, which a float holds exactly.
    for (int k = 0; k < counts[t]; k++) samples.push_back(int64_bytes(static_cast<int64_t>(t) * 65536 + k));
    f.traces.push_back({counts[t], sample_bytes(samples, little)});
  }
  return f;
}

TEST_F(SegyTest, TracesLongerThanTheReadBlockOrAcrossItKeepEverySample) {
  // 40 traces of 8240 bytes cross 256 KiB blocks; 320 000 and 524 280 sample
  // bytes are longer than a block; small traces follow each.
  std::vector<uint16_t> counts(40, 1000);
  // 65535 is the largest count the 16-bit field can hold, and 40000 would turn negative if the
  // field were read as signed. The small traces after them show that reading resumes at the right
  // byte.
  for (uint16_t n : {40000, 3, 65535, 1000, 1, 1000}) counts.push_back(n);
  for (int little : {QZ_BIG_ENDIAN, QZ_LITTLE_ENDIAN}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const std::string path = tmp_.path("long.sgy");
    ASSERT_TRUE(qz::test::write_file(path, int64_traces(little, counts).bytes()));
    const Read r = read_with_library(path);
    ASSERT_EQ(r.open_status, QZ_SUCCESS);
    ASSERT_EQ(r.headers.size(), counts.size());
    EXPECT_EQ(r.end_error, QZ_ERROR_READ_EOF);
    for (size_t t = 0; t < counts.size(); t++) {
      SCOPED_TRACE("trace " + std::to_string(t));
      EXPECT_EQ(r.headers[t].seq_num, static_cast<int>(t) + 1);
      ASSERT_EQ(r.headers[t].nsamps, counts[t]);
      for (int k = 0; k < counts[t]; k++)
        ASSERT_EQ(r.samples[t][k], static_cast<float>(static_cast<int64_t>(t) * 65536 + k)) << "sample " << k;
    }
  }
}

struct CutCase {
  std::vector<uint16_t> counts;
  size_t into_last;    // bytes of the last trace left in the file
  const char *record;  // where the warning says the file ends
};

TEST_F(SegyTest, TraceCutShortNamesTheByteItStartsAt) {
  // The cuts fall in a header or in samples, both after other traces and in the first trace of the
  // file. In the third case 300000 of the last trace's 320000 sample bytes remain.
  const std::vector<CutCase> cases = {
      {std::vector<uint16_t>(40, 1000), 100, "trace header"},
      {std::vector<uint16_t>(40, 1000), 240 + 3000, "trace"},
      {{1000, 40000}, 240 + 300000, "trace"},
      {{65535}, 7, "trace header"},
  };
  for (const CutCase &c : cases) {
    SCOPED_TRACE(std::string(c.record) + " of " + std::to_string(c.counts.size()) + " traces");
    std::vector<unsigned char> bytes = int64_traces(QZ_BIG_ENDIAN, c.counts).bytes();
    // The last trace takes 240 header bytes plus 8 per sample, so subtracting them from the size
    // gives its start. Forty traces of 1000 samples make 333200 bytes and a start at 324960. The
    // warning must name this byte, not the point where the file ends.
    const size_t last = bytes.size() - 240 - 8 * size_t{c.counts.back()};
    bytes.resize(last + c.into_last);
    const std::string path = tmp_.path("cut.sgy");
    ASSERT_TRUE(qz::test::write_file(path, bytes));
    testing::internal::CaptureStderr();
    const Read r = read_with_library(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nWarning in QZ-Suite function qz_segy_read_trace: the file is cut short inside a " +
                  std::string(c.record) + " at byte " + std::to_string(last) + "\n");
    ASSERT_EQ(r.open_status, QZ_SUCCESS);
    EXPECT_EQ(r.headers.size(), c.counts.size() - 1);
    EXPECT_EQ(r.end_error, QZ_ERROR_READ_EOF);
  }
}

TEST_F(SegyTest, IbmSamplesOfLongTracesFollowTheLayoutFormula) {
  // Every pairing of edge exponents, fractions and signs; the second trace
  // adds exponents whose values are no normal float (0: below, 127: above).
  std::vector<uint32_t> words;
  for (uint32_t e : {39u, 40u, 63u, 64u, 65u, 95u, 96u})
    for (uint32_t fraction : {0x000000u, 0x000001u, 0x0fffffu, 0x100000u, 0x76a000u, 0xffffffu})
      for (uint32_t sign : {0u, 0x80000000u}) words.push_back(sign | e << 24 | fraction);
  std::vector<uint32_t> outside = words;
  for (uint32_t w : {0x00123456u, 0x80ffffffu, 0x7fffffffu, 0xff100000u, 0x26ffffffu, 0x61000001u})
    outside.push_back(w);
  // The value is the 24-bit fraction times 2^(4 * (e - 64) - 24). For 0xC276A000, e is 66 and the
  // power is -16, so 7774208 / 65536 = 118.625, then negated. The double holds the product
  // exactly, so rounding happens once, in the cast to float.
  const auto expected = [](uint32_t w) {
    const int e = static_cast<int>(w >> 24 & 0x7f);
    const float v = static_cast<float>(std::ldexp(static_cast<double>(w & 0xffffff), 4 * (e - 64) - 24));
    return (w & 0x80000000u) != 0 ? -v : v;
  };
  const auto bytes_of = [](const std::vector<uint32_t> &ws) {
    std::vector<std::vector<unsigned char>> out;
    for (uint32_t w : ws)
      out.push_back({static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                     static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)});
    return out;
  };
  for (int little : {QZ_BIG_ENDIAN, QZ_LITTLE_ENDIAN}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    Fixture f{.little = little, .code = QZ_SEGY_SAMPLEFORMAT_IBM, .nsamps = 0, .ext = {}, .traces = {}};
    f.traces = {{static_cast<uint16_t>(words.size()), sample_bytes(bytes_of(words), little)},
                {static_cast<uint16_t>(outside.size()), sample_bytes(bytes_of(outside), little)}};
    const std::string path = tmp_.path("ibm-long.sgy");
    ASSERT_TRUE(qz::test::write_file(path, f.bytes()));
    const Read r = read_with_library(path);
    ASSERT_EQ(r.samples.size(), 2u);
    // Pairs each trace with the words it was built from: 84 in the first, and the same 84 plus six
    // more in the second.
    for (const auto &[trace, ws] : {std::pair{0, &words}, std::pair{1, &outside}}) {
      ASSERT_EQ(r.samples[trace].size(), ws->size());
      // Comparing bits tells -0 from +0, which matters for words with the sign set and a zero
      // fraction; ordinary equality would accept either.
      for (size_t k = 0; k < ws->size(); k++)
        EXPECT_EQ(std::bit_cast<uint32_t>(r.samples[trace][k]), std::bit_cast<uint32_t>(expected((*ws)[k])))
            << std::hex << "word 0x" << (*ws)[k];
    }
  }
}

TEST_F(SegyTest, RevisionTwoSampleFilesReadTheVolumeOfTheIbmFile) {
  const Read ibm = read_with_library((kSegyDir / "multiformats_Format1msb.sgy").string());
  ASSERT_EQ(ibm.headers.size(), 414u);
  struct Case {
    const char *file;
    float wrap;  // the stored integers are the volume's values modulo this (0: kept)
  } cases[] = {{"multiformats_Format6msb.sgy", 0.0f},
               {"multiformats_Format7msb.sgy", 0.0f},
               {"multiformats_Format11lsb.sgy", 65536.0f},
               {"multiformats_Format16msb.sgy", 256.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    const Read r = read_with_library((kSegyDir / c.file).string());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.open_status, QZ_SUCCESS);
    EXPECT_EQ(r.end_error, QZ_ERROR_READ_EOF);
    ASSERT_EQ(r.headers.size(), 414u);
    for (size_t t = 0; t < r.headers.size(); t++) {
      ASSERT_EQ(r.samples[t].size(), 75u) << t;
      EXPECT_EQ(r.headers[t].rp_num, ibm.headers[t].rp_num);
      for (size_t k = 0; k < 75; k++) {
        const float v = ibm.samples[t][k];
        // Reduces the reference value to the range of the unsigned format. With a wrap of 256, -3
        // gives floor(-3 / 256) = -1 and so -3 + 256 = 253. Flooring, unlike truncation, keeps
        // negative values from staying negative.
        ASSERT_EQ(r.samples[t][k], c.wrap > 0.0f ? v - c.wrap * std::floor(v / c.wrap) : v) << t << ", " << k;
      }
    }
    // Every trace header says 462 samples against the fixed 75: said once.
    EXPECT_EQ(err, "\nSEG-Y file " + (kSegyDir / c.file).string() +
                       ": trace headers give 462 samples, the binary header 75; traces are read with 75\n");
  }
}

TEST_F(SegyTest, UnreadSampleCodesAreRefusedAtOpen) {
  for (int code : {4, 13, 14, 17, 255}) {
    for (int little : {QZ_BIG_ENDIAN, QZ_LITTLE_ENDIAN}) {
      SCOPED_TRACE("code " + std::to_string(code) + (little ? ", little-endian" : ", big-endian"));
      Fixture f{.little = little, .code = static_cast<uint16_t>(code), .nsamps = 1, .ext = {}, .traces = {}};
      f.traces = {{1, {0, 0, 0, 0}}};
      const std::string path = tmp_.path("refused.sgy");
      ASSERT_TRUE(qz::test::write_file(path, f.bytes()));
      testing::internal::CaptureStderr();
      const Read r = read_with_library(path);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(r.open_status, QZ_FAILURE);
      EXPECT_EQ(r.open_error, QZ_ERROR_BAD_FORMAT);
      EXPECT_TRUE(r.headers.empty());
      // The message must name the code itself in both byte orders. Code 4 in a little-endian file
      // would read as 1024 if its bytes were taken in the wrong order.
      EXPECT_NE(err.find(path + " has sample format code " + std::to_string(code) + ", which is not read"),
                std::string::npos)
          << err;
    }
  }
  // Without a code, traces with samples cannot be framed.
  Fixture f{.code = 0, .nsamps = 2, .ext = {}, .traces = {}};
  f.traces = {{2, {1, 2, 3, 4, 5, 6, 7, 8}}};
  const std::string path = tmp_.path("nocode.sgy");
  ASSERT_TRUE(qz::test::write_file(path, f.bytes()));
  testing::internal::CaptureStderr();
  const Read r = read_with_library(path);
  testing::internal::GetCapturedStderr();
  // The open succeeds and the first trace read fails, because only a trace with samples needs a
  // sample size. The blank file in WriterWithoutHeadersWritesBlankOnesFirst also has code 0, yet
  // reads, as its trace has no samples.
  EXPECT_EQ(r.open_status, QZ_SUCCESS);
  EXPECT_TRUE(r.headers.empty());
  EXPECT_EQ(r.end_error, QZ_ERROR_BAD_FORMAT);
}

TEST_F(SegyTest, ExtendedTextualHeadersAreSkipped) {
  const std::vector<unsigned char> ieee = {0x3F, 0xC0, 0x00, 0x00, 0xC0, 0x10, 0x00, 0x00};  // 1.5, -2.25
  const std::string ebcdic_end = "\x4d\x4d\xe2\xc5\xc7\x7a\x40\xc5\x95\x84\xe3\x85\xa7\xa3\x5d\x5d";
  struct Case {
    const char *name;
    // A count of zero or more gives the number of 3200-byte blocks. With -1 the reader goes on
    // through the block that contains an end stanza, and fails if none is found. Lower values are
    // refused.
    int16_t count;
    std::vector<std::string> blocks;
    bool opens;
  } cases[] = {
      {"two announced", 2, {"((SEG: Layout)) first", "second"}, true},
      {"until the ASCII end stanza", -1, {"((SEG: Layout)) first", "more text ((SEG: EndText))"}, true},
      {"until the EBCDIC end stanza", -1, {ebcdic_end}, true},
      {"more announced than held", 3, {"one", "two"}, false},
      {"no end stanza", -1, {"one", "two"}, false},
      {"a count below -1", -2, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f{.nsamps = 2, .ext_count = c.count, .ext = c.blocks, .traces = {}};
    if (c.opens) f.traces = {{2, ieee}};
    const std::string path = tmp_.path("ext.sgy");
    ASSERT_TRUE(qz::test::write_file(path, f.bytes()));
    testing::internal::CaptureStderr();
    const Read r = read_with_library(path);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!c.opens) {
      EXPECT_EQ(r.open_status, QZ_FAILURE);
      EXPECT_EQ(r.open_error, QZ_ERROR_BAD_FORMAT);
      EXPECT_NE(err.find("extended textual headers"), std::string::npos) << err;
      continue;
    }
    ASSERT_EQ(r.open_status, QZ_SUCCESS);
    ASSERT_EQ(r.headers.size(), 1u);
    // The right sequence number and samples show that the trace was found directly after the last
    // block, at byte 10000 for two blocks (3600 + 2 * 3200).
    EXPECT_EQ(r.headers[0].seq_num, 1);
    EXPECT_EQ(r.samples[0], (std::vector<float>{1.5f, -2.25f}));
    EXPECT_EQ(r.end_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(err, "");
  }

  // A real file with four: its one trace of one sample.
  const Read r = read_with_library((kSegyDir / "multi-text.sgy").string());
  ASSERT_EQ(r.open_status, QZ_SUCCESS);
  EXPECT_EQ(r.fileheader.num_ext_headers, 4);
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.samples[0], std::vector<float>{0.0f});
  EXPECT_EQ(r.end_error, QZ_ERROR_READ_EOF);
}

TEST_F(SegyTest, SampleCountOfTheTraceHeaderOrTheBinaryHeader) {
  // 2-byte samples; `stored` is how many each trace holds.
  struct Case {
    const char *name;
    int16_t fixed_length;
    uint16_t file_count;
    // `said` goes into the trace headers and `stored` sets how many samples are written. They
    // differ in the first two cases and, with counts of zero, in the last.
    std::vector<uint16_t> said, stored;
    // Whether a warning about the counts is expected. It comes when the trace headers give nonzero
    // counts that are overruled by the binary header, not when they are followed or hold 0.
    bool told;
  } cases[] = {
      {"trace headers that do not frame the file", 0, 6, {15, 15, 15, 15}, {6, 6, 6, 6}, true},
      {"the fixed-length flag", 1, 3, {5, 5, 5}, {3, 3, 3}, true},
      {"traces of their own lengths", 0, 3, {3, 5, 3}, {3, 5, 3}, false},
      {"trace headers without a count", 0, 4, {0, 0}, {4, 4}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f{.code = QZ_SEGY_SAMPLEFORMAT_INT16,
              .nsamps = c.file_count,
              .fixed_length = c.fixed_length,
              .ext = {},
              .traces = {}};
    for (size_t t = 0; t < c.said.size(); t++) {
      std::vector<unsigned char> samples;
      // Trace t holds 10 * t + k, at most 35 here, so the value fits in the low byte and the high
      // byte can be 0. Sample counts below 10 keep the traces' values apart.
      for (int k = 0; k < c.stored[t]; k++) samples.insert(samples.end(), {0, static_cast<unsigned char>(10 * t + k)});
      f.traces.push_back({c.said[t], samples});
    }
    const std::string path = tmp_.path("count.sgy");
    ASSERT_TRUE(qz::test::write_file(path, f.bytes()));
    testing::internal::CaptureStderr();
    const Read r = read_with_library(path);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.headers.size(), c.stored.size());
    EXPECT_EQ(r.end_error, QZ_ERROR_READ_EOF);
    for (size_t t = 0; t < c.stored.size(); t++) {
      EXPECT_EQ(r.headers[t].seq_num, static_cast<int>(t) + 1);
      // The returned header carries the count actually read. In the first case the file's trace
      // headers say 15, but 6 must come back.
      ASSERT_EQ(r.headers[t].nsamps, c.stored[t]);
      for (int k = 0; k < c.stored[t]; k++) EXPECT_EQ(r.samples[t][k], static_cast<float>(10 * t + k));
    }
    const size_t at = err.find("trace headers give");
    EXPECT_EQ(at != std::string::npos, c.told) << err;
    if (at != std::string::npos) {
      EXPECT_EQ(err.find("trace headers give", at + 1), std::string::npos) << "said once: " << err;
    }
  }
}

TEST_F(SegyTest, WriterEncodesDoublesAndUnsignedShortsAndRefusesOtherCodes) {
  struct Case {
    int code;
    std::vector<float> in;
    // Empty bytes mark a code the writer refuses. UINT16 drops the fraction and clamps at both
    // ends: 12.9 gives 0x000C, -5 gives 0 and 70000 gives 0xFFFF.
    std::vector<unsigned char> bytes;  // big-endian
  } cases[] = {
      {QZ_SEGY_SAMPLEFORMAT_DOUBLE, {1.5f, -100.0f}, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0xC0, 0x59, 0, 0, 0, 0, 0, 0}},
      {QZ_SEGY_SAMPLEFORMAT_UINT16, {12.9f, -5.0f, 70000.0f}, {0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFF}},
      {QZ_SEGY_SAMPLEFORMAT_INT24, {1.0f}, {}},
      {QZ_SEGY_SAMPLEFORMAT_UINT8, {1.0f}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    const std::string path = tmp_.path("w.sgy");
    qz_segyfileheader bin{};
    bin.format = static_cast<unsigned short>(c.code);
    bin.number_samples = static_cast<unsigned short>(c.in.size());
    void *h = nullptr;
    int error = 0;
    ASSERT_EQ(qz_segy_write_init(0, path.c_str(), nullptr, &bin, &h, &error), QZ_SUCCESS);
    qz_segytraceheader th{};
    th.nsamps = static_cast<unsigned short>(c.in.size());
    testing::internal::CaptureStderr();
    // Opening for writing accepts these codes, so the refusal appears here, when samples have to
    // be encoded. The handle is closed and freed before the status is checked, so a failing
    // assertion leaves no tracked block.
    const int status = qz_segy_write_trace(0, h, &th, c.in.data(), &error);
    const std::string err = testing::internal::GetCapturedStderr();
    qz_segy_close(0, &h, &error);
    qz_freed(0, __FILE__, __LINE__, &h, &error);
    const auto file = qz::test::read_file(path);
    if (c.bytes.empty()) {
      EXPECT_EQ(status, QZ_FAILURE);
      EXPECT_NE(err.find("samples are not written in sample format code " + std::to_string(c.code)), std::string::npos)
          << err;
      EXPECT_EQ(file.size(), 3600u) << "nothing of the trace written";
      continue;
    }
    ASSERT_EQ(status, QZ_SUCCESS);
    ASSERT_EQ(file.size(), 3600u + 240u + c.bytes.size());
    EXPECT_EQ(std::vector<unsigned char>(file.begin() + 3840, file.end()), c.bytes);
    const Read r = read_with_library(path);
    ASSERT_EQ(r.samples.size(), 1u);
    EXPECT_EQ(r.samples[0].size(), c.in.size());
  }
}

TEST(Hilbert, DirectSum) {
  // The result starts at -1 so that the expected 0 shows it was written.
  double one[1] = {4.0}, r1[1] = {-1.0};
  hilbert(1, one, r1);
  EXPECT_EQ(r1[0], 0.0);

  const double two[2] = {1.0, 0.0};
  double r2[2];
  hilbert(2, two, r2);
  EXPECT_DOUBLE_EQ(r2[0], 0.0);
  EXPECT_NEAR(r2[1], 0.5 / M_PI, 1e-12);

  // hilbert2 puts the same transform into the imaginary parts.
  const double x[5] = {0.5, -1.0, 2.0, 0.25, 3.0};
  double r[5];
  hilbert(5, x, r);
  double pairs[10];
  for (int i = 0; i < 5; i++) {
    // Real parts sit at even positions and imaginary parts at odd ones. The 99 is a marker that
    // hilbert2 has to overwrite, while the real parts must come back unchanged.
    pairs[2 * i] = x[i];
    pairs[2 * i + 1] = 99.0;
  }
  hilbert2(5, pairs);
  for (int i = 0; i < 5; i++) {
    EXPECT_DOUBLE_EQ(pairs[2 * i], x[i]);
    EXPECT_DOUBLE_EQ(pairs[2 * i + 1], r[i]);
  }
  // An odd signal transforms to an even one: antisymmetric input gives
  // symmetric output about the centre.
  const double odd[5] = {-2.0, -1.0, 0.0, 1.0, 2.0};
  double ro[5];
  hilbert(5, odd, ro);
  EXPECT_NEAR(ro[0], ro[4], 1e-12);
  EXPECT_NEAR(ro[1], ro[3], 1e-12);
}

}  // namespace

}  // namespace test_segy
