// Format 174: tab-separated MGD77 lines of 26 fields in natural units, an
// optional column-name line beginning "SURVEY_ID" and "#" comment lines.
// Times are turned to UTC on reading; undefined fields are written empty.
// A data line whose TIME field is empty has no time: it is handed out as a
// comment holding the line, never as a survey record at a made-up time, and
// the count of such lines is printed when the file is closed.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sonarcore/formats/singlebeam/mgd77_record.hpp"
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

namespace sb = qz::singlebeam;

constexpr int kFields = 26;
constexpr size_t kComment = QZSYS_SINGLEBEAM_COMMENT_LENGTH;
constexpr int kSaveNoTimeCount = 1;  // save_int entry: data lines read without a time

enum class Type { Text, Real, Int };

// clang-format off
constexpr Type kTypes[kFields] = {
    Type::Text, Type::Real, Type::Int,  Type::Real, Type::Real, Type::Real, Type::Int,  Type::Int,  Type::Real,
    Type::Real, Type::Int,  Type::Int,  Type::Int,  Type::Real, Type::Real, Type::Real, Type::Int,  Type::Real,
    Type::Int,  Type::Int,  Type::Real, Type::Real, Type::Real, Type::Int,  Type::Int,  Type::Int,
};
// clang-format on

enum Field {
  kSurveyId,
  kTimezone,
  kDate,
  kTime,
  kLat,
  kLon,
  kPosType,
  kNavQualco,
  kBatTtime,
  kCorrDepth,
  kBatCpco,
  kBatTypco,
  kBatQualco,
  kMagTot,
  kMagTot2,
  kMagRes,
  kMagRessen,
  kMagDicorr,
  kMagSdepth,
  kMagQualco,
  kGraObs,
  kEotvos,
  kFreeair,
  kGraQualco,
  kLineid,
  kPointid,
};

// Times (hhmm and decimal minutes) from this size up are no time: their
// hours pass what the conversion to the clock's fields can hold.
constexpr double kTimeLimit = 1.0e7;

// The work record of one line: each field's value and whether the line
// defined it.
struct qzr_mgd77tab_record {
  int kind;
  int defined[kFields];
  int last_field_defined;
  char survey_id[8];
  double real[kFields];  // fields of type Real
  int integer[kFields];  // fields of type Int
  size_t comment_used;   // see sb::clear_record
  char comment[kComment];
};

// The text without its line end, terminated.
void text_of(const char *line, size_t n, char *out) {
  size_t len = n;
  if (len > 0 && line[len - 1] == '\n') len--;
  if (len > 0 && line[len - 1] == '\r') len--;
  std::memcpy(out, line, len);
  out[len] = '\0';
}

// Converts field i of [p, end) into the record; [*from, *to) is then the
// text it took (past the white space before it). Always inline: out of
// line, both field loops would pay a call per field.
[[gnu::always_inline]] inline bool parse_field(qzr_mgd77tab_record &w, int i, const char *p, const char *end,
                                               const char **from, const char **to) {
  sb::Scan sc{p, end};
  sc.skip();
  *from = sc.p;
  bool ok = false;
  switch (kTypes[i]) {
    case Type::Text: {
      const char *word = sc.p;
      while (sc.p < end && !sb::Scan::space(*sc.p)) ++sc.p;
      if (sc.p == word) return false;
      // An identifier longer than the store holds is cut to 8 characters.
      const size_t len = static_cast<size_t>(sc.p - word);
      std::memcpy(w.survey_id, word, len < 8 ? len : 8);
      ok = true;
      break;
    }
    case Type::Real: {
      double v = 0.0;
      ok = sc.d(v);
      if (ok) w.real[i] = v;
      break;
    }
    case Type::Int:
      ok = sc.i(w.integer[i]);
      break;
  }
  *to = sc.p;
  return ok;
}

// The work area: the record and the shape of the last line whose fields
// all converted, with the field of each of its numbers.
struct mgd77tab_work {
  qzr_mgd77tab_record r;
  sb::LineForm form;
  int8_t field_of[kFields];  // the field of each number of the form, in order
  int id_at, id_length;      // the identifier's characters, a length of 0 for none
  int last_defined;
};

