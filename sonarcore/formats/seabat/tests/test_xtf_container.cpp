// XTF container: packet search over garbage, bad headers, skipping by
// length, and the file header.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sonarcore/formats/seabat/tests/support/xtf_test.hpp"
#include "sonarcore/formats/seabat/xtf_container.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_xtf_container {

namespace {

namespace xt = qz::test::xtf;
using qz::xtf::PacketHeader;

// The first two lists run in parallel, except that a packet cut short adds a final -1 to types
// with no matching offset.
struct Walk {
  bool header = false;
  std::vector<int> types;     // every header found, 99 for a bad one
  std::vector<long> offsets;  // file position after each header
  int attitudes = 0;          // attitude packets read as such
  float last_pitch = 0.0f;
};

// Reads the file the way a reader does: header, then packets until the end.
Walk walk(const std::vector<unsigned char> &bytes, int verbose = 0) {
  // The directory must outlive the reading, so it is held here until the function returns.
  qz::test::TempDir dir;
  const std::string path = dir.path("w.xtf");
  qz::test::write_file(path, bytes);
  Walk w;
  std::FILE *fp = std::fopen(path.c_str(), "rb");
  qz::xtf::FileHeader fh{};
  w.header = qz::xtf::read_file_header(fp, fh);
  if (w.header) {
    PacketHeader h{};
    unsigned char raw[qz::xtf::kPacketHeaderSize];
    long long skipped = 0;
    // On success the file stands right behind the 14 header bytes, and raw holds a copy of them.
    // The loop must then consume the body, by decoding or by skipping, before it searches again.
    while (qz::xtf::find_packet(verbose, fp, h, raw, skipped)) {
      w.types.push_back(h.HeaderType);
      w.offsets.push_back(std::ftell(fp));
      if (qz::xtf::is_attitude(h)) {
        unsigned char b[64];
        // decode_attitude wants the whole 64-byte packet, but the search has already consumed the
        // first 14 bytes. They are put back in front, and the other 50 are read from the file.
        std::memcpy(b, raw, 14);
        if (std::fread(b + 14, 1, 50, fp) != 50) break;
        qz::xtf::Attitude a{};
        qz::xtf::decode_attitude(b, a);
        w.attitudes++;
        w.last_pitch = a.Pitch;
      } else if (!qz::xtf::skip_packet(fp, h)) {
        w.types.push_back(-1);  // short packet at the end
        break;
      }
    }
  }
  std::fclose(fp);
  return w;
}

// One file body with the headers it should yield. The attitude count is kept apart from the types
// because a packet can have the attitude type and still be skipped.
struct ContainerCase {
  const char *name;
  std::vector<unsigned char> body;  // after the file header
  std::vector<int> types;
  int attitudes;
  int messages;  // bad-header messages at verbose 1
};

TEST(XtfContainer, PacketSearchAndSkipping) {
  // This packet occurs in every case, so a final pitch of 2.5 proves that the search found its way
  // to it or had already read it.
  const auto att = xt::attitude_packet({.pitch = 2.5f});
  const auto other = xt::other_packet(65, 40);
  // One channel more than is accepted. The stated length of 300 must have no effect, and the type
  // is reported as 99 although the header says 0.
  auto bad21 = xt::packet_header(0, 300, 21).data();
  auto ok20 = xt::packet_header(65, 20, 20).data();
  ok20.resize(20, 0xCE);  // a body that holds a lone magic byte
  // A packet starts with the magic number 0xFACE, stored low byte first as CE FA. These bytes
  // contain both values and even the reversed pair FA CE, but never CE followed by FA. The
  // trailing FA also sits directly before a real packet.
  const std::vector<unsigned char> garbage = {0x01, 0xFA, 0xCE, 0xCE, 0x00, 0xFA};
  const ContainerCase cases[] = {
      {"garbage before and between", xt::cat({garbage, att, garbage, other, garbage}), {3, 65}, 1, 0},
      {"21 channels is bad and costs 14 bytes", xt::cat({bad21, att}), {99, 3}, 1, 1},
      {"20 channels is accepted", xt::cat({ok20, att}), {65, 3}, 1, 0},
      {"unknown packet of 14 bytes or less", xt::cat({xt::packet_header(7, 10).data(), att}), {7, 3}, 1, 0},
      {"attitude of 66 bytes skipped", xt::cat({xt::attitude_packet({.pitch = 9.0f}, 66), att}), {3, 3}, 1, 0},
      {"packet cut short", xt::cat({att, xt::packet_header(65, 100).data()}), {3, 65, -1}, 1, 0},
  };
  for (const ContainerCase &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const Walk w = walk(xt::cat({xt::file_header({}), c.body}), 1);
    // The capture has to end before the ASSERT below, which could otherwise leave the test with
    // stderr still redirected.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(w.header);
    EXPECT_EQ(w.types, c.types);
    EXPECT_EQ(w.attitudes, c.attitudes);
    EXPECT_FLOAT_EQ(w.last_pitch, 2.5f);
    size_t n = 0;
    for (size_t at = err.find("Bad packet header in xtf - skip this record\n"); at != std::string::npos;
         at = err.find("Bad packet header in xtf - skip this record\n", at + 1))
      n++;
    EXPECT_EQ(static_cast<int>(n), c.messages);
  }
}

TEST(XtfContainer, BadHeaderResumesRightAfterItsFourteenBytes) {
  // The bad header's length is ignored: the attitude right behind it is found.
  const Walk w = walk(xt::cat({xt::file_header({}), xt::packet_header(0, 5000, 21).data(), xt::attitude_packet({})}));
  // The file header takes 1024 bytes. The bad header ends at 1024 + 14, and the next header
  // follows without a gap, ending 14 bytes later at 1024 + 28.
  ASSERT_EQ(w.offsets.size(), 2u);
  EXPECT_EQ(w.offsets[0], 1024 + 14);
  EXPECT_EQ(w.offsets[1], 1024 + 28);
}

TEST(XtfContainer, ShortFileHasNoHeader) {
  // One byte short of the 1024 a file header needs. The second check shows that a header with no
  // packets behind it is enough.
  EXPECT_FALSE(walk(std::vector<unsigned char>(1023, 0)).header);
  EXPECT_TRUE(walk(xt::file_header({})).header);
}

TEST(XtfContainer, FileHeaderFields) {
  xt::FileSpec f;
  f.nav_units = 0;
  f.nav_latency = -17;
  f.mru_offset[5] = 1.25f;
  // The values differ from field to field, so a decoder that read one field at another's offset
  // would fail.
  f.chan[4] = {3, 1, 4096, 0.5f, -0.75f, 1.5f};
  const auto bytes = xt::file_header(f);
  ASSERT_EQ(bytes.size(), 1024u);
  qz::xtf::FileHeader h{};
  qz::xtf::decode_file_header(bytes.data(), h);
  EXPECT_EQ(h.NavUnits, 0);
  EXPECT_EQ(h.NumberOfSonarChannels, 2);
  EXPECT_EQ(h.NumberOfBathymetryChannels, 1);
  EXPECT_EQ(h.NavigationLatency, -17);
  EXPECT_FLOAT_EQ(h.MRUOffsetRoll, 1.25f);
  EXPECT_EQ(h.ChanInfo[2].TypeOfChannel, 3);
  EXPECT_EQ(h.ChanInfo[4].BytesPerSample, 1);
  EXPECT_EQ(h.ChanInfo[4].SamplesPerChannel, 4096u);
  EXPECT_FLOAT_EQ(h.ChanInfo[4].OffsetY, -0.75f);
  EXPECT_FLOAT_EQ(h.ChanInfo[4].OffsetZ, 1.5f);
}

TEST(XtfContainer, ProjectedNavigationSetsUpZone31Once) {
  xt::FileSpec f;
  f.nav_units = 0;
  qz::xtf::FileHeader h{};
  // The temporary byte vector lives until the end of this statement, which is long enough because
  // the decoded header is a separate struct.
  qz::xtf::decode_file_header(xt::file_header(f).data(), h);
  qz_io_descriptor d{};
  qz::xtf::setup_projection(0, d, h);
  EXPECT_EQ(d.projection_active, 1);
  EXPECT_STREQ(d.projection_id, "UTM31N");
  void *first = d.pjptr;
  ASSERT_NE(first, nullptr);
  // A repeated call must keep the existing projection. Making a new one would overwrite the
  // pointer and leak the first, and the single free below would not cover both.
  qz::xtf::setup_projection(0, d, h);
  EXPECT_EQ(d.pjptr, first);
  int e = 0;
  qz_proj_free(0, &d.pjptr, &e);

  // Same header with other units, and a fresh descriptor, so the inactive state cannot be left
  // over from the calls above.
  h.NavUnits = 3;
  qz_io_descriptor g{};
  qz::xtf::setup_projection(0, g, h);
  EXPECT_EQ(g.projection_active, 0);
}

}  // namespace

}  // namespace test_xtf_container
