// State the SWATHplus record writer shares with the drivers of formats 221
// and 222: where the record buffer and the driver's counters live in the
// descriptor's saved block.
#ifndef SONARCORE_FORMATS_PHASEMB_SWATHPLUS_INTERNAL_HPP
#define SONARCORE_FORMATS_PHASEMB_SWATHPLUS_INTERNAL_HPP

#include <cstdint>

namespace qz::swpls {

// save_value entries
constexpr int kSaveBuffer = 0;  // the record buffer (tracked allocation)
constexpr int kSaveOffset = 1;  // bytes of the file consumed so far
// save_int entries
constexpr int kSaveBufferAlloc = 0;       // bytes the record buffer holds
constexpr int kSaveRecordId = 1;          // id the header check last returned
constexpr int kSaveRecordSize = 2;        // its byte count
constexpr int kSavePreviousId = 3;        // id of the record before it
constexpr int kSaveSkips = 4;             // times bytes were skipped in this file
constexpr int kSaveProjectionWritten = 5; // writer: projection record written
constexpr int kSaveHeaderWritten = 6;     // SXP writer: file header written

constexpr int kFrame = 8;
constexpr int kBufferStart = 32768;
// Byte counts from here on make a record length that no int32 holds.
constexpr uint32_t kByteCountLimit = 0x7FFFFFF8u;

}  // namespace qz::swpls

#endif
