// Driver of format 233, the suite's processed wide-swath lidar file: the raw
// file header (magic 0x3D09), then scans of head A (0x3D73) and head B
// (0x3D74) with their navigation, attitude and computed soundings, and
// comments, read and written in file order. A scan keeps only the pulses and
// soundings that carry data.
//
// Scan: u16 id, u32 length of the rest, 100 fixed bytes, then per valid pulse
//   u16 pulse number, f32 x 5 angles and offsets, f64 x 4 time and offsets,
//   f32 x 3 attitude offsets (66 bytes); per valid sounding u16 pulse, u8
//   sounding, f32 range, i16 amplitude, (u8 extra byte,) u8 flag, f32 x 3
//   position (22 or 23 bytes).
#include <algorithm>
#include <array>
#include <cstring>

#include "sonarcore/formats/lidar/wissl_codec.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

using qz::lidar::descriptor;
using qz::lidar::fail;
using qz::lidar::get;
using qz::wissl::Pulse;
using qz::wissl::Sounding;
using qz::wissl::Store;

// The length field doesn't count these bytes, so write_scan adds them to both the buffer size and
// the bytes it puts out. read_scan takes the id and length separately, so its buffer starts at the
// fixed part.
constexpr size_t kScanLeadBytes = 6;  // id and length

// Reads in two steps because the header's size depends on its version: the preamble gives the
// version, which sets how many more bytes to take.
int read_header(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  // Sized for the largest read below and for the full-size copy taken later, so the buffer pointer
  // holds through both reads.
  if (qz::wissl::grow_buffer(verbose, d, qz::wissl::kHeaderBytes, error) != QZ_SUCCESS) return QZ_FAILURE;
  unsigned char *buf = qz::wissl::buffer(d);
  if (get(verbose, d, buf, qz::wissl::kPreambleBytes, error) != QZ_SUCCESS) return QZ_FAILURE;
  // Set before the checks, so a wrong magic or a header cut short doesn't leave the previous
  // record's kind in the store.
  s.kind = QZ_DATA_NONE;
  if (qz::get_le<uint16_t>(buf) != QZSYS_3DDWISSL_ID_HEADER ||
      qz::get_le<uint16_t>(buf + 2) != QZSYS_3DDWISSL_MAGIC_PROCESSED)
    return fail(error, QZ_ERROR_BAD_FORMAT);
  // The version is decoded into a scratch store, so the caller's store isn't given preamble fields
  // before the header is accepted.
  Store probe{};
  int8_t soundings = 0;
  qz::wissl::preamble_layout(qz::wissl::NamedDecode{{buf}}, probe, soundings);
  const bool known = probe.file_version == 1 && probe.sub_version >= 1 && probe.sub_version <= 3;
  // A header that ends after its preamble is reported as a bad format, not with the read's own
  // error.
  if (known && get(verbose, d, buf + qz::wissl::kPreambleBytes, qz::wissl::header_rest_bytes(probe), error) !=
                   QZ_SUCCESS)
    return fail(error, QZ_ERROR_BAD_FORMAT);
  // Decoding grows the buffer, so the header bytes are read before it.
  unsigned char header[qz::wissl::kHeaderBytes];
  std::memcpy(header, buf, sizeof(header));
  if (qz::wissl::decode_header(verbose, d, s, header, error) != QZ_SUCCESS) {
    // Any reason for a failed decode reaches the caller as a bad format.
    if (*error != QZ_ERROR_BAD_FORMAT) *error = QZ_ERROR_BAD_FORMAT;
    return QZ_FAILURE;
  }
  // Set only after a full decode. Until then read_data comes back here on each call instead of
  // looking for scans.
  d.save_int[qz::wissl::kHeaderState] = 1;
  s.kind = QZ_DATA_PARAMETER;
  return QZ_SUCCESS;
}

// Marks every sounding as absent, which the zero fill alone does not state. The record then fills
// in only those it names, and write_scan leaves out those still flagged null.
void clear_scan(Store &s) {
  const int n = qz::wissl::pulses(s), nsound = qz::wissl::soundings(s);
  if (n > 0) std::memset(s.pulse_data, 0, static_cast<size_t>(n) * sizeof(Pulse));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < nsound; j++) s.pulse_data[i].soundings[j].beamflag = QZ_FLAG_NULL;
}

