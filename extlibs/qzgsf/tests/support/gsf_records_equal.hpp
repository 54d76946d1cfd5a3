// Field-for-field comparison of the record one GSF id names in two records
// structures, for tests that check a copy against its source.  Values must
// be equal exactly: a copy writes back the integers it read.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qzgsf.h"
#include "qzgsf_arrays.hpp"

namespace gsftest {

namespace records_equal_detail {

// Compares one record held in two gsfRecords structures, and two whole files record by record.
// expect_same_records opens both files, reads them in step and hands each pair with equal ids to
// expect_same_record, whose switch picks the member to compare and passes times, arrays and texts
// to the small helpers. Differences are reported as gtest failures: EXPECT_ lets the comparison go
// on, while ASSERT_ leaves the function it stands in. A caller therefore continues after a helper
// has stopped early.
inline void same_time(const timespec &a, const timespec &b, const char *what) {
  EXPECT_EQ(a.tv_sec, b.tv_sec) << what;
  EXPECT_EQ(a.tv_nsec, b.tv_nsec) << what;
}

template <class T>
void same_block(const T *a, const T *b, long n, const std::string &what) {
  // Only presence is compared, not the addresses: a copy has blocks of its own, but an array may
  // not appear or vanish.
  ASSERT_EQ(a != nullptr, b != nullptr) << what;
  // b is null whenever a is, by the assertion above, so testing a covers both. A count of zero or
  // less reads nothing.
  if (!a || n <= 0) return;
  // Stops at the first unequal element, so a wholly wrong array gives one message with its index.
  // A NaN in a floating-point array fails even against a NaN.
  for (long i = 0; i < n; i++) ASSERT_EQ(a[i], b[i]) << what << " [" << i << "]";
}

inline void same_text(const char *a, const char *b, const char *what) {
  // Checked apart from the contents so that a null text and an empty one count as different.
  ASSERT_EQ(a != nullptr, b != nullptr) << what;
  if (a) {
    EXPECT_STREQ(a, b) << what;
  }
}

inline void same_ping(const gsfSwathBathyPing &a, const gsfSwathBathyPing &b) {
  same_time(a.ping_time, b.ping_time, "ping_time");
  EXPECT_EQ(a.latitude, b.latitude);
  EXPECT_EQ(a.longitude, b.longitude);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.sep, b.sep);
  // n below is taken from a alone and used as the length of the arrays in both pings, so the
  // counts must agree before any array is read.
  ASSERT_EQ(a.number_beams, b.number_beams);
  EXPECT_EQ(a.center_beam, b.center_beam);
  EXPECT_EQ(a.ping_flags, b.ping_flags);
  EXPECT_EQ(a.reserved, b.reserved);
  EXPECT_EQ(a.tide_corrector, b.tide_corrector);
  EXPECT_EQ(a.gps_tide_corrector, b.gps_tide_corrector);
  EXPECT_EQ(a.depth_corrector, b.depth_corrector);
  EXPECT_EQ(a.heading, b.heading);
  EXPECT_EQ(a.pitch, b.pitch);
  EXPECT_EQ(a.roll, b.roll);
  EXPECT_EQ(a.heave, b.heave);
  EXPECT_EQ(a.course, b.course);
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.scaleFactors.numArraySubrecords, b.scaleFactors.numArraySubrecords);
  const long n = a.number_beams;
  // The array lookups are called on these non-const references; the pings themselves are only read
  // here.
  auto &pa = const_cast<gsfSwathBathyPing &>(a);
  auto &pb = const_cast<gsfSwathBathyPing &>(b);
  // Array ids start at 1 and the tables at 0, so id 1 uses scaleTable[0] and compressed[0].
  for (int id = 1; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++) {
    const std::string what = "array " + std::to_string(id);
    const gsfScaleInfo &x = a.scaleFactors.scaleTable[id - 1], &y = b.scaleFactors.scaleTable[id - 1];
    EXPECT_EQ(x.compressionFlag, y.compressionFlag) << what;
    EXPECT_EQ(x.multiplier, y.multiplier) << what;
    EXPECT_EQ(x.offset, y.offset) << what;
    // There are two levels of null. A null v means the lookup offers no array of doubles for this
    // id, and the id is skipped; a null *v means the ping does not carry the array, which
    // same_block requires of both pings.
    if (double **v = qzgsf::array_values(pa, id)) same_block(*v, *qzgsf::array_values(pb, id), n, what);
    if (unsigned short **u = qzgsf::array_counts(pa, id)) same_block(*u, *qzgsf::array_counts(pb, id), n, what);
    EXPECT_EQ(a.compressed[id - 1].size, b.compressed[id - 1].size) << what;
    same_block(a.compressed[id - 1].bytes, b.compressed[id - 1].bytes, long(a.compressed[id - 1].size),
               what + " compressed");
  }
  same_block(a.beam_flags, b.beam_flags, n, "beam_flags");
  same_block(a.quality_flags, b.quality_flags, n, "quality_flags");
  EXPECT_EQ(a.sensor_id, b.sensor_id);
  const gsfSensorSpecific &s = a.sensor_data, &t = b.sensor_data;
  EXPECT_EQ(s.surface_velocity, t.surface_velocity);
  EXPECT_EQ(s.sound_vel, t.sound_vel);
  EXPECT_EQ(s.sample_rate, t.sample_rate);
  EXPECT_EQ(s.altitude, t.altitude);
  EXPECT_EQ(s.fore_aft_beam_width, t.fore_aft_beam_width);
  EXPECT_EQ(s.athwartship_beam_width, t.athwartship_beam_width);
  // The raw block is compared over the size in s, so t must have the same size first.
  ASSERT_EQ(s.raw_size, t.raw_size);
  same_block(s.raw, t.raw, long(s.raw_size), "sensor raw");
  ASSERT_EQ(a.brb_inten != nullptr, b.brb_inten != nullptr);
  // Pings without intensity data are done here. A comparison added further down would be skipped
  // for them, so checks on other fields belong above this line.
  if (!a.brb_inten) return;
  const gsfBRBIntensity &i = *a.brb_inten, &j = *b.brb_inten;
  EXPECT_EQ(i.bits_per_sample, j.bits_per_sample);
  EXPECT_EQ(i.applied_corrections, j.applied_corrections);
  EXPECT_EQ(0, std::memcmp(i.spare, j.spare, sizeof i.spare));
  // memcmp returns 0 only if all bytes agree; a failure shows that the blocks differ but not
  // where.
  EXPECT_EQ(0, std::memcmp(i.sensor_imagery, j.sensor_imagery, sizeof i.sensor_imagery));
  // The loop indexes both time_series arrays up to the count in i.
  ASSERT_EQ(i.series_count, j.series_count);
  for (int k = 0; k < i.series_count; k++) {
    const gsfTimeSeriesIntensity &u = i.time_series[k], &v = j.time_series[k];
    // A mismatch returns from same_ping, so the series after this one are not compared.
    ASSERT_EQ(u.sample_count, v.sample_count) << k;
    EXPECT_EQ(u.detect_sample, v.detect_sample) << k;
    EXPECT_EQ(u.start_range_samples, v.start_range_samples) << k;
    EXPECT_EQ(0, std::memcmp(u.spare, v.spare, sizeof u.spare)) << k;
    // A series of zero samples passes when both sample pointers are null, but not when just one
    // is.
    same_block(u.samples, v.samples, u.sample_count, "samples of series " + std::to_string(k));
  }
}

