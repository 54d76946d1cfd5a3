// Format 261: the #MRZ multibeam ping datagram, one receive fan of a ping.
//
// Blocks (offsets from the datagram start; each block starts where the size
// fields of the blocks before it put it, so appended fields are skipped):
//   0                 header                        20
//   20                partition                     4
//   24                common part                   numBytesCmnPart (12 written)
//   P = 24+cmn        ping information              numBytesInfoData (144 v0, 152 from v1)
//   S = P+info        transmit sectors              numTxSectors x numBytesPerTxSector (36 v0, 48 from v1)
//   R = S+sectors     receiver information          numBytesRxInfo (32)
//   E = R+rx          extra-detection classes       numExtraDetectionClasses x numBytesPerClass (4)
//   D = E+classes     soundings                     (numSoundingsMaxMain+numExtraDetections) x numBytesPerSounding
//   (120) I = D+soundings   seabed-image samples          2 x sum of SInumSamples numBytesDgm-4     numBytesDgm again 4
// The version, not the block sizes, decides which fields are read. Sounding
// bytes 10-11 are padding in the format; files written here keep the beam
// flag there.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::kmall {

namespace {

constexpr std::size_t kCmnOffset = 24;
constexpr std::size_t kCmnSize = 12;
// The reader treats these block sizes as minimums and the writer uses the v1 sizes as exact. A
// block may therefore be longer than the size here but not shorter.
constexpr std::size_t kInfoV0 = 144;
constexpr std::size_t kInfoV1 = 152;
constexpr std::size_t kSectorV0 = 36;
constexpr std::size_t kSectorV1 = 48;
constexpr std::size_t kRxInfo = 32;
constexpr std::size_t kClass = 4;
constexpr std::size_t kSounding = 120;
// The field choice tests only for version 1 or later, so a datagram written as version 2 is read
// back with the v1 fields.
constexpr uint8_t kWrittenVersion = 2;
// Header, partition, common part, ping information, receiver information, trailer.
constexpr std::size_t kFixedSize = kHeaderSize + 4 + kCmnSize + kInfoV1 + kRxInfo + kTrailerSize;
// 20 + 4 + 12 + 152 + 32 + 4 = 224. The writer adds only the repeated blocks to this sum, so a
// changed block size stops the build here until the total is worked out again.
static_assert(kFixedSize == 224);

// The same visitor runs with In, Out and Print, so the order of the calls is the wire order for
// reading and writing alike. Moving, adding or dropping one call shifts everything after it in
// both directions. The calls here cover bytes 20 to 35 in one run, because the partition and the
// first 12 bytes of the common part are adjacent.
template <typename F, typename R>
void partition_fields(F &f, R &r) {
  f(r.partition.numOfDgms, "numOfDgms");
  f(r.partition.dgmNum, "dgmNum");
  f(r.cmnPart.numBytesCmnPart, "numBytesCmnPart");
  f(r.cmnPart.pingCnt, "pingCnt");
  f(r.cmnPart.rxFansPerPing, "rxFansPerPing");
  f(r.cmnPart.rxFanIndex, "rxFanIndex");
  f(r.cmnPart.swathsPerPing, "swathsPerPing");
  f(r.cmnPart.swathAlongPosition, "swathAlongPosition");
  f(r.cmnPart.txTransducerInd, "txTransducerInd");
  f(r.cmnPart.rxTransducerInd, "rxTransducerInd");
  f(r.cmnPart.numRxTransducers, "numRxTransducers");
  f(r.cmnPart.algorithmType, "algorithmType");
}

// Covers the first 144 bytes of the block. The padding fields are visited too, since the cursor
// advances only through these calls.
template <typename F, typename P>
void ping_info_v0(F &f, P &p) {
  f(p.numBytesInfoData, "numBytesInfoData");
  f(p.padding0, "padding0");
  f(p.pingRate_Hz, "pingRate_Hz");
  f(p.beamSpacing, "beamSpacing");
  f(p.depthMode, "depthMode");
  f(p.subDepthMode, "subDepthMode");
  f(p.distanceBtwSwath, "distanceBtwSwath");
  f(p.detectionMode, "detectionMode");
  f(p.pulseForm, "pulseForm");
  f(p.padding1, "padding1");
  f(p.frequencyMode_Hz, "frequencyMode_Hz");
  f(p.freqRangeLowLim_Hz, "freqRangeLowLim_Hz");
  f(p.freqRangeHighLim_Hz, "freqRangeHighLim_Hz");
  f(p.maxTotalTxPulseLength_sec, "maxTotalTxPulseLength_sec");
  f(p.maxEffTxPulseLength_sec, "maxEffTxPulseLength_sec");
  f(p.maxEffTxBandWidth_Hz, "maxEffTxBandWidth_Hz");
  f(p.absCoeff_dBPerkm, "absCoeff_dBPerkm");
  f(p.portSectorEdge_deg, "portSectorEdge_deg");
  f(p.starbSectorEdge_deg, "starbSectorEdge_deg");
  f(p.portMeanCov_deg, "portMeanCov_deg");
  f(p.starbMeanCov_deg, "starbMeanCov_deg");
  f(p.portMeanCov_m, "portMeanCov_m");
  f(p.starbMeanCov_m, "starbMeanCov_m");
  f(p.modeAndStabilisation, "modeAndStabilisation");
  f(p.runtimeFilter1, "runtimeFilter1");
  f(p.runtimeFilter2, "runtimeFilter2");
  f(p.pipeTrackingStatus, "pipeTrackingStatus");
  f(p.transmitArraySizeUsed_deg, "transmitArraySizeUsed_deg");
  f(p.receiveArraySizeUsed_deg, "receiveArraySizeUsed_deg");
  f(p.transmitPower_dB, "transmitPower_dB");
  f(p.SLrampUpTimeRemaining, "SLrampUpTimeRemaining");
  f(p.padding2, "padding2");
  f(p.yawAngle_deg, "yawAngle_deg");
  // plan_mrz reads this count and the size after it directly at bytes 92 and 94 of the block,
  // before this visitor runs. A change to the fields above must keep those two offsets true.
  f(p.numTxSectors, "numTxSectors");
  f(p.numBytesPerTxSector, "numBytesPerTxSector");
  f(p.headingVessel_deg, "headingVessel_deg");
  f(p.soundSpeedAtTxDepth_mPerSec, "soundSpeedAtTxDepth_mPerSec");
  f(p.txTransducerDepth_m, "txTransducerDepth_m");
  f(p.z_waterLevelReRefPoint_m, "z_waterLevelReRefPoint_m");
  f(p.x_kmallToall_m, "x_kmallToall_m");
  f(p.y_kmallToall_m, "y_kmallToall_m");
  f(p.latLongInfo, "latLongInfo");
  f(p.posSensorStatus, "posSensorStatus");
  f(p.attitudeSensorStatus, "attitudeSensorStatus");
  f(p.padding3, "padding3");
  f(p.latitude_deg, "latitude_deg");
  f(p.longitude_deg, "longitude_deg");
  f(p.ellipsoidHeightReRefPoint_m, "ellipsoidHeightReRefPoint_m");
}

// Adds the 8 bytes from 144 to 152. It has no position of its own, so it must run straight after
// ping_info_v0 on the same cursor.
template <typename F, typename P>
void ping_info_v1(F &f, P &p) {
  f(p.bsCorrectionOffset_dB, "bsCorrectionOffset_dB");
  f(p.lambertsLawApplied, "lambertsLawApplied");
  f(p.iceWindow, "iceWindow");
  f(p.activeModes, "activeModes");
}

template <typename F, typename T>
void sector_v0(F &f, T &s) {
  f(s.txSectorNumb, "txSectorNumb");
  f(s.txArrNumber, "txArrNumber");
  f(s.txSubArray, "txSubArray");
  f(s.padding0, "padding0");
  f(s.sectorTransmitDelay_sec, "sectorTransmitDelay_sec");
  f(s.tiltAngleReTx_deg, "tiltAngleReTx_deg");
  f(s.txNominalSourceLevel_dB, "txNominalSourceLevel_dB");
  f(s.txFocusRange_m, "txFocusRange_m");
  f(s.centreFreq_Hz, "centreFreq_Hz");
  f(s.signalBandWidth_Hz, "signalBandWidth_Hz");
  f(s.totalSignalLength_sec, "totalSignalLength_sec");
  f(s.pulseShading, "pulseShading");
  f(s.signalWaveForm, "signalWaveForm");
  f(s.padding1, "padding1");
}

// Continues where sector_v0 stopped, taking a sector from 36 to 48 bytes.
template <typename F, typename T>
void sector_v1(F &f, T &s) {
  f(s.highVoltageLevel_dB, "highVoltageLevel_dB");
  f(s.sectorTrackingCorr_dB, "sectorTrackingCorr_dB");
  f(s.effectiveSignalLength_sec, "effectiveSignalLength_sec");
}

template <typename F, typename T>
void rx_info(F &f, T &r) {
  f(r.numBytesRxInfo, "numBytesRxInfo");
  // plan_mrz takes this count from byte 2 of the block, the sounding size from byte 6, and the
  // extra-detection count, class count and class size from bytes 26, 28 and 30. The order here and
  // those offsets have to agree.
  f(r.numSoundingsMaxMain, "numSoundingsMaxMain");
  f(r.numSoundingsValidMain, "numSoundingsValidMain");
  f(r.numBytesPerSounding, "numBytesPerSounding");
  f(r.WCSampleRate, "WCSampleRate");
  f(r.seabedImageSampleRate, "seabedImageSampleRate");
  f(r.BSnormal_dB, "BSnormal_dB");
  f(r.BSoblique_dB, "BSoblique_dB");
  f(r.extraDetectionAlarmFlag, "extraDetectionAlarmFlag");
  f(r.numExtraDetections, "numExtraDetections");
  f(r.numExtraDetectionClasses, "numExtraDetectionClasses");
  f(r.numBytesPerClass, "numBytesPerClass");
}

template <typename F, typename T>
void extra_class(F &f, T &c) {
  f(c.numExtraDetInClass, "numExtraDetInClass");
  f(c.padding, "padding");
  f(c.alarmFlag, "alarmFlag");
}

// Used for each sounding written, and for reading only where the struct cannot be copied whole.
// The struct's member order and this call order must therefore stay the same, or the two ways of
// reading would give different records.
template <typename F, typename T>
void sounding(F &f, T &s) {
  f(s.soundingIndex, "soundingIndex");
  f(s.txSectorNumb, "txSectorNumb");
  f(s.detectionType, "detectionType");
  f(s.detectionMethod, "detectionMethod");
  f(s.rejectionInfo1, "rejectionInfo1");
  f(s.rejectionInfo2, "rejectionInfo2");
  f(s.postProcessingInfo, "postProcessingInfo");
  f(s.detectionClass, "detectionClass");
  f(s.detectionConfidenceLevel, "detectionConfidenceLevel");
  f(s.beamflag_enabled, "beamflag_enabled");
  f(s.beamflag, "beamflag");
  f(s.rangeFactor, "rangeFactor");
  f(s.qualityFactor, "qualityFactor");
  f(s.detectionUncertaintyVer_m, "detectionUncertaintyVer_m");
  f(s.detectionUncertaintyHor_m, "detectionUncertaintyHor_m");
  f(s.detectionWindowLength_sec, "detectionWindowLength_sec");
  f(s.echoLength_sec, "echoLength_sec");
  f(s.WCBeamNumb, "WCBeamNumb");
  f(s.WCrange_samples, "WCrange_samples");
  f(s.WCNomBeamAngleAcross_deg, "WCNomBeamAngleAcross_deg");
  f(s.meanAbsCoeff_dBPerkm, "meanAbsCoeff_dBPerkm");
  f(s.reflectivity1_dB, "reflectivity1_dB");
  f(s.reflectivity2_dB, "reflectivity2_dB");
  f(s.receiverSensitivityApplied_dB, "receiverSensitivityApplied_dB");
  f(s.sourceLevelApplied_dB, "sourceLevelApplied_dB");
  f(s.BScalibration_dB, "BScalibration_dB");
  f(s.TVG_dB, "TVG_dB");
  f(s.beamAngleReRx_deg, "beamAngleReRx_deg");
  f(s.beamAngleCorrection_deg, "beamAngleCorrection_deg");
  f(s.twoWayTravelTime_sec, "twoWayTravelTime_sec");
  f(s.twoWayTravelTimeCorrection_sec, "twoWayTravelTimeCorrection_sec");
  f(s.deltaLatitude_deg, "deltaLatitude_deg");
  f(s.deltaLongitude_deg, "deltaLongitude_deg");
  f(s.z_reRefPoint_m, "z_reRefPoint_m");
  f(s.y_reRefPoint_m, "y_reRefPoint_m");
  f(s.x_reRefPoint_m, "x_reRefPoint_m");
  f(s.beamIncAngleAdj_deg, "beamIncAngleAdj_deg");
  f(s.realTimeCleanInfo, "realTimeCleanInfo");
  f(s.SIstartRange_samples, "SIstartRange_samples");
  f(s.SIcentreSample, "SIcentreSample");
  // This count lies at byte 118, where plan_mrz picks it up to add the samples of all soundings.
  f(s.SInumSamples, "SInumSamples");
}

// The store's sounding holds the wire's fields in wire order at their own
// widths; without padding, on a little-endian machine it is the wire's 120
// bytes and one copy reads it.
constexpr bool kSoundingAsWire =
    std::endian::native == std::endian::little && sizeof(qzsys_kmbes_mrz_sounding) == kSounding;
// The size test alone would not notice two members of equal width changing places. These offsets
// pin several points along the struct and are checked on every build, also where the single copy
// is not used.
static_assert(offsetof(qzsys_kmbes_mrz_sounding, rangeFactor) == 12 &&
              offsetof(qzsys_kmbes_mrz_sounding, WCBeamNumb) == 36 &&
              offsetof(qzsys_kmbes_mrz_sounding, realTimeCleanInfo) == 112 &&
              offsetof(qzsys_kmbes_mrz_sounding, SInumSamples) == 118);

// The sonar's own judgement of a sounding, in the beamflag convention.
uint8_t sonar_beamflag(const qzsys_kmbes_mrz_sounding &s) noexcept {
  // The type is tested before the quality, so a type of 2 or more gives a null beam whatever its
  // quality factor.
  if (s.detectionType >= 2) return QZ_FLAG_NULL;
  if (s.detectionType == 1) return QZ_FLAG_FLAG | QZ_FLAG_SONAR;
  // The limit itself passes: 50.0 gives no flag, 50.1 gives flagged by sonar. A NaN compares false
  // and also gives no flag.
  if (s.qualityFactor > 50.0f) return QZ_FLAG_FLAG | QZ_FLAG_SONAR;
  return QZ_FLAG_NONE;
}

// Where the blocks of a datagram lie, checked against its length and the
// record's maxima before anything is stored.
struct MrzLayout {
  std::size_t info = 0;  // P
  std::size_t sectors = 0;
  // The strides are the sizes stated in the datagram, not the sizes known here. Stepping by them
  // lands on the next entry even when entries carry appended bytes.
  std::size_t sector_size = 0;
  std::size_t rx = 0;
  std::size_t classes = 0;
  std::size_t class_size = 0;
  std::size_t soundings = 0;
  std::size_t sounding_size = 0;
  std::size_t samples = 0;  // I
  int num_sectors = 0;
  int num_classes = 0;
  int num_soundings = 0;
  int num_samples = 0;
};

// Walks the blocks in order, because each start depends on sizes read from the block before, and
// checks that a size field is inside the body before reading it. The buffer must hold the
// numBytesDgm bytes the header claims. For version 1 with a 12-byte common part, 152-byte
// information, 3 sectors of 48, no classes and 256 soundings of 120: info 36, sectors 188, rx 332,
// classes and soundings 364, samples 31084. On false the layout may be partly filled and must not
// be used.
bool plan_mrz(const unsigned char *b, const qzsys_kmbes_header &h, MrzLayout &m) {
  const std::size_t n = h.numBytesDgm;
  // At least 40 bytes, which makes the fan bytes 28 and 29 and the common part's size readable
  // below.
  if (n < kCmnOffset + kCmnSize + kTrailerSize) return false;
  const std::size_t end = n - kTrailerSize;  // the body ends at the trailing length
  const bool v1 = h.dgmVersion >= 1;
  // Byte 29 is the fan index and later selects the store's record, so it must be below the
  // maximum. Byte 28 is the number of fans and may equal it.
  if (b[29] >= QZSYS_KMBES_MAX_NUM_MRZ_DGMS || b[28] > QZSYS_KMBES_MAX_NUM_MRZ_DGMS) return false;

  m.info = kCmnOffset + get_le<uint16_t>(b + kCmnOffset);
  // The shorter v0 block has to fit first, since the size at its start and the sector fields at 92
  // and 94 are read from it.
  if (m.info + kInfoV0 > end) return false;
  const std::size_t info_size = get_le<uint16_t>(b + m.info);
  if (info_size < (v1 ? kInfoV1 : kInfoV0) || m.info + info_size > end) return false;
  m.num_sectors = get_le<uint16_t>(b + m.info + 92);
  m.sector_size = get_le<uint16_t>(b + m.info + 94);
  if (m.num_sectors > QZSYS_KMBES_MAX_NUM_TX_PULSES) return false;
  // With no sectors the entry size is never used as a stride, so any value is accepted. Classes
  // and soundings are treated the same way below.
  if (m.num_sectors > 0 && m.sector_size < (v1 ? kSectorV1 : kSectorV0)) return false;

  m.sectors = m.info + info_size;
  m.rx = m.sectors + m.num_sectors * m.sector_size;
  if (m.rx + kRxInfo > end) return false;
  const std::size_t rx_size = get_le<uint16_t>(b + m.rx);
  if (rx_size < kRxInfo) return false;
  // Main soundings and extra detections share one array, so the limit applies to their sum. Two
  // 16-bit counts cannot overflow an int.
  m.num_soundings = get_le<uint16_t>(b + m.rx + 2) + get_le<uint16_t>(b + m.rx + 26);
  m.sounding_size = get_le<uint16_t>(b + m.rx + 6);
  m.num_classes = get_le<uint16_t>(b + m.rx + 28);
  m.class_size = get_le<uint16_t>(b + m.rx + 30);
  if (m.num_classes > QZSYS_KMBES_MAX_EXTRA_DET_CLASSES || m.num_soundings > QZSYS_KMBES_MAX_NUM_BEAMS) return false;
  if (m.num_classes > 0 && m.class_size < kClass) return false;
  if (m.num_soundings > 0 && m.sounding_size < kSounding) return false;

  m.classes = m.rx + rx_size;
  m.soundings = m.classes + m.num_classes * m.class_size;
  m.samples = m.soundings + m.num_soundings * m.sounding_size;
  // One test covers the classes and the soundings as well: the offsets only increase, so if the
  // soundings end inside the body, everything before them does too. It must come before the loop
  // below, which reads from every sounding.
  if (m.samples > end) return false;
  long total = 0;
  for (int i = 0; i < m.num_soundings; i++) total += get_le<uint16_t>(b + m.soundings + i * m.sounding_size + 118);
  // Samples take 2 bytes each, so 1000 samples need 2000 bytes before the trailing length. The
  // first test keeps the later copy within the record's sample array.
  if (total > QZSYS_KMBES_MAX_SIDESCAN_SAMP || m.samples + 2 * static_cast<std::size_t>(total) > end) return false;
  m.num_samples = static_cast<int>(total);
  return true;
}

void print_mrz(bool reading, const char *function, qzsys_kmbes_mrz &r) {
  print_head(reading, function);
  Print pr;
  header_fields(pr, r.header);
  partition_fields(pr, r);
  ping_info_v0(pr, r.pingInfo);
  ping_info_v1(pr, r.pingInfo);
  // The counts come from the record itself, so each loop also stops at its array's size.
  for (int i = 0; i < r.pingInfo.numTxSectors && i < QZSYS_KMBES_MAX_NUM_TX_PULSES; i++) {
    Print ps{"  sector "};
    sector_v0(ps, r.sectorInfo[i]);
    sector_v1(ps, r.sectorInfo[i]);
  }
  rx_info(pr, r.rxInfo);
  for (int i = 0; i < r.rxInfo.numExtraDetectionClasses && i < QZSYS_KMBES_MAX_EXTRA_DET_CLASSES; i++) {
    Print pc{"  class "};
    extra_class(pc, r.extraDetClassInfo[i]);
  }
  // The extra detections follow the main soundings in the same array, and one loop prints both.
  const int ns = r.rxInfo.numSoundingsMaxMain + r.rxInfo.numExtraDetections;
  for (int i = 0; i < ns && i < QZSYS_KMBES_MAX_NUM_BEAMS; i++) {
    Print ps{"  sounding "};
    sounding(ps, r.sounding[i]);
  }
}

}  // namespace

}  // namespace qz::kmall

