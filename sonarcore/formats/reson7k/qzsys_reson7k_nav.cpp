// The 7k system module's navigation: one set of time, position, speed,
// heading, draft and attitude for the record held, a series of them for the
// records that carry several samples, and edited navigation written back.
#include <algorithm>

#include "sonarcore/formats/reson7k/qzsys_reson7k_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using namespace qz::reson7k;

// One sample of navigation.
struct Nav {
  // Turns the record held into navigation in degrees, and edited navigation back into the record.
  // Values come from the record where it has them, and otherwise mostly from the descriptor's
  // lists of fixes, headings, depths and attitudes, interpolated to the sample's time. one_set
  // does this for a single sample and serves both extract functions, while fill_from_lists
  // completes the samples of heading, depth and attitude records. The time must be in Nav before
  // either runs, and heading is settled before position because the position interpolation takes
  // it as input.
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
};

// Draft is the water level offset less the vehicle height: water_z 2 and vehicle_height -3 give 5.
// qzsys_reson7k_insert_nav applies the inverse, so the two must change together.
double optional_draft(const qzsys_reson7k &s) {
  return static_cast<float>(s.reference.water_z - s.bathymetry.vehicle_height);
}

// Vehicle height counts only when the ping has optional data; otherwise the offset alone is the
// draft.
double plain_draft(const qzsys_reson7k &s) {
  return s.bathymetry.optionaldata != 0 ? optional_draft(s) : s.reference.water_z;
}

// Position, draft and attitude of a sample without its own: from the lists
// where they hold data, else from the ping's optional data.
void fill_from_lists(int verbose, qz_io_descriptor *d, const qzsys_reson7k &s, Nav &n, bool attitude, int *error) {
  // The sample's time and heading must be set on entry. With neither fixes nor optional data,
  // position and speed keep the values they came with, whereas draft is given a value in each
  // case.
  const auto &b = s.bathymetry;
  if (d->nfix > 0) {
    qz_navint_interp(verbose, d, n.time_d, n.heading, 0.0, &n.lon, &n.lat, &n.speed, error);
  } else if (b.optionaldata != 0) {
    n.lon = kRadToDeg * b.longitude;
    n.lat = kRadToDeg * b.latitude;
  }
  if (d->nsonardepth > 0)
    qz_depint_interp(verbose, d, n.time_d, &n.draft, error);
  else
    n.draft = plain_draft(s);
  // Samples with their own roll, pitch and heave stop here, so the lists cannot overwrite them.
  if (!attitude) return;
  if (d->nattitude > 0) {
    qz_attint_interp(verbose, d, n.time_d, &n.heave, &n.roll, &n.pitch, error);
  } else if (b.optionaldata != 0) {
    n.roll = kRadToDeg * b.roll;
    n.pitch = kRadToDeg * b.pitch;
    n.heave = b.heave;
  } else {
    n.roll = n.pitch = n.heave = 0.0;
  }
}

