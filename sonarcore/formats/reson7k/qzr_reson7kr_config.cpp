// Format 88 configuration records: configuration (7001) with its devices,
// match filter (7002), firmware and hardware configuration (7003), beam
// geometry (7004) and calibration (7005).
//
// 7001: serial_number u64, number_devices u32 (at most 10), then per device
//       magic_number u32, description char[64], serial_number u64,
//       info_length u32, info byte[info_length].
// 7002: serial_number u64, ping_number u32, operation u32, start and end
//       frequency f32 (24 bytes).
// 7003: device_count u32, info_length u32, info byte[info_length].
// 7004: serial_number u64, number_beams u32 (n, at most 1024), then four
//       f32[n]: angle along, angle across, beam width along, across.
// 7005: serial_number u64, number_channels u16 (n, at most 1024), gain
//       f32[n], phase f32[n].
#include <cstdio>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// The fixed part of a device, 4 + 64 + 8 + 4 = 80 bytes, in file order for Decode, Encode and
// Print alike. info_length comes last because the text it counts follows directly; the callers
// handle that text themselves.
template <typename Walk, typename V>
void device_fields(Walk &&io, V &v) {
  io("magic_number", v.magic_number);
  io("description", v.description);
  io("serial_number", v.serial_number);
  io("info_length", v.info_length);
}

// Reader, writer and print all take the data part of 7002 from this one list. Its 24 bytes are
// built into the fixed length the writer passes, so a field added here needs that number changed
// too.
template <typename Walk, typename V>
void matchfilter_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("operation", v.operation);
  io("start_frequency", v.start_frequency);
  io("end_frequency", v.end_frequency);
}

// Reads an info text of `length` bytes into its growing buffer, ended by a NUL.
bool read_info(int verbose, qz::r7k::Cursor &c, uint32_t &length, uint32_t &alloc, char *&info, int *error) {
  // Checked against the bytes left in the record before anything is allocated, so a damaged length
  // cannot ask for more memory than the record could fill.
  if (!c.fits(length, 1)) return false;
  // alloc counts text bytes without the NUL, hence the + 1 in the request. A buffer with alloc 100
  // takes a text of 40 as it is, while a text of 120 asks for 121 bytes and sets alloc to 120. The
  // buffer does not shrink here.
  if (alloc < length) {
    if (QZ_REALLOCD(verbose, std::size_t{length} + 1, &info, error) != QZ_SUCCESS) {
      // Both go to 0 so that the buffer counts as empty and the next text that is not empty
      // allocates again.
      length = alloc = 0;
      return false;
    }
    alloc = length;
  }
  // A first text of length 0 allocates nothing and leaves info null, so there is no place for the
  // NUL. Where a buffer exists, length 0 still puts a NUL at its start and so hides an older,
  // longer text.
  if (info != nullptr) {
    c.bytes(info, length);
    info[length] = '\0';
  }
  return true;
}

// Output ends at length bytes or at the first NUL, whichever comes first. A null info, as left by
// a device without text, is replaced by an empty string because %s must not be given a null
// pointer.
void print_info(const char *prefix, const char *info, uint32_t length) {
  std::fprintf(stderr, "%s     info:                       %.*s\n", prefix, static_cast<int>(length),
               info != nullptr ? info : "");
}

}  // namespace

