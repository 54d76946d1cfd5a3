// Format 88 sonar settings records: sonar settings (7000), remote control
// settings (7503), detection setup (7017) and the reserved record (7504).
//
// 7000 (156 data bytes) and 7503 (150, or 260 with the extension) share
// their fields; 7000 has multi_ping after ping_number and receive_width
// after receive_flags, 7503 has the extension behind `reserved`.
// 7017: 116 fixed bytes, then number_beams entries of 30 bytes (34 with
// the uncertainty when data_field_size is 34 or more).
// 7504: 543 bytes kept as they stand.
#include <cstdio>
#include <type_traits>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// Both records share this walk, and the struct type picks the layout at compile time. Decode,
// Encode and Print all go through it, so the order of the calls is the order in the record for all
// three.
template <typename Walk, typename V>
void settings_fields(Walk &&io, V &v) {
  // The dumps pass a const struct. Without remove_const_t they would compare unequal to the 7000
  // type and leave out multi_ping and receive_width.
  constexpr bool k7000 = std::is_same_v<std::remove_const_t<V>, qzsys_reson7k_volatilesettings>;
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  // `if constexpr` drops the line for 7503, whose struct then needs no such member. This field and
  // receive_width make up the 6 bytes between the 156 and the 150 data bytes.
  if constexpr (k7000) io("multi_ping", v.multi_ping);
  io("frequency", v.frequency);
  io("sample_rate", v.sample_rate);
  io("receiver_bandwidth", v.receiver_bandwidth);
  io("pulse_width", v.pulse_width);
  io("pulse_type", v.pulse_type);
  io("pulse_envelope", v.pulse_envelope);
  io("pulse_envelope_par", v.pulse_envelope_par);
  io("pulse_reserved", v.pulse_reserved);
  io("max_ping_rate", v.max_ping_rate);
  io("ping_period", v.ping_period);
  io("range_selection", v.range_selection);
  io("power_selection", v.power_selection);
  io("gain_selection", v.gain_selection);
  io("control_flags", v.control_flags);
  io("projector_magic_no", v.projector_magic_no);
  io("steering_vertical", v.steering_vertical);
  io("steering_horizontal", v.steering_horizontal);
  io("beamwidth_vertical", v.beamwidth_vertical);
  io("beamwidth_horizontal", v.beamwidth_horizontal);
  io("focal_point", v.focal_point);
  io("projector_weighting", v.projector_weighting);
  io("projector_weighting_par", v.projector_weighting_par);
  io("transmit_flags", v.transmit_flags);
  io("hydrophone_magic_no", v.hydrophone_magic_no);
  io("receive_weighting", v.receive_weighting);
  io("receive_weighting_par", v.receive_weighting_par);
  io("receive_flags", v.receive_flags);
  if constexpr (k7000) io("receive_width", v.receive_width);
  io("range_minimum", v.range_minimum);
  io("range_maximum", v.range_maximum);
  io("depth_minimum", v.depth_minimum);
  io("depth_maximum", v.depth_maximum);
  io("absorption", v.absorption);
  io("sound_velocity", v.sound_velocity);
  io("spreading", v.spreading);
  io("reserved", v.reserved);
}

// These fields are the 110 bytes that take 7503 from 150 to 260 data bytes. They continue directly
// behind `reserved`, so they must be walked after settings_fields on the same cursor or writer.
template <typename Walk, typename V>
void extension_fields(Walk &&io, V &v) {
  io("tx_offset_x", v.tx_offset_x);
  io("tx_offset_y", v.tx_offset_y);
  io("tx_offset_z", v.tx_offset_z);
  io("head_tilt_x", v.head_tilt_x);
  io("head_tilt_y", v.head_tilt_y);
  io("head_tilt_z", v.head_tilt_z);
  io("ping_on_off", v.ping_on_off);
  io("data_sample_types", v.data_sample_types);
  io("projector_orientation", v.projector_orientation);
  io("beam_angle_mode", v.beam_angle_mode);
  io("r7kcenter_mode", v.r7kcenter_mode);
  io("gate_depth_min", v.gate_depth_min);
  io("gate_depth_max", v.gate_depth_max);
  io("reserved2", v.reserved2);
}

// Size of the whole record, not of its data: 260 data bytes plus the 68 around them. A record
// without the extension has 150 + 68 = 218. The reader compares the header's size with it and the
// writer uses it as the length.
constexpr uint32_t kRemoteWithExtension = 328;

