// Verbose-5 listing of the BottomChart records: every field of the record in
// the store's units, one line each.
#include "sonarcore/formats/elac/elac_bchrt_dump.hpp"

#include <cstring>
#include <string>

#include "sonarcore/formats/elac/elac_records.hpp"

namespace qz::elac {

namespace {

// Prints a decoded record as text: a heading, then its fields. bchrt_dump picks the fields by
// record id and passes them through one line printer, which pads the names so that the values line
// up. bchrt_read calls it right after decoding, before a ping without a position is given an
// interpolated one, so such a ping lists zeros. bchrt_write calls it before encoding, so the
// values are the store's, not yet cut to the file's field widths.
class Lines {
 public:
  explicit Lines(std::FILE *out) : out_(out) {}
  // Taking long lets one format serve the integer fields; a char such as hemisphere prints as its
  // code, 'N' as 78.
  void operator()(const std::string &field, long v) const {
    std::fprintf(out_, "dbg5       %-38s%ld\n", (field + ":").c_str(), v);
  }
  void text(const char *field, const char *v, std::size_t n) const {
    // strnlen stops at n, so a text that fills its array without a NUL is not read past the end.
    std::fprintf(out_, "dbg5       %-38s%.*s\n", (std::string(field) + ":").c_str(), static_cast<int>(strnlen(v, n)),
                 v);
  }
  // Eight fields of a time: year to thousandths of a second.
  void time(const char *prefix, const int *t) const {
    // Must keep the order of the arrays built in bchrt_dump, year first. The file's date block
    // starts with the day instead.
    static constexpr const char *kFields[] = {"year",   "month", "day",           "hour",
                                              "minute", "sec",   "hundredth_sec", "thousandth_sec"};
    for (int i = 0; i < 8; i++) (*this)(std::string(prefix) + kFields[i], t[i]);
  }

