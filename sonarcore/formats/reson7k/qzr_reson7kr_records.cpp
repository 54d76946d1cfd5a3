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
// ROW builds the reader and writer names from the codec, so both functions must exist under that
// name. Rows with a flag are parts of a ping and are gathered; rows with nullptr are returned one
// by one. Three flagged rows, processedsidescan, volatilesonarsettings and remotecontrolsettings,
// also have alone set to true. A new row is reached only if accepted_type lets its type through,
// and a new flag also belongs in kReadFlags, or it would not be cleared between pings.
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
    ROW(R7KRECID_ReferencePoint, reference, nrec_reference, nullptr, None, true),
    ROW(R7KRECID_UncalibratedSensorOffset, sensoruncal, nrec_sensoruncal, nullptr, None, true),
    ROW(R7KRECID_CalibratedSensorOffset, sensorcal, nrec_sensorcal, nullptr, None, true),
    ROW(R7KRECID_Position, position, nrec_position, nullptr, None, true),
    ROW(R7KRECID_CustomAttitude, customattitude, nrec_customattitude, nullptr, None, true),
    ROW(R7KRECID_Tide, tide, nrec_tide, nullptr, None, true),
    ROW(R7KRECID_Altitude, altitude, nrec_altitude, nullptr, None, true),
    ROW(R7KRECID_MotionOverGround, motion, nrec_motion, nullptr, None, true),
    ROW(R7KRECID_Depth, depth, nrec_depth, nullptr, None, true),
    ROW(R7KRECID_SoundVelocityProfile, svp, nrec_svp, nullptr, None, true),
    ROW(R7KRECID_CTD, ctd, nrec_ctd, nullptr, None, true),
    ROW(R7KRECID_Geodesy, geodesy, nrec_geodesy, nullptr, None, true),
    ROW(R7KRECID_RollPitchHeave, rollpitchheave, nrec_rollpitchheave, nullptr, None, true),
    ROW(R7KRECID_Heading, heading, nrec_heading, nullptr, None, true),
    ROW(R7KRECID_SurveyLine, surveyline, nrec_surveyline, nullptr, None, true),
    ROW(R7KRECID_Navigation, navigation, nrec_navigation, nullptr, None, true),
    ROW(R7KRECID_Attitude, attitude, nrec_attitude, nullptr, None, true),
    ROW(R7KRECID_Rec1022, rec1022, nrec_rec1022, nullptr, None, true),
    ROW(R7KRECID_FSDWsubbottom, fsdwsb, nrec_fsdwsb, nullptr, FsdwClock, true),
    {R7KRECID_Bluefin, qzr_reson7kr_rd_bluefin, qzr_reson7kr_wr_bluefin, nullptr, nullptr, After::Bluefin, true},
    ROW(R7KRECID_7kV2BITEData, v2bite, nrec_v2bite, nullptr, None, true),
    ROW(R7KRECID_7kV27kCenterVersion, v27kcenterversion, nrec_v27kcenterversion, nullptr, None, true),
    ROW(R7KRECID_7kV28kWetEndVersion, v28kwetendversion, nrec_v28kwetendversion, nullptr, None, true),
    ROW(R7KRECID_7kInstallationParameters, installation, nrec_installation, nullptr, None, true),
    ROW(R7KRECID_7kSystemEventMessage, systemeventmessage, nrec_systemeventmessage, nullptr, None, true),
    ROW(R7KRECID_7kRoll, roll, nrec_roll, nullptr, None, true),
    ROW(R7KRECID_7kPitch, pitch, nrec_pitch, nullptr, None, true),
    ROW(R7KRECID_7kSoundVelocity, soundvelocity, nrec_soundvelocity, nullptr, None, true),
    ROW(R7KRECID_7kAbsorptionLoss, absorptionloss, nrec_absorptionloss, nullptr, None, true),
    ROW(R7KRECID_7kSpreadingLoss, spreadingloss, nrec_spreadingloss, nullptr, None, true),
};
// The two bands of the towed sidescan, chosen by device and enumerator.
constexpr RecordEntry kSidescanLow = ROW(R7KRECID_FSDWsidescan, fsdwsslo, nrec_fsdwsslo, nullptr, FsdwClock, true);
// Both band entries have the same type, so they stay outside kRecords: find would return the first
// of them for every sidescan record. They differ in reader, writer and counter, and both feed the
// FS-DW clock.
constexpr RecordEntry kSidescanHigh = ROW(R7KRECID_FSDWsidescan, fsdwsshi, nrec_fsdwsshi, nullptr, FsdwClock, true);
#undef ROW
// clang-format on

const RecordEntry *find(uint32_t type) {
  // The first match wins, so a type may have only one row. The pointer returned leads into a
  // constant table and stays valid for the whole run.
  for (const RecordEntry &e : kRecords)
    if (e.type == type) return &e;
  // A type without a row is not an error for the read loop, which counts the record in nrec_other
  // and reads on.
  return nullptr;
}

}  // namespace

// Device and enumerator matter only for sidescan records; for other types they are ignored and the
// type alone decides.
const RecordEntry *record_entry(uint32_t type, uint32_t device, uint16_t enumerator) {
  if (type != R7KRECID_FSDWsidescan) return find(type);
  // Device 11001 is the low band whatever its enumerator, while 11000 serves both bands and needs
  // the enumerator: 20 is low, 21 is high. Device 11000 with enumerator 5 matches neither test and
  // gets null.
  if (device == 11001 || (device == 11000 && enumerator == 20)) return &kSidescanLow;
  if (device == 11002 || (device == 11000 && enumerator == 21)) return &kSidescanHigh;
  return nullptr;
}

// Counterpart of record_entry for writing. A store keeps no device and enumerator for this choice,
// so the band comes from sidescan_band: 0 is low, 1 is high, and any other value gives null.
const RecordEntry *write_entry(const qzsys_reson7k &store) {
  if (store.type == R7KRECID_FSDWsidescan)
    return store.sidescan_band == 0 ? &kSidescanLow : store.sidescan_band == 1 ? &kSidescanHigh : nullptr;
  // The type is signed in the store, so zero and negative values are turned away before the cast.
  // Null also comes back for a type without a row, so callers must test the result.
  return store.type > 0 ? find(static_cast<uint32_t>(store.type)) : nullptr;
}

// Hands out the store's own text, not a copy, so it should be used before another system event
// record is read into the same store. version_check tests for null and for an empty text before it
// compares anything.
const char *event_message(const qzsys_reson7k &store) {
  return store.systemeventmessage.message;
}

}  // namespace qz::reson7k
