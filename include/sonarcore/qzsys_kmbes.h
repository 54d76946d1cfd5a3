/* sonarcore: the Kongsberg kmall store (format 261) and its system module.
 *
 * One store holds the datagram of each kmall type read last and, for a
 * multibeam ping, all of its receive fans at once. Every record begins with
 * the 20-byte common header and keeps the datagram's fields under their
 * datagram names and widths, so a codec copies fields without conversion.
 * The store is one block with every record at its maximum size; only the
 * water-column beam data are allocated separately. */
#ifndef SONARCORE_QZSYS_KMBES_H
#define SONARCORE_QZSYS_KMBES_H

#include <stdint.h>

#include "qz_define.h"

/* Limits fixed by the store */
#define QZSYS_KMBES_MAX_NUM_MRZ_DGMS 32  /* receive fans per ping (mrz, xqt) */
/* The 8-bit rxFanIndex runs from 0 to 255, so each value it can take has an entry in this array.
   The 32 mrz and xqt entries do not cover that range, so an index has to be checked as below 32
   before it picks one of them. */
#define QZSYS_KMBES_MAX_NUM_MWC_DGMS 256 /* water-column fans (8-bit index) */
/* Bounds both sectorInfo in a #MRZ fan and sectorData in a #MWC fan. The datagram's numTxSectors
   is 16 bits wide, so it has to be held to 9 before either array is filled. */
#define QZSYS_KMBES_MAX_NUM_TX_PULSES 9  /* transmit sectors */
#define QZSYS_KMBES_MAX_EXTRA_DET_CLASSES 11
/* Main and extra detections share one array, so it is their sum that must fit: 1024 main and 100
   extra soundings use 1124 of the 2048 entries. */
#define QZSYS_KMBES_MAX_NUM_BEAMS 2048 /* soundings per fan, main plus extra */
/* The samples of a fan are the sum of SInumSamples over its soundings. That sum needs more than 16
   bits: 1000 soundings of 70 samples make 70000, which is also above this limit. */
#define QZSYS_KMBES_MAX_SIDESCAN_SAMP 60000
#define QZSYS_KMBES_MAX_PIXELS 2048
/* A datagram of 322 bytes fills this text exactly, since 322 - 72 = 250. The text then has no room
   for a NUL. */
#define QZSYS_KMBES_MAX_SPO_DATALENGTH 250 /* position text of #SPO and #CPO */
#define QZSYS_KMBES_MAX_SCL_DATALENGTH 64
#define QZSYS_KMBES_MAX_SDE_DATALENGTH 32
#define QZSYS_KMBES_MAX_SHI_DATALENGTH 32
#define QZSYS_KMBES_MAX_SHA_DATALENGTH 32 /* per #SHA sample */
#define QZSYS_KMBES_MAX_ATT_SAMPLES 148   /* #SKM samples */
#define QZSYS_KMBES_MAX_SHA_SAMPLES 1000
#define QZSYS_KMBES_MAX_SVP_POINTS 2000
#define QZSYS_KMBES_MAX_SVT_SAMPLES 1
/* With 30 bytes of the datagram outside the text, a datagram of 4128 bytes fills it exactly. */
#define QZSYS_KMBES_MAX_TEXT 4098      /* #IIP and #IOP text */
#define QZSYS_KMBES_MAX_BIST_TEXT 4098 /* BIST report text */
#define QZSYS_KMBES_MAX_F_FILENAME_LENGTH 64
#define QZSYS_KMBES_MAX_F_FILE_SIZE 63000
#define QZSYS_KMBES_MAX_XQ_TEXT 1944 /* #XQB version and #XQC comment text */
#define QZSYS_KMBES_XQB_VERSION "1.0.0beta01"

/* Datagram type ids (emdgm_type) */
enum {
  /* Zero, so a type variable cleared to 0 reads as no known type. */
  QZSYS_KMBES_UNKNOWN = 0,
  QZSYS_KMBES_IIP = 1,
  QZSYS_KMBES_IOP = 2,
  QZSYS_KMBES_IBE = 3,
  QZSYS_KMBES_IBR = 4,
  QZSYS_KMBES_IBS = 5,
  QZSYS_KMBES_SPO = 6,
  QZSYS_KMBES_SKM = 7,
  QZSYS_KMBES_SVP = 8,
  QZSYS_KMBES_SVT = 9,
  QZSYS_KMBES_SCL = 10,
  QZSYS_KMBES_SDE = 11,
  QZSYS_KMBES_SHI = 12,
  QZSYS_KMBES_SHA = 13,
  QZSYS_KMBES_MRZ = 14,
  QZSYS_KMBES_MWC = 15,
  QZSYS_KMBES_CPO = 16,
  QZSYS_KMBES_CHE = 17,
  QZSYS_KMBES_FCF = 18,
  QZSYS_KMBES_XQB = 19,
  QZSYS_KMBES_XQT = 20,
  QZSYS_KMBES_XQC = 21,
  QZSYS_KMBES_XQS = 22
};

