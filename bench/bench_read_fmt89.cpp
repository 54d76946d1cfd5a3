// Read speed of format 89 through qz_get_all against a plain read().
//
// The input is one synthetic ping (sonar settings, beam geometry, raw
// detections of 512 beams with their optional data, snippets, remote sonar
// settings, and the processed sidescan the first read builds) written again
// and again through the format's writer, with its File Header and catalog,
// each copy later in time with a higher ping number, with position,
// roll-pitch-heave, heading, navigation and attitude records between the
// pings, up to about 100 MB.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "bench_r7k_frame.hpp"
#include "sonarcore/formats/reson7k/r7k_fields.hpp"
#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Turns one hand-built ping into a large file by reading it into a store and writing that store
// again and again. ping_template supplies the raw records, and the first read adds the processed
// sidescan. The loop in make_input then alternates a ping with five records of other kinds, moving
// all their headers forward by the same amount each round. The attitude arrays have to be grown
// and filled before that loop, because the template has no attitude record. The store is owned by
// the input descriptor, which is closed only after the last write.
constexpr std::size_t kInputBytes = 100u * 1000u * 1000u;
constexpr uint32_t kBeams = 512;
constexpr uint32_t kWindow = 20;
const double kBounds[4] = {-360.0, 360.0, -90.0, 90.0};
const int kBtime[7] = {1962, 1, 1, 0, 0, 0, 0};
const int kEtime[7] = {2062, 1, 1, 0, 0, 0, 0};

using qzbench::r7k::Data;
using qzbench::r7k::frame;

// Returns the bytes of six framed records. Counts and sizes written inside a body, such as the
// beam count or the entry size, describe the loops that follow them, so the two have to be changed
// together.
std::vector<unsigned char> ping_template() {
  std::vector<unsigned char> file;
  const auto add = [&](const std::vector<unsigned char> &r) { file.insert(file.end(), r.begin(), r.end()); };
  Data settings;
  settings.put<uint64_t>(1).put<uint32_t>(1).put<uint16_t>(0);
  // Only entries 1 and 33 of the 35 floats are set; the others stay zero.
  for (int i = 0; i < 35; ++i) settings.put<float>(i == 1 ? 30000.0f : i == 33 ? 1500.0f : 0.0f);
  settings.put<uint16_t>(0);
  add(frame(7000, settings));
  Data geometry;
  geometry.put<uint64_t>(1).put<uint32_t>(kBeams);
  for (uint32_t k = 0; k < 4 * kBeams; ++k) geometry.put<float>(0.01f);
  add(frame(7004, geometry));
  Data raw;
  // The 34 is the byte size of one detection entry: a 16-bit beam number and eight 4-byte fields.
  raw.put<uint64_t>(1).put<uint32_t>(1).put<uint16_t>(0).put<uint32_t>(kBeams).put<uint32_t>(34).put<uint8_t>(0);
  raw.put<uint32_t>(0).put<float>(30000.0f).put<float>(0.0f).put<float>(0.0f).zeros(60);
  // Beam numbers run from 1 to 512 here and in the snippet descriptors below, so the two records
  // agree on each beam. The third field runs evenly from -1 at the first beam through 0 at i = 256
  // to just under 1.
  for (uint32_t i = 0; i < kBeams; ++i)
    raw.put<uint16_t>(static_cast<uint16_t>(i + 1))
        .put<float>(1500.0f)
        .put<float>(-1.0f + 2.0f * static_cast<float>(i) / kBeams)
        .put<uint32_t>(0)
        .put<uint32_t>(3)
        .put<float>(0.0f)
        .put<float>(100.0f)
        .put<float>(1490.0f)
        .put<float>(1510.0f);
  // Optional data begins here: 45 bytes for the ping, then five floats for each beam.
  raw.put<float>(400000.0f).put<double>(0.9).put<double>(-1.2).put<float>(0.5f).put<uint8_t>(1).zeros(16).put<float>(3.0f);
  for (uint32_t i = 0; i < kBeams; ++i)
    raw.put<float>(30.0f)
        .put<float>(0.1f)
        .put<float>(-60.0f + 0.25f * static_cast<float>(i))
        .put<float>(0.0f)
        .put<float>(0.0f);
  // Offset of the optional data from the record's start: 64 bytes of frame header, 99 of fixed
  // fields and 34 for each beam, so 17571 for 512 beams. A field added before the optional data
  // must be added to this sum.
  add(frame(7027, raw, 64 + 99 + 34 * kBeams));
  Data snip;
  snip.put<uint64_t>(1).put<uint32_t>(1).put<uint16_t>(0).put<uint16_t>(kBeams).zeros(30);
  // Each descriptor spans samples 1490 to 1509, both included, which is the kWindow samples
  // written for that beam after all the descriptors.
  for (uint32_t i = 0; i < kBeams; ++i)
    snip.put<uint16_t>(static_cast<uint16_t>(i + 1))
        .put<uint32_t>(1490)
        .put<uint32_t>(1500)
        .put<uint32_t>(1490 + kWindow - 1);
  for (uint32_t k = 0; k < kBeams * kWindow; ++k) snip.put<uint16_t>(static_cast<uint16_t>(k));
  add(frame(7028, snip));
  Data remote;
  remote.zeros(260);
  add(frame(7503, remote));
  return file;
}

