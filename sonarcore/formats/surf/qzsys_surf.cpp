// System module of the SURF store (format 181): the library's view of one
// sounding, with the sidescan placed from a nadir depth fitted to the
// near-vertical beams.
#include "sonarcore/qzsys_surf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// The store keeps angles and positions in radians, the library takes and gives degrees; these two
// factors are applied wherever a value crosses over.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;
// Bits of depthFlag. On reading, either of the two kFlagged bits marks a beam as flagged; on
// writing, depth_flag_of sets 0x0800 alone.
constexpr uint16_t kNoDepth = 0x0001;
constexpr uint16_t kFlagged = 0x0800 | 0x1000;
// Carries the FLAG bit as well as the MANUAL one, so that a beam flagged on extract still passes
// the QZ_FLAG_FLAG test of depth_flag_of when it comes back on insert.
constexpr char kFlagManual = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);

qzsys_surf &store(void *p) {
  return *static_cast<qzsys_surf *>(p);
}

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// On a record of another kind this sets the error and traces the end of the call itself, so the
// caller has only to return QZ_FAILURE. Callers set *kind before asking, so the kind is known even
// on failure.
bool holds_survey(int verbose, const char *name, const qzsys_surf &s, int *error) {
  if (s.kind == QZ_DATA_DATA) return true;
  *error = qz::not_survey_error(s.kind);
  qz::trace::finish(verbose, name, QZ_FAILURE, error);
  return false;
}

// Beams of the sounding that the store holds.
int beams_held(const qzsys_surf &s) {
  // Both counts must cover a beam for it to be used. A file count of 2000 with 1440 depths held
  // gives 1440; a negative count gives 0, so loops over MultiBeamDepth stay inside the array.
  return std::clamp(std::min(s.NrBeams, s.NrDepths), 0, QZSYS_SURF_MAX_BEAMS);
}

char flag_of(uint16_t depth_flag) {
  // The no-depth bit is tested first and wins: 0x0801 has both marks and gives QZ_FLAG_NULL.
  if (depth_flag & kNoDepth) return QZ_FLAG_NULL;
  if (depth_flag & kFlagged) return kFlagManual;
  return QZ_FLAG_NONE;
}

// Builds the new word from the old one, so that bits with no meaning here survive an extract and
// insert.
uint16_t depth_flag_of(char beamflag, uint16_t old) {
  const auto f = static_cast<unsigned char>(beamflag);
  if (f == QZ_FLAG_NULL) return static_cast<uint16_t>(old | kNoDepth);
  if (f & QZ_FLAG_FLAG) return static_cast<uint16_t>(old | 0x0800);
  // The mask clears bit 0 and bits 11 to 15, thus the no-depth mark and both flag bits, and keeps
  // bits 1 to 10: 0x1802 becomes 0x0002.
  return static_cast<uint16_t>(old & 0x07FE);
}

bool multibeam(const qzsys_surf &s) {
  return s.GlobalData.typeOfSounder == 'B' || s.GlobalData.typeOfSounder == 'F';
}

// relTime counts seconds from the start of the profile: 10 on a start of 1.7e9 gives 1700000010.
double time_of(const qzsys_surf &s) {
  return s.SoundingData.relTime + s.AbsoluteStartTimeOfProfile;
}

// The first centre position is an offset in radians from the data set's reference position; the
// sum is turned into degrees. store_position does the reverse, so the two must change together.
void position_of(const qzsys_surf &s, double *lon, double *lat) {
  *lon = (s.CenterPosition[0].centerPositionX + s.GlobalData.referenceOfPositionX) * kRadToDeg;
  *lat = (s.CenterPosition[0].centerPositionY + s.GlobalData.referenceOfPositionY) * kRadToDeg;
}

