// Format 261: the #MWC water-column datagram, one receive fan of a ping.
//
// Offsets from the datagram start (a = numBytesDgm):
//   20  partition and common part as #MRZ (to 35)
//   36  numBytesTxInfo, numTxSectors, numBytesPerTxSector u16, padding i16, heave_m f32
//   48  sectors, 16 bytes each: tiltAngleReTx_deg, centreFreq_Hz, txBeamWidthAlong_deg f32,
//       txSectorNum u16, padding i16 (at most 9)
//   T = 48 + 16 x numTxSectors: numBytesRxInfo, numBeams u16, numBytesPerBeamEntry,
//       phaseFlag, TVGfunctionApplied, TVGoffset_dB u8, sampleFreq_Hz, soundVelocity_mPerSec f32
//   T + 16  beams one after the other: tiltAngleReTx_deg f32, startRangeSampleNum,
//       detectedRangeInSamples, beamTxSectorNum, numSampleData (n) u16, from version 1
//       detectedRangeInSamplesHighResolution f32; n amplitude bytes; n int8 phases
//       (phaseFlag 1) or n int16 phases (phaseFlag 2)
//   a - 4   numBytesDgm
// The positions are fixed; the block sizes are kept but not used. Every beam
// is checked to end before the trailing length before anything is stored.
// The beam array and the sample arrays belong to the store and only grow.
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::kmall {

namespace {

constexpr std::size_t kTxInfo = 36;
constexpr std::size_t kSectors = 48;
constexpr std::size_t kSector = 16;
constexpr std::size_t kRxInfo = 16;
constexpr std::size_t kBeamV0 = 12;
constexpr std::size_t kBeamV1 = 16;
constexpr std::size_t kFixedSize = 68;  // header, partition, common, tx and rx information, trailer
constexpr std::size_t kStep = 1024;     // sample arrays grow in these steps

template <typename F, typename R>
void common_fields(F &f, R &r) {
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
  f(r.txInfo.numBytesTxInfo, "numBytesTxInfo");
  f(r.txInfo.numTxSectors, "numTxSectors");
  f(r.txInfo.numBytesPerTxSector, "numBytesPerTxSector");
  f(r.txInfo.padding, "padding");
  f(r.txInfo.heave_m, "heave_m");
}

template <typename F, typename S>
void sector_fields(F &f, S &s) {
  f(s.tiltAngleReTx_deg, "tiltAngleReTx_deg");
  f(s.centreFreq_Hz, "centreFreq_Hz");
  f(s.txBeamWidthAlong_deg, "txBeamWidthAlong_deg");
  f(s.txSectorNum, "txSectorNum");
  f(s.padding, "padding");
}

template <typename F, typename R>
void rx_fields(F &f, R &r) {
  f(r.numBytesRxInfo, "numBytesRxInfo");
  f(r.numBeams, "numBeams");
  f(r.numBytesPerBeamEntry, "numBytesPerBeamEntry");
  f(r.phaseFlag, "phaseFlag");
  f(r.TVGfunctionApplied, "TVGfunctionApplied");
  f(r.TVGoffset_dB, "TVGoffset_dB");
  f(r.sampleFreq_Hz, "sampleFreq_Hz");
  f(r.soundVelocity_mPerSec, "soundVelocity_mPerSec");
}

template <typename F, typename B>
void beam_fields(F &f, B &b) {
  f(b.tiltAngleReTx_deg, "tiltAngleReTx_deg");
  f(b.startRangeSampleNum, "startRangeSampleNum");
  f(b.detectedRangeInSamples, "detectedRangeInSamples");
  f(b.beamTxSectorNum, "beamTxSectorNum");
  f(b.numSampleData, "numSampleData");
}

// Bytes of phase per sample for a phaseFlag.
std::size_t phase_bytes(int flag) noexcept {
  return flag == 1 ? 1 : flag == 2 ? 2 : 0;
}

// Grows a sample array to hold `need` bytes, in steps of 1024.
template <typename T>
bool grow_samples(int verbose, T *&array, uint64_t &alloc, std::size_t need, int *error) {
  if (alloc >= need) return true;
  const std::size_t size = (need / kStep) * kStep + kStep;
  if (qz_reallocd(verbose, __FILE__, __LINE__, size, reinterpret_cast<void **>(&array), error) != QZ_SUCCESS) {
    alloc = 0;
    return false;
  }
  alloc = size;
  return true;
}

qzsys_kmbes *as_store(void *p) {
  return static_cast<qzsys_kmbes *>(p);
}

void print_mwc(bool reading, const char *function, qzsys_kmbes_mwc &r) {
  print_head(reading, function);
  Print pr;
  header_fields(pr, r.header);
  common_fields(pr, r);
  for (int j = 0; j < r.txInfo.numTxSectors && j < QZSYS_KMBES_MAX_NUM_TX_PULSES; j++) {
    Print ps{"  sector "};
    sector_fields(ps, r.sectorData[j]);
  }
  rx_fields(pr, r.rxInfo);
  const std::size_t held = r.beamDataAlloc / sizeof(qzsys_kmbes_mwc_beam);
  for (std::size_t i = 0; i < r.rxInfo.numBeams && i < held; i++) {
    Print pb{"  beam "};
    beam_fields(pb, r.beamData[i]);
    pb(r.beamData[i].detectedRangeInSamplesHighResolution, "detectedRangeInSamplesHighResolution");
  }
}

}  // namespace

}  // namespace qz::kmall

