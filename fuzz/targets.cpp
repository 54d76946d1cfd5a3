// The fuzz targets: one row per entry point that reads outside bytes. Each
// binary is this file built with QZ_FUZZ_TARGET naming its row (the build
// takes the list of names from the table, so a new reader is one row here).
// A leading mode byte, where a reader has several ways in, picks the way.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bedmatch/mfile.h"
#include "bedmatch/msocket.h"
#include "bedmatch/r7k.h"
#include "bedmatch/r7kr.h"
#include "crossfix/crossfix_io.h"
#include "crossfix/crossfix_prog.h"
#include "geomkit.h"
#include "harness.hpp"
#include "qzgsf.h"
#include "sapi.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_aux.h"
#include "sonarcore/qz_datalist.h"
#include "sonarcore/qz_esf.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_info.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_process.h"
#include "sonarcore/qz_raytrace.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/qz_status.h"
#include "utilities/qz_swatharrays.hpp"

#ifdef QZ_FUZZ_ROW_LINKED
// Each fuzzing binary links a one-line source of its own that names its row.
extern "C" const char qz_fuzz_target[];
#endif

namespace {

using qz::fuzz::Input;

// The other formats whose records the library keeps in the same store as
// `format`'s: a conversion between them hands one's records to the other's
// writer whole.
std::vector<int> store_siblings(int format) {
  std::vector<int> out;
  const auto own = std::make_unique<qz_io_descriptor>();
  int error = QZ_ERROR_NONE, id = format;
  if (qz_format_register(0, &id, own.get(), &error) != QZ_SUCCESS || own->store_alloc == nullptr) return out;
  for (int other = 1; other < 1000; other++) {
    const auto d = std::make_unique<qz_io_descriptor>();
    int resolved = other;
    if (qz_format_register(0, &resolved, d.get(), &error) == QZ_SUCCESS && resolved == other && other != id &&
        d->store_alloc == own->store_alloc)
      out.push_back(other);
  }
  return out;
}

// A format driver through the C interface, every record to the end of data.
// Each record goes to the format's own writer `repeat` times, so that a short
// input grows what a writer keeps for a whole file (catalogs, held comments).
void read_format(Input in, int format, const char *name, int repeat = 1) {
  const std::string path = qz::fuzz::put_file(name, in);
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = QZ_ERROR_NONE;
  void *handle = nullptr;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &handle, &btime_d, &etime_d,
                   &beams, &amps, &pixels, &error) != QZ_SUCCESS)
    return;
  // Registered, as a program does: the library grows them with the data.
  qzswath::Arrays a;
  if (a.register_with(0, handle, &error) != QZ_SUCCESS) {
    qz_close(0, &handle, &error);
    return;
  }
  // Every record read goes on to the format's writer, where it has one:
  // whole, as a copy is made, and a survey ping once more through the values
  // read, as a program writes back what it edited. Writers then meet what a
  // damaged file can leave in a store.
  void *out = nullptr;
  const std::string copy = qz::fuzz::scratch_path(std::string("copy-") + name);
  if (qz_write_init(0, copy.c_str(), format, &out, &beams, &amps, &pixels, &error) != QZ_SUCCESS) out = nullptr;
  // And whole into each format that shares the store, as a conversion does.
  static std::map<int, std::vector<int>> known;  // per format, found once
  if (known.find(format) == known.end()) known[format] = store_siblings(format);
  std::vector<void *> others;
  for (const int other : known[format]) {
    void *w = nullptr;
    const std::string path = qz::fuzz::scratch_path("sibling-" + std::to_string(other));
    if (qz_write_init(0, path.c_str(), other, &w, &beams, &amps, &pixels, &error) == QZ_SUCCESS) others.push_back(w);
  }
  std::vector<char> comment(QZ_COMMENT_MAXLINE);
  void *store = nullptr;
  int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
  double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
  for (;;) {
    if (qz_get_all(0, handle, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                   &sonardepth, &nbath, &namp, &nss, a.beamflag, a.bath, a.amp, a.bathacrosstrack, a.bathalongtrack,
                   a.ss, a.ssacrosstrack, a.ssalongtrack, comment.data(), &error) != QZ_SUCCESS) {
      if (error >= QZ_ERROR_NONE) break;  // end of data or a fatal error; negative errors are one bad record
      // The conversion and correction programs hand on such a record like
      // any other, so the writers meet what a bad record leaves in a store.
      if (store == nullptr) continue;
      if (nbath < 0 || namp < 0 || nss < 0) nbath = namp = nss = 0;
    }
    const auto put = [&](void *writer, int usevalues) {
      int werror = QZ_ERROR_NONE;
      qz_put_all(0, writer, store, usevalues, kind, time_i, time_d, lon, lat, speed, heading, nbath, namp, nss,
                 a.beamflag, a.bath, a.amp, a.bathacrosstrack, a.bathalongtrack, a.ss, a.ssacrosstrack, a.ssalongtrack,
                 comment.data(), &werror);
    };
    for (void *w : others) put(w, 0);
    if (out == nullptr) continue;
    for (int r = 0; r < repeat; r++) {
      put(out, 0);
      if (kind == QZ_DATA_DATA) put(out, 1);
    }
  }
  for (void *w : others) qz_close(0, &w, &error);
  if (out != nullptr) qz_close(0, &out, &error);
  qz_close(0, &handle, &error);
}

// Two files in one input: the first two bytes (little-endian) give the
// length of the first file that follows; the rest is the second. False for
// an input shorter than the length's bytes.
bool split_two(Input in, Input &first, Input &second) {
  if (in.size < 2) return false;
  const size_t a = std::min<size_t>(in.data[0] | (in.data[1] << 8), in.size - 2);
  first = Input{in.data + 2, a};
  second = Input{in.data + 2 + a, in.size - 2 - a};
  return true;
}