void store_position(qzsys_surf &s, double time_d, double lon, double lat, double heading, double speed) {
  // The start time is taken off in double before narrowing. A float near 1.7e9 moves in steps of
  // 128 s, so narrowing the absolute time first would lose the sounding's time.
  s.SoundingData.relTime = static_cast<float>(time_d - s.AbsoluteStartTimeOfProfile);
  // The same order holds here: the reference is subtracted in double, and just the small offset is
  // rounded to float.
  s.CenterPosition[0].centerPositionX = static_cast<float>(lon * kDegToRad - s.GlobalData.referenceOfPositionX);
  s.CenterPosition[0].centerPositionY = static_cast<float>(lat * kDegToRad - s.GlobalData.referenceOfPositionY);
  s.SoundingData.headingWhileTransmitting = static_cast<float>(heading * kDegToRad);
  // Stored speed is the library's divided by 3.6: 18 km/h goes in as 5 m/s.
  s.CenterPosition[0].speed = static_cast<float>(speed / 3.6);
}

// Depth of the transducer below the surface at transmit time: 5.0 m of mounting depth with a heave
// of 0.2 gives 4.8. Beam depths and the nadir depth are compared with this value.
double transducer_depth(const qzsys_surf &s) {
  return s.ActualTransducerTable.transducerDepth - s.SoundingData.heaveWhileTransmitting;
}

// Sidescan sides that the store's samples can hold.
// Pixels [first, first + n) of one side: sample k at two-way time
// 2 (t0 + k dt) placed `dir` (-1 port, +1 starboard) of the transducer at
// the flat-bottom range past the nadir time tn (0 before it). Port samples
// run from the inside out, so port pixel first + n - 1 - k takes sample k.
// Branch-free so that it vectorises; the same operations as a plain loop.
__attribute__((target_clones("avx2", "default"))) void side_pixels(const uint8_t *samples, int n, bool port, double t0,
                                                                   double dt, double tn, double v, double star,
                                                                   double ahead, double *__restrict ss,
                                                                   double *__restrict across,
                                                                   double *__restrict along) {
  // Sample k was received along a slant of v t, and the bottom lies v tn below the transducer, so
  // the flat-bottom range is v sqrt(t^2 - tn^2). With v 1500, tn 0.0667 and t 0.10 that is about
  // 111.8 m.
  const auto range = [=](int k) {
    const double t = t0 + k * dt;
    const double u = t * t - tn * tn;
    // u is negative before the nadir time, so the root is given 0 there; the final choice then
    // returns 0 for those samples.
    const double r = v * std::sqrt(t > tn ? u : 0.0);
    return t > tn ? r : 0.0;
  };
  if (port) {
    // Both port loops use the same reversed index, which keeps each sample value with its own
    // range. With n 3, pixel 0 takes sample 2, the farthest out.
    for (int i = 0; i < n; i++) across[i] = star - range(n - 1 - i);
    for (int i = 0; i < n; i++) ss[i] = samples[n - 1 - i];
  } else {
    for (int k = 0; k < n; k++) across[k] = star + range(k);
    for (int k = 0; k < n; k++) ss[k] = samples[k];
  }
  // The whole line of pixels lies at the transducer's own along-track offset.
  std::fill_n(along, n, ahead);
}

// Both counts are written even when the answer is false, so callers may read them either way.
bool sides_held(const qzsys_surf &s, int *port, int *stb) {
  *port = s.SidescanData.actualNrOfSsDataPort;
  *stb = s.SidescanData.actualNrOfSsDataStb;
  // The sides must fit in the samples held. 3000 port and 2000 starboard samples against 4096 held
  // give false, since part of the starboard side is gone.
  return s.NrSidescan > 0 && s.NrSidescan <= QZSYS_SURF_MAX_SIDESCAN && *port + *stb <= s.NrSidescan;
}

}  // namespace

