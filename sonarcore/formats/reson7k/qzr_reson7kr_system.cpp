// Format 88 system records: installation parameters (7030), BITE reports
// (7021), 7k centre and wet-end versions (7022, 7023) and system event
// messages (7051).
//
// 7030: 616 bytes: frequency f32, four version texts of 128 bytes each
//       behind their u16 lengths, the transmit, receive and motion offsets
//       and angles (f32), motion_time_delay u16, the position offsets (f32),
//       position_time_delay u16, waterline_z f32.
// 7021: number_reports u16, then reports of 136 bytes and number_bite (at
//       most 256) BITE fields of 79 bytes each.
// 7022, 7023: version char[32].
// 7051: serial_number u64, event_id u16, message_length u16,
//       event_identifier u16, message byte[message_length].
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// Each version text takes its full 128 bytes in the record whatever its length field says, so the
// length is carried along as a plain value and the record size stays constant.
template <typename Walk, typename V>
void installation_fields(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("firmware_version_len", v.firmware_version_len);
  io("firmware_version", v.firmware_version);
  io("software_version_len", v.software_version_len);
  io("software_version", v.software_version);
  io("s7k_version_len", v.s7k_version_len);
  io("s7k_version", v.s7k_version);
  io("protocal_version_len", v.protocal_version_len);
  io("protocal_version", v.protocal_version);
  io("transmit_x", v.transmit_x);
  io("transmit_y", v.transmit_y);
  io("transmit_z", v.transmit_z);
  io("transmit_roll", v.transmit_roll);
  io("transmit_pitch", v.transmit_pitch);
  io("transmit_heading", v.transmit_heading);
  io("receive_x", v.receive_x);
  io("receive_y", v.receive_y);
  io("receive_z", v.receive_z);
  io("receive_roll", v.receive_roll);
  io("receive_pitch", v.receive_pitch);
  io("receive_heading", v.receive_heading);
  io("motion_x", v.motion_x);
  io("motion_y", v.motion_y);
  io("motion_z", v.motion_z);
  io("motion_roll", v.motion_roll);
  io("motion_pitch", v.motion_pitch);
  io("motion_heading", v.motion_heading);
  io("motion_time_delay", v.motion_time_delay);
  io("position_x", v.position_x);
  io("position_y", v.position_y);
  io("position_z", v.position_z);
  io("position_time_delay", v.position_time_delay);
  io("waterline_z", v.waterline_z);
}

// The record puts the seconds before the hours and minutes, so the calls must not be rearranged
// into clock order.
template <typename Walk, typename T>
void time_fields(Walk &&io, T &t) {
  io("year", t.year);
  io("day", t.day);
  io("seconds", t.seconds);
  io("hours", t.hours);
  io("minutes", t.minutes);
}

// Covers the fixed part of a report. The BITE fields behind it are left to the callers, since
// number_bite has to be checked before it can drive a loop.
template <typename Walk, typename R>
void report_fields(Walk &&io, R &r) {
  io("source_name", r.source_name);
  io("source_address", r.source_address);
  io("frequency", r.frequency);
  io("enumerator", r.enumerator);
  time_fields(io, r.downlink_time);
  time_fields(io, r.uplink_time);
  time_fields(io, r.bite_time);
  io("status", r.status);
  io("number_bite", r.number_bite);
  io("bite_status", r.bite_status);
}

// One entry of a report's BITE table, used by reader, writer and printer.
template <typename Walk, typename F>
void bitefield_fields(Walk &&io, F &f) {
  io("reserved", f.reserved);
  io("name", f.name);
  io("device_type", f.device_type);
  io("minimum", f.minimum);
  io("maximum", f.maximum);
  io("value", f.value);
}

// Shared by the 7k centre and wet-end records, whose bodies are this single text.
template <typename Walk, typename V>
void version_fields(Walk &&io, V &v) {
  io("version", v.version);
}

// These fields take 14 bytes. The message is not among them, because its length must first be
// checked against the record.
template <typename Walk, typename V>
void event_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("event_id", v.event_id);
  io("message_length", v.message_length);
  io("event_identifier", v.event_identifier);
}

// Bytes in the record, not in memory: a stored report also has room for its whole BITE table, so
// sizeof serves for allocation and these constants for the record length.
constexpr std::size_t kReportBytes = 136;
constexpr std::size_t kBiteFieldBytes = 79;

