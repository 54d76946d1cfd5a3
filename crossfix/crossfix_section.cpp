// Section swath files: loading into a raw and a contour swath, translation
// with the file's biases, contouring, the triangle cache and the sensor
// depths of old projects.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "crossfix/crossfix_io.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_name_util.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// First field of a triangle cache. crossfix_read_triangles refuses a file that starts with another
// value, so changing it makes crossfix_section_load rebuild existing caches.
constexpr int32_t kTriangleMagic = 0x04743E31;
// Magic (4 bytes), two 16-bit fields (4), scale (8), point count (4) and triangle count (4) add up
// to 24. The offsets 8, 16 and 20 in crossfix_read_triangles depend on this layout.
constexpr size_t kTriangleHeader = 24;
constexpr double kDtr = 0.017453292519943295;

// The arrays a section file is read into; the library owns and frees them.
struct ReadArrays {
  // Registration hands the library the address of each pointer, not its value, so a ReadArrays
  // must stay in place for as long as the file is open.
  char *beamflag = nullptr;
  double *bath = nullptr, *amp = nullptr, *across = nullptr, *along = nullptr;
  double *ss = nullptr, *ssacross = nullptr, *ssalong = nullptr;

  // The chain stops at the first array that fails and leaves that call's error set. Arrays
  // registered before it stay with the open file, so the caller still has to close it.
  bool register_with(int verbose, void *swath_io, int *error) {
    return qz_register_array(verbose, swath_io, 1, sizeof(char), (void **)&beamflag, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 1, sizeof(double), (void **)&bath, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 2, sizeof(double), (void **)&amp, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 1, sizeof(double), (void **)&across, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 1, sizeof(double), (void **)&along, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 3, sizeof(double), (void **)&ss, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 3, sizeof(double), (void **)&ssacross, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 3, sizeof(double), (void **)&ssalong, error) == QZ_SUCCESS;
  }
};

// Year, month, day, hour, minute, second and microsecond. Together with kEtime this gives
// qz_read_init a window of one hundred years.
constexpr int kBtime[7] = {1962, 2, 21, 10, 30, 0, 0};
constexpr int kEtime[7] = {2062, 2, 21, 10, 30, 0, 0};
// West, east, south, north in degrees. The longitude range takes in both the -180 to 180 and the 0
// to 360 convention.
constexpr double kBounds[4] = {-360.0, 360.0, -90.0, 90.0};

// Opens a section file for reading with the fixed controls; on failure the
// two messages are printed and the error is left set.
bool open_section(int verbose, const std::string &path, void **swath_io, int *beams_bath, int *error) {
  // These only receive values that qz_read_init hands back and are then dropped. The bathymetry
  // beam count goes out to the caller, since the load sizes its contour swath with it.
  double btime_d = 0, etime_d = 0;
  int beams_amp = 0, pixels_ss = 0;
  if (qz_read_init(verbose, path.c_str(), 71, 1, 0, kBounds, kBtime, kEtime, 0.0, 1000000000.0, swath_io, &btime_d,
                   &etime_d, beams_bath, &beams_amp, &pixels_ss, error) != QZ_SUCCESS) {
    const char *message = nullptr;
    qz_error(verbose, *error, &message);
    std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_read_init>:\n%s\n", message);
    std::fprintf(stderr, "\nSwath sonar File <%s> not initialized for reading\n", path.c_str());
    return false;
  }
  return true;
}

// The order of the tests matters: file_id has to be known good before files[file_id] is read for
// its section count.
bool valid_section(const crfx_project *p, int file_id, int section_id) {
  return p != nullptr && file_id >= 0 && file_id < p->num_files && section_id >= 0 &&
         section_id < p->files[file_id].num_sections;
}

// Stores v little-endian at out[at] and moves at past it; the caller sized
// out for every field, so no field grows the buffer.
template <typename T>
void put_le(unsigned char *out, size_t &at, T v) {
  // Going through a byte array with memcpy avoids unaligned and wrongly typed access, as out + at
  // need not be aligned for T. The int32 value 1 is stored as 01 00 00 00 on either kind of
  // machine.
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  std::memcpy(out + at, b, sizeof(T));
  at += sizeof(T);
}

// The inverse of put_le. It has no length to check against, so sizeof(T) bytes must be readable at
// p.
template <typename T>
T get_le(const unsigned char *p) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

