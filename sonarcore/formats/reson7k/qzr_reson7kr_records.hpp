// Format 88 record table: for each 7k record type its reader, writer,
// counter, read flag and the work that follows a read; the order in which a
// survey ping is written.
#ifndef SONARCORE_FORMATS_RESON7K_QZR_RESON7KR_RECORDS_HPP
#define SONARCORE_FORMATS_RESON7K_QZR_RESON7KR_RECORDS_HPP

#include <array>
#include <cstdint>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"

namespace qz::reson7k {

// Work of the reading road after a record is decoded.
enum class After { None, BeamWidths, TimeRepair, FsdwClock, Bluefin };

struct RecordEntry {
  uint32_t type;
  qzr_reson7kr_reader_t read;   // null: passed over by size
  qzr_reson7kr_writer_t write;  // null: refused when it stands alone
  int qzsys_reson7k::*counter;  // null: counted by the After work
  int qzsys_reson7k::*flag;     // ping records: the read flag; null: returned alone
  After after;
  bool write_alone;  // ping records also written alone (7000, 7503, 3199)
};

// The entry of a record found by the reader; 3000 records are routed by
// device and enumerator, and those of other devices have none (null).
const RecordEntry *record_entry(uint32_t type, uint32_t device, uint16_t enumerator);
// The entry the writer uses for a store that holds one record.
const RecordEntry *write_entry(const qzsys_reson7k &store);

// The eighteen read flags, in store order.
inline constexpr std::array<int qzsys_reson7k::*, 18> kReadFlags{&qzsys_reson7k::read_volatilesettings,
                                                                 &qzsys_reson7k::read_matchfilter,
                                                                 &qzsys_reson7k::read_beamgeometry,
                                                                 &qzsys_reson7k::read_remotecontrolsettings,
                                                                 &qzsys_reson7k::read_bathymetry,
                                                                 &qzsys_reson7k::read_backscatter,
                                                                 &qzsys_reson7k::read_beam,
                                                                 &qzsys_reson7k::read_verticaldepth,
                                                                 &qzsys_reson7k::read_tvg,
                                                                 &qzsys_reson7k::read_image,
                                                                 &qzsys_reson7k::read_v2pingmotion,
                                                                 &qzsys_reson7k::read_v2detectionsetup,
                                                                 &qzsys_reson7k::read_v2beamformed,
                                                                 &qzsys_reson7k::read_v2detection,
                                                                 &qzsys_reson7k::read_v2rawdetection,
                                                                 &qzsys_reson7k::read_v2snippet,
                                                                 &qzsys_reson7k::read_calibratedsnippet,
                                                                 &qzsys_reson7k::read_processedsidescan};

// Survey ping records in writing order.
inline constexpr std::array<uint32_t, 18> kPingWriteOrder{7000, 7002, 7004, 7503, 7006, 3199, 7007, 7008, 7009,
                                                          7010, 7011, 7012, 7017, 7018, 7026, 7027, 7028, 7058};

// After-read work that needs the descriptor (beam widths, time repair,
// FS-DW clock, Bluefin counts).
void apply_after_read(qz_io_descriptor *d, qzsys_reson7k &store, const RecordEntry &entry);

// Message of the last system event record, or null when it has none.
const char *event_message(const qzsys_reson7k &store);

}  // namespace qz::reson7k

#endif
