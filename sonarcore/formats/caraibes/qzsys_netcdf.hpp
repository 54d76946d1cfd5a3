// The store of the CARAIBES netCDF swath formats (75 and 76): the image of
// one file's header, its fixed tables and one cycle, and the layout table
// that the reader, the writer and the store walk together.
#ifndef SONARCORE_FORMATS_CARAIBES_QZSYS_NETCDF_HPP
#define SONARCORE_FORMATS_CARAIBES_QZSYS_NETCDF_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "sonarcore/formats/caraibes/qz_netcdf_attributes.hpp"

namespace qz::netcdf {

// Dimensions in definition order.
enum class Dim : unsigned char {
  // The position of each name is its index into kDimNames and the store's dim array. None comes
  // last, so its value equals kDimCount and is not a valid index; test a width against None before
  // looking it up.
  CIB_BLOCK_DIM, HistoryRecNbr, NameLength, CommentLength, AntennaNbr, BeamNbr, CycleNbr, VelocityProfilNbr, None
};
// Has to stay equal to the number of enumerators before None. The compiler does not link the two,
// so a new dimension needs changes to the enum, this count and the names below.
constexpr std::size_t kDimCount = 8;
// Names as they stand in the file, in the order of Dim. read_dimensions and define_layout walk
// both by the same index, so swapping two entries would silently give a length to the wrong
// dimension.
constexpr std::array<const char *, kDimCount> kDimNames = {
    "CIB_BLOCK_DIM", "mbHistoryRecNbr", "mbNameLength", "mbCommentLength",
    "mbAntennaNbr", "mbBeamNbr", "mbCycleNbr", "mbVelocityProfilNbr"};

// Variables in definition order.
enum Var : unsigned char {
  // Each value is an index into kVars and into the store's id, array and attr arrays, so the rows
  // of kVars must follow exactly this order. A row in the wrong place still compiles, but then the
  // array of one variable gets the type, length and attributes of another.
  mbHistDate, mbHistTime, mbHistCode, mbHistAutor, mbHistModule, mbHistComment, mbCycle, mbDate, mbTime, mbOrdinate, mbAbscissa, mbFrequency, mbSonarFrequency, mbSounderMode, mbReferenceDepth, mbDynamicDraught, mbTide, mbSoundVelocity, mbHeading, mbRoll, mbPitch, mbTransmissionHeave, mbDistanceScale, mbRangeScale, mbDepthScale, mbVerticalDepth, mbCQuality, mbCFlag, mbInterlacing, mbSamplingRate, mbCompensationLayerMode, mbTransmitBeamwidth, mbReceiveBeamwidth, mbTransmitPulseLength, mbAlongDistance, mbAcrossDistance, mbDepth, mbAcrossBeamAngle, mbAzimutBeamAngle, mbRange, mbSoundingBias, mbSQuality, mbReflectivity, mbReceptionHeave, mbAlongSlope, mbAcrossSlope, mbSFlag, mbSLengthOfDetection, mbAntenna, mbBeamBias, mbBFlag, mbBeam, mbAFlag, mbVelProfilRef, mbVelProfilIdx, mbVelProfilDate, mbVelProfilTime,
  // Follows the list by itself and is 57 here. A surplus row in kVars fails to compile, but a
  // forgotten one does not: the table would end in a zero-filled row with a null name.
  kVarCount
};

// Cycle and sounding variables are written once per cycle; fixed ones once per file.
enum class Kind : unsigned char { Fixed, Cycle, Sounding };

// One row holds what is needed to define, find, size, copy and describe a variable. The rows of
// kVars are filled by position, so the order of these members is part of the table: inserting one
// in the middle shifts the meaning of the values behind it.
struct VarLayout {
  // Used to define the variable and to look it up, and passed along with its attribute records, so
  // it must be the exact name in the file.
  const char *name;
  nc_type type;        // NC_INT, NC_SHORT or NC_CHAR
  Dim count;           // dimension giving the number of elements (after the cycle)
  Dim width;           // text width dimension, or None
  // Decides the leading dimensions. A Fixed variable starts with its count dimension; the other
  // two kinds put the cycle dimension before it, and the block dimension between them when the
  // file has one.
  Kind kind;
  // Selects the type text and how the numeric defaults are stored. String rows carry only the
  // type, long name and name code, and their numbers in the table are placeholders that
  // set_defaults does not read.
  AttrShape shape;
  // Also steers the store copy through copied(). Of the 16 rows with this flag only mbBeamBias, by
  // its RealIntBounds shape, is copied; the other 15 stay the destination's own.
  bool only76;         // defined only in format-76 files
  // Copied into 64-byte attribute fields by set_defaults, so anything beyond 63 characters is cut.
  // None may be null, not even in a text row; unused ones are empty strings.
  const char *long_name, *name_code, *units, *unit_code, *format_C, *orientation;
  // By the netCDF convention a value is add_offset + stored * scale_factor, and the limits are in
  // stored units. The largest mbOrdinate is 1800000000 * 5e-8 = 90 degrees, the largest
  // mbSoundVelocity 1400 + 32767 * 0.01 = 1727.67 m/s. A double holds every 32-bit integer
  // exactly, so the casts in set_defaults lose nothing of the integer limits.
  double add_offset, scale_factor, minimum, maximum, valid_minimum, valid_maximum, missing_value;

