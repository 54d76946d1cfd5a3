// QZ1 sounding frames and format-71 version-5 header byte swap and dump.
#include "bedmatch/qzframe.h"

#include "sonarcore/formats/qz71/qz71_layout.hpp"
#include "sonarcore/io/qz_bytes.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds, resizes, clears, sums and prints sounding frames, and swaps and prints version-5 headers
// with their beam arrays. A frame is one heap block: the handle, then header, beams and checksum.
// set_layout points the handle's header and checksum members into that block whenever it is made
// or resized, and the distance between them tells how large the record really is. These checks tie
// the structs to the byte counts used for that arithmetic.
static_assert(sizeof(qz1_header) == QZ1_HEADER_BYTES);
static_assert(sizeof(qz1_beam) == QZ1_BEAM_BYTES);

// qz71v5 is the packed image of a version-5 header: every member sits where
// the format's layout table puts its field.
namespace {
using qz::fmt71::HeaderField;
constexpr size_t v5_at(HeaderField f) {
  return qz::fmt71::field_offset(f, qz::fmt71::kV5CountWidth);
}
}  // namespace
// The size check catches padding after the last member, which the offset checks would miss.
// qz71v5_bswap and qz71v5_show rely on it, as they look for the beam arrays right at
// sizeof(qz71v5).
static_assert(sizeof(qz71v5) == qz::fmt71::header_size(qz::fmt71::kV5CountWidth));
static_assert(offsetof(qz71v5, recordtype) == v5_at(HeaderField::id));
static_assert(offsetof(qz71v5, time_d) == v5_at(HeaderField::time_d));
static_assert(offsetof(qz71v5, longitude) == v5_at(HeaderField::longitude));
static_assert(offsetof(qz71v5, latitude) == v5_at(HeaderField::latitude));
static_assert(offsetof(qz71v5, sonardepth) == v5_at(HeaderField::sonardepth));
static_assert(offsetof(qz71v5, altitude) == v5_at(HeaderField::altitude));
static_assert(offsetof(qz71v5, heading) == v5_at(HeaderField::heading));
static_assert(offsetof(qz71v5, speed) == v5_at(HeaderField::speed));
static_assert(offsetof(qz71v5, roll) == v5_at(HeaderField::roll));
static_assert(offsetof(qz71v5, pitch) == v5_at(HeaderField::pitch));
static_assert(offsetof(qz71v5, heave) == v5_at(HeaderField::heave));
static_assert(offsetof(qz71v5, beam_xwidth) == v5_at(HeaderField::beam_xwidth));
static_assert(offsetof(qz71v5, beam_lwidth) == v5_at(HeaderField::beam_lwidth));
static_assert(offsetof(qz71v5, beams_bath) == v5_at(HeaderField::beams_bath));
static_assert(offsetof(qz71v5, beams_amp) == v5_at(HeaderField::beams_amp));
static_assert(offsetof(qz71v5, pixels_ss) == v5_at(HeaderField::pixels_ss));
// spare1 lies on the field that the layout table calls sensorhead.
static_assert(offsetof(qz71v5, spare1) == v5_at(HeaderField::sensorhead));
static_assert(offsetof(qz71v5, depth_scale) == v5_at(HeaderField::depth_scale));
static_assert(offsetof(qz71v5, distance_scale) == v5_at(HeaderField::distance_scale));
static_assert(offsetof(qz71v5, ss_scalepower) == v5_at(HeaderField::ss_scalepower));
static_assert(offsetof(qz71v5, ss_type) == v5_at(HeaderField::ss_type));
static_assert(offsetof(qz71v5, imagery_type) == v5_at(HeaderField::imagery_type));
static_assert(offsetof(qz71v5, topo_type) == v5_at(HeaderField::topo_type));

