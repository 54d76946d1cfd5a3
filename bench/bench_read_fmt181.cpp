// Read speed of format 181 through qz_get_all against a plain read().
//
// The input is a synthetic SURF data set made with the access library's
// writer: multibeam soundings of 400 beams with travel times, receive
// parameters, amplitudes, angles and 2000 sidescan samples, about 100 MB of
// soundings in the ".sda" file.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sapi.h"
#include "sonarcore/qz_define.h"

namespace {

// Builds a synthetic sounding set with the SAPI writer and times qz_get_all reading it back. In
// make_input one SapiSounding is wired once to buffers that live for the whole run; each pass of
// the loop refills those buffers and appends the same structure again. The loop stops once the
// .sda file has reached the local kTargetBytes, and main reports the read speed only if the writer
// also finished without error.
constexpr int kBeams = 400;
constexpr int kPort = 1000;
constexpr int kStb = 1000;
constexpr std::size_t kTargetBytes = 100u * 1000u * 1000u;

bool make_input(const std::string &dir, const std::string &name, const std::string &path) {
  SapiWriter *w = SAPI_writerCreate(dir.c_str(), name.c_str());
  if (w == nullptr) return false;
  SurfGlobalData global{};
  global.typeOfSounder = 'B';
  global.presentationOfPosition = 'E';
  global.referenceOfPositionX = -2.1;
  global.referenceOfPositionY = 0.7;
  SurfStatistics statistics{};
  SurfPositionSensor sensor{};
  SapiFileRecords r{};
  r.nameOfShip = "Bench";
  r.typeOfSounder = "B";
  r.nrBeams = kBeams;
  r.absoluteStartTimeOfProfile = 1.7e9;
  r.globalData = &global;
  r.statistics = &statistics;
  r.nrPositionsensors = 1;
  r.positionSensors = &sensor;
  bool ok = SAPI_writerSetFileRecords(w, &r) == 0;

  SurfSoundingData data{};
  SurfTransducerParameterTable transducer{};
  transducer.transducerDepth = 5.0f;
  auto angles = std::make_unique<SurfAngleTable>();
  angles->actualNumberOfBeams = kBeams;
  SurfCenterPosition center{};
  std::vector<SurfMultiBeamDepth> depths(kBeams);
  std::vector<SurfMultiBeamTT> tt(kBeams);
  std::vector<SurfMultiBeamReceive> rx(kBeams);
  std::vector<SurfAmplitudes> amp(kBeams);
  std::vector<SurfExtendedAmplitudes> ext(kBeams);
  auto sidescan = std::make_unique<SurfSidescanData>();
  sidescan->actualNrOfSsDataPort = kPort;
  sidescan->actualNrOfSsDataStb = kStb;
  sidescan->minSsTimePort = sidescan->minSsTimeStb = 0.05f;
  sidescan->maxSsTimePort = sidescan->maxSsTimeStb = 0.6f;
  // The sounding holds plain pointers into the buffers above, so the vectors must not be resized
  // after this point and must outlive the last append.
  SapiSounding s{};
  s.soundingData = &data;
  s.transducerTable = &transducer;
  s.angleTable = angles.get();
  s.nrCenterPositions = 1;
  s.centerPositions = &center;
  s.nrDepths = s.nrTraveltimes = s.nrReceiveParams = s.nrAmplitudes = s.nrExtAmplitudes = kBeams;
  s.depths = depths.data();
  s.traveltimes = tt.data();
  s.receiveParams = rx.data();
  s.amplitudes = amp.data();
  s.extAmplitudes = ext.data();
  s.sidescan = sidescan.get();
  // The file size is asked for only when p is a multiple of 256, so the result can overshoot the
  // target by some soundings.
  for (int p = 0; ok && (p % 256 != 0 || qz::bench::file_bytes(path) < kTargetBytes); p++) {
    data.relTime = 0.5f * p;
    data.headingWhileTransmitting = 0.3f;
    data.cMean = 1500.0f;
    center.centerPositionX = 1e-7f * p;
    center.speed = 5.0f;
    const double depth = 100.0 + 20.0 * std::sin(p * 0.01);
    for (int i = 0; i < kBeams; i++) {
      // The fan spans 130 degrees in steps of 0.325: beam 0 points to -65, beam 200 to 0 and beam
      // 399 to +64.675 degrees, here turned into radians.
      const double angle = (i - kBeams / 2) * (130.0 / kBeams) * M_PI / 180.0;
      angles->beamAngle[i] = static_cast<float>(angle);
      // Adds up to 1.998 of roughness per beam. Position and travel time below use the smooth
      // depth, so they describe a flat bottom.
      depths[i].depth = static_cast<float>(depth + 0.002 * ((p * 7 + i * 13) % 1000));
      depths[i].beamPositionStar = static_cast<float>(depth * std::tan(angle));
      // On ping 0 this flags beams 0, 97, 194, 291 and 388; the pattern moves down one beam with
      // each ping.
      depths[i].depthFlag = static_cast<uint16_t>((i + p) % 97 == 0 ? 0x0800 : 0);
      tt[i].travelTimeOfRay = static_cast<float>(depth / std::cos(angle) / 1500.0);
      rx[i].heaveWhileReceiving = 0.1f;
      amp[i].beamAmplitude = static_cast<uint16_t>((i * 31 + p) % 200);
    }
    for (int k = 0; k < kPort + kStb; k++) sidescan->ssData[k] = static_cast<uint8_t>((k * 17 + p * 3) % 256);
    ok = SAPI_writerAppendSounding(w, &s) == 0;
  }
  // Finish comes first in the condition so that it also runs after a failed append.
  return SAPI_writerFinish(w) == 0 && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("synthetic.sda");
  // The writer takes folder and base name separately, while path must name the .sda file they lead
  // to, because the loop ends on that file's size.
  if (!dir.ok() || !make_input(dir.file(""), "synthetic", path))
    return qz::bench::fail("181", "could not write the synthetic data set");
  return qz::bench::report("181", path, [&] { return qz::bench::read_get_all(path, QZF_SAMESURF); });
}
