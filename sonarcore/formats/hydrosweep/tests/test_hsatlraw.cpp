// Raw text Hydrosweep DS format 21 on files written column by column: ping
// assembly, travel-time fill, shifted labels, raw lines, profiles, edge
// cases of the record layouts, writing and byte-identical copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "sonarcore/formats/hydrosweep/tests/support/hsds_test.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_hsatlraw {

namespace {

using qz::test::hsds::kinds;
using qz::test::hsds::read_all;

constexpr int kEof = -100 + QZ_ERROR_READ_EOF;
constexpr int kBad = -100 + QZ_ERROR_UNINTELLIGIBLE;

std::string fmt(const char *format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  return buf;
}

// Columns 0-37: longitude, latitude, year to second.
std::string head(int year = 1995, int second = 30) {
  return fmt("%+12.7f%+12.7f%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", -70.5, 41.25, year, 6, 7, 8, 9, second);
}
std::string alt() {
  return fmt("%5d%2d", 10, 11);
}

// The ERGNMESS/ERGNEICH lines; depths from value(beam), distances 50 m
// apart unless `flat` puts every beam at distance 0.
template <typename F>
std::string ping_lines(const std::string &label, F value, double depth_center = 1530.0, int year = 1995,
                       bool flat = false) {
  std::string t = label + "\n";
  t += head(year) + alt() + fmt("%5.1f%+9.1f%+9.1f%c%+4.1f%4.4d%7.1f", 123.4, 0.5, 6.2, 'G', -1.5, 3, depth_center) +
       fmt("%4.2f%2d\n", 1.0, 7);
  const auto distance = [&](int b) { return flat ? 0 : 50 * (b > 29 ? b - 29 : 29 - b); };
  for (const bool depth : {false, true}) {  // starboard distances, then depths
    t += "29";
    for (int b = 30; b <= 58; b++) t += fmt("%4.4d", depth ? value(b) : distance(b));
    t += "\n";
  }
  for (const bool depth : {false, true}) {  // port, distances with their sign changed
    t += "29";
    for (int b = 28; b >= 0; b--) t += fmt("%4.4d", depth ? value(b) : distance(b));
    t += "\n";
  }
  return t;
}
std::string mess(int base = 1500, int year = 1995) {
  return ping_lines("ERGNMESS", [&](int b) { return base + b; }, 1530.0, year);
}

// `gyros` of the eleven gyro headings, the line ending after them.
std::string slzt(const std::string &header = head(), double heave = 0.25, int gyros = 11) {
  std::string t =
      "ERGNSLZT\n" + header +
      fmt("%5.1f%5.1f%+9.1f%+6.2f%+4.1f%+5.1f%06.0f%6.4f\n", 123.4, 124.0, 6.5, heave, -1.5, 2.5, 20400.0, 0.0010);
  for (const bool starboard : {true, false}) {
    t += "29";
    for (int k = 0; k < 29; k++) t += fmt("%4.4d", 2000 + (starboard ? 30 + k : 28 - k));
    t += "\n";
  }
  for (int g = 0; g < gyros; g++) t += fmt("%05.1f", 100.0 + g);
  return t + "\n";
}

std::string ampl(const std::string &header = head(), int echo_scale_center = 4) {
  std::string t =
      "ERGNAMPL\n" + header +
      fmt("%c%3.3d%3.3d%3.3d%2.2d%2.2d%2.2d%2.2d%2.2d%4.4d%5.5d%2.2d%2.2d%3.3d%3.3d%1d%+5.1f%3.3d%3.3d%1d\n", 'M', 101,
          102, 103, 11, 12, 13, 14, 15, 1600, 17000, 18, 19, 200, 210, 2, -3.5, 222, 233, echo_scale_center);
  const struct {
    int digit0;
    int value0;
    bool starboard;
  } lines[] = {{8, 300, true}, {0, 300, false}, {0, 600, true}, {8, 600, false}};
  for (const auto &l : lines) {
    for (int d = 0; d < 8; d++) t += fmt("%1.1d", (l.digit0 + d) % 10);
    t += "29";
    for (int k = 0; k < 29; k++) t += fmt("%3.3d", l.value0 + (l.starboard ? 30 + k : 28 - k));
    t += "\n";
  }
  return t;
}

std::string hydi(double draught = 4.5) {
  return "ERGNHYDI\n" + head() + alt() + fmt("%4.1f%7.2f%7.2f%+06.2f\n", draught, 1495.5, 1502.25, 0.75);
}
std::string para() {
  return "ERGNPARA\n" + head() + alt() + fmt("%5.1f%+9.1f%+9.1f%c%+4.1f%4.4d%7.1f\n", 90.0, 1.5, 3.0, 'W', 2.5, 4, 999.5);
}
std::string posi(const char *sensors) {
  return "ERGNPOSI\n" + head() + alt() + fmt("%7.0f%7.0f%8s\n", 12.0, -34.0, sensors);
}
std::string ctds(int n) {
  std::string t = "ERGNCTDS\n" + head() + fmt("%2d\n", n);
  const int stored = n > 30 ? 30 : n;
  const int lines = n > 30 ? 3 : (n + 9) / 10;
  for (int k = 0; k < lines; k++) {
    for (int j = 0; j < 10; j++) {
      const int i = 10 * k + j;
      t += i < stored ? fmt("%5.0f%6.1f", 10.0 * i, 1480.0 + i) : std::string(11, ' ');
    }
    t += "\n";
  }
  return t;
}
std::string comment(const std::string &text) {
  return "VRTACMNT\n" + text + "\n";
}

class Hsatlraw : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  std::string write(const std::string &text, const std::string &name = "in.raw") {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, text));
    return path;
  }
  std::vector<qz::test::hsds::Read> read(const std::string &text) { return read_all(QZF_HSATLRAW, write(text)); }
  std::string text_of(const std::string &path) {
    const auto bytes = qz::test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(Hsatlraw, ThreeRecordsMakeOnePingAndEveryKindReads) {
  const auto reads = read(comment("start of line 7") + hydi() + mess() + slzt() + ampl() + ctds(20) + para() +
                          posi("GPS1") + ping_lines("ERGNEICH", [](int b) { return 3000 + b; }) + slzt() + ampl());
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 5, 1, 6, 7, 8, 4, kEof}));
  EXPECT_STREQ(reads[0].store.comment, "start of line 7");
  const qzsys_hsds &s = reads[2].store;
  // ERGNMESS
  EXPECT_DOUBLE_EQ(s.longitude, -70.5);
  EXPECT_EQ(s.year, 1995);
  EXPECT_EQ(s.second, 30);
  EXPECT_EQ(s.alt_minute, 10);
  EXPECT_DOUBLE_EQ(s.course_true, 123.4);
  EXPECT_DOUBLE_EQ(s.speed, 6.2);
  EXPECT_EQ(s.speed_reference[0], 'G');
  EXPECT_EQ(s.track, 3);
  EXPECT_DOUBLE_EQ(s.depth_center, 1530.0);
  EXPECT_EQ(s.depth[29], 1530);
  EXPECT_EQ(s.spare, 7);
  EXPECT_EQ(s.depth[0], 1500);
  EXPECT_EQ(s.depth[58], 1558);
  EXPECT_EQ(s.distance[0], -1450);
  EXPECT_EQ(s.distance[58], 1450);
  // ERGNSLZT
  EXPECT_DOUBLE_EQ(s.course_ground, 124.0);
  EXPECT_DOUBLE_EQ(s.heave, 0.25);
  EXPECT_DOUBLE_EQ(s.roll, 2.5);
  EXPECT_DOUBLE_EQ(s.time_scale, 0.001);
  EXPECT_EQ(s.travel_time[29], 2040);
  EXPECT_EQ(s.travel_time[0], 2000);
  EXPECT_EQ(s.travel_time[58], 2058);
  EXPECT_DOUBLE_EQ(s.gyro_heading[10], 110.0);
  // ERGNAMPL
  EXPECT_EQ(s.mode[0], 'M');
  EXPECT_EQ(s.trans_port, 103);
  EXPECT_EQ(s.increase_start, 17000);
  EXPECT_EQ(s.gain_center, 2);
  EXPECT_DOUBLE_EQ(s.filter_gain, -3.5);
  EXPECT_EQ(s.echo_scal_center, 4);
  EXPECT_EQ(s.amplitude[29], 222);
  EXPECT_EQ(s.amplitude[0], 300);
  EXPECT_EQ(s.amplitude[58], 358);
  EXPECT_EQ(s.echo_duration[1], 601);
  EXPECT_EQ(s.gain[8], 8);
  EXPECT_EQ(s.gain[15], 5);
  EXPECT_EQ(s.gain[0], 0);
  EXPECT_EQ(s.echo_scale[0], 8);
  EXPECT_EQ(s.echo_scale[15], 7);
  // The ping's own amplitudes are its backscatter; the mean velocity before it lasts.
  EXPECT_EQ(s.back[58], 358);
  EXPECT_DOUBLE_EQ(s.back_scale, 1.0);
  EXPECT_DOUBLE_EQ(s.mean_velocity, 1495.5);
  EXPECT_DOUBLE_EQ(s.draught, 4.5);
  // The other kinds.
  EXPECT_EQ(reads[3].store.num_vel, 20);
  EXPECT_DOUBLE_EQ(reads[3].store.velocity[19], 1499.0);
  EXPECT_DOUBLE_EQ(reads[4].store.depth_center, 999.5);
  EXPECT_STREQ(reads[5].store.sensors, "    GPS1");
  EXPECT_DOUBLE_EQ(reads[5].store.pos_corr_y, -34.0);
  EXPECT_EQ(reads[6].store.depth[0], 3000);
  EXPECT_EQ(reads[6].store.back[0], 300);
}

