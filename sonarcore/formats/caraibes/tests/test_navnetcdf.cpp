// CARAIBES netCDF navigation format 167: a CDL-made file read through the
// library, copies through read_ping/write_ping, written files checked with
// ncdump, files the reader must refuse, and the store's conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "sonarcore/formats/caraibes/qzsys_navnetcdf.hpp"
#include "sonarcore/io/qz_netcdf_header.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_navnetcdf {

namespace {

using namespace qz::navnetcdf;

constexpr double kNavBounds[4] = {-360, 360, -90, 90};
constexpr int kNavBegin[7] = {1962, 1, 1, 0, 0, 0, 0};
constexpr int kNavEnd[7] = {2062, 1, 1, 0, 0, 0, 0};
// The fixture's CDL repeats this number as text in mbPointCounter, and some tests use it as 49 or
// 50, so a change here must be carried over to them.
constexpr int kPositions = 50;

// The fixture's integers of position i.
struct Raw {
  // These are the numbers as stored, before the scale factors in the CDL are applied. The tests
  // multiply them out themselves to get the expected values.
  int date, time, lat, lon, alt, imm, heading, speed;
};
Raw raw(int i) {
  // The day steps from 19000 to 19001 at position 25. Position 0 is 900000000 * 5e-8 = 45 degrees
  // of latitude, -45000000 * 1e-7 = -4.5 degrees of longitude and 3600000 ms, or 01:00. Altitude,
  // immersion and speed stay small enough for the shorts they are declared as.
  return {19000 + i / 25, 3600000 + 1000 * i, 900000000 + 12345 * i, -45000000 - 777 * i,
          100 + i,        10 + i,             100 * i,                500 + i};
}

// Lists f(0) to f(49) separated by commas, as a CDL data section wants them. The parameter is a
// plain function pointer, so the lambdas passed to it must not capture anything.
std::string values(int (*f)(int)) {
  std::string s;
  for (int i = 0; i < kPositions; ++i) s += (i ? ", " : "") + std::to_string(f(i));
  return s;
}

// Edits of the fixture: text removed from it and history settings.
struct NavCdl {
  // Each text is removed at its first occurrence only. Taking out a variable needs two entries,
  // its declaration and its data line, or ncgen would meet data for an undeclared variable.
  std::vector<std::string> drop;
  // Pairs of old and new text, applied after the removals and in order, so an entry sees the
  // result of the ones before it.
  std::vector<std::pair<std::string, std::string>> replace;
  // Goes into mbNbrHistoryRec alone. The table keeps its 20 rows and its two filled ones, so a
  // count that contradicts them can be set.
  int history_in_use = 2;
  // Sets the length of mbCommentLength, the width of a history comment and of any other variable
  // an edit declares with that dimension.
  int comment_length = 256;
  std::string first_comment = "first";
};

// Writes the CDL text of the fixture with two history rows and 50 positions, then applies the
// edits to the finished text. Edits have to match it character for character, spaces and line ends
// included, so a change to the wording here can break the tests that pass them.
std::string nav_cdl(const NavCdl &e = {}) {
  std::ostringstream o;
  o << "netcdf nav {\ndimensions:\n  mbHistoryRecNbr = 20 ;\n  mbNameLength = 20 ;\n  mbCommentLength = "
    << e.comment_length << " ;\n  mbPositionNbr = UNLIMITED ;\nvariables:\n"
    << "  int mbHistDate(mbHistoryRecNbr) ;\n  int mbHistTime(mbHistoryRecNbr) ;\n  char mbHistCode(mbHistoryRecNbr) ;\n"
    << "  char mbHistAutor(mbHistoryRecNbr, mbNameLength) ;\n  char mbHistModule(mbHistoryRecNbr, mbNameLength) ;\n"
    << "  char mbHistComment(mbHistoryRecNbr, mbCommentLength) ;\n"
    << "  int mbDate(mbPositionNbr) ;\n  int mbTime(mbPositionNbr) ;\n"
    << "  int mbOrdinate(mbPositionNbr) ;\n    mbOrdinate:scale_factor = 5.e-08 ;\n"
    << "  int mbAbscissa(mbPositionNbr) ;\n    mbAbscissa:scale_factor = 1.e-07 ;\n"
    << "  short mbAltitude(mbPositionNbr) ;\n    mbAltitude:scale_factor = 0.2 ;\n"
    << "  short mbImmersion(mbPositionNbr) ;\n    mbImmersion:scale_factor = 0.2 ;\n"
    << "  int mbHeading(mbPositionNbr) ;\n    mbHeading:scale_factor = 0.01 ;\n"
    << "  short mbSpeed(mbPositionNbr) ;\n    mbSpeed:scale_factor = 0.01 ;\n"
    << "  char mbPType(mbPositionNbr) ;\n  char mbPQuality(mbPositionNbr) ;\n"
    << "  char mbPFlag(mbPositionNbr) ;\n    mbPFlag:orientation = \"direct\" ;\n"
    << "\n// global attributes:\n  :mbName = \"NavFixture\" ; :mbNbrHistoryRec = " << e.history_in_use << "s ;\n"
    << "  :mbStartDate = 19000 ; :mbNorthLatitude = 46.5 ; :mbProjParameterValue = 1., 2., 3., 4., 5., 6., 7., 8., 9., 10. ;\n"
    << "  :mbShip = \"Vessel\" ; :mbPointCounter = 50 ;\n"
    << "data:\n  mbHistDate = 17000, 17001 ;\n  mbHistTime = 5, 6 ;\n  mbHistCode = \"\\001\\001\" ;\n"
    << "  mbHistAutor = \"ann\", \"bob\" ;\n  mbHistModule = \"acq\", \"edit\" ;\n"
    << "  mbHistComment = \"" << e.first_comment << "\", \"second\" ;\n"
    << "  mbDate = " << values([](int i) { return raw(i).date; }) << " ;\n"
    << "  mbTime = " << values([](int i) { return raw(i).time; }) << " ;\n"
    << "  mbOrdinate = " << values([](int i) { return raw(i).lat; }) << " ;\n"
    << "  mbAbscissa = " << values([](int i) { return raw(i).lon; }) << " ;\n"
    << "  mbAltitude = " << values([](int i) { return raw(i).alt; }) << " ;\n"
    << "  mbImmersion = " << values([](int i) { return raw(i).imm; }) << " ;\n"
    << "  mbHeading = " << values([](int i) { return raw(i).heading; }) << " ;\n"
    << "  mbSpeed = " << values([](int i) { return raw(i).speed; }) << " ;\n"
    << "  mbPType = \"" << std::string(kPositions, 'T') << "\" ;\n  mbPQuality = \"" << std::string(kPositions, 'Q')
    << "\" ;\n  mbPFlag = \"" << std::string(kPositions, 'F') << "\" ;\n}\n";
  std::string cdl = o.str();
  for (const std::string &d : e.drop) {
    const std::size_t at = cdl.find(d);
    // A text that is not found fails the test. Otherwise the unedited fixture would be used and a
    // test could pass without trying its case.
    EXPECT_NE(at, std::string::npos) << d;
    if (at != std::string::npos) cdl.erase(at, d.size());
  }
  for (const auto &[from, to] : e.replace) {
    const std::size_t at = cdl.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first match is replaced, and declarations come before data in the text, so a
    // pattern found in both changes the declaration.
    if (at != std::string::npos) cdl.replace(at, from.size(), to);
  }
  return cdl;
}

std::string make_nav(const qz::test::TempDir &dir, const std::string &name, const std::string &cdl) {
  const std::string c = dir.path(name + ".cdl"), nc = dir.path(name + ".nc");
  // The temporary stream closes at the end of the statement, so the CDL is complete on disk when
  // ncgen starts.
  std::ofstream(c) << cdl;
  EXPECT_EQ(std::system(("ncgen -b -o '" + nc + "' '" + c + "'").c_str()), 0);
  return nc;
}

// Returns the whole ncdump text, including the first line with the file's name, so it is meant for
// searching and not for comparing two files.
std::string nav_dump(const std::string &path) {
  std::string out;
  if (FILE *p = popen(("ncdump '" + path + "'").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Reads in binary mode, so offsets into the string are offsets into the file. The tests use that
// to patch the header, to cut at a chosen byte and to compare copies.
std::string nav_bytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// An open format-167 reader and what each record gave.
struct NavReader {
  // A constructor cannot use ASSERT, so a failed opening is only recorded as a failure and the
  // code goes on to ask for the store.
  explicit NavReader(const std::string &path) {
    EXPECT_EQ(qz_read_init(0, path.c_str(), QZF_NVNETCDF, 1, 0, kNavBounds, kNavBegin, kNavEnd, 0.0, 1e9, &ptr, &bt,
                           &et, &nb, &na, &ns, &error),
              QZ_SUCCESS);
    // The store is fetched once and then refilled by each read, so what s() shows is the latest
    // record and a value must be looked at before the next read.
    qz_get_store(0, ptr, &store, &error);
  }
  ~NavReader() {
    // Closes the reader even when an ASSERT leaves the test early.
    if (ptr != nullptr) qz_close(0, &ptr, &error);
  }
  int read() {
    // Cleared first, so that after a failure `error` belongs to the latest call.
    error = 0;
    return qz_read_ping(0, ptr, store, &kind, &error);
  }
  qzsys_navnetcdf &s() const { return *static_cast<qzsys_navnetcdf *>(store); }
  // Initialised before the constructor body runs, although declared last. The destructor closes
  // ptr, so a NavReader is passed by reference: a copy would close the same reader again.
  void *ptr = nullptr, *store = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0, kind = 0;
  double bt = 0, et = 0;
};

// Kinds read until the first fatal error, and that error.
std::vector<int> kinds_of(NavReader &r) {
  std::vector<int> kinds;
  // The cap of 200 is above the number of records in the files passed here and keeps a reader
  // without an end from hanging the test. On return the store still holds the last record, which
  // callers inspect.
  for (int i = 0; i < 200 && r.read() == QZ_SUCCESS; ++i) kinds.push_back(r.kind);
  return kinds;
}

// History comes before positions in these files, so the expected sequence is all comments and then
// all survey records.
std::vector<int> expected_kinds(int comments, int positions) {
  std::vector<int> k(comments, QZ_DATA_COMMENT);
  k.insert(k.end(), positions, QZ_DATA_DATA);
  return k;
}

void copy_nav(const std::string &in, const std::string &out) {
  // Declared before the writer is opened and destroyed when the function returns, so its store
  // stays valid for the whole loop.
  NavReader r(in);
  void *w = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_NVNETCDF, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  while (r.read() == QZ_SUCCESS) EXPECT_EQ(qz_write_ping(0, w, r.store, &error), QZ_SUCCESS);
  // Tells a copy that reached the end of the data from one that stopped early on some other error.
  EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
  // Closing here, before the return, completes the file, so the caller can open, compare or copy
  // it at once.
  EXPECT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
}

TEST(NavNetcdfRead, CommentsThenPositionsAsTheCdlScaled) {
  qz::test::TempDir dir;
  NavReader r(make_nav(dir, "fixture", nav_cdl()));
  const char *comments[] = {"first", "second"};
  for (const char *c : comments) {
    ASSERT_EQ(r.read(), QZ_SUCCESS);
    EXPECT_EQ(r.kind, QZ_DATA_COMMENT);
    EXPECT_STREQ(r.s().comment, c);
  }
  for (int i = 0; i < kPositions; ++i) {
    ASSERT_EQ(r.read(), QZ_SUCCESS) << i;
    ASSERT_EQ(r.kind, QZ_DATA_DATA);
    // The kind is checked for each position but the values only for three: the first, the first of
    // the second day and the last.
    if (i != 0 && i != 25 && i != kPositions - 1) continue;
    SCOPED_TRACE(i);
    int kind = 0, time_i[7], error = 0;
    double time_d, lon, lat, speed, heading, draft, roll, pitch, heave, depth, altitude;
    ASSERT_EQ(qz_extract_nav(0, r.ptr, r.store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft, &roll,
                             &pitch, &heave, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qz_extract_altitude(0, r.ptr, r.store, &kind, &depth, &altitude, &error), QZ_SUCCESS);
    const Raw x = raw(i);
    // Position 25 has day 19001 and 3625000 ms, which gives 1641686400 + 3625 = 1641690025
    // seconds.
    EXPECT_DOUBLE_EQ(time_d, x.date * 86400.0 + x.time * 0.001);
    EXPECT_DOUBLE_EQ(lat, x.lat * 5e-8);
    EXPECT_DOUBLE_EQ(lon, x.lon * 1e-7);
    EXPECT_DOUBLE_EQ(heading, x.heading * 0.01);
    EXPECT_DOUBLE_EQ(speed, x.speed * 0.01);
    // The draft comes from mbImmersion: position 0 stores 10, and 10 * 0.2 is 2.
    EXPECT_DOUBLE_EQ(draft, x.imm * 0.2);
    EXPECT_DOUBLE_EQ(altitude, x.alt * 0.2);
    EXPECT_EQ(r.s().mbPFlag, 'F');
  }
  // Reading on after the end must give the same answer again, with kind back at 0 and not left at
  // the last record's.
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(r.read(), QZ_FAILURE);
    EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.kind, 0);
  }
}

TEST(NavNetcdfRead, GetAllGivesEveryPosition) {
  qz::test::TempDir dir;
  NavReader r(make_nav(dir, "getall", nav_cdl()));
  int kind = 0, time_i[7], nbath, namp, nss, surveys = 0, comments = 0;
  double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
  char comment[QZ_COMMENT_MAXLINE];
  for (int i = 0; i < 100; ++i) {
    r.error = 0;
    // A navigation record has no beams or sidescan, so those arrays are passed as null and only
    // the comment gets a buffer.
    if (qz_get_all(0, r.ptr, &r.store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                   &sonardepth, &nbath, &namp, &nss, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, comment, &r.error) != QZ_SUCCESS)
      break;
    comments += kind == QZ_DATA_COMMENT;
    // The increment happens after the comparison, so the condition holds at the fiftieth survey,
    // which is position 49, and the counter still ends at 50.
    if (kind == QZ_DATA_DATA && surveys++ == 49) {
      EXPECT_DOUBLE_EQ(lat, raw(49).lat * 5e-8);
    }
  }
  EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(comments, 2);
  EXPECT_EQ(surveys, kPositions);
}

TEST(NavNetcdfRead, RefusedFilesEndAtOnceWithoutARecord) {
  struct Case {
    const char *what;
    NavCdl edit;
  };
  // Each edit breaks a single thing and leaves a file ncgen accepts. For the history count, 21 is
  // one more than the 20 rows of the table, and -1 lies below the valid range.
  const Case cases[] = {
      {"no mbPFlag", {.drop = {"  char mbPFlag(mbPositionNbr) ;\n    mbPFlag:orientation = \"direct\" ;\n",
                               "  mbPFlag = \"" + std::string(kPositions, 'F') + "\" ;\n"}, .replace = {}}},
      {"no orientation of mbPFlag", {.drop = {"    mbPFlag:orientation = \"direct\" ;\n"}, .replace = {}}},
      {"no mbPointCounter", {.drop = {" :mbPointCounter = 50 ;"}, .replace = {}}},
      {"more history in use than rows", {.drop = {}, .replace = {}, .history_in_use = 21}},
      {"negative history count", {.drop = {}, .replace = {}, .history_in_use = -1}},
      // Read with one start and count, a second dimension would be read past them.
      {"mbPFlag with two dimensions",
       {.drop = {}, .replace = {{"char mbPFlag(mbPositionNbr)", "char mbPFlag(mbPositionNbr, mbNameLength)"}}}},
      {"history without mbHistComment",
       {.drop = {"  char mbHistComment(mbHistoryRecNbr, mbCommentLength) ;\n",
                 "  mbHistComment = \"first\", \"second\" ;\n"}, .replace = {}}},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The opening itself is expected to succeed, as the NavReader constructor checks. The refusal
    // shows at the first read, which gives the end of the data in place of even the history
    // comments.
    NavReader r(make_nav(dir, "refused", nav_cdl(c.edit)));
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(r.read(), QZ_FAILURE);
      EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(r.kind, 0);
    }
  }
}

// The header's record count is raised far past what the file holds: the
// reader must still come to an end, not walk two billion records.
TEST(NavNetcdfRead, RecordCountBeyondTheFileEnds) {
  qz::test::TempDir dir;
  const std::string path = make_nav(dir, "inflated", nav_cdl());
  std::string bytes = nav_bytes(path);
  // The byte offset used next holds for the classic netCDF layout, whose files begin with these
  // three letters and a version byte.
  ASSERT_EQ(bytes.compare(0, 3, "CDF"), 0);
  // The length 4 is given explicitly, so the string is exactly as long as the field it replaces
  // and the rest of the header does not move.
  bytes.replace(4, 4, std::string("\x7f\xff\xff\xff", 4));  // numrecs, big-endian
  // The temporary stream closes at the end of the statement, before the reader opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  NavReader r(path);
  int calls = 0;
  // Twice the file size bounds the loop for a reader that does not stop. The test then asks for
  // fewer calls than the file has bytes, since a record takes up at least one byte.
  const int limit = 2 * static_cast<int>(bytes.size());
  while (calls < limit && !(r.read() == QZ_FAILURE && r.kind == 0)) ++calls;
  EXPECT_LT(calls, static_cast<int>(bytes.size()));
  EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
}

TEST(NavNetcdfRead, LongHistoryCommentIsCutAndTerminated) {
  qz::test::TempDir dir;
  // The comment fills its 300 characters completely, so the file holds no terminator for it and
  // the reader has to supply one.
  NavReader r(make_nav(dir, "long", nav_cdl({.drop = {}, .replace = {}, .comment_length = 300, .first_comment = std::string(300, 'x')})));
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  ASSERT_EQ(r.kind, QZ_DATA_COMMENT);
  // The store's text is cut to 255 characters and a terminator. Bounding strnlen by the buffer
  // keeps the check inside it if the terminator were absent.
  EXPECT_EQ(strnlen(r.s().comment, sizeof r.s().comment), 255u);
  int kind = 0, time_i[7], nbath, namp, nss, error = 0;
  double v[5];
  // Filled with question marks so that the terminator found below must have been written by
  // qz_extract and was not there from the start.
  std::vector<char> comment(QZ_COMMENT_MAXLINE, '?');
  ASSERT_EQ(qz_extract(0, r.ptr, r.store, &kind, time_i, &v[0], &v[1], &v[2], &v[3], &v[4], &nbath, &namp, &nss,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, comment.data(), &error),
            QZ_SUCCESS);
  EXPECT_EQ(std::string(comment.data()), std::string(255, 'x'));
  // Reading the long comment must not disturb the next row of the table.
  ASSERT_EQ(r.read(), QZ_SUCCESS);
  EXPECT_STREQ(r.s().comment, "second");
}

// Positions of a long file, distinct in every variable, so that a value
// taken from the wrong block, record or variable shows.
struct Long {
  // The member widths matter: put_long_positions picks the netCDF call from the size of each type,
  // 4 bytes for int, 2 for short and 1 for text.
  std::int32_t date, time, lat, lon;
  std::int16_t alt, imm;
  std::int32_t heading;
  std::int16_t speed;
  char type, quality, flag;
};
Long long_position(int i) {
  // The 32-bit values stay in range up to the 25000 positions used: the latitude ends at
  // -150304989 and the longitude at 421726133. Altitude and immersion wrap when narrowed to 16
  // bits, which is harmless because raw values are compared. At i = 5000 the altitude is 35000 and
  // is stored as -30536.
  return {18000 + i / 1000,
          (i * 37) % 86400000,
          -900000000 + 29989 * i,
          1700000000 - 51133 * i,
          static_cast<std::int16_t>(i * 7),
          static_cast<std::int16_t>(-3 * i),
          (i * 11) % 36000,
          static_cast<std::int16_t>(i % 3000),
          static_cast<char>('a' + i % 26),
          static_cast<char>('A' + i % 23),
          static_cast<char>('0' + i % 10)};
}

// Puts `n` positions into the fixture file through netCDF itself.
void put_long_positions(const std::string &path, int n) {
  const qz::netcdf::Api &nc = *qz::netcdf::api();
  int ncid = -1;
  // Opened for writing in place: the fixture's variables, attributes and history stay, and only
  // the position values are replaced.
  ASSERT_EQ(nc.open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
  std::vector<Long> p;
  for (int i = 0; i < n; ++i) p.push_back(long_position(i));
  // Takes a pointer to a member and gathers that member from all positions into one vector, since
  // netCDF wants the values of a variable side by side and not spread over structs.
  auto column = [&](auto member) {
    std::vector<std::remove_cvref_t<decltype(p[0].*member)>> c;
    for (const Long &x : p) c.push_back(x.*member);
    return c;
  };
  // Writing starts at record 0, so the fixture's 50 positions are overwritten, and the unlimited
  // dimension grows to n.
  const std::size_t start[1] = {0}, count[1] = {static_cast<std::size_t>(n)};
  auto put = [&](const char *name, const auto &values) {
    int var = -1;
    ASSERT_EQ(nc.inq_varid(ncid, name, &var), NC_NOERR) << name;
    using T = typename std::remove_cvref_t<decltype(values)>::value_type;
    int status = NC_NOERR;
    // The call follows the type in memory and not the variable's type in the file. For a speed
    // declared as int, the short version is still used and netCDF converts the values.
    if constexpr (sizeof(T) == 4)
      status = nc.put_vara_int(ncid, var, start, count, values.data());
    else if constexpr (sizeof(T) == 2)
      status = nc.put_vara_short(ncid, var, start, count, values.data());
    else
      status = nc.put_vara_text(ncid, var, start, count, values.data());
    EXPECT_EQ(status, NC_NOERR) << name;
  };
  put("mbDate", column(&Long::date));
  put("mbTime", column(&Long::time));
  put("mbOrdinate", column(&Long::lat));
  put("mbAbscissa", column(&Long::lon));
  put("mbAltitude", column(&Long::alt));
  put("mbImmersion", column(&Long::imm));
  put("mbHeading", column(&Long::heading));
  put("mbSpeed", column(&Long::speed));
  put("mbPType", column(&Long::type));
  put("mbPQuality", column(&Long::quality));
  put("mbPFlag", column(&Long::flag));
  // The new record count and data must be on disk before the reader under test opens the file.
  EXPECT_EQ(nc.close(ncid), NC_NOERR);
}

// Files of several read blocks, larger than netCDF's read buffer; one with
// a wide record variable the reader skips, which makes its blocks shorter,
// and one whose records hold the variables in another order.
TEST(NavNetcdfRead, LongFilesGiveEveryPositionOfEveryBlock) {
  struct Case {
    const char *what;
    int positions;
    NavCdl edit;
  };
  // A plain record takes 44 bytes, so 25000 of them make 1100000 bytes. With mbPad of 1000
  // characters a record grows to 1044 bytes, and 3000 of them take about 3.1 million.
  const Case cases[] = {
      {"positions only", 25000, {}},
      {"a wide record variable",
       3000,
       {.drop = {},
        .replace = {{"  char mbPType(mbPositionNbr) ;",
                     "  char mbPad(mbPositionNbr, mbCommentLength) ;\n  char mbPType(mbPositionNbr) ;"}},
        .comment_length = 1000}},
      {"date and time swapped in the records",
       3000,
       {.drop = {},
        .replace = {{"  int mbDate(mbPositionNbr) ;\n  int mbTime(mbPositionNbr) ;",
                     "  int mbTime(mbPositionNbr) ;\n  int mbDate(mbPositionNbr) ;"}}}},
      // Read through the library, which converts it; taken as two bytes it
      // would give the high half.
      {"speed stored as int",
       3000,
       {.drop = {}, .replace = {{"  short mbSpeed(mbPositionNbr) ;", "  int mbSpeed(mbPositionNbr) ;"}}}},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = make_nav(dir, "long", nav_cdl(c.edit));
    put_long_positions(path, c.positions);
    NavReader r(path);
    // The two history comments of the fixture are still there and come before the positions.
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(r.read(), QZ_SUCCESS);
      ASSERT_EQ(r.kind, QZ_DATA_COMMENT);
    }
    for (int i = 0; i < c.positions; ++i) {
      ASSERT_EQ(r.read(), QZ_SUCCESS) << i;
      ASSERT_EQ(r.kind, QZ_DATA_DATA) << i;
      const Long x = long_position(i);
      const qzsys_navnetcdf &s = r.s();
      // The stored integers are compared directly, without scaling, so a difference of one unit is
      // seen. The fields are joined into one condition so that a mismatch stops the test with a
      // single message.
      const bool same = s.mbDate == x.date && s.mbTime == x.time && s.mbOrdinate == x.lat && s.mbAbscissa == x.lon &&
                        s.mbAltitude == x.alt && s.mbImmersion == x.imm && s.mbHeading == x.heading &&
                        s.mbSpeed == x.speed && s.mbPType == x.type && s.mbPQuality == x.quality && s.mbPFlag == x.flag;
      ASSERT_TRUE(same) << "position " << i << ": date " << s.mbDate << " time " << s.mbTime << " lat "
                        << s.mbOrdinate << " speed " << s.mbSpeed << " flag " << s.mbPFlag;
    }
    EXPECT_EQ(r.read(), QZ_FAILURE);
    EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
  }
}

TEST(NavNetcdfWrite, CopyKeepsPositionsAndGlobalsAndCopiesItselfExactly) {
  qz::test::TempDir dir;
  const std::string original = make_nav(dir, "original", nav_cdl());
  const std::string copy = dir.path("copy.nc"), again = dir.path("again.nc");
  copy_nav(original, copy);
  // Both files are read in step, each into its own store, so records with the same number can be
  // compared directly.
  NavReader a(original), b(copy);
  const std::vector<int> want = expected_kinds(2, kPositions);
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(a.read(), QZ_SUCCESS);
    ASSERT_EQ(b.read(), QZ_SUCCESS);
    ASSERT_EQ(b.kind, want[k]);
    if (want[k] == QZ_DATA_COMMENT) {
      EXPECT_STREQ(b.s().comment, a.s().comment);
      continue;
    }
    // The variables before kNavHistoryVars belong to the history table and are not part of a
    // position, so the loop starts after them. Comparing bytes through position() covers a
    // variable later added to the table without a change here.
    for (std::size_t v = kNavHistoryVars; v < kNavVarCount; ++v)
      EXPECT_EQ(std::memcmp(a.s().position(NavVar(v)), b.s().position(NavVar(v)), kNavVars[v].element_size()), 0)
          << kNavVars[v].name;
  }
  EXPECT_EQ(b.read(), QZ_FAILURE);
  EXPECT_EQ(b.error, QZ_ERROR_READ_EOF);
  // The table gives each global's offset in the store, so the same bytes are compared in both.
  // This runs after both readers have taken in their files.
  for (const auto &g : kNavGlobals) {
    // Turns a global's type and count into bytes. Types other than char, short and int are taken
    // as 8 bytes wide, so 10 doubles give 80.
    const std::size_t bytes = g.count * (g.type == NC_CHAR ? 1 : g.type == NC_SHORT ? 2 : g.type == NC_INT ? 4 : 8);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char *>(&a.s()) + g.offset,
                          reinterpret_cast<const char *>(&b.s()) + g.offset, bytes),
              0)
        << g.name;
  }
  EXPECT_STREQ(b.s().mbShip, "Vessel");
  EXPECT_DOUBLE_EQ(b.s().mbProjParameterValue[9], 10.0);
  // The history keeps its authors, modules, dates and times.
  EXPECT_EQ(std::string(static_cast<const char *>(b.s().history[mbHistAutor]) + 20), "bob");
  EXPECT_EQ(static_cast<const std::int32_t *>(b.s().history[mbHistDate])[1], 17001);
  copy_nav(copy, again);
  // The first copy may differ from ncgen's file in layout, and only its values are compared. From
  // then on the writer's output must reproduce itself byte for byte.
  EXPECT_EQ(nav_bytes(again), nav_bytes(copy));
}

