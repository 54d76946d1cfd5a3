// Format 261: the #MRZ ping datagram read from real and built datagrams,
// its beam flags, its limits and its writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kmall_support.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_kmall_mrz {

namespace {

using kmalltest::Bytes;
using kmalltest::get;

using kmalltest::Store;

// Reads one whole datagram into the store; returns the status.
int read_mrz(qzsys_kmbes *s, const Bytes &dgm, int *fan, int *error) {
  // The header has to be decoded first because the body reader takes it as input. The returned
  // status is that of the body alone. A wrong type is recorded as a failed expectation, yet the
  // body is still read.
  qzsys_kmbes_header h{};
  int type = 0;
  qzr_kemkmall_rd_hdr(0, reinterpret_cast<const char *>(dgm.data()), &h, &type, error);
  EXPECT_EQ(type, QZSYS_KMBES_MRZ);
  return qzr_kemkmall_rd_mrz(0, reinterpret_cast<const char *>(dgm.data()), s, &h, fan, error);
}

// Writes fan `fan` of the store; returns the bytes.
Bytes write_mrz(qzsys_kmbes *s, int fan) {
  // Starting from a null pointer and an allocation of 0 makes the writer provide the buffer
  // itself. The bytes are copied out before the buffer is released, so callers own an independent
  // vector.
  int alloc = 0, error = 0;
  char *buffer = nullptr;
  size_t size = 0;
  EXPECT_EQ(qzr_kemkmall_wr_mrz(0, &alloc, &buffer, s, fan, &size, &error), QZ_SUCCESS);
  Bytes out(buffer, buffer + size);
  // The allocation is expected to match the datagram exactly, with no spare room.
  EXPECT_EQ(static_cast<size_t>(alloc), size);
  qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&buffer), &error);
  return out;
}

// Expected sums over all #MRZ datagrams of one sample, not values per ping: 25 pings with 12800
// main soundings average 512 each.
struct Totals {
  const char *file;
  int pings, main, extra, samples;
};

TEST(KmallMrzFiles, EveryPingDecodesToItsBytes) {
  const Totals cases[] = {{"em2040_eg.kmall", 25, 12800, 2384, 59588},
                          {"em2040_mrz_versionF.kmall", 1, 400, 0, 1218},
                          {"em2040_mrz_versionH.kmall", 1, 400, 0, 1518}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kmalltest::sample(c.file);
    QZ_REQUIRE_FILE(path);
    const auto pings = kmalltest::of_type(kmalltest::walk(qz::test::read_file(path)), "#MRZ");
    ASSERT_EQ(static_cast<int>(pings.size()), c.pings);
    // One store serves all pings of a file, so each read has to replace what the ping before it
    // left in the same fan.
    Store st;
    int main = 0, extra = 0, samples = 0;
    for (const auto &g : pings) {
      const Bytes &b = g.bytes;
      // The offsets are worked out from the raw bytes, so the expected values below do not depend
      // on the reader under test.
      const auto o = kmalltest::mrz_offsets(b);
      int fan = -1, error = 0;
      ASSERT_EQ(read_mrz(st.s, b, &fan, &error), QZ_SUCCESS);
      // This stops the test on a mismatch, since the fan number indexes the store's records on the
      // next line.
      ASSERT_EQ(fan, b[29]);
      const qzsys_kmbes_mrz &r = st.s->mrz[fan];
      EXPECT_EQ(st.s->kind, QZ_DATA_DATA);
      EXPECT_EQ(r.cmnPart.pingCnt, get<uint16_t>(b, 26));
      EXPECT_EQ(r.pingInfo.latitude_deg, get<double>(b, o.info + 124));
      EXPECT_EQ(r.pingInfo.longitude_deg, get<double>(b, o.info + 132));
      EXPECT_EQ(r.pingInfo.txTransducerDepth_m, get<float>(b, o.info + 104));
      // Main soundings and extra detections share one array, so their sum must equal the number of
      // entries in the datagram. It is asserted before the loop, which uses that number as its
      // bound.
      ASSERT_EQ(r.rxInfo.numSoundingsMaxMain + r.rxInfo.numExtraDetections, o.nsoundings);
      main += r.rxInfo.numSoundingsMaxMain;
      extra += r.rxInfo.numExtraDetections;
      for (int h = 0; h < o.nsoundings; h++) {
        const std::size_t at = o.soundings + h * o.sounding_size;
        const auto &s = r.sounding[h];
        ASSERT_EQ(s.z_reRefPoint_m, get<float>(b, at + 96)) << h;
        ASSERT_EQ(s.y_reRefPoint_m, get<float>(b, at + 100)) << h;
        ASSERT_EQ(s.twoWayTravelTime_sec, get<float>(b, at + 80)) << h;
        ASSERT_EQ(s.SInumSamples, get<uint16_t>(b, at + 118)) << h;
      }
      samples += o.nsamples;
      // Samples of all soundings lie in one run of two-byte values, hence twice the count in
      // bytes.
      ASSERT_EQ(std::memcmp(r.SIsample, b.data() + o.samples, 2 * o.nsamples), 0);
    }
    EXPECT_EQ(main, c.main);
    EXPECT_EQ(extra, c.extra);
    EXPECT_EQ(samples, c.samples);
  }
}