using namespace qz::kmall;

extern "C" {

// Plans the whole datagram first and only then fills the store, so a rejected datagram leaves the
// record, the kind and imrz as they were. After the plan has passed, the reads rely on its bounds
// and do no checks of their own.
int qzr_kemkmall_rd_mrz(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header, int *imrz,
                        int *error) {
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  auto *store = static_cast<qzsys_kmbes *>(store_ptr);
  MrzLayout m;
  if (!plan_mrz(b, *header, m)) return unintelligible(error);

  const int fan = b[29];
  // The record is picked by fan index, so the fans of one ping fill separate records and a later
  // datagram with the same index overwrites the earlier one.
  qzsys_kmbes_mrz &r = store->mrz[fan];
  r.header = *header;
  // Starts behind the 20-byte header, which the caller has already decoded and passed in.
  In in{b + 20};
  partition_fields(in, r);

  // The cursor is set anew instead of running on, because the common part can be longer than the
  // fields read from it. With a size of 16, the information starts at 40 while the cursor stands
  // at 36.
  in.p = b + m.info;
  ping_info_v0(in, r.pingInfo);
  const bool v1 = header->dgmVersion >= 1;
  if (v1) ping_info_v1(in, r.pingInfo);

  for (int i = 0; i < m.num_sectors; i++) {
    // Each entry starts from its own offset. With a stride of 56, a v1 sector reads 48 bytes and
    // the other 8 are passed over.
    in.p = b + m.sectors + i * m.sector_size;
    sector_v0(in, r.sectorInfo[i]);
    if (v1) sector_v1(in, r.sectorInfo[i]);
  }
  in.p = b + m.rx;
  rx_info(in, r.rxInfo);
  for (int i = 0; i < m.num_classes; i++) {
    in.p = b + m.classes + i * m.class_size;
    extra_class(in, r.extraDetClassInfo[i]);
  }
  // Vendor files fill the padding bytes, so only a file written with the
  // suite's extensions has its own flags in them.
  const bool own_flags = store->xqb.qzsuite_extensions != 0;
  for (int i = 0; i < m.num_soundings; i++) {
    const unsigned char *at = b + m.soundings + i * m.sounding_size;
    qzsys_kmbes_mrz_sounding &s = r.sounding[i];
    if constexpr (kSoundingAsWire) {
      // Copies only the fields known here, even if the stride is larger. It also brings in bytes
      // 10 and 11, so the beam flag has to be settled after this copy.
      std::memcpy(&s, at, sizeof s);
    } else {
      in.p = at;
      sounding(in, s);
    }
    // Even in a file with the extensions, a sounding whose enabled byte is not 1 has its flag
    // derived from the detection. Afterwards every sounding read holds a usable flag with enabled
    // set to 1.
    if (!own_flags || s.beamflag_enabled != 1) {
      s.beamflag = sonar_beamflag(s);
      s.beamflag_enabled = 1;
    }
  }
  // The samples of all soundings lie back to back in sounding order. Those of sounding i start
  // after the sum of SInumSamples of the soundings before it.
  if (m.num_samples > 0) std::memcpy(r.SIsample, b + m.samples, 2 * static_cast<std::size_t>(m.num_samples));

  store->kind = QZ_DATA_DATA;
  *imrz = fan;
  if (verbose >= 5) print_mrz(true, __func__, r);
  return QZ_SUCCESS;
}

// Checks the record, sets the size fields to what is written here, computes the length, makes room
// and then writes the blocks without gaps. The record in the store is changed by this: its
// version, block sizes and datagram length become those of the output. Size is zero on every
// failure return in the body.
int qzr_kemkmall_wr_mrz(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, int imrz, size_t *size,
                        int *error) try {
  auto *store = static_cast<qzsys_kmbes *>(store_ptr);
  *size = 0;
  if (imrz < 0 || imrz >= QZSYS_KMBES_MAX_NUM_MRZ_DGMS) return unintelligible(error);
  qzsys_kmbes_mrz &r = store->mrz[imrz];
  const int num_sectors = r.pingInfo.numTxSectors;
  const int num_classes = r.rxInfo.numExtraDetectionClasses;
  // Must be the same sum the reader uses, since it decides both how many soundings are written and
  // where the samples start.
  const int num_soundings = r.rxInfo.numSoundingsMaxMain + r.rxInfo.numExtraDetections;
  if (num_sectors > QZSYS_KMBES_MAX_NUM_TX_PULSES || num_classes > QZSYS_KMBES_MAX_EXTRA_DET_CLASSES ||
      num_soundings > QZSYS_KMBES_MAX_NUM_BEAMS)
    return unintelligible(error);
  std::size_t num_samples = 0;
  for (int i = 0; i < num_soundings; i++) num_samples += r.sounding[i].SInumSamples;
  // These limits match those in plan_mrz, so a record too large to be read back is refused before
  // the buffer or the record is touched.
  if (num_samples > QZSYS_KMBES_MAX_SIDESCAN_SAMP) return unintelligible(error);

  // A record read from a version 0 file still carries 144 and 36 as its sizes, and one with
  // appended bytes carries larger ones. The writer puts out just the known fields, so stale sizes
  // would send a reader to the wrong offsets.
  r.cmnPart.numBytesCmnPart = kCmnSize;
  r.pingInfo.numBytesInfoData = kInfoV1;
  r.pingInfo.numBytesPerTxSector = kSectorV1;
  r.rxInfo.numBytesRxInfo = kRxInfo;
  r.rxInfo.numBytesPerClass = kClass;
  r.rxInfo.numBytesPerSounding = kSounding;
  r.header.dgmVersion = kWrittenVersion;
  // With 3 sectors, no classes, 256 soundings and 1000 samples: 224 + 144 + 0 + 30720 + 2000 =
  // 33088 bytes.
  const std::size_t length =
      kFixedSize + kSectorV1 * num_sectors + kClass * num_classes + kSounding * num_soundings + 2 * num_samples;
  // Set before the header is written, because the same value goes into the header and again into
  // the trailer.
  r.header.numBytesDgm = static_cast<uint32_t>(length);

  // The caller's buffer is reused between calls and only grows.
  if (*bufferalloc < static_cast<int>(length)) {
    if (QZ_REALLOCD(verbose, length, bufferptr, error) != QZ_SUCCESS) {
      *bufferalloc = 0;
      // The allocation was recorded as 0, so a later call asks for memory again instead of relying
      // on the old size.
      return QZ_FAILURE;
    }
    *bufferalloc = static_cast<int>(length);
  }
  qzr_kemkmall_wr_header(verbose, bufferptr, &r.header, error);
  // Taken from the pointer only now, as growing the buffer may have moved it.
  Out out{reinterpret_cast<unsigned char *>(*bufferptr) + kHeaderSize};
  partition_fields(out, r);
  ping_info_v0(out, r.pingInfo);
  ping_info_v1(out, r.pingInfo);
  // The blocks follow each other with no repositioning, which works because the sizes set above
  // equal the bytes these visitors put out.
  for (int i = 0; i < num_sectors; i++) {
    sector_v0(out, r.sectorInfo[i]);
    sector_v1(out, r.sectorInfo[i]);
  }
  rx_info(out, r.rxInfo);
  for (int i = 0; i < num_classes; i++) extra_class(out, r.extraDetClassInfo[i]);
  // Writes the beam flag and its enabled byte along with the other fields, so the flags the reader
  // derived or kept go into the file.
  for (int i = 0; i < num_soundings; i++) sounding(out, r.sounding[i]);
  if (num_samples > 0) {
    std::memcpy(out.p, r.SIsample, 2 * num_samples);
    // The copy bypasses the cursor, so it is moved by hand. Without this the trailing length would
    // overwrite the first samples.
    out.p += 2 * num_samples;
  }
  out(r.header.numBytesDgm, "numBytesDgm");
  *size = length;
  if (verbose >= 5) print_mrz(false, __func__, r);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
// Supplies the handler for the function-level try, so it has to stay directly after the function's
// closing brace.
QZ_ENTRY_CATCH(error)

}  // extern "C"
