// CARAIBES swath files made from CDL holding every variable of the format:
// values of the first cycle through qz_get_all, and copies through
// read_ping/write_ping whose ncdump equals the original's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_caraibes_fixture_copy {

namespace {

using namespace qz::netcdf;

// Builds complete netCDF files from generated CDL text and runs them through the library's reader
// and writer. The integers come from cycle_value and data_cdl, the attributes from a freshly
// allocated store, and full_cdl joins both into one text that ncgen turns into a file. One test
// reads records through qz_get_all and compares the first cycle with the generated integers times
// their scales. The other copies a file twice, comparing the ncdump text of the first copy and the
// bytes of the second. The external tools ncgen and ncdump have to be on the path.
constexpr int kAntennas = 4, kBeams = 20, kCycles = 5;
constexpr double kFBounds[4] = {-360, 360, -90, 90};
// The time window and bounds are wide enough to keep every fixture cycle: day 19000 falls in
// January 2022, and the positions lie near 45 north and 4.5 west.
constexpr int kFBegin[7] = {1962, 1, 1, 0, 0, 0, 0};
constexpr int kFEnd[7] = {2062, 1, 1, 0, 0, 0, 0};

// Values of the fixture's cycle c at antenna or beam i.
int cycle_value(Var v, int c, int i) {
  // Values that the tests compare are spelled out, and each depends on the cycle, the index or
  // both where the test needs to tell them apart. Positions use the default scales: 900000000 *
  // 5e-8 = 45 and -45000000 * 1e-7 = -4.5.
  switch (v) {
    case mbDate: return 19000 + c;
    case mbTime: return 3600000 + 1000 * c;
    case mbOrdinate: return 900000000 + 1000 * c + i;
    case mbAbscissa: return -45000000 - 1000 * c - i;
    case mbHeading: return 4500 + c;
    case mbDepthScale: return 1;
    case mbDistanceScale: return 2;
    case mbDepth: return 100000 + 100 * c + i;
    case mbAcrossDistance: return -1000 + 100 * i;
    case mbAlongDistance: return i - c;
    // The flagged beam uses 1, not the 4 that insert writes, so reading a second nonzero code is
    // covered too.
    case mbSFlag: return i == 1 ? 0 : i == 2 ? 1 : 2;  // null, flagged, good
    case mbReflectivity: return -40 + i + c;
    // Remaining variables get a number from 0 to 99 that differs between neighbouring indexes. The
    // range fits a char, so one formula serves all element types.
    default: return (static_cast<int>(v) * 7 + c * 3 + i) % 100;
  }
}

std::string cdl_double(double x) {
  char buf[40];
  // Seventeen significant digits are enough to bring any double back exactly.
  std::snprintf(buf, sizeof buf, "%.17g", x);
  std::string s = buf;
  // A bare 5 would be read as an integer by ncgen and change the attribute's type, so it is
  // written as "5."; 1e-07 already has an exponent and is left alone.
  if (s.find_first_of(".e") == std::string::npos) s += ".";
  return s;
}

// Bytes as a CDL string, every byte escaped.
std::string cdl_bytes(const std::vector<int> &bytes) {
  std::string s = "\"";
  char buf[8];
  for (int b : bytes) {
    // Three octal digits are always written, so a following byte cannot be taken as part of the
    // escape. The mask makes negative values usable: -40 becomes 216, written as \330.
    std::snprintf(buf, sizeof buf, "\\%03o", b & 0xff);
    s += buf;
  }
  return s + "\"";
}

std::string cdl_list(const std::vector<int> &values) {
  std::string s;
  // The separator goes before every value but the first, so an empty list gives an empty string.
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + std::to_string(values[i]);
  return s;
}

// Attributes as a store fresh from the constructor holds them: a copy
// carries the writing store's records, so the original must hold the same.
std::string attribute_cdl(Var v) {
  void *p = nullptr;
  int error = 0;
  qzsys_netcdf_alloc(0, nullptr, &p, &error);
  // The attributes are copied out by value because the store is released on the next line.
  const qz_netcdf_attributes a = static_cast<qzsys_netcdf *>(p)->attr[v];
  qzsys_netcdf_deall(0, nullptr, &p, &error);
  const std::string n = std::string("    ") + kVars[v].name + ":";
  std::ostringstream o;
  auto text = [&](const char *name, const char *value) { o << n << name << " = \"" << value << "\" ;\n"; };
  auto number = [&](const char *name, const AttrNumber &x, bool is_double) {
    // The flag says which member of the number is in use: d for a double, i for an integer.
    // Printing the matching member also gives the attribute the right type in the file.
    o << n << name << " = " << (is_double ? cdl_double(x.d) : std::to_string(x.i)) << " ;\n";
  };
  text("type", a.type);
  text("long_name", a.long_name);
  text("name_code", a.name_code);
  // Text variables carry only these three attributes, so units, scales and limits are left out for
  // them.
  if (a.shape == AttrShape::String) return o.str();
  text("units", a.units);
  text("unit_code", a.unit_code);
  number("add_offset", a.add_offset, a.offset_is_double());
  // The scale factor shares its type with the offset, while minimum and maximum have a separate
  // test.
  number("scale_factor", a.scale_factor, a.offset_is_double());
  number("minimum", a.minimum, a.bounds_are_double());
  number("maximum", a.maximum, a.bounds_are_double());
  o << n << "valid_minimum = " << a.valid_minimum << " ;\n" << n << "valid_maximum = " << a.valid_maximum << " ;\n";
  o << n << "missing_value = " << a.missing_value << " ;\n";
  text("format_C", a.format_C);
  text("orientation", a.orientation);
  return o.str();
}

std::string data_cdl(Var v) {
  const VarLayout &l = kVars[v];
  std::vector<int> values;
  std::string texts;
  // Per-cycle variables list all values of cycle 0, then of cycle 1 and so on, matching the order
  // of dimensions in which mbCycleNbr comes first.
  if (l.kind != Kind::Fixed) {
    const int n = l.count == Dim::AntennaNbr ? kAntennas : kBeams;
    for (int c = 0; c < kCycles; ++c)
      for (int i = 0; i < n; ++i) values.push_back(cycle_value(v, c, i));
  } else if (l.count == Dim::HistoryRecNbr) {
    // Every one of the 20 slots is given: the writer clears the unused ones.
    const char *autor[] = {"ann", "bob", "cyd"}, *module[] = {"acq", "edit", "grid"},
               *comment[] = {"first", "second", "third"};
    for (int i = 0; i < 20; ++i) {
      // Three of the slots are used, in step with mbNbrHistoryRec in the global attributes; the
      // others are written as 0.
      if (v == mbHistDate) values.push_back(i < 3 ? 17000 + i : 0);
      if (v == mbHistTime) values.push_back(i < 3 ? 1000 * i + 5 : 0);
      if (v == mbHistCode) values.push_back(i < 3 ? 1 : 0);
    }
    const char **t = v == mbHistAutor ? autor : v == mbHistModule ? module : comment;
    // Only history variables with a second dimension hold text. For the numeric ones texts stays
    // empty and the values gathered above are used.
    if (l.width != Dim::None)
      for (int i = 0; i < 3; ++i) texts += std::string(i ? ", " : "") + "\"" + t[i] + "\"";
  } else if (v == mbVelProfilRef) {
    texts = "\"svp-a\", \"svp-b\"";
  } else {
    // Fixed variables counted by neither antenna nor beam get two values, the size declared for
    // mbVelocityProfilNbr.
    const int n = l.count == Dim::AntennaNbr ? kAntennas : l.count == Dim::BeamNbr ? kBeams : 2;
    // For 20 values, i / 5 gives 0 for the first five and 3 for the last five, which spreads the
    // beams evenly over the four antennas.
    for (int i = 0; i < n; ++i) values.push_back(v == mbAntenna ? i / 5 : (static_cast<int>(v) + 3 * i) % 100);
  }
  // Text wins when there is any; otherwise char data is escaped byte by byte and wider integers
  // are listed as decimals.
  std::string body = !texts.empty() ? texts : l.type == NC_CHAR ? cdl_bytes(values) : cdl_list(values);
  return std::string("  ") + l.name + " = " + body + " ;\n";
}

// A whole file of the format: 3 history records, 5 cycles of 4 antennas and 20 beams.
std::string full_cdl(bool format76) {
  std::ostringstream o;
  o << "netcdf full {\ndimensions:\n  mbHistoryRecNbr = 20 ;\n  mbNameLength = 20 ;\n  mbCommentLength = 256 ;\n"
    << "  mbAntennaNbr = " << kAntennas << " ;\n  mbBeamNbr = " << kBeams << " ;\n"
    << "  mbCycleNbr = UNLIMITED ;\n  mbVelocityProfilNbr = 2 ;\nvariables:\n";
  // CDL wants all declarations before the data section, so the values are gathered here while the
  // declarations go straight to the stream.
  std::string data;
  for (std::size_t k = 0; k < kVarCount; ++k) {
    const Var v = static_cast<Var>(k);
    const VarLayout &l = kVars[v];
    // A format 75 file leaves these variables out completely, which is why the first-cycle test
    // expects no amplitudes from it.
    if (l.only76 && !format76) continue;
    o << "  " << (l.type == NC_INT ? "int" : l.type == NC_SHORT ? "short" : "char") << " " << l.name << "(";
    // The unlimited dimension has to come first in a classic netCDF variable.
    if (l.kind != Kind::Fixed) o << "mbCycleNbr, ";
    o << kDimNames[static_cast<int>(l.count)];
    if (l.width != Dim::None) o << ", " << kDimNames[static_cast<int>(l.width)];
    o << ") ;\n" << attribute_cdl(v);
    data += data_cdl(v);
  }
  // Several of these values follow from the generated data and must change with it: the end date
  // 19004 and end time 3604000 belong to cycle 4, mbCycleCounter equals kCycles, and three history
  // records are filled. The suffix s makes a number a short.
  o << R"(
// global attributes:
  :mbVersion = 108s ; :mbName = "Fixture" ; :mbClasse = "MB_SWATH" ; :mbLevel = 2s ;
  :mbNbrHistoryRec = 3s ; :mbTimeReference = "Julian date for 1970/01/01 = 2 440 588" ;
  :mbStartDate = 19000 ; :mbStartTime = 3600000 ; :mbEndDate = 19004 ; :mbEndTime = 3604000 ;
  :mbNorthLatitude = 45.5 ; :mbSouthLatitude = 44.5 ; :mbEastLongitude = -3.25 ; :mbWestLongitude = -4.75 ;
  :mbMeridian180 = "M180" ; :mbGeoDictionnary = "GD" ; :mbGeoRepresentation = "GR" ; :mbGeodesicSystem = "WGS84" ;
  :mbEllipsoidName = "Ellipsoid" ; :mbEllipsoidA = 6378137. ; :mbEllipsoidInvF = 298.25 ; :mbEllipsoidE2 = 0.0066 ;
  :mbProjType = 5s ; :mbProjParameterValue = 1., 2., 3., 4., 5., 6., 7., 8., 9., 10. ;
  :mbProjParameterCode = "PC" ; :mbSounder = 12s ; :mbShip = "Vessel" ; :mbSurvey = "Survey" ; :mbReference = "Refer" ;
  :mbAntennaOffset = 0.1, 0.2, 0.3 ; :mbAntennaDelay = 0.01 ; :mbSounderOffset = 1.1, 1.2, 1.3 ;
  :mbSounderDelay = 0.02 ; :mbVRUOffset = 2.1, 2.2, 2.3 ; :mbVRUDelay = 0.03 ; :mbHeadingBias = 0.4 ;
  :mbRollBias = 0.5 ; :mbPitchBias = 0.6 ; :mbHeaveBias = 0.7 ; :mbDraught = 5.5 ; :mbNavType = 7s ;
  :mbNavRef = "NavRef" ; :mbTideType = 8s ; :mbTideRef = "TideRef" ; :mbMinDepth = 10.5 ; :mbMaxDepth = 2000.25 ;
  :mbCycleCounter = 5 ;
data:
)";
  o << data << "}\n";
  return o.str();
}

