// Format 88 beamformed (7018), detection (7026) and raw detection (7027)
// records.
//
// 7018: serial_number u64, ping_number u32, multi_ping u16, number_beams u16
//       (N), number_samples u32 (S), reserved[32], then per beam S pairs of
//       amplitude u16 and phase i16.
// 7026: serial_number u64, ping_number u32, multi_ping u16, number_beams u32
//       (N), data_field_size u32, corrections u64, detection_algorithm u8,
//       flags u32, reserved[64]; per beam, every max(data_field_size, 24)
//       bytes: range, angle_x, angle_y, range_error, angle_x_error,
//       angle_y_error (f32 each).
// 7027: serial_number u64, ping_number u32, multi_ping u16, number_beams u32
//       (N), data_field_size u32, detection_algorithm u8, detection_flags
//       u32, sampling_rate f32, tx_angle f32, reserved[64]; per beam, every
//       max(data_field_size, 22) bytes: beam_descriptor u16, detection_point
//       f32, rx_angle f32, flags u32, quality u32, uncertainty f32.
// Bytes of a beam beyond its values are skipped on reading and written as
// zeros.
#include <algorithm>
#include <cstdio>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// Bytes of the values known for one beam: six f32 in 7026, a u16 and five 4-byte values in 7027.
// They are uint32_t like data_field_size because std::max needs both arguments of one type.
constexpr uint32_t kDetectionBeamBytes = 24;
constexpr uint32_t kRawDetectionBeamBytes = 22;

// These 52 bytes stand ahead of the samples. Decode, Encode and Print share the list, so its order
// is the file's. number_samples is a single count that holds for each beam of the ping.
template <typename Walk, typename V>
void beamformed_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("number_samples", v.number_samples);
  io("reserved", v.reserved);
}

// Comes to 99 bytes, which with the 68 around the data gives the 167 used by the writer. A field
// added here changes that number as well.
template <typename Walk, typename V>
void detection_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("data_field_size", v.data_field_size);
  io("corrections", v.corrections);
  io("detection_algorithm", v.detection_algorithm);
  io("flags", v.flags);
  io("reserved", v.reserved);
}

// Must take exactly kDetectionBeamBytes. A value added here without changing the constant would
// put the bytes skipped or zeroed after each beam out of step, and with them the beams that
// follow.
template <typename Walk, typename V>
void detection_beam(Walk &&io, V &v, std::size_t i) {
  io("range", v.range[i]);
  io("angle_x", v.angle_x[i]);
  io("angle_y", v.angle_y[i]);
  io("range_error", v.range_error[i]);
  io("angle_x_error", v.angle_x_error[i]);
  io("angle_y_error", v.angle_y_error[i]);
}

// Also 99 bytes, though differently made up: the two f32 values sampling_rate and tx_angle take
// the room that corrections has in 7026.
template <typename Walk, typename V>
void rawdetection_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("data_field_size", v.data_field_size);
  io("detection_algorithm", v.detection_algorithm);
  io("detection_flags", v.detection_flags);
  io("sampling_rate", v.sampling_rate);
  io("tx_angle", v.tx_angle);
  io("reserved", v.reserved);
}

// The leading u16 makes this 22 bytes. Values are stored by their position i in the record; which
// beam they belong to is told by beam_descriptor, not by i.
template <typename Walk, typename V>
void rawdetection_beam(Walk &&io, V &v, std::size_t i) {
  io("beam_descriptor", v.beam_descriptor[i]);
  io("detection_point", v.detection_point[i]);
  io("rx_angle", v.rx_angle[i]);
  io("flags", v.flags[i]);
  io("quality", v.quality[i]);
  io("uncertainty", v.uncertainty[i]);
}

// Beams of `count` entries every `stride` bytes, each decoded by `beam`.
template <typename Beam>
bool read_beams(qz::r7k::Cursor &c, uint32_t count, std::size_t stride, std::size_t value_bytes, Beam &&beam) {
  // The check covers whole strides, so neither the values nor the skips need one of their own, and
  // a refusal comes before the first beam is decoded. stride must not be less than value_bytes, or
  // the subtraction below wraps; the callers ensure this with std::max.
  if (count > QZSYS_RESON7K_MAX_BEAMS || !c.fits(count, stride)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    beam(i);
    // With a stride of 30 and 24 bytes of values, 6 bytes are passed over; with a stride of 24,
    // none.
    c.skip(stride - value_bytes);
  }
  return true;
}

}  // namespace

