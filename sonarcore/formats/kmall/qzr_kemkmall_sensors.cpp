// Format 261: the sensor datagrams #SPO, #SKM, #SCL, #SDE, #SHI, #SHA, #CPO
// and #CHE.
//
// Offsets from the datagram start; a = numBytesDgm, the last four bytes
// repeat it. Sensor common part at 20 (#SPO, #SCL, #SDE, #SHI, #SHA, #CPO):
//   20 numBytesCmnPart u16, 22 sensorSystem u16, 24 sensorStatus u16, 26 padding u16
// #SPO/#CPO  28 timeFromSensor_sec u32, 32 _nanosec u32, 36 posFixQuality_m f32,
//            40 correctedLat_deg f64, 48 correctedLong_deg f64, 56 speedOverGround f32,
//            60 courseOverGround f32, 64 ellipsoidHeight f32, 68 text (a-72 bytes, max 250)
// #SCL       28 offset_sec f32, 32 clockDevPU_nanosec i32, 36 text (a-40, max 64)
// #SDE       28 depthUsed_m, 32 offset, 36 scale f32, 40 latitude, 48 longitude f64, 56 text (a-60, max 32)
// #SHI       28 sensorType u16, 30 heigthUsed_m f32, 34 text (a-38, max 32)
// #SHA       28 numBytesInfoPart, numSamplesArray, numBytesPerSample, numBytesRawSensorData u16;
//            36 samples of 8 + raw bytes (max 1000 samples, raw max 32)
// #SKM       20 info part (12 bytes), 32 samples of 132 bytes (max 148)
// #CHE       20 multibeam common part (12 bytes), 32 heave_m f32, 36 numBytesDgm
// Counts and text lengths are checked against the datagram and the record
// before anything is stored.
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"

