// Debug lines of format 89's preprocessing at verbose 2.
#include "sonarcore/formats/reson7k3/qzsys_reson7k3_preprocess_trace.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_time.h"

namespace qz::reson7k3 {

namespace {

// One ping record's line: its name padded as the Part gives it, its 7k time
// as a calendar time, then the record's own fields.
void record_line(std::FILE *out, const char *name, const char *pad, const qzsys_reson7k3_header &h,
                 const std::string &rest) {
  // Splits the seconds into whole seconds and microseconds: 12.25 gives 12 and 250000. The cast
  // cuts off anything finer than a microsecond.
  const double whole = std::floor(h.s7kTime.Seconds);
  // The layout is year, day of year, minute of the day, second and microsecond, so 02:05 is handed
  // over as minute 125. The conversion below turns this into the month and day that the line
  // prints.
  int time_j[5] = {h.s7kTime.Year, h.s7kTime.Day, 60 * h.s7kTime.Hours + h.s7kTime.Minutes, static_cast<int>(whole),
                   static_cast<int>((h.s7kTime.Seconds - whole) * 1000000.0)};
  int t[7] = {};
  qz_get_itime(0, time_j, t);
  std::fprintf(out, "R7KRECID_%s:%s7Ktime(%4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d) %s\n", name, pad, t[0], t[1], t[2],
               t[3], t[4], t[5], t[6], rest.c_str());
}

// Starts the text of most records; the caller adds whatever else the record has to show.
std::string ping(long n) { return "ping_number:" + std::to_string(n); }
// Adds one named count to the ping number: 7 with "beams" and 256 gives "ping_number:7 beams:256".
std::string ping_and(long n, const char *what, long v) { return ping(n) + " " + what + ":" + std::to_string(v); }

}  // namespace

// Preprocessing calls this before it looks at the kind of record, so the block also appears for
// records that are then left alone.
void trace_preprocess_pars(std::FILE *out, const char *function, const qz_preprocess_pars &p) {
  std::fprintf(out, "\ndbg2  Preprocessing parameters in SONARCORE function <%s>\n", function);
  // The two helpers pad the names to 30 columns so that the values line up; the first takes whole
  // numbers and the second floating point.
  const auto i = [out](const char *name, long v) { std::fprintf(out, "dbg2       %-30s%ld\n", name, v); };
  const auto d = [out](const char *name, double v) { std::fprintf(out, "dbg2       %-30s%f\n", name, v); };
  i("target_sensor:", p.target_sensor), i("timestamp_changed:", p.timestamp_changed), d("time_d:", p.time_d);
  i("n_nav:", p.n_nav), i("n_sensordepth:", p.n_sensordepth), i("n_heading:", p.n_heading);
  i("n_altitude:", p.n_altitude), i("n_attitude:", p.n_attitude), i("n_soundspeed:", p.n_soundspeed);
  i("no_change_survey:", p.no_change_survey), i("multibeam_sidescan_source:", p.multibeam_sidescan_source);
  i("modify_soundspeed:", p.modify_soundspeed), i("recalculate_bathymetry:", p.recalculate_bathymetry);
  i("sounding_amplitude_filter:", p.sounding_amplitude_filter);
  d("sounding_amplitude_threshold:", p.sounding_amplitude_threshold);
  i("sounding_altitude_filter:", p.sounding_altitude_filter);
  d("sounding_target_altitude:", p.sounding_target_altitude), i("ignore_water_column:", p.ignore_water_column);
  i("n_kluge:", p.n_kluge);
  // Indexed by kluge id. The ids start at 1, so the empty first entry only keeps the positions in
  // step with the numbers used in preprocessing.
  static constexpr const char *kKluges[] = {"", "kluge_beampatternsnell", "kluge_soundspeedsnell",
                                            "kluge_zeroAttitudecorrection", "kluge_zeroalongtrackangles"};
  // Uses the same bound as the loop that applies the kluges, so a count above the array size lists
  // no more than the entries that loop looks at.
  for (int k = 0; k < std::min(p.n_kluge, QZ_PREPROCESS_MAX_KLUGE); ++k) {
    const int id = p.kluge_id[k];
    // The range is tested before the table is read, so an id such as 0 or 9 prints as unknown and
    // does not index outside it.
    const char *name = id >= 1 && id <= 4 ? kKluges[id] : "unknown kluge";
    std::fprintf(out, "dbg2       kluge_id[%d]:                  %d %s", k, id, name);
    // Ids 1 and 2 are the Snell corrections, the ones for which preprocessing uses the first
    // parameter; the other ids print without a factor.
    if (id == 1 || id == 2) std::fprintf(out, " factor:%f", p.kluge_pars[k][0]);
    std::fprintf(out, "\n");
  }
}

// Follows the same record order as each_ping_header in preprocessing, so the last line printed
// shows the time that becomes the ping time. It is called before a changed timestamp is written
// and before water column records are dropped, so it shows the ping as it was handed in.
void trace_ping_records(std::FILE *out, const qzsys_reson7k3 &s) {
  const char *wide = "           ";  // the Part's gap after most names
  // The gap after the name is passed for each record, since it is not the same for all of them;
  // this one is two spaces.
  if (s.has_SonarSettings)
    record_line(out, "SonarSettings", "  ", s.SonarSettings.header, ping(s.SonarSettings.ping_number));
  if (s.has_MatchFilter)
    record_line(out, "MatchFilter", "            ", s.MatchFilter.header, ping(s.MatchFilter.ping_number));
  // This line gives the beam count alone, without a ping number.
  if (s.has_BeamGeometry)
    record_line(out, "BeamGeometry", "           ", s.BeamGeometry.header,
                "beams:" + std::to_string(s.BeamGeometry.number_beams));
  if (s.has_SideScan)
    record_line(out, "SideScan", wide, s.SideScan.header,
                ping_and(s.SideScan.ping_number, "beams", s.SideScan.number_beams));
  if (s.has_VerticalDepth)
    record_line(out, "VerticalDepth", wide, s.VerticalDepth.header, ping(s.VerticalDepth.ping_number));
  if (s.has_TVG) record_line(out, "TVG", wide, s.TVG.header, ping(s.TVG.ping_number));
  if (s.has_Image)
    record_line(out, "Image", wide, s.Image.header,
                ping(s.Image.ping_number) + " image w x h: " + std::to_string(s.Image.width) + " x " +
                    std::to_string(s.Image.height));
  if (s.has_PingMotion) record_line(out, "PingMotion", wide, s.PingMotion.header, ping(s.PingMotion.ping_number));
  if (s.has_Beamformed)
    record_line(out, "Beamformed", wide, s.Beamformed.header,
                ping_and(s.Beamformed.ping_number, "beams", s.Beamformed.number_beams));
  if (s.has_VernierProcessingDataRaw)
    record_line(out, "VernierProcessingDataRaw", wide, s.VernierProcessingDataRaw.header,
                ping(s.VernierProcessingDataRaw.ping_number));
  if (s.has_RawDetection)
    record_line(out, "RawDetection", wide, s.RawDetection.header,
                ping_and(s.RawDetection.ping_number, "beams", s.RawDetection.number_beams));
  if (s.has_Snippet)
    record_line(out, "Snippet", wide, s.Snippet.header,
                ping_and(s.Snippet.ping_number, "beams", s.Snippet.number_beams));
  // The count shown here is of soundings, not beams.
  if (s.has_VernierProcessingDataFiltered)
    record_line(out, "VernierProcessingDataFiltered", wide, s.VernierProcessingDataFiltered.header,
                ping_and(s.VernierProcessingDataFiltered.ping_number, "soundings",
                         s.VernierProcessingDataFiltered.number_soundings));
  if (s.has_CompressedBeamformedMagnitude) {
    // Kept as read: its ping number and beam count are read from the body.
    const qzsys_reson7k3_raw &r = s.CompressedBeamformedMagnitude;
    // The last field read is two bytes at offset 14, so 16 bytes must be there. A missing or
    // shorter body still gets its line, with 0 for both numbers.
    const bool whole = r.bytes != nullptr && r.nbytes >= 16;
    // The time comes from the header kept beside the bytes, so it can be printed even when the
    // body is too short. The numbers are picked from the body as little-endian values, four bytes
    // at offset 8 and two at offset 14.
    record_line(out, "CompressedBeamformedMagnitude", wide, r.header,
                ping_and(whole ? qz::get_le<uint32_t>(r.bytes + 8) : 0, "beams",
                         whole ? qz::get_le<uint16_t>(r.bytes + 14) : 0));
  }
  if (s.has_CompressedWaterColumn)
    record_line(out, "CompressedWaterColumn", wide, s.CompressedWaterColumn.header,
                ping_and(s.CompressedWaterColumn.ping_number, "beams", s.CompressedWaterColumn.number_beams));
  // Shows the number of transmit segments and not the number of receive detections, which is held
  // apart in n_rx.
  if (s.has_SegmentedRawDetection)
    record_line(out, "SegmentedRawDetection", wide, s.SegmentedRawDetection.header,
                ping_and(s.SegmentedRawDetection.ping_number, "n_segments", s.SegmentedRawDetection.n_segments));
  // The count comes from total_beams, the name this record uses where most others have
  // number_beams.
  if (s.has_CalibratedBeam)
    record_line(out, "CalibratedBeam", wide, s.CalibratedBeam.header,
                ping_and(s.CalibratedBeam.ping_number, "beams", s.CalibratedBeam.total_beams));
  if (s.has_CalibratedSideScan)
    record_line(out, "CalibratedSideScan", wide, s.CalibratedSideScan.header,
                ping(s.CalibratedSideScan.ping_number));
  if (s.has_SnippetBackscatteringStrength)
    record_line(out, "SnippetBackscatteringStrength", wide, s.SnippetBackscatteringStrength.header,
                ping_and(s.SnippetBackscatteringStrength.ping_number, "beams",
                         s.SnippetBackscatteringStrength.number_beams));
  if (s.has_RemoteControlSonarSettings)
    record_line(out, "RemoteControlSonarSettings", "              ", s.RemoteControlSonarSettings.header,
                ping(s.RemoteControlSonarSettings.ping_number));
}

// Unlike the per-record lines, this prints the flags that are 0 as well, and it includes records
// which those lines leave out, such as Bathymetry and WaterColumn. It runs before the soundings
// are computed, so the optionaldata values are those that helped to decide on recalculation. Water
// column flags cleared by the caller's option already show as 0.
void trace_ping_flags(std::FILE *out, const char *function, const qzsys_reson7k3 &s) {
  std::fprintf(out, "\ndbg2 Recalculating Bathymetry in %s: 7k ping records read:\n", function);
  // A null optional means the record has no such field to show, and the line then ends after the
  // flag.
  const auto flag = [out](const char *name, int value, const int *optional) {
    // The label is joined first so that the padding covers the prefix and the colon too:
    // "read_TVG:" has 9 characters and gets 28 spaces to reach 37.
    const std::string label = std::string("read_") + name + ":";
    std::fprintf(out, "dbg2      %-37s%d", label.c_str(), value);
    if (optional != nullptr) std::fprintf(out, " optionaldata:%d", *optional);
    std::fprintf(out, "\n");
  };
  // Brings the records' own integer types to int, so that one helper can serve them all.
  const auto opt = [](auto v) { return static_cast<int>(v); };
  // Named copies are needed because the helper takes an address. They are read whether or not the
  // record is present, so beside a flag of 0 the number is simply what the store holds.
  const int bath = opt(s.Bathymetry.optionaldata), side = opt(s.SideScan.optionaldata),
            raw = opt(s.RawDetection.optionaldata), snip = opt(s.Snippet.optionaldata),
            seg = opt(s.SegmentedRawDetection.optionaldata), cal = opt(s.CalibratedSideScan.optionaldata),
            sbs = opt(s.SnippetBackscatteringStrength.optionaldata);
  flag("ProcessedSideScan", s.has_ProcessedSideScan, nullptr);
  flag("SonarSettings", s.has_SonarSettings, nullptr);
  flag("MatchFilter", s.has_MatchFilter, nullptr);
  flag("BeamGeometry", s.has_BeamGeometry, nullptr);
  flag("Bathymetry", s.has_Bathymetry, &bath);
  flag("SideScan", s.has_SideScan, &side);
  flag("WaterColumn", s.has_WaterColumn, nullptr);
  flag("VerticalDepth", s.has_VerticalDepth, nullptr);
  flag("TVG", s.has_TVG, nullptr);
  flag("Image", s.has_Image, nullptr);
  flag("PingMotion", s.has_PingMotion, nullptr);
  flag("DetectionDataSetup", s.has_DetectionDataSetup, nullptr);
  flag("Beamformed", s.has_Beamformed, nullptr);
  flag("VernierProcessingDataRaw", s.has_VernierProcessingDataRaw, nullptr);
  // With this flag set, an optionaldata of 0 is enough to start the recalculation.
  flag("RawDetection", s.has_RawDetection, &raw);
  flag("Snippet", s.has_Snippet, &snip);
  flag("VernierProcessingDataFiltered", s.has_VernierProcessingDataFiltered, nullptr);
  flag("CompressedBeamformedMagnitude", s.has_CompressedBeamformedMagnitude, nullptr);
  flag("CompressedWaterColumn", s.has_CompressedWaterColumn, nullptr);
  // The same holds here, yet its detections are the ones placed only when there is no raw
  // detection record.
  flag("SegmentedRawDetection", s.has_SegmentedRawDetection, &seg);
  flag("CalibratedBeam", s.has_CalibratedBeam, nullptr);
  flag("CalibratedSideScan", s.has_CalibratedSideScan, &cal);
  flag("SnippetBackscatteringStrength", s.has_SnippetBackscatteringStrength, &sbs);
  flag("RemoteControlSonarSettings", s.has_RemoteControlSonarSettings, nullptr);
}

}  // namespace qz::reson7k3
