// Import of survey data into sections: one swath file or a datalist is cut
// into short sections along track, each written as its own format-71 file,
// with the file's navigation as text beside them.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "crossfix/crossfix_internal.hpp"
#include "crossfix/crossfix_prog.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_datalist.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_process.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_vrtaih.h"

namespace {

constexpr double kDtr = 0.017453292519943295;
constexpr double kRtd = 57.295779513082323;

// The message starts as an empty string, so a caller can hand the result straight to a %s even if
// the library sets no text for the code.
const char *error_text(int error) {
  const char *message = "";
  qz_error(crfx.crfx_verbose, error, &message);
  return message;
}

// The eight arrays the library keeps grown with the data it reads.
struct ReadArrays {
  char *beamflag = nullptr;
  double *bath = nullptr, *amp = nullptr, *across = nullptr, *along = nullptr;
  double *ss = nullptr, *ssacross = nullptr, *ssalong = nullptr;

  // The library is given the address of each pointer, not its value, so this object must stay
  // where it is while swath_io is open, and a pointer copied out before a read may be stale after
  // it. The chain stops at the first registration that fails and leaves that call's code in
  // *error.
  bool register_with(int verbose, void *swath_io, int *error) {
    return qz_register_array(verbose, swath_io, 1, sizeof(char), (void **)&beamflag, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 1, sizeof(double), (void **)&bath, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 1, sizeof(double), (void **)&across, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 1, sizeof(double), (void **)&along, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 2, sizeof(double), (void **)&amp, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 3, sizeof(double), (void **)&ss, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 3, sizeof(double), (void **)&ssacross, error) == QZ_SUCCESS &&
           qz_register_array(verbose, swath_io, 3, sizeof(double), (void **)&ssalong, error) == QZ_SUCCESS;
  }
};

// One record as qz_get_all hands it over.
struct Record {
  void *store = nullptr;
  int kind = 0;
  int time_i[7] = {0};
  double time_d = 0, navlon = 0, navlat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  int nbath = 0, namp = 0, nss = 0;
  char comment[QZ_COMMENT_LENGTH] = {0};
  int status = 0, error = 0;

  // Neither status nor error is returned, so the caller must look at error after each read: values
  // above QZ_ERROR_NONE end the reading loops here, values below it mark a single record. The
  // array contents last until the next read into the same ReadArrays.
  void read(int verbose, void *swath_io, ReadArrays &a) {
    status = qz_get_all(verbose, swath_io, &store, &kind, time_i, &time_d, &navlon, &navlat, &speed, &heading, &distance,
                        &altitude, &sonardepth, &nbath, &namp, &nss, a.beamflag, a.bath, a.amp, a.across, a.along,
                        a.ss, a.ssacross, a.ssalong, comment, &error);
  }
};

// Both the import and the coverage pass open their input here, so the same bounds, time window,
// speed and gap limits from crfx apply to the survey file and to the sections made from it. The
// beam counts are dropped because each record brings its own.
bool open_read(const char *path, int format, void **swath_io, int *error) {
  int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
  if (qz_read_init(crfx.crfx_verbose, path, format, crfx.crfx_pings, crfx.crfx_lonflip,
                   crfx.crfx_bounds, crfx.crfx_btime_i, crfx.crfx_etime_i, crfx.crfx_speedmin, crfx.crfx_timegap,
                   swath_io, &crfx.crfx_btime_d, &crfx.crfx_etime_d, &beams_bath, &beams_amp, &pixels_ss,
                   error) != QZ_SUCCESS) {
    std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_read_init>:\n%s\n", error_text(*error));
    std::fprintf(stderr, "\nSwath sonar File <%s> not initialized for reading\n", path);
    return false;
  }
  return true;
}

// Interferometric pings binned into a fixed fan of pseudo-beams; port
// soundings wait in the bins for the following starboard ping.
struct Binner {
  // One entry per pseudo-beam, with the same index in all four. The vectors hold running sums, and
  // division by count takes place only when a ping is handed back.
  std::vector<int> count;
  std::vector<double> bath, across, along;
  double port_time = 0, starboard_time = 0;

  void clear() {
    std::fill(count.begin(), count.end(), 0);
    std::fill(bath.begin(), bath.end(), 0.0);
    std::fill(across.begin(), across.end(), 0.0);
    std::fill(along.begin(), along.end(), 0.0);
  }

