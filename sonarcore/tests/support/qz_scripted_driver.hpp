// A scripted test format: records that a test lists, written to and read
// from a small binary file through real driver slots, so the library's
// readers, writers and record buffer can be exercised without a sonar format.
//
//   namespace sd = qz::test::scripted;
//   std::vector<sd::Record> recs = {sd::ping(1000.0, 10.0, 50.0, {100, 101}), sd::comment("hi")};
//   qz::test::TempDir dir;
//   sd::write_records(dir.path("a.qzs"), recs);
//   sd::Session in(dir.path("a.qzs"), sd::Session::Read);
//   qz_get_all(0, in.ptr(), ...);
//
// File layout, little-endian: per record the tag "QZSR", a u32 payload
// length, then i32 kind, i32 read error, 7 f64 (time_d, lon, lat, speed,
// heading, sonar depth, altitude), u32 nbath + per beam (u8 flag, 3 f64),
// u32 namp + f64 each, u32 nss + 3 f64 each, u32 comment length + bytes.
// A record with a non-zero read error is consumed and reported with it.
//
// Header-only, so the format folders' tests can use it too.
#ifndef SONARCORE_TESTS_SUPPORT_QZ_SCRIPTED_DRIVER_HPP
#define SONARCORE_TESTS_SUPPORT_QZ_SCRIPTED_DRIVER_HPP

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/geo/navint_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::test::scripted {

// Provides a test format whose records pass through the same descriptor slots a real sonar driver
// fills. A list of Record values is encoded into tagged, length-prefixed blocks; read_ping decodes
// one block at a time into a Store, and the extract, insert and copy slots then work on the Record
// held there. A Session owns the descriptor that carries the file, the slots and its own Store,
// while Outputs holds the variables a reader call fills. A written file has to be closed before it
// is read back, since closing flushes it.
struct Record {
  int kind = QZ_DATA_DATA;
  int read_error = QZ_ERROR_NONE;  // non-zero: reading this record fails with it
  double time_d = 0.0, lon = 0.0, lat = 0.0, speed = 0.0, heading = 0.0, sonardepth = 0.0, altitude = 0.0;
  std::vector<char> flags;  // one per beam
  // The length of bath is the beam count. The flags and the two distance arrays run parallel to
  // it, and encode fills in zeros where they are shorter.
  std::vector<double> bath, across, along;
  std::vector<double> amp;
  // As with the beams, the length of ss is the pixel count and the other two run parallel to it.
  std::vector<double> ss, ss_across, ss_along;
  std::string comment;
};

// A survey ping at a time and position with the given depths, all beams good,
// across-track distance 10 m per beam index.
inline Record ping(double time_d, double lon, double lat, std::vector<double> depths = {}, double speed = 0.0,
                   double heading = 0.0) {
  Record r;
  r.time_d = time_d;
  r.lon = lon;
  r.lat = lat;
  r.speed = speed;
  r.heading = heading;
  // The depths are moved away here, so the lines below take the count from r.bath and no longer
  // from the parameter. Three depths give three good flags and across-track distances of 0, 10 and
  // 20.
  r.bath = std::move(depths);
  r.flags.assign(r.bath.size(), static_cast<char>(QZ_FLAG_NONE));
  for (size_t i = 0; i < r.bath.size(); i++) {
    r.across.push_back(10.0 * static_cast<double>(i));
    r.along.push_back(0.0);
  }
  return r;
}

// Only the kind and text are set. Time and position stay zero, and the extract slot hands back
// nothing but the text for this kind.
inline Record comment(std::string text) {
  Record r;
  r.kind = QZ_DATA_COMMENT;
  r.comment = std::move(text);
  return r;
}

// Makes a record of any other kind, without beams or pixels. The time and position are stored in
// every case, but the slots give out the position only for kinds that has_position accepts.
inline Record other(int kind, double time_d = 0.0, double lon = 0.0, double lat = 0.0) {
  Record r;
  r.kind = kind;
  r.time_d = time_d;
  r.lon = lon;
  r.lat = lat;
  return r;
}

// Makes a record that is well formed in the file but reports read_error when read. read_ping
// consumes it whole first, so the next read starts cleanly at the following record's tag.
inline Record failing(int read_error) {
  Record r;
  r.kind = QZ_DATA_NONE;
  r.read_error = read_error;
  return r;
}

// ---- Encoding -------------------------------------------------------------

inline void put_u32(std::vector<unsigned char> &out, uint32_t v) {
  unsigned char b[4];
  qz::put_le<uint32_t>(b, v);
  out.insert(out.end(), b, b + 4);
}
inline void put_f64(std::vector<unsigned char> &out, double v) {
  unsigned char b[8];
  qz::put_le<double>(b, v);
  out.insert(out.end(), b, b + 8);
}

// Builds the payload first, because the length in front of it is known only at the end. A ping
// with two depths gives 68 bytes up to and including the beam count, 50 for the beams and 4 for
// each of three further counts: 130, or 138 with tag and length.
inline std::vector<unsigned char> encode(const Record &r) {
  std::vector<unsigned char> p;
  // Kind and error are signed but stored as unsigned 32-bit values. A negative error code such as
  // -1 goes out as 0xFFFFFFFF and becomes -1 again through the int32_t cast in decode.
  put_u32(p, static_cast<uint32_t>(r.kind));
  put_u32(p, static_cast<uint32_t>(r.read_error));
  for (double v : {r.time_d, r.lon, r.lat, r.speed, r.heading, r.sonardepth, r.altitude}) put_f64(p, v);
  const size_t nb = r.bath.size();
  put_u32(p, static_cast<uint32_t>(nb));
  for (size_t i = 0; i < nb; i++) {
    // Flags or distances missing from a hand-made record are written as zero, and any beyond the
    // depth count are dropped. After decoding, the beam arrays therefore have equal lengths, which
    // extract relies on when it indexes them together.
    p.push_back(static_cast<unsigned char>(i < r.flags.size() ? r.flags[i] : 0));
    put_f64(p, r.bath[i]);
    put_f64(p, i < r.across.size() ? r.across[i] : 0.0);
    put_f64(p, i < r.along.size() ? r.along[i] : 0.0);
  }
  put_u32(p, static_cast<uint32_t>(r.amp.size()));
  for (double v : r.amp) put_f64(p, v);
  const size_t ns = r.ss.size();
  put_u32(p, static_cast<uint32_t>(ns));
  for (size_t i = 0; i < ns; i++) {
    put_f64(p, r.ss[i]);
    put_f64(p, i < r.ss_across.size() ? r.ss_across[i] : 0.0);
    put_f64(p, i < r.ss_along.size() ? r.ss_along[i] : 0.0);
  }
  put_u32(p, static_cast<uint32_t>(r.comment.size()));
  p.insert(p.end(), r.comment.begin(), r.comment.end());

  std::vector<unsigned char> out = {'Q', 'Z', 'S', 'R'};
  put_u32(out, static_cast<uint32_t>(p.size()));
  out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Decodes one payload; false when a count does not fit the payload.
inline bool decode(const unsigned char *p, size_t n, Record &r) {
  size_t at = 0;
  // Compares with what is left instead of adding to `at`, so a large request cannot wrap. The
  // subtraction holds because each read follows a check, which keeps `at` from passing n.
  auto have = [&](size_t bytes) { return bytes <= n - at; };
  auto u32 = [&] {
    const uint32_t v = qz::get_le<uint32_t>(p + at);
    at += 4;
    return v;
  };
  auto f64 = [&] {
    const double v = qz::get_le<double>(p + at);
    at += 8;
    return v;
  };
  // The fixed front part is two 4-byte integers, seven 8-byte doubles and the beam count, 68 bytes
  // in all. Checking it once lets the reads down to the beam count go without their own checks.
  if (!have(8 + 7 * 8 + 4)) return false;
  r.kind = static_cast<int32_t>(u32());
  r.read_error = static_cast<int32_t>(u32());
  for (double *v : {&r.time_d, &r.lon, &r.lat, &r.speed, &r.heading, &r.sonardepth, &r.altitude}) *v = f64();
  const uint32_t nb = u32();
  // A beam takes 25 bytes: one flag and three doubles. Dividing the remainder avoids a product
  // that could wrap in 32 bits: 171798692 beams times 25 would come out as 4. The check also comes
  // before the resizes, so a bad count allocates nothing.
  if (nb > (n - at) / 25) return false;
  r.flags.resize(nb);
  r.bath.resize(nb);
  r.across.resize(nb);
  r.along.resize(nb);
  for (uint32_t i = 0; i < nb; i++) {
    r.flags[i] = static_cast<char>(p[at++]);
    r.bath[i] = f64();
    r.across[i] = f64();
    r.along[i] = f64();
  }
  if (!have(4)) return false;
  const uint32_t na = u32();
  if (na > (n - at) / 8) return false;
  r.amp.resize(na);
  for (auto &v : r.amp) v = f64();
  if (!have(4)) return false;
  const uint32_t ns = u32();
  // Each pixel takes 24 bytes, three doubles without a flag.
  if (ns > (n - at) / 24) return false;
  r.ss.resize(ns);
  r.ss_across.resize(ns);
  r.ss_along.resize(ns);
  for (uint32_t i = 0; i < ns; i++) {
    r.ss[i] = f64();
    r.ss_across[i] = f64();
    r.ss_along[i] = f64();
  }
  if (!have(4)) return false;
  const uint32_t nc = u32();
  // The comment is last and must fill the payload exactly, so leftover bytes are refused as well
  // as a text that is too long. On any refusal r may already hold some of the new fields.
  if (nc != n - at) return false;
  r.comment.assign(reinterpret_cast<const char *>(p + at), nc);
  return true;
}

// Joins the blocks in list order, with no file header or count in front; a reader finds the end
// only by running out of bytes. An empty list gives an empty file, whose first read reports end of
// data.
inline std::vector<unsigned char> encode_all(const std::vector<Record> &records) {
  std::vector<unsigned char> out;
  for (const auto &r : records) {
    const auto b = encode(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

inline bool write_records(const std::string &path, const std::vector<Record> &records) {
  const auto bytes = encode_all(records);
  FILE *fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, because buffered bytes may reach the disk only then.
  return std::fclose(fp) == 0 && ok;
}

// ---- The store and the slots ---------------------------------------------

struct Store {
  Record rec;
  std::vector<unsigned char> payload;  // read buffer, reused between records
};

inline qz_io_descriptor *desc(void *p) {
  return static_cast<qz_io_descriptor *>(p);
}
inline Store *store(void *p) {
  return static_cast<Store *>(p);
}

inline bool is_nav_kind(int k) {
  return k == QZ_DATA_NAV || (k >= QZ_DATA_NAV1 && k <= QZ_DATA_NAV3);
}
// Decides which kinds give out values in extract, extract_nav and extract_altitude; the others get
// the wrong_kind failure. The range test takes in every kind id from QZ_DATA_SUBBOTTOM_MCS to
// QZ_DATA_SIDESCAN3, so a new id placed between them would count as having a position.
inline bool has_position(int k) {
  return k == QZ_DATA_DATA || k == QZ_DATA_CALIBRATE || is_nav_kind(k) ||
         (k >= QZ_DATA_SUBBOTTOM_MCS && k <= QZ_DATA_SIDESCAN3) || k == QZ_DATA_WATER_COLUMN;
}
// The convention of every slot: a record without the values asked for.
inline int wrong_kind(int kind, int *error) {
  *error = qz::not_survey_error(kind);
  return QZ_FAILURE;
}

// The Store is made with new because it holds vectors and a string that need constructing. It has
// to be released through store_free, not with a plain free.
inline int store_alloc(int, void *, void **store_ptr, int *error) {
  *store_ptr = new Store;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Clearing the caller's pointer makes a second call harmless, since deleting null does nothing.
inline int store_free(int, void *, void **store_ptr, int *error) {
  delete store(*store_ptr);
  *store_ptr = nullptr;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Reads one block into the given store and reports kind and error through the descriptor as well
// as the return value. Nothing is searched for: a wrong tag ends the data instead of starting a
// hunt for the next one.
inline int read_ping(int, void *sonarcore_ptr, void *store_ptr, int *error) {
  qz_io_descriptor *d = desc(sonarcore_ptr);
  Store *s = store(store_ptr);
  d->new_kind = QZ_DATA_NONE;
  unsigned char head[8];
  // A file that could not be opened counts as zero bytes read and so takes the end-of-data path
  // below.
  const size_t got = d->qzfp != nullptr ? std::fread(head, 1, 8, d->qzfp) : 0;
  bool ok = got == 8 && std::memcmp(head, "QZSR", 4) == 0;
  if (ok) {
    const uint32_t len = qz::get_le<uint32_t>(head + 4);
    // The length is limited to 64 MiB (67108864 bytes) before the buffer is resized, so a damaged
    // length field cannot ask for up to 4 GiB.
    ok = len <= (64u << 20);
    if (ok) {
      s->payload.resize(len);
      // decode runs only when the whole payload arrived; otherwise it would take bytes left from
      // an earlier record, as the buffer is reused.
      ok = std::fread(s->payload.data(), 1, len, d->qzfp) == len && decode(s->payload.data(), len, s->rec);
    }
  }
  if (!ok) {
    // End of data, or a truncated or unintelligible tail: nothing more to read.
    *error = QZ_ERROR_READ_EOF;
    d->new_error = *error;
    return QZ_FAILURE;
  }
  d->new_kind = s->rec.kind;
  d->new_error = s->rec.read_error;
  *error = s->rec.read_error;
  return s->rec.read_error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE;
}

// Writes the record as it stands in the store, its read_error included. The store may belong to
// another descriptor, as when a copy hands the input's store to the output.
inline int write_ping(int, void *sonarcore_ptr, void *store_ptr, int *error) {
  qz_io_descriptor *d = desc(sonarcore_ptr);
  const auto bytes = encode(store(store_ptr)->rec);
  if (d->qzfp == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), d->qzfp) != bytes.size()) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

inline int dimensions(int, void *, void *store_ptr, int *kind, int *nbath, int *namp, int *nss, int *error) {
  const Record &r = store(store_ptr)->rec;
  *kind = r.kind;
  *nbath = static_cast<int>(r.bath.size());
  *namp = static_cast<int>(r.amp.size());
  *nss = static_cast<int>(r.ss.size());
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

inline int extract(int verbose, void *, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
                   double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss, char *beamflag,
                   double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack, double *ss,
                   double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) {
  const Record &r = store(store_ptr)->rec;
  *kind = r.kind;
  *error = QZ_ERROR_NONE;
  if (r.kind == QZ_DATA_COMMENT) {
    // The text is cut to QZ_COMMENT_MAXLINE - 1 characters plus the NUL, so the caller's buffer
    // must have QZ_COMMENT_MAXLINE bytes. Time, position and counts are left untouched for a
    // comment.
    std::snprintf(comment, QZ_COMMENT_MAXLINE, "%s", r.comment.c_str());
    return QZ_SUCCESS;
  }
  if (!has_position(r.kind)) return wrong_kind(r.kind, error);
  *time_d = r.time_d;
  // The record keeps only time_d, so the calendar fields are derived from it at each extraction.
  // For the same reason insert and insert_nav ignore the calendar time they are given.
  qz_get_date(verbose, r.time_d, time_i);
  *navlon = r.lon;
  *navlat = r.lat;
  *speed = r.speed;
  *heading = r.heading;
  *nbath = static_cast<int>(r.bath.size());
  *namp = static_cast<int>(r.amp.size());
  *nss = static_cast<int>(r.ss.size());
  // The caller's arrays must have room for the record's own counts, as the copying follows those
  // alone.
  for (int i = 0; i < *nbath; i++) {
    beamflag[i] = r.flags[static_cast<size_t>(i)];
    bath[i] = r.bath[static_cast<size_t>(i)];
    bathacrosstrack[i] = r.across[static_cast<size_t>(i)];
    bathalongtrack[i] = r.along[static_cast<size_t>(i)];
  }
  for (int i = 0; i < *namp; i++) amp[i] = r.amp[static_cast<size_t>(i)];
  for (int i = 0; i < *nss; i++) {
    ss[i] = r.ss[static_cast<size_t>(i)];
    ssacrosstrack[i] = r.ss_across[static_cast<size_t>(i)];
    ssalongtrack[i] = r.ss_along[static_cast<size_t>(i)];
  }
  return QZ_SUCCESS;
}

// Replaces the store's record with the caller's values, copying the arrays. Sonar depth and
// altitude are not among the arguments and keep their old values until insert_nav or
// insert_altitude sets them.
inline int insert(int, void *, void *store_ptr, int kind, const int *, double time_d, double navlon, double navlat,
                  double speed, double heading, int nbath, int namp, int nss, const char *beamflag, const double *bath,
                  const double *amp, const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                  const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error) {
  Record &r = store(store_ptr)->rec;
  *error = QZ_ERROR_NONE;
  r.kind = kind;
  // A store last filled by a failing record would otherwise keep its error; write_ping would write
  // it out and the new record would fail on reading.
  r.read_error = QZ_ERROR_NONE;
  if (kind == QZ_DATA_COMMENT) {
    r.comment = comment != nullptr ? comment : "";
    return QZ_SUCCESS;
  }
  r.time_d = time_d;
  r.lon = navlon;
  r.lat = navlat;
  r.speed = speed;
  r.heading = heading;
  // A negative count is taken as zero here and below; without that the end of the range would lie
  // before its start.
  r.flags.assign(beamflag, beamflag + (nbath > 0 ? nbath : 0));
  r.bath.assign(bath, bath + (nbath > 0 ? nbath : 0));
  r.across.assign(bathacrosstrack, bathacrosstrack + (nbath > 0 ? nbath : 0));
  r.along.assign(bathalongtrack, bathalongtrack + (nbath > 0 ? nbath : 0));
  r.amp.assign(amp, amp + (namp > 0 ? namp : 0));
  r.ss.assign(ss, ss + (nss > 0 ? nss : 0));
  r.ss_across.assign(ssacrosstrack, ssacrosstrack + (nss > 0 ? nss : 0));
  r.ss_along.assign(ssalongtrack, ssalongtrack + (nss > 0 ? nss : 0));
  return QZ_SUCCESS;
}

// Gives the sonar depth as the draft. Roll, pitch and heave come back as zero because a record has
// no fields for them.
inline int extract_nav(int verbose, void *, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
                       double *navlat, double *speed, double *heading, double *draft, double *roll, double *pitch,
                       double *heave, int *error) {
  const Record &r = store(store_ptr)->rec;
  *kind = r.kind;
  if (!has_position(r.kind)) {
    *time_d = r.time_d;  // lets the caller fall back on the interpolation lists
    return wrong_kind(r.kind, error);
  }
  *error = QZ_ERROR_NONE;
  *time_d = r.time_d;
  qz_get_date(verbose, r.time_d, time_i);
  *navlon = r.lon;
  *navlat = r.lat;
  *speed = r.speed;
  *heading = r.heading;
  *draft = r.sonardepth;
  *roll = *pitch = *heave = 0.0;
  return QZ_SUCCESS;
}

// Changes time, position, speed, heading and depth, and leaves kind, beams and pixels alone. The
// three unnamed values are roll, pitch and heave, which are dropped.
inline int insert_nav(int, void *, void *store_ptr, const int *, double time_d, double navlon, double navlat,
                      double speed, double heading, double draft, double, double, double, int *error) {
  Record &r = store(store_ptr)->rec;
  r.time_d = time_d;
  r.lon = navlon;
  r.lat = navlat;
  r.speed = speed;
  r.heading = heading;
  r.sonardepth = draft;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

inline int extract_altitude(int, void *, void *store_ptr, int *kind, double *transducer_depth, double *altitude,
                            int *error) {
  const Record &r = store(store_ptr)->rec;
  *kind = r.kind;
  if (!has_position(r.kind)) return wrong_kind(r.kind, error);
  *transducer_depth = r.sonardepth;
  *altitude = r.altitude;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The transducer depth goes into the same field as the draft of insert_nav, so whichever of the
// two runs last decides it.
inline int insert_altitude(int, void *, void *store_ptr, double transducer_depth, double altitude, int *error) {
  Record &r = store(store_ptr)->rec;
  r.sonardepth = transducer_depth;
  r.altitude = altitude;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

inline int copyrecord(int, void *, void *store_ptr, void *copy_ptr, int *error) {
  // Assigning the Record copies its vectors and text, so the two stores share nothing afterwards.
  // The payload buffer is left out, as read_ping refills it before using it.
  store(copy_ptr)->rec = store(store_ptr)->rec;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Fills the slots that the scripted format supports; the others stay null.
inline void install_slots(qz_io_descriptor &d) {
  d.store_alloc = store_alloc;
  d.store_free = store_free;
  d.read_ping = read_ping;
  d.write_ping = write_ping;
  d.dimensions = dimensions;
  d.extract = extract;
  d.insert = insert;
  d.extract_nav = extract_nav;
  d.insert_nav = insert_nav;
  d.extract_altitude = extract_altitude;
  d.insert_altitude = insert_altitude;
  d.copyrecord = copyrecord;
}

// ---- An open scripted file -----------------------------------------------

// Limits and sizes of a session, as a program would give them at open.
struct Options {
  int beams = 8;
  int amps = 8;
  int pixels = 8;
  int pings = 1;
  int lonflip = 0;
  double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  double btime_d = 0.0;
  double etime_d = 0.0;  // equal limits: no time window
  double speedmin = 0.0;
  double timegap = 1.0e9;  // minutes
  int variable_beams = 1;
  int format = 0;  // a registered id makes the library know what opening would have told the caller
};

// An I/O descriptor on a scripted file, made the way opening a file makes
// one: attributes, caller limits, ping arrays at the maxima, own store. The
// scripted format has no format id, so the descriptor is built here rather
// than by qz_read_init; its arrays are released by qz_deall_ioarrays.
class Session {
 public:
  enum Mode { Read, Write };

  Session(const std::string &path, Mode mode, const Options &o = {}) {
    int error = QZ_ERROR_NONE;
    void *p = nullptr;
    QZ_MALLOCD(0, sizeof(qz_io_descriptor), &p, &error);
    d_ = static_cast<qz_io_descriptor *>(p);
    // Zeroing comes before every assignment below: slots and pointers not set here must be null,
    // and close tests own_store and qzfp for null.
    std::memset(d_, 0, sizeof(qz_io_descriptor));
    d_->file_mode = mode == Read ? 0 : 1;
    d_->format = o.format;
    d_->beams_bath_max = d_->beams_bath_alloc = o.beams;
    d_->beams_amp_max = d_->beams_amp_alloc = o.amps;
    d_->pixels_ss_max = d_->pixels_ss_alloc = o.pixels;
    d_->variable_beams = o.variable_beams;
    d_->nav_source = QZ_DATA_NAV;
    d_->pings = o.pings;
    // With pings at 0 the average is set to 2; a positive value is used as it is.
    d_->pings_avg = o.pings > 0 ? o.pings : 2;
    d_->need_new_ping = 1;
    d_->lonflip = o.lonflip;
    for (int i = 0; i < 4; i++) d_->bounds[i] = o.bounds[i];
    d_->btime_d = o.btime_d;
    d_->etime_d = o.etime_d;
    d_->speedmin = o.speedmin;
    d_->timegap = o.timegap;
    std::snprintf(d_->file, sizeof(d_->file), "%s", path.c_str());
    // A failed open does not throw. It leaves qzfp null, which ok() reports; reads then give end
    // of data and writes give QZ_ERROR_WRITE_FAIL.
    d_->qzfp = std::fopen(path.c_str(), mode == Read ? "rb" : "wb");
    // The slots go in before qz_alloc is called, so the descriptor already carries store_alloc
    // when own_store is requested. alloc_arrays likewise needs the sizes set above.
    install_slots(*d_);
    alloc_arrays();
    qz_alloc(0, d_, &d_->own_store, &error);
  }
  ~Session() { close(); }
  // A copy would hold the same descriptor, and both destructors would release it.
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Null once the session is closed; d() may not be used after that.
  void *ptr() { return d_; }
  qz_io_descriptor &d() { return *d_; }
  bool ok() const { return d_ != nullptr && d_->qzfp != nullptr; }

  // Registers a caller array of a class (QZ_ARRAYTYPE_*), as a program does
  // with its output arrays.
  template <typename T>
  void register_array(int type, T **array) {
    int error = QZ_ERROR_NONE;
    // The element size comes from T, so flags register with 1 byte per element and depths with 8.
    // Registered arrays are released by close, so their values must be read before it and the
    // caller must not free them.
    qz_register_array(0, d_, type, sizeof(T), reinterpret_cast<void **>(array), &error);
  }

  // The four beam arrays a program registers for qz_get_all's soundings.
  void register_beam_arrays(char **flag, double **bath, double **across, double **along) {
    register_array(QZ_ARRAYTYPE_BATH, flag);
    register_array(QZ_ARRAYTYPE_BATH, bath);
    register_array(QZ_ARRAYTYPE_BATH, across);
    register_array(QZ_ARRAYTYPE_BATH, along);
  }

  // May be called early, for instance to finish a written file before reading it; the destructor's
  // later call then returns at once. The descriptor is freed last because each earlier step works
  // through it.
  void close() {
    if (d_ == nullptr) return;
    int error = QZ_ERROR_NONE;
    if (d_->own_store != nullptr) qz_deall(0, d_, &d_->own_store, &error);
    if (d_->qzfp != nullptr) std::fclose(d_->qzfp);
    qz_deall_ioarrays(0, d_, &error);  // ping arrays and registered arrays
    qz::release_interp_lists(d_);
    void *p = d_;
    QZ_FREED(0, &p, &error);
    d_ = nullptr;
  }

 private:
  // As the library makes them: flags null, sums and counts zero.
  void alloc_arrays() {
    int error = QZ_ERROR_NONE;
    // A size of zero or less still gets one element, so a session opened with no amplitudes has a
    // valid array.
    const auto n = [](int c) { return static_cast<size_t>(c > 0 ? c : 1); };
    const size_t b = n(d_->beams_bath_alloc), a = n(d_->beams_amp_alloc), s = n(d_->pixels_ss_alloc);
    // Takes the element size from the pointer's type, so one helper serves flags, doubles and
    // counts. The fill is a byte value: 1 suits the one-byte flags, while zero bytes make 0 in the
    // wider types.
    const auto make = [&error](auto **x, size_t count, int fill) {
      QZ_MALLOCD(0, count * sizeof(**x), x, &error);
      if (*x != nullptr) std::memset(*x, fill, count * sizeof(**x));
    };
    make(&d_->beamflag, b, 1);
    make(&d_->new_beamflag, b, 1);
    for (double **x : {&d_->bath, &d_->bath_acrosstrack, &d_->bath_alongtrack, &d_->new_bath, &d_->new_bath_acrosstrack,
                       &d_->new_bath_alongtrack})
      make(x, b, 0);
    make(&d_->bath_num, b, 0);
    make(&d_->amp, a, 0);
    make(&d_->new_amp, a, 0);
    make(&d_->amp_num, a, 0);
    for (double **x : {&d_->ss, &d_->ss_acrosstrack, &d_->ss_alongtrack, &d_->new_ss, &d_->new_ss_acrosstrack,
                       &d_->new_ss_alongtrack})
      make(x, s, 0);
    make(&d_->ss_num, s, 0);
  }

  // Owned by the session, and null after close.
  qz_io_descriptor *d_ = nullptr;
};

// The outputs of one reader call (qz_get_all, qz_get, qz_read), sized for
// a descriptor's maxima; the arrays are plain, unregistered caller arrays.
struct Outputs {
  // Unlike the session's arrays, these get exactly the sizes given, which must not be negative:
  // converted to size_t, -1 would become an enormous length.
  Outputs(int beams, int amps, int pixels)
      : flag(static_cast<size_t>(beams)),
        bath(static_cast<size_t>(beams)),
        bx(static_cast<size_t>(beams)),
        bl(static_cast<size_t>(beams)),
        amp(static_cast<size_t>(amps)),
        ss(static_cast<size_t>(pixels)),
        sx(static_cast<size_t>(pixels)),
        sl(static_cast<size_t>(pixels)),
        comment(QZ_COMMENT_MAXLINE, '\0') {}
  // Passing the Options used for the Session keeps these arrays as long as the descriptor's
  // maxima.
  explicit Outputs(const Options &o) : Outputs(o.beams, o.amps, o.pixels) {}

  // Returns the call's status and leaves its error code in `error`. Members are not reset between
  // calls, so after a failure some may still show the previous record.
  int get_all(void *p, int verbose = 0) {
    return qz_get_all(verbose, p, &store, &kind, time_i, &time_d, &navlon, &navlat, &speed, &heading, &distance,
                      &altitude, &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), bx.data(),
                      bl.data(), ss.data(), sx.data(), sl.data(), comment.data(), &error);
  }
  int get(void *p) {
    return qz_get(0, p, &kind, &pings, time_i, &time_d, &navlon, &navlat, &speed, &heading, &distance, &altitude,
                  &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), bx.data(), bl.data(),
                  ss.data(), sx.data(), sl.data(), comment.data(), &error);
  }
  // Takes the same arguments as get, so a test can run both readers on one file and compare the
  // results.
  int read(void *p) {
    return qz_read(0, p, &kind, &pings, time_i, &time_d, &navlon, &navlat, &speed, &heading, &distance, &altitude,
                   &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), bx.data(), bl.data(),
                   ss.data(), sx.data(), sl.data(), comment.data(), &error);
  }
  // Copies up to the first NUL, not the whole fixed-size buffer.
  std::string text() const { return comment.data(); }

  // Set by get_all alone and not freed here; get and read fill `pings` instead.
  void *store = nullptr;
  int kind = 0, pings = 0, nbath = 0, namp = 0, nss = 0, error = 0;
  int time_i[7] = {0, 0, 0, 0, 0, 0, 0};
  double time_d = 0, navlon = 0, navlat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  std::vector<char> flag;
  std::vector<double> bath, bx, bl, amp, ss, sx, sl;
  std::vector<char> comment;
};

}  // namespace qz::test::scripted

#endif
