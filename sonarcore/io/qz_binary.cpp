// Byte order, binary and text fields, bounds and comparators.
// The binary helpers wrap the inline ones of qz_bytes.hpp. The comparators
// return 0 for equal values, so they suit bsearch as well as qsort.
#include "sonarcore/qz_binary.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sonarcore/io/qz_bytes.hpp"

namespace {

char g_textfield[QZ_TEXTFIELD_BUFFER];  // process-wide scratch buffer

const char *textfield(const char *text, int len) {
  std::memset(g_textfield, 0, sizeof(g_textfield));
  if (len < 0) len = 0;
  if (len > QZ_TEXTFIELD_BUFFER - 1) len = QZ_TEXTFIELD_BUFFER - 1;
  if (text != nullptr)
    for (int i = 0; i < len && text[i] != '\0'; i++) g_textfield[i] = text[i];
  return g_textfield;
}

// An edit record as the edit comparators see it.
struct EditKey {
  double time_d;
  int beam;
};

int edit_compare(const void *a, const void *b, double tolerance) {
  const auto *ea = static_cast<const EditKey *>(a);
  const auto *eb = static_cast<const EditKey *>(b);
  if (std::fabs(ea->time_d - eb->time_d) < tolerance) {
    if (ea->beam > eb->beam) return 1;
    if (ea->beam < eb->beam) return -1;
    return 0;
  }
  return ea->time_d > eb->time_d ? 1 : -1;
}

}  // namespace

namespace qz {

void copy_bytes(void *to, const void *from, std::size_t n) noexcept { std::memcpy(to, from, n); }
void clear_bytes(void *to, std::size_t n) noexcept { std::memset(to, 0, n); }

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void fill_bytes_checked(
    void *to, unsigned char value, std::size_t n, std::size_t unchecked) noexcept {
  // The run is read at the cache's rate already: on runs of a few hundred
  // kilobytes, blocks of 1 or 2 KB, 256-bit loads and software prefetch all
  // measured no faster, most slower.
  constexpr std::size_t kLine = 64, kBlock = 512;
  auto *p = static_cast<unsigned char *>(to);
  unchecked = unchecked < n ? unchecked : n;
  // A short run is stored outright: its test would cost as much.
  if (n - unchecked < 2 * kBlock) {
    std::memset(p, value, n);
    return;
  }
  std::memset(p, value, unchecked);
  p += unchecked;
  n -= unchecked;
  const std::uint64_t pattern = 0x0101010101010101u * value;
  const auto settle = [&](unsigned char *block) {
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < kBlock; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, block + i, 8);
      differ |= word ^ pattern;
    }
    if (differ != 0) std::memset(block, value, kBlock);
  };
  // Whole blocks only, each on whole cache lines but the first and the last,
  // which overlap their neighbours: no store of a length known only here.
  unsigned char *const end = p + n;
  settle(p);
  unsigned char *block = p + kBlock - reinterpret_cast<std::uintptr_t>(p) % kLine;
  for (; end - block >= static_cast<std::ptrdiff_t>(kBlock); block += kBlock) settle(block);
  if (block < end) settle(end - kBlock);
}

}  // namespace qz

extern "C" {

int qz_swap_check(void) {
  return 1;
}

int qz_swap_float(float *a) {
  *a = qz::byteswap(*a);
  return 1;
}

int qz_swap_double(double *a) {
  *a = qz::byteswap(*a);
  return 1;
}

int qz_swap_long(int64_t *a) {
  *a = qz::byteswap(*a);
  return 1;
}

int qz_get_binary_short(int little_endian, const void *buffer, short *value) {
  *value = qz::get<int16_t>(buffer, little_endian);
  return 0;
}

int qz_get_binary_int(int little_endian, const void *buffer, int *value) {
  *value = qz::get<int32_t>(buffer, little_endian);
  return 0;
}

int qz_get_binary_float(int little_endian, const void *buffer, float *value) {
  *value = qz::get<float>(buffer, little_endian);
  return 0;
}

int qz_get_binary_double(int little_endian, const void *buffer, double *value) {
  *value = qz::get<double>(buffer, little_endian);
  return 0;
}

int qz_get_binary_long(int little_endian, const void *buffer, int64_t *value) {
  *value = qz::get<int64_t>(buffer, little_endian);
  return 0;
}

int qz_put_binary_short(int little_endian, short value, void *buffer) {
  qz::put<int16_t>(buffer, value, little_endian);
  return 0;
}

int qz_put_binary_int(int little_endian, int value, void *buffer) {
  qz::put<int32_t>(buffer, value, little_endian);
  return 0;
}

int qz_put_binary_float(int little_endian, float value, void *buffer) {
  qz::put<float>(buffer, value, little_endian);
  return 0;
}

int qz_put_binary_double(int little_endian, double value, void *buffer) {
  qz::put<double>(buffer, value, little_endian);
  return 0;
}

int qz_put_binary_long(int little_endian, int64_t value, void *buffer) {
  qz::put<int64_t>(buffer, value, little_endian);
  return 0;
}

int qz_get_double(double *value, const char *text, int len) {
  *value = 0.0;
  *value = std::atof(textfield(text, len));
  return 0;
}

int qz_get_int(int *value, const char *text, int len) {
  *value = 0;
  *value = std::atoi(textfield(text, len));
  return 0;
}

double qz_ddmmss_to_degree(const char *text) {
  if (text == nullptr) return 0.0;
  int ncolon = 0;
  for (const char *p = text; *p != '\0'; p++)
    if (*p == ':') ncolon++;
  // Components that do not parse stay 0 (never arbitrary values).
  double degrees = 0.0, minutes = 0.0, seconds = 0.0;
  double value;
  if (ncolon >= 2) {
    std::sscanf(text, "%lf:%lf:%lf", &degrees, &minutes, &seconds);
    const double frac = minutes / 60.0 + seconds / 3600.0;
    value = std::signbit(degrees) ? degrees - frac : degrees + frac;
  } else if (ncolon == 1) {
    std::sscanf(text, "%lf:%lf", &degrees, &minutes);
    const double frac = minutes / 60.0;
    value = std::signbit(degrees) ? degrees - frac : degrees + frac;
  } else {
    value = std::atof(text);
  }
  const size_t len = std::strlen(text);
  if (len > 0) {
    const char last = text[len - 1];
    if (last == 'S' || last == 'W' || last == 's' || last == 'w') value = -value;
  }
  return value;
}

int qz_get_bounds(char *text, double *bounds) {
  int n = 0;
  char *save = nullptr;
  for (char *tok = strtok_r(text, "/", &save); tok != nullptr && n < 4; tok = strtok_r(nullptr, "/", &save))
    bounds[n++] = qz_ddmmss_to_degree(tok);
  return n == 4 ? 1 : 0;
}

int qz_double_compare(const void *a, const void *b) {
  const double da = *static_cast<const double *>(a);
  const double db = *static_cast<const double *>(b);
  return (da > db) - (da < db);
}

int qz_int_compare(const void *a, const void *b) {
  const int ia = *static_cast<const int *>(a);
  const int ib = *static_cast<const int *>(b);
  return (ia > ib) - (ia < ib);
}

int qz_edit_compare(const void *a, const void *b) {
  return edit_compare(a, b, 0.0000011);
}

int qz_edit_compare_coarse(const void *a, const void *b) {
  return edit_compare(a, b, 0.0011);
}

}  // extern "C"
