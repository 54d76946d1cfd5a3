// Memory running out while a project's file is put in place: the file on
// disk is the earlier one or the whole new one, never a part.
#include <gtest/gtest.h>

#include <string>

#include "crossfix_internal.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/failing_alloc.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_crossfix_memory {

namespace fa = qz::test::failing_alloc;

namespace {

std::string slurp(const std::string &path) {
  const auto bytes = qz::test::read_file(path);
  return {bytes.begin(), bytes.end()};
}

// The text is made in memory and its last growth happens at the close: a
// close that lost the text must not put an empty file in place.
TEST(CrossfixMemory, AReplacementIsWholeOrNothing) {
  qz::test::TempDir dir;
  const std::string path = dir.path("home.cxh");
  const std::string earlier = "earlier text\n";
  const std::string text(3000, 'x');
  fa::each_allocation_failing([&](long n) {
    EXPECT_TRUE(qz::test::write_file(path, earlier));
    crossfix::Replacement r(path);
    if (r.get() == nullptr) return false;
    std::fputs(text.c_str(), r.get());
    fa::fail_nth(n);
    const bool ok = r.commit();
    const bool failed = fa::disarm();
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_EQ(slurp(path), ok ? text : earlier);
    return failed;
  });
}

}  // namespace

}  // namespace test_crossfix_memory