// Each record of a ping reads its own position and time: the last one read
// holds, whether it repeats the one before or not.
TEST_F(Hsatlraw, EachRecordOfAPingSetsPositionAndTime) {
  const auto reads = read(mess() + slzt(head(1995, 45)) + ampl() + mess() + slzt() + ampl(head(1996, 50)) + mess() +
                          slzt(head(1997, 40)) + ampl(head(1997, 40)));
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 1, 1, kEof}));
  const int years[] = {1995, 1996, 1997}, seconds[] = {30, 50, 40};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(reads[k].store.year, years[k]) << k;
    EXPECT_EQ(reads[k].store.second, seconds[k]) << k;
    EXPECT_DOUBLE_EQ(reads[k].store.longitude, -70.5) << k;
  }
}

// Settings, motion and gyro lines that repeat from ping to ping, change in
// their last column, and end early: each ping's fields as its own text
// gives them, never those of the ping before.
TEST_F(Hsatlraw, LinesRepeatedFromPingToPingReadAsTheirOwnText) {
  const auto reads = read(mess() + slzt() + ampl() + mess() + slzt() + ampl() + mess() + slzt(head(), -0.75) +
                          ampl(head(), 7) + mess() + slzt(head(), -0.75, 3) + ampl(head(), 7));
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 1, 1, 1, kEof}));
  const struct {
    double heave;
    int gyros, echo_scale_center;
  } want[] = {{0.25, 11, 4}, {0.25, 11, 4}, {-0.75, 11, 7}, {-0.75, 3, 7}};
  for (int k = 0; k < 4; k++) {
    const qzsys_hsds &s = reads[k].store;
    EXPECT_DOUBLE_EQ(s.heave, want[k].heave) << k;
    EXPECT_DOUBLE_EQ(s.time_scale, 0.0010) << k;
    EXPECT_EQ(s.echo_scal_center, want[k].echo_scale_center) << k;
    EXPECT_EQ(s.trans_strbd, 101) << k;
    EXPECT_EQ(s.mode[0], 'M') << k;
    for (int g = 0; g < 11; g++)
      EXPECT_DOUBLE_EQ(s.gyro_heading[g], g < want[k].gyros ? 100.0 + g : 0.0) << k << " " << g;
  }
}

