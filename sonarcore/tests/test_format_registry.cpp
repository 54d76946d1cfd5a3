// Format registry and the attributes of every format.
// The expected table below is the format catalogue, written out independently.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace test_format_registry {

namespace {

// Compares the format registry with a hand-written table, one Expected row for each current format
// id. The tests look up every id in a range, read the attributes through qz_format_info and the
// smaller query functions, and register each format into a zeroed descriptor. Further tests cover
// renumbered ids, the two list pseudo-formats, unknown ids, trace output and the driver slots of
// format 58. A change to a format's attributes in the library needs the same change in its row
// here.
struct Expected {
  int id;
  const char *name;
  int system;
  // Kept beside the number because the number does not determine the name: formats 132 and 133
  // share system 30 under the names JSTAR and EDGJSTR2, and format 171 has system 22 as HS10 where
  // its neighbours are SINGLEBEAM.
  const char *system_name;
  int beams_bath_max, beams_amp_max, pixels_ss_max;
  // numfile is not a plain count, since some rows hold -2 or -3. That is why the tests preset it
  // to a value outside the table.
  int numfile, filetype;
  int variable_beams, traveltime, beam_flagging;
  int sources[6];  // platform, nav, sensordepth, heading, attitude, svp
  double beamwidth_xtrack, beamwidth_ltrack;
};

// Initialisers are positional, so the columns must follow the field order of Expected; swapping
// two int columns would still compile. Rows 75 and 76 share a system, but their beam limits
// differ: 0 and 0 against 256 and 256.
const Expected kExpected[] = {
    {11, "SBSIOMRG", 1, "SB", 19, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2.67, 2.67},
    {12, "SBSIOCEN", 1, "SB", 19, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2.67, 2.67},
    {13, "SBSIOLSI", 1, "SB", 19, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2.67, 2.67},
    {14, "SBURICEN", 1, "SB", 19, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2.67, 2.67},
    {15, "SBURIVAX", 1, "SB", 19, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2.67, 2.67},
    {16, "SBSIOSWB", 1, "SB", 19, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 6}, 2.67, 2.67},
    {17, "SBIFREMR", 1, "SB", 19, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2.67, 2.67},
    {21, "HSATLRAW", 2, "HSDS", 59, 59, 0, 1, 1, 0, 1, 0, {0, 1, 1, 1, 1, 6}, 2, 2},
    {22, "HSVREDMB", 2, "HSDS", 59, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2, 2},
    {23, "HSURICEN", 2, "HSDS", 59, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2, 2},
    {24, "HSVRTAIH", 2, "HSDS", 59, 59, 0, 1, 1, 0, 1, 1, {0, 1, 1, 1, 1, 6}, 2, 2},
    {25, "HSURIVAX", 2, "HSDS", 59, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2, 2},
    {26, "HSUNKNWN", 2, "HSDS", 59, 59, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2, 2},
    {32, "SB2000SB", 3, "SB2000", 121, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2, 2},
    {33, "SB2000SS", 3, "SB2000", 0, 0, 2000, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2, 2},
    {41, "SB2100RW", 4, "SB2100", 151, 151, 2000, 1, 1, 1, 1, 1, {0, 1, 1, 1, 1, 6}, 2, 2},
    {42, "SB2100B1", 4, "SB2100", 151, 151, 2000, 1, 1, 1, 1, 1, {0, 1, 1, 1, 1, 6}, 2, 2},
    {43, "SB2100B2", 4, "SB2100", 151, 151, 0, 1, 1, 1, 1, 1, {0, 1, 1, 1, 1, 6}, 2, 2},
    {51, "EMOLDRAW", 5, "SIMRAD", 121, 121, 1024, 1, 1, 0, 1, 0, {0, 12, 1, 1, 1, 6}, 2, 2},
    {53, "EM12IFRM", 5, "SIMRAD", 81, 81, 1024, -3, 1, 0, 1, 1, {0, 12, 1, 1, 1, 0}, 2, 2},
    {54, "EM12DARW", 5, "SIMRAD", 81, 81, 1024, 1, 1, 0, 1, 1, {0, 1, 1, 1, 1, 0}, 2, 2},
    {56, "EM300RAW", 6, "SIMRAD2", 508, 508, 2048, 1, 1, 1, 1, 0, {10, 12, 1, 1, 18, 6}, 2, 2},
    {57, "EM300TVX", 6, "SIMRAD2", 508, 508, 2048, 1, 1, 1, 1, 1, {10, 1, 1, 1, 18, 6}, 2, 2},
    {58, "EM710RAW", 7, "SIMRAD3", 1024, 1024, 2048, 1, 2, 1, 1, 0, {10, 12, 16, 12, 18, 6}, 2, 2},
    {59, "EM710TVX", 7, "SIMRAD3", 1024, 1024, 2048, 1, 2, 1, 1, 1, {10, 1, 1, 1, 1, 6}, 2, 2},
    {61, "MR1PRHIG", 8, "MR1", 3003, 0, 7003, 1, 3, 1, 1, 1, {0, 1, 1, 1, 1, 1}, 0, 2},
    {62, "MR1AVRTA", 8, "MR1", 3003, 0, 7003, 1, 3, 0, 1, 1, {0, 1, 1, 1, 1, 0}, 0, 2},
    {63, "MR1BVRTA", 9, "MR1B", 153, 0, 4003, 1, 3, 0, 1, 1, {0, 1, 1, 1, 1, 0}, 0, 2},
    {64, "MR1PRVR2", 8, "MR1", 3003, 0, 7003, 1, 3, 1, 1, 1, {0, 1, 1, 1, 1, 0}, 0, 2},
    {71, "QZVRTAIH", 11, "VRTAIH", 0, 0, 0, 1, 1, 1, 0, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {72, "TOVEXQZ1", 11, "VRTAIH", 0, 0, 0, 1, 1, 1, 0, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {75, "QZNETCDF", 25, "NETCDF", 0, 0, 0, 1, 5, 1, 0, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {76, "QZNCDFXT", 25, "NETCDF", 256, 256, 0, 1, 5, 1, 0, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {81, "CBAT9001", 12, "RESON", 60, 60, 0, 1, 1, 0, 1, 1, {0, 12, 1, 1, 1, 6}, 2, 2},
    {82, "CBAT8101", 12, "RESON", 101, 101, 0, 1, 1, 0, 1, 1, {0, 12, 1, 1, 1, 6}, 2, 2},
    {83, "HYPC8101", 12, "RESON", 101, 101, 0, 1, 1, 0, 1, 1, {0, 12, 1, 1, 1, 6}, 2, 2},
    {84, "XTFR8101", 13, "RESON8K", 240, 240, 1024, 1, 1, 0, 1, 1, {0, 1, 1, 1, 1, 6}, 1.5, 1.5},
    {88, "RESON7KR", 29, "RESON7K", 1024, 1024, 4096, 1, 2, 1, 1, 1, {45, 1, 1, 1, 1, 6}, 1, 1},
    {89, "RESON7K3", 29, "RESON7K", 512, 512, 2048, 1, 2, 1, 1, 1, {45, 1, 1, 1, 1, 6}, 1, 1},
    {91, "BCHRTUNB", 14, "ELAC", 56, 56, 0, 1, 1, 1, 1, 1, {0, 12, 1, 1, 1, 6}, 3, 6},
    {92, "ELMK2UNB", 15, "ELACMK2", 126, 126, 0, 1, 1, 1, 1, 1, {0, 12, 1, 1, 1, 6}, 3, 3},
    {93, "BCHRXUNB", 14, "ELAC", 56, 56, 0, 1, 1, 1, 1, 1, {0, 12, 1, 1, 1, 6}, 3, 6},
    {94, "L3XSERAW", 23, "XSE", 630, 630, 32768, 1, 1, 1, 1, 1, {0, 1, 1, 1, 1, 6}, 2, 2},
    {101, "HSMDARAW", 16, "HSMD", 79, 0, 319, 1, 3, 0, 1, 1, {0, 12, 1, 1, 1, 0}, 1.7, 1.7},
    {102, "HSMDVRIH", 16, "HSMD", 79, 0, 319, 1, 3, 0, 1, 1, {0, 12, 1, 1, 1, 0}, 1.7, 1.7},
    {111, "DSL120PF", 17, "DSL", 2048, 0, 8192, -2, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {112, "DSL120SF", 17, "DSL", 2048, 0, 8192, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {121, "GSFGENMB", 18, "GSF", 65535, 65535, 8192, 1, 4, 1, 1, 1, {0, 1, 1, 1, 1, 6}, 0, 0},
    {131, "MSTIFFSS", 19, "MSTIFF", 0, 0, 1024, 1, 1, 0, 0, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {132, "EDGJSTAR", 30, "JSTAR", 1, 0, 2000, 1, 1, 0, 0, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {133, "EDGJSTR2", 30, "EDGJSTR2", 1, 0, 2000, 1, 1, 0, 0, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {141, "OICGEODA", 20, "OIC", 1024, 256, 2048, 1, 1, 1, 1, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {142, "OICTOVEX", 20, "OIC", 1024, 256, 2048, 1, 1, 1, 1, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {151, "OMGHDCSJ", 21, "HDCS", 1440, 1440, 1024, -2, 1, 1, 1, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {160, "SEGYSEGY", 22, "SINGLEBEAM", 1, 0, 0, 1, 7, 0, 1, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {161, "MGD77DAT", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 1, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {162, "ASCIIXYZ", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 4, 4},
    {163, "ASCIIYXZ", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 4, 4},
    {164, "HYDROB93", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 5, 5},
    {165, "TOVEXROV", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 1, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {166, "QZPRONAV", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 1, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {167, "NVNETCDF", 27, "NAVNETCDF", 0, 0, 0, 1, 5, 0, 0, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {168, "ASCIIXYT", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 4, 4},
    {169, "ASCIIYXT", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 4, 4},
    {170, "TOVEROV2", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 1, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {171, "HS10JAMS", 22, "HS10", 45, 45, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 1, 0}, 2, 2},
    {172, "HIR2RNAV", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 0, 0, {0, 1, 1, 0, 0, 0}, 0, 0},
    {173, "MGD77TXT", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 1, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {174, "MGD77TAB", 22, "SINGLEBEAM", 1, 0, 0, 1, 1, 0, 1, 0, {0, 1, 1, 1, 1, 0}, 0, 0},
    {181, "SAMESURF", 28, "SURF", 1440, 1440, 4096, 1, 6, 1, 1, 1, {0, 1, 1, 1, 1, 1}, 0, 0},
    {182, "HSDS2RAW", 26, "ATLAS", 1440, 1440, 4096, -3, 3, 1, 1, 1, {0, 1, 1, 1, 1, 6}, 2.67, 2.67},
    {183, "HSDS2VTL", 26, "ATLAS", 1440, 1440, 4096, 1, 3, 1, 1, 1, {0, 1, 1, 1, 1, 0}, 2.67, 2.67},
    {191, "IMAGE83P", 31, "IMAGE83P", 480, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 0, 0}, 0.75, 0.75},
    {192, "IMAGETVX", 31, "IMAGETVX", 480, 0, 0, 1, 1, 0, 0, 1, {0, 1, 1, 1, 0, 0}, 0.75, 0.75},
    {201, "HYSWEEP1", 32, "HYSWEEP", 512, 512, 1024, 1, 1, 1, 1, 1, {3, 1, 1, 1, 1, 6}, 1, 1},
    {211, "XTFB1624", 33, "BENTHOS", 1, 1, 30720, 1, 1, 0, 0, 0, {0, 1, 1, 1, 1, 6}, 2, 2},
    {221, "SWPLSSXI", 34, "SWATHPLUS", 2048, 2048, 2048, 1, 2, 1, 1, 1, {0, 12, 1, 18, 18, 0}, 0.55, 0.55},
    {222, "SWPLSSXP", 34, "SWATHPLUS", 2048, 2048, 2048, 1, 2, 1, 1, 1, {0, 1, 1, 1, 1, 0}, 0.55, 0.55},
    {231, "3DDEPTHP", 35, "3DATDEPTHLIDAR", 0, 0, 0, 1, 1, 1, 0, 1, {0, 1, 1, 1, 1, 0}, 0.02, 0.02},
    {232, "3DWISSLR", 36, "3DWISSLR", 0, 0, 0, 1, 1, 1, 0, 1, {0, 1, 1, 1, 1, 0}, 0.02, 0.02},
    {233, "3DWISSLP", 36, "3DWISSLP", 0, 0, 0, 1, 1, 1, 0, 1, {0, 1, 1, 1, 1, 0}, 0.02, 0.02},
    {241, "WASSPENL", 37, "WASSP", 512, 512, 0, 1, 2, 1, 1, 1, {0, 1, 1, 1, 1, 0}, 4, 4},
    {251, "PHOTGRAM", 38, "STEREOPAIR", 0, 0, 0, 1, 2, 1, 1, 1, {0, 1, 1, 1, 1, 0}, 0, 0},
    {261, "KEMKMALL", 39, "KMBES", 1024, 1024, 2048, 1, 2, 1, 1, 1, {0, 1, 1, 1, 1, 6}, 1, 1},
};

// Twelve ids that are still accepted but renumbered. None of them occurs in the table, so accepted
// ids can be counted as the sum of both sets.
const std::set<int> kOldIds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 44, 52, 55};

// The expected renumbering, written out apart from the library so that the two can disagree. Two
// old ids may lead to one format, as 52 and 55 both give 51. An id without an entry comes back
// unchanged, even an unknown one, so the caller has to know first that it is valid.
int current_of(int old_id) {
  switch (old_id) {
    case 1:
      return 11;
    case 2:
      return 12;
    case 3:
      return 13;
    case 4:
      return 14;
    case 5:
      return 21;
    case 6:
      return 22;
    case 7:
      return 23;
    case 8:
      return 24;
    case 9:
      return 71;
    case 44:
      return 94;
    case 52:
      return 51;
    case 55:
      return 51;
    default:
      return old_id;
  }
}

// A zeroed descriptor, as qz_read_init makes it (heap: it is large).
struct Descriptor {
  // calloc makes every field zero, so a slot that registration does not fill reads as a null
  // pointer. The memory must be released with free and not with delete.
  qz_io_descriptor *d = static_cast<qz_io_descriptor *>(std::calloc(1, sizeof(qz_io_descriptor)));
  // Runs also when a failed ASSERT leaves the test early. A copy of this struct would free the
  // same memory twice, so tests pass the pointer d and not the struct.
  ~Descriptor() { std::free(d); }
};

TEST(FormatRegistry, ExactlyTheCurrentAndOldIdsAreAccepted) {
  ASSERT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), 84u);
  std::set<int> current;
  // The set would be smaller than the table if an id appeared twice, so the second size check
  // finds duplicate rows that the first cannot.
  for (const Expected &e : kExpected) current.insert(e.id);
  ASSERT_EQ(current.size(), 84u);
  int accepted = 0;
  // The range starts below both pseudo-formats and ends above the highest id, 261, so the gaps
  // between ids and both ends are tried too.
  for (int id = -5; id <= 300; id++) {
    int format = id;
    // -99 is no expected result, which shows that the call writes the error code on success as
    // well as on failure.
    int error = -99;
    const int status = qz_format(0, &format, &error);
    const bool expect = current.count(id) > 0 || kOldIds.count(id) > 0;
    EXPECT_EQ(status, expect ? 1 : 0) << "id " << id;
    if (expect) {
      accepted++;
      EXPECT_EQ(error, QZ_ERROR_NONE) << "id " << id;
      EXPECT_EQ(format, current_of(id)) << "id " << id;
    } else {
      EXPECT_EQ(error, QZ_ERROR_BAD_FORMAT) << "id " << id;
      // A rejected id is normally rewritten to 0. The two list ids are rejected too but keep their
      // value, so a caller can still tell a list from an unknown format.
      if (id == QZF_DATALIST || id == QZF_IMAGELIST)
        EXPECT_EQ(format, id);
      else
        EXPECT_EQ(format, 0) << "id " << id;
    }
  }
  // A second check on the loop: 84 current and 12 old ids make 96. It would fail if an expected id
  // lay outside the range tried.
  EXPECT_EQ(accepted, 84 + 12);
}

TEST(FormatRegistry, OldIdsAreRewritten) {
  // These pairs are written out again and do not use current_of, so a mistake in that function
  // cannot hide a wrong mapping.
  for (auto [old_id, now] : {std::pair{9, 71}, {44, 94}, {52, 51}, {55, 51}, {1, 11}, {8, 24}}) {
    int format = old_id, error = 0;
    EXPECT_EQ(qz_format(0, &format, &error), 1);
    EXPECT_EQ(format, now);
  }
}

TEST(FormatRegistry, UnknownIdFails) {
  // 10 lies in the gap between old id 9 and format 11, 0 is the value given to rejected ids, and
  // 300 is past the last format.
  for (int id : {10, 0, 300}) {
    int format = id, error = 0;
    EXPECT_EQ(qz_format(0, &format, &error), 0);
    EXPECT_EQ(error, QZ_ERROR_BAD_FORMAT);
    EXPECT_EQ(format, 0);
  }
  // The sizes start at 7 to show that a failed lookup sets them to zero. A caller that ignores the
  // status then gets zero sizes and not leftovers.
  int format = 10, b = 7, a = 7, p = 7, error = 0;
  EXPECT_EQ(qz_format_dimensions(0, &format, &b, &a, &p, &error), 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(p, 0);
}

TEST(FormatRegistry, EveryFormatMatchesItsPart) {
  for (const Expected &e : kExpected) {
    SCOPED_TRACE(e.name);
    // Each output starts at a value its column does not contain, so one that the call leaves unset
    // is noticed. numfile starts at -9 because -2 and -3 are real values there.
    int format = e.id, system = -1, bb = -1, ba = -1, ps = -1, numfile = -9, filetype = -1, vb = -1, tt = -1, bf = -1,
        src[6] = {-1, -1, -1, -1, -1, -1}, error = -99;
    char name[QZ_NAME_LENGTH], sysname[QZ_NAME_LENGTH], description[QZ_DESCRIPTION_LENGTH];
    double bwx = -1, bwl = -1;
    // ASSERT and not EXPECT: the text buffers are uninitialised, and after a failed call the
    // string checks below might read them.
    ASSERT_EQ(qz_format_info(0, &format, &system, &bb, &ba, &ps, name, sysname, description, &numfile, &filetype, &vb,
                             &tt, &bf, &src[0], &src[1], &src[2], &src[3], &src[4], &src[5], &bwx, &bwl, &error),
              1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(format, e.id);
    EXPECT_STREQ(name, e.name);
    EXPECT_EQ(system, e.system);
    EXPECT_STREQ(sysname, e.system_name);
    EXPECT_EQ(bb, e.beams_bath_max);
    EXPECT_EQ(ba, e.beams_amp_max);
    EXPECT_EQ(ps, e.pixels_ss_max);
    EXPECT_EQ(numfile, e.numfile);
    EXPECT_EQ(filetype, e.filetype);
    EXPECT_EQ(vb, e.variable_beams);
    EXPECT_EQ(tt, e.traveltime);
    EXPECT_EQ(bf, e.beam_flagging);
    for (int i = 0; i < 6; i++) EXPECT_EQ(src[i], e.sources[i]) << "source " << i;
    EXPECT_DOUBLE_EQ(bwx, e.beamwidth_xtrack);
    EXPECT_DOUBLE_EQ(bwl, e.beamwidth_ltrack);
    const std::string head = std::string("Format name:");
    // rfind from position 0 asks whether the description begins with this label. The full text is
    // compared for one format in DescriptionTexts.
    EXPECT_EQ(std::string(description).rfind(head, 0), 0u) << description;
    // The description carries the name with its QZF_ prefix, while the name returned on its own
    // has no prefix for the formats in the table.
    EXPECT_NE(std::string(description).find(std::string("QZF_") + e.name), std::string::npos);

    // The query functions agree with qz_format_info.
    int f = e.id, s = 0;
    EXPECT_EQ(qz_format_system(0, &f, &s, &error), 1);
    EXPECT_EQ(s, e.system);
    int b1, b2, b3;
    EXPECT_EQ(qz_format_dimensions(0, &f, &b1, &b2, &b3, &error), 1);
    EXPECT_EQ(b1, e.beams_bath_max);
    EXPECT_EQ(b2, e.beams_amp_max);
    EXPECT_EQ(b3, e.pixels_ss_max);
    int v1, v2, v3;
    EXPECT_EQ(qz_format_flags(0, &f, &v1, &v2, &v3, &error), 1);
    EXPECT_EQ(v1, e.variable_beams);
    EXPECT_EQ(v2, e.traveltime);
    EXPECT_EQ(v3, e.beam_flagging);
    int s1, s2, s3, s4, s5, s6;
    // All six sources are fetched, but only the navigation and sound velocity ones are compared,
    // at index 1 and 5 of the row. That is enough to notice swapped arguments between these two.
    EXPECT_EQ(qz_format_source(0, &f, &s1, &s2, &s3, &s4, &s5, &s6, &error), 1);
    EXPECT_EQ(s6, e.sources[5]);
    EXPECT_EQ(s2, e.sources[1]);
    double w1, w2;
    EXPECT_EQ(qz_format_beamwidth(0, &f, &w1, &w2, &error), 1);
    EXPECT_DOUBLE_EQ(w1, e.beamwidth_xtrack);
    char d2[QZ_DESCRIPTION_LENGTH];
    EXPECT_EQ(qz_format_description(0, &f, d2, &error), 1);
    // Compared with the text from qz_format_info and not with a literal, so both ways of asking
    // must give the same description.
    EXPECT_STREQ(d2, description);
  }
}

TEST(FormatRegistry, DescriptionTexts) {
  char description[QZ_DESCRIPTION_LENGTH];
  int format = QZF_HSVREDMB, error = 0;
  ASSERT_EQ(qz_format_description(0, &format, description, &error), 1);
  // Each label is padded to 22 characters so that the values line up. The spaces and the final
  // line break are part of the expected text.
  EXPECT_STREQ(description,
               "Format name:          QZF_HSVREDMB\nInformal Description: EDMB Hydrosweep\n"
               "Attributes:           Hydrosweep DS, bathymetry, 59 beams, binary, NRL.\n");
  format = QZF_GSFGENMB;
  ASSERT_EQ(qz_format_description(0, &format, description, &error), 1);
  // Only the library version inside the description is checked here, so the wording around it can
  // change without failing the test.
  EXPECT_NE(std::string(description).find("GSF-v03.09"), std::string::npos);
}

// The lookup must report the 256 beams of format 76 itself. Registering the same id gives 0, which
// EveryCurrentIdRegisters checks, so the beam limits of format 76 depend on which call was used.
TEST(FormatRegistry, Format76Dimensions) {
  int format = 76, b = -1, a = -1, p = -1, error = -1;
  ASSERT_EQ(qz_format_dimensions(0, &format, &b, &a, &p, &error), 1);
  EXPECT_EQ(b, 256);
  EXPECT_EQ(a, 256);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(error, 0);
}

TEST(FormatRegistry, PseudoFormats) {
  int system = -1, bb = -1, ba = -1, ps = -1, numfile = -1, filetype = -1, vb = -1, tt = -1, bf = -1,
      src[6] = {-1, -1, -1, -1, -1, -1}, error = 0;
  char name[QZ_NAME_LENGTH], sysname[QZ_NAME_LENGTH], description[QZ_DESCRIPTION_LENGTH];
  double bwx = -1, bwl = -1;
  // -1 is the datalist id. The call fails with the bad-format error, yet it still fills in the
  // names and the description, so callers can print them for a list.
  int format = -1;
  EXPECT_EQ(qz_format_info(0, &format, &system, &bb, &ba, &ps, name, sysname, description, &numfile, &filetype, &vb,
                           &tt, &bf, &src[0], &src[1], &src[2], &src[3], &src[4], &src[5], &bwx, &bwl, &error),
            0);
  EXPECT_EQ(error, QZ_ERROR_BAD_FORMAT);
  EXPECT_EQ(format, -1);
  // Here the name does include the QZF_ prefix, and the system name includes QZ_SYS_, unlike the
  // short names of real formats.
  EXPECT_STREQ(name, "QZF_DATALIST");
  EXPECT_STREQ(sysname, "QZ_SYS_DATALIST");
  EXPECT_STREQ(description,
               "Format name:          QZF_DATALIST\nInformal Description: Datalist\nAttributes:           List of "
               "swath data files, each filename \n\tfollowed by QZ-Suite format id.\n");
  // These started at -1, so 0 shows that the numeric attributes were set and not skipped, although
  // the call failed.
  EXPECT_EQ(system, 0);
  EXPECT_EQ(numfile, 0);
  EXPECT_EQ(src[1], 0);
  // The same variables are used again without a reset. The names expected next differ from those
  // of the datalist, so old contents cannot pass.
  format = -2;
  EXPECT_EQ(qz_format_info(0, &format, &system, &bb, &ba, &ps, name, sysname, description, &numfile, &filetype, &vb,
                           &tt, &bf, &src[0], &src[1], &src[2], &src[3], &src[4], &src[5], &bwx, &bwl, &error),
            0);
  EXPECT_EQ(format, -2);
  EXPECT_STREQ(name, "QZF_IMAGELIST");
  EXPECT_STREQ(sysname, "QZ_SYS_IMAGELIST");
  // The buffers still hold the image list's texts at this point. The empty strings expected below
  // therefore show that an unknown id clears them.
  format = 300;
  EXPECT_EQ(qz_format_info(0, &format, &system, &bb, &ba, &ps, name, sysname, description, &numfile, &filetype, &vb,
                           &tt, &bf, &src[0], &src[1], &src[2], &src[3], &src[4], &src[5], &bwx, &bwl, &error),
            0);
  EXPECT_EQ(format, 0);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(description, "");
}

TEST(FormatRegistry, EveryCurrentIdRegisters) {
  for (const Expected &e : kExpected) {
    SCOPED_TRACE(e.name);
    // A new descriptor for each row, so that a value or slot left by the previous format cannot
    // make the next one pass.
    Descriptor desc;
    int format = e.id, error = -99;
    ASSERT_EQ(qz_format_register(0, &format, desc.d, &error), 1);
    EXPECT_EQ(error, 0);
    // Holds for format 76 too: the descriptor records the id that was asked for, even though its
    // name and sizes come from format 75.
    EXPECT_EQ(desc.d->format, e.id);
    if (e.id == 76) {
      // Registered by format 75's register function: format 75's attributes.
      EXPECT_STREQ(desc.d->format_name, "QZNETCDF");
      EXPECT_EQ(desc.d->beams_bath_max, 0);
      EXPECT_EQ(desc.d->beams_amp_max, 0);
    } else {
      EXPECT_STREQ(desc.d->format_name, e.name);
      EXPECT_EQ(desc.d->beams_bath_max, e.beams_bath_max);
      EXPECT_EQ(desc.d->pixels_ss_max, e.pixels_ss_max);
    }
    // These comparisons need no exception for format 76, because its row agrees with that of
    // format 75 in all of them: system 25, one file, file type 5, no sound velocity source and
    // zero beam width.
    EXPECT_EQ(desc.d->system, e.system);
    EXPECT_EQ(desc.d->numfile, e.numfile);
    EXPECT_EQ(desc.d->filetype, e.filetype);
    EXPECT_EQ(desc.d->svp_source, e.sources[5]);
    EXPECT_DOUBLE_EQ(desc.d->beamwidth_ltrack, e.beamwidth_ltrack);
    EXPECT_EQ(std::string(desc.d->format_description).rfind("Format name:", 0), 0u);
  }
}

TEST(FormatRegistry, RegisterRewritesOldIdAndRejectsUnknown) {
  Descriptor desc;
  int format = 9, error = 0;
  ASSERT_EQ(qz_format_register(0, &format, desc.d, &error), 1);
  // The renumbering reaches both places: the caller's variable and the descriptor hold 71 after
  // asking for 9.
  EXPECT_EQ(format, 71);
  EXPECT_EQ(desc.d->format, 71);
  // One descriptor serves all the rejected ids, since none of them is expected to install anything
  // in it.
  Descriptor bad;
  for (int id : {0, -1, -2, 10}) {
    format = id;
    EXPECT_EQ(qz_format_register(0, &format, bad.d, &error), 0);
    EXPECT_EQ(error, QZ_ERROR_BAD_FORMAT);
    // A rejected id still ends up in the descriptor as it was given: 10 stays 10 there, where
    // qz_format would turn it into 0. Whether registration worked must be judged by the status or
    // by the slots, not by this field.
    EXPECT_EQ(bad.d->format, id);
    // The descriptor began zeroed, so a null slot means that no driver was installed. Calling
    // through it would crash, and callers need to check the status first.
    EXPECT_EQ(bad.d->read_ping, nullptr);
  }
}

TEST(FormatRegistry, VerboseTraceDoesNotChangeResults) {
  int format = 58, b = 0, a = 0, p = 0, error = 0;
  testing::internal::CaptureStderr();
  // The first argument is the trace level, and 2 turns on the function trace. The call is
  // otherwise an ordinary lookup.
  EXPECT_EQ(qz_format_dimensions(2, &format, &b, &a, &p, &error), 1);
  const std::string out = testing::internal::GetCapturedStderr();
  // The two messages show the path of the call: qz_format_dimensions asks qz_format_info, which in
  // turn runs the info function of the format itself.
  EXPECT_NE(out.find("dbg2  SONARCORE function <qz_format_info> called"), std::string::npos);
  EXPECT_NE(out.find("dbg2  SONARCORE function <qzr_info_em710raw> completed"), std::string::npos);
  EXPECT_EQ(b, 1024);
}

TEST(FormatRegistry, DriverSlotsAreInstalledAndListedAtVerbose2) {
  // Format 58's table: the slots its register function installs.
  const std::set<std::string> installed = {
      "format_alloc", "format_free", "store_alloc", "store_free",   "read_ping",  "write_ping",
      "dimensions",   "pingnumber",  "sonartype",   "sidescantype", "preprocess", "extract_platform",
      "extract",      "insert",      "extract_nav", "extract_nnav", "insert_nav", "extract_altitude",
      "extract_svp",  "insert_svp",  "ttimes",      "detects",      "pulses",     "gains",
      "makess",       "copyrecord"};
  Descriptor desc;
  int error = -99;
  testing::internal::CaptureStderr();
  // Calls the register function directly at trace level 2, without going through
  // qz_format_register, so the trace holds this one format's listing.
  ASSERT_EQ(qzr_register_em710raw(2, desc.d, &error), 1);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, 0);
  EXPECT_NE(out.find("dbg2  SONARCORE function <qzr_register_em710raw> called"), std::string::npos);
  const size_t done = out.find("dbg2  SONARCORE function <qzr_register_em710raw> completed");
  ASSERT_NE(done, std::string::npos);
  // The slot listing comes after the completed message. Cutting there keeps the text printed on
  // entry out of the searches below.
  const std::string listing = out.substr(done);
  EXPECT_NE(listing.find("dbg2       beams_bath_max:     1024\n"), std::string::npos);
  EXPECT_NE(listing.find("dbg2       status:  1\n"), std::string::npos);
  // The macro expands to one designated initialiser for each slot, copying the descriptor's
  // pointer of the same name. C++ wants designators in declaration order, so the list and the
  // members of DriverSlots must keep the same order.
  const qz::DriverSlots got{
#define QZ_TEST_SLOT(name) .name = desc.d->name,
      QZ_DRIVER_SLOT_LIST(QZ_TEST_SLOT)
#undef QZ_TEST_SLOT
  };
  // Counts the slots that are set. The final comparison catches a name in installed that the slot
  // list does not contain, because the macro would not visit it and the count would fall short of
  // 26.
  int count = 0;
// Checks each slot in both directions: it is set exactly when installed names it, and listed in
// the trace exactly when it is set. The colon after the name matters, since "extract" without it
// would also match "extract_nav". The leading spaces keep a match from starting in the middle of a
// longer name.
#define QZ_TEST_CHECK(name)                                                     \
  {                                                                             \
    SCOPED_TRACE(#name);                                                        \
    const bool set = got.name != nullptr;                                       \
    EXPECT_EQ(set, installed.count(#name) == 1);                                \
    EXPECT_EQ(listing.find("dbg2       " #name ":") != std::string::npos, set); \
    count += set;                                                               \
  }
  QZ_DRIVER_SLOT_LIST(QZ_TEST_CHECK)
#undef QZ_TEST_CHECK
  EXPECT_EQ(count, static_cast<int>(installed.size()));
}

TEST(FormatRegistry, ReadOnlyWriteSlotFailsWithError5) {
  Descriptor desc;
  int error = 0;
  // Called directly with a null third argument: the stub for formats that cannot be written must
  // fail without needing any data. The error code tells the caller that writing failed, not that
  // the format is unknown.
  EXPECT_EQ(qz::write_ping_read_only(0, desc.d, nullptr, &error), 0);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
}

}  // namespace

}  // namespace test_format_registry