// A line of the shape learnt: every field defined as in that line, each
// value from its known place. The other fields are zero already: the line
// that taught the shape left them so, and every other line clears the record
// or (writing) forgets the shape.
void read_known_shape(const mgd77tab_work &work, const char *line, qzr_mgd77tab_record &w) {
  w.kind = QZ_DATA_DATA;
  w.comment_used = 0;
  w.last_field_defined = work.last_defined;
  std::memset(w.survey_id, 0, sizeof w.survey_id);
  std::memcpy(w.survey_id, line + work.id_at, static_cast<size_t>(work.id_length));
  w.defined[kSurveyId] = work.id_length > 0 ? 1 : 0;
  for (int k = 0, n = work.form.fields(); k < n; k++) {
    const int i = work.field_of[k];
    w.defined[i] = 1;
    if (kTypes[i] == Type::Real)
      w.real[i] = work.form.real(line, k);
    else
      w.integer[i] = work.form.integer(line, k);
  }
}

// The tabs of a line: how many, and where the first kFields stand.
struct Tabs {
  unsigned count = 0;
  size_t at[kFields];
};

Tabs find_tabs(const char *line, size_t n) {
  Tabs t;
  const auto note = [&t](size_t k) {
    if (t.count < kFields) t.at[t.count] = k;
    t.count++;
  };
  size_t k = 0;
#if defined(__SSE2__)
  // Sixteen characters to a compare, instead of a search per field.
  const __m128i tab = _mm_set1_epi8('\t');
  for (; k + 16 <= n; k += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + k));
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab))); bits != 0; bits &= bits - 1)
      note(k + static_cast<size_t>(std::countr_zero(bits)));
  }
  // The rest as the last sixteen characters, less those already seen.
  if (k < n && n >= 16) {
    const size_t base = n - 16;
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + base));
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab))) & (0xFFFFu << (k - base));
    for (; bits != 0; bits &= bits - 1) note(base + static_cast<size_t>(std::countr_zero(bits)));
    k = n;
  }
#endif
  for (; k < n; k++)
    if (line[k] == '\t') note(k);
  return t;
}

// Converts the fields of a data line into the record, clearing those past
// the last; with `Noting` also notes the line's numbers in the form and
// returns whether every field with text in it converted (false otherwise).
template <bool Noting>
bool split_fields(mgd77tab_work &work, const char *line, size_t n, const Tabs &tabs) {
  qzr_mgd77tab_record &w = work.r;
  bool learnable = Noting;
  // Fields split at the tabs before the line end, which stays on the last:
  // field i ends at the i-th tab, unless that one is missing or in the line
  // end, and then the line ends the field and the fields.
  // The tabs stand in order: those before `split` are the first `inner`.
  const size_t split = n >= 2 ? n - 2 : 0;
  unsigned inner = tabs.count < kFields ? tabs.count : kFields;
  while (inner > 0 && tabs.at[inner - 1] >= split) --inner;
  const int last = inner < kFields ? static_cast<int>(inner) + 1 : kFields;
  size_t start = 0;
  int i = 0;
  int noted = 0;
  for (; i < last; i++) {
    const size_t end = static_cast<unsigned>(i) < inner ? tabs.at[i] : n;
    w.defined[i] = 0;
    w.real[i] = 0.0;
    w.integer[i] = 0;
    const char *from = nullptr;
    const char *to = nullptr;
    if (end > start && parse_field(w, i, line + start, line + end, &from, &to)) {
      w.defined[i] = 1;
      w.last_field_defined = i;
      if constexpr (Noting) {
        if (kTypes[i] == Type::Text) {
          work.id_at = static_cast<int>(from - line);
          work.id_length = static_cast<int>(to - from < 8 ? to - from : 8);
        } else {
          work.form.note(line, from, to, kTypes[i] == Type::Int);
          work.field_of[noted++] = static_cast<int8_t>(i);
        }
      }
    } else if (end > start) {
      learnable = false;
    }
    start = end + 1;
  }
  for (; i < kFields; i++) {
    w.defined[i] = 0;
    w.real[i] = 0.0;
    w.integer[i] = 0;
  }
  return learnable;
}