// A scan the store cannot hold: consumed by its length, reported as -9.
int refuse_scan(Store &s, int *error) {
  // A refusal can come after some pulses or soundings were decoded; wiping them keeps a
  // half-filled scan from the caller.
  clear_scan(s);
  s.bathymetry_calculated = 1;
  s.kind = QZ_DATA_DATA;
  return fail(error, QZ_ERROR_UNINTELLIGIBLE);
}

// Takes the whole record off the stream before judging its contents, so after a refusal the next
// read starts at the following record.
int read_scan(int verbose, qz_io_descriptor &d, Store &s, uint16_t id, int *error) {
  unsigned char len[4];
  if (get(verbose, d, len, sizeof(len), error) != QZ_SUCCESS) return QZ_FAILURE;
  const uint32_t length = qz::get_le<uint32_t>(len);
  s.record_id = id;
  s.processed_record_size = length;
  // The buffer is not grown here: its present size is the upper limit for a record. The clamp to
  // zero matters because a negative size cast to unsigned would let any length pass.
  if (length > static_cast<uint32_t>(std::max(d.work_area_size, 0)) || length < qz::wissl::kProcessedFixedBytes) {
    if (qz::lidar::skip(verbose, d, length, error) != QZ_SUCCESS) return QZ_FAILURE;
    return refuse_scan(s, error);
  }
  unsigned char *buf = qz::wissl::buffer(d);
  if (get(verbose, d, buf, length, error) != QZ_SUCCESS) return QZ_FAILURE;
  // The fixed part comes first because it fills in the two counts that the size check below relies
  // on.
  qz::wissl::processed_scan_layout(qz::wissl::NamedDecode{{buf}}, s);
  const int n = qz::wissl::pulses(s), nsound = qz::wissl::soundings(s);
  const size_t sounding_bytes = qz::wissl::processed_sounding_bytes(s);
  const bool extra = qz::wissl::has_extra_byte(s);
  // For example, 2 pulses and 10 soundings without the extra byte need 100 + 2 x 66 + 10 x 22 =
  // 452 bytes, and with it 462.
  const size_t need = qz::wissl::kProcessedFixedBytes + size_t{s.validpulse_count} * qz::wissl::kProcessedPulseBytes +
                      size_t{s.validsounding_count} * sounding_bytes;
  // Once this passes, neither loop below can run past the bytes read. A record longer than needed
  // is accepted and its tail ignored.
  if (need > length || s.validpulse_count > n || s.validsounding_count > n * nsound) return refuse_scan(s, error);
  clear_scan(s);
  const unsigned char *p = buf + qz::wissl::kProcessedFixedBytes;
  for (int k = 0; k < s.validpulse_count; k++, p += qz::wissl::kProcessedPulseBytes) {
    const uint16_t i = qz::get_le<uint16_t>(p);
    // The pulse number comes from the file and indexes the array, so it is checked before use.
    // Numbers may have gaps, since only pulses with data are stored.
    if (i >= n) return refuse_scan(s, error);
    qz::wissl::processed_pulse_layout(qz::wissl::NamedDecode{{p + 2}}, s.pulse_data[i]);
  }
  // The pointer carries on from where the pulse loop left it: the soundings follow the last pulse
  // block directly.
  for (int k = 0; k < s.validsounding_count; k++, p += sounding_bytes) {
    const uint16_t i = qz::get_le<uint16_t>(p);
    const uint8_t j = p[2];
    if (i >= n || j >= nsound) return refuse_scan(s, error);
    // Without the extra byte it stays as clear_scan left it: zero.
    qz::wissl::processed_sounding_layout(qz::wissl::NamedDecode{{p + 3}}, s.pulse_data[i].soundings[j], extra);
    // Counts up from the zero left by clear_scan. write_scan does not rely on it and counts again
    // from the flags.
    s.pulse_data[i].pulse_validsounding_count++;
  }
  s.bathymetry_calculated = 1;
  s.kind = QZ_DATA_DATA;
  return QZ_SUCCESS;
}

