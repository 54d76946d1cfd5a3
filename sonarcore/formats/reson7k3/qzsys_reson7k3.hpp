// Store of format 89 and the driver's internals: the frame header as the
// store keeps it, one member per 7k record type, the ping flags, the
// read counters, the file header and catalog, and the driver's saved state.
#ifndef SONARCORE_FORMATS_RESON7K3_QZSYS_RESON7K3_HPP
#define SONARCORE_FORMATS_RESON7K3_QZSYS_RESON7K3_HPP

#include <cstddef>
#include <cstdint>

#include "sonarcore/qz_io.h"

// Every record type of the format: id, member name, ping flag (1 when the
// ping keeps a has_ flag for it).
#define QZ_RESON7K3_RECORDS(X)                                                                                      \
  X(1000, ReferencePoint, 0) X(1001, UncalibratedSensorOffset, 0) X(1002, CalibratedSensorOffset, 0)               \
  X(1003, Position, 0) X(1004, CustomAttitude, 0) X(1005, Tide, 0) X(1006, Altitude, 0)                             \
  X(1007, MotionOverGround, 0) X(1008, Depth, 0) X(1009, SoundVelocityProfile, 0) X(1010, CTD, 0)                  \
  X(1011, Geodesy, 0) X(1012, RollPitchHeave, 0) X(1013, Heading, 0) X(1014, SurveyLine, 0)                         \
  X(1015, Navigation, 0) X(1016, Attitude, 0) X(1017, PanTilt, 0) X(1020, SonarInstallationIDs, 0)                  \
  X(1022, Mystery, 0) X(2004, SonarPipeEnvironment, 0) X(3001, ContactOutput, 0) X(3199, ProcessedSideScan, 1)      \
  X(7000, SonarSettings, 1) X(7001, Configuration, 0) X(7002, MatchFilter, 1)                                       \
  X(7003, FirmwareHardwareConfiguration, 0) X(7004, BeamGeometry, 1) X(7006, Bathymetry, 1) X(7007, SideScan, 1)   \
  X(7008, WaterColumn, 1) X(7009, VerticalDepth, 1) X(7010, TVG, 1) X(7011, Image, 1) X(7012, PingMotion, 1)        \
  X(7014, AdaptiveGate, 0) X(7017, DetectionDataSetup, 1) X(7018, Beamformed, 1)                                    \
  X(7019, VernierProcessingDataRaw, 1) X(7021, BITE, 0) X(7022, SonarSourceVersion, 0)                              \
  X(7023, WetEndVersion8k, 0) X(7027, RawDetection, 1) X(7028, Snippet, 1)                                         \
  X(7029, VernierProcessingDataFiltered, 1) X(7030, InstallationParameters, 0) X(7031, BITESummary, 0)              \
  X(7041, CompressedBeamformedMagnitude, 1) X(7042, CompressedWaterColumn, 1) X(7047, SegmentedRawDetection, 1)    \
  X(7048, CalibratedBeam, 1) X(7050, SystemEvents, 0) X(7051, SystemEventMessage, 0)                                \
  X(7052, RDRRecordingStatus, 0) X(7053, Subscriptions, 0) X(7054, RDRStorageRecording, 0)                          \
  X(7055, CalibrationStatus, 0) X(7057, CalibratedSideScan, 1) X(7058, SnippetBackscatteringStrength, 1)           \
  X(7059, MB2Status, 0) X(7200, FileHeader, 0) X(7300, FileCatalog, 0) X(7400, TimeMessage, 0)                      \
  X(7500, RemoteControl, 0) X(7501, RemoteControlAcknowledge, 0) X(7502, RemoteControlNotAcknowledge, 0)            \
  X(7503, RemoteControlSonarSettings, 1) X(7504, CommonSystemSettings, 0) X(7510, SVFiltering, 0)                   \
  X(7511, SystemLockStatus, 0) X(7610, SoundVelocity, 0) X(7611, AbsorptionLoss, 0) X(7612, SpreadingLoss, 0)      \
  X(7613, ProfileAverageSalinity, 0) X(7614, ProfileAverageTemperature, 0)

// Record types whose members hold their frame's bytes as read and write
// them back unchanged: 7041, whose body is not interpreted, and the
// recorder status, subscription and remote-control records, whose bodies
// are not decoded.
#define QZ_RESON7K3_RAW_RECORDS(X)                                                                                 \
  X(7041, CompressedBeamformedMagnitude, 1) X(7052, RDRRecordingStatus, 0) X(7053, Subscriptions, 0)               \
  X(7500, RemoteControl, 0) X(7501, RemoteControlAcknowledge, 0) X(7502, RemoteControlNotAcknowledge, 0)

