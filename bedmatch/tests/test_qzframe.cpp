// QZ1 sounding frames and format-71 version-5 header swap and dump.
#include "bedmatch/qzframe.h"

#include "fake7k_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_qzframe {

namespace {

// Views the frame from its header as raw bytes, so the offsets used in the tests are offsets
// within the record.
const uint8_t *rec(const qz1_frame *f) {
  return reinterpret_cast<const uint8_t *>(f->header);
}

TEST(Qz1Frame, NewLaysOutHeaderAndChecksum) {
  qz1_frame *f = qz1_frame_new(0);
  ASSERT_NE(f, nullptr);
  // An empty frame is a 56-byte header followed directly by the 4-byte checksum.
  EXPECT_EQ(f->header->size, 60u);
  EXPECT_EQ(f->header->nbeams, 0u);
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(f->checksum) - rec(f), 56);
  // The type reads Q, Z, 1, NUL from the most significant byte down.
  EXPECT_EQ(fake7k::get32(rec(f)), 0x515A3100u);
  EXPECT_EQ(fake7k::get32(rec(f) + 4), 60u);
  qz1_frame_destroy(&f);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(qz1_frame_new(-1), nullptr);
}

TEST(Qz1Frame, TwentyBeamsMake620BytesWithAByteSum) {
  qz1_frame *f = qz1_frame_new(10);
  ASSERT_NE(f, nullptr);
  f->header->ts = 1767225600.5;
  f->header->ping_number = 42;
  // Resizing takes the address of the pointer and returns the frame, which must match f as it
  // stands after the call. The new size is 60 + 28 x 20 = 620, which puts the checksum at 620 - 4
  // = 616.
  ASSERT_EQ(qz1_frame_resize(&f, 20, QZ1_ZERO_BEAMS), f);
  EXPECT_EQ(f->header->size, 620u);
  EXPECT_EQ(f->header->nbeams, 20u);
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(f->checksum) - rec(f), 616);
  EXPECT_EQ(f->header->ping_number, 42);  // header kept
  for (uint32_t i = 0; i < 20; i++) {
    const qz1_beam *b = qz1_frame_beam(f, i);
    EXPECT_EQ(b->beam, 0u);
    // Copied to a local because EXPECT_EQ binds its arguments by reference, and rhoz is not
    // aligned in every beam: for beam 0 it starts at byte 76, which is not a multiple of 8.
    const double z = b->rhoz;
    EXPECT_EQ(z, 0.0);
  }
  for (uint32_t i = 0; i < 20; i++) {
    qz1_beam *b = qz1_frame_beam(f, i);
    b->beam = i;
    b->rhox = i * 1.5;
    b->rhoy = -2.0 * i;
    b->rhoz = 100.0 + i;
  }
  // Beam 19 sits at its wire offset.
  double rhoz = 0;
  // 76 is the 56-byte header plus the 4-byte beam number and two 8-byte doubles; each further beam
  // adds 28. Beam 19 gives 76 + 532 = 608, so its rhoz ends right where the checksum starts at
  // 616.
  std::memcpy(&rhoz, rec(f) + 76 + 28 * 19, 8);
  EXPECT_EQ(rhoz, 119.0);
  // The sum covers the 616 bytes before the checksum field and leaves out the field itself. It
  // must be set after the beams are filled, as later edits would make it stale.
  const uint32_t sum = qz1_frame_set_checksum(f);
  EXPECT_EQ(sum, fake7k::byte_sum(rec(f), 616));
  EXPECT_EQ(fake7k::get32(rec(f) + 616), sum);
  qz1_frame_destroy(&f);

  // Resizing through a null frame pointer creates a frame, here 60 + 2 x 28 = 116 bytes. A null
  // address or a negative count is refused, and the existing frame stays with the caller.
  qz1_frame *g = nullptr;
  ASSERT_NE(qz1_frame_resize(&g, 2, QZ1_ZERO_BEAMS), nullptr);
  EXPECT_EQ(g->header->size, 116u);
  EXPECT_EQ(qz1_frame_resize(nullptr, 2, 0), nullptr);
  EXPECT_EQ(qz1_frame_resize(&g, -1, 0), nullptr);
  EXPECT_NE(g, nullptr);
  qz1_frame_destroy(&g);
}

