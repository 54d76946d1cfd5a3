// Record-frame container and the network stream parser.
#include "bedmatch/r7k.h"
#include "bedmatch/merror.h"

#include "fake7k_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace test_r7k_parse {

using fake7k::Bytes;
using fake7k::DrfDesc;

namespace {

struct ConDeleter {
  // The pointer arrives by value, so destroy is given the address of this local copy.
  void operator()(r7k_drfcon *c) const { r7k_drfcon_destroy(&c); }
};
using ConPtr = std::unique_ptr<r7k_drfcon, ConDeleter>;

ConPtr make_con(uint32_t size) {
  return ConPtr(r7k_drfcon_new(size));
}

DrfDesc desc(uint32_t type, uint32_t data_len) {
  DrfDesc s;
  s.record_type = type;
  s.data_len = data_len;
  // The fill is the low byte of the type, for example 0x58 for 7000 and 0x5E for 7006, so payloads
  // of different records can be told apart.
  s.fill = static_cast<uint8_t>(type);
  return s;
}

TEST(R7kParse, StreamTable) {
  // A network frame adds 36 bytes in front of the record frame, which is 64 bytes of header, the
  // data and a 4-byte checksum. So a is 144 bytes in all and b is 204.
  const Bytes a = fake7k::net_frame(desc(7000, 40));   // record frame 108 bytes
  const Bytes b = fake7k::net_frame(desc(7006, 100));  // record frame 168 bytes
  DrfDesc bad = desc(7004, 40);
  bad.corrupt_checksum = true;
  const Bytes bad_chk = fake7k::net_frame(bad);
  bad.checksum_flag = false;
  const Bytes bad_chk_unflagged = fake7k::net_frame(bad);
  DrfDesc huge = desc(7001, 40);
  // Close to the 32-bit limit: adding the 36-byte network header to this size in 32 bits would
  // wrap it to 20, which looks harmless.
  huge.size_override = 0xFFFFFFF0u;
  Bytes huge_frame = fake7k::drf(huge);
  huge_frame = fake7k::cat({fake7k::nf(0xFFFFFFF0u), huge_frame});
  const Bytes garbage(10, 0xA5);
  // The results count record bytes without the network frame: 108 for a and 168 for b.
  const uint32_t a_drf = static_cast<uint32_t>(a.size() - 36);
  const uint32_t b_drf = static_cast<uint32_t>(b.size() - 36);

  struct Case {
    const char *name;
    Bytes block;
    // Record bytes stored by the call, or -1 when it stored none.
    int64_t result;
    // A skipped stretch counts one less in sync than its length: 10 garbage bytes before a good
    // frame give 9 with one resync, and a rejected 144-byte frame gives 143. Unread bytes are the
    // tail left for a later call. Parsing stops once fewer than 36 + 64 = 100 bytes remain, so 150
    // bytes of garbage leave 99 unread.
    uint32_t records, sync, resyncs, unread;
    int32_t status;
  };
  const Case cases[] = {
      {"two good frames", fake7k::cat({a, b}), a_drf + b_drf, 2, 0, 0, 0, ME_OK},
      {"garbage before a frame", fake7k::cat({garbage, a}), a_drf, 1, 9, 1, 0, ME_OK},
      // The bad frame up to its checksum, then three positions of the checksum.
      {"bad checksum, flag set", fake7k::cat({bad_chk, a}), a_drf, 1, static_cast<uint32_t>(bad_chk.size() - 4 + 3), 1,
       0, ME_OK},
      {"bad checksum, flag clear", fake7k::cat({bad_chk_unflagged, a}),
       static_cast<int64_t>(bad_chk_unflagged.size() - 36 + a_drf), 2, 0, 0, 0, ME_OK},
      {"block cut inside a frame", fake7k::cat({a, Bytes(b.begin(), b.end() - 2)}), a_drf, 1, 0, 0,
       static_cast<uint32_t>(b.size() - 2), ME_OK},
      {"empty block", Bytes{}, -1, 0, 0, 0, 0, 0},
      {"tail shorter than the headers", fake7k::cat({a, Bytes(b.begin(), b.begin() + 40)}), a_drf, 1, 0, 0, 40, ME_OK},
      {"only a short tail", Bytes(b.begin(), b.begin() + 99), -1, 0, 0, 0, 99, 0},
      {"record size beyond any container", fake7k::cat({huge_frame, a}), a_drf, 1,
       static_cast<uint32_t>(huge_frame.size() - 1), 1, 0, ME_OK},
      {"garbage only", Bytes(150, 0x05), -1, 0, 50, 0, 99, ME_ENOSPACE},
  };

  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // An exact-size heap copy so any read past the block is caught.
    std::unique_ptr<uint8_t[]> block(new uint8_t[c.block.size() + (c.block.empty() ? 1 : 0)]);
    // Skipped for the empty case, where data() may be null and memcpy must not be given a null
    // pointer.
    if (!c.block.empty()) std::memcpy(block.get(), c.block.data(), c.block.size());
    auto con = make_con(4096);
    r7k_parse_stat st;
    // A nonzero fill makes any checked field the parser fails to set visible, including on the
    // paths that return -1.
    std::memset(&st, 0x5A, sizeof(st));
    const int64_t rv = r7k_parse(block.get(), static_cast<uint32_t>(c.block.size()), con.get(), &st);
    EXPECT_EQ(rv, c.result);
    EXPECT_EQ(st.src_bytes, c.block.size());
    EXPECT_EQ(st.parsed_records, c.records);
    EXPECT_EQ(st.sync_bytes, c.sync);
    EXPECT_EQ(st.resync_count, c.resyncs);
    EXPECT_EQ(st.unread_bytes, c.unread);
    EXPECT_EQ(st.status, c.status);
    // The statistics must agree with what the container holds; when nothing is parsed, both are 0.
    EXPECT_EQ(st.parsed_bytes, static_cast<uint32_t>(r7k_drfcon_length(con.get())));
    EXPECT_EQ(r7k_drfcon_frames(con.get()), c.records);
  }
}