  // Returns false for a port ping, which is not imported.
  bool bin(double time_d, double speed, double sonardepth, std::vector<char> &f, std::vector<double> &z,
           std::vector<double> &x, std::vector<double> &l, int &nbath) {
    // A changed bin count resizes the arrays and drops whatever soundings were waiting in them.
    const int nbins = crfx.crfx_bin_beams_bath;
    if (static_cast<int>(count.size()) != nbins) {
      count.assign(nbins, 0);
      bath.assign(nbins, 0.0);
      across.assign(nbins, 0.0);
      along.assign(nbins, 0.0);
    }
    double sum = 0, amax = 0;
    int ngood = 0;
    for (int i = 0; i < nbath; ++i) {
      if (f[i] & 1) continue;
      sum += x[i];
      amax = std::max(amax, std::fabs(x[i]));
      ngood++;
    }
    const double m = ngood > 0 ? sum / ngood : 0.0;
    bool port = false;
    // The side is judged from the mean across-track distance against a quarter of the largest one.
    // Distances of 10, 20 and 30 give a mean of 20 against 7.5, so starboard; the same with minus
    // signs is port; a ping spread evenly about zero is neither. Starboard keeps the sums so that
    // it joins the waiting port soundings, while the other two cases begin with empty bins. With
    // no good beam the mean is 0, which counts as neither.
    if (m > 0.25 * amax) {
      starboard_time = time_d;
    } else {
      port_time = time_d;
      clear();
      port = m < -0.25 * amax;
    }
    const double width = crfx.crfx_bin_pseudobeamwidth, swath = crfx.crfx_bin_swathwidth;
    for (int i = 0; i < nbath; ++i) {
      if (f[i] & 1) continue;
      const double angle = kRtd * std::atan(x[i] / (z[i] - sonardepth));
      // A beam at the sensor depth right below it has no angle.
      if (!std::isfinite(angle)) continue;
      // Bin k is centred on k * width - swath / 2. With a swath of 120 and a width of 1, a
      // sounding 100 out and 100 below the sensor lies at 45 degrees, and floor(45 + 60 + 0.5)
      // puts it in bin 105.
      const double k = std::floor((angle + 0.5 * swath + 0.5 * width) / width);
      // The test is made on the double, before the cast, because converting an out-of-range value
      // to int is undefined. Written as a negation it also turns away NaN.
      if (!(k >= 0.0 && k < nbins)) continue;
      const int kb = static_cast<int>(k);
      count[kb]++;
      bath[kb] += z[i];
      across[kb] += x[i];
      along[kb] += l[i];
    }
    // The return comes after the soundings were added to the sums, so a port ping is dropped as a
    // record but its beams are still there for the starboard ping.
    if (port) return false;
    // The caller's vectors may be shorter than the fan, as they were sized for the beams read.
    // They are never shrunk here, so nbath and not size() tells how many entries count.
    if (static_cast<int>(f.size()) < nbins) {
      f.resize(nbins);
      z.resize(nbins);
      x.resize(nbins);
      l.resize(nbins);
    }
    nbath = nbins;
    const double dt = starboard_time - port_time;
    for (int k = 0; k < nbins; ++k) {
      if (count[k] > 0) {
        f[k] = QZ_FLAG_NONE;
        z[k] = bath[k] / count[k];
        x[k] = across[k] / count[k];
        l[k] = along[k] / count[k];
        // Port soundings, those with a negative across-track mean, were taken dt seconds before
        // the starboard ping that carries them, so they are moved back by the way made since.
        // Dividing by 3.6 turns km/h into m/s: 0.2 s at 9 km/h shifts them by -0.5 m. A port ping
        // half a second or more earlier gets no shift.
        if (dt > 0.0 && dt < 0.5 && x[k] < 0.0) l[k] += -dt * speed / 3.6;
      } else {
        f[k] = QZ_FLAG_NULL;
        z[k] = x[k] = l[k] = 0.0;
      }
    }
    return true;
  }
};

// Appends at index num_snav without checking for room, so callers test CRFX_SNAV_NUM first. The
// ping must already be counted in num_pings, since snav_id is the index of the latest ping in the
// section. The section, file and project counters move together.
void add_snav(crfx_project &p, crfx_file &file, crfx_section &s, double time_d, double lon, double lat) {
  const int n = s.num_snav;
  s.snav_id[n] = s.num_pings - 1;
  s.snav_num_ties[n] = 0;
  s.snav_distance[n] = s.distance;
  s.snav_time_d[n] = time_d;
  s.snav_lon[n] = lon;
  s.snav_lat[n] = lat;
  s.snav_lon_offset[n] = s.snav_lat_offset[n] = s.snav_z_offset[n] = 0.0;
  s.num_snav++;
  file.num_snavs++;
  p.num_snavs++;
}

// The closing nav point of a section: a new one, or the last one moved to
// the end when it lies less than half a spacing before it.
void close_snavs(crfx_project &p, crfx_file &file, crfx_section &s, double lon, double lat) {
  const int n = s.num_snav;
  const double spacing = p.section_length / 10.0;
  // With a section length of 5 the spacing is 0.5. Four points at 0, 0.5, 1.0 and 1.5 put the
  // limit at 3.5 * 0.5 = 1.75: an end at 1.8 gets a fifth point, an end at 1.6 takes over the
  // fourth. A section with one point gets a second whatever its length, so that it has both a
  // start and an end.
  if ((n == 1 || s.distance >= (n - 0.5) * spacing) && n < CRFX_SNAV_NUM) {
    add_snav(p, file, s, s.etime_d, lon, lat);
  } else if (n > 1) {
    s.snav_id[n - 1] = s.num_pings - 1;
    s.snav_distance[n - 1] = s.distance;
    s.snav_time_d[n - 1] = s.etime_d;
    s.snav_lon[n - 1] = lon;
    s.snav_lat[n - 1] = lat;
    s.snav_lon_offset[n - 1] = s.snav_lat_offset[n - 1] = s.snav_z_offset[n - 1] = 0.0;
  }
}

// Marks the mask cells that hold soundings by reading the finished section files back. This can't
// be done during import, because the cell size depends on the section's final bounds. The files
// must be closed before this runs. A section that can't be read back is passed over and the rest
// go on.
void coverage_pass(crfx_project &p, crfx_file &file) {
  const int verbose = crfx.crfx_verbose;
  for (int s = 0; s < file.num_sections; ++s) {
    crfx_section &section = file.sections[s];
    const std::string path = crossfix_section_path(p, file.id, s);
    void *swath_io = nullptr;
    int error = 0;
    if (!open_read(path.c_str(), QZF_QZVRTAIH, &swath_io, &error)) continue;
    ReadArrays a;
    if (!a.register_with(verbose, swath_io, &error)) {
      std::fprintf(stderr, "\nSONARCORE Error allocating data arrays:\n%s\n", error_text(error));
      qz_close(verbose, &swath_io, &error);
      continue;
    }
    const double dx = (section.lonmax - section.lonmin) / CRFX_MASK_DIM;
    const double dy = (section.latmax - section.latmin) / CRFX_MASK_DIM;
    for (;;) {
      Record r;
      r.read(verbose, swath_io, a);
      if (r.error > QZ_ERROR_NONE) break;
      if (r.kind != QZ_DATA_DATA) continue;
      // A ping marked merely for its speed or a time gap still counts, the same rule as in
      // import_file.
      if (r.error >= QZ_ERROR_SPEED_TOO_SMALL && r.error <= QZ_ERROR_TIME_GAP) r.error = QZ_ERROR_NONE;
      if (r.error != QZ_ERROR_NONE) continue;
      double mtodeglon = 0, mtodeglat = 0;
      qz_coor_scale(verbose, r.navlat, &mtodeglon, &mtodeglat);
      const double hx = std::sin(kDtr * r.heading), hy = std::cos(kDtr * r.heading);
      const double navlon = crossfix::lon_beside(r.navlon, 0.5 * (section.lonmin + section.lonmax));
      for (int j = 0; j < r.nbath; ++j) {
        if (a.beamflag[j] & 1) continue;
        // Turns across and along distances into east and north by the heading. At heading 90 hx is
        // 1 and hy is 0, so a sounding 10 m to starboard moves 10 m south and one 10 m ahead moves
        // 10 m east.
        const double lon = navlon + hy * mtodeglon * a.across[j] + hx * mtodeglon * a.along[j];
        const double lat = r.navlat - hx * mtodeglat * a.across[j] + hy * mtodeglat * a.along[j];
        // The cell numbers stay doubles until they have passed the range test. If the section has
        // no width or height, the division by zero gives infinity or NaN, which fails the test, so
        // no such value reaches the cast. Longitude runs fastest in the mask.
        const double fi = std::trunc((lon - section.lonmin) / dx), fj = std::trunc((lat - section.latmin) / dy);
        if (fi >= 0.0 && fi < CRFX_MASK_DIM && fj >= 0.0 && fj < CRFX_MASK_DIM)
          section.coverage[static_cast<int>(fi) + CRFX_MASK_DIM * static_cast<int>(fj)] = 1;
      }
    }
    qz_close(verbose, &swath_io, &error);
  }
}

// The file's output section swath file while it is being written; failed
// is set once a section file could not be made, or a record or the close
// not written.
struct SectionOutput {
  void *swath_io = nullptr;
  // Obtained from swath_io through qz_get_store, so it is cleared together with it and must not be
  // used after close().
  qzsys_vrtaih *store = nullptr;
  bool failed = false;

