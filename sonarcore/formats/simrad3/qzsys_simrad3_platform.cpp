// Kongsberg third-generation store: the platform model (sensors, offsets,
// latencies and data sources) from the installation parameters.
//
// Installation locations are forward (x), starboard (y) and down (z); the
// platform model's offsets are starboard, forward and up, so every location
// goes in as (y, x, -z).
#include <cstdio>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

// Axes follow the installation record, not the platform model; Builder::offset does the swap, so
// callers pass values straight from the store.
struct Location {
  double x, y, z;  // installation frame: forward, starboard, down
};

// Member order matters, since values are filled in by position: the store's h, r and p fields go
// in as heading, roll, pitch.
struct Alignment {
  double heading, roll, pitch;
};

// Writes at most n bytes with the terminating zero, cutting longer text short. The table is
// searched first; a number it lacks is either in the range 3001 to 3008 or reported as unknown.
void model_text(int sonar, char *out, std::size_t n) {
  struct Model {
    int sonar;
    const char *text;
  };
  static constexpr Model kModels[] = {
      {30, "M3"},       {120, "EM120"},   {122, "EM122"},   {300, "EM300"},   {302, "EM302"},
      {710, "EM710"},   {712, "EM712"},   {850, "EM850"},   {1002, "EM1002"}, {2000, "EM2000"},
      {2040, "EM2040"}, {2045, "EM2045"}, {3000, "EM3000"}, {3020, "EM3002"}, {9901, "EM12S"},
      {9902, "EM12D"},  {9903, "EM121"},  {9904, "EM100"},  {9905, "EM1000"},
  };
  for (const Model &m : kModels)
    if (m.sonar == sonar) {
      std::snprintf(out, n, "%s", m.text);
      return;
    }
  // The suffix is the number less 3000, so 3004 ends in _4. 3000 and 3020 never get here, as the
  // table holds them.
  if (sonar >= 3001 && sonar <= 3008)
    std::snprintf(out, n, "EM3000D_%d", sonar - 3000);
  else
    std::snprintf(out, n, "Unknown sonar model %d", sonar);
}

// Binds one platform and one error pointer, neither of them owned, so that the steps below pass
// only what differs between sensors. Both must outlive the builder.
class Builder {
 public:
  Builder(int verbose, qz_platform *p, int *error) : verbose_(verbose), p_(p), error_(error) {}

  int status() const { return status_; }

  // The index of the new sensor, or -1 when adding failed.
  int add(int type, const char *model, const char *maker, const char *serial, int cap2, int noffsets) {
    status_ = qz_platform_add_sensor(verbose_, p_, type, model, maker, serial, 0, cap2, noffsets, 0, error_);
    // A new sensor is taken to be the last one, so its index comes from the count after the call.
    return status_ == QZ_SUCCESS ? p_->num_sensors - 1 : -1;
  }

  // Swaps the axes on the way in: a location of 3 forward, -1 starboard, 2 down is passed on as
  // -1, 3, -2. The angles go through unchanged.
  bool offset(int isensor, int ioffset, Location at, int attitude_mode, Alignment a) {
    status_ = qz_platform_set_sensor_offset(verbose_, p_, isensor, ioffset, QZ_SENSOR_POSITION_OFFSET_STATIC, at.y,
                                            at.x, -at.z, attitude_mode, a.heading, a.roll, a.pitch, error_);
    return status_ == QZ_SUCCESS;
  }

  void latency(int isensor, double value) {
    // A zero delay makes no call, so the sensor's latency and the status stay as they were.
    if (value == 0.0) return;
    status_ = qz_platform_set_sensor_timelatency(verbose_, p_, isensor, QZ_SENSOR_TIME_LATENCY_STATIC, value, 0,
                                                 nullptr, nullptr, error_);
  }

  // Guards the offset calls: the index may be negative when no sensor was added, or may come from
  // a platform the caller passed in, whose sensors can have another number of offsets.
  bool has_offsets(int isensor, int n) const {
    return isensor >= 0 && isensor < p_->num_sensors && p_->sensors[isensor].num_offsets == n;
  }

 private:
  int verbose_;
  qz_platform *p_;
  int *error_;
  int status_ = QZ_SUCCESS;
};

}  // namespace