namespace qz::kmall {

namespace {

// The field lists are templates over the visitor F, so one list serves In when decoding, Out when
// encoding and Print when tracing. The order of the calls is the byte order in the datagram:
// swapping two lines or leaving one out shifts what follows, for reading and writing alike.
template <typename F, typename C>
void sensor_common(F &f, C &c) {
  f(c.numBytesCmnPart, "numBytesCmnPart");
  f(c.sensorSystem, "sensorSystem");
  f(c.sensorStatus, "sensorStatus");
  f(c.padding, "padding");
}

// Serves both #SPO and #CPO. The fields run from 20 to 68, where kSpo and kCpo place the text. The
// text itself is not listed, since its length comes from the datagram size and is handled by
// read_tailed and write_tailed.
template <typename F, typename R>
void spo_fields(F &f, R &r) {
  sensor_common(f, r.cmnPart);
  f(r.timeFromSensor_sec, "timeFromSensor_sec");
  f(r.timeFromSensor_nanosec, "timeFromSensor_nanosec");
  f(r.posFixQuality_m, "posFixQuality_m");
  f(r.correctedLat_deg, "correctedLat_deg");
  f(r.correctedLong_deg, "correctedLong_deg");
  f(r.speedOverGround_mPerSec, "speedOverGround_mPerSec");
  f(r.courseOverGround_deg, "courseOverGround_deg");
  f(r.ellipsoidHeightReRefPoint_m, "ellipsoidHeightReRefPoint_m");
}

template <typename F, typename R>
void scl_fields(F &f, R &r) {
  sensor_common(f, r.cmnPart);
  f(r.offset_sec, "offset_sec");
  f(r.clockDevPU_nanosec, "clockDevPU_nanosec");
}

// Three 4-byte values take the position from 28 to 40 and two 8-byte ones on to 56, which must
// stay equal to the text offset in kSde.
template <typename F, typename R>
void sde_fields(F &f, R &r) {
  sensor_common(f, r.cmnPart);
  f(r.depthUsed_m, "depthUsed_m");
  f(r.offset, "offset");
  f(r.scale, "scale");
  f(r.latitude_deg, "latitude_deg");
  f(r.longitude_deg, "longitude_deg");
}

template <typename F, typename R>
void shi_fields(F &f, R &r) {
  sensor_common(f, r.cmnPart);
  f(r.sensorType, "sensorType");
  // This 4-byte value starts at 30, directly after the 2-byte sensorType and with no padding, so
  // the text begins at 34.
  f(r.heigthUsed_m, "heigthUsed_m");
}

template <typename F, typename R>
void sha_fields(F &f, R &r) {
  sensor_common(f, r.cmnPart);
  f(r.dataInfo.numBytesInfoPart, "numBytesInfoPart");
  f(r.dataInfo.numSamplesArray, "numSamplesArray");
  f(r.dataInfo.numBytesPerSample, "numBytesPerSample");
  f(r.dataInfo.numBytesRawSensorData, "numBytesRawSensorData");
}

// `raw` is the datagram's numBytesRawSensorData, one size shared by its whole sample array. A
// sample takes 8 + raw bytes: with raw = 12, samples lie 20 bytes apart.
template <typename F, typename S>
void sha_sample(F &f, S &s, std::size_t raw) {
  f(s.timeSinceRecStart_nanosec, "timeSinceRecStart_nanosec");
  f(s.headingCorrected_deg, "headingCorrected_deg");
  f.text(s.dataFromSensor, raw, "dataFromSensor");
}

template <typename F, typename R>
void skm_info(F &f, R &r) {
  f(r.infoPart.numBytesInfoPart, "numBytesInfoPart");
  f(r.infoPart.sensorSystem, "sensorSystem");
  f(r.infoPart.sensorStatus, "sensorStatus");
  f(r.infoPart.sensorInputFormat, "sensorInputFormat");
  // This count lands at offset 26, the place where qzr_kemkmall_rd_skm looks at it before decoding
  // anything.
  f(r.infoPart.numSamplesArray, "numSamplesArray");
  f(r.infoPart.numBytesPerSample, "numBytesPerSample");
  f(r.infoPart.sensorDataContents, "sensorDataContents");
}

// The fields must add up to kSkmSample: 120 bytes of KMdefault and 12 of delayed heave. The reader
// jumps to the start of each sample, but the writer runs on from one to the next and takes its
// datagram length from the constant.
template <typename F, typename S>
void skm_sample(F &f, S &s) {
  auto &k = s.KMdefault;
  // The type is four plain characters with no length or terminator in the datagram, hence the
  // explicit 4.
  f.text(k.dgmType, 4, "dgmType");
  f(k.numBytesDgm, "numBytesDgm");
  f(k.dgmVersion, "dgmVersion");
  f(k.time_sec, "time_sec");
  f(k.time_nanosec, "time_nanosec");
  f(k.status, "status");
  f(k.latitude_deg, "latitude_deg");
  f(k.longitude_deg, "longitude_deg");
  f(k.ellipsoidHeight_m, "ellipsoidHeight_m");
  f(k.roll_deg, "roll_deg");
  f(k.pitch_deg, "pitch_deg");
  f(k.heading_deg, "heading_deg");
  f(k.heave_m, "heave_m");
  f(k.rollRate, "rollRate");
  f(k.pitchRate, "pitchRate");
  f(k.yawRate, "yawRate");
  f(k.velNorth, "velNorth");
  f(k.velEast, "velEast");
  f(k.velDown, "velDown");
  f(k.latitudeError_m, "latitudeError_m");
  f(k.longitudeError_m, "longitudeError_m");
  f(k.ellipsoidHeightError_m, "ellipsoidHeightError_m");
  f(k.rollError_deg, "rollError_deg");
  f(k.pitchError_deg, "pitchError_deg");
  f(k.headingError_deg, "headingError_deg");
  f(k.heaveError_m, "heaveError_m");
  f(k.northAcceleration, "northAcceleration");
  f(k.eastAcceleration, "eastAcceleration");
  f(k.downAcceleration, "downAcceleration");
  f(s.delayedHeave.time_sec, "delayedHeave.time_sec");
  f(s.delayedHeave.time_nanosec, "delayedHeave.time_nanosec");
  f(s.delayedHeave.delayedHeave_m, "delayedHeave_m");
}

// The common part takes 12 bytes, from 20 to 32, and the heave 4 more. The trailing length
// therefore starts at 36, which gives the fixed size of 40 used by the reader and the writer.
template <typename F, typename R>
void che_fields(F &f, R &r) {
  f(r.cmnPart.numBytesCmnPart, "numBytesCmnPart");
  f(r.cmnPart.pingCnt, "pingCnt");
  f(r.cmnPart.rxFansPerPing, "rxFansPerPing");
  f(r.cmnPart.rxFanIndex, "rxFanIndex");
  f(r.cmnPart.swathsPerPing, "swathsPerPing");
  f(r.cmnPart.swathAlongPosition, "swathAlongPosition");
  f(r.cmnPart.txTransducerInd, "txTransducerInd");
  f(r.cmnPart.rxTransducerInd, "rxTransducerInd");
  f(r.cmnPart.numRxTransducers, "numRxTransducers");
  f(r.cmnPart.algorithmType, "algorithmType");
  f(r.heave_m, "heave_m");
}

// An offset, not a count: the first #SKM sample starts here, after the 20-byte header and the
// 12-byte info part. kShaSamples is the same kind of offset for #SHA.
constexpr std::size_t kSkmSamples = 32;
constexpr std::size_t kSkmSample = 132;
constexpr std::size_t kShaSamples = 36;
// Bytes of a #SHA sample ahead of its raw sensor data: the time and the corrected heading.
constexpr std::size_t kShaSampleFixed = 8;

// A datagram of fixed fields from offset 20 and a text tail that runs from
// `text_at` to the trailing length.
struct TailedSpec {
  // Must equal the offset at which the matching field list ends, because the writer puts the text
  // straight after the last field.
  std::size_t text_at;
  // Longest text the record takes. The reader refuses a longer one, while the writer cuts the
  // length down to it.
  std::size_t room;
  // Data kind put in the store once the datagram has been decoded.
  int kind;
};

// Common reader for the five tailed types. `fields` is called with In to fill the record and again
// with Print for the trace, so it has to accept either visitor. The buffer must hold all
// numBytesDgm bytes, as the checks measure against that number alone.
template <typename R, typename Fields>
int read_tailed(int verbose, const char *function, const char *buffer, const qzsys_kmbes_header &h, R &r, char *text,
                const TailedSpec &spec, qzsys_kmbes *store, int *error, Fields fields) {
  const std::size_t n = h.numBytesDgm;
  // The first test keeps the unsigned subtraction in the second from wrapping. For #SPO, 72 bytes
  // is the smallest size and means an empty text, 71 is refused, and 172 leaves 172 - 68 - 4 = 100
  // bytes of text.
  if (n < spec.text_at + kTrailerSize || n - spec.text_at - kTrailerSize > spec.room) return unintelligible(error);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  r.header = h;
  In in{b + kHeaderSize};
  fields(in, r);
  copy_text(text, spec.room, b + spec.text_at, n - spec.text_at - kTrailerSize);
  // Set after the size check, so a refused datagram leaves the store with its earlier kind and
  // record.
  store->kind = spec.kind;
  if (verbose >= 5) {
    print_head(true, function);
    Print pr;
    header_fields(pr, r.header);
    fields(pr, r);
    pr.text(text, n - spec.text_at - kTrailerSize, "text");
  }
  return QZ_SUCCESS;
}

// The text length a record holds: what its numBytesDgm leaves, within the room.
std::size_t tail_length(const qzsys_kmbes_header &h, const TailedSpec &spec) {
  const std::size_t n = h.numBytesDgm;
  // A header with a small or zero numBytesDgm, as in a record filled by hand, counts as having no
  // text. Without this test the subtraction would wrap to a huge length.
  if (n < spec.text_at + kTrailerSize) return 0;
  return std::min(n - spec.text_at - kTrailerSize, spec.room);
}

// Common writer for the tailed types. The text length is derived from the record's numBytesDgm,
// not from the text's contents, so whoever changes the text must set numBytesDgm to text_at +
// length + 4 first.
template <typename R, typename Fields>
int write_tailed(int verbose, const char *function, int *bufferalloc, char **bufferptr, R &r, const char *text,
                 const TailedSpec &spec, std::size_t *size, int *error, Fields fields) {
  // `r` is the store's own record, so the version it was read with is replaced there too, not just
  // in the output.
  r.header.dgmVersion = 0;
  const std::size_t text_length = tail_length(r.header, spec);
  // Rebuilt from the clamped text length, so an oversized claim shrinks. An #SDE record claiming
  // 200 bytes would leave 140 for text; with room for 32 it is written as 56 + 32 + 4 = 92.
  const std::size_t length = spec.text_at + text_length + kTrailerSize;
  if (verbose >= 5) {
    print_head(false, function);
    Print pr;
    header_fields(pr, r.header);
    fields(pr, r);
  }
  // The length is fixed before the lambda runs, so the fields and the text together have to fill
  // exactly the space between header and trailing length.
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, length, size, error, [&](Out &out) {
    fields(out, r);
    out.text(text, text_length, "text");
  });
}

constexpr TailedSpec kSpo{68, QZSYS_KMBES_MAX_SPO_DATALENGTH, QZ_DATA_NAV};
// Same layout and room as kSpo; only the kind differs, which is how a caller tells the two
// position sources apart.
constexpr TailedSpec kCpo{68, QZSYS_KMBES_MAX_SPO_DATALENGTH, QZ_DATA_NAV2};
constexpr TailedSpec kScl{36, QZSYS_KMBES_MAX_SCL_DATALENGTH, QZ_DATA_CLOCK};
constexpr TailedSpec kSde{56, QZSYS_KMBES_MAX_SDE_DATALENGTH, QZ_DATA_SONARDEPTH};
constexpr TailedSpec kShi{34, QZSYS_KMBES_MAX_SHI_DATALENGTH, QZ_DATA_HEIGHT};

// Generic lambdas, because a function template cannot be passed as an argument without picking one
// instance, and read_tailed and write_tailed each call their `fields` with two different visitors.
auto spo_layout = [](auto &f, auto &r) { spo_fields(f, r); };
auto scl_layout = [](auto &f, auto &r) { scl_fields(f, r); };
auto sde_layout = [](auto &f, auto &r) { sde_fields(f, r); };
auto shi_layout = [](auto &f, auto &r) { shi_fields(f, r); };

// The C entry points receive the store as void*. Nothing here checks it, so the caller must pass a
// qzsys_kmbes.
qzsys_kmbes *as_store(void *p) {
  return static_cast<qzsys_kmbes *>(p);
}

}  // namespace

}  // namespace qz::kmall

