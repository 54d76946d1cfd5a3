// Release and deep copy of records structures, and the beam-width query.
#include <algorithm>
#include <cstdlib>

#include "internal.hpp"

namespace qzgsf {
namespace {

template <class T> void drop(T **p) {
  std::free(*p);
  *p = nullptr;
}

// Makes *dst a copy of n elements of src, reusing the block *dst held
// (null when src is null or n is 0).  *dst must hold a runtime block or null.
template <class T> bool assign(T **dst, const T *src, size_t n) {
  if (!src || n == 0) {
    drop(dst);
    return true;
  }
  void *q = std::realloc(*dst, n * sizeof(T));
  if (!q) {
    drop(dst);
    return false;
  }
  *dst = static_cast<T *>(q);
  std::memcpy(*dst, src, n * sizeof(T));
  return true;
}

bool assign_str(char **dst, const char *src) { return assign(dst, src, src ? std::strlen(src) + 1 : 0); }

void free_params(gsfProcessingParameters &pp) {
  for (int i = 0; i < GSF_MAX_PROCESSING_PARAMETERS; i++) drop(&pp.param[i]);
}

bool copy_params(gsfProcessingParameters &t, char *const *old, const gsfProcessingParameters &s) {
  bool ok = true;
  for (int i = 0; i < GSF_MAX_PROCESSING_PARAMETERS; i++) {
    t.param[i] = old[i];
    ok = assign_str(&t.param[i], s.param[i]) && ok;
  }
  return ok;
}

// t holds s's scalars; o holds the blocks t owned before, reused for the copy.
bool copy_ping(gsfSwathBathyPing &t, gsfSwathBathyPing &o, const gsfSwathBathyPing &s) {
  const size_t n = s.number_beams > 0 ? static_cast<size_t>(s.number_beams) : 0;
  gsfSwathBathyPing &src = const_cast<gsfSwathBathyPing &>(s);
  bool ok = true;
  for (int id = 1; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++) {
    if (double **d = double_array(t, id)) {
      *d = *double_array(o, id);
      ok = assign(d, *double_array(src, id), n) && ok;
    }
    if (unsigned short **u = ushort_array(t, id)) {
      *u = *ushort_array(o, id);
      ok = assign(u, *ushort_array(src, id), n) && ok;
    }
  }
  t.quality_flags = o.quality_flags;
  ok = assign(&t.quality_flags, s.quality_flags, n) && ok;
  t.beam_flags = o.beam_flags;
  ok = assign(&t.beam_flags, s.beam_flags, n) && ok;
  t.sensor_data.raw = o.sensor_data.raw;
  ok = assign(&t.sensor_data.raw, s.sensor_data.raw, s.sensor_data.raw_size) && ok;
  if (!t.sensor_data.raw) t.sensor_data.raw_size = 0;

  // Intensity series: keep the old series and their sample blocks where the
  // counts allow, release the rest.
  gsfBRBIntensity *ob = o.brb_inten;
  const int old_count = ob && ob->time_series ? std::max(ob->series_count, 0) : 0;
  gsfTimeSeriesIntensity *ots = ob ? ob->time_series : nullptr;
  const int count = s.brb_inten && s.brb_inten->time_series ? std::max(s.brb_inten->series_count, 0) : 0;
  if (!s.brb_inten) {
    for (int i = 0; i < old_count; i++) drop(&ots[i].samples);
    drop(&ots);
    drop(&ob);
    t.brb_inten = nullptr;
    return ok;
  }
  for (int i = count; i < old_count; i++) drop(&ots[i].samples);
  t.brb_inten = ob;
  if (!assign(&t.brb_inten, s.brb_inten, 1)) {
    for (int i = 0; i < std::min(old_count, count); i++) drop(&ots[i].samples);
    drop(&ots);
    return false;
  }
  gsfBRBIntensity &b = *t.brb_inten;
  b.time_series = nullptr;
  b.series_count = 0;
  if (count == 0) {
    for (int i = 0; i < std::min(old_count, count); i++) drop(&ots[i].samples);
    drop(&ots);
    return ok;
  }
  void *q = std::realloc(ots, size_t(count) * sizeof(gsfTimeSeriesIntensity));
  if (!q) {
    for (int i = 0; i < std::min(old_count, count); i++) drop(&ots[i].samples);
    drop(&ots);
    return false;
  }
  b.time_series = static_cast<gsfTimeSeriesIntensity *>(q);
  b.series_count = count;
  for (int i = 0; i < count; i++) {
    unsigned int *keep = i < old_count ? b.time_series[i].samples : nullptr;
    const gsfTimeSeriesIntensity &ts = s.brb_inten->time_series[i];
    b.time_series[i] = ts;
    b.time_series[i].samples = keep;
    ok = assign(&b.time_series[i].samples, ts.samples, ts.sample_count) && ok;
    if (!b.time_series[i].samples) b.time_series[i].sample_count = 0;
  }
  return ok;
}

} // namespace
} // namespace qzgsf

using namespace qzgsf;