// Writes `n` positions through the own store after `comments`; returns the file.
std::string write_positions(const qz::test::TempDir &dir, const std::string &name, int n,
                            const std::vector<std::string> &comments = {}) {
  const std::string path = dir.path(name);
  void *w = nullptr, *store = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  EXPECT_EQ(qz_write_init(0, path.c_str(), QZF_NVNETCDF, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  // There is no reader here: the store comes from the writer's own descriptor and is filled by the
  // insert calls below.
  qz_get_store(0, w, &store, &error);
  for (const std::string &c : comments) EXPECT_EQ(qz_put_comment(0, w, c.c_str(), &error), QZ_SUCCESS);
  // The date fields are left at zero. The day and milliseconds come from the time in seconds
  // passed beside them, as the expected mbDate of 18518 shows.
  const int t[7] = {};
  for (int i = 0; i < n; ++i) {
    // This call has no place for a draft and passes speed 0. The qz_insert_nav call that follows
    // sets both, 3.2 and 8.5, so it has to come second and before the write.
    EXPECT_EQ(qz_insert(0, w, store, QZ_DATA_DATA, t, 1.6e9 + i, -4.5 + 0.001 * i, 45.25, 0, 90.5, 0, 0, 0, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error),
              QZ_SUCCESS);
    EXPECT_EQ(qz_insert_nav(0, w, store, t, 1.6e9 + i, -4.5 + 0.001 * i, 45.25, 8.5, 90.5, 3.2, 0, 0, 0, &error),
              QZ_SUCCESS);
    EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_SUCCESS);
  }
  EXPECT_EQ(qz_put_comment(0, w, "too late", &error), QZ_SUCCESS);  // passed over
  EXPECT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
  return path;
}

TEST(NavNetcdfWrite, PositionsWithoutACommentFirst) {
  qz::test::TempDir dir;
  const std::string path = write_positions(dir, "nocomment.nc", 10);
  const std::string text = nav_dump(path);
  EXPECT_NE(text.find("mbPositionNbr = UNLIMITED ; // (10 currently)"), std::string::npos) << text.substr(0, 300);
  // Without comments the table still has one row, while the count in use is 0, so the reader must
  // not give that row as a comment.
  EXPECT_NE(text.find("mbHistoryRecNbr = 1 ;"), std::string::npos);
  EXPECT_NE(text.find(":mbNbrHistoryRec = 0s ;"), std::string::npos);
  NavReader r(path);
  EXPECT_EQ(kinds_of(r), expected_kinds(0, 10));
  EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
  // The store still holds the last of the 10 positions. 1600000009 seconds are 18518 whole days
  // and 44809 seconds, so mbTime is 44809000.
  EXPECT_EQ(r.s().mbDate, 18518);
  EXPECT_EQ(r.s().mbTime, static_cast<int>((1.6e9 + 9 - 18518 * 86400.0) * 1000));
  // The expected numbers are divided by the scale factor and truncated, not rounded: 45.25 / 5e-8
  // is 905000000, 8.5 / 0.01 is 850 and 3.2 / 0.2 is 16.
  EXPECT_EQ(r.s().mbOrdinate, static_cast<int>(45.25 / 5e-8));
  EXPECT_EQ(r.s().mbSpeed, static_cast<int>(8.5 / 0.01));
  EXPECT_EQ(r.s().mbImmersion, static_cast<int>(3.2 / 0.2));
}

// The position values of every survey record of `path` in turn, each as its
// variables' bytes; `ended` tells whether the reading ended at the data's end.
std::vector<std::string> positions_of(const std::string &path, bool *ended) {
  std::vector<std::string> out;
  void *ptr = nullptr, *store = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0, kind = 0;
  double bt = 0, et = 0;
  *ended = true;  // a file that does not open has no data
  if (qz_read_init(0, path.c_str(), QZF_NVNETCDF, 1, 0, kNavBounds, kNavBegin, kNavEnd, 0.0, 1e9, &ptr, &bt, &et, &nb,
                   &na, &ns, &error) != QZ_SUCCESS)
    return out;
  qz_get_store(0, ptr, &store, &error);
  // One reference is enough, because each read refills the same store.
  const auto &s = *static_cast<const qzsys_navnetcdf *>(store);
  // A reader that never reports an end stops here with error 0, so `ended` is false and the
  // caller's check fails.
  for (int calls = 0; calls < 100000; ++calls) {
    error = 0;
    if (qz_read_ping(0, ptr, store, &kind, &error) != QZ_SUCCESS) break;
    if (kind != QZ_DATA_DATA) continue;
    std::string values;
    // Joins the raw bytes of a position's variables in table order, so that two positions are
    // equal exactly when their strings are.
    for (std::size_t v = kNavHistoryVars; v < kNavVarCount; ++v)
      values.append(static_cast<const char *>(s.position(NavVar(v))), kNavVars[v].element_size());
    out.push_back(values);
  }
  *ended = error == QZ_ERROR_READ_EOF;
  qz_close(0, &ptr, &error);
  return out;
}

// A file cut short gives the positions it holds whole and then ends, as a
// file of only those would; never one read from past its end.
TEST(NavNetcdfRead, CutFileGivesOnlyItsWholePositions) {
  qz::test::TempDir dir;
  constexpr int kWritten = 400;
  // The comment puts a row in use into the history, so the cut files also have something to read
  // ahead of the first position.
  const std::string full = write_positions(dir, "full.nc", kWritten, {"before"});
  bool ended = false;
  const std::vector<std::string> all = positions_of(full, &ended);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kWritten));
  ASSERT_TRUE(ended);
  qz::netcdf::RecordLayout layout;
  ASSERT_TRUE(qz::netcdf::record_layout(full.c_str(), &layout));
  ASSERT_EQ(layout.recsize, 44u);  // 8 numbers and 3 characters, each padded to 4 bytes
  // The record variable that begins earliest marks where the records start, and so the length of
  // the header and the fixed variables.
  const std::uint64_t records = std::ranges::min(layout.variables, {}, &qz::netcdf::RecordVariable::begin).begin;
  const std::uint64_t size = std::filesystem::file_size(full);
  // The file ends with its last record, so the sizes below can be worked out from the start of the
  // records in steps of 44 bytes.
  ASSERT_EQ(size, records + kWritten * 44u);

  struct Case {
    const char *what;
    std::uint64_t size;
    std::size_t positions;
  };
  // A record counts only when its last value is there: 123 * 44 + 40 bytes stop just before the
  // final 4-byte slot of record 123, so 123 positions remain, as many as for a cut at 123 * 44.
  const Case cases[] = {
      {"inside the header", records / 2, 0},
      {"at the start of the records", records, 0},
      {"within the first record", records + 30, 0},
      {"mid-record", records + 10 * 44 + 20, 10},
      {"before the last value of a record", records + 123 * 44 + 40, 123},
      {"on a record boundary", records + 123 * 44, 123},
      {"one record short", size - 44, kWritten - 1},
      {"uncut", size, kWritten},
  };
  const std::string bytes = nav_bytes(full);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cut = dir.path("cut.nc");
    // The same cut file is written anew for each case, always from the complete bytes and not from
    // the previous cut.
    ASSERT_TRUE(qz::test::write_file(cut, bytes.substr(0, c.size)));
    const std::vector<std::string> got = positions_of(cut, &ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(got.size(), c.positions);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], all[i]) << "position " << i;
  }
}

