// Format 88 record table (see qzr_reson7kr_records.hpp).
#include "sonarcore/formats/reson7k/qzr_reson7kr_records.hpp"

namespace qz::reson7k {

namespace {

using S = qzsys_reson7k;

// clang-format off
// type, reader and writer, counter, read flag of ping records, work after reading,
// whether a ping record is also written alone.
#define ROW(type, codec, counter, flag, after, alone) \
  {type, qzr_reson7kr_rd_##codec, qzr_reson7kr_wr_##codec, &S::counter, flag, After::after, alone}
constexpr RecordEntry kRecords[] = {
    ROW(R7KRECID_7kFileHeader, fileheader, nrec_fileheader, nullptr, None, true),
    ROW(R7KRECID_ProcessedSidescan, processedsidescan, nrec_processedsidescan, &S::read_processedsidescan, None, true),
    ROW(R7KRECID_7kVolatileSonarSettings, volatilesonarsettings, nrec_volatilesettings, &S::read_volatilesettings, None, true),
    ROW(R7KRECID_7kConfiguration, configuration, nrec_configuration, nullptr, None, true),
    ROW(R7KRECID_7kMatchFilter, matchfilter, nrec_matchfilter, &S::read_matchfilter, None, false),
    ROW(R7KRECID_7kV2FirmwareHardwareConfiguration, v2firmwarehardwareconfiguration, nrec_v2firmwarehardwareconfiguration, nullptr, None, true),
    ROW(R7KRECID_7kBeamGeometry, beamgeometry, nrec_beamgeometry, &S::read_beamgeometry, BeamWidths, false),
    ROW(R7KRECID_7kCalibrationData, calibration, nrec_calibration, nullptr, None, true),
    ROW(R7KRECID_7kBathymetricData, bathymetry, nrec_bathymetry, &S::read_bathymetry, TimeRepair, false),
    ROW(R7KRECID_7kBackscatterImageData, backscatter, nrec_backscatter, &S::read_backscatter, TimeRepair, false),
    ROW(R7KRECID_7kBeamData, beam, nrec_beam, &S::read_beam, TimeRepair, false),
    ROW(R7KRECID_7kVerticalDepth, verticaldepth, nrec_verticaldepth, &S::read_verticaldepth, None, false),
    ROW(R7KRECID_7kTVGData, tvg, nrec_tvg, &S::read_tvg, None, false),
    ROW(R7KRECID_7kImageData, image, nrec_image, &S::read_image, TimeRepair, false),
    ROW(R7KRECID_7kV2PingMotion, v2pingmotion, nrec_v2pingmotion, &S::read_v2pingmotion, None, false),
    ROW(R7KRECID_7kV2DetectionSetup, v2detectionsetup, nrec_v2detectionsetup, &S::read_v2detectionsetup, None, false),
    ROW(R7KRECID_7kV2BeamformedData, v2beamformed, nrec_v2beamformed, &S::read_v2beamformed, None, false),
    ROW(R7KRECID_7kV2Detection, v2detection, nrec_v2detection, &S::read_v2detection, None, false),
    ROW(R7KRECID_7kV2RawDetection, v2rawdetection, nrec_v2rawdetection, &S::read_v2rawdetection, None, false),
    ROW(R7KRECID_7kV2SnippetData, v2snippet, nrec_v2snippet, &S::read_v2snippet, None, false),
    ROW(R7KRECID_7kCalibratedSnippetData, calibratedsnippet, nrec_calibratedsnippet, &S::read_calibratedsnippet, None, false),
    ROW(R7KRECID_7kRemoteControlSonarSettings, remotecontrolsettings, nrec_remotecontrolsettings, &S::read_remotecontrolsettings, None, true),
    ROW(R7KRECID_7kReserved, reserved, nrec_reserved, nullptr, None, true),
};
#undef ROW
// clang-format on

const RecordEntry *find(uint32_t type) {
  for (const RecordEntry &e : kRecords)
    if (e.type == type) return &e;
  return nullptr;
}

}  // namespace

const RecordEntry *record_entry(uint32_t type, uint32_t device, uint16_t enumerator) {
  return find(type);
}

const RecordEntry *write_entry(const qzsys_reson7k &store) {
  return store.type > 0 ? find(static_cast<uint32_t>(store.type)) : nullptr;
}

const char *event_message(const qzsys_reson7k &) { return nullptr; }

}  // namespace qz::reson7k
