// The BS-format library on memory and file streams: files built byte by byte
// read back as written, its writer gives those bytes again, and damaged
// headers and counts are refused with the library's codes.
#include <gtest/gtest.h>
#include <rpc/xdr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bs_bytes.hpp"
#include "qzbsio.h"

namespace test_qzbsio {

namespace {

using Blob = std::vector<unsigned char>;

// A decoding stream over a copy of the bytes, in memory or in a file.
class Stream {
 public:
  // The object keeps its own copy because a memory stream decodes straight from bytes_, which must
  // live as long as x_.
  Stream(const Blob &bytes, bool file) : bytes_(bytes) {
    if (file) {
      fp_ = std::tmpfile();
      if (!bytes_.empty()) std::fwrite(bytes_.data(), 1, bytes_.size(), fp_);
      std::rewind(fp_);
      xdrstdio_create(&x_, fp_, XDR_DECODE);
    } else {
      bytes_.resize(bytes_.size() + 1);  // never a zero-sized memory stream
      xdrmem_create(&x_, reinterpret_cast<char *>(bytes_.data()), static_cast<u_int>(bytes_.size() - 1), XDR_DECODE);
    }
  }
  ~Stream() {
    // xdr_destroy flushes the FILE of a stdio stream, so it has to come before fclose.
    xdr_destroy(&x_);
    if (fp_ != nullptr) std::fclose(fp_);
  }
  // x_ points into bytes_ or at fp_, so a copy would share the storage and close the file twice.
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;
  XDR *xdr() { return &x_; }