TEST(R7kParse, StoresRecordFramesBackToBack) {
  const Bytes a = fake7k::net_frame(desc(7000, 40));
  const Bytes b = fake7k::net_frame(desc(7006, 100));
  const Bytes block = fake7k::cat({a, b});
  auto con = make_con(4096);
  r7k_parse_stat st{};
  ASSERT_GT(r7k_parse(block.data(), static_cast<uint32_t>(block.size()), con.get(), &st), 0);

  // Two network frames of 36 bytes are dropped, leaving 108 + 168 = 276 bytes stored without a
  // gap.
  Bytes stored(a.size() - 36 + b.size() - 36);
  ASSERT_EQ(r7k_drfcon_read(con.get(), stored.data(), static_cast<uint32_t>(stored.size())), stored.size());
  EXPECT_EQ(stored, fake7k::cat({Bytes(a.begin() + 36, a.end()), Bytes(b.begin() + 36, b.end())}));

  // Enumerating returns the first frame and sets the position from which each next call advances;
  // null marks the end.
  r7k_drf *first = r7k_drfcon_enumerate(con.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->record_type_id, 7000u);
  r7k_drf *second = r7k_drfcon_next(con.get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->record_type_id, 7006u);
  EXPECT_EQ(r7k_drfcon_next(con.get()), nullptr);
}

TEST(R7kParse, FullContainerLeavesTheFrameUnread) {
  const Bytes a = fake7k::net_frame(desc(7000, 40));
  const Bytes b = fake7k::net_frame(desc(7006, 100));
  const Bytes block = fake7k::cat({a, b});
  // 208 bytes in all: after the 108-byte record of a, 100 are left, too few for the 168 bytes of
  // b.
  auto con = make_con(static_cast<uint32_t>(a.size() - 36 + 100));  // room for a only
  r7k_parse_stat st{};
  EXPECT_EQ(r7k_parse(block.data(), static_cast<uint32_t>(block.size()), con.get(), &st),
            static_cast<int64_t>(a.size() - 36));
  EXPECT_EQ(st.status, ME_ENOSPACE);
  // The whole of b, network frame included, is reported unread, so a caller can offer those 204
  // bytes again once there is room.
  EXPECT_EQ(st.unread_bytes, b.size());
  EXPECT_EQ(r7k_parse(nullptr, 10, con.get(), &st), -1);
}