TEST_F(Hsatlraw, PingWithoutTravelTimesIsFilledAndTheNextLabelWaits) {
  const auto reads = read(mess(0) + ping_lines("ERGNMESS", [](int b) { return b == 30 ? 750 : 0; }) + hydi());
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 1, 5, kEof}));
  const qzsys_hsds &s = reads[1].store;
  EXPECT_DOUBLE_EQ(s.time_scale, 0.01);
  EXPECT_DOUBLE_EQ(s.mean_velocity, 1500.0);
  // Beam 30 lies at across-track distance 50: sqrt(50^2 + 750^2).
  EXPECT_EQ(s.travel_time[30], static_cast<int>(2.0 * std::sqrt(50.0 * 50.0 + 750.0 * 750.0) / 1500.0 / 0.01));
  EXPECT_EQ(s.travel_time[31], 0);
  EXPECT_DOUBLE_EQ(reads[2].store.mean_velocity, 1495.5);

  // Depth 750 straight down at scale 1 and 1500 m/s takes 100 units of 0.01 s.
  const auto flat = read(ping_lines("ERGNMESS", [](int b) { return b == 30 ? 750 : 0; }, 750.0, 1995, true) + hydi());
  ASSERT_EQ(kinds(flat), (std::vector<int>{1, 5, kEof}));
  EXPECT_EQ(flat[0].store.travel_time[30], 100);
  EXPECT_EQ(flat[0].store.travel_time[29], 100);
}

