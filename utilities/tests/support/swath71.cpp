/*
 * Builds simple pings in memory and writes them to a file through the library, in the order open,
 * comment, pings, close. The across-track positions are made up at writing time from each ping's
 * beam count and spacing, and the along-track ones are left at zero.
 */
#include "swath71.hpp"

#include <algorithm>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace swath71 {

Ping make_ping(double time_d, int beams, int pixels, double ss0, double ss_step) {
  Ping p;
  p.time_d = time_d;
  p.flags.assign(static_cast<size_t>(beams), static_cast<char>(QZ_FLAG_NONE));
  for (int i = 0; i < beams; ++i) {
    p.bath.push_back(100.0 + i);
    p.amp.push_back(10.0 + i);
  }
  for (int i = 0; i < pixels; ++i) p.ss.push_back(ss0 + ss_step * i);
  return p;
}

bool write(const std::string &path, const std::vector<Ping> &pings) {
  void *sonar = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  if (qz_write_init(0, path.c_str(), QZF_QZVRTAIH, &sonar, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = nullptr;
  qz_get_store(0, sonar, &store, &error);
  bool ok = qz_put_comment(0, sonar, "written by the utility tests", &error) == QZ_SUCCESS;
  for (const Ping &p : pings) {
    // The first failed write ends the loop, but the file is still closed below.
    if (!ok) break;
    const int nbath = static_cast<int>(p.bath.size());
    const int nss = static_cast<int>(p.ss.size());
    // At least one element, so that data() points at real storage even for a ping without beams or
    // pixels.
    std::vector<double> across(static_cast<size_t>(std::max(nbath, 1))), along(across.size());
    // Centred on beam nbath / 2: five beams 10 m apart lie at -20 to 20, four at -20 to 10.
    for (int i = 0; i < nbath; ++i) across[static_cast<size_t>(i)] = p.across_step * (i - nbath / 2);
    std::vector<double> ssx(static_cast<size_t>(std::max(nss, 1))), ssl(ssx.size());
    for (int i = 0; i < nss; ++i) ssx[static_cast<size_t>(i)] = 1.0 * (i - nss / 2);
    int time_i[7] = {};
    qz_get_date(0, p.time_d, time_i);
    ok = qz_put_all(0, sonar, store, 1, QZ_DATA_DATA, time_i, p.time_d, p.lon, p.lat, 8.0, p.heading, nbath,
                    static_cast<int>(p.amp.size()), nss, p.flags.data(), p.bath.data(), p.amp.data(), across.data(),
                    along.data(), p.ss.data(), ssx.data(), ssl.data(), "", &error) == QZ_SUCCESS;
  }
  // A separate error variable, and both results count: a file that failed to close is not reported
  // as written.
  int close_error = 0;
  const bool closed = qz_close(0, &sonar, &close_error) == QZ_SUCCESS;
  return ok && closed;
}

}  // namespace swath71