// The 116 bytes ahead of the beam entries. number_beams and data_field_size are among them, so
// this walk has to finish before the size or number of the entries is known.
template <typename Walk, typename V>
void detectionsetup_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("data_field_size", v.data_field_size);
  io("detection_algorithm", v.detection_algorithm);
  io("detection_flags", v.detection_flags);
  io("minimum_depth", v.minimum_depth);
  io("maximum_depth", v.maximum_depth);
  io("minimum_range", v.minimum_range);
  io("maximum_range", v.maximum_range);
  io("minimum_nadir_search", v.minimum_nadir_search);
  io("maximum_nadir_search", v.maximum_nadir_search);
  io("automatic_filter_window", v.automatic_filter_window);
  io("applied_roll", v.applied_roll);
  io("depth_gate_tilt", v.depth_gate_tilt);
  io("reserved", v.reserved);
}

// Walks entry i across parallel arrays, one array per field, whereas the record keeps the fields
// of a beam together. Uncertainty comes last, so the 30-byte entry is simply the front of the
// 34-byte one. The caller must keep i below QZSYS_RESON7K_MAX_BEAMS.
template <typename Walk, typename V>
void detectionsetup_beam(Walk &&io, V &v, std::size_t i, bool with_uncertainty) {
  io("descriptor", v.descriptor[i]);
  io("pick", v.pick[i]);
  io("flag", v.flag[i]);
  io("amin", v.amin[i]);
  io("amax", v.amax[i]);
  io("umin", v.umin[i]);
  io("umax", v.umax[i]);
  io("quality", v.quality[i]);
  if (with_uncertainty) io("uncertainty", v.uncertainty[i]);
}

}  // namespace

