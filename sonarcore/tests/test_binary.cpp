// Byte order, binary and text fields, bounds and comparators,
// and the inline driver helpers of sonarcore/io/qz_bytes.hpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_binary.h"

namespace test_binary {

namespace {

using Bytes = std::vector<unsigned char>;

TEST(Binary, GetIntBothOrders) {
  const unsigned char buf[4] = {0x00, 0x00, 0x01, 0x02};
  int value = -1;
  EXPECT_EQ(qz_get_binary_int(0, buf, &value), 0);
  EXPECT_EQ(value, 258);
  EXPECT_EQ(qz_get_binary_int(1, buf, &value), 0);
  EXPECT_EQ(value, 33619968);
  EXPECT_EQ(qz_get_binary_int(256, buf, &value), 0);  // only the lowest byte counts
  EXPECT_EQ(value, 258);
  EXPECT_EQ(qz_get_binary_int(0x101, buf, &value), 0);
  EXPECT_EQ(value, 33619968);
}

TEST(Binary, PutShort) {
  unsigned char buf[2];
  qz_put_binary_short(0, 0x1234, buf);
  EXPECT_EQ(buf[0], 0x12);
  EXPECT_EQ(buf[1], 0x34);
  qz_put_binary_short(1, 0x1234, buf);
  EXPECT_EQ(buf[0], 0x34);
  EXPECT_EQ(buf[1], 0x12);
}

// Table: each type in both byte orders, with its big-endian image.
TEST(Binary, TableBothOrders) {
  struct Row {
    const char *type;
    Bytes big;  // big-endian bytes of the value
  };
  {  // short -2 = 0xFFFE
    const Bytes be = {0xFF, 0xFE};
    Bytes le(be.rbegin(), be.rend());
    short v;
    qz_get_binary_short(0, be.data(), &v);
    EXPECT_EQ(v, -2);
    qz_get_binary_short(1, le.data(), &v);
    EXPECT_EQ(v, -2);
  }
  {  // int -123456789 = 0xF8A432EB
    const Bytes be = {0xF8, 0xA4, 0x32, 0xEB};
    Bytes le(be.rbegin(), be.rend());
    int v;
    qz_get_binary_int(0, be.data(), &v);
    EXPECT_EQ(v, -123456789);
    qz_get_binary_int(1, le.data(), &v);
    EXPECT_EQ(v, -123456789);
  }
  {  // float 1.5 = 0x3FC00000
    const Bytes be = {0x3F, 0xC0, 0x00, 0x00};
    Bytes le(be.rbegin(), be.rend());
    float v;
    qz_get_binary_float(0, be.data(), &v);
    EXPECT_EQ(v, 1.5f);
    qz_get_binary_float(1, le.data(), &v);
    EXPECT_EQ(v, 1.5f);
  }
  {  // double -2.5 = 0xC004000000000000
    const Bytes be = {0xC0, 0x04, 0, 0, 0, 0, 0, 0};
    Bytes le(be.rbegin(), be.rend());
    double v;
    qz_get_binary_double(0, be.data(), &v);
    EXPECT_EQ(v, -2.5);
    qz_get_binary_double(1, le.data(), &v);
    EXPECT_EQ(v, -2.5);
  }
  {  // long 0x0102030405060708
    const Bytes be = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes le(be.rbegin(), be.rend());
    int64_t v;
    qz_get_binary_long(0, be.data(), &v);
    EXPECT_EQ(v, INT64_C(0x0102030405060708));
    qz_get_binary_long(1, le.data(), &v);
    EXPECT_EQ(v, INT64_C(0x0102030405060708));
  }
}

TEST(Binary, PutGetRoundTrips) {
  unsigned char buf[16];
  for (int order : {0, 1}) {
    for (short s : {short(0), short(1), short(-1), short(0x1234), std::numeric_limits<short>::min(),
                    std::numeric_limits<short>::max()}) {
      short out;
      qz_put_binary_short(order, s, buf + 1);  // unaligned
      qz_get_binary_short(order, buf + 1, &out);
      EXPECT_EQ(out, s);
    }
    for (int i : {0, 1, -1, 258, 33619968, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
      int out;
      qz_put_binary_int(order, i, buf + 3);
      qz_get_binary_int(order, buf + 3, &out);
      EXPECT_EQ(out, i);
    }
    for (float f : {0.0f, -0.0f, 1.5f, -3.25e-20f, std::numeric_limits<float>::max()}) {
      float out;
      qz_put_binary_float(order, f, buf + 5);
      qz_get_binary_float(order, buf + 5, &out);
      EXPECT_EQ(std::memcmp(&out, &f, 4), 0);
    }
    for (double d : {0.0, -1.0, 3.141592653589793, 1e300, -4.9e-324}) {
      double out;
      qz_put_binary_double(order, d, buf + 7);
      qz_get_binary_double(order, buf + 7, &out);
      EXPECT_EQ(out, d);
    }
    for (int64_t l : {INT64_C(0), INT64_C(-1), INT64_C(0x0102030405060708), std::numeric_limits<int64_t>::min()}) {
      int64_t out;
      qz_put_binary_long(order, l, buf + 1);
      qz_get_binary_long(order, buf + 1, &out);
      EXPECT_EQ(out, l);
    }
  }
  // The two orders write mirror images.
  unsigned char be[8], le[8];
  qz_put_binary_double(0, 123.456, be);
  qz_put_binary_double(1, 123.456, le);
  for (int i = 0; i < 8; i++) EXPECT_EQ(be[i], le[7 - i]);
}

TEST(Binary, Swaps) {
  EXPECT_EQ(qz_swap_check(), 1);
  float f = 1.5f;
  EXPECT_EQ(qz_swap_float(&f), 1);
  uint32_t u;
  std::memcpy(&u, &f, 4);
  EXPECT_EQ(u, 0x0000C03Fu);
  qz_swap_float(&f);
  EXPECT_EQ(f, 1.5f);
  double d = -2.5;
  qz_swap_double(&d);
  qz_swap_double(&d);
  EXPECT_EQ(d, -2.5);
  int64_t l = INT64_C(0x0102030405060708);
  qz_swap_long(&l);
  EXPECT_EQ(l, INT64_C(0x0807060504030201));
}

TEST(Binary, InlineHelpers) {
  const unsigned char buf[] = {0x00, 0x00, 0x01, 0x02, 0x3F, 0xC0, 0x00, 0x00};
  EXPECT_EQ(qz::get_be<int32_t>(buf), 258);
  EXPECT_EQ(qz::get_le<int32_t>(buf), 33619968);
  EXPECT_EQ(qz::get<int32_t>(buf, 0), 258);
  EXPECT_EQ(qz::get<int32_t>(buf, 256), 258);
  EXPECT_EQ(qz::get_be<uint16_t>(buf + 2), 0x0102);
  EXPECT_EQ(qz::get_be<float>(buf + 4), 1.5f);
  qz::Reader r(buf, 0);
  EXPECT_EQ(r.i16(), 0);
  EXPECT_EQ(r.u16(), 0x0102);
  EXPECT_EQ(r.f32(), 1.5f);
  unsigned char out[8];
  qz::Writer w(out, 0);
  w.write<int32_t>(258);
  w.write<float>(1.5f);
  EXPECT_EQ(std::memcmp(out, buf, 8), 0);
  qz::put_le<uint16_t>(out, 0x1234);
  EXPECT_EQ(out[0], 0x34);
  qz::put_be<uint16_t>(out, 0x1234);
  EXPECT_EQ(out[0], 0x12);
}

// Scaled fields written back from what was read: rounding returns the stored
// count (truncation loses one on 1003 * 0.01 / 0.01), and keeps the ends and
// the NaN of truncation.
TEST(Binary, RoundToReturnsTheStoredCount) {
  volatile double scale = 0.01;
  const double read_back = 1003 * scale;
  EXPECT_EQ(qz::trunc_to<int32_t>(read_back / scale), 1002);
  EXPECT_EQ(qz::round_to<int32_t>(read_back / scale), 1003);
  EXPECT_EQ(qz::round_to<int16_t>(-read_back / scale), -1003);
  struct Case {
    double in;
    int32_t i32;
    int16_t i16;
    uint8_t u8;
  };
  const Case cases[] = {
      {2.5, 3, 3, 3},
      {-2.5, -3, -3, 0},
      {2.4999, 2, 2, 2},
      {255.6, 256, 256, 255},
      {1e12, INT32_MAX, INT16_MAX, UINT8_MAX},
      {-1e12, INT32_MIN, INT16_MIN, 0},
      {std::numeric_limits<double>::infinity(), INT32_MAX, INT16_MAX, UINT8_MAX},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(qz::round_to<int32_t>(c.in), c.i32);
    EXPECT_EQ(qz::round_to<int16_t>(c.in), c.i16);
    EXPECT_EQ(qz::round_to<uint8_t>(c.in), c.u8);
  }
}

// This file is compiled without optimisation and with the address checks,
// which keep every loop scalar: the word blocks are also decoded through
// copies built as an optimised reader builds them, vectorised, and with
// AVX2 where the processor has it.
template <bool Little>
[[gnu::optimize("O3"), gnu::no_sanitize_address]] void vectorised_block(const void *buffer, int n, int32_t *out) {
  qz::get_i16_block<Little>(buffer, n, out);
}

template <bool Little>
[[gnu::optimize("O3"), gnu::target("avx2"), gnu::no_sanitize_address]] void avx2_block(const void *buffer, int n,
                                                                                       int32_t *out) {
  qz::get_i16_block<Little>(buffer, n, out);
}

// Counts on either side of the 8 and 16 words of a vector, from an even and
// an odd start address: the vector body, its remainder and unaligned loads
// all meet the sign of every word; in both word orders.
TEST(Binary, WordBlocksBothOrders) {
  // The edge values first, then enough more for the reversed form to take
  // several chunks.
  std::vector<int32_t> words = {0, 1, -1, 32767, -32768, 256, -256, 0x1234, -0x1234, 2, 3, 4, 5, 6, 7, 8, -9, 10, 11};
  for (int i = 0; words.size() < 150; i++) words.push_back((i * 997) % 65536 - 32768);
  const int n = static_cast<int>(words.size());
  using Block = void (*)(const void *, int, int32_t *);
  struct Decoder {
    const char *name;
    Block little, big;
    bool available;
  };
  const Decoder decoders[] = {
      {"as compiled here", qz::get_i16_block<true>, qz::get_i16_block<false>, true},
      {"vectorised", vectorised_block<true>, vectorised_block<false>, true},
      {"AVX2", avx2_block<true>, avx2_block<false>, __builtin_cpu_supports("avx2") != 0},
  };
  for (const bool little : {true, false}) {
    for (const int offset : {0, 1}) {
      SCOPED_TRACE(std::string(little ? "little-endian" : "big-endian") + ", start offset " + std::to_string(offset));
      Bytes bytes(offset + 2 * n);
      for (int i = 0; i < n; i++) {
        const auto u = static_cast<uint16_t>(words[i]);
        bytes[offset + 2 * i + (little ? 0 : 1)] = static_cast<unsigned char>(u & 0xff);
        bytes[offset + 2 * i + (little ? 1 : 0)] = static_cast<unsigned char>(u >> 8);
      }
      for (const int count : {n, 129, 65, 64, 33, 32, 31, 19, 17, 16, 15, 9, 8, 7, 1, 0}) {
        for (const Decoder &d : decoders) {
          if (!d.available) continue;
          std::vector<int32_t> out(n + 1, 77);
          (little ? d.little : d.big)(bytes.data() + offset, count, out.data());
          for (int i = 0; i < count; i++) EXPECT_EQ(out[i], words[i]) << d.name << ", " << count << " words, word " << i;
          for (int i = count; i <= n; i++)
            EXPECT_EQ(out[i], 77) << d.name << ", " << count << " words, past the end at " << i;
        }
        std::vector<int32_t> last_first(n + 1, 77);
        if (little)
          qz::get_i16_block_reversed<true>(bytes.data() + offset, count, last_first.data());
        else
          qz::get_i16_block_reversed<false>(bytes.data() + offset, count, last_first.data());
        for (int i = 0; i < count; i++)
          EXPECT_EQ(last_first[i], words[count - 1 - i]) << count << " words last first, word " << i;
        for (int i = count; i <= n; i++)
          EXPECT_EQ(last_first[i], 77) << count << " words last first, past the end at " << i;
      }
    }
  }
}

// Past the bytes it is told to store outright, a run of 1,024 bytes or more
// is read in blocks and only the blocks holding another byte are stored. One
// odd byte wherever it lies (either end, either side of a block or cache-line
// boundary, in the blocks that overlap at either end, in the part stored
// outright; 0x80 on 0 is the top byte of -0.0) or every byte odd must come
// out as `value`, from starts on and off a cache line, and no byte around
// the run may change.
TEST(Binary, FillBytesCheckedLeavesNoOtherByte) {
  constexpr unsigned char kGuard = 0xA5;
  constexpr size_t kAll = static_cast<size_t>(-1);
  for (const unsigned char value : {0x00, 0x01}) {
    for (const size_t offset : {0, 1, 63}) {
      for (const size_t n : {0, 1, 1023, 1024, 1025, 1536, 4133}) {
        for (const size_t unchecked : {size_t{0}, size_t{700}, n + 1}) {
          std::vector<size_t> odd = {kAll};
          for (const size_t at : {size_t{0}, size_t{7}, size_t{63}, size_t{64}, size_t{511}, size_t{512}, size_t{575},
                                  size_t{699}, size_t{700}, n / 2, n - 513, n - 512, n - 65, n - 1})
            if (at < n) odd.push_back(at);
          for (const size_t at : odd) {
            SCOPED_TRACE("value " + std::to_string(value) + ", offset " + std::to_string(offset) + ", " +
                         std::to_string(n) + " bytes, " + std::to_string(unchecked) + " unchecked, odd byte " +
                         (at == kAll ? "every one" : std::to_string(at)));
            Bytes storage(n + 192, kGuard);
            unsigned char *const base =
                storage.data() + (64 - reinterpret_cast<std::uintptr_t>(storage.data()) % 64);
            unsigned char *const run = base + offset;
            std::memset(run, at == kAll ? value ^ 0xFF : value, n);
            if (at != kAll) run[at] = value ^ 0x80;
            qz::fill_bytes_checked(run, value, n, unchecked);
            for (size_t i = 0; i < n; i++) ASSERT_EQ(run[i], value) << "byte " << i;
            for (unsigned char *b = storage.data(); b < run; b++) ASSERT_EQ(*b, kGuard) << "before the run";
            for (unsigned char *b = run + n; b < storage.data() + storage.size(); b++)
              ASSERT_EQ(*b, kGuard) << "after the run";
          }
        }
      }
    }
  }
}

TEST(TextFields, GetDoubleAndInt) {
  double v = -1;
  const char field[] = " 12.5abcdef";
  EXPECT_EQ(qz_get_double(&v, field, 5), 0);
  EXPECT_EQ(v, 12.5);
  EXPECT_EQ(qz_get_double(&v, "abc", 3), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(qz_get_double(&v, "12345", 3), 0);
  EXPECT_EQ(v, 123.0);
  int i = -1;
  EXPECT_EQ(qz_get_int(&i, "  42xyz", 7), 0);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(qz_get_int(&i, "-17", 2), 0);
  EXPECT_EQ(i, -1);
  std::string longfield(300, '1');
  qz_get_double(&v, longfield.c_str(), 300);  // limited to 199 characters, no overflow
  EXPECT_GT(v, 1e198);
}

TEST(Angles, DdmmssToDegree) {
  EXPECT_NEAR(qz_ddmmss_to_degree("45:30:36N"), 45.51, 1e-12);
  EXPECT_NEAR(qz_ddmmss_to_degree("45:30:36S"), -45.51, 1e-12);
  EXPECT_NEAR(qz_ddmmss_to_degree("-10:30"), -10.5, 1e-12);
  EXPECT_NEAR(qz_ddmmss_to_degree("10.25W"), -10.25, 1e-12);
  EXPECT_NEAR(qz_ddmmss_to_degree("-0:30"), -0.5, 1e-12);
  EXPECT_NEAR(qz_ddmmss_to_degree("12.5E"), 12.5, 1e-12);
  EXPECT_EQ(qz_ddmmss_to_degree("10:"), 10.0);     // missing minutes read as 0
  EXPECT_EQ(qz_ddmmss_to_degree("10:ab"), 10.0);   // unparsable minutes read as 0
  EXPECT_EQ(qz_ddmmss_to_degree("10:30:"), 10.5);  // missing seconds read as 0
}

TEST(Angles, GetBounds) {
  double b[4] = {0, 0, 0, 0};
  char t1[] = "10:30W/5.5/0:15:00S/3";
  EXPECT_EQ(qz_get_bounds(t1, b), 1);
  EXPECT_NEAR(b[0], -10.5, 1e-12);
  EXPECT_NEAR(b[1], 5.5, 1e-12);
  EXPECT_NEAR(b[2], -0.25, 1e-12);
  EXPECT_NEAR(b[3], 3.0, 1e-12);
  double c[4] = {9, 9, 9, 9};
  char t2[] = "1/2/3";
  EXPECT_EQ(qz_get_bounds(t2, c), 0);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[2], 3);
  EXPECT_EQ(c[3], 9);
  double d[4];
  char t3[] = "1//2/3/4/5";
  EXPECT_EQ(qz_get_bounds(t3, d), 1);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[1], 2);
  EXPECT_EQ(d[2], 3);
  EXPECT_EQ(d[3], 4);
}

// Equal values compare 0.
TEST(Comparators, DoubleAndInt) {
  double a = 2.0, b = 2.0, c = 3.0;
  EXPECT_EQ(qz_double_compare(&a, &b), 0);
  EXPECT_EQ(qz_double_compare(&b, &a), 0);
  EXPECT_EQ(qz_double_compare(&a, &c), -1);
  EXPECT_EQ(qz_double_compare(&c, &a), 1);
  int i = 5, j = 5, k = -7;
  EXPECT_EQ(qz_int_compare(&i, &j), 0);
  EXPECT_EQ(qz_int_compare(&k, &i), -1);
  EXPECT_EQ(qz_int_compare(&i, &k), 1);
  std::vector<double> v = {3, 1, 2, 2, 0};
  qsort(v.data(), v.size(), sizeof(double), qz_double_compare);
  EXPECT_EQ(v, (std::vector<double>{0, 1, 2, 2, 3}));
  double key = 2.0;
  EXPECT_NE(bsearch(&key, v.data(), v.size(), sizeof(double), qz_double_compare), nullptr);
}

TEST(Comparators, Edits) {
  struct Edit {
    double time_d;
    int beam;
    int action;
  };
  Edit a{100.0000005, 3, 0}, b{100.0, 5, 0};
  EXPECT_EQ(qz_edit_compare(&a, &b), -1);
  Edit c{100.0000005, 5, 0};
  EXPECT_EQ(qz_edit_compare(&c, &b), 0);
  Edit d{100.001, 3, 0};
  EXPECT_EQ(qz_edit_compare(&d, &b), 1);
  EXPECT_EQ(qz_edit_compare_coarse(&d, &b), -1);  // within 0.0011 s: beams decide
  Edit e{99.0, 9, 0};
  EXPECT_EQ(qz_edit_compare(&e, &b), -1);
}

}  // namespace

}  // namespace test_binary