namespace {

// The record starts right after the handle, kept 8-byte aligned.
constexpr size_t kHandleBytes = (sizeof(qz1_frame) + 7) & ~size_t{7};

// The most beams whose record size the header's 32-bit size field can hold.
constexpr uint32_t kMaxBeams = (UINT32_MAX - QZ1_HEADER_BYTES - QZ1_CHECKSUM_BYTES) / QZ1_BEAM_BYTES;

// 0 beams is valid and gives a record without beams. The upper limit keeps the cast to the 32-bit
// size field in set_layout from losing bits.
bool beams_ok(int32_t nbeams) {
  return nbeams >= 0 && static_cast<uint32_t>(nbeams) <= kMaxBeams;
}

size_t record_bytes(uint32_t nbeams) {
  return QZ1_FRAME_SIZE(static_cast<size_t>(nbeams));
}

// Works from the handle's address, not from f->header, which still points into the old block after
// realloc has moved it.
uint8_t *record_of(qz1_frame *f) {
  return reinterpret_cast<uint8_t *>(f) + kHandleBytes;
}

// Bytes of record this allocation really holds, whatever its fields say.
size_t record_capacity(const qz1_frame *f) {
  // Both pointers of the handle must be set. set_layout fixed their distance, so a later change to
  // the header's nbeams or size does not alter the result.
  return static_cast<size_t>(reinterpret_cast<const uint8_t *>(f->checksum) + QZ1_CHECKSUM_BYTES -
                             reinterpret_cast<const uint8_t *>(f->header));
}

// Must run after each allocation or move, before f->header is used. It writes type, size and
// nbeams and leaves the other header fields, the beams and the checksum value as they are.
void set_layout(qz1_frame *f, uint32_t nbeams) {
  uint8_t *rec = record_of(f);
  const size_t size = record_bytes(nbeams);
  f->header = reinterpret_cast<qz1_header *>(rec);
  f->checksum = reinterpret_cast<uint32_t *>(rec + size - QZ1_CHECKSUM_BYTES);
  f->header->type = QZ1_TYPE;
  f->header->size = static_cast<uint32_t>(size);
  f->header->nbeams = nbeams;
}

// Reverses the bytes of one field of width 1, 2, 4 or 8 from src into dst
// (which may be src).
void swap_into(uint8_t *dst, const uint8_t *src, size_t width) {
  // The value is read whole before anything is written, which makes dst == src work. Bytes 12 34
  // are read as 0x3412, swapped to 0x1234 and stored as 34 12.
  switch (width) {
    case 2:
      qz::put_le(dst, qz::byteswap(qz::get_le<uint16_t>(src)));
      break;
    case 4:
      qz::put_le(dst, qz::byteswap(qz::get_le<uint32_t>(src)));
      break;
    case 8:
      qz::put_le(dst, qz::byteswap(qz::get_le<uint64_t>(src)));
      break;
    default:
      *dst = *src;
      break;
  }
}

// Returns -1 and clears nothing when the header's count is 0 or above QZ1_MAX_ZERO_BEAMS.
int apply_zero(qz1_frame *f, int flags) {
  const uint32_t nbeams = f->header->nbeams;
  if (nbeams < 1 || nbeams > QZ1_MAX_ZERO_BEAMS) return -1;
  auto *rec = reinterpret_cast<uint8_t *>(f->header);
  const size_t cap = record_capacity(f);
  const size_t want = record_bytes(nbeams);
  // The count comes from a header field that callers can change, so the smaller of the claimed and
  // the allocated size limits the memset.
  const size_t size = want < cap ? want : cap;
  // Compared as a whole value, not tested as a bit. It also wipes type, size and nbeams, so a
  // second clear would see 0 beams and return -1 until they are filled in again.
  if (flags == QZ1_ZERO_ALL) {
    memset(rec, 0, size);
    return 0;
  }
  if ((flags & QZ1_ZERO_BEAMS) != 0) memset(rec + QZ1_HEADER_BYTES, 0, size - QZ1_HEADER_BYTES - QZ1_CHECKSUM_BYTES);
  if ((flags & QZ1_ZERO_HEADER) != 0) memset(rec, 0, QZ1_HEADER_BYTES);
  // Done whatever the remaining flags say, even if none is set.
  memset(f->checksum, 0, QZ1_CHECKSUM_BYTES);
  return 0;
}

}  // namespace

