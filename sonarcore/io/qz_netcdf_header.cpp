// The classic netCDF header walked with every count and length held against
// the bytes the file has, before the netCDF library allocates by them.
//
// Integers are big-endian; W is 4 bytes in versions 1 and 2, 8 in version 5.
//   magic      4      "CDF" and the version byte (1, 2 or 5)
//   numrecs    W      records written (all ones while streaming)
//   dim_list   4 + W  tag 0x0A (0 when absent) and count; per dimension a
//                     name and its length W (0: the record dimension)
//   gatt_list  4 + W  tag 0x0C (0 when absent) and count; per attribute a
//                     name, type u32, count W and the values, padded to 4
//   var_list   4 + W  tag 0x0B (0 when absent) and count; per variable a
//                     name, ndims W, ndims dimension ids W, an attribute
//                     list, type u32, vsize W and begin (4 bytes in
//                     version 1, 8 otherwise)
//   name       W      length, then the bytes padded to 4
#include "sonarcore/io/qz_netcdf_header.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "sonarcore/io/qz_bytes.hpp"

namespace {

constexpr uint32_t kDimensionTag = 0x0A, kVariableTag = 0x0B, kAttributeTag = 0x0C;
constexpr std::size_t kChunk = 64 * 1024;

// Bytes of one value of a netCDF type; 0 for no type of `version`.
uint64_t type_width(uint32_t type, int version) {
  switch (type) {
    case 1:  // byte
    case 2:  // char
      return 1;
    case 3:  // short
      return 2;
    case 4:  // int
    case 5:  // float
      return 4;
    case 6:  // double
      return 8;
    case 7:  // unsigned byte, and the wider types below, in version 5 only
      return version == 5 ? 1 : 0;
    case 8:
      return version == 5 ? 2 : 0;
    case 9:
      return version == 5 ? 4 : 0;
    case 10:
    case 11:
      return version == 5 ? 8 : 0;
    default:
      return 0;
  }
}

// The file from its start, read in chunks as the walk needs them.
class Header {
 public:
  Header(std::FILE *f, uint64_t size) : f_(f), size_(size) {}

  uint64_t size() const { return size_; }
  uint64_t left() const { return size_ - pos_; }
  uint64_t width() const { return width_; }
  void set_width(uint64_t width) { width_ = width; }

  bool u32(uint32_t *v) {
    if (!need(4)) return false;
    *v = qz::get_be<uint32_t>(&bytes_[pos_]);
    pos_ += 4;
    return true;
  }
  // A count or length, W bytes wide.
  bool count(uint64_t *v) {
    if (!need(width_)) return false;
    *v = width_ == 8 ? qz::get_be<uint64_t>(&bytes_[pos_]) : qz::get_be<uint32_t>(&bytes_[pos_]);
    pos_ += width_;
    return true;
  }
  // Steps over n bytes and the padding to a multiple of 4.
  bool skip_padded(uint64_t n) {
    if (n > left() || (n + 3) / 4 * 4 > left()) return false;
    n = (n + 3) / 4 * 4;
    if (!need(n)) return false;
    pos_ += n;
    return true;
  }
  bool skip(uint64_t n) {
    if (!need(n)) return false;
    pos_ += n;
    return true;
  }
  // n bytes into `out`, up to the first NUL as the library takes a name,
  // then the padding to a multiple of 4 passed over.
  bool text(uint64_t n, std::string *out) {
    if (n > left() || (n + 3) / 4 * 4 > left() || !need((n + 3) / 4 * 4)) return false;
    const char *at = reinterpret_cast<const char *>(&bytes_[pos_]);
    out->assign(at, strnlen(at, static_cast<std::size_t>(n)));
    pos_ += (n + 3) / 4 * 4;
    return true;
  }

 private:
  // The next n bytes in memory; false when the file ends before them.
  bool need(uint64_t n) {
    if (n > left()) return false;
    const uint64_t end = pos_ + n;
    if (end <= bytes_.size()) return true;
    const std::size_t have = bytes_.size();
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(size_, std::max<uint64_t>(end, have + kChunk)));
    bytes_.resize(want);
    const std::size_t got = std::fread(bytes_.data() + have, 1, want - have, f_);
    bytes_.resize(have + got);
    return end <= bytes_.size();
  }

  std::FILE *f_;
  uint64_t size_;
  uint64_t width_ = 4;
  uint64_t pos_ = 0;
  std::vector<unsigned char> bytes_;
};

// A list's tag and count: `tag`, or 0 with a count of 0 when absent. Every
// entry takes at least 8 bytes, so the count is held against those left.
bool list_head(Header &h, uint32_t tag, uint64_t *n) {
  uint32_t t = 0;
  if (!h.u32(&t) || !h.count(n)) return false;
  if (t == 0) return *n == 0;
  return t == tag && *n <= h.left() / 8;
}

bool name(Header &h, std::string *text = nullptr) {
  uint64_t length = 0;
  if (!h.count(&length)) return false;
  return text != nullptr ? h.text(length, text) : h.skip_padded(length);
}