using namespace qz::kmall;

extern "C" {

// __func__ is passed along so that the trace names this entry point and not the shared template.
int qzr_kemkmall_rd_spo(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_tailed(verbose, __func__, buffer, *header, s->spo, s->spo.posDataFromSensor, kSpo, s, error, spo_layout);
}

int qzr_kemkmall_rd_cpo(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  // Decoded into its own record, so the position last read from #SPO stays in the store untouched.
  auto *s = as_store(store_ptr);
  return read_tailed(verbose, __func__, buffer, *header, s->cpo, s->cpo.posDataFromSensor, kCpo, s, error, spo_layout);
}

int qzr_kemkmall_rd_scl(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_tailed(verbose, __func__, buffer, *header, s->scl, s->scl.dataFromSensor, kScl, s, error, scl_layout);
}

int qzr_kemkmall_rd_sde(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_tailed(verbose, __func__, buffer, *header, s->sde, s->sde.dataFromSensor, kSde, s, error, sde_layout);
}

int qzr_kemkmall_rd_shi(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_tailed(verbose, __func__, buffer, *header, s->shi, s->shi.dataFromSensor, kShi, s, error, shi_layout);
}

int qzr_kemkmall_wr_spo(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_tailed(verbose, __func__, bufferalloc, bufferptr, s->spo, s->spo.posDataFromSensor, kSpo, size, error,
                      spo_layout);
}
// The macro supplies the handler that the function try block above must have.
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_cpo(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_tailed(verbose, __func__, bufferalloc, bufferptr, s->cpo, s->cpo.posDataFromSensor, kCpo, size, error,
                      spo_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_scl(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  // Example: a clock record with numBytesDgm 60 is written with 60 - 36 - 4 = 20 bytes of text.
  return write_tailed(verbose, __func__, bufferalloc, bufferptr, s->scl, s->scl.dataFromSensor, kScl, size, error,
                      scl_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_sde(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_tailed(verbose, __func__, bufferalloc, bufferptr, s->sde, s->sde.dataFromSensor, kSde, size, error,
                      sde_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_shi(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_tailed(verbose, __func__, bufferalloc, bufferptr, s->shi, s->shi.dataFromSensor, kShi, size, error,
                      shi_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_rd_skm(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  const std::size_t n = header->numBytesDgm;
  // Makes sure the info part is there before the count at offset 26 is read from it.
  if (n < kSkmSamples + kTrailerSize) return unintelligible(error);
  const std::size_t count = qz::get_le<uint16_t>(b + 26);
  // The count is checked straight from the buffer, before the record is touched. Ten samples need
  // 32 + 10 * 132 + 4 = 1356 bytes; a longer datagram passes and its surplus is ignored, a shorter
  // one is refused.
  if (count > QZSYS_KMBES_MAX_ATT_SAMPLES || kSkmSamples + count * kSkmSample + kTrailerSize > n)
    return unintelligible(error);
  qzsys_kmbes_skm &r = s->skm;
  r.header = *header;
  In in{b + kHeaderSize};
  skm_info(in, r);
  for (std::size_t k = 0; k < count; k++) {
    // Places each sample by its index, so the third one (k = 2) is read from 32 + 264 = 296.
    in.p = b + kSkmSamples + k * kSkmSample;
    skm_sample(in, r.sample[k]);
  }
  s->kind = QZ_DATA_NAV1;
  if (verbose >= 5) {
    print_head(true, __func__);
    Print pr;
    header_fields(pr, r.header);
    skm_info(pr, r);
    for (std::size_t k = 0; k < count; k++) skm_sample(pr, r.sample[k]);
  }
  return QZ_SUCCESS;
}

int qzr_kemkmall_wr_skm(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  qzsys_kmbes_skm &r = as_store(store_ptr)->skm;
  const std::size_t count = r.infoPart.numSamplesArray;
  // The count comes from the record, which a caller may have filled, and it bounds the loop over
  // the sample array below.
  if (count > QZSYS_KMBES_MAX_ATT_SAMPLES) return unintelligible(error);
  // #SKM goes out as version 1, unlike the other writers here, which set 0.
  r.header.dgmVersion = 1;
  if (verbose >= 5) {
    print_head(false, __func__);
    Print pr;
    header_fields(pr, r.header);
    skm_info(pr, r);
  }
  // Here the size follows from the sample count alone, and the record's numBytesDgm plays no part.
  // No samples gives a valid 36-byte datagram.
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, kSkmSamples + count * kSkmSample + kTrailerSize,
                        size, error, [&](Out &out) {
                          skm_info(out, r);
                          for (std::size_t k = 0; k < count; k++) skm_sample(out, r.sample[k]);
                        });
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_rd_sha(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  const std::size_t n = header->numBytesDgm;
  // At least 40 bytes, which covers the two values read next at offsets 30 and 34.
  if (n < kShaSamples + kTrailerSize) return unintelligible(error);
  const std::size_t count = qz::get_le<uint16_t>(b + 30);
  const std::size_t raw = qz::get_le<uint16_t>(b + 34);
  // Both values are held to the record's arrays before they size anything. With 100 samples of 12
  // raw bytes the datagram needs 36 + 100 * 20 + 4 = 2040 bytes.
  if (count > QZSYS_KMBES_MAX_SHA_SAMPLES || raw > QZSYS_KMBES_MAX_SHA_DATALENGTH ||
      kShaSamples + count * (kShaSampleFixed + raw) + kTrailerSize > n)
    return unintelligible(error);
  qzsys_kmbes_sha &r = s->sha;
  r.header = *header;
  In in{b + kHeaderSize};
  sha_fields(in, r);
  // The samples follow the info part without gaps, so the reading position is carried on from one
  // to the next instead of being set for each.
  for (std::size_t k = 0; k < count; k++) sha_sample(in, r.sensorData[k], raw);
  s->kind = QZ_DATA_HEADING;
  if (verbose >= 5) {
    print_head(true, __func__);
    Print pr;
    header_fields(pr, r.header);
    sha_fields(pr, r);
    for (std::size_t k = 0; k < count; k++) sha_sample(pr, r.sensorData[k], raw);
  }
  return QZ_SUCCESS;
}

int qzr_kemkmall_wr_sha(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  qzsys_kmbes_sha &r = as_store(store_ptr)->sha;
  const std::size_t count = r.dataInfo.numSamplesArray;
  const std::size_t raw = r.dataInfo.numBytesRawSensorData;
  // Both limits matter: `count` bounds the samples visited and `raw` the bytes taken from each
  // one's dataFromSensor.
  if (count > QZSYS_KMBES_MAX_SHA_SAMPLES || raw > QZSYS_KMBES_MAX_SHA_DATALENGTH) return unintelligible(error);
  r.header.dgmVersion = 0;
  if (verbose >= 5) {
    print_head(false, __func__);
    Print pr;
    header_fields(pr, r.header);
    sha_fields(pr, r);
  }
  // The length uses the same `count` and `raw` as the lambda, so the two have to change together.
  return write_datagram(verbose, bufferalloc, bufferptr, r.header,
                        kShaSamples + count * (kShaSampleFixed + raw) + kTrailerSize, size, error, [&](Out &out) {
                          sha_fields(out, r);
                          for (std::size_t k = 0; k < count; k++) sha_sample(out, r.sensorData[k], raw);
                        });
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_rd_che(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  // The size of the fixed layout: 20 header, 12 common part, 4 heave and 4 trailing length. Longer
  // datagrams are accepted and the rest is not read.
  if (header->numBytesDgm < 40) return unintelligible(error);
  qzsys_kmbes_che &r = s->che;
  r.header = *header;
  In in{reinterpret_cast<const unsigned char *>(buffer) + kHeaderSize};
  che_fields(in, r);
  s->kind = QZ_DATA_HEAVE;
  if (verbose >= 5) {
    print_head(true, __func__);
    Print pr;
    header_fields(pr, r.header);
    che_fields(pr, r);
  }
  return QZ_SUCCESS;
}

int qzr_kemkmall_wr_che(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  qzsys_kmbes_che &r = as_store(store_ptr)->che;
  r.header.dgmVersion = 0;
  if (verbose >= 5) {
    print_head(false, __func__);
    Print pr;
    header_fields(pr, r.header);
    che_fields(pr, r);
  }
  // With no text or samples the length is constant, whatever numBytesDgm the record carries.
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, 40, size, error,
                        [&](Out &out) { che_fields(out, r); });
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
