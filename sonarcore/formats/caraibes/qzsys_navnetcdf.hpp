// The store of the CARAIBES netCDF navigation format (167): the image of one
// file's header and history and one position, and the layout table that the
// reader, the writer and the store walk together.
#ifndef SONARCORE_FORMATS_CARAIBES_QZSYS_NAVNETCDF_HPP
#define SONARCORE_FORMATS_CARAIBES_QZSYS_NAVNETCDF_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "sonarcore/formats/caraibes/qz_netcdf_attributes.hpp"
#include "sonarcore/formats/caraibes/qz_netcdf_history.hpp"

namespace qz::navnetcdf {

using qz::netcdf::AttrShape;

// Dimensions in definition order.
enum class NavDim : unsigned char { HistoryRecNbr, NameLength, CommentLength, PositionNbr, None };
// Counts the real dimensions only. NavDim::None comes after them and has no name and no length.
constexpr std::size_t kNavDimCount = 4;
// Must keep the order of NavDim, since the enum value is the index.
constexpr std::array<const char *, kNavDimCount> kNavDimNames = {"mbHistoryRecNbr", "mbNameLength", "mbCommentLength",
                                                                 "mbPositionNbr"};

// Variables in definition order: six of the history, then eleven of a position.
enum NavVar : unsigned char {
  // These take the values 0 to 5, so they index the history array of the store directly. Inserting
  // a variable among them shifts all that follow.
  mbHistDate, mbHistTime, mbHistCode, mbHistAutor, mbHistModule, mbHistComment,
  // Values 6 to 16, the ones that position() can resolve to a field.
  mbDate, mbTime, mbOrdinate, mbAbscissa, mbAltitude, mbImmersion, mbHeading, mbSpeed, mbPType, mbPQuality, mbPFlag,
  // Being last, it equals the number of variables, 17, and sizes kNavVars, id and attr. The rows
  // of kNavVars must follow this order, because they are looked up by enum value.
  kNavVarCount
};
// Has to stay equal to the value of mbDate, the first variable that is not history.
constexpr std::size_t kNavHistoryVars = 6;

// One row of the variable table: how a variable is laid out in the file and the attributes a new
// store starts with. set_defaults() copies the attribute part into attr, while history_bytes()
// uses type and width to size the arrays.
struct NavVarLayout {
  const char *name;
  nc_type type;  // NC_INT, NC_SHORT or NC_CHAR
  NavDim count;  // dimension of the values (history slots or positions)
  NavDim width;  // text width dimension, or None
  AttrShape shape;
  // Each of these is copied into a 64-byte attribute field, so text past 63 characters would be
  // cut.
  const char *long_name, *name_code, *units, *unit_code, *format_C, *orientation;
  // The factor turns a stored integer into a value: 1800000000 * 5e-08 is 90 degrees of latitude,
  // and 1800000000 * 1e-07 is 180 degrees of longitude. The offset is an attribute only and is not
  // applied by the store's access functions, so an mbDate of 0 means 1970/01/01 and not a Julian
  // day number.
  double add_offset, scale_factor;
  // All in stored units: the heading maximum of 35999 with the factor 0.01 stands for 359.99
  // degrees.
  std::int32_t minimum, maximum, valid_minimum, valid_maximum, missing_value;

