// Record layouts of the HDCS format (151): the tool-type table that fixes
// the record sizes of versions 1 to 3, the field tables of every record
// version, and the codec that walks them.
#ifndef SONARCORE_FORMATS_GENERIC_HDCS_LAYOUT_HPP
#define SONARCORE_FORMATS_GENERIC_HDCS_LAYOUT_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "sonarcore/qzsys_hdcs.h"

namespace qz::hdcs {

constexpr int kSummarySize = 96;
constexpr int kSummaryV4Size = 264;
constexpr int kSummaryExtensionSize = kSummaryV4Size - kSummarySize;
constexpr int kCommentSize = 256;
constexpr int kIdSize = 4;
constexpr int kToolTypeCount = 55;
constexpr int kFlaggedStatus = 22;
// Largest beam exponent whose int16 values still fit 32 bits.
constexpr int kMaxScalePower = 16;

struct RecordSizes {
  int profile;
  int beams;
  int beam;
};

struct ToolType {
  const char *name;
  int sonartype;
  double beamwidth_xtrack;  // 0: the descriptor's widths stay
  double beamwidth_ltrack;
  std::array<RecordSizes, 3> versions;  // versions 1, 2, 3
  bool sidescan_file;
};

// clang-format off
inline constexpr ToolType kToolTypes[kToolTypeCount] = {
    {"Single Beam Echo-Sounder", 1, 4.0, 4.0, {{{44, 1, 8}, {32, 1, 20}, {32, 1, 20}}}, false},  // 0
    {"HoneyWell Elac BottomChart Mk I", 2, 3.0, 6.0, {{{64, 56, 44}, {32, 56, 12}, {32, 56, 12}}}, false},  // 1
    {"Simrad EM-12 (dual system)", 2, 3.5, 1.7, {{{64, 162, 64}, {32, 162, 0}, {32, 162, 0}}}, true},  // 2
    {"Simrad EM-100 (depths only)", 2, 3.3, 3.3, {{{44, 32, 36}, {32, 32, 0}, {32, 32, 0}}}, false},  // 3
    {"Krupp-Atlas FanSweep 10", 4, 2.0, 2.0, {{{44, 52, 36}, {32, 52, 0}, {32, 52, 0}}}, false},  // 4
    {"General Instruments SeaBeam (Classic)", 2, 2.67, 2.67, {{{24, 19, 24}, {32, 19, 10}, {32, 19, 10}}}, false},  // 5
    {"Simrad - EM3000S", 2, 1.5, 1.5, {{{64, 128, 64}, {32, 128, 20}, {32, 128, 28}}}, true},  // 6
    {"ROSS Sweep - MV Profiler DPW", 1, 4.0, 4.0, {{{44, 16, 12}, {32, 16, 10}, {32, 16, 10}}}, false},  // 7
    {"Simrad EM-12 (single system)", 2, 3.5, 1.7, {{{64, 81, 64}, {32, 81, 20}, {32, 81, 28}}}, true},  // 8
    {"Simrad EM-100 (depths and amplitudes)", 2, 3.3, 3.3, {{{64, 32, 44}, {32, 32, 12}, {32, 32, 12}}}, false},  // 9
    {"Simrad EM-1000", 2, 3.3, 3.3, {{{64, 60, 64}, {32, 60, 20}, {56, 60, 28}}}, true},  // 10
    {"RAN -- LADS (secondary format) ", 1, 0.0, 0.0, {{{44, 24, 36}, {32, 24, 12}, {32, 24, 12}}}, false},  // 11
    {"Simrad - EM3000 dual head", 2, 1.5, 1.5, {{{64, 256, 64}, {32, 256, 20}, {32, 256, 28}}}, true},  // 12
    {"SeaBeam 2100 series", 2, 2.0, 2.0, {{{44, 151, 44}, {32, 151, 12}, {56, 151, 28}}}, false},  // 13
    {"ISIS Submetrix 100/ 2000", 4, 2.0, 2.0, {{{44, 128, 44}, {32, 128, 20}, {36, 128, 28}}}, false},  // 14
    {"EM1000 with reflectivities", 2, 3.3, 3.3, {{{44, 60, 44}, {32, 60, 0}, {32, 60, 0}}}, false},  // 15
    {"Seabeam 2000 ", 2, 2.0, 2.0, {{{64, 121, 64}, {32, 121, 0}, {32, 121, 0}}}, false},  // 16
    {"Reson Seabat 9001 ", 2, 1.5, 1.5, {{{44, 60, 44}, {32, 60, 12}, {32, 60, 20}}}, false},  // 17
    {"STN-Atlas FanSweep 10A", 4, 2.0, 2.0, {{{64, 52, 64}, {32, 52, 20}, {32, 52, 20}}}, false},  // 18
    {"STN-Atlas FanSweep 20", 4, 2.0, 2.0, {{{64, 600, 64}, {32, 600, 12}, {272, 600, 28}}}, false},  // 19
    {"ISIS Submetrix 100SWA", 4, 2.0, 2.0, {{{64, 1280, 64}, {32, 1280, 8}, {32, 1280, 8}}}, false},  // 20
    {"SeaBeam 1180 MkII", 2, 2.8, 1.5, {{{64, 42, 64}, {32, 42, 12}, {272, 42, 28}}}, false},  // 21
    {"Reson 8101", 2, 1.5, 1.5, {{{64, 101, 64}, {32, 101, 12}, {272, 101, 28}}}, false},  // 22
    {"Simrad EM300", 2, 2.0, 2.0, {{{88, 137, 76}, {32, 137, 20}, {56, 135, 28}}}, true},  // 23
    {"Simrad EM121A", 2, 1.0, 1.0, {{{64, 121, 64}, {32, 121, 20}, {32, 121, 28}}}, true},  // 24
    {"Simrad SM2000", 2, 2.0, 2.0, {{{64, 128, 64}, {32, 128, 20}, {56, 128, 28}}}, false},  // 25
    {"HydroSweep MD2", 2, 2.0, 2.0, {{{280, 320, 76}, {32, 320, 20}, {272, 320, 28}}}, false},  // 26
    {"Simrad EM1002", 2, 2.0, 2.0, {{{88, 111, 76}, {32, 111, 20}, {56, 111, 28}}}, true},  // 27
    {"Hummin'bird 3D", 3, 2.0, 2.0, {{{64, 6, 44}, {32, 6, 12}, {32, 6, 28}}}, false},  // 28
    {"Knudsen 320", 1, 2.0, 2.0, {{{88, 2, 76}, {32, 2, 20}, {36, 2, 28}}}, false},  // 29
    {"Kongsberg Simrad EM120", 2, 2.0, 2.0, {{{88, 191, 76}, {32, 191, 20}, {56, 191, 28}}}, true},  // 30
    {"Reson 8125", 2, 2.0, 2.0, {{{64, 240, 64}, {32, 240, 12}, {272, 240, 28}}}, true},  // 31
    {"Reson 8111", 2, 2.0, 2.0, {{{64, 101, 64}, {32, 101, 12}, {272, 101, 28}}}, true},  // 32
    {"Reson 8150", 2, 2.0, 2.0, {{{64, 234, 64}, {32, 234, 12}, {272, 234, 28}}}, true},  // 33
    {"Kongsberg - EM3002", 2, 2.0, 2.0, {{{64, 256, 64}, {32, 256, 20}, {32, 256, 28}}}, true},  // 34
    {"Optech - Laser", 1, 2.0, 2.0, {{{64, 100, 64}, {32, 100, 20}, {32, 100, 28}}}, false},  // 35
    {"Kongsberg - EM710", 2, 2.0, 2.0, {{{64, 400, 64}, {32, 400, 20}, {32, 400, 28}}}, true},  // 36
    {"Kongsberg - EM3002D", 2, 2.0, 2.0, {{{64, 512, 64}, {32, 512, 20}, {32, 512, 28}}}, true},  // 37
    {"Reson 8160", 2, 2.0, 2.0, {{{64, 126, 64}, {32, 126, 12}, {272, 126, 28}}}, true},  // 38
    {"SEA SwathPlus - Dual sided", 4, 2.0, 2.0, {{{64, 600, 64}, {32, 600, 12}, {32, 600, 28}}}, false},  // 39
    {"Kongsberg - EM122", 2, 0.0, 0.0, {{{64, 432, 64}, {32, 432, 20}, {32, 432, 28}}}, true},  // 40
    {"Kongsberg - EM302", 2, 0.0, 0.0, {{{64, 432, 64}, {32, 432, 20}, {32, 432, 28}}}, true},  // 41
    {"Reson 7125", 2, 0.0, 0.0, {{{64, 512, 64}, {64, 512, 64}, {272, 512, 28}}}, false},  // 42
    {"R2Sonic 2024", 2, 0.0, 0.0, {{{64, 256, 64}, {32, 256, 12}, {272, 256, 28}}}, false},  // 43
    {"Reson 7150", 2, 0.0, 0.0, {{{64, 880, 64}, {32, 880, 12}, {272, 880, 28}}}, false},  // 44
    {"OMG GLORIA", 3, 0.0, 0.0, {{{1, 1024, 1}, {1, 1024, 1}, {1, 1024, 1}}}, false},  // 45
    {"ODOM ES3", 0, 0.0, 0.0, {{{64, 480, 64}, {64, 480, 64}, {32, 480, 32}}}, false},  // 46
    {"Kongsberg - EM2040", 0, 0.0, 0.0, {{{64, 400, 64}, {32, 400, 20}, {32, 400, 28}}}, false},  // 47
    {"HydroChart 5000", 0, 0.0, 0.0, {{{64, 1000, 64}, {32, 1000, 20}, {32, 1000, 28}}}, false},  // 48
    {"R2Sonic 2022", 0, 0.0, 0.0, {{{64, 256, 64}, {32, 256, 12}, {272, 256, 28}}}, false},  // 49
    {"Reson 7111", 0, 0.0, 0.0, {{{64, 301, 64}, {32, 301, 12}, {272, 301, 28}}}, false},  // 50
    {"EdgeTech 4600", 0, 0.0, 0.0, {{{64, 1000, 64}, {32, 1000, 20}, {32, 1000, 28}}}, false},  // 51
    {"ME70", 0, 0.0, 0.0, {{{64, 1000, 64}, {32, 1000, 20}, {32, 1000, 28}}}, false},  // 52
    {"Reson 7101", 0, 0.0, 0.0, {{{64, 511, 64}, {32, 511, 12}, {272, 511, 28}}}, false},  // 53
    {"Kongsberg - EM2040D", 0, 0.0, 0.0, {{{64, 800, 64}, {32, 800, 20}, {32, 800, 28}}}, false},  // 54
};
// clang-format on

constexpr bool valid_tool_type(int t) {
  return t >= 0 && t < kToolTypeCount;
}

// Sizes of the records of one file, from its summary.
struct Layout {
  int version = 0;
  int tool_type = -1;
  int profile_size = 0;
  int max_beams = 0;
  int beam_size = 0;
  int beam_block_size = 0;
  int reserved_size = 0;
  int v4_beam_stride = 0;  // bytes the masks select in one version-4 beam
};

// The layout a summary gives, or false when the summary has none: a version
// other than 1 to 4, a tool type outside the table, tool type 45 (records
// shorter than the record mark), or version-4 sizes and masks that do not
// agree.
bool layout_of(const qzsys_hdcs &summary, Layout *layout);

// Summary: the 92 bytes after "HDCS" and, in version 4, the extension.
void decode_summary(const unsigned char *after_mark, qzsys_hdcs &s);
void decode_summary_extension(const unsigned char *p, qzsys_hdcs &s);
void encode_summary(const qzsys_hdcs &s, unsigned char *out);  // 96 or 264 bytes

// Profile header of `layout.profile_size` bytes (mark included).
void decode_profile(const Layout &layout, const unsigned char *p, qzsys_hdcs &s);
// Heading past the 16-bit range of version 4 is written wrapped into (-pi, pi].
void encode_profile(const Layout &layout, qzsys_hdcs &s, unsigned char *out);

// Beams of one profile from a block of layout.beam_block_size bytes. The
// header's profile masks (version 4) are in `s`; `powers` holds each beam's
// version-4 exponent from the profile before, for masks that omit it, and
// takes this profile's. False when a beam carries an exponent too large for
// its values.
bool decode_beams(const Layout &layout, const qzsys_hdcs &s, const unsigned char *block, qzsys_hdcs_beam *beams, int n,
                  uint8_t *powers);
// Writes the beams and zero-fills the rest of the block.
void encode_beams(const Layout &layout, const qzsys_hdcs &s, const qzsys_hdcs_beam *beams, int n, unsigned char *block);

// Version-2 along-track coding: the scale a raw value carries and the value.
struct V2Along {
  int scale;  // 0: the value carries none
  int value;
};
V2Along v2_decode_along(int raw);
int v2_writer_scale(int64_t m);
int v3_writer_power(int64_t m);

}  // namespace qz::hdcs

#endif
