// Memory running out while a fix or an attitude block goes into the
// interpolation lists: the record fails with error 1, never a ping placed
// from the fixes left reported as success.
#include <gtest/gtest.h>

#include <string>

#include "em300_pings.hpp"
#include "em300_support.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad2.h"
#include "sonarcore/tests/failing_alloc.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_simrad2_memory {

namespace {

namespace fa = qz::test::failing_alloc;
using em300test::Reader;

struct Placed {
  int longitude, latitude, roll;
  bool operator==(const Placed &) const = default;
};

// Reads up to the ping at 1000 ms; its place and attitude, or the error
// that ended the reading.
bool read_ping(Reader &r, Placed &out, int *error) {
  for (;;) {
    if (r.next(error) != QZ_SUCCESS) return false;
    if (r.store()->kind != QZ_DATA_DATA) continue;
    const qzsys_simrad2_ping &p = *r.store()->ping1;
    out = {p.png_longitude, p.png_latitude, p.png_roll};
    return true;
  }
}

TEST(Simrad2Memory, APingIsPlacedFromEveryFixAndAttitudeOrTheReadFails) {
  em300test::File f;
  f.add(em300test::position(300, 500, 1100000000, -705000000, true));
  f.add(em300test::attitude(300, 600, {100, 300}, true));
  f.add(em300test::position(300, 1500, 1100002000, -705003000, true));
  f.add(em300test::attitude(300, 1400, {-400}, true));
  const em300test::Ping p = em300test::test_ping(100, 1000);
  f.add(em300test::bath(p, true));
  f.add(em300test::rawbeam(p, true));
  f.add(em300test::sidescan(p, true));
  qz::test::TempDir dir;
  const std::string path = dir.path("n.all");
  qz::test::write_file(path, f.bytes);

  Placed expected{};
  int error = QZ_ERROR_NONE;
  {
    Reader r(path, QZF_EM300RAW);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(read_ping(r, expected, &error)) << error;
  }
  fa::each_allocation_failing([&](long n) {
    Reader r(path, QZF_EM300RAW);
    if (!r.ok()) return false;
    Placed got{};
    int read_error = QZ_ERROR_NONE;
    fa::fail_nth(n);
    const bool read = read_ping(r, got, &read_error);
    const bool failed = fa::disarm();
    SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failed" : " (none failed)"));
    if (read)
      EXPECT_EQ(got, expected) << got.longitude << " " << got.latitude << " " << got.roll;
    else
      EXPECT_EQ(read_error, QZ_ERROR_NO_MEMORY);
    return failed;
  });
}

}  // namespace

}  // namespace test_simrad2_memory