TEST(KmallMrzFiles, VersionZeroLeavesLaterFieldsAlone) {
  const std::string path = kmalltest::sample("em2040_mrz_versionF.kmall");
  QZ_REQUIRE_FILE(path);
  const Bytes b = qz::test::read_file(path);
  Store st;
  qzsys_kmbes_mrz &r = st.s->mrz[0];
  // Marker values go in before the read. A version 0 datagram does not carry these fields, so a
  // reader that cleared them or filled them from neighbouring bytes would change the markers.
  r.pingInfo.bsCorrectionOffset_dB = 7.5f;
  r.pingInfo.lambertsLawApplied = 3;
  r.pingInfo.activeModes = 77;
  // The marker is set in every sector slot, although the ping uses only three, so the check does
  // not depend on the sector count.
  for (auto &sec : r.sectorInfo) sec.effectiveSignalLength_sec = 0.25f;
  int fan = -1, error = 0;
  ASSERT_EQ(read_mrz(st.s, b, &fan, &error), QZ_SUCCESS);
  ASSERT_EQ(fan, 0);
  EXPECT_EQ(r.pingInfo.bsCorrectionOffset_dB, 7.5f);
  EXPECT_EQ(r.pingInfo.lambertsLawApplied, 3);
  EXPECT_EQ(r.pingInfo.activeModes, 77);
  ASSERT_EQ(r.pingInfo.numTxSectors, 3);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(r.sectorInfo[k].effectiveSignalLength_sec, 0.25f);
    // Sector k read from its own 36-byte entry.
    EXPECT_EQ(r.sectorInfo[k].centreFreq_Hz, get<float>(b, 24 + 12 + 144 + 36 * k + 20));
  }
}

// The sounding records of a written #MRZ against the input, bytes 10-11 apart.
void expect_same_but_flags(const Bytes &in, const Bytes &out, bool version_differs) {
  // The loop below indexes both vectors with one counter, and the flag positions are taken from
  // the input only, so the sizes must agree first.
  ASSERT_EQ(out.size(), in.size());
  const auto o = kmalltest::mrz_offsets(in);
  // Bytes 10 and 11 of each sounding are left out because the writer puts the beam flag there,
  // whatever padding the input had.
  std::vector<bool> flag_byte(in.size(), false);
  for (int h = 0; h < o.nsoundings; h++) {
    flag_byte[o.soundings + h * o.sounding_size + 10] = true;
    flag_byte[o.soundings + h * o.sounding_size + 11] = true;
  }
  int diffs = 0;
  for (std::size_t i = 0; i < in.size(); i++) {
    if (flag_byte[i]) continue;
    // Byte 8 is the datagram version, which is written as 2 whether the input had 3, as in the eg
    // sample, or 1, as in the built datagram. Without version_differs it is compared like any
    // other byte.
    if (i == 8 && version_differs) {
      EXPECT_EQ(out[8], 2);
      continue;
    }
    // The counter moves only on a real difference, and reporting stops after five so that a
    // shifted layout does not flood the log.
    if (in[i] != out[i] && diffs++ < 5) ADD_FAILURE() << "byte " << i << " differs";
  }
}

