// Format 59: where its vendor datagrams differ from format 58's. Every other
// vendor datagram (PU status, runtime parameters, clock, tide, height,
// heading, surface sound speed, tilt, attitude, network attitude, position,
// both profile forms, water column) is read and written by format 58's
// codec as it is.
//
// - Installation: the reader refuses a text field longer than 2048 bytes and
//   keeps the version that "PSV=" gives (a.b.c as a * 10000 + b * 100 + c)
//   for the file; the writer leaves DSH,
//   MRP and NRP out when they hold no character and refuses a datagram
//   larger than 2048 bytes.
// - Extra parameters: position quality content (identifier 2) whose counts
//   exceed 4 factors a system, or which is shorter than its counts, is
//   unintelligible.
#include <cstdio>

#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/formats/simrad3/qzr_em_install_items.hpp"
#include "sonarcore/formats/simrad3/qzr_em710tvx.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710tvx {

namespace {

using qz::em710::Codecs;
using qz::em710::peek;
using qz::em710::Role;
using qz::em710::SubRecord;
using qz::em710::unintelligible;

// Descriptor slot of the version that the installation's "PSV=" gives.
constexpr int kVersionSlot = 4;
// Largest installation datagram the format writes, and largest text field
// it reads.
constexpr std::size_t kInstallMax = 2048;
constexpr std::size_t kInstallHeader = 14;  // date, time, line, two serial numbers

// A text field, key through comma, that the 2048-byte field buffer of the
// format cannot hold.
bool overlong_field(const DatagramIn &in) {
  std::size_t field = 0;
  for (std::size_t i = kInstallHeader; i < in.size; ++i) {
    const unsigned char c = in.body[i];
    if (!((c >= 0x20 && c <= 0x7F) || c == 0x0D || c == 0x0A)) break;
    if (++field > kInstallMax) return true;
    if (c == ',') field = 0;
  }
  return false;
}

int read_install(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                 int *error) {
  if (overlong_field(in)) {
    *goodend = 0;
    store->type = in.type;
    store->sonar = in.sonar;
    return unintelligible(error);
  }
  const int status = qz::em710::reader_for(in.type & 0xFF)->read(verbose, d, store, in, goodend, error);
  int version = 0;
  if (status == QZ_SUCCESS && d != nullptr && eminstall::version_of(store->par_psv, &version))
    d->save_int[kVersionSlot] = version;
  return status;
}

int write_install(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  // The dispatch hands each record a buffer of its own: what stands in it is
  // this datagram.
  const int status = qz::em710::write_install_as(verbose, d, store, out, error, true);
  if (status == QZ_SUCCESS && out.size() > kInstallMax) {
    out.clear();
    return unintelligible(error);
  }
  return status;
}

// Offsets in the body: identifier at 12, content from 14 to the spare byte,
// ETX and checksum (4 bytes).
constexpr std::size_t kExtraHeader = 14;
constexpr std::size_t kExtraTail = 4;
// Position quality content: active system, 3 settings, 3 counts, then the
// (value, limit) pairs.
constexpr std::size_t kQualityFixed = 22;
constexpr int kQualityContent = 2;

int read_extra(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend, int *error) {
  if (in.size >= kExtraHeader + kExtraTail && peek<uint16_t>(in, 12) == kQualityContent) {
    const std::size_t size = in.size - kExtraHeader - kExtraTail;
    bool fits = size >= kQualityFixed;
    std::size_t pairs = 0;
    for (int i = 0; fits && i < QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS; ++i) {
      const int n = peek<int32_t>(in, kExtraHeader + 10 + 4 * static_cast<std::size_t>(i));
      fits = n >= 0 && n <= QZSYS_SIMRAD3_NUMQUALITYFACTORS;
      pairs += fits ? static_cast<std::size_t>(n) : 0;
    }
    if (!fits || size < kQualityFixed + 8 * pairs) {
      *goodend = 0;
      store->kind = QZ_DATA_PARAMETER;
      store->type = QZSYS_SIMRAD3_EXTRAPARAMETERS;
      store->sonar = in.sonar;
      return unintelligible(error);
    }
  }
  return qz::em710::reader_for('3')->read(verbose, d, store, in, goodend, error);
}

constexpr ReadEntry kReaders[] = {
    {'I', Role::Record, read_install, SubRecord::None},
    {'i', Role::Record, read_install, SubRecord::None},
    {'3', Role::Record, read_extra, SubRecord::ExtraParameters},
};
constexpr WriteEntry kWriters[] = {
    {QZ_DATA_COMMENT, 0, write_install},
    {QZ_DATA_START, 0, write_install},
    {QZ_DATA_STOP, 0, write_install},
};

}  // namespace

Codecs record_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710tvx