extern "C" {

// Fits c = a + b x by least squares, c being the depth below the transducer and x the distance to
// starboard, and takes a, the value straight below, back to a depth from the surface. Returns 1
// with the result, or 0 when no line can be fitted; callers use *depth only after a 1.
int qzsys_surf_nadir_depth(const qzsys_surf *store, double *depth) {
  const qzsys_surf &s = *store;
  const float d = s.ActualTransducerTable.transducerDepth;
  const float ahead = s.ActualTransducerTable.transducerPositionAhead;
  const float star = s.ActualTransducerTable.transducerPositionStar;
  const float h = s.SoundingData.heaveWhileTransmitting;
  double sc = 0.0, ss = 0.0, ss2 = 0.0, scs = 0.0;
  int n = 0;
  const int nb = beams_held(s);
  for (int i = 0; i < nb; i++) {
    const SurfMultiBeamDepth &b = s.MultiBeamDepth[i];
    if (b.depthFlag & (kNoDepth | kFlagged)) continue;
    const float c = h + b.depth - d;
    const float a = b.beamPositionAhead - ahead;
    const float x = b.beamPositionStar - star;
    // Keeps beams whose horizontal distance is at most c / sqrt(50), a cone of about 8 degrees. At
    // c 100 that is 14.1 m: a beam 10 m out stays, one 50 m out does not. A NaN depth or starboard
    // position compares false and enters the sums; the isfinite test at the end then rejects the
    // fit.
    if (c * c / 50.0f < a * a + x * x) continue;
    sc += c;
    ss += x;
    ss2 += static_cast<double>(x) * x;
    scs += static_cast<double>(c) * x;
    n++;
  }
  // Zero when a single beam, or beams all at one x, leave the slope open. Example: x -10, 0, 10
  // with c 98, 100, 102 gives n 3, ss 0, ss2 200, sc 300, scs 40; the denominator is 600 and the
  // intercept 300 * 200 / 600 = 100, so a transducer at 5 m puts the nadir at 105 m.
  const double denominator = n * ss2 - ss * ss;
  if (n == 0 || denominator == 0.0) return 0;
  *depth = d - h + (sc * ss2 - scs * ss) / denominator;
  return std::isfinite(*depth) ? 1 : 0;
}

int qzsys_surf_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_surf_alloc";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_surf), store_ptr, error);
  // Zeroed counts make a new store hold no beams, amplitudes or sidescan, and zeroed flag words
  // give depth_flag_of a clean start.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_surf));
  return qz::trace::finish(verbose, kName, status, error);
}
// The macro stands where the handlers of the function's try block belong, so it has to follow the
// closing brace directly.
QZ_ENTRY_CATCH(error)

