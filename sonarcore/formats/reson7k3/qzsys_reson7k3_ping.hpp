// Store members of the records that make up a format-89 ping: detections
// and bathymetry, sonar settings, snippets, imagery and water column,
// calibrated records, ping motion, gates and vernier data. Every member
// starts with its frame header; arrays a member owns grow through the
// tracked allocator and are never shrunk.
#ifndef SONARCORE_FORMATS_RESON7K3_QZSYS_RESON7K3_PING_HPP
#define SONARCORE_FORMATS_RESON7K3_QZSYS_RESON7K3_PING_HPP

#include <cstdint>

// Stores the decoded records of one sonar ping, each in its own struct. Lists of beams, segments
// and soundings sit inline at their largest size, so a count read from a file must be checked
// against the matching constant before it drives a loop. Sample data of open length hangs off
// pointers, and the nalloc fields here count bytes, whereas several in the stand-alone records
// count elements. The table at the end pairs each record id with the name that completes its
// struct's name, and needs a struct for every entry.
inline constexpr int kReson7k3MaxBeams = 2560;       // detections, soundings
inline constexpr int kReson7k3MaxSegments = 320;     // transmit segments of 7047
inline constexpr int kReson7k3MaxBeamEntries = 512;  // per-beam entries, beam geometry

// The optional-data block of 7006, 7027 and 7047.
#define QZ_RESON7K3_OPTIONAL_BEAMS            \
  int32_t optionaldata;                       \
  float frequency;                            \
  double latitude;                            \
  double longitude;                           \
  float heading;                              \
  uint8_t height_source;                      \
  float tide;                                 \
  float roll;                                 \
  float pitch;                                \
  float heave;                                \
  float vehicle_depth;                        \
  float depth[kReson7k3MaxBeams];             \
  float alongtrack[kReson7k3MaxBeams];        \
  float acrosstrack[kReson7k3MaxBeams];       \
  float pointing_angle[kReson7k3MaxBeams];    \
  float azimuth_angle[kReson7k3MaxBeams];

// The optional block is pasted in by macro so that three records have identically named members,
// and generic code can fill them alike. It adds five arrays of 2560 floats, 51200 bytes. With the
// arrays above, this struct exceeds 94000 bytes, so it is a poor fit for the stack.
struct qzsys_reson7k3_Bathymetry {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t number_beams;
  uint8_t layer_comp_flag;
  uint8_t sound_vel_flag;
  float sound_velocity;
  float range[kReson7k3MaxBeams];
  uint8_t quality[kReson7k3MaxBeams];
  float intensity[kReson7k3MaxBeams];
  float min_depth_gate[kReson7k3MaxBeams];
  float max_depth_gate[kReson7k3MaxBeams];
  QZ_RESON7K3_OPTIONAL_BEAMS
};

// The fields add up to 34 bytes, but usual float alignment pads beam_descriptor and makes the
// struct 36. Stepping through packed data by sizeof would drift 2 bytes per beam, so fields must
// be decoded one by one.
struct qzsys_reson7k3_rawdetectiondata {
  uint16_t beam_descriptor;
  float detection_point;
  float rx_angle;
  uint32_t flags;
  // Shifting right by 24 yields the beam flag, and the lower 24 bits are separate: 0x03000005
  // holds flag 3 and a remainder of 5. Changing the flag must keep those lower bits.
  uint32_t quality;  // bits 24-31: the beam flag
  float uncertainty;
  float intensity;
  float min;
  float max;
};

struct qzsys_reson7k3_RawDetection {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t number_beams;
  uint32_t data_field_size;
  uint8_t detection_algorithm;
  uint32_t detection_flags;
  float sampling_rate;
  float tx_angle;
  float applied_roll;
  uint32_t reserved[15];
  qzsys_reson7k3_rawdetectiondata rawdetectiondata[kReson7k3MaxBeams];
  QZ_RESON7K3_OPTIONAL_BEAMS
};

