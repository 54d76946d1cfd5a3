// Memory running out at any allocation of a call: the call either gives the
// result it gives with memory to spare or fails with error 1, never a
// different result reported as success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_alloc.hpp"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_out_of_memory {

namespace fa = qz::test::failing_alloc;

namespace {

struct FormatCase {
  const char *name;
  std::vector<unsigned char> bytes;  // the file's first bytes
  const char *parfile;               // text of "<name>.par", or null
  int format;                        // the file's format; the name alone says another
};

// A datagram's first bytes: length, start byte 2, type, model number.
std::vector<unsigned char> datagram_start(unsigned char type, uint16_t model) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u32(20).u8(0x02).u8(type).u16(model).zeros(16);
  return b.data();
}

TEST(OutOfMemory, FormatIsReadFromTheFileOrTheCallFails) {
  const FormatCase cases[] = {
      // ".all" alone is taken for format 56: model 710 makes it 58.
      {"survey.all", datagram_start('I', 710), nullptr, QZF_EM710RAW},
      // ".mbb" alone is format 75: the parameter file says 58.
      {"survey.mbb", {1, 2, 3, 4}, "FORMAT 58\n", QZF_EM710RAW},
  };
  qz::test::TempDir dir;
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path(c.name);
    ASSERT_TRUE(qz::test::write_file(path, c.bytes));
    if (c.parfile != nullptr) {
      ASSERT_TRUE(qz::test::write_file(path + ".par", std::string(c.parfile)));
    }
    std::vector<char> root(path.size() + 1);
    fa::each_allocation_failing([&](long n) {
      int format = -1, error = QZ_ERROR_NONE;
      fa::fail_nth(n);
      const int status = qz_get_format(0, path.c_str(), root.data(), &format, &error);
      const bool failed = fa::disarm();
      SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failed" : " (none failed)"));
      if (status == QZ_SUCCESS) {
        EXPECT_EQ(format, c.format);
      } else {
        EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
        EXPECT_TRUE(failed);
      }
      return failed;
    });
  }
}

}  // namespace

}  // namespace test_out_of_memory
