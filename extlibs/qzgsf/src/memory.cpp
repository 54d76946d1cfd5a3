// Release and deep copy of records structures, and the beam-width query.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "internal.hpp"

namespace qzgsf {
namespace {

// Nulling the pointer after the free makes a second drop of the same member harmless, since free
// accepts null. Blocks given to it must come from malloc or realloc.
template <class T>
void drop(T **p) {
  std::free(*p);
  *p = nullptr;
}

// Makes *dst a copy of n elements of src, reusing the block *dst held
// (null when src is null or n is 0).  *dst must hold a runtime block or null,
// of at least `have` elements.
template <class T>
bool assign(T **dst, const T *src, size_t n, size_t have = 0) {
  // Nothing to copy ends as null rather than an empty block, so callers test the pointer
  // afterwards to see whether the count must be zeroed too.
  if (!src || n == 0) {
    drop(dst);
    return true;
  }
  // Capacity is counted in elements and comes from the caller's old count, not from the block
  // itself. Copying 5, then 3, then 5 elements reuses the block on the second copy but reallocates
  // on the third, because by then the known count is 3.
  if (*dst && have >= n) {  // the block is large enough already
    std::memcpy(*dst, src, n * sizeof(T));
    return true;
  }
  // With *dst null this acts as malloc, so a first copy needs no separate path.
  void *q = std::realloc(*dst, n * sizeof(T));
  // A failed realloc leaves the old block allocated, so it is released here and the member ends
  // null instead of holding stale data.
  if (!q) {
    drop(dst);
    return false;
  }
  *dst = static_cast<T *>(q);
  std::memcpy(*dst, src, n * sizeof(T));
  return true;
}

// *dst holds a text or is null; its block is reused when it has room.
bool assign_str(char **dst, const char *src) {
  // The size includes the terminator, so an empty text still gets a one-byte block and stays
  // distinct from null. Usable bytes serve directly as the element capacity because the elements
  // are chars.
  return assign(dst, src, src ? std::strlen(src) + 1 : 0, *dst ? malloc_usable_size(*dst) : 0);
}

// Walks every slot rather than a stored count; unused slots must therefore be null.
void free_params(gsfProcessingParameters &pp) {
  for (int i = 0; i < GSF_MAX_PROCESSING_PARAMETERS; i++) drop(&pp.param[i]);
}

// On entry t.param holds the source's pointers, copied with the rest of the struct, and old holds
// the blocks t really owns.
bool copy_params(gsfProcessingParameters &t, char *const *old, const gsfProcessingParameters &s) {
  bool ok = true;
  for (int i = 0; i < GSF_MAX_PROCESSING_PARAMETERS; i++) {
    t.param[i] = old[i];
    // The assignment stands before "&& ok" so that it runs even after an earlier failure. If it
    // were skipped, later slots would keep pointing at the source's texts and the caller's gsfFree
    // would free them.
    ok = assign_str(&t.param[i], s.param[i]) && ok;
  }
  return ok;
}

// t holds s's scalars; o holds the blocks t owned before, reused for the copy.
bool copy_ping(gsfSwathBathyPing &t, gsfSwathBathyPing &o, const gsfSwathBathyPing &s) {
  const size_t n = s.number_beams > 0 ? static_cast<size_t>(s.number_beams) : 0;
  // The old beam count is the capacity of each per-beam array t held, so it has to be read from o;
  // t already carries the new count.
  const size_t had = o.number_beams > 0 ? static_cast<size_t>(o.number_beams) : 0;
  // The cast only lets the accessors take the source; nothing is written through it.
  gsfSwathBathyPing &src = const_cast<gsfSwathBathyPing &>(s);
  bool ok = true;
  for (int id = 1; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++) {
    // The accessor yields the address of the pointer member for this id, or null when there is
    // none of this type. The old block is put back first, so that assign reuses it and never
    // resizes the source's.
    if (double **d = array_values(t, id)) {
      *d = *array_values(o, id);
      ok = assign(d, *array_values(src, id), n, had) && ok;
    }
    if (unsigned short **u = array_counts(t, id)) {
      *u = *array_counts(o, id);
      ok = assign(u, *array_counts(src, id), n, had) && ok;
    }
    // Ids start at 1 and this table at 0. Its capacity is its own byte size, independent of the
    // beam count.
    gsfArrayBytes &c = t.compressed[id - 1];
    c.bytes = o.compressed[id - 1].bytes;
    ok = assign(&c.bytes, s.compressed[id - 1].bytes, s.compressed[id - 1].size, o.compressed[id - 1].size) && ok;
    // The size came over with the scalars, so it is cleared when no bytes stand behind it, whether
    // the source had none or the allocation failed.
    if (!c.bytes) c.size = 0;
  }
  t.quality_flags = o.quality_flags;
  ok = assign(&t.quality_flags, s.quality_flags, n, had) && ok;
  t.beam_flags = o.beam_flags;
  ok = assign(&t.beam_flags, s.beam_flags, n, had) && ok;
  t.sensor_data.raw = o.sensor_data.raw;
  ok = assign(&t.sensor_data.raw, s.sensor_data.raw, s.sensor_data.raw_size, o.sensor_data.raw_size) && ok;
  if (!t.sensor_data.raw) t.sensor_data.raw_size = 0;

  // Intensity series: keep the old series and their sample blocks where the
  // counts allow, release the rest.
  gsfBRBIntensity *ob = o.brb_inten;
  // A count without a series array is treated as 0, so the loops below never index a null pointer.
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
  // Sample blocks of surplus series must go before the array shrinks, as their pointers are lost
  // with it. Going from 5 series to 3 frees those of 3 and 4.
  for (int i = count; i < old_count; i++) drop(&ots[i].samples);
  t.brb_inten = ob;
  if (!assign(&t.brb_inten, s.brb_inten, 1)) {
    // Entries from count upwards were released above, so only the common part is left. The old
    // array is reachable only through ots now.
    for (int i = 0; i < std::min(old_count, count); i++) drop(&ots[i].samples);
    drop(&ots);
    return false;
  }
  gsfBRBIntensity &b = *t.brb_inten;
  // The struct copy brought in the source's series pointer. Clearing it and the count means that a
  // failure below leaves no shared block for gsfFree to release.
  b.time_series = nullptr;
  b.series_count = 0;
  if (count == 0) {
    for (int i = 0; i < std::min(old_count, count); i++) drop(&ots[i].samples);
    drop(&ots);
    return ok;
  }
  // Growing or shrinking keeps the leading entries, and with them the sample pointers reused
  // below. After success ots may be stale.
  void *q = std::realloc(ots, size_t(count) * sizeof(gsfTimeSeriesIntensity));
  if (!q) {
    for (int i = 0; i < std::min(old_count, count); i++) drop(&ots[i].samples);
    drop(&ots);
    return false;
  }
  b.time_series = static_cast<gsfTimeSeriesIntensity *>(q);
  b.series_count = count;
  for (int i = 0; i < count; i++) {
    // Entries past old_count are uninitialized memory after a growth, so their old pointer is not
    // read. From 2 series to 4, entries 0 and 1 keep their blocks and 2 and 3 start from null.
    unsigned int *keep = i < old_count ? b.time_series[i].samples : nullptr;
    // The old sample count is the block's capacity and must be read before the entry is
    // overwritten.
    const size_t kept = keep ? b.time_series[i].sample_count : 0;
    const gsfTimeSeriesIntensity &ts = s.brb_inten->time_series[i];
    b.time_series[i] = ts;
    b.time_series[i].samples = keep;
    ok = assign(&b.time_series[i].samples, ts.samples, ts.sample_count, kept) && ok;
    if (!b.time_series[i].samples) b.time_series[i].sample_count = 0;
  }
  return ok;
}

// Each copy_* below makes t's member a deep copy of s's, reusing the blocks
// t's member held.
bool copy_member(gsfSwathBathyPing &t, const gsfSwathBathyPing &s) {
  // This shallow copy is the only record of t's own blocks once t = s has replaced the pointers.
  // Until copy_ping finishes, t shares blocks with s.
  gsfSwathBathyPing o = t;
  t = s;
  return copy_ping(t, o, s);
}

bool copy_member(gsfSingleBeamPing &t, const gsfSingleBeamPing &s) {
  unsigned char *keep = t.sensor_raw;
  const size_t had = t.sensor_size;
  t = s;
  t.sensor_raw = keep;
  const bool ok = assign(&t.sensor_raw, s.sensor_raw, s.sensor_size, had);
  if (!t.sensor_raw) t.sensor_size = 0;
  return ok;
}

bool copy_member(gsfSVP &t, const gsfSVP &s) {
  double *depth = t.depth, *speed = t.sound_speed;
  const int o_points = t.number_points;
  t = s;
  t.depth = depth;
  t.sound_speed = speed;
  const size_t np = s.number_points > 0 ? size_t(s.number_points) : 0;
  const size_t had = o_points > 0 ? size_t(o_points) : 0;
  bool ok = assign(&t.depth, s.depth, np, had);
  return assign(&t.sound_speed, s.sound_speed, np, had) && ok;
}

bool copy_member(gsfProcessingParameters &t, const gsfProcessingParameters &s) {
  char *old[GSF_MAX_PROCESSING_PARAMETERS];
  std::memcpy(old, t.param, sizeof old);
  t = s;
  return copy_params(t, old, s);
}

bool copy_member(gsfComment &t, const gsfComment &s) {
  char *keep = t.comment;
  t = s;
  t.comment = keep;
  if (!s.comment) {
    drop(&t.comment);
    return true;
  }
  // The buffer holds at least comment_length bytes and is NUL-terminated.
  const size_t len = std::strlen(s.comment);
  // The larger of text and declared length decides the size, and a negative length counts as 0.
  // With text "abc" and comment_length 10, cap is 11: 3 bytes are copied and 8 zeroed.
  const size_t cap = std::max(len, static_cast<size_t>(std::max(s.comment_length, 0))) + 1;
  if (!t.comment || malloc_usable_size(t.comment) < cap) {
    void *q = std::realloc(t.comment, cap);
    // The old block stays in t.comment, still owned by t, and is released when the caller frees
    // the whole target.
    if (!q) return false;
    t.comment = static_cast<char *>(q);
  }
  std::memcpy(t.comment, s.comment, len);
  std::memset(t.comment + len, 0, cap - len);
  return true;
}

bool copy_member(gsfHistory &t, const gsfHistory &s) {
  char *cmd = t.command_line, *com = t.comment;
  t = s;
  t.command_line = cmd;
  t.comment = com;
  bool ok = assign_str(&t.command_line, s.command_line);
  return assign_str(&t.comment, s.comment) && ok;
}

bool copy_member(gsfHVNavigationError &t, const gsfHVNavigationError &s) {
  char *keep = t.position_type;
  t = s;
  t.position_type = keep;
  return assign_str(&t.position_type, s.position_type);
}

bool copy_member(gsfAttitude &t, const gsfAttitude &s) {
  gsfAttitude o = t;
  t = s;
  const size_t na = s.num_measurements > 0 ? size_t(s.num_measurements) : 0;
  // One old count gives the capacity of all five arrays.
  const size_t had = o.num_measurements > 0 ? size_t(o.num_measurements) : 0;
  t.attitude_time = o.attitude_time;
  t.pitch = o.pitch;
  t.roll = o.roll;
  t.heave = o.heave;
  t.heading = o.heading;
  bool ok = assign(&t.attitude_time, s.attitude_time, na, had);
  ok = assign(&t.pitch, s.pitch, na, had) && ok;
  ok = assign(&t.roll, s.roll, na, had) && ok;
  ok = assign(&t.heave, s.heave, na, had) && ok;
  return assign(&t.heading, s.heading, na, had) && ok;
}

// Members without blocks of their own.
template <class T>
bool copy_member(T &t, const T &s) {
  // Overload resolution picks this only for types without a copy_member of their own. A type that
  // owns blocks needs its own overload, or target and source would share them and both free them.
  t = s;
  return true;
}

// Copies the member of s that record id names into t.
bool copy_record(gsfRecords &t, const gsfRecords &s, int id) {
  switch (id) {
    case GSF_RECORD_HEADER:
      return copy_member(t.header, s.header);
    case GSF_RECORD_SWATH_BATHYMETRY_PING:
      return copy_member(t.mb_ping, s.mb_ping);
    case GSF_RECORD_SOUND_VELOCITY_PROFILE:
      return copy_member(t.svp, s.svp);
    case GSF_RECORD_PROCESSING_PARAMETERS:
      return copy_member(t.process_parameters, s.process_parameters);
    case GSF_RECORD_SENSOR_PARAMETERS:
      return copy_member(t.sensor_parameters, s.sensor_parameters);
    case GSF_RECORD_COMMENT:
      return copy_member(t.comment, s.comment);
    case GSF_RECORD_HISTORY:
      return copy_member(t.history, s.history);
    case GSF_RECORD_NAVIGATION_ERROR:
      return copy_member(t.nav_error, s.nav_error);
    case GSF_RECORD_SWATH_BATHY_SUMMARY:
      return copy_member(t.summary, s.summary);
    case GSF_RECORD_SINGLE_BEAM_PING:
      return copy_member(t.sb_ping, s.sb_ping);
    case GSF_RECORD_HV_NAVIGATION_ERROR:
      return copy_member(t.hv_nav_error, s.hv_nav_error);
    case GSF_RECORD_ATTITUDE:
      return copy_member(t.attitude, s.attitude);
    default:
      // Ids without a member count as copied, so the loop in gsfCopyRecords can run over the whole
      // id range.
      return true;
  }
}

}  // namespace
}  // namespace qzgsf