struct FileCloser {
  FILE *fp;
  ~FileCloser() {
    if (fp != nullptr) std::fclose(fp);
  }
};

// Closes an open section file when the load leaves early or throws.
struct SwathCloser {
  void *io;
  ~SwathCloser() {
    // The close reports into a local, so the error that made the load leave early stays in place
    // for its caller.
    int e = 0;
    if (io != nullptr) qz_close(0, &io, &e);
  }
};

// Releases a contour swath the load made when it throws before handing it on.
struct ContourReleaser {
  qz_contour_struct *swath;
  ~ContourReleaser() {
    int e = 0;
    if (swath != nullptr) qz_contour_deall(0, swath, &e);
  }
};

// The shortest survey record of a section file: the oldest header alone.
constexpr std::uintmax_t kMinPingBytes = 38;

}  // namespace

// File 3, section 12 gives "<datadir>/cxs_0003_0012.qz71". The triangle cache uses the same path
// with ".tri" added, so a change of pattern here moves both.
std::string crossfix_section_path(const crfx_project &p, int file_id, int section_id) {
  char name[CRFX_TEXT + 64];
  std::snprintf(name, sizeof(name), "%s/cxs_%4.4d_%4.4d.qz71", p.datadir, file_id, section_id);
  return name;
}

// Navigation is named per file, without a section number: file 3 gives "<datadir>/cxs_0003.qz166".
std::string crossfix_nav_path(const crfx_project &p, int file_id) {
  char name[CRFX_TEXT + 64];
  std::snprintf(name, sizeof(name), "%s/cxs_%4.4d.qz166", p.datadir, file_id);
  return name;
}