 private:
  Blob bytes_;
  FILE *fp_ = nullptr;
  XDR x_{};
};

// One ping as the library read it, with its buffer.
struct Read {
  bs_ping ping{};
  // Starts null with size 0, so qzbs_pngrealloc allocates it; data points into it.
  unsigned char *buffer = nullptr;
  unsigned int size = 0;
  bs_ping_data data{};
  ~Read() { std::free(buffer); }
};

// Reads the header and every ping; the code of the call that stopped.
int read_all(XDR *x, bs_file_header &h, std::vector<std::unique_ptr<Read>> &pings) {
  if (int e = qzbs_rdbsfhdr(&h, x); e != QZBS_SUCCESS) return e;
  // The loop has no way out with QZBS_SUCCESS: even a whole file ends with the QZBS_READERR of the
  // header read after its last ping.
  for (;;) {
    auto r = std::make_unique<Read>();
    if (int e = qzbs_rdpnghdr(&r->ping, x, h.mf_version); e != QZBS_SUCCESS) return e;
    if (int e = qzbs_pngrealloc(&r->ping, &r->buffer, &r->size); e != QZBS_SUCCESS) return e;
    if (int e = qzbs_rdpngdata(&r->ping, r->buffer, x); e != QZBS_SUCCESS) return e;
    if (int e = qzbs_getpngdataptrs(&r->ping, r->buffer, &r->data); e != QZBS_SUCCESS) return e;
    // Reached only when all four calls succeeded, so the list holds complete pings alone.
    pings.push_back(std::move(r));
  }
}

// Covers the uneven parts of the layout: three floats a sample, different counts per side, and 5
// and 1 pixels whose flags are padded to 8 and 4 bytes. The data block is 8 bytes of depth, 36 of
// bty, 12 of flags, 24 of ss, 12 of ssflags and 8 of abi, 100 in all.
bstest::Ping along_track_ping() {
  bstest::Ping p;
  p.flags = QZBS_PNG_BTYALONG;
  p.sensor_samples[1] = {999.0f, 1001.0f};
  p.side[QZBS_PORT].bty = {10.0f, -1.0f, 1500.0f, 20.0f, 1.0f, 1510.0f};
  p.side[QZBS_PORT].flags = {0, 7};
  p.side[QZBS_STBD].bty = {15.0f, 0.5f, 1505.0f};
  p.side[QZBS_STBD].flags = {0};
  p.side[QZBS_PORT].ss = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  p.side[QZBS_PORT].ssflags = {1, 0, 2, 0, 3};
  p.side[QZBS_STBD].ss = {6.0f};
  p.side[QZBS_STBD].abi = {0.25f, 0.5f};
  p.side[QZBS_PORT].xoffset = 12.5f;
  // NaN never compares equal, so the reading test asks qzbs_isnanf and the writing test compares
  // bytes.
  p.side[QZBS_STBD].yoffset = NAN;
  return p;
}

// 516 bytes: 24 for the file header with its 10 characters padded to 12, then 156 + 100 and 156 +
// 80 for the two pings.
Blob sample_file() {
  qz::test::Bytes b = bstest::file_header("two\nlines\n");
  bstest::ping(b, along_track_ping());
  bstest::ping(b, bstest::sample_ping(3, 2, 4, 0));
  return b.data();
}

TEST(Qzbsio, ReadsTheValuesWritten) {
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "memory");
    Stream s(sample_file(), file);
    bs_file_header h{};
    std::vector<std::unique_ptr<Read>> pings;
    // The third header read finds no bytes, so this code is the normal end; the ping count below
    // shows that nothing stopped earlier.
    EXPECT_EQ(read_all(s.xdr(), h, pings), QZBS_READERR);
    EXPECT_EQ(h.mf_version, 2);
    EXPECT_EQ(h.mf_count, 10);
    EXPECT_STREQ(h.mf_log, "two\nlines\n");
    std::free(h.mf_log);
    ASSERT_EQ(pings.size(), 2u);
    const Read &a = *pings[0];
    EXPECT_EQ(a.ping.png_flags, QZBS_PNG_BTYALONG);
    EXPECT_EQ(a.ping.sec, 1000000000);
    EXPECT_DOUBLE_EQ(a.ping.towfish_latitude, 21.25);
    EXPECT_FLOAT_EQ(a.ping.png_depth.value, 1000.0f);
    EXPECT_EQ(a.ping.png_depth.samples, 2);
    EXPECT_FLOAT_EQ(a.data.pd_depth[1], 1001.0f);
    EXPECT_EQ(a.ping.png_sides[QZBS_PORT].ps_btycount, 2);
    EXPECT_FLOAT_EQ(a.ping.png_sides[QZBS_PORT].ps_ssxoffset, 12.5f);
    EXPECT_TRUE(qzbs_isnanf(a.ping.png_sides[QZBS_STBD].ps_ssyoffset));
    EXPECT_FLOAT_EQ(a.data.pd_bty[QZBS_PORT][5], 1510.0f);
    EXPECT_FLOAT_EQ(a.data.pd_bty[QZBS_STBD][1], 0.5f);
    EXPECT_EQ(a.data.pd_btyflags[QZBS_PORT][1], 7u);
    EXPECT_FLOAT_EQ(a.data.pd_ss[QZBS_PORT][4], 5.0f);
    EXPECT_EQ(a.data.pd_ssflags[QZBS_PORT][4], 3);
    EXPECT_FLOAT_EQ(a.data.pd_ss[QZBS_STBD][0], 6.0f);
    EXPECT_FLOAT_EQ(a.data.pd_abi[QZBS_STBD][1], 0.5f);
    const Read &b = *pings[1];
    EXPECT_EQ(b.ping.png_sides[QZBS_PORT].ps_sscount, 4);
    // 1400 + 1 for the sample index + 100 for starboard; with two floats a sample the array index
    // is 1 * 2 + 1.
    EXPECT_FLOAT_EQ(b.data.pd_bty[QZBS_STBD][3], 1501.0f);  // second sample's depth
    EXPECT_FLOAT_EQ(b.data.pd_ss[QZBS_PORT][3], 9.0f);
  }
}

