// Format 261: installation, runtime, BIST, sound-speed and calibration-file
// datagrams.
//
// Offsets from the datagram start; a = numBytesDgm, the last four bytes repeat it.
// #IIP/#IOP     20 numBytesCmnPart, 22 info, 24 status (u16); 26 text of a-30 bytes (max 4098)
// #IBE/IBR/IBS  20 numBytesCmnPart u16, 22 BISTInfo, 23 BISTStyle, 24 BISTNumber u8,
//               25 BISTStatus i8, 26 text of a-30 bytes (max 4098)
// #SVP          20 numBytesCmnPart, 22 numSamples u16, 24 sensorFormat char[4], 28 time_sec u32,
//               32 latitude_deg, 40 longitude_deg f64, 48 + 20 i points (max 2000):
//               depth_m f32, soundVelocity_mPerSec f32, padding i32, temp_C f32, salinity f32
// #SVT          20 six u16 (numBytesInfoPart .. sensorDataContents), 32 filterTime_sec f32,
//               36 soundVelocity_mPerSec_offset f32, 40 + 24 i samples (one held):
//               time_sec u32, time_nanosec u32, soundVelocity, temp_C, pressure_Pa, salinity f32
// #FCF          20 numOfDgms, 22 dgmNum, 24 numBytesCmnPart u16, 26 fileStatus i8, 27 spare u8,
//               28 numBytesFile u32, 32 fileName char[64], 96 file (max 63000 bytes)
// Bytes after the last #SVP point, before the trailing length, are not kept.
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"