  bool open() const { return swath_io != nullptr; }
  // May be called again without effect. A failed close counts as a failed write, so import_file
  // must call this before it looks at failed; the call from the destructor is for early exits. The
  // flag is not reset between sections, so one bad section condemns the whole file.
  void close() {
    if (swath_io == nullptr) return;
    int error = 0;
    if (qz_close(crfx.crfx_verbose, &swath_io, &error) != QZ_SUCCESS) failed = true;
    swath_io = nullptr;
    store = nullptr;
  }
  ~SectionOutput() { close(); }
};

// Paths too long for the buffer are cut by snprintf, which matters because import_file also
// reports the paths it refused for their length. It also takes down the progress message.
void report_failure(int format, const char *path) {
  char text[CRFX_TEXT + 64];
  std::snprintf(text, sizeof(text), "Unable to import format %d file: %s\n", format, path);
  do_info_append(text, 1);
  do_message_hide();
}

// Makes sure there is a slot at index num_files. The allocation count is raised after the resize
// has succeeded, so on a lack of memory it still matches the vector. The resize can move the
// elements, so references into p.files must be taken after this call.
bool grow_files(crfx_project &p) {
  if (p.num_files < p.num_files_alloc) return true;
  try {
    qz::maybe_throw_for_test("crossfix_grow_files");
    p.files.resize(static_cast<size_t>(p.num_files_alloc) + CRFX_ALLOC_NUM);
  } catch (const std::bad_alloc &) {
    return false;
  }
  p.num_files_alloc += CRFX_ALLOC_NUM;
  return true;
}

// Works as grow_files does, and can likewise move the sections: import_file takes its references
// to the new and the previous section after this call.
bool grow_sections(crfx_file &f) {
  if (f.num_sections < f.num_sections_alloc) return true;
  try {
    qz::maybe_throw_for_test("crossfix_grow_sections");
    f.sections.resize(static_cast<size_t>(f.num_sections_alloc) + CRFX_ALLOC_NUM);
  } catch (const std::bad_alloc &) {
    return false;
  }
  f.num_sections_alloc += CRFX_ALLOC_NUM;
  return true;
}

// Returns 1 if at least one ping was imported and the input was read to its end, otherwise 0 after
// reporting the failure. For each good ping the order is fixed: decide whether a new section is
// due, close the nav points of the old one, set up the new one, then add the ping. A nonzero
// firstfile keeps the file from being joined to the one before it in the project.
int import_file(const char *path, int format, int firstfile) {
  crfx_project &p = crfx.project;
  const int verbose = crfx.crfx_verbose;
  if (!p.open || path == nullptr || std::strlen(path) >= CRFX_TEXT) {
    crfx.crfx_error = QZ_ERROR_BAD_PARAMETER;
    report_failure(format, path != nullptr ? path : "");
    return 0;
  }

  // A processed version beside the file is imported in its place.
  std::string root(std::strlen(path) + 1, '\0');
  int guessed = 0, error = 0;
  // The buffer is as long as the path, so it is cut at the terminator before anything is appended.
  // A root of line7 with format 88 gives line7p.qz88; if that doesn't exist or is a directory, the
  // path as given is read.
  if (qz_get_format(verbose, path, root.data(), &guessed, &error) == QZ_SUCCESS)
    root.resize(std::strlen(root.c_str()));
  else
    root = path;
  std::string input = root + "p.qz" + std::to_string(format);
  struct stat st;
  if (stat(input.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) input = path;

  {
    const size_t slash = input.rfind('/');
    const std::string tail = slash == std::string::npos ? input : input.substr(slash);
    char text[CRFX_TEXT + 64];
    std::snprintf(text, sizeof(text), "Importing format %d data from %s", format, tail.c_str());
    do_message_show(text);
    std::fprintf(stderr, "%s\n", text);
  }
  // Set before anything is read, so even an import that fails from here on discards the inversion
  // and marks the grid out of date.
  p.inversion_status = CRFX_MODEL_NONE;
  p.grid_status = CRFX_MODEL_OUTOFDATE;

  if (!grow_files(p)) {
    crfx.crfx_error = QZ_ERROR_NO_MEMORY;
    std::fprintf(stderr, "\nError in function <%s>:\n%s\n", "crossfix_import_file", error_text(crfx.crfx_error));
    std::fprintf(stderr, "\nImportation of <%s> not attempted\n", input.c_str());
    report_failure(format, path);
    return 0;
  }

  void *swath_io = nullptr;
  if (!open_read(input.c_str(), format, &swath_io, &crfx.crfx_error)) {
    report_failure(format, path);
    return 0;
  }
  ReadArrays a;
  if (!a.register_with(verbose, swath_io, &crfx.crfx_error)) {
    qz_close(verbose, &swath_io, &error);
    report_failure(format, path);
    return 0;
  }
  // Named by the index the file will get as its id once its first good ping arrives.
  const std::string navpath = crossfix_nav_path(p, p.num_files);
  FILE *nfp = std::fopen(navpath.c_str(), "wb");
  if (nfp == nullptr) {
    crfx.crfx_error = QZ_ERROR_OPEN_FAIL;
    qz_close(verbose, &swath_io, &error);
    report_failure(format, path);
    return 0;
  }

  // What the project held before, for a file whose sections could not be
  // written whole.
  const int files_before = p.num_files, pings_before = p.num_pings, snavs_before = p.num_snavs,
            beams_before = p.num_beams;
  // The project entry is made at the first good ping. Until then ifile stays -1, so an input
  // without good pings adds no file to the project.
  bool new_file = true, new_section = false, stopped = false;
  int sonartype = QZ_SONARTYPE_UNKNOWN, sensorhead = 0;
  int ifile = -1, pings_read = 0, sections_added = 0;
  double last_lon = 0, last_lat = 0;
  SectionOutput out;
  Binner binner;
  std::vector<char> f;
  std::vector<double> z, x, l;
  int last_status = QZ_SUCCESS;

  for (;;) {
    Record r;
    r.read(verbose, swath_io, a);
    last_status = r.status;
    double draft = r.sonardepth, roll = 0, pitch = 0, heave = 0;
    const bool survey = r.kind == QZ_DATA_DATA && r.error <= QZ_ERROR_NONE;
    // Works on a copy of the kind and its own error variable, so a failed extraction can't change
    // how the record is treated. Draft then stays at the sonar depth and roll, pitch and heave at
    // zero.
    if (r.error == QZ_ERROR_NONE && (r.kind == QZ_DATA_DATA || r.kind == QZ_DATA_NAV)) {
      int kind = r.kind, e = 0;
      qz_extract_nav(verbose, swath_io, r.store, &kind, r.time_i, &r.time_d, &r.navlon, &r.navlat, &r.speed, &r.heading,
                     &draft, &roll, &pitch, &heave, &e);
    }
    int nbath = 0;
    if (survey) {
      if (r.error >= QZ_ERROR_SPEED_TOO_SMALL && r.error <= QZ_ERROR_TIME_GAP) r.error = QZ_ERROR_NONE;
      // A position of exactly 0, 0 is taken as no position, and the ping is left out.
      if (r.navlon == 0.0 && r.navlat == 0.0) r.error = QZ_ERROR_IGNORE;
      int e = 0;
      qz_sensorhead(verbose, swath_io, r.store, &sensorhead, &e);
      if (sonartype == QZ_SONARTYPE_UNKNOWN) qz_sonartype(verbose, swath_io, r.store, &sonartype, &e);
      nbath = std::max(r.nbath, 0);
      if (static_cast<int>(f.size()) < nbath) {
        f.resize(nbath);
        z.resize(nbath);
        x.resize(nbath);
        l.resize(nbath);
      }
      // The ping is worked on in copies because binning can change the number of beams, possibly
      // beyond the size of the library's arrays, and unusable beams are overwritten further down.
      std::copy(a.beamflag, a.beamflag + nbath, f.begin());
      std::copy(a.bath, a.bath + nbath, z.begin());
      std::copy(a.across, a.across + nbath, x.begin());
      std::copy(a.along, a.along + nbath, l.begin());
      // The binner sees a ping only if it has no error so far. A port ping is marked to be
      // ignored, so it makes no section and is not written, while its soundings wait in the bins.
      if (sonartype == QZ_SONARTYPE_INTERFEROMETRIC && r.error == QZ_ERROR_NONE &&
          !binner.bin(r.time_d, r.speed, r.sonardepth, f, z, x, l, nbath))
        r.error = QZ_ERROR_IGNORE;
    }
    const bool good = survey && r.error == QZ_ERROR_NONE;

    if (good) {
      if (new_file) {
        ifile = p.num_files;
        crfx_file &file = p.files[ifile];
        // The slot may still hold a file that was taken out of the project after a failed write,
        // so it is cleared first.
        file = crfx_file{};
        file.status = CRFX_FILE_GOODNAV;
        file.id = ifile;
        file.output_id = 0;
        std::snprintf(file.file, sizeof(file.file), "%s", path);
        char rel[QZ_PATH_MAXLINE];
        std::snprintf(rel, sizeof(rel), "%s", path);
        qz_get_relative_path(verbose, rel, p.path, &error);
        std::snprintf(file.path, sizeof(file.path), "%s", rel);
        file.format = format;
        int mode = 0;
        double heading_offset = 0, rb = 0, rbp = 0, rbs = 0;
        if (qz_pr_get_heading(verbose, path, &mode, &heading_offset, &error) == QZ_SUCCESS && (mode == 2 || mode == 3))
          file.heading_bias_import = heading_offset;
        mode = 0;
        if (qz_pr_get_rollbias(verbose, path, &mode, &rb, &rbp, &rbs, &error) == QZ_SUCCESS) {
          if (mode == 1) file.roll_bias_import = rb;
          // Two separate values are reduced to their mean, so 0.4 and 0.6 are recorded as 0.5.
          if (mode == 2) file.roll_bias_import = 0.5 * (rbp + rbs);
        }
        p.num_files++;
        new_section = true;
        new_file = false;
      } else {
        const crfx_file &file = p.files[ifile];
        const crfx_section &s = file.sections[file.num_sections - 1];
        // The ping that would reach the length starts the next section: with a length of 5, a
        // distance of 4.98 and a step of 0.03 give 5.01. The sounding limit is tested before the
        // ping is added, so a section can exceed it by up to one ping's beams.
        if (s.distance + r.distance >= p.section_length || s.num_beams >= p.section_soundings) new_section = true;
      }
    }

    const bool fatal = r.error > QZ_ERROR_NONE;
    // Must come before the new section is added, while the last section is still the old one.
    // last_lon and last_lat then hold the position of its final ping. The same step closes the
    // last section at the end of the input.
    if ((fatal || new_section) && ifile >= 0) {
      crfx_file &file = p.files[ifile];
      if (file.num_sections > 0 && file.sections[file.num_sections - 1].num_pings > 0)
        close_snavs(p, file, file.sections[file.num_sections - 1], last_lon, last_lat);
    }

    if (good && new_section) {
      out.close();
      crfx_file &file = p.files[ifile];
      if (!grow_sections(file)) {
        crfx.crfx_error = QZ_ERROR_NO_MEMORY;
        stopped = true;
        break;
      }
      const int is = file.num_sections;
      crfx_section &s = file.sections[is];
      s = crfx_section{};
      s.globaltie.status = 0;
      s.globaltie.snav = -1;
      // Indexes, within the whole project, of the first ping and nav point of this section.
      s.global_start_ping = p.num_pings;
      s.global_start_snav = p.num_snavs;
      const crfx_section *previous = nullptr;
      if (is > 0)
        previous = &file.sections[is - 1];
      else if (p.num_files >= 2 && !firstfile && p.files[ifile - 1].num_sections > 0)
        previous = &p.files[ifile - 1].sections[p.files[ifile - 1].num_sections - 1];
      // Sections less than 120 s apart share a nav point: the closing one of the earlier section
      // is also the first of this one. With 11 points so far the section starts at index 10, and
      // stepping the counters back lets the add_snav that follows bring them to 11 again, so the
      // point isn't counted twice.
      if (previous != nullptr && std::fabs(r.time_d - previous->etime_d) < 120.0) {
        s.continuity = 1;
        s.global_start_snav--;
        file.num_snavs--;
        p.num_snavs--;
      }
      s.distance = 0.0;
      s.btime_d = s.etime_d = r.time_d;
      s.lonmin = s.lonmax = r.navlon;
      s.latmin = s.latmax = r.navlat;
      s.depthmin = s.depthmax = 0.0;
      file.num_sections++;
      sections_added++;
      new_section = false;

      const std::string spath = crossfix_section_path(p, file.id, is);
      int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
      if (qz_write_init(verbose, spath.c_str(), QZF_QZVRTAIH, &out.swath_io, &beams_bath, &beams_amp, &pixels_ss,
                        &error) != QZ_SUCCESS) {
        std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_write_init>:\n%s\n", error_text(error));
        std::fprintf(stderr, "\nSwath sonar File <%s> not initialized for writing\n", spath.c_str());
        out.swath_io = nullptr;
        // Its pings would be counted in a section that has no file.
        out.failed = true;
      } else {
        void *store = nullptr;
        if (qz_get_store(verbose, out.swath_io, &store, &error) != QZ_SUCCESS || store == nullptr) {
          std::fprintf(stderr, "\nSONARCORE Error allocating data arrays:\n%s\n", error_text(error));
          out.close();
          out.failed = true;
        } else {
          out.store = static_cast<qzsys_vrtaih *>(store);
          out.store->kind = QZ_DATA_DATA;
          out.store->beams_amp = out.store->pixels_ss = 0;
          out.store->topo_type = static_cast<uint8_t>(std::clamp(sonartype, 0, 255));
        }
      }
    }

    if (good) {
      crfx_file &file = p.files[ifile];
      crfx_section &s = file.sections[file.num_sections - 1];
      if (s.num_pings > 1) s.distance += r.distance;
      double mtodeglon = 0, mtodeglat = 0;
      qz_coor_scale(verbose, r.navlat, &mtodeglon, &mtodeglat);
      const double hx = std::sin(kDtr * r.heading), hy = std::cos(kDtr * r.heading);
      // A section across 180 keeps to the side it began on, as narrow as
      // it is; its mask is made the same way.
      const double navlon = crossfix::lon_beside(r.navlon, 0.5 * (s.lonmin + s.lonmax));
      s.num_pings++;
      file.num_pings++;
      p.num_pings++;
      pings_read++;
      s.etime_d = r.time_d;
      last_lon = r.navlon;
      last_lat = r.navlat;
      // Nav points fall at each tenth of the section length. The first ping qualifies because 0 >=
      // 0, so a section starts with a point. This has to follow the increment of num_pings, which
      // add_snav relies on.
      if (s.distance >= s.num_snav * p.section_length / 10.0 && s.num_snav < CRFX_SNAV_NUM)
        add_snav(p, file, s, r.time_d, r.navlon, r.navlat);

      double dmax = 0, xmax = 0;
      for (int j = 0; j < nbath; ++j) {
        // A depth of exactly zero is treated as no sounding. Such beams are written as null and
        // kept out of the counts, bounds and scales.
        if ((f[j] & 1) || z[j] == 0.0) {
          f[j] = QZ_FLAG_NULL;
          z[j] = x[j] = l[j] = 0.0;
          continue;
        }
        s.num_beams++;
        file.num_beams++;
        p.num_beams++;
        const double lon = navlon + hy * mtodeglon * x[j] + hx * mtodeglon * l[j];
        const double lat = r.navlat - hx * mtodeglat * x[j] + hy * mtodeglat * l[j];
        if (lon != 0.0) {
          s.lonmin = std::min(s.lonmin, lon);
          s.lonmax = std::max(s.lonmax, lon);
        }
        if (lat != 0.0) {
          s.latmin = std::min(s.latmin, lat);
          s.latmax = std::max(s.latmax, lat);
        }
        // Zero stands for no depth yet, so the first sounding sets both limits: after 40 and then
        // 35 they are 35 and 40.
        s.depthmin = s.depthmin == 0.0 ? z[j] : std::min(s.depthmin, z[j]);
        s.depthmax = s.depthmax == 0.0 ? z[j] : std::max(s.depthmax, z[j]);
        dmax = std::max(dmax, std::fabs(z[j]));
        xmax = std::max({xmax, std::fabs(x[j]), std::fabs(l[j])});
      }
      if (out.open()) {
        qzsys_vrtaih &store = *out.store;
        store.kind = QZ_DATA_DATA;
        store.sensorhead = sensorhead;
        // The scale makes the largest value at most 32000 steps. A depth of 6400 gives 0.2, while
        // 20 would give 0.000625 and is held at 0.001. The lower limit also keeps the scale above
        // zero for a ping without soundings.
        store.depth_scale = static_cast<float>(std::max(0.001, dmax / 32000.0));
        store.distance_scale = static_cast<float>(std::max(0.001, xmax / 32000.0));
        store.sonardepth = draft - heave;
        store.roll = static_cast<float>(roll);
        store.pitch = static_cast<float>(pitch);
        store.heave = static_cast<float>(heave);
        if (qz_put_all(verbose, out.swath_io, out.store, 1, QZ_DATA_DATA, r.time_i, r.time_d, r.navlon, r.navlat,
                       r.speed, r.heading, nbath, 0, 0, f.data(), z.data(), nullptr, x.data(), l.data(), nullptr,
                       nullptr, nullptr, nullptr, &error) != QZ_SUCCESS)
          out.failed = true;
      }
    }

    // The navigation text takes more than the imported pings: navigation records, port pings and
    // ignored pings are written too, provided they carry a time.
    if (!fatal && (r.kind == QZ_DATA_DATA || r.kind == QZ_DATA_NAV) && r.time_d > 0.0 && r.time_i[0] > 0) {
      std::fprintf(nfp,
                   "%4.4d %2.2d %2.2d %2.2d %2.2d %2.2d.%6.6d %16.6f %.10f %.10f %.2f %.2f %.2f %.2f %.2f %.2f\r\n",
                   r.time_i[0], r.time_i[1], r.time_i[2], r.time_i[3], r.time_i[4], r.time_i[5], r.time_i[6],
                   r.time_d, r.navlon, r.navlat, r.heading, r.speed, draft, roll, pitch, heave);
    }
    if (fatal) {
      if (r.error != QZ_ERROR_READ_EOF) last_status = QZ_FAILURE;
      else last_status = QZ_SUCCESS;
      break;
    }
  }

  qz_close(verbose, &swath_io, &error);
  // The error flag has to be read before fclose, which ends the stream. The result of fclose
  // counts as well, since buffered text may reach the disk only then.
  const bool nav_written = std::ferror(nfp) == 0;
  const bool nav_closed = std::fclose(nfp) == 0;
  out.close();

  // A section or the navigation not written whole (a full disk, say) takes
  // the file out of the project again: nothing may use what was cut short.
  if (out.failed || !nav_written || !nav_closed) {
    char text[CRFX_TEXT + 128];
    std::snprintf(text, sizeof(text), "Unable to write the sections or navigation of %s in %s\n", path, p.datadir);
    do_info_append(text, 1);
    std::fputs(text, stderr);
    // Putting the counters back is what removes the file. The slot stays in the vector and is
    // cleared when it is next used.
    p.num_files = files_before;
    p.num_pings = pings_before;
    p.num_snavs = snavs_before;
    p.num_beams = beams_before;
    crfx.crfx_error = QZ_ERROR_WRITE_FAIL;
    report_failure(format, path);
    return 0;
  }

  if (ifile >= 0 && !stopped) coverage_pass(p, p.files[ifile]);

  if (!stopped && last_status == QZ_SUCCESS && pings_read > 0) {
    char text[CRFX_TEXT + 128];
    std::snprintf(text, sizeof(text), "Imported format %d file: %s\n > Read %d pings\n > Added %d sections %d crossings\n",
                  format, path, pings_read, sections_added, 0);
    do_info_append(text, 1);
    do_message_hide();
    crfx.crfx_error = QZ_ERROR_NONE;
    return 1;
  }
  // Gives a failure a code when nothing else has set one, as when the input ended without a single
  // good ping.
  if (!stopped && crfx.crfx_error == QZ_ERROR_NONE) crfx.crfx_error = QZ_ERROR_READ_EOF;
  report_failure(format, path);
  return 0;
}

}  // namespace

// No exception may cross into C callers. Whatever is thrown is reported as a lack of memory.
extern "C" int crossfix_import_file(const char *path, int format, int firstfile) try {
  return import_file(path, format, firstfile);
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Imports one file for a positive format or each entry of a datalist for -1, then works out
// crossings, surveys and bounds for the whole project and saves it. The result is that of the
// crossing search, not of the imports, and a file that fails doesn't stop the list.
extern "C" int crossfix_import_data(const char *path, int format) try {
  crfx_project &p = crfx.project;
  const int verbose = crfx.crfx_verbose;
  // A list that names no file, or a format of nothing, imports nothing:
  // said as for a file that fails, where it went by without a word.
  bool listed = false;
  if (format > 0) {
    crossfix_import_file(path, format, 1);
    listed = true;
  } else if (format == -1) {
    void *datalist = nullptr;
    int error = 0;
    if (qz_datalist_open(verbose, &datalist, path, 1, &error) == QZ_SUCCESS) {
      char file[QZ_PATH_MAXLINE] = {0}, dpath[QZ_PATH_MAXLINE] = {0};
      int fmt = 0;
      double weight = 0;
      while (qz_datalist_read(verbose, datalist, file, dpath, &fmt, &weight, &error) == QZ_SUCCESS) {
        // Just the first entry is passed as a first file, so later ones may continue their
        // predecessor while the list as a whole doesn't continue what the project held before.
        crossfix_import_file(file, fmt, listed ? 0 : 1);
        listed = true;
      }
      qz_datalist_close(verbose, &datalist, &error);
    }
  }
  if (!listed) report_failure(format, path != nullptr ? path : "");
  const int status = crossfix_findcrossings();

  p.num_surveys = 0;
  for (int i = 0; i < p.num_files; ++i) {
    crfx_file &file = p.files[i];
    // A survey is a run of files joined by continuity. First sections with continuity 0, 1 and 0
    // give blocks 0, 0 and 1 and two surveys. The count starts over each time, so the block
    // offsets of files imported earlier are reset too.
    if (i == 0 || file.num_sections == 0 || file.sections[0].continuity == 0) p.num_surveys++;
    file.block = p.num_surveys - 1;
    file.block_offset_x = file.block_offset_y = file.block_offset_z = 0.0;
  }
  bool first = true;
  for (int i = 0; i < p.num_files; ++i) {
    for (int s = 0; s < p.files[i].num_sections; ++s) {
      const crfx_section &sec = p.files[i].sections[s];
      // The first section found sets the bounds, so values from an earlier import don't widen
      // them. Without any section they stay as they were.
      if (first) {
        p.lon_min = sec.lonmin;
        p.lon_max = sec.lonmax;
        p.lat_min = sec.latmin;
        p.lat_max = sec.latmax;
        first = false;
      } else {
        p.lon_min = std::min(p.lon_min, sec.lonmin);
        p.lon_max = std::max(p.lon_max, sec.lonmax);
        p.lat_min = std::min(p.lat_min, sec.latmin);
        p.lat_max = std::max(p.lat_max, sec.latmax);
      }
    }
  }
  qz_coor_scale(verbose, 0.5 * (p.lat_min + p.lat_max), &p.mtodeglon, &p.mtodeglat);
  if (p.open) {
    crossfix::save_project();
  }
  return status;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

extern "C" int crossfix_import_reference(const char *path) {
  if (crfx.crfx_verbose >= 2) std::fprintf(stderr, "dbg2  reference import of %s: nothing to do\n", path);
  return 1;
}

extern "C" int crossfix_bin_bathymetry(double altitude, int beams_bath, const char *, const double *, const double *,
                                       const double *, int bin_beams_bath, double bin_pseudobeamwidth,
                                       double bin_swathwidth, char *, double *, double *, double *) {
  if (crfx.crfx_verbose >= 2)
    std::fprintf(stderr,
                 "dbg2  crossfix_bin_bathymetry: altitude %f beams_bath %d bins %d pseudobeamwidth %f swathwidth %f\n",
                 altitude, beams_bath, bin_beams_bath, bin_pseudobeamwidth, bin_swathwidth);
  return 1;
}
