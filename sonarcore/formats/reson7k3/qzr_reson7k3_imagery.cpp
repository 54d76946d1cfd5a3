// Format 89 imagery and water-column records: sidescan (7007), water
// column (7008), vertical depth (7009), image (7011), beamformed (7018),
// compressed beamformed magnitude (7041) and compressed water column
// (7042).
//
// 7007: serial u64, ping u32, multi_ping u16, beam_position f32,
//       control_flags u32, number_samples u32, nadir_depth u32, reserved
//       7 x u32, number_beams u16, current_beam u16, sample_size u8,
//       data_type u8 (64 bytes); port then starboard samples of
//       sample_size bytes. Optional data (32 bytes): frequency f32,
//       latitude f64, longitude f64, heading, altitude, depth f32.
// 7008: serial u64, ping u32, multi_ping u16, number_beams u16, reserved
//       u16, samples u32, subset_flag u8, column_flag u8, reserved2 u16,
//       sample_type u32 (30 bytes); descriptors of 10 bytes (beam u16,
//       begin u32, end u32); per beam its samples: amplitude, phase, I, Q
//       as the three 4-bit codes of sample_type say.
// 7009: frequency f32, ping u32, multi_ping u16, latitude f64, longitude
//       f64, heading, alongtrack, acrosstrack, vertical_depth f32 (42).
// 7011: ping u32, multi_ping u16, width u32, height u32, color_depth u16,
//       reserved u16, compression u16, samples u32, flag u32, rx_delay f32,
//       reserved2 6 x u32 (56 bytes); width x height samples.
// 7018: serial u64, ping u32, multi_ping u16, number_beams u16,
//       number_samples u32, reserved 8 x u32 (52 bytes); per beam the
//       samples' amplitude u16 and phase i16.
// 7041: the body is kept as read and written back.
// 7042: serial u64, ping u32, multi_ping u16, number_beams u16, samples
//       u32, compressed_samples u32, flags u32, first_sample u32,
//       sample_rate f32, compression_factor f32, reserved u32 (44 bytes);
//       per beam: beam_number u16, [segment_number u8 with 0x4000],
//       samples u32, then samples x (M + P) bytes.
// More than 512 beams, or counts running past the frame, are -9.
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k3;

// A field walk names the members once, in wire order, and the caller passes Decode, Encode or
// Print as io. Reading, writing and printing therefore follow one list. Moving or adding a line
// here changes the byte layout, and the fixed length in the matching writer has to change with it.
template <typename Walk, typename V>
void sidescan_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("beam_position", v.beam_position);
  io("control_flags", v.control_flags);
  io("number_samples", v.number_samples);
  io("nadir_depth", v.nadir_depth);
  io("reserved", v.reserved);
  io("number_beams", v.number_beams);
  io("current_beam", v.current_beam);
  io("sample_size", v.sample_size);
  io("data_type", v.data_type);
}

// Besides Decode, Encode and Print, this walk is also run with a small lambda that sets each field
// to zero, so a field added here is cleared along with the others when a record has no optional
// block.
template <typename Walk, typename V>
void sidescan_optional(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("heading", v.heading);
  io("altitude", v.altitude);
  io("depth", v.depth);
}

// The water-column header is walked in two halves because number_beams lies between them and is
// handled by hand: the reader takes it as a 16-bit value and the writer casts it back to one.
// Callers must run this half, then number_beams, then watercolumn_fields2.
template <typename Walk, typename V>
void watercolumn_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
}
template <typename Walk, typename V>
void watercolumn_fields2(Walk &&io, V &v) {
  io("reserved", v.reserved);
  io("samples", v.samples);
  io("subset_flag", v.subset_flag);
  io("column_flag", v.column_flag);
  io("reserved2", v.reserved2);
  io("sample_type", v.sample_type);
}

template <typename Walk, typename V>
void verticaldepth_fields(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("heading", v.heading);
  io("alongtrack", v.alongtrack);
  io("acrosstrack", v.acrosstrack);
  io("vertical_depth", v.vertical_depth);
}

template <typename Walk, typename V>
void image_fields(Walk &&io, V &v) {
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("width", v.width);
  io("height", v.height);
  io("color_depth", v.color_depth);
  io("reserved", v.reserved);
  io("compression", v.compression);
  io("samples", v.samples);
  io("flag", v.flag);
  io("rx_delay", v.rx_delay);
  io("reserved2", v.reserved2);
}

