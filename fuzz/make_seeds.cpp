// Writes the fuzz seeds that come from our own writers into corpus/<target>/:
// the first pings of a shared format-58 sample written as formats 71 and 72,
// a platform file, a processing-parameter file and a SURF data set.
//   fuzz_make_seeds <testdata folder> <corpus folder>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sapi.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_process.h"
#include "sonarcore/qz_status.h"

namespace {

// A seed whose target takes a mode byte: that byte, then the file.
bool prefix_mode(const std::string &from, const std::string &to, unsigned char mode) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::ofstream out(to, std::ios::binary);
  out.put(static_cast<char>(mode));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The plain file goes once its bytes are copied: main passes a source inside the corpus folder,
  // where it would otherwise be taken for an input without its mode byte.
  std::remove(from.c_str());
  return static_cast<bool>(out);
}

// The first `pings` survey records of a format-58 file, with a comment, written in `format`.
bool convert(const std::string &from, int format, const std::string &to, int pings) {
  // The bounds and the years 1930 to 3000 are wide so that the sample's pings are not filtered out
  // by place or time.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0, etime_d = 0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *in = nullptr, *out = nullptr;
  if (qz_read_init(0, from.c_str(), QZF_EM710RAW, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &in, &btime_d, &etime_d,
                   &beams, &amps, &pixels, &error) != QZ_SUCCESS)
    return false;
  int obeams = 0, oamps = 0, opixels = 0;
  if (qz_write_init(0, to.c_str(), format, &out, &obeams, &oamps, &opixels, &error) != QZ_SUCCESS) {
    // The reader is already open here, so a writer that fails to open must not leave it behind.
    qz_close(0, &in, &error);
    return false;
  }
  void *ostore = nullptr;
  // The writer's own store, not the one the reader fills, goes to qz_put_all below. The two
  // formats differ, so pings cross over as plain values in the arrays.
  qz_get_store(0, out, &ostore, &error);
  qz_put_comment(0, out, "seed written from the first pings of a shared sample", &error);
  // Large enough for any ping of the format-58 store.
  std::vector<char> flag(1024), comment(QZ_COMMENT_MAXLINE);
  std::vector<double> bath(1024), bx(1024), by(1024), amp(1024), ss(2048), sx(2048), sy(2048);
  void *store = nullptr;
  int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0, written = 0;
  double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
  while (written < pings) {
    if (qz_get_all(0, in, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                   &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), bx.data(), by.data(),
                   ss.data(), sx.data(), sy.data(), comment.data(), &error) != QZ_SUCCESS) {
      // A positive error is the end of data or a fatal fault. A negative one marks a single bad
      // record, and reading goes on with the next.
      if (error > 0) break;
      continue;
    }
    // Comments and other records do not count towards `pings`.
    if (kind != QZ_DATA_DATA) continue;
    // Fewer sidescan pixels keep the seed small.
    nss = std::min(nss, 64);
    // The 1 asks for the values in the arrays to be stored into ostore before writing. A ping the
    // writer refuses is not counted, so the loop reads further to make up the number.
    if (qz_put_all(0, out, ostore, 1, kind, time_i, time_d, lon, lat, speed, heading, nbath, namp, nss, flag.data(),
                   bath.data(), amp.data(), bx.data(), by.data(), ss.data(), sx.data(), sy.data(), "",
                   &error) == QZ_SUCCESS)
      written++;
  }
  qz_close(0, &in, &error);
  // The output is closed before the count is tested, so it is closed even when the sample ran out
  // early. Fewer pings than asked for is a failure.
  return qz_close(0, &out, &error) == QZ_SUCCESS && written == pings;
}

