// HSX test files written line by line from the record layouts, and a reader
// that collects what the library returns for each record.
//
//   qz::test::hsx::Survey sv;                      // the fixture's numbers
//   std::string text = sv.header() + sv.pings(Order::RmbFirst);
//   auto records = qz::test::hsx::read_all(path);  // kind, time, counts, values
#ifndef SONARCORE_FORMATS_GENERIC_TESTS_SUPPORT_HSX_FIXTURE_HPP
#define SONARCORE_FORMATS_GENERIC_TESTS_SUPPORT_HSX_FIXTURE_HPP

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "sonarcore/formats/hysweep/qzsys_hysweep.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::test::hsx {

// Builds HSX text from a few formulas and reads it back through the library, so a test can compute
// each expected value from the ping index k. Survey writes the header first, then sensor fixes and
// ping records in a chosen order; fmt and join turn the numbers into lines. Once a test has saved
// the text, read_all opens the file, extracts record after record through one shared store and
// returns a Record for each read.
inline std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char *format, ...) {
  // vsnprintf cuts longer output at 4095 characters without an error. Rows of values avoid this
  // limit because join formats one number at a time.
  char buf[4096];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  return buf;
}

// Writes one value row: {20.0, 12.0} with "%.2f" gives "20.00 12.00" and a line end. The format
// must consume exactly one double. An empty vector still gives a line end, hence a blank line.
inline std::string join(const std::vector<double> &v, const char *f) {
  std::string s;
  for (size_t i = 0; i < v.size(); i++) s += (i ? " " : "") + fmt(f, v[i]);
  return s + "\r\n";
}
inline std::string join(const std::vector<int> &v) {
  std::string s;
  for (size_t i = 0; i < v.size(); i++) s += (i ? " " : "") + fmt("%d", v[i]);
  return s + "\r\n";
}

// Varies whether the RMB line comes before or after its companions, so a reader has to join a
// ping's parts by number and not by position in the file.
enum class Order { RssFirst, RmbFirst, RmbSnrRss };

// The fixture survey: a multibeam (device 0, capability 32768, MBI roll
// angles -60 to 60 by 30), position (1, primary), gyro (2), attitude (3)
// and draft (4) devices; fixes each second in UTM zone 1 north, constant
// heading, attitude and draft; pings half-way between fixes.
struct Survey {
  int year = 2023, month = 6, day = 15;
  double heading = 45.0, heave = 0.30, roll = 2.00, pitch = 1.00, draft = 1.50;
  // Slant ranges in metres, one per beam, with a zero for the fourth. The RMB line takes its beam
  // count from this vector but the MBI line in header() has a fixed 5, so a different length
  // changes just the pings.
  std::vector<double> ranges = {20.0, 12.0, 10.0, 0.0, 20.5};
  double first_angle = -60.0, increment = 30.0;
  double sound_velocity = 1500.0, sample_rate = 1000.0;
  int nsamples = 40;
  // With 10, ping 0 is 4710 in RMB and 471 in RSS and SNR; with 1 both are 471. Either passes the
  // ping match, while 2 would give 942 and match neither rule.
  int pingnumber_scale = 10;  // RMB number = 10 x the RSS and SNR number
  std::string prj;            // PRJ line text, none when empty

  // Linear in time, so interpolation between fixes is exact: 500005 at t = 100 and 500010 at 101
  // give 500007.5 for the ping at 100.5. The track runs about 26.6 degrees east of grid north, so
  // course and the 45 degree heading cannot be confused.
  static double easting(double t) { return 500000.0 + 5.0 * (t - 99.0); }
  static double northing(double t) { return 4000000.0 + 10.0 * (t - 99.0); }
  static double ping_time(int k) { return 100.5 + k; }
  int rmb_number(int k) const { return pingnumber_scale * (471 + k); }
  int rss_number(int k) const { return 471 + k; }

