// HDCS record codec: every record version is a table of fields (where the
// field lies, its width in the file and in the store, its factor), walked by
// one decoder and one encoder. Fixed layouts (versions 1 to 3) place a field
// by its offset and carry it only when it lies wholly inside the record;
// version-4 records carry the fields whose mask bits are set, packed in
// table order.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "sonarcore/formats/hdcs/hdcs_layout.hpp"
#include "sonarcore/io/qz_bytes.hpp"

namespace qz::hdcs {
namespace {

enum class Type : uint8_t { I8, U8, I16, U16, I32 };  // I32 also carries floats bit for bit

constexpr int width(Type t) {
  switch (t) {
    case Type::I8:
    case Type::U8:
      return 1;
    case Type::I16:
    case Type::U16:
      return 2;
    case Type::I32:
      return 4;
  }
  return 0;
}

// Factor between the file's value and the store's: the store holds file x
// mult; kPow2 is the beam's 2^scalePower.
constexpr int kPow2 = 0;

struct Field {
  Type file;
  Type store;
  uint32_t offset;  // in the store record (qzsys_hdcs, a beam or a parameter block)
  int mult = 1;
  int count = 1;
};

struct FixedRow {
  int at;  // byte offset in the record
  Field f;
};

struct MaskRow {
  int mask;  // index of the mask word
  int bit;
  Field f;
};

#define QZ_S(field) offsetof(qzsys_hdcs, field)
#define QZ_B(field) offsetof(qzsys_hdcs_beam, field)
#define QZ_P(field) offsetof(qzsys_hdcs_param_block, field)

using enum Type;

// clang-format off
constexpr FixedRow kProfileV1[] = {
    {0, {I32, I32, QZ_S(status)}}, {4, {I32, I32, QZ_S(numDepths)}}, {8, {I32, I32, QZ_S(timeOffset)}},
    {12, {I32, I32, QZ_S(vesselLatOffset)}}, {16, {I32, I32, QZ_S(vesselLongOffset)}},
    {20, {I32, I32, QZ_S(vesselHeading)}}, {24, {I32, I32, QZ_S(vesselHeave)}},
    {28, {I32, I32, QZ_S(vesselPitch)}}, {32, {I32, I32, QZ_S(vesselRoll)}}, {36, {I32, I32, QZ_S(tide)}},
    {40, {I32, I32, QZ_S(vesselVelocity)}},
    {44, {I8, I8, QZ_S(power)}}, {45, {I8, I8, QZ_S(TVG)}}, {46, {I8, I8, QZ_S(attenuation)}}, {47, {I8, I8, QZ_S(edflag)}},
    {48, {I32, I32, QZ_S(soundVelocity)}}, {52, {I32, I32, QZ_S(lengthImageDataField)}}, {56, {I32, I32, QZ_S(pingNo)}},
    {60, {I8, I8, QZ_S(mode)}}, {61, {I8, I8, QZ_S(Q_factor)}}, {62, {I8, I8, QZ_S(pulseLength)}},
    {63, {U8, U8, QZ_S(unassigned)}},
};

constexpr FixedRow kProfileV3[] = {
    {0, {I32, I32, QZ_S(timeOffset)}}, {4, {I32, I32, QZ_S(vesselLatOffset)}}, {8, {I32, I32, QZ_S(vesselLongOffset)}},
    {12, {I16, I32, QZ_S(vesselHeading), 10000}}, {14, {I16, I32, QZ_S(vesselHeave)}},
    {16, {I16, I32, QZ_S(vesselPitch), 1000}}, {18, {I16, I32, QZ_S(vesselRoll), 1000}},
    {20, {I16, I32, QZ_S(tide)}}, {22, {I16, I32, QZ_S(numDepths)}},
    {24, {I8, I8, QZ_S(power)}}, {25, {I8, I8, QZ_S(TVG)}}, {26, {I8, I8, QZ_S(attenuation)}},
    {27, {I8, I8, QZ_S(pulseLength)}}, {28, {I8, I8, QZ_S(mode)}}, {29, {I8, I32, QZ_S(status)}},
    {30, {I8, I8, QZ_S(edflag)}}, {31, {U8, U8, QZ_S(unassigned)}},
    // version 3 only from here
    {32, {U16, U16, QZ_S(td_sound_speed)}}, {34, {U16, U16, QZ_S(samp_rate)}},
    {36, {U8, U8, QZ_S(z_res_cm)}}, {37, {U8, U8, QZ_S(xy_res_cm)}}, {38, {U8, U8, QZ_S(ssp_source)}},
    {39, {U8, U8, QZ_S(filter_ID)}},
    {40, {U16, U16, QZ_S(absorp_coeff)}}, {42, {U16, U16, QZ_S(tx_pulse_len)}}, {44, {U16, U16, QZ_S(tx_beam_width)}},
    {46, {U16, U16, QZ_S(max_swath_width)}},
    {48, {U8, U8, QZ_S(tx_power_reduction)}}, {49, {U8, U8, QZ_S(rx_beam_width)}}, {50, {U8, U8, QZ_S(rx_bandwidth)}},
    {51, {U8, U8, QZ_S(rx_gain_reduction)}}, {52, {U8, U8, QZ_S(tvg_crossover)}}, {53, {U8, U8, QZ_S(beam_spacing)}},
    {54, {U8, U8, QZ_S(coverage_sector)}}, {55, {U8, U8, QZ_S(yaw_stab_mode)}},
};
constexpr int kProfileV2Rows = 17;  // version 2 stops before td_sound_speed

constexpr FixedRow kBeamV1[] = {
    {0, {I32, I32, QZ_B(status)}}, {4, {I32, I32, QZ_B(observedDepth)}}, {8, {I32, I32, QZ_B(acrossTrack)}},
    {12, {I32, I32, QZ_B(alongTrack)}}, {16, {I32, I32, QZ_B(latOffset)}}, {20, {I32, I32, QZ_B(longOffset)}},
    {24, {I32, I32, QZ_B(processedDepth)}}, {28, {I32, I32, QZ_B(timeOffset)}}, {32, {I32, I32, QZ_B(depthAccuracy)}},
    {36, {U8, U8, QZ_B(reflectivity)}}, {37, {I8, I8, QZ_B(Q_factor)}}, {38, {I8, I8, QZ_B(beam_no)}},
    {39, {I8, I8, QZ_B(freq)}}, {40, {I8, I8, QZ_B(calibBackscatter)}}, {41, {I8, I8, QZ_B(mindB)}},
    {42, {I8, I8, QZ_B(maxdB)}}, {43, {U8, U8, QZ_B(AngleIndepBacks)}},
    {44, {I32, I32, QZ_B(range)}}, {48, {I32, I32, QZ_B(no_samples)}}, {52, {I32, I32, QZ_B(offset)}},
    {56, {I32, I32, QZ_B(centre_no)}},
    {60, {I8, I8, QZ_B(sample_unit)}}, {61, {I8, I8, QZ_B(sample_interval)}}, {62, {I8, I8, QZ_B(dummy0)}},
    {63, {I8, I8, QZ_B(dummy1)}},
};

// Depth, across- and along-track are the scaled values; the scale is
// applied around the table walk.
constexpr FixedRow kBeamV3[] = {
    {0, {I16, I32, QZ_B(observedDepth)}}, {2, {I16, I32, QZ_B(acrossTrack)}}, {4, {I8, I32, QZ_B(status)}},
    {5, {U8, U8, QZ_B(reflectivity)}}, {6, {I8, I8, QZ_B(calibBackscatter)}}, {7, {U8, U8, QZ_B(AngleIndepBacks)}},
    {8, {I16, I32, QZ_B(alongTrack)}}, {10, {I16, I32, QZ_B(range)}}, {12, {I32, I32, QZ_B(offset)}},
    {16, {I16, I32, QZ_B(no_samples)}}, {18, {I16, I32, QZ_B(centre_no)}},
    // version 3 only from here
    {20, {I16, I16, QZ_B(beam_depress_angle)}}, {22, {U16, U16, QZ_B(beam_heading_angle)}},
    {24, {U8, U8, QZ_B(samp_win_length)}}, {25, {U8, U8, QZ_B(scalePower)}}, {26, {I8, I8, QZ_B(Q_factor)}},
};
constexpr int kBeamV2Rows = 11;
// Beams shorter than these hold no scale: version 2 codes it in the
// along-track distance, version 3 gives its exponent.
constexpr int kV2AlongEnd = 10;
constexpr int kV3PowerEnd = 26;

constexpr MaskRow kProfileV4[] = {
    {0, 0, {I8, I32, QZ_S(status)}}, {0, 1, {I16, I32, QZ_S(numDepths)}}, {0, 2, {I32, I32, QZ_S(timeOffset)}},
    {0, 3, {I32, I32, QZ_S(vesselLatOffset)}}, {0, 4, {I32, I32, QZ_S(vesselLongOffset)}},
    {0, 5, {I16, I32, QZ_S(vesselHeading), 1000}}, {0, 6, {I16, I32, QZ_S(vesselHeave)}},
    {0, 7, {I16, I32, QZ_S(vesselPitch), 1000}}, {0, 8, {I16, I32, QZ_S(vesselRoll), 1000}},
    {0, 9, {I32, I32, QZ_S(tide)}}, {0, 10, {I32, I32, QZ_S(vesselVelocity)}},
    {1, 0, {I8, I8, QZ_S(power)}}, {1, 1, {I8, I8, QZ_S(TVG)}}, {1, 2, {I8, I8, QZ_S(attenuation)}},
    {1, 3, {I8, I8, QZ_S(edflag)}},
    {1, 4, {I16, I32, QZ_S(soundVelocity)}}, {1, 5, {I16, I32, QZ_S(lengthImageDataField)}},
    {1, 6, {I16, I32, QZ_S(pingNo)}},
    {1, 7, {I8, I8, QZ_S(mode)}}, {1, 8, {I8, I8, QZ_S(Q_factor)}}, {1, 9, {I8, I8, QZ_S(pulseLength)}},
    {1, 10, {U8, U8, QZ_S(unassigned)}},
    {1, 11, {U16, U16, QZ_S(td_sound_speed)}}, {1, 12, {U16, U16, QZ_S(samp_rate)}},
    {1, 13, {U8, U8, QZ_S(z_res_cm)}}, {1, 14, {U8, U8, QZ_S(xy_res_cm)}},
    {2, 0, {U8, U8, QZ_S(ssp_source)}}, {2, 1, {U8, U8, QZ_S(filter_ID)}},
    {2, 2, {U16, U16, QZ_S(absorp_coeff)}}, {2, 3, {U16, U16, QZ_S(tx_pulse_len)}},
    {2, 4, {U16, U16, QZ_S(tx_beam_width)}}, {2, 5, {U16, U16, QZ_S(max_swath_width)}},
    {2, 6, {U8, U8, QZ_S(tx_power_reduction)}}, {2, 7, {U8, U8, QZ_S(rx_beam_width)}},
    {2, 8, {U8, U8, QZ_S(rx_bandwidth)}}, {2, 9, {U8, U8, QZ_S(rx_gain_reduction)}},
    {2, 10, {U8, U8, QZ_S(tvg_crossover)}}, {2, 11, {U8, U8, QZ_S(beam_spacing)}},
    {2, 12, {U8, U8, QZ_S(coverage_sector)}}, {2, 13, {U8, U8, QZ_S(yaw_stab_mode)}},
    {3, 8, {I16, I16, QZ_S(pm4_bits8_20[0])}}, {3, 9, {I16, I16, QZ_S(pm4_bits8_20[1])}},
    {3, 10, {I16, I16, QZ_S(pm4_bits8_20[2])}}, {3, 11, {I16, I16, QZ_S(pm4_bits8_20[3])}},
    {3, 12, {I16, I16, QZ_S(pm4_bits8_20[4])}}, {3, 13, {I16, I16, QZ_S(pm4_bits8_20[5])}},
    {3, 14, {I16, I16, QZ_S(pm4_bits8_20[6])}}, {3, 15, {I16, I16, QZ_S(pm4_bits8_20[7])}},
    {3, 16, {I16, I16, QZ_S(pm4_bits8_20[8])}}, {3, 17, {I16, I16, QZ_S(pm4_bits8_20[9])}},
    {3, 18, {I16, I16, QZ_S(pm4_bits8_20[10])}}, {3, 19, {I16, I16, QZ_S(pm4_bits8_20[11])}},
    {3, 20, {I16, I16, QZ_S(pm4_bits8_20[12])}},
    {3, 21, {I32, I32, QZ_S(pm4_bits21_23[0])}}, {3, 22, {I32, I32, QZ_S(pm4_bits21_23[1])}},
    {3, 23, {I32, I32, QZ_S(pm4_bits21_23[2])}},
    {3, 28, {I32, I32, QZ_S(pm4_bits28_29[0])}}, {3, 29, {I32, I32, QZ_S(pm4_bits28_29[1])}},
    {3, 24, {I16, I16, QZ_S(pm4_bit24)}},
    {3, 25, {I32, I32, QZ_S(pm4_bits25_26[0])}}, {3, 26, {I32, I32, QZ_S(pm4_bits25_26[1])}},
    {3, 27, {I16, I16, QZ_S(pm4_bit27)}},
    // profile mask 5 (index 4) is walked per parameter block, below
    {5, 0, {I32, I32, QZ_S(pm6_bits0_9[0])}}, {5, 1, {I32, I32, QZ_S(pm6_bits0_9[1])}},
    {5, 2, {I32, I32, QZ_S(pm6_bits0_9[2])}}, {5, 3, {I32, I32, QZ_S(pm6_bits0_9[3])}},
    {5, 4, {I32, I32, QZ_S(pm6_bits0_9[4])}}, {5, 5, {I32, I32, QZ_S(pm6_bits0_9[5])}},
    {5, 6, {I32, I32, QZ_S(pm6_bits0_9[6])}}, {5, 7, {I32, I32, QZ_S(pm6_bits0_9[7])}},
    {5, 8, {I32, I32, QZ_S(pm6_bits0_9[8])}}, {5, 9, {I32, I32, QZ_S(pm6_bits0_9[9])}},
    {6, 0, {I32, I32, QZ_S(pm7_bits0_1[0])}}, {6, 1, {I32, I32, QZ_S(pm7_bits0_1[1])}},
    {6, 2, {I16, I16, QZ_S(pm7_bit2)}}, {6, 3, {I32, I32, QZ_S(pm7_bit3)}}, {6, 4, {I8, I8, QZ_S(pm7_bit4)}},
    {6, 5, {I32, I32, QZ_S(pm7_bit5)}}, {6, 6, {I32, I32, QZ_S(pm7_bit6)}},
    {6, 7, {I16, I16, QZ_S(pm7_bits7_8[0])}}, {6, 8, {I16, I16, QZ_S(pm7_bits7_8[1])}},
    {6, 9, {I8, I8, QZ_S(pm7_bit9)}}, {6, 10, {I32, I32, QZ_S(pm7_bit10)}},
};
constexpr int kProfileV4Mask5After = 62;  // rows before those of profile mask 6

constexpr MaskRow kParamBlock[] = {
    {4, 2, {I16, I16, QZ_P(bits2_5[0])}}, {4, 3, {I16, I16, QZ_P(bits2_5[1])}},
    {4, 4, {I16, I16, QZ_P(bits2_5[2])}}, {4, 5, {I16, I16, QZ_P(bits2_5[3])}},
    {4, 6, {I32, I32, QZ_P(bit6)}},
    {4, 7, {I16, I16, QZ_P(bits7_14[0])}}, {4, 8, {I16, I16, QZ_P(bits7_14[1])}},
    {4, 9, {I16, I16, QZ_P(bits7_14[2])}}, {4, 10, {I16, I16, QZ_P(bits7_14[3])}},
    {4, 11, {I16, I16, QZ_P(bits7_14[4])}}, {4, 12, {I16, I16, QZ_P(bits7_14[5])}},
    {4, 13, {I16, I16, QZ_P(bits7_14[6])}}, {4, 14, {I16, I16, QZ_P(bits7_14[7])}},
    {4, 15, {I16, I16, QZ_P(bit15), 1, 20}}, {4, 16, {I16, I16, QZ_P(bit16), 1, 20}},
};

// Beam masks, index 0 being beamMask1; the status byte comes first and is
// governed by profile mask 1, see beam_status_present().
constexpr MaskRow kBeamV4[] = {
    {0, 1, {U8, U8, QZ_B(scalePower)}},
    {0, 2, {I16, I32, QZ_B(observedDepth), kPow2}}, {0, 3, {I16, I32, QZ_B(acrossTrack), kPow2}},
    {0, 4, {I16, I32, QZ_B(alongTrack), kPow2}},
    {0, 5, {I32, I32, QZ_B(latOffset)}}, {0, 6, {I32, I32, QZ_B(longOffset)}},
    {0, 7, {I16, I32, QZ_B(processedDepth), kPow2}}, {0, 8, {I32, I32, QZ_B(timeOffset)}},
    {0, 9, {I16, I32, QZ_B(depthAccuracy), kPow2}},
    {1, 0, {U8, U8, QZ_B(reflectivity)}}, {1, 1, {I8, I8, QZ_B(Q_factor)}}, {1, 2, {I8, I8, QZ_B(beam_no)}},
    {1, 3, {I8, I8, QZ_B(freq)}}, {1, 4, {I8, I8, QZ_B(calibBackscatter)}}, {1, 5, {I8, I8, QZ_B(mindB)}},
    {1, 6, {I8, I8, QZ_B(maxdB)}}, {1, 7, {U8, U8, QZ_B(AngleIndepBacks)}},
    {2, 0, {I16, I32, QZ_B(range)}}, {2, 1, {I16, I32, QZ_B(no_samples)}}, {2, 2, {I32, I32, QZ_B(offset)}},
    {2, 3, {I16, I32, QZ_B(centre_no)}},
    {2, 4, {I8, I8, QZ_B(sample_unit)}}, {2, 5, {I8, I8, QZ_B(sample_interval)}}, {2, 6, {I8, I8, QZ_B(dummy0)}},
    {2, 7, {I8, I8, QZ_B(dummy1)}}, {2, 8, {U8, U8, QZ_B(samp_win_length)}},
    {3, 0, {I16, I16, QZ_B(beam_depress_angle)}}, {3, 1, {U16, U16, QZ_B(beam_heading_angle)}},
    {3, 2, {I16, I16, QZ_B(m4_bits2_4[0])}}, {3, 3, {I16, I16, QZ_B(m4_bits2_4[1])}},
    {3, 4, {I16, I16, QZ_B(m4_bits2_4[2])}}, {3, 5, {I8, I8, QZ_B(m4_bit5)}}, {3, 6, {I32, I32, QZ_B(m4_bit6)}},
    {4, 0, {I32, I32, QZ_B(m5_bit0)}},
    {4, 1, {I16, I16, QZ_B(m5_bits1_4[0])}}, {4, 2, {I16, I16, QZ_B(m5_bits1_4[1])}},
    {4, 3, {I16, I16, QZ_B(m5_bits1_4[2])}}, {4, 4, {I16, I16, QZ_B(m5_bits1_4[3])}},
    {4, 5, {I8, I8, QZ_B(m5_bits5_6[0])}}, {4, 6, {I8, I8, QZ_B(m5_bits5_6[1])}},
    {4, 7, {I16, I16, QZ_B(m5_bits7_8[0])}}, {4, 8, {I16, I16, QZ_B(m5_bits7_8[1])}},
    {4, 9, {U16, U16, QZ_B(m5_bit9)}}, {4, 10, {I16, I16, QZ_B(m5_bit10)}},
    {4, 11, {I32, I32, QZ_B(m5_bits11_16[0])}}, {4, 12, {I32, I32, QZ_B(m5_bits11_16[1])}},
    {4, 13, {I32, I32, QZ_B(m5_bits11_16[2])}}, {4, 14, {I32, I32, QZ_B(m5_bits11_16[3])}},
    {4, 15, {I32, I32, QZ_B(m5_bits11_16[4])}}, {4, 16, {I32, I32, QZ_B(m5_bits11_16[5])}},
    {5, 0, {I32, I32, QZ_B(m6_bit0)}}, {5, 1, {I32, I32, QZ_B(m6_bits1_2[0])}},
    {5, 2, {I32, I32, QZ_B(m6_bits1_2[1])}}, {5, 3, {I32, I32, QZ_B(m6_bit3)}},
};
// clang-format on

#undef QZ_S
#undef QZ_B
#undef QZ_P

template <size_t N, size_t M>
constexpr std::array<FixedRow, N> first_rows(const FixedRow (&rows)[M]) {
  std::array<FixedRow, N> out{};
  for (size_t i = 0; i < N; i++) out[i] = rows[i];
  return out;
}
constexpr auto kProfileV2 = first_rows<kProfileV2Rows>(kProfileV3);
constexpr auto kBeamV2 = first_rows<kBeamV2Rows>(kBeamV3);

static_assert(kProfileV3[kProfileV2Rows].at == 32);
static_assert(kBeamV3[kBeamV2Rows].at == 20);
static_assert(kProfileV4[kProfileV4Mask5After].mask == 5 && kProfileV4[kProfileV4Mask5After - 1].mask == 3);

// ---- one value ------------------------------------------------------------

int64_t load_file(const unsigned char *p, Type t) {
  switch (t) {
    case I8:
      return static_cast<int8_t>(p[0]);
    case U8:
      return p[0];
    case I16:
      return get_be<int16_t>(p);
    case U16:
      return get_be<uint16_t>(p);
    case I32:
      return get_be<int32_t>(p);
  }
  return 0;
}

void store_file(unsigned char *p, Type t, int64_t v) {
  switch (t) {
    case I8:
    case U8:
      p[0] = static_cast<unsigned char>(v);
      break;
    case I16:
    case U16:
      put_be<uint16_t>(p, static_cast<uint16_t>(v));
      break;
    case I32:
      put_be<uint32_t>(p, static_cast<uint32_t>(v));
      break;
  }
}

int64_t load_store(const unsigned char *p, Type t) {
  switch (t) {
    case I8:
      return get_le<int8_t>(p);
    case U8:
      return get_le<uint8_t>(p);
    case I16:
      return get_le<int16_t>(p);
    case U16:
      return get_le<uint16_t>(p);
    case I32:
      return get_le<int32_t>(p);
  }
  return 0;
}

void store_store(unsigned char *p, Type t, int64_t v) {
  switch (t) {
    case I8:
    case U8:
      p[0] = static_cast<unsigned char>(v);
      break;
    case I16:
    case U16:
      put_le<uint16_t>(p, static_cast<uint16_t>(v));
      break;
    case I32:
      put_le<uint32_t>(p, static_cast<uint32_t>(v));
      break;
  }
}

int64_t factor(const Field &f, int power) {
  return f.mult == kPow2 ? (int64_t{1} << power) : f.mult;
}

// Decodes field f at `in` into the record at `base`; returns the bytes used.
int decode_field(const Field &f, const unsigned char *in, unsigned char *base, int power) {
  const int w = width(f.file);
  const int sw = width(f.store);
  const int64_t m = factor(f, power);
  for (int k = 0; k < f.count; k++) store_store(base + f.offset + k * sw, f.store, load_file(in + k * w, f.file) * m);
  return w * f.count;
}

int encode_field(const Field &f, const unsigned char *base, unsigned char *out, int power) {
  const int w = width(f.file);
  const int sw = width(f.store);
  const int64_t m = factor(f, power);
  for (int k = 0; k < f.count; k++) store_file(out + k * w, f.file, load_store(base + f.offset + k * sw, f.store) / m);
  return w * f.count;
}

// The fixed layouts are walked at compile time: every field's place, widths
// and factor are constants, so a record decodes as straight loads.
template <Type T>
int64_t load_file_as(const unsigned char *p) {
  if constexpr (T == I8) return static_cast<int8_t>(p[0]);
  if constexpr (T == U8) return p[0];
  if constexpr (T == I16) return get_be<int16_t>(p);
  if constexpr (T == U16) return get_be<uint16_t>(p);
  if constexpr (T == I32) return get_be<int32_t>(p);
}

template <Type T>
void store_as(unsigned char *p, int64_t v) {
  if constexpr (width(T) == 1) p[0] = static_cast<unsigned char>(v);
  if constexpr (width(T) == 2) put_le<uint16_t>(p, static_cast<uint16_t>(v));
  if constexpr (width(T) == 4) put_le<uint32_t>(p, static_cast<uint32_t>(v));
}

template <FixedRow R, bool Checked>
void decode_row(const unsigned char *in, int size, unsigned char *base) {
  constexpr int w = width(R.f.file);
  if (Checked && R.at + w * R.f.count > size) return;
  for (int k = 0; k < R.f.count; k++)
    store_as<R.f.store>(base + R.f.offset + k * width(R.f.store), load_file_as<R.f.file>(in + R.at + k * w) * R.f.mult);
}

// Bytes of a record that holds every field of the table.
template <const auto &Rows>
constexpr int full_size() {
  int n = 0;
  for (const FixedRow &r : Rows) n = std::max(n, r.at + width(r.f.file) * r.f.count);
  return n;
}

template <const auto &Rows>
void decode_fixed(const unsigned char *in, int size, void *record) {
  auto *base = static_cast<unsigned char *>(record);
  // A record that holds the whole table, the usual one, is read without a
  // test per field.
  const auto rows = [&]<bool Checked, size_t... I>(std::index_sequence<I...>) {
    (decode_row<Rows[I], Checked>(in, size, base), ...);
  };
  if (size >= full_size<Rows>())
    rows.template operator()<false>(std::make_index_sequence<std::size(Rows)>{});
  else
    rows.template operator()<true>(std::make_index_sequence<std::size(Rows)>{});
}

// A table whose records fit in 32 bytes, decoded as byte shuffles: every
// store byte is a file byte or zero, and a narrow signed value widened to a
// whole word is sign-extended by shifting the word up and back. Built from
// the table itself, so the table stays the one description of the layout.
constexpr int kShuffleChunks = 5;  // store bytes 0 to 79

struct ShuffleMap {
  uint8_t source[kShuffleChunks * 16]{};  // index in the two 16-byte halves of the record
  uint8_t keep[kShuffleChunks * 16]{};    // 0xff where the store byte comes from the file
  uint32_t shift[kShuffleChunks * 4]{};   // bits a widened word is shifted up and back
};

template <const auto &Rows>
constexpr ShuffleMap shuffle_map() {
  ShuffleMap m;
  constexpr int size = full_size<Rows>();
  static_assert(size >= 16 && size <= 32);
  const auto from = [](int at) { return static_cast<uint8_t>(at < 16 ? at : at - (size - 16) + 16); };
  for (const FixedRow &r : Rows) {
    const int w = width(r.f.file), sw = width(r.f.store);
    if (r.f.mult != 1 || r.f.count != 1 || r.f.offset + static_cast<uint32_t>(sw) > sizeof(m.keep)) throw "no shuffle";
    for (int i = 0; i < std::min(w, sw); i++) {
      const size_t out = r.f.offset + static_cast<uint32_t>(i);
      if (m.keep[out] != 0) throw "bytes written twice";
      m.source[out] = from(r.at + w - 1 - i);
      m.keep[out] = 0xff;
    }
    if (sw > w && (r.f.file == I8 || r.f.file == I16)) {
      if (sw != 4 || r.f.offset % 4 != 0) throw "no shuffle";
      m.shift[r.f.offset / 4] = static_cast<uint32_t>(32 - 8 * w);
    }
  }
  return m;
}

typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef int32_t Words4 __attribute__((vector_size(16)));
typedef uint32_t Shifts4 __attribute__((vector_size(16)));

// Byte i of the answer is byte source[i] of lo (0-15) or of hi (16-31).
inline __attribute__((always_inline)) Bytes16 pick_bytes(Bytes16 lo, Bytes16 hi, Bytes16 source) {
#if defined(__clang__)
  // clang has no two-vector shuffle by indices known only at run time.
  Bytes16 out;
  for (int i = 0; i < 16; i++) out[i] = source[i] < 16 ? lo[source[i]] : hi[source[i] - 16];
  return out;
#else
  return __builtin_shuffle(lo, hi, source);
#endif
}

// The record at `in`, at least the table's full size, into the first 80
// bytes of `record`: the table's fields, zeros between them.
template <const auto &Rows>
inline __attribute__((always_inline)) void decode_shuffled(const unsigned char *in, unsigned char *record) {
  static constexpr ShuffleMap kMap = shuffle_map<Rows>();
  Bytes16 lo, hi;
  std::memcpy(&lo, in, 16);
  std::memcpy(&hi, in + full_size<Rows>() - 16, 16);
  for (int c = 0; c < kShuffleChunks; c++) {
    Bytes16 source, keep;
    Shifts4 shift;
    std::memcpy(&source, kMap.source + 16 * c, 16);
    std::memcpy(&keep, kMap.keep + 16 * c, 16);
    std::memcpy(&shift, kMap.shift + 4 * c, 16);
    const Words4 bytes = reinterpret_cast<Words4>(pick_bytes(lo, hi, source) & keep);
    const Words4 words = reinterpret_cast<Words4>(reinterpret_cast<Shifts4>(bytes) << shift) >> shift;
    std::memcpy(record + 16 * c, &words, 16);
  }
}

void encode_fixed(std::span<const FixedRow> rows, const void *record, unsigned char *out, int size) {
  const auto *base = static_cast<const unsigned char *>(record);
  for (const FixedRow &r : rows)
    if (r.at + width(r.f.file) * r.f.count <= size) encode_field(r.f, base, out + r.at, 0);
}

bool selected(const int32_t *masks, const MaskRow &r) {
  return ((static_cast<uint32_t>(masks[r.mask]) >> r.bit) & 1u) != 0;
}

// Walks a mask table; `decode` picks the direction. Returns the bytes used.
int walk_masks(std::span<const MaskRow> rows, const int32_t *masks, const unsigned char *in, unsigned char *out,
               void *record, bool decode, int power) {
  int used = 0;
  for (const MaskRow &r : rows) {
    if (!selected(masks, r)) continue;
    if (decode)
      used += decode_field(r.f, in + used, static_cast<unsigned char *>(record), power);
    else
      used += encode_field(r.f, static_cast<const unsigned char *>(record), out + used, power);
  }
  return used;
}

int mask_size(std::span<const MaskRow> rows, const int32_t *masks) {
  int used = 0;
  for (const MaskRow &r : rows)
    if (selected(masks, r)) used += width(r.f.file) * r.f.count;
  return used;
}

constexpr std::span<const MaskRow> kProfileV4Head{kProfileV4, kProfileV4Mask5After};
constexpr std::span<const MaskRow> kProfileV4Tail{kProfileV4 + kProfileV4Mask5After,
                                                  std::size(kProfileV4) - kProfileV4Mask5After};

bool block_selected(const int32_t *masks, int block) {
  return ((static_cast<uint32_t>(masks[4]) >> block) & 1u) != 0;
}

// The whole version-4 profile, both directions.
int walk_profile_v4(const int32_t *masks, const unsigned char *in, unsigned char *out, qzsys_hdcs &s, bool decode) {
  int used = walk_masks(kProfileV4Head, masks, in, out ? out : nullptr, &s, decode, 0);
  for (int b = 0; b < 2; b++) {
    if (!block_selected(masks, b)) continue;
    used += walk_masks(kParamBlock, masks, in ? in + used : nullptr, out ? out + used : nullptr, &s.pm5_block[b],
                       decode, 0);
  }
  used += walk_masks(kProfileV4Tail, masks, in ? in + used : nullptr, out ? out + used : nullptr, &s, decode, 0);
  return used;
}

int profile_v4_size(const int32_t *masks) {
  int n = mask_size(kProfileV4Head, masks) + mask_size(kProfileV4Tail, masks);
  for (int b = 0; b < 2; b++)
    if (block_selected(masks, b)) n += mask_size(kParamBlock, masks);
  return n;
}

bool beam_status_present(const qzsys_hdcs &s) {
  return (s.profileMask[0] & 1) != 0 && s.beamMask[0] != 0;
}

int beam_v4_size(const qzsys_hdcs &s) {
  return (beam_status_present(s) ? 1 : 0) + mask_size(kBeamV4, s.beamMask);
}

// ---- scales of versions 2 and 3 -------------------------------------------

int64_t abs64(int64_t v) {
  return v < 0 ? -v : v;
}

}  // namespace

V2Along v2_decode_along(int raw) {
  if (raw < -13000) return {1, raw + 20000};
  if (raw <= -5001) return {10, raw + 10000};
  if (raw <= 4999) return {100, raw};
  if (raw <= 14999) return {1000, raw - 10000};
  return {0, raw};
}

int v2_writer_scale(int64_t m) {
  if (m <= 29999) return 1;
  if (m <= 299999) return 10;
  if (m <= 2999999) return 100;
  return 1000;
}

int v3_writer_power(int64_t m) {
  constexpr int64_t kLimits[] = {31999, 63999, 127999, 255999, 511999, 1023999, 2047999, 4095999, 8191999};
  for (int p = 0; p < static_cast<int>(std::size(kLimits)); p++)
    if (m <= kLimits[p]) return p;
  return 10;
}

namespace {

int v2_along_code(int scale) {
  switch (scale) {
    case 1:
      return -20000;
    case 10:
      return -10000;
    case 1000:
      return 10000;
    default:
      return 0;
  }
}

// The along-track values (before the code) that read back at `scale`: the
// code's range of raw values less the code, within 16 bits.
struct AlongRange {
  int32_t lo, hi;
};
AlongRange v2_along_range(int scale) {
  switch (scale) {
    case 1:
      return {-12768, 6999};
    case 10:
      return {-3000, 4999};
    default:
      return {-5000, 4999};
  }
}

int32_t clamp16(int32_t v) {
  return std::clamp<int32_t>(v, INT16_MIN, INT16_MAX);
}

bool fits16(int32_t v) {
  return v == clamp16(v);
}

// A beam's version-2 and -3 values divided by its scale: 1 where the beam
// is too short to code a scale (the reader then takes millimetres), else
// the writers' scale from the larger of depth and across-track, raised
// until the along-track distance fits its field too (in version 2 its
// range codes the scale for this beam and those after it). What no scale
// holds is held at the field's ends, never wrapped.
void scale_beam(const Layout &layout, qzsys_hdcs_beam &b) {
  const int64_t m = std::max(abs64(b.observedDepth), abs64(b.acrossTrack));
  if (layout.version == 2) {
    int scale = 1;
    if (layout.beam_size >= kV2AlongEnd) {
      const auto along_fits = [&b](int at) {
        const AlongRange r = v2_along_range(at);
        return b.alongTrack / at >= r.lo && b.alongTrack / at <= r.hi;
      };
      for (scale = v2_writer_scale(m); scale < 1000 && !along_fits(scale);) scale *= 10;
    }
    const AlongRange r = v2_along_range(scale);
    b.observedDepth = clamp16(b.observedDepth / scale);
    b.acrossTrack = clamp16(b.acrossTrack / scale);
    b.alongTrack = std::clamp(b.alongTrack / scale, r.lo, r.hi) + v2_along_code(scale);
    return;
  }
  int power = 0;
  if (layout.beam_size >= kV3PowerEnd) {
    power = v3_writer_power(m);
    while (power < kMaxScalePower &&
           !(fits16(b.observedDepth / (int32_t{1} << power)) && fits16(b.acrossTrack / (int32_t{1} << power)) &&
             fits16(b.alongTrack / (int32_t{1} << power))))
      power++;
  }
  b.observedDepth = clamp16(b.observedDepth / (int32_t{1} << power));
  b.acrossTrack = clamp16(b.acrossTrack / (int32_t{1} << power));
  b.alongTrack = clamp16(b.alongTrack / (int32_t{1} << power));
  b.scalePower = static_cast<uint8_t>(power);
}

}  // namespace

bool layout_of(const qzsys_hdcs &s, Layout *layout) {
  Layout l;
  l.version = s.fileVersion;
  l.tool_type = s.toolType;
  if (!valid_tool_type(s.toolType) || s.toolType == 45) return false;
  if (s.fileVersion >= 1 && s.fileVersion <= 3) {
    const RecordSizes &r = kToolTypes[s.toolType].versions[s.fileVersion - 1];
    l.profile_size = r.profile;
    l.max_beams = r.beams;
    l.beam_size = r.beam;
  } else if (s.fileVersion == 4) {
    // Sizes and masks come from the file: the masks must fit the sizes, and
    // the sizes must be of a record this format can have.
    constexpr int kMaxV4Record = 4096;
    if (s.v4ProfileSize < kIdSize || s.v4ProfileSize > kMaxV4Record) return false;
    if (s.v4BeamSize < 0 || s.v4BeamSize > kMaxV4Record) return false;
    if (s.numDepths_summary < 0 || s.numDepths_summary > INT16_MAX) return false;
    if (profile_v4_size(s.profileMask) > s.v4ProfileSize) return false;
    l.v4_beam_stride = beam_v4_size(s);
    if (l.v4_beam_stride > s.v4BeamSize) return false;
    l.profile_size = s.v4ProfileSize;
    l.max_beams = s.numDepths_summary;
    l.beam_size = s.v4BeamSize;
  } else {
    return false;
  }
  l.beam_block_size = l.max_beams * l.beam_size;
  l.reserved_size = 0;
  *layout = l;
  return true;
}

void decode_summary(const unsigned char *p, qzsys_hdcs &s) {
  Reader r(p, QZ_BIG_ENDIAN);
  int32_t *fields[] = {&s.sensorNumber,      &s.subFileID,     &s.fileVersion,   &s.toolType,    &s.numProfiles,
                       &s.numDepths_summary, &s.timeScale,     &s.refTime,       &s.minTime,     &s.maxTime,
                       &s.positionType,      &s.positionScale, &s.refLat,        &s.minLat,      &s.maxLat,
                       &s.refLong,           &s.minLong,       &s.maxLong,       &s.minObsDepth, &s.maxObsDepth,
                       &s.minProcDepth,      &s.maxProcDepth,  &s.status_summary};
  static_assert(std::size(fields) * 4 == kSummarySize - kIdSize);
  for (int32_t *f : fields) *f = r.i32();
}

void decode_summary_extension(const unsigned char *p, qzsys_hdcs &s) {
  Reader r(p, QZ_BIG_ENDIAN);
  s.v4ProfileSize = r.i32();
  for (int32_t &m : s.profileMask) m = r.i32();
  for (int32_t &v : s.v4ProfileReserved) v = r.i32();
  s.v4BeamSize = r.i32();
  for (int32_t &m : s.beamMask) m = r.i32();
  for (int32_t &v : s.v4BeamReserved) v = r.i32();
}

void encode_summary(const qzsys_hdcs &s, unsigned char *out) {
  Writer w(out, QZ_BIG_ENDIAN);
  w.bytes("HDCS", 4);
  const int32_t fields[] = {s.sensorNumber,      s.subFileID,     s.fileVersion,   s.toolType,    s.numProfiles,
                            s.numDepths_summary, s.timeScale,     s.refTime,       s.minTime,     s.maxTime,
                            s.positionType,      s.positionScale, s.refLat,        s.minLat,      s.maxLat,
                            s.refLong,           s.minLong,       s.maxLong,       s.minObsDepth, s.maxObsDepth,
                            s.minProcDepth,      s.maxProcDepth,  s.status_summary};
  for (int32_t f : fields) w.write(f);
  if (s.fileVersion != 4) return;
  w.write(s.v4ProfileSize);
  for (int32_t m : s.profileMask) w.write(m);
  for (int32_t v : s.v4ProfileReserved) w.write(v);
  w.write(s.v4BeamSize);
  for (int32_t m : s.beamMask) w.write(m);
  for (int32_t v : s.v4BeamReserved) w.write(v);
}

namespace {

// Clears the header fields a profile record carries (the summary, the
// extension masks and the layout stay).
void clear_profile(qzsys_hdcs &s) {
  const size_t from = offsetof(qzsys_hdcs, status);
  const size_t to = offsetof(qzsys_hdcs, beams);
  std::memset(reinterpret_cast<unsigned char *>(&s) + from, 0, to - from);
}

}  // namespace

void decode_profile(const Layout &layout, const unsigned char *p, qzsys_hdcs &s) {
  clear_profile(s);
  switch (layout.version) {
    case 1:
      decode_fixed<kProfileV1>(p, layout.profile_size, &s);
      break;
    case 2:
      decode_fixed<kProfileV2>(p, layout.profile_size, &s);
      break;
    case 3:
      decode_fixed<kProfileV3>(p, layout.profile_size, &s);
      break;
    case 4:
      walk_profile_v4(s.profileMask, p, nullptr, s, true);
      break;
    default:
      break;
  }
}

void encode_profile(const Layout &layout, qzsys_hdcs &s, unsigned char *out) {
  std::memset(out, 0, static_cast<size_t>(layout.profile_size));
  switch (layout.version) {
    case 1:
      encode_fixed(kProfileV1, &s, out, layout.profile_size);
      break;
    case 2:
      encode_fixed(std::span(kProfileV3, kProfileV2Rows), &s, out, layout.profile_size);
      break;
    case 3:
      encode_fixed(kProfileV3, &s, out, layout.profile_size);
      break;
    case 4: {
      // A heading past the 16-bit range is wrapped into (-pi, pi].
      qzsys_hdcs &w = s;
      const int32_t heading = s.vesselHeading;
      constexpr int32_t kPi = 31415927;
      if (heading / 1000 > INT16_MAX || heading / 1000 < INT16_MIN) {
        int64_t h = heading % (2 * int64_t{kPi});
        if (h > kPi) h -= 2 * kPi;
        if (h <= -kPi) h += 2 * kPi;
        w.vesselHeading = static_cast<int32_t>(h);
      }
      walk_profile_v4(s.profileMask, nullptr, out, w, false);
      w.vesselHeading = heading;
      break;
    }
    default:
      break;
  }
}

namespace {

// Version-3 beams holding every field, the usual ones; false when a scale
// is past the largest (taken as 0).
__attribute__((target_clones("avx2", "default"))) bool decode_whole_v3_beams(const unsigned char *block, int beam_size,
                                                                             qzsys_hdcs_beam *beams, int n) {
  static_assert(sizeof(qzsys_hdcs_beam) >= kShuffleChunks * 16);
  static constexpr unsigned char kZeros[sizeof(qzsys_hdcs_beam) - kShuffleChunks * 16]{};
  bool ok = true;
  for (int i = 0; i < n; i++) {
    auto *b = reinterpret_cast<unsigned char *>(&beams[i]);
    decode_shuffled<kBeamV3>(block + static_cast<size_t>(i) * static_cast<size_t>(beam_size), b);
    std::memcpy(b + kShuffleChunks * 16, kZeros, sizeof(kZeros));
    if (beams[i].scalePower > kMaxScalePower) {
      ok = false;
      beams[i].scalePower = 0;
    }
  }
  return ok;
}

}  // namespace

bool decode_beams(const Layout &layout, const qzsys_hdcs &s, const unsigned char *block, qzsys_hdcs_beam *beams, int n,
                  uint8_t *powers) {
  bool ok = true;
  int v2_scale = 1;  // no scale given yet in this profile: millimetres
  const bool status_byte = layout.version == 4 && beam_status_present(s);
  const bool whole_v3 = layout.version == 3 && layout.beam_size >= full_size<kBeamV3>();
  if (whole_v3) ok = decode_whole_v3_beams(block, layout.beam_size, beams, n);
  for (int i = 0; i < n && !whole_v3; i++) {
    qzsys_hdcs_beam &b = beams[i];
    // Copied from a cleared beam: a constant-size copy becomes a few vector
    // moves, where a clear of this size is a slow string instruction.
    static constexpr qzsys_hdcs_beam kCleared{};
    std::memcpy(&b, &kCleared, sizeof(b));
    switch (layout.version) {
      case 1:
        decode_fixed<kBeamV1>(block + static_cast<size_t>(i) * layout.beam_size, layout.beam_size, &b);
        break;
      case 2:
      case 3: {
        const unsigned char *p = block + static_cast<size_t>(i) * layout.beam_size;
        if (layout.version == 2) {
          decode_fixed<kBeamV2>(p, layout.beam_size, &b);
          if (layout.beam_size >= kV2AlongEnd) {
            const V2Along a = v2_decode_along(b.alongTrack);
            if (a.scale != 0) v2_scale = a.scale;
            b.alongTrack = a.value * v2_scale;
          }
          b.observedDepth *= v2_scale;
          b.acrossTrack *= v2_scale;
        } else {
          decode_fixed<kBeamV3>(p, layout.beam_size, &b);
          if (b.scalePower > kMaxScalePower) {
            ok = false;
            b.scalePower = 0;
          }
        }
        break;
      }
      case 4: {
        const unsigned char *p = block + static_cast<size_t>(i) * layout.v4_beam_stride;
        b.scalePower = powers[i];  // kept when the masks omit it
        int used = 0;
        if (status_byte) {
          b.status = static_cast<int8_t>(p[0]);
          used = 1;
        }
        // The exponent comes first among the beam mask 1 fields; scaled
        // values need it before they are read.
        if ((s.beamMask[0] & 2) != 0) b.scalePower = p[used];
        if (b.scalePower > kMaxScalePower) {
          ok = false;
          b.scalePower = 0;
        }
        walk_masks(kBeamV4, s.beamMask, p + used, nullptr, &b, true, b.scalePower);
        powers[i] = b.scalePower;
        break;
      }
      default:
        break;
    }
  }
  // Scaled once every beam is decoded: read back right after the decode's
  // narrow stores, the fields would wait for those stores to land.
  if (layout.version == 3) {
    for (int i = 0; i < n; i++) {
      qzsys_hdcs_beam &b = beams[i];
      const int32_t m = int32_t{1} << b.scalePower;
      b.observedDepth *= m;
      b.acrossTrack *= m;
      b.alongTrack *= m;
    }
  }
  return ok;
}

void encode_beams(const Layout &layout, const qzsys_hdcs &s, const qzsys_hdcs_beam *beams, int n,
                  unsigned char *block) {
  std::memset(block, 0, static_cast<size_t>(layout.beam_block_size));
  const bool status_byte = layout.version == 4 && beam_status_present(s);
  for (int i = 0; i < n; i++) {
    qzsys_hdcs_beam b = beams[i];
    switch (layout.version) {
      case 1:
        encode_fixed(kBeamV1, &b, block + static_cast<size_t>(i) * layout.beam_size, layout.beam_size);
        break;
      case 2:
      case 3: {
        scale_beam(layout, b);
        if (layout.version == 2)
          encode_fixed(std::span(kBeamV3, kBeamV2Rows), &b, block + static_cast<size_t>(i) * layout.beam_size,
                       layout.beam_size);
        else
          encode_fixed(kBeamV3, &b, block + static_cast<size_t>(i) * layout.beam_size, layout.beam_size);
        break;
      }
      case 4: {
        unsigned char *p = block + static_cast<size_t>(i) * layout.v4_beam_stride;
        int used = 0;
        if (status_byte) {
          p[0] = static_cast<unsigned char>(b.status);
          used = 1;
        }
        const int power = b.scalePower <= kMaxScalePower ? b.scalePower : 0;
        walk_masks(kBeamV4, s.beamMask, nullptr, p + used, &b, false, power);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace qz::hdcs
