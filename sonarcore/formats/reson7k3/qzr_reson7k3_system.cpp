// Format 89 records of the sonar system: configuration (7001), firmware
// (7003), self-test (7021, 7031), versions (7022, 7023), installation
// (7030), system events (7050), recorder storage (7054), calibration status
// (7055), recording settings (7059), time message (7400), sound-velocity
// filtering and lock status (7510, 7511), sound velocity, losses and
// profile averages (7610-7614).
//
// 7001: serial u64, number_devices u32, then devices: magic u32,
//       description 60 chars, device_word u32, serial u64, info_length u32,
//       info text. At most 73 devices.
// 7003: device_count i32, info_length u32, info text.
// 7021: number_reports u16, then reports of 136 bytes (source_name 64,
//       source_address u8, frequency f32, enumerator u16, three 7k times,
//       status u8, number_bite u16, bite_status 4 x u64) and number_bite
//       fields of 79 bytes (field u16, name 64, device_type u8, minimum,
//       maximum, value f32). At most 256 fields per report.
// 7050: serial u64, number_events u32, then events: event_type u16,
//       event_id u16, event_device_id u32, system_enum u16,
//       event_message_length u16, 7k time, message.
// 7055 and 7400 carry optional data; the rest are fixed layouts.
// Counts or lengths that run past the frame or beyond the member are -9.
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k3;

// Names the members of a 7k time in wire order and hands each to the walker, which decides whether
// they are decoded, encoded or printed. The other field lists below work the same way. Since one
// list serves both the reader and the writer, the order of the calls is the record layout: a
// member moved or left out shifts what follows it in both directions. A 7k time takes 10 bytes,
// which the sizes of the enclosing report and event count on.
template <typename Walk, typename T>
void time_fields(Walk &&io, T &t) {
  io("Year", t.Year);
  io("Day", t.Day);
  io("Seconds", t.Seconds);
  io("Hours", t.Hours);
  io("Minutes", t.Minutes);
}

// The label must bring its own colon and padding, because the time is printed straight after it.
// The date is a year and a day of the year, so there is no month.
void print_time(const char *p, const char *label, const s7kTime &t) {
  std::fprintf(stderr, "%s     %s%4.4d/%3.3d %2.2d:%2.2d:%9.6f\n", p, label, t.Year, t.Day, t.Hours, t.Minutes,
               static_cast<double>(t.Seconds));
}

// Prints a text field up to its first NUL or its end.
template <std::size_t N>
void print_text(const char *p, const char *name, const char (&text)[N]) {
  // Fills up to 28 columns after the margin, the colon included: source_name has 11 letters, so
  // the pad is 16 and 11 + 1 + 16 = 28. A name too long for that still gets one space. The length
  // given by strnlen keeps the print inside the array when the text fills it without a NUL.
  const int pad = 28 - static_cast<int>(std::strlen(name)) - 1;
  std::fprintf(stderr, "%s     %s:%*s%.*s\n", p, name, pad > 1 ? pad : 1, "", static_cast<int>(strnlen(text, N)), text);
}

template <typename Walk, typename V>
void device_fields(Walk &&io, V &d) {
  io("magic_number", d.magic_number);
}

// The info text is missing from this list because its size varies. Reader and writer handle it
// right after the walk, once info_length is known.
template <typename Walk, typename V>
void firmware_fields(Walk &&io, V &v) {
  io("device_count", v.device_count);
  io("info_length", v.info_length);
}

// Covers the 136 fixed bytes of a report. The fields counted by number_bite follow bite_status on
// the wire and need a loop of their own, so a caller has to walk this list first and check
// number_bite before it goes on.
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

template <typename Walk, typename F>
void bitefield_fields(Walk &&io, F &f) {
  io("field", f.field);
  io("name", f.name);
  io("device_type", f.device_type);
  io("minimum", f.minimum);
  io("maximum", f.maximum);
  io("value", f.value);
}

template <typename Walk, typename V>
void version_fields(Walk &&io, V &v) {
  io("version", v.version);
}

// The version lengths are walked as plain values and do not steer how much text is taken. The
// texts are fixed-width fields, which is what allows this record to be declared with one constant
// size.
template <typename Walk, typename V>
void installation_fields(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("firmware_version_len", v.firmware_version_len);
  io("firmware_version", v.firmware_version);
  io("software_version_len", v.software_version_len);
  io("software_version", v.software_version);
  io("s7k3_version_len", v.s7k3_version_len);
  io("s7k3_version", v.s7k3_version);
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
  io("Position_x", v.Position_x);
  io("Position_y", v.Position_y);
  io("Position_z", v.Position_z);
  io("Position_time_delay", v.Position_time_delay);
  io("waterline_z", v.waterline_z);
}

template <typename Walk, typename V>
void bitesummary_fields(Walk &&io, V &v) {
  io("total_items", v.total_items);
  io("warnings", v.warnings);
  io("errors", v.errors);
  io("fatals", v.fatals);
  io("reserved", v.reserved);
}