  // Base for expected times: ping k should come back at midnight() + ping_time(k). The 12:34:56 in
  // the TND line plays no part.
  double midnight() const {
    const int t[7] = {year, month, day, 0, 0, 0, 0};
    double d = 0;
    qz_get_time(0, t, &d);
    return d;
  }

  std::string header() const {
    std::string h = "FTP NEW 2\r\nHSX 9\r\nVER 13.0.0.0\r\n";
    h += fmt("TND 12:34:56 %02d/%02d/%04d\r\n", month, day, year);
    h += "INF \"surveyor\" \"boat\" \"project\" \"area\" 0.10 0.20 1480.00\r\n";
    h += "HSP 0.00 1000.00 0.00 0.00 0 0 3 1 100.00 0.00 0 29\r\n";
    h += "DEV 0 32768 \"Test Sonar 7k\"\r\nDV2 0 9 0 1\r\nOF2 0 0 0.50 1.00 -2.00 0.10 0.20 0.30 0.05\r\n";
    // The angles come from the members, so a test that changes them moves the beams, while the
    // sonar type, flags, data mask 1 and 5 + 0 beams stay fixed.
    h += fmt("MBI 0 1 0 1 5 0 %.3f %.3f\r\nSSI 0 0 500 500\r\n", first_angle, increment);
    h += "DEV 1 4 \"GPS\"\r\nDV2 1 4 0 1\r\nOF2 1 0 0.00 2.00 5.00 0.00 0.00 0.00 0.00\r\nPRI 1\r\n";
    h += "DEV 2 32 \"Gyro\"\r\nDV2 2 20 0 1\r\n";
    h += "DEV 3 512 \"MRU\"\r\nDV2 3 200 0 1\r\nOF2 3 1 0.10 0.00 0.00 0.00 1.50 0.00 0.00\r\n";
    h += "DEV 4 16384 \"Draft\"\r\nDV2 4 8000 0 1\r\n";
    if (!prj.empty()) h += "PRJ " + prj + "\r\n";
    return h + "EOH\r\n";
  }

  std::string sensors(double t) const {
    return fmt("POS 1 %.3f %.2f %.2f\r\nGYR 2 %.3f %.2f\r\nHCP 3 %.3f %.2f %.2f %.2f\r\nDFT 4 %.3f %.2f\r\n", t,
               easting(t), northing(t), t, heading, t, heave, roll, pitch, t, draft);
  }

  // The data mask is 1, so one row, the ranges, follows the record line. Another bit in the mask
  // would need another row after it.
  std::string rmb(int k) const {
    return fmt("RMB 0 %.3f 1 0 1 %d %.2f %d\r\n", ping_time(k), static_cast<int>(ranges.size()), sound_velocity,
               rmb_number(k)) +
           join(ranges, "%.2f");
  }
  std::vector<int> port(int k) const {
    std::vector<int> v(nsamples);
    for (int i = 0; i < nsamples; i++) v[i] = 10 * k + i;
    return v;
  }
  // Lies 100 above the port value of the same sample, so swapped sides show up: ping 0 has 0 to 39
  // on port and 100 to 139 here. Values pass the 255 maximum written in the RSS line from k = 12
  // on.
  std::vector<int> starboard(int k) const {
    std::vector<int> v(nsamples);
    for (int i = 0; i < nsamples; i++) v[i] = 100 + 10 * k + i;
    return v;
  }
  // The port row must precede the starboard row; the two counts in the record line tell a reader
  // how many values to take from each.
  std::string rss(int k) const {
    return fmt("RSS 0 %.3f 0 %d %d %.2f %d 10.00 %f 0 255 0 400\r\n", ping_time(k), nsamples, nsamples, sound_velocity,
               rss_number(k), sample_rate) +
           join(port(k)) + join(starboard(k));
  }
  std::string snr(int k) const { return fmt("SNR 0 %.3f %d 7 3 1 2.5 -3\r\n", ping_time(k), rss_number(k)); }

