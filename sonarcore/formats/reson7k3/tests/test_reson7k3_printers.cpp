// Format 89 record printers: records built byte by byte are read at a high
// verbosity and the printed lines are checked against the printer's layout,
// with the values written into the bytes.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "sonarcore/formats/reson7k/tests/support/r7k_fixture.hpp"
#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/io/qz_bytes.hpp"

namespace test_reson7k3_printers {

namespace {

using Bytes = std::vector<unsigned char>;
using Reader = int (*)(int, const unsigned char *, void *, int *);

// One printed line: the layout's format with the "dbg2  " prefix.
std::string line(const char *format, ...) {
  // The prefix takes 6 of the 512 bytes, so the formatted part gets the remaining 506, terminator
  // included; vsnprintf cuts anything longer instead of running past the buffer. Float arguments
  // reach the ellipsis as double, which is what %f expects, while integers must already have the
  // width the format names, as 99ull does for %llu.
  char text[512];
  const int n = std::snprintf(text, sizeof text, "%s", "dbg2  ");
  va_list args;
  va_start(args, format);
  std::vsnprintf(text + n, sizeof text - n, format, args);
  va_end(args);
  return text;
}

// Skips the leading "%s" of a layout format so `line` can fill the prefix.
const char *tail(const char *format) { return format + 2; }

// One row of the table: `body` is framed as a record of type `type`, `read` parses and prints it,
// and the printout must hold `lines` in the given order, though other lines may stand between
// them. `absent` defaults to empty, so a row without forbidden texts can leave it out.
struct Case {
  const char *name;
  uint32_t type;
  Bytes body;
  Reader read;
  std::vector<std::string> lines;   // in order
  std::vector<std::string> absent = {};  // texts the printout must not hold
};

// Reads one framed body at verbosity 5 into a store of its own and returns what the reader wrote
// to stderr. The new store for each row keeps one record's values out of the next printout.
std::string read_printed(const Case &c) {
  r7ktest::Frame f;
  f.type = c.type;
  const Bytes frame = r7ktest::frame(f, c.body);
  void *store = nullptr;
  int error = 0;
  qzsys_reson7k3_alloc(0, nullptr, &store, &error);
  // Capture starts after the allocation and ends before the release, so the returned text holds
  // the reader's output alone.
  testing::internal::CaptureStderr();
  const int status = c.read(5, frame.data(), store, &error);
  std::string out = testing::internal::GetCapturedStderr();
  qzsys_reson7k3_deall(0, nullptr, &store, &error);
  // EXPECT is needed here because a failing ASSERT returns without a value, which does not compile
  // in a function returning a string. The store is already released, so a bad status skips no
  // cleanup.
  EXPECT_EQ(status, QZ_SUCCESS);
  return out;
}

// Fields are appended in wire order, since a reader finds them by position alone. The table picks
// a few lines per record, often the first and last fields, so a shift anywhere in between shows up
// in the later ones.
TEST(Reson7k3Printers, RecordsPrintTheirFieldsInTheirOwnLayout) {
  qz::test::Bytes position(QZ_LITTLE_ENDIAN);
  // A 37-byte body: 4 + 4 + 3 * 8 + 5 single bytes, the last of which is nsat. The two coordinates
  // are exact in binary, so %f prints 0.750000 and -1.250000 with no rounding.
  position.i32(7).f32(0.5f).f64(0.75).f64(-1.25).f64(12.5).u8(0).u8(32).u8(2).u8(4).u8(11);
  qz::test::Bytes depth(QZ_LITTLE_ENDIAN);
  depth.u8(2).u8(1).u16(0).f32(4.5f);
  qz::test::Bytes svfilter(QZ_LITTLE_ENDIAN);
  svfilter.f32(1500.25f).f32(1499.5f).u8(3);
  qz::test::Bytes lock(QZ_LITTLE_ENDIAN);
  lock.u16(1).u32(3232235777u);
  // Both 4000000000 and the client_ip value above exceed 2147483647, so a signed conversion would
  // print them negative; 3232235777 would come out as -1062731519.
  for (int i = 0; i < 8; ++i) lock.u32(i == 7 ? 4000000000u : 0u);
  qz::test::Bytes salinity(QZ_LITTLE_ENDIAN), temperature(QZ_LITTLE_ENDIAN);
  salinity.f32(35.25f);
  temperature.f32(12.5f);
  qz::test::Bytes bite(QZ_LITTLE_ENDIAN);
  // After total_items = 9 come three arrays of four: warnings 1 to 4, errors 5 to 8, fatals 0, 0,
  // 0, 65535. That is why warnings[2] is 3 and errors[0] is 5. The 70000 below does not fit 16
  // bits and would print as 4464 if cut.
  bite.u16(9).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u16(7).u16(8).u16(0).u16(0).u16(0).u16(65535);
  bite.u32(0).u32(70000);
  qz::test::Bytes match(QZ_LITTLE_ENDIAN);
  match.u64(99).u32(5).i32(1).f32(200000.0f).f32(210000.0f).u32(2).f32(0.5f).f32(0.001f);
  // Thirteen words with a value in the last alone: printing one word too few loses the line for
  // index 12, and a signed format would show it as -1.
  for (int i = 0; i < 13; ++i) match.u32(i == 12 ? 4294967295u : 0u);
  qz::test::Bytes ids(QZ_LITTLE_ENDIAN);
  ids.i32(1).i32(2).i32(3).i32(4).i32(5);
  // Entry i holds 0.25 * (i + 1), so a value tells its position: tx_radius = 1.0 is entry 3,
  // offset_srp2tx_x = 1.25 is entry 4 and offset_vrp2srp_z = 6.0 is entry 23.
  for (int i = 0; i < 24; ++i) ids.f32(0.25f * (i + 1));  // tx_length ... offset_vrp2srp_z
  ids.i32(150);
  // The last byte, 200, would print as -56 if it were treated as signed.
  for (int i = 0; i < 44; ++i) ids.u8(static_cast<uint8_t>(i == 43 ? 200 : 0));
  qz::test::Bytes mystery(QZ_LITTLE_ENDIAN);
  // Steps of 6 give 40 distinct values ending at 39 * 6 = 234, which still fits a byte. The row
  // checks the start and the end of the run.
  for (int i = 0; i < 40; ++i) mystery.u8(static_cast<uint8_t>(i * 6));
  qz::test::Bytes contact(QZ_LITTLE_ENDIAN);
  // Day 45, 08:09 and 7.5 seconds print as "2020-045-08:09: 7.500000": the day is padded to three
  // digits with zeros, the seconds to nine columns with a space.
  contact.u32(5).u32(6).u16(2020).u16(45).f32(7.5f).u8(8).u8(9).text("ann", 128);
  contact.u32(1).f32(100.5f).f32(0.25f).u32(3).f64(0.5).f64(-0.5).f32(1.5f).f32(2.5f).f32(3.5f);
  contact.text("rock", 128).text("big", 128);
  qz::test::Bytes calibration(QZ_LITTLE_ENDIAN);
  calibration.u64(77).u16(2).u16(50).u16(2021).u16(100).f32(1.25f).u8(3).u8(4).text("calibrating", 800).u32(6);

  // Formats are written out in full, "%s" included, so they can be compared with the printer's
  // own; `tail` drops that "%s" and `line` supplies the prefix.
  const std::vector<Case> cases = {
      {"position: a column of 25, nsat at 23",
       1003,
       position.data(),
       qzr_reson7k3_rd_Position,
       {line(tail("%s     datum:                   %d\n"), 7), line(tail("%s     latitude:                %f\n"), 0.75),
        line(tail("%s     longitude:               %f\n"), -1.25), line(tail("%s     nsat:                  %d\n"), 11)}},
      {"depth: a column of 29",
       1008,
       depth.data(),
       qzr_reson7k3_rd_Depth,
       {line(tail("%s     descriptor:                  %d\n"), 2),
        line(tail("%s     depth:                       %f\n"), 4.5)}},
      {"sound-velocity filtering",
       7510,
       svfilter.data(),
       qzr_reson7k3_rd_SVFiltering,
       {line(tail("%s     sensor_sv:                %f\n"), 1500.25),
        line(tail("%s     filtered_sv:              %f\n"), 1499.5), line(tail("%s     filter:                   %u\n"), 3u)}},
      {"lock status: unsigned values, one reserved word a line",
       7511,
       lock.data(),
       qzr_reson7k3_rd_SystemLockStatus,
       {line(tail("%s     systemlock:                    %u\n"), 1u),
        line(tail("%s     client_ip:                     %u\n"), 3232235777u),
        line(tail("%s     reserved[%d]:                   %u\n"), 0, 0u),
        line(tail("%s     reserved[%d]:                   %u\n"), 7, 4000000000u)}},
      {"profile-average salinity",
       7613,
       salinity.data(),
       qzr_reson7k3_rd_ProfileAverageSalinity,
       {line(tail("%s     salinity:              %f\n"), 35.25)}},
      {"profile-average temperature",
       7614,
       temperature.data(),
       qzr_reson7k3_rd_ProfileAverageTemperature,
       {line(tail("%s     temperature:            %f\n"), 12.5)}},
      {"self-test summary: count arrays a column narrower",
       7031,
       bite.data(),
       qzr_reson7k3_rd_BITESummary,
       {line(tail("%s     total_items:                %u\n"), 9u),
        line(tail("%s     warnings[%d]:               %u\n"), 2, 3u),
        line(tail("%s     errors[%d]:                 %u\n"), 0, 5u),
        line(tail("%s     fatals[%d]:                 %u\n"), 3, 65535u),
        line(tail("%s     reserved[%d]:               %u\n"), 1, 70000u)}},
      {"match filter: thirteen reserved words, the last unsigned",
       7002,
       match.data(),
       qzr_reson7k3_rd_MatchFilter,
       {line(tail("%s     serial_number:              %llu\n"), 99ull),
        line(tail("%s     reserved[%d]:                %u\n"), 0, 0u),
        line(tail("%s     reserved[%d]:                %u\n"), 12, 4294967295u)}},
      {"installation ids: offsets without colons",
       1020,
       ids.data(),
       qzr_reson7k3_rd_SonarInstallationIDs,
       {line(tail("%s     system_id:              %d\n"), 1), line(tail("%s     conf_pars:              %d\n"), 5),
        line(tail("%s     tx_radius:              %f\n"), 1.0),
        line(tail("%s     offset_srp2tx_x         %f\n"), 1.25),
        line(tail("%s     offset_vrp2srp_z        %f\n"), 6.0),
        line(tail("%s     cable_length            %d\n"), 150),
        line(tail("%s     reserved[%2d]:          %d\n"), 0, 0),
        line(tail("%s     reserved[%2d]:          %d\n"), 43, 200)}},
      {"mystery bytes one a line without the prefix",
       1022,
       mystery.data(),
       qzr_reson7k3_rd_Mystery,
       {line(tail("%s     data:                   \n")), "0 \n6 \n12 \n", "228 \n234 \n"}},
      {"contact: time line, texts, a wider column after the time",
       3001,
       contact.data(),
       qzr_reson7k3_rd_ContactOutput,
       {line(tail("%s     target_id:                  %u\n"), 5u),
        line(tail("%s     ping_number:                %u\n"), 6u),
        line(tail("%s     s7kTime:                    %4u-%3.3u-%2.2u:%2.2u:%9.6f\n"), 2020u, 45u, 8u, 9u, 7.5),
        line(tail("%s     operator_name:               %s\n"), "ann"),
        line(tail("%s     range:                       %f\n"), 100.5),
        line(tail("%s     latitude:                    %f\n"), 0.5),
        line(tail("%s     classification:              %s\n"), "rock"),
        line(tail("%s     description:                 %s\n"), "big")}},
      {"calibration status: its time on one line",
       7055,
       calibration.data(),
       qzr_reson7k3_rd_CalibrationStatus,
       {line(tail("%s     percent_complete:           %u\n"), 50u),
        line(tail("%s     s7kTime:                    %4u-%3.3u-%2.2u:%2.2u:%9.6f\n"), 2021u, 100u, 3u, 4u, 1.25),
        line(tail("%s     status_message:             %s\n"), "calibrating"),
        line(tail("%s     sub_status:                 %u\n"), 6u)},
       {"     Year:", "     Minutes:"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = read_printed(c);
    // Matching starts at this heading, so text printed before it cannot satisfy a row. The ASSERT
    // keeps npos from being used as a search position.
    const std::size_t contents = out.find("dbg2  Structure Contents:\n");
    ASSERT_NE(contents, std::string::npos);
    std::size_t at = contents;
    // Each search begins where the previous match ended, which enforces the order. A miss ends the
    // whole test, because the later positions would have no meaning.
    for (const std::string &l : c.lines) {
      const std::size_t found = out.find(l, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << l << "\nin:\n" << out.substr(contents);
      at = found + l.size();
    }
    // This search restarts at the heading, so a forbidden text is found before, between or after
    // the matched lines.
    for (const std::string &a : c.absent) EXPECT_EQ(out.find(a, contents), std::string::npos) << a;
  }
}

}  // namespace

}  // namespace test_reson7k3_printers