bool platform(const std::string &to) {
  void *p = nullptr;
  int error = 0;
  // The calls are chained with &&, so the first failure skips the rest and no later call works on
  // a half-built model. Sensors are numbered in the order they are added: the multibeam is 0, the
  // GPS 1.
  bool ok = qz_platform_init(0, &p, &error) == QZ_SUCCESS &&
            qz_platform_add_sensor(0, p, QZ_SENSOR_SONAR_MULTIBEAM, "MB1", "Maker", "1", 0,
                                   QZ_CAPABILITY2_TOPOGRAPHY_MULTIBEAM, 2, 0, &error) == QZ_SUCCESS &&
            qz_platform_set_sensor_offset(0, p, 0, 0, 1, 1.5, 2.25, -3.0, 1, 0.5, -0.25, 1.0, &error) == QZ_SUCCESS &&
            qz_platform_set_sensor_offset(0, p, 0, 1, 1, 1.5, 2.0, -3.0, 0, 0, 0, 0, &error) == QZ_SUCCESS &&
            qz_platform_add_sensor(0, p, QZ_SENSOR_POSITION, "GPS1", "Maker", "A1", QZ_CAPABILITY1_POSITION, 0, 1, 0,
                                   &error) == QZ_SUCCESS &&
            qz_platform_set_sensor_offset(0, p, 1, 0, 1, 0, 0, 5, 0, 0, 0, 0, &error) == QZ_SUCCESS &&
            qz_platform_set_sensor_timelatency(0, p, 1, 1, 0.02, 0, nullptr, nullptr, &error) == QZ_SUCCESS;
  const double times[3] = {1.0e9, 1.0e9 + 100, 1.0e9 + 200};
  const double values[3] = {0.01, 0.015, 0.02};
  // Sensor 1 got a single latency value above; here it gets a table of three times, 100 apart,
  // with a value for each.
  ok = ok && qz_platform_set_sensor_timelatency(0, p, 1, 2, 0.0, 3, times, values, &error) == QZ_SUCCESS &&
       qz_platform_set_source_sensor(0, p, QZ_PLATFORM_SOURCE_BATHYMETRY, 0, &error) == QZ_SUCCESS &&
       qz_platform_set_source_sensor(0, p, QZ_PLATFORM_SOURCE_POSITION, 1, &error) == QZ_SUCCESS &&
       qz_platform_write(0, to.c_str(), p, &error) == QZ_SUCCESS;
  // Reached after a failed chain as well, so a partly built model is freed too.
  if (p != nullptr) qz_platform_deall(0, &p, &error);
  return ok;
}

// Parameters with modes, files and cuts set; written beside `data` as "<data>.par".
bool parameters(const std::string &data) {
  auto p = std::make_unique<qz_process>();
  int error = 0;
  // The result is not looked at: the fields below are set whatever was read.
  qz_pr_readpar(0, data.c_str(), 0, p.get(), &error);
  p->qzp_nav_mode = 1;
  std::snprintf(p->qzp_navfile, sizeof p->qzp_navfile, "%s", "nav/line.nve");
  std::snprintf(p->qzp_svpfile, sizeof p->qzp_svpfile, "%s", "cast.svp");
  p->qzp_svp_mode = 1;
  p->qzp_rollbias_mode = 1;
  p->qzp_rollbias = 0.125;
  p->qzp_ssv = 1500.25;
  // Two cuts are declared but only entry 1 is filled in here; entry 0 keeps what it held after the
  // read.
  p->qzp_cut_num = 2;
  p->qzp_cut_kind[1] = 2;
  p->qzp_cut_mode[1] = 3;
  p->qzp_cut_min[1] = 1.0;
  p->qzp_cut_max[1] = 12.5;
  return qz_pr_writepar(0, data.c_str(), p.get(), &error) == QZ_SUCCESS;
}