// A data file read with the companion file its reader finds beside it, both
// from one input as split_two gives them: the companion first, or second
// when companion_last.
void read_pair(Input in, const char *companion, int format, const char *name, bool companion_last = false) {
  Input first{}, second{};
  if (!split_two(in, first, second)) return;
  qz::fuzz::put_file(companion, companion_last ? second : first);
  read_format(companion_last ? first : second, format, name);
}

// A file of a head and a body repeated after it, from one input: the mode
// byte gives the file's length, 192 KB to 447 KB in steps of 1 KB, so that
// a reader's window of the file is passed or not and records straddle its
// edge anywhere; split_two gives the head, the rest is the body.
void read_long(Input in, int format, const char *name) {
  uint8_t mode = 0;
  Input head{}, body{};
  if (!qz::fuzz::take_mode(in, &mode) || !split_two(in, head, body)) return;
  const size_t length = (size_t{192} + mode) << 10;
  static std::vector<uint8_t> file;  // one buffer for the process
  file.assign(head.data, head.data + head.size);
  while (body.size > 0 && file.size() < length) file.insert(file.end(), body.data, body.data + body.size);
  read_format(Input{file.data(), file.size()}, format, name);
}

// The format a file's name, and for some names its first bytes, give, with
// the parameter file beside it that may name another: the mode byte picks
// the name, split_two gives the parameter file (empty: none) and the data.
void lookup_format(Input in) {
  static constexpr const char *kNames[] = {"input.all", "input_raw.all", "input-RAW.ALL", "input.jsf", "input.JSF",
                                           "input.raa",   "input.RAA",     "input.mb58",    "input.d01", "input.txt"};
  uint8_t mode = 0;
  Input par{}, data{};
  if (!qz::fuzz::take_mode(in, &mode) || !split_two(in, par, data)) return;
  const std::string name = kNames[mode % std::size(kNames)];
  const std::string path = qz::fuzz::put_file(name, data);
  const std::string parfile = path + ".par";
  std::error_code ec;
  std::filesystem::remove(parfile, ec);
  if (par.size > 0) qz::fuzz::put_path(parfile, par);
  std::vector<char> root(QZ_PATH_MAXLINE);
  int format = 0, error = QZ_ERROR_NONE;
  qz_get_format(0, path.c_str(), root.data(), &format, &error);
}

// The netCDF grid reader of the navigation adjustment and the viewer.
void read_grid(Input in) {
  const std::string path = qz::fuzz::put_file("input.grd", in);
  int mode = 0, nxy = 0, columns = 0, rows = 0, error = QZ_ERROR_NONE;
  std::vector<char> id(1024);
  float nodata = 0.0f;
  double min, max, xmin, xmax, ymin, ymax, dx, dy;
  float *data = nullptr;
  qz_read_gmt_grd(0, path.c_str(), &mode, id.data(), &nodata, &nxy, &columns, &rows, &min, &max, &xmin, &xmax, &ymin,
                  &ymax, &dx, &dy, &data, &error);
  if (data != nullptr) qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&data), &error);
}

// Reads the last byte of a record a getter handed out, so that the sanitizer
// sees a pointer past the library's storage.
template <typename T>
void touch(const T *p) {
  if (p != nullptr) {
    volatile unsigned char last = reinterpret_cast<const unsigned char *>(p)[sizeof(T) - 1];
    (void)last;
  }
}
void touch_text(const char *p) {
  if (p != nullptr) {
    volatile size_t n = std::strlen(p);
    (void)n;
  }
}

// A SURF data set read through the access library with every getter: the
// index file, then the data file, as split_two gives them.
void read_sapi(Input in) {
  Input six{}, sda{};
  if (!split_two(in, six, sda)) return;
  const std::string index = qz::fuzz::put_file("input.six", six);
  qz::fuzz::put_file("input.sda", sda);
  const std::string dir = index.substr(0, index.rfind('/'));
  if (SAPI_open(dir.c_str(), "input", 0) != 0) return;
  for (int n = 0; n < 100000; n++) {
    touch_text(SAPI_getNameOfShip());
    touch_text(SAPI_getNameOfSounder());
    touch_text(SAPI_getTypeOfSounder());
    touch(SAPI_getGlobalData());
    touch(SAPI_getStatistics());
    touch(SAPI_getSoundingData());
    touch(SAPI_getActualTransducerTable());
    touch(SAPI_getActualAngleTable());
    touch(SAPI_getActualCProfileTable());
    touch(SAPI_getSingleBeamDepth());
    touch(SAPI_getMultibeamSignalParameters());
    touch(SAPI_getSidescanData());
    long count = 0;
    const SurfTxParameters *tx = SAPI_getMultibeamTransmitterParameters(&count);
    for (long k = 0; tx != nullptr && k < count; k++) touch(tx + k);
    // Indices around every edge the counts give.
    const long sensors = SAPI_getNrPositionsensors();
    for (long k = -1; k <= std::min<long>(sensors, SAPI_MAX_POSITION_SENSORS) + 1; k++) {
      touch(SAPI_getPositionSensor(k));
      touch(SAPI_getCenterPosition(k));
    }
    const long beams = SAPI_getNrBeams();
    for (long b = -1; b <= std::min<long>(beams, SAPI_MAX_BEAMS) + 1; b++) {
      touch(SAPI_getMultiBeamDepth(b));
      touch(SAPI_getMultiBeamTraveltime(b));
      touch(SAPI_getMultiBeamReceiveParams(b));
      touch(SAPI_getMultibeamBeamAmplitudes(b));
      touch(SAPI_getMultibeamExtendedBeamAmplitudes(b));
    }
    if (SAPI_nextSounding() != 0) break;
  }
  SAPI_close();
}