QZ_EXTERN_C_BEGIN

/* The common header of every datagram (20 bytes on the wire). */
typedef struct qzsys_kmbes_header {
  /* Counts the whole datagram: this header, the body and the 4-byte copy of the length that closes
     it. The text lengths below are derived from it, so those 4 bytes have to be subtracted as well
     as the fixed fields. */
  uint32_t numBytesDgm;
  /* Compare exactly four characters, such as #MRZ. A string function looking for a NUL would run
     on into dgmVersion. */
  char dgmType[4]; /* not terminated */
  uint8_t dgmVersion;
  uint8_t systemID;
  uint16_t echoSounderID;
  /* Seconds since 1970; the full time is time_sec + time_nanosec * 1e-9. A double holds the sum to
     somewhat better than a microsecond, so the nanoseconds do not survive a round trip through
     time_d. */
  uint32_t time_sec;
  uint32_t time_nanosec;
} qzsys_kmbes_header;

/* Partition and common part of #MRZ and #MWC (datagram offsets 20 to 35). */
typedef struct qzsys_kmbes_m_partition {
  /* A datagram too large for one network packet is sent as numOfDgms parts, and dgmNum tells which
     part this is. A value of 1 means the datagram is whole. */
  uint16_t numOfDgms;
  uint16_t dgmNum;
} qzsys_kmbes_m_partition;

/* Takes 12 bytes on the wire, which with the 4 partition bytes gives offsets 20 to 35. #CHE
   carries the same part without a partition before it. */
typedef struct qzsys_kmbes_m_body {
  uint16_t numBytesCmnPart;
  /* Shared by the fans of one ping, and so the key that groups them. It is 16 bits wide and goes
     from 65535 back to 0, so test it for equality and not for order. */
  uint16_t pingCnt;
  uint8_t rxFansPerPing;
  /* Counts from 0, so a ping with rxFansPerPing of 4 has the indexes 0 to 3. */
  uint8_t rxFanIndex;
  uint8_t swathsPerPing;
  uint8_t swathAlongPosition;
  uint8_t txTransducerInd;
  uint8_t rxTransducerInd;
  uint8_t numRxTransducers;
  uint8_t algorithmType;
} qzsys_kmbes_m_body;

/* The fields up to ellipsoidHeightReRefPoint_m take 144 bytes on the wire; the version 1 fields
   add 8, giving 152. numBytesInfoData gives the size actually present, so a reader can step to the
   sectors without assuming a version. */
typedef struct qzsys_kmbes_mrz_ping_info {
  uint16_t numBytesInfoData;
  uint16_t padding0;
  float pingRate_Hz;
  uint8_t beamSpacing;
  uint8_t depthMode;
  uint8_t subDepthMode;
  uint8_t distanceBtwSwath;
  uint8_t detectionMode;
  uint8_t pulseForm;
  uint16_t padding1;
  float frequencyMode_Hz;
  float freqRangeLowLim_Hz;
  float freqRangeHighLim_Hz;
  float maxTotalTxPulseLength_sec;
  float maxEffTxPulseLength_sec;
  float maxEffTxBandWidth_Hz;
  float absCoeff_dBPerkm;
  float portSectorEdge_deg;
  float starbSectorEdge_deg;
  float portMeanCov_deg;
  float starbMeanCov_deg;
  int16_t portMeanCov_m;
  int16_t starbMeanCov_m;
  uint8_t modeAndStabilisation;
  uint8_t runtimeFilter1;
  uint16_t runtimeFilter2;
  uint32_t pipeTrackingStatus;
  float transmitArraySizeUsed_deg;
  float receiveArraySizeUsed_deg;
  float transmitPower_dB;
  uint16_t SLrampUpTimeRemaining;
  uint16_t padding2;
  float yawAngle_deg;
  uint16_t numTxSectors;
  uint16_t numBytesPerTxSector;
  float headingVessel_deg;
  float soundSpeedAtTxDepth_mPerSec;
  float txTransducerDepth_m;
  float z_waterLevelReRefPoint_m;
  float x_kmallToall_m;
  float y_kmallToall_m;
  uint8_t latLongInfo;
  uint8_t posSensorStatus;
  uint8_t attitudeSensorStatus;
  uint8_t padding3;
  /* On the wire this double follows 124 bytes of ping information. Where doubles are aligned to 8
     bytes the compiler moves it to offset 128, so the structure cannot be copied as one block from
     or to a datagram. */
  double latitude_deg;
  double longitude_deg;
  float ellipsoidHeightReRefPoint_m;
  /* from version 1 */
  float bsCorrectionOffset_dB;
  uint8_t lambertsLawApplied;
  uint8_t iceWindow;
  uint16_t activeModes;
} qzsys_kmbes_mrz_ping_info;

