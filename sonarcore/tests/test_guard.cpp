// The C interface never lets an exception out: one thrown inside an entry
// point comes back as status 0 and an error code.
#include <gtest/gtest.h>

#include <string>

#include "qz_scripted_driver.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_guard {

namespace sd = qz::test::scripted;

namespace {

// Arms the test hook for one function and disarms it on scope exit.
class ThrowHook {
 public:
  // The hook is set through a free function and is not tied to this object, so it stays armed
  // until the destructor clears it. Keep the scope of a ThrowHook down to the calls under test.
  ThrowHook(const char *function, int kind) { qz::set_throw_hook_for_test(function, kind); }
  ~ThrowHook() { qz::set_throw_hook_for_test(nullptr, 0); }
  // A copy would disarm the hook in its own destructor while the first object still counts on it.
  ThrowHook(const ThrowHook &) = delete;
  ThrowHook &operator=(const ThrowHook &) = delete;
};

struct Case {
  const char *name;
  int kind;            // 1: std::bad_alloc, 2: another exception
  int expected_error;  // what the caller gets back
};
constexpr Case kCases[] = {
    {"out of memory", 1, QZ_ERROR_NO_MEMORY},
    {"other exception", 2, QZ_ERROR_BAD_PARAMETER},
};

TEST(EntryGuard, ReadInitReportsTheExceptionAsAnError) {
  qz::test::TempDir dir;
  // The input exists and holds one ping, so a missing file cannot explain the failure below.
  ASSERT_TRUE(sd::write_records(dir.path("f.qzs"), {sd::ping(1000.0, 1.0, 1.0, {5.0})}));
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1962, 2, 21, 10, 30, 0, 0}, etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    void *handle = reinterpret_cast<void *>(&dir);  // must come back null
    double btime_d = 0.0, etime_d = 0.0;
    int nbath = 0, namp = 0, nss = 0, error = QZ_ERROR_NONE;
    // Both results start out as success, so the checks below pass only if the call itself reports
    // the failure.
    int status = QZ_SUCCESS;
    testing::internal::CaptureStderr();
    {
      // The inner block disarms the hook right after the call, before stderr is collected and the
      // results are checked.
      ThrowHook hook("qz_read_init", c.kind);
      status = qz_read_init(0, dir.path("f.qzs").c_str(), QZF_QZVRTAIH, 1, 0, bounds, btime, etime, 0.0, 1.0, &handle,
                            &btime_d, &etime_d, &nbath, &namp, &nss, &error);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, QZ_FAILURE);
    EXPECT_EQ(error, c.expected_error);
    EXPECT_EQ(handle, nullptr);
    // Only the second kind has to name the function on stderr; for std::bad_alloc the text is not
    // checked.
    if (c.kind != 1) {
      EXPECT_NE(err.find("internal error in function <qz_read_init>"), std::string::npos) << err;
    }
  }
}

TEST(EntryGuard, GetAllReportsTheExceptionAndReadingGoesOn) {
  qz::test::TempDir dir;
  ASSERT_TRUE(sd::write_records(dir.path("f.qzs"), {sd::ping(1000.0, 1.0, 1.0, {5.0})}));
  // One session serves both rows and the final read, so its handle has to survive two failed
  // calls.
  sd::Session s(dir.path("f.qzs"), sd::Session::Read);
  sd::Outputs out{sd::Options{}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    int status = QZ_SUCCESS;
    {
      ThrowHook hook("qz_get_all", c.kind);
      status = out.get_all(s.ptr());
    }
    // The text is dropped, but the capture must be ended on each pass because gtest allows only
    // one stderr capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, QZ_FAILURE);
    EXPECT_EQ(out.error, c.expected_error);
  }
  // Nothing was consumed by the failed calls.
  ASSERT_EQ(out.get_all(s.ptr()), QZ_SUCCESS);
  // The file holds a single ping, so a failed call that had consumed it would leave nothing for
  // this read.
  EXPECT_EQ(out.bath[0], 5.0);
}

TEST(EntryGuard, HookOnAnotherFunctionChangesNothing) {
  qz::test::TempDir dir;
  ASSERT_TRUE(sd::write_records(dir.path("f.qzs"), {sd::ping(1000.0, 1.0, 1.0, {5.0})}));
  sd::Session s(dir.path("f.qzs"), sd::Session::Read);
  sd::Outputs out{sd::Options{}};
  // Armed after the session is built, so get_all is the only call that runs under it.
  ThrowHook hook("qz_read_init", 1);
  EXPECT_EQ(out.get_all(s.ptr()), QZ_SUCCESS);
}

}  // namespace

}  // namespace test_guard