// The message is not part of this list. It follows the time on the wire, and its length is among
// the values walked here, so the list has to run before the message can be checked or copied.
template <typename Walk, typename E>
void event_fields(Walk &&io, E &e) {
  io("event_type", e.event_type);
  io("event_id", e.event_id);
  io("event_device_id", e.event_device_id);
  io("system_enum", e.system_enum);
  io("event_message_length", e.event_message_length);
  time_fields(io, e.s7kTime);
}

template <typename Walk, typename V>
void storage_fields(Walk &&io, V &v) {
  io("diskfree_percentage", v.diskfree_percentage);
  io("number_records", v.number_records);
  io("size", v.size);
  io("reserved", v.reserved);
  io("mode", v.mode);
  io("file_name", v.file_name);
  io("RDR_error", v.RDR_error);
  io("data_rate", v.data_rate);
  io("minutes_left", v.minutes_left);
}

// Walks the mandatory body, with the time in the middle of it. The printer recognises the time
// members by the names that time_fields passes on.
template <typename Walk, typename V>
void calibration_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("calibration_status", v.calibration_status);
  io("percent_complete", v.percent_complete);
  time_fields(io, v.s7kTime);
  io("status_message", v.status_message);
  io("sub_status", v.sub_status);
}
// Kept apart from the mandatory fields because this block may be absent. The reader takes it from
// a second cursor, and the writer appends it after the body.
template <typename Walk, typename V>
void calibration_optional(Walk &&io, V &v) {
  io("system_calibration", v.system_calibration);
  io("done_calibration", v.done_calibration);
  io("current_calibration", v.current_calibration);
  io("startup_calibration", v.startup_calibration);
  io("status", v.status);
  io("reserved", v.reserved);
}

// The spare and reserved members hold a place on the wire and must stay in the walk, even though
// the printer leaves spare_byte out. Without them the members behind would be read from the wrong
// bytes.
template <typename Walk, typename V>
void mb2_fields(Walk &&io, V &v) {
  io("directory", v.directory);
  io("header_name", v.header_name);
  io("trailer_name", v.trailer_name);
  io("prepend_header", v.prepend_header);
  io("spare_byte", v.spare_byte);
  io("storage", v.storage);
  io("playback_path", v.playback_path);
  io("playback_file", v.playback_file);
  io("playback_loopmode", v.playback_loopmode);
  io("playback", v.playback);
  io("rrio_address1", v.rrio_address1);
  io("rrio_address2", v.rrio_address2);
  io("rrio_address3", v.rrio_address3);
  io("build_hpr", v.build_hpr);
  io("attached_hpr", v.attached_hpr);
  io("stacking", v.stacking);
  io("stacking_value", v.stacking_value);
  io("zda_baudrate", v.zda_baudrate);
  io("zda_parity", v.zda_parity);
  io("zda_databits", v.zda_databits);
  io("zda_stopbits", v.zda_stopbits);
  io("gga_baudrate", v.gga_baudrate);
  io("gga_parity", v.gga_parity);
  io("gga_databits", v.gga_databits);
  io("gga_stopbits", v.gga_stopbits);
  io("svp_baudrate", v.svp_baudrate);
  io("svp_parity", v.svp_parity);
  io("svp_databits", v.svp_databits);
  io("svp_stopbits", v.svp_stopbits);
  io("hpr_baudrate", v.hpr_baudrate);
  io("hpr_parity", v.hpr_parity);
  io("hpr_databits", v.hpr_databits);
  io("hpr_stopbits", v.hpr_stopbits);
  io("hdt_baudrate", v.hdt_baudrate);
  io("hdt_parity", v.hdt_parity);
  io("hdt_databits", v.hdt_databits);
  io("hdt_stopbits", v.hdt_stopbits);
  io("rrio", v.rrio);
  io("playback_timestamps", v.playback_timestamps);
  io("reserved", v.reserved);
  io("reserved2", v.reserved2);
}

template <typename Walk, typename V>
void time_message_fields(Walk &&io, V &v) {
  io("second_offset", v.second_offset);
  io("pulse_flag", v.pulse_flag);
  io("port_id", v.port_id);
  io("reserved", v.reserved);
  io("reserved2", v.reserved2);
}
// Walked when the record carries optional data, and then through a cursor of its own. These fields
// add 50 bytes to a written record.
template <typename Walk, typename V>
void time_message_optional(Walk &&io, V &v) {
  io("utctime", v.utctime);
  io("external_time", v.external_time);
  io("t0", v.t0);
  io("t1", v.t1);
  io("pulse_length", v.pulse_length);
  io("difference", v.difference);
  io("io_status", v.io_status);
}