// Beam fields of every shape a column can hold, and a beam line that ends
// inside a field: each value as the field's characters give it.
TEST_F(Hsatlraw, BeamFieldsOfEveryShape) {
  std::vector<std::string> lines;
  {
    const std::string text = mess();
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
  }
  ASSERT_EQ(lines.size(), 6u);  // label, header, starboard distances and depths, port distances and depths
  const struct {
    const char *field;
    int value;
  } fields[] = {{"0123", 123}, {" 123", 123}, {"-012", -12}, {"+045", 45}, {"12a4", 12},
                {"  -7", -7},  {"    ", 0},   {"9999", 9999}, {"1 23", 1}, {"0042", 42},
                // Two whole fields of digits are read together: largest values in both.
                {"9999", 9999}, {"9990", 9990}};
  constexpr int kLast = 11;
  std::string starboard = "29";
  for (int k = 0; k < 29; k++) starboard += fields[std::min(k, kLast)].field;
  lines[3] = starboard;
  // Ten whole fields, then two characters of the eleventh.
  std::string port = "29";
  for (int k = 0; k < 10; k++) port += "0500";
  lines[5] = port + "12";
  // Whole fields of digits but one, after several whole ones.
  std::string distances = "29";
  for (int k = 0; k < 29; k++) distances += k == 6 ? "  77" : fmt("%4.4d", 100 + k);
  lines[2] = distances;
  std::string text;
  for (const std::string &l : lines) text += l + "\n";

  // The amplitude line: three-digit fields, and one-digit gains before them.
  const struct {
    const char *field;
    int value;
  } amps[] = {{"123", 123}, {"999", 999}, {"900", 900}, {"045", 45}, {" 12", 12},
              {"-05", -5},  {"1a3", 1},   {"   ", 0},   {"+07", 7},  {"1 2", 1}, {"045", 45}};
  constexpr int kLastAmp = 10;
  std::string amp_text = ampl();
  const size_t first = amp_text.find('\n', amp_text.find('\n') + 1) + 1;
  std::string amp_line = "7 +a012929";  // eight gains, then the count
  for (int k = 0; k < 29; k++) amp_line += amps[std::min(k, kLastAmp)].field;
  amp_text.replace(first, amp_text.find('\n', first) - first, amp_line);

  const auto reads = read(text + slzt() + amp_text);
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, kEof}));
  const qzsys_hsds &s = reads[0].store;
  for (int k = 0; k < 29; k++) EXPECT_EQ(s.depth[30 + k], fields[std::min(k, kLast)].value) << "starboard field " << k;
  for (int k = 0; k < 10; k++) EXPECT_EQ(s.depth[28 - k], 500) << "port field " << k;
  EXPECT_EQ(s.depth[18], 12);
  for (int b = 0; b < 18; b++) EXPECT_EQ(s.depth[b], 0) << "beam " << b;
  for (int k = 0; k < 29; k++) EXPECT_EQ(s.distance[30 + k], k == 6 ? 77 : 100 + k) << "distance " << k;
  for (int k = 0; k < 29; k++) EXPECT_EQ(s.amplitude[30 + k], amps[std::min(k, kLastAmp)].value) << "amplitude " << k;
  const int gains[] = {7, 0, 0, 0, 0, 1, 2, 9};
  for (int d = 0; d < 8; d++) EXPECT_EQ(s.gain[8 + d], gains[d]) << "gain " << d;
}