/* Takes 36 bytes on the wire in version 0 and 48 with the three version 1 floats. The step from
   one sector to the next is numBytesPerTxSector, not the size of this structure. */
typedef struct qzsys_kmbes_mrz_tx_sector {
  uint8_t txSectorNumb;
  uint8_t txArrNumber;
  uint8_t txSubArray;
  uint8_t padding0;
  float sectorTransmitDelay_sec;
  float tiltAngleReTx_deg;
  float txNominalSourceLevel_dB;
  float txFocusRange_m;
  float centreFreq_Hz;
  float signalBandWidth_Hz;
  float totalSignalLength_sec;
  uint8_t pulseShading;
  uint8_t signalWaveForm;
  uint16_t padding1;
  /* from version 1 */
  float highVoltageLevel_dB;
  float sectorTrackingCorr_dB;
  float effectiveSignalLength_sec;
} qzsys_kmbes_mrz_tx_sector;

/* Gives the counts and entry sizes needed to walk the rest of the datagram: first
   numExtraDetectionClasses class entries, then the soundings, then the seabed-image samples. */
typedef struct qzsys_kmbes_mrz_rx_info {
  uint16_t numBytesRxInfo;
  /* The main soundings take this many entries, valid or not, and the extra detections follow them.
     Using numSoundingsValidMain in its place would put the start of the extra detections too early
     whenever a main sounding is invalid. */
  uint16_t numSoundingsMaxMain;
  uint16_t numSoundingsValidMain;
  uint16_t numBytesPerSounding;
  float WCSampleRate;
  float seabedImageSampleRate;
  float BSnormal_dB;
  float BSoblique_dB;
  uint16_t extraDetectionAlarmFlag;
  uint16_t numExtraDetections;
  uint16_t numExtraDetectionClasses;
  uint16_t numBytesPerClass;
} qzsys_kmbes_mrz_rx_info;

typedef struct qzsys_kmbes_mrz_extra_det_class {
  uint16_t numExtraDetInClass;
  int8_t padding;
  uint8_t alarmFlag;
} qzsys_kmbes_mrz_extra_det_class;

/* Takes 120 bytes on the wire. The two flag bytes sit where the format has a 16-bit padding field,
   so carrying flags does not change the size or move the fields after them. */
typedef struct qzsys_kmbes_mrz_sounding {
  uint16_t soundingIndex;
  uint8_t txSectorNumb;
  uint8_t detectionType;
  uint8_t detectionMethod;
  uint8_t rejectionInfo1;
  uint8_t rejectionInfo2;
  uint8_t postProcessingInfo;
  uint8_t detectionClass;
  uint8_t detectionConfidenceLevel;
  uint8_t beamflag_enabled; /* the format's padding: 1 when beamflag is the system's own */
  uint8_t beamflag;
  float rangeFactor;
  float qualityFactor;
  float detectionUncertaintyVer_m;
  float detectionUncertaintyHor_m;
  float detectionWindowLength_sec;
  float echoLength_sec;
  uint16_t WCBeamNumb;
  uint16_t WCrange_samples;
  float WCNomBeamAngleAcross_deg;
  float meanAbsCoeff_dBPerkm;
  float reflectivity1_dB;
  float reflectivity2_dB;
  float receiverSensitivityApplied_dB;
  float sourceLevelApplied_dB;
  float BScalibration_dB;
  float TVG_dB;
  float beamAngleReRx_deg;
  float beamAngleCorrection_deg;
  float twoWayTravelTime_sec;
  float twoWayTravelTimeCorrection_sec;
  /* An offset in degrees to be added to the latitude_deg of the ping information, as
     deltaLongitude_deg is to longitude_deg; neither is a position in itself. */
  float deltaLatitude_deg;
  float deltaLongitude_deg;
  /* The three distances are stored in the order z, y, x: down, to starboard, forward. Code that
     copies them by position and not by name has to keep that order. */
  float z_reRefPoint_m;
  float y_reRefPoint_m;
  float x_reRefPoint_m;
  float beamIncAngleAdj_deg;
  uint16_t realTimeCleanInfo;
  uint16_t SIstartRange_samples;
  uint16_t SIcentreSample;
  /* SIsample has no index of its own, so a sounding's samples start at the sum of the counts
     before it. With counts of 4, 6 and 5, the third sounding starts at sample 10. Skipping a
     sounding without adding its count would shift the samples of all later ones. */
  uint16_t SInumSamples;
} qzsys_kmbes_mrz_sounding;