// Positions of a fixed dimension next to a short record variable: the
// records tell nothing about how many positions the file holds.
TEST(NavNetcdfRead, FixedPositionsBesideRecordsAreAllGiven) {
  qz::test::TempDir dir;
  // The positions become a fixed dimension of 50, and mbExtra alone uses the new unlimited
  // dimension, with 2 records. A reader that took the record count for the number of positions
  // would stop after 2.
  const NavCdl edit{
      .drop = {},
      .replace = {{"mbPositionNbr = UNLIMITED ;", "mbPositionNbr = 50 ;\n  mbOther = UNLIMITED ;"},
                  {"  int mbDate(mbPositionNbr) ;", "  int mbExtra(mbOther) ;\n  int mbDate(mbPositionNbr) ;"},
                  {"data:\n", "data:\n  mbExtra = 1, 2 ;\n"}}};
  NavReader r(make_nav(dir, "fixed", nav_cdl(edit)));
  EXPECT_EQ(kinds_of(r), expected_kinds(2, kPositions));
  EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.s().mbOrdinate, raw(kPositions - 1).lat);
}

// Position values a file lacks read as 0 at every position, not as what a
// program put in the store for the position before; a second file read
// into the same store leaves none of the first file's arrays behind.
TEST(NavNetcdfRead, VariablesTheFileLacksReadAsZeroAtEveryPosition) {
  // Asks the library's own memory account for the number of blocks in use, so a count taken before
  // and after shows whether something was left allocated.
  const auto live_blocks = [] {
    int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
    size_t size = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
    return nalloc;
  };
  qz::test::TempDir dir;
  // Both variables are taken out completely, each with its declaration, scale factor and data
  // line, so the file stays valid without them.
  const NavCdl edit{.drop = {"  short mbImmersion(mbPositionNbr) ;\n    mbImmersion:scale_factor = 0.2 ;\n",
                             "  short mbSpeed(mbPositionNbr) ;\n    mbSpeed:scale_factor = 0.01 ;\n",
                             "  mbImmersion = " + values([](int i) { return raw(i).imm; }) + " ;\n",
                             "  mbSpeed = " + values([](int i) { return raw(i).speed; }) + " ;\n"},
                    .replace = {}};
  const std::string without = make_nav(dir, "without_speed", nav_cdl(edit));
  const int blocks = live_blocks();
  {
    NavReader r(without);
    // Two comments and then position 0, which the next line confirms.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(r.read(), QZ_SUCCESS);
    ASSERT_EQ(r.kind, QZ_DATA_DATA);
    const int t[7] = {2022, 1, 1, 0, 0, 0, 0};
    // Puts a speed and a draft into the reader's store, as a program editing a record would. The
    // two checks make sure the numbers are not 0, or the later tests for 0 would prove nothing.
    const auto put_nav = [&] {
      ASSERT_EQ(qz_insert_nav(0, r.ptr, r.store, t, 1.6e9, -4.5, 45.25, 8.5, 90.5, 3.2, 0, 0, 0, &r.error), QZ_SUCCESS);
      ASSERT_NE(r.s().mbSpeed, 0);
      ASSERT_NE(r.s().mbImmersion, 0);
    };
    put_nav();
    ASSERT_EQ(r.read(), QZ_SUCCESS);
    // The latitude shows that position 1 was really read, so the zeros next to it come from this
    // read.
    EXPECT_EQ(r.s().mbOrdinate, raw(1).lat);
    EXPECT_EQ(r.s().mbSpeed, 0);
    EXPECT_EQ(r.s().mbImmersion, 0);
    put_nav();
    // Opened on the same file but used only for its descriptor: its records are read into the
    // first reader's store, which already holds arrays from the first file.
    NavReader other(without);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qz_read_ping(0, other.ptr, r.store, &other.kind, &other.error), QZ_SUCCESS);
    // Position 0 again, since the second reader starts from the beginning while the store last
    // held position 1.
    EXPECT_EQ(r.s().mbOrdinate, raw(0).lat);
    EXPECT_EQ(r.s().mbSpeed, 0);
    EXPECT_EQ(r.s().mbImmersion, 0);
  }
  // Both readers have gone out of scope by now. Arrays replaced without being freed when the
  // second file was read would leave the count above the one taken before.
  EXPECT_EQ(live_blocks(), blocks);
}