template <typename Walk, typename V>
void beamformed_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("number_samples", v.number_samples);
  io("reserved", v.reserved);
}

template <typename Walk, typename V>
void compressed_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("samples", v.samples);
  io("compressed_samples", v.compressed_samples);
  io("flags", v.flags);
  io("first_sample", v.first_sample);
  io("sample_rate", v.sample_rate);
  io("compression_factor", v.compression_factor);
  io("reserved", v.reserved);
}

// Gate for the element widths the sample code can handle. A record with another width, such as 0
// or 3, has its samples skipped by the readers and printers of side scan and image.
bool sample_width(unsigned w) {
  return w == 1 || w == 2 || w == 4;
}

// Widths of a water-column sample's parts from sample_type: amplitude,
// phase, and each of I and Q.
struct WcWidths {
  std::size_t a, p, h;
  std::size_t amplitude_element() const { return h != 0 ? h : a; }
  std::size_t phase_element() const { return h != 0 ? h : p; }
  std::size_t wire() const { return a + p + 2 * h; }
};
// Code 3 means 4 bytes, not 3. Any unlisted code gives 0, which the rest of the code takes as an
// absent part.
std::size_t code_width(uint32_t code) {
  return code == 1 ? 1 : code == 2 ? 2 : code == 3 ? 4 : 0;
}
WcWidths wc_widths(uint32_t sample_type) {
  const uint32_t iq = (sample_type >> 8) & 0xF;
  return {code_width(sample_type & 0xF), code_width((sample_type >> 4) & 0xF), iq == 1 ? 2u : iq == 2 ? 4u : 0u};
}

// Both ends of the window are included: begin 10 and end 14 give 5 samples, and begin 0 with end 0
// gives 1, not 0. An end before the begin means no samples. The subtraction is widened to 64 bits
// first, so the full range 0 to 0xFFFFFFFF gives 2^32 instead of wrapping to 0.
uint64_t wc_window(const qzsys_reson7k3_wcdata &b) {
  return b.end_sample >= b.begin_sample ? uint64_t{b.end_sample} - b.begin_sample + 1 : 0;
}

// M and P of a compressed water column.
void compressed_widths(uint32_t flags, uint64_t *m, uint64_t *p) {
  // Bit 0x2 drops the phase in each of the three layouts. Bit 0x1000 is tested before 0x4 and wins
  // when both are set. Flags 0 give 2 + 2 bytes, 0x4 gives 1 + 1, 0x1000 gives 4 + 1, and 0x1006
  // gives 4 + 0.
  const bool no_phase = (flags & 0x2) != 0;
  if ((flags & 0x1000) != 0) {
    *m = 4;
    *p = no_phase ? 0 : 1;
  } else if ((flags & 0x4) != 0) {
    *m = 1;
    *p = no_phase ? 0 : 1;
  } else {
    *m = 2;
    *p = no_phase ? 0 : 2;
  }
}
// With this flag each beam's header has one more byte between beam number and sample count, making
// it 7 bytes instead of 6. Reader and writer both test it, and the writer also counts it in the
// length.
constexpr uint32_t kSegmentNumbers = 0x4000;

// Sample i of width 1, 2 or 4 bytes as a signed value; the data need not
// be aligned.
long long signed_sample(const void *data, std::size_t i, unsigned width) {
  // Widths other than 1 and 2 fall through to a four-byte read, so callers check the width before
  // they get here. The sign is kept: a single byte 0xFF comes back as -1.
  const auto *at = static_cast<const unsigned char *>(data) + i * width;
  if (width == 1) return static_cast<int8_t>(*at);
  if (width == 2) return qz::get_le<int16_t>(at);
  return qz::get_le<int32_t>(at);
}

}  // namespace

// The 110 is 42 bytes of fields plus 68 bytes of framing. The same 68 is contained in the starting
// lengths of the writers below: 132, 98, 124, 120 and 112.
QZR_RESON7K3_FIXED_RECORD(VerticalDepth, QZ_DATA_DATA, 110, verticaldepth_fields)