void read_gsf(Input in) {
  const std::string path = qz::fuzz::put_file("input.gsf", in);
  int handle = 0;
  if (gsfOpen(path.c_str(), GSF_READONLY, &handle) != 0) return;
  gsfRecords rec[2] = {};
  gsfDataID id{};
  std::vector<unsigned char> raw(4096);
  // The raw copy too, every other record; and into two records in turn,
  // every other pair, as a caller keeps the last ping while reading the next.
  for (int n = 0;; n++) {
    const bool copy = (n & 1) != 0;
    gsfRecords &into = rec[(n >> 1) & 1];
    if (gsfRead(handle, 0, &id, &into, copy ? raw.data() : nullptr, copy ? static_cast<int>(raw.size()) : 0) < 0 &&
        gsfLastError() != GSF_ERR_DECODE)
      break;
  }
  for (gsfRecords &r : rec) gsfFree(&r);
  gsfClose(handle);
}

void read_segy(Input in) {
  const std::string path = qz::fuzz::put_file("input.sgy", in);
  void *handle = nullptr;
  std::vector<char> ascii(3200);
  qz_segyfileheader fileheader;
  int error = QZ_ERROR_NONE;
  if (qz_segy_read_init(0, path.c_str(), &handle, ascii.data(), &fileheader, &error) == QZ_SUCCESS) {
    qz_segytraceheader traceheader;
    float *trace = nullptr;
    while (qz_segy_read_trace(0, handle, &traceheader, &trace, &error) == QZ_SUCCESS) {}
  }
  if (handle != nullptr) {
    qz_segy_close(0, &handle, &error);
    QZ_FREED(0, &handle, &error);
  }
}

// Mode 0: the file reader on a record-frame stream; 1: the file reader on a
// network-frame stream; 2: the stream parser on the whole block.
void read_r7k(Input in) {
  uint8_t mode = 0;
  if (!qz::fuzz::take_mode(in, &mode)) return;
  mode %= 3;
  if (mode == 2) {
    r7k_drfcon *con = r7k_drfcon_new(64 * 1024);
    r7k_parse_stat stats{};
    if (r7k_parse(in.data, static_cast<uint32_t>(in.size), con, &stats) >= 0)
      for (r7k_drf *f = r7k_drfcon_enumerate(con); f != nullptr; f = r7k_drfcon_next(con)) {}
    r7k_drfcon_destroy(&con);
    return;
  }
  const std::string path = qz::fuzz::put_file("input.s7k", in);
  mfile_file *file = mfile_file_new(path.c_str());
  const uint32_t types[] = {7000, 7001, 7004, 7006, 7027};
  r7kr_reader *reader = r7kr_freader_new(file, 64 * 1024, types, sizeof types / sizeof types[0]);
  const r7kr_flags_t flags = mode == 0 ? R7KR_DRF_STREAM : R7KR_NET_STREAM;
  // One buffer for the process: zeroing 600 kB per input would cost more than the read.
  static std::vector<uint8_t> frame(R7K_MAX_FRAME_BYTES);
  if (reader != nullptr) {
    while (r7kr_read_frame(reader, frame.data(), static_cast<uint32_t>(frame.size()), flags, 0, 10, nullptr) > 0) {}
    msock_socket *sock = r7kr_reader_sockif(reader);
    if (sock != nullptr) sock->fd = -1;  // the file object closes its own descriptor
    msock_socket_destroy(&sock);
    r7kr_reader_destroy(&reader);
  }
  mfile_close(file);
  mfile_file_destroy(&file);
}

// 7k messages received one after another from a descriptor, as the client
// takes them from a centre.
void read_r7k_msg(Input in) {
  const std::string path = qz::fuzz::put_file("input.7kmsg", in);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  msock_socket *sock = msock_wrap_fd(fd);
  if (sock == nullptr) {
    close(fd);
    return;
  }
  r7k_msg *msg = nullptr;
  for (int i = 0; i < 64 && r7k_msg_receive(sock, &msg, 10) > 0; i++) r7k_msg_destroy(&msg);
  r7k_msg_destroy(&msg);
  msock_socket_destroy(&sock);  // closes the descriptor
}

// Numbers taken off the input: scaled from small integers, so that most
// values are plausible, or (raw) as whole doubles, NaN and infinity among them.
struct Numbers {
  Input in;
  bool raw;
  double next(double scale, double offset) {
    if (raw) {
      double v = 0.0;
      if (in.size < sizeof v) return 0.0;
      std::memcpy(&v, in.data, sizeof v);
      in.data += sizeof v;
      in.size -= sizeof v;
      return v;
    }
    if (in.size < 2) return offset;
    const auto v = static_cast<int16_t>(in.data[0] | (in.data[1] << 8));
    in.data += 2;
    in.size -= 2;
    return offset + scale * v;
  }
  int byte() {
    if (in.size < 1) return 0;
    in.size--;
    return *in.data++;
  }
};