TEST(KmallMrzWrite, VendorPingsWriteBackUnchanged) {
  {
    SCOPED_TRACE("versionH");
    const std::string path = kmalltest::sample("em2040_mrz_versionH.kmall");
    QZ_REQUIRE_FILE(path);
    const Bytes b = qz::test::read_file(path);
    Store st;
    int fan = -1, error = 0;
    ASSERT_EQ(read_mrz(st.s, b, &fan, &error), QZ_SUCCESS);
    expect_same_but_flags(b, write_mrz(st.s, fan), false);
  }
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  QZ_REQUIRE_FILE(path);
  Store st;
  for (const auto &g : kmalltest::of_type(kmalltest::walk(qz::test::read_file(path)), "#MRZ")) {
    SCOPED_TRACE(g.offset);
    int fan = -1, error = 0;
    // Confirms that the input really differs from the written version, which the true passed below
    // relies on.
    ASSERT_EQ(g.bytes[8], 3);
    ASSERT_EQ(read_mrz(st.s, g.bytes, &fan, &error), QZ_SUCCESS);
    expect_same_but_flags(g.bytes, write_mrz(st.s, fan), true);
  }
}

TEST(KmallMrzWrite, VersionZeroBecomesCurrentLayout) {
  const std::string path = kmalltest::sample("em2040_mrz_versionF.kmall");
  QZ_REQUIRE_FILE(path);
  Store first, second;
  int fan = -1, error = 0;
  ASSERT_EQ(read_mrz(first.s, qz::test::read_file(path), &fan, &error), QZ_SUCCESS);
  const Bytes out = write_mrz(first.s, fan);
  // The size follows from the ping's contents: 224 fixed bytes, 3 sectors of 48, 400 soundings of
  // 120 and 1218 samples of 2 give 224 + 144 + 48000 + 2436 = 50804.
  EXPECT_EQ(out.size(), 50804u);
  EXPECT_EQ(get<uint32_t>(out, 0), 50804u);
  // The length is stored again in the last four bytes, and both copies must give the new size
  // rather than that of the version 0 input.
  EXPECT_EQ(get<uint32_t>(out, out.size() - 4), 50804u);
  EXPECT_EQ(out[8], 2);
  ASSERT_EQ(read_mrz(second.s, out, &fan, &error), QZ_SUCCESS);
  // The whole record is compared, header and any structure padding included, so the two stores
  // must also agree on length and version by now, although one was filled from version 0.
  EXPECT_EQ(std::memcmp(&first.s->mrz[0], &second.s->mrz[0], sizeof(qzsys_kmbes_mrz)), 0);
}

TEST(KmallMrzWrite, BuiltDatagramRoundTripsAndSkipsAppendedBytes) {
  kmalltest::MrzSpec spec;
  spec.version = 1;
  spec.numTxSectors = 2;
  spec.numExtraDetectionClasses = 2;
  spec.numExtraDetections = 1;
  // Each entry is detection type, quality and sample count. The middle sounding has no samples,
  // and the last is the one extra detection, so the total is 3 + 0 + 2 = 5 samples.
  spec.soundings = {{0, 10.0f, 3}, {0, 20.0f, 0}, {1, 5.0f, 2}};
  const Bytes plain = kmalltest::make_mrz(spec);
  // The same datagram with 8 bytes appended to its common part.
  Bytes longer = plain;
  // The common part starts at byte 24 and is 12 bytes long, so byte 36 is its end. Its size
  // becomes 20, and both datagram lengths are rewritten after the insertion because the trailer
  // has moved. A reader assuming a fixed 12 bytes would take the filler for ping information.
  longer.insert(longer.begin() + 36, 8, 0xEE);
  qz::put_le<uint16_t>(longer.data() + 24, 20);
  qz::put_le<uint32_t>(longer.data(), static_cast<uint32_t>(longer.size()));
  qz::put_le<uint32_t>(longer.data() + longer.size() - 4, static_cast<uint32_t>(longer.size()));

  Store a, b;
  int fan = -1, error = 0;
  ASSERT_EQ(read_mrz(a.s, plain, &fan, &error), QZ_SUCCESS);
  ASSERT_EQ(read_mrz(b.s, longer, &fan, &error), QZ_SUCCESS);
  const qzsys_kmbes_mrz &r = a.s->mrz[0];
  EXPECT_EQ(r.pingInfo.pingRate_Hz, 2.5f);
  EXPECT_EQ(r.pingInfo.portMeanCov_m, -60);
  EXPECT_EQ(r.pingInfo.padding3, 123);
  EXPECT_EQ(r.pingInfo.activeModes, 150);
  EXPECT_EQ(r.sectorInfo[1].txSectorNumb, 1);
  EXPECT_EQ(r.sectorInfo[1].effectiveSignalLength_sec, 44.0f);
  EXPECT_EQ(r.extraDetClassInfo[1].numExtraDetInClass, 1);
  EXPECT_EQ(r.sounding[2].reflectivity1_dB, 48.0f + 1.0f);
  EXPECT_EQ(r.SIsample[0], 1);
  // Index 4 is the second sample of the third sounding, which shows that the empty sounding before
  // it shifted nothing.
  EXPECT_EQ(r.SIsample[4], 5);
  // Both read to the same record but for the common part's size.
  b.s->mrz[0].cmnPart.numBytesCmnPart = 12;
  // The datagram lengths differ by the 8 appended bytes as well, so they are made equal before the
  // byte comparison.
  b.s->mrz[0].header.numBytesDgm = r.header.numBytesDgm;
  EXPECT_EQ(std::memcmp(&a.s->mrz[0], &b.s->mrz[0], sizeof(qzsys_kmbes_mrz)), 0);
  // Written back (version 1 → 2), equal but for the version byte and flags.
  Bytes out = write_mrz(b.s, 0);
  // The size check inside also shows that the appended bytes are not written back.
  expect_same_but_flags(plain, out, true);
}