template <typename Walk, typename V>
void svfiltering_fields(Walk &&io, V &v) {
  io("sensor_sv", v.sensor_sv);
  io("filtered_sv", v.filtered_sv);
  io("filter", v.filter);
}
template <typename Walk, typename V>
void lockstatus_fields(Walk &&io, V &v) {
  io("systemlock", v.systemlock);
  io("client_ip", v.client_ip);
  io("reserved", v.reserved);
}
template <typename Walk, typename V>
void soundvelocity_fields(Walk &&io, V &v) {
  io("SoundVelocity", v.SoundVelocity);
}
template <typename Walk, typename V>
void absorption_fields(Walk &&io, V &v) {
  io("absorptionloss", v.absorptionloss);
}
template <typename Walk, typename V>
void spreading_fields(Walk &&io, V &v) {
  io("SpreadingLoss", v.SpreadingLoss);
}
template <typename Walk, typename V>
void salinity_fields(Walk &&io, V &v) {
  io("salinity", v.salinity);
}
template <typename Walk, typename V>
void temperature_fields(Walk &&io, V &v) {
  io("temperature", v.temperature);
}

// Wire size of a device without its info text: 4 + 60 + 4 + 8 + 4 = 80. This and the next three
// constants serve twice, as the least space an entry needs when a count is checked and as the
// fixed part when a record's length is summed. They are not the sizes of the structs in memory.
constexpr std::size_t kDeviceBytes = 80;
// 64 + 1 + 4 + 2 for name, address, frequency and enumerator, 3 x 10 for the times, then 1 + 2 +
// 32 for status, count and status words make 136.
constexpr std::size_t kReportBytes = 136;
// 2 + 64 + 1 + 3 x 4 = 79. It has to change together with bitefield_fields.
constexpr std::size_t kBiteFieldBytes = 79;
// 2 + 2 + 4 + 2 + 2 for the numbers and 10 for the time make 22, without the message.
constexpr std::size_t kEventBytes = 22;