// Puts the parts back into reading order, with the day as day of year: year 2010, day 45, 3 hours,
// 7 minutes and 9.5 seconds print as "2010/045 03:07: 9.500000".
void print_time(const char *prefix, const char *name, const qzsys_reson7k_time &t) {
  std::fprintf(stderr, "%s     %s: %4.4d/%3.3d %2.2d:%2.2d:%9.6f\n", prefix, name, t.year, t.day, t.hours, t.minutes,
               static_cast<double>(t.seconds));
}

}  // namespace

extern "C" {

// Reports vary in length, so they are checked in two steps: the fixed parts together before
// allocating, then the BITE fields of each report once its own count is known.
int qzr_reson7kr_rd_v2bite(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->v2bite;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_PARAMETER,
      [&](qz::r7k::Cursor &c) {
        c >> v.number_reports;
        // Three reports need at least 408 bytes. Testing this first keeps a false count from
        // causing a large allocation.
        if (!c.fits(v.number_reports, kReportBytes)) {
          v.number_reports = 0;
          return false;
        }
        const std::size_t bytes = std::size_t{v.number_reports} * sizeof(qzsys_reson7k_bitereport);
        // reports_alloc counts bytes, so the writer and printer have to compare or divide it by
        // the size of a stored report.
        if (!grow_owned(verbose, v.reports_alloc, bytes, error, v.reports)) {
          v.number_reports = 0;
          no_memory = true;
          return false;
        }
        for (uint16_t i = 0; i < v.number_reports; ++i) {
          qzsys_reson7k_bitereport &r = v.reports[i];
          report_fields(Decode{c}, r);
          // Two limits apply: the table in the stored report and the bytes left in the record. Ten
          // BITE fields need 790 bytes.
          if (r.number_bite > QZSYS_RESON7K_MAX_BITE || !c.fits(r.number_bite, kBiteFieldBytes)) {
            r.number_bite = 0;
            // One bad report discards those decoded before it, since the record is refused as a
            // whole.
            v.number_reports = 0;
            return false;
          }
          // The BITE fields follow their own report directly, so the cursor ends this loop at the
          // start of the next one.
          for (uint16_t k = 0; k < r.number_bite; ++k) bitefield_fields(Decode{c}, r.bitefield[k]);
        }
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_v2bite(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_v2bite(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                           int *error) try {
  auto &v = store->v2bite;
  // Printing comes ahead of the checks, so the printer has to limit both counts by itself.
  if (verbose >= 2) qzsys_reson7k_print_v2bite(verbose, &v, error);
  // The comparison is in bytes of stored reports and must pass before v.reports is indexed.
  if (!room_for(std::size_t{v.number_reports} * sizeof(qzsys_reson7k_bitereport), v.reports_alloc, size, error))
    return QZ_FAILURE;
  // The report count takes 2 bytes, and the other 68 lie outside the body.
  std::size_t length = 70;
  for (uint16_t i = 0; i < v.number_reports; ++i) {
    if (!room_for(v.reports[i].number_bite, QZSYS_RESON7K_MAX_BITE, size, error)) return QZ_FAILURE;
    // Two reports with 0 and 3 BITE fields give 70 + 136 + 136 + 237 = 579 bytes.
    length += kReportBytes + kBiteFieldBytes * v.reports[i].number_bite;
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        w.write(v.number_reports);
        for (uint16_t i = 0; i < v.number_reports; ++i) {
          const auto &r = v.reports[i];
          report_fields(Encode{w}, r);
          // Writing the BITE fields inside the report loop keeps each table behind its own report,
          // as the reader expects.
          for (uint16_t k = 0; k < r.number_bite; ++k) bitefield_fields(Encode{w}, r.bitefield[k]);
        }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_systemeventmessage(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->systemeventmessage;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_COMMENT,
      [&](qz::r7k::Cursor &c) {
        event_fields(Decode{c}, v);
        // The length is tested before it sizes the buffer, so a message never asks for more than
        // the record holds.
        if (!c.fits(v.message_length, 1)) {
          v.message_length = 0;
          return false;
        }
        // Room for the text and its terminator; an empty message is an
        // empty text, not an absent one.
        if (v.message_alloc < v.message_length || v.message == nullptr) {
          // The null test that leads here makes even an empty first message get a buffer, one byte
          // for its terminator.
          if (QZ_REALLOCD(verbose, std::size_t{v.message_length} + 1, &v.message, error) != QZ_SUCCESS) {
            // Length and capacity are both cleared, so the printer shows an empty text and the
            // next read tries to allocate again.
            v.message_length = 0;
            v.message_alloc = 0;
            no_memory = true;
            return false;
          }
          // The capacity leaves out the terminator. A message of 20 bytes allocates 21 and records
          // 20, so a later one of 20 fits and one of 21 allocates again.
          v.message_alloc = v.message_length;
        }
        if (v.message != nullptr) {
          c.bytes(v.message, v.message_length);
          // The record's text need not end in a null byte. The terminator also cuts off what a
          // longer earlier message left in the buffer.
          v.message[v.message_length] = '\0';
        }
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_systemeventmessage(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_systemeventmessage(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                       int *size, int *error) try {
  auto &v = store->systemeventmessage;
  if (verbose >= 2) qzsys_reson7k_print_systemeventmessage(verbose, &v, error);
  // A missing buffer counts as capacity 0, so a message with a length but no text is refused. With
  // length 0 no buffer is required.
  if (v.message_length > 0 && !room_for(v.message_length, v.message != nullptr ? v.message_alloc : 0, size, error))
    return QZ_FAILURE;
  // The fixed fields take 14 of the 82 bytes; a message of 10 bytes gives a record of 92. The
  // terminator is not written.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 82 + std::size_t{v.message_length},
      [&](auto &w) {
        event_fields(Encode{w}, v);
        put_array(w, v.message, v.message_length);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_print_v2bite(int verbose, const qzsys_reson7k_v2bite *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_v2bite";
  const Print print{print_open(verbose, func, "v2bite", v, v->header)};
  print("number_reports", v->number_reports);
  // Whole reports that fit in the bytes held. The loop stops at this or at number_reports,
  // whichever is smaller.
  const std::size_t held = v->reports_alloc / sizeof(qzsys_reson7k_bitereport);
  for (std::size_t i = 0; i < v->number_reports && i < held; ++i) {
    const auto &r = v->reports[i];
    print("source_name", r.source_name);
    print("source_address", r.source_address);
    print("frequency", r.frequency);
    print("enumerator", r.enumerator);
    // The three times go through print_time as single lines, which is why the fields are listed
    // here and not walked by report_fields.
    print_time(print.prefix, "downlink_time", r.downlink_time);
    print_time(print.prefix, "uplink_time", r.uplink_time);
    print_time(print.prefix, "bite_time", r.bite_time);
    print("status", r.status);
    print("number_bite", r.number_bite);
    print("bite_status", r.bite_status);
    // number_bite may come from a caller's store, so the table size limits the loop as well.
    for (int k = 0; k < r.number_bite && k < QZSYS_RESON7K_MAX_BITE; ++k) bitefield_fields(print, r.bitefield[k]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_systemeventmessage(int verbose, const qzsys_reson7k_systemeventmessage *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_systemeventmessage";
  const Print print{print_open(verbose, func, "systemeventmessage", v, v->header)};
  event_fields(print, *v);
  print("message_alloc", v->message_alloc);
  // The smaller of length and capacity becomes the precision of the text below, so printing does
  // not depend on a terminator being there.
  const uint32_t n = v->message_length <= v->message_alloc ? v->message_length : v->message_alloc;
  std::fprintf(stderr, "%s     message:                    %.*s\n", print.prefix, static_cast<int>(n),
               v->message != nullptr ? v->message : "");
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"

// These records have no counts, so their lengths are constants: 684 is the 616 bytes of
// installation fields plus 68, and 100 is the 32-byte version text plus 68. A change to the field
// lists must change these figures too.
QZR_RESON7KR_FIXED_RECORD(installation, installation, qzsys_reson7k_installation, QZ_DATA_INSTALLATION, 684,
                          installation_fields)
QZR_RESON7KR_FIXED_RECORD(v27kcenterversion, v27kcenterversion, qzsys_reson7k_v27kcenterversion, QZ_DATA_PARAMETER, 100,
                          version_fields)
QZR_RESON7KR_FIXED_RECORD(v28kwetendversion, v28kwetendversion, qzsys_reson7k_v28kwetendversion, QZ_DATA_PARAMETER, 100,
                          version_fields)