// 60 + 28 x 153391686 is the largest record size the 32-bit size field
// holds; one beam more would wrap it to a few bytes.
TEST(Qz1Frame, BeamCountsPastTheSizeFieldAreRefused) {
  // In 32 bits these sizes would wrap to small values: 60 + 28 x 153391687 is exactly 2^32 and
  // becomes 0, the next count gives 28, and INT32_MAX gives 32.
  const int32_t too_many[] = {153391687, 153391688, INT32_MAX};
  for (int32_t n : too_many) {
    SCOPED_TRACE(n);
    ASSERT_EQ(qz1_frame_new(n), nullptr);
    qz1_frame *f = qz1_frame_new(3);
    ASSERT_NE(f, nullptr);
    // A refused resize must leave the old frame usable: same pointer, same count and its size of
    // 60 + 3 x 28 = 144.
    qz1_frame *before = f;
    ASSERT_EQ(qz1_frame_resize(&f, n, 0), nullptr);
    EXPECT_EQ(f, before);
    EXPECT_EQ(f->header->size, 144u);
    EXPECT_EQ(f->header->nbeams, 3u);
    qz1_frame_destroy(&f);
  }
}

TEST(Qz1Frame, ZeroingFlags) {
  qz1_frame *f = qz1_frame_new(3);
  ASSERT_NE(f, nullptr);
  std::memset(f->header, 0xEE, 144);
  // The fill overwrote the beam count, which zeroing relies on to find the extent of the record,
  // so it is put back first.
  f->header->nbeams = 3;
  EXPECT_EQ(qz1_frame_zero(f, QZ1_ZERO_ALL), 0);
  EXPECT_EQ(std::vector<uint8_t>(rec(f), rec(f) + 144), std::vector<uint8_t>(144, 0));

  qz1_frame_resize(&f, 3, 0);
  // Starting at byte 8 preserves the type and size in bytes 0 to 7. The beam count lies in the
  // filled range and must be restored before the beams can be cleared.
  std::memset(reinterpret_cast<uint8_t *>(f->header) + 8, 0xEE, 136);
  f->header->nbeams = 3;
  EXPECT_EQ(qz1_frame_zero(f, QZ1_ZERO_BEAMS), 0);
  EXPECT_EQ(rec(f)[8], 0xEE);   // header kept
  EXPECT_EQ(rec(f)[56], 0);     // beams cleared
  EXPECT_EQ(*f->checksum, 0u);  // and the checksum
  // Order matters here: clearing the header also clears the beam count, so a later request to
  // clear beams has nothing to work from and fails.
  EXPECT_EQ(qz1_frame_zero(f, QZ1_ZERO_HEADER), 0);
  EXPECT_EQ(f->header->nbeams, 0u);                  // header cleared, nbeams included
  EXPECT_EQ(qz1_frame_zero(f, QZ1_ZERO_BEAMS), -1);  // no beams left to count
  EXPECT_EQ(qz1_frame_zero(nullptr, 7), -1);
  qz1_frame_destroy(&f);

  // A frame of 600 beams can be created, but zeroing refuses a count this large.
  qz1_frame *big = qz1_frame_new(600);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(qz1_frame_zero(big, QZ1_ZERO_ALL), -1);
  qz1_frame_destroy(&big);
}

TEST(Qz1Frame, ShowPrintsLabelledFields) {
  qz1_frame *f = qz1_frame_new(1);
  qz1_frame_beam(f, 0)->beam = 7;
  qz1_frame_beam(f, 0)->rhox = 1.25;
  testing::internal::CaptureStderr();
  qz1_frame_show(f, true, 2);
  const std::string out = testing::internal::GetCapturedStderr();
  // The type is printed in hexadecimal and the size in decimal, here 60 + 28 = 88.
  EXPECT_NE(out.find("             type        515A3100\n"), std::string::npos) << out;
  EXPECT_NE(out.find("             size              88\n"), std::string::npos) << out;
  // The bracketed number is the beam's index in the frame; 007 is the beam number stored in it.
  EXPECT_NE(out.find("     [  0] 007      +1.250     +0.000     +0.000\n"), std::string::npos) << out;
  qz1_frame_destroy(&f);
}

// A host-order version-5 header with its bathymetry arrays.
std::vector<uint8_t> v5_record(int32_t nbeams) {
  // A negative count is clamped for the allocation but still stored in the record below, so the
  // refusal test can build a header claiming -3 beams.
  const size_t n = static_cast<size_t>(nbeams > 0 ? nbeams : 0);
  // 98 header bytes, then 7 per beam: one flag byte and three int16 values.
  std::vector<uint8_t> r(98 + 7 * n, 0);
  for (size_t i = 0; i < r.size(); i++) r[i] = static_cast<uint8_t>(0x10 + i);  // distinct bytes, none 0xAA
  // The beam count sits at byte 70 and is written in host order, replacing the pattern there.
  std::memcpy(r.data() + 70, &nbeams, 4);
  return r;
}