// Delivers one record per call. The first must be the file header at the current position; only
// later calls search forward for a known id.
int read_data(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  // Counted, not asked of the stream: a seek call per record otherwise.
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  if (d.save_int[qz::wissl::kHeaderState] == 0) return read_header(verbose, d, s, error);
  std::array<unsigned char, 2> id_bytes{};
  if (get(verbose, d, id_bytes.data(), id_bytes.size(), error) != QZ_SUCCESS) {
    // Keeps the id of the previous record from being taken for this one.
    s.record_id = 0;
    return QZ_FAILURE;
  }
  const auto known = [](const std::array<unsigned char, 2> &w) {
    const uint16_t id = qz::get_le<uint16_t>(w.data());
    return id == QZSYS_3DDWISSL_ID_COMMENT || id == QZSYS_3DDWISSL_ID_PROCESSED_A ||
           id == QZSYS_3DDWISSL_ID_PROCESSED_B;
  };
  const auto next = [&](unsigned char &b) { return get(verbose, d, &b, 1, error) == QZ_SUCCESS; };
  // Moves on byte by byte until the two-byte window is a known id. With bytes 00 73 3D, the first
  // window reads 0x7300 and is rejected; the next reads 0x3D73, a head A scan. The matching word
  // is then in id_bytes.
  const qz::FrameScanResult scan = qz::frame_scan(id_bytes, next, known);
  if (!scan.found) return QZ_FAILURE;
  // The watch lives until this function returns. Its callbacks hold references, so they see the
  // position and error as they are when called, after the record's body has been read.
  const qz::FrameWatch watch(
      "qzr_3dwisslp_rd_data", "record",
      [&] { return qz::stream_offset(d.qzfp, d.file_bytes_read, d.file_record_pos) + scan.skipped; },
      [&] { return *error == QZ_ERROR_READ_EOF; });
  const uint16_t id = qz::get_le<uint16_t>(id_bytes.data());
  if (id != QZSYS_3DDWISSL_ID_COMMENT) return read_scan(verbose, d, s, id, error);
  size_t taken = 0;
  if (qz::wissl::read_comment(verbose, d, s, &taken, error) != QZ_SUCCESS) return QZ_FAILURE;
  s.kind = QZ_DATA_COMMENT;
  return QZ_SUCCESS;
}

// Counts first, because the counts and length precede the data, then writes all pulse blocks
// followed by all soundings, the order read_scan expects.
int write_scan(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  const int n = qz::wissl::pulses(s), nsound = qz::wissl::soundings(s);
  uint32_t valid_pulses = 0, valid_soundings = 0;
  for (int i = 0; i < n; i++) {
    Pulse &pulse = s.pulse_data[i];
    // Recounted from the flags, as these may have changed since the scan was read.
    pulse.pulse_validsounding_count = 0;
    for (int j = 0; j < nsound; j++)
      if (pulse.soundings[j].beamflag != QZ_FLAG_NULL) pulse.pulse_validsounding_count++;
    valid_soundings += static_cast<uint32_t>(pulse.pulse_validsounding_count);
    // A pulse without a valid sounding is not written, so its angles, offsets and time are dropped
    // too.
    if (pulse.pulse_validsounding_count > 0) valid_pulses++;
  }
  // The record counts soundings in 16 bits.
  if (valid_soundings > UINT16_MAX) return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  // The cast cannot lose anything: each counted pulse has at least one valid sounding, so the
  // limit just checked covers the pulses as well.
  s.validpulse_count = static_cast<uint16_t>(valid_pulses);
  s.validsounding_count = static_cast<uint16_t>(valid_soundings);
  const size_t sounding_bytes = qz::wissl::processed_sounding_bytes(s);
  const bool extra = qz::wissl::has_extra_byte(s);
  // One pulse with 3 soundings of 22 bytes gives 100 + 66 + 66 = 232, the value stored in the
  // record; 238 bytes go to the file.
  const size_t length = qz::wissl::kProcessedFixedBytes + valid_pulses * qz::wissl::kProcessedPulseBytes +
                        valid_soundings * sounding_bytes;
  s.processed_record_size = static_cast<uint32_t>(length);
  // A scan that came from a raw file gets the matching processed id, head by head; other ids stay
  // as they are.
  if (s.record_id == QZSYS_3DDWISSL_ID_RAW_A) s.record_id = QZSYS_3DDWISSL_ID_PROCESSED_A;
  if (s.record_id == QZSYS_3DDWISSL_ID_RAW_B) s.record_id = QZSYS_3DDWISSL_ID_PROCESSED_B;
  if (qz::wissl::grow_buffer(verbose, d, length + kScanLeadBytes, error) != QZ_SUCCESS) {
    d.save_int[qz::wissl::kWriterBroken] = 1;
    return QZ_FAILURE;
  }
  unsigned char *out = qz::wissl::buffer(d);
  qz::put_le<uint16_t>(out, s.record_id);
  qz::put_le<uint32_t>(out + 2, s.processed_record_size);
  // Must follow the updates of the counts above, since the fixed part is encoded from the store.
  qz::wissl::processed_scan_layout(qz::wissl::NamedEncode{{out + kScanLeadBytes}}, static_cast<const Store &>(s));
  unsigned char *p = out + kScanLeadBytes + qz::wissl::kProcessedFixedBytes;
  for (int i = 0; i < n; i++) {
    const Pulse &pulse = s.pulse_data[i];
    // The same test as in the counting loop, so the bytes written match the length already stored.
    if (pulse.pulse_validsounding_count <= 0) continue;
    qz::put_le<uint16_t>(p, static_cast<uint16_t>(i));
    qz::wissl::processed_pulse_layout(qz::wissl::NamedEncode{{p + 2}}, pulse);
    p += qz::wissl::kProcessedPulseBytes;
  }
  for (int i = 0; i < n; i++) {
    const Pulse &pulse = s.pulse_data[i];
    for (int j = 0; j < nsound && pulse.pulse_validsounding_count > 0; j++) {
      const Sounding &q = pulse.soundings[j];
      if (q.beamflag == QZ_FLAG_NULL) continue;
      qz::put_le<uint16_t>(p, static_cast<uint16_t>(i));
      // The sounding number has a single byte, so it can express 0 to 255.
      p[2] = static_cast<uint8_t>(j);
      qz::wissl::processed_sounding_layout(qz::wissl::NamedEncode{{p + 3}}, q, extra);
      p += sounding_bytes;
    }
  }
  return qz::lidar::put(verbose, d, out, length + kScanLeadBytes, error);
}