// Moves a record header's 7k time by dt seconds.
void shift(qzsys_reson7k3_header &h, double dt) {
  // Adding dt to a time in seconds and splitting the sum again lets the library carry into
  // minutes, hours, days and years: 59.9 s plus 0.2 s becomes 0.1 s of the next minute.
  const double t = qz::reson7k3::time_of(h.s7kTime) + dt;
  int time_i[7], j[5];
  qz_get_date(0, t, time_i);
  qz_get_jtime(0, time_i, j);
  h.s7kTime.Year = static_cast<uint16_t>(j[0]);
  h.s7kTime.Day = static_cast<uint16_t>(j[1]);
  h.s7kTime.Hours = static_cast<uint8_t>(time_i[3]);
  h.s7kTime.Minutes = static_cast<uint8_t>(time_i[4]);
  // Whole seconds and microseconds are joined again, so 12 and 250000 give 12.25.
  h.s7kTime.Seconds = static_cast<float>(time_i[5] + 0.000001 * time_i[6]);
}

// A record between pings: the header a reader would have left.
void stamp(qzsys_reson7k3_header &h, const qzsys_reson7k3_header &like, uint32_t type) {
  // The pattern is a raw detection header, whose record has optional data. The new record has
  // none, so both the offset and the identifier are reset.
  h = like;
  h.RecordType = type;
  h.OptionalDataOffset = 0;
  h.OptionalDataIdentifier = 0;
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
  if (!qz_read_init(0, tmpl.c_str(), QZF_RESON7K3, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &in, &bt, &et, &nb, &na,
                    &ns, &error))
    return false;
  // Not a copy: s points into the input descriptor, so in has to stay open for as long as s is
  // used.
  auto *s = static_cast<qzsys_reson7k3 *>(static_cast<qz_io_descriptor *>(in)->own_store);
  bool ok = qz_read_ping(0, in, s, &kind, &error) == QZ_SUCCESS && kind == QZ_DATA_DATA;
  ok = ok && qz_write_init(0, path.c_str(), QZF_RESON7K3, &out, &nb, &na, &ns, &error) == QZ_SUCCESS;
  // Headers of the records that make up a ping. All six are shifted together after each round so
  // that they keep their times relative to one another.
  qzsys_reson7k3_header *ping_headers[] = {&s->SonarSettings.header,       &s->BeamGeometry.header,
                                           &s->RawDetection.header,        &s->Snippet.header,
                                           &s->ProcessedSideScan.header,   &s->RemoteControlSonarSettings.header};
  const qzsys_reson7k3_header like = s->RawDetection.header;
  stamp(s->Position.header, like, 1003);
  stamp(s->RollPitchHeave.header, like, 1012);
  stamp(s->Heading.header, like, 1013);
  stamp(s->Navigation.header, like, 1015);
  stamp(s->Attitude.header, like, 1016);
  s->Position.latitude = s->Navigation.latitude = 0.9;
  s->Position.longitude = s->Navigation.longitude = -1.2;
  // Five attitude sets 20 ms apart.
  int grow_error = 0;
  // Makes room for five entries in each of the parallel arrays. If this fails, ok turns false,
  // which skips both the filling loop and the writing loop.
  if (!qz::r7k::grow_entries(0, s->Attitude.nalloc, 5, &grow_error, s->Attitude.delta_time, s->Attitude.roll,
                             s->Attitude.pitch, s->Attitude.heave, s->Attitude.heading))
    ok = false;
  s->Attitude.n = 5;
  for (int i = 0; ok && i < 5; ++i) {
    // Offsets of 0, 20, 40, 60 and 80 from the record's own time.
    s->Attitude.delta_time[i] = static_cast<uint16_t>(20 * i);
    s->Attitude.roll[i] = s->Attitude.pitch[i] = s->Attitude.heave[i] = 0.01f;
    s->Attitude.heading[i] = 0.5f;
  }
  // Entry k of this array, of between_types and of between_kinds describes one record, so a new
  // record needs an entry in all three and a higher loop limit.
  qzsys_reson7k3_header *between[] = {&s->Position.header, &s->RollPitchHeave.header, &s->Heading.header,
                                      &s->Navigation.header, &s->Attitude.header};
  const int between_types[] = {1003, 1012, 1013, 1015, 1016};
  const int between_kinds[] = {QZ_DATA_NAV1, QZ_DATA_ATTITUDE1, QZ_DATA_HEADING, QZ_DATA_NAV, QZ_DATA_ATTITUDE};
  std::size_t written = 0;
  for (uint32_t ping = 1; ok && written < kInputBytes; ++ping) {
    // The inner loop overwrites kind, so it has to be put back before each ping.
    s->kind = QZ_DATA_DATA;
    s->SonarSettings.ping_number = s->RawDetection.ping_number = s->Snippet.ping_number =
        s->ProcessedSideScan.ping_number = ping;
    ok = qz_write_ping(0, out, s, &error) == QZ_SUCCESS;
    for (int k = 0; ok && k < 5; ++k) {
      s->kind = between_kinds[k];
      s->type = between_types[k];
      // Shifted before the write, which places these records 0.05 s after their ping when both
      // start from the same time.
      shift(*between[k], 0.05);
      ok = qz_write_ping(0, out, s, &error) == QZ_SUCCESS;
    }
    for (auto *h : ping_headers) shift(*h, 0.25);
    // With the 0.05 s already added, this makes 0.25 s a round, the same as the ping headers. If
    // the sums differed, the records would drift away from their pings.
    for (auto *h : between) shift(*h, 0.2);
    written = qz::bench::file_bytes(path) + 70000;  // the stream's buffer holds the last record or so
  }
  qz_close(0, &in, &error);
  // The close is evaluated first, so it happens whatever ok holds, and its own failure makes the
  // input unusable.
  ok = qz_close(0, &out, &error) == QZ_SUCCESS && ok;
  std::remove(tmpl.c_str());
  return ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.s7k");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("89", "could not write the input");
  return qz::bench::report("89", path, [&] { return qz::bench::read_get_all(path, QZF_RESON7K3); });
}