namespace qz::kmall {

namespace {

// Converts single datagrams to records in the store and back, using one field list per layout: run
// with In it decodes, with Out it encodes and with Print it lists the values. A reader checks the
// length, and any count, before it touches the store, then fills its record and sets the store's
// kind. A writer derives the total length from the same record, sets the header's version and
// passes the body to write_datagram as a lambda. The five text datagrams share one read and one
// write helper, while the other three do these steps themselves.
constexpr std::size_t kTextAt = 26;  // #IIP, #IOP and BIST text
constexpr std::size_t kSvpPoints = 48;
constexpr std::size_t kSvpPoint = 20;
constexpr std::size_t kSvtSamples = 40;
constexpr std::size_t kSvtSample = 24;
constexpr std::size_t kFcfFile = 96;
// Bytes from numBytesCmnPart at offset 24 up to the file bytes at 96: 2 + 1 + 1 + 4 + 64 = 72. A
// change to those fields must change this value and kFcfFile together.
constexpr uint16_t kFcfCmnPart = 72;

// The order of the calls is the order of the bytes, and no offset is passed, so a swapped or
// missing line shifts what follows. These fields take 6 bytes after the 20-byte header, which is
// what puts the text at kTextAt, 26. The names serve as labels.
template <typename F, typename R>
void param_fields(F &f, R &r) {
  f(r.numBytesCmnPart, "numBytesCmnPart");
  f(r.info, "info");
  f(r.status, "status");
}

// One u16 and four single bytes also come to 6, so the BIST layout can share kTextAt and the text
// helpers with param_fields.
template <typename F, typename R>
void bist_fields(F &f, R &r) {
  f(r.numBytesCmnPart, "numBytesCmnPart");
  f(r.BISTInfo, "BISTInfo");
  f(r.BISTStyle, "BISTStyle");
  f(r.BISTNumber, "BISTNumber");
  f(r.BISTStatus, "BISTStatus");
}

// Takes 28 bytes, ending at kSvpPoints (20 + 28 = 48), so the same In or Out stands at the first
// point when this returns.
template <typename F, typename R>
void svp_fields(F &f, R &r) {
  f(r.numBytesCmnPart, "numBytesCmnPart");
  f(r.numSamples, "numSamples");
  // Four raw characters with an explicit length, since the field on disk has a fixed width.
  f.text(r.sensorFormat, 4, "sensorFormat");
  f(r.time_sec, "time_sec");
  f(r.latitude_deg, "latitude_deg");
  f(r.longitude_deg, "longitude_deg");
}

template <typename F, typename S>
void svp_point(F &f, S &p) {
  f(p.depth_m, "depth_m");
  f(p.soundVelocity_mPerSec, "soundVelocity_mPerSec");
  // Carried through although it is only filler: without it temp_C and salinity would be taken 4
  // bytes too early and a point would no longer span the 20 bytes of kSvpPoint.
  f(p.padding, "padding");
  f(p.temp_C, "temp_C");
  f(p.salinity, "salinity");
}

// Six u16 and two f32 take 20 bytes and end at kSvtSamples, 40, where the samples begin.
template <typename F, typename R>
void svt_fields(F &f, R &r) {
  f(r.numBytesInfoPart, "numBytesInfoPart");
  f(r.sensorStatus, "sensorStatus");
  f(r.sensorInputFormat, "sensorInputFormat");
  f(r.numSamplesArray, "numSamplesArray");
  f(r.numBytesPerSample, "numBytesPerSample");
  f(r.sensorDataContents, "sensorDataContents");
  f(r.filterTime_sec, "filterTime_sec");
  f(r.soundVelocity_mPerSec_offset, "soundVelocity_mPerSec_offset");
}

template <typename F, typename S>
void svt_sample(F &f, S &s) {
  f(s.time_sec, "time_sec");
  f(s.time_nanosec, "time_nanosec");
  f(s.soundVelocity_mPerSec, "soundVelocity_mPerSec");
  f(s.temp_C, "temp_C");
  f(s.pressure_Pa, "pressure_Pa");
  f(s.salinity, "salinity");
}

// Ends at kFcfFile, 96, provided the file name takes 64 bytes from offset 32. The file's own bytes
// are left to the callers, which is why verbose output lists the fields but never the contents.
template <typename F, typename R>
void fcf_fields(F &f, R &r) {
  f(r.numOfDgms, "numOfDgms");
  f(r.dgmNum, "dgmNum");
  f(r.numBytesCmnPart, "numBytesCmnPart");
  f(r.fileStatus, "fileStatus");
  f(r.spare, "spare");
  f(r.numBytesFile, "numBytesFile");
  f.text(r.fileName, QZSYS_KMBES_MAX_F_FILENAME_LENGTH, "fileName");
}

// The entry points take void * for their C interface. The cast checks nothing and the callers use
// the result at once, so the pointer must be a valid, non-null qzsys_kmbes.
qzsys_kmbes *as_store(void *p) {
  return static_cast<qzsys_kmbes *>(p);
}

// Prints a heading, the datagram header and then whatever the callback adds. The callback gets the
// Print object, so a caller can follow the fixed fields with samples or text.
void print(bool reading, const char *function, const qzsys_kmbes_header &h, auto &&fields) {
  print_head(reading, function);
  Print pr;
  header_fields(pr, h);
  fields(pr);
}

// A record of fixed fields and a text of numBytesDgm - 30 bytes (#IIP, #IOP, BIST).
template <typename R, typename Fields>
int read_text_record(int verbose, const char *function, const char *buffer, const qzsys_kmbes_header &h, R &r,
                     char *text, std::size_t room, int kind, qzsys_kmbes *store, int *error, Fields fields) {
  const std::size_t n = h.numBytesDgm;
  // The first test must come first: the sizes are unsigned, so for a datagram under 30 bytes the
  // subtraction in the second would wrap to a huge number. Exactly 30 bytes is valid and means an
  // empty text; 130 bytes means a text of 100.
  if (n < kTextAt + kTrailerSize || n - kTextAt - kTrailerSize > room) return unintelligible(error);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  r.header = h;
  // Decoding starts after the header, which the caller has already decoded and which is copied
  // into the record above.
  In in{b + kHeaderSize};
  fields(in, r);
  copy_text(text, room, b + kTextAt, n - kTextAt - kTrailerSize);
  // Set only after the record is filled, so a rejected datagram leaves both the record and the
  // previous kind as they were.
  store->kind = kind;
  if (verbose >= 5)
    print(true, function, h, [&](Print &pr) {
      fields(pr, r);
      pr.text(text, n - kTextAt - kTrailerSize, "text");
    });
  return QZ_SUCCESS;
}

// A record never filled from a datagram (numBytesDgm below 30) is written with an empty text.
template <typename R, typename Fields>
int write_text_record(int verbose, const char *function, int *bufferalloc, char **bufferptr, R &r, const char *text,
                      std::size_t room, std::size_t *size, int *error, Fields fields) {
  // Changes the record in the store itself, not a copy, so the version that was read is lost after
  // a write.
  r.header.dgmVersion = 0;
  const std::size_t n = r.header.numBytesDgm;
  // The text length comes from the header's numBytesDgm and not from the text, so a caller that
  // edits the text must also set numBytesDgm to the new length plus 30. The result is capped at
  // the room of the record so that a large numBytesDgm cannot lead to reading past the text array.
  const std::size_t text_length = n < kTextAt + kTrailerSize ? 0 : std::min(n - kTextAt - kTrailerSize, room);
  if (verbose >= 5) print(false, function, r.header, [&](Print &pr) { fields(pr, r); });
  // The total is rebuilt from the capped text length: a numBytesDgm of 130 gives 26 + 100 + 4 =
  // 130 again, and a record with numBytesDgm 0 gives 30.
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, kTextAt + text_length + kTrailerSize, size, error,
                        [&](Out &out) {
                          fields(out, r);
                          out.text(text, text_length, "text");
                        });
}

// Generic lambdas wrap the field templates because a function template cannot be passed as an
// argument without fixing its types, while the helpers call the same layout with In, Out and
// Print.
auto param_layout = [](auto &f, auto &r) { param_fields(f, r); };
auto bist_layout = [](auto &f, auto &r) { bist_fields(f, r); };

}  // namespace

}  // namespace qz::kmall