// One set for the record held; false for a record without navigation.
// `always` runs the interpolations whatever the list sizes (the series form).
bool one_set(int verbose, qz_io_descriptor *d, const qzsys_reson7k &s, Nav &n, bool always, int *error) {
  const auto &b = s.bathymetry;
  const double t = n.time_d;
  switch (s.kind) {
    case QZ_DATA_DATA:
      if (always || d->nheading > 0) qz_hedint_interp(verbose, d, t, &n.heading, error);
      // The ping's own heading replaces the interpolated one before the position step uses it.
      if (b.optionaldata != 0) n.heading = kRadToDeg * b.heading;
      // This runs even when the ping has its own position, because speed comes from nowhere else;
      // the optional data then overwrite longitude and latitude.
      if (always || d->nfix > 0) qz_navint_interp(verbose, d, t, n.heading, 0.0, &n.lon, &n.lat, &n.speed, error);
      if (b.optionaldata != 0) {
        n.lon = kRadToDeg * b.longitude;
        n.lat = kRadToDeg * b.latitude;
        n.draft = optional_draft(s);
        n.roll = kRadToDeg * b.roll;
        n.pitch = kRadToDeg * b.pitch;
        n.heave = b.heave;
      } else {
        if (d->nsonardepth > 0)
          qz_depint_interp(verbose, d, t, &n.draft, error);
        else
          n.draft = s.reference.water_z;
        if (always || d->nattitude > 0) qz_attint_interp(verbose, d, t, &n.heave, &n.roll, &n.pitch, error);
      }
      return true;
    case QZ_DATA_NAV1:
      if (always || d->nheading > 0) qz_hedint_interp(verbose, d, t, &n.heading, error);
      if (always || d->nfix > 0) qz_navint_interp(verbose, d, t, n.heading, 0.0, &n.lon, &n.lat, &n.speed, error);
      // The record's own fix replaces the interpolated position, and only the speed of the
      // interpolation is kept.
      n.lon = kRadToDeg * s.position.longitude;
      n.lat = kRadToDeg * s.position.latitude;
      if (always || d->nattitude > 0) qz_attint_interp(verbose, d, t, &n.heave, &n.roll, &n.pitch, error);
      // This has to follow the attitude step, which fills heave. Heave is cleared when draft comes
      // from the depth list or the vehicle height, and the interpolated heave is kept only when
      // draft is the bare offset.
      if (d->nsonardepth > 0) {
        qz_depint_interp(verbose, d, t, &n.draft, error);
        n.heave = 0.0;
      } else if (b.optionaldata != 0) {
        n.draft = optional_draft(s);
        n.heave = 0.0;
      } else {
        n.draft = s.reference.water_z;
      }
      return true;
    case QZ_DATA_NAV2: {
      // Only the first frame is used here; qzsys_reson7k_extract_nnav goes through the whole
      // series.
      const auto &f = s.bluefin.nav[0];
      n.heading = kRadToDeg * f.yaw;
      if (d->nfix > 0) qz_navint_interp(verbose, d, t, n.heading, 0.0, &n.lon, &n.lat, &n.speed, error);
      n.lon = kRadToDeg * f.longitude;
      n.lat = kRadToDeg * f.latitude;
      n.draft = f.depth;
      n.roll = kRadToDeg * f.roll;
      n.pitch = kRadToDeg * f.pitch;
      n.heave = 0.0;
      return true;
    }
    case QZ_DATA_NAV3:
      // This kind checks the list sizes whatever `always` says, and it sets no speed, so the 0
      // that both callers start with is returned.
      if (d->nheading > 0)
        qz_hedint_interp(verbose, d, t, &n.heading, error);
      else if (b.optionaldata != 0)
        n.heading = kRadToDeg * b.heading;
      n.lon = kRadToDeg * s.navigation.longitude;
      n.lat = kRadToDeg * s.navigation.latitude;
      if (d->nsonardepth > 0)
        qz_depint_interp(verbose, d, t, &n.draft, error);
      else
        n.draft = plain_draft(s);
      if (d->nattitude > 0) {
        qz_attint_interp(verbose, d, t, &n.heave, &n.roll, &n.pitch, error);
      } else if (b.optionaldata != 0) {
        n.roll = kRadToDeg * b.roll;
        n.pitch = kRadToDeg * b.pitch;
        n.heave = b.heave;
      } else {
        n.roll = n.pitch = n.heave = 0.0;
      }
      return true;
    case QZ_DATA_SUBBOTTOM_SUBBOTTOM: {
      const auto &h = s.fsdwsb.segyheader;
      // The header holds hundredths of a degree, so 12345 means 123.45. Zero is read as not set,
      // which sends a true heading of 0 to the list as well.
      if (h.heading != 0)
        n.heading = 0.01 * h.heading;
      else
        qz_hedint_interp(verbose, d, t, &n.heading, error);
      if (d->nfix > 0) qz_navint_interp(verbose, d, t, n.heading, 0.0, &n.lon, &n.lat, &n.speed, error);
      // Coordinates count 360000 to the degree, so 43920000 is 122 degrees. They are taken as
      // absent only if both are zero, since a point on the equator or the prime meridian has one
      // zero.
      if (h.sourceCoordX != 0 || h.sourceCoordY != 0) {
        n.lon = h.sourceCoordX / 360000.0;
        n.lat = h.sourceCoordY / 360000.0;
      }
      n.draft = s.reference.water_z;
      n.roll = 0.01 * h.roll;
      n.pitch = 0.01 * h.pitch;
      n.heave = 0.0;
      // Header roll and pitch, and the zero heave, stand only when the attitude list is empty.
      if (d->nattitude > 0) qz_attint_interp(verbose, d, t, &n.heave, &n.roll, &n.pitch, error);
      return true;
    }
    case QZ_DATA_SIDESCAN2:
    case QZ_DATA_SIDESCAN3: {
      const auto &h = (s.kind == QZ_DATA_SIDESCAN2 ? s.fsdwsslo : s.fsdwsshi).ssheader[0];
      if (h.heading != 0)
        n.heading = 0.01 * h.heading;
      else if (d->nheading > 0)
        qz_hedint_interp(verbose, d, t, &n.heading, error);
      if (d->nfix > 0) qz_navint_interp(verbose, d, t, n.heading, 0.0, &n.lon, &n.lat, &n.speed, error);
      if (h.longitude != 0 || h.latitude != 0) {
        n.lon = h.longitude / 360000.0;
        n.lat = h.latitude / 360000.0;
      }
      // Draft, roll, pitch and heave are not set for sidescan, so the caller's values pass
      // through.
      return true;
    }
    default:
      return false;
  }
}