TEST_F(Hsatlraw, ShiftedLabelsRawLinesAndShortLines) {
  // Four characters before the label move every line of the record four columns right.
  // Short lines (blank ones among them) inside a record are skipped.
  std::string shifted = "    ERGNMESS\n";
  const std::string plain = mess();
  size_t at = plain.find('\n') + 1;
  while (at < plain.size()) {
    const size_t end = plain.find('\n', at);
    shifted += "\n   \nabcd" + plain.substr(at, end - at + 1);
    at = end + 1;
  }
  // Outside a record every line is a candidate label: an empty line too.
  const auto reads = read(shifted + comment("x") + "an unlabelled line\n" + "RAW_LINE kept\n" + "\n" + hydi());
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 2, kBad, kBad, kBad, 5, kEof}));
  EXPECT_EQ(reads[0].store.depth[58], 1558);
  EXPECT_EQ(reads[0].store.distance[0], -1450);
  void *ptr = qz::test::hsds::open_read(QZF_HSATLRAW, write("an unlabelled line\n"));
  ASSERT_NE(ptr, nullptr);
  int kind = 0, error = 0;
  auto *d = static_cast<qz_io_descriptor *>(ptr);
  EXPECT_EQ(qz_read_ping(0, ptr, d->own_store, &kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(d->new_kind, QZ_DATA_RAW_LINE);
  qz_close(0, &ptr, &error);
}

TEST_F(Hsatlraw, RecordLayoutEdgeCases) {
  const struct {
    const char *name;
    std::string text;
    std::vector<int> kinds;
    int num_vel;
  } cases[] = {
      {"7 points", ctds(7), {6, kEof}, 7},
      {"20 points", ctds(20), {6, kEof}, 20},
      // 45 points keep 30; the two further lines are unlabelled.
      {"45 points", ctds(45) + std::string(110, '1') + "\n" + std::string(110, '2') + "\n", {6, kBad, kBad, kEof}, 30},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto reads = read(c.text);
    ASSERT_EQ(kinds(reads), c.kinds);
    EXPECT_EQ(reads[0].store.num_vel, c.num_vel);
    EXPECT_DOUBLE_EQ(reads[0].store.water_depth[c.num_vel - 1], 10.0 * (c.num_vel - 1));
    EXPECT_DOUBLE_EQ(reads[0].store.velocity[c.num_vel - 1], 1480.0 + c.num_vel - 1);
  }
  // A profile of 7 is written with three blank pairs.
  qzsys_hsds p = qz::test::hsds::store_of(QZ_DATA_VELOCITY_PROFILE);
  p.year = 1995;
  p.month = 6;
  p.day = 7;
  p.num_vel = 7;
  for (int i = 0; i < 7; i++) {
    p.water_depth[i] = 10.0 * i;
    p.velocity[i] = 1480.0 + i;
  }
  // A port distance of -1234, three-character sensors.
  qzsys_hsds ping = qz::test::hsds::store_of(QZ_DATA_DATA);
  ping.year = 1995;
  ping.month = 6;
  ping.day = 7;
  ping.depth_scale = 1.0;
  ping.depth_center = 100.0;
  ping.distance[5] = -1234;
  ping.depth[5] = 800;
  qzsys_hsds nav = qz::test::hsds::store_of(QZ_DATA_NAV_SOURCE);
  nav.year = 1995;
  std::snprintf(nav.sensors, sizeof(nav.sensors), "GPS");
  // Eight characters ending in blanks come back as they were.
  qzsys_hsds blanks = nav;
  std::snprintf(blanks.sensors, sizeof(blanks.sensors), "GP S  ");
  qzsys_hsds eight = nav;
  std::snprintf(eight.sensors, sizeof(eight.sensors), "AB CD   ");
  const auto path = dir.path("edges.raw");
  ASSERT_EQ(qz::test::hsds::write_stores(QZF_HSATLRAW, path, {p, ping, nav, blanks, eight}),
            (std::vector<int>{0, 0, 0, 0, 0}));
  const std::string text = text_of(path);
  // A ping without travel times or amplitudes is written without ERGNSLZT and ERGNAMPL.
  EXPECT_EQ(text.find("ERGNSLZT"), std::string::npos);
  EXPECT_EQ(text.find("ERGNAMPL"), std::string::npos);
  EXPECT_NE(text.find(fmt("%5.0f%6.1f", 60.0, 1486.0) + std::string(33, ' ') + "\n"), std::string::npos);
  EXPECT_NE(text.find("1234"), std::string::npos);
  const auto reads = read_all(QZF_HSATLRAW, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{6, 1, 8, 8, 8, kEof}));
  EXPECT_EQ(reads[0].store.num_vel, 7);
  EXPECT_EQ(reads[1].store.distance[5], -1234);
  EXPECT_EQ(reads[1].store.depth[5], 800);
  EXPECT_STREQ(reads[2].store.sensors, "     GPS");
  EXPECT_STREQ(reads[3].store.sensors, "  GP S  ");
  EXPECT_STREQ(reads[4].store.sensors, "AB CD   ");
}

