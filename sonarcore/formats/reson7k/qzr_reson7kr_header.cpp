// Format 88 record header: decoding of header versions 0 to 5, encoding as
// version 5, the plausibility test, reset and dump; the common reading and
// writing steps shared by every record.
//
// Header bytes by protocol version (bytes 0-39 as in r7k_frame.hpp):
//   VERSION  AFTER BYTE 39                                          DECODED
//   0, 1     nothing                                                40
//   2        40 sys_enumerator u16, 42 data_set_number u32,         70
//            46 record number u32, 50 previous_record[8],
//            58 next_record[8], 66 flags u16, 68 reserved2 u16
//   3        40 reserved0 u16, 42 sys_enumerator u16,               52
//            44 record number u32, 48 flags u16, 50 reserved2 u16
//   4, 5+    40-63 as the frame                                     64
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_time.h"

namespace qz::reson7k {

// Converts the day-of-year time of a header into the calendar array time_i and the seconds in
// time_d. The vehicle record reader also uses it, with a header that holds nothing but a frame
// time.
void set_time_from_header(const qzsys_reson7k_header &h, int time_i[7], double *time_d) {
  const float seconds = h._7ktime.seconds;
  // Out of range or not a number: an invalid second, so the time becomes 0.
  int second = 60;
  int usec = 0;
  // The range test must come before the casts, since converting a float that is not a number or is
  // too large to int is undefined. For 12.25 the second is 12 and the microseconds are 250000.
  if (seconds >= 0.0f && seconds < 60.0f) {
    second = static_cast<int>(seconds);
    usec = static_cast<int>((seconds - static_cast<float>(second)) * 1000000.0f);
  }
  // The conversion expects the minute of the day, so 13 hours and 5 minutes become 785.
  const int time_j[5] = {h._7ktime.year, h._7ktime.day, 60 * h._7ktime.hours + h._7ktime.minutes, second, usec};
  qz_get_itime(0, time_j, time_i);
  qz_get_time(0, time_i, time_d);
}

// Starts a record dump and returns the line prefix for the fields that follow. The record header
// and the contents title are printed at every verbosity, the call trace only from 2 upwards. Each
// dump ends with print_close under the same routine name.
const char *print_open(int verbose, const char *routine, const char *subname, const void *sub,
                       const qzsys_reson7k_header &header) {
  int error = QZ_ERROR_NONE;
  const char *prefix = verbose >= 2 ? "dbg2  " : "  ";
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", routine);
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
    // Lines the pointer up with the value of verbose above: fsdwss has 6 letters and gets 5
    // spaces, fileheader has 10 and gets 1. Longer names still get one space.
    const int pad = 11 - static_cast<int>(std::strlen(subname));
    std::fprintf(stderr, "dbg2       %s:%*s%p\n", subname, pad > 1 ? pad : 1, "", sub);
  }
  qzsys_reson7k_print_header(verbose, &header, &error);
  if (verbose >= 2) std::fprintf(stderr, "\n%sSONARCORE function <%s> called\n", prefix, routine);
  std::fprintf(stderr, "%sStructure Contents:\n", prefix);
  return prefix;
}

// Reports fixed success values, so it belongs at the end of a dump that has run through. Below
// verbosity 2 it prints nothing.
void print_close(int verbose, const char *routine) {
  if (verbose < 2) return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", routine);
  std::fprintf(stderr, "dbg2  Return values:\n");
  std::fprintf(stderr, "dbg2       error:      %d\n", QZ_ERROR_NONE);
  std::fprintf(stderr, "dbg2  Return status:\n");
  std::fprintf(stderr, "dbg2       status:     %d\n", QZ_SUCCESS);
}

// Makes sure the caller's output buffer holds size bytes, and keeps a buffer that is already large
// enough. The capacity is stored as an int, so size must fit one. After a failure the capacity is
// 0, and the next call allocates again.
bool grow_write_buffer(int verbose, int *bufferalloc, unsigned char **bufferptr, std::size_t size, int *error) {
  if (*bufferalloc >= 0 && static_cast<std::size_t>(*bufferalloc) >= size && *bufferptr != nullptr) return true;
  if (QZ_REALLOCD(verbose, size, bufferptr, error) != QZ_SUCCESS) {
    *bufferalloc = 0;
    return false;
  }
  *bufferalloc = static_cast<int>(size);
  return true;
}

