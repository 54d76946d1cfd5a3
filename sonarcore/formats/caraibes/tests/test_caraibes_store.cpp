// CARAIBES swath store: header read from a CDL-made file, the attribute
// write rule, field bounds of the read rule, layout table, copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace test_caraibes_store {

namespace {

using namespace qz::netcdf;

std::string temp_path(const std::string &name) { return testing::TempDir() + "caraibes_" + name; }

// Makes a netCDF file from CDL text with ncgen.
std::string make_nc(const std::string &name, const std::string &cdl) {
  const std::string cdl_path = temp_path(name + ".cdl");
  const std::string nc_path = temp_path(name + ".nc");
  std::ofstream(cdl_path) << cdl;
  const std::string cmd = "ncgen -b -o '" + nc_path + "' '" + cdl_path + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return nc_path;
}

// Runs a shell command and returns what it wrote to standard output. If the pipe cannot be opened
// the result is empty, and the exit status is not reported, so callers must check for the text
// they expect.
std::string run(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Allocates a store and frees it again at the end of the scope, including the arrays a test has
// put into it. The constructor uses EXPECT because ASSERT cannot return from a constructor.
struct Store {
  Store() { EXPECT_EQ(qzsys_netcdf_alloc(0, nullptr, &p, &error), QZ_SUCCESS); }
  ~Store() { EXPECT_EQ(qzsys_netcdf_deall(0, nullptr, &p, &error), QZ_SUCCESS); }
  // The operators are const yet give write access, because the constness covers the pointer and
  // not the store it points to.
  qzsys_netcdf &operator*() const { return *static_cast<qzsys_netcdf *>(p); }
  qzsys_netcdf *operator->() const { return static_cast<qzsys_netcdf *>(p); }
  void *p = nullptr;
  int error = 0;
};

// Throws when the library could not be loaded, so callers can use the reference without a check;
// GoogleTest reports the exception as a failure of the running test.
const Api &nc() {
  const Api *a = api();
  if (a == nullptr) throw std::runtime_error("netCDF library not loaded");
  return *a;
}

// Attribute values of the k-th fixture variable, distinct per variable.
std::string var_cdl(Var v, int k, const char *extra = "") {
  const VarLayout &l = kVars[v];
  std::ostringstream o;
  const char *t = l.type == NC_INT ? "int" : l.type == NC_SHORT ? "short" : "char";
  o << "  " << t << " " << l.name << "(";
  // Every variable that is not of the Fixed kind starts with the cycle and block dimensions, ahead
  // of its own count and, where it has one, its width.
  if (l.kind != Kind::Fixed) o << "mbCycleNbr, CIB_BLOCK_DIM, ";
  o << kDimNames[static_cast<int>(l.count)];
  if (l.width != Dim::None) o << ", " << kDimNames[static_cast<int>(l.width)];
  o << ") ;\n";
  const std::string n = std::string("    ") + l.name + ":";
  o << n << "type = \"T" << k << "\" ;\n" << n << "long_name = \"LN" << k << "\" ;\n" << n << "name_code = \"NC" << k << "\" ;\n";
  // Variables with string attributes stop after type, long_name and name_code; the numeric ones
  // get the full set.
  if (l.shape != AttrShape::String) {
    // Two separate choices: offset and scale are doubles in every shape but Integer, while minimum
    // and maximum are doubles in the Real shape alone. A shape can therefore have a double offset
    // with integer bounds, as mbBeamBias does.
    const bool dbl = l.shape != AttrShape::Integer, bdbl = l.shape == AttrShape::Real;
    o << n << "units = \"U" << k << "\" ;\n" << n << "unit_code = \"UC" << k << "\" ;\n";
    // The fraction is added as text after the integer. This also sets the type, since ncgen reads
    // 8.5 as a double and 8 as an int.
    o << n << "add_offset = " << k << (dbl ? ".5" : "") << " ;\n";
    o << n << "scale_factor = " << k + 1 << (dbl ? ".25" : "") << " ;\n";
    // The fraction follows the sign: where the bounds are doubles, k = 4 gives -400.5, so the
    // expected value is -100 * k - 0.5.
    o << n << "minimum = " << -100 * k << (bdbl ? ".5" : "") << " ;\n";
    o << n << "maximum = " << 100 * k << (bdbl ? ".5" : "") << " ;\n";
    o << n << "valid_minimum = " << -10 * k << " ;\n" << n << "valid_maximum = " << 10 * k << " ;\n";
    o << n << "missing_value = " << 1000 + k << " ;\n";
    o << n << "format_C = \"F" << k << "\" ;\n" << n << "orientation = \"O" << k << "\" ;\n";
  }
  o << extra;
  return o.str();
}

// The position, counted from 1, becomes the number k in every attribute value. Other tests rely on
// it with fixed texts: mbCycle is 3, mbBeamBias is 8 and mbVelProfilTime is 12. Add new variables
// with care, as moving these breaks the tests.
constexpr Var kFixtureVars[] = {mbHistDate, mbHistAutor,    mbCycle, mbOrdinate, mbHeading,      mbDepth,
                                mbSFlag,    mbBeamBias,     mbReflectivity, mbBeam, mbVelProfilRef, mbVelProfilTime};

std::string fixture_cdl() {
  std::string cdl = R"(netcdf fixture {
dimensions:
  CIB_BLOCK_DIM = 4 ;
  mbHistoryRecNbr = 20 ;
  mbNameLength = 20 ;
  mbCommentLength = 256 ;
  mbAntennaNbr = 2 ;
  mbBeamNbr = 7 ;
  mbCycleNbr = UNLIMITED ;
  mbVelocityProfilNbr = 3 ;
variables:
)";
  // Starts at 1 and goes up by one per variable, in step with expect_fixture_records.
  int k = 1;
  for (Var v : kFixtureVars) cdl += var_cdl(v, k++);
  cdl += R"(
// global attributes:
  :mbVersion = 3s ; :mbName = "Fixture" ; :mbClasse = "MB_SWATH_X" ; :mbLevel = 2s ;
  :mbNbrHistoryRec = 3s ; :mbTimeReference = "Ref1970" ; :mbStartDate = 19000 ; :mbStartTime = 1000 ;
  :mbEndDate = 19001 ; :mbEndTime = 2000 ; :mbNorthLatitude = 45.5 ; :mbSouthLatitude = 44.5 ;
  :mbEastLongitude = -3.25 ; :mbWestLongitude = -4.75 ; :mbMeridian180 = "M180" ; :mbGeoDictionnary = "GD" ;
  :mbGeoRepresentation = "GR" ; :mbGeodesicSystem = "WGS84" ; :mbEllipsoidName = "Ellipsoid" ;
  :mbEllipsoidA = 6378137. ; :mbEllipsoidInvF = 298.25 ; :mbEllipsoidE2 = 0.0066 ; :mbProjType = 5s ;
  :mbProjParameterValue = 1., 2., 3., 4., 5., 6., 7., 8., 9., 10., 11., 12. ;
  :mbProjParameterCode = "PC" ; :mbSounder = 12s ; :mbShip = "Ship" ; :mbSurvey = "Survey" ; :mbReference = "Refer" ;
  :mbAntennaOffset = 0.1, 0.2, 0.3 ; :mbAntennaDelay = 0.01 ; :mbSounderOffset = 1.1, 1.2, 1.3 ;
  :mbSounderDelay = 0.02 ; :mbVRUOffset = 2.1, 2.2, 2.3 ; :mbVRUDelay = 0.03 ; :mbHeadingBias = 0.4 ;
  :mbRollBias = 0.5 ; :mbPitchBias = 0.6 ; :mbHeaveBias = 0.7 ; :mbDraught = 5.5 ; :mbNavType = 7s ;
  :mbNavRef = "NavRef" ; :mbTideType = 8s ; :mbTideRef = "TideRef" ; :mbMinDepth = 10.5 ; :mbMaxDepth = 2000.25 ;
  :mbCycleCounter = 99 ;
}
)";
  return cdl;
}