TEST_F(Hsatlraw, YearsAndCommentLengths) {
  const struct {
    int year, expected;
  } years[] = {{1995, 1995}, {98, 1998}, {62, 1962}, {5, 2005}, {1900, 2000}, {0, 2000}};
  for (const auto &c : years) {
    SCOPED_TRACE(c.year);
    const auto reads = read(mess(1500, c.year));
    ASSERT_EQ(kinds(reads), (std::vector<int>{1, kEof}));
    EXPECT_EQ(reads[0].store.year, c.expected);
  }
  // A whole line is read: no phantom raw line after a 199-character comment,
  // and a longer one keeps its first 199 characters.
  const auto reads =
      read(comment(std::string(198, 'a')) + comment(std::string(199, 'b')) + comment(std::string(250, 'c')) + hydi());
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 2, 2, 5, kEof}));
  EXPECT_EQ(std::string(reads[0].store.comment), std::string(198, 'a'));
  EXPECT_EQ(std::string(reads[1].store.comment), std::string(199, 'b'));
  EXPECT_EQ(std::string(reads[2].store.comment), std::string(199, 'c'));
}

// Real columns read as strtod reads them, within their width: exponents,
// hexadecimal, and 0 for no number, infinities, NaN and values past a double.
TEST_F(Hsatlraw, RealColumnsReadAsTheCLibraryReadsThem) {
  const struct {
    const char *draught;   // 4 columns
    const char *velocity;  // 7 columns
    double draught_value, velocity_value;
  } cases[] = {
      {" 4.5", "1495.50", 4.5, 1495.5},   {"-1e1", "  1e999", -10.0, 0.0}, {"0x10", " 0x1p4 ", 16.0, 16.0},
      {" inf", "    nan", 0.0, 0.0},      {"  .5", "  -.25x", 0.5, -0.25}, {" +-1", "   abc ", 0.0, 0.0},
      {"4.5e", "1.5E+2 ", 4.5, 150.0},    {"+7. ", "1234567", 7.0, 1234567.0},
      // Laid out as the format writes them, or nearly: a point out of its
      // place, a blank inside, the sign of zero.
      {"-0.0", "-1495.5", -0.0, -1495.5}, {"4.50", "+012.50", 4.5, 12.5},  {" - 1", "  -0.00", 0.0, -0.0},
      {"12.3", "14 5.50", 12.3, 14.0},    {"-9.9", "+  1.50", -9.9, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.draught) + "|" + c.velocity);
    const std::string text = "ERGNHYDI\n" + head() + alt() + c.draught + c.velocity + "1502.25+00.75\n";
    const auto reads = read(text);
    ASSERT_EQ(kinds(reads), (std::vector<int>{5, kEof}));
    EXPECT_EQ(reads[0].store.draught, c.draught_value);
    EXPECT_EQ(reads[0].store.mean_velocity, c.velocity_value);
    EXPECT_EQ(std::signbit(reads[0].store.draught), std::signbit(c.draught_value));
    EXPECT_EQ(std::signbit(reads[0].store.mean_velocity), std::signbit(c.velocity_value));
    EXPECT_EQ(reads[0].store.keel_velocity, 1502.25);
  }
}

