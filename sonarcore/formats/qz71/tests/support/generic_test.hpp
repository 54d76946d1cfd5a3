// Test helpers of the generic formats: a descriptor registered for format
// 71 or 72 with its own store and a file attached, a ping of double arrays
// that goes in and out of the store through the insert and extract slots.
#ifndef SONARCORE_FORMATS_GENERIC_TESTS_GENERIC_TEST_HPP
#define SONARCORE_FORMATS_GENERIC_TESTS_GENERIC_TEST_HPP

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/qz71/qzr_generic.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_vrtaih.h"

namespace qz::test {

// A descriptor as the library's open makes it for one format, without the
// library's open: registered, format_alloc run, `path` opened as its stream.
class Descriptor {
 public:
  Descriptor(int format, const std::string &path, const char *mode)
      : d_(static_cast<qz_io_descriptor *>(std::calloc(1, sizeof(qz_io_descriptor)))) {
    int error = 0;
    const int status =
        format == QZF_TOVEXQZ1 ? qzr_register_tovexqz1(0, d_, &error) : qzr_register_qzvrtaih(0, d_, &error);
    EXPECT_EQ(status, QZ_SUCCESS);
    EXPECT_EQ(d_->format_alloc(0, d_, &error), QZ_SUCCESS);
    if (!path.empty()) d_->qzfp = std::fopen(path.c_str(), mode);
  }
  ~Descriptor() {
    close();
    int error = 0;
    d_->format_free(0, d_, &error);
    if (d_->driver_buffer != nullptr) QZ_FREED(0, &d_->driver_buffer, &error);
    std::free(d_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;

  void close() {
    if (d_->qzfp != nullptr) std::fclose(d_->qzfp);
    d_->qzfp = nullptr;
  }
  qz_io_descriptor *get() { return d_; }
  qz_io_descriptor *operator->() { return d_; }
  qzsys_vrtaih &store() { return *static_cast<qzsys_vrtaih *>(d_->own_store); }

  // One read through the read slot.
  int read(int *error) { return d_->read_ping(0, d_, d_->own_store, error); }
  int write(int *error) { return d_->write_ping(0, d_, d_->own_store, error); }

 private:
  qz_io_descriptor *d_;
};

// A ping in the library's units, as insert takes it and extract gives it.
struct Ping {
  int kind = QZ_DATA_DATA;
  int time_i[7] = {};
  double time_d = 1.7e9;
  double lon = -122.25;
  double lat = 36.75;
  double speed = 8.0;
  double heading = 45.0;
  std::vector<char> flag;
  std::vector<double> bath, amp, across, along, ss, ssx, ssl;
  std::string comment;

  static Ping sized(int nbath, int namp, int nss) {
    Ping p;
    p.flag.assign(nbath, 0);
    p.bath.assign(nbath, 0.0);
    p.across.assign(nbath, 0.0);
    p.along.assign(nbath, 0.0);
    p.amp.assign(namp, 0.0);
    p.ss.assign(nss, 0.0);
    p.ssx.assign(nss, 0.0);
    p.ssl.assign(nss, 0.0);
    return p;
  }
  int nbath() const { return static_cast<int>(bath.size()); }
  int namp() const { return static_cast<int>(amp.size()); }
  int nss() const { return static_cast<int>(ss.size()); }
};

inline int insert(qz_io_descriptor *d, void *store, const Ping &p, int *error) {
  return qzsys_vrtaih_insert(0, d, store, p.kind, p.time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, p.nbath(),
                             p.namp(), p.nss(), p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(),
                             p.along.data(), p.ss.data(), p.ssx.data(), p.ssl.data(), p.comment.c_str(), error);
}

// Extracts into arrays sized from the store's counts.
inline Ping extract(qz_io_descriptor *d, void *store) {
  const auto *s = static_cast<const qzsys_vrtaih *>(store);
  Ping p = Ping::sized(s->beams_bath > 0 ? s->beams_bath : 0, s->beams_amp > 0 ? s->beams_amp : 0,
                       s->pixels_ss > 0 ? s->pixels_ss : 0);
  int nbath = 0, namp = 0, nss = 0, error = 0;
  std::vector<char> comment(QZ_COMMENT_MAXLINE, 0);
  qzsys_vrtaih_extract(0, d, store, &p.kind, p.time_i, &p.time_d, &p.lon, &p.lat, &p.speed, &p.heading, &nbath, &namp,
                       &nss, p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(), p.along.data(), p.ss.data(),
                       p.ssx.data(), p.ssl.data(), comment.data(), &error);
  p.comment = comment.data();
  return p;
}

// Live tracked blocks, to show that a test returned everything it took.
inline int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

}  // namespace qz::test

#endif