TEST(Qz71v5, SwapReversesEveryMultiByteField) {
  std::vector<uint8_t> src = v5_record(2);
  const std::vector<uint8_t> orig = src;
  // The 0xAA fill does not occur in the source, so an output byte the swap skips shows up as a
  // mismatch.
  std::vector<uint8_t> dst(src.size(), 0xAA);
  ASSERT_EQ(qz71v5_bswap(reinterpret_cast<qz71v5 *>(dst.data()), reinterpret_cast<qz71v5 *>(src.data())), 0);
  EXPECT_EQ(src, orig);  // source untouched
  const uint8_t want_count[] = {0x00, 0x00, 0x00, 0x02};
  EXPECT_EQ(0, std::memcmp(dst.data() + 70, want_count, 4));
  // Expecting the low byte first makes this test depend on a little-endian host.
  EXPECT_EQ(0, std::memcmp(src.data() + 70, "\x02\x00\x00\x00", 4));

  // Field widths in record order. The header takes 2 + 5 x 8 + 13 x 4 + 4 x 1 = 98 bytes; two
  // beams add 2 flags and 6 x 2 bytes, 112 in total. Changing the layout or the beam count means
  // changing this list.
  const int widths[] = {2, 8, 8, 8, 8, 8, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                        4, 4, 4, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};  // header, two flags, six int16
  size_t at = 0;
  for (int w : widths) {
    // Within a field starting at byte at, output byte i comes from its mirror position. For the
    // count at 70, byte 70 comes from 73; a one-byte field maps to itself.
    for (int i = 0; i < w; i++) EXPECT_EQ(dst[at + i], orig[at + w - 1 - i]) << "byte " << at + i;
    at += static_cast<size_t>(w);
  }
  EXPECT_EQ(at, dst.size());  // no byte of 98 + 7n left unwritten

  // Swapping in place and back restores the record.
  std::vector<uint8_t> inplace = orig;
  // A null destination swaps the source in place, and the result must equal that of the two-buffer
  // call.
  ASSERT_EQ(qz71v5_bswap(nullptr, reinterpret_cast<qz71v5 *>(inplace.data())), 0);
  EXPECT_EQ(inplace, dst);
}

TEST(Qz71v5, RefusesEmptyBathymetry) {
  for (int32_t n : {0, -3}) {
    std::vector<uint8_t> src = v5_record(n);
    std::vector<uint8_t> dst(98, 0xAA);
    EXPECT_EQ(qz71v5_bswap(reinterpret_cast<qz71v5 *>(dst.data()), reinterpret_cast<qz71v5 *>(src.data())), -1);
    // Refusal happens before any output is written, so the fill survives whole.
    EXPECT_EQ(dst, std::vector<uint8_t>(98, 0xAA));
  }
  EXPECT_EQ(qz71v5_bswap(nullptr, nullptr), -1);
}

TEST(Qz71v5, ShowPrintsHeaderAndBeams) {
  std::vector<uint8_t> buf(98 + 7, 0);
  auto *h = reinterpret_cast<qz71v5 *>(buf.data());
  h->recordtype = 0x5635;
  h->time_d = 12.5;
  h->beams_bath = 1;
  h->depth_scale = 0.01f;
  h->topo_type = 2;
  // With one beam, the flag is at byte 98 and the three int16 values start at byte 99. That odd
  // offset is why they are copied with memcpy below.
  buf[98] = 0x01;
  const int16_t vals[] = {-1234, 567, 8};
  std::memcpy(buf.data() + 99, vals, sizeof(vals));
  testing::internal::CaptureStderr();
  qz71v5_show(h, true, 0);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("     recordtype            5635\n"), std::string::npos) << out;
  EXPECT_NE(out.find("         time_d          12.500\n"), std::string::npos) << out;
  EXPECT_NE(out.find("     beams_bath               1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    depth_scale        0.010000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      topo_type              02\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   [ n   flags vert    cross      along]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("     0  01,   -1234,     567,       8 \n"), std::string::npos) << out;
}

}  // namespace

}  // namespace test_qzframe