 private:
  std::FILE *out_;
};

// Bathymetry is named from the profile count, not the id, so formats 91 and 93 share names
// although their ids differ. At 8 beams a profile, 7 profiles give bath56, 5 give bath40 and 4
// give bath32.
const char *record_name(uint8_t id, int profiles) {
  switch (id) {
    case kComment:
      return "comment";
    case kPosition:
      return "pos";
    case kParameter:
      return "parameter";
    case kSoundVelocity:
      return "svp";
    default:
      return profiles >= 7 ? "bath56" : profiles >= 5 ? "bath40" : "bath32";
  }
}

}  // namespace

void bchrt_dump(std::FILE *out, bool writing, const char *format, uint8_t id, const qzsys_elac &r) {
  // Reading a five-profile ping of format 91 names qzr_bchrtunb_rd_bath40.
  std::fprintf(out, "\ndbg5  Values %s in SONARCORE function <qzr_%s_%s_%s>\n", writing ? "to be written" : "read",
               format, writing ? "wr" : "rd", record_name(id, r.profile_num));
  const Lines v(out);
  switch (id) {
    case kComment:
      v.text("comment", r.comment, QZSYS_ELAC_COMMENT_LENGTH);
      break;
    case kPosition: {
      const int t[8] = {r.pos_year,   r.pos_month, r.pos_day,           r.pos_hour,
                        r.pos_minute, r.pos_sec,   r.pos_hundredth_sec, r.pos_thousandth_sec};
      v.time("pos_", t);
      // The comma operator runs the calls left to right, so the lines come out in the order
      // written.
      v("pos_latitude", r.pos_latitude), v("pos_longitude", r.pos_longitude), v("utm_northing", r.utm_northing);
      v("utm_easting", r.utm_easting), v("utm_zone_lon", r.utm_zone_lon), v("utm_zone", r.utm_zone);
      v("hemisphere", r.hemisphere), v("ellipsoid", r.ellipsoid), v("pos_spare", r.pos_spare);
      v("semi_major_axis", r.semi_major_axis), v("other_quality", r.other_quality);
      break;
    }
    case kParameter: {
      const int t[8] = {r.par_year,   r.par_month, r.par_day,           r.par_hour,
                        r.par_minute, r.par_sec,   r.par_hundredth_sec, r.par_thousandth_sec};
      v.time("par_", t);
      v("roll_offset", r.roll_offset), v("pitch_offset", r.pitch_offset), v("heading_offset", r.heading_offset);
      v("time_delay", r.time_delay), v("transducer_port_height", r.transducer_port_height);
      v("transducer_starboard_height", r.transducer_starboard_height);
      v("transducer_port_depth", r.transducer_port_depth);
      v("transducer_starboard_depth", r.transducer_starboard_depth), v("transducer_port_x", r.transducer_port_x);
      v("transducer_starboard_x", r.transducer_starboard_x), v("transducer_port_y", r.transducer_port_y);
      v("transducer_starboard_y", r.transducer_starboard_y), v("transducer_port_error", r.transducer_port_error);
      v("transducer_starboard_error", r.transducer_starboard_error), v("antenna_height", r.antenna_height);
      v("antenna_x", r.antenna_x), v("antenna_y", r.antenna_y), v("vru_height", r.vru_height);
      v("vru_x", r.vru_x), v("vru_y", r.vru_y);
      // A format 93 record does not carry this field and its decoding leaves the member untouched,
      // so a line here would show a value that is not from the file.
      if (std::strcmp(format, "bchrtunb") == 0) v("heave_offset", r.heave_offset);
      v("line_number", r.line_number), v("start_or_stop", r.start_or_stop);
      v("transducer_serial_number", r.transducer_serial_number);
      break;
    }
    case kSoundVelocity: {
      const int t[8] = {r.svp_year,   r.svp_month, r.svp_day,           r.svp_hour,
                        r.svp_minute, r.svp_sec,   r.svp_hundredth_sec, r.svp_thousandth_sec};
      v.time("svp_", t);
      v("svp_latitude", r.svp_latitude), v("svp_longitude", r.svp_longitude), v("svp_num", r.svp_num);
      // The line above prints the count as it stands, but the loop needs it bounded, since on
      // writing it comes from the caller's store: -3 lists no pairs, and a count beyond the arrays
      // stops at their end.
      const int n = r.svp_num < 0 ? 0 : r.svp_num > QZSYS_ELAC_SVP_MAX ? QZSYS_ELAC_SVP_MAX : r.svp_num;
      for (int i = 0; i < n; i++) {
        v("svp_depth[" + std::to_string(i) + "]", r.svp_depth[i]);
        v("svp_vel[" + std::to_string(i) + "]", r.svp_vel[i]);
      }
      break;
    }
    default: {
      v("ping_num", r.ping_num), v("sound_vel", r.sound_vel), v("mode", r.mode);
      v("pulse_length", r.pulse_length), v("source_power", r.source_power), v("receiver_gain", r.receiver_gain);
      v("profile_num", r.profile_num), v("beams_bath", r.beams_bath);
      // Bounded like the sound velocity count, so that the loop stays inside the profile array.
      const int profiles = r.profile_num < 0                     ? 0
                           : r.profile_num > QZSYS_ELAC_PROFILES ? QZSYS_ELAC_PROFILES
                                                                 : r.profile_num;
      for (int j = 0; j < profiles; j++) {
        const qzsys_elac_profile &p = r.profile[j];
        const std::string at = "profile[" + std::to_string(j) + "].";
        const int t[8] = {p.year, p.month, p.day, p.hour, p.minute, p.sec, p.hundredth_sec, p.thousandth_sec};
        v.time(at.c_str(), t);
        v(at + "latitude", p.latitude), v(at + "longitude", p.longitude), v(at + "roll", p.roll);
        v(at + "pitch", p.pitch), v(at + "heading", p.heading), v(at + "heave", p.heave);
        // Beam numbers restart in each profile: beam 11 of the ping is profile[1], beam [3]. With
        // 14 lines of time and attitude and 8 beams of 7 lines, a profile takes 70 lines.
        for (int i = 0; i < QZSYS_ELAC_PROFILE_BEAMS; i++) {
          const std::string b = "[" + std::to_string(i) + "]";
          v(at + "bath" + b, p.bath[i]), v(at + "bath_acrosstrack" + b, p.bath_acrosstrack[i]);
          v(at + "bath_alongtrack" + b, p.bath_alongtrack[i]), v(at + "tt" + b, p.tt[i]);
          v(at + "angle" + b, p.angle[i]), v(at + "quality" + b, p.quality[i]), v(at + "amp" + b, p.amp[i]);
        }
      }
      break;
    }
  }
}

}  // namespace qz::elac
