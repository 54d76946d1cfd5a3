// Small helpers shared by the format 58 datagram codecs.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_CODEC_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZR_EM710RAW_CODEC_HPP

#include <cstdio>
#include <type_traits>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

// One field in either direction: io<uint16_t>(walker, store_field, "name");
// the name is what the verbose listing prints.
template <typename W, typename F, typename T>
inline void io(F &f, T &v, const char *name = nullptr) {
  f.template f<W>(v, name);
}

// Verbose-5 listings walk the same layouts. Print gives one labelled line
// per field, PrintRow the fields of one entry side by side, PrintNames the
// names of an entry's fields as the heading of its table.
struct Print {
  template <typename W, typename T>
  void f(const T &v, const char *name) const {
    char label[64];
    std::snprintf(label, sizeof(label), "%s:", name != nullptr ? name : "");
    if constexpr (std::is_floating_point_v<T>)
      std::fprintf(stderr, "dbg5       %-24s%f\n", label, static_cast<double>(v));
    else
      std::fprintf(stderr, "dbg5       %-24s%d\n", label, static_cast<int>(v));
  }
  void skip(std::size_t) const {}
};

struct PrintRow {
  template <typename W, typename T>
  void f(const T &v, const char *) const {
    if constexpr (std::is_floating_point_v<T>)
      std::fprintf(stderr, " %f", static_cast<double>(v));
    else
      std::fprintf(stderr, " %d", static_cast<int>(v));
  }
  void skip(std::size_t) const {}
};

struct PrintNames {
  template <typename W, typename T>
  void f(const T &, const char *name) const {
    std::fprintf(stderr, " %s", name != nullptr ? name : "");
  }
  void skip(std::size_t) const {}
};

// A table of n entries: its heading (the entry's field names when none is
// given), then one line per entry. `entry(walker, j)` walks entry j.
template <typename Entry>
void print_table(int n, Entry entry, const char *heading = nullptr) {
  if (heading != nullptr) {
    std::fprintf(stderr, "%s", heading);
  } else {
    std::fprintf(stderr, "dbg5       cnt");
    if (n > 0) entry(PrintNames{}, 0);
    std::fprintf(stderr, "\n");
  }
  for (int j = 0; j < n; ++j) {
    std::fprintf(stderr, "dbg5       %3d", j);
    entry(PrintRow{}, j);
    std::fprintf(stderr, "\n");
  }
}

// Heads a verbose-5 listing of a reader (or writer) and its record's type,
// model and time.
inline void print_values_head(bool reading, const char *function, const qzsys_simrad3 &s) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
  std::fprintf(stderr, "dbg5       %-24s%d\n", "type:", s.type);
  std::fprintf(stderr, "dbg5       %-24s%d\n", "sonar:", s.sonar);
  std::fprintf(stderr, "dbg5       %-24s%d\n", "date:", s.date);
  std::fprintf(stderr, "dbg5       %-24s%d\n", "msec:", s.msec);
}

// A field of the body read in place, for the counts a codec checks before it
// stores anything. The caller has checked that the body holds it.
template <typename W>
inline W peek(const DatagramIn &in, std::size_t offset) noexcept {
  return qz::get<W>(in.body + offset, in.swap);
}

// A datagram whose counts do not fit the store or its own length.
inline int unintelligible(int *error) noexcept {
  *error = QZ_ERROR_UNINTELLIGIBLE;
  return QZ_FAILURE;
}

// Offset of the ETX at or after `from`, or in.size when there is none; the
// bytes before it (a pad or spare byte) are skipped as the format allows.
inline std::size_t find_etx(const DatagramIn &in, std::size_t from) noexcept {
  for (std::size_t i = from; i < in.size; ++i)
    if (in.body[i] == 0x03) return i;
  return in.size;
}

// Writers of single datagrams that other codecs' record writers call.
int write_bath2(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);
int write_rawbeam4(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);
int write_quality(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);
int write_ss2(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error);

// The installation writer; with omit_unset_pairs the two-character keys
// (DSH, MRP, NRP) are left out when they hold no character.
int write_install_as(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error,
                     bool omit_unset_pairs);

// Field layouts that format 59's processed datagrams share: the bathymetry
// beam entry (the first 20 bytes of a processed beam entry) and the seabed
// image header and beam entry (which begin the processed sidescan datagram).
// The beam entries are here, so that the per-beam loops of both formats
// take them inline; the header is instantiated for Decode, Encode and Print.
template <typename F>
inline void bath_beam_layout(F &f, qzsys_simrad3_ping &p, int j) {
  io<float>(f, p.png_depth[j], "png_depth");
  io<float>(f, p.png_acrosstrack[j], "png_acrosstrack");
  io<float>(f, p.png_alongtrack[j], "png_alongtrack");
  io<uint16_t>(f, p.png_window[j], "png_window");
  io<uint8_t>(f, p.png_quality[j], "png_quality");
  io<int8_t>(f, p.png_iba[j], "png_iba");
  io<uint8_t>(f, p.png_detection[j], "png_detection");
  io<int8_t>(f, p.png_clean[j], "png_clean");
  io<int16_t>(f, p.png_amp[j], "png_amp");
}

template <typename F>
inline void seabed_beam_layout(F &f, qzsys_simrad3_ping &p, int j) {
  io<int8_t>(f, p.png_beam_index[j], "png_beam_index");
  io<uint8_t>(f, p.png_sort_direction[j], "png_sort_direction");
  io<uint16_t>(f, p.png_beam_samples[j], "png_beam_samples");
  io<uint16_t>(f, p.png_center_sample[j], "png_center_sample");
}

template <typename F>
void seabed_header_layout(F &f, qzsys_simrad3_ping &p);

}  // namespace qz::em710

#endif