extern "C" {

// Splits the interleaved pairs of the file into separate amplitude and phase arrays. Each beam
// owns its two arrays and keeps them in the store for the next ping.
int qzr_reson7kr_rd_v2beamformed(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->v2beamformed;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        beamformed_fields(Decode{c}, v);
        const uint64_t samples = v.number_samples;
        // The product is taken in 64 bits because 1024 beams times a u32 sample count can exceed
        // 32. At 4 bytes a pair, 256 beams of 1000 samples need 1024000 bytes in the record.
        // Passing this test also limits the memory asked for below to what the record can fill.
        if (v.number_beams > QZSYS_RESON7K_MAX_BEAMS || !c.fits(uint64_t{v.number_beams} * samples, 4)) {
          v.number_beams = 0;
          return false;
        }
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          auto &b = v.amplitudephase[i];
          // nalloc counts the bytes of each array, not samples: 1000 samples ask for 2000 bytes in
          // amplitude and as many in phase.
          if (!grow_owned(verbose, b.nalloc, 2 * samples, error, b.amplitude, b.phase)) {
            no_memory = true;
            return false;
          }
          for (uint64_t j = 0; j < samples; ++j) c >> b.amplitude[j] >> b.phase[j];
          b.beam_number = i;
          // Each beam carries its own sample count, set once its samples are in place. The print
          // goes by this one, the writer by the count of the ping.
          b.number_samples = v.number_samples;
        }
        return true;
      },
      error);
  // The lambda returns the same false for a bad count and for failed memory, so the cause is
  // carried out in the flag and set after read_record has returned.
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_v2beamformed(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_v2beamformed(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                 int *size, int *error) try {
  auto &v = store->v2beamformed;
  if (verbose >= 2) qzsys_reson7k_print_v2beamformed(verbose, &v, error);
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  const std::size_t samples = v.number_samples;
  // Here the limit is what the beam has allocated, in bytes. The test stops the loops below from
  // reading past an array when number_samples has been raised since the read or a beam has no
  // memory yet.
  for (uint16_t i = 0; i < v.number_beams; ++i)
    if (!room_for(2 * samples, v.amplitudephase[i].nalloc, size, error)) return QZ_FAILURE;
  // For 256 beams of 1000 samples this is 120 + 1024000 = 1024120 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 120 + 4 * std::size_t{v.number_beams} * samples,
      [&](auto &w) {
        beamformed_fields(Encode{w}, v);
        for (uint16_t i = 0; i < v.number_beams; ++i)
          for (std::size_t j = 0; j < samples; ++j) {
            w.write(v.amplitudephase[i].amplitude[j]);
            w.write(v.amplitudephase[i].phase[j]);
          }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_v2detection(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->v2detection;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        detection_fields(Decode{c}, v);
        // A data_field_size below 24, 0 included, is raised to 24, since the six values are
        // decoded in any case. A larger one is kept, so that each beam is read from where the file
        // has it.
        const std::size_t stride = std::max(v.data_field_size, kDetectionBeamBytes);
        if (!read_beams(c, v.number_beams, stride, kDetectionBeamBytes,
                        [&](uint32_t i) { detection_beam(Decode{c}, v, i); })) {
          v.number_beams = 0;
          return false;
        }
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_v2detection(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_v2detection(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                int *size, int *error) try {
  auto &v = store->v2detection;
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  // The same rule as in the reader. data_field_size itself goes out unchanged, so a 0 is written
  // as 0 with 24 bytes a beam, and the reader arrives at the same stride again.
  const std::size_t stride = std::max(v.data_field_size, kDetectionBeamBytes);
  const std::size_t length = 167 + std::size_t{v.number_beams} * stride;
  // Set ahead of the print so that it shows the new header. No optional data is written here, so
  // an offset kept from an earlier read has to go.
  v.header.size = static_cast<uint32_t>(length);
  v.header.opt_data_offset = 0;
  if (verbose >= 2) qzsys_reson7k_print_v2detection(verbose, &v, error);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        detection_fields(Encode{w}, v);
        for (uint32_t i = 0; i < v.number_beams; ++i) {
          detection_beam(Encode{w}, v, i);
          // Fills the beam up to the stride already counted in length; without it the record would
          // fall short whenever data_field_size exceeds 24.
          w.zeros(stride - kDetectionBeamBytes);
        }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_v2rawdetection(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->v2rawdetection;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        rawdetection_fields(Decode{c}, v);
        // Works as for 7026 but from 22 bytes, so a data_field_size of 24 leaves 2 bytes to skip
        // after each beam.
        const std::size_t stride = std::max(v.data_field_size, kRawDetectionBeamBytes);
        if (!read_beams(c, v.number_beams, stride, kRawDetectionBeamBytes,
                        [&](uint32_t i) { rawdetection_beam(Decode{c}, v, i); })) {
          v.number_beams = 0;
          return false;
        }
        // A beam number the ping cannot have: the arrays of later steps are
        // indexed by it.
        for (uint32_t i = 0; i < v.number_beams; ++i) {
          const uint32_t b = v.beam_descriptor[i];
          // The counts of the other two records are compared only when their flags say they have
          // been read, so the order of the records matters; without them just the array limit
          // holds. One refused descriptor drops all beams of the record, not only its own.
          if (b >= QZSYS_RESON7K_MAX_BEAMS || (store->read_bathymetry && b > store->bathymetry.number_beams) ||
              (store->read_beamgeometry && b > store->beamgeometry.number_beams)) {
            v.number_beams = 0;
            return false;
          }
        }
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_v2rawdetection(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_v2rawdetection(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                   int *size, int *error) try {
  auto &v = store->v2rawdetection;
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  const std::size_t stride = std::max(v.data_field_size, kRawDetectionBeamBytes);
  // 100 beams of 22 bytes give 167 + 2200 = 2367.
  const std::size_t length = 167 + std::size_t{v.number_beams} * stride;
  v.header.size = static_cast<uint32_t>(length);
  v.header.opt_data_offset = 0;
  if (verbose >= 2) qzsys_reson7k_print_v2rawdetection(verbose, &v, error);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        rawdetection_fields(Encode{w}, v);
        for (uint32_t i = 0; i < v.number_beams; ++i) {
          rawdetection_beam(Encode{w}, v, i);
          w.zeros(stride - kRawDetectionBeamBytes);
        }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_print_v2beamformed(int verbose, const qzsys_reson7k_v2beamformed *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_v2beamformed";
  const Print print{print_open(verbose, func, "v2beamformed", v, v->header)};
  beamformed_fields(print, *v);
  const int n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  for (int i = 0; i < n; ++i) {
    const auto &b = v->amplitudephase[i];
    // Held to what the arrays can contain, at 2 bytes a sample: nalloc 2000 allows 1000. A beam
    // with nalloc 0 prints nothing, so its arrays are not touched.
    const uint32_t samples = b.number_samples <= b.nalloc / 2 ? b.number_samples : b.nalloc / 2;
    for (uint32_t j = 0; j < samples; ++j)
      std::fprintf(stderr, "%s     beam:%d sample:%u amplitude:%u phase:%d\n", print.prefix, i, j, b.amplitude[j],
                   b.phase[j]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_v2detection(int verbose, const qzsys_reson7k_v2detection *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_v2detection";
  const Print print{print_open(verbose, func, "v2detection", v, v->header)};
  detection_fields(print, *v);
  // The titles, the row format below and the order in detection_beam belong together and have to
  // be changed together.
  std::fprintf(stderr, "%s     beam range angle_x angle_y range_error angle_x_error angle_y_error\n", print.prefix);
  const uint32_t n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %4u %f %f %f %f %f %f\n", print.prefix, i, static_cast<double>(v->range[i]),
                 static_cast<double>(v->angle_x[i]), static_cast<double>(v->angle_y[i]),
                 static_cast<double>(v->range_error[i]), static_cast<double>(v->angle_x_error[i]),
                 static_cast<double>(v->angle_y_error[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_v2rawdetection(int verbose, const qzsys_reson7k_v2rawdetection *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_v2rawdetection";
  const Print print{print_open(verbose, func, "v2rawdetection", v, v->header)};
  rawdetection_fields(print, *v);
  std::fprintf(stderr, "%s     beam beam_descriptor detection_point rx_angle flags quality uncertainty\n",
               print.prefix);
  const uint32_t n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  // The first column is the position in the record; the beam it belongs to is the beam_descriptor
  // beside it.
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %4u %u %f %f %u %u %f\n", print.prefix, i, v->beam_descriptor[i],
                 static_cast<double>(v->detection_point[i]), static_cast<double>(v->rx_angle[i]), v->flags[i],
                 v->quality[i], static_cast<double>(v->uncertainty[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