TEST(KmallMrzWrite, NoSoundingsGiveTheFixedSize) {
  kmalltest::MrzSpec spec;
  spec.numTxSectors = 3;
  Store st;
  int fan = -1, error = 0;
  ASSERT_EQ(read_mrz(st.s, kmalltest::make_mrz(spec), &fan, &error), QZ_SUCCESS);
  // With neither soundings nor samples only the fixed part and the sectors remain: 224 + 144 = 368
  // bytes.
  EXPECT_EQ(write_mrz(st.s, 0).size(), 224u + 48u * 3u);
}

struct FlagCase {
  const char *name;
  uint8_t detectionType;
  float quality;
  // Bytes 10 and 11 of the sounding: the mark that a flag is present, and the flag itself.
  uint8_t pad10, pad11;
  int extensions;  // qzsuite_extensions of the store
  uint8_t want;
};

// The stored flag counts only if the store has the suite's extensions set and byte 10 is 1.
// Otherwise the detection type decides first, and the quality matters only for type 0.
TEST(KmallMrzFlags, FlagsFromTheSonarUnlessWrittenByTheSuite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The quality limit is exclusive: 50 passes and 50.5 is flagged. A NaN compares false with any
  // limit and so stays unflagged. The last case has extensions on but byte 10 at 0, so its 0x55 is
  // ignored and quality 60 decides.
  const FlagCase cases[] = {
      {"good at quality 50", 0, 50.0f, 0, 0, 0, QZ_FLAG_NONE},
      {"sonar-flagged above 50", 0, 50.5f, 0, 0, 0, QZ_FLAG_FLAG | QZ_FLAG_SONAR},
      {"quality not a number", 0, nan, 0, 0, 0, QZ_FLAG_NONE},
      {"extra detection", 1, 1.0f, 0, 0, 0, QZ_FLAG_FLAG | QZ_FLAG_SONAR},
      {"rejected detection", 2, 1.0f, 0, 0, 0, QZ_FLAG_NULL},
      {"rejected whatever the quality", 2, 99.0f, 0, 0, 0, QZ_FLAG_NULL},
      {"vendor padding ignored", 0, 1.0f, 1, 0xC5, 0, QZ_FLAG_NONE},
      {"vendor padding ignored, rejected", 2, 1.0f, 1, 0x00, 0, QZ_FLAG_NULL},
      {"own flag kept", 0, 1.0f, 1, QZ_FLAG_FLAG | QZ_FLAG_MANUAL, 1, QZ_FLAG_FLAG | QZ_FLAG_MANUAL},
      {"own file, flag not enabled", 0, 60.0f, 0, 0x55, 1, QZ_FLAG_FLAG | QZ_FLAG_SONAR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    kmalltest::MrzSpec spec;
    spec.soundings = {{c.detectionType, c.quality, 0, c.pad10, c.pad11}};
    Store st;
    // This must be set before the read, because the flag is settled while the soundings are
    // decoded.
    st.s->xqb.qzsuite_extensions = c.extensions;
    int fan = -1, error = 0;
    ASSERT_EQ(read_mrz(st.s, kmalltest::make_mrz(spec), &fan, &error), QZ_SUCCESS);
    EXPECT_EQ(st.s->mrz[0].sounding[0].beamflag, c.want);
    // The mark is set even where the input had 0 in byte 10, and the writer passes it on.
    EXPECT_EQ(st.s->mrz[0].sounding[0].beamflag_enabled, 1);
    // Written back, both bytes carry the flag.
    const Bytes out = write_mrz(st.s, 0);
    const auto o = kmalltest::mrz_offsets(out);
    EXPECT_EQ(out[o.soundings + 10], 1);
    EXPECT_EQ(out[o.soundings + 11], c.want);
  }
}

TEST(KmallMrzFlags, VendorPaddingCountedInSamples) {
  // The vendor files fill the padding: these counts of byte 10 == 1 are why
  // the padding is not trusted in them.
  const struct {
    const char *file;
    int padded;
  } cases[] = {{"em2040_eg.kmall", 27}, {"em2040_mrz_versionH.kmall", 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kmalltest::sample(c.file);
    QZ_REQUIRE_FILE(path);
    int padded = 0, mismatched = 0;
    Store st;
    for (const auto &g : kmalltest::of_type(kmalltest::walk(qz::test::read_file(path)), "#MRZ")) {
      const auto o = kmalltest::mrz_offsets(g.bytes);
      int fan = -1, error = 0;
      ASSERT_EQ(read_mrz(st.s, g.bytes, &fan, &error), QZ_SUCCESS);
      for (int h = 0; h < o.nsoundings; h++) {
        const std::size_t at = o.soundings + h * o.sounding_size;
        // Only these soundings could come out differently if the padding were taken for a flag, so
        // the others are passed over.
        if (g.bytes[at + 10] != 1) continue;
        padded++;
        const uint8_t dt = g.bytes[at + 3];
        const float q = get<float>(g.bytes, at + 16);
        // The same rule as in the reader, worked out again from the raw bytes. Rejection is tested
        // first, so type 2 at quality 99 gives 0x01 and not 0x81, while type 1 gives 0x81 even at
        // quality 1.
        const uint8_t want = dt >= 2 ? 0x01 : (dt == 1 || q > 50.0f) ? 0x81 : 0x00;
        if (st.s->mrz[fan].sounding[h].beamflag != want) mismatched++;
      }
    }
    // Without this count the mismatch check would also pass on a file that has no such padding.
    EXPECT_EQ(padded, c.padded);
    EXPECT_EQ(mismatched, 0);
  }
}

struct Reject {
  const char *name;
  // Edits a copy of the good datagram in place.
  std::function<void(Bytes &)> damage;
};

TEST(KmallMrzLimits, OutOfBoundsDatagramsAreRejectedAndNotStored) {
  kmalltest::MrzSpec base;
  base.numTxSectors = 2;
  base.soundings = {{0, 1.0f, 4}, {0, 1.0f, 4}};
  const Bytes good = kmalltest::make_mrz(base);
  const auto o = kmalltest::mrz_offsets(good);
  // Rewrites both lengths to fit the new size, so that a case fails for the limit it names and not
  // for a length that disagrees with the bytes. Growth is filled with zeros.
  auto set_length = [](Bytes &b, std::size_t n) {
    b.resize(n);
    qz::put_le<uint32_t>(b.data(), static_cast<uint32_t>(n));
    qz::put_le<uint32_t>(b.data() + n - 4, static_cast<uint32_t>(n));
  };
  // Counts over a limit come with enough bytes to hold them where space would matter. The cases
  // past the end do the opposite: one keeps 14 of 16 sample bytes, another has room for one of two
  // 120-byte soundings.
  const std::vector<Reject> cases = {
      {"fan index 32", [](Bytes &b) { b[29] = 32; }},
      {"33 fans per ping", [](Bytes &b) { b[28] = 33; }},
      {"10 sectors", [&](Bytes &b) { qz::put_le<uint16_t>(b.data() + o.info + 92, 10); }},
      {"12 classes", [&](Bytes &b) { qz::put_le<uint16_t>(b.data() + o.rx + 28, 12); }},
      {"2049 soundings",
       [&](Bytes &b) {
         qz::put_le<uint16_t>(b.data() + o.rx + 2, 2049);
         set_length(b, o.soundings + 2049 * 120 + 4);
       }},
      {"60001 samples",
       [&](Bytes &b) {
         // The two counts are each well below 60001, so only a limit on their sum, 30001 + 30000,
         // can reject this datagram.
         qz::put_le<uint16_t>(b.data() + o.soundings + 118, 30001);
         qz::put_le<uint16_t>(b.data() + o.soundings + 120 + 118, 30000);
         set_length(b, o.samples + 2 * 60001 + 4);
       }},
      {"samples past the end", [&](Bytes &b) { set_length(b, o.samples + 2 * 8 - 2 + 4); }},
      {"soundings past the end", [&](Bytes &b) { set_length(b, o.soundings + 120 + 4); }},
      {"sector entries shorter than their fields", [&](Bytes &b) { qz::put_le<uint16_t>(b.data() + o.info + 94, 20); }},
      {"ping information past the end", [&](Bytes &b) { qz::put_le<uint16_t>(b.data() + 24, 60000); }},
      {"length below the common part", [&](Bytes &b) { set_length(b, 30); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good;
    c.damage(b);
    Store st;
    // A successful read sets QZ_DATA_DATA, so a different kind beforehand shows whether a failed
    // read touched it.
    st.s->kind = QZ_DATA_NAV;
    std::vector<unsigned char> before(sizeof(qzsys_kmbes_mrz));
    // A copy of the whole record is kept, because a reader that stored fields before finding the
    // fault would leave a half-filled ping behind.
    std::memcpy(before.data(), &st.s->mrz[0], before.size());
    qzsys_kmbes_header h{};
    int type = 0, fan = -1, error = 0;
    qzr_kemkmall_rd_hdr(0, reinterpret_cast<const char *>(b.data()), &h, &type, &error);
    EXPECT_EQ(qzr_kemkmall_rd_mrz(0, reinterpret_cast<const char *>(b.data()), st.s, &h, &fan, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    EXPECT_EQ(st.s->kind, QZ_DATA_NAV);
    EXPECT_EQ(std::memcmp(before.data(), &st.s->mrz[0], before.size()), 0);
  }
  // The undamaged datagram reads.
  Store st;
  int fan = -1, error = 0;
  EXPECT_EQ(read_mrz(st.s, good, &fan, &error), QZ_SUCCESS);
}

TEST(KmallStore, SlotsAndRelease) {
  const int before = kmalltest::tracked_blocks();
  {
    Store st;
    int kind = -1, nbath = -1, namp = -1, nss = -1, error = 0;
    st.s->kind = QZ_DATA_COMMENT;
    st.s->num_soundings = 400;
    qzsys_kmbes_dimensions(0, nullptr, st.s, &kind, &nbath, &namp, &nss, &error);
    EXPECT_EQ(kind, QZ_DATA_COMMENT);
    // A comment record has no beams or pixels, even though the store still holds 400 soundings.
    EXPECT_EQ(nbath + namp + nss, 0);
    st.s->kind = QZ_DATA_DATA;
    st.s->num_pixels = 2048;
    qzsys_kmbes_dimensions(0, nullptr, st.s, &kind, &nbath, &namp, &nss, &error);
    // The single sounding count serves both bathymetry and amplitude, while the pixel count gives
    // the sidescan size.
    EXPECT_EQ(nbath, 400);
    EXPECT_EQ(namp, 400);
    EXPECT_EQ(nss, 2048);

    // The descriptor borrows the store held by st. It is declared later, so it goes first at the
    // end of the block.
    auto d = std::make_unique<qz_io_descriptor>();
    d->own_store = st.s;
    st.s->mrz[0].cmnPart.pingCnt = 64030;
    unsigned int ping = 0;
    qzsys_kmbes_pingnumber(0, d.get(), &ping, &error);
    EXPECT_EQ(ping, 64030u);
    st.s->kind = QZ_DATA_NAV;
    // The counter is changed along with the kind, so taking it from the store again would show as
    // 1.
    st.s->mrz[0].cmnPart.pingCnt = 1;
    qzsys_kmbes_pingnumber(0, d.get(), &ping, &error);
    EXPECT_EQ(ping, 64030u) << "a navigation record keeps the ping number";
    int type = 0;
    qzsys_kmbes_sonartype(0, d.get(), st.s, &type, &error);
    EXPECT_EQ(type, 1);
  }
  // Counted after the inner block has closed, since the store's own blocks would still be included
  // before that.
  EXPECT_EQ(kmalltest::tracked_blocks(), before);
}

}  // namespace

}  // namespace test_kmall_mrz
