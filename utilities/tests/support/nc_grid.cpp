/*
 * Builds a netCDF classic file in memory, with two coordinate variables and a grid over them, and
 * then writes it out in one go. The header records where each variable's data begins, so it is
 * made twice: once to learn its length, once with the real offsets. The data must follow in the
 * order the header lists the variables.
 */
#include "nc_grid.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace ncgrid {

namespace {

// The classic layout is big-endian throughout; names and data are padded
// to four bytes.
struct Out {
  std::string bytes;
  void u32(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes += static_cast<char>((v >> s) & 0xff);
  }
  // The padding counts from the start of the file, which works because everything before a name
  // fills whole four-byte words. "x" takes 8 bytes: its length, the letter and three zeros.
  void name(const std::string &n) {
    u32(static_cast<std::uint32_t>(n.size()));
    bytes += n;
    while (bytes.size() % 4 != 0) bytes += '\0';
  }
  void f64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    u32(static_cast<std::uint32_t>(u >> 32));
    u32(static_cast<std::uint32_t>(u));
  }
  void f32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    u32(u);
  }
};

constexpr std::uint32_t kDimension = 0x0A, kVariable = 0x0B, kDouble = 6, kFloat = 5;

}  // namespace

bool write(const std::string &path, const std::vector<double> &x, const std::vector<double> &y,
           const std::vector<float> &z) {
  // One z value for each pair of x and y: 3 by 2 needs 6.
  if (z.size() != x.size() * y.size()) return false;
  const std::uint32_t xsize = static_cast<std::uint32_t>(8 * x.size()), ysize = static_cast<std::uint32_t>(8 * y.size());
  const std::uint32_t zsize = static_cast<std::uint32_t>(4 * z.size());
  // Header size first, so the variables' offsets can be written in it.
  const auto header = [&](std::uint32_t base) {
    Out h;
    h.bytes = "CDF";
    h.bytes += '\x01';
    h.u32(0);  // records
    h.u32(kDimension);
    h.u32(2);
    h.name("x");
    h.u32(static_cast<std::uint32_t>(x.size()));
    h.name("y");
    h.u32(static_cast<std::uint32_t>(y.size()));
    h.u32(0);  // no global attributes
    h.u32(0);
    h.u32(kVariable);
    h.u32(3);
    // The numbers in dims index the dimensions written above: 0 is x, 1 is y. {1, 0} makes x vary
    // fastest, so z holds one full row of x values for each y.
    const struct {
      const char *name;
      std::vector<std::uint32_t> dims;
      std::uint32_t type, size;
    } vars[] = {{"x", {0}, kDouble, xsize}, {"y", {1}, kDouble, ysize}, {"z", {1, 0}, kFloat, zsize}};
    // With 3 x and 2 y values the header is 168 bytes, so x starts at 168, y at 192 and z at 208.
    std::uint32_t offset = base;
    for (const auto &v : vars) {
      h.name(v.name);
      h.u32(static_cast<std::uint32_t>(v.dims.size()));
      for (std::uint32_t d : v.dims) h.u32(d);
      h.u32(0);  // no attributes
      h.u32(0);
      h.u32(v.type);
      h.u32(v.size);
      h.u32(offset);
      offset += v.size;
    }
    return h.bytes;
  };
  Out out;
  out.bytes = header(static_cast<std::uint32_t>(header(0).size()));
  for (double v : x) out.f64(v);
  for (double v : y) out.f64(v);
  for (float v : z) out.f32(v);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace ncgrid
