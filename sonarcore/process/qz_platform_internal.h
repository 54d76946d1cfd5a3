// Internal parts of the platform model shared by the model, its definition
// file and the drivers that build a model from installation records.
#pragma once

#include <sonarcore/qz_platform.h>

#include <array>
#include <cstddef>

// Sets the platform's type, texts and period; a null text clears its field.
extern "C" int qz_platform_setinfo(int verbose, void *platform_ptr, int type, const char *name,
                                   const char *organization, const char *documentation_url, double start_time_d,
                                   double end_time_d, int *error);

namespace qz::platform {

// The 32 source fields in code order (code = index + 1), with their file keys.
struct SourceField {
  const char *key;
  int qz_platform::*field;
};

inline constexpr std::array<SourceField, QZ_PLATFORM_SOURCE_COUNT> kSources{{
    {"SOURCE_BATHYMETRY", &qz_platform::source_bathymetry},
    {"SOURCE_BATHYMETRY1", &qz_platform::source_bathymetry1},
    {"SOURCE_BATHYMETRY2", &qz_platform::source_bathymetry2},
    {"SOURCE_BATHYMETRY3", &qz_platform::source_bathymetry3},
    {"SOURCE_BACKSCATTER", &qz_platform::source_backscatter},
    {"SOURCE_BACKSCATTER1", &qz_platform::source_backscatter1},
    {"SOURCE_BACKSCATTER2", &qz_platform::source_backscatter2},
    {"SOURCE_BACKSCATTER3", &qz_platform::source_backscatter3},
    {"SOURCE_SUBBOTTOM", &qz_platform::source_subbottom},
    {"SOURCE_SUBBOTTOM1", &qz_platform::source_subbottom1},
    {"SOURCE_SUBBOTTOM2", &qz_platform::source_subbottom2},
    {"SOURCE_SUBBOTTOM3", &qz_platform::source_subbottom3},
    {"SOURCE_POSITION", &qz_platform::source_position},
    {"SOURCE_POSITION1", &qz_platform::source_position1},
    {"SOURCE_POSITION2", &qz_platform::source_position2},
    {"SOURCE_POSITION3", &qz_platform::source_position3},
    {"SOURCE_DEPTH", &qz_platform::source_depth},
    {"SOURCE_DEPTH1", &qz_platform::source_depth1},
    {"SOURCE_DEPTH2", &qz_platform::source_depth2},
    {"SOURCE_DEPTH3", &qz_platform::source_depth3},
    {"SOURCE_HEADING", &qz_platform::source_heading},
    {"SOURCE_HEADING1", &qz_platform::source_heading1},
    {"SOURCE_HEADING2", &qz_platform::source_heading2},
    {"SOURCE_HEADING3", &qz_platform::source_heading3},
    {"SOURCE_ROLLPITCH", &qz_platform::source_rollpitch},
    {"SOURCE_ROLLPITCH1", &qz_platform::source_rollpitch1},
    {"SOURCE_ROLLPITCH2", &qz_platform::source_rollpitch2},
    {"SOURCE_ROLLPITCH3", &qz_platform::source_rollpitch3},
    {"SOURCE_HEAVE", &qz_platform::source_heave},
    {"SOURCE_HEAVE1", &qz_platform::source_heave1},
    {"SOURCE_HEAVE2", &qz_platform::source_heave2},
    {"SOURCE_HEAVE3", &qz_platform::source_heave3},
}};

// Name of a sensor type; "Unknown sensor type" for one not in the table.
const char *sensor_type_name(int type);

// Labels of the 32 bits of capability1 and capability2, bit 0 first.
extern const std::array<const char *, 32> kCapability1Labels;
extern const std::array<const char *, 32> kCapability2Labels;

// Copies a text into a model field, cut to 127 characters; null clears it.
void copy_text(char (&field)[QZ_PLATFORM_TEXT_LENGTH], const char *text);

// Sets a period's seven integers from its time (cleared at 100 s or less).
void set_time_i(int verbose, double time_d, int time_i[7]);

// Array changes that leave the model as it was when memory cannot be had.
// On failure they print the allocation message and set *error.
bool grow_sensors(int verbose, qz_platform &p, int count, int *error);
bool grow_offsets(int verbose, qz_sensor &s, int count, int *error);
bool replace_latency(int verbose, qz_sensor &s, int count, int *error);
// Releases a sensor's offsets and latency arrays.
void release_sensor_arrays(int verbose, qz_sensor &s);

// Empty state of a platform: sources -1, no sensors; times kept.
void reset(int verbose, qz_platform &p);

}  // namespace qz::platform
