// Format 54 driver: the work record of one 1056-byte record.
#ifndef SONARCORE_FORMATS_SIMRAD_QZR_EM12DARW_HPP
#define SONARCORE_FORMATS_SIMRAD_QZR_EM12DARW_HPP

#include <cstdint>

namespace qz::em12darw {

constexpr int kRecordSize = 1056;
constexpr int kBeams = 81;
constexpr int kComment = 100;
constexpr int kPing = 150;

// Apart from its padding the struct holds 1042 bytes. Where double is aligned to 8, gaps of 6
// bytes after secs, 2 after corflag, 2 after mode and 4 at the end bring it to 1056, the value of
// kRecordSize. Reordering or retyping a field changes that size.
struct Record {
  int16_t record_type;
  int16_t year;  // two digits
  int16_t jday;
  // A ping at 13:05:07.25 has minute 785 and secs 725, so both fit 16 bits.
  int16_t minute;  // of the day
  int16_t secs;    // hundredths within the minute
  double latitude;
  double longitude;
  int16_t corflag;
  float utm_merd;
  int16_t utm_zone;
  int16_t posq;
  int32_t pingno;
  int16_t mode;
  float depthl;
  float speed;
  float gyro;
  float roll;
  float pitch;
  float heave;
  float sndval;
  int16_t depth[kBeams];
  int16_t distacr[kBeams];
  int16_t distalo[kBeams];
  int16_t range[kBeams];
  int16_t refl[kBeams];
  int16_t beamq[kBeams];
};

}  // namespace qz::em12darw

extern "C" {
int qzr_zero_em12darw(int verbose, void *data_ptr, int *error);
int qzr_alm_em12darw(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_em12darw(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_em12darw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_em12darw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
}

#endif
