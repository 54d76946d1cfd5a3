/* SURF data access: the library keeps one open data set and its current
 * sounding; no call takes a handle. Records are handed out as pointers into
 * the library's own storage, valid until the next sounding or close.
 *
 * A data set is our own layout (README.md beside this library): <name>.sda
 * holds the file-wide records and the soundings, <name>.six the index of
 * sounding offsets. A small writer (SAPI_writer*) makes such data sets. */
#ifndef SAPI_H
#define SAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SAPI_MAX_BEAMS 1440
#define SAPI_MAX_CPROFILE 1024
#define SAPI_MAX_GAIN_SETS 1024
#define SAPI_MAX_TX_SETS 16
#define SAPI_MAX_SIDESCAN 4096
#define SAPI_MAX_POSITION_SENSORS 16
#define SAPI_NAME_LENGTH 16

/* Bytes of the records that no field names are kept as written. */
typedef struct SurfGlobalData {
  char typeOfSounder;          /* 'B', 'F' multibeam, 'V' vertical single beam */
  char presentationOfPosition; /* 'E' geographic radians, 'X' metric easting/northing */
  char reserved0[6];
  double referenceOfPositionX; /* longitude (rad) or easting (m) */
  double referenceOfPositionY; /* latitude (rad) or northing (m, signed) */
  double referenceMeridian;    /* rad */
  unsigned char reserved[368];
} SurfGlobalData;

typedef struct SurfStatistics {
  double minNorthing;
  double maxNorthing;
  double minEasting;
  double maxEasting;
  unsigned char reserved[72];
} SurfStatistics;

typedef struct SurfPositionSensor {
  char name[SAPI_NAME_LENGTH];
  unsigned char reserved[108];
} SurfPositionSensor;

typedef struct SurfSoundingData {
  float relTime; /* s after the profile's start */
  float headingWhileTransmitting;
  float heaveWhileTransmitting;
  float rollWhileTransmitting;
  float pitchWhileTransmitting;
  float cKeel;
  float cMean;
  unsigned char reserved[20];
} SurfSoundingData;

typedef struct SurfTransducerParameterTable {
  float transducerDepth;
  float transducerPositionAhead;
  float transducerPositionStar;
  unsigned char reserved[28];
} SurfTransducerParameterTable;

typedef struct SurfAngleTable {
  uint16_t actualNumberOfBeams;
  unsigned char reserved[18];
  float beamAngle[SAPI_MAX_BEAMS];
} SurfAngleTable;

typedef struct SurfCProfileTable {
  uint16_t numberOfActualValues;
  unsigned char reserved[22];
  float values[SAPI_MAX_CPROFILE][2]; /* depth (m), sound speed (m/s) */
} SurfCProfileTable;

typedef struct SurfCenterPosition {
  float centerPositionX;
  float centerPositionY;
  float speed; /* m/s */
  unsigned char reserved[4];
} SurfCenterPosition;

typedef struct SurfSingleBeamDepth {
  uint16_t depthFlag;
  unsigned char reserved[2];
  float travelTimeOfRay;
  float depthHFreq;
  float depthMFreq;
  float depthLFreq;
} SurfSingleBeamDepth;

typedef struct SurfMultiBeamDepth {
  uint16_t depthFlag;
  unsigned char reserved[2];
  float depth;
  float beamPositionAhead;
  float beamPositionStar;
} SurfMultiBeamDepth;

typedef struct SurfMultiBeamTT {
  float travelTimeOfRay;
} SurfMultiBeamTT;

typedef struct SurfMultiBeamReceive {
  float headingWhileReceiving;
  float heaveWhileReceiving;
} SurfMultiBeamReceive;

typedef struct SurfAmplitudes {
  uint16_t beamAmplitude;
} SurfAmplitudes;

typedef struct SurfExtendedAmplitudes {
  float mtau;
  uint16_t nis;
  uint16_t amplitude;
} SurfExtendedAmplitudes;

typedef struct SurfSignalParameters {
  uint16_t nrActualGainSets;
  unsigned char reserved[14];
  float gainSets[SAPI_MAX_GAIN_SETS][2];
} SurfSignalParameters;

typedef struct SurfTxParameters {
  float txGain;
  float txAngle;
  float txLength;
  unsigned char reserved[4];
} SurfTxParameters;

typedef struct SurfSidescanData {
  uint16_t actualNrOfSsDataPort;
  uint16_t actualNrOfSsDataStb;
  float minSsTimePort;
  float maxSsTimePort;
  float minSsTimeStb;
  float maxSsTimeStb;
  unsigned char reserved[4];
  uint8_t ssData[SAPI_MAX_SIDESCAN]; /* port from the inside out, then starboard */
} SurfSidescanData;

/* ---- reading ------------------------------------------------------------ */

/* Opens the data set `name` (without ".sda"/".six") in `directory`; 0 when
 * it is open at its first sounding, non-zero otherwise. While a data set is
 * open a second open is refused (non-zero) until SAPI_close. */