using namespace qz::kmall;

extern "C" {

int qzr_kemkmall_rd_mwc(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header, int *imwc,
                        int *error) try {
  auto *s = as_store(store_ptr);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  const std::size_t n = header->numBytesDgm;
  if (n < kFixedSize) return unintelligible(error);
  const std::size_t end = n - kTrailerSize;
  const std::size_t num_sectors = qz::get_le<uint16_t>(b + 38);
  if (num_sectors > QZSYS_KMBES_MAX_NUM_TX_PULSES) return unintelligible(error);
  const std::size_t rx = kSectors + kSector * num_sectors;
  if (rx + kRxInfo > end) return unintelligible(error);
  const std::size_t num_beams = qz::get_le<uint16_t>(b + rx + 2);
  const int phase_flag = b[rx + 5];
  const std::size_t beam_fixed = header->dgmVersion >= 1 ? kBeamV1 : kBeamV0;
  const std::size_t per_sample = 1 + phase_bytes(phase_flag);
  // Every beam must end before the trailing length.
  std::size_t at = rx + kRxInfo;
  for (std::size_t i = 0; i < num_beams; i++) {
    if (at + beam_fixed > end) return unintelligible(error);
    at += beam_fixed + per_sample * qz::get_le<uint16_t>(b + at + 10);
    if (at > end) return unintelligible(error);
  }

  const int fan = b[29];
  qzsys_kmbes_mwc &r = s->mwc[fan];
  r.header = *header;
  In in{b + kHeaderSize};
  common_fields(in, r);
  for (std::size_t j = 0; j < num_sectors; j++) sector_fields(in, r.sectorData[j]);
  rx_fields(in, r.rxInfo);
  *imwc = fan;

  // The beam array grows to exactly the beams needed; new entries start empty.
  const std::size_t held = r.beamDataAlloc / sizeof(qzsys_kmbes_mwc_beam);
  if (held < num_beams) {
    const std::size_t size = num_beams * sizeof(qzsys_kmbes_mwc_beam);
    if (qz_reallocd(verbose, __FILE__, __LINE__, size, reinterpret_cast<void **>(&r.beamData), error) != QZ_SUCCESS) {
      r.beamDataAlloc = 0;
      r.rxInfo.numBeams = 0;
      s->kind = 0;
      return QZ_FAILURE;
    }
    std::memset(r.beamData + held, 0, (num_beams - held) * sizeof(qzsys_kmbes_mwc_beam));
    r.beamDataAlloc = size;
    s->mwc_fans_held = std::max(s->mwc_fans_held, fan + 1);
  }
  const unsigned char *p = b + rx + kRxInfo;
  for (std::size_t i = 0; i < num_beams; i++) {
    qzsys_kmbes_mwc_beam &beam = r.beamData[i];
    in.p = p;
    beam_fields(in, beam);
    if (beam_fixed == kBeamV1)
      in(beam.detectedRangeInSamplesHighResolution, "detectedRangeInSamplesHighResolution");
    else
      beam.detectedRangeInSamplesHighResolution = static_cast<float>(beam.detectedRangeInSamples);
    p += beam_fixed;
    const std::size_t count = beam.numSampleData;
    bool ok = true;
    if (count > 0) {
      ok = grow_samples(verbose, beam.sampleAmplitude, beam.sampleAmplitudeAlloc, count, error);
      if (ok) std::memcpy(beam.sampleAmplitude, p, count);
      if (ok && phase_flag == 1) {
        ok = grow_samples(verbose, beam.samplePhase8, beam.samplePhase8Alloc, count, error);
        if (ok) std::memcpy(beam.samplePhase8, p + count, count);
      } else if (ok && phase_flag == 2) {
        ok = grow_samples(verbose, beam.samplePhase16, beam.samplePhase16Alloc, 2 * count, error);
        if (ok) std::memcpy(beam.samplePhase16, p + count, 2 * count);
      }
    }
    p += per_sample * count;
    if (!ok) {
      // Beams from this one on hold no samples.
      r.rxInfo.numBeams = static_cast<uint16_t>(i);
      s->kind = 0;
      return QZ_FAILURE;
    }
  }
  // The record now holds version-1 beam fields.
  if (header->dgmVersion == 0 && num_beams > 0) r.header.dgmVersion = 1;
  s->kind = QZ_DATA_DATA;
  if (verbose >= 5) print_mwc(true, __func__, r);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_mwc(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, int imwc, size_t *size,
                        int *error) try {
  *size = 0;
  if (imwc < 0 || imwc >= QZSYS_KMBES_MAX_NUM_MWC_DGMS) return unintelligible(error);
  qzsys_kmbes_mwc &r = as_store(store_ptr)->mwc[imwc];
  const std::size_t num_sectors = r.txInfo.numTxSectors;
  const std::size_t num_beams = r.rxInfo.numBeams;
  const std::size_t per_sample = 1 + phase_bytes(r.rxInfo.phaseFlag);
  if (num_sectors > QZSYS_KMBES_MAX_NUM_TX_PULSES || num_beams > r.beamDataAlloc / sizeof(qzsys_kmbes_mwc_beam))
    return unintelligible(error);
  std::size_t length = kFixedSize + kSector * num_sectors + kBeamV1 * num_beams;
  for (std::size_t i = 0; i < num_beams; i++) {
    const qzsys_kmbes_mwc_beam &beam = r.beamData[i];
    const std::size_t count = beam.numSampleData;
    // Samples the record does not hold are never written.
    if (beam.sampleAmplitudeAlloc < count || (r.rxInfo.phaseFlag == 1 && beam.samplePhase8Alloc < count) ||
        (r.rxInfo.phaseFlag == 2 && beam.samplePhase16Alloc < 2 * count))
      return unintelligible(error);
    length += per_sample * count;
  }
  r.header.dgmVersion = 1;
  r.cmnPart.numBytesCmnPart = 12;
  r.txInfo.numBytesTxInfo = 12;
  r.txInfo.numBytesPerTxSector = kSector;
  r.rxInfo.numBytesRxInfo = kRxInfo;
  r.rxInfo.numBytesPerBeamEntry = kBeamV1;
  if (verbose >= 5) print_mwc(false, __func__, r);
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, length, size, error, [&](Out &out) {
    common_fields(out, r);
    for (std::size_t j = 0; j < num_sectors; j++) sector_fields(out, r.sectorData[j]);
    rx_fields(out, r.rxInfo);
    for (std::size_t i = 0; i < num_beams; i++) {
      qzsys_kmbes_mwc_beam &beam = r.beamData[i];
      beam_fields(out, beam);
      out(beam.detectedRangeInSamplesHighResolution, "detectedRangeInSamplesHighResolution");
      const std::size_t count = beam.numSampleData;
      if (count == 0) continue;
      out.text(reinterpret_cast<const char *>(beam.sampleAmplitude), count, "sampleAmplitude");
      if (r.rxInfo.phaseFlag == 1) out.text(reinterpret_cast<const char *>(beam.samplePhase8), count, "samplePhase8");
      if (r.rxInfo.phaseFlag == 2)
        out.text(reinterpret_cast<const char *>(beam.samplePhase16), 2 * count, "samplePhase16");
    }
  });
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