  // Sensor lines around each ping, then its lines in `order`.
  std::string pings(Order order, int count, bool with_rss_snr = true) const {
    std::string s = sensors(100.0);
    for (int k = 0; k < count; k++) {
      // Written ahead of the ping although half a second later, so both neighbouring fixes are
      // known when the ping is read. Ping 0 at 100.5 lies between 100.0 and 101.0, and ping 1 at
      // 101.5 uses 101.0 from the previous pass and 102.0 from this one.
      s += sensors(ping_time(k) + 0.5);
      if (!with_rss_snr)
        s += rmb(k);
      else if (order == Order::RssFirst)
        s += rss(k) + snr(k) + rmb(k);
      else if (order == Order::RmbFirst)
        s += rmb(k) + rss(k) + snr(k);
      else
        s += rmb(k) + snr(k) + rss(k);
    }
    return s;
  }
};

// What the library gave for one record.
struct Record {
  int status = 0, error = 0, kind = 0;
  double time_d = 0, lon = 0, lat = 0, heading = 0;
  int nbath = 0, namp = 0, nss = 0;
  // These vectors stay empty when the read failed and otherwise have 1024 elements. Use nbath,
  // namp and nss for the valid part, not size().
  std::vector<char> flag;
  std::vector<double> bath, across, along, amp, ss, ssx, ssl;
  std::string comment;
};

// Reads records through qz_read_ping and qz_extract until end of data or
// `limit` reads; `on_open` sees the descriptor first.
template <class F>
std::vector<Record> read_all(const std::string &path, int limit, F &&each) {
  const double bounds[4] = {-360, 360, -90, 90};
  const int bt[7] = {1970, 1, 1, 0, 0, 0, 0}, et[7] = {2100, 1, 1, 0, 0, 0, 0};
  void *d = nullptr;
  double btime = 0, etime = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  std::vector<Record> out;
  // An open that fails returns an empty vector, so tests should check the size before indexing.
  if (qz_read_init(0, path.c_str(), QZF_HYSWEEP1, 1, 0, bounds, bt, et, 0.0, 0.0, &d, &btime, &etime, &nb, &na, &ns,
                   &error) != QZ_SUCCESS)
    return out;
  // The store belongs to the descriptor and is reused by each read. Pointers a callback takes from
  // it are good until the next read and must not be kept after the close.
  void *store = nullptr;
  qz_get_store(0, d, &store, &error);
  for (int n = 0; n < limit; n++) {
    Record r;
    r.status = qz_read_ping(0, d, store, &r.kind, &r.error);
    if (r.status == QZ_SUCCESS) {
      // Equals the pixel limit of the store, so sidescan fits; a fixture with more than 1024 beams
      // would need a larger value.
      constexpr int kMax = 1024;
      r.flag.assign(kMax, 0);
      for (auto *v : {&r.bath, &r.across, &r.along, &r.amp, &r.ss, &r.ssx, &r.ssl}) v->assign(kMax, 0.0);
      std::vector<char> comment(QZ_COMMENT_MAXLINE, 0);
      int time_i[7], kind = 0, e = 0;
      double speed = 0;
      qz_extract(0, d, store, &kind, time_i, &r.time_d, &r.lon, &r.lat, &speed, &r.heading, &r.nbath, &r.namp, &r.nss,
                 r.flag.data(), r.bath.data(), r.amp.data(), r.across.data(), r.along.data(), r.ss.data(), r.ssx.data(),
                 r.ssl.data(), comment.data(), &e);
      r.comment = comment.data();
      each(d, store, r);
    }
    // Stored before the error test, so the last entry shows the status and error that ended the
    // loop. A failed read whose error is not positive is kept too, and reading goes on.
    out.push_back(r);
    if (r.status != QZ_SUCCESS && r.error > 0) break;
  }
  qz_close(0, &d, &error);
  return out;
}

inline std::vector<Record> read_all(const std::string &path, int limit = 1000) {
  return read_all(path, limit, [](void *, void *, const Record &) {});
}

}  // namespace qz::test::hsx

#endif
