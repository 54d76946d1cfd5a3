// Format 59 driver internals: the processing form of third-generation
// datagram files. It shares the store, the datagram views, the output buffer
// and the vendor datagram codecs of format 58 (qzr_em710raw.hpp); what is its
// own is the reading loop and its ping assembly, the read slot, the writing
// dispatch and the suite's processed bathymetry (0xE3, 0xE5) and processed
// sidescan (0xE4) datagrams.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZR_EM710TVX_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZR_EM710TVX_HPP

#include <span>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"

extern "C" {
QZ_EXPORT int qzr_alm_em710tvx(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_em710tvx(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_em710tvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_em710tvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em710tvx_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em710tvx_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_em710tvx_chk_label(int verbose, void *sonarcore_ptr, const char *label, short *type, short *sonar);
}

namespace qz::em710tvx {

using qz::em710::DatagramIn;
using qz::em710::DatagramOut;
using qz::em710::ReadEntry;
using qz::em710::WriteEntry;

// Type codes of the suite's own datagrams.
inline constexpr int kBath2Tvx = 0x02E3;  // processed bathymetry without per-beam heave (read only)
inline constexpr int kSs2Tvx = 0x02E4;    // processed sidescan
inline constexpr int kBath3Tvx = 0x02E5;  // processed bathymetry

// True when the type byte (after STX) is one format 59 accepts.
bool valid_type_byte(unsigned type_byte) noexcept;

// The driver's work area: format 58's datagram buffers, and a bathymetry
// datagram kept back while the ping it ended is handed out.
struct WorkArea {
  qz::em710::WorkArea io;
  bool held = false;
  std::size_t held_size = 0;
  int held_type = 0;
  int held_sonar = 0;
  int held_at = 0;  // byte count at the held datagram
};

// Entries by type byte and by record kind that differ from format 58's; the
// dispatch takes format 58's entry wherever format 59 lists none.
qz::em710::Codecs survey_codecs() noexcept;
qz::em710::Codecs record_codecs() noexcept;

const ReadEntry *reader_for(unsigned type_byte) noexcept;
const WriteEntry *writer_for(int kind, int type) noexcept;

}  // namespace qz::em710tvx

#endif