using namespace qzgsf;

// Zeroing the whole struct at the end also clears counts and scalars, so the records can be reused
// as a copy target or freed again.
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

// The target must be zeroed or hold earlier records, because its pointers are taken as blocks to
// reuse.
extern "C" int gsfCopyRecords(gsfRecords *t, const gsfRecords *s) {
  // Copying onto itself is refused: assign may move or free the very block it is reading from.
  if (!t || !s || t == s) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  // The target's own blocks are reused (or released) rather than leaked, so
  // copying record after record into one target does not allocate.
  bool ok = true;
  for (int id = GSF_RECORD_HEADER; id <= GSF_RECORD_ATTITUDE; id++) ok = copy_record(*t, *s, id) && ok;
  if (!ok) {
    // A failed copy leaves the target empty, not partly filled.
    gsfFree(t);
    set_error(GSF_ERR_NO_MEMORY);
    return -1;
  }
  set_error(GSF_OK);
  return 0;
}

extern "C" int gsfCopyRecord(gsfRecords *t, const gsfRecords *s, int recordID) {
  if (!t || !s || t == s || recordID < GSF_RECORD_HEADER || recordID > GSF_RECORD_ATTITUDE) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  // On success the other members of t are untouched, but on failure the whole target is emptied,
  // including members this call did not name.
  if (!copy_record(*t, *s, recordID)) {
    gsfFree(t);
    set_error(GSF_ERR_NO_MEMORY);
    return -1;
  }
  set_error(GSF_OK);
  return 0;
}