  // Bytes per element in memory, which together with elements() gives the size of an array:
  // mbDepth with 100 beams takes 100 * 4 = 400 bytes. Any type other than NC_INT and NC_SHORT
  // counts as 1 byte, so a row of a wider type, such as NC_DOUBLE, needs a case here first.
  constexpr std::size_t element_size() const { return type == NC_INT ? 4 : type == NC_SHORT ? 2 : 1; }
  // The copy leaves amplitude-side variables to the destination.
  constexpr bool copied() const { return !only76 || shape == AttrShape::RealIntBounds; }
};

// clang-format off
constexpr VarLayout kVars[kVarCount] = {
    {"mbHistDate", NC_INT, Dim::HistoryRecNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "History date", "MB_HISTORY_DATE", "Julian_date", "MB_JULIAN_DATE", "%d", "direct", 2440588, 1, -25567, 47482, -25567, 47482, 2147483647},
    {"mbHistTime", NC_INT, Dim::HistoryRecNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "History time (UT)", "MB_HISTORY_TIME", "ms", "MB_MS", "%d", "direct", 0, 1, 0, 86399999, 0, 86399999, -2147483648},
    {"mbHistCode", NC_CHAR, Dim::HistoryRecNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "History code", "MB_HISTORY_CODE", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbHistAutor", NC_CHAR, Dim::HistoryRecNbr, Dim::NameLength, Kind::Fixed, AttrShape::String, false, "History author", "MB_HISTORY_AUTOR", "", "", "", "", 0, 0, 0, 0, 0, 0, 0},
    {"mbHistModule", NC_CHAR, Dim::HistoryRecNbr, Dim::NameLength, Kind::Fixed, AttrShape::String, false, "History module", "MB_HISTORY_MODULE", "", "", "", "", 0, 0, 0, 0, 0, 0, 0},
    {"mbHistComment", NC_CHAR, Dim::HistoryRecNbr, Dim::CommentLength, Kind::Fixed, AttrShape::String, false, "History comment", "MB_HISTORY_COMMENT", "", "", "", "", 0, 0, 0, 0, 0, 0, 0},
    {"mbCycle", NC_INT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Cycle number", "MB_CYCLE_NUMBER", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 2147483647, 1, 2147483647, 0},
    {"mbDate", NC_INT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Date of cycle", "MB_CYCLE_DATE", "Julian_date", "MB_JULIAN_DATE", "%d", "direct", 2440588, 1, -25567, 47482, -25567, 47482, 2147483647},
    {"mbTime", NC_INT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Time of cycle", "MB_CYCLE_TIME", "ms", "MB_MS", "%d", "direct", 0, 1, 0, 86399999, 0, 86399999, -2147483648},
    {"mbOrdinate", NC_INT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Latitude", "MB_CYCLE_LATITUDE", "degree", "MB_DEGREE", "%f", "direct", 0, 5e-8, -1800000000, 1800000000, -1800000000, 1800000000, -2147483648},
    {"mbAbscissa", NC_INT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Longitude", "MB_CYCLE_LONGITUDE", "degree", "MB_DEGREE", "%f", "direct", 0, 1e-7, -1800000000, 1800000000, -1800000000, 1800000000, -2147483648},
    {"mbFrequency", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Frequency of cycle", "MB_CYCLE_FREQUENCY", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbSonarFrequency", NC_INT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, true, "Sonar frequency of ping", "MB_CYCLE_SONAR_FREQUENCY", "Khz", "MB_KHERTZ", "%f", "direct", 0, 1e-6, 1000, 1000000000, 1000, 1000000000, 0},
    {"mbSounderMode", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Sounder mode", "MB_CYCLE_MODE", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbReferenceDepth", NC_INT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Depth of the reference point", "MB_CYCLE_REFERENCE_DEPTH", "m", "MB_M", "%.2f", "direct", 0, 0.01, -2147483647, 2147483647, -2147483647, 2147483647, -2147483648},
    {"mbDynamicDraught", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Dynamic draught correction", "MB_CYCLE_DRAUGHT", "m", "MB_M", "%.2f", "direct", 0, 0.01, -1000, 1000, -1000, 1000, -32768},
    {"mbTide", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Tide correction", "MB_CYCLE_TIDE", "m", "MB_M", "%.2f", "direct", 0, 0.01, -2000, 2000, -2000, 2000, -32768},
    {"mbSoundVelocity", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Surface sound velocity", "MB_CYCLE_VELOCITY", "m/s", "MB_M/S", "%.2f", "direct", 1400, 0.01, 0, 32767, 0, 32767, -32768},
    {"mbHeading", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Heading of ship", "MB_CYCLE_HEADING", "degree", "MB_DEGREE", "%.2f", "direct", 0, 0.01, 0, 35999, 0, 35999, 65535},
    {"mbRoll", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Roll", "MB_CYCLE_ROLL", "degree", "MB_DEGREE", "%.2f", "direct", 0, 0.01, -2100, 2100, -2100, 2100, -32768},
    {"mbPitch", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Pitch", "MB_CYCLE_PITCH", "degree", "MB_DEGREE", "%.2f", "direct", 0, 0.01, -2100, 2100, -2100, 2100, -32768},
    {"mbTransmissionHeave", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Emission heave", "MB_CYCLE_HEAVE", "m", "MB_M", "%.2f", "direct", 0, 0.01, -1000, 1000, -1000, 1000, -32768},
    {"mbDistanceScale", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Horizontal scale", "MB_CYCLE_XY_SCALE", "m", "MB_M", "%.2f", "direct", 0, 0.01, 1, 255, 1, 255, 0},
    {"mbRangeScale", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, true, "Range scale", "MB_CYCLE_RANGE_SCALE", "s", "MB_S", "%.7f", "direct", 0, 2e-8, 1, 65535, 1, 65535, 0},
    {"mbDepthScale", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Real, false, "Depth scale", "MB_CYCLE_Z_SCALE", "m", "MB_M", "%.2f", "direct", 0, 0.01, 1, 255, 1, 255, 0},
    {"mbVerticalDepth", NC_INT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Vertical depth", "MB_CYCLE_DEPTH", "", "falseT_DEFINED", "%d", "direct", 0, 1, -2147483647, 2147483647, -2147483647, 2147483647, -2147483648},
    {"mbCQuality", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Quality factor", "MB_CYCLE_QUALITY", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbCFlag", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Flag of cycle", "MB_CYCLE_FLAG", "", "falseT_DEFINED", "%d", "direct", 0, 1, -127, 127, -127, 127, -128},
    {"mbInterlacing", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Interlacing 1=Port 2=Starboard", "MB_CYCLE_INTERLACING", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 2, 1, 2, 0},
    {"mbSamplingRate", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, false, "Sampling Rate", "MB_SAMPLING_RATE", "Hz", "MB_HZ", "%d", "direct", 0, 1, 1, 65535, 1, 65535, 0},
    {"mbCompensationLayerMode", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, true, "Compensation layer mode", "MB_CYCLE_COMPLAYER_MODE", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbTransmitBeamwidth", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, true, "Transmit Beamwidth", "MB_TRANSMIT_BEAMWIDTH", "Hz", "MB_DEGREE", "%0.1f", "direct", 0, 1, 1, 65535, 1, 65535, 0},
    {"mbReceiveBeamwidth", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, true, "Receive Beamwidth", "MB_RECEIVE_BEAMWIDTH", "Hz", "MB_DEGREE", "%0.1f", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbTransmitPulseLength", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Cycle, AttrShape::Integer, true, "Transmit PulseLength", "MB_TRANSMIT_PULSELENGTH", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 65535, 1, 65535, 0},
    {"mbAlongDistance", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Integer, false, "Along distance", "MB_SOUNDING_X", "", "falseT_DEFINED", "%d", "direct", 0, 1, -32767, 32767, -32767, 32767, -32768},
    {"mbAcrossDistance", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Integer, false, "Across distance", "MB_SOUNDING_Y", "", "falseT_DEFINED", "%d", "direct", 0, 1, -32767, 32767, -32767, 32767, -32768},
    {"mbDepth", NC_INT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Integer, false, "Depth", "MB_SOUNDING_Z", "", "falseT_DEFINED", "%d", "inverse", 0, 1, -2147483647, 2147483647, -2147483647, 2147483647, -2147483648},
    {"mbAcrossBeamAngle", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Real, true, "Across angle", "MB_ACROSS_BEAM_ANGLE", "degree", "MB_DEGREE", "%.2f", "direct", 0, 0.01, -9000, 9000, -9000, 9000, -32768},
    {"mbAzimutBeamAngle", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Real, true, "Beam azimut", "MB_AZIMUT_BEAM_ANGLE", "degree", "MB_DEGREE", "%.2f", "direct", 0, 0.01, 0, 35999, 0, 35999, 32767},
    {"mbRange", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Integer, true, "Range", "MB_SOUNDING_RANGE", "", "falseT_DEFINED", "%.d", "direct", 0, 1, 1, 65535, 1, 65535, 0},
    {"mbSoundingBias", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Real, true, "Sounding bias", "MB_SOUNDING_BIAS", "m", "MB_B", "%d", "direct", 0, 0.01, -32767, 32767, -32767, 32767, -32768},
    {"mbSQuality", NC_CHAR, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Integer, false, "Quality factor", "MB_SOUNDING_QUALITY", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbReflectivity", NC_CHAR, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Real, true, "Reflectivity", "MB_SOUNDING_REFLECTIVITY", "dB", "MB_DB", "%.2f", "direct", 0, 0.5, -127, 127, -127, 127, -128},
    {"mbReceptionHeave", NC_CHAR, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Real, true, "Reception heave", "MB_SOUNDING_HEAVE", "m", "MB_M", "%.1f", "direct", 0, 0.1, -127, 127, -127, 127, -128},
    {"mbAlongSlope", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Real, true, "Along slope", "MB_SOUNDING_X_SLOPE", "%", "MB_PERCENT", "%.2f", "direct", 0, 0.01, -32767, 32767, -32767, 32767, -32768},
    {"mbAcrossSlope", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Real, true, "Across slope", "MB_SOUNDING_Y_SLOPE", "%", "MB_PERCENT", "%.2f", "direct", 0, 0.01, -32767, 32767, -32767, 32767, -32768},
    {"mbSFlag", NC_CHAR, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Integer, false, "Flag of sounding", "MB_SOUNDING_FLAG", "", "falseT_DEFINED", "%d", "direct", 0, 1, -127, 127, -127, 127, -128},
    {"mbSLengthOfDetection", NC_CHAR, Dim::BeamNbr, Dim::None, Kind::Sounding, AttrShape::Integer, true, "Length of detection", "MB_LENGTH_DETECTION", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbAntenna", NC_CHAR, Dim::BeamNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "Antenna index", "MB_BEAM_ANTENNA", "", "falseT_DEFINED", "%d", "direct", 0, 1, 0, 127, 0, 127, -128},
    {"mbBeamBias", NC_SHORT, Dim::BeamNbr, Dim::None, Kind::Fixed, AttrShape::RealIntBounds, true, "Beam bias", "MB_BEAM_BIAS", "m", "MB_M", "%d", "direct", 0, 0.1, -32767, 32767, -32767, 32767, -32768},
    {"mbBFlag", NC_CHAR, Dim::BeamNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "Flag of beam", "MB_BEAM_FLAG", "", "falseT_DEFINED", "%d", "direct", 0, 1, -127, 127, -127, 127, -128},
    {"mbBeam", NC_SHORT, Dim::AntennaNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "Number of beams", "MB_ANTENNA_BEAM", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 65535, 1, 65535, 0},
    {"mbAFlag", NC_CHAR, Dim::AntennaNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "Flag of antenna", "MB_ANTENNA_FLAG", "", "falseT_DEFINED", "%d", "direct", 0, 1, -127, 127, -127, 127, -128},
    {"mbVelProfilRef", NC_CHAR, Dim::VelocityProfilNbr, Dim::CommentLength, Kind::Fixed, AttrShape::String, false, "Reference to a velocity file", "MB_PROFIL_REF", "", "", "", "", 0, 0, 0, 0, 0, 0, 0},
    {"mbVelProfilIdx", NC_SHORT, Dim::VelocityProfilNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "Index of the sound velocity profil", "MB_PROFIL_IDX", "", "falseT_DEFINED", "%d", "direct", 0, 1, 0, 32767, 0, 32767, -32768},
    {"mbVelProfilDate", NC_INT, Dim::VelocityProfilNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "Date of cycle", "MB_PROFIL_DATE", "Julian_date", "MB_JULIAN_DATE", "%d", "direct", 2440588, 1, -25567, 47482, -25567, 47482, 2147483647},
    {"mbVelProfilTime", NC_INT, Dim::VelocityProfilNbr, Dim::None, Kind::Fixed, AttrShape::Integer, false, "Time of cycle", "MB_PROFIL_TIME", "ms", "MB_MS", "%d", "direct", 0, 1, 0, 86399999, 0, 86399999, -2147483648},
};
// clang-format on

constexpr std::size_t count_only76() {
  // Evaluated at compile time over the finished table, so the check below costs nothing at run
  // time.
  std::size_t n = 0;
  for (const auto &v : kVars) n += v.only76 ? 1 : 0;
  return n;
}
// Stops the build when a row gains or loses the format-76 flag by accident. It says nothing about
// the order of the rows, nor about a missing row without the flag.
static_assert(count_only76() == 16);

}  // namespace qz::netcdf

// Lives in memory from the C allocator interface, is cleared with memset and partly copied as raw
// bytes. Its members must therefore stay plain data: one that owns memory or has a constructor,
// such as std::string, would break all three. The order of the members matters as well, because
// the copy takes a byte range between two of them.
struct qzsys_netcdf {
  // Kept in front of the global attributes and not listed in kGlobals, so it is not read or
  // written with them; the copy assigns it on its own. It is 0 after allocation.
  int kind;

  // First of the global attributes and the start of the byte range that the copy takes. From here
  // to mbCycleCounter each field has a row in kGlobals with its netCDF type, count and offset, and
  // the C type has to match that row: int16 for NC_SHORT, int32 for NC_INT, double for NC_DOUBLE.
  std::int16_t mbVersion;
  // For the texts the array size is repeated as the count in kGlobals and again in set_defaults,
  // so a change of size has to be made in all three places.
  char mbName[64];
  char mbClasse[64];
  std::int16_t mbLevel;
  // A separate number from the length under Dim::HistoryRecNbr, which is what sizes the history
  // arrays. Setting one does not change the other.
  std::int16_t mbNbrHistoryRec;
  // The default text names the day from which dates are counted. It agrees with the add_offset
  // 2440588 of the date variables: a stored date of 0 is 1970/01/01.
  char mbTimeReference[64];
  // Each of these has its own row in kGlobals, although they share one declaration here.
  std::int32_t mbStartDate, mbStartTime, mbEndDate, mbEndTime;
  // Plain doubles in the file, without the integer scaling that the per-cycle positions mbOrdinate
  // and mbAbscissa use.
  double mbNorthLatitude, mbSouthLatitude, mbEastLongitude, mbWestLongitude;
  char mbMeridian180[64];
  // This field and the next two start as 63 blanks and a terminator, not as empty strings, so a
  // test for an empty first byte does not detect an unset value.
  char mbGeoDictionnary[64];
  char mbGeoRepresentation[64];
  char mbGeodesicSystem[64];
  char mbEllipsoidName[256];
  double mbEllipsoidA, mbEllipsoidInvF, mbEllipsoidE2;
  // Starts as -1. Apart from mbVersion it is the only numeric global attribute whose default is
  // not 0.
  std::int16_t mbProjType;
  // Ten values under a single attribute name; the count in kGlobals has to match the array length.
  double mbProjParameterValue[10];
  char mbProjParameterCode[256];
  std::int16_t mbSounder;
  char mbShip[256];
  char mbSurvey[256];
  char mbReference[256];
  // Three values under one attribute, as for the sounder and VRU offsets below.
  double mbAntennaOffset[3];
  double mbAntennaDelay;
  double mbSounderOffset[3];
  double mbSounderDelay;
  double mbVRUOffset[3];
  // Six separate attributes; new ones can be added here as long as each gets its own row in
  // kGlobals.
  double mbVRUDelay, mbHeadingBias, mbRollBias, mbPitchBias, mbHeaveBias, mbDraught;
  std::int16_t mbNavType;
  char mbNavRef[256];
  std::int16_t mbTideType;
  char mbTideRef[256];
  double mbMinDepth, mbMaxDepth;
  // Last of the global attributes. The byte copy ends at the dim member that follows, so a new
  // global field belongs before that point; placed further down, it would be left out of the copy.
  std::int32_t mbCycleCounter;

  // Dimension lengths, indexed by qz::netcdf::Dim.
  std::size_t dim[qz::netcdf::kDimCount];
  // netCDF id of each variable, -1 while absent.
  std::int32_t id[qz::netcdf::kVarCount];
  // Tracked arrays, each sized by the layout table; null until allocated.
  void *array[qz::netcdf::kVarCount];
  // Starts from the defaults in kVars, is passed to read_attributes when a file is read, and is
  // written from here. The copy takes it over only for the variables it copies.
  qz_netcdf_attributes attr[qz::netcdf::kVarCount];

  // Lies outside the byte range of the global attributes, so the copy handles it separately. It
  // has no row in kGlobals either.
  char comment[256];

  // Takes any dimension but None, which would reach past the end of dim. Changing a length does
  // not resize the arrays that depend on it, so the caller has to reallocate them, as the copy
  // does.
  std::size_t &operator[](qz::netcdf::Dim d) { return dim[static_cast<std::size_t>(d)]; }
  // Returns the length by value, so a const store can be read but not altered through it.
  std::size_t operator[](qz::netcdf::Dim d) const { return dim[static_cast<std::size_t>(d)]; }
  // The cast is unchecked: T must match the type in the variable's layout row, for example
  // std::int32_t for mbDepth, which is NC_INT. The result is null until the array is allocated,
  // and it is writable even when the store is const.
  template <class T>
  T *data(qz::netcdf::Var v) const { return static_cast<T *>(array[v]); }
  // Elements of a variable's array at the store's current lengths.
  std::size_t elements(qz::netcdf::Var v) const;
};

namespace qz::netcdf {

// clang-format off
inline const GlobalLayout kGlobals[] = {
    {"mbVersion", NC_SHORT, 1, offsetof(qzsys_netcdf, mbVersion)},
    {"mbName", NC_CHAR, 64, offsetof(qzsys_netcdf, mbName)},
    {"mbClasse", NC_CHAR, 64, offsetof(qzsys_netcdf, mbClasse)},
    {"mbLevel", NC_SHORT, 1, offsetof(qzsys_netcdf, mbLevel)},
    {"mbNbrHistoryRec", NC_SHORT, 1, offsetof(qzsys_netcdf, mbNbrHistoryRec)},
    {"mbTimeReference", NC_CHAR, 64, offsetof(qzsys_netcdf, mbTimeReference)},
    {"mbStartDate", NC_INT, 1, offsetof(qzsys_netcdf, mbStartDate)},
    {"mbStartTime", NC_INT, 1, offsetof(qzsys_netcdf, mbStartTime)},
    {"mbEndDate", NC_INT, 1, offsetof(qzsys_netcdf, mbEndDate)},
    {"mbEndTime", NC_INT, 1, offsetof(qzsys_netcdf, mbEndTime)},
    {"mbNorthLatitude", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbNorthLatitude)},
    {"mbSouthLatitude", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbSouthLatitude)},
    {"mbEastLongitude", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbEastLongitude)},
    {"mbWestLongitude", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbWestLongitude)},
    {"mbMeridian180", NC_CHAR, 64, offsetof(qzsys_netcdf, mbMeridian180)},
    {"mbGeoDictionnary", NC_CHAR, 64, offsetof(qzsys_netcdf, mbGeoDictionnary)},
    {"mbGeoRepresentation", NC_CHAR, 64, offsetof(qzsys_netcdf, mbGeoRepresentation)},
    {"mbGeodesicSystem", NC_CHAR, 64, offsetof(qzsys_netcdf, mbGeodesicSystem)},
    {"mbEllipsoidName", NC_CHAR, 256, offsetof(qzsys_netcdf, mbEllipsoidName)},
    {"mbEllipsoidA", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbEllipsoidA)},
    {"mbEllipsoidInvF", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbEllipsoidInvF)},
    {"mbEllipsoidE2", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbEllipsoidE2)},
    {"mbProjType", NC_SHORT, 1, offsetof(qzsys_netcdf, mbProjType)},
    {"mbProjParameterValue", NC_DOUBLE, 10, offsetof(qzsys_netcdf, mbProjParameterValue)},
    {"mbProjParameterCode", NC_CHAR, 256, offsetof(qzsys_netcdf, mbProjParameterCode)},
    {"mbSounder", NC_SHORT, 1, offsetof(qzsys_netcdf, mbSounder)},
    {"mbShip", NC_CHAR, 256, offsetof(qzsys_netcdf, mbShip)},
    {"mbSurvey", NC_CHAR, 256, offsetof(qzsys_netcdf, mbSurvey)},
    {"mbReference", NC_CHAR, 256, offsetof(qzsys_netcdf, mbReference)},
    {"mbAntennaOffset", NC_DOUBLE, 3, offsetof(qzsys_netcdf, mbAntennaOffset)},
    {"mbAntennaDelay", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbAntennaDelay)},
    {"mbSounderOffset", NC_DOUBLE, 3, offsetof(qzsys_netcdf, mbSounderOffset)},
    {"mbSounderDelay", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbSounderDelay)},
    {"mbVRUOffset", NC_DOUBLE, 3, offsetof(qzsys_netcdf, mbVRUOffset)},
    {"mbVRUDelay", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbVRUDelay)},
    {"mbHeadingBias", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbHeadingBias)},
    {"mbRollBias", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbRollBias)},
    {"mbPitchBias", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbPitchBias)},
    {"mbHeaveBias", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbHeaveBias)},
    {"mbDraught", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbDraught)},
    {"mbNavType", NC_SHORT, 1, offsetof(qzsys_netcdf, mbNavType)},
    {"mbNavRef", NC_CHAR, 256, offsetof(qzsys_netcdf, mbNavRef)},
    {"mbTideType", NC_SHORT, 1, offsetof(qzsys_netcdf, mbTideType)},
    {"mbTideRef", NC_CHAR, 256, offsetof(qzsys_netcdf, mbTideRef)},
    {"mbMinDepth", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbMinDepth)},
    {"mbMaxDepth", NC_DOUBLE, 1, offsetof(qzsys_netcdf, mbMaxDepth)},
    {"mbCycleCounter", NC_INT, 1, offsetof(qzsys_netcdf, mbCycleCounter)},
};
// clang-format on
constexpr std::size_t kGlobalCount = 47;

// Header read: dimensions, global attributes, variable ids, attribute
// records. Each group goes on after a failed call; returns the netCDF
// status of the last call of the last group made (attribute records).
int read_dimensions(const Api &nc, int verbose, int ncid, qzsys_netcdf &store);
// Uses only the fixed counts and offsets in kGlobals, so it does not depend on the dimension
// lengths.
int read_globals(const Api &nc, int verbose, int ncid, qzsys_netcdf &store);
// Needs read_dimensions first: whether the block length is 0 decides how many dimensions a cycle
// or sounding variable is expected to have. Returns the status of the last variable only.
int read_variable_ids(const Api &nc, int verbose, int ncid, qzsys_netcdf &store);
// Needs the ids from read_variable_ids, and fills the attribute record of each variable in place.
int read_attribute_records(const Api &nc, int verbose, int ncid, qzsys_netcdf &store);

// Defines the dimensions (each but the cycle one at least 1 long; the block
// dimension only when set) and the variables of the format, setting the
// store's ids; returns the status of the last definition.
int define_layout(const Api &nc, int verbose, int ncid, qzsys_netcdf &store, bool format76);

// Writes the global attributes and the attribute records of the variables
// the file defines (file in define mode, ids already set).
void write_globals(const Api &nc, int verbose, int ncid, const qzsys_netcdf &store);
// Pass the same format76 as to define_layout. With true after false, the 16 format-76 variables
// would be written with ids that define_layout never set for this file.
void write_attribute_records(const Api &nc, int verbose, int ncid, const qzsys_netcdf &store, bool format76);

}  // namespace qz::netcdf

extern "C" {
// Sets up the store with its defaults, but allocates no data arrays; their pointers are null until
// the lengths are known and someone allocates them. As in the two calls below, sonarcore_ptr is
// not used.
int qzsys_netcdf_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
// Releases the arrays that are set and then the store itself, so array pointers obtained through
// data() must not be used afterwards.
int qzsys_netcdf_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
// Both stores must already exist, as neither pointer is tested for null. The destination gets
// arrays of its own, so either store can be released without harming the other. Pointers taken
// earlier from the destination's copied arrays are invalid after the call. If memory runs out, it
// returns failure with the history, antenna, beam and velocity profile lengths at 0.
int qzsys_netcdf_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
}

#endif