int write_data(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  // Only a header of a known version is written.
  const bool header_known = s.file_version == 1 && s.sub_version >= 1;
  // The shared writer gets write_scan as a callback for scans, along with this format's magic.
  return qz::wissl::write_record(verbose, d, s, QZSYS_3DDWISSL_MAGIC_PROCESSED, header_known, write_scan, error);
}

}  // namespace

extern "C" {

int qzr_alm_3dwisslp(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_3dwisslp";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  // A zero header state makes the first read expect the file header.
  for (int slot : {qz::wissl::kHeaderState, qz::wissl::kIndexBuilt, qz::wissl::kWriterBroken}) d.save_int[slot] = 0;
  const int status = qzsys_3ddwissl_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
// Supplies the handlers for the function's try block, which is why the macro stands after the
// closing brace.
QZ_ENTRY_CATCH(error)

int qzr_dem_3dwisslp(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_3dwisslp";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  if (d.work_area != nullptr) QZ_FREED(verbose, &d.work_area, &e);
  // Goes with the freed buffer: read_scan uses this size as its limit.
  d.work_area_size = 0;
  const int status = qzsys_3ddwissl_deall(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_3dwisslp_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_3dwisslp_rd_data";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = read_data(verbose, descriptor(sonarcore_ptr), *static_cast<Store *>(store_ptr), error);
  if (status == QZ_SUCCESS && verbose >= 3) {
    // A separate error variable, so printing cannot disturb the result of a successful read.
    int e = QZ_ERROR_NONE;
    qzsys_3ddwissl_print_store(verbose, store_ptr, &e);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_3dwisslp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_3dwisslp";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = qzr_3dwisslp_rd_data(verbose, sonarcore_ptr, store_ptr, error);
  // Runs after failed reads too, with their status; the value returned below is still the read's
  // own.
  qz::wissl::settle_read(verbose, sonarcore_ptr, store_ptr, status, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_3dwisslp_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_3dwisslp_wr_data";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = write_data(verbose, descriptor(sonarcore_ptr), *static_cast<Store *>(store_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_3dwisslp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_3dwisslp";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = qzr_3dwisslp_wr_data(verbose, sonarcore_ptr, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