TEST(Qzbsio, WriterGivesTheSameBytes) {
  const Blob in = sample_file();
  Stream s(in, false);
  bs_file_header h{};
  std::vector<std::unique_ptr<Read>> pings;
  read_all(s.xdr(), h, pings);
  // The 64 spare bytes let output that is too long show up in the position check rather than as a
  // refused write.
  std::vector<char> out(in.size() + 64);
  XDR w{};
  xdrmem_create(&w, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
  EXPECT_EQ(qzbs_wrbsfhdr(&h, &w), QZBS_SUCCESS);
  for (const auto &p : pings) {
    EXPECT_EQ(qzbs_wrpnghdr(&p->ping, &w), QZBS_SUCCESS);
    EXPECT_EQ(qzbs_wrpngdata(&p->ping, p->buffer, &w), QZBS_SUCCESS);
  }
  ASSERT_EQ(xdr_getpos(&w), in.size());
  EXPECT_EQ(Blob(out.begin(), out.begin() + static_cast<long>(in.size())), in);
  xdr_destroy(&w);
  std::free(h.mf_log);
}

TEST(Qzbsio, RefusesDamagedHeadersAndCounts) {
  const auto with_ping = [](qz::test::Bytes b, const bstest::Ping &p) {
    bstest::ping(b, p);
    return b.data();
  };
  // Only the counts stated in the ping header change; the arrays keep 2, 1, 3 and 3 entries, so
  // the header no longer matches the data after it.
  const auto counted = [](int port_bty, std::optional<int> stbd_ss = {}) {
    bstest::Ping p = bstest::sample_ping(2, 1, 3, 3);
    p.side[QZBS_PORT].btycount = port_bty;
    p.side[QZBS_STBD].sscount = stbd_ss;
    return p;
  };
  struct Case {
    const char *name;
    Blob bytes;
    // The codes differ where a claim exceeds 1 MiB and the end is probed. A file accepts the seek
    // past its end and the probe read fails, giving QZBS_BADCOUNT; a memory stream refuses the
    // seek, and the real read gives QZBS_READERR. So 900000 pixels, 4500000 bytes, differ, while
    // 2000 samples, 24000 bytes, give QZBS_READERR on both.
    int memory_code, file_code;
  };
  const qz::test::Bytes good = bstest::file_header("x");
  const Case cases[] = {
      {"file magic", bstest::file_header("x", 2, 0x12345678u).data(), QZBS_BADMAGIC, QZBS_BADMAGIC},
      {"version", bstest::file_header("x", 1).data(), QZBS_BADVERSION, QZBS_BADVERSION},
      {"negative annotation", bstest::file_header("x", 2, 0x42534632u, -1).data(), QZBS_BADCOUNT, QZBS_BADCOUNT},
      {"largest annotation", bstest::file_header("x", 2, 0x42534632u, 2147483647).data(), QZBS_BADCOUNT, QZBS_BADCOUNT},
      {"annotation past the end", bstest::file_header("x", 2, 0x42534632u, 5000000).data(), QZBS_READERR,
       QZBS_BADCOUNT},
      {"negative count", with_ping(good, counted(-1)), QZBS_BADCOUNT, QZBS_BADCOUNT},
      {"count above the limit", with_ping(good, counted(QZBS_MAXCOUNT + 1)), QZBS_BADCOUNT, QZBS_BADCOUNT},
      {"counts past the end", with_ping(good, counted(2, 900000)), QZBS_READERR, QZBS_BADCOUNT},
      {"small count past the end", with_ping(good, counted(2000)), QZBS_READERR, QZBS_READERR},
  };
  for (const Case &c : cases) {
    for (bool file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (file ? " (file)" : " (memory)"));
      Stream s(c.bytes, file);
      bs_file_header h{};
      std::vector<std::unique_ptr<Read>> pings;
      EXPECT_EQ(read_all(s.xdr(), h, pings), file ? c.file_code : c.memory_code);
      EXPECT_TRUE(pings.empty());
      std::free(h.mf_log);
    }
  }
}

TEST(Qzbsio, TruncatedFilesStopWithAFailure) {
  const Blob whole = sample_file();
  // A step of 3 also cuts inside words. The longest cut keeps 513 of 516 bytes, so the second ping
  // is never complete.
  for (size_t n = 0; n < whole.size(); n += 3) {
    SCOPED_TRACE(n);
    Stream s(Blob(whole.begin(), whole.begin() + static_cast<long>(n)), true);
    bs_file_header h{};
    std::vector<std::unique_ptr<Read>> pings;
    EXPECT_NE(read_all(s.xdr(), h, pings), QZBS_SUCCESS);
    EXPECT_LT(pings.size(), 2u);
    std::free(h.mf_log);
  }
}

TEST(Qzbsio, WritersRefuseWhatTheReaderWould) {
  std::vector<char> out(4096);
  XDR w{};
  xdrmem_create(&w, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
  bs_ping p{};
  p.png_sides[QZBS_STBD].ps_sscount = -3;
  EXPECT_EQ(qzbs_wrpnghdr(&p, &w), QZBS_BADARG);
  // Two pixels make a block of 8 + 4 bytes, so the null buffer is refused; with no data the call
  // would succeed.
  p.png_sides[QZBS_STBD].ps_sscount = 2;
  EXPECT_EQ(qzbs_wrpngdata(&p, nullptr, &w), QZBS_BADARG);
  EXPECT_EQ(xdr_getpos(&w), 0u);
  xdr_destroy(&w);
}

TEST(Qzbsio, ReplaceStringCopiesOrClears) {
  char *text = nullptr;
  EXPECT_EQ(qzbs_replacestr(&text, "abc"), QZBS_SUCCESS);
  EXPECT_STREQ(text, "abc");
  // Also frees the copy made above, so the test has nothing left to release.
  EXPECT_EQ(qzbs_replacestr(&text, nullptr), QZBS_SUCCESS);
  EXPECT_EQ(text, nullptr);
}

}  // namespace

}  // namespace test_qzbsio