int read_line_into(qz_io_descriptor &d, mgd77tab_work &work, int *error) {
  qzr_mgd77tab_record &w = work.r;
  // A data line sets or clears each field as it goes; any other line clears
  // the record first.
  const size_t used = w.comment_used < kComment ? w.comment_used : kComment;
  std::memset(w.comment, 0, used);
  const auto clear = [&w] { std::memset(static_cast<void *>(&w), 0, offsetof(qzr_mgd77tab_record, comment)); };
  char spill[sb::kLimitLong + 1];
  const char *line = nullptr;
  size_t n = 0;
  if (!sb::read_line(d, spill, sizeof spill, &line, &n, error)) {
    clear();
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  if (line[0] == '#') {
    clear();
    w.kind = QZ_DATA_COMMENT;
    text_of(line + 1, n - 1, w.comment);
    w.comment_used = kComment;
    return QZ_SUCCESS;
  }
  // The whole line has the shape, its end included: the fields split alike.
  if (n == work.form.length() && work.form.matches(line, n)) {
    read_known_shape(work, line, w);
    return QZ_SUCCESS;
  }
  const Tabs tabs = find_tabs(line, n);
  if ((n >= 9 && std::memcmp(line, "SURVEY_ID", 9) == 0) || tabs.count > kFields) {
    clear();
    w.kind = QZ_DATA_HEADER;
    text_of(line, n, w.comment);
    w.comment_used = kComment;
    return QZ_SUCCESS;
  }
  if (tabs.count == 0) {
    clear();
    return QZ_SUCCESS;
  }
  w.kind = QZ_DATA_DATA;
  w.last_field_defined = 0;
  w.comment_used = 0;
  std::memset(w.survey_id, 0, sizeof w.survey_id);
  sb::LineForm &form = work.form;
  form.start();
  work.id_at = 0;
  work.id_length = 0;
  // While learning pauses a line pays nothing for noting its numbers.
  const bool learnable =
      form.learning() ? split_fields<true>(work, line, n, tabs) : split_fields<false>(work, line, n, tabs);
  work.last_defined = w.last_field_defined;
  // A time too large for hours and minutes, or not finite, is none: it was
  // taken for the midnight of the date. (A line of a learnt shape has no
  // more digits than the time that taught it.)
  if (w.defined[kTime] && !(std::fabs(w.real[kTime]) < kTimeLimit)) w.defined[kTime] = 0;
  // A line without its time is no record (below), so never a shape to reuse.
  if (learnable && w.defined[kTime]) form.learn(line, n);
  if (!w.defined[kTime]) {
    // Without its time no field of the line is placed: only its text remains.
    std::memset(&w, 0, sizeof w);
    w.kind = QZ_DATA_COMMENT;
    size_t len = n;
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) --len;
    std::memcpy(w.comment, line, len);
    w.comment_used = kComment;
    ++d.save_int[kSaveNoTimeCount];
  }
  return QZ_SUCCESS;
}