extern "C" {

// calloc zeroes the block, so a new record is zero except for the three fields set_layout fills.
// Null means a count out of range or no memory.
qz1_frame *qz1_frame_new(int32_t nbeams) {
  if (!beams_ok(nbeams)) return nullptr;
  auto *f = static_cast<qz1_frame *>(calloc(1, kHandleBytes + record_bytes(static_cast<uint32_t>(nbeams))));
  if (f != nullptr) set_layout(f, static_cast<uint32_t>(nbeams));
  return f;
}

// A null *pself makes this an allocation. On failure the old frame stays valid in *pself; on
// success the block may have moved, so handle copies and beam pointers taken before must not be
// used.
qz1_frame *qz1_frame_resize(qz1_frame **pself, int32_t nbeams, int flags) {
  if (pself == nullptr || !beams_ok(nbeams)) return nullptr;
  const auto n = static_cast<uint32_t>(nbeams);
  // Measured before realloc, because the old block may be gone afterwards.
  const size_t old_total = (*pself != nullptr) ? kHandleBytes + record_capacity(*pself) : 0;
  const size_t new_total = kHandleBytes + record_bytes(n);
  auto *f = static_cast<qz1_frame *>(realloc(*pself, new_total));
  if (f == nullptr) return nullptr;
  // Grown bytes are never left uninitialised, whatever the flags ask.
  if (new_total > old_total) memset(reinterpret_cast<uint8_t *>(f) + old_total, 0, new_total - old_total);
  // After a move the handle's pointers still refer to the old address, and apply_zero uses them,
  // so this comes first.
  set_layout(f, n);
  apply_zero(f, flags);
  *pself = f;
  return f;
}

int qz1_frame_zero(qz1_frame *self, int flags) {
  if (self == nullptr || self->header == nullptr) return -1;
  return apply_zero(self, flags);
}

// One free is enough, since header, beams and checksum lie in the handle's own block.
void qz1_frame_destroy(qz1_frame **pself) {
  if (pself != nullptr) {
    free(*pself);
    *pself = nullptr;
  }
}

uint32_t qz1_frame_set_checksum(qz1_frame *self) {
  if (self == nullptr || self->header == nullptr) return 0;
  const auto *rec = reinterpret_cast<const uint8_t *>(self->header);
  // The checksum's own bytes are left out, so repeated calls give the same sum. Any later change
  // to header or beams makes the stored sum stale, so this step belongs last.
  const size_t n = record_capacity(self) - QZ1_CHECKSUM_BYTES;
  uint32_t sum = 0;
  for (size_t i = 0; i < n; i++) sum += rec[i];
  qz::put_le<uint32_t>(reinterpret_cast<uint8_t *>(self->checksum), sum);
  return sum;
}

// Plain address arithmetic: the caller keeps index below the allocated beam count, and index 0 is
// the byte right after the header.
qz1_beam *qz1_frame_beam(qz1_frame *self, uint32_t index) {
  if (self == nullptr || self->header == nullptr) return nullptr;
  return reinterpret_cast<qz1_beam *>(reinterpret_cast<uint8_t *>(self->header) + QZ1_HEADER_BYTES +
                                      static_cast<size_t>(index) * QZ1_BEAM_BYTES);
}

void qz1_frame_show(const qz1_frame *self, bool verbose, uint16_t indent) {
  (void)verbose;
  if (self == nullptr || self->header == nullptr) return;
  const int w = indent, lw = 15, vw = 15;
  const qz1_header *h = self->header;
  fprintf(stderr, "%*s%*s %*p\n", w, "", lw, "self", vw, static_cast<const void *>(self));
  fprintf(stderr, "%*s%*s %*s%08X\n", w, "", lw, "type", 7, "", h->type);
  fprintf(stderr, "%*s%*s %*u\n", w, "", lw, "size", vw, h->size);
  fprintf(stderr, "%*s%*s %*.3lf\n", w, "", lw, "ts", vw, h->ts);
  fprintf(stderr, "%*s%*s %*.3lf\n", w, "", lw, "lat", vw, h->lat);
  fprintf(stderr, "%*s%*s %*.3lf\n", w, "", lw, "lon", vw, h->lon);
  fprintf(stderr, "%*s%*s %*.3lf\n", w, "", lw, "depth", vw, h->depth);
  fprintf(stderr, "%*s%*s %*.3lf\n", w, "", lw, "hdg", vw, h->hdg);
  fprintf(stderr, "%*s%*s %*d\n", w, "", lw, "ping_number", vw, h->ping_number);
  fprintf(stderr, "%*s%*s %*u\n", w, "", lw, "nbeams", vw, h->nbeams);
  fprintf(stderr, "%*s%*s %*p\n", w, "", lw, "&checksum", vw, static_cast<const void *>(self->checksum));
  fprintf(stderr, "%*s%*s %*s%08X\n", w, "", lw, "checksum", 7, "", *self->checksum);
  if (h->nbeams == 0) return;
  // Only the beams this allocation holds are printed.
  const size_t cap = (record_capacity(self) - QZ1_HEADER_BYTES - QZ1_CHECKSUM_BYTES) / QZ1_BEAM_BYTES;
  const size_t n = h->nbeams < cap ? h->nbeams : cap;
  fprintf(stderr, "%*s[ n ] beam     rhox      rhoy       rhoz   \n", w + 3, "");
  const auto *beams = reinterpret_cast<const qz1_beam *>(reinterpret_cast<const uint8_t *>(h) + QZ1_HEADER_BYTES);
  for (size_t i = 0; i < n; i++)
    fprintf(stderr, "%*s[%3d] %03u  %+10.3lf %+10.3lf %+10.3lf\n", w + 3, "", static_cast<int>(i), beams[i].beam,
            beams[i].rhox, beams[i].rhoy, beams[i].rhoz);
}

// dest may be null or equal to src to swap in place; otherwise it must not overlap src and needs
// room for the header plus 7 bytes per beam.
int qz71v5_bswap(qz71v5 *dest, qz71v5 *src) {
  if (src == nullptr) return -1;
  // Read before the loop, which overwrites it when swapping in place. src must hold the count in
  // host order.
  const int32_t n = src->beams_bath;
  if (n <= 0) return -1;
  auto *s = reinterpret_cast<uint8_t *>(src);
  auto *d = reinterpret_cast<uint8_t *>(dest != nullptr ? dest : src);
  size_t ofs = 0;
  // ofs just adds up the widths, so this relies on the table listing the fields in wire order
  // without gaps.
  for (const auto &f : qz::fmt71::kHeaderFields) {
    const size_t wdt = qz::fmt71::field_width(f.type, qz::fmt71::kV5CountWidth);
    swap_into(d + ofs, s + ofs, wdt);
    ofs += wdt;
  }
  const auto nb = static_cast<size_t>(n);
  const size_t flags = sizeof(qz71v5);
  if (d != s) memcpy(d + flags, s + flags, nb);
  // Behind the header come nb flag bytes and three runs of nb 16-bit values. With nb = 10 the runs
  // start 10, 30 and 50 bytes after the header, and the loop swaps all 30 values in one go.
  for (size_t i = 0; i < 3 * nb; i++) {
    const size_t at = flags + nb + 2 * i;
    swap_into(d + at, s + at, 2);
  }
  return 0;
}

void qz71v5_show(const qz71v5 *self, bool verbose, uint16_t indent) {
  (void)verbose;
  if (self == nullptr) return;
  const int w = indent, lw = 15, vw = 15;
  fprintf(stderr, "%*s%*s %*p\n", w, "", lw, "self", vw, static_cast<const void *>(self));
  fprintf(stderr, "%*s%*s %*s%04X\n", w, "", lw, "recordtype", 11, "", self->recordtype);
  const struct {
    const char *label;
    double value;
  } doubles[] = {
      {"time_d", self->time_d},
      {"longitude", self->longitude},
      {"latitude", self->latitude},
      {"sonardepth", self->sonardepth},
      {"altitude", self->altitude},
      {"heading", self->heading},
      {"speed", self->speed},
      {"roll", self->roll},
      {"pitch", self->pitch},
      {"heave", self->heave},
      {"beam_xwidth", self->beam_xwidth},
      {"beam_lwidth", self->beam_lwidth},
  };
  for (const auto &d : doubles) fprintf(stderr, "%*s%*s %*.3lf\n", w, "", lw, d.label, vw, d.value);
  const struct {
    const char *label;
    int32_t value;
  } ints[] = {
      {"beams_bath", self->beams_bath},
      {"beams_amp", self->beams_amp},
      {"pixels_ss", self->pixels_ss},
      {"spare1", self->spare1},
  };
  for (const auto &i : ints) fprintf(stderr, "%*s%*s %*d\n", w, "", lw, i.label, vw, i.value);
  fprintf(stderr, "%*s%*s %*.6lf\n", w, "", lw, "depth_scale", vw, static_cast<double>(self->depth_scale));
  fprintf(stderr, "%*s%*s %*.6lf\n", w, "", lw, "distance_scale", vw, static_cast<double>(self->distance_scale));
  const struct {
    const char *label;
    uint8_t value;
  } bytes[] = {
      {"ss_scalepower", self->ss_scalepower},
      {"ss_type", self->ss_type},
      {"imagery_type", self->imagery_type},
      {"topo_type", self->topo_type},
  };
  for (const auto &b : bytes) fprintf(stderr, "%*s%*s %*s%02X\n", w, "", lw, b.label, 13, "", b.value);
  if (self->beams_bath < 1) return;
  const auto nb = static_cast<size_t>(self->beams_bath);
  const auto *base = reinterpret_cast<const uint8_t *>(self) + sizeof(qz71v5);
  fprintf(stderr, "%*s[ n   flags vert    cross      along]\n", w + 3, "");
  // With an odd nb the flag bytes put the 16-bit values at odd offsets, so they are read through
  // get_le, not an int16_t pointer. They are printed as stored, without depth_scale or
  // distance_scale applied.
  for (size_t i = 0; i < nb; i++) {
    const auto vert = qz::get_le<int16_t>(base + nb + 2 * i);
    const auto cross = qz::get_le<int16_t>(base + 3 * nb + 2 * i);
    const auto along = qz::get_le<int16_t>(base + 5 * nb + 2 * i);
    fprintf(stderr, "%*s %3d  %02X,%8hd,%8hd,%8hd \n", w + 3, "", static_cast<int>(i), base[i], vert, cross, along);
  }
}

}  // extern "C"
