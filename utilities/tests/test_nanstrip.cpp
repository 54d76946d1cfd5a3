// nanstrip: triplets with a NaN go, everything else passes byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qzu_run.hpp"

namespace test_nanstrip {

namespace {

using Triplet = std::array<double, 3>;

// Gives the triplets' raw memory image, 24 bytes each in the host's byte order, which is the form
// the program reads and writes.
std::string bytes(const std::vector<Triplet> &triplets) {
  std::string out(triplets.size() * sizeof(Triplet), '\0');
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!triplets.empty()) std::memcpy(out.data(), triplets.data(), out.size());
  return out;
}

qzu::test::RunResult nanstrip(const std::string &input, const std::vector<std::string> &args = {}) {
  qzu::test::RunOptions options;
  options.input = input;
  return qzu::test::run("nanstrip", args, options);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Nanstrip, DropsExactlyTheTripletsWithANaN) {
  // Values a careless filter would alter or drop: negative zero, both infinities and a subnormal.
  // Comparing bytes catches a lost sign of zero, which == on doubles would miss.
  const Triplet a{1.5, -2.25, 3000.0}, b{-0.0, kInf, -kInf}, c{1e-310, 4.0, 5.0};
  struct Case {
    const char *name;
    std::vector<Triplet> in, out;
  };
  const Case kCases[] = {
      {"empty", {}, {}},
      {"clean", {a, b, c}, {a, b, c}},
      {"x", {{kNaN, 1, 2}, a}, {a}},
      {"y", {a, {1, kNaN, 2}, b}, {a, b}},
      {"z", {a, b, {1, 2, -kNaN}}, {a, b}},
      {"all", {{kNaN, kNaN, kNaN}}, {}},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    const auto r = nanstrip(bytes(k.in), {"-V", "ignored"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, bytes(k.out));
    EXPECT_EQ(r.err, "");
  }
}

TEST(Nanstrip, DropsATrailingFragment) {
  // Two triplets make 48 bytes and the fragment 2 more, so only the first 48 may come back.
  const std::string in = bytes({{1, 2, 3}, {4, 5, 6}}) + std::string("\x01\x02", 2);
  ASSERT_EQ(in.size(), 50u);
  EXPECT_EQ(nanstrip(in).out, in.substr(0, 48));
}

TEST(Nanstrip, LongStreamPassesWhole) {
  // More than any pipe holds, with every seventh triplet bad.
  std::vector<Triplet> in, out;
  for (int i = 0; i < 40000; ++i) {
    Triplet t{i * 0.5, -i * 0.25, static_cast<double>(i)};
    // The bad column rotates: i = 3, 10, 17 put the NaN in columns 0, 1, 2.
    if (i % 7 == 3)
      t[static_cast<std::size_t>(i % 3)] = kNaN;
    else
      out.push_back(t);
    in.push_back(t);
  }
  const auto r = nanstrip(bytes(in));
  EXPECT_EQ(r.status, 0);
  // A plain truth check keeps a failure from printing hundreds of kilobytes of binary, as
  // EXPECT_EQ would.
  EXPECT_TRUE(r.out == bytes(out));
}

}  // namespace

namespace {

// A pipeline must learn that the data did not arrive.
TEST(Nanstrip, WriteFailureIsNotSuccess) {
  qzu::test::RunOptions options;
  options.input = bytes(std::vector<Triplet>(1000, Triplet{1, 2, 3}));
  // Writes to this device fail with "no space left".
  options.stdout_path = "/dev/full";
  EXPECT_NE(qzu::test::run("nanstrip", {}, options).status, 0);
}

}  // namespace

}  // namespace test_nanstrip
