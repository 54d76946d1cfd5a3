// Release and deep copy of records structures, and the beam-width query.
#include <cstdlib>

#include "internal.hpp"

namespace qzgsf {
namespace {

template <class T> void drop(T **p) {
  std::free(*p);
  *p = nullptr;
}

// Duplicates n elements of src into *dst (null when src is null or n is 0).
template <class T> bool dup(T **dst, const T *src, size_t n) {
  *dst = nullptr;
  if (!src || n == 0) return true;
  *dst = static_cast<T *>(std::malloc(n * sizeof(T)));
  if (!*dst) return false;
  std::memcpy(*dst, src, n * sizeof(T));
  return true;
}

bool dup_str(char **dst, const char *src) {
  return dup(dst, src, src ? std::strlen(src) + 1 : 0);
}

void free_params(gsfProcessingParameters &pp) {
  for (int i = 0; i < GSF_MAX_PROCESSING_PARAMETERS; i++) drop(&pp.param[i]);
}

bool copy_params(gsfProcessingParameters &t, const gsfProcessingParameters &s) {
  bool ok = true;
  for (int i = 0; i < GSF_MAX_PROCESSING_PARAMETERS; i++) ok = dup_str(&t.param[i], s.param[i]) && ok;
  return ok;
}

bool copy_ping(gsfSwathBathyPing &t, const gsfSwathBathyPing &s) {
  // t holds s's scalars and pointers; replace every pointer by a copy.
  const size_t n = s.number_beams > 0 ? static_cast<size_t>(s.number_beams) : 0;
  gsfSwathBathyPing &src = const_cast<gsfSwathBathyPing &>(s);
  bool ok = true;
  for (int id = 1; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++) {
    if (double **d = double_array(t, id)) ok = dup(d, *double_array(src, id), n) && ok;
    if (unsigned short **u = ushort_array(t, id)) ok = dup(u, *ushort_array(src, id), n) && ok;
  }
  ok = dup(&t.quality_flags, s.quality_flags, n) && ok;
  ok = dup(&t.beam_flags, s.beam_flags, n) && ok;
  ok = dup(&t.sensor_data.raw, s.sensor_data.raw, s.sensor_data.raw_size) && ok;
  if (!t.sensor_data.raw) t.sensor_data.raw_size = 0;
  t.brb_inten = nullptr;
  if (s.brb_inten) {
    if (!dup(&t.brb_inten, s.brb_inten, 1)) return false;
    gsfBRBIntensity &b = *t.brb_inten;
    const int count = s.brb_inten->time_series ? std::max(s.brb_inten->series_count, 0) : 0;
    b.time_series = nullptr;
    b.series_count = 0;
    if (count) {
      b.time_series = static_cast<gsfTimeSeriesIntensity *>(std::calloc(count, sizeof(gsfTimeSeriesIntensity)));
      if (!b.time_series) return false;
      b.series_count = count;
      for (int i = 0; i < count; i++) {
        const gsfTimeSeriesIntensity &ts = s.brb_inten->time_series[i];
        b.time_series[i] = ts;
        ok = dup(&b.time_series[i].samples, ts.samples, ts.sample_count) && ok;
        if (!b.time_series[i].samples) b.time_series[i].sample_count = 0;
      }
    }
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
  std::memcpy(t, s, sizeof *t);
  bool ok = copy_ping(t->mb_ping, s->mb_ping);
  ok = dup(&t->sb_ping.sensor_raw, s->sb_ping.sensor_raw, s->sb_ping.sensor_size) && ok;
  const size_t np = s->svp.number_points > 0 ? size_t(s->svp.number_points) : 0;
  ok = dup(&t->svp.depth, s->svp.depth, np) && ok;
  ok = dup(&t->svp.sound_speed, s->svp.sound_speed, np) && ok;
  ok = copy_params(t->process_parameters, s->process_parameters) && ok;
  ok = copy_params(t->sensor_parameters, s->sensor_parameters) && ok;
  t->comment.comment = nullptr;
  if (s->comment.comment) {
    // The buffer holds at least comment_length bytes and is NUL-terminated.
    size_t len = std::strlen(s->comment.comment);
    size_t cap = std::max(len, static_cast<size_t>(std::max(s->comment.comment_length, 0))) + 1;
    t->comment.comment = static_cast<char *>(std::calloc(cap, 1));
    if (t->comment.comment) std::memcpy(t->comment.comment, s->comment.comment, len);
    ok = t->comment.comment && ok;
  }
  ok = dup_str(&t->history.command_line, s->history.command_line) && ok;
  ok = dup_str(&t->history.comment, s->history.comment) && ok;
  ok = dup_str(&t->hv_nav_error.position_type, s->hv_nav_error.position_type) && ok;
  const size_t na = s->attitude.num_measurements > 0 ? size_t(s->attitude.num_measurements) : 0;
  ok = dup(&t->attitude.attitude_time, s->attitude.attitude_time, na) && ok;
  ok = dup(&t->attitude.pitch, s->attitude.pitch, na) && ok;
  ok = dup(&t->attitude.roll, s->attitude.roll, na) && ok;
  ok = dup(&t->attitude.heave, s->attitude.heave, na) && ok;
  ok = dup(&t->attitude.heading, s->attitude.heading, na) && ok;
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