inline void same_params(const gsfProcessingParameters &a, const gsfProcessingParameters &b) {
  same_time(a.param_time, b.param_time, "param_time");
  // Bounds the loop for both sides. Slots past the count are not looked at.
  ASSERT_EQ(a.number_parameters, b.number_parameters);
  for (int k = 0; k < a.number_parameters; k++) {
    // The text comparison ends at the first NUL, so the recorded size needs its own check.
    EXPECT_EQ(a.param_size[k], b.param_size[k]) << k;
    same_text(a.param[k], b.param[k], "parameter");
  }
}

}  // namespace records_equal_detail

// Compares the member of a and b that GSF record id names.  The header's
// version is the writer's own and is left out.
inline void expect_same_record(int id, const gsfRecords &a, const gsfRecords &b) {
  using namespace records_equal_detail;
  // Adds the id to failures reported from the helpers. Their own labels can be ambiguous:
  // "param_time" is used for processing and sensor parameters alike.
  SCOPED_TRACE("record id " + std::to_string(id));
  switch (id) {
    // Without this case a header would reach the default branch and count as a failure.
    case GSF_RECORD_HEADER:
      break;
    case GSF_RECORD_SWATH_BATHYMETRY_PING:
      same_ping(a.mb_ping, b.mb_ping);
      break;
    case GSF_RECORD_SOUND_VELOCITY_PROFILE: {
      const gsfSVP &s = a.svp, &t = b.svp;
      same_time(s.observation_time, t.observation_time, "observation_time");
      same_time(s.application_time, t.application_time, "application_time");
      EXPECT_EQ(s.latitude, t.latitude);
      EXPECT_EQ(s.longitude, t.longitude);
      // Both profile arrays are compared over this one count.
      ASSERT_EQ(s.number_points, t.number_points);
      same_block(s.depth, t.depth, s.number_points, "svp depth");
      same_block(s.sound_speed, t.sound_speed, s.number_points, "svp sound speed");
      break;
    }
    case GSF_RECORD_PROCESSING_PARAMETERS:
      same_params(a.process_parameters, b.process_parameters);
      break;
    case GSF_RECORD_SENSOR_PARAMETERS:
      same_params(a.sensor_parameters, b.sensor_parameters);
      break;
    case GSF_RECORD_COMMENT:
      same_time(a.comment.comment_time, b.comment.comment_time, "comment_time");
      EXPECT_EQ(a.comment.comment_length, b.comment.comment_length);
      same_text(a.comment.comment, b.comment.comment, "comment");
      break;
    case GSF_RECORD_HISTORY:
      same_time(a.history.history_time, b.history.history_time, "history_time");
      EXPECT_STREQ(a.history.host_name, b.history.host_name);
      EXPECT_STREQ(a.history.operator_name, b.history.operator_name);
      same_text(a.history.command_line, b.history.command_line, "command line");
      same_text(a.history.comment, b.history.comment, "history comment");
      break;
    case GSF_RECORD_NAVIGATION_ERROR:
      same_time(a.nav_error.nav_error_time, b.nav_error.nav_error_time, "nav_error_time");
      EXPECT_EQ(a.nav_error.record_id, b.nav_error.record_id);
      EXPECT_EQ(a.nav_error.latitude_error, b.nav_error.latitude_error);
      EXPECT_EQ(a.nav_error.longitude_error, b.nav_error.longitude_error);
      break;
    case GSF_RECORD_SWATH_BATHY_SUMMARY: {
      const gsfSwathBathySummary &s = a.summary, &t = b.summary;
      same_time(s.start_time, t.start_time, "start_time");
      same_time(s.end_time, t.end_time, "end_time");
      EXPECT_EQ(s.min_latitude, t.min_latitude);
      EXPECT_EQ(s.min_longitude, t.min_longitude);
      EXPECT_EQ(s.max_latitude, t.max_latitude);
      EXPECT_EQ(s.max_longitude, t.max_longitude);
      EXPECT_EQ(s.min_depth, t.min_depth);
      EXPECT_EQ(s.max_depth, t.max_depth);
      break;
    }
    case GSF_RECORD_SINGLE_BEAM_PING: {
      const gsfSingleBeamPing &s = a.sb_ping, &t = b.sb_ping;
      same_time(s.ping_time, t.ping_time, "sb ping_time");
      EXPECT_EQ(s.latitude, t.latitude);
      EXPECT_EQ(s.longitude, t.longitude);
      EXPECT_EQ(s.tide_corrector, t.tide_corrector);
      EXPECT_EQ(s.depth_corrector, t.depth_corrector);
      EXPECT_EQ(s.heading, t.heading);
      EXPECT_EQ(s.pitch, t.pitch);
      EXPECT_EQ(s.roll, t.roll);
      EXPECT_EQ(s.heave, t.heave);
      EXPECT_EQ(s.depth, t.depth);
      EXPECT_EQ(s.sound_speed_correction, t.sound_speed_correction);
      EXPECT_EQ(s.positioning_system_type, t.positioning_system_type);
      EXPECT_EQ(s.sensor_id, t.sensor_id);
      // Must hold before the raw bytes are compared over the size in s.
      ASSERT_EQ(s.sensor_size, t.sensor_size);
      same_block(s.sensor_raw, t.sensor_raw, long(s.sensor_size), "sb sensor raw");
      break;
    }
    case GSF_RECORD_HV_NAVIGATION_ERROR: {
      const gsfHVNavigationError &s = a.hv_nav_error, &t = b.hv_nav_error;
      same_time(s.nav_error_time, t.nav_error_time, "hv nav_error_time");
      EXPECT_EQ(s.record_id, t.record_id);
      EXPECT_EQ(s.horizontal_error, t.horizontal_error);
      EXPECT_EQ(s.vertical_error, t.vertical_error);
      EXPECT_EQ(s.SEP_uncertainty, t.SEP_uncertainty);
      EXPECT_EQ(0, std::memcmp(s.spare, t.spare, sizeof s.spare));
      same_text(s.position_type, t.position_type, "position type");
      break;
    }
    case GSF_RECORD_ATTITUDE: {
      const gsfAttitude &s = a.attitude, &t = b.attitude;
      // The five arrays below are indexed without a null test, so a count above zero needs all of
      // them present on both sides. A count of zero touches none.
      ASSERT_EQ(s.num_measurements, t.num_measurements);
      for (int k = 0; k < s.num_measurements; k++) {
        same_time(s.attitude_time[k], t.attitude_time[k], "attitude_time");
        EXPECT_EQ(s.pitch[k], t.pitch[k]) << k;
        EXPECT_EQ(s.roll[k], t.roll[k]) << k;
        EXPECT_EQ(s.heave[k], t.heave[k]) << k;
        EXPECT_EQ(s.heading[k], t.heading[k]) << k;
      }
      break;
    }
    // An id without a case fails instead of passing unchecked, so a new record type needs a case
    // here.
    default:
      ADD_FAILURE() << "no such record id";
  }
}