  // Any type other than NC_INT and NC_SHORT counts as one byte, so a row with a wider type would
  // need its own case here or history_bytes() comes out too small.
  constexpr std::size_t element_size() const { return type == NC_INT ? 4 : type == NC_SHORT ? 2 : 1; }
};

// clang-format off
constexpr NavVarLayout kNavVars[kNavVarCount] = {
    {"mbHistDate", NC_INT, NavDim::HistoryRecNbr, NavDim::None, AttrShape::Integer, "History date", "MB_HISTORY_DATE", "Julian_date", "MB_JULIAN_DATE", "%d", "direct", 2440588, 1, -25567, 47482, -25567, 47482, 2147483647},
    {"mbHistTime", NC_INT, NavDim::HistoryRecNbr, NavDim::None, AttrShape::Integer, "History time (UT)", "MB_HISTORY_TIME", "ms", "MB_MS", "%d", "direct", 0, 1, 0, 86399999, 0, 86399999, INT32_MIN},
    {"mbHistCode", NC_CHAR, NavDim::HistoryRecNbr, NavDim::None, AttrShape::Integer, "History code", "MB_HISTORY_CODE", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbHistAutor", NC_CHAR, NavDim::HistoryRecNbr, NavDim::NameLength, AttrShape::String, "History author", "MB_HISTORY_AUTOR", "", "", "", "", 0, 0, 0, 0, 0, 0, 0},
    {"mbHistModule", NC_CHAR, NavDim::HistoryRecNbr, NavDim::NameLength, AttrShape::String, "History module", "MB_HISTORY_MODULE", "", "", "", "", 0, 0, 0, 0, 0, 0, 0},
    {"mbHistComment", NC_CHAR, NavDim::HistoryRecNbr, NavDim::CommentLength, AttrShape::String, "History comment", "MB_HISTORY_COMMENT", "", "", "", "", 0, 0, 0, 0, 0, 0, 0},
    {"mbDate", NC_INT, NavDim::PositionNbr, NavDim::None, AttrShape::Integer, "Date of cycle", "MB_POSITION_DATE", "Julian_date", "MB_JULIAN_DATE", "%d", "direct", 2440588, 1, -25567, 47482, -25567, 47482, 2147483647},
    {"mbTime", NC_INT, NavDim::PositionNbr, NavDim::None, AttrShape::Integer, "Time of cycle", "MB_POSITION_TIME", "ms", "MB_MS", "%d", "direct", 0, 1, 0, 86399999, 0, 86399999, INT32_MIN},
    {"mbOrdinate", NC_INT, NavDim::PositionNbr, NavDim::None, AttrShape::RealIntBounds, "Latitude", "MB_POSITION_LATITUDE", "degree", "MB_DEGREE", "%f", "direct", 0.0, 5e-08, -1800000000, 1800000000, -1800000000, 1800000000, INT32_MIN},
    {"mbAbscissa", NC_INT, NavDim::PositionNbr, NavDim::None, AttrShape::RealIntBounds, "Longitude", "MB_POSITION_LONGITUDE", "degree", "MB_DEGREE", "%f", "direct", 0.0, 1e-07, -1800000000, 1800000000, -1800000000, 1800000000, INT32_MIN},
    {"mbAltitude", NC_SHORT, NavDim::PositionNbr, NavDim::None, AttrShape::RealIntBounds, "Altitude", "MB_POSITION_ALTITUDE", "m", "MB_M", "%.2f", "direct", 0.0, 0.2, -32767, 32767, -32767, 32767, -32768},
    {"mbImmersion", NC_SHORT, NavDim::PositionNbr, NavDim::None, AttrShape::RealIntBounds, "Immersion", "MB_POSITION_IMMERSION", "m", "MB_M", "%.2f", "direct", 0.0, 0.2, -32767, 32767, -32767, 32767, -32768},
    {"mbHeading", NC_INT, NavDim::PositionNbr, NavDim::None, AttrShape::RealIntBounds, "Ship heading", "MB_POSITION_HEADING", "degree", "MB_DEGREE", "%.2f", "direct", 0.0, 0.01, 1, 35999, 1, 35999, 65535},
    {"mbSpeed", NC_SHORT, NavDim::PositionNbr, NavDim::None, AttrShape::RealIntBounds, "Vessel speed", "MB_POSITION_SPEED", "knot", "MB_KNOT", "%.2f", "direct", 0.0, 0.01, -32767, 32767, -32767, 32767, -32768},
    {"mbPType", NC_CHAR, NavDim::PositionNbr, NavDim::None, AttrShape::Integer, "PType of captor", "MB_POSITION_TYPE", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbPQuality", NC_CHAR, NavDim::PositionNbr, NavDim::None, AttrShape::Integer, "Factor of quality    ", "MB_POSITION_QUALITY", "", "falseT_DEFINED", "%d", "direct", 0, 1, 1, 255, 1, 255, 0},
    {"mbPFlag", NC_CHAR, NavDim::PositionNbr, NavDim::None, AttrShape::Integer, "Flag of position   ", "MB_POSITION_Flag", "", "falseT_DEFINED", "%d", "direct", 0, 1, -127, 127, -127, 127, -128},
};
// clang-format on

}  // namespace qz::navnetcdf

// The store is cleared with memset, copied with memcpy and addressed through offsetof, so its
// members must remain plain data without constructors or virtual functions. The history arrays are
// the only memory it owns through pointers; a further owning pointer would also need handling in
// deall and copy.
struct qzsys_navnetcdf {
  // Tells which part of the record is current: the position for QZ_DATA_DATA, the comment text for
  // QZ_DATA_COMMENT.
  int kind;

  std::int16_t mbVersion;
  // The sizes of this and the following text fields are repeated as counts in kNavGlobals and as
  // literals in set_defaults(), so all three must be changed together.
  char mbName[64];
  char mbClasse[64];
  char mbTimeReference[64];
  char mbMeridian180[64];
  char mbGeoDictionnary[64];
  char mbGeoRepresentation[64];
  char mbGeodesicSystem[64];
  char mbEllipsoidName[256];
  char mbProjParameterCode[256];
  char mbShip[256];
  char mbSurvey[256];
  char mbReference[256];
  std::int16_t mbLevel;
  // Number of history records in use, as opposed to the HistoryRecNbr dimension, which is the
  // number of rows the arrays have. history_rows() never returns more than the smaller of the two.
  std::int16_t mbNbrHistoryRec;
  // The insert functions do not update these, nor the geographic limits below: storing a position
  // changes only the position fields.
  std::int32_t mbStartDate, mbStartTime, mbEndDate, mbEndTime;
  double mbNorthLatitude, mbSouthLatitude, mbEastLongitude, mbWestLongitude, mbEllipsoidA, mbEllipsoidInvF,
      mbEllipsoidE2;
  // Starts as -1, unlike the other numeric header fields, which apart from mbVersion start as 0.
  std::int16_t mbProjType;
  // Ten values, matching the count given in kNavGlobals.
  double mbProjParameterValue[10];
  std::int32_t mbPointCounter;

  // Dimension lengths, indexed by qz::navnetcdf::NavDim.
  std::size_t dim[qz::navnetcdf::kNavDimCount];
  // netCDF id of each variable, -1 while absent.
  std::int32_t id[qz::navnetcdf::kNavVarCount];
  // Tracked history arrays, indexed by the six history variables.
  void *history[qz::navnetcdf::kNavHistoryVars];

  // One position, as the file holds it.
  std::int32_t mbDate, mbTime, mbOrdinate, mbAbscissa;
  // Shorts, as their rows in kNavVars say NC_SHORT. With the default factor 0.2 the valid range of
  // 32767 steps reaches 6553.4 m either way.
  std::int16_t mbAltitude, mbImmersion;
  // Held in 32 bits although 35999 is the largest valid value: the missing value 65535 would not
  // fit a signed short.
  std::int32_t mbHeading;
  // With the default factor 0.01 the valid range ends at 327.67 knots.
  std::int16_t mbSpeed;
  // Single bytes that the extract and insert functions neither read nor set; they are reached
  // through position().
  char mbPType, mbPQuality, mbPFlag;

  // The store's own copy of the attributes, starting from kNavVars. Scaling uses this copy, so
  // changing a factor here changes how the integers already stored are read.
  qz_netcdf_attributes attr[qz::navnetcdf::kNavVarCount];
  // Text of a comment record, at most 255 characters and a NUL.
  char comment[256];

  // The index is not checked, and None lies one past the last length, so a width that may be None
  // has to be tested first, as history_bytes() does.
  std::size_t &operator[](qz::navnetcdf::NavDim d) { return dim[static_cast<std::size_t>(d)]; }
  std::size_t operator[](qz::navnetcdf::NavDim d) const { return dim[static_cast<std::size_t>(d)]; }
  // The field of a position variable.
  void *position(qz::navnetcdf::NavVar v);
  // The cast is sound because the non-const overload only takes addresses and writes nothing; the
  // result is const again.
  const void *position(qz::navnetcdf::NavVar v) const { return const_cast<qzsys_navnetcdf *>(this)->position(v); }
  // Bytes of a history array at the store's lengths.
  std::size_t history_bytes(qz::navnetcdf::NavVar v) const;
  // The history as the shared writer code sees it.
  qz::netcdf::History history_view();
  // The rows borrow the store's arrays, so they end with its release, or when another store is
  // copied over it.
  qz::netcdf::HistoryRows history_rows() const;
};

namespace qz::navnetcdf {

// clang-format off
inline const qz::netcdf::GlobalLayout kNavGlobals[] = {
    {"mbVersion", NC_SHORT, 1, offsetof(qzsys_navnetcdf, mbVersion)},
    {"mbName", NC_CHAR, 64, offsetof(qzsys_navnetcdf, mbName)},
    {"mbClasse", NC_CHAR, 64, offsetof(qzsys_navnetcdf, mbClasse)},
    {"mbLevel", NC_SHORT, 1, offsetof(qzsys_navnetcdf, mbLevel)},
    {"mbNbrHistoryRec", NC_SHORT, 1, offsetof(qzsys_navnetcdf, mbNbrHistoryRec)},
    {"mbTimeReference", NC_CHAR, 64, offsetof(qzsys_navnetcdf, mbTimeReference)},
    {"mbStartDate", NC_INT, 1, offsetof(qzsys_navnetcdf, mbStartDate)},
    {"mbStartTime", NC_INT, 1, offsetof(qzsys_navnetcdf, mbStartTime)},
    {"mbEndDate", NC_INT, 1, offsetof(qzsys_navnetcdf, mbEndDate)},
    {"mbEndTime", NC_INT, 1, offsetof(qzsys_navnetcdf, mbEndTime)},
    {"mbNorthLatitude", NC_DOUBLE, 1, offsetof(qzsys_navnetcdf, mbNorthLatitude)},
    {"mbSouthLatitude", NC_DOUBLE, 1, offsetof(qzsys_navnetcdf, mbSouthLatitude)},
    {"mbEastLongitude", NC_DOUBLE, 1, offsetof(qzsys_navnetcdf, mbEastLongitude)},
    {"mbWestLongitude", NC_DOUBLE, 1, offsetof(qzsys_navnetcdf, mbWestLongitude)},
    {"mbMeridian180", NC_CHAR, 64, offsetof(qzsys_navnetcdf, mbMeridian180)},
    {"mbGeoDictionnary", NC_CHAR, 64, offsetof(qzsys_navnetcdf, mbGeoDictionnary)},
    {"mbGeoRepresentation", NC_CHAR, 64, offsetof(qzsys_navnetcdf, mbGeoRepresentation)},
    {"mbGeodesicSystem", NC_CHAR, 64, offsetof(qzsys_navnetcdf, mbGeodesicSystem)},
    {"mbEllipsoidName", NC_CHAR, 256, offsetof(qzsys_navnetcdf, mbEllipsoidName)},
    {"mbEllipsoidA", NC_DOUBLE, 1, offsetof(qzsys_navnetcdf, mbEllipsoidA)},
    {"mbEllipsoidInvF", NC_DOUBLE, 1, offsetof(qzsys_navnetcdf, mbEllipsoidInvF)},
    {"mbEllipsoidE2", NC_DOUBLE, 1, offsetof(qzsys_navnetcdf, mbEllipsoidE2)},
    {"mbProjType", NC_SHORT, 1, offsetof(qzsys_navnetcdf, mbProjType)},
    {"mbProjParameterValue", NC_DOUBLE, 10, offsetof(qzsys_navnetcdf, mbProjParameterValue)},
    {"mbProjParameterCode", NC_CHAR, 256, offsetof(qzsys_navnetcdf, mbProjParameterCode)},
    {"mbShip", NC_CHAR, 256, offsetof(qzsys_navnetcdf, mbShip)},
    {"mbSurvey", NC_CHAR, 256, offsetof(qzsys_navnetcdf, mbSurvey)},
    {"mbReference", NC_CHAR, 256, offsetof(qzsys_navnetcdf, mbReference)},
    {"mbPointCounter", NC_INT, 1, offsetof(qzsys_navnetcdf, mbPointCounter)},
};
// clang-format on
constexpr std::size_t kNavGlobalCount = 29;

}  // namespace qz::navnetcdf

extern "C" {
// On success the caller owns a store filled with defaults and without history arrays, and gives it
// back through qzsys_navnetcdf_deall.
int qzsys_navnetcdf_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
// Takes the address of the caller's pointer, because the store is released through it. The history
// arrays go with it, so pointers taken from them are no longer valid.
int qzsys_navnetcdf_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
// copy_ptr must already be an initialised store, since its history arrays are released before the
// new ones are attached. Afterwards the two stores share no history memory.
int qzsys_navnetcdf_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
// The three counts are 0 for every kind of record, as navigation has no beams, amplitudes or
// sidescan.
int qzsys_navnetcdf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                               int *nss, int *error);
// A position fills the navigation values and zeroes the counts, while a comment fills only the
// comment, whose buffer must hold 256 bytes. Any other kind fails with QZ_ERROR_OTHER after its
// kind has been reported. The beam arrays are not touched.
int qzsys_navnetcdf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                            double *time_d, double *navlon, double *navlat, double *speed, double *heading, int *nbath,
                            int *namp, int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                            double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                            char *comment, int *error);
// Stores the kind and then either the position or the comment. The counts and beam arrays are
// ignored. A time, coordinate or heading that cannot be scaled to 32 bits fails with
// QZ_ERROR_UNINTELLIGIBLE and leaves the former position fields as they were.
int qzsys_navnetcdf_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                           double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                           int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                           const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                           const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error);
// For a position only the kind and a beam count of 0 are written, so the arrays keep what the
// caller had in them.
int qzsys_navnetcdf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                           double *angles, double *angles_forward, double *angles_null, double *heave,
                           double *alongtrack_offset, double *draft, double *ssv, int *error);
// Answers like qzsys_navnetcdf_ttimes: no beams for a position, failure for other kinds.
int qzsys_navnetcdf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                            int *error);
// Both results are multiples of the scale factors, so a stored 51 with the factor 0.2 comes back
// as 10.2 m.
int qzsys_navnetcdf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                     double *transducer_depth, double *altitude, int *error);
// Needs a store whose kind is already QZ_DATA_DATA and fails otherwise. Values are cut toward zero
// to whole steps of the factor.
int qzsys_navnetcdf_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                    double altitude, int *error);
// Gives the same position as qzsys_navnetcdf_extract, with the draft in place of counts and beam
// arrays. It fails for comment records too, since it has no way to return their text.
int qzsys_navnetcdf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                double *draft, double *roll, double *pitch, double *heave, int *error);
// Stores speed and draft along with the position, and takes the time from time_d and not from
// time_i. Roll, pitch and heave are accepted but not kept, so a later extract_nav returns 0 for
// them.
int qzsys_navnetcdf_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                               double navlon, double navlat, double speed, double heading, double draft, double roll,
                               double pitch, double heave, int *error);
}

#endif