struct qzsys_reson7k3_segmentedrawdetectiontxdata {
  uint16_t segment_number;
  float txalong;
  float txacross;
  float txdelay;
  float freq;
  uint32_t type;
  float bandwidth;
  float pulsewidth;
  float pulsewidthx;
  float pulsewidthl;
  uint32_t pulseenv;
  float pulseenvpar;
  float srclevel;
  float rxbeamwidth;
  uint8_t algorithm;
  uint32_t flags;
  float samplerate;
  uint8_t tvg;
  float rxbandwidth;
};

struct qzsys_reson7k3_segmentedrawdetectionrxdata {
  uint16_t beam_number;
  // Subtract 1 to index segmentedrawdetectiontxdata: seg 1 is entry 0 and seg 320 is entry 319. A
  // seg of 0 has no entry and must be caught before the subtraction.
  uint16_t seg;  // counted from 1
  float detection;
  float rxacross;
  uint32_t flag;
  uint32_t quality;  // bits 24-31: the beam flag
  float uncert;
  float amp;
  float snrat;
};

struct qzsys_reson7k3_SegmentedRawDetection {
  qzsys_reson7k3_header header;
  uint16_t record_header_size;
  uint32_t n_segments;
  uint16_t segment_field_size;
  uint32_t n_rx;
  uint16_t rx_field_size;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  float sound_velocity;
  float rx_delay;
  qzsys_reson7k3_segmentedrawdetectiontxdata segmentedrawdetectiontxdata[kReson7k3MaxSegments];
  qzsys_reson7k3_segmentedrawdetectionrxdata segmentedrawdetectionrxdata[kReson7k3MaxBeams];
  QZ_RESON7K3_OPTIONAL_BEAMS
};

#undef QZ_RESON7K3_OPTIONAL_BEAMS

struct qzsys_reson7k3_SonarSettings {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  float frequency;
  float sample_rate;
  float receiver_bandwidth;
  float tx_pulse_width;
  int32_t tx_pulse_type;
  int32_t tx_pulse_envelope;
  float tx_pulse_envelope_par;
  int32_t tx_pulse_mode;
  float max_ping_rate;
  float ping_period;
  float range_selection;
  float power_selection;
  float gain_selection;
  int32_t control_flags;
  int32_t projector_magic_no;
  float steering_vertical;
  float steering_horizontal;
  float beamwidth_vertical;
  float beamwidth_horizontal;
  float focal_point;
  int32_t projector_weighting;
  float projector_weighting_par;
  int32_t transmit_flags;
  int32_t hydrophone_magic_no;
  int32_t rx_weighting;
  float rx_weighting_par;
  int32_t rx_flags;
  float rx_width;
  float range_minimum;
  float range_maximum;
  float depth_minimum;
  float depth_maximum;
  float absorption;
  float sound_velocity;
  float spreading;
  uint16_t reserved;
};

struct qzsys_reson7k3_MatchFilter {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  int32_t operation;
  float start_frequency;
  float end_frequency;
  uint32_t window_type;
  float shading;
  float pulse_width;
  uint32_t reserved[13];
};

struct qzsys_reson7k3_BeamGeometry {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  // The four arrays have 512 slots, fewer than the 2560 detections a ping can store. A beam number
  // taken from a detection needs its own check against kReson7k3MaxBeamEntries before it indexes
  // them.
  uint32_t number_beams;
  float angle_alongtrack[kReson7k3MaxBeamEntries];
  float angle_acrosstrack[kReson7k3MaxBeamEntries];
  float beamwidth_alongtrack[kReson7k3MaxBeamEntries];
  float beamwidth_acrosstrack[kReson7k3MaxBeamEntries];
};

struct qzsys_reson7k3_TVG {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t n;
  int32_t reserved[8];
  // Four bytes per value, so an n of 1000 needs 4000. Work out the size in 64 bits: an n of
  // 1073741824 gives 4294967296, which this field would store as 0.
  uint32_t tvg_alloc;  // bytes
  float *TVG;
};