// Runs the header steps in sequence and returns the status of the last one. A failure in the first
// three shows only in the values they leave in the store.
int read_header(int ncid, qzsys_netcdf &s) {
  read_dimensions(nc(), 0, ncid, s);
  read_globals(nc(), 0, ncid, s);
  read_variable_ids(nc(), 0, ncid, s);
  return read_attribute_records(nc(), 0, ncid, s);
}

// Checks the records of the fixture variables against what var_cdl wrote.
void expect_fixture_records(const qzsys_netcdf &s) {
  // Counts through the same list in the same order as fixture_cdl, so k is the number that was
  // written for this variable.
  int k = 1;
  for (Var v : kFixtureVars) {
    const qz_netcdf_attributes &a = s.attr[v];
    SCOPED_TRACE(kVars[v].name);
    const std::string ks = std::to_string(k);
    EXPECT_EQ(a.shape, kVars[v].shape);
    EXPECT_STREQ(a.type, ("T" + ks).c_str());
    EXPECT_STREQ(a.long_name, ("LN" + ks).c_str());
    EXPECT_STREQ(a.name_code, ("NC" + ks).c_str());
    if (a.shape != AttrShape::String) {
      EXPECT_STREQ(a.units, ("U" + ks).c_str());
      EXPECT_STREQ(a.unit_code, ("UC" + ks).c_str());
      EXPECT_STREQ(a.format_C, ("F" + ks).c_str());
      EXPECT_STREQ(a.orientation, ("O" + ks).c_str());
      // The value is held either as a double or as an integer, and the shape decides which member
      // to read. The written 8.5 and 9.25 for k = 8 are expected here as k + 0.5 and k + 1.25.
      if (a.offset_is_double()) {
        EXPECT_DOUBLE_EQ(a.add_offset.d, k + 0.5);
        EXPECT_DOUBLE_EQ(a.scale_factor.d, k + 1.25);
      } else {
        EXPECT_EQ(a.add_offset.i, k);
        EXPECT_EQ(a.scale_factor.i, k + 1);
      }
      if (a.bounds_are_double()) {
        EXPECT_DOUBLE_EQ(a.minimum.d, -100.0 * k - 0.5);
        EXPECT_DOUBLE_EQ(a.maximum.d, 100.0 * k + 0.5);
      } else {
        EXPECT_EQ(a.minimum.i, -100 * k);
        EXPECT_EQ(a.maximum.i, 100 * k);
      }
      // These three are integers in every numeric shape, so they need no choice of member.
      EXPECT_EQ(a.valid_minimum, -10 * k);
      EXPECT_EQ(a.valid_maximum, 10 * k);
      EXPECT_EQ(a.missing_value, 1000 + k);
    }
    ++k;
  }
}