// A file that cannot be opened gives an empty vector, not an error, so the caller must judge
// success by other means.
std::vector<char> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A SURF data set of two multibeam soundings, as the format-181 target takes
// it: the index length (2 bytes, little-endian), the index, then the data.
bool surf(const std::string &folder, const std::string &to) {
  SapiWriter *w = SAPI_writerCreate(folder.c_str(), "seed");
  if (w == nullptr) return false;
  SurfGlobalData global{};
  global.typeOfSounder = 'B';
  global.presentationOfPosition = 'E';
  // The position is in radians, as posPresentationIsRad says below: about -2.06 and 53.86 degrees.
  global.referenceOfPositionX = -0.036;
  global.referenceOfPositionY = 0.94;
  SurfStatistics statistics{};
  SurfPositionSensor sensor{};
  std::snprintf(sensor.name, sizeof sensor.name, "%s", "GPS1");
  // The record set holds pointers to the locals above, which therefore have to outlive the call
  // that takes it.
  SapiFileRecords r{};
  r.nameOfShip = "Seed";
  r.nameOfSounder = "MB1";
  r.typeOfSounder = "B";
  // Kept equal to the three beams that each sounding below fills in.
  r.nrBeams = 3;
  r.posPresentationIsRad = 1;
  r.absoluteStartTimeOfProfile = 1.2e9;
  r.globalData = &global;
  r.statistics = &statistics;
  r.nrPositionsensors = 1;
  r.positionSensors = &sensor;
  bool ok = SAPI_writerSetFileRecords(w, &r) == 0;
  for (int k = 0; k < 2 && ok; ++k) {
    SurfSoundingData data{};
    data.relTime = 1.0f + static_cast<float>(k);
    data.cMean = data.cKeel = 1500.0f;
    SurfTransducerParameterTable transducer{};
    transducer.transducerDepth = 5.0f;
    auto angles = std::make_unique<SurfAngleTable>();
    angles->actualNumberOfBeams = 3;
    SurfCenterPosition centre{};
    centre.centerPositionX = 10.0f * static_cast<float>(k);
    SurfMultiBeamDepth depths[3]{};
    SurfMultiBeamTT times[3]{};
    SurfAmplitudes amplitudes[3]{};
    for (int i = 0; i < 3; ++i) {
      depths[i].depth = 100.0f + static_cast<float>(i);
      // The beams lie evenly about the centre: i = 0, 1, 2 gives positions -10, 0, 10 and angles
      // -0.1, 0, 0.1, at depths 100, 101 and 102.
      depths[i].beamPositionStar = 10.0f * static_cast<float>(i - 1);
      angles->beamAngle[i] = 0.1f * static_cast<float>(i - 1);
      times[i].travelTimeOfRay = 0.13f;
      amplitudes[i].beamAmplitude = static_cast<uint16_t>(40 + i);
    }
    auto sidescan = std::make_unique<SurfSidescanData>();
    sidescan->actualNrOfSsDataPort = 2;
    sidescan->actualNrOfSsDataStb = 2;
    sidescan->maxSsTimePort = sidescan->maxSsTimeStb = 0.2f;
    // Four samples, two for port and two for starboard as counted above, with values 10 to 13.
    for (int i = 0; i < 4; ++i) sidescan->ssData[i] = static_cast<uint8_t>(10 + i);
    // The sounding only points at this pass's tables, which are gone when the pass ends, so it is
    // built and appended within the same pass.
    SapiSounding s{};
    s.soundingData = &data;
    s.transducerTable = &transducer;
    s.angleTable = angles.get();
    s.nrCenterPositions = 1;
    s.centerPositions = &centre;
    s.nrDepths = s.nrTraveltimes = s.nrAmplitudes = 3;
    s.depths = depths;
    s.traveltimes = times;
    s.amplitudes = amplitudes;
    s.sidescan = sidescan.get();
    ok = SAPI_writerAppendSounding(w, &s) == 0;
  }
  // Finish stands on the left of && so that it runs even after a failed append.
  ok = SAPI_writerFinish(w) == 0 && ok;
  const std::string base = folder + "/seed";
  const std::vector<char> six = slurp(base + ".six"), sda = slurp(base + ".sda");
  // Both files are in memory by now. They are removed before the check below, so a failed run
  // leaves no half data set in the corpus folder either.
  std::remove((base + ".six").c_str());
  std::remove((base + ".sda").c_str());
  // The index length has to fit the two bytes written ahead of it, so 65535 is the largest index
  // that can be stored.
  if (!ok || six.size() > 0xFFFF) return false;
  std::ofstream out(to, std::ios::binary);
  // Low byte first, as split_two in targets.cpp reads it: an index of 564 bytes (0x0234) is
  // written as 0x34, 0x02.
  out.put(static_cast<char>(six.size() & 0xFF));
  out.put(static_cast<char>(six.size() >> 8));
  out.write(six.data(), static_cast<std::streamsize>(six.size()));
  out.write(sda.data(), static_cast<std::streamsize>(sda.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <testdata folder> <corpus folder>\n", argv[0]);
    return 2;
  }
  // The target folders below the corpus folder must exist already; nothing here creates them.
  const std::string data(argv[1]), corpus(argv[2]);
  const std::string all = data + "/all/em2040_0077_belgica.all";
  bool ok = convert(all, QZF_QZVRTAIH, corpus + "/format71/written-3pings.qz71", 3);
  // Each later step stands to the left of `&& ok`, so one failed seed does not stop the others
  // from being written.
  ok = convert(all, QZF_TOVEXQZ1, corpus + "/format72/written-3pings.qz72", 3) && ok;
  ok = platform(corpus + "/platform/written.plf") && ok;
  // No data file of this name is written; it only gives the parameter file its name, line.all.par.
  const std::string line = corpus + "/parfile/line.all";
  // The mode byte is added only if the parameter file was written. Mode 0 makes read_parfile pass
  // 0 as lookforfiles.
  ok = parameters(line) && prefix_mode(line + ".par", corpus + "/parfile/written.par", 0) && ok;
  // The folder also serves as the place for the temporary seed.six and seed.sda, which surf joins
  // into the one seed file.
  ok = surf(corpus + "/format181", corpus + "/format181/written-2soundings.surf") && ok;
  if (!ok) std::fprintf(stderr, "some seeds could not be written\n");
  return ok ? 0 : 1;
}