/* One #MRZ datagram: one receive fan of a multibeam ping. */
typedef struct qzsys_kmbes_mrz {
  qzsys_kmbes_header header;
  qzsys_kmbes_m_partition partition;
  qzsys_kmbes_m_body cmnPart;
  qzsys_kmbes_mrz_ping_info pingInfo;
  qzsys_kmbes_mrz_tx_sector sectorInfo[QZSYS_KMBES_MAX_NUM_TX_PULSES];
  qzsys_kmbes_mrz_rx_info rxInfo;
  qzsys_kmbes_mrz_extra_det_class extraDetClassInfo[QZSYS_KMBES_MAX_EXTRA_DET_CLASSES];
  /* The soundings take 2048 x 120 = 245760 bytes and the samples below another 120000. The 32 fans
     therefore come to about 11.7 MB, which makes the store far too large for an ordinary stack. */
  qzsys_kmbes_mrz_sounding sounding[QZSYS_KMBES_MAX_NUM_BEAMS];
  int16_t SIsample[QZSYS_KMBES_MAX_SIDESCAN_SAMP];
} qzsys_kmbes_mrz;

/* Sensor common part of #SPO, #SCL, #SDE, #SHI, #SHA and #CPO. */
typedef struct qzsys_kmbes_s_common {
  uint16_t numBytesCmnPart;
  uint16_t sensorSystem;
  uint16_t sensorStatus;
  uint16_t padding;
} qzsys_kmbes_s_common;

/* #SPO position and #CPO compatibility position (one layout). */
typedef struct qzsys_kmbes_spo {
  qzsys_kmbes_header header;
  qzsys_kmbes_s_common cmnPart;
  uint32_t timeFromSensor_sec;
  uint32_t timeFromSensor_nanosec;
  float posFixQuality_m;
  double correctedLat_deg;
  double correctedLong_deg;
  float speedOverGround_mPerSec;
  float courseOverGround_deg;
  float ellipsoidHeightReRefPoint_m;
  char posDataFromSensor[QZSYS_KMBES_MAX_SPO_DATALENGTH]; /* numBytesDgm - 72 bytes, not terminated */
} qzsys_kmbes_spo;
/* An alias and not a separate structure, so a change made to the #SPO layout or its text limit
   also changes #CPO. */
typedef qzsys_kmbes_spo qzsys_kmbes_cpo;

/* Here sensorSystem and sensorStatus are 8 bits wide, against 16 in qzsys_kmbes_s_common, so the
   two parts cannot stand in for each other. */
typedef struct qzsys_kmbes_skm_info {
  uint16_t numBytesInfoPart;
  uint8_t sensorSystem;
  uint8_t sensorStatus;
  uint16_t sensorInputFormat;
  uint16_t numSamplesArray;
  uint16_t numBytesPerSample;
  uint16_t sensorDataContents; /* 0x1 position, 0x2 attitude, 0x4 heading */
} qzsys_kmbes_skm_info;

/* Takes 120 bytes on the wire, and 132 with the delayed heave that follows it in a sample.
   latitude_deg falls at wire offset 20, which is not a multiple of 8, so the structure may be
   larger than the wire form. */
typedef struct qzsys_kmbes_skm_binary {
  char dgmType[4];
  uint16_t numBytesDgm;
  uint16_t dgmVersion;
  uint32_t time_sec;
  uint32_t time_nanosec;
  /* A set bit marks bad data here, while in sensorDataContents a set bit marks data that are
     present. A status of 0x5 thus means that position and heading are invalid and that roll, pitch
     and heave can be used. */
  uint32_t status; /* 0x1 position, 0x2 roll and pitch, 0x4 heading, 0x8 heave invalid */
  double latitude_deg;
  double longitude_deg;
  float ellipsoidHeight_m;
  float roll_deg;
  float pitch_deg;
  float heading_deg;
  float heave_m;
  float rollRate;
  float pitchRate;
  float yawRate;
  float velNorth;
  float velEast;
  float velDown;
  float latitudeError_m;
  float longitudeError_m;
  float ellipsoidHeightError_m;
  float rollError_deg;
  float pitchError_deg;
  float headingError_deg;
  float heaveError_m;
  float northAcceleration;
  float eastAcceleration;
  float downAcceleration;
} qzsys_kmbes_skm_binary;