void put(const Nav &n, int j, int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
         double *heading, double *draft, double *roll, double *pitch, double *heave) {
  // Each sample takes seven integers in time_i: sample 2 starts at time_i[14].
  qz_get_date(0, n.time_d, time_i + 7 * j);
  time_d[j] = n.time_d;
  navlon[j] = n.lon;
  navlat[j] = n.lat;
  speed[j] = n.speed;
  heading[j] = n.heading;
  draft[j] = n.draft;
  roll[j] = n.roll;
  pitch[j] = n.pitch;
  heave[j] = n.heave;
}

}  // namespace

extern "C" {

int qzsys_reson7k_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                              double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                              double *draft, double *roll, double *pitch, double *heave, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  // Kind and time are stored before the record is examined, so the caller has them even when the
  // call fails below; the other outputs then stay untouched.
  std::copy(s.time_i, s.time_i + 7, time_i);
  *time_d = s.time_d;
  // Values a record does not set stay as the caller passed them.
  Nav n{s.time_d, *navlon, *navlat, 0.0, *heading, *draft, *roll, *pitch, *heave};
  if (!one_set(verbose, d, s, n, false, error)) {
    return qz::fail_not_survey(s.kind, error);
  }
  *navlon = n.lon;
  *navlat = n.lat;
  *speed = n.speed;
  *heading = n.heading;
  *draft = n.draft;
  *roll = n.roll;
  *pitch = n.pitch;
  *heave = n.heave;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                               int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                               double *heading, double *draft, double *roll, double *pitch, double *heave,
                               int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  const auto out = [&](const Nav &v, int j) {
    put(v, j, time_i, time_d, navlon, navlat, speed, heading, draft, roll, pitch, heave);
  };
  *n = 0;
  if (nmax < 1) return QZ_SUCCESS;
  const double t = s.time_d;
  switch (s.kind) {
    case QZ_DATA_DATA:
    case QZ_DATA_NAV1:
    case QZ_DATA_NAV3: {
      // Unlike in qzsys_reson7k_extract_nav, the sample starts from zeros, so a value that nothing
      // sets comes out as 0. The result of one_set can be ignored because these three kinds return
      // true.
      Nav v;
      v.time_d = t;
      one_set(verbose, d, s, v, s.kind != QZ_DATA_NAV3, error);
      out(v, 0);
      *n = 1;
      return QZ_SUCCESS;
    }
    case QZ_DATA_HEADING:
    case QZ_DATA_SONARDEPTH: {
      Nav v;
      v.time_d = t;
      // Heading goes in first, as fill_from_lists passes it to the position interpolation.
      v.heading = kRadToDeg * s.heading.heading;
      fill_from_lists(verbose, d, s, v, true, error);
      out(v, 0);
      *n = 1;
      return QZ_SUCCESS;
    }
    case QZ_DATA_ATTITUDE:
      if (s.type == R7KRECID_Attitude || s.type == R7KRECID_CustomAttitude) {
        const bool custom = s.type == R7KRECID_CustomAttitude;
        // The count is held to the allocated length, so the loop cannot read past the sample
        // arrays.
        const int count = custom ? std::min<int>(s.customattitude.n, s.customattitude.nalloc)
                                 : std::min<int>(s.attitude.n, s.attitude.nalloc);
        // The caller's arrays hold nmax samples.
        const int m = std::min(count, nmax);
        for (int j = 0; j < m; ++j) {
          Nav v;
          if (custom) {
            const auto &c = s.customattitude;
            // Samples are evenly spaced from the record's time: at 50 Hz, sample 10 lies 0.2 s
            // later. Without a positive frequency they share the record's time, which also avoids
            // dividing by zero.
            v.time_d = c.frequency > 0.0f ? t + j / static_cast<double>(c.frequency) : t;
            v.heading = kRadToDeg * c.heading[j];
            v.roll = kRadToDeg * c.roll[j];
            v.pitch = kRadToDeg * c.pitch[j];
            v.heave = c.heave[j];
          } else {
            const auto &a = s.attitude;
            // Offsets are in milliseconds from the record's time: 250 adds 0.25 s.
            v.time_d = t + 0.001 * a.delta_time[j];
            v.heading = kRadToDeg * a.heading[j];
            v.roll = kRadToDeg * a.roll[j];
            v.pitch = kRadToDeg * a.pitch[j];
            v.heave = a.heave[j];
          }
          fill_from_lists(verbose, d, s, v, false, error);
          out(v, j);
        }
        *n = m;
        return QZ_SUCCESS;
      }
      if (s.type == R7KRECID_RollPitchHeave) {
        Nav v;
        v.time_d = t;
        if (d->nheading > 0)
          qz_hedint_interp(verbose, d, t, &v.heading, error);
        else if (s.bathymetry.optionaldata != 0)
          v.heading = kRadToDeg * s.bathymetry.heading;
        fill_from_lists(verbose, d, s, v, false, error);
        v.roll = kRadToDeg * s.rollpitchheave.roll;
        v.pitch = kRadToDeg * s.rollpitchheave.pitch;
        v.heave = s.rollpitchheave.heave;
        out(v, 0);
        *n = 1;
        return QZ_SUCCESS;
      }
      break;
    case QZ_DATA_NAV2: {
      const auto &b = s.bluefin;
      // These records return success with no samples, leaving *n at 0.
      if (b.data_format != 0 || b.number_frames < 1) return QZ_SUCCESS;
      const int m = std::min({b.number_frames, QZSYS_RESON7K_BLUEFIN_FRAMES, nmax});
      for (int j = 0; j < m; ++j) {
        const auto &f = b.nav[j];
        Nav v;
        // Each frame has its own time, so the record's time is not used for the series.
        v.time_d = f.position_time;
        v.heading = kRadToDeg * f.yaw;
        // Only the speed of this interpolation survives, as the frame's own position replaces the
        // other two values.
        qz_navint_interp(verbose, d, v.time_d, v.heading, 0.0, &v.lon, &v.lat, &v.speed, error);
        v.lon = kRadToDeg * f.longitude;
        v.lat = kRadToDeg * f.latitude;
        v.roll = kRadToDeg * f.roll;
        v.pitch = kRadToDeg * f.pitch;
        v.draft = f.depth;
        out(v, j);
      }
      *n = m;
      return QZ_SUCCESS;
    }
    default:
      break;
  }
  // Kinds without navigation still report their time in the first slot. *n becomes 1 except for
  // comments, though no other array is filled, and the status comes from fail_not_survey.
  std::copy(s.time_i, s.time_i + 7, time_i);
  time_d[0] = t;
  if (s.kind != QZ_DATA_COMMENT) *n = 1;
  return qz::fail_not_survey(s.kind, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                             double navlon, double navlat, double speed, double heading, double draft, double roll,
                             double pitch, double heave, int *error) try {
  auto &s = *static_cast<qzsys_reson7k *>(store_ptr);
  // Only pings and NAV1 records are changed; other kinds return success untouched. The speed
  // passed in is not stored for either.
  if (s.kind == QZ_DATA_DATA) {
    std::copy(time_i, time_i + 7, s.time_i);
    s.time_d = time_d;
    auto &b = s.bathymetry;
    b.longitude = kDegToRad * navlon;
    b.latitude = kDegToRad * navlat;
    b.heading = static_cast<float>(kDegToRad * heading);
    b.roll = static_cast<float>(kDegToRad * roll);
    b.pitch = static_cast<float>(kDegToRad * pitch);
    b.heave = static_cast<float>(heave);
    // A draft of 5 with water_z 2 stores -3, which optional_draft turns back into 5.
    b.vehicle_height = static_cast<float>(s.reference.water_z - draft);
  } else if (s.kind == QZ_DATA_NAV1) {
    std::copy(time_i, time_i + 7, s.time_i);
    s.time_d = time_d;
    // A position record takes just time and position; the heading, draft and attitude passed in
    // are dropped.
    s.position.longitude = kDegToRad * navlon;
    s.position.latitude = kDegToRad * navlat;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