TEST(R7kContainer, AddReadSeekAndBounds) {
  auto con = make_con(100);
  const Bytes f(40, 0x33);
  EXPECT_EQ(r7k_drfcon_add(con.get(), f.data(), 40), 0);
  EXPECT_EQ(r7k_drfcon_add(con.get(), f.data(), 40), 0);
  // A frame is stored whole or not at all: after the refusal the length is still 80.
  EXPECT_EQ(r7k_drfcon_add(con.get(), f.data(), 40), -1);  // 20 bytes left
  EXPECT_EQ(me_last_error, ME_ENOSPACE);
  EXPECT_EQ(r7k_drfcon_space(con.get()), 20);
  EXPECT_EQ(r7k_drfcon_length(con.get()), 80);

  Bytes out(100);
  // Reading advances a position separate from the write end: after 30 of 80 bytes, 50 are pending.
  EXPECT_EQ(r7k_drfcon_read(con.get(), out.data(), 30), 30u);
  EXPECT_EQ(r7k_drfcon_tell(con.get()), 30u);
  EXPECT_EQ(r7k_drfcon_pending(con.get()), 50u);
  EXPECT_EQ(r7k_drfcon_read(con.get(), out.data(), 100), 50u);  // only what is stored
  EXPECT_EQ(r7k_drfcon_read(con.get(), out.data(), 100), 0u);

  // The end of the stored data is a valid position, from which a read returns nothing.
  EXPECT_EQ(r7k_drfcon_seek(con.get(), 80), 0);
  EXPECT_EQ(r7k_drfcon_seek(con.get(), 81), -1);   // beyond the stored bytes
  EXPECT_EQ(r7k_drfcon_seek(con.get(), 100), -1);  // beyond the buffer

  // A copy must end before the buffer's last byte.
  EXPECT_EQ(r7k_drfcon_bytes(con.get(), 10, out.data(), 90), -1);
  // 10 + 89 = 99 passes while 10 + 90 = 100 does not. The limit follows the 100-byte buffer and
  // not the 80 stored bytes, so this copy may run past the stored frames.
  EXPECT_EQ(r7k_drfcon_bytes(con.get(), 10, out.data(), 89), 0);
  EXPECT_EQ(r7k_drfcon_bytes(con.get(), 100, out.data(), 0), -1);

  // Flushing drops the frames and their offsets along with the bytes, so there is nothing left to
  // enumerate.
  EXPECT_EQ(r7k_drfcon_flush(con.get()), 0);
  EXPECT_EQ(r7k_drfcon_length(con.get()), 0);
  EXPECT_EQ(r7k_drfcon_frames(con.get()), 0);
  EXPECT_EQ(r7k_drfcon_enumerate(con.get()), nullptr);

  // Shrinking is refused even though the container is empty; growing makes the added room
  // available at once.
  EXPECT_EQ(r7k_drfcon_resize(con.get(), 50), -1);
  EXPECT_EQ(r7k_drfcon_resize(con.get(), 200), 0);
  EXPECT_EQ(r7k_drfcon_size(con.get()), 200);
  EXPECT_EQ(r7k_drfcon_space(con.get()), 200);

  EXPECT_EQ(r7k_drfcon_frames(nullptr), -1);
  EXPECT_EQ(r7k_drfcon_tell(nullptr), 0u);
}

TEST(R7kContainer, OffsetListGrowsBySixteen) {
  auto con = make_con(1024);
  // One frame more than the first block of 16 offsets holds, which forces the list to grow to 32.
  // Each frame is filled with its own number for the order check below.
  for (uint8_t i = 0; i < 17; i++) {
    const Bytes f(8, i);
    ASSERT_EQ(r7k_drfcon_add(con.get(), f.data(), 8), 0);
  }
  EXPECT_EQ(con->ofs_sz, 32u);
  EXPECT_EQ(con->ofs_count, 17u);
  // The seventeenth frame starts after sixteen frames of 8 bytes: 16 x 8 = 128.
  EXPECT_EQ(con->ofs_list[16], 128u);
  EXPECT_NE(r7k_drfcon_enumerate(con.get()), nullptr);
  // Starts at 1 because enumerating already returned frame 0. Matching first bytes show that the
  // offsets recorded before the growth survived it.
  for (int i = 1; i < 17; i++) {
    auto *p = reinterpret_cast<uint8_t *>(r7k_drfcon_next(con.get()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], i);
  }
  EXPECT_EQ(r7k_drfcon_next(con.get()), nullptr);
}

}  // namespace

}  // namespace test_r7k_parse