// Compares the length computed in advance with the bytes really encoded. A mismatch means that the
// length formula and the field walk have drifted apart; the output size is then set to 0, so the
// record does not count as written.
bool size_agrees(std::size_t size, std::size_t encoded, int line, int *size_out, int *error) {
  if (size == encoded) return true;
  std::fprintf(stderr, "Bad size comparison: file:%s line:%d size:%d index:%d\n", __FILE__, line,
               static_cast<int>(size), static_cast<int>(encoded));
  *error = QZ_ERROR_WRONG_FORMAT;
  *size_out = 0;
  return false;
}

}  // namespace qz::reson7k

extern "C" {

// Decodes the common 40 bytes first, because they hold the protocol version that selects the rest.
// The index then moves on by 40, 70, 52 or 64 bytes. No buffer length is passed in, so the caller
// must make sure that the bytes for the version at hand are there.
int qzr_reson7kr_rd_header(int verbose, const unsigned char *buffer, int *index, qzsys_reson7k_header *header,
                           int *error) try {
  qzsys_reson7k_header &h = *header;
  qz::Reader r(buffer + *index, 1);
  qz::r7k::decode_prefix(r, h);
  if (h.protocol_ver == 2) {
    h.sys_enumerator = r.u16();
    h.data_set_number = r.u32();
    // The record number is kept in reserved1 for all versions that have one, and the dump shows it
    // under that meaning.
    h.reserved1 = r.u32();
    r.bytes(h.previous_record, 8);
    r.bytes(h.next_record, 8);
    h.flags = r.u16();
    h.reserved2 = r.u16();
    h.reserved0 = 0;
    // Fields this version does not have are cleared, so that a header structure used again does
    // not keep values from an earlier record.
    h.reserved3 = h.total_frag_recs = h.frag_number = 0;
  } else if (h.protocol_ver == 3) {
    h.reserved0 = r.u16();
    h.sys_enumerator = r.u16();
    h.reserved1 = r.u32();
    h.flags = r.u16();
    h.reserved2 = r.u16();
    std::memset(h.previous_record, 0, sizeof(h.previous_record));
    std::memset(h.next_record, 0, sizeof(h.next_record));
    h.reserved3 = h.total_frag_recs = h.frag_number = 0;
  } else if (h.protocol_ver >= 4) {
    h.reserved0 = r.u16();
    h.sys_enumerator = r.u16();
    h.reserved1 = r.u32();
    h.flags = r.u16();
    h.reserved2 = r.u16();
    h.reserved3 = r.u32();
    h.total_frag_recs = r.u32();
    h.frag_number = r.u32();
    std::memset(h.previous_record, 0, sizeof(h.previous_record));
    std::memset(h.next_record, 0, sizeof(h.next_record));
  }
  *index += static_cast<int>(r.pos() - (buffer + *index));
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_header(int verbose, unsigned char *buffer, int *index, qzsys_reson7k_header *header,
                           int *error) try {
  qzsys_reson7k_header &h = *header;
  h.record_version = 0;
  h.protocol_ver = qz::r7k::kWriteVersion;
  h.offset = qz::r7k::kWriteOffset;
  h.sync_pattern = R7K_DRF_SYNC_PATTERN;
  // Sets every byte of the links to 0xff. They have no place in the frame built below, so this
  // affects the header in memory and its dump, not the bytes written.
  std::memset(h.previous_record, -1, sizeof(h.previous_record));
  std::memset(h.next_record, -1, sizeof(h.next_record));
  h.flags = 0;
  h.reserved0 = 0;
  // Comes after the overwriting, so the dump shows the values that are about to be encoded.
  if (verbose >= 2) qzsys_reson7k_print_header(verbose, &h, error);
  r7k_drf f{};
  f.protocol_ver = h.protocol_ver;
  f.offset = h.offset;
  f.sync_pattern = h.sync_pattern;
  f.size = h.size;
  f.opt_data_offset = h.opt_data_offset;
  f.opt_data_id = h.opt_data_id;
  f._7ktime.year = h._7ktime.year;
  f._7ktime.day = h._7ktime.day;
  f._7ktime.seconds = h._7ktime.seconds;
  f._7ktime.hours = h._7ktime.hours;
  f._7ktime.minutes = h._7ktime.minutes;
  f.record_version = h.record_version;
  f.record_type_id = h.record_type_id;
  f.device_id = h.device_id;
  f.reserved0 = h.reserved0;
  f.sys_enumerator = h.sys_enumerator;
  f.reserved1 = h.reserved1;
  f.flags = h.flags;
  f.reserved2 = h.reserved2;
  f.reserved3 = h.reserved3;
  f.total_frag_recs = h.total_frag_recs;
  f.frag_number = h.frag_number;
  qz::r7k::encode_drf(buffer + *index, f);
  *index += static_cast<int>(qz::r7k::kHeaderBytes);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_checkheader(qzsys_reson7k_header header) {
  const auto &t = header._7ktime;
  return header.protocol_ver != 0 && header.sync_pattern == R7K_DRF_SYNC_PATTERN && header.size > 64 && t.day >= 1 &&
                 t.day <= 366 && t.seconds >= 0.0f && t.seconds < 60.0f && t.hours <= 23 && t.minutes <= 59
             ? 1
             : 0;
}

int qzsys_reson7k_zero7kheader(int verbose, qzsys_reson7k_header *header, int *error) {
  *header = qzsys_reson7k_header{};
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Also called by print_open, so it appears inside every record dump. The banner is printed at low
// verbosity too, just without the arguments.
int qzsys_reson7k_print_header(int verbose, const qzsys_reson7k_header *header, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_header";
  const char *p = verbose >= 2 ? "dbg2  " : "  ";
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", func);
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
    std::fprintf(stderr, "dbg2       header:     %p\n", static_cast<const void *>(header));
  } else {
    std::fprintf(stderr, "\n%sSONARCORE function <%s> called\n", p, func);
  }
  const qzsys_reson7k_header &h = *header;
  std::fprintf(stderr, "%sStructure Contents:\n", p);
  std::fprintf(stderr, "%s     Version:                 %d\n", p, h.protocol_ver);
  std::fprintf(stderr, "%s     Offset:                  %d\n", p, h.offset);
  std::fprintf(stderr, "%s     SyncPattern:             %u\n", p, h.sync_pattern);
  std::fprintf(stderr, "%s     Size:                    %u\n", p, h.size);
  std::fprintf(stderr, "%s     OffsetToOptionalData:    %u\n", p, h.opt_data_offset);
  std::fprintf(stderr, "%s     OptionalDataIdentifier:  %u\n", p, h.opt_data_id);
  std::fprintf(stderr, "%s     s7kTime.Year:            %d\n", p, h._7ktime.year);
  std::fprintf(stderr, "%s     s7kTime.Day:             %d\n", p, h._7ktime.day);
  std::fprintf(stderr, "%s     s7kTime.Seconds:         %f\n", p, static_cast<double>(h._7ktime.seconds));
  std::fprintf(stderr, "%s     s7kTime.Hours:           %d\n", p, h._7ktime.hours);
  std::fprintf(stderr, "%s     7kTime->Minutes:         %d\n", p, h._7ktime.minutes);
  // The labels from here on do not follow the member names: Reserved is record_version, Reserved2
  // is reserved0, RecordNumber is reserved1, Reserved3 is reserved2 and Reserved4 is reserved3.
  std::fprintf(stderr, "%s     Reserved:                %d\n", p, h.record_version);
  std::fprintf(stderr, "%s     RecordType:              %u\n", p, h.record_type_id);
  std::fprintf(stderr, "%s     DeviceId:                %u\n", p, h.device_id);
  std::fprintf(stderr, "%s     Reserved2:               %d\n", p, h.reserved0);
  std::fprintf(stderr, "%s     SystemEnumerator:        %d\n", p, h.sys_enumerator);
  std::fprintf(stderr, "%s     DataSetNumber:           %u\n", p, h.data_set_number);
  std::fprintf(stderr, "%s     RecordNumber:            %u\n", p, h.reserved1);
  for (int i = 0; i < 8; i++) {
    std::fprintf(stderr, "%s     PreviousRecord[%d]:       %d\n", p, i, h.previous_record[i]);
    std::fprintf(stderr, "%s     NextRecord[%d]:           %d\n", p, i, h.next_record[i]);
  }
  std::fprintf(stderr, "%s     Flags:                   %d\n", p, h.flags);
  std::fprintf(stderr, "%s     Reserved3:               %d\n", p, h.reserved2);
  std::fprintf(stderr, "%s     Reserved4:               %u\n", p, h.reserved3);
  std::fprintf(stderr, "%s     FragmentedTotal:         %u\n", p, h.total_frag_recs);
  std::fprintf(stderr, "%s     FragmentNumber:          %u\n", p, h.frag_number);
  *error = QZ_ERROR_NONE;
  qz::reson7k::print_close(verbose, func);
  return QZ_SUCCESS;
}

}  // extern "C"