TEST(NavNetcdfWrite, HistoryAuthorFromTheEnvironment) {
  // The value is copied into a string because the pointer from getenv may no longer be valid after
  // setenv. An unset variable is kept apart from an empty one, so the end of the test can restore
  // either.
  const std::optional<std::string> user = std::getenv("USER") ? std::optional<std::string>(std::getenv("USER")) : std::nullopt;
  const std::optional<std::string> logname =
      std::getenv("LOGNAME") ? std::optional<std::string>(std::getenv("LOGNAME")) : std::nullopt;
  struct Case {
    const char *user, *logname, *author;
  };
  // USER goes before LOGNAME, and with neither set the author is Unknown. The last name has 25
  // letters and is cut to the 20 that a row holds.
  const Case cases[] = {
      {"surveyor", "other", "surveyor"},
      {nullptr, "logger", "logger"},
      {nullptr, nullptr, "Unknown"},
      {"abcdefghijklmnopqrstuvwxy", nullptr, "abcdefghijklmnopqrst"},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.author);
    c.user ? setenv("USER", c.user, 1) : unsetenv("USER");
    c.logname ? setenv("LOGNAME", c.logname, 1) : unsetenv("LOGNAME");
    // One comment more than 20, so that the writer has to enlarge its history table; the dimension
    // checked below is then 40.
    std::vector<std::string> comments(21, "note");
    comments[20] = "twenty-first";
    NavReader r(write_positions(dir, "history.nc", 2, comments));
    EXPECT_EQ(kinds_of(r), expected_kinds(21, 2));
    EXPECT_EQ(r.s()[NavDim::HistoryRecNbr], 40u);
    // The pointer leads into the store's history, which stays readable here because the reader is
    // still open.
    const char *autor = static_cast<const char *>(r.s().history[mbHistAutor]);
    // A name of 20 characters fills its row and leaves no terminator, so the length is bounded by
    // the row and not left to find its own end.
    EXPECT_EQ(std::string(autor, strnlen(autor, 20)), c.author);
    // Row 20, the twenty-first comment, starts at character 20 * 20 = 400. It lies in the enlarged
    // part of the table, so the fields there must be filled as well.
    EXPECT_EQ(std::string(static_cast<const char *>(r.s().history[mbHistModule]) + 20 * 20), "QZ-Suite");
    EXPECT_EQ(static_cast<const char *>(r.s().history[mbHistCode])[20], 1);
    // Row 21 is the first one not in use, and its code must be 0 where the rows in use have 1.
    EXPECT_EQ(static_cast<const char *>(r.s().history[mbHistCode])[21], 0);
  }
  // The environment belongs to the whole process, so later tests would otherwise see the names set
  // here.
  user ? setenv("USER", user->c_str(), 1) : unsetenv("USER");
  logname ? setenv("LOGNAME", logname->c_str(), 1) : unsetenv("LOGNAME");
}

