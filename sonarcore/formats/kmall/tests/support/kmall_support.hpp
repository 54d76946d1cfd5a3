// Helpers of the format 261 tests: an independent walk over a kmall file by
// its length fields, a builder of #MRZ datagrams from the published layout,
// and a file indexed through a bare descriptor.
#ifndef KMALL_TESTS_KMALL_SUPPORT_HPP
#define KMALL_TESTS_KMALL_SUPPORT_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qzsys_kmbes.h"

namespace kmalltest {

using Bytes = std::vector<unsigned char>;

// One datagram of a file: its type, where it starts and all its bytes.
struct Datagram {
  std::string type;
  std::size_t offset;
  Bytes bytes;
};

// Walks a file by its length fields alone; stops at the first length that
// does not fit.
std::vector<Datagram> walk(const Bytes &file);
std::vector<Datagram> of_type(const std::vector<Datagram> &all, const std::string &type);

// Path of a sample under testdata/kmall/.
std::string sample(const std::string &name);

// Little-endian field of a byte vector.
template <typename T>
T get(const Bytes &b, std::size_t at) {
  return qz::get_le<T>(b.data() + at);
}

// One sounding of a built #MRZ.
struct Sounding {
  uint8_t detectionType = 0;
  float qualityFactor = 0.0f;
  uint16_t SInumSamples = 0;
  uint8_t pad10 = 0;  // the padding bytes 10-11
  uint8_t pad11 = 0;
  float z = 0.0f;
};

// A #MRZ in the layout of the given version (0: 144-byte ping information
// and 36-byte sectors; 1 and later: 152 and 48). Soundings are main
// soundings; samples are numbered from 1 so their order is visible.
struct MrzSpec {
  uint8_t version = 2;
  uint16_t numOfDgms = 1;
  uint16_t pingCnt = 100;
  uint8_t rxFansPerPing = 1;
  uint8_t rxFanIndex = 0;
  uint16_t numTxSectors = 1;
  uint16_t numExtraDetectionClasses = 0;
  uint16_t numExtraDetections = 0;
  uint32_t time_sec = 1700000000;
  uint32_t time_nanosec = 0;
  double latitude = 59.5;
  double longitude = 10.25;
  std::vector<Sounding> soundings;
};
Bytes make_mrz(const MrzSpec &spec);

// A minimal datagram of any type: header, `body` and the trailing length.
Bytes make_dgm(const char *type, uint32_t time_sec, const Bytes &body = {}, uint8_t version = 0);

// A #MWC of the given version (beam fields of 12 bytes in version 0, 16
// from 1) with one beam per entry of `samples` (its sample count); sample
// bytes count up from the beam number so misplaced copies show.
Bytes make_mwc(uint8_t version, uint8_t phase_flag, const std::vector<uint16_t> &samples, uint16_t sectors = 2,
               uint8_t fan = 0, uint16_t ping = 100);

// Codec entry points of one single-record datagram type, for tables of cases.
struct Codec {
  const char *type;
  int (*rd)(int, const char *, void *, const qzsys_kmbes_header *, int *);
  int (*wr)(int, int *, char **, void *, size_t *, int *);
  int kind;
};
const Codec *codec(const std::string &type);

// Reads a whole datagram through its codec into `store`; returns the status.
int read_with(const Codec &c, qzsys_kmbes *store, const Bytes &dgm, int *error);
// Writes the record of `c` from `store`; returns the bytes (empty on failure).
Bytes write_with(const Codec &c, qzsys_kmbes *store, int *error);

// A store of its own, released on destruction.
struct Store {
  qzsys_kmbes *s = nullptr;
  Store();
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;
};

// Offsets of the blocks of a #MRZ, found from its own size fields.
struct MrzOffsets {
  std::size_t info, sectors, rx, classes, soundings, samples;
  int nsectors, nclasses, nsoundings, nsamples;
  std::size_t sector_size, sounding_size;
};
MrzOffsets mrz_offsets(const Bytes &dgm);

// A file opened on a bare descriptor with its own store, for the index and
// codec functions; everything is released on destruction.
class Indexed {
 public:
  explicit Indexed(const std::string &path);
  ~Indexed();
  Indexed(const Indexed &) = delete;
  Indexed &operator=(const Indexed &) = delete;
  // Scans the file; returns the status, the error in `error`.
  int index(int *error);
  // Reads the next record through the record reader; returns the status.
  int next(int *error);
  qz_io_descriptor *d() const { return d_.get(); }
  qzsys_kmbes *store() const { return static_cast<qzsys_kmbes *>(d_->own_store); }
  const qzr_kemkmall_dgm_index_table *table() const { return qz::kmall::index_table(d_.get()); }
  std::vector<std::string> types() const;

 private:
  std::unique_ptr<qz_io_descriptor> d_;
};

// Tracked allocations now held.
int tracked_blocks();

}  // namespace kmalltest

#endif