bool attributes(Header &h, int version) {
  uint64_t n = 0;
  if (!list_head(h, kAttributeTag, &n)) return false;
  for (uint64_t i = 0; i < n; ++i) {
    uint32_t type = 0;
    uint64_t values = 0;
    if (!name(h) || !h.u32(&type) || !h.count(&values)) return false;
    const uint64_t width = type_width(type, version);
    if (width == 0 || values > h.left() / width || !h.skip_padded(values * width)) return false;
  }
  return true;
}

// Walks the header; with `layout`, lists the record variables there.
bool walk(Header &h, int version, qz::netcdf::RecordLayout *layout) {
  uint64_t numrecs = 0, ndims = 0;
  if (!h.count(&numrecs) || !list_head(h, kDimensionTag, &ndims)) return false;
  std::vector<uint64_t> lengths;
  lengths.reserve(static_cast<std::size_t>(ndims));
  for (uint64_t i = 0; i < ndims; ++i) {
    uint64_t length = 0;
    if (!name(h) || !h.count(&length) || length > h.size()) return false;
    lengths.push_back(length);
  }
  if (!attributes(h, version)) return false;

  uint64_t nvars = 0, padded_sum = 0;
  if (!list_head(h, kVariableTag, &nvars)) return false;
  for (uint64_t v = 0; v < nvars; ++v) {
    uint64_t rank = 0;
    std::string var_name;
    if (!name(h, layout != nullptr ? &var_name : nullptr) || !h.count(&rank) || rank > h.left() / h.width())
      return false;
    // Elements of the variable, or of one record of a record variable.
    uint64_t elements = 1;
    bool record = false;
    for (uint64_t k = 0; k < rank; ++k) {
      uint64_t id = 0;
      if (!h.count(&id) || id >= lengths.size()) return false;
      const uint64_t length = lengths[static_cast<std::size_t>(id)];
      if (length == 0) {
        record = record || k == 0;  // the record dimension comes first
        continue;
      }
      if (length > h.size() / elements) return false;
      elements *= length;
    }
    uint32_t type = 0;
    uint64_t vsize = 0, begin = 0;
    if (!attributes(h, version) || !h.u32(&type) || !h.count(&vsize)) return false;
    if (version == 1) {
      uint32_t begin32 = 0;
      if (!h.u32(&begin32)) return false;
      begin = begin32;
    } else {
      h.set_width(8);  // begin is 8 bytes from version 2 on
      const bool read = h.count(&begin);
      h.set_width(version == 5 ? 8 : 4);
      if (!read) return false;
    }
    const uint64_t width = type_width(type, version);
    if (width == 0 || elements > h.size() / width) return false;
    if (layout != nullptr && record) {
      layout->variables.push_back({std::move(var_name), type, elements * width, begin});
      padded_sum += (elements * width + 3) / 4 * 4;
    }
  }
  // The library packs a file's only record variable without padding.
  if (layout != nullptr)
    layout->recsize = layout->variables.size() == 1 ? layout->variables[0].bytes : padded_sum;
  return true;
}

// The header of `path`, walked: false for a classic netCDF file whose
// header does not fit; `classic` tells whether it is one.
bool walk_file(const char *path, qz::netcdf::RecordLayout *layout, bool *classic) {
  *classic = false;
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return true;  // the library reports what is wrong with it
  const std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path, "rb"), std::fclose);
  if (f == nullptr) return true;
  Header h(f.get(), size);
  uint32_t magic = 0;
  if (!h.u32(&magic) || (magic >> 8) != 0x434446) return true;  // "CDF"
  const int version = static_cast<int>(magic & 0xFF);
  if (version != 1 && version != 2 && version != 5) return true;
  *classic = true;
  h.set_width(version == 5 ? 8 : 4);
  return walk(h, version, layout);
}

}  // namespace

namespace qz::netcdf {

bool header_fits_file(const char *path) {
  bool classic = false;
  return walk_file(path, nullptr, &classic);
}

bool record_layout(const char *path, RecordLayout *layout) {
  *layout = RecordLayout{};
  bool classic = false;
  return walk_file(path, layout, &classic) && classic;
}

bool fits_in_file(const char *path, std::size_t bytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec || bytes <= size;
}

std::size_t records_in_file(const char *path, const RecordLayout *layout, std::size_t claimed, std::size_t record_bytes,
                            const char *along) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return claimed;
  const auto is_along = [&](const RecordVariable &v) { return along != nullptr && v.name == along; };
  if (layout != nullptr && layout->recsize != 0 &&
      std::any_of(layout->variables.begin(), layout->variables.end(), is_along)) {
    // Record r is whole when its last value ends in the file; the last
    // record need not be padded out to the record size.
    uint64_t first_end = 0;  // where record 0 ends
    for (const RecordVariable &v : layout->variables) {
      if (v.begin > size || v.bytes > size - v.begin) return 0;
      first_end = std::max(first_end, v.begin + v.bytes);
    }
    return std::min<uint64_t>(claimed, (size - first_end) / layout->recsize + 1);
  }
  if (record_bytes == 0) return claimed;
  return std::min<std::size_t>(claimed, size / record_bytes);
}

}  // namespace qz::netcdf
