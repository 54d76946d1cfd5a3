// Arrays registered with an open file: allocated at the format's maxima,
// grown through the caller's variable with the ping size, freed at close.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "open_test_driver.hpp"
#include "sonarcore/io/qz_arrays_internal.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace test_arrays {

namespace {

size_t tracked_bytes() {
  int nalloc, nallocmax, overflow, error;
  size_t allocsize = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &allocsize, &error);
  return allocsize;
}

class ArraysTest : public ::testing::Test {
 protected:
  void SetUp() override { opentest::script = opentest::Script{}; }
  // Tests close their file themselves: the registered variables are their
  // locals and must outlive the close.
  void TearDown() override {
    EXPECT_EQ(handle_, nullptr) << "file left open";
    int error = 0;
    testing::internal::CaptureStderr();
    qz_memory_list(0, &error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  // Opens a file of the scripted format for writing with the given maxima.
  void open(int beams, int amps = 151, int pixels = 1024) {
    opentest::script.beams_bath = beams;
    opentest::script.beams_amp = amps;
    opentest::script.pixels_ss = pixels;
    int nb, na, ns, error;
    ASSERT_EQ(qz_write_init(0, tmp_.path("a.dat").c_str(), opentest::kFormat, &handle_, &nb, &na, &ns, &error),
              QZ_SUCCESS);
  }
  void close() {
    int error;
    EXPECT_EQ(qz_close(0, &handle_, &error), QZ_SUCCESS);
  }
  qz_io_descriptor *d() const { return static_cast<qz_io_descriptor *>(handle_); }
  // The ping arrays as the first binned read makes them.
  void make_ping_arrays() {
    int error = -1;
    ASSERT_TRUE(qz::make_ping_arrays(0, d(), &error));
  }
  // The first registration also makes the registration lists; a throwaway
  // single-element array takes that cost out of the measurements.
  void prime() {
    int error;
    ASSERT_EQ(qz_register_array(0, handle_, 0, 1, &scratch_, &error), QZ_SUCCESS);
  }
  template <class T>
  void reg(int type, T **var) {
    int error = -1;
    ASSERT_EQ(qz_register_array(0, handle_, type, sizeof(T), reinterpret_cast<void **>(var), &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
  }
  qz::test::TempDir tmp_;
  void *handle_ = nullptr;
  void *scratch_ = nullptr;
};

TEST_F(ArraysTest, RegistrationFollowsTheFormatMaxima) {
  open(151, 40, 1024);
  prime();
  struct Case {
    int type;
    size_t elem;
    size_t bytes;
  };
  const Case cases[] = {
      {QZ_ARRAYTYPE_BATH, 8, 1208}, {QZ_ARRAYTYPE_AMP, 4, 160}, {QZ_ARRAYTYPE_SS, 4, 4096}, {0, 24, 24}, {7, 8, 8}};
  std::vector<void *> vars(std::size(cases), nullptr);
  for (size_t i = 0; i < std::size(cases); i++) {
    const size_t before = tracked_bytes();
    int error = -1;
    ASSERT_EQ(qz_register_array(0, handle_, cases[i].type, cases[i].elem, &vars[i], &error), QZ_SUCCESS);
    EXPECT_NE(vars[i], nullptr);
    EXPECT_EQ(tracked_bytes() - before, cases[i].bytes) << "type " << cases[i].type;
  }
  EXPECT_EQ(d()->regarray_count, 6);
  close();
  for (void *v : vars) EXPECT_EQ(v, nullptr);
}

TEST_F(ArraysTest, GrowthKeepsTheCallersVariableCurrent) {
  open(151);
  double *depth = nullptr;
  int *counts = nullptr;
  double *single = nullptr;
  reg(QZ_ARRAYTYPE_BATH, &depth);
  reg(QZ_ARRAYTYPE_AMP, &counts);
  reg(0, &single);
  for (int i = 0; i < 151; i++) depth[i] = i + 0.5;
  double *stale = depth;
  int *counts_before = counts;
  double *single_before = single;
  make_ping_arrays();
  for (int i = 0; i < 151; i++) d()->bath[i] = -i;

  const size_t before = tracked_bytes();
  int error = -1;
  ASSERT_EQ(qz_update_arrays(0, handle_, 300, 0, 0, &error), QZ_SUCCESS);
  EXPECT_EQ(d()->beams_bath_alloc, 512);
  EXPECT_EQ(d()->beams_bath_max, 300);
  EXPECT_EQ(d()->bath_arrays_grown, 1);
  EXPECT_EQ(d()->amp_arrays_grown, 0);
  EXPECT_EQ(d()->beams_amp_alloc, 151);
  // The nine beam-sized ping arrays and the registered doubles, all from 151
  // to 512 elements.
  size_t grown = 8 * (512 - 151);
  for (size_t elem : {1, 8, 8, 8, 4, 1, 8, 8, 8}) grown += (512 - 151) * elem;
  EXPECT_EQ(tracked_bytes() - before, grown);

  // The registered array holds its old contents and room for the new ping.
  for (int i = 0; i < 151; i++) ASSERT_EQ(depth[i], i + 0.5);
  depth[511] = 1.0;
  for (int i = 0; i < 151; i++) ASSERT_EQ(d()->bath[i], -i);
  for (int i = 151; i < 512; i++) ASSERT_EQ(d()->beamflag[i], 0);

  // A pointer taken before the growth is translated; others stay as they are.
  void *p = stale;
  ASSERT_EQ(qz_update_arrayptr(0, handle_, &p, &error), QZ_SUCCESS);
  EXPECT_EQ(p, depth);
  p = depth;
  qz_update_arrayptr(0, handle_, &p, &error);
  EXPECT_EQ(p, depth);
  int unrelated = 0;
  p = &unrelated;
  qz_update_arrayptr(0, handle_, &p, &error);
  EXPECT_EQ(p, &unrelated);
  EXPECT_EQ(counts, counts_before);
  EXPECT_EQ(single, single_before);

  // Registered after the growth: sized by the grown count.
  double *late = nullptr;
  const size_t before_late = tracked_bytes();
  reg(QZ_ARRAYTYPE_BATH, &late);
  EXPECT_EQ(tracked_bytes() - before_late, 512u * 8);

  close();
  EXPECT_EQ(depth, nullptr);
  EXPECT_EQ(counts, nullptr);
  EXPECT_EQ(single, nullptr);
  EXPECT_EQ(late, nullptr);
}

// The arrays come zeroed from the allocator rather than cleared: every one
// must still read as a fresh bin (flags null, the rest zero) and be tracked.
TEST_F(ArraysTest, PingArraysStartAsAnEmptyBin) {
  open(151, 40, 1024);
  const size_t before = tracked_bytes();
  make_ping_arrays();
  const auto zero = [](const void *p, int n, size_t elem) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < static_cast<size_t>(n) * elem; i++)
      if (b[i] != 0) return false;
    return true;
  };
  for (const char *flags : {d()->beamflag, d()->new_beamflag}) {
    ASSERT_NE(flags, nullptr);
    for (int i = 0; i < 151; i++) ASSERT_EQ(flags[i], 1) << i;
  }
  for (const double *a : {d()->bath, d()->bath_acrosstrack, d()->bath_alongtrack, d()->new_bath,
                          d()->new_bath_acrosstrack, d()->new_bath_alongtrack})
    EXPECT_TRUE(zero(a, 151, sizeof(double)));
  EXPECT_TRUE(zero(d()->bath_num, 151, sizeof(int)));
  for (const double *a : {d()->amp, d()->new_amp}) EXPECT_TRUE(zero(a, 40, sizeof(double)));
  EXPECT_TRUE(zero(d()->amp_num, 40, sizeof(int)));
  for (const double *a : {d()->ss, d()->ss_acrosstrack, d()->ss_alongtrack, d()->new_ss, d()->new_ss_acrosstrack,
                          d()->new_ss_alongtrack})
    EXPECT_TRUE(zero(a, 1024, sizeof(double)));
  EXPECT_TRUE(zero(d()->ss_num, 1024, sizeof(int)));
  // Each array is one tracked block of its own size: the heap clears all of
  // a block it hands out again.
  struct Kind {
    size_t count, elem, arrays;
  };
  constexpr Kind kinds[] = {{151, 1, 2}, {151, 8, 6}, {151, 4, 1}, {40, 8, 2}, {40, 4, 1}, {1024, 8, 6}, {1024, 4, 1}};
  size_t expected = 0;
  for (const Kind &k : kinds) expected += k.arrays * k.count * k.elem;
  EXPECT_EQ(tracked_bytes() - before, expected);
  close();
}

TEST_F(ArraysTest, GrowthRounding) {
  struct Case {
    int start;
    int request;
    int expect;
  };
  const Case cases[] = {{151, 300, 512},    {256, 256, 256},   {256, 257, 512}, {151, 1000, 1024},
                        {1024, 1024, 1024}, {151, 1025, 2048}, {600, 100, 600}, {0, 1, 256}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " -> " + std::to_string(c.request));
    open(c.start, c.start, c.start);
    double *var = nullptr;
    reg(QZ_ARRAYTYPE_SS, &var);
    int error = -1;
    ASSERT_EQ(qz_update_arrays(0, handle_, c.request, c.request, c.request, &error), QZ_SUCCESS);
    EXPECT_EQ(d()->beams_bath_alloc, c.expect);
    EXPECT_EQ(d()->beams_amp_alloc, c.expect);
    EXPECT_EQ(d()->pixels_ss_alloc, c.expect);
    EXPECT_EQ(d()->ss_arrays_grown, c.expect != c.start ? 1 : 0);
    var[c.expect - 1] = 2.0;  // the whole grown length is usable
    close();
    EXPECT_EQ(var, nullptr);
  }
}

TEST_F(ArraysTest, AnImpossibleCountReleasesEverything) {
  open(151);
  double *v = nullptr;
  reg(QZ_ARRAYTYPE_BATH, &v);
  int error = 0;
  EXPECT_EQ(qz_update_arrays(0, handle_, 2147483000, 0, 0, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(d()->bath, nullptr);
  EXPECT_EQ(d()->beams_bath_alloc, 0);
  close();
}

TEST_F(ArraysTest, ZeroMaximaGiveEmptyArraysThatGrow) {
  open(0, 0, 0);
  prime();
  make_ping_arrays();
  EXPECT_EQ(d()->beamflag, nullptr);
  float *v = nullptr;
  const size_t before = tracked_bytes();
  reg(QZ_ARRAYTYPE_BATH, &v);
  EXPECT_EQ(tracked_bytes() - before, sizeof(float));  // one element while there are no beams
  int error;
  ASSERT_EQ(qz_update_arrays(0, handle_, 20, 0, 0, &error), QZ_SUCCESS);
  make_ping_arrays();
  ASSERT_NE(d()->beamflag, nullptr);
  for (int i = 0; i < 256; i++) ASSERT_EQ(d()->bath[i], 0.0);
  v[255] = 1.0f;
  close();
  EXPECT_EQ(v, nullptr);
}

TEST_F(ArraysTest, ManyRegistrationsAndTheListing) {
  open(10);
  std::vector<int *> vars(101, nullptr);
  for (int i = 0; i < 100; i++) {
    reg(QZ_ARRAYTYPE_BATH, &vars[i]);
    vars[i][0] = i;
  }
  EXPECT_EQ(d()->regarray_capacity, 100);
  reg(QZ_ARRAYTYPE_BATH, &vars[100]);
  EXPECT_EQ(d()->regarray_capacity, 200);
  EXPECT_EQ(d()->regarray_count, 101);
  for (int i = 0; i < 100; i++) {
    ASSERT_EQ(d()->regarray_handles[i], reinterpret_cast<void **>(&vars[i]));
    ASSERT_EQ(d()->regarray_pointers[i], vars[i]);
    ASSERT_EQ(vars[i][0], i);
  }

  int error;
  testing::internal::CaptureStderr();
  qz_list_arrays(0, handle_, &error);
  const std::string listing = testing::internal::GetCapturedStderr();
  EXPECT_EQ(listing.rfind("\nRegistered Array List (101 arrays):\nArray 0: handle:", 0), 0u) << listing.substr(0, 80);
  EXPECT_NE(listing.find("Array 100: handle:"), std::string::npos);

  ASSERT_EQ(qz_deall_ioarrays(0, handle_, &error), QZ_SUCCESS);
  for (int *v : vars) ASSERT_EQ(v, nullptr);
  testing::internal::CaptureStderr();
  qz_list_arrays(0, handle_, &error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nRegistered Array List (0 arrays):\n");
  close();
}

TEST_F(ArraysTest, AnExistingBlockIsResized) {
  open(151);
  prime();
  double *v = nullptr;
  int error;
  ASSERT_EQ(qz_mallocd(0, __FILE__, __LINE__, 16, reinterpret_cast<void **>(&v), &error), QZ_SUCCESS);
  v[0] = 42.0;
  const size_t before = tracked_bytes();
  reg(QZ_ARRAYTYPE_BATH, &v);
  EXPECT_EQ(tracked_bytes() - before, 1208u - 16u);
  EXPECT_EQ(v[0], 42.0);
  close();
  EXPECT_EQ(v, nullptr);
}

}  // namespace

}  // namespace test_arrays