// A sound-speed profile of up to 32 nodes, then rays traced through it.
// Mode bit 0: the profile's numbers raw; bit 1: the rays'.
void trace_rays(Input in) {
  uint8_t mode = 0, nodes = 0;
  if (!qz::fuzz::take_mode(in, &mode) || !qz::fuzz::take_mode(in, &nodes)) return;
  const int n = 2 + nodes % 31;
  Numbers profile{in, (mode & 1) != 0};
  std::vector<double> depth(n), speed(n);
  double d = 0.0;
  for (int i = 0; i < n; i++) {
    d = profile.raw ? profile.next(1, 0) : d + std::fabs(profile.next(0.1, 0.0)) + 0.01;
    depth[i] = d;
    speed[i] = profile.next(0.01, 1500.0);
  }
  Numbers ray{profile.in, (mode & 2) != 0};
  void *model = nullptr;
  int error = QZ_ERROR_NONE;
  if (qz_rt_init(0, n, depth.data(), speed.data(), &model, &error) != QZ_SUCCESS) return;
  std::vector<double> xplot(64), zplot(64);
  for (int r = 0; r < 8 && ray.in.size >= (ray.raw ? 42u : 12u); r++) {
    const double source =
        ray.raw ? ray.next(1, 0) : depth[0] + (ray.next(1.0 / 32768, 0.5)) * (depth[n - 1] - depth[0]);
    const double angle = ray.next(0.01, 0.0);
    const double end_time = ray.raw ? ray.next(1, 0) : std::fabs(ray.next(0.01, 0.0));
    const double surface = ray.next(0.1, 1500.0);
    const double null_angle = ray.next(0.01, 0.0);
    const int ssv = ray.byte() % 3;
    const int nplot = static_cast<int8_t>(ray.byte()) % 65;
    int count = 0, status = 0;
    double x = 0.0, z = 0.0, t = 0.0;
    qz_rt(0, model, source, angle, end_time, ssv, surface, null_angle, nplot, &count, xplot.data(), zplot.data(), &x,
          &z, &t, &status, &error);
  }
  qz_rt_deall(0, &model, &error);
}

// A series smoothed by the Gaussian time filter: the filter length, then
// (time, value) pairs. Mode bit 0: the numbers raw; scaled, each time steps
// on from the last, and a negative step is a long gap.
void filter_series(Input in) {
  uint8_t mode = 0;
  if (!qz::fuzz::take_mode(in, &mode)) return;
  Numbers numbers{in, (mode & 1) != 0};
  const double length = numbers.raw ? numbers.next(1, 0) : std::fabs(numbers.next(0.01, 0.0));
  std::vector<double> time, value;
  double t = 1.7e9;
  while (numbers.in.size >= (numbers.raw ? 16u : 4u) && time.size() < 4096) {
    if (numbers.raw) {
      t = numbers.next(1, 0);
    } else {
      const double step = numbers.next(0.01, 0.0);
      t += step >= 0.0 ? step : -step * 1000.0;
    }
    time.push_back(t);
    value.push_back(numbers.next(0.01, 0.0));
  }
  int error = QZ_ERROR_NONE;
  qz_apply_time_filter(0, static_cast<int>(time.size()), time.data(), value.data(), length, &error);
}

// The loader is the mode byte modulo 7, the line format the rest modulo 10.
void read_ancillary(Input in) {
  uint8_t mode = 0;
  if (!qz::fuzz::take_mode(in, &mode)) return;
  const std::string path = qz::fuzz::put_file("input.txt", in);
  const int format = 1 + (mode / 7) % 10;
  int num = 0, alloc = 0, error = QZ_ERROR_NONE;
  double *a[4] = {nullptr, nullptr, nullptr, nullptr};
  const char *p = path.c_str();
  switch (mode % 7) {
    case 0:
      qz_loadnavdata(0, p, format, mode & 0x80 ? 1 : 0, &num, &alloc, &a[0], &a[1], &a[2], &a[3], &error);
      break;
    case 1:
      qz_loadsensordepthdata(0, p, format, &num, &alloc, &a[0], &a[1], &error);
      break;
    case 2:
      qz_loadaltitudedata(0, p, format, &num, &alloc, &a[0], &a[1], &error);
      break;
    case 3:
      qz_loadheadingdata(0, p, format, &num, &alloc, &a[0], &a[1], &error);
      break;
    case 4:
      qz_loadattitudedata(0, p, format, &num, &alloc, &a[0], &a[1], &a[2], &a[3], &error);
      break;
    case 5:
      qz_loadsoundspeeddata(0, p, format, &num, &alloc, &a[0], &a[1], &error);
      break;
    default:
      qz_loadtimeshiftdata(0, p, format, &num, &alloc, &a[0], &a[1], &error);
      break;
  }
  for (double *&array : a) QZ_FREED(0, &array, &error);
}

// The input is a list named datalist.qz-1 (so it may name itself); the mode
// picks look_processed (modulo 3) and, with bit 2, the plain read.
void walk_datalist(Input in, uint8_t mode) {
  const std::string path = qz::fuzz::put_file("datalist.qz-1", in);
  void *list = nullptr;
  int error = QZ_ERROR_NONE;
  if (qz_datalist_open(0, &list, path.c_str(), mode % 3, &error) != QZ_SUCCESS) return;
  std::vector<char> file(QZ_PATH_MAXLINE), pfile(QZ_PATH_MAXLINE), dfile(QZ_PATH_MAXLINE);
  int format = 0, pstatus = 0;
  double weight = 0.0;
  const bool plain = (mode & 4) != 0;
  while ((plain ? qz_datalist_read(0, list, file.data(), dfile.data(), &format, &weight, &error)
                : qz_datalist_read2(0, list, &pstatus, file.data(), pfile.data(), dfile.data(), &format, &weight,
                                    &error)) == QZ_SUCCESS) {}
  qz_datalist_close(0, &list, &error);
}

void read_datalist(Input in) {
  uint8_t mode = 0;
  if (qz::fuzz::take_mode(in, &mode)) walk_datalist(in, mode);
}

// A list beside a data file swath.all (and swath_p.all, which its
// parameter file may name as the processed file): after the mode byte,
// split_two gives swath.all's parameter file and the list.
void read_datalist_processed(Input in) {
  uint8_t mode = 0;
  Input par{}, list{};
  if (!qz::fuzz::take_mode(in, &mode) || !split_two(in, par, list)) return;
  static constexpr uint8_t kData[] = {'d', 'a', 't', 'a'};
  qz::fuzz::put_file("swath.all", Input{kData, sizeof kData});
  qz::fuzz::put_file("swath_p.all", Input{kData, sizeof kData});
  qz::fuzz::put_file("swath.all.par", par);
  walk_datalist(list, mode);
}