extern "C" int gsfGetSwathBathyBeamWidths(const gsfRecords *data, double *fore_aft, double *athwartship) {
  // Set before the argument check, so a failing call leaves -1 in whichever outputs were given.
  if (fore_aft) *fore_aft = -1;
  if (athwartship) *athwartship = -1;
  if (!data || !fore_aft || !athwartship) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  const gsfSwathBathyPing &p = data->mb_ping;
  const gsfSensorSpecific &s = p.sensor_data;
  // Both recorded widths must be positive; if either is missing, the nominal value replaces both.
  if (s.fore_aft_beam_width > 0 && s.athwartship_beam_width > 0) {
    *fore_aft = s.fore_aft_beam_width;
    *athwartship = s.athwartship_beam_width;
    return 0;
  }
  // Nominal widths of families that do not record them.
  const int id = p.sensor_id;
  // Stays negative when no range matches: id 130 gives 1.5 and 134 gives 1.0, while 136 matches
  // none and ends in the error below.
  double w = -1;
  if ((id >= 118 && id <= 120) || (id >= 128 && id <= 132) || id == 139)
    w = 1.5;
  else if ((id >= 133 && id <= 135) || id == 149)
    w = 1.0;
  else if (id == 116 || id == 117)
    w = 2.0;
  if (w < 0) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  *fore_aft = w;
  *athwartship = w;
  return 0;
}