// A file several times the stream's buffer, laid out so that at each of
// its refills a different line of a ping is split (a label, a header, beam
// lines, the gyro line), behind raw lines long and short; the last line ends
// the file without a newline.
TEST_F(Hsatlraw, LinesSplitAcrossTheStreamBufferReadAsWhole) {
  constexpr size_t kBuffer = 256 * 1024;  // the stream's buffer, as files are opened
  constexpr int kSplitLines[] = {0, 2, 7, 10, 12, 16};
  const auto ping = [](int p) {
    return mess(1000 + p) + slzt(head(1995, p % 60), 0.01 * (p % 100)) + ampl(head(1995, p % 60), p % 10);
  };
  std::string text;
  std::vector<int> want;  // 0 for a raw line, else 1 + the ping's number
  int p = 0;
  for (size_t k = 0; k < std::size(kSplitLines); k++) {
    const size_t refill = (k + 1) * kBuffer;
    while (text.size() + 2 * ping(p).size() + 400 < refill) {
      text += ping(p);
      want.push_back(1 + p++);
    }
    const std::string next = ping(p);
    size_t start = 0;
    for (int j = 0; j < kSplitLines[k]; j++) start = next.find('\n', start) + 1;
    const size_t into = 1 + k * 13 % (next.find('\n', start) - start);
    text += "pad" + std::string(refill - into - start - text.size() - 4, ' ') + "\n" + next;
    ASSERT_EQ(text.size() - next.size() + start + into, refill);
    want.push_back(0);
    want.push_back(1 + p++);
  }
  text.pop_back();
  const auto reads = read(text);
  const std::vector<int> got = kinds(reads);
  ASSERT_EQ(got.size(), want.size() + 1);
  EXPECT_EQ(got.back(), kEof);
  for (size_t r = 0; r < want.size(); r++) {
    SCOPED_TRACE(r);
    if (want[r] == 0) {
      EXPECT_EQ(got[r], kBad);
      continue;
    }
    ASSERT_EQ(got[r], 1);
    const int n = want[r] - 1;
    const qzsys_hsds &s = reads[r].store;
    EXPECT_EQ(s.second, n % 60);
    EXPECT_DOUBLE_EQ(s.heave, std::stod(fmt("%+6.2f", 0.01 * (n % 100))));
    EXPECT_EQ(s.echo_scal_center, n % 10);
    for (int b = 0; b < 59; b++) {
      if (b == 29) continue;  // the centre beam's depth comes from the header
      EXPECT_EQ(s.depth[b], 1000 + n + b) << b;
      EXPECT_EQ(s.travel_time[b], 2000 + b) << b;
      EXPECT_EQ(s.distance[b], b > 29 ? 50 * (b - 29) : -50 * (29 - b)) << b;
    }
    for (int b = 30; b < 59; b++) EXPECT_EQ(s.echo_duration[b], 600 + b) << b;
    for (int g = 0; g < 11; g++) EXPECT_DOUBLE_EQ(s.gyro_heading[g], 100.0 + g) << g;
    for (int d = 0; d < 8; d++) EXPECT_EQ(s.gain[d], d) << d;
  }
}