struct qzsys_reson7k3_DetectionDataSetup {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t number_beams;
  uint32_t data_block_size;
  uint8_t detection_algorithm;
  uint32_t detection_flags;
  float minimum_depth;
  float maximum_depth;
  float minimum_range;
  float maximum_range;
  float minimum_nadir_search;
  float maximum_nadir_search;
  uint8_t automatic_filter_window;
  float applied_roll;
  float depth_gate_tilt;
  float nadir_depth;
  // To get a value, copy the bits into a float rather than converting the integer: 0x3F800000 is
  // 1.0 as a bit pattern but 1065353216 as a number.
  uint32_t reserved[13];  // the float words' bit patterns
  uint16_t descriptor[kReson7k3MaxBeamEntries];
  float pick[kReson7k3MaxBeamEntries];
  uint32_t flag[kReson7k3MaxBeamEntries];
  float amin[kReson7k3MaxBeamEntries];
  float amax[kReson7k3MaxBeamEntries];
  float umin[kReson7k3MaxBeamEntries];
  float umax[kReson7k3MaxBeamEntries];
  uint32_t quality[kReson7k3MaxBeamEntries];
  float uncertainty[kReson7k3MaxBeamEntries];
};

struct qzsys_reson7k3_snippetdata {
  uint16_t beam;
  uint32_t begin;
  uint32_t detect;
  uint32_t end;
  uint32_t nalloc;  // bytes
  // The sample width is not in this struct, so an entry cannot be read without its parent record.
  // The deciding word is flags, not the neighbouring control_flags. The same 100 samples take 200
  // or 400 bytes.
  void *amplitude;  // 16- or 32-bit samples, as the record's flags bit 0 says
};

struct qzsys_reson7k3_Snippet {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t number_beams;
  uint8_t error_flag;
  uint8_t control_flags;
  uint32_t flags;
  uint32_t reserved[6];
  // Since buffers are never shrunk, slots past number_beams can still own memory from an earlier
  // ping with more beams. Releasing must walk all 512 slots, while reading must stop at
  // number_beams.
  qzsys_reson7k3_snippetdata snippetdata[kReson7k3MaxBeamEntries];
  uint32_t optionaldata;
  float frequency;
  double latitude;
  double longitude;
  float heading;
  float beam_alongtrack[kReson7k3MaxBeamEntries];
  float beam_acrosstrack[kReson7k3MaxBeamEntries];
  uint32_t center_sample[kReson7k3MaxBeamEntries];
};

struct qzsys_reson7k3_snippetbackscatteringstrengthdata {
  uint16_t beam;
  uint32_t begin;
  uint32_t bottom;
  uint32_t end;
  uint32_t nalloc;             // bytes of bs
  // Footprints have a separate capacity because they are present only when control_flags has bit
  // 0x40 set: 0x41 has them, 0x01 does not. Test the flag, not the pointer, which may be left from
  // an earlier ping.
  uint32_t nalloc_footprints;  // bytes of footprints
  float *bs;
  float *footprints;
};

struct qzsys_reson7k3_SnippetBackscatteringStrength {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t number_beams;
  uint8_t error_flag;
  uint32_t control_flags;  // 0x40: footprints follow
  float absorption;
  uint32_t reserved[6];
  qzsys_reson7k3_snippetbackscatteringstrengthdata snippetbackscatteringstrengthdata[kReson7k3MaxBeamEntries];
  uint32_t optionaldata;
};

struct qzsys_reson7k3_SideScan {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  float beam_position;
  uint32_t control_flags;
  uint32_t number_samples;
  uint32_t nadir_depth;
  uint32_t reserved[7];
  uint16_t number_beams;
  uint16_t current_beam;
  uint8_t sample_size;
  uint8_t data_type;
  // One figure vouches for both sides, so port_data and stbd_data must both be grown before it is
  // raised; otherwise it claims room that one of them lacks.
  uint32_t nalloc;  // bytes of each side
  void *port_data;
  void *stbd_data;
  uint32_t optionaldata;
  float frequency;
  double latitude;
  double longitude;
  float heading;
  float altitude;
  float depth;
};

