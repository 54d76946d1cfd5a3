// Formats 56 and 57 driver internals: the datagram table, the codecs of
// each datagram and the work area.
//
// The frame and the field walkers are format 58's (qzr_em710raw.hpp): a
// datagram is read whole (length field + length bytes) into the work area,
// a codec decodes the body from memory and checks every count against the
// body size and the store before it stores anything; writers append to a
// DatagramOut, which closes each datagram with ETX and checksum and sets its
// length. Layouts the two families share come from qzr_em710raw_layouts.hpp.
#ifndef SONARCORE_FORMATS_SIMRAD2_QZR_EM300RAW_HPP
#define SONARCORE_FORMATS_SIMRAD2_QZR_EM300RAW_HPP

#include <cstddef>
#include <cstdint>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qzsys_simrad2.h"

extern "C" {
// Both formats share the allocation of their store and work area.
QZ_EXPORT int qzr_alm_em300raw(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_em300raw(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_em300raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_rt_em300tvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_em300raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_em300tvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em300raw_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em300tvx_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em300raw_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em300tvx_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
}

namespace qz::em300 {

using qz::em710::DatagramIn;
using qz::em710::DatagramOut;
using qz::em710::Decode;
using qz::em710::Encode;
using qz::em710::io;
using qz::em710::peek;
using qz::em710::unintelligible;

// Format 56 holds the vendor's datagrams; format 57 is the processing
// format, with processed bathymetry and sidescan in place of the vendor's.
enum class Flavor : std::uint8_t { Raw, Tvx };

inline const char *driver_name(Flavor f) noexcept {
  return f == Flavor::Raw ? "QZF_EM300RAW" : "QZF_EM300TVX";
}

// Descriptor save_int slots the driver keeps between calls.
inline constexpr int kSwapSlot = 2;       // byte order: -1 unknown, 1 little, 0 big
inline constexpr int kLastTypeSlot = 7;   // type code of the last datagram found
inline constexpr int kGoodSonarSlot = 12; // model of the last normally accepted label
inline constexpr int kVersionSlot = 13;   // processor version of the last PSV item read
inline constexpr int kHeldSlot = 14;      // a header was read whose datagram the next call reads
inline constexpr int kHeldTypeSlot = 15;  // type code, model and length field of that header
inline constexpr int kHeldSonarSlot = 16;
inline constexpr int kHeldLengthSlot = 17;
inline constexpr int kPendingSlot = 18;   // a ping was being gathered when another record was returned
inline constexpr int kAwaitedSlot = 19;   // survey datagram type the pending ping still awaits
inline constexpr int kOpeningSlot = 20;   // survey datagram type that opened it
inline constexpr int kSkipReportSlot = 21;  // skip reports printed for this file

inline constexpr std::size_t kHeaderSize = 8;   // length, STX, type, model
inline constexpr std::size_t kInstallMax = 2048;  // whole installation datagram

// Byte order of the datagram bodies: little-endian only once the labels
// settled it; until then big-endian, in which the models were read too.
inline int body_swap(const qz_io_descriptor *d) noexcept {
  return d->save_int[kSwapSlot] == 1 ? 1 : 0;
}

// The driver's work area: the datagram being read and the datagrams being
// written, both grown to the largest seen and then reused.
struct WorkArea {
  unsigned char *in = nullptr;
  std::size_t in_capacity = 0;
  unsigned char *out = nullptr;
  std::size_t out_capacity = 0;
};

using ReadFn = int (*)(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
using WriteFn = int (*)(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);

// ---- Codecs ------------------------------------------------------------------
// Readers set the store's kind, type and sonar, check the body, then decode.
// The descriptor (null in codec tests) keeps reader state between datagrams.
// A record whose counts exceed the store keeps what fits and fails with -9,
// a nonfatal error: its bytes are consumed and reading goes on.

int read_start(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int write_start(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);

int read_run_parameter(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int read_clock(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int read_tide(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int read_height(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int write_run_parameter(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);
int write_clock(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);
int write_tide(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);
int write_height(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);

int read_heading(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int read_ssv(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int read_tilt(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int read_extraparameters(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int write_heading(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);
int write_ssv(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);
int write_tilt(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);
int write_extraparameters(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);

int read_attitude(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int read_pos(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int write_attitude(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);
int write_pos(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);

int read_wc(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);
int write_wc(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);

int read_svp(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);   // 'V'
int read_svp2(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error);  // 'U'
int write_svp(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);   // 'V'
int write_svp2(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error);  // 'U'

// Survey datagrams fill the ping record of their head; `match` tells that
// the ping's bathymetry and sidescan carry the same time.
using SurveyReadFn = int (*)(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, Flavor f,
                             int *match, int *goodend, int *error);
int read_bath(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, Flavor f, int *match,
              int *goodend, int *error);
int read_rawbeam(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, Flavor f, int *match,
                 int *goodend, int *error);
int read_rawbeam2(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, Flavor f, int *match,
                  int *goodend, int *error);
int read_rawbeam3(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, Flavor f, int *match,
                  int *goodend, int *error);
int read_ss(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, Flavor f, int *match,
            int *goodend, int *error);
int write_ss(int verbose, qzsys_simrad2 *store, DatagramOut &out, Flavor f, int head, int *error);
// Every datagram of a survey record, both heads of a dual-head sonar.
int write_survey(int verbose, qzsys_simrad2 *store, DatagramOut &out, Flavor f, int *error);
// Model 3020 with two heads and the second head's ping record.
bool dual_head(const qzsys_simrad2 *store) noexcept;

// ---- Datagram table ------------------------------------------------------------

// The sub-record a datagram fills; the reading loop makes it first.
enum class SubRecord : std::uint8_t { None, ExtraParameters, Attitude, Heading, Ssv, Tilt, WaterColumn, Survey };

// What the record reader does with a datagram.
enum class Role : std::uint8_t {
  Skip,     // accepted as a datagram start, passed over by its length
  Record,   // a record of its own
  Install,  // a record of its own that also ends a ping being gathered
  Bath,     // survey datagrams, gathered into a ping
  Raw1,
  Raw2,
  Raw3,
  Sidescan,
};

struct ReadEntry {
  unsigned char type_byte;
  Role role;
  ReadFn read;              // Record and Install
  SurveyReadFn survey;      // Bath, Raw1 to Raw3 and Sidescan
  SubRecord sub;
};

// The entry of a type byte for a format, or null when the byte is no
// datagram type of these formats.
const ReadEntry *reader_for(Flavor f, unsigned type_byte) noexcept;
// The writer of a record kind for a format (null when it has none).
WriteFn writer_for(Flavor f, int kind, int type) noexcept;
// The read slot: one record, with the descriptor's navigation and attitude
// lists fed from it.
int read_translate(Flavor f, int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, int *error);
// Makes the sub-record when the store lacks it.
int ensure_subrecord(int verbose, qzsys_simrad2 *store, SubRecord sub, int *error);

}  // namespace qz::em300

#endif