// There is no month member, so Day has to be read together with Year. The struct is held by value
// in each frame header and catalog entry; set_time and time_of turn it into the library's time.
struct s7kTime {
  uint16_t Year;
  uint16_t Day;
  float Seconds;
  uint8_t Hours;
  uint8_t Minutes;
};

// This is the decoded form of a frame header, not its byte image. The members add up to 64 bytes
// packed, but alignment puts padding behind the time and behind RecordVersion, so bytes have to
// pass through qzr_reson7k3_rd_header and qzr_reson7k3_wr_header and must not be copied over the
// struct.
struct qzsys_reson7k3_header {
  uint16_t Version;
  uint16_t Offset;
  uint32_t SyncPattern;
  // Length of the whole frame, not of the body. A comment with 6 message characters gets 88 from
  // qzsys_reson7k3_insert: 64 bytes of header, 14 of fixed fields, 6 of text and 4 of checksum.
  uint32_t Size;
  // Zero here and in the identifier marks a record without optional data; qzsys_reson7k3_insert
  // writes both zeros for the comment and sidescan records it builds.
  uint32_t OptionalDataOffset;
  uint32_t OptionalDataIdentifier;
  ::s7kTime s7kTime;
  uint16_t RecordVersion;
  uint32_t RecordType;
  uint32_t DeviceId;
  uint16_t Reserved;
  uint16_t SystemEnumerator;
  uint32_t Reserved2;
  uint16_t Flags;
  uint16_t Reserved3;
  uint32_t Reserved4;
  uint32_t FragmentedTotal;
  uint32_t FragmentNumber;
};

// A record kept as its frame's bytes behind the header (body, optional
// data), without the checksum.
struct qzsys_reson7k3_raw {
  qzsys_reson7k3_header header;
  uint32_t nbytes;
  uint32_t nalloc;
  // A plain struct assignment copies this pointer and not the bytes, so two records would then
  // share one buffer. A copy that has to outlive its source needs bytes of its own.
  unsigned char *bytes;
};

#include "sonarcore/formats/reson7k3/qzsys_reson7k3_other.hpp"
#include "sonarcore/formats/reson7k3/qzsys_reson7k3_ping.hpp"

struct qzsys_reson7k3_subsystem {
  uint32_t device_identifier;
  uint16_t system_enumerator;
};

// Bound of the subsystem array in the file header. The count stored beside that array is a free
// 32-bit number, so a loop over it has to stop here as well.
inline constexpr int kReson7k3MaxSubsystems = 73;

// The record holds no pointers, so assigning one file header to another copies it completely,
// subsystem table included.
struct qzsys_reson7k3_FileHeader {
  qzsys_reson7k3_header header;
  uint64_t file_identifier[2];
  uint16_t version;
  uint16_t reserved;
  uint64_t session_identifier[2];
  uint32_t record_data_size;
  uint32_t number_subsystems;
  // The four text members are fixed arrays without a length beside them. Code that prints or
  // compares them has to stop at the array's end, since a text that fills its array leaves no room
  // for a NUL.
  char recording_name[64];
  char recording_version[16];
  char user_defined_name[64];
  char notes[128];
  qzsys_reson7k3_subsystem subsystem[kReson7k3MaxSubsystems];
  int32_t optionaldata;
  uint32_t file_catalog_size;
  // 64 bits wide, so a catalog behind the first 4 GiB of a file can be addressed. The pointer is
  // not known when the file header is first written: finish_catalog appends the catalog at close
  // and then patches the header.
  uint64_t file_catalog_offset;
};

// One indexed frame of a file. The type is 16 bits wide here and 32 in the frame header; the ids
// in the record list end at 7614, so they fit.
struct qzsys_reson7k3_FileCatalogEntry {
  int32_t sequence;
  double time_d;
  int32_t pingrecord;
  uint32_t size;
  // Counted in 64 bits like the file header's catalog pointer, while the size of a single frame
  // stays at 32.
  uint64_t offset;
  uint16_t type;
  uint16_t device;
  uint16_t system;
  ::s7kTime s7kTime;
  uint32_t count;
  uint16_t reserved[8];
};

