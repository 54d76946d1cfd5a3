// Format 94 frame container: frame search, length limit, pairing of survey
// frames, frames kept whole, and byte-identical round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/support/qz_recordcopy.hpp"
#include "support/xse_fixture.hpp"

namespace test_xse_container {

namespace {

using namespace qz::test::xse;
using qz::test::Bytes;

constexpr int kEof = QZ_ERROR_READ_EOF;

// A frame of id 3 padded to exactly `length` bytes.
Blob frame_of_length(int length) {
  // Around its data the frame adds 28 bytes and the group 16, so 131071 leaves 131027 zero bytes.
  // A length below 44 would go negative here and turn into a huge count in the cast below.
  const int payload = length - 24 - 4 - 16;
  Bytes b = be();
  b.zeros(static_cast<size_t>(payload));
  return frame(3, 1, 100, 0, {group(1, b)});
}

Blob junk(size_t n) {
  Blob j(n, 0x24);  // '$' repeated: a near miss of the start mark at every byte
  // With 'H' in second place the junk opens with "$H$": the search gets two bytes into the mark,
  // fails on the third, and has to take that same byte as a possible new start. The last '$' also
  // touches the real mark of the frame that follows.
  if (n > 2) j[1] = 'H';
  return j;
}

// The outcome of one read. A read that fails has status 0 and is expected to leave the kind of the
// last delivered record, so the entry for the end of the file repeats 28 or 1.
struct Expect {
  int status;
  int error;
  int kind;
};

// mul_pings and sid_pings run in parallel, with one entry in each per survey record, so equal
// positions describe the same record.
struct ContainerCase {
  const char *name;
  Blob file;
  std::vector<Expect> reads;              // up to and including the end
  std::vector<int> mul_pings;             // mul_ping of each survey record, or -1 for none
  std::vector<int> sid_pings;             // sid_ping of each survey record, or -1 for none
  // A first entry of -1 leaves only the number of raw records to be compared, not their sizes.
  std::vector<int> raw_sizes;             // raw_frame_size of each kind-28 record
};

std::vector<ContainerCase> container_cases() {
  const Blob tide = frame(3, 1, 100, 0, {group(1, Bytes(QZ_BIG_ENDIAN).i32(7))});
  const Blob odd = frame(42, 1, 100, 0, {group(1, Bytes(QZ_BIG_ENDIAN).i32(9))});
  // The group announces 9999 bytes and the frame 5, neither of them true. The case expects the
  // real length of the blob, so the end has to be found by its mark and not from a size field.
  Blob wrong_sizes = frame(3, 1, 100, 0, {group(1, Bytes(QZ_BIG_ENDIAN).i32(7).i32(8), 9999)}, 5);
  // '#' and near misses of the end mark in the data, one '#' just before the mark.
  const Blob hashes = frame(3, 1, 100, 0, {group(1, Bytes(QZ_BIG_ENDIAN).raw("#HS#H##HSE#", 11).i32(7).raw("###", 3))});
  // A survey record stays open until its partner completes it, another multibeam frame arrives or
  // the file ends. Frames kept whole are delivered meanwhile, which is why multibeam 5, tide,
  // sidescan 5 reads as kinds 28, 1. For multibeam 1, sidescan 1 without group 4, multibeam 2,
  // sidescan 2, the third frame releases record 1 and the end releases record 2, before the read
  // that reports the end. Of two sidescan frames alone only the second survives, as one record
  // with pings -1 and 2.
  return {
      {"garbage before and between frames", cat({junk(37), tide, junk(5), odd}),
       {{1, 0, 28}, {1, 0, 28}, {0, kEof, 28}}, {}, {}, {static_cast<int>(tide.size()), static_cast<int>(odd.size())}},
      {"131071 bytes read, 131072 refused, next found",
       cat({frame_of_length(131071), frame_of_length(131072), tide}),
       {{1, 0, 28}, {0, QZ_ERROR_UNINTELLIGIBLE, 28}, {1, 0, 28}, {0, kEof, 28}}, {}, {},
       {131071, static_cast<int>(tide.size())}},
      {"wrong size fields read in full", cat({wrong_sizes, tide}), {{1, 0, 28}, {1, 0, 28}, {0, kEof, 28}}, {}, {},
       {static_cast<int>(wrong_sizes.size()), static_cast<int>(tide.size())}},
      {"end mark near misses inside a frame", cat({hashes, tide}), {{1, 0, 28}, {1, 0, 28}, {0, kEof, 28}}, {}, {},
       {static_cast<int>(hashes.size()), static_cast<int>(tide.size())}},
      {"sidescan then multibeam", cat({sidescan(7, 200), multibeam(7, 200)}), {{1, 0, 1}, {0, kEof, 1}}, {7}, {7}, {}},
      {"multibeam then sidescan with group 4", cat({multibeam(7, 200), sidescan(7, 200)}), {{1, 0, 1}, {0, kEof, 1}},
       {7}, {7}, {}},
      {"sidescan without group 4 keeps the record open until the next multibeam or the end",
       cat({multibeam(1, 200), sidescan(1, 200, false), multibeam(2, 201), sidescan(2, 201, false)}),
       {{1, 0, 1}, {1, 0, 1}, {0, kEof, 1}}, {1, 2}, {1, 2}, {}},
      {"two multibeam frames in a row", cat({multibeam(1, 200), multibeam(2, 201), sidescan(2, 201)}),
       {{1, 0, 1}, {1, 0, 1}, {0, kEof, 1}}, {1, 2}, {-1, 2}, {}},
      {"a new multibeam frame drops the previous pair's sidescan",
       cat({multibeam(1, 200), sidescan(1, 200), multibeam(2, 201), multibeam(3, 202), sidescan(3, 202)}),
       {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {0, kEof, 1}}, {1, 2, 3}, {1, -1, 3}, {}},
      {"another frame between a pair", cat({multibeam(5, 200), tide, sidescan(5, 200)}),
       {{1, 0, 28}, {1, 0, 1}, {0, kEof, 1}}, {5}, {5}, {static_cast<int>(tide.size())}},
      {"sidescan frames only", cat({sidescan(1, 200), sidescan(2, 201)}), {{1, 0, 1}, {0, kEof, 1}}, {-1}, {2}, {}},
      {"a lone multibeam frame at the end", cat({multibeam(1, 200), sidescan(1, 200), multibeam(2, 201)}),
       {{1, 0, 1}, {1, 0, 1}, {0, kEof, 1}}, {1, 2}, {1, -1}, {}},
      {"a lone multibeam frame before other frames and the end", cat({multibeam(4, 200), tide}),
       {{1, 0, 28}, {1, 0, 1}, {0, kEof, 1}}, {4}, {-1}, {static_cast<int>(tide.size())}},
      {"source-0 navigation and unknown ids kept whole",
       cat({frame(1, 0, 100, 5, {group(2, Bytes(QZ_BIG_ENDIAN).f64(0.1).f64(0.2).f64(0.0))}), odd}),
       {{1, 0, 28}, {1, 0, 28}, {0, kEof, 28}}, {}, {}, {-1, static_cast<int>(odd.size())}},
  };
}

TEST(XseContainer, FramesAndPairing) {
  qz::test::TempDir dir;
  for (const ContainerCase &c : container_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path("case.xse");
    // A failing ASSERT leaves the whole test, so the remaining cases would not run. The EXPECT
    // checks further down let the loop go on.
    ASSERT_TRUE(qz::test::write_file(path, c.file));
    std::vector<int> mul, sid, raw;
    const auto reads = read_all(path, [&](const qzsys_xse &s, const ReadResult &r) {
      if (r.status != QZ_SUCCESS) return;
      if (s.kind == QZ_DATA_DATA) {
        // The frame flag decides, not the ping number: a pair's sidescan must not show up again in
        // a later record that has only a multibeam frame.
        mul.push_back(s.mul_frame ? s.mul_ping : -1);
        sid.push_back(s.sid_frame ? s.sid_ping : -1);
      } else if (s.kind == QZ_DATA_RAW_LINE) {
        raw.push_back(s.raw_frame_size);
      }
    });
    // Equal lengths make the indexing below valid, and also prove that no extra record came before
    // the end.
    ASSERT_EQ(reads.size(), c.reads.size());
    for (size_t i = 0; i < reads.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(reads[i].status, c.reads[i].status);
      EXPECT_EQ(reads[i].error, c.reads[i].error);
      EXPECT_EQ(reads[i].kind, c.reads[i].kind);
    }
    EXPECT_EQ(mul, c.mul_pings);
    EXPECT_EQ(sid, c.sid_pings);
    if (!c.raw_sizes.empty() && c.raw_sizes[0] == -1) {
      // The first raw record's size is the first frame's.
      ASSERT_FALSE(raw.empty());
      EXPECT_EQ(raw.size(), c.raw_sizes.size());
    } else {
      EXPECT_EQ(raw, c.raw_sizes);
    }
  }
}

TEST(XseContainer, RawFrameHoldsTheFrameBytes) {
  qz::test::TempDir dir;
  const Blob odd = frame(42, 3, 100, 0, {group(1, Bytes(QZ_BIG_ENDIAN).i32(9)), group(8, Bytes(QZ_BIG_ENDIAN).i16(2))});
  const std::string path = dir.path("raw.xse");
  // The three junk bytes stand directly before the frame and must not become part of the raw
  // bytes.
  ASSERT_TRUE(qz::test::write_file(path, cat({junk(3), odd})));
  Blob seen;
  read_all(path, [&](const qzsys_xse &s, const ReadResult &r) {
    // The bytes are copied inside the callback, since the store is reached only through the
    // reference passed to it.
    if (r.status == QZ_SUCCESS) seen.assign(s.raw_frame, s.raw_frame + s.raw_frame_size);
  });
  EXPECT_EQ(seen, odd);
}

TEST(XseContainer, SurveyWithoutNavigationGetsInterpolatedGroup) {
  qz::test::TempDir dir;
  // The groups leave out 99, which would carry navigation. The time of 3000000000 seconds is above
  // the largest signed 32-bit number, so it only fits as unsigned.
  const Blob mb = frame(6, 1, 3000000000u, 0, {mb_general(4), beams_i16(2, {1, 2}), beams_f64(9, {10.0, 11.0})});
  const std::string path = dir.path("nonav.xse");
  ASSERT_TRUE(qz::test::write_file(path, cat({mb, sidescan(4, 3000000000u)})));
  // The starting values of -1 differ from the expected 1 and 0.0, so the checks fail if the
  // callback never stores anything.
  int nav_group = -1;
  double lon = -1.0, speed = -1.0;
  const auto reads = read_all(path, [&](const qzsys_xse &s, const ReadResult &r) {
    if (r.status != QZ_SUCCESS) return;
    nav_group = s.mul_group_qzsuitenav;
    lon = s.mul_lon;
    speed = s.mul_speed;
  });
  ASSERT_GE(reads.size(), 1u);
  // No navigation yet: the read succeeds and the group holds zeros.
  EXPECT_EQ(reads[0].status, QZ_SUCCESS);
  EXPECT_EQ(nav_group, 1);
  EXPECT_EQ(lon, 0.0);
  EXPECT_EQ(speed, 0.0);
}

TEST(XseContainer, FilesRoundTripByteForByte) {
  qz::test::TempDir dir;
  const Blob tide = frame(3, 1, 100, 0, {group(1, Bytes(QZ_BIG_ENDIAN).i32(7))});
  const Blob nav0 = frame(1, 0, 100, 5, {group(2, Bytes(QZ_BIG_ENDIAN).f64(0.1).f64(0.2).f64(0.0))});
  const Blob odd = frame(42, 1, 100, 0, {group(1, Bytes(QZ_BIG_ENDIAN).i32(9))});
  // None of these files puts another frame inside a pair. FramesAndPairing expects such a frame to
  // be delivered ahead of the pair, so a copy made in reading order could not match its input.
  const std::vector<std::pair<const char *, Blob>> files = {
      {"frames kept whole", cat({tide, nav0, odd, frame_of_length(131071)})},
      {"survey pairs", cat({multibeam(1, 200), sidescan(1, 200), multibeam(2, 201), sidescan(2, 201)})},
      {"pairs between other frames", cat({tide, multibeam(1, 200), sidescan(1, 200), odd})},
      {"lone multibeam frames", cat({multibeam(1, 200), sidescan(1, 200), multibeam(2, 201), multibeam(3, 202),
                                     sidescan(3, 202)})},
      {"a lone multibeam frame last", cat({multibeam(1, 200), sidescan(1, 200), multibeam(2, 201)})},
  };
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string in = dir.path("in.xse"), out = dir.path("out.xse");
    ASSERT_TRUE(qz::test::write_file(in, bytes));
    const auto r = qz::test::copy_file(QZF_L3XSERAW, in, out);
    // Reaching the end of the input is the normal way for the copy to stop; another code would
    // mean that it broke off early.
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.write_error, 0);
    EXPECT_EQ(qz::test::read_file(out), bytes);
  }
}