struct qzsys_reson7k3_wcdata {
  uint16_t beam_number;
  uint32_t begin_sample;
  uint32_t end_sample;
  // Amplitude and phase are sized separately, so room in one says nothing about the other. The
  // void pointers carry no element width; it has to come from the record that holds the entry.
  uint32_t nalloc_amplitude;  // bytes
  uint32_t nalloc_phase;      // bytes
  void *amplitude;
  void *phase;
};

struct qzsys_reson7k3_WaterColumn {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t number_beams;
  uint16_t reserved;
  uint32_t samples;
  uint8_t subset_flag;
  uint8_t column_flag;
  uint16_t reserved2;
  uint32_t sample_type;
  qzsys_reson7k3_wcdata wcdata[kReson7k3MaxBeamEntries];
};

struct qzsys_reson7k3_VerticalDepth {
  qzsys_reson7k3_header header;
  float frequency;
  uint32_t ping_number;
  uint16_t multi_ping;
  double latitude;
  double longitude;
  float heading;
  float alongtrack;
  float acrosstrack;
  float vertical_depth;
};

struct qzsys_reson7k3_Image {
  qzsys_reson7k3_header header;
  uint32_t ping_number;
  uint16_t multi_ping;
  // Multiply width and height in 64 bits when sizing the image: 65536 by 65536 wraps to 0 in 32
  // bits.
  uint32_t width;
  uint32_t height;
  uint16_t color_depth;
  uint16_t reserved;
  uint16_t compression;
  uint32_t samples;
  uint32_t flag;
  float rx_delay;
  uint32_t reserved2[6];
  uint32_t nalloc;  // bytes
  void *image;
};

struct qzsys_reson7k3_beamformeddata {
  uint16_t beam_number;
  uint32_t number_samples;
  // One value fits both arrays because their elements are 2 bytes each: 1000 samples need 2000
  // bytes of amplitude and 2000 of phase.
  uint32_t nalloc;  // bytes of each array
  uint16_t *amplitude;
  int16_t *phase;
};

struct qzsys_reson7k3_Beamformed {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t number_beams;
  uint32_t number_samples;
  uint32_t reserved[8];
  qzsys_reson7k3_beamformeddata beamformeddata[kReson7k3MaxBeamEntries];
};

struct qzsys_reson7k3_compressedwatercolumndata {
  uint16_t beam_number;
  uint8_t segment_number;
  uint32_t samples;
  uint32_t nalloc;  // bytes
  // Still in file form, so multi-byte values in it have not been converted to host order. nalloc
  // is the room available, not the length of the current data.
  unsigned char *data;  // the wire bytes of the beam's samples
};

struct qzsys_reson7k3_CompressedWaterColumn {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t number_beams;
  uint32_t samples;
  uint32_t compressed_samples;
  uint32_t flags;
  uint32_t first_sample;
  float sample_rate;
  float compression_factor;
  uint32_t reserved;
  uint64_t magsamplesize;
  uint64_t phasesamplesize;
  qzsys_reson7k3_compressedwatercolumndata compressedwatercolumndata[kReson7k3MaxBeamEntries];
};

struct qzsys_reson7k3_CalibratedBeam {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t first_beam;
  uint16_t total_beams;
  uint32_t total_samples;
  uint8_t foward_looking_sonar;
  uint8_t error_flag;
  uint32_t reserved[8];
  uint32_t nalloc;  // bytes
  // A single block for all beams, unlike the water column records, which have a buffer per beam.
  float *amplitude;
};