TEST_F(Hsatlraw, OurFileReadAndWrittenAgainIsByteIdentical) {
  const std::string original = comment("line 4") + hydi() + mess() + slzt() + ampl() + ctds(7) + para() +
                               posi("GPS1") + ping_lines("ERGNEICH", [](int b) { return 3000 + b; }) + slzt() +
                               ampl() + ctds(30);
  const auto first = dir.path("first.raw");
  const auto second = dir.path("second.raw");
  std::vector<std::string> dump;
  const auto r1 = qz::test::copy_file(QZF_HSATLRAW, write(original), first, &dump);
  EXPECT_EQ(r1.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r1.records_written, 8);
  const auto r2 = qz::test::copy_file(QZF_HSATLRAW, first, second);
  EXPECT_EQ(r2.records_written, 8);
  EXPECT_EQ(text_of(first), text_of(second));
  // Our writer writes what the columns say: the first copy keeps the file's text.
  EXPECT_EQ(text_of(first), original);
}

TEST_F(Hsatlraw, TwoFilesReadInTurnKeepTheirOwnRecords) {
  // Each ping ends at the next label, which waits for the next read.
  const auto a = write(mess(1000) + hydi(1.5), "a.raw");
  const auto b = write(mess(2000) + para(), "b.raw");
  void *pa = qz::test::hsds::open_read(QZF_HSATLRAW, a);
  void *pb = qz::test::hsds::open_read(QZF_HSATLRAW, b);
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  auto read_kind = [](void *p) {
    int kind = 0, error = 0;
    qz_read_ping(0, p, static_cast<qz_io_descriptor *>(p)->own_store, &kind, &error);
    return error == QZ_ERROR_NONE ? kind : -100 + error;
  };
  EXPECT_EQ(read_kind(pa), QZ_DATA_DATA);
  EXPECT_EQ(read_kind(pb), QZ_DATA_DATA);
  EXPECT_EQ(read_kind(pa), QZ_DATA_MEAN_VELOCITY);
  EXPECT_EQ(read_kind(pb), QZ_DATA_STANDBY);
  EXPECT_EQ(read_kind(pa), kEof);
  EXPECT_EQ(read_kind(pb), kEof);
  int error = 0;
  qz_close(0, &pa, &error);
  qz_close(0, &pb, &error);
}

TEST_F(Hsatlraw, WriterRefusesValuesWiderThanTheirColumns) {
  qzsys_hsds ping = qz::test::hsds::store_of(QZ_DATA_DATA);
  ping.year = 1995;
  ping.depth_scale = 1.0;
  ping.depth[40] = 12345;
  qzsys_hsds standby = qz::test::hsds::store_of(QZ_DATA_STANDBY);
  standby.year = 1995;
  standby.track = 10000;
  qzsys_hsds amp = qz::test::hsds::store_of(QZ_DATA_DATA);
  amp.year = 1995;
  amp.amplitude[3] = 1000;
  qzsys_hsds flagged = qz::test::hsds::store_of(QZ_DATA_DATA);
  flagged.year = 1995;
  flagged.depth[40] = -300;  // flagged depths are written as 0, not refused
  // Port distances go out negated; the most negative int has no negation.
  qzsys_hsds lowest = qz::test::hsds::store_of(QZ_DATA_DATA);
  lowest.year = 1995;
  for (int &d : lowest.distance) d = INT_MIN;
  const struct {
    qzsys_hsds store;
    int error;
  } cases[] = {{ping, QZ_ERROR_BAD_PARAMETER},
               {standby, QZ_ERROR_BAD_PARAMETER},
               {amp, QZ_ERROR_BAD_PARAMETER},
               {lowest, QZ_ERROR_BAD_PARAMETER},
               {qz::test::hsds::store_of(QZ_DATA_HEADER), QZ_ERROR_BAD_WRITE_KIND}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.store.kind);
    const auto path = dir.path("refused.raw");
    EXPECT_EQ(qz::test::hsds::write_stores(QZF_HSATLRAW, path, {c.store}), (std::vector<int>{c.error}));
    EXPECT_TRUE(text_of(path).empty());
  }
  const auto path = dir.path("flagged.raw");
  EXPECT_EQ(qz::test::hsds::write_stores(QZF_HSATLRAW, path, {flagged}), (std::vector<int>{0}));
  const auto reads = read_all(QZF_HSATLRAW, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, kEof}));
  EXPECT_EQ(reads[0].store.depth[40], 0);
}

}  // namespace

}  // namespace test_hsatlraw
