// Byte builders for the labelled ELAC records and an open-descriptor helper,
// shared by the ELAC tests. Records are built from the layout tables, field
// by field, so tests check the codecs against bytes they wrote themselves.
#ifndef SONARCORE_FORMATS_ELAC_TESTS_SUPPORT_ELAC_FIXTURE_HPP
#define SONARCORE_FORMATS_ELAC_TESTS_SUPPORT_ELAC_FIXTURE_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::elac {

using Bytes = qz::test::Bytes;

struct Date {
  int day = 15, month = 3, year = 4, hour = 10, minute = 20, sec = 30, hundredth = 45, thousandth = 6;
};

inline Bytes be() {
  return Bytes(QZ_BIG_ENDIAN);
}

inline void date(Bytes &b, const Date &d = {}) {
  b.i8(d.day).i8(d.month).i8(d.year).i8(d.hour).i8(d.minute).i8(d.sec).i8(d.hundredth).i8(d.thousandth);
}
inline void trailer(Bytes &b) {
  b.u8(3).u8(0).u8(0);
}
inline void label(Bytes &b, uint8_t id) {
  b.u8(0x02).u8(id);
}

inline void append(std::vector<unsigned char> &out, const Bytes &b) {
  out.insert(out.end(), b.data().begin(), b.data().end());
}

// Position 0x0251, 39-byte body.
inline Bytes position(int32_t lat, int32_t lon, const Date &d = {}) {
  Bytes b = be();
  label(b, 0x51);
  date(b, d);
  b.i32(lat).i32(lon).i32(5000000).i32(400000).i32(-123).u8('T').u8('N').u8('W').u8(0).u16(6378).u16(7);
  trailer(b);
  return b;
}

// Comment 0x0250, 200 bytes of text.
inline Bytes comment(const std::string &text) {
  Bytes b = be();
  label(b, 0x50);
  b.text(text.c_str(), 200);
  trailer(b);
  return b;
}

// Parameter 0x0252: 59 bytes with the heave offset (format 91), 57 without.
inline Bytes parameter(bool with_heave, int16_t port_depth = 150, int16_t stbd_depth = 250, int16_t heave_offset = 33) {
  Bytes b = be();
  label(b, 0x52);
  date(b);
  for (int i = 0; i < 6; i++) b.i16(static_cast<int16_t>(10 + i));  // offsets, delay, heights
  b.i16(port_depth).i16(stbd_depth);
  for (int i = 0; i < 4; i++) b.i16(static_cast<int16_t>(-20 - i));  // transducer x, y
  b.i16(40).i16(-60);                                                // tilt corrections
  for (int i = 0; i < 6; i++) b.i16(static_cast<int16_t>(70 + i));   // antenna, vru
  if (with_heave) b.i16(heave_offset);
  b.i16(12).i16(1).i16(4242);
  trailer(b);
  return b;
}

// Sound velocity 0x0253: 500 pairs; speeds from `vel`, pairs beyond it 0.
inline Bytes svp(const std::vector<int16_t> &vel) {
  Bytes b = be();
  label(b, 0x53);
  date(b);
  b.i32(111).i32(-222);
  for (int i = 0; i < 500; i++) {
    const bool used = i < static_cast<int>(vel.size());
    b.i16(static_cast<int16_t>(used ? i * 10 : 0)).i16(used ? vel[i] : 0);
  }
  trailer(b);
  return b;
}

// Values of one beam and one profile as they go into the file.
struct Beam {
  int32_t bath = 0, across = 0;
  int16_t along = 0, tt = 0, angle = 0;
  int8_t quality = 1, amp = 0;
};
struct Profile {
  Date date;
  int32_t lat = 0, lon = 0;
  int16_t roll = 0, pitch = 0;
  uint16_t heading = 0;
  int16_t heave = 0;
  Beam beam[8];
};

// A profile whose beam j holds values derived from (p, j).
inline Profile sample_profile(int p) {
  Profile pr;
  pr.date.sec = 30 + p;
  pr.lat = 500000000 + p;
  pr.lon = -700000000 - p;
  pr.roll = static_cast<int16_t>(-100 + p);
  pr.pitch = static_cast<int16_t>(50 + p);
  pr.heading = static_cast<uint16_t>(9000 + p);
  pr.heave = static_cast<int16_t>(-25 + p);
  for (int j = 0; j < 8; j++) {
    auto &m = pr.beam[j];
    m.bath = 1000 + 10 * p + j;
    m.across = (j - 4) * 50 + p;
    m.along = static_cast<int16_t>(p - j);
    m.tt = static_cast<int16_t>(2000 + 10 * p + j);
    m.angle = static_cast<int16_t>((j - 4) * 1000 + p);
    m.quality = 1;
    m.amp = static_cast<int8_t>(10 * p + j);
  }
  return pr;
}