void expect_fixture_globals(const qzsys_netcdf &s) {
  EXPECT_EQ(s.mbVersion, 3);
  EXPECT_STREQ(s.mbName, "Fixture");
  EXPECT_STREQ(s.mbClasse, "MB_SWATH_X");
  EXPECT_EQ(s.mbLevel, 2);
  EXPECT_EQ(s.mbNbrHistoryRec, 3);
  EXPECT_STREQ(s.mbTimeReference, "Ref1970");
  EXPECT_EQ(s.mbStartDate, 19000);
  EXPECT_EQ(s.mbEndTime, 2000);
  EXPECT_DOUBLE_EQ(s.mbEastLongitude, -3.25);
  EXPECT_STREQ(s.mbGeodesicSystem, "WGS84");
  EXPECT_STREQ(s.mbEllipsoidName, "Ellipsoid");
  EXPECT_DOUBLE_EQ(s.mbEllipsoidInvF, 298.25);
  EXPECT_EQ(s.mbProjType, 5);
  // The CDL lists twelve parameters, the numbers 1 to 12; the first ten are compared.
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(s.mbProjParameterValue[i], i + 1.0);
  EXPECT_EQ(s.mbSounder, 12);
  EXPECT_STREQ(s.mbShip, "Ship");
  EXPECT_DOUBLE_EQ(s.mbSounderOffset[2], 1.3);
  EXPECT_DOUBLE_EQ(s.mbVRUDelay, 0.03);
  EXPECT_DOUBLE_EQ(s.mbDraught, 5.5);
  EXPECT_EQ(s.mbNavType, 7);
  EXPECT_STREQ(s.mbTideRef, "TideRef");
  EXPECT_DOUBLE_EQ(s.mbMaxDepth, 2000.25);
  EXPECT_EQ(s.mbCycleCounter, 99);
}