extern "C" {

// The body has a fixed layout, so one walk decodes it all. The record is announced to read_record
// as a parameter record, while the 7503 reader below passes the data kind for nearly the same
// fields.
int qzr_reson7kr_rd_volatilesonarsettings(int verbose, const unsigned char *buffer, qzsys_reson7k *store,
                                          int *error) try {
  auto &v = store->volatilesettings;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_PARAMETER,
      [&](qz::r7k::Cursor &c) {
        settings_fields(Decode{c}, v);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_volatilesettings(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_volatilesonarsettings(int verbose, int *bufferalloc, unsigned char **bufferptr,
                                          qzsys_reson7k *store, int *size, int *error) try {
  auto &v = store->volatilesettings;
  if (verbose >= 2) qzsys_reson7k_print_volatilesettings(verbose, &v, error);
  // 156 data bytes plus 68 make 224. The length is a constant here and must follow any change to
  // settings_fields.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 224, [&](auto &w) { settings_fields(Encode{w}, v); }, size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_remotecontrolsettings(int verbose, const unsigned char *buffer, qzsys_reson7k *store,
                                          int *error) try {
  auto &v = store->remotecontrolsettings;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        // Both walks use the same cursor `c`, so the extension is read from where the settings
        // ended.
        settings_fields(Decode{c}, v);
        // A short record keeps the extension of the last long one.
        if (v.header.size >= kRemoteWithExtension) extension_fields(Decode{c}, v);
        return true;
      },
      error);
  // The dump prints the extension in either case, so after a short record it shows the values kept
  // from before.
  if (verbose >= 2) qzsys_reson7k_print_remotecontrolsettings(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_remotecontrolsettings(int verbose, int *bufferalloc, unsigned char **bufferptr,
                                          qzsys_reson7k *store, int *size, int *error) try {
  auto &v = store->remotecontrolsettings;
  if (verbose >= 2) qzsys_reson7k_print_remotecontrolsettings(verbose, &v, error);
  // The extension is written every time, with whatever the store holds. A 218-byte record that is
  // read and written again therefore comes out with 328 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, kRemoteWithExtension,
      [&](auto &w) {
        settings_fields(Encode{w}, v);
        extension_fields(Encode{w}, v);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_v2detectionsetup(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->v2detectionsetup;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        detectionsetup_fields(Decode{c}, v);
        // Entries of 34 bytes or more carry the uncertainty. The same test is repeated in the
        // writer, and the two must agree for a record to survive a round trip.
        const bool wide = v.data_field_size >= 34;
        // The first test protects the per-beam arrays, the second the record. 256 wide entries,
        // for example, need 256 * 34 = 8704 more bytes. A refused count stays in the store, which
        // is why the dump limits it and the writer tests it again.
        if (v.number_beams > QZSYS_RESON7K_MAX_BEAMS || !c.fits(v.number_beams, wide ? 34 : 30)) return false;
        for (uint32_t i = 0; i < v.number_beams; ++i) {
          detectionsetup_beam(Decode{c}, v, i, wide);
          // The arrays are reused from record to record, so the uncertainty of an earlier wide
          // record is cleared when this one has none.
          if (!wide) v.uncertainty[i] = 0.0f;
        }
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_v2detectionsetup(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_v2detectionsetup(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                     int *size, int *error) try {
  auto &v = store->v2detectionsetup;
  if (verbose >= 2) qzsys_reson7k_print_v2detectionsetup(verbose, &v, error);
  // Tested before the length is computed and before the loop, since number_beams indexes the
  // per-beam arrays.
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  const bool wide = v.data_field_size >= 34;
  // 116 fixed bytes plus 68 make 184, and each entry adds data_field_size bytes. 256 beams of 34
  // bytes give 184 + 8704 = 8888.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 184 + std::size_t{v.number_beams} * v.data_field_size,
      [&](auto &w) {
        detectionsetup_fields(Encode{w}, v);
        for (uint32_t i = 0; i < v.number_beams; ++i) detectionsetup_beam(Encode{w}, v, i, wide);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_reserved(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->reserved;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_RAW_LINE,
      [&](qz::r7k::Cursor &c) {
        // The bytes are copied without being interpreted, so a read followed by a write gives back
        // the same contents. The size of the array in the struct decides how many are taken.
        c.bytes(v.reserved, sizeof(v.reserved));
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_reserved(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_reserved(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                             int *error) try {
  auto &v = store->reserved;
  if (verbose >= 2) qzsys_reson7k_print_reserved(verbose, &v, error);
  // 543 bytes plus 68 make 611. The length is a constant while the copy goes by sizeof, so both
  // have to change if the array does.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 611, [&](auto &w) { w.bytes(v.reserved, sizeof(v.reserved)); }, size,
      error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_print_volatilesettings(int verbose, const qzsys_reson7k_volatilesettings *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_volatilesettings";
  // Print gets the prefix that print_open returns, so the fields appear in record order without a
  // list of their own.
  settings_fields(Print{print_open(verbose, func, "volatilesettings", v, v->header)}, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_remotecontrolsettings(int verbose, const qzsys_reson7k_remotecontrolsettings *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_remotecontrolsettings";
  const Print print{print_open(verbose, func, "remotecontrolsettings", v, v->header)};
  settings_fields(print, *v);
  extension_fields(print, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_v2detectionsetup(int verbose, const qzsys_reson7k_v2detectionsetup *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_v2detectionsetup";
  // The prefix is kept in a variable because the beam table below prints with it directly, beside
  // the Print walk.
  const char *prefix = print_open(verbose, func, "v2detectionsetup", v, v->header);
  detectionsetup_fields(Print{prefix}, *v);
  std::fprintf(stderr, "%s     beam  descriptor pick flag amin amax umin umax quality uncertainty\n", prefix);
  // Both the reader after a refusal and the writer before its check can arrive here with too large
  // a count, so it is limited to the size of the arrays.
  const uint32_t n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  // One row per beam replaces the field-by-field walk. The arguments must follow the column titles
  // above, and a field added to detectionsetup_beam has to be added here by hand.
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %4u %u %f %u %u %u %u %u %u %f\n", prefix, i, v->descriptor[i],
                 static_cast<double>(v->pick[i]), v->flag[i], v->amin[i], v->amax[i], v->umin[i], v->umax[i],
                 v->quality[i], static_cast<double>(v->uncertainty[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_reserved(int verbose, const qzsys_reson7k_reserved *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_reserved";
  const char *prefix = print_open(verbose, func, "reserved", v, v->header);
  // Each byte is printed as a decimal number on its own line, as the record has no known fields to
  // name.
  for (std::size_t i = 0; i < sizeof(v->reserved); ++i)
    std::fprintf(stderr, "%s     reserved[%d]:               %u\n", prefix, static_cast<int>(i), v->reserved[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