extern "C" void gsfFree(gsfRecords *r) {
  if (!r) return;
  free_ping(r->mb_ping);
  drop(&r->sb_ping.sensor_raw);
  drop(&r->svp.depth);
  drop(&r->svp.sound_speed);
  free_params(r->process_parameters);
  free_params(r->sensor_parameters);
  drop(&r->comment.comment);
  drop(&r->history.command_line);
  drop(&r->history.comment);
  drop(&r->hv_nav_error.position_type);
  drop(&r->attitude.attitude_time);
  drop(&r->attitude.pitch);
  drop(&r->attitude.roll);
  drop(&r->attitude.heave);
  drop(&r->attitude.heading);
  std::memset(r, 0, sizeof *r);
}

extern "C" int gsfCopyRecords(gsfRecords *t, const gsfRecords *s) {
  if (!t || !s || t == s) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  // The target's own blocks are reused (or released) rather than leaked, so
  // copying record after record into one target does not allocate.
  gsfRecords o;
  std::memcpy(&o, t, sizeof o);
  std::memcpy(t, s, sizeof *t);
  bool ok = copy_ping(t->mb_ping, o.mb_ping, s->mb_ping);
  t->sb_ping.sensor_raw = o.sb_ping.sensor_raw;
  ok = assign(&t->sb_ping.sensor_raw, s->sb_ping.sensor_raw, s->sb_ping.sensor_size) && ok;
  const size_t np = s->svp.number_points > 0 ? size_t(s->svp.number_points) : 0;
  t->svp.depth = o.svp.depth;
  t->svp.sound_speed = o.svp.sound_speed;
  ok = assign(&t->svp.depth, s->svp.depth, np) && ok;
  ok = assign(&t->svp.sound_speed, s->svp.sound_speed, np) && ok;
  ok = copy_params(t->process_parameters, o.process_parameters.param, s->process_parameters) && ok;
  ok = copy_params(t->sensor_parameters, o.sensor_parameters.param, s->sensor_parameters) && ok;
  t->comment.comment = o.comment.comment;
  if (s->comment.comment) {
    // The buffer holds at least comment_length bytes and is NUL-terminated.
    const size_t len = std::strlen(s->comment.comment);
    const size_t cap = std::max(len, static_cast<size_t>(std::max(s->comment.comment_length, 0))) + 1;
    void *q = std::realloc(t->comment.comment, cap);
    if (q) {
      t->comment.comment = static_cast<char *>(q);
      std::memcpy(t->comment.comment, s->comment.comment, len);
      std::memset(t->comment.comment + len, 0, cap - len);
    }
    ok = q && ok;
  } else {
    drop(&t->comment.comment);
  }
  t->history.command_line = o.history.command_line;
  t->history.comment = o.history.comment;
  t->hv_nav_error.position_type = o.hv_nav_error.position_type;
  ok = assign_str(&t->history.command_line, s->history.command_line) && ok;
  ok = assign_str(&t->history.comment, s->history.comment) && ok;
  ok = assign_str(&t->hv_nav_error.position_type, s->hv_nav_error.position_type) && ok;
  const size_t na = s->attitude.num_measurements > 0 ? size_t(s->attitude.num_measurements) : 0;
  t->attitude.attitude_time = o.attitude.attitude_time;
  t->attitude.pitch = o.attitude.pitch;
  t->attitude.roll = o.attitude.roll;
  t->attitude.heave = o.attitude.heave;
  t->attitude.heading = o.attitude.heading;
  ok = assign(&t->attitude.attitude_time, s->attitude.attitude_time, na) && ok;
  ok = assign(&t->attitude.pitch, s->attitude.pitch, na) && ok;
  ok = assign(&t->attitude.roll, s->attitude.roll, na) && ok;
  ok = assign(&t->attitude.heave, s->attitude.heave, na) && ok;
  ok = assign(&t->attitude.heading, s->attitude.heading, na) && ok;
  if (!ok) {
    gsfFree(t);
    set_error(GSF_ERR_NO_MEMORY);
    return -1;
  }
  set_error(GSF_OK);
  return 0;
}

extern "C" int gsfGetSwathBathyBeamWidths(const gsfRecords *data, double *fore_aft,
                                          double *athwartship) {
  if (fore_aft) *fore_aft = -1;
  if (athwartship) *athwartship = -1;
  if (!data || !fore_aft || !athwartship) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  const gsfSwathBathyPing &p = data->mb_ping;
  const gsfSensorSpecific &s = p.sensor_data;
  if (s.fore_aft_beam_width > 0 && s.athwartship_beam_width > 0) {
    *fore_aft = s.fore_aft_beam_width;
    *athwartship = s.athwartship_beam_width;
    return 0;
  }
  // Nominal widths of families that do not record them.
  const int id = p.sensor_id;
  double w = -1;
  if ((id >= 118 && id <= 120) || (id >= 128 && id <= 132) || id == 139) w = 1.5;
  else if ((id >= 133 && id <= 135) || id == 149) w = 1.0;
  else if (id == 116 || id == 117) w = 2.0;
  if (w < 0) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  *fore_aft = w;
  *athwartship = w;
  return 0;
}