TEST(XseContainer, OversizedFrameIsRefusedBeforeWriting) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.xse"), out = dir.path("out.xse");
  ASSERT_TRUE(qz::test::write_file(in, cat({multibeam(1, 200), sidescan(1, 200)})));
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime[7] = {2100, 1, 1, 0, 0, 0, 0};
  void *rd = nullptr, *wr = nullptr;
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0, kind = 0;
  ASSERT_EQ(qz_read_init(0, in.c_str(), QZF_L3XSERAW, 1, 0, bounds, btime, etime, 0.0, 1e9, &rd, &bt, &et, &nb, &na,
                         &ns, &error),
            QZ_SUCCESS);
  ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_L3XSERAW, &wr, &nb, &na, &ns, &error), QZ_SUCCESS);
  // The store belongs to the read descriptor, so both writes below have to come before that
  // descriptor is closed.
  auto *store = static_cast<qzsys_xse *>(static_cast<qz_io_descriptor *>(rd)->own_store);
  ASSERT_EQ(qz_read_ping(0, rd, store, &kind, &error), QZ_SUCCESS);
  // Two full time series make a sidescan frame far beyond the frame buffer.
  store->sid_group_avt = store->sid_group_pvt = 1;
  // Either series alone is within the tables; it is the two together that do not fit into one
  // frame.
  store->sid_avt_num_samples = store->sid_pvt_num_samples = QZSYS_XSE_MAXSAMPLES;
  EXPECT_EQ(qz_write_ping(0, wr, store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  // Counts beyond the tables are written only up to the tables.
  store->sid_group_pvt = 0;
  // With the second series switched off, the first is cut from 1 << 30 samples to the table size
  // and fits. The 5000 beams are cut in the same way.
  store->sid_avt_num_samples = 1 << 30;
  store->mul_num_beams = 5000;
  EXPECT_EQ(qz_write_ping(0, wr, store, &error), QZ_SUCCESS);
  qz_close(0, &rd, &error);
  // The writer is closed before its file is read back, so that buffered bytes have reached the
  // file.
  ASSERT_EQ(qz_close(0, &wr, &error), QZ_SUCCESS);
  const Blob written = qz::test::read_file(out);
  // The refused record left nothing; the bounded one is readable again.
  const auto reads = read_all(out);
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads[0].status, QZ_SUCCESS);
  EXPECT_EQ(reads[0].kind, QZ_DATA_DATA);
  // The end directly after the first record shows that only one of the two writes produced output.
  EXPECT_EQ(reads[1].error, QZ_ERROR_READ_EOF);
  EXPECT_LT(written.size(), static_cast<size_t>(2 * QZSYS_XSE_BUFFER_SIZE));
}

}  // namespace

}  // namespace test_xse_container