typedef struct qzsys_kmbes_skm_delayed_heave {
  /* The delayed heave has a time of its own; do not pair the value with the time in KMdefault. */
  uint32_t time_sec;
  uint32_t time_nanosec;
  float delayedHeave_m;
} qzsys_kmbes_skm_delayed_heave;

typedef struct qzsys_kmbes_skm_sample {
  qzsys_kmbes_skm_binary KMdefault;
  qzsys_kmbes_skm_delayed_heave delayedHeave;
} qzsys_kmbes_skm_sample;

typedef struct qzsys_kmbes_skm {
  qzsys_kmbes_header header;
  qzsys_kmbes_skm_info infoPart;
  qzsys_kmbes_skm_sample sample[QZSYS_KMBES_MAX_ATT_SAMPLES];
} qzsys_kmbes_skm;

typedef struct qzsys_kmbes_scl {
  qzsys_kmbes_header header;
  qzsys_kmbes_s_common cmnPart;
  float offset_sec;
  /* Signed, and as 32-bit nanoseconds limited to about 2.1 s either way. */
  int32_t clockDevPU_nanosec;
  char dataFromSensor[QZSYS_KMBES_MAX_SCL_DATALENGTH];
} qzsys_kmbes_scl;

typedef struct qzsys_kmbes_sde {
  qzsys_kmbes_header header;
  qzsys_kmbes_s_common cmnPart;
  float depthUsed_m;
  float offset;
  float scale;
  double latitude_deg;
  double longitude_deg;
  char dataFromSensor[QZSYS_KMBES_MAX_SDE_DATALENGTH];
} qzsys_kmbes_sde;

typedef struct qzsys_kmbes_shi {
  qzsys_kmbes_header header;
  qzsys_kmbes_s_common cmnPart;
  /* This 16-bit field is followed by a float, so the compiler normally leaves two bytes between
     them that are not in the datagram. The fields have to be copied one by one. */
  uint16_t sensorType;
  float heigthUsed_m;
  char dataFromSensor[QZSYS_KMBES_MAX_SHI_DATALENGTH];
} qzsys_kmbes_shi;

typedef struct qzsys_kmbes_sha_info {
  uint16_t numBytesInfoPart;
  uint16_t numSamplesArray;
  uint16_t numBytesPerSample;
  uint16_t numBytesRawSensorData;
} qzsys_kmbes_sha_info;

typedef struct qzsys_kmbes_sha_sample {
  /* An offset from the time in the datagram header, not a time by itself. Being unsigned 32-bit
     nanoseconds, it reaches about 4.29 s. */
  uint32_t timeSinceRecStart_nanosec;
  float headingCorrected_deg;
  /* The bytes used are given once for all samples by numBytesRawSensorData in dataInfo, which has
     to be held to 32. */
  char dataFromSensor[QZSYS_KMBES_MAX_SHA_DATALENGTH];
} qzsys_kmbes_sha_sample;

typedef struct qzsys_kmbes_sha {
  qzsys_kmbes_header header;
  qzsys_kmbes_s_common cmnPart;
  qzsys_kmbes_sha_info dataInfo;
  qzsys_kmbes_sha_sample sensorData[QZSYS_KMBES_MAX_SHA_SAMPLES];
} qzsys_kmbes_sha;

/* #CHE compatibility heave: the multibeam common part and the heave. */
typedef struct qzsys_kmbes_che {
  qzsys_kmbes_header header;
  qzsys_kmbes_m_body cmnPart;
  /* A #CHE holds no soundings; pingCnt in the common part ties this heave to its ping. */
  float heave_m;
} qzsys_kmbes_che;

/* #IIP installation and #IOP runtime parameters: text of numBytesDgm - 30 bytes. */
typedef struct qzsys_kmbes_iip {
  qzsys_kmbes_header header;
  uint16_t numBytesCmnPart;
  uint16_t info;
  uint16_t status;
  char install_txt[QZSYS_KMBES_MAX_TEXT];
} qzsys_kmbes_iip;