using namespace qz::kmall;

extern "C" {

// Passes its own __func__ down so that the shared helper prints the name of the entry point. The
// text goes in separately because its member name differs from record to record.
int qzr_kemkmall_rd_iip(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_text_record(verbose, __func__, buffer, *header, s->iip, s->iip.install_txt, QZSYS_KMBES_MAX_TEXT,
                          QZ_DATA_INSTALLATION, s, error, param_layout);
}

int qzr_kemkmall_rd_iop(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_text_record(verbose, __func__, buffer, *header, s->iop, s->iop.runtime_txt, QZSYS_KMBES_MAX_TEXT,
                          QZ_DATA_RUN_PARAMETER, s, error, param_layout);
}

// The three BIST readers fill separate records, so a datagram of one type does not overwrite
// another's. The store's kind tells which one was read last.
int qzr_kemkmall_rd_ibe(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_text_record(verbose, __func__, buffer, *header, s->ibe, s->ibe.BISTText, QZSYS_KMBES_MAX_BIST_TEXT,
                          QZ_DATA_BIST, s, error, bist_layout);
}

int qzr_kemkmall_rd_ibr(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_text_record(verbose, __func__, buffer, *header, s->ibr, s->ibr.BISTText, QZSYS_KMBES_MAX_BIST_TEXT,
                          QZ_DATA_BIST1, s, error, bist_layout);
}

int qzr_kemkmall_rd_ibs(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_text_record(verbose, __func__, buffer, *header, s->ibs, s->ibs.BISTText, QZSYS_KMBES_MAX_BIST_TEXT,
                          QZ_DATA_BIST2, s, error, bist_layout);
}

int qzr_kemkmall_wr_iip(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_text_record(verbose, __func__, bufferalloc, bufferptr, s->iip, s->iip.install_txt, QZSYS_KMBES_MAX_TEXT,
                           size, error, param_layout);
}
// Handler of the function try block that forms the writer's body. The function has C linkage and
// reports failure through its return value and error, so exceptions are handled here.
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_iop(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_text_record(verbose, __func__, bufferalloc, bufferptr, s->iop, s->iop.runtime_txt, QZSYS_KMBES_MAX_TEXT,
                           size, error, param_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_ibe(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_text_record(verbose, __func__, bufferalloc, bufferptr, s->ibe, s->ibe.BISTText,
                           QZSYS_KMBES_MAX_BIST_TEXT, size, error, bist_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_ibr(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_text_record(verbose, __func__, bufferalloc, bufferptr, s->ibr, s->ibr.BISTText,
                           QZSYS_KMBES_MAX_BIST_TEXT, size, error, bist_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_ibs(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  return write_text_record(verbose, __func__, bufferalloc, bufferptr, s->ibs, s->ibs.BISTText,
                           QZSYS_KMBES_MAX_BIST_TEXT, size, error, bist_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_rd_svp(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  const std::size_t n = header->numBytesDgm;
  if (n < kSvpPoints + kTrailerSize) return unintelligible(error);
  // numSamples is read directly from offset 22, ahead of the field list, so that the count can be
  // checked before anything in the store changes. The length test above makes this read stay
  // inside the datagram.
  const std::size_t count = qz::get_le<uint16_t>(b + 22);
  // Two limits apply: the points must fit the record's array, and they must fit the datagram. With
  // 100 points at least 48 + 2000 + 4 = 2052 bytes are needed; a longer datagram is accepted and a
  // count of 0 is valid.
  if (count > QZSYS_KMBES_MAX_SVP_POINTS || kSvpPoints + count * kSvpPoint + kTrailerSize > n)
    return unintelligible(error);
  qzsys_kmbes_svp &r = s->svp;
  r.header = *header;
  In in{b + kHeaderSize};
  svp_fields(in, r);
  // Continues with the same In, which svp_fields left at the first point. Array entries from count
  // onwards keep values from earlier reads, so users of the record must stop at numSamples.
  for (std::size_t i = 0; i < count; i++) svp_point(in, r.sensorData[i]);
  s->kind = QZ_DATA_VELOCITY_PROFILE;
  if (verbose >= 5)
    print(true, __func__, r.header, [&](Print &pr) {
      svp_fields(pr, r);
      for (std::size_t i = 0; i < count; i++) svp_point(pr, r.sensorData[i]);
    });
  return QZ_SUCCESS;
}

int qzr_kemkmall_wr_svp(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  qzsys_kmbes_svp &r = as_store(store_ptr)->svp;
  const std::size_t count = r.numSamples;
  // The count in the record may have been set by a caller rather than by the reader, so it is
  // checked again before it is used to index the array.
  if (count > QZSYS_KMBES_MAX_SVP_POINTS) return unintelligible(error);
  // This layout is written as version 1, unlike the other writers here, which set 0.
  r.header.dgmVersion = 1;
  if (verbose >= 5) print(false, __func__, r.header, [&](Print &pr) { svp_fields(pr, r); });
  // The length follows from numSamples alone and not from the numBytesDgm that was read, so a
  // datagram that had extra bytes after its points comes out shorter.
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, kSvpPoints + count * kSvpPoint + kTrailerSize, size,
                        error, [&](Out &out) {
                          svp_fields(out, r);
                          for (std::size_t i = 0; i < count; i++) svp_point(out, r.sensorData[i]);
                        });
}
QZ_ENTRY_CATCH(error)

// The record holds one sample; a datagram with more is rejected rather than
// cut, so a copy never writes samples that were not read.
int qzr_kemkmall_rd_svt(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  const std::size_t n = header->numBytesDgm;
  if (n < kSvtSamples + kTrailerSize) return unintelligible(error);
  // numSamplesArray is the fourth u16 after the header: 20 + 3 * 2 = 26.
  const std::size_t count = qz::get_le<uint16_t>(b + 26);
  // One sample needs at least 40 + 24 + 4 = 68 bytes. A datagram with no samples passes with 44
  // and leaves the old sample in the record.
  if (count > QZSYS_KMBES_MAX_SVT_SAMPLES || kSvtSamples + count * kSvtSample + kTrailerSize > n)
    return unintelligible(error);
  qzsys_kmbes_svt &r = s->svt;
  r.header = *header;
  In in{b + kHeaderSize};
  svt_fields(in, r);
  for (std::size_t i = 0; i < count; i++) svt_sample(in, r.sensorData[i]);
  s->kind = QZ_DATA_SSV;
  if (verbose >= 5)
    print(true, __func__, r.header, [&](Print &pr) {
      svt_fields(pr, r);
      for (std::size_t i = 0; i < count; i++) svt_sample(pr, r.sensorData[i]);
    });
  return QZ_SUCCESS;
}

int qzr_kemkmall_wr_svt(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  qzsys_kmbes_svt &r = as_store(store_ptr)->svt;
  const std::size_t count = r.numSamplesArray;
  if (count > QZSYS_KMBES_MAX_SVT_SAMPLES) return unintelligible(error);
  r.header.dgmVersion = 0;
  if (verbose >= 5) print(false, __func__, r.header, [&](Print &pr) { svt_fields(pr, r); });
  // Uses the same count for the length and for the loop in the lambda; the two must agree, or the
  // body would not fill the length that was announced.
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, kSvtSamples + count * kSvtSample + kTrailerSize,
                        size, error, [&](Out &out) {
                          svt_fields(out, r);
                          for (std::size_t i = 0; i < count; i++) svt_sample(out, r.sensorData[i]);
                        });
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_rd_fcf(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  const std::size_t n = header->numBytesDgm;
  if (n < kFcfFile + kTrailerSize) return unintelligible(error);
  // numBytesFile sits at offset 28, after three u16 and two single bytes. It gives the number of
  // file bytes taken from this datagram.
  const std::size_t bytes = qz::get_le<uint32_t>(b + 28);
  // The size is tested against the record's room first, which also keeps the sum that follows
  // small. A part of 1000 bytes needs a datagram of at least 96 + 1000 + 4 = 1100 bytes.
  if (bytes > QZSYS_KMBES_MAX_F_FILE_SIZE || kFcfFile + bytes + kTrailerSize > n) return unintelligible(error);
  qzsys_kmbes_fcf &r = s->fcf;
  r.header = *header;
  In in{b + kHeaderSize};
  fcf_fields(in, r);
  // Replaces the bytes of the datagram read before. Parts of a file are not joined here: numOfDgms
  // and dgmNum are only stored, so a caller that wants the whole file must collect the parts
  // between reads. Bytes past numBytesFile are left over from earlier reads.
  std::memcpy(r.bsCalibrationFile, b + kFcfFile, bytes);
  s->kind = QZ_DATA_BSCALIBRATIONFILE;
  if (verbose >= 5) print(true, __func__, r.header, [&](Print &pr) { fcf_fields(pr, r); });
  return QZ_SUCCESS;
}

int qzr_kemkmall_wr_fcf(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  qzsys_kmbes_fcf &r = as_store(store_ptr)->fcf;
  const std::size_t bytes = r.numBytesFile;
  if (bytes > QZSYS_KMBES_MAX_F_FILE_SIZE) return unintelligible(error);
  r.header.dgmVersion = 0;
  // Written as the fixed size of the layout whatever was read, and stored back into the record.
  // The other writers here pass on the numBytesCmnPart they find.
  r.numBytesCmnPart = kFcfCmnPart;
  if (verbose >= 5) print(false, __func__, r.header, [&](Print &pr) { fcf_fields(pr, r); });
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, kFcfFile + bytes + kTrailerSize, size, error,
                        [&](Out &out) {
                          fcf_fields(out, r);
                          // The contents are binary, so the length is given by numBytesFile and a
                          // zero byte does not end them. They follow the 64-byte file name
                          // directly, at offset 96.
                          out.text(reinterpret_cast<const char *>(r.bsCalibrationFile), bytes, "bsCalibrationFile");
                        });
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