// Reads the files a and b side by side and compares record by record; the
// number of records compared, or -1 when they differ in count or ids.
inline int expect_same_records(const std::string &a, const std::string &b) {
  int ha = 0, hb = 0;
  EXPECT_EQ(gsfOpen(a.c_str(), GSF_READONLY, &ha), 0) << a;
  EXPECT_EQ(gsfOpen(b.c_str(), GSF_READONLY, &hb), 0) << b;
  // A handle still zero means that file did not open; the other one, if open, is closed before
  // leaving.
  if (!ha || !hb) {
    if (ha) gsfClose(ha);
    if (hb) gsfClose(hb);
    return -1;
  }
  // Zeroed so that the first read finds null pointers. The same two structures serve all reads and
  // are freed once, after the loop.
  gsfRecords ra{}, rb{};
  gsfDataID ia{}, ib{};
  int n = 0;
  for (;;) {
    const int na = gsfRead(ha, GSF_NEXT_RECORD, &ia, &ra, nullptr, 0);
    // gsfLastError takes no handle, so the error is saved before the read of the other file can
    // replace it.
    const int ea = gsfLastError();
    const int nb = gsfRead(hb, GSF_NEXT_RECORD, &ib, &rb, nullptr, 0);
    const int eb = gsfLastError();
    if (na < 0 || nb < 0) {
      EXPECT_EQ(na < 0, nb < 0) << "record " << n;
      EXPECT_EQ(ea, GSF_ERR_EOF);
      EXPECT_EQ(eb, GSF_ERR_EOF);
      // Only one file has ended: with 5 records against 4, the fifth pass has n at 4 and na not
      // negative, and the result becomes -1. When both end together n keeps the count.
      if (na >= 0 || nb >= 0) n = -1;
      break;
    }
    // Must come before the comparison, which uses the id from a to choose the member in both
    // structures.
    if (ia.recordID != ib.recordID) {
      ADD_FAILURE() << "record " << n << ": id " << ia.recordID << " against " << ib.recordID;
      n = -1;
      break;
    }
    SCOPED_TRACE("record " + std::to_string(n));
    expect_same_record(ia.recordID, ra, rb);
    // Counts pairs with equal ids even if their contents differed; such differences show only as
    // test failures, not in the result.
    n++;
  }
  gsfFree(&ra);
  gsfFree(&rb);
  gsfClose(ha);
  gsfClose(hb);
  return n;
}

}  // namespace gsftest
