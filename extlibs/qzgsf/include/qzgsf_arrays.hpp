// qzgsf: the layout of every ping array subrecord, in one table that the
// library's reader and writer, the GSF store and the tests share.
#ifndef QZGSF_ARRAYS_HPP
#define QZGSF_ARRAYS_HPP

#include "qzgsf.h"

namespace qzgsf {

// How a scaled value becomes its stored integer.
enum class Rounding : unsigned char {
  away,          // half away from zero
  trunc,         // toward zero
  trunc_one_byte // toward zero in the one-byte field, half away otherwise
};

// How the upper nibble of the scale entry's compressionFlag picks the width.
enum class Widths : unsigned char {
  fixed,       // always the default width
  four_on_flag,// GSF_FIELD_SIZE_FOUR gives 4
  two_on_flag, // GSF_FIELD_SIZE_TWO gives 2
  one_or_four  // GSF_FIELD_SIZE_ONE gives 1, GSF_FIELD_SIZE_FOUR gives 4
};

// What the ping holds for the array.
enum class Holding : unsigned char {
  none,    // not a beam array (id 0 and the intensity series)
  doubles, // scaled, decoded into doubles
  counts,  // scaled, decoded into 16-bit integers
  bytes,   // one byte per beam, never scaled (beam flags)
  packed   // two bits per beam, never scaled (quality flags)
};

struct ArrayLayout {
  int id;
  Holding holding;
  bool is_signed;
  int width; // default element width in bytes
  Widths widths;
  Rounding rounding;
  double default_multiplier; // used when a ping's table has no entry
  double *gsfSwathBathyPing::*values;         // Holding::doubles
  unsigned short *gsfSwathBathyPing::*counts; // Holding::counts
};

namespace layout_rows {
using P = gsfSwathBathyPing;
constexpr ArrayLayout d(int id, bool sg, int w, Widths ws, Rounding r, double m0, double *P::*v) {
  return {id, Holding::doubles, sg, w, ws, r, m0, v, nullptr};
}
constexpr ArrayLayout c(int id, int w, double m0, unsigned short *P::*u) {
  return {id, Holding::counts, false, w, Widths::fixed, Rounding::trunc, m0, nullptr, u};
}
constexpr ArrayLayout other(int id, Holding h) {
  return {id, h, false, h == Holding::none ? 0 : 1, Widths::fixed, Rounding::away, 0, nullptr, nullptr};
}
constexpr Widths F = Widths::fixed, W4 = Widths::four_on_flag, W2 = Widths::two_on_flag, W14 = Widths::one_or_four;
constexpr Rounding A = Rounding::away, T = Rounding::trunc, T1 = Rounding::trunc_one_byte;
} // namespace layout_rows

// Indexed by array subrecord id.
inline constexpr ArrayLayout kArrayLayouts[GSF_MAX_PING_ARRAY_SUBRECORDS + 1] = {
    layout_rows::other(0, Holding::none),
    layout_rows::d(GSF_SUB_DEPTH, false, 2, layout_rows::W4, layout_rows::A, 10000, &gsfSwathBathyPing::depth),
    layout_rows::d(GSF_SUB_ACROSS_TRACK, true, 2, layout_rows::W4, layout_rows::A, 10000,
                   &gsfSwathBathyPing::across_track),
    layout_rows::d(GSF_SUB_ALONG_TRACK, true, 2, layout_rows::W4, layout_rows::A, 100000,
                   &gsfSwathBathyPing::along_track),
    layout_rows::d(GSF_SUB_TRAVEL_TIME, false, 2, layout_rows::W4, layout_rows::A, 10000000,
                   &gsfSwathBathyPing::travel_time),
    layout_rows::d(GSF_SUB_BEAM_ANGLE, true, 2, layout_rows::F, layout_rows::A, 1000, &gsfSwathBathyPing::beam_angle),
    layout_rows::d(GSF_SUB_MEAN_CAL_AMPLITUDE, true, 1, layout_rows::W2, layout_rows::T1, 10,
                   &gsfSwathBathyPing::mc_amplitude),
    layout_rows::d(GSF_SUB_MEAN_REL_AMPLITUDE, false, 1, layout_rows::W2, layout_rows::A, 100,
                   &gsfSwathBathyPing::mr_amplitude),
    layout_rows::d(GSF_SUB_ECHO_WIDTH, false, 1, layout_rows::W2, layout_rows::A, 1000000,
                   &gsfSwathBathyPing::echo_width),
    layout_rows::d(GSF_SUB_QUALITY_FACTOR, false, 1, layout_rows::F, layout_rows::A, 100,
                   &gsfSwathBathyPing::quality_factor),
    layout_rows::d(GSF_SUB_RECEIVE_HEAVE, true, 1, layout_rows::F, layout_rows::T, 10000,
                   &gsfSwathBathyPing::receive_heave),
    layout_rows::d(GSF_SUB_DEPTH_ERROR, false, 2, layout_rows::F, layout_rows::A, 10000,
                   &gsfSwathBathyPing::depth_error),
    layout_rows::d(GSF_SUB_ACROSS_TRACK_ERROR, false, 2, layout_rows::F, layout_rows::A, 10000,
                   &gsfSwathBathyPing::across_track_error),
    layout_rows::d(GSF_SUB_ALONG_TRACK_ERROR, false, 2, layout_rows::F, layout_rows::A, 10000,
                   &gsfSwathBathyPing::along_track_error),
    layout_rows::d(GSF_SUB_NOMINAL_DEPTH, false, 2, layout_rows::W4, layout_rows::A, 10000,
                   &gsfSwathBathyPing::nominal_depth),
    layout_rows::other(GSF_SUB_QUALITY_FLAGS, Holding::packed),
    layout_rows::other(GSF_SUB_BEAM_FLAGS, Holding::bytes),
    layout_rows::d(GSF_SUB_SIGNAL_TO_NOISE, true, 1, layout_rows::F, layout_rows::A, 100,
                   &gsfSwathBathyPing::signal_to_noise),
    layout_rows::d(GSF_SUB_BEAM_ANGLE_FORWARD, false, 2, layout_rows::F, layout_rows::A, 100,
                   &gsfSwathBathyPing::beam_angle_forward),
    layout_rows::d(GSF_SUB_VERTICAL_ERROR, false, 2, layout_rows::F, layout_rows::A, 10000,
                   &gsfSwathBathyPing::vertical_error),
    layout_rows::d(GSF_SUB_HORIZONTAL_ERROR, false, 2, layout_rows::F, layout_rows::A, 10000,
                   &gsfSwathBathyPing::horizontal_error),
    layout_rows::other(GSF_SUB_INTENSITY_SERIES, Holding::none),
    layout_rows::c(GSF_SUB_SECTOR_NUMBER, 1, 100, &gsfSwathBathyPing::sector_number),
    layout_rows::c(GSF_SUB_DETECTION_INFO, 1, 100, &gsfSwathBathyPing::detection_info),
    layout_rows::d(GSF_SUB_INCIDENT_BEAM_ADJ, true, 1, layout_rows::F, layout_rows::T, 100,
                   &gsfSwathBathyPing::incident_beam_adj),
    layout_rows::c(GSF_SUB_SYSTEM_CLEANING, 1, 100, &gsfSwathBathyPing::system_cleaning),
    layout_rows::d(GSF_SUB_DOPPLER_CORRECTION, true, 1, layout_rows::F, layout_rows::T, 100,
                   &gsfSwathBathyPing::doppler_corr),
    layout_rows::d(GSF_SUB_SONAR_VERT_UNCERTAINTY, false, 2, layout_rows::F, layout_rows::A, 10000,
                   &gsfSwathBathyPing::sonar_vert_uncert),
    layout_rows::d(GSF_SUB_SONAR_HORZ_UNCERTAINTY, false, 2, layout_rows::F, layout_rows::A, 10000,
                   &gsfSwathBathyPing::sonar_horz_uncert),
    layout_rows::d(GSF_SUB_DETECTION_WINDOW, false, 2, layout_rows::W14, layout_rows::A, 10000000,
                   &gsfSwathBathyPing::detection_window),
    layout_rows::d(GSF_SUB_MEAN_ABS_COEF, false, 2, layout_rows::W14, layout_rows::A, 1000,
                   &gsfSwathBathyPing::mean_abs_coeff),
    layout_rows::d(GSF_SUB_TVG_DB, false, 1, layout_rows::F, layout_rows::A, 100, &gsfSwathBathyPing::tvg_db),
};

constexpr bool rows_follow_ids() {
  for (int id = 0; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++)
    if (kArrayLayouts[id].id != id) return false;
  return true;
}
static_assert(rows_follow_ids(), "kArrayLayouts is indexed by array id");

// The order in which a ping's arrays are written.
inline constexpr int kArrayWriteOrder[] = {
    GSF_SUB_DEPTH,          GSF_SUB_NOMINAL_DEPTH,          GSF_SUB_ACROSS_TRACK,          GSF_SUB_ALONG_TRACK,
    GSF_SUB_TRAVEL_TIME,    GSF_SUB_BEAM_ANGLE,             GSF_SUB_MEAN_CAL_AMPLITUDE,    GSF_SUB_MEAN_REL_AMPLITUDE,
    GSF_SUB_ECHO_WIDTH,     GSF_SUB_QUALITY_FACTOR,         GSF_SUB_RECEIVE_HEAVE,         GSF_SUB_DEPTH_ERROR,
    GSF_SUB_ACROSS_TRACK_ERROR, GSF_SUB_ALONG_TRACK_ERROR,  GSF_SUB_BEAM_FLAGS,            GSF_SUB_QUALITY_FLAGS,
    GSF_SUB_SIGNAL_TO_NOISE, GSF_SUB_BEAM_ANGLE_FORWARD,    GSF_SUB_VERTICAL_ERROR,        GSF_SUB_HORIZONTAL_ERROR,
    GSF_SUB_SECTOR_NUMBER,  GSF_SUB_DETECTION_INFO,         GSF_SUB_INCIDENT_BEAM_ADJ,     GSF_SUB_SYSTEM_CLEANING,
    GSF_SUB_DOPPLER_CORRECTION, GSF_SUB_SONAR_VERT_UNCERTAINTY, GSF_SUB_SONAR_HORZ_UNCERTAINTY,
    GSF_SUB_DETECTION_WINDOW, GSF_SUB_MEAN_ABS_COEF,        GSF_SUB_TVG_DB};

constexpr bool is_array_id(int id) { return id >= 1 && id <= GSF_MAX_PING_ARRAY_SUBRECORDS; }

constexpr bool is_scaled(int id) {
  return is_array_id(id) &&
         (kArrayLayouts[id].holding == Holding::doubles || kArrayLayouts[id].holding == Holding::counts);
}

// Element width of array id under a scale entry's flag byte.
constexpr int field_width(int id, unsigned flag) {
  const ArrayLayout &a = kArrayLayouts[id];
  const unsigned size_bits = flag & 0xF0u;
  switch (a.widths) {
  case Widths::four_on_flag: return size_bits == GSF_FIELD_SIZE_FOUR ? 4 : a.width;
  case Widths::two_on_flag: return size_bits == GSF_FIELD_SIZE_TWO ? 2 : a.width;
  case Widths::one_or_four:
    return size_bits == GSF_FIELD_SIZE_ONE ? 1 : size_bits == GSF_FIELD_SIZE_FOUR ? 4 : a.width;
  case Widths::fixed: break;
  }
  return a.width;
}

// The integers a field of that width holds for array id.
struct FieldRange {
  double lo, hi;
};
constexpr FieldRange field_range(int id, int width) {
  const double span = width == 1 ? 256.0 : width == 2 ? 65536.0 : 4294967296.0;
  if (kArrayLayouts[id].is_signed) return {-span / 2, span / 2 - 1};
  return {0, span - 1};
}

// The ping's member holding array id as doubles, or null.
inline double **array_values(gsfSwathBathyPing &p, int id) {
  if (!is_array_id(id) || !kArrayLayouts[id].values) return nullptr;
  return &(p.*kArrayLayouts[id].values);
}

// The ping's member holding array id as 16-bit integers, or null.
inline unsigned short **array_counts(gsfSwathBathyPing &p, int id) {
  if (!is_array_id(id) || !kArrayLayouts[id].counts) return nullptr;
  return &(p.*kArrayLayouts[id].counts);
}

} // namespace qzgsf

#endif