typedef struct qzsys_kmbes_iop {
  qzsys_kmbes_header header;
  uint16_t numBytesCmnPart;
  uint16_t info;
  uint16_t status;
  char runtime_txt[QZSYS_KMBES_MAX_TEXT];
} qzsys_kmbes_iop;

/* #IBE, #IBR and #IBS BIST reports: text of numBytesDgm - 30 bytes. */
typedef struct qzsys_kmbes_ib {
  qzsys_kmbes_header header;
  uint16_t numBytesCmnPart;
  uint8_t BISTInfo;
  uint8_t BISTStyle;
  uint8_t BISTNumber;
  int8_t BISTStatus;
  char BISTText[QZSYS_KMBES_MAX_BIST_TEXT];
} qzsys_kmbes_ib;

typedef struct qzsys_kmbes_svp_sample {
  float depth_m;
  float soundVelocity_mPerSec;
  int32_t padding;
  float temp_C;
  float salinity;
} qzsys_kmbes_svp_sample;

typedef struct qzsys_kmbes_svp {
  qzsys_kmbes_header header;
  uint16_t numBytesCmnPart;
  /* A 16-bit count that can exceed the 2000 entries of sensorData, so it needs a check before the
     loop that fills them. */
  uint16_t numSamples;
  char sensorFormat[4];
  /* The time the profile was taken, which may be well before the time in the header. */
  uint32_t time_sec;
  double latitude_deg;
  double longitude_deg;
  qzsys_kmbes_svp_sample sensorData[QZSYS_KMBES_MAX_SVP_POINTS];
} qzsys_kmbes_svp;

typedef struct qzsys_kmbes_svt_sample {
  uint32_t time_sec;
  uint32_t time_nanosec;
  float soundVelocity_mPerSec;
  float temp_C;
  float pressure_Pa;
  float salinity;
} qzsys_kmbes_svt_sample;

typedef struct qzsys_kmbes_svt {
  qzsys_kmbes_header header;
  uint16_t numBytesInfoPart;
  uint16_t sensorStatus;
  uint16_t sensorInputFormat;
  /* The store has room for one sample, so only a count of 0 or 1 describes what sensorData can
     hold. */
  uint16_t numSamplesArray;
  uint16_t numBytesPerSample;
  uint16_t sensorDataContents;
  float filterTime_sec;
  float soundVelocity_mPerSec_offset;
  qzsys_kmbes_svt_sample sensorData[QZSYS_KMBES_MAX_SVT_SAMPLES];
} qzsys_kmbes_svt;

typedef struct qzsys_kmbes_fcf {
  qzsys_kmbes_header header;
  uint16_t numOfDgms;
  uint16_t dgmNum;
  uint16_t numBytesCmnPart;
  int8_t fileStatus;
  uint8_t spare;
  /* A 32-bit size, so it can be larger than the 63000 bytes kept in bsCalibrationFile. It must not
     be used unchecked as a copy length. */
  uint32_t numBytesFile;
  char fileName[QZSYS_KMBES_MAX_F_FILENAME_LENGTH];
  unsigned char bsCalibrationFile[QZSYS_KMBES_MAX_F_FILE_SIZE];
} qzsys_kmbes_fcf;

/* #MWC water column of one receive fan. */
typedef struct qzsys_kmbes_mwc_tx_info {
  uint16_t numBytesTxInfo;
  uint16_t numTxSectors;
  uint16_t numBytesPerTxSector;
  int16_t padding;
  float heave_m;
} qzsys_kmbes_mwc_tx_info;

typedef struct qzsys_kmbes_mwc_tx_sector {
  float tiltAngleReTx_deg;
  float centreFreq_Hz;
  float txBeamWidthAlong_deg;
  uint16_t txSectorNum;
  int16_t padding;
} qzsys_kmbes_mwc_tx_sector;

typedef struct qzsys_kmbes_mwc_rx_info {
  uint16_t numBytesRxInfo;
  uint16_t numBeams;
  /* The step between beam entries on the wire covers only their fixed fields. The amplitude and
     phase samples follow each entry and have to be stepped over as well. */
  uint8_t numBytesPerBeamEntry;
  /* Selects which phase array of a beam is in use. It also sets the bytes per sample on the wire:
     1 for the amplitude alone, 2 with int8 phase, 3 with int16 phase. */
  uint8_t phaseFlag; /* 0 none, 1 int8 phase, 2 int16 phase */
  uint8_t TVGfunctionApplied;
  uint8_t TVGoffset_dB;
  float sampleFreq_Hz;
  float soundVelocity_mPerSec;
} qzsys_kmbes_mwc_rx_info;