struct qzsys_reson7k3_FileCatalog {
  qzsys_reson7k3_header header;
  uint32_t size;
  uint16_t version;
  uint32_t n;
  // The unit differs from n, which counts entries. A test for room has to compare this with n
  // times the size of an entry, not with n itself.
  int32_t nalloc;  // bytes
  uint32_t reserved;
  // Owned through a bare pointer, so assigning one catalog to another makes both refer to the same
  // entries.
  qzsys_reson7k3_FileCatalogEntry *filecatalogdata;
  // Writing: where the file ends after the last frame put, when known (a
  // failed put leaves it unknown until the stream is asked again).
  uint64_t written_end;
  // While this is false, written_end holds no usable position and must not be taken as the offset
  // of the next frame.
  bool written_end_known;
};

// Reading and writing keep separate catalogs because an offset has meaning in one file only. A
// store filled from one file and written to another needs the old index and the growing new one at
// the same time.
struct qzsys_reson7k3_FileCatalogs {
  qzsys_reson7k3_FileCatalog FileCatalog_read;
  qzsys_reson7k3_FileCatalog FileCatalog_write;
};

// The record that carries comments. qzsys_reson7k3_insert fills it from the caller's text, and
// qzsys_reson7k3_extract copies the text back out.
struct qzsys_reson7k3_SystemEventMessage {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint16_t event_id;
  // Counts the message with its NUL and padding as insert builds it. The largest length made there
  // is 1944, well inside 16 bits.
  uint16_t message_length;
  uint16_t event_identifier;
  // Capacity, which can exceed message_length when a shorter comment reuses the buffer. Readers of
  // the text bound themselves by both numbers, and a failed reallocation sets this to 0 together
  // with the pointer.
  uint32_t message_alloc;  // characters of `message`, its NUL included
  char *message;
};

// Row width of saved_comments, so entry k starts 1024 * k bytes into the block. It is separate
// from the comment buffer of the access calls, which holds 1944.
inline constexpr int kReson7k3CommentLength = 1024;

// Makes one alias per raw record, for example qzsys_reson7k3_RemoteControl for qzsys_reson7k3_raw.
// Because the names are one and the same type, read_raw and write_raw serve them all, and
// overloads cannot tell them apart.
#define QZ_RESON7K3_MEMBER_TYPE_RAW(id, name, flag) using qzsys_reson7k3_##name = qzsys_reson7k3_raw;
// The aliases have to exist before the store is declared, since its member macro builds type names
// of this form.
QZ_RESON7K3_RAW_RECORDS(QZ_RESON7K3_MEMBER_TYPE_RAW)
#undef QZ_RESON7K3_MEMBER_TYPE_RAW

struct qzsys_reson7k3 {
  // Decides which members the access calls use: a ping reads the detection records, a comment
  // reads SystemEventMessage, and so on. It is the library's data kind, not the 7k record id.
  int kind;
  // The 7k record id, for instance 7051 after a comment has been inserted.
  int type;
#define QZ_RESON7K3_FLAG(id, name, flag) int has_##name;
// Pastes the list's third argument into a macro name, so the preprocessor can choose. X(7000,
// SonarSettings, 1) reaches the _1 form and declares has_SonarSettings; X(7001, Configuration, 0)
// reaches the _0 form and declares nothing.
#define QZ_RESON7K3_FLAG_IF(id, name, flag) QZ_RESON7K3_FLAG_##flag(name)
#define QZ_RESON7K3_FLAG_0(name)
#define QZ_RESON7K3_FLAG_1(name) int has_##name;
  // The flags follow the order of the record list. A nonzero flag says that the ping in the store
  // holds that record; the member itself exists either way and may still contain older data.
  QZ_RESON7K3_RECORDS(QZ_RESON7K3_FLAG_IF)
  double time_d;
  // The access calls copy this with memcpy and sizeof, so a caller's time array needs room for
  // seven ints.
  int time_i[7];
// Member and type share the record's name, so a type qzsys_reson7k3_<name> must be complete at
// this point for each name in the list.
#define QZ_RESON7K3_MEMBER(id, name, flag) qzsys_reson7k3_##name name;
  // The raw, ping and other lists supply most members. The event message, file header and catalog
  // are written out below; the catalog cannot come from the macro because its member has the type
  // of the read and write pair.
  QZ_RESON7K3_RAW_RECORDS(QZ_RESON7K3_MEMBER)
#define QZ_RESON7K3_PING_MEMBER(id, name) qzsys_reson7k3_##name name;
  QZ_RESON7K3_PING_RECORDS(QZ_RESON7K3_PING_MEMBER)
  QZ_RESON7K3_OTHER_RECORDS(QZ_RESON7K3_PING_MEMBER)
#undef QZ_RESON7K3_PING_MEMBER
  qzsys_reson7k3_SystemEventMessage SystemEventMessage;
  qzsys_reson7k3_FileHeader FileHeader;
  qzsys_reson7k3_FileCatalogs FileCatalog;
  // Comments held until the file header is written; all are kept.
  int n_saved_comments;
  // Capacity in rows of kReson7k3CommentLength characters, not in bytes; an allocation has to
  // multiply by the row width.
  int saved_comments_alloc;  // entries
  // Pointer to whole rows, so one block holds the comments and saved_comments[i] is the i-th text.
  // Growing the block may move it and leaves row pointers taken earlier invalid.
  char (*saved_comments)[kReson7k3CommentLength];
// Unlike the ping flags, a counter is declared for each type in the list, whatever its third
// argument: Position has nrec_Position but no has_Position.
#define QZ_RESON7K3_COUNTER(id, name, flag) int nrec_##name;
  QZ_RESON7K3_RECORDS(QZ_RESON7K3_COUNTER)
};

