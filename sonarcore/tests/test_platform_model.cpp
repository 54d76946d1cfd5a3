// The platform model: building, changing, index checks and release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sonarcore/process/qz_platform_internal.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_status.h"

namespace test_platform_model {

namespace {

// Owns a platform made by qz_platform_init and releases it at the end.
struct Platform {
  void *ptr = nullptr;
  int error = 0;
  Platform() { EXPECT_EQ(qz_platform_init(0, &ptr, &error), QZ_SUCCESS); }
  // The null check is needed because qz_platform_deall reports a failure for a null platform. Do
  // not copy a Platform, as both copies would release the same pointer.
  ~Platform() {
    if (ptr != nullptr) qz_platform_deall(0, &ptr, &error);
  }
  qz_platform &operator*() const { return *static_cast<qz_platform *>(ptr); }
  qz_platform *operator->() const { return static_cast<qz_platform *>(ptr); }
};

// The number of blocks the library's memory tracking counts as allocated at this moment. Only a
// difference between two calls is meaningful, as other blocks may be in use; the remaining outputs
// are ignored.
int live_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

TEST(PlatformModel, NewPlatformIsEmptyWithUndefinedSources) {
  Platform p;
  EXPECT_EQ(p->type, 0);
  EXPECT_EQ(p->num_sensors, 0);
  EXPECT_EQ(p->sensors_allocated, 0);
  EXPECT_STREQ(p->name, "");
  // Each kSources entry carries a pointer to member, so the loop covers the sources listed in the
  // table without naming them. They must start at -1 because 0 is the index of a real sensor.
  for (const auto &s : qz::platform::kSources) EXPECT_EQ((*p).*s.field, -1) << s.key;
}

TEST(PlatformModel, TypeNames) {
  struct Case {
    int type;
    const char *name;
  } cases[] = {{0, "Unknown platform type"}, {1, "Surface vessel"},        {4, "AUV"}, {8, "Fixed"},
               {9, "Unknown platform type"}, {-1, "Unknown platform type"}};
  // 9 and -1 check that numbers outside the known types get the fallback text instead of reading
  // past a table. The sensor types are checked the same way at 31 and 32.
  for (const auto &c : cases) EXPECT_STREQ(qz_platform_type(c.type), c.name) << c.type;
  EXPECT_STREQ(qz::platform::sensor_type_name(31), "Sonar multibeam twohead");
  EXPECT_STREQ(qz::platform::sensor_type_name(32), "Unknown sensor type");
}

TEST(PlatformModel, SensorsGetConsecutiveIndices) {
  Platform p;
  for (int i = 0; i < 3; i++) {
    const std::string model = "model" + std::to_string(i);
    // Type, model and capability differ for each sensor (types 0, 10, 20; capabilities 1, 2, 4),
    // so mixed-up entries would show. The null manufacturer must be stored as an empty string.
    ASSERT_EQ(qz_platform_add_sensor(0, p.ptr, 10 * i, model.c_str(), nullptr, "SN", 1 << i, 0, 1, 0, &p.error),
              QZ_SUCCESS);
    EXPECT_EQ(p->num_sensors, i + 1);
    // The array grows by exactly one per call, with no spare room.
    EXPECT_EQ(p->sensors_allocated, i + 1);
  }
  // A second pass, after the last add, to show that growing the array kept the earlier sensors.
  for (int i = 0; i < 3; i++) {
    const qz_sensor &s = p->sensors[i];
    EXPECT_EQ(s.type, 10 * i);
    EXPECT_EQ(std::string(s.model), "model" + std::to_string(i));
    EXPECT_STREQ(s.manufacturer, "");
    EXPECT_EQ(s.capability1, 1 << i);
    EXPECT_EQ(s.num_offsets, 1);
  }
}

TEST(PlatformModel, OffsetBeyondTheLastGrowsAndKeepsEarlierOffsets) {
  Platform p;
  ASSERT_EQ(qz_platform_add_sensor(0, p.ptr, 30, "m", "x", "1", 0, 0, 1, 0, &p.error), QZ_SUCCESS);
  ASSERT_EQ(qz_platform_set_sensor_offset(0, p.ptr, 0, 0, 1, 1.5, 2.5, -3.5, 1, 0.5, 0.25, -0.75, &p.error),
            QZ_SUCCESS);
  // Offset 2 is written while only offset 0 exists. The count becomes index + 1 = 3, and offset 1
  // comes into being without having been set.
  ASSERT_EQ(qz_platform_set_sensor_offset(0, p.ptr, 0, 2, 1, 9, 9, 9, 0, 0, 0, 0, &p.error), QZ_SUCCESS);
  const qz_sensor &s = p->sensors[0];
  EXPECT_EQ(s.num_offsets, 3);
  // At least 3, not exactly 3: the test leaves room for spare capacity.
  EXPECT_GE(s.offsets_allocated, 3);
  EXPECT_EQ(s.offsets[0].position_offset_mode, 1);
  EXPECT_DOUBLE_EQ(s.offsets[0].position_offset_z, -3.5);
  EXPECT_DOUBLE_EQ(s.offsets[0].attitude_offset_pitch, -0.75);
  // The skipped offset must have both modes off, so that it does not pass for a measured one.
  EXPECT_EQ(s.offsets[1].position_offset_mode, 0);
  EXPECT_EQ(s.offsets[1].attitude_offset_mode, 0);
  EXPECT_DOUBLE_EQ(s.offsets[2].position_offset_x, 9);
}

TEST(PlatformModel, LatencyTableIsSetOnlyWhenGiven) {
  Platform p;
  ASSERT_EQ(qz_platform_add_sensor(0, p.ptr, 70, "gps", "", "", 1, 0, 1, 5, &p.error), QZ_SUCCESS);
  qz_sensor &s = p->sensors[0];
  // The 5 asked for when adding the sensor only reserves room. The table counts as empty, with its
  // mode off, until values are given.
  EXPECT_EQ(s.num_time_latency, 0);
  EXPECT_EQ(s.time_latency_mode, 0);
  EXPECT_EQ(s.latency_allocated, 5);

  const double times[3] = {100.0, 200.0, 300.0};
  const double values[3] = {0.1, 0.2, 0.3};
  ASSERT_EQ(qz_platform_set_sensor_timelatency(0, p.ptr, 0, 2, 0.0, 3, times, values, &p.error), QZ_SUCCESS);
  EXPECT_EQ(s.time_latency_mode, 2);
  EXPECT_EQ(s.num_time_latency, 3);
  // The capacity follows the table: 5 were reserved, 3 are given, and 3 remain.
  EXPECT_EQ(s.latency_allocated, 3);
  EXPECT_DOUBLE_EQ(s.time_latency_time_d[2], 300.0);
  EXPECT_DOUBLE_EQ(s.time_latency_value[1], 0.2);

  // A static latency leaves the table's arrays alone.
  const double *kept = s.time_latency_time_d;
  // Null arrays are accepted here because mode 1 with a count of 0 uses no table; mode 2 with a
  // count of 2 and null arrays is an error, as a later test shows.
  ASSERT_EQ(qz_platform_set_sensor_timelatency(0, p.ptr, 0, 1, 0.05, 0, nullptr, nullptr, &p.error), QZ_SUCCESS);
  EXPECT_EQ(s.time_latency_mode, 1);
  EXPECT_DOUBLE_EQ(s.time_latency_static, 0.05);
  EXPECT_EQ(s.time_latency_time_d, kept);
  EXPECT_EQ(s.latency_allocated, 3);
}

TEST(PlatformModel, SourceCodesSelectTheirFields) {
  Platform p;
  // The stored number is ten times the code, so each field shows which code reached it: 130 in
  // source_position means code 13. The platform has no sensors, so the setter evidently accepts
  // indices that match none.
  for (int code = 1; code <= 32; code++)
    ASSERT_EQ(qz_platform_set_source_sensor(0, p.ptr, code, code * 10, &p.error), QZ_SUCCESS);
  EXPECT_EQ(p->source_bathymetry, 10);
  EXPECT_EQ(p->source_subbottom2, 110);
  EXPECT_EQ(p->source_position, 130);
  EXPECT_EQ(p->source_rollpitch, 250);
  EXPECT_EQ(p->source_heave3, 320);
  // Unknown codes on either side of 1 to 32 succeed but must change nothing. Comparing the whole
  // struct also catches a write to a field that has no check of its own.
  const qz_platform before = *p;
  EXPECT_EQ(qz_platform_set_source_sensor(0, p.ptr, 33, 7, &p.error), QZ_SUCCESS);
  EXPECT_EQ(qz_platform_set_source_sensor(0, p.ptr, 0, 7, &p.error), QZ_SUCCESS);
  EXPECT_EQ(std::memcmp(&before, &*p, sizeof before), 0);
}

TEST(PlatformModel, SetinfoCutsLongTextsAndConvertsTimes) {
  Platform p;
  const std::string longname(300, 'n');
  ASSERT_EQ(qz_platform_setinfo(0, p.ptr, 1, longname.c_str(), "Org", nullptr, 1000000000.0, 50.0, &p.error),
            QZ_SUCCESS);
  // 300 characters are cut to 127, and the result is still a terminated string.
  EXPECT_EQ(std::string(p->name), std::string(127, 'n'));
  EXPECT_STREQ(p->organization, "Org");
  EXPECT_STREQ(p->documentation_url, "");
  // 1000000000 seconds after the epoch is 2001-09-09 01:46:40 UTC; the last element is the
  // fraction of a second.
  const int expect[7] = {2001, 9, 9, 1, 46, 40, 0};
  for (int k = 0; k < 7; k++) EXPECT_EQ(p->start_time_i[k], expect[k]) << k;
  // An end time of 50 seconds is not turned into a date in 1970: all seven parts stay 0.
  for (int k = 0; k < 7; k++) EXPECT_EQ(p->end_time_i[k], 0) << k;

  ASSERT_EQ(
      qz_platform_add_sensor(0, p.ptr, 0, longname.c_str(), longname.c_str(), longname.c_str(), 0, 0, 0, 0, &p.error),
      QZ_SUCCESS);
  // The sensor texts are cut at the same length as the platform's.
  EXPECT_EQ(std::strlen(p->sensors[0].serialnumber), 127u);
}

TEST(PlatformModel, BadPlatformAndBadIndicesAreErrors) {
  Platform p;
  ASSERT_EQ(qz_platform_add_sensor(0, p.ptr, 30, "m", "x", "1", 0, 0, 1, 0, &p.error), QZ_SUCCESS);
  const double t[1] = {0}, v[1] = {0};
  struct Case {
    const char *what;
    void *platform;
    // The platform under test has one sensor with one offset, so sensor 1 is the first index past
    // the end. A large offset index is no error, since that grows the array; only a negative one
    // is.
    int isensor, ioffset, expect;
  } cases[] = {
      {"no platform", nullptr, 0, 0, QZ_ERROR_BAD_DESCRIPTOR},
      {"sensor past the last", p.ptr, 1, 0, QZ_ERROR_BAD_PARAMETER},
      {"negative sensor", p.ptr, -1, 0, QZ_ERROR_BAD_PARAMETER},
      {"negative offset", p.ptr, 0, -1, QZ_ERROR_BAD_PARAMETER},
  };
  for (const auto &c : cases) {
    int error = 0;
    EXPECT_EQ(qz_platform_set_sensor_offset(0, c.platform, c.isensor, c.ioffset, 1, 1, 1, 1, 1, 1, 1, 1, &error),
              QZ_FAILURE)
        << c.what;
    EXPECT_EQ(error, c.expect) << c.what;
    // The latency call takes no offset index, so the row with the negative offset would be a valid
    // call there and would succeed.
    if (c.ioffset >= 0) {
      // Cleared so that the code checked next comes from this call and not from the one before.
      error = 0;
      EXPECT_EQ(qz_platform_set_sensor_timelatency(0, c.platform, c.isensor, 2, 0, 1, t, v, &error), QZ_FAILURE)
          << c.what;
      EXPECT_EQ(error, c.expect) << c.what;
    }
  }
  // The rejected calls must not have grown the offsets or written to the one that exists.
  EXPECT_EQ(p->sensors[0].num_offsets, 1);
  EXPECT_EQ(p->sensors[0].offsets[0].position_offset_mode, 0);

  int error = 0;
  EXPECT_EQ(qz_platform_set_sensor_timelatency(0, p.ptr, 0, 2, 0, 2, nullptr, nullptr, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  // A negative number of offsets is refused before the sensor is counted, so num_sensors stays 1.
  EXPECT_EQ(qz_platform_add_sensor(0, p.ptr, 0, "", "", "", 0, 0, -1, 0, &error), QZ_FAILURE);
  EXPECT_EQ(p->num_sensors, 1);
  // The unary plus turns each lambda into a plain function pointer. Without it the four would have
  // four different types and the list could not be looped over.
  for (auto fn : {+[](void *q, int *e) { return qz_platform_add_sensor(0, q, 0, "", "", "", 0, 0, 0, 0, e); },
                  +[](void *q, int *e) { return qz_platform_set_source_sensor(0, q, 1, 0, e); },
                  +[](void *q, int *e) { return qz_platform_print(2, q, e); },
                  +[](void *q, int *e) { return qz_platform_setinfo(0, q, 0, "", "", "", 0, 0, e); }}) {
    error = 0;
    EXPECT_EQ(fn(nullptr, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_BAD_DESCRIPTOR);
  }
  void *none = nullptr;
  EXPECT_EQ(qz_platform_deall(0, &none, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_DESCRIPTOR);
}

TEST(PlatformModel, ReinitAndDeallReleaseEverything) {
  // Taken before the platform exists, so the final comparison covers the platform itself as well
  // as its arrays.
  const int before = live_blocks();
  void *ptr = nullptr;
  int error = 0;
  ASSERT_EQ(qz_platform_init(0, &ptr, &error), QZ_SUCCESS);
  const double t[2] = {1, 2}, v[2] = {3, 4};
  // The second round shows that a platform started over can be filled again, with sensor indices
  // beginning at 0.
  for (int round = 0; round < 2; round++) {
    for (int i = 0; i < 3; i++) {
      // Room for 2 offsets and 4 latencies; the next two calls write offset 3 and a table of 2, so
      // the arrays released later are ones whose size has changed.
      ASSERT_EQ(qz_platform_add_sensor(0, ptr, 30, "m", "x", "1", 0, 0, 2, 4, &error), QZ_SUCCESS);
      ASSERT_EQ(qz_platform_set_sensor_offset(0, ptr, i, 3, 1, 1, 2, 3, 1, 4, 5, 6, &error), QZ_SUCCESS);
      ASSERT_EQ(qz_platform_set_sensor_timelatency(0, ptr, i, 2, 0, 2, t, v, &error), QZ_SUCCESS);
    }
    // Starting over keeps the platform and drops the sensors' arrays.
    ASSERT_EQ(qz_platform_init(0, &ptr, &error), QZ_SUCCESS);
    EXPECT_EQ(static_cast<qz_platform *>(ptr)->num_sensors, 0);
  }
  EXPECT_EQ(qz_platform_deall(0, &ptr, &error), QZ_SUCCESS);
  // The caller's pointer is cleared, so it cannot be used by mistake after the release.
  EXPECT_EQ(ptr, nullptr);
  EXPECT_EQ(live_blocks(), before);
}

TEST(PlatformModel, PrintListsFieldsOnlyFromVerboseTwo) {
  Platform p;
  ASSERT_EQ(qz_platform_add_sensor(0, p.ptr, 30, "m", "x", "1", 0, 0, 1, 0, &p.error), QZ_SUCCESS);
  ASSERT_EQ(qz_platform_set_sensor_offset(0, p.ptr, 0, 0, 1, 1.25, 0, 0, 0, 0, 0, 0, &p.error), QZ_SUCCESS);
  // Google Test allows one stderr capture at a time, so each must be fetched with
  // GetCapturedStderr before the next begins.
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_platform_print(1, p.ptr, &p.error), QZ_SUCCESS);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_platform_print(2, p.ptr, &p.error), QZ_SUCCESS);
  const std::string out = testing::internal::GetCapturedStderr();
  // The index is padded to two places, hence the blank in "[ 0]". Changing the print format means
  // changing these search strings.
  EXPECT_NE(out.find("platform->sensors[ 0].offsets[0].position_offset_x:"), std::string::npos) << out;
  EXPECT_NE(out.find("1.250000"), std::string::npos);
  // source_heave3 belongs to the highest source code, 32, so finding it shows that the sources are
  // printed as well as the sensors.
  EXPECT_NE(out.find("platform->source_heave3:"), std::string::npos);
}

}  // namespace

}  // namespace test_platform_model