void to_store(const qzr_mgd77tab_record &w, qzsys_singlebeam &s) {
  s.kind = w.kind;
  std::memcpy(s.survey_id, w.survey_id, 8);
  const long long date = w.integer[kDate];
  const long long year = date / 10000;
  const long long month = (date - year * 10000) / 100;
  const long long day = date - (year * 100 + month) * 100;
  int t[7] = {};
  const bool date_fits = year > -100000 && year < 100000;
  if (date_fits) {
    t[0] = static_cast<int>(year);
    t[1] = static_cast<int>(month);
    t[2] = static_cast<int>(day);
  }
  const double time = w.real[kTime];
  if (std::fabs(time) < kTimeLimit) {
    t[3] = sb::floor_int(time / 100.0);
    double r = time - t[3] * 100.0;
    t[4] = sb::floor_int(r);
    r = (r - t[4]) * 60.0;
    sb::split_seconds(r, &t[5], &t[6]);
  }
  std::memcpy(s.time_i, t, sizeof t);
  qz_get_time(0, s.time_i, &s.time_d);
  const double zone = w.real[kTimezone];
  const int z = std::isfinite(zone) && std::fabs(zone) < 1000.0 ? static_cast<int>(sb::round_nearest(zone)) : 0;
  s.timezone = z;
  // Time 0 marks a record without a valid time: a zone added to it would
  // make a plausible-looking one.
  if (s.time_d != 0.0 && z != 0) {
    s.time_d += z * 3600.0;
    qz_get_date(0, s.time_d, s.time_i);
  }
  s.longitude = w.real[kLon];
  s.latitude = w.real[kLat];
  s.pos_type = w.integer[kPosType];
  s.nav_qualco = w.integer[kNavQualco];
  const double depth = w.real[kCorrDepth];
  s.flag = depth == 0.0 ? QZ_FLAG_NULL : w.integer[kBatQualco] <= 1 ? 0 : 5;
  s.tt = w.real[kBatTtime];
  s.bath = depth;
  s.bat_cpco = w.integer[kBatCpco];
  s.bat_typco = w.integer[kBatTypco];
  s.mag_tot = w.real[kMagTot];
  s.mag_tot2 = w.real[kMagTot2];
  s.mag_res = w.real[kMagRes];
  s.mag_ressen = w.integer[kMagRessen];
  s.mag_dicorr = w.real[kMagDicorr];
  s.mag_sdepth = w.integer[kMagSdepth];
  s.mag_qualco = w.integer[kMagQualco];
  s.gra_obs = w.real[kGraObs];
  s.eotvos = w.real[kEotvos];
  s.freeair = w.real[kFreeair];
  s.gra_qualco = w.integer[kGraQualco];
  s.seismic_line = w.integer[kLineid];
  s.seismic_shot = w.integer[kPointid];
  // Through the library: a constant-size copy inline is a slow string
  // instruction. A data line's comment is all zero, and clearing is cheaper.
  if (w.comment_used == 0)
    qz::clear_bytes(s.comment, kComment);
  else
    qz::copy_bytes(s.comment, w.comment, kComment);
}

// A value as printed: the double itself, which %f rounds to the field's
// six decimals (through a float, 55.46403 became 55.464031). One a float
// cannot hold stays the float it always went through: past its range inf,
// so that no field outgrows the line; below its smallest 0, a field left
// empty.
double written(double v) {
  const auto f = static_cast<float>(v);
  return std::isinf(f) || f == 0.0f ? static_cast<double>(f) : v;
}

void from_store(const qzsys_singlebeam &s, qzr_mgd77tab_record &w) {
  std::memset(&w, 0, sizeof w);
  w.kind = s.kind;
  std::memcpy(w.survey_id, s.survey_id, 8);
  const int *t = s.time_i;
  // A time the other formats of the system read without a range check (a
  // minute of 500 million) makes neither sum overflow.
  w.integer[kDate] = qz::trunc_to<int>(t[0] * 10000.0 + t[1] * 100.0 + t[2]);
  w.real[kTime] = t[3] * 100.0 + t[4] + t[5] / 60.0 + t[6] / 60000000.0;
  w.real[kLat] = written(s.latitude);
  w.real[kLon] = written(s.longitude);
  w.integer[kPosType] = s.pos_type;
  w.integer[kNavQualco] = s.nav_qualco;
  if (s.flag != QZ_FLAG_NULL) {
    w.integer[kBatQualco] = (s.flag & 1) != 0 ? 4 : 1;
    w.real[kCorrDepth] = written(s.bath);
  }
  w.real[kBatTtime] = written(s.tt);
  w.integer[kBatCpco] = s.bat_cpco;
  w.integer[kBatTypco] = s.bat_typco;
  w.real[kMagTot] = written(s.mag_tot);
  w.real[kMagTot2] = written(s.mag_tot2);
  w.real[kMagRes] = written(s.mag_res);
  w.integer[kMagRessen] = s.mag_ressen;
  w.real[kMagDicorr] = written(s.mag_dicorr);
  w.integer[kMagSdepth] =
      std::isfinite(s.mag_sdepth) && std::fabs(s.mag_sdepth) < 2.0e9 ? static_cast<int>(s.mag_sdepth) : 0;
  w.integer[kMagQualco] = s.mag_qualco;
  w.real[kGraObs] = written(s.gra_obs);
  w.real[kEotvos] = written(s.eotvos);
  w.real[kFreeair] = written(s.freeair);
  w.integer[kGraQualco] = s.gra_qualco;
  w.integer[kLineid] = s.seismic_line;
  w.integer[kPointid] = s.seismic_shot;
  std::memcpy(w.comment, s.comment, kComment);
  w.comment[kComment - 1] = '\0';
  w.comment_used = kComment;
  w.defined[kSurveyId] = w.survey_id[0] != '\0' ? 1 : 0;
  for (int i = 1; i < kFields; i++) w.defined[i] = kTypes[i] == Type::Real ? !(w.real[i] == 0.0) : w.integer[i] != 0;
  // A record has its time even at midnight (0): an empty time field would
  // make it a line without a time, which is read back as a comment.
  if (w.kind == QZ_DATA_DATA) w.defined[kDate] = w.defined[kTime] = 1;
  for (int i = 0; i < kFields; i++)
    if (w.defined[i]) w.last_field_defined = i;
}

