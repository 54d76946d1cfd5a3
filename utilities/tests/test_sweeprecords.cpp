// sweeprecords on Hydrosweep DS files written by our format 21 and 24
// writers: the listing compared line by line with one built from the values
// written, the count lines, the kinds left out, and its refusals.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"

namespace test_sweeprecords {

namespace {

// A survey ping whose every value both formats carry exactly, with the
// centre beam as their readers derive it from the header values.
qzsys_hsds known_ping() {
  // Zeroing the struct first leaves the second characters of speed_reference and mode as NUL, and
  // survey_listing puts those bytes into the text it expects.
  qzsys_hsds s{};
  s.kind = QZ_DATA_DATA;
  s.longitude = -70.5;
  s.latitude = 41.25;
  s.year = 1997;
  s.month = 6;
  s.day = 7;
  s.hour = 8;
  s.minute = 9;
  s.second = 30;
  s.alt_minute = 10;
  s.alt_second = 11;
  s.course_true = 123.5;
  s.speed_transverse = 0.5;
  s.speed = 6.5;
  s.speed_reference[0] = 'G';
  s.pitch = -1.5;
  s.track = 3;
  s.depth_center = 1530.0;
  s.depth_scale = 1.0;
  s.spare = 7;
  for (int i = 0; i < 59; i++) {
    // Distances run from -1450 to 1450 in steps of 50, with zero at index 29, the centre beam.
    s.distance[i] = 50 * (i - 29);
    s.depth[i] = 1500 + i;
    s.travel_time[i] = 2000 + i;
    s.amplitude[i] = 300 + i;
    s.echo_duration[i] = 600 + i;
    s.back[i] = 1;
  }
  // The centre entries must agree with the header values. The loop left 1529 here, and 1530
  // matches depth_center at a depth_scale of 1.0. The amplitude and echo duration need no such
  // change, since 300 + 29 and 600 + 29 already equal amplitude_center and echo_dur_center.
  s.depth[29] = 1530;
  s.travel_time[29] = 2040;
  s.course_ground = 124.5;
  s.speed_ground = 6.5;
  s.heave = 0.25;
  s.roll = 2.5;
  s.time_center = 20400.0;
  s.time_scale = 0.001;
  for (int g = 0; g < 11; g++) s.gyro_heading[g] = 100.5 + g;
  s.mode[0] = 'M';
  // The fourteen settings get the distinct values 10 to 23 in this order, so a writer, reader or
  // listing that swaps two of them gives a line that differs.
  int *settings[] = {&s.trans_strbd,   &s.trans_vert,     &s.trans_port,      &s.pulse_len_strbd, &s.pulse_len_vert,
                     &s.pulse_len_port, &s.gain_start,    &s.r_comp_factor,   &s.comp_start,      &s.increase_start,
                     &s.tvc_near,       &s.tvc_far,       &s.increase_int_near, &s.increase_int_far};
  for (int k = 0; k < 14; k++) *settings[k] = 10 + k;
  s.gain_center = 2;
  s.filter_gain = -3.5;
  s.amplitude_center = 329;
  s.echo_dur_center = 629;
  s.echo_scal_center = 4;
  // Both arrays stay within one digit, 0 to 9. The offset of 3 makes gain and scale differ at
  // every index (0 and 3 at g = 0, 5 and 8 at g = 15), so exchanged columns show.
  for (int g = 0; g < 16; g++) {
    s.gain[g] = g % 10;
    s.echo_scale[g] = (g + 3) % 10;
  }
  s.back_scale = 1.0;
  return s;
}

// The text is cut to fit the comment field if it is too long, and it is terminated in every case.
qzsys_hsds comment_store(const char *text) {
  qzsys_hsds s{};
  s.kind = QZ_DATA_COMMENT;
  std::snprintf(s.comment, sizeof(s.comment), "%s", text);
  return s;
}

// Records the listing leaves out with -O1 -O2.
qzsys_hsds other(int kind) {
  qzsys_hsds s{};
  s.kind = kind;
  s.year = 1997;
  s.month = 6;
  s.day = 7;
  s.draught = 4.5;
  s.mean_velocity = 1495.5;
  return s;
}

// The format attribute is given on a separate declaration because GCC does not accept it there on
// a definition. With it the compiler checks each call's arguments against its format string.
std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...) {
  // Text past 511 characters is dropped without an error, so strings of unknown length, such as
  // paths, are joined to the result and not passed through here.
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  return buf;
}

// The listing of a survey record from the values written.
std::string survey_listing(const qzsys_hsds &s) {
  std::string t = "\nSurvey Data Record (ERGNMESS + ERGNSLZT +ERGNAMPL):\n";
  // The date is padded with blanks and the time with zeros: known_ping gives " 6/ 7/1997
  // 08:09:30".
  t += fmt("  Time:            %2d/%2d/%4d %2.2d:%2.2d:%2.2d\n", s.month, s.day, s.year, s.hour, s.minute, s.second);
  t += fmt("  Alternate Time:   %4d  %4d\n", s.alt_minute, s.alt_second);
  t += fmt("  Longitude:        %f\n  Latitude:         %f\n", s.longitude, s.latitude);
  t += fmt("  Course:           %f\n  Course On Ground: %f\n", s.course_true, s.course_ground);
  t += fmt("  Speed:            %f\n  Speed On Ground:  %f\n", s.speed, s.speed_ground);
  t += fmt("  Transverse Speed: %f\n", s.speed_transverse);
  // Adding a char to a std::string appends it even when it is NUL, so the line holds 'G', a NUL
  // byte and then the newline. Passing the array as a C string would lose that byte.
  t += std::string("  Speed Reference:  ") + s.speed_reference[0] + s.speed_reference[1] + "\n";
  t += fmt("  Roll:             %f\n  Pitch:            %f\n  Heave:            %f\n", s.roll, s.pitch, s.heave);
  t += fmt("  Track:            %d\n  Center Depth:     %f\n", s.track, s.depth_center);
  t += fmt("  Depth Scale:      %f\n  Spare:            %d\n", s.depth_scale, s.spare);
  t += "  Crosstrack Distances and Depths:\n";
  // Each row pairs the distance and depth of one beam; the centre row of known_ping reads 0 and
  // 1530.
  for (int i = 0; i < 59; i++) t += fmt("                    %5d %5d\n", s.distance[i], s.depth[i]);
  t += fmt("  Center Travel Time: %f\n  Time Scale:       %f\n  Travel Times:\n", s.time_center, s.time_scale);
  for (int i = 0; i < 59; i++) t += fmt("            %5d\n", s.travel_time[i]);
  t += "  Gyro Headings:\n";
  for (int g = 0; g < 11; g++) t += fmt("            %f\n", s.gyro_heading[g]);
  t += std::string("  Mode:             ") + s.mode[0] + s.mode[1] + "\n";
  t += fmt("  Transmit Starboard: %d\n  Transmit Vertical:  %d\n  Transmit Port:      %d\n", s.trans_strbd,
           s.trans_vert, s.trans_port);
  t += fmt("  Pulse Starboard:    %d\n  Pulse Vertical:     %d\n  Pulse Port:         %d\n", s.pulse_len_strbd,
           s.pulse_len_vert, s.pulse_len_port);
  t += fmt("  Gain Start:         %d\n  Compensation Factor:%d\n  Compensation Start: %d\n", s.gain_start,
           s.r_comp_factor, s.comp_start);
  t += fmt("  Increase Start:     %d\n  Near TVC:           %d\n  Far TVC:            %d\n", s.increase_start,
           s.tvc_near, s.tvc_far);
  t += fmt("  Near Increase:      %d\n  Far Increase:       %d\n  Center Gain:        %d\n", s.increase_int_near,
           s.increase_int_far, s.gain_center);
  t += fmt("  Filter Gain:        %f\n  Center Amplitude:   %d\n  Center Echo Time:   %d\n", s.filter_gain,
           s.amplitude_center, s.echo_dur_center);
  t += fmt("  Echo Scale:         %d\n  Amplitudes and Durations:\n", s.echo_scal_center);
  for (int i = 0; i < 59; i++) t += fmt("            %5d %5d\n", s.amplitude[i], s.echo_duration[i]);
  t += "  Echo Gains and Scales:\n";
  for (int g = 0; g < 16; g++) t += fmt("            %5d %5d\n", s.gain[g], s.echo_scale[g]);
  return t;
}

// The format is copied because the library call takes its address. The zeroed buffer still reads
// as an empty string if the call writes nothing.
std::string header(const std::string &path, int format) {
  char description[QZ_DESCRIPTION_LENGTH] = {};
  int f = format, error = 0;
  qz_format_description(0, &f, description, &error);
  return "\nHydrosweep DS Data File:  " + path + "\n" + fmt("SONARCORE Data Format ID:  %d\n", format) + description;
}

// Text that ends in a newline yields a last empty element, so "a\n" becomes "a" and "". A missing
// or extra newline at the end therefore makes two listings differ.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The stores come by value because the write call takes a pointer to non-const. A failed open
// returns from this helper only, and the calling test carries on. A failed write is reported
// without returning, so the file still gets closed before the program reads it.
void write_stores(int format, const std::string &path, std::vector<qzsys_hsds> stores) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error), QZ_SUCCESS);
  for (auto &s : stores) EXPECT_EQ(qz_write_ping(0, ptr, &s, &error), QZ_SUCCESS) << "kind " << s.kind;
  qz_close(0, &ptr, &error);
}