std::string make_full(const qz::test::TempDir &dir, bool format76) {
  const std::string cdl = dir.path("full.cdl"), nc = dir.path(format76 ? "full76.nc" : "full75.nc");
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // ncgen opens it.
  std::ofstream(cdl) << full_cdl(format76);
  EXPECT_EQ(std::system(("ncgen -b -o '" + nc + "' '" + cdl + "'").c_str()), 0);
  return nc;
}

std::string ncdump(const std::string &path) {
  std::string out;
  // If the command cannot be started, the result is an empty string; the copy test guards against
  // comparing two of those.
  if (FILE *p = popen(("ncdump '" + path + "'").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  // That line differs between an original and its copy even when the contents agree, so it is cut
  // off before comparing.
  const std::size_t eol = out.find('\n');  // the first line names the file
  return eol == std::string::npos ? out : out.substr(eol);
}

std::string bytes_of(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Copies every record of `in` to `out`; returns the kinds written.
std::vector<int> copy_records(const std::string &in, const std::string &out, int format) {
  void *r = nullptr, *w = nullptr, *store = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0, kind = 0;
  double bt = 0, et = 0;
  std::vector<int> kinds;
  // Opened with the wide bounds and time window, so that no record is filtered out of the copy.
  EXPECT_EQ(qz_read_init(0, in.c_str(), format, 1, 0, kFBounds, kFBegin, kFEnd, 0.0, 1e9, &r, &bt, &et, &nb, &na, &ns,
                         &error),
            QZ_SUCCESS);
  EXPECT_EQ(qz_write_init(0, out.c_str(), format, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  // The reader's own store is also handed to the writer, so whatever the reader leaves in it is
  // what gets written.
  qz_get_store(0, r, &store, &error);
  // The limit only stops a reader that never reports the end; a fixture holds eight records.
  for (int i = 0; i < 50; ++i) {
    // Reset on every pass, so the value checked after the loop comes from the read that ended it.
    error = 0;
    if (qz_read_ping(0, r, store, &kind, &error) != QZ_SUCCESS) break;
    EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_SUCCESS);
    kinds.push_back(kind);
  }
  // Shows that the loop stopped at the end of the file and not at some other read failure or at
  // the limit.
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(qz_close(0, &r, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
  return kinds;
}

TEST(CaraibesFullFile, FirstCycleIsTheCdlTimesItsScales) {
  qz::test::TempDir dir;
  for (int format : {QZF_QZNETCDF, QZF_QZNCDFXT}) {
    SCOPED_TRACE(format);
    // The two formats share one set of expectations, apart from the amplitudes.
    const bool f76 = format == QZF_QZNCDFXT;
    const std::string path = make_full(dir, f76);
    void *ptr = nullptr, *store = nullptr;
    int error = 0, nb = 0, na = 0, ns = 0;
    double bt = 0, et = 0;
    ASSERT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, kFBounds, kFBegin, kFEnd, 0.0, 1e9, &ptr, &bt, &et, &nb, &na,
                           &ns, &error),
              QZ_SUCCESS);
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
    std::vector<char> flag(256), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(256), amp(256), across(256), along(256), ss(256), ssx(256), ssl(256);
    std::vector<int> kinds;
    // Eight records and the end of file fit well within this limit.
    for (int i = 0; i < 20; ++i) {
      error = 0;
      const int status = qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                                    &altitude, &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(),
                                    across.data(), along.data(), ss.data(), ssx.data(), ssl.data(), comment.data(),
                                    &error);
      if (status != QZ_SUCCESS) break;
      kinds.push_back(kind);
      // Three history records are delivered as comments first, so the fourth record is the first
      // cycle.
      if (kinds.size() != 4) continue;
      // The first cycle: the CDL's integers times the default scale factors.
      EXPECT_DOUBLE_EQ(time_d, 19000 * 86400.0 + 3600.0);
      EXPECT_NEAR(lat, 900000000 * 5e-8, 5e-8);
      EXPECT_NEAR(lon, -45000000 * 1e-7, 1e-7);
      EXPECT_NEAR(heading, 45.0, 0.01);
      ASSERT_EQ(nbath, kBeams);
      EXPECT_EQ(namp, f76 ? kBeams : 0);
      for (int b = 0; b < kBeams; ++b) {
        SCOPED_TRACE(b);
        // Raw flags 0, 1 and 2 of the fixture should read as null, manually flagged and good.
        const char expected = b == 1 ? QZ_FLAG_NULL : b == 2 ? (QZ_FLAG_MANUAL | QZ_FLAG_FLAG) : QZ_FLAG_NONE;
        EXPECT_EQ(flag[b], expected);
        EXPECT_NEAR(bath[b], (100000 + b) * 0.01, 0.01);
        // The distance scale byte is 2, so each count is worth 2 * 0.01: beam 0 has -1000 counts
        // and lies at -20. Depths use a byte of 1 and so 0.01 per count.
        EXPECT_NEAR(across[b], (-1000 + 100 * b) * 2 * 0.01, 0.02);
        EXPECT_NEAR(along[b], b * 2 * 0.01, 0.02);
        if (f76) {
          EXPECT_NEAR(amp[b], (-40 + b) * 0.5, 0.5);
        }
      }
    }
    // Three history records of kind 2, then five cycles of kind 1.
    EXPECT_EQ(kinds, (std::vector<int>{2, 2, 2, 1, 1, 1, 1, 1}));
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(qz_close(0, &ptr, &error), QZ_SUCCESS);
  }
}

TEST(CaraibesFullFile, CopyDumpsLikeTheOriginalAndCopiesItselfExactly) {
  qz::test::TempDir dir;
  for (int format : {QZF_QZNETCDF, QZF_QZNCDFXT}) {
    SCOPED_TRACE(format);
    const std::string original = make_full(dir, format == QZF_QZNCDFXT);
    const std::string copy = dir.path("copy.nc"), again = dir.path("again.nc");
    EXPECT_EQ(copy_records(original, copy, format), (std::vector<int>{2, 2, 2, 1, 1, 1, 1, 1}));
    const std::string want = ncdump(original), got = ncdump(copy);
    // These three searches show that the dump of the original really holds cycles, history and
    // depths. Without them, two empty or truncated dumps could compare equal.
    ASSERT_NE(want.find("mbCycleNbr = UNLIMITED ; // (5 currently)"), std::string::npos) << want.substr(0, 300);
    ASSERT_NE(want.find("\"bob\""), std::string::npos);
    ASSERT_NE(want.find("100000, 100001, 100002"), std::string::npos);
    // Text is compared here because ncgen and the library's writer need not lay out a file in the
    // same way.
    EXPECT_EQ(got, want);
    copy_records(copy, again, format);
    // Both files come from the same writer, so here every byte has to agree. This would reveal a
    // value that changes on each copy.
    EXPECT_EQ(bytes_of(again), bytes_of(copy));
  }
}

}  // namespace

}  // namespace test_caraibes_fixture_copy