// Fills the caller's platform, or creates one when *platform_ptr is null. Sensors are added or
// found first, then given offsets and latencies, and the data sources are chosen last because they
// copy the sensor indices set before.
extern "C" int qzsys_simrad3_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                              void **platform_ptr, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  if (verbose >= 2) fprintf(stderr, "dbg2       kind:            %d\n", kind != nullptr ? *kind : 0);
  *error = QZ_ERROR_NONE;
  if (*platform_ptr == nullptr && qz_platform_init(verbose, platform_ptr, error) != QZ_SUCCESS) {
    fprintf(stderr, "\nUnable to initialize platform offset structure\n");
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  auto *p = static_cast<qz_platform *>(*platform_ptr);
  Builder b(verbose, p, error);

  // Multibeam: one offset per transducer role. An existing multibeam sensor
  // with the offsets this configuration needs is reused, so that building
  // the model twice gives the same model.
  const Location t0{s->par_s0x, s->par_s0y, s->par_s0z}, t1{s->par_s1x, s->par_s1y, s->par_s1z},
      t2{s->par_s2x, s->par_s2y, s->par_s2z}, t3{s->par_s3x, s->par_s3y, s->par_s3z};
  const Alignment a0{s->par_s0h, s->par_s0r, s->par_s0p}, a1{s->par_s1h, s->par_s1r, s->par_s1p},
      a2{s->par_s2h, s->par_s2r, s->par_s2p}, a3{s->par_s3h, s->par_s3r, s->par_s3p};
  // Configurations up to 1 have one transmit and receive pair, hence two offsets; higher ones have
  // two pairs, hence four.
  const int mb_offsets = s->par_stc <= 1 ? 2 : 4;
  int mb = -1;
  // The search ends at the first match, as mb is then no longer negative.
  for (int i = 0; i < p->num_sensors && mb < 0; ++i)
    if (p->sensors[i].type == QZ_SENSOR_SONAR_MULTIBEAM && p->sensors[i].num_offsets == mb_offsets) mb = i;
  if (mb < 0) {
    char model[64], serial[16];
    model_text(s->sonar, model, sizeof(model));
    std::snprintf(serial, sizeof(serial), "%d", s->par_serial_1);
    mb = b.add(QZ_SENSOR_SONAR_MULTIBEAM, model, "Kongsberg", serial,
               QZ_CAPABILITY2_TOPOGRAPHY_MULTIBEAM | QZ_CAPABILITY2_BACKSCATTER_MULTIBEAM, mb_offsets);
  }
  if (mb >= 0) {
    p->source_bathymetry = mb;
    p->source_backscatter = mb;
    struct Role {
      Location at;
      Alignment a;
    };
    const Role r0{t0, a0}, r1{t1, a1}, r2{t2, a2}, r3{t3, a3};
    // Entries left null end the loop that sets the offsets: configurations 0 and 1 fill two, and
    // an unknown one fills none, so its sensor gets no offsets here.
    const Role *roles[4] = {};
    switch (s->par_stc) {
      case 0:
        roles[0] = &r1, roles[1] = &r2;
        break;
      case 1:
        // The same array placing serves both roles, so it is entered twice.
        roles[0] = &r1, roles[1] = &r1;
        break;
      case 2:
        roles[0] = &r1, roles[1] = &r1, roles[2] = &r2, roles[3] = &r2;
        break;
      case 3:
        // The first and third offsets share one array, while the second and fourth have their own.
        roles[0] = &r1, roles[1] = &r2, roles[2] = &r1, roles[3] = &r3;
        break;
      case 4:
        roles[0] = &r0, roles[1] = &r2, roles[2] = &r1, roles[3] = &r3;
        break;
      default:
        break;
    }
    for (int i = 0; i < 4 && roles[i] != nullptr; ++i)
      if (!b.offset(mb, i, roles[i]->at, QZ_SENSOR_ATTITUDE_OFFSET_STATIC, roles[i]->a)) break;
  }

  // Positioning systems; the active one counts as in use.
  struct Positioning {
    // Points into the store, because the active system is marked there as well.
    int *q;
    int m;
    Location at;
    double delay;
    // Points at the platform's index for this system; a negative index means it has no sensor yet.
    int *source;
    bool heading;
  };
  const Positioning systems[3] = {
      {&s->par_p1q,
       s->par_p1m,
       {s->par_p1x, s->par_p1y, s->par_p1z},
       s->par_p1d,
       &p->source_position1,
       s->par_ahs == 1 || s->par_gcg != 0.0},
      {&s->par_p2q,
       s->par_p2m,
       {s->par_p2x, s->par_p2y, s->par_p2z},
       s->par_p2d,
       &p->source_position2,
       s->par_ahs == 2},
      {&s->par_p3q,
       s->par_p3m,
       {s->par_p3x, s->par_p3y, s->par_p3z},
       s->par_p3d,
       &p->source_position3,
       s->par_ahs == 3},
  };
  for (int k = 0; k < 3; ++k) {
    const Positioning &ps = systems[k];
    // The mark must be set before the tests below, or an active system recorded as 0 would get no
    // sensor. With par_aps 1, the second system (k = 1) is the one marked.
    if (s->par_aps == k && *ps.q == 0) *ps.q = 1;
    if (*ps.source < 0 && *ps.q != 0) {
      const int i = b.add(QZ_SENSOR_POSITION, nullptr, nullptr, nullptr, 0, 1);
      if (i >= 0) *ps.source = i;
    }
    if (*ps.q != 0 && b.has_offsets(*ps.source, 1)) {
      // A nonzero m puts the sensor at the origin and drops its heading offset, whatever location
      // is recorded; the delay still applies.
      const Location at = ps.m != 0 ? Location{0, 0, 0} : ps.at;
      const bool with_heading = ps.m == 0 && ps.heading;
      const bool ok = with_heading
                          ? b.offset(*ps.source, 0, at, QZ_SENSOR_ATTITUDE_OFFSET_STATIC, {s->par_gcg, 0.0, 0.0})
                          : b.offset(*ps.source, 0, at, QZ_SENSOR_ATTITUDE_OFFSET_NONE, {0.0, 0.0, 0.0});
      if (ok) b.latency(*ps.source, ps.delay);
    }
  }

  // Depth sensor, only for an internal one.
  const bool depth_in = s->par_dsh[0] == 'I' && s->par_dsh[1] == 'N';
  // Only adding depends on depth_in. A depth sensor the platform already has gets its offset and
  // delay set below either way.
  if (p->source_depth1 < 0 && depth_in) {
    const int i = b.add(QZ_SENSOR_PRESSURE, nullptr, nullptr, nullptr, 0, 1);
    if (i >= 0) p->source_depth1 = i;
  }
  if (b.has_offsets(p->source_depth1, 1) && b.offset(p->source_depth1, 0, {s->par_dsx, s->par_dsy, s->par_dsz},
                                                     QZ_SENSOR_ATTITUDE_OFFSET_NONE, {0.0, 0.0, 0.0}))
    b.latency(p->source_depth1, s->par_dsd);

  // Motion sensors; the second takes the first's placing when it has none.
  const Location m1{s->par_msx, s->par_msy, s->par_msz};
  const Alignment m1a{s->par_msg, s->par_msr, s->par_msp};
  // All six values must be exactly zero. If just par_nsx is 1.2, the second sensor keeps its own
  // placing, zeros included. The delay is not part of the test and is never borrowed.
  const bool m2_unset = s->par_nsx == 0.0 && s->par_nsy == 0.0 && s->par_nsz == 0.0 && s->par_nsg == 0.0 &&
                        s->par_nsr == 0.0 && s->par_nsp == 0.0;
  const Location m2 = m2_unset ? m1 : Location{s->par_nsx, s->par_nsy, s->par_nsz};
  const Alignment m2a = m2_unset ? m1a : Alignment{s->par_nsg, s->par_nsr, s->par_nsp};
  struct Motion {
    int *source;
    Location at;
    Alignment a;
    double delay;
  };
  const Motion motions[2] = {{&p->source_rollpitch1, m1, m1a, s->par_msd},
                             {&p->source_rollpitch2, m2, m2a, s->par_nsd}};
  // Unlike the positioning systems, both motion sensors are added without a test for being in use.
  for (const Motion &m : motions) {
    if (*m.source < 0) {
      const int i = b.add(QZ_SENSOR_VRU, nullptr, nullptr, nullptr, 0, 1);
      if (i >= 0) *m.source = i;
    }
    if (b.has_offsets(*m.source, 1) && b.offset(*m.source, 0, m.at, QZ_SENSOR_ATTITUDE_OFFSET_STATIC, m.a))
      b.latency(*m.source, m.delay);
  }

  // Sources.
  p->source_position = s->par_aps == 1   ? p->source_position2
                       : s->par_aps == 2 ? p->source_position3
                                         : p->source_position1;
  p->source_rollpitch = s->par_aro == 3 || s->par_aro == 9 ? p->source_rollpitch2 : p->source_rollpitch1;
  if (depth_in) p->source_depth = p->source_depth1;
  // Other values of par_ahe leave the heave source as the platform had it.
  if (s->par_ahe == 2 || s->par_ahe == 8)
    p->source_heave = p->source_rollpitch1;
  else if (s->par_ahe == 3 || s->par_ahe == 9)
    p->source_heave = p->source_rollpitch2;
  switch (s->par_ahs) {
    case 0:
    case 4:
      p->source_heading = p->source_position3;
      break;
    case 1:
    case 5:
    case 6:
    case 7:
      p->source_heading = p->source_position1;
      break;
    case 2:
    case 8:
      p->source_heading = p->source_rollpitch1;
      break;
    case 9:
      p->source_heading = p->source_rollpitch2;
      break;
    case 3:
      // The second positioning system is used only when the second motion sensor has no index,
      // that is, when adding it failed above.
      p->source_heading = p->source_rollpitch2 >= 0 ? p->source_rollpitch2 : p->source_position2;
      break;
    default:
      break;
  }

  if (verbose >= 2) {
    // Printing gets an error variable of its own, so that it cannot overwrite the caller's.
    int e = QZ_ERROR_NONE;
    qz_platform_print(verbose, p, &e);
  }
  return b.status();
}
QZ_ENTRY_CATCH(error)
