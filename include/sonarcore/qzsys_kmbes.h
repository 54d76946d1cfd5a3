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
#define QZSYS_KMBES_MAX_NUM_MWC_DGMS 256 /* water-column fans (8-bit index) */
#define QZSYS_KMBES_MAX_NUM_TX_PULSES 9  /* transmit sectors */
#define QZSYS_KMBES_MAX_EXTRA_DET_CLASSES 11
#define QZSYS_KMBES_MAX_NUM_BEAMS 2048 /* soundings per fan, main plus extra */
#define QZSYS_KMBES_MAX_SIDESCAN_SAMP 60000
#define QZSYS_KMBES_MAX_PIXELS 2048

/* Datagram type ids (emdgm_type) */
enum {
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
  uint32_t numBytesDgm;
  char dgmType[4]; /* not terminated */
  uint8_t dgmVersion;
  uint8_t systemID;
  uint16_t echoSounderID;
  uint32_t time_sec;
  uint32_t time_nanosec;
} qzsys_kmbes_header;

/* Partition and common part of #MRZ and #MWC (datagram offsets 20 to 35). */
typedef struct qzsys_kmbes_m_partition {
  uint16_t numOfDgms;
  uint16_t dgmNum;
} qzsys_kmbes_m_partition;

typedef struct qzsys_kmbes_m_body {
  uint16_t numBytesCmnPart;
  uint16_t pingCnt;
  uint8_t rxFansPerPing;
  uint8_t rxFanIndex;
  uint8_t swathsPerPing;
  uint8_t swathAlongPosition;
  uint8_t txTransducerInd;
  uint8_t rxTransducerInd;
  uint8_t numRxTransducers;
  uint8_t algorithmType;
} qzsys_kmbes_m_body;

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
  double latitude_deg;
  double longitude_deg;
  float ellipsoidHeightReRefPoint_m;
  /* from version 1 */
  float bsCorrectionOffset_dB;
  uint8_t lambertsLawApplied;
  uint8_t iceWindow;
  uint16_t activeModes;
} qzsys_kmbes_mrz_ping_info;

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

typedef struct qzsys_kmbes_mrz_rx_info {
  uint16_t numBytesRxInfo;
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
  float deltaLatitude_deg;
  float deltaLongitude_deg;
  float z_reRefPoint_m;
  float y_reRefPoint_m;
  float x_reRefPoint_m;
  float beamIncAngleAdj_deg;
  uint16_t realTimeCleanInfo;
  uint16_t SIstartRange_samples;
  uint16_t SIcentreSample;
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
  qzsys_kmbes_mrz_sounding sounding[QZSYS_KMBES_MAX_NUM_BEAMS];
  int16_t SIsample[QZSYS_KMBES_MAX_SIDESCAN_SAMP];
} qzsys_kmbes_mrz;

/* The suite's file marker #XQB: the members that steer reading. */
typedef struct qzsys_kmbes_xqb {
  qzsys_kmbes_header header;
  int qzsuite_extensions; /* 1: written with the suite's extension datagrams */
  int watercolumn;        /* 1: the file holds #MWC datagrams */
} qzsys_kmbes_xqb;

/* The store. */
typedef struct qzsys_kmbes {
  int kind; /* QZ_DATA_* of the record read last */
  double time_d;
  int time_i[7];
  int num_soundings;           /* the ping's main plus extra soundings over all fans */
  int num_backscatter_samples; /* the ping's seabed-image samples */
  int num_pixels;

  int num_mrz;          /* fans 0..num_mrz_expected-1 holding the current pingCnt */
  int num_mrz_expected; /* rxFansPerPing of the #MRZ read last */
  qzsys_kmbes_mrz mrz[QZSYS_KMBES_MAX_NUM_MRZ_DGMS];

  qzsys_kmbes_xqb xqb;
} qzsys_kmbes;

/* Store operations; verbose first, error last, status 1 or 0. */
QZ_EXPORT int qzsys_kmbes_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_kmbes_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_kmbes_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                     int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_kmbes_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_kmbes_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
int qzsys_kmbes_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);

QZ_EXTERN_C_END

#endif