extern "C" {
// C linkage and untyped pointers form the boundary to the library. The access module casts
// store_ptr to qzsys_reson7k3 without a check, so passing the store of another format is undefined
// behaviour.
int qzr_alm_reson7k3(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_reson7k3(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_reson7k3(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_reson7k3(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_reson7k3_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_reson7k3_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_reson7k3_rd_header(int verbose, const unsigned char *buffer, int *index, qzsys_reson7k3_header *header,
                           int *error);
int qzr_reson7k3_wr_header(int verbose, unsigned char *buffer, int *index, qzsys_reson7k3_header *header, int *error);
int qzr_reson7k3_chk_header(int verbose, void *sonarcore_ptr, const unsigned char *buffer, int *recordid, int *deviceid,
                            unsigned short *enumerator, int *size);
int qzr_reson7k3_chk_pingnumber(int verbose, int recordid, const unsigned char *buffer, int *ping_number);
int qzr_reson7k3_chk_pingrecord(int verbose, int recordid, int *pingrecord);
int qzr_reson7k3_rd_FileHeader(int verbose, const unsigned char *buffer, void *store_ptr, int *error);
int qzr_reson7k3_rd_FileCatalog(int verbose, const unsigned char *buffer, void *store_ptr, int *error);
int qzr_reson7k3_rd_SystemEventMessage(int verbose, const unsigned char *buffer, void *store_ptr, int *error);
// The writers take the buffer and its size by address because the buffer may have to grow. A
// pointer into it that was saved before the call may be stale afterwards.
int qzr_reson7k3_wr_FileHeader(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                               int *error);
int qzr_reson7k3_wr_FileCatalog(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                                int *error);
int qzr_reson7k3_wr_SystemEventMessage(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                       int *size, int *error);
int qzr_reson7k3_FileCatalog_update(int verbose, void *sonarcore_ptr, void *store_ptr, int size,
                                    const qzsys_reson7k3_header *header, int *error);
int qzsys_reson7k3_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_reson7k3_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_reson7k3_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
int qzsys_reson7k3_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                              int *nss, int *error);
int qzsys_reson7k3_print_header(int verbose, const qzsys_reson7k3_header *header, int *error);
// Has no store argument: the number comes from the store the descriptor owns, so a separate store
// passed to other calls has no influence.
int qzsys_reson7k3_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
int qzsys_reson7k3_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
int qzsys_reson7k3_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);
int qzsys_reson7k3_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                              void *preprocess_pars_ptr, int *error);
int qzsys_reson7k3_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, void **platform_ptr,
                                    int *error);
// The sidescan arrays need kReson7k3MaxPixels entries whatever *nss returns, because for a ping
// the part behind the last pixel is filled too. The beam arrays need as many entries as the
// descriptor's beam maximum.
int qzsys_reson7k3_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                           double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                           int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                           double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                           char *comment, int *error);
// Here kind is an input that replaces the store's own kind. Lengths are checked against the
// members, so beams past the record's count are ignored and a pixel count past the member is
// refused.
int qzsys_reson7k3_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                          double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                          int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                          const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                          const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error);
int qzsys_reson7k3_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                               double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                               double *draft, double *roll, double *pitch, double *heave, int *error);
// Here time_i is a flat array with seven ints per entry, so nmax entries need 7 * nmax ints.
int qzsys_reson7k3_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                                int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                                double *heading, double *draft, double *roll, double *pitch, double *heave, int *error);
int qzsys_reson7k3_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                              double navlon, double navlat, double speed, double heading, double draft, double roll,
                              double pitch, double heave, int *error);