struct qzsys_reson7k3_CalibratedSideScan {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  float beam_position;
  uint32_t reserved;
  uint32_t samples;
  float reserved2;
  uint16_t beams;
  uint16_t current_beam;
  uint8_t bytes_persample;
  uint8_t data_types;
  uint8_t error_flag;
  uint32_t nalloc;       // bytes of each sample array
  // Beam numbers are always 2 bytes while samples vary in width, hence two capacities: 1000
  // samples of 4 bytes need 4000 here against 2000 for each beam-number array.
  uint32_t nalloc_beam;  // bytes of each beam-number array
  void *port_data;
  void *stbd_data;
  uint16_t *port_beam;
  uint16_t *stbd_beam;
  uint32_t optionaldata;
  float frequency;
  double latitude;
  double longitude;
  float heading;
  float depth;
};

struct qzsys_reson7k3_PingMotion {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t n;
  uint16_t flags;
  uint32_t error_flags;
  float frequency;
  uint32_t nalloc;  // bytes of each array
  // One value for the whole ping, while roll, heading and heave have one per sample, so a loop
  // over n must not index it.
  float pitch;
  float *roll;
  float *heading;
  float *heave;
};

struct qzsys_reson7k3_AdaptiveGate {
  qzsys_reson7k3_header header;
  uint16_t record_size;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t n;
  uint16_t gate_size;
  uint32_t nalloc;  // bytes of each array
  float *angle;
  float *min_limit;
  float *max_limit;
};

struct qzsys_reson7k3_vernierprocessingdataraw {
  uint32_t nalloc;  // bytes of each array of this set
  int16_t *angle;
  uint16_t *magnitude;
  uint16_t *coherence;
  uint16_t *cross_power;
  uint16_t *quality_factor;
  uint16_t *reserved;
};

struct qzsys_reson7k3_VernierProcessingDataRaw {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint8_t reference_array;
  uint8_t pair1_array2;
  uint8_t pair2_array2;
  uint8_t decimator;
  uint16_t beam_number;
  uint32_t n;
  uint32_t decimated_samples;
  uint32_t first_sample;
  uint32_t reserved[2];
  uint16_t smoothing_type;
  uint16_t smoothing_length;
  uint32_t reserved2[2];
  float magnitude;
  float min_qf;
  float max_qf;
  float min_angle;
  float max_angle;
  float elevation_coverage;
  uint32_t reserved3[4];
  // This is a maximum over the sets, so it cannot show that a given beam has room. Check the
  // nalloc inside that beam's own entry before writing to its six arrays.
  uint32_t nalloc;  // bytes of each array, the largest set
  qzsys_reson7k3_vernierprocessingdataraw beamdata[kReson7k3MaxBeamEntries];
};

struct qzsys_reson7k3_vernierprocessingdatasoundings {
  float first_value;
  uint32_t second_value;
  float third_value;
  float fourth_value;
};

struct qzsys_reson7k3_VernierProcessingDataFiltered {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  // Can say up to 65535, while sounding has 2560 slots, so limit it before looping.
  uint16_t number_soundings;
  float min_angle;
  float max_angle;
  uint16_t repeat_size;
  qzsys_reson7k3_vernierprocessingdatasoundings sounding[kReson7k3MaxBeams];
};

// Records of a ping with a field table of their own: id, member name.
#define QZ_RESON7K3_PING_RECORDS(X)                                                                             \
  X(7000, SonarSettings) X(7002, MatchFilter) X(7004, BeamGeometry) X(7006, Bathymetry) X(7007, SideScan)     \
  X(7008, WaterColumn) X(7009, VerticalDepth) X(7010, TVG) X(7011, Image) X(7012, PingMotion)                   \
  X(7014, AdaptiveGate) X(7017, DetectionDataSetup) X(7018, Beamformed) X(7019, VernierProcessingDataRaw)     \
  X(7027, RawDetection) X(7028, Snippet) X(7029, VernierProcessingDataFiltered) X(7042, CompressedWaterColumn) \
  X(7047, SegmentedRawDetection) X(7048, CalibratedBeam) X(7057, CalibratedSideScan)                          \
  X(7058, SnippetBackscatteringStrength)

#endif