int write_line(qz_io_descriptor &d, const qzr_mgd77tab_record &w, int *error) {
  char line[kComment + 512];
  size_t n = 0;
  const auto added = [&](int r) {
    if (r > 0) n += static_cast<size_t>(r) < sizeof line - n ? static_cast<size_t>(r) : sizeof line - n - 1;
  };
  if (w.kind == QZ_DATA_HEADER || w.kind == QZ_DATA_COMMENT) {
    if (w.kind == QZ_DATA_COMMENT) line[n++] = '#';
    const size_t len = w.kind == QZ_DATA_COMMENT ? sb::comment_length(w.comment, kComment - 1)
                                                 : strnlen(w.comment, kComment - 1);
    std::memcpy(line + n, w.comment, len);
    n += len;
    line[n++] = '\r';
    line[n++] = '\n';
  } else if (w.kind == QZ_DATA_DATA) {
    if (w.defined[kSurveyId]) {
      const size_t len = strnlen(w.survey_id, 8);
      std::memcpy(line, w.survey_id, len);
      n = len;
    }
    for (int i = 1; i < kFields; i++) {
      if (w.defined[i]) {
        if (kTypes[i] == Type::Real)
          added(qz::text::format<"\t%f">(line + n, sizeof line - n, w.real[i]));
        else
          added(qz::text::format<"\t%d">(line + n, sizeof line - n, w.integer[i]));
      } else if (w.last_field_defined > i) {
        line[n++] = '\t';
      }
    }
    line[n++] = '\r';
    line[n++] = '\n';
  }
  if (!sb::write_text(d, line, n, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzr_alm_mgd77tab(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_mgd77tab";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = sizeof(mgd77tab_work);
  d.save_int[qz::mgd77::kSaveHeaderCount] = 0;
  d.save_int[kSaveNoTimeCount] = 0;
  int status = QZ_MALLOCD(verbose, sizeof(mgd77tab_work), &d.work_area, error);
  if (status == QZ_SUCCESS) new (d.work_area) mgd77tab_work{};
  // The store starts from the module's defaults, never stale memory.
  if (status == QZ_SUCCESS) status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_mgd77tab(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_mgd77tab";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  if (d.save_int[kSaveNoTimeCount] > 0)
    std::fprintf(stderr, "QZF_MGD77TAB read %d data records without a time as comments\n", d.save_int[kSaveNoTimeCount]);
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  if (d.own_store != nullptr && qzsys_singlebeam_deall(verbose, &d, &d.own_store, error) != QZ_SUCCESS)
    status = QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_mgd77tab(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_mgd77tab";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &work = *static_cast<mgd77tab_work *>(d.work_area);
  const qzr_mgd77tab_record &w = work.r;
  const int status = read_line_into(d, work, error);
  d.new_error = *error;
  d.new_kind = w.kind;
  if (status == QZ_SUCCESS && store_ptr != nullptr) to_store(w, *static_cast<qzsys_singlebeam *>(store_ptr));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_mgd77tab(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_mgd77tab";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &work = *static_cast<mgd77tab_work *>(d.work_area);
  qzr_mgd77tab_record &w = work.r;
  work.form.start();
  if (store_ptr != nullptr) from_store(*static_cast<const qzsys_singlebeam *>(store_ptr), w);
  const int status = write_line(d, w, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