int qzsys_surf_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_surf_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A null handle or an already null store counts as success, with nothing freed.
  if (store_ptr != nullptr && *store_ptr != nullptr) status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                          int *error) try {
  constexpr const char *kName = "qzsys_surf_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  // A record that is not survey data reports zero for all three counts.
  const bool survey = s.kind == QZ_DATA_DATA;
  *nbath = survey ? beams_held(s) : 0;
  // Room for the one beam that extract builds from the single-beam depths. It is an upper bound:
  // extract gives 0 beams when none of the three frequencies has a positive depth.
  if (survey && *nbath == 0 && s.GlobalData.typeOfSounder == 'V') *nbath = 1;
  *namp = survey ? std::clamp(s.NrAmplitudes, 0, QZSYS_SURF_MAX_BEAMS) : 0;
  *nss = survey ? std::clamp(s.NrSidescan, 0, QZSYS_SURF_MAX_SIDESCAN) : 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                       double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                       char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                       double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_surf_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)comment;
  const auto &s = store(store_ptr);
  *kind = s.kind;
  // For other records just *kind is set; time, position, counts and arrays keep what the caller
  // had, so the caller must look at the kind first.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);

  *time_d = time_of(s);
  qz_get_date(verbose, *time_d, time_i);
  position_of(s, navlon, navlat);
  *heading = s.SoundingData.headingWhileTransmitting * kRadToDeg;
  *speed = s.CenterPosition[0].speed * 3.6;
  // A call without a descriptor is allowed. With one, each survey sounding puts these beam widths
  // into it; the format's attribute table gives 0.0 for both.
  if (auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr); d != nullptr) {
    d->beamwidth_xtrack = 2.3;
    d->beamwidth_ltrack = 2.3;
  }

  // Every entry up to the store's room is written once: the ping's beams,
  // then empty ones past them.
  const double zt = transducer_depth(s);
  *nbath = beams_held(s);
  *namp = std::clamp(s.NrAmplitudes, 0, QZSYS_SURF_MAX_BEAMS);
  // The caller's beam arrays therefore need QZSYS_SURF_MAX_BEAMS entries however few beams the
  // sounding has.
  for (int i = *nbath; i < QZSYS_SURF_MAX_BEAMS; i++) {
    beamflag[i] = QZ_FLAG_NULL;
    bath[i] = bathacrosstrack[i] = bathalongtrack[i] = 0.0;
  }
  std::fill(amp + *namp, amp + QZSYS_SURF_MAX_BEAMS, 0.0);
  for (int i = 0; i < *nbath; i++) {
    const SurfMultiBeamDepth &b = s.MultiBeamDepth[i];
    bath[i] = b.depth;
    // A depth above the transducer cannot be a bottom.
    beamflag[i] = b.depth < zt ? kFlagManual : flag_of(b.depthFlag);
    bathacrosstrack[i] = b.beamPositionStar;
    bathalongtrack[i] = b.beamPositionAhead;
  }
  for (int i = 0; i < *namp; i++) amp[i] = s.MultibeamBeamAmplitudes[i].beamAmplitude;
  // Comes after the empty entries were written, so beam 0 already has zero offsets and only its
  // depth, flag and amplitude are replaced.
  if (*nbath == 0 && s.GlobalData.typeOfSounder == 'V') {
    const SurfSingleBeamDepth &sb = s.SingleBeamDepth;
    // The first positive depth wins, in the order high, medium, low frequency: 0, 0 and 35 give
    // one beam at 35 m.
    for (const float depth : {sb.depthHFreq, sb.depthMFreq, sb.depthLFreq}) {
      if (depth <= 0.0f) continue;
      *nbath = 1;
      bath[0] = depth;
      beamflag[0] = flag_of(sb.depthFlag);
      amp[0] = 0.0;
      break;
    }
  }

  // Sidescan from the nadir depth: times past the bottom return give the
  // across-track range on a flat bottom.
  *nss = 0;
  const int held = std::clamp(s.NrSidescan, 0, QZSYS_SURF_MAX_SIDESCAN);
  // The held pixels a side does not fill are zeros.
  const auto zero = [&](int from, int to) {
    for (int k = from; k < to; k++) ss[k] = ssacrosstrack[k] = ssalongtrack[k] = 0.0;
  };
  double z = 0.0;
  int port = 0, stb = 0;
  // All three must hold: every sample of both sides present, a nadir depth fitted, and that depth
  // below the transducer, which makes tn positive. Otherwise nss stays 0 and the held pixels are
  // zeroed, so nothing of an earlier ping is left.
  if (!(sides_held(s, &port, &stb) && qzsys_surf_nadir_depth(&s, &z) && z > zt)) {
    zero(0, held);
  } else {
    // One sample has no time step, as the division by port - 1 below would be by zero, so such a
    // side is zeroed but still counted in nss. With 1 port and 3 starboard samples, pixel 0 is
    // zero, pixels 1 to 3 are placed and nss is 4.
    if (port <= 1) zero(0, port);
    if (stb <= 1) zero(port, port + stb);
    zero(port + stb, held);
    *nss = s.NrSidescan;
    // A sound speed that is zero or negative would make the times below meaningless; 1500 m/s
    // takes its place.
    const double v = s.SoundingData.cMean > 0.0f ? s.SoundingData.cMean : 1500.0;
    // One-way time to the bottom straight below: (105 - 5) / 1500 = 0.0667 s.
    const double tn = (z - zt) / v;
    const double star = s.ActualTransducerTable.transducerPositionStar;
    const double ahead = s.ActualTransducerTable.transducerPositionAhead;
    const SurfSidescanData &sd = s.SidescanData;
    if (port > 1) {
      // The stored times are two-way, hence the halves. The step puts the last sample exactly on
      // the maximum time: 0.1 to 0.3 s over 3 samples gives 0.05, 0.10 and 0.15 s one way.
      const double t0 = sd.minSsTimePort / 2.0, dt = (sd.maxSsTimePort / 2.0 - t0) / (port - 1);
      side_pixels(sd.ssData, port, true, t0, dt, tn, v, star, ahead, ss, ssacrosstrack, ssalongtrack);
    }
    if (stb > 1) {
      const double t0 = sd.minSsTimeStb / 2.0, dt = (sd.maxSsTimeStb / 2.0 - t0) / (stb - 1);
      // Starboard follows port in the samples and in the pixel arrays alike, so all of them are
      // advanced by port.
      side_pixels(sd.ssData + port, std::min(*nss - port, stb), false, t0, dt, tn, v, star, ahead, ss + port,
                  ssacrosstrack + port, ssalongtrack + port);
    }
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       nbath: %d\ndbg2       nss:   %d\n", *nbath, *nss);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                      double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                      const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                      const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                      const double *ssalongtrack, const char *comment, int *error) try {
  constexpr const char *kName = "qzsys_surf_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)time_i, (void)ssacrosstrack, (void)ssalongtrack, (void)comment;
  auto &s = store(store_ptr);
  // The kind is stored for every record, but for anything other than survey data nothing else
  // changes.
  s.kind = kind;
  if (kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  store_position(s, time_d, navlon, navlat, heading, speed);
  // The store holds at most 1440 beams; the rest is not kept.
  if (multibeam(s)) {
    const int n = std::clamp(nbath, 0, QZSYS_SURF_MAX_BEAMS);
    // ttimes wants this count equal to the angle and travel time counts, so inserting another
    // number of beams into a multibeam sounding makes ttimes fail afterwards.
    s.NrBeams = n;
    // The depth count never shrinks; NrBeams does the cutting, since beams_held takes the smaller
    // one. Inserting 3 beams over 5 leaves NrDepths 5 and yields 3.
    s.NrDepths = std::max(s.NrDepths, n);
    for (int i = 0; i < n; i++) {
      SurfMultiBeamDepth &b = s.MultiBeamDepth[i];
      b.depth = static_cast<float>(bath[i]);
      b.beamPositionStar = static_cast<float>(bathacrosstrack[i]);
      b.beamPositionAhead = static_cast<float>(bathalongtrack[i]);
      b.depthFlag = depth_flag_of(beamflag[i], b.depthFlag);
    }
  } else if (s.GlobalData.typeOfSounder == 'V' && nbath > 0) {
    // Without this, extract would see held beams and not turn to the single-beam depths.
    s.NrBeams = 0;
    SurfSingleBeamDepth &sb = s.SingleBeamDepth;
    const auto depth = static_cast<float>(bath[0]);
    // Looks for the positive frequency in the same order as extract, so the depth goes back where
    // it was taken from. With none positive it goes to the medium one.
    if (sb.depthHFreq > 0.0f)
      sb.depthHFreq = depth;
    else if (sb.depthMFreq > 0.0f)
      sb.depthMFreq = depth;
    else if (sb.depthLFreq > 0.0f)
      sb.depthLFreq = depth;
    else
      sb.depthMFreq = depth;
    sb.depthFlag = depth_flag_of(beamflag[0], sb.depthFlag);
  }
  s.NrAmplitudes = std::clamp(namp, 0, QZSYS_SURF_MAX_BEAMS);
  for (int i = 0; i < s.NrAmplitudes; i++) {
    const double a = amp[i];
    // Converting a double outside the target's range is undefined in C++, so the value is limited
    // first: 70000 becomes 65535, while -3 and NaN become 0. Fractions are cut, 12.7 to 12.
    s.MultibeamBeamAmplitudes[i].beamAmplitude =
        static_cast<uint16_t>(std::isfinite(a) && a > 0.0 ? std::min(a, 65535.0) : 0.0);
  }
  int port = 0, stb = 0;
  // Samples are replaced only when nss matches the two sides exactly. A sounding whose sidescan
  // could not be placed comes back with nss 0 and so keeps its samples.
  if (sides_held(s, &port, &stb) && nss == port + stb) {
    // The step through int makes negative values wrap in a defined way: -1 is stored as 255.
    // Values above 255 are held at 255, and non-finite ones become 0.
    auto byte = [](double v) {
      return static_cast<uint8_t>(static_cast<int>(std::isfinite(v) ? std::clamp(v, -128.0, 255.0) : 0.0));
    };
    // Undoes the port reversal of side_pixels: of 3 port pixels, pixel 2 becomes sample 0.
    for (int k = 0; k < port; k++) s.SidescanData.ssData[k] = byte(ss[port - 1 - k]);
    for (int i = port; i < nss; i++) s.SidescanData.ssData[i] = byte(ss[i]);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                           double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                           double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_surf_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_survey(verbose, kName, s, error)) return QZ_FAILURE;
  *time_d = time_of(s);
  qz_get_date(verbose, *time_d, time_i);
  position_of(s, navlon, navlat);
  *heading = s.SoundingData.headingWhileTransmitting * kRadToDeg;
  *speed = s.CenterPosition[0].speed * 3.6;
  *draft = s.ActualTransducerTable.transducerDepth;
  *roll = s.SoundingData.rollWhileTransmitting * kRadToDeg;
  *pitch = -s.SoundingData.pitchWhileTransmitting * kRadToDeg;
  *heave = -s.SoundingData.heaveWhileTransmitting;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                          double navlon, double navlat, double speed, double heading, double draft, double roll,
                          double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_surf_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)time_i;
  auto &s = store(store_ptr);
  // Other records are left alone and still report success, unlike extract_nav, which fails on
  // them.
  if (s.kind == QZ_DATA_DATA) {
    store_position(s, time_d, navlon, navlat, heading, speed);
    // This depth also enters the nadir fit, the altitude and the sidescan placement, so a changed
    // draft moves all three.
    s.ActualTransducerTable.transducerDepth = static_cast<float>(draft);
    s.SoundingData.rollWhileTransmitting = static_cast<float>(roll * kDegToRad);
    // Pitch and heave change sign between store and library while roll does not. extract_nav makes
    // the same turns, so both must agree.
    s.SoundingData.pitchWhileTransmitting = static_cast<float>(-pitch * kDegToRad);
    s.SoundingData.heaveWhileTransmitting = static_cast<float>(-heave);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                double *transducer_depth_out, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_surf_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_survey(verbose, kName, s, error)) return QZ_FAILURE;
  *transducer_depth_out = transducer_depth(s);
  double z = 0.0;
  // The bottom has to lie strictly below the transducer: 105 against 5 gives an altitude of 100.
  // Otherwise the altitude is 0 and the call fails.
  if (qzsys_surf_nadir_depth(&s, &z) && z > *transducer_depth_out) {
    *altitude = z - *transducer_depth_out;
    *error = QZ_ERROR_NONE;
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  *altitude = 0.0;
  *error = QZ_ERROR_OTHER;
  return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                           double *velocity, int *error) try {
  constexpr const char *kName = "qzsys_surf_extract_svp";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_survey(verbose, kName, s, error)) return QZ_FAILURE;
  // A count beyond the table is cut to the pairs held, 2000 to 1024. An empty profile is a
  // failure, and *nsvp is then left unset.
  const int n = std::min<int>(s.ActualCProfileTable.numberOfActualValues, QZSYS_SURF_MAX_CPROFILE);
  if (n == 0) {
    *error = QZ_ERROR_OTHER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nsvp = n;
  for (int j = 0; j < n; j++) {
    depth[j] = s.ActualCProfileTable.values[j][0];
    velocity[j] = s.ActualCProfileTable.values[j][1];
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                          const double *velocity, int *error) try {
  constexpr const char *kName = "qzsys_surf_insert_svp";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = store(store_ptr);
  if (s.kind == QZ_DATA_DATA && nsvp > 0) {
    // Counts insertions; the profile itself replaces the one held and is not appended.
    s.NrSoundvelocityProfiles++;
    const int n = std::min(nsvp, QZSYS_SURF_MAX_CPROFILE);
    s.ActualCProfileTable.numberOfActualValues = static_cast<uint16_t>(n);
    for (int j = 0; j < n; j++) {
      s.ActualCProfileTable.values[j][0] = static_cast<float>(depth[j]);
      s.ActualCProfileTable.values[j][1] = static_cast<float>(velocity[j]);
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                      double *angles, double *angles_forward, double *angles_null, double *heave,
                      double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_surf_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_survey(verbose, kName, s, error)) return QZ_FAILURE;
  *draft = s.ActualTransducerTable.transducerDepth;
  *ssv = s.SoundingData.cKeel;
  const double heave_tx = s.SoundingData.heaveWhileTransmitting;
  // One index runs over beams, angles and travel times, so the three counts must agree and fit the
  // arrays. A multibeam sounding that fails this ends in the error branch.
  if (multibeam(s) && s.NrBeams == s.ActualAngleTable.actualNumberOfBeams && s.NrBeams == s.NrTraveltimes &&
      s.NrBeams <= QZSYS_SURF_MAX_BEAMS) {
    *nbeams = std::max(s.NrBeams, 0);
    const double pitch = -s.SoundingData.pitchWhileTransmitting * kRadToDeg;
    for (int i = 0; i < *nbeams; i++) {
      // Stored times are one-way: 0.07 s is handed out as 0.14 s.
      ttimes[i] = 2.0 * s.MultiBeamTraveltime[i].travelTimeOfRay;
      int e = QZ_ERROR_NONE;
      // 90 minus the stored beam angle is what the conversion takes: -30 degrees goes in as 120
      // and, with no pitch, comes out as a takeoff angle of 30 degrees to port. Its error code is
      // not passed on.
      qz_rollpitch_to_takeoff(verbose, pitch, 90.0 - s.ActualAngleTable.beamAngle[i] * kRadToDeg, &angles[i],
                              &angles_forward[i], &e);
      // Beams past the receive records count with a receive heave of 0. The result is the mean of
      // both heaves with the sign turned: 0.3 and 0 give -0.15.
      const double heave_rx = i < s.NrReceiveParams ? s.MultiBeamReceiveParams[i].heaveWhileReceiving : 0.0;
      heave[i] = -(heave_rx + heave_tx) / 2.0;
      angles_null[i] = alongtrack_offset[i] = 0.0;
    }
  } else if (s.GlobalData.typeOfSounder == 'V') {
    *nbeams = 1;
    ttimes[0] = 2.0 * s.SingleBeamDepth.travelTimeOfRay;
    // The single beam is taken as pointing straight down, so no angle is worked out for it.
    angles[0] = angles_forward[0] = angles_null[0] = alongtrack_offset[0] = 0.0;
    heave[0] = -(s.MultiBeamReceiveParams[0].heaveWhileReceiving + heave_tx) / 2.0;
  } else {
    *error = QZ_ERROR_OTHER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                       int *error) try {
  constexpr const char *kName = "qzsys_surf_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_survey(verbose, kName, s, error)) return QZ_FAILURE;
  const char type = s.GlobalData.typeOfSounder;
  *nbeams = type == 'V' ? 1 : (type == 'B' || type == 'F') ? beams_held(s) : 0;
  // Sounder type 'F' marks all its beams 2, types 'B' and 'V' mark theirs 1; any other type has no
  // beams and still succeeds.
  for (int i = 0; i < *nbeams; i++) detects[i] = type == 'F' ? 2 : 1;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_surf_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_surf_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // The store is copied as one flat block. Copying onto itself is skipped because memcpy does not
  // allow overlap; a null pointer means no copy, yet success.
  if (store_ptr != nullptr && copy_ptr != nullptr && store_ptr != copy_ptr)
    std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_surf));
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