int qzsys_reson7k3_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                    double *transducer_depth, double *altitude, int *error);
int qzsys_reson7k3_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                               double *velocity, int *error);
int qzsys_reson7k3_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                              const double *velocity, int *error);
int qzsys_reson7k3_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                          double *angles, double *angles_forward, double *angles_null, double *heave,
                          double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_reson7k3_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                           int *error);
int qzsys_reson7k3_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                         double *pulse_length, double *receive_gain, int *error);
int qzsys_reson7k3_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                          int swath_width_set, double *swath_width, int pixel_int, int *error);
int qzsys_reson7k3_makess_source(int verbose, void *sonarcore_ptr, void *store_ptr, int source, int pixel_size_set,
                                 double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                 int *error);
// There is no size argument. At most 256 samples are written, so each array needs that much room.
int qzsys_reson7k3_ctd(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nctd, double *time_d,
                       double *conductivity, double *temperature, double *depth, double *salinity, double *soundspeed,
                       int *error);
int qzsys_reson7k3_ancilliarysensor(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsensor,
                                    double *time_d, double *sensor1, double *sensor2, double *sensor3, double *sensor4,
                                    double *sensor5, double *sensor6, double *sensor7, double *sensor8, int *error);
int qzsys_reson7k3_print_FileHeader(int verbose, const qzsys_reson7k3_FileHeader *record, int *error);
int qzsys_reson7k3_print_FileCatalog(int verbose, const qzsys_reson7k3_FileCatalog *record, int *error);
int qzsys_reson7k3_print_SystemEventMessage(int verbose, const qzsys_reson7k3_SystemEventMessage *record, int *error);
int qzsys_reson7k3_print_device(int verbose, const qzsys_reson7k3_device *device, int *error);
// 7041 is declared by hand because it stands in the raw list, which the codec macro below is not
// applied to.
int qzr_reson7k3_rd_CompressedBeamformedMagnitude(int verbose, const unsigned char *buffer, void *store_ptr,
                                                  int *error);
int qzr_reson7k3_wr_CompressedBeamformedMagnitude(int verbose, int *bufferalloc, unsigned char **bufferptr,
                                                  void *store_ptr, int *size, int *error);
int qzsys_reson7k3_print_CompressedBeamformedMagnitude(int verbose, const qzsys_reson7k3_raw *record, int *error);
}

// Reader, writer and printer of each ping record.
#define QZ_RESON7K3_PING_CODEC(id, name)                                                                           \
  extern "C" int qzr_reson7k3_rd_##name(int verbose, const unsigned char *buffer, void *store_ptr, int *error);    \
  extern "C" int qzr_reson7k3_wr_##name(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, \
                                        int *size, int *error);                                                    \
  extern "C" int qzsys_reson7k3_print_##name(int verbose, const qzsys_reson7k3_##name *record, int *error);
// For a record X this declares qzr_reson7k3_rd_X, qzr_reson7k3_wr_X and qzsys_reson7k3_print_X. A
// record added to either list needs definitions of whichever of the three are used.
QZ_RESON7K3_PING_RECORDS(QZ_RESON7K3_PING_CODEC)
QZ_RESON7K3_OTHER_RECORDS(QZ_RESON7K3_PING_CODEC)
#undef QZ_RESON7K3_PING_CODEC