// A variable the writer cannot define (its name is taken) keeps id -1, the
// id of the global attributes: its attributes must not land there.
TEST(NavNetcdfWrite, UndefinedVariableLeavesTheGlobalsAlone) {
  qz::test::TempDir dir;
  const std::string path = dir.path("taken.nc");
  void *w = nullptr, *store = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_NVNETCDF, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  const qz::netcdf::Api &nc = *qz::netcdf::api();
  // The id is taken from the writer's descriptor, so the extra definitions land in the file the
  // writer is about to define itself.
  const int ncid = static_cast<qz_io_descriptor *>(w)->ncid;
  int dim = -1, var = -1;
  ASSERT_EQ(nc.def_dim(ncid, "other", 3, &dim), NC_NOERR);
  // Takes the name before the writer's first write, with another type and dimension, so that the
  // writer's own definition of mbSpeed must fail.
  ASSERT_EQ(nc.def_var(ncid, "mbSpeed", NC_DOUBLE, 1, &dim, &var), NC_NOERR);
  qz_get_store(0, w, &store, &error);
  const int t[7] = {};
  ASSERT_EQ(qz_insert(0, w, store, QZ_DATA_DATA, t, 1.6e9, 1.0, 2.0, 0, 3.0, 0, 0, 0, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  error = 0;
  EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  qz_close(0, &w, &error);
  const std::string text = nav_dump(path);
  // Attributes of variables come earlier in the dump, so the searches below see only the global
  // ones and the data after them.
  const std::string globals = text.substr(text.find("// global attributes:"));
  EXPECT_EQ(globals.find(":long_name"), std::string::npos) << globals.substr(0, 400);
  EXPECT_EQ(globals.find(":scale_factor"), std::string::npos);
  // The writer's own globals must still be there, so the missing attributes above are not due to
  // an empty section.
  EXPECT_NE(globals.find(":mbPointCounter = 0 ;"), std::string::npos);
}

TEST(NavNetcdfWrite, FailedPositionPutIsAWriteError) {
  qz::test::TempDir dir;
  void *w = nullptr, *store = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  ASSERT_EQ(qz_write_init(0, dir.path("failed.nc").c_str(), QZF_NVNETCDF, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  qz_get_store(0, w, &store, &error);
  const int t[7] = {};
  ASSERT_EQ(qz_insert(0, w, store, QZ_DATA_DATA, t, 1.6e9, 1.0, 2.0, 0, 3.0, 0, 0, 0, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  // A first good write gets the definitions out of the way, so the next failure comes from putting
  // a position into a file already set up.
  ASSERT_EQ(qz_write_ping(0, w, store, &error), QZ_SUCCESS);
  qz::netcdf::api()->close(static_cast<qz_io_descriptor *>(w)->ncid);
  error = 0;
  EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  // The result is left unchecked, as the netCDF file was already closed by hand.
  qz_close(0, &w, &error);
}

struct NavStore {
  // The store is made without a descriptor, which is passed as null, so the conversions are tested
  // without a file.
  NavStore() { EXPECT_EQ(qzsys_navnetcdf_alloc(0, nullptr, &p, &error), QZ_SUCCESS); }
  ~NavStore() { qzsys_navnetcdf_deall(0, nullptr, &p, &error); }
  qzsys_navnetcdf &s() const { return *static_cast<qzsys_navnetcdf *>(p); }
  int insert(double time_d, double lon, double lat, double heading) {
    const int t[7] = {};
    error = 0;
    // The arguments are time, longitude, latitude, a speed of 0 and the heading, followed by three
    // zero counts, for which the arrays can be null.
    return qzsys_navnetcdf_insert(0, nullptr, p, QZ_DATA_DATA, t, time_d, lon, lat, 0, heading, 0, 0, 0, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error);
  }
  void *p = nullptr;
  int error = 0;
};

TEST(NavNetcdfStore, ConversionsTruncateTowardZero) {
  NavStore st;
  // 1700000000.5 seconds are 19675 days and 80000.5 seconds. The angles are divided by their scale
  // factors: 45 / 5e-8, 45 / 1e-7 and 123.45 / 0.01.
  ASSERT_EQ(st.insert(1700000000.5, 45.0, 45.0, 123.45), QZ_SUCCESS);
  EXPECT_EQ(st.s().mbDate, 19675);
  EXPECT_EQ(st.s().mbTime, 80000500);
  EXPECT_EQ(st.s().mbOrdinate, 900000000);
  EXPECT_EQ(st.s().mbAbscissa, 450000000);
  EXPECT_EQ(st.s().mbHeading, 12345);
  // Just before 1970 the day truncates to 0 and not to -1, which leaves the whole -1.5 seconds as
  // negative milliseconds.
  ASSERT_EQ(st.insert(-1.5, 0, 0, 0), QZ_SUCCESS);
  EXPECT_EQ(st.s().mbDate, 0);
  EXPECT_EQ(st.s().mbTime, -1500);
  int error = 0;
  ASSERT_EQ(qzsys_navnetcdf_insert_altitude(0, nullptr, st.p, 1.0, 12.5, &error), QZ_SUCCESS);
  // 12.5 / 0.2 is 62.5, and the fraction is dropped, not rounded up.
  EXPECT_EQ(st.s().mbAltitude, 62);
  ASSERT_EQ(qzsys_navnetcdf_insert_altitude(0, nullptr, st.p, 1.0, 7000.0, &error), QZ_SUCCESS);
  EXPECT_EQ(st.s().mbAltitude, -30536);  // the low 16 bits of 35000
}

// Date fields of positions from their day and milliseconds: day and year
// edges, the ends of the format's dates, and milliseconds outside the day,
// in an order that changes the day and comes back to it.
TEST(NavNetcdfStore, DateFieldsOfEveryPosition) {
  struct Case {
    std::int32_t date, ms;
    // Year, month, day, hour, minute, second and microsecond, so 3723456 ms is expected as 1, 2, 3
    // and 456000.
    int want[7];
  };
  // 86400000 ms on day 19000 carries over to midnight of the next day, and -1500 ms on day 0 goes
  // back to 23:59:58.5 on the last day of 1969. One store serves all the cases, so a date kept
  // from the case before would show.
  const Case cases[] = {
      {19000, 3723456, {2022, 1, 8, 1, 2, 3, 456000}},
      {19000, 86399999, {2022, 1, 8, 23, 59, 59, 999000}},
      {19000, 86400000, {2022, 1, 9, 0, 0, 0, 0}},
      {0, 0, {1970, 1, 1, 0, 0, 0, 0}},
      {-1, 86399999, {1969, 12, 31, 23, 59, 59, 999000}},
      {0, -1500, {1969, 12, 31, 23, 59, 58, 500000}},
      {19000, 1, {2022, 1, 8, 0, 0, 0, 1000}},
      {47482, 86399999, {2100, 1, 1, 23, 59, 59, 999000}},
      {-25567, 0, {1900, 1, 1, 0, 0, 0, 0}},
      {47483, 43200000, {2100, 1, 2, 12, 0, 0, 0}},
  };
  NavStore st;
  // No insert is made here, so the kind is set by hand to make the store count as a survey record.
  st.s().kind = QZ_DATA_DATA;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.date << " " << c.ms);
    // The fields are set directly, since an insert splits the time itself and could not produce a
    // pair such as day 19000 with 86400000 ms.
    st.s().mbDate = c.date;
    st.s().mbTime = c.ms;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0, error = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
    ASSERT_EQ(qzsys_navnetcdf_extract(0, nullptr, st.p, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath,
                                      &namp, &nss, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, &error),
              QZ_SUCCESS);
    // The seconds are the plain sum of days and milliseconds, also where the milliseconds lie
    // outside the day.
    EXPECT_DOUBLE_EQ(time_d, c.date * 86400.0 + c.ms * 0.001);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(time_i[k], c.want[k]) << k;
  }
}

TEST(NavNetcdfStore, UnrepresentableInsertIsUnintelligible) {
  struct Case {
    const char *what;
    double time_d, lat;
    bool zero_scale;
  };
  // 1e6 / 5e-8 is 2e13 and 1e20 seconds are about 1.2e15 days, both far beyond 32 bits. With a
  // scale factor of 0 the division has no finite result.
  const Case cases[] = {
      {"latitude beyond 32 bits", 1.6e9, 1.0e6, false},
      {"time beyond 32-bit days", 1e20, 10.0, false},
      {"scale factor 0", 1.6e9, 10.0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    NavStore st;
    // A good insert first gives the store known values, so that a refused one can be shown to
    // leave them as they were.
    ASSERT_EQ(st.insert(1.6e9, 1.0, 2.0, 3.0), QZ_SUCCESS);
    const qzsys_navnetcdf before = st.s();
    // Changed after the good insert, which still needed the proper factor.
    if (c.zero_scale) st.s().attr[mbOrdinate].scale_factor.d = 0.0;
    EXPECT_EQ(st.insert(c.time_d, 1.0, c.lat, 3.0), QZ_FAILURE);
    EXPECT_EQ(st.error, QZ_ERROR_UNINTELLIGIBLE);
    // Both fields are checked in each case, so a bad latitude must not leave a new date behind,
    // nor a bad time a new latitude.
    EXPECT_EQ(st.s().mbOrdinate, before.mbOrdinate);
    EXPECT_EQ(st.s().mbDate, before.mbDate);
  }
}

}  // namespace

}  // namespace test_navnetcdf