extern "C" {

// Fills the device list in the store, where each device keeps its own info buffer from one record
// to the next. Devices differ in length, so the start of one is known only once the device before
// it has been decoded and its text taken.
int qzr_reson7kr_rd_configuration(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->configuration;
  bool no_memory = false;
  int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_PARAMETER,
      [&](qz::r7k::Cursor &c) {
        c >> v.serial_number >> v.number_devices;
        // device[] has a fixed number of places, so a larger count is refused before the loop can
        // index past it. It is set to 0 because the print below walks the list even after a
        // failure.
        if (v.number_devices > QZSYS_RESON7K_MAX_DEVICES) {
          v.number_devices = 0;
          return false;
        }
        for (uint32_t i = 0; i < v.number_devices; ++i) {
          qzsys_reson7k_device &dev = v.device[i];
          // Moves c past the 80 fixed bytes and sets info_length, which leaves the cursor at the
          // text that read_info takes next.
          device_fields(Decode{c}, dev);
          const uint32_t before = dev.info_alloc;
          if (!read_info(verbose, c, dev.info_length, dev.info_alloc, dev.info, error)) {
            no_memory = dev.info_alloc == 0 && before < dev.info_length;
            return false;
          }
        }
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_configuration(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_configuration(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                  int *size, int *error) try {
  auto &v = store->configuration;
  // The print may come ahead of the count check because it limits the count itself.
  if (verbose >= 2) qzsys_reson7k_print_configuration(verbose, &v, error);
  // Must precede the sum below, which indexes device[] up to this count.
  if (!room_for(v.number_devices, QZSYS_RESON7K_MAX_DEVICES, size, error)) return QZ_FAILURE;
  // The first 80 bytes are everything but the devices; each device then adds 80 of its own plus
  // its text. Two devices with texts of 100 and 50 bytes give 80 + 180 + 130 = 390.
  std::size_t length = 80;
  for (uint32_t i = 0; i < v.number_devices; ++i) length += 80 + std::size_t{v.device[i].info_length};
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        w.write(v.serial_number);
        w.write(v.number_devices);
        for (uint32_t i = 0; i < v.number_devices; ++i) {
          device_fields(Encode{w}, v.device[i]);
          // The text goes out without the NUL that read_info added, since info_length does not
          // count it.
          put_array(w, v.device[i].info, v.device[i].info_length);
        }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_matchfilter(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->matchfilter;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        // The layout is fixed and has no counts, so there is no limit to test before the fields
        // are stored.
        matchfilter_fields(Decode{c}, v);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_matchfilter(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_matchfilter(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                int *size, int *error) try {
  auto &v = store->matchfilter;
  if (verbose >= 2) qzsys_reson7k_print_matchfilter(verbose, &v, error);
  // The 92 bytes are the 24 of the fields and 68 around them. The other lengths in these writers
  // rest on the same 68: 80 for 12 fixed bytes, 76 for 8 and 78 for 10.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 92, [&](auto &w) { matchfilter_fields(Encode{w}, v); }, size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_v2firmwarehardwareconfiguration(int verbose, const unsigned char *buffer, qzsys_reson7k *store,
                                                    int *error) try {
  auto &v = store->v2firmwarehardwareconfiguration;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_PARAMETER,
      [&](qz::r7k::Cursor &c) {
        // The text is taken as one block of info_length bytes; device_count is stored but neither
        // splits nor limits it.
        c >> v.device_count >> v.info_length;
        const uint32_t before = v.info_alloc;
        if (!read_info(verbose, c, v.info_length, v.info_alloc, v.info, error)) {
          no_memory = v.info_alloc == 0 && before < v.info_length;
          return false;
        }
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_v2firmwarehardwareconfiguration(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_v2firmwarehardwareconfiguration(int verbose, int *bufferalloc, unsigned char **bufferptr,
                                                    qzsys_reson7k *store, int *size, int *error) try {
  auto &v = store->v2firmwarehardwareconfiguration;
  if (verbose >= 2) qzsys_reson7k_print_v2firmwarehardwareconfiguration(verbose, &v, error);
  // A text of 500 bytes gives a record of 576. The length is widened before the addition, so that
  // a large info_length does not wrap at 32 bits where size_t is wider.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 76 + std::size_t{v.info_length},
      [&](auto &w) {
        w.write(v.device_count);
        w.write(v.info_length);
        put_array(w, v.info, v.info_length);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_beamgeometry(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->beamgeometry;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        c >> v.serial_number >> v.number_beams;
        // Two limits apply: the size of the arrays in the store, and the bytes left in the record
        // at 16 for the four f32 of a beam. A refused count becomes 0, so the print below and
        // later users of the store find no beams.
        if (v.number_beams > QZSYS_RESON7K_MAX_BEAMS || !c.fits(v.number_beams, 16)) {
          v.number_beams = 0;
          return false;
        }
        // The arrays lie whole, one after the other, so their order here is the file's. The chain
        // stops at the first one that cannot be read.
        return c.array(v.angle_alongtrack, v.number_beams) && c.array(v.angle_acrosstrack, v.number_beams) &&
               c.array(v.beamwidth_alongtrack, v.number_beams) && c.array(v.beamwidth_acrosstrack, v.number_beams);
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_beamgeometry(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_beamgeometry(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                 int *size, int *error) try {
  auto &v = store->beamgeometry;
  if (verbose >= 2) qzsys_reson7k_print_beamgeometry(verbose, &v, error);
  // Has to come before the arrays are written, as number_beams decides how far each of them is
  // read.
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  // For 256 beams this is 80 + 4096 = 4176 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 80 + 16 * std::size_t{v.number_beams},
      [&](auto &w) {
        w.write(v.serial_number);
        w.write(v.number_beams);
        put_array(w, v.angle_alongtrack, v.number_beams);
        put_array(w, v.angle_acrosstrack, v.number_beams);
        put_array(w, v.beamwidth_alongtrack, v.number_beams);
        put_array(w, v.beamwidth_acrosstrack, v.number_beams);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_calibration(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->calibration;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_PARAMETER,
      [&](qz::r7k::Cursor &c) {
        c >> v.serial_number >> v.number_channels;
        // Channels are held to the same limit as beams. Each needs 8 bytes, an f32 gain and an f32
        // phase, though all gains come before the first phase.
        if (v.number_channels > QZSYS_RESON7K_MAX_BEAMS || !c.fits(v.number_channels, 8)) {
          v.number_channels = 0;
          return false;
        }
        return c.array(v.gain, v.number_channels) && c.array(v.phase, v.number_channels);
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_calibration(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_calibration(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                int *size, int *error) try {
  auto &v = store->calibration;
  if (verbose >= 2) qzsys_reson7k_print_calibration(verbose, &v, error);
  if (!room_for(v.number_channels, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  // The count is a u16 here, not a u32, which makes the base 78 where the beam geometry has 80.
  // With 128 channels the record has 78 + 1024 = 1102 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 78 + 8 * std::size_t{v.number_channels},
      [&](auto &w) {
        w.write(v.serial_number);
        w.write(v.number_channels);
        put_array(w, v.gain, v.number_channels);
        put_array(w, v.phase, v.number_channels);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_print_device(int verbose, const qzsys_reson7k_device *v, int *error) {
  // A device has no record header of its own, so the prefix is chosen here instead of coming from
  // print_open, and there is no print_close. That lets the configuration print call this in the
  // middle of its own output.
  const char *prefix = verbose >= 2 ? "dbg2  " : "  ";
  device_fields(Print{prefix}, *v);
  print_info(prefix, v->info, v->info_length);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_configuration(int verbose, const qzsys_reson7k_configuration *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_configuration";
  const Print print{print_open(verbose, func, "configuration", v, v->header)};
  print("serial_number", v->serial_number);
  print("number_devices", v->number_devices);
  // The writer prints before it has checked number_devices, so the limit is needed here to stay
  // inside device[].
  const uint32_t n = v->number_devices < QZSYS_RESON7K_MAX_DEVICES ? v->number_devices : QZSYS_RESON7K_MAX_DEVICES;
  for (uint32_t i = 0; i < n; ++i) qzsys_reson7k_print_device(verbose, &v->device[i], error);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_matchfilter(int verbose, const qzsys_reson7k_matchfilter *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_matchfilter";
  // print_open is evaluated to build the Print, so it has run before the first field is shown.
  matchfilter_fields(Print{print_open(verbose, func, "matchfilter", v, v->header)}, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_v2firmwarehardwareconfiguration(int verbose,
                                                        const qzsys_reson7k_v2firmwarehardwareconfiguration *v,
                                                        int *error) {
  constexpr const char *func = "qzsys_reson7k_print_v2firmwarehardwareconfiguration";
  const Print print{print_open(verbose, func, "v2firmwarehardwareconfiguration", v, v->header)};
  print("device_count", v->device_count);
  print("info_length", v->info_length);
  print_info(print.prefix, v->info, v->info_length);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_beamgeometry(int verbose, const qzsys_reson7k_beamgeometry *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_beamgeometry";
  const Print print{print_open(verbose, func, "beamgeometry", v, v->header)};
  print("serial_number", v->serial_number);
  print("number_beams", v->number_beams);
  // The count above is shown as stored, while the loop is held to the size of the four arrays; the
  // writer calls this before its own check.
  const uint32_t n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr,
                 "%s     beam[%d]:  angle_alongtrack:%f angle_acrosstrack:%f beamwidth_alongtrack:%f "
                 "beamwidth_acrosstrack:%f\n",
                 print.prefix, static_cast<int>(i), static_cast<double>(v->angle_alongtrack[i]),
                 static_cast<double>(v->angle_acrosstrack[i]), static_cast<double>(v->beamwidth_alongtrack[i]),
                 static_cast<double>(v->beamwidth_acrosstrack[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_calibration(int verbose, const qzsys_reson7k_calibration *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_calibration";
  const Print print{print_open(verbose, func, "calibration", v, v->header)};
  print("serial_number", v->serial_number);
  print("number_channels", v->number_channels);
  // The u16 count fits an int, so the limit and the loop index can both be int.
  const int n = v->number_channels < QZSYS_RESON7K_MAX_BEAMS ? v->number_channels : QZSYS_RESON7K_MAX_BEAMS;
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     channel[%d]:  gain:%f phase:%f\n", print.prefix, i, static_cast<double>(v->gain[i]),
                 static_cast<double>(v->phase[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