// The mode picks lookforfiles (modulo 4).
void read_parfile(Input in) {
  uint8_t mode = 0;
  if (!qz::fuzz::take_mode(in, &mode)) return;
  qz::fuzz::put_file("input.all.par", in);
  auto process = std::make_unique<qz_process>();
  int error = QZ_ERROR_NONE;
  qz_pr_readpar(0, qz::fuzz::scratch_path("input.all").c_str(), mode % 4, process.get(), &error);
}

// The model read, then placed and turned as a program does with it.
void read_platform(Input in) {
  const std::string path = qz::fuzz::put_file("input.plf", in);
  void *model = nullptr;
  int error = QZ_ERROR_NONE;
  if (qz_platform_read(0, path.c_str(), &model, &error) == QZ_SUCCESS && model != nullptr) {
    const auto *platform = static_cast<const qz_platform *>(model);
    double lon = 0, lat = 0, depth = 0, h = 0, r = 0, p = 0;
    qz_platform_position(0, model, platform->source_bathymetry, 0, 10.0, 55.0, 3.0, 45.0, 1.0, 2.0, &lon, &lat, &depth,
                         &error);
    qz_platform_orientation(0, model, 45.0, 1.0, 2.0, &h, &r, &p, &error);
  }
  if (model != nullptr) qz_platform_deall(0, &model, &error);
}

// "<file>.inf" of a swath file, read and checked against bounds.
void read_info(Input in) {
  qz::fuzz::put_file("input.all.inf", in);
  const std::string file = qz::fuzz::scratch_path("input.all");
  auto info = std::make_unique<qz_info>();
  int error = QZ_ERROR_NONE;
  qz_get_info(0, file.c_str(), info.get(), 0, &error);
  const double bounds[4] = {-10.0, 10.0, 40.0, 60.0};
  bool in_bounds = false;
  qz_check_info(0, file.c_str(), 0, bounds, &in_bounds, &error);
}

// An edit save file loaded, then applied to pings at the times of its first
// edits, as an editor replays it.
void read_esf(Input in) {
  const std::string path = qz::fuzz::put_file("input.all.esf", in);
  qz_esf esf{};
  int error = QZ_ERROR_NONE;
  if (qz_esf_open(0, "fuzz", path.c_str(), 1, QZ_ESF_OUTPUT_NONE, &esf, &error) == QZ_SUCCESS) {
    std::vector<char> flags(64);
    for (int i = 0; i < esf.nedit && i < 16; i++)
      qz_esf_apply(0, &esf, esf.edit[i].time_d, i % 3, static_cast<int>(flags.size()), flags.data(), &error);
  }
  qz_esf_close(0, &esf, &error);
}

// An edit save file (after the first split) applied to pings the control
// bytes describe, four to a ping: which edit's time and how far off it, the
// ping's beam count, its multiplicity, and the beam flags' pattern. Mode
// bit 0x80 asks for a rule other than the file's.
void apply_esf(Input in) {
  uint8_t mode = 0;
  if (!qz::fuzz::take_mode(in, &mode)) return;
  Input control{}, file{};
  if (!split_two(in, control, file)) return;
  const std::string path = qz::fuzz::put_file("input.all.esf", file);
  qz_esf esf{};
  int error = QZ_ERROR_NONE;
  if (qz_esf_open(0, "fuzz", path.c_str(), 1, QZ_ESF_OUTPUT_NONE, &esf, &error) == QZ_SUCCESS && esf.nedit > 0) {
    if ((mode & 0x80) != 0) esf.mode = mode % 3;
    static constexpr double kOffsets[] = {0.0, 0.000001, -0.000001, 0.0000012, 0.001, -0.001, 0.0012, 1.0};
    std::vector<char> flags;
    for (size_t c = 0; c + 4 <= control.size; c += 4) {
      const uint8_t *p = control.data + c;
      const int at = p[0] % esf.nedit;
      const double time_d = esf.edit[at].time_d + kOffsets[(p[0] >> 5) % 8];
      const int nbath = p[1] * 3;
      const int multiplicity = static_cast<int8_t>(p[2]) % 4;
      flags.assign(static_cast<size_t>(nbath), 0);
      for (int b = 0; b < nbath; b++) flags[b] = static_cast<char>((p[3] >> (b % 8)) & 1 ? p[3] : b % 3 == 0 ? 1 : 0);
      qz_esf_apply(0, &esf, time_d, multiplicity, nbath, nbath > 0 ? flags.data() : nullptr, &error);
    }
  }
  qz_esf_close(0, &esf, &error);
}

// A navigation-adjustment project's home file, read with its data folder
// beside it (empty: no section files), then written back as the program
// saves it. The folder is made anew for each input: the project's log there
// would otherwise grow with every input read.
void read_crossfix_project(Input in) {
  const std::string home = qz::fuzz::put_file("project.cxh", in);
  const std::string datadir = qz::fuzz::scratch_path("project.dir");
  std::error_code ec;
  std::filesystem::remove_all(datadir, ec);
  std::filesystem::create_directory(datadir, ec);
  auto project = std::make_unique<crfx_project>();
  crossfix_project_reset(*project);
  int error = QZ_ERROR_NONE;
  if (crossfix_read_project(0, home.c_str(), project.get(), &error) == QZ_SUCCESS) {
    // The bounds of each crossing's overlap, as the analysis window asks.
    for (int i = 0; i < project->num_crossings; i++) {
      double bounds[4];
      crossfix_crossing_overlapbounds(0, project.get(), i, 0.0, 0.0, &bounds[0], &bounds[1], &bounds[2], &bounds[3],
                                      &error);
    }
    crossfix_write_project(0, project.get(), &error);
  }
  crossfix_close_project(0, project.get(), &error);
}