TEST(CaraibesHeader, ReadsEveryValueOfTheCdl) {
  const std::string path = make_nc("header", fixture_cdl());
  Store s;
  int ncid = -1;
  ASSERT_EQ(nc().open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  EXPECT_EQ(read_header(ncid, *s), NC_NOERR);
  // The file can be closed before the checks because they look at the store and no longer at the
  // file.
  nc().close(ncid);

  // The order is that of kDimNames. The cycle dimension is 0 because the CDL is unlimited there
  // and has no data section.
  const std::size_t dims[kDimCount] = {4, 20, 20, 256, 2, 7, 0, 3};
  for (std::size_t d = 0; d < kDimCount; ++d) EXPECT_EQ(s->dim[d], dims[d]) << kDimNames[d];
  expect_fixture_globals(*s);
  expect_fixture_records(*s);
  // Variables the file lacks keep their id -1 and their defaults.
  EXPECT_EQ(s->id[mbTide], -1);
  EXPECT_STREQ(s->attr[mbTide].long_name, "Tide correction");
  // An id from the library can be 0, so any value from 0 up means that the variable was found.
  EXPECT_GE(s->id[mbReflectivity], 0);
}

TEST(CaraibesHeader, MissingLastOrientationFailsTheSection) {
  std::string cdl = fixture_cdl();
  // mbVelProfilTime is the twelfth fixture variable, hence "O12". The text must match the output
  // of var_cdl to the last space.
  const std::string line = "    mbVelProfilTime:orientation = \"O12\" ;\n";
  const auto at = cdl.find(line);
  // Stops the test if the line is not there, since an intact file would say nothing about a
  // missing attribute.
  ASSERT_NE(at, std::string::npos);
  cdl.erase(at, line.size());
  const std::string path = make_nc("noorient", cdl);
  Store s;
  int ncid = -1;
  ASSERT_EQ(nc().open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  // The status comes from the attribute step, so one absent orientation on the last variable is
  // enough to make it fail.
  EXPECT_NE(read_header(ncid, *s), NC_NOERR);
  nc().close(ncid);
}

TEST(CaraibesHeader, WriteRuleRoundTrips) {
  const std::string in = make_nc("wsrc", fixture_cdl());
  Store s;
  int ncid = -1;
  ASSERT_EQ(nc().open(in.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  // The status is not checked here; the first header test does that for the same CDL.
  read_header(ncid, *s);
  nc().close(ncid);

  const std::string out = temp_path("wout.nc");
  ASSERT_EQ(nc().create(out.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  // Dimensions, variables and attributes are all written while the new file is in define mode,
  // which enddef closes. The variables must be defined before their attributes can be attached.
  EXPECT_EQ(define_layout(nc(), 0, ncid, *s, true), NC_NOERR);
  write_globals(nc(), 0, ncid, *s);
  write_attribute_records(nc(), 0, ncid, *s, true);
  EXPECT_EQ(nc().enddef(ncid), NC_NOERR);
  nc().close(ncid);

  // Outside check; ncdump drops trailing NULs, so the width is checked below.
  const std::string dump = run("ncdump -h '" + out + "'");
  EXPECT_NE(dump.find("mbCycle:long_name = \"LN3\" ;"), std::string::npos) << dump.substr(0, 2000);
  // mbBeamBias has k = 8. Its minimum is the integer -100 * 8 while its add_offset is the double
  // 8.5, so this pair shows that the writer keeps the two types apart.
  EXPECT_NE(dump.find("mbBeamBias:minimum = -800 ;"), std::string::npos);
  EXPECT_NE(dump.find("mbBeamBias:add_offset = 8.5 ;"), std::string::npos);
  EXPECT_NE(dump.find(":mbCycleCounter = 99 ;"), std::string::npos);
  EXPECT_NE(dump.find("mbCycleNbr = UNLIMITED"), std::string::npos);

  Store back;
  ASSERT_EQ(nc().open(out.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  EXPECT_EQ(read_header(ncid, *back), NC_NOERR);
  std::size_t len = 0;
  EXPECT_EQ(nc().inq_attlen(ncid, back->id[mbCycle], "units", &len), NC_NOERR);
  // Texts are written at a fixed width and not at their own length: "U3" has 2 characters, yet the
  // attribute has the full width.
  EXPECT_EQ(len, kAttributeTextWidth);
  nc().close(ncid);
  expect_fixture_globals(*back);
  expect_fixture_records(*back);
  // Compares whole records for all variables, including those the fixture does not define. This is
  // stricter than comparing strings, as the bytes behind each terminator must match too.
  for (std::size_t v = 0; v < kVarCount; ++v)
    EXPECT_EQ(std::memcmp(&s->attr[v], &back->attr[v], sizeof(qz_netcdf_attributes)), 0) << kVars[v].name;
}

TEST(CaraibesHeader, AttributeFieldsStayBounded) {
  // A previous, longer text must not survive under a shorter one.
  struct Case {
    const char *what;
    std::string cdl_value;
    std::string expected;
  };
  const std::string c100(100, 'x');
  const std::string c64(64, 'y');
  // The field keeps at most 63 characters and a terminator. The 64-character case is the edge: the
  // text alone would fill the field and leave no room for the terminator.
  const Case cases[] = {
      {"10 characters", "\"abcdefghij\"", "abcdefghij"},
      {"64 characters, no terminator", "\"" + c64 + "\"", c64.substr(0, 63)},
      {"100 characters", "\"" + c100 + "\"", c100.substr(0, 63)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cdl = "netcdf t {\ndimensions:\n  mbBeamNbr = 2 ;\nvariables:\n  int mbBeam(mbBeamNbr) ;\n"
                            "    mbBeam:units = " + c.cdl_value + " ;\n    mbBeam:minimum = 4, 5, 6 ;\n}\n";
    const std::string path = make_nc("bounded", cdl);
    Store s;
    qz_netcdf_attributes &a = s->attr[mbBeam];
    // Fills the field to its last byte without a terminator, so any byte the read leaves before
    // the end of the new text would show up as a Z.
    std::memset(a.units, 'Z', sizeof a.units);
    a.valid_minimum = 77;  // the field after `maximum`'s neighbour must stay
    int ncid = -1;
    ASSERT_EQ(nc().open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    int varid = -1;
    ASSERT_EQ(nc().inq_varid(ncid, "mbBeam", &varid), NC_NOERR);
    EXPECT_EQ(get_text(nc(), ncid, varid, "units", a.units, sizeof a.units), NC_NOERR);
    // The second element is a guard. The attribute has three values, 4, 5 and 6, but the call asks
    // for one, so the -1 must survive.
    std::int32_t mins[2] = {0, -1};
    EXPECT_EQ(get_ints(nc(), ncid, varid, "minimum", mins, 1), NC_NOERR);
    nc().close(ncid);
    EXPECT_EQ(std::string(a.units), c.expected);
    EXPECT_EQ(a.units[sizeof a.units - 1], '\0');
    EXPECT_EQ(mins[0], 4);
    EXPECT_EQ(mins[1], -1);
  }
}

TEST(CaraibesLayout, SixteenFormat76VariablesOf57) {
  EXPECT_EQ(std::size(kVars), 57u);
  // The expected names are written out here by hand, independent of the table, so a changed mark
  // in the table is noticed.
  const char *only76[] = {"mbSonarFrequency",   "mbRangeScale",   "mbCompensationLayerMode", "mbTransmitBeamwidth",
                          "mbReceiveBeamwidth", "mbTransmitPulseLength", "mbAcrossBeamAngle", "mbAzimutBeamAngle",
                          "mbRange",            "mbSoundingBias", "mbReflectivity",         "mbReceptionHeave",
                          "mbAlongSlope",       "mbAcrossSlope",  "mbSLengthOfDetection",   "mbBeamBias"};
  std::size_t marked = 0;
  for (const VarLayout &l : kVars) {
    const bool listed = std::any_of(std::begin(only76), std::end(only76), [&](const char *n) { return std::strcmp(n, l.name) == 0; });
    // Compares both ways: a marked variable missing from the list fails, and so does a listed one
    // that is not marked.
    EXPECT_EQ(l.only76, listed) << l.name;
    marked += l.only76;
  }
  // The loop cannot see a listed name that has no row in the table; the count would then fall
  // short of 16.
  EXPECT_EQ(marked, 16u);
  EXPECT_EQ(std::size(kGlobals), kGlobalCount);
}

TEST(CaraibesStore, Defaults) {
  Store s;
  EXPECT_EQ(s->kind, 0);
  EXPECT_EQ(s->mbVersion, 108);
  EXPECT_STREQ(s->mbName, " ");
  EXPECT_STREQ(s->mbClasse, "MB_SWATH");
  EXPECT_EQ(s->mbProjType, -1);
  // This default is not an empty string but a field full of blanks, 63 of them before the
  // terminator, unlike mbName, which is a single blank.
  EXPECT_EQ(std::string(s->mbGeodesicSystem), std::string(63, ' '));
  EXPECT_EQ(std::string(s->mbShip), std::string(255, ' '));
  EXPECT_EQ((*s)[Dim::NameLength], 20u);
  EXPECT_EQ((*s)[Dim::CommentLength], 256u);
  EXPECT_EQ((*s)[Dim::AntennaNbr], 1u);
  EXPECT_EQ((*s)[Dim::VelocityProfilNbr], 2u);
  // An id of -1 and a null array together are the state of a variable that no file has supplied.
  for (std::size_t v = 0; v < kVarCount; ++v) {
    EXPECT_EQ(s->id[v], -1);
    EXPECT_EQ(s->array[v], nullptr);
  }
  EXPECT_STREQ(s->attr[mbDepth].orientation, "inverse");
  EXPECT_STREQ(s->attr[mbCycle].unit_code, "falseT_DEFINED");
  EXPECT_STREQ(s->attr[mbTransmitBeamwidth].units, "Hz");
  EXPECT_STREQ(s->attr[mbRange].format_C, "%.d");
  // 65535 does not fit a signed 16-bit integer, so the field for the missing value has to be wider
  // than the short heading data.
  EXPECT_EQ(s->attr[mbHeading].missing_value, 65535);
  EXPECT_EQ(s->attr[mbAzimutBeamAngle].missing_value, 32767);
  EXPECT_DOUBLE_EQ(s->attr[mbOrdinate].scale_factor.d, 5e-8);
  EXPECT_DOUBLE_EQ(s->attr[mbBeamBias].scale_factor.d, 0.1);
  EXPECT_EQ(s->attr[mbBeamBias].minimum.i, -32767);
  EXPECT_EQ(s->attr[mbHistDate].add_offset.i, 2440588);
  EXPECT_STREQ(s->attr[mbHistAutor].type, "string");
}

// Fills every array of a store at the given lengths with a pattern.
void fill(qzsys_netcdf &s, std::size_t hist, std::size_t ant, std::size_t beams, unsigned char seed) {
  // The dimensions must be set before the loop, because elements() works out the array lengths
  // from them.
  s[Dim::HistoryRecNbr] = hist;
  s[Dim::AntennaNbr] = ant;
  s[Dim::BeamNbr] = beams;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const std::size_t bytes = s.elements(static_cast<Var>(v)) * kVars[v].element_size();
    int error = 0;
    // Uses the library's allocator because the store's own functions later resize and free these
    // arrays. A failing ASSERT leaves this function alone; the calling test goes on.
    ASSERT_EQ(qz_mallocd(0, "test", __LINE__, bytes, &s.array[v], &error), QZ_SUCCESS);
    // Each byte depends on the seed, the variable and the position, cut to 8 bits. With seeds 7
    // and 99 the same position always differs by 92, so a destination byte that was not copied
    // cannot match by chance.
    for (std::size_t i = 0; i < bytes; ++i) static_cast<unsigned char *>(s.array[v])[i] = static_cast<unsigned char>(seed + v + i);
    // Gives each variable an id other than -1, so that a reset id can be told from an untouched
    // one.
    s.id[v] = static_cast<int>(v);
  }
}

TEST(CaraibesStore, CopyIntoLargerAndSmallerStores) {
  struct Case {
    const char *what;
    std::size_t hist, ant, beams;
  };
  // The source has 20 history records, 3 antennas and 11 beams. One destination is larger in all
  // three and the other smaller, so both ways of changing the array sizes are covered.
  const Case cases[] = {{"destination larger", 40, 4, 30}, {"destination smaller", 1, 1, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Store src, dst;
    fill(*src, 20, 3, 11, 7);
    std::strcpy(src->mbShip, "Copied ship");
    src->mbProjParameterValue[9] = 9.5;
    src->mbCycleCounter = 42;
    std::strcpy(src->attr[mbDepth].units, "cm");
    std::strcpy(src->comment, "a comment");
    fill(*dst, c.hist, c.ant, c.beams, 99);
    // The first copy meets arrays of other sizes; the second meets a destination that already has
    // the source's dimensions. Both must give the same result.
    for (int twice = 0; twice < 2; ++twice) {
      int error = 0;
      ASSERT_EQ(qzsys_netcdf_copy(0, nullptr, src.p, dst.p, &error), QZ_SUCCESS);
    }
    EXPECT_STREQ(dst->mbShip, "Copied ship");
    EXPECT_DOUBLE_EQ(dst->mbProjParameterValue[9], 9.5);
    EXPECT_EQ(dst->mbCycleCounter, 42);
    EXPECT_STREQ(dst->attr[mbDepth].units, "cm");
    EXPECT_STREQ(dst->comment, "a comment");
    // Starts at 1 and so leaves out the first dimension, CIB_BLOCK_DIM, from the comparison.
    for (std::size_t d = 1; d < kDimCount; ++d) EXPECT_EQ(dst->dim[d], src->dim[d]) << kDimNames[d];
    for (std::size_t v = 0; v < kVarCount; ++v) {
      SCOPED_TRACE(kVars[v].name);
      // The length comes from the source. The destination has the same dimensions by now, so the
      // comparison covers each copied array in full.
      const std::size_t bytes = src->elements(static_cast<Var>(v)) * kVars[v].element_size();
      // The layout table decides which variables a copy carries over; the others are expected to
      // be gone, with both array and id reset.
      if (kVars[v].copied()) {
        EXPECT_EQ(dst->id[v], src->id[v]);
        ASSERT_NE(dst->array[v], nullptr);
        EXPECT_EQ(std::memcmp(dst->array[v], src->array[v], bytes), 0);
      } else {
        // Amplitude-side arrays of another size are dropped, not left too short.
        EXPECT_EQ(dst->array[v], nullptr);
        EXPECT_EQ(dst->id[v], -1);
      }
    }
  }
}

}  // namespace

}  // namespace test_caraibes_store