/* One water-column beam; its sample arrays belong to the store and only grow. */
typedef struct qzsys_kmbes_mwc_beam {
  float tiltAngleReTx_deg;
  uint16_t startRangeSampleNum;
  uint16_t detectedRangeInSamples;
  uint16_t beamTxSectorNum;
  /* One count for the amplitude and for the phase array in use. The allocated sizes below may be
     larger, left by an earlier beam with more samples, so loops have to stop at this count. */
  uint16_t numSampleData;
  float detectedRangeInSamplesHighResolution;
  uint64_t sampleAmplitudeAlloc; /* bytes */
  int8_t *sampleAmplitude;
  uint64_t samplePhase8Alloc;
  int8_t *samplePhase8;
  /* In bytes and not in samples: 500 samples of int16 phase need 1000 here, while the two int8
     arrays need 500. */
  uint64_t samplePhase16Alloc;
  int16_t *samplePhase16;
} qzsys_kmbes_mwc_beam;

typedef struct qzsys_kmbes_mwc {
  qzsys_kmbes_header header;
  qzsys_kmbes_m_partition partition;
  qzsys_kmbes_m_body cmnPart;
  qzsys_kmbes_mwc_tx_info txInfo;
  qzsys_kmbes_mwc_tx_sector sectorData[QZSYS_KMBES_MAX_NUM_TX_PULSES];
  qzsys_kmbes_mwc_rx_info rxInfo;
  uint64_t beamDataAlloc; /* bytes */
  /* Each entry owns sample arrays through its pointers. Copying entries by plain assignment would
     leave two owners of one array and lose the arrays the target had. */
  qzsys_kmbes_mwc_beam *beamData;
} qzsys_kmbes_mwc;

/* The suite's per-fan ping extension #XQT. */
typedef struct qzsys_kmbes_xqt_sounding {
  uint16_t soundingIndex;
  uint16_t padding0;
  float twtt;
  float angle_vertical;
  float angle_azimuthal;
  float beam_heave;
  float alongtrack_offset;
} qzsys_kmbes_xqt_sounding;

typedef struct qzsys_kmbes_xqt {
  qzsys_kmbes_header header;
  qzsys_kmbes_m_partition partition;
  qzsys_kmbes_m_body cmnPart;
  uint16_t numBytesInfoData;
  uint16_t numBytesPerSounding;
  int32_t padding0;
  double longitude;
  double latitude;
  double sensordepth;
  double heading;
  float speed;
  float roll;
  float pitch;
  float heave;
  /* Must not exceed the 2048 entries of xqt_soundings; the field is signed, so a negative value
     has to be ruled out too. */
  int32_t numSoundings;
  qzsys_kmbes_xqt_sounding xqt_soundings[QZSYS_KMBES_MAX_NUM_BEAMS];
} qzsys_kmbes_xqt;

/* The suite's sidescan of a ping #XQS. */
typedef struct qzsys_kmbes_xqs {
  qzsys_kmbes_header header;
  uint16_t pingCnt;
  uint16_t spare;
  float pixel_size;
  /* Gives the used length of both ss and ss_alongtrack, at most 2048. */
  int32_t pixels_ss;
  uint8_t unused[32];
  float ss[QZSYS_KMBES_MAX_PIXELS];
  float ss_alongtrack[QZSYS_KMBES_MAX_PIXELS];
} qzsys_kmbes_xqs;

/* The suite's file marker #XQB. */
typedef struct qzsys_kmbes_xqb {
  qzsys_kmbes_header header;
  int32_t qzsuite_extensions; /* 1: written with the suite's extension datagrams */
  int32_t watercolumn;        /* 1: the file holds #MWC datagrams */
  uint8_t unused[24];
  /* The fields before this text take 20 + 4 + 4 + 24 = 52 bytes. #XQC also has 52 before its
     comment, so both records come to 1996 bytes with a full text. */
  char version[QZSYS_KMBES_MAX_XQ_TEXT];
} qzsys_kmbes_xqb;

/* The suite's comment #XQC. */
typedef struct qzsys_kmbes_xqc {
  qzsys_kmbes_header header;
  uint8_t unused[32];
  char comment[QZSYS_KMBES_MAX_XQ_TEXT];
} qzsys_kmbes_xqc;

