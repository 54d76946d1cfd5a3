// Internal pieces of qzgsf shared by its translation units.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qzgsf.h"
#include "qzgsf_arrays.hpp"

namespace qzgsf {

// Big-endian words at p (the caller has checked the bounds).
inline std::uint16_t load_be16(const unsigned char *p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t load_be32(const unsigned char *p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// Bounds-checked big-endian cursor over one record body.  A read past the end
// returns 0 and latches ok = false, so decoders check once per record.
class In {
 public:
  In(const unsigned char *p, size_t n) : p_(p), n_(n) {}
  size_t pos() const { return pos_; }
  size_t left() const { return ok_ ? n_ - pos_ : 0; }
  bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  const unsigned char *here() const { return p_ + pos_; }
  bool need(size_t k) {
    if (!ok_ || k > n_ - pos_) ok_ = false;
    return ok_;
  }
  void skip(size_t k) {
    if (need(k)) pos_ += k;
  }
  std::uint8_t u8() {
    if (!need(1)) return 0;
    return p_[pos_++];
  }
  std::uint16_t u16() {
    if (!need(2)) return 0;
    std::uint16_t v = load_be16(p_ + pos_);
    pos_ += 2;
    return v;
  }
  std::uint32_t u32() {
    if (!need(4)) return 0;
    std::uint32_t v = load_be32(p_ + pos_);
    pos_ += 4;
    return v;
  }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  void bytes(void *dst, size_t k) {
    if (!need(k)) return;
    std::memcpy(dst, p_ + pos_, k);
    pos_ += k;
  }

 private:
  const unsigned char *p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Big-endian appender.  Range problems are latched in err and checked once.
class Out {
 public:
  explicit Out(std::vector<unsigned char> &v) : v_(v) {}
  std::vector<unsigned char> &buf() { return v_; }
  size_t size() const { return v_.size(); }
  void u8(std::uint8_t x) { v_.push_back(x); }
  void u16(std::uint16_t x) {
    v_.push_back(std::uint8_t(x >> 8));
    v_.push_back(std::uint8_t(x));
  }
  void u32(std::uint32_t x) {
    v_.push_back(std::uint8_t(x >> 24));
    v_.push_back(std::uint8_t(x >> 16));
    v_.push_back(std::uint8_t(x >> 8));
    v_.push_back(std::uint8_t(x));
  }
  void put_u32_at(size_t at, std::uint32_t x) {
    v_[at] = std::uint8_t(x >> 24);
    v_[at + 1] = std::uint8_t(x >> 16);
    v_[at + 2] = std::uint8_t(x >> 8);
    v_[at + 3] = std::uint8_t(x);
  }
  void bytes(const void *src, size_t k) {
    const auto *s = static_cast<const unsigned char *>(src);
    v_.insert(v_.end(), s, s + k);
  }
  void zeros(size_t k) { v_.insert(v_.end(), k, 0); }
  int err = GSF_OK;

 private:
  std::vector<unsigned char> &v_;
};

// Blocks of a ping member that the last pings read lacked, kept for the next
// pings that carry it: pings that carry different arrays in turn reuse them
// instead of freeing and allocating again. Two, as a caller may read into two
// records in turn (the last ping kept while the next is read). Each came
// from malloc.
struct Spare {
  void *block[2] = {};
};

struct SpareBlocks {
  SpareBlocks() = default;
  SpareBlocks(const SpareBlocks &) = delete;
  SpareBlocks &operator=(const SpareBlocks &) = delete;
  ~SpareBlocks();
  Spare array[GSF_MAX_PING_ARRAY_SUBRECORDS + 1];  // by array id: values, counts or flags
  Spare compressed[GSF_MAX_PING_ARRAY_SUBRECORDS + 1];
  Spare sensor;
  // Intensity series of pings without them, whole (series and samples).
  gsfBRBIntensity *intensity[2] = {};
  // Sample blocks of series a ping did without (fewer beams, no samples),
  // for the series of a later ping that has none.
  std::vector<unsigned int *> samples;
};

struct File {
  File() = default;
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  ~File() {
    if (fp) std::fclose(fp);
  }
  std::FILE *fp = nullptr;
  int mode = 0;
  int major = 3;
  int minor = 9;
  bool header_written = false;
  int record_count = 0;
  gsfScaleFactors read_scale{};     // table in force while reading
  gsfScaleFactors written_scale{};  // last table written
  bool scale_written = false;
  std::vector<unsigned char> buf;  // one record being written, reused
  std::vector<double> count_values;  // writing: a ping's array of counts as values, reused
  int fd = -1;                     // reading: the stream's descriptor,
  // Read in blocks into this buffer; unread bytes at [in_pos, in_len).
  // Not zeroed: read() fills what is used, and a small file touches only
  // the first page of the block.
  std::unique_ptr<unsigned char[]> in;
  size_t in_size = 0;
  size_t in_pos = 0, in_len = 0;
  SpareBlocks spare;  // reading
};

void set_error(int code);

// Handler of the exported functions' function-try blocks, so no C++
// exception reaches a C caller: sets the last error (GSF_ERR_NO_MEMORY for
// an allocation failure, GSF_ERR_INTERNAL otherwise) and returns -1.
int entry_failed() noexcept;
#define QZGSF_ENTRY_CATCH           \
  catch (...) {                     \
    return ::qzgsf::entry_failed(); \
  }

// Record bodies.  decode_* return GSF_OK or an error code and leave the
// member consistent (arrays match their counts) even on failure.
int decode_record(File &f, int id, const unsigned char *p, size_t n, gsfRecords *r);
int encode_record(File &f, int id, gsfRecords *r, Out &out);

// Parses "GSF-vMM.NN" somewhere in text; false when absent.
bool parse_version(const char *text, size_t n, int *major, int *minor);

void free_ping(gsfSwathBathyPing &p);
void free_intensity(gsfSwathBathyPing &p);

}  // namespace qzgsf