// Bathymetry record: format 91 (16-bit depth and across-track, ids 0x54 to
// 0x56) or format 93 (32-bit, ids 0x60 to 0x62).
inline Bytes bath(const std::vector<Profile> &profiles, bool wide, uint16_t ping = 77, uint16_t sound_vel = 1500) {
  const int P = static_cast<int>(profiles.size());
  const uint8_t base = wide ? 0x60 : 0x54;
  Bytes b = be();
  label(b, static_cast<uint8_t>(base + (P == 7 ? 0 : P == 5 ? 1 : 2)));
  b.u16(ping).u16(sound_vel).i8(1).i8(2).i8(3).i8(4);
  for (const auto &pr : profiles) {
    date(b, pr.date);
    b.i32(pr.lat).i32(pr.lon).i16(pr.roll).i16(pr.pitch).u16(pr.heading).i16(pr.heave);
    for (const auto &m : pr.beam) {
      if (wide)
        b.i32(m.bath).i32(m.across);
      else
        b.i16(static_cast<int16_t>(m.bath)).i16(static_cast<int16_t>(m.across));
      b.i16(m.along).i16(m.tt).i16(m.angle).i8(m.quality).i8(m.amp);
    }
  }
  trailer(b);
  return b;
}

inline std::vector<Profile> sample_ping(int P) {
  std::vector<Profile> v;
  for (int p = 0; p < P; p++) v.push_back(sample_profile(p));
  return v;
}

// One beam of a general bathymetry record (format 92), as in the file.
struct Mk2Beam {
  uint32_t bath = 1000, tt = 2000;
  int32_t across = 0, along = 0;
  int8_t quality = 1;
  uint8_t amp = 0x80;
  uint16_t time_offset = 0;
  int16_t heave = 0, roll = 0, pitch = 0, angle = 0;
};

inline Mk2Beam sample_mk2_beam(int j) {
  Mk2Beam m;
  m.bath = 1000u + 10u * static_cast<uint32_t>(j);
  m.tt = 2000u + static_cast<uint32_t>(j);
  m.across = (j - 10) * 37;
  m.along = j % 5 - 2;
  m.quality = static_cast<int8_t>(j % 9 == 4 ? 5 : 1);
  m.amp = static_cast<uint8_t>(0x80 + j);
  m.time_offset = static_cast<uint16_t>(j * 3);
  m.heave = static_cast<int16_t>(-20 + j);
  m.roll = static_cast<int16_t>(-300 + j);
  m.pitch = static_cast<int16_t>(40 - j);
  m.angle = static_cast<int16_t>((j - 10) * 500);
  return m;
}

// General bathymetry record 0x0258: 24-byte header, 28 bytes per beam.
// `count` overrides the announced number of beams.
inline Bytes bathgen(const std::vector<Mk2Beam> &beams, const Date &d = {}, uint16_t heading = 4500, int count = -1) {
  Bytes b = be();
  label(b, 0x58);
  date(b, d);
  b.u16(321).u16(15000).u16(heading).u16(2).i8(1).i8(2).i8(3).i8(4).u16(0);
  b.u16(static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(beams.size())));
  for (const auto &m : beams)
    b.u32(m.bath)
        .i32(m.across)
        .i32(m.along)
        .u32(m.tt)
        .i8(m.quality)
        .u8(m.amp)
        .u16(m.time_offset)
        .i16(m.heave)
        .i16(m.roll)
        .i16(m.pitch)
        .i16(m.angle);
  trailer(b);
  return b;
}

inline std::vector<Mk2Beam> sample_mk2_ping(int n) {
  std::vector<Mk2Beam> v;
  for (int j = 0; j < n; j++) v.push_back(sample_mk2_beam(j));
  return v;
}

// Offset of the first differing byte (the shorter length when one is a
// prefix of the other), -1 when equal: a readable failure for big records.
inline long first_difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// An open descriptor, closed on scope exit.
class Open {
 public:
  Open(const std::string &path, int format, bool write) {
    int nb = 0, na = 0, ns = 0;
    if (write) {
      qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error);
    } else {
      const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
      const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
      const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
      double bt = 0.0, et = 0.0;
      qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &bt, &et, &nb, &na, &ns,
                   &error);
    }
  }
  ~Open() { close(); }
  Open(const Open &) = delete;
  Open &operator=(const Open &) = delete;
  void close() {
    int e = 0;
    if (ptr != nullptr) qz_close(0, &ptr, &e);
  }
  qz_io_descriptor &d() const { return *static_cast<qz_io_descriptor *>(ptr); }
  template <typename Store>
  Store &store() const {
    return *static_cast<Store *>(d().own_store);
  }
  template <typename Store>
  Store &work() const {
    return *static_cast<Store *>(d().work_area);
  }
  // One read into the own store: returns the error (0 on success).
  int read() {
    int kind = 0, e = 0;
    const int status = qz_read_ping(0, ptr, d().own_store, &kind, &e);
    return status == QZ_SUCCESS ? 0 : (e == 0 ? -1000 : e);
  }
  int write(void *store) {
    int e = 0;
    const int status = qz_write_ping(0, ptr, store, &e);
    return status == QZ_SUCCESS ? 0 : (e == 0 ? -1000 : e);
  }
  void *ptr = nullptr;
  int error = 0;
};

}  // namespace qz::test::elac

#endif