/* The store. */
typedef struct qzsys_kmbes {
  /* The other members keep what earlier datagrams left in them, so this tells which kind of record
     is the current one. */
  int kind; /* QZ_DATA_* of the record read last */
  /* The same moment as time_i in another form; a change to one has to be carried over to the
     other. */
  double time_d;
  int time_i[7];
  /* Two fans with 400 main soundings each, one of them with 10 extra detections, give 810. The
     store's limits allow up to 32 x 2048 = 65536, which matters to whoever sizes the beam arrays. */
  int num_soundings;           /* the ping's main plus extra soundings over all fans */
  int num_backscatter_samples; /* the ping's seabed-image samples */
  int num_pixels;

  qzsys_kmbes_spo spo;
  qzsys_kmbes_skm skm;
  qzsys_kmbes_svp svp;
  qzsys_kmbes_svt svt;
  qzsys_kmbes_scl scl;
  qzsys_kmbes_sde sde;
  qzsys_kmbes_shi shi;
  qzsys_kmbes_sha sha;

  /* When this equals num_mrz_expected, each fan of the ping is in place. Until then some entries
     may still hold a fan of an earlier ping, which shows in their pingCnt. */
  int num_mrz;          /* fans 0..num_mrz_expected-1 holding the current pingCnt */
  int num_mrz_expected; /* rxFansPerPing of the #MRZ read last */
  qzsys_kmbes_mrz mrz[QZSYS_KMBES_MAX_NUM_MRZ_DGMS];
  qzsys_kmbes_xqt xqt[QZSYS_KMBES_MAX_NUM_MRZ_DGMS];
  qzsys_kmbes_xqs xqs;

  int num_mwc;
  int num_mwc_expected;
  /* Has to cover each fan given beam arrays, including fans the current ping does not use. If it
     were lowered to num_mwc_expected after a ping with more fans, the arrays of the higher fans
     would not be released. */
  int mwc_fans_held; /* fans 0..mwc_fans_held-1 may hold beam arrays, released with the store */
  qzsys_kmbes_mwc mwc[QZSYS_KMBES_MAX_NUM_MWC_DGMS];

  qzsys_kmbes_cpo cpo;
  qzsys_kmbes_che che;
  qzsys_kmbes_iip iip;
  qzsys_kmbes_iop iop;
  qzsys_kmbes_ib ibe;
  qzsys_kmbes_ib ibr;
  qzsys_kmbes_ib ibs;
  qzsys_kmbes_fcf fcf;
  qzsys_kmbes_xqb xqb;
  qzsys_kmbes_xqc xqc;
} qzsys_kmbes;

/* Store operations; verbose first, error last, status 1 or 0. */
QZ_EXPORT int qzsys_kmbes_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_kmbes_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_kmbes_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                     int *namp, int *nss, int *error);
/* The one operation here without a store argument, so the ping has to be found through
   sonarcore_ptr. */
QZ_EXPORT int qzsys_kmbes_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_kmbes_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_kmbes_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                  double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                  int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                  double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                  double *ssalongtrack, char *comment, int *error);
/* A comment inserted with |time_d| < 1 is stamped with the current time (the
 * store's time; the caller's time_i is left as given). */
QZ_EXPORT int qzsys_kmbes_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                 double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                 int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                 const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                 const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                 int *error);
QZ_EXPORT int qzsys_kmbes_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                      double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                      double *draft, double *roll, double *pitch, double *heave, int *error);
/* Takes no kind, unlike qzsys_kmbes_insert, so it has only the kind already in the store to go by. */
QZ_EXPORT int qzsys_kmbes_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                     double time_d, double navlon, double navlat, double speed, double heading,
                                     double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_kmbes_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                           double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_kmbes_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                      double *depth, double *velocity, int *error);
/* The store has room for 2000 points, so a larger nsvp cannot be held in full. */
QZ_EXPORT int qzsys_kmbes_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                                     const double *velocity, int *error);
QZ_EXPORT int qzsys_kmbes_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                 double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                 double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_kmbes_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                  int *detects, int *error);
QZ_EXPORT int qzsys_kmbes_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *pulses,
                                 int *error);
QZ_EXPORT int qzsys_kmbes_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                                double *pulse_length, double *receive_gain, int *error);
/* Deep copy; the copy's water-column arrays are reused and only grow. */
QZ_EXPORT int qzsys_kmbes_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
QZ_EXPORT int qzsys_kmbes_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                 double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                 int *error);
int qzsys_kmbes_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                           void *preprocess_pars_ptr, int *error);
int qzsys_kmbes_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);

QZ_EXTERN_C_END

#endif