// Reads the pings into a raw swath, closes the file, lets crossfix_section_translate fill the
// contour swath from it, then takes triangles from the cache or builds and caches them. The two
// output pointers are set only after reading is over; from then on the caller owns both swaths and
// releases them with crossfix_section_unload.
extern "C" int crossfix_section_load(int verbose, crfx_project *project, int file_id, int section_id,
                                     void **swathraw_ptr, void **swath_ptr, int num_pings, int *error) try {
  *error = QZ_ERROR_NONE;
  // Having nothing to load counts as success, yet the output pointers are not touched, so a caller
  // must give them a value beforehand if it reads them afterwards.
  if (project == nullptr || !project->open || project->num_crossings < 1) return QZ_SUCCESS;
  // A ping count of zero is accepted and leads to a pair of empty swaths.
  if (!valid_section(project, file_id, section_id) || num_pings < 0) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  const crfx_section &section = project->files[file_id].sections[section_id];
  const std::string path = crossfix_section_path(*project, file_id, section_id);

  // An unreadable section file fails this load only; the callers go on.
  void *swath_io = nullptr;
  int beams_bath = 0;
  if (!open_section(verbose, path, &swath_io, &beams_bath, error)) return QZ_FAILURE;
  // The arrays outlive the closer: closing frees them through their addresses.
  ReadArrays a;
  SwathCloser closer{swath_io};
  if (!a.register_with(verbose, swath_io, error)) {
    const char *message = nullptr;
    qz_error(verbose, *error, &message);
    std::fprintf(stderr, "\nSONARCORE Error allocating data arrays:\n%s\n", message);
    return QZ_FAILURE;
  }
  // A ping count the file is too short to hold is a damaged record; taken
  // as it is, it would size the ping arrays far past any memory.
  std::error_code size_error;
  // A file of 3800 bytes can hold at most 100 records of 38 bytes, so a count of 101 is refused.
  // If the size cannot be obtained, the test is skipped and the load goes on.
  const std::uintmax_t file_bytes = std::filesystem::file_size(path, size_error);
  if (!size_error && static_cast<std::uintmax_t>(num_pings) > file_bytes / kMinPingBytes) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }

  auto raw = std::make_unique<crfx_section_raw>();
  raw->npings = 0;
  raw->npings_max = num_pings;
  raw->beams_bath = beams_bath;
  // Sized once for the full count, so raw->pings[i] is valid as long as npings is below num_pings.
  // The read loop ends when the two are equal.
  raw->pings.resize(num_pings);

  // The larger side of the section's box sets two lengths passed to qz_contour_init, so they keep
  // their proportion to the section: a span of 0.05 gives 0.0001 and 0.0005.
  const double extent = std::max(section.lonmax - section.lonmin, section.latmax - section.latmin);
  qz_contour_struct *swath = nullptr;
  // At least one ping and one beam are asked for, so an empty section does not request a
  // zero-sized structure.
  if (qz_contour_init(verbose, &swath, std::max(num_pings, 1), std::max(beams_bath, 1), 1, 1, 0, 0, 0, 0,
                      project->cont_int, project->col_int, project->tick_int, project->label_int, extent / 500.0,
                      extent / 100.0, 0.0, 10, 0, nullptr, nullptr, nullptr, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0.0,
                      project->plot, project->newpen, project->setline, project->justify_string,
                      project->plot_string, error) != QZ_SUCCESS) {
    const char *message = nullptr;
    qz_error(verbose, *error, &message);
    std::fprintf(stderr, "\nSONARCORE Error allocating contour control structure:\n%s\n", message);
    return QZ_FAILURE;
  }
  ContourReleaser swath_guard{swath};
  swath->beams_bath = beams_bath;
  swath->npings = 0;
  swath->triangle_scale = project->triangle_scale;

  // With no pings wanted the loop must not run at all, because the first data record would be
  // written to pings[0] of an empty vector.
  bool done = num_pings == 0;
  while (!done) {
    void *store = nullptr;
    int kind = 0, time_i[7] = {0}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0, navlon = 0, navlat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
    char comment[QZ_COMMENT_LENGTH] = {0};
    const int status = qz_get_all(verbose, swath_io, &store, &kind, time_i, &time_d, &navlon, &navlat, &speed, &heading,
                                  &distance, &altitude, &sonardepth, &nbath, &namp, &nss, a.beamflag, a.bath, a.amp,
                                  a.across, a.along, a.ss, a.ssacross, a.ssalong, comment, error);
    // End of file arrives here as well as real read errors. Either one ends the loop with the
    // error cleared, so a section with fewer pings than asked for loads with those it has.
    if (*error > QZ_ERROR_NONE) {
      *error = QZ_ERROR_NONE;
      break;
    }
    // Other record kinds and reads without success are passed over without using up a ping slot. A
    // negative beam count would turn into a huge size in the assign calls below.
    if (status != QZ_SUCCESS || kind != QZ_DATA_DATA || nbath < 0) continue;
    const int i = raw->npings;
    crfx_ping_raw &ping = raw->pings[i];
    // The arrays are sized to this ping's own beam count and start at zero, which is what flagged
    // beams keep.
    ping.beamflag.assign(nbath, 0);
    ping.bath.assign(nbath, 0.0);
    ping.bathacrosstrack.assign(nbath, 0.0);
    ping.bathalongtrack.assign(nbath, 0.0);
    if (swath->pings[i].beams_bath_alloc < nbath &&
        qz_contour_alloc_beams(verbose, swath, i, nbath, error) != QZ_SUCCESS)
      break;
    // Counted only once the contour swath has room for the beams, so a ping whose allocation
    // failed stays outside both counts.
    raw->npings++;
    swath->npings = raw->npings;
    if (raw->npings >= num_pings) done = true;
    std::memcpy(ping.time_i, time_i, sizeof(time_i));
    ping.time_d = time_d;
    ping.navlon = navlon;
    ping.navlat = navlat;
    ping.heading = heading;
    ping.draft = sonardepth;
    ping.beams_bath = nbath;
    for (int j = 0; j < nbath; ++j) {
      // The low bit marks a beam whose values are not used. A flag of 5 has it set, so 1 is stored
      // and the depth stays 0; a flag of 4 does not, so flag and values are copied.
      // crossfix_section_translate tests the same bit.
      if (a.beamflag[j] & 1) {
        ping.beamflag[j] = 1;
        continue;
      }
      ping.beamflag[j] = a.beamflag[j];
      ping.bath[j] = a.bath[j];
      ping.bathacrosstrack[j] = a.across[j];
      ping.bathalongtrack[j] = a.along[j];
    }
    double draft = 0, roll = 0, pitch = 0, heave = 0;
    // Kept apart from the load's own error, so a failed navigation extract does not stop the
    // reading.
    int e = 0;
    qz_extract_nav(verbose, swath_io, store, &kind, ping.time_i, &ping.time_d, &ping.navlon, &ping.navlat, &speed,
                   &ping.heading, &draft, &roll, &pitch, &heave, &e);
    ping.draft = draft;
  }
  int e = 0;
  // Disarmed before the explicit close, so the file is not closed a second time when closer is
  // destroyed.
  closer.io = nullptr;
  qz_close(verbose, &swath_io, &e);

  // Ownership passes to the caller here, before translation and triangulation. If one of those
  // fails, the caller still holds both swaths and can unload them.
  swath_guard.swath = nullptr;
  *swathraw_ptr = raw.release();
  *swath_ptr = swath;
  // Has to come before the triangle step: it fills the beam counts that the cache is checked
  // against and the positions and depths that its points are given.
  crossfix_section_translate(verbose, project, file_id, *swathraw_ptr, swath, 0.0, error);

  int status = QZ_SUCCESS;
  // A swath without pings skips the triangle step and the load still succeeds.
  if (swath->npings > 0) {
    status = crossfix_read_triangles(verbose, project, file_id, section_id, swath, error);
    if (status == QZ_SUCCESS) {
      std::fprintf(stderr, "Read triangles for %4.4d:%2.2d - %d pts %d triangles\n", file_id, section_id,
                   swath->npts, swath->ntri);
    } else {
      *error = QZ_ERROR_NONE;
      std::fprintf(stderr, "Creating triangles for %4.4d:%2.2d\n", file_id, section_id);
      // Reached when the cache is absent, damaged or does not fit the swath. Its error was cleared
      // above, since a refused cache is an ordinary case.
      status = qz_triangulate(verbose, swath, error);
      std::fprintf(stderr, " - Write triangles for %4.4d:%2.2d - %d pts %d triangles\n", file_id, section_id,
                   swath->npts, swath->ntri);
      if (status == QZ_SUCCESS) {
        status = crossfix_write_triangles(verbose, project, file_id, section_id, swath, error);
        // A cache that cannot be written (a full disk, a read-only project)
        // leaves the triangles in memory: the load succeeds, said once here,
        // with the write's error left for a caller that makes caches.
        if (status != QZ_SUCCESS && swath->ntri > 0) {
          std::fprintf(stderr, "Unable to write triangle file %s.tri - triangles kept in memory only\n",
                       crossfix_section_path(*project, file_id, section_id).c_str());
          status = QZ_SUCCESS;
        }
      }
    }
  }
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int crossfix_section_unload(int verbose, void **swathraw_ptr, void **swath_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  // The cast back to the real type is needed for the ping vectors to be destroyed; deleting a null
  // pointer does nothing. Neither of the caller's pointers is reset, so it must not use or unload
  // them again.
  delete static_cast<crfx_section_raw *>(*swathraw_ptr);
  int status = QZ_SUCCESS;
  if (*swath_ptr != nullptr) status = qz_contour_deall(verbose, static_cast<qz_contour_struct *>(*swath_ptr), error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int crossfix_section_translate(int verbose, crfx_project *project, int file_id, void *swathraw,
                                          void *swath_v, double zoffset, int *error) {
  *error = QZ_ERROR_NONE;
  // Missing swaths, a closed project or an unknown file leave everything as it was and count as
  // success.
  if (project == nullptr || !project->open || swathraw == nullptr || swath_v == nullptr || file_id < 0 ||
      file_id >= project->num_files)
    return QZ_SUCCESS;
  // The raw swath is only read. Each call starts again from the measured values, so repeated calls
  // with new biases or offsets do not add up.
  const auto &raw = *static_cast<crfx_section_raw *>(swathraw);
  auto &swath = *static_cast<qz_contour_struct *>(swath_v);
  const crfx_file &file = project->files[file_id];
  swath.npings = 0;
  swath.bath_min = swath.bath_max = 0.0;
  // The depth range is seeded from the first unflagged beam. Starting from 0 would leave 0 as the
  // minimum for depths of 120 to 180. With no such beam both ends remain 0.
  bool first = true;
  for (int i = 0; i < raw.npings && i < swath.npings_max; ++i) {
    const crfx_ping_raw &rp = raw.pings[i];
    qz_contour_ping &cp = swath.pings[i];
    swath.npings++;
    cp.time_d = rp.time_d;
    cp.navlon = rp.navlon;
    cp.navlat = rp.navlat;
    // The sum may pass 360, say 358 + 5 = 363, which sine and cosine take as 3.
    cp.heading = file.heading_bias + rp.heading;
    double mtodeglon = 0, mtodeglat = 0;
    qz_coor_scale(verbose, rp.navlat, &mtodeglon, &mtodeglat);
    const double sh = std::sin(kDtr * cp.heading), ch = std::cos(kDtr * cp.heading);
    // Limited by both sides, so neither the raw arrays nor the contour ping's allocated beams are
    // overrun.
    const int nbeams = std::min(static_cast<int>(rp.beamflag.size()), cp.beams_bath_alloc);
    cp.beams_bath = nbeams;
    for (int j = 0; j < nbeams; ++j) {
      // A flagged beam is placed at the ping's own position with depth 0, which overwrites older
      // values, and is left out of the depth range.
      if (rp.beamflag[j] & 1) {
        cp.beamflag[j] = 1;
        cp.bath[j] = 0.0;
        cp.bathlon[j] = rp.navlon;
        cp.bathlat[j] = rp.navlat;
        continue;
      }
      const double d = rp.draft, z = rp.bath[j], ac = rp.bathacrosstrack[j], al = rp.bathalongtrack[j];
      // Distance from the sensor to the sounding, with z - d as the depth below the sensor. It
      // stays fixed while the biases turn the beam.
      const double r = std::sqrt(ac * ac + (z - d) * (z - d) + al * al);
      double alpha = 0, beta = 0;
      // A sounding at the sensor itself has no direction. Leaving both angles at 0 avoids 0/0 and
      // yields the ping's position at depth d + zoffset.
      if (r > 0) {
        // alpha is the fore-and-aft angle and beta the angle across the track, from 0 at starboard
        // through 90 degrees straight down. Across 30, along 0 and 40 below the sensor give r =
        // 50, alpha = 0 and beta = 53.13 degrees. A roll bias of 1 degree makes it 54.13, so
        // across becomes 29.30 and the depth below the sensor 40.52.
        alpha = std::asin(al / r);
        // Rounding can push the ratio just past 1 or -1, where acos would return NaN.
        const double c = std::clamp(ac / r / std::cos(alpha), -1.0, 1.0);
        beta = std::acos(c) + kDtr * file.roll_bias;
      }
      const double a2 = r * std::cos(alpha) * std::cos(beta), l2 = r * std::sin(alpha);
      const double depth = r * std::cos(alpha) * std::sin(beta) + d + zoffset;
      cp.beamflag[j] = rp.beamflag[j];
      cp.bath[j] = depth;
      // Rotates the offsets from ship to map axes and scales them to degrees. At heading 0, across
      // goes east and along goes north; at heading 90, across goes south and along goes east.
      cp.bathlon[j] = rp.navlon + ch * mtodeglon * a2 + sh * mtodeglon * l2;
      cp.bathlat[j] = rp.navlat - sh * mtodeglat * a2 + ch * mtodeglat * l2;
      if (first) {
        swath.bath_min = swath.bath_max = depth;
        first = false;
      } else {
        swath.bath_min = std::min(swath.bath_min, depth);
        swath.bath_max = std::max(swath.bath_max, depth);
      }
    }
  }
  // Points that are already triangulated follow their beams to the new positions. The triangles
  // themselves are kept, so a change of bias needs no new triangulation. Points that refer to a
  // beam outside the swath are passed over.
  for (int k = 0; k < swath.npts; ++k) {
    const int i = swath.pingid[k], j = swath.beamid[k];
    if (i < 0 || i >= swath.npings || j < 0 || j >= swath.pings[i].beams_bath) continue;
    swath.x[k] = swath.pings[i].bathlon[j];
    swath.y[k] = swath.pings[i].bathlat[j];
    swath.z[k] = swath.pings[i].bath[j];
  }
  return QZ_SUCCESS;
}

extern "C" int crossfix_section_contour(int verbose, crfx_project *project, int fileid, int sectionid, void *swath_v,
                                        void *contour, int *error) {
  *error = QZ_ERROR_NONE;
  if (swath_v == nullptr) return QZ_SUCCESS;
  auto &swath = *static_cast<qz_contour_struct *>(swath_v);
  // Only the count is reset, so vectors from an earlier contouring no longer count as part of the
  // result.
  if (contour != nullptr) static_cast<crfx_contour_vectors *>(contour)->nvector = 0;
  // Copied on every call, so intervals changed in the project after the section was loaded take
  // effect here.
  swath.contour_int = project->cont_int;
  swath.color_int = project->col_int;
  swath.tick_int = project->tick_int;
  // Where neighbouring levels are the same double (depths moved by a huge
  // vertical offset, or a tiny interval) the level steps would never end.
  double reach = 0.0;
  // The largest depth measured in contour intervals: 5000 with an interval of 10 gives 500. fmax
  // passes over a NaN depth instead of letting it spread into the result.
  if (swath.contour_int > 0.0 && swath.z != nullptr)
    for (int k = 0; k < swath.npts; ++k) reach = std::fmax(reach, std::fabs(swath.z[k]) / swath.contour_int);
  // From 2^52 on, neighbouring doubles are at least 1 apart, so a level number has no finer steps
  // left. Such a section is not contoured, and the call reports success.
  const int status = reach < 0x1p52 ? qz_contour(verbose, &swath, error) : QZ_SUCCESS;
  // Also set when contouring was skipped above. Indices outside the project only leave the mark
  // unset.
  if (valid_section(project, fileid, sectionid)) project->files[fileid].sections[sectionid].contoured = 1;
  return status;
}

// Writes the header, then 12 bytes per point and 48 per triangle: 100 points and 180 triangles
// make 24 + 1200 + 8640 = 9864 bytes. The order of the fields must match the offsets used in
// crossfix_read_triangles.
extern "C" int crossfix_write_triangles(int verbose, crfx_project *project, int file_id, int section_id,
                                        void *swath_v, int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  const auto &swath = *static_cast<qz_contour_struct *>(swath_v);
  // A swath without triangles gets no cache file. crossfix_section_load passes this failure on,
  // because there is nothing in memory to fall back on.
  if (swath.ntri <= 0) {
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  std::vector<unsigned char> out(kTriangleHeader + 12 * static_cast<size_t>(swath.npts) +
                                 48 * static_cast<size_t>(swath.ntri));
  unsigned char *o = out.data();
  size_t at = 0;
  put_le<int32_t>(o, at, kTriangleMagic);
  // The two 16-bit fields fill bytes 4 to 7 and so put the scale at offset 8. Reading skips over
  // them.
  put_le<int16_t>(o, at, 1);
  put_le<int16_t>(o, at, 0);
  put_le<double>(o, at, swath.triangle_scale);
  put_le<int32_t>(o, at, swath.npts);
  put_le<int32_t>(o, at, swath.ntri);
  // Points are stored as ping and beam numbers, without coordinates. The reader takes positions
  // and depths from the current swath, so the cache survives a change of heading or roll bias.
  for (int k = 0; k < swath.npts; ++k) {
    put_le<int32_t>(o, at, swath.edge[k]);
    put_le<int32_t>(o, at, swath.pingid[k]);
    put_le<int32_t>(o, at, swath.beamid[k]);
  }
  // In memory the arrays run by corner and then triangle; in the file the twelve values of one
  // triangle lie together.
  for (int t = 0; t < swath.ntri; ++t) {
    for (int k = 0; k < 3; ++k) put_le<int32_t>(o, at, swath.iv[k][t]);
    for (int k = 0; k < 3; ++k) put_le<int32_t>(o, at, swath.ct[k][t]);
    for (int k = 0; k < 3; ++k) put_le<int32_t>(o, at, swath.cs[k][t]);
    for (int k = 0; k < 3; ++k) put_le<int32_t>(o, at, swath.ed[k][t]);
  }
  // Written whole beside the cache and renamed over it, as the project file
  // is: a failed write leaves the file that was there.
  const std::string path = crossfix_section_path(*project, file_id, section_id) + ".tri";
  *error = qz::names::replace_file(path, std::string_view(reinterpret_cast<const char *>(out.data()), out.size()));
  return *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

// The cache is checked whole against the swath before anything is kept:
// a stale or damaged file is refused and rebuilt by the caller.
extern "C" int crossfix_read_triangles(int verbose, crfx_project *project, int file_id, int section_id,
                                       void *swath_v, int *error) try {
  auto &swath = *static_cast<qz_contour_struct *>(swath_v);
  *error = QZ_ERROR_NONE;
  const std::string path = crossfix_section_path(*project, file_id, section_id) + ".tri";
  FileCloser f{std::fopen(path.c_str(), "rb")};
  if (f.fp == nullptr) {
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  unsigned char head[kTriangleHeader];
  if (std::fread(head, 1, sizeof(head), f.fp) != sizeof(head)) {
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  const int32_t magic = get_le<int32_t>(head);
  const double scale = get_le<double>(head + 8);
  const int32_t npts = get_le<int32_t>(head + 16), ntri = get_le<int32_t>(head + 20);
  // Each point stands for one beam, so the beams of all pings together set the upper limit for the
  // point count.
  long nbeams = 0;
  for (int i = 0; i < swath.npings; ++i) nbeams += swath.pings[i].beams_bath;
  // A planar triangulation of n points has fewer than 2n triangles.
  if (magic != kTriangleMagic || npts < 3 || ntri < 1 || npts > nbeams || ntri > 2L * npts) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  // The checks above bound this size by the swath: with at most two triangles per point it is no
  // more than 12 + 96 = 108 bytes per beam, whatever the header claims.
  const size_t body = 12 * static_cast<size_t>(npts) + 48 * static_cast<size_t>(ntri);
  // The extra byte lets a single read detect both faults: a short file returns less than body and
  // a file with trailing data returns body + 1.
  std::vector<unsigned char> bytes(body + 1);
  if (std::fread(bytes.data(), 1, bytes.size(), f.fp) != body) {
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  const unsigned char *pts = bytes.data(), *tri = bytes.data() + 12 * static_cast<size_t>(npts);
  // These numbers are used as indices into the pings further down, so they are tested against the
  // beam counts that translation has set.
  for (int k = 0; k < npts; ++k) {
    const int32_t i = get_le<int32_t>(pts + 12 * k + 4), j = get_le<int32_t>(pts + 12 * k + 8);
    if (i < 0 || i >= swath.npings || j < 0 || j >= swath.pings[i].beams_bath) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return QZ_FAILURE;
    }
  }
  for (int t = 0; t < ntri; ++t) {
    for (int k = 0; k < 3; ++k) {
      // v must be a point of this file, ct a triangle of this file or -1, and cs a value from 0 to
      // 2 or -1.
      const int32_t v = get_le<int32_t>(tri + 48 * t + 4 * k);
      const int32_t ct = get_le<int32_t>(tri + 48 * t + 12 + 4 * k);
      const int32_t cs = get_le<int32_t>(tri + 48 * t + 24 + 4 * k);
      if (v < 0 || v >= npts || ct < -1 || ct >= ntri || cs < -1 || cs > 2) {
        *error = QZ_ERROR_UNINTELLIGIBLE;
        return QZ_FAILURE;
      }
    }
  }
  // Room is made only after the whole file has passed, and the counts are set only after both
  // calls succeed, so a refusal leaves npts and ntri as they were.
  if (qz_contour_alloc_points(verbose, &swath, npts, error) != QZ_SUCCESS ||
      qz_contour_alloc_triangles(verbose, &swath, ntri, error) != QZ_SUCCESS) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  // The scale the triangles were built with replaces the one the load copied from the project.
  swath.triangle_scale = scale;
  swath.npts = npts;
  swath.ntri = ntri;
  for (int k = 0; k < npts; ++k) {
    swath.edge[k] = get_le<int32_t>(pts + 12 * k);
    swath.pingid[k] = get_le<int32_t>(pts + 12 * k + 4);
    swath.beamid[k] = get_le<int32_t>(pts + 12 * k + 8);
  }
  for (int t = 0; t < ntri; ++t) {
    for (int k = 0; k < 3; ++k) {
      swath.iv[k][t] = get_le<int32_t>(tri + 48 * t + 4 * k);
      swath.ct[k][t] = get_le<int32_t>(tri + 48 * t + 12 + 4 * k);
      swath.cs[k][t] = get_le<int32_t>(tri + 48 * t + 24 + 4 * k);
      swath.ed[k][t] = get_le<int32_t>(tri + 48 * t + 36 + 4 * k);
    }
  }
  // Fills in the coordinates the file leaves out. The depth range is taken anew from the
  // triangulated points alone, replacing the one translation found over the unflagged beams.
  for (int k = 0; k < npts; ++k) {
    const qz_contour_ping &cp = swath.pings[swath.pingid[k]];
    const int j = swath.beamid[k];
    swath.x[k] = cp.bathlon[j];
    swath.y[k] = cp.bathlat[j];
    swath.z[k] = cp.bath[j];
    if (k == 0) {
      swath.bath_min = swath.bath_max = swath.z[k];
    } else {
      swath.bath_min = std::min(swath.bath_min, swath.z[k]);
      swath.bath_max = std::max(swath.bath_max, swath.z[k]);
    }
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

// Sensor depths of projects older than 3.08 come from the section files.
// An unreadable section file is reported and skipped; its nav points keep
// the sensor depths they have.
extern "C" int crossfix_fix_section_sensordepth(int verbose, crfx_project *project, int *error) try {
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  for (int f = 0; f < project->num_files; ++f) {
    crfx_file &file = project->files[f];
    for (int s = 0; s < file.num_sections; ++s) {
      crfx_section &section = file.sections[s];
      const std::string path = crossfix_section_path(*project, f, s);
      void *swath_io = nullptr;
      int beams_bath = 0;
      // Reported and skipped: one missing file must not cost the project.
      if (!open_section(verbose, path, &swath_io, &beams_bath, error)) continue;
      ReadArrays a;
      if (!a.register_with(verbose, swath_io, error)) {
        const char *message = nullptr;
        qz_error(verbose, *error, &message);
        std::fprintf(stderr, "\nSONARCORE Error allocating data arrays:\n%s\n", message);
        // Closed with a local error code so that the registration error is not overwritten.
        int e = 0;
        qz_close(verbose, &swath_io, &e);
        status = QZ_FAILURE;
        continue;
      }
      // count numbers the data records from 0 and isnav is the next nav point to fill. Ids of 0,
      // 40 and 80 are met at the 1st, 41st and 81st data record. They must not decrease within a
      // section, since a number already passed is not met again.
      int isnav = 0, count = 0;
      // Reading stops as soon as the last nav point has its depth, so the rest of the file is not
      // read.
      while (isnav < section.num_snav) {
        void *store = nullptr;
        int kind = 0, time_i[7] = {0}, nbath = 0, namp = 0, nss = 0;
        double time_d = 0, navlon = 0, navlat = 0, speed = 0, heading = 0, distance = 0, altitude = 0,
               sonardepth = 0;
        char comment[QZ_COMMENT_LENGTH] = {0};
        const int st = qz_get_all(verbose, swath_io, &store, &kind, time_i, &time_d, &navlon, &navlat, &speed, &heading,
                                  &distance, &altitude, &sonardepth, &nbath, &namp, &nss, a.beamflag, a.bath, a.amp,
                                  a.across, a.along, a.ss, a.ssacross, a.ssalong, comment, error);
        // If the file ends early, the nav points not yet reached keep their old depths, and the
        // next section starts without an error.
        if (*error > QZ_ERROR_NONE) {
          *error = QZ_ERROR_NONE;
          break;
        }
        // Other records do not raise count, because snav_id counts data records only.
        if (st != QZ_SUCCESS || kind != QZ_DATA_DATA) continue;
        // A one-ping section holds two nav points on the same ping.
        while (isnav < section.num_snav && count == section.snav_id[isnav]) {
          section.snav_sensordepth[isnav] = sonardepth;
          // The last three numbers are the ping time, the nav point's stored time and their
          // difference. A difference far from zero shows that the id points to another ping.
          std::fprintf(stderr,
                       "Update sensordepth section %4.4d:%4.4d:%2.2d  %4d/%2d/%2d %2d:%2d:%2d.%6.6d  %.6f %.6f %.6f\n",
                       f, s, isnav, time_i[0], time_i[1], time_i[2], time_i[3], time_i[4], time_i[5], time_i[6],
                       time_d, section.snav_time_d[isnav], section.snav_time_d[isnav] - time_d);
          isnav++;
        }
        // Raised after the comparison, so that the first data record is matched as number 0.
        count++;
      }
      status = qz_close(verbose, &swath_io, error);
    }
  }
  return status;
}
QZ_ENTRY_CATCH(error)