int SAPI_open(const char *directory, const char *name, int verbose);
/* Closes the open data set; 0, or non-zero when none was open. */
int SAPI_close(void);
/* Steps to the next sounding: 0 when there is one, non-zero at the end or
 * when the sounding is damaged. */
int SAPI_nextSounding(void);

const char *SAPI_getNameOfShip(void);
const char *SAPI_getNameOfSounder(void);
const char *SAPI_getTypeOfSounder(void);
long SAPI_getNrSoundings(void);
long SAPI_getNrBeams(void);
long SAPI_posPresentationIsRad(void);
long SAPI_getNrPositionsensors(void);
long SAPI_getNrSoundvelocityProfiles(void);
long SAPI_getNrEvents(void);
long SAPI_getNrPolygonElements(void);
double SAPI_getAbsoluteStartTimeOfProfile(void);
SurfGlobalData *SAPI_getGlobalData(void);
SurfStatistics *SAPI_getStatistics(void);
SurfPositionSensor *SAPI_getPositionSensor(long sensor);

/* Records of the current sounding, null when it has none. */
SurfSoundingData *SAPI_getSoundingData(void);
SurfTransducerParameterTable *SAPI_getActualTransducerTable(void);
SurfAngleTable *SAPI_getActualAngleTable(void);
SurfCProfileTable *SAPI_getActualCProfileTable(void);
SurfCenterPosition *SAPI_getCenterPosition(long sensor);
SurfSingleBeamDepth *SAPI_getSingleBeamDepth(void);
SurfSignalParameters *SAPI_getMultibeamSignalParameters(void);
SurfSidescanData *SAPI_getSidescanData(void);
/* Entry `beam` of a per-beam record, null past the last. The entries of a
 * record lie in one array, entry 0 first, until the next sounding is read. */
SurfMultiBeamDepth *SAPI_getMultiBeamDepth(long beam);
SurfMultiBeamTT *SAPI_getMultiBeamTraveltime(long beam);
SurfMultiBeamReceive *SAPI_getMultiBeamReceiveParams(long beam);
SurfAmplitudes *SAPI_getMultibeamBeamAmplitudes(long beam);
SurfExtendedAmplitudes *SAPI_getMultibeamExtendedBeamAmplitudes(long beam);
/* The transmit sets, their number written to *count; null when none. */
SurfTxParameters *SAPI_getMultibeamTransmitterParameters(long *count);

/* ---- writing (our own) -------------------------------------------------- */

typedef struct SapiWriter SapiWriter;

/* What a data set holds once: the counts and texts the readers ask for. */
typedef struct SapiFileRecords {
  const char *nameOfShip;
  const char *nameOfSounder;
  const char *typeOfSounder;
  long nrBeams;
  long posPresentationIsRad;
  long nrSoundvelocityProfiles;
  long nrEvents;
  long nrPolygonElements;
  double absoluteStartTimeOfProfile;
  const SurfGlobalData *globalData;
  const SurfStatistics *statistics;
  long nrPositionsensors;
  const SurfPositionSensor *positionSensors; /* nrPositionsensors of them */
} SapiFileRecords;

/* One sounding: a null record is absent; counts give the per-beam entries,
 * the centre positions and the transmit sets. Angle, profile and gain
 * records carry as many values as their own counts say, at most as many as
 * their arrays hold. */
typedef struct SapiSounding {
  const SurfSoundingData *soundingData;
  const SurfTransducerParameterTable *transducerTable;
  const SurfAngleTable *angleTable;
  const SurfCProfileTable *cProfileTable;
  long nrCenterPositions;
  const SurfCenterPosition *centerPositions;
  const SurfSingleBeamDepth *singleBeamDepth;
  long nrDepths;
  const SurfMultiBeamDepth *depths;
  long nrTraveltimes;
  const SurfMultiBeamTT *traveltimes;
  long nrReceiveParams;
  const SurfMultiBeamReceive *receiveParams;
  long nrAmplitudes;
  const SurfAmplitudes *amplitudes;
  long nrExtAmplitudes;
  const SurfExtendedAmplitudes *extAmplitudes;
  const SurfSignalParameters *signalParameters;
  long nrTxSets;
  const SurfTxParameters *txSets;
  const SurfSidescanData *sidescan;
  /* When not null, the actualNrOfSsDataPort + actualNrOfSsDataStb samples
   * of the sidescan record (which may be more than its ssData holds). */
  const uint8_t *sidescanSamples;
} SapiSounding;

/* Creates <directory>/<name>.sda and .six; null when they cannot be made. */
SapiWriter *SAPI_writerCreate(const char *directory, const char *name);
/* Writes the file-wide records; once, before the first sounding. 0 on success. */
int SAPI_writerSetFileRecords(SapiWriter *writer, const SapiFileRecords *records);
/* Appends one sounding. 0 on success. */
int SAPI_writerAppendSounding(SapiWriter *writer, const SapiSounding *sounding);
/* Writes the index and the sounding count, closes both files and frees the
 * writer. 0 on success. */
int SAPI_writerFinish(SapiWriter *writer);

#ifdef __cplusplus
}
#endif

#endif
