// Read speed of format 88 through qz_get_all against a plain read().
//
// The input is one synthetic ping (sonar settings, beam geometry,
// bathymetry with optional data, raw detections and snippets of 512 beams,
// and the processed sidescan the first read builds)
// written again and again through the format's writer, each copy later in
// time with a higher ping number, with position, roll-pitch-heave, heading,
// navigation and attitude records between the pings, up to about 100 MB.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "bench_r7k_frame.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_reson7k.h"

namespace {

// Builds a raw one-ping file, lets the library read it into a store, and writes that store
// repeatedly as the benchmark input. Going through the reader fills the store's structures,
// including the processed sidescan, which ping_template does not contain. Each round updates the
// ping numbers, writes the ping, then writes five other records selected by the store's kind and
// type. The store belongs to the input descriptor, so that descriptor stays open until the last
// write.
constexpr std::size_t kInputBytes = 100u * 1000u * 1000u;
constexpr uint32_t kBeams = 512;
// Samples in each beam's snippet; the first and last sample numbers are inclusive, so 1490 to 1509
// makes 20.
constexpr uint32_t kWindow = 20;
// Limits for qz_read_init, wide enough to cover all longitudes and latitudes and a hundred years,
// so that they don't shut out the template ping.
const double kBounds[4] = {-360.0, 360.0, -90.0, 90.0};
const int kBtime[7] = {1962, 1, 1, 0, 0, 0, 0};
const int kEtime[7] = {2062, 1, 1, 0, 0, 0, 0};

using qzbench::r7k::Data;
using qzbench::r7k::frame;

// Each record body is put together field by field in file order and then framed with its record
// type. The order of the put calls and the type given to each are therefore the layout itself:
// changing either one shifts every field behind it.
std::vector<unsigned char> ping_template() {
  std::vector<unsigned char> file;
  const auto add = [&](const std::vector<unsigned char> &r) { file.insert(file.end(), r.begin(), r.end()); };
  Data settings;
  settings.put<uint64_t>(1).put<uint32_t>(1).put<uint16_t>(0);
  for (int i = 0; i < 35; ++i) settings.put<float>(i == 33 ? 1500.0f : 1.0f);
  settings.put<uint16_t>(0);
  add(frame(7000, settings));
  Data geometry;
  geometry.put<uint64_t>(1).put<uint32_t>(kBeams);
  // Four arrays of kBeams floats, one after another.
  for (uint32_t k = 0; k < 4 * kBeams; ++k) geometry.put<float>(0.01f);
  add(frame(7004, geometry));
  Data bath;
  bath.put<uint64_t>(1).put<uint32_t>(1).put<uint16_t>(0).put<uint32_t>(kBeams).put<uint8_t>(0).put<uint8_t>(0);
  bath.put<float>(1500.0f);
  for (uint32_t i = 0; i < kBeams; ++i) bath.put<float>(0.05f);
  for (uint32_t i = 0; i < kBeams; ++i) bath.put<uint8_t>(0x0F);
  for (uint32_t i = 0; i < 3 * kBeams; ++i) bath.put<float>(100.0f);
  // The optional part starts here, with 45 bytes for the whole ping followed by five floats for
  // each beam. Its two doubles match the latitude and longitude that make_input later gives the
  // position and navigation records.
  bath.put<float>(400000.0f).put<double>(0.9).put<double>(-1.2).put<float>(0.5f).put<uint8_t>(1).zeros(20);
  for (uint32_t i = 0; i < kBeams; ++i)
    bath.put<float>(30.0f)
        .put<float>(0.1f)
        .put<float>(-60.0f + 0.25f * static_cast<float>(i))
        .put<float>(0.0f)
        .put<float>(0.0f);
  // The third argument is where the optional part begins, counted from the start of the record: 64
  // bytes of frame header, 24 of fixed fields and 17 for each beam, or 8792 for 512 beams.
  add(frame(7006, bath, 88 + 17 * kBeams));
  Data raw;
  // The 22 is the size of one detection entry below, 2 + 5 * 4 bytes, and must change with it.
  raw.put<uint64_t>(1).put<uint32_t>(1).put<uint16_t>(0).put<uint32_t>(kBeams).put<uint32_t>(22).put<uint8_t>(0);
  raw.put<uint32_t>(0).put<float>(30000.0f).put<float>(0.0f).zeros(64);
  for (uint32_t i = 0; i < kBeams; ++i)
    raw.put<uint16_t>(static_cast<uint16_t>(i))
        .put<float>(1500.0f)
        .put<float>(0.1f)
        .put<uint32_t>(0)
        .put<uint32_t>(3)
        .put<float>(0.0f);
  add(frame(7027, raw));
  Data snip;
  // The beam count is 16 bits wide in this record, against 32 bits in the others.
  snip.put<uint64_t>(1).put<uint32_t>(1).put<uint16_t>(0).put<uint16_t>(kBeams).zeros(30);
  for (uint32_t i = 0; i < kBeams; ++i)
    snip.put<uint16_t>(static_cast<uint16_t>(i))
        .put<uint32_t>(1490)
        .put<uint32_t>(1500)
        .put<uint32_t>(1490 + kWindow - 1);
  // All the beam descriptors come first, then the samples of all beams in one run of 512 * 20 =
  // 10240 values.
  for (uint32_t k = 0; k < kBeams * kWindow; ++k) snip.put<uint16_t>(static_cast<uint16_t>(k));
  add(frame(7028, snip));
  return file;
}

// Moves a record header's 7k time by dt seconds.
void shift(qzsys_reson7k_header &h, double dt) {
  const int time_j[5] = {h._7ktime.year, h._7ktime.day, 60 * h._7ktime.hours + h._7ktime.minutes,
                         static_cast<int>(h._7ktime.seconds), 0};
  int time_i[7];
  double t = 0.0;
  qz_get_itime(0, time_j, time_i);
  qz_get_time(0, time_i, &t);
  qz_get_date(0, t + dt, time_i);
  int j[5];
  qz_get_jtime(0, time_i, j);
  h._7ktime.year = static_cast<uint16_t>(j[0]);
  h._7ktime.day = static_cast<uint16_t>(j[1]);
  // Hours and minutes come from time_i because the day-of-year form in j merges them into minutes
  // of the day.
  h._7ktime.hours = static_cast<uint8_t>(time_i[3]);
  h._7ktime.minutes = static_cast<uint8_t>(time_i[4]);
  h._7ktime.seconds = static_cast<float>(time_i[5] + 0.000001 * time_i[6]);
}

// A record between pings: the header a reader would have left.
void stamp(qzsys_reson7k_header &h, const qzsys_reson7k_header &like, uint32_t type) {
  // The copied header comes from a bathymetry record with optional data. These records have none,
  // so the offset must be cleared along with the change of type.
  h = like;
  h.record_type_id = type;
  h.opt_data_offset = 0;
}

bool make_input(const std::string &path) {
  const std::string tmpl = path + ".ping";
  if (FILE *f = std::fopen(tmpl.c_str(), "wb")) {
    const auto bytes = ping_template();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  void *in = nullptr, *out = nullptr;
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0, kind = 0;
  if (!qz_read_init(0, tmpl.c_str(), QZF_RESON7KR, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &in, &bt, &et, &nb, &na,
                    &ns, &error))
    return false;
  // Borrowed from the input descriptor and not freed here; in must not be closed while s is in
  // use.
  auto *s = static_cast<qzsys_reson7k *>(static_cast<qz_io_descriptor *>(in)->own_store);
  // Anything but a survey ping would leave the store without the data the loop writes, so the kind
  // is checked as well as the status.
  bool ok = qz_read_ping(0, in, s, &kind, &error) == QZ_SUCCESS && kind == QZ_DATA_DATA;
  ok = ok && qz_write_init(0, path.c_str(), QZF_RESON7KR, &out, &nb, &na, &ns, &error) == QZ_SUCCESS;
  qzsys_reson7k_header *ping_headers[] = {&s->volatilesettings.header,  &s->beamgeometry.header,
                                          &s->processedsidescan.header, &s->bathymetry.header,
                                          &s->v2rawdetection.header,    &s->v2snippet.header};
  const qzsys_reson7k_header like = s->bathymetry.header;
  stamp(s->position.header, like, 1003);
  stamp(s->rollpitchheave.header, like, 1012);
  stamp(s->heading.header, like, 1013);
  stamp(s->navigation.header, like, 1015);
  stamp(s->attitude.header, like, 1016);
  s->position.latitude = s->navigation.latitude = 0.9;
  s->position.longitude = s->navigation.longitude = -1.2;
  // This array and the two below are parallel: index k must mean the same record in all three.
  qzsys_reson7k_header *between[] = {&s->position.header, &s->rollpitchheave.header, &s->heading.header,
                                     &s->navigation.header, &s->attitude.header};
  const int between_types[] = {1003, 1012, 1013, 1015, 1016};
  const int between_kinds[] = {QZ_DATA_NAV1, QZ_DATA_ATTITUDE, QZ_DATA_HEADING, QZ_DATA_NAV3, QZ_DATA_ATTITUDE};
  std::size_t written = 0;
  for (uint32_t ping = 1; ok && written < kInputBytes; ++ping) {
    // Set again on each round, since the inner loop leaves the kind of the last record between
    // pings here.
    s->kind = QZ_DATA_DATA;
    // The records of one ping share its number. Beam geometry is left out, as its layout carries
    // no ping number.
    s->volatilesettings.ping_number = s->bathymetry.ping_number = s->v2rawdetection.ping_number =
        s->v2snippet.ping_number = s->processedsidescan.ping_number = ping;
    ok = qz_write_ping(0, out, s, &error) == QZ_SUCCESS;
    for (int k = 0; ok && k < 5; ++k) {
      s->kind = between_kinds[k];
      // The kind alone is not enough: 1012 and 1016 both use QZ_DATA_ATTITUDE, and only the type
      // tells them apart.
      s->type = between_types[k];
      shift(*between[k], 0.05);
      ok = qz_write_ping(0, out, s, &error) == QZ_SUCCESS;
    }
    for (auto *h : ping_headers) shift(*h, 0.25);
    for (auto *h : between) shift(*h, 0.2);
    written = qz::bench::file_bytes(path) + 70000;  // the stream's buffer holds the last record or so
  }
  qz_close(0, &in, &error);
  // Closing comes before the test of ok, so the output is closed after a failed write too, and a
  // failed close counts as a failure.
  ok = qz_close(0, &out, &error) == QZ_SUCCESS && ok;
  std::remove(tmpl.c_str());
  return ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.s7k");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("88", "could not write the input");
  return qz::bench::report("88", path, [&] { return qz::bench::read_get_all(path, QZF_RESON7KR); });
}