// GoogleTest builds a new fixture object for each test, so each has its own directory and the file
// names can repeat between tests.
class Sweeprecords : public ::testing::Test {
 protected:
  qzu::test::TempDir dir;
};

TEST_F(Sweeprecords, ListsExactlyTheSurveyAndCommentRecords) {
  const qzsys_hsds ping = known_ping();
  for (const int format : {QZF_HSATLRAW, QZF_HSVRTAIH}) {
    SCOPED_TRACE(format);
    const std::string path = dir.path(format == QZF_HSATLRAW ? "fixture.raw" : "fixture.fbt");
    // The records to be left out stand between the listed ones, so the program has to pass over
    // them and go on to the last ping.
    write_stores(format, path,
                 {comment_store("line 12 starts here"), other(QZ_DATA_MEAN_VELOCITY), ping, other(QZ_DATA_STANDBY),
                  ping});
    const auto r = qzu::test::run("sweeprecords", {fmt("-F%d", format), "-O1", "-O2", "-I" + path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;  // a normal run ends without it
    // Records are expected in file order, the comment before the two pings, while the closing
    // counts put survey records first.
    const std::string expected = header(path, format) + "\nComment Record (VRTACMNT):\n  line 12 starts here\n" +
                                 survey_listing(ping) + survey_listing(ping) + "\n" +
                                 "2 survey data records listed\n1 comment records listed\n";
    EXPECT_EQ(lines(r.out), lines(expected));
  }
}

TEST_F(Sweeprecords, HeaderKindsListNothingAndRefusedFormats) {
  const std::string path = dir.path("fixture.fbt");
  write_stores(QZF_HSVRTAIH, path, {comment_store("x"), known_ping()});
  // The file holds a comment and a survey record, yet with -O3 alone neither is listed and no
  // count line appears.
  const auto none = qzu::test::run("sweeprecords", {"-F24", "-O3", "-I" + path});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, header(path, QZF_HSVRTAIH) + "\n");
  // Old id 8 is format 24.
  const auto old = qzu::test::run("sweeprecords", {"-F8", "-O2", "-I" + path});
  EXPECT_EQ(old.status, 0);
  EXPECT_NE(old.out.find("1 comment records listed"), std::string::npos) << old.out;
  // The file is the same one that was read above, so the refusal comes from the format number
  // alone. The message is expected on standard output, with no listing header before it.
  const auto refused = qzu::test::run("sweeprecords", {"-F71", "-I" + path});
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.out,
            "\nProgram <sweeprecords> requires complete Hydrosweep DS data stream\n"
            "!!Format 71 is unacceptable, only formats 21 and 24 can be used\n"
            "\nProgram <sweeprecords> Terminated\n");
}

TEST_F(Sweeprecords, CommentFillingItsFieldPrintsWithNothingAfterIt) {
  // The record is built byte by byte because comment_store always terminates its text, which would
  // leave no completely full field. Octal 310 is 200, the number of letters that follow. The NULs
  // are added as single chars, since a string literal converted whole would end at the first one.
  std::string bytes = std::string("data") + '\0' + '\2' + '\0' + '\310' + std::string(200, 'w');
  const std::string path = dir.path("long.fbt");
  qzu::test::write_file(path, bytes);
  const auto r = qzu::test::run("sweeprecords", {"-F24", "-O2", "-I" + path});
  EXPECT_EQ(r.status, 0);
  // The store keeps the text terminated: 199 characters of the field.
  const std::string listed = "\nComment Record (VRTACMNT):\n  " + std::string(199, 'w') + "\n\n1 comment records listed\n";
  // Comparing the whole output catches any stray byte after the last letter, and also a survey
  // count line, which -O2 alone does not print.
  EXPECT_EQ(r.out, header(path, QZF_HSVRTAIH) + listed);
}

}  // namespace

}  // namespace test_sweeprecords