// A project's first crossing loaded as the analysis window loads it: its
// sections read, triangulated or their triangles taken from the cache, and
// the misfit grid made. Three splits: the home file, the first section's
// file, the second's; the rest is the first section's triangle cache. The
// crossing is loaded twice, the second time from the caches the first wrote,
// and then picked automatically.
void load_crossfix_crossing(Input in) {
  Input home{}, rest{}, first{}, more{}, second{}, cache{};
  if (!split_two(in, home, rest) || !split_two(rest, first, more) || !split_two(more, second, cache)) return;
  const std::string path = qz::fuzz::put_file("project.cxh", home);
  const std::string datadir = qz::fuzz::scratch_path("project.dir");
  std::error_code ec;
  std::filesystem::remove_all(datadir, ec);
  std::filesystem::create_directory(datadir, ec);
  crossfix_init_globals();
  crfx_project &p = crfx.project;
  int error = QZ_ERROR_NONE;
  if (crossfix_read_project(0, path.c_str(), &p, &error) == QZ_SUCCESS && p.num_crossings > 0) {
    const crfx_crossing &c = p.crossings[0];
    const std::string one = crossfix_section_path(p, c.file_id_1, c.section_1);
    const std::string two = crossfix_section_path(p, c.file_id_2, c.section_2);
    qz::fuzz::put_path(two, second);
    qz::fuzz::put_path(one, first);  // after the second: one section may be both
    qz::fuzz::put_path(one + ".tri", cache);
    const int cont[4] = {0, 600, 0, 600}, corr[4] = {0, 301, 0, 301}, zcorr[4] = {0, 300, 0, 60};
    crossfix_set_borders(cont, corr, zcorr);
    crfx.crfx_naverr_mode = 1;
    crfx.crfx_current_crossing = 0;
    crfx.crfx_current_tie = -1;
    for (int pass = 0; pass < 2; pass++) crossfix_crossing_load();
    crossfix_crossing_unload();
    // Then every crossing picked automatically, as the program's command
    // does: those whose sections do not meet must get no tie.
    crossfix_autopick(0);
  }
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
}

// snprintf with a format made at run time.
int reference_print(char *buf, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}

// The text writers' formatter against snprintf: one conversion made from
// the first four bytes (flags; type and 'l'; width; precision), a value of
// its kind from the rest (integers and doubles raw, so NaN, infinity, -0.0
// and the extremes come up), printed whole and again into a buffer the
// last byte cuts short. Aborts on the first difference.
void compare_text_format(Input in) {
  if (in.size < 5) return;
  const uint8_t flags = in.data[0], kind = in.data[1], width = in.data[2], precision = in.data[3];
  const size_t cut = in.data[in.size - 1];
  in.data += 4;
  in.size -= 5;
  static constexpr char kTypes[] = "diuxXcsfFeEgG";
  const char type = kTypes[(kind & 0x7F) % (sizeof kTypes - 1)];
  const bool integer = std::strchr("diuxX", type) != nullptr, real = std::strchr("fFeEgG", type) != nullptr;
  const bool text = !integer && !real;
  std::string format = "%";
  for (int f = 0; f < 4; f++)
    if ((flags >> f) & 1 && (f == 0 || !text)) format += "-+ 0"[f];
  if ((flags & 0x10) != 0) format += std::to_string(width % (qz::text::kMaxWidth + 1));
  if ((flags & 0x20) != 0 && type != 'c') format += "." + std::to_string(precision % (qz::text::kMaxWidth + 1));
  const bool wide = integer && (kind & 0x80) != 0;
  if (wide) format += "ll";
  format += type;
  const char *p = format.c_str();
  const qz::text::Conversion c = qz::text::parse_conversion(p);
  if (c.type != type || *p != '\0') {
    std::fprintf(stderr, "qz fuzz: %s not parsed\n", format.c_str());
    std::abort();
  }
  long long whole = 0;
  double v = 0.0;
  std::memcpy(&whole, in.data, std::min(in.size, sizeof whole));
  std::memcpy(&v, in.data, std::min(in.size, sizeof v));
  const std::string s(reinterpret_cast<const char *>(in.data), strnlen(reinterpret_cast<const char *>(in.data), in.size));
  // The formatter's own text, then its line cut short, against snprintf's.
  std::vector<char> ours(std::max(qz::text::kMaxField, s.size() + qz::text::kMaxWidth + 1), '\x7f');
  std::vector<char> theirs(ours.size()), ours_cut(ours.size(), '\x7f'), theirs_cut(ours.size(), '\x7f');
  const size_t size = std::min(cut, ours.size());
  size_t n = 0;
  int r = 0, r_cut = 0, their_r = 0, their_r_cut = 0;
  const auto both = [&](auto value) {
    n = qz::text::put(ours.data(), c, value);
    qz::text::Printer whole_line(ours_cut.data(), size);
    whole_line.value(c, value);
    r_cut = whole_line.finish();
    r = static_cast<int>(n);
    their_r = reference_print(theirs.data(), theirs.size(), format.c_str(), value);
    their_r_cut = reference_print(theirs_cut.data(), size, format.c_str(), value);
  };
  if (real)
    both(v);
  else if (type == 's')
    both(s.c_str());
  else if (wide)
    both(whole);
  else
    both(static_cast<int>(whole));
  const bool same = r == their_r && std::memcmp(ours.data(), theirs.data(), n) == 0 && r_cut == their_r_cut &&
                    (size == 0 || std::strcmp(ours_cut.data(), theirs_cut.data()) == 0);
  if (!same) {
    std::fprintf(stderr, "qz fuzz: %s: \"%.*s\" (%d), snprintf \"%s\" (%d); cut to %zu: \"%s\" (%d), snprintf \"%s\" (%d)\n",
                 format.c_str(), static_cast<int>(n), ours.data(), r, theirs.data(), their_r, size,
                 size > 0 ? ours_cut.data() : "", r_cut, size > 0 ? theirs_cut.data() : "", their_r_cut);
    std::abort();
  }
}