namespace qz::reson7k3 {

// Slots of the descriptor's saved values.
enum SaveInt : int {
  // The values are indices into the descriptor's save_int array, so two names must not share a
  // number. Slot 0 has no name here, and the list is not in numeric order: 15 stands last.
  kHeldRecord = 1,
  kAssemblingPing = 2,
  kRecordPing = 3,
  kRecordType = 4,
  kLastRecordType = 5,
  kCatalogPointer = 6,
  kBufferAlloc = 7,
  kPlatformBuilt = 8,
  kRecordSize = 9,
  kSkipReports = 10,
  kRecordDevice = 11,
  kRecordEnumerator = 12,
  kFileHeaderCount = 13,
  // The pointer is zero in this sum because the catalog's place is still unknown at that time; it
  // stops matching the header once the pointer has been patched.
  kFileHeaderChecksum = 14,  // of the opening File Header as written, pointer zero
  kCatalogNext = 16,
  kNavSource = 17,  // record kind feeding each interpolation list, 0 for none
  kSensorDepthSource = 18,
  kHeadingSource = 19,
  kAttitudeSource = 20,
  kAltitudeSource = 21,
  kStreamSized = 15,  // the stream's buffer has been settled before its first read
};
enum SaveValue : int {
  // File positions in these slots are doubles, which hold whole numbers exactly up to 2^53, far
  // beyond practical file sizes.
  kFilePosition = 0,  // where the file stands after the last frame read in catalog order, -1 unknown
  kPixelSize = 1,
  kSwathWidth = 2,
  kCatalogResume = 4,  // file position where reading goes on after the catalog's last entry
  // This slot and the two buffer slots hold addresses and go through saved_ptr; positions, sizes
  // and times go through saved. A slot has to be read in the form in which it was written.
  kPlatform = 3,  // the platform model, built with the first ping preprocessed on read
  kPingTime = 5,
  kBuffer = 6,
  kHeldBuffer = 7,
};

inline constexpr int kInitialBuffer = 32768;

// The enum type selects the overload: kHeldRecord and kPixelSize are both 1, yet the first yields
// an int of save_int and the second a double of save_value. The result is a reference, so it can
// be assigned to; the descriptor must not be null.
inline int &saved(qz_io_descriptor *d, SaveInt i) {
  return d->save_int[i];
}
inline double &saved(qz_io_descriptor *d, SaveValue i) {
  return d->save_value[i].d;
}
// Needs a name of its own because overloads cannot differ by return type alone.
inline void *&saved_ptr(qz_io_descriptor *d, SaveValue i) {
  return d->save_value[i].p;
}

bool accepted_type(uint32_t type);
bool is_ping_record(uint32_t type);
bool is_ping_numbered(uint32_t type);

// The store's time from a header's 7k time.
void set_time(const s7kTime &t, int time_i[7], double *time_d);
double time_of(const s7kTime &t);

// The ping flags of a store, in store order.
int *ping_flag(qzsys_reson7k3 &store, uint32_t type);
// The access calls choose their source by these flags. One left over from the ping before would
// make that ping's record look like part of the current one.
void clear_ping_flags(qzsys_reson7k3 &store);

// False when a detection has a beam number its reader refuses.
bool beams_readable(const qzsys_reson7k3_RawDetection &v);

// Raw members: the member of a record id, and the reader and writer.
qzsys_reson7k3_raw *raw_member(qzsys_reson7k3 &store, uint32_t type);
int *counter_of(qzsys_reson7k3 &store, uint32_t type);
int read_raw(int verbose, const unsigned char *buffer, qzsys_reson7k3 &store, qzsys_reson7k3_raw &member, int *error);
int write_raw(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k3_raw &member, int *size,
              int *error);

// Reader and writer of a record with a field table of its own (and of
// 7041); null for the others.
using RecordReader = int (*)(int verbose, const unsigned char *buffer, void *store_ptr, int *error);
using RecordWriter = int (*)(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                             int *error);
// Lets code that has just a record id reach the typed functions. The header accessor is part of
// the table because each record keeps its header inside its own member of the store.
struct RecordCodec {
  RecordReader read;
  RecordWriter write;
  const qzsys_reson7k3_header *(*header)(const qzsys_reson7k3 &store);
};
// The result has to be tested before use, since raw records other than 7041 have no entry and go
// through raw_member, read_raw and write_raw.
const RecordCodec *record_codec(uint32_t type);

// Grows the write buffer to n bytes; a failure leaves its room 0.
bool grow_buffer(int verbose, int *bufferalloc, unsigned char **bufferptr, std::size_t n, int *error);
// Seals a frame encoded into buffer[0, index) and compares it with the
// length computed before; error 15 on a mismatch.
int finish_frame(unsigned char *buffer, int index, int length, const char *file, int line, int *size, int *error);

// Close step: appends the catalog and patches the file header's pointer.
int finish_catalog(int verbose, qz_io_descriptor *d, int *error);

}  // namespace qz::reson7k3

#endif