extern "C" {

int qzr_reson7k3_rd_SideScan(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.SideScan;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        sidescan_fields(Decode{c}, v);
        const std::size_t n = v.number_samples;
        const unsigned width = v.sample_size;
        // An unsupported sample size is not an error. The arrays are left unread, the header
        // fields are kept and the optional block is still decoded.
        if (sample_width(width)) {
          // The room for both sides is checked before anything is allocated, so a huge
          // number_samples in a short frame is turned down without first asking for that much
          // memory.
          if (!c.fits(2 * n, width)) return Body::Bad;
          // One nalloc serves both arrays and counts the bytes of one side, not samples and not
          // the sum. The writer and the printer rely on that unit.
          if (!qz::r7k::grow_owned(verbose, v.nalloc, width * n, error, v.port_data, v.stbd_data)) {
            v.number_samples = 0;
            return Body::NoMemory;
          }
          get_samples(c, v.port_data, n, width);
          get_samples(c, v.stbd_data, n, width);
        }
        if (v.header.OptionalDataOffset != 0) {
          v.optionaldata = 1;
          // The optional block is read through its own cursor, placed from the offset in the
          // header, so it does not depend on where the sample reads stopped. That also lets it
          // work when the samples were skipped.
          Cursor o = optional_cursor(buffer, v.header);
          sidescan_optional(Decode{o}, v);
          if (!o.ok()) return Body::Bad;
        } else {
          v.optionaldata = 0;
          // The store is reused from record to record, so the position and heading of an earlier
          // ping would otherwise still stand here.
          sidescan_optional([](const char *, auto &x) { x = {}; }, v);
        }
        return Body::Ok;
      },
      error);
  // The print below also runs after a failure. With the count at 0, neither it nor a later write
  // walks over arrays that were only partly filled.
  if (status != QZ_SUCCESS) {
    v.number_samples = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_SideScan(verbose, &v, error);
  return status;
}
// This supplies the handler for the function try block opened in the signature. Each entry written
// with try needs one directly after its closing brace.
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_SideScan(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                             int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->SideScan;
  if (verbose >= 2) qzsys_reson7k3_print_SideScan(verbose, &v, error);
  const std::size_t n = v.number_samples;
  const unsigned width = v.sample_size;
  // Only one side is compared with nalloc, because port and starboard have that capacity each. The
  // printer has already run at this point, which is why it limits its own loops.
  if (!writable(std::size_t{width} * n, v.nalloc, size, error)) return QZ_FAILURE;
  std::size_t length = 132 + 2 * std::size_t{width} * n;
  // An offset without a block (a store filled by a caller) is cleared.
  if (v.optionaldata != 0) {
    // The offset is taken before length grows, and leaves out the 4 bytes that close the frame.
    // With 100 samples of 2 bytes, length is 532 and the block starts at 528, right after 64 + 64
    // + 400 bytes. The final length is then 564.
    v.header.OptionalDataOffset = static_cast<uint32_t>(length - 4);
    length += 32;
  } else {
    v.header.OptionalDataOffset = 0;
    v.header.OptionalDataIdentifier = 0;
    // This clears the fields in the caller's store as well, not just in the written record, so
    // store and record agree afterwards.
    sidescan_optional([](const char *, auto &x) { x = {}; }, v);
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        sidescan_fields(Encode{w}, v);
        if (sample_width(width)) {
          qz::r7k::put_array(w, static_cast<const unsigned char *>(v.port_data), width * n);
          qz::r7k::put_array(w, static_cast<const unsigned char *>(v.stbd_data), width * n);
        }
        if (v.optionaldata != 0) sidescan_optional(Encode{w}, v);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_SideScan(int verbose, const qzsys_reson7k3_SideScan *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_SideScan";
  const char *p = print_open(verbose, func, v, v->header);
  sidescan_fields(Print{p}, *v);
  std::fprintf(stderr, "%s     nalloc:                     %u\n", p, v->nalloc);
  const unsigned width = v->sample_size;
  if (sample_width(width)) {
    // The count is capped by what the buffers hold, nalloc being bytes, since a store filled by a
    // caller can claim more samples than it has room for.
    const std::size_t n = std::min<std::size_t>(v->number_samples, v->nalloc / width);
    for (std::size_t i = 0; i < n; ++i)
      std::fprintf(stderr, "%s     port SideScan[%d]:  %lld\n", p, static_cast<int>(i), signed_sample(v->port_data, i, width));
    for (std::size_t i = 0; i < n; ++i)
      std::fprintf(stderr, "%s     stbd SideScan[%d]:  %lld\n", p, static_cast<int>(i), signed_sample(v->stbd_data, i, width));
  }
  std::fprintf(stderr, "%s     optionaldata:               %u\n", p, v->optionaldata);
  sidescan_optional(Print{p}, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_WaterColumn(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.WaterColumn;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        watercolumn_fields(Decode{c}, v);
        // The count is read by hand, between the two halves of the walk, to keep its place on the
        // wire.
        v.number_beams = c.get<uint16_t>();
        watercolumn_fields2(Decode{c}, v);
        const std::size_t n = v.number_beams;
        // The bound protects the fixed wcdata array and has to come before the loop that fills it.
        // The 10 is the wire size of one descriptor.
        if (n > kReson7k3MaxBeamEntries || !c.fits(n, 10)) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.wcdata[i];
          c >> b.beam_number >> b.begin_sample >> b.end_sample;
        }
        const WcWidths wd = wc_widths(v.sample_type);
        // A sample type of no known width cannot hold the samples its
        // windows claim.
        const uint64_t wire = wd.wire();
        // The descriptors come before the samples, so the full sample size is known and checked
        // before the first buffer grows. The sum cannot overflow: 512 beams of at most 2^32
        // samples at 16 bytes make 2^45.
        uint64_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const uint64_t window = wc_window(v.wcdata[i]);
          if (window != 0 && wire == 0) return Body::Bad;
          total += window * wire;
        }
        if (total > c.left()) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.wcdata[i];
          const std::size_t count = wc_window(b);
          if (count == 0) continue;
          // Capacities are in bytes, and the room kept per sample is a + h for amplitude and p + h
          // for phase. The writer and the printer test against the same two expressions, so the
          // three places must change together.
          const std::size_t need_a = (wd.a + wd.h) * count;
          const std::size_t need_p = (wd.p + wd.h) * count;
          if (b.nalloc_amplitude < need_a || b.nalloc_phase < need_p) {
            // Both buffers are grown when either is short, with the new capacities held in locals
            // until both calls succeed. If one fails, both stored capacities become 0, so a pair
            // of which only one grew is not later taken as large enough.
            uint32_t room_a = 0, room_p = 0;
            if (!grow(verbose, b.amplitude, room_a, need_a, error) || !grow(verbose, b.phase, room_p, need_p, error)) {
              b.nalloc_amplitude = 0;
              b.nalloc_phase = 0;
              return Body::NoMemory;
            }
            b.nalloc_amplitude = room_a;
            b.nalloc_phase = room_p;
          }
          auto *amp = static_cast<unsigned char *>(b.amplitude);
          auto *pha = static_cast<unsigned char *>(b.phase);
          const std::size_t ea = wd.amplitude_element(), ep = wd.phase_element();
          // The parts of a sample are interleaved on the wire and split here into two buffers.
          // With a = 2 and p = 1, sample 5 puts its amplitude at bytes 10 and 11 of one buffer and
          // its phase at byte 5 of the other. Values are copied as raw bytes without conversion.
          for (std::size_t j = 0; j < count; ++j) {
            if (wd.a != 0) c.bytes(amp + j * ea, wd.a);
            if (wd.p != 0) c.bytes(pha + j * ep, wd.p);
            if (wd.h != 0) {
              c.bytes(amp + j * ea, wd.h);
              c.bytes(pha + j * ep, wd.h);
            }
          }
        }
        return c.ok() ? Body::Ok : Body::Bad;
      },
      error);
  // With no beams counted, the printer below lists none, although descriptors and samples read
  // before the failure are still in the store.
  if (status != QZ_SUCCESS) {
    v.number_beams = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_WaterColumn(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_WaterColumn(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                                int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->WaterColumn;
  if (verbose >= 2) qzsys_reson7k3_print_WaterColumn(verbose, &v, error);
  // This is used as a range check on the beam count. It must pass before wcdata is indexed, and it
  // also means the later cast to 16 bits loses nothing.
  if (!writable(v.number_beams, kReson7k3MaxBeamEntries, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  const WcWidths wd = wc_widths(v.sample_type);
  std::size_t length = 98;
  for (std::size_t i = 0; i < n; ++i) {
    const auto &b = v.wcdata[i];
    const std::size_t count = wc_window(b);
    // Beams with an empty window need no buffers, so theirs are not tested and may be unset.
    if (count > 0 && (!writable((wd.a + wd.h) * count, b.nalloc_amplitude, size, error) ||
                      !writable((wd.p + wd.h) * count, b.nalloc_phase, size, error)))
      return QZ_FAILURE;
    // Each beam adds its descriptor and its samples. Two beams with 5 samples of 3 bytes give 98 +
    // 2 x (10 + 15) = 148.
    length += 10 + wd.wire() * count;
  }
  // No optional data is kept, so none is written and the header says so.
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        watercolumn_fields(Encode{w}, v);
        w.write(static_cast<uint16_t>(v.number_beams));
        watercolumn_fields2(Encode{w}, v);
        // Every descriptor goes out before the first sample, in a separate loop, because the
        // reader takes the windows first to learn how many samples follow.
        for (std::size_t i = 0; i < n; ++i) {
          w.write(v.wcdata[i].beam_number);
          w.write(v.wcdata[i].begin_sample);
          w.write(v.wcdata[i].end_sample);
        }
        const std::size_t ea = wd.amplitude_element(), ep = wd.phase_element();
        for (std::size_t i = 0; i < n; ++i) {
          const auto &b = v.wcdata[i];
          const std::size_t count = wc_window(b);
          const auto *amp = static_cast<const unsigned char *>(b.amplitude);
          const auto *pha = static_cast<const unsigned char *>(b.phase);
          for (std::size_t j = 0; j < count; ++j) {
            if (wd.a != 0) w.bytes(amp + j * ea, wd.a);
            if (wd.p != 0) w.bytes(pha + j * ep, wd.p);
            if (wd.h != 0) {
              w.bytes(amp + j * ea, wd.h);
              w.bytes(pha + j * ep, wd.h);
            }
          }
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_WaterColumn(int verbose, const qzsys_reson7k3_WaterColumn *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_WaterColumn";
  const char *p = print_open(verbose, func, v, v->header);
  watercolumn_fields(Print{p}, *v);
  Print{p}("number_beams", v->number_beams);
  watercolumn_fields2(Print{p}, *v);
  const WcWidths wd = wc_widths(v->sample_type);
  // The writer prints before it checks the beam count, so the printer needs this limit of its own
  // to stay inside wcdata.
  const std::size_t n = std::min<std::size_t>(v->number_beams, kReson7k3MaxBeamEntries);
  for (std::size_t i = 0; i < n; ++i) {
    const auto &b = v->wcdata[i];
    std::fprintf(stderr, "%s     beam[%3d] # begin end:   %u   %u %u\n", p, static_cast<int>(i), b.beam_number,
                 b.begin_sample, b.end_sample);
    const std::size_t count = wc_window(b);
    // A beam whose buffers are smaller than its window claims still has its descriptor line
    // printed, but its samples are passed over.
    if (count == 0 || (wd.a + wd.h) * count > b.nalloc_amplitude || (wd.p + wd.h) * count > b.nalloc_phase) continue;
    const auto *amp = static_cast<const unsigned char *>(b.amplitude);
    const auto *pha = static_cast<const unsigned char *>(b.phase);
    for (std::size_t j = 0; j < count; ++j) {
      // The first number is the index within the window, the second the sample's number counted
      // from begin_sample.
      std::fprintf(stderr, "%s   sample[%4d | %4d] ", p, static_cast<int>(j), static_cast<int>(b.begin_sample + j));
      // A narrow value is copied to the start of a zeroed word, which gives its number on a
      // little-endian machine: bytes 34 12 (hex) become 0x1234, printed as 4660. The copy also
      // avoids any need for alignment.
      auto value = [](const unsigned char *at, std::size_t width) {
        uint32_t x = 0;
        std::memcpy(&x, at, width);
        return x;
      };
      if (wd.a != 0) std::fprintf(stderr, "amplitude: %u  ", value(amp + j * wd.amplitude_element(), wd.a));
      if (wd.p != 0) std::fprintf(stderr, "phase: %u  ", value(pha + j * wd.phase_element(), wd.p));
      if (wd.h != 0)
        std::fprintf(stderr, "amplitude: %u  phase: %u  ", value(amp + j * wd.h, wd.h), value(pha + j * wd.h, wd.h));
      std::fprintf(stderr, "\n");
    }
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_Image(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.Image;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        image_fields(Decode{c}, v);
        const unsigned width = v.color_depth;
        // Widened before multiplying, since two 32-bit sizes can overflow: 65536 x 65536 would
        // become 0 in 32 bits and slip through the size check.
        const uint64_t count = uint64_t{v.width} * v.height;
        // An unsupported color depth still counts as a good read. The header fields are kept and
        // the pixels are not touched, so image may hold those of an earlier record.
        if (!sample_width(width)) return Body::Ok;
        if (!c.fits(count, width)) return Body::Bad;
        if (!grow(verbose, v.image, v.nalloc, count * width, error)) {
          v.width = 0;
          v.height = 0;
          return Body::NoMemory;
        }
        get_samples(c, v.image, count, width);
        return Body::Ok;
      },
      error);
  // Width and height are both cleared because their product is the pixel count that the printer
  // and the writer work from.
  if (status != QZ_SUCCESS) {
    v.width = 0;
    v.height = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_Image(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_Image(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                          int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->Image;
  if (verbose >= 2) qzsys_reson7k3_print_Image(verbose, &v, error);
  const uint64_t bytes = uint64_t{v.width} * v.height * v.color_depth;
  if (!writable(bytes, v.nalloc, size, error)) return QZ_FAILURE;
  // The reader does not keep an optional block for this record, so the header must not go on
  // pointing at one. This changes the caller's header too.
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 124 + bytes,
      [&](auto &w) {
        image_fields(Encode{w}, v);
        if (sample_width(v.color_depth)) qz::r7k::put_array(w, static_cast<const unsigned char *>(v.image), bytes);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_Image(int verbose, const qzsys_reson7k3_Image *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_Image";
  const char *p = print_open(verbose, func, v, v->header);
  image_fields(Print{p}, *v);
  std::fprintf(stderr, "%s     nalloc:                     %d\n", p, static_cast<int>(v->nalloc));
  const unsigned width = v->color_depth;
  if (sample_width(width)) {
    // Pixels are limited to what the buffer holds, with nalloc in bytes. Unlike side scan samples,
    // they are printed as unsigned values.
    const uint64_t n = std::min<uint64_t>(uint64_t{v->width} * v->height, v->nalloc / width);
    for (uint64_t i = 0; i < n; ++i) {
      if (width == 1)
        std::fprintf(stderr, "%s     Image[%d]:  %hhu\n", p, static_cast<int>(i), static_cast<const uint8_t *>(v->image)[i]);
      else if (width == 2)
        std::fprintf(stderr, "%s     Image[%d]:  %hu\n", p, static_cast<int>(i), static_cast<const uint16_t *>(v->image)[i]);
      else
        std::fprintf(stderr, "%s     Image[%d]:  %u\n", p, static_cast<int>(i), static_cast<const uint32_t *>(v->image)[i]);
    }
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_Beamformed(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.Beamformed;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        beamformed_fields(Decode{c}, v);
        const std::size_t n = v.number_beams;
        const std::size_t samples = v.number_samples;
        // The product is taken in 64 bits. 4 is the size of one amplitude and phase pair, and the
        // check covers all beams at once because they share one sample count.
        if (n > kReson7k3MaxBeamEntries || !c.fits(uint64_t{n} * samples, 4)) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.beamformeddata[i];
          // Amplitude and phase take 2 bytes a sample each and share one nalloc, which is
          // therefore the byte size of either array, not of the two together.
          if (!qz::r7k::grow_owned(verbose, b.nalloc, 2 * samples, error, b.amplitude, b.phase)) return Body::NoMemory;
          for (std::size_t j = 0; j < samples; ++j) c >> b.amplitude[j] >> b.phase[j];
          // The wire carries neither value per beam. The number is simply the beam's position, and
          // the count is copied for the printer; the writer goes by the record's own
          // number_samples.
          b.beam_number = static_cast<uint16_t>(i);
          b.number_samples = v.number_samples;
        }
        return Body::Ok;
      },
      error);
  if (status != QZ_SUCCESS) {
    v.number_beams = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_Beamformed(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_Beamformed(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                               int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->Beamformed;
  if (verbose >= 2) qzsys_reson7k3_print_Beamformed(verbose, &v, error);
  if (!writable(v.number_beams, kReson7k3MaxBeamEntries, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  const std::size_t samples = v.number_samples;
  // Each beam is written with the record's number_samples, so each must have room for that many,
  // whatever its own count says. Two beams of 100 samples give a length of 120 + 4 x 2 x 100 =
  // 920.
  for (std::size_t i = 0; i < n; ++i)
    if (!writable(2 * samples, v.beamformeddata[i].nalloc, size, error)) return QZ_FAILURE;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 120 + 4 * n * samples,
      [&](auto &w) {
        beamformed_fields(Encode{w}, v);
        for (std::size_t i = 0; i < n; ++i)
          for (std::size_t j = 0; j < samples; ++j) {
            w.write(v.beamformeddata[i].amplitude[j]);
            w.write(v.beamformeddata[i].phase[j]);
          }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_Beamformed(int verbose, const qzsys_reson7k3_Beamformed *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_Beamformed";
  const char *p = print_open(verbose, func, v, v->header);
  // Its reserved words share one line.
  beamformed_fields(
      [p](const char *name, const auto &x) {
        // The reference has to be stripped first, as a reference to an array does not count as an
        // array type. The choice must be made at compile time because a loop over a scalar would
        // not compile.
        if constexpr (std::is_array_v<std::remove_reference_t<decltype(x)>>) {
          std::fprintf(stderr, "%s     %s:                   ", p, name);
          for (const uint32_t w : x) std::fprintf(stderr, "%u ", w);
          std::fprintf(stderr, "\n");
        } else {
          Print{p}(name, x);
        }
      },
      *v);
  const std::size_t n = std::min<std::size_t>(v->number_beams, kReson7k3MaxBeamEntries);
  for (std::size_t i = 0; i < n; ++i) {
    const auto &b = v->beamformeddata[i];
    std::fprintf(stderr, "%s     beam_number:                %d\n", p, b.beam_number);
    std::fprintf(stderr, "%s     number_samples:             %d\n", p, static_cast<int>(b.number_samples));
    // Halving nalloc turns bytes into 16-bit samples. The per-beam count may come from a caller,
    // so it is not used alone.
    const std::size_t count = std::min<std::size_t>(b.number_samples, b.nalloc / 2);
    for (std::size_t j = 0; j < count; ++j)
      std::fprintf(stderr, "%s     beam[%d] sample[%d] amplitude:%u phase:%d\n", p, static_cast<int>(i),
                   static_cast<int>(j), b.amplitude[j], b.phase[j]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

// 7041 keeps its frame as read: the store's kind, type and time stay those
// of the record read before.
int qzr_reson7k3_rd_CompressedBeamformedMagnitude(int verbose, const unsigned char *buffer, void *store_ptr,
                                                  int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  // These are saved before read_raw is handed the store and put back afterwards, whether or not
  // the read succeeds.
  const int kind = store.kind, type = store.type;
  const double time_d = store.time_d;
  int time_i[7];
  std::memcpy(time_i, store.time_i, sizeof(time_i));
  const int status = read_raw(verbose, buffer, store, store.CompressedBeamformedMagnitude, error);
  // Only kind depends on the outcome: after a failed read it is 0, while type and time go back to
  // their former values in either case.
  store.kind = status == QZ_SUCCESS ? kind : 0;
  store.type = type;
  store.time_d = time_d;
  std::memcpy(store.time_i, time_i, sizeof(time_i));
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_CompressedBeamformedMagnitude(int verbose, int *bufferalloc, unsigned char **bufferptr,
                                                  void *store_ptr, int *size, int *error) try {
  return write_raw(verbose, bufferalloc, bufferptr, static_cast<qzsys_reson7k3 *>(store_ptr)->CompressedBeamformedMagnitude,
                   size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_CompressedBeamformedMagnitude(int /*verbose*/, const qzsys_reson7k3_raw * /*record*/,
                                                       int *error) {
  *error = QZ_ERROR_NONE;
  // The body is never decoded, so there are no fields to show. Success is still reported, as by
  // the other printers.
  return QZ_SUCCESS;
}

int qzr_reson7k3_rd_CompressedWaterColumn(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.CompressedWaterColumn;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        compressed_fields(Decode{c}, v);
        // The widths depend on flags, so this has to follow the field walk. They are stored in the
        // record, and the writer and printer use the stored widths without deriving them again: a
        // caller who changes flags must set them to match.
        compressed_widths(v.flags, &v.magsamplesize, &v.phasesamplesize);
        const std::size_t n = v.number_beams;
        const bool segments = (v.flags & kSegmentNumbers) != 0;
        const std::size_t width = v.magsamplesize + v.phasesamplesize;
        if (n > kReson7k3MaxBeamEntries) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.compressedwatercolumndata[i];
          c >> b.beam_number;
          if (segments) c >> b.segment_number;
          c >> b.samples;
          // Beam sizes are known only as each beam header is read, so unlike the plain water
          // column the room is checked beam by beam, each time before the buffer grows.
          if (!c.fits(b.samples, width)) return Body::Bad;
          if (!grow(verbose, b.data, b.nalloc, width * b.samples, error)) return Body::NoMemory;
          c.bytes(b.data, width * b.samples);
        }
        // The beam headers are read without a check of their own, so a frame that ends inside one
        // is caught here.
        return c.ok() ? Body::Ok : Body::Bad;
      },
      error);
  if (status != QZ_SUCCESS) {
    v.number_beams = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_CompressedWaterColumn(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_CompressedWaterColumn(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                          int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->CompressedWaterColumn;
  if (!writable(v.number_beams, kReson7k3MaxBeamEntries, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  const bool segments = (v.flags & kSegmentNumbers) != 0;
  // A caller may have set these widths. Limiting each to 8 keeps the sums below within 64 bits: 16
  // bytes x 2^32 samples x 512 beams is 2^45. The widths that flags can give are at most 4.
  if (v.magsamplesize > 8 || v.phasesamplesize > 8) {
    *size = 0;
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  const std::size_t width = v.magsamplesize + v.phasesamplesize;
  std::size_t length = 112;
  for (std::size_t i = 0; i < n; ++i) {
    const auto &b = v.compressedwatercolumndata[i];
    if (!writable(width * b.samples, b.nalloc, size, error)) return QZ_FAILURE;
    // A beam header is 2 + 4 bytes, or 2 + 1 + 4 with segment numbers. Two beams of 100 samples
    // with flags 0 give 112 + 2 x (6 + 400) = 924.
    length += (segments ? 7 : 6) + width * b.samples;
  }
  // Size and the optional fields are settled before the print, so the verbose output shows the
  // header as it is about to be written. It also means this printer runs after the counts and
  // buffers were checked.
  v.header.Size = static_cast<uint32_t>(length);
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  if (verbose >= 2) qzsys_reson7k3_print_CompressedWaterColumn(verbose, &v, error);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        compressed_fields(Encode{w}, v);
        for (std::size_t i = 0; i < n; ++i) {
          const auto &b = v.compressedwatercolumndata[i];
          w.write(b.beam_number);
          if (segments) w.write(b.segment_number);
          w.write(b.samples);
          qz::r7k::put_array(w, b.data, width * b.samples);
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_CompressedWaterColumn(int verbose, const qzsys_reson7k3_CompressedWaterColumn *v,
                                               int *error) try {
  const char *func = "qzsys_reson7k3_print_CompressedWaterColumn";
  const char *p = print_open(verbose, func, v, v->header);
  compressed_fields(Print{p}, *v);
  std::fprintf(stderr, "%s     magsamplesize:              %zu\n", p, static_cast<std::size_t>(v->magsamplesize));
  std::fprintf(stderr, "%s     phasesamplesize:            %zu\n", p, static_cast<std::size_t>(v->phasesamplesize));
  const std::size_t m = v->magsamplesize, ph = v->phasesamplesize;
  // These are exactly the six pairs that compressed_widths can give. Other widths set by a caller
  // get no sample lines, since signed_sample only knows 1, 2 and 4 bytes.
  const bool printable = (ph == 0 && (m == 1 || m == 2 || m == 4)) || (m == 1 && ph == 1) || (m == 2 && ph == 2) ||
                         (m == 4 && ph == 1);
  const std::size_t n = std::min<std::size_t>(v->number_beams, kReson7k3MaxBeamEntries);
  for (std::size_t i = 0; i < n; ++i) {
    const auto &b = v->compressedwatercolumndata[i];
    std::fprintf(stderr, "%s     beam_number:                %u\n", p, b.beam_number);
    std::fprintf(stderr, "%s     segment_number:             %u\n", p, b.segment_number);
    std::fprintf(stderr, "%s     samples:                    %u\n", p, b.samples);
    if (!printable || (m + ph) * uint64_t{b.samples} > b.nalloc) continue;
    for (uint32_t j = 0; j < b.samples; ++j) {
      // Magnitude and phase stay packed as on the wire. With 4 + 1 bytes, sample 1 starts at byte
      // 5, so values are often unaligned and are read through signed_sample, not through a typed
      // pointer.
      const unsigned char *at = b.data + (m + ph) * j;
      const long long mag = signed_sample(at, 0, static_cast<unsigned>(m));
      if (ph == 0)
        std::fprintf(stderr, "%s     beam %4u sample %5u mag:%lld\n", p, b.beam_number, j, mag);
      else
        std::fprintf(stderr, "%s     beam %4u sample %5u mag:%lld phase:%lld\n", p, b.beam_number, j, mag,
                     signed_sample(at + m, 0, static_cast<unsigned>(ph)));
    }
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