struct Target {
  std::string_view name;
  void (*read)(Input);
};

// One row per reader; the build takes the names from the lines that start with {"name",.
constexpr Target kTargets[] = {
    {"format11", [](Input in) { read_format(in, QZF_SBSIOMRG, "input.sb"); }},
    {"format12", [](Input in) { read_format(in, QZF_SBSIOCEN, "input.sb"); }},
    {"format13", [](Input in) { read_format(in, QZF_SBSIOLSI, "input.sb"); }},
    {"format14", [](Input in) { read_format(in, QZF_SBURICEN, "input.sb"); }},
    {"format15", [](Input in) { read_format(in, QZF_SBURIVAX, "input.sb"); }},
    {"format16", [](Input in) { read_format(in, QZF_SBSIOSWB, "input.sb"); }},
    {"format17", [](Input in) { read_format(in, QZF_SBIFREMR, "input.txt"); }},
    {"format32", [](Input in) { read_format(in, QZF_SB2000SB, "input.sb"); }},
    {"format33", [](Input in) { read_format(in, QZF_SB2000SS, "input.sb"); }},
    {"format41", [](Input in) { read_format(in, QZF_SB2100RW, "input.mb41"); }},
    {"format42", [](Input in) { read_format(in, QZF_SB2100B1, "input.mb42"); }},
    {"format43", [](Input in) { read_format(in, QZF_SB2100B2, "input.mb43"); }},
    {"format131", [](Input in) { read_format(in, QZF_MSTIFFSS, "input.mst"); }},
    {"format231", [](Input in) { read_format(in, QZF_3DDEPTHP, "input.3dd"); }},
    {"format251", [](Input in) { read_format(in, QZF_PHOTGRAM, "input.pg"); }},
    {"format56", [](Input in) { read_format(in, QZF_EM300RAW, "input.all"); }},
    {"format57", [](Input in) { read_format(in, QZF_EM300TVX, "input.all"); }},
    {"format58", [](Input in) { read_format(in, QZF_EM710RAW, "input.all"); }},
    {"format71", [](Input in) { read_format(in, QZF_QZVRTAIH, "input.qz71"); }},
    {"format72", [](Input in) { read_format(in, QZF_TOVEXQZ1, "input.qz72"); }},
    {"format121", [](Input in) { read_format(in, QZF_GSFGENMB, "input.gsf"); }},
    {"format21", [](Input in) { read_format(in, QZF_HSATLRAW, "input.raw"); }},
    {"format22", [](Input in) { read_format(in, QZF_HSVREDMB, "input.edmb"); }},
    {"format23", [](Input in) { read_format(in, QZF_HSURICEN, "input.uri"); }},
    {"format24", [](Input in) { read_format(in, QZF_HSVRTAIH, "input.fbt"); }},
    {"format25", [](Input in) { read_format(in, QZF_HSURIVAX, "input.vax"); }},
    {"format26", [](Input in) { read_format(in, QZF_HSUNKNWN, "input.txt"); }},
    {"format101", [](Input in) { read_format(in, QZF_HSMDARAW, "input.mb101"); }},
    {"format102", [](Input in) { read_format(in, QZF_HSMDVRIH, "input.mb102"); }},
    {"format201", [](Input in) { read_format(in, QZF_HYSWEEP1, "input.hsx"); }},
    {"format141", [](Input in) { read_format(in, QZF_OICGEODA, "input.geo"); }},
    {"format142", [](Input in) { read_format(in, QZF_OICTOVEX, "input.ge2"); }},
    {"format241", [](Input in) { read_format(in, QZF_WASSPENL, "input.wassp"); }},
    {"format182", [](Input in) { read_format(in, QZF_HSDS2RAW, "input.fsw"); }},
    // The navigation file the reader finds beside the data file, then the data.
    {"format182nav", [](Input in) { read_pair(in, "input.nav", QZF_HSDS2RAW, "input.fsw"); }},
    {"format183", [](Input in) { read_format(in, QZF_HSDS2VTL, "input.183"); }},
    {"format88", [](Input in) { read_format(in, QZF_RESON7KR, "input.s7k"); }},
    {"gsf", read_gsf},
    {"segy", read_segy},
    {"r7k", read_r7k},
    {"r7k_msg", read_r7k_msg},
    {"raytrace", trace_rays},
    {"time_filter", filter_series},
    {"ancillary", read_ancillary},
    {"datalist", read_datalist},
    {"datalist_processed", read_datalist_processed},
    {"parfile", read_parfile},
    {"platform", read_platform},
    {"info", read_info},
    {"esf", read_esf},
    {"esf_apply", apply_esf},
    {"format261", [](Input in) { read_format(in, QZF_KEMKMALL, "input.kmall"); }},
    {"format59", [](Input in) { read_format(in, QZF_EM710TVX, "input.all"); }},
    {"format151", [](Input in) { read_format(in, QZF_OMGHDCSJ, "input.hdcs"); }},
    // The main file, then its sidescan file.
    {"format151ss", [](Input in) { read_pair(in, "input.hdcs.ss_data", QZF_OMGHDCSJ, "input.hdcs", true); }},
    {"format91", [](Input in) { read_format(in, QZF_BCHRTUNB, "input.mb91"); }},
    {"format93", [](Input in) { read_format(in, QZF_BCHRXUNB, "input.mb93"); }},
    {"format92", [](Input in) { read_format(in, QZF_ELMK2UNB, "input.mb92"); }},
    {"format51", [](Input in) { read_format(in, QZF_EMOLDRAW, "input.emo"); }},
    {"format54", [](Input in) { read_format(in, QZF_EM12DARW, "input.em12"); }},
    {"format53", [](Input in) { read_format(in, QZF_EM12IFRM, "input.SO"); }},
    {"format81", [](Input in) { read_format(in, QZF_CBAT9001, "input.cbat"); }},
    {"format82", [](Input in) { read_format(in, QZF_CBAT8101, "input.cbat"); }},
    {"format83", [](Input in) { read_format(in, QZF_HYPC8101, "input.log"); }},
    {"format89", [](Input in) { read_format(in, QZF_RESON7K3, "input.s7k"); }},
    // The mode byte gives how many times each record is written (1 to 256):
    // a few frames then fill the writer's catalog past its first thousand
    // entries and its held comments past a hundred.
    {"format89_repeat",
     [](Input in) {
       uint8_t mode = 0;
       if (qz::fuzz::take_mode(in, &mode)) read_format(in, QZF_RESON7K3, "input.s7k", 1 + mode);
     }},
    {"format61", [](Input in) { read_format(in, QZF_MR1PRHIG, "input.mr1"); }},
    {"format62", [](Input in) { read_format(in, QZF_MR1AVRTA, "input.mr1"); }},
    {"format63", [](Input in) { read_format(in, QZF_MR1BVRTA, "input.mr1"); }},
    {"format64", [](Input in) { read_format(in, QZF_MR1PRVR2, "input.bsf"); }},
    {"format111", [](Input in) { read_format(in, QZF_DSL120PF, "input.dsl"); }},
    {"format112", [](Input in) { read_format(in, QZF_DSL120SF, "input.dsl"); }},
    {"format84", [](Input in) { read_format(in, QZF_XTFR8101, "input.xtf"); }},
    {"format166", [](Input in) { read_format(in, QZF_QZPRONAV, "input.fnv"); }},
    {"format172", [](Input in) { read_format(in, QZF_HIR2RNAV, "input.r2rnav"); }},
    {"format161", [](Input in) { read_format(in, QZF_MGD77DAT, "input.mgd77"); }},
    {"format173", [](Input in) { read_format(in, QZF_MGD77TXT, "input.a77"); }},
    {"format174", [](Input in) { read_format(in, QZF_MGD77TAB, "input.m77t"); }},
    {"format160", [](Input in) { read_format(in, QZF_SEGYSEGY, "input.sgy"); }},
    {"format164", [](Input in) { read_format(in, QZF_HYDROB93, "input.b93"); }},
    {"format162", [](Input in) { read_format(in, QZF_ASCIIXYZ, "input.xyz"); }},
    {"format163", [](Input in) { read_format(in, QZF_ASCIIYXZ, "input.yxz"); }},
    {"format168", [](Input in) { read_format(in, QZF_ASCIIXYT, "input.xyt"); }},
    {"format169", [](Input in) { read_format(in, QZF_ASCIIYXT, "input.yxt"); }},
    {"format165", [](Input in) { read_format(in, QZF_TOVEXROV, "input.txt"); }},
    {"format170", [](Input in) { read_format(in, QZF_TOVEROV2, "input.txt"); }},
    {"format94", [](Input in) { read_format(in, QZF_L3XSERAW, "input.xse"); }},
    {"format75", [](Input in) { read_format(in, QZF_QZNETCDF, "input.nc"); }},
    {"format132", [](Input in) { read_format(in, QZF_EDGJSTAR, "input.jsf"); }},
    {"format167", [](Input in) { read_format(in, QZF_NVNETCDF, "input.nvi"); }},
    {"format211", [](Input in) { read_format(in, QZF_XTFB1624, "input.xtf"); }},
    {"format221", [](Input in) { read_format(in, QZF_SWPLSSXI, "input.sxi"); }},
    {"format222", [](Input in) { read_format(in, QZF_SWPLSSXP, "input.sxp"); }},
    {"format232", [](Input in) { read_format(in, QZF_3DWISSLR, "input.wissl"); }},
    // The file header, then scans repeated to a file longer than the window
    // the reader reads through.
    {"format232_long", [](Input in) { read_long(in, QZF_3DWISSLR, "input.wissl"); }},
    {"format233", [](Input in) { read_format(in, QZF_3DWISSLP, "input.233"); }},
    {"format191", [](Input in) { read_format(in, QZF_IMAGE83P, "input.83p"); }},
    {"format192", [](Input in) { read_format(in, QZF_IMAGETVX, "input.83p"); }},
    {"format171", [](Input in) { read_format(in, QZF_HS10JAMS, "input.hs10"); }},
    {"format76", [](Input in) { read_format(in, QZF_QZNCDFXT, "input.nc"); }},
    {"format133", [](Input in) { read_format(in, QZF_EDGJSTR2, "input.jsf"); }},
    // A SURF data set: the index (<name>.six), then the data (<name>.sda).
    {"format181", [](Input in) { read_pair(in, "input.six", QZF_SAMESURF, "input.sda"); }},
    {"grid_netcdf", read_grid},
    {"sapi", read_sapi},
    {"crossfix_project", read_crossfix_project},
    {"crossfix_crossing", load_crossfix_crossing},
    {"text_format", compare_text_format},
    {"format_lookup", lookup_format},
};

constexpr int find_target(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kTargets)); i++)
    if (kTargets[i].name == name) return i;
  return -1;
}

#ifdef QZ_FUZZ_ROW_LINKED
const char *target_name() { return qz_fuzz_target; }
#else
// One replay program serves every row, named at run time.
const char *target_name() { return std::getenv("QZ_FUZZ_TARGET"); }
#endif

// The row is looked up once, by the name the binary carries (fuzzing) or
// the environment gives (replay): the table is compiled once for every row.
int this_target() {
  static const int row = [] {
    const char *name = target_name();
    const int found = name != nullptr ? find_target(name) : -1;
    if (found < 0) {
      std::fprintf(stderr, "QZ_FUZZ_TARGET must name a row of the target table\n");
      std::exit(2);
    }
    return found;
  }();
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qz::fuzz::run_checked(kTargets[this_target()].read, Input{data, size});
  return 0;
}