// A text array with room for n characters and a NUL.
bool grow_text(int verbose, char *&text, uint32_t &room, std::size_t n, int *error) {
  // The room counts characters without the NUL, so a text of exactly that many characters still
  // fits. The null test matters for n = 0: a room of 0 would pass the comparison although there is
  // no byte yet to hold the NUL.
  if (text != nullptr && room >= n) return true;
  // The bound keeps n within what the 32-bit room can record and leaves space for the NUL. For n =
  // 10 the buffer gets 11 bytes and the room becomes 10.
  if (n >= UINT32_MAX || QZ_REALLOCD(verbose, n + 1, &text, error) != QZ_SUCCESS) {
    // With the room at 0, a later call for a text that is not empty goes back to the allocator
    // instead of relying on the old size.
    room = 0;
    // An error already set by the allocator is kept. The length bound sets none itself, so the
    // caller would otherwise see a failure without a reason.
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  room = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

// The numbers in these declarations are whole frame sizes, with 64 bytes of header and 4 of
// checksum around the body. A sound velocity of 4 bytes thus gives 72, and the version text gives
// 100 for a body of 32. A change to a field list has to be matched here.
QZR_RESON7K3_FIXED_RECORD(SonarSourceVersion, QZ_DATA_PARAMETER, 100, version_fields)
QZR_RESON7K3_FIXED_RECORD(WetEndVersion8k, QZ_DATA_PARAMETER, 100, version_fields)
QZR_RESON7K3_FIXED_RECORD(InstallationParameters, QZ_DATA_INSTALLATION, 684, installation_fields)
QZR_RESON7K3_FIXED_RECORD_IO(BITESummary, QZ_DATA_PARAMETER, 102, bitesummary_fields)
// The count arrays print a column narrower than the scalars.
QZR_RESON7K3_PRINTER(BITESummary, bitesummary_fields(
                                      [p](const char *name, const auto &x) {
                                        // The walker takes x by reference, so an array arrives as
                                        // an array and not as a pointer. The reference must be
                                        // removed before the test, since a reference to an array
                                        // does not count as an array and the scalar column would
                                        // be chosen for everything.
                                        Print{p, std::is_array_v<std::remove_reference_t<decltype(x)>> ? 27 : 28}(
                                            name, x);
                                      },
                                      v))
QZR_RESON7K3_FIXED_RECORD(RDRStorageRecording, QZ_DATA_STATUS, 371, storage_fields)
QZR_RESON7K3_FIXED_RECORD_IO(MB2Status, QZ_DATA_STATUS, 2156, mb2_fields)
QZR_RESON7K3_PRINTER(MB2Status, mb2_fields(
                                    [p](const char *name, const auto &x) {
                                      // The member is picked out by the name that mb2_fields
                                      // passes, so that string and this one must stay equal.
                                      if (std::strcmp(name, "spare_byte") != 0) Print{p}(name, x);
                                    },
                                    v))
QZR_RESON7K3_FIXED_RECORD_AT(SVFiltering, QZ_DATA_SSV, 77, svfiltering_fields, 26)
QZR_RESON7K3_FIXED_RECORD_AT(SystemLockStatus, QZ_DATA_SSV, 106, lockstatus_fields, 31)
QZR_RESON7K3_FIXED_RECORD(SoundVelocity, QZ_DATA_SSV, 72, soundvelocity_fields)
QZR_RESON7K3_FIXED_RECORD(AbsorptionLoss, QZ_DATA_ABSORPTIONLOSS, 72, absorption_fields)
QZR_RESON7K3_FIXED_RECORD(SpreadingLoss, QZ_DATA_SPREADINGLOSS, 72, spreading_fields)
QZR_RESON7K3_FIXED_RECORD_AT(ProfileAverageSalinity, QZ_DATA_SALINITY, 72, salinity_fields, 23)
QZR_RESON7K3_FIXED_RECORD_AT(ProfileAverageTemperature, QZ_DATA_TEMPERATURE, 72, temperature_fields, 24)

extern "C" {

// Reads into the store's own Configuration, whose info buffers outlive the call and are used again
// by the next record. The lambda decodes the body and answers with a verdict, from which
// read_record makes the status.
int qzr_reson7k3_rd_Configuration(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.Configuration;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_PARAMETER,
      [&](Cursor &c) {
        c >> v.serial_number;
        // Reads exactly four bytes whatever the type of the member, matching the cast in the
        // writer.
        v.number_devices = c.get<uint32_t>();
        const std::size_t n = v.number_devices;
        // Two separate limits: the device array has a fixed number of places, and the frame must
        // hold at least 80 bytes per device. A count of 74 is refused however long the frame is,
        // and a count of 2 needs 160 bytes. Both tests come before the loop indexes the array. The
        // info texts are checked later, since their lengths are not known yet.
        if (n > kReson7k3MaxDevices || !c.fits(n, kDeviceBytes)) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          auto &d = v.device[i];
          c >> d.magic_number;
          // The store is used again from record to record, so the array is cleared to leave no old
          // characters in any bytes beyond the 60 that are copied.
          std::memset(d.description, 0, sizeof(d.description));
          c.bytes(d.description, 60);
          c >> d.device_word >> d.serial_number >> d.info_length;
          // Tested before the buffer grows, so that a wrong length ends in a format error and not
          // in a huge allocation. The length is zeroed because the old buffer does not hold that
          // many characters.
          if (!c.fits(d.info_length, 1)) {
            d.info_length = 0;
            return Body::Bad;
          }
          // A device without info needs no buffer. If an earlier record left one, the block still
          // runs with length 0 and puts the NUL at the start, so the old text does not show up
          // under the new device.
          if (d.info_length > 0 || d.info != nullptr) {
            if (!grow_text(verbose, d.info, d.info_alloc, d.info_length, error)) {
              d.info_length = 0;
              return Body::NoMemory;
            }
            c.bytes(d.info, d.info_length);
            // This byte lies just past the room, in the extra place that grow_text reserves for
            // it.
            d.info[d.info_length] = '\0';
          }
        }
        return Body::Ok;
      },
      error);
  // A failure may come halfway through the devices. With the count at 0, neither the print below
  // nor a later write takes the partly filled entries for a record. The info buffers stay with the
  // store.
  if (status != QZ_SUCCESS) v.number_devices = 0;
  if (verbose >= 2) qzsys_reson7k3_print_Configuration(verbose, &v, error);
  return status;
}
// Supplies the handler that the function-level try requires. It covers the whole body, including
// what is thrown inside the lambda.
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_Configuration(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                                  int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->Configuration;
  if (verbose >= 2) qzsys_reson7k3_print_Configuration(verbose, &v, error);
  // The count must be within the array before the loop below and the lambda index it. The print
  // above runs earlier, which is why it limits the count on its own.
  if (!writable(v.number_devices, kReson7k3MaxDevices, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_devices;
  // Starts with what an empty list needs: 64 for the header, 12 for serial number and count, 4 for
  // the checksum. Two devices with 100 and 0 characters of info give 80 + 180 + 80 = 340. The sum
  // has to equal what the lambda writes, as it is handed to write_record beforehand.
  std::size_t length = 80;
  for (std::size_t i = 0; i < n; ++i) {
    const auto &d = v.device[i];
    // Refuses a length that the buffer does not back, which can happen when a caller has filled
    // the struct by hand. The room leaves out the NUL, so it compares directly with the length. An
    // empty text may have a null pointer.
    if (d.info_length > 0 && (d.info == nullptr || !writable(d.info_length, d.info_alloc, size, error)))
      return QZ_FAILURE;
    length += kDeviceBytes + d.info_length;
  }
  // This record has no optional part. Values left in the header would point a reader at bytes that
  // are not there.
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        w.write(v.serial_number);
        w.write(static_cast<uint32_t>(v.number_devices));
        for (std::size_t i = 0; i < n; ++i) {
          const auto &d = v.device[i];
          w.write(d.magic_number);
          // The description takes its 60 bytes whatever its text length, because the device size
          // counts on it.
          w.bytes(d.description, 60);
          w.write(d.device_word);
          w.write(d.serial_number);
          w.write(d.info_length);
          if (d.info_length > 0) w.bytes(d.info, d.info_length);
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_device(int verbose, const qzsys_reson7k3_device *d, int *error) try {
  const char *p = "dbg2  ";
  (void)verbose;
  std::fprintf(stderr, "%s     magic_number:               %d\n", p, static_cast<int>(d->magic_number));
  std::fprintf(stderr, "%s     description:                %.*s\n", p,
               static_cast<int>(strnlen(d->description, sizeof(d->description))), d->description);
  std::fprintf(stderr, "%s     serial_number:              %llu\n", p, static_cast<unsigned long long>(d->serial_number));
  std::fprintf(stderr, "%s     info_length:                %d\n", p, static_cast<int>(d->info_length));
  std::fprintf(stderr, "%s     info_alloc:                 %d\n", p, static_cast<int>(d->info_alloc));
  // The precision is the smaller of length and room, so a length larger than the buffer does not
  // carry the print past its end. A null pointer prints as an empty text.
  std::fprintf(stderr, "%s     info:                       %.*s\n", p,
               d->info != nullptr ? static_cast<int>(std::min(d->info_length, d->info_alloc)) : 0,
               d->info != nullptr ? d->info : "");
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_Configuration(int verbose, const qzsys_reson7k3_Configuration *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_Configuration";
  const char *p = print_open(verbose, func, v, v->header);
  Print{p}("serial_number", v->serial_number);
  Print{p}("number_devices", v->number_devices);
  // The writer prints before it has checked the count, so the loop is limited here to the places
  // in the array. The unchanged count still appears on the line above.
  const std::size_t n = std::min<std::size_t>(v->number_devices, kReson7k3MaxDevices);
  for (std::size_t i = 0; i < n; ++i) qzsys_reson7k3_print_device(verbose, &v->device[i], error);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_FirmwareHardwareConfiguration(int verbose, const unsigned char *buffer, void *store_ptr,
                                                  int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.FirmwareHardwareConfiguration;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_PARAMETER,
      [&](Cursor &c) {
        // Sets info_length, on which the check and the copy below depend.
        firmware_fields(Decode{c}, v);
        if (!c.fits(v.info_length, 1)) return Body::Bad;
        // Unlike the device texts, this one gets a buffer even for length 0, so after a successful
        // read info points to a terminated text, possibly empty.
        if (!grow_text(verbose, v.info, v.info_alloc, v.info_length, error)) return Body::NoMemory;
        c.bytes(v.info, v.info_length);
        v.info[v.info_length] = '\0';
        return Body::Ok;
      },
      error);
  // The buffer may still hold the text of an earlier record, or a length may have been read that
  // was then refused. Length 0 keeps both from being printed or written as this record's info.
  if (status != QZ_SUCCESS) v.info_length = 0;
  if (verbose >= 2) qzsys_reson7k3_print_FirmwareHardwareConfiguration(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_FirmwareHardwareConfiguration(int verbose, int *bufferalloc, unsigned char **bufferptr,
                                                  void *store_ptr, int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->FirmwareHardwareConfiguration;
  if (verbose >= 2) qzsys_reson7k3_print_FirmwareHardwareConfiguration(verbose, &v, error);
  if (v.info_length > 0 && (v.info == nullptr || !writable(v.info_length, v.info_alloc, size, error)))
    return QZ_FAILURE;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // The fixed part is 64 for the header, 8 for count and length and 4 for the checksum. An info
  // text of 100 characters gives 176. The length is widened first, so the addition is done in
  // size_t.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 76 + std::size_t{v.info_length},
      [&](auto &w) {
        firmware_fields(Encode{w}, v);
        if (v.info_length > 0) w.bytes(v.info, v.info_length);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_FirmwareHardwareConfiguration(int verbose,
                                                       const qzsys_reson7k3_FirmwareHardwareConfiguration *v,
                                                       int *error) try {
  const char *func = "qzsys_reson7k3_print_FirmwareHardwareConfiguration";
  const char *p = print_open(verbose, func, v, v->header);
  firmware_fields(Print{p}, *v);
  std::fprintf(stderr, "%s     info:                       \n", p);
  // The text starts on a line of its own, since it may contain line breaks. It is cut at the
  // buffer's room for the same reason as the device info.
  std::fprintf(stderr, "%.*s\n%s\n", v->info != nullptr ? static_cast<int>(std::min(v->info_length, v->info_alloc)) : 0,
               v->info != nullptr ? v->info : "", p);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_BITE(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.BITE;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_PARAMETER,
      [&](Cursor &c) {
        c >> v.number_reports;
        const std::size_t n = v.number_reports;
        // A first test on the fixed parts alone, made before memory is requested: 3 reports need
        // at least 408 bytes. The fields inside the reports are tested one report at a time,
        // because their counts are not known yet.
        if (!c.fits(n, kReportBytes)) return Body::Bad;
        // The allocation is counted in bytes of the struct in memory, not in reports or wire
        // bytes. The writer and the printer use the same unit.
        if (!grow(verbose, v.reports, v.reports_alloc, n * sizeof(qzsys_reson7k3_bitereport), error))
          return Body::NoMemory;
        for (std::size_t i = 0; i < n; ++i) {
          auto &r = v.reports[i];
          report_fields(Decode{c}, r);
          // Must stand between the report walk, which reads number_bite, and the loop, which uses
          // it to index bite_fields. The count has to fit both the array of 256 and the rest of
          // the frame: 3 fields need 237 bytes.
          if (r.number_bite > kReson7k3MaxBiteFields || !c.fits(r.number_bite, kBiteFieldBytes)) {
            r.number_bite = 0;
            return Body::Bad;
          }
          for (std::size_t k = 0; k < r.number_bite; ++k) bitefield_fields(Decode{c}, r.bite_fields[k]);
        }
        return Body::Ok;
      },
      error);
  // Hides reports that were decoded before the failure, as well as those left from an earlier
  // record.
  if (status != QZ_SUCCESS) v.number_reports = 0;
  if (verbose >= 2) qzsys_reson7k3_print_BITE(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_BITE(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                         int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->BITE;
  if (verbose >= 2) qzsys_reson7k3_print_BITE(verbose, &v, error);
  const std::size_t n = v.number_reports;
  // Bytes against bytes: the reports claimed must lie within the memory held. This has to pass
  // before the loop below reads a number_bite out of them.
  if (!writable(n * sizeof(qzsys_reson7k3_bitereport), v.reports_alloc, size, error)) return QZ_FAILURE;
  // 64 for the header, 2 for the count and 4 for the checksum. One report with 3 fields adds 136 +
  // 237, which gives 443.
  std::size_t length = 70;
  for (std::size_t i = 0; i < n; ++i) {
    // Checked for every report before write_record is called, so the lambda can run over
    // bite_fields without a test of its own.
    if (!writable(v.reports[i].number_bite, kReson7k3MaxBiteFields, size, error)) return QZ_FAILURE;
    length += kReportBytes + kBiteFieldBytes * v.reports[i].number_bite;
  }
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        w.write(v.number_reports);
        for (std::size_t i = 0; i < n; ++i) {
          report_fields(Encode{w}, v.reports[i]);
          for (std::size_t k = 0; k < v.reports[i].number_bite; ++k) bitefield_fields(Encode{w}, v.reports[i].bite_fields[k]);
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_BITE(int verbose, const qzsys_reson7k3_BITE *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_BITE";
  const char *p = print_open(verbose, func, v, v->header);
  Print{p}("number_reports", v->number_reports);
  // Turns the bytes held into a number of reports and stops there, since the writer calls this
  // before its own check. With no memory held the loop does not run.
  const std::size_t n = std::min<std::size_t>(v->number_reports, v->reports_alloc / sizeof(qzsys_reson7k3_bitereport));
  for (std::size_t i = 0; i < n; ++i) {
    const auto &r = v->reports[i];
    // The members are printed one by one instead of through report_fields, so that a time takes
    // one line and not five.
    print_text(p, "source_name", r.source_name);
    Print{p}("source_address", r.source_address);
    Print{p}("frequency", r.frequency);
    Print{p}("enumerator", r.enumerator);
    print_time(p, "downlink_time:              ", r.downlink_time);
    print_time(p, "uplink_time:                ", r.uplink_time);
    print_time(p, "bite_time:                  ", r.bite_time);
    Print{p}("status", r.status);
    Print{p}("number_bite", r.number_bite);
    std::fprintf(stderr, "%s     bite_status:                ", p);
    for (const uint64_t s : r.bite_status) std::fprintf(stderr, "%llu ", static_cast<unsigned long long>(s));
    std::fprintf(stderr, "\n");
    const std::size_t fields = std::min<std::size_t>(r.number_bite, kReson7k3MaxBiteFields);
    for (std::size_t k = 0; k < fields; ++k) {
      const auto &f = r.bite_fields[k];
      const int j = static_cast<int>(k);
      std::fprintf(stderr, "%s     field[%2d]:                  %u\n", p, j, f.field);
      // A name may use its full 64 bytes and then has no NUL, so its length is measured within the
      // array.
      std::fprintf(stderr, "%s     name[%2d]:                   %.*s\n", p, j, static_cast<int>(strnlen(f.name, 64)),
                   f.name);
      std::fprintf(stderr, "%s     device_type[%2d]:            %d\n", p, j, f.device_type);
      std::fprintf(stderr, "%s     minimum[%2d]:                %f\n", p, j, f.minimum);
      std::fprintf(stderr, "%s     maximum[%2d]:                %f\n", p, j, f.maximum);
      std::fprintf(stderr, "%s     value[%2d]:                  %f\n", p, j, f.value);
    }
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_SystemEvents(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.SystemEvents;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_EVENT,
      [&](Cursor &c) {
        c >> v.serial_number >> v.number_events;
        const std::size_t n = v.number_events;
        // Compares the count with the bytes left at 22 per event, before memory is requested for
        // it. The messages come on top and are tested in the loop.
        if (!c.fits(n, kEventBytes)) return Body::Bad;
        // New entries start without a message of their own.
        const std::size_t had = v.nalloc / sizeof(qzsys_reson7k3_systemeventsdata);
        // The old number of entries has to be taken before this call, because grow updates nalloc.
        if (!grow(verbose, v.systemeventsdata, v.nalloc, n * sizeof(qzsys_reson7k3_systemeventsdata), error))
          return Body::NoMemory;
        // Gives new entries a null message and a message_alloc of 0, which the reallocation below
        // needs as its start. With 4 old entries and 6 events, entries 4 and 5 are cleared. The
        // old ones must not be, since they own message buffers that would be lost.
        if (n > had) std::memset(v.systemeventsdata + had, 0, (n - had) * sizeof(qzsys_reson7k3_systemeventsdata));
        for (std::size_t i = 0; i < n; ++i) {
          auto &e = v.systemeventsdata[i];
          event_fields(Decode{c}, e);
          // Comes after the walk that sets the length and before the buffer grows to match it.
          if (!c.fits(e.event_message_length, 1)) {
            e.event_message_length = 0;
            return Body::Bad;
          }
          // Here the room includes the NUL, unlike info_alloc: a message of 10 characters needs
          // 11. An empty message on a new entry still gets one byte, so the terminator has a
          // place.
          if (e.message_alloc < std::size_t{e.event_message_length} + 1) {
            if (QZ_REALLOCD(verbose, std::size_t{e.event_message_length} + 1, &e.message, error) != QZ_SUCCESS) {
              // Room and length are both cleared, so the entry claims no message and the next
              // record asks for memory again.
              e.message_alloc = 0;
              e.event_message_length = 0;
              return Body::NoMemory;
            }
            e.message_alloc = std::size_t{e.event_message_length} + 1;
          }
          c.bytes(e.message, e.event_message_length);
          e.message[e.event_message_length] = '\0';
        }
        return Body::Ok;
      },
      error);
  // With the count at 0 the entries are out of use but keep their message buffers for later
  // records.
  if (status != QZ_SUCCESS) v.number_events = 0;
  if (verbose >= 2) qzsys_reson7k3_print_SystemEvents(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_SystemEvents(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                                 int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->SystemEvents;
  if (verbose >= 2) qzsys_reson7k3_print_SystemEvents(verbose, &v, error);
  const std::size_t n = v.number_events;
  // Both sides are in bytes, and the check must come before the loop reads the entries.
  if (!writable(n * sizeof(qzsys_reson7k3_systemeventsdata), v.nalloc, size, error)) return QZ_FAILURE;
  // 64 for the header, 12 for serial number and count and 4 for the checksum. Two events with
  // messages of 10 and 0 characters add 32 and 22, which gives 134.
  std::size_t length = 80;
  for (std::size_t i = 0; i < n; ++i) {
    const auto &e = v.systemeventsdata[i];
    if (e.event_message_length > 0 &&
        (e.message == nullptr || !writable(e.event_message_length, e.message_alloc, size, error)))
      return QZ_FAILURE;
    length += kEventBytes + e.event_message_length;
  }
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        w.write(v.serial_number);
        w.write(v.number_events);
        for (std::size_t i = 0; i < n; ++i) {
          const auto &e = v.systemeventsdata[i];
          event_fields(Encode{w}, e);
          if (e.event_message_length > 0) w.bytes(e.message, e.event_message_length);
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_SystemEvents(int verbose, const qzsys_reson7k3_SystemEvents *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_SystemEvents";
  const char *p = print_open(verbose, func, v, v->header);
  Print{p}("serial_number", v->serial_number);
  Print{p}("number_events", v->number_events);
  Print{p}("nalloc", v->nalloc);
  // Limits the loop to entries that have memory behind them, as the writer prints before it checks
  // the count.
  const std::size_t n = std::min<std::size_t>(v->number_events, v->nalloc / sizeof(qzsys_reson7k3_systemeventsdata));
  for (std::size_t i = 0; i < n; ++i) {
    const auto &e = v->systemeventsdata[i];
    Print{p}("event_type", e.event_type);
    Print{p}("event_id", e.event_id);
    Print{p}("system_enum", e.system_enum);
    Print{p}("event_message_length", e.event_message_length);
    std::fprintf(stderr, "%s     s7kTime:                    %4u-%3.3u-%2.2u:%2.2u:%9.6f\n", p, e.s7kTime.Year,
                 e.s7kTime.Day, e.s7kTime.Hours, e.s7kTime.Minutes, static_cast<double>(e.s7kTime.Seconds));
    // Printed up to the NUL and not by event_message_length, so a message must be terminated. The
    // reader does this; code that fills an entry by hand has to do the same.
    std::fprintf(stderr, "%s     message:                    %s\n", p, e.message != nullptr ? e.message : "");
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

// Calibration status and time messages are status records, not survey data.
int qzr_reson7k3_rd_CalibrationStatus(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.CalibrationStatus;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_STATUS,
      [&](Cursor &c) {
        calibration_fields(Decode{c}, v);
        // The header is decoded before this lambda runs, so its offset already belongs to this
        // record. A nonzero offset means that the optional block is present.
        v.optionaldata = v.header.OptionalDataOffset != 0 ? 1 : 0;
        if (v.optionaldata != 0) {
          // The block is found through the offset in the header and not by reading on from c, so
          // it need not follow directly on the fields known here.
          Cursor o = optional_cursor(buffer, v.header);
          calibration_optional(Decode{o}, v);
          // The second cursor lives only in this block, so running past its end has to be reported
          // from here. Without an optional block the lambda leaves those members alone, and
          // optionaldata tells whether they belong to this record.
          if (!o.ok()) return Body::Bad;
        }
        return Body::Ok;
      },
      error);
  if (verbose >= 2) qzsys_reson7k3_print_CalibrationStatus(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_CalibrationStatus(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                      int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->CalibrationStatus;
  if (verbose >= 2) qzsys_reson7k3_print_CalibrationStatus(verbose, &v, error);
  // 64 for the header, 826 for the body and 4 for the checksum.
  std::size_t length = 894;
  if (v.optionaldata != 0) {
    // The offset counts from the start of the record: 64 + 826 = 890, directly behind the body.
    // The 28 bytes of the block bring the record to 922. If calibration_fields changes, this
    // offset and the length above must follow.
    v.header.OptionalDataOffset = 890;
    length += 28;
  } else {
    v.header.OptionalDataOffset = 0;
    v.header.OptionalDataIdentifier = 0;
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        calibration_fields(Encode{w}, v);
        // Must test the same flag as the length above, or the bytes written would not match the
        // length promised.
        if (v.optionaldata != 0) calibration_optional(Encode{w}, v);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_CalibrationStatus(int verbose, const qzsys_reson7k3_CalibrationStatus *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_CalibrationStatus";
  const char *p = print_open(verbose, func, v, v->header);
  // The body's time stands on one line.
  calibration_fields(
      [p, v](const char *name, const auto &x) {
        // The walk passes the time as five members. The first one, Year, prints the complete line
        // from the struct, and the other four are dropped by name. The names must match those in
        // time_fields, or a part of the time would show up twice.
        if (std::strcmp(name, "Year") == 0)
          std::fprintf(stderr, "%s     s7kTime:                    %4u-%3.3u-%2.2u:%2.2u:%9.6f\n", p, v->s7kTime.Year,
                       v->s7kTime.Day, v->s7kTime.Hours, v->s7kTime.Minutes, static_cast<double>(v->s7kTime.Seconds));
        else if (std::strcmp(name, "Day") != 0 && std::strcmp(name, "Seconds") != 0 &&
                 std::strcmp(name, "Hours") != 0 && std::strcmp(name, "Minutes") != 0)
          Print{p}(name, x);
      },
      *v);
  // Printed ahead of the optional members because they are listed whether the flag is set or not.
  // With 0 here, the values below do not come from the record.
  Print{p}("optionaldata", v->optionaldata);
  calibration_optional(Print{p}, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_TimeMessage(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.TimeMessage;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_STATUS,
      [&](Cursor &c) {
        time_message_fields(Decode{c}, v);
        // Follows the same pattern as the calibration status: the offset in the decoded header
        // decides whether the second cursor is used.
        v.optionaldata = v.header.OptionalDataOffset != 0 ? 1 : 0;
        if (v.optionaldata != 0) {
          Cursor o = optional_cursor(buffer, v.header);
          time_message_optional(Decode{o}, v);
          // The state of o has to be checked here, since c takes no part in reading the block.
          if (!o.ok()) return Body::Bad;
        }
        return Body::Ok;
      },
      error);
  if (verbose >= 2) qzsys_reson7k3_print_TimeMessage(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_TimeMessage(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                                int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->TimeMessage;
  if (verbose >= 2) qzsys_reson7k3_print_TimeMessage(verbose, &v, error);
  // 64 for the header, 16 for the body and 4 for the checksum.
  std::size_t length = 84;
  if (v.optionaldata != 0) {
    // The optional block starts where the body ends, at 64 + 16 = 80. Its 50 bytes raise the
    // length to 134, with the checksum still at the end.
    v.header.OptionalDataOffset = 80;
    length += 50;
  } else {
    // Clears what an earlier read may have left, so that the header does not announce a block that
    // is not written.
    v.header.OptionalDataOffset = 0;
    v.header.OptionalDataIdentifier = 0;
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        time_message_fields(Encode{w}, v);
        // Goes directly behind the body, which is where the offset of 80 points. The condition is
        // the one used for the length.
        if (v.optionaldata != 0) time_message_optional(Encode{w}, v);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_TimeMessage(int verbose, const qzsys_reson7k3_TimeMessage *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_TimeMessage";
  const char *p = print_open(verbose, func, v, v->header);
  time_message_fields(Print{p}, *v);
  Print{p}("optionaldata", v->optionaldata);
  time_message_optional(Print{p}, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
