// Verbose-5 listing of the WASSP records: every field of the record, one line
// each, labelled with the store part and the field name.
#include "sonarcore/formats/wassp/wassp_dump.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>
#include <type_traits>

namespace qz::wassp {

namespace {

// Writes one WASSP record to a stdio stream as text: a heading with the direction and the record
// name, then a labelled line for each value. dump turns the enum value into an index into kNames
// and hands that name to a Lines object, whose calls put the label and the value on the same line.
// The switch then walks the chosen record's fields in a fixed order. Counts held in the record are
// limited before they index an array, so a damaged count shows as stored but does not steer a loop
// past its limit. kNames has to keep the order of the DumpRecord enumerators.
constexpr const char *kNames[] = {"genbathy", "corbathy", "rawsonar", "gen_sens", "nvupdate", "wcd_navi",
                                  "sensprop", "sys_prop", "sys_cfg1", "mcomment", "unknown1"};

// Borrows the stream and the part name without copying either, so both must outlive the object.
// Scalars, text and array elements all get their label from label(), which keeps the value column
// aligned.
class Lines {
 public:
  Lines(std::FILE *out, const char *part) : out_(out), part_(part) {}
  // The comma runs label first, then the value with its newline; -1 asks for a label without an
  // index. The narrower unsigned overloads widen to this one, so a uint8_t prints as a number and
  // not as a character.
  void operator()(const char *field, uint64_t v) { label(field, -1), std::fprintf(out_, "%" PRIu64 "\n", v); }
  void operator()(const char *field, uint32_t v) { (*this)(field, uint64_t{v}); }
  void operator()(const char *field, uint16_t v) { (*this)(field, uint64_t{v}); }
  void operator()(const char *field, uint8_t v) { (*this)(field, uint64_t{v}); }
  void operator()(const char *field, double v) { label(field, -1), std::fprintf(out_, "%f\n", v); }
  void operator()(const char *field, float v) { (*this)(field, static_cast<double>(v)); }
  // strnlen stops at the first NUL or at n, so the field needs no terminator: with n = 10 and
  // "ABC" followed by a NUL, the precision is 3.
  void text(const char *field, const char *v, std::size_t n) {
    label(field, -1);
    std::fprintf(out_, "%.*s\n", static_cast<int>(strnlen(v, n)), v);
  }
  // Element i of an array field.
  template <typename T>
  void at(const char *field, int i, T v) {
    label(field, i);
    // Chosen at compile time per element type, since a floating value and an integer need
    // different printf formats and argument types.
    if constexpr (std::is_floating_point_v<T>)
      std::fprintf(out_, "%f\n", static_cast<double>(v));
    else
      std::fprintf(out_, "%" PRIu64 "\n", static_cast<uint64_t>(v));
  }
  // The caller vouches that v holds n elements; nothing is checked here. With n = 0 no line is
  // printed and v is not read.
  template <typename T>
  void all(const char *field, const T *v, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) at(field, static_cast<int>(i), v[i]);
  }

 private:
  // A negative i marks a scalar. Index 7 of a field x in part p gives "p->x[  7]:", and an index
  // above 999 simply widens the brackets.
  void label(const char *field, int i) {
    std::string l = std::string(part_) + "->" + field;
    if (i >= 0) {
      char index[16];
      std::snprintf(index, sizeof index, "[%3d]", i);
      l += index;
    }
    l += ":";
    // Pads on the right to 38 characters: "genbathy->msec:" has 15, so 23 blanks follow. A longer
    // label is not cut; its value then follows directly. No newline here, as the caller ends the
    // line.
    std::fprintf(out_, "dbg5       %-38s", l.c_str());
  }
  std::FILE *out_;
  const char *part_;
};

// Cuts a beam count from the record to QZSYS_WASSP_BEAMS, so that a larger count still lists the
// beams up to that limit.
std::size_t bounded(uint32_t n) {
  return n < QZSYS_WASSP_BEAMS ? n : QZSYS_WASSP_BEAMS;
}

}  // namespace

void dump(std::FILE *out, bool writing, DumpRecord record, const qzsys_wassp &s) {
  // A scoped enum does not convert by itself, hence the cast. The value indexes kNames unchecked,
  // so only declared enumerators may be passed.
  const auto r = static_cast<std::size_t>(record);
  std::fprintf(out, "\ndbg5  Values %s in SONARCORE function <qzr_wasspenl_%s_%s>\n",
               writing ? "to be written" : "read", writing ? "wr" : "rd", kNames[r]);
  Lines v(out, kNames[r]);
  switch (record) {
    case DumpRecord::genbathy: {
      const auto &g = s.genbathy;
      v("version", g.version), v("msec", g.msec), v("day", g.day), v("month", g.month), v("year", g.year);
      v("ping_number", g.ping_number), v("sonar_model", g.sonar_model);
      v("transducer_serial_number", g.transducer_serial_number), v("number_beams", g.number_beams);
      v("modeflags", g.modeflags), v("sampling_frequency", g.sampling_frequency);
      v("acoustic_frequency", g.acoustic_frequency), v("tx_power", g.tx_power), v("pulse_width", g.pulse_width);
      v("absorption_loss", g.absorption_loss), v("spreading_loss", g.spreading_loss);
      v("sample_type", g.sample_type), v("sound_velocity", g.sound_velocity);
      // number_beams was listed above as stored; only the loop uses the limited count. Values are
      // grouped by beam, not by array.
      const std::size_t n = bounded(g.number_beams);
      for (std::size_t i = 0; i < n; i++) {
        const int k = static_cast<int>(i);
        v.at("detection_point", k, g.detection_point[i]), v.at("rx_angle", k, g.rx_angle[i]);
        v.at("flags", k, g.flags[i]), v.at("backscatter", k, g.backscatter[i]);
      }
      v("checksum", g.checksum);
      break;
    }
    case DumpRecord::corbathy: {
      const auto &b = s.corbathy;
      v("version", b.version), v("msec", b.msec), v("num_beams", b.num_beams), v("ping_number", b.ping_number);
      v("latitude", b.latitude), v("longitude", b.longitude), v("bearing", b.bearing), v("roll", b.roll);
      v("pitch", b.pitch), v("heave", b.heave), v("sample_type", b.sample_type);
      v.all("spare", b.spare, 5);
      const std::size_t n = bounded(b.num_beams);
      for (std::size_t i = 0; i < n; i++) {
        const int k = static_cast<int>(i);
        v.at("beam_index", k, b.beam_index[i]), v.at("x", k, b.x[i]), v.at("y", k, b.y[i]), v.at("z", k, b.z[i]);
        v.at("beam_angle", k, b.beam_angle[i]), v.at("backscatter", k, b.backscatter[i]);
        v.at("quality", k, b.quality[i]), v.at("fish", k, b.fish[i]), v.at("roughness", k, b.roughness[i]);
        v.at("empty", k, b.empty[i]), v.at("pad", k, b.pad[i]);
      }
      v("checksum", b.checksum);
      break;
    }
    case DumpRecord::rawsonar: {
      const auto &w = s.rawsonar;
      v("version", w.version), v("msec", w.msec), v("ping_number", w.ping_number), v("sample_rate", w.sample_rate);
      v("n", w.n), v("m", w.m), v("tx_power", w.tx_power), v("pulse_width", w.pulse_width);
      v("sample_type", w.sample_type);
      const std::size_t n = bounded(w.n);
      for (std::size_t i = 0; i < n; i++) {
        const int k = static_cast<int>(i);
        v.at("spare", k, w.spare[i]), v.at("beam_index", k, w.beam_index[i]);
        v.at("detection_point", k, w.detection_point[i]), v.at("beam_angle", k, w.beam_angle[i]);
      }
      // Widened before multiplying, because a 32-bit product can wrap: 65536 times 65536 would
      // become 0 and pass the check below. The full w.n counts here, not the limited n.
      const uint64_t samples = uint64_t{w.n} * w.m;
      // All samples or none: without a buffer, or with more samples than it was allocated for,
      // only the scalar fields and beams are listed.
      if (w.rawdata != nullptr && samples <= w.rawdata_alloc) v.all("rawdata", w.rawdata, samples);
      v("checksum", w.checksum);
      break;
    }
    case DumpRecord::gen_sens: {
      const auto &g = s.gen_sens;
      v("version", g.version), v("msec", g.msec), v("port_number", g.port_number);
      v("message_length", g.message_length);
      // The stored length may exceed the message array, so the smaller of the two bounds the text.
      v.text("message", g.message, std::min<std::size_t>(g.message_length, QZSYS_WASSP_MESSAGE));
      v("checksum", g.checksum);
      break;
    }
    case DumpRecord::nvupdate: {
      const auto &p = s.nvupdate;
      v("version", p.version), v("latitude", p.latitude), v("longitude", p.longitude), v("sog", p.sog);
      v("cog", p.cog), v("heading", p.heading), v("roll", p.roll), v("pitch", p.pitch), v("heave", p.heave);
      v("nadir_depth", p.nadir_depth), v("checksum", p.checksum);
      break;
    }
    case DumpRecord::wcd_navi: {
      const auto &w = s.wcd_navi;
      v("version", w.version), v("latitude", w.latitude), v("longitude", w.longitude);
      v("num_points", w.num_points), v("bearing", w.bearing), v("msec", w.msec), v("ping_number", w.ping_number);
      v("sample_type", w.sample_type);
      // Unlike the beam counts, an excessive count is not cut but drops the points altogether: 300
      // points with room for 200 list none. A count of 0 leaves the three arrays untouched.
      const std::size_t n = w.num_points <= w.wcdata_alloc ? w.num_points : 0;
      for (std::size_t i = 0; i < n; i++) {
        const int k = static_cast<int>(i);
        v.at("wcdata_x", k, w.wcdata_x[i]), v.at("wcdata_y", k, w.wcdata_y[i]);
        v.at("wcdata_mag", k, w.wcdata_mag[i]);
      }
      v("checksum", w.checksum);
      break;
    }
    case DumpRecord::sensprop: {
      const auto &p = s.sensprop;
      v("version", p.version), v("flags", p.flags), v("sea_level_reference", p.sea_level_reference);
      v("element_spacing", p.element_spacing);
      v.all("spare", p.spare, 8);
      v("n", p.n);
      // Same rule as for the water column points: more sensors than allocated means none are
      // listed.
      const std::size_t n = p.n <= p.sensors_alloc ? p.n : 0;
      for (std::size_t i = 0; i < n; i++) {
        const qzsys_wassp_sensor &t = p.sensors[i];
        const int k = static_cast<int>(i);
        v.at("sensor_type", k, t.sensor_type), v.at("flags", k, t.flags), v.at("port_number", k, t.port_number);
        v.at("device", k, t.device), v.at("sentence", k, t.sentence), v.at("sensor_model", k, t.sensor_model);
        v.at("latency", k, t.latency), v.at("roll_bias", k, t.roll_bias), v.at("pitch_bias", k, t.pitch_bias);
        v.at("yaw_bias", k, t.yaw_bias), v.at("offset_x", k, t.offset_x), v.at("offset_y", k, t.offset_y);
        v.at("offset_z", k, t.offset_z);
      }
      v("checksum", p.checksum);
      break;
    }
    case DumpRecord::sys_prop: {
      const auto &p = s.sys_prop;
      v("version", p.version), v("product_type", p.product_type), v("protocol_version", p.protocol_version);
      v.all("sw_version", p.sw_version, 4);
      v("fw_version", p.fw_version), v("hw_version", p.hw_version), v("transducer_sn", p.transducer_sn);
      v("transceiver_sn", p.transceiver_sn);
      v.all("spare", p.spare, 8);
      v("checksum", p.checksum);
      break;
    }
    case DumpRecord::sys_cfg1:
    case DumpRecord::unknown1: {
      // Both records share one raw layout, so one branch serves them. The loop below ends at the
      // smaller of len and alloc, and lists nothing when data is null.
      const qzsys_wassp_raw &w = record == DumpRecord::sys_cfg1 ? s.sys_cfg1 : s.unknown1;
      const std::string field = std::string(kNames[r]) + "_data";
      // The cast selects the 64-bit overload whatever integer type len has.
      v(record == DumpRecord::sys_cfg1 ? "sys_cfg1_len" : "unknown1_len", static_cast<uint64_t>(w.len));
      // The record's bytes, one a line, as the raw records are listed.
      for (std::size_t i = 0; w.data != nullptr && i < w.len && i < w.alloc; i++)
        std::fprintf(out, "dbg5       %s->%s[%3d]:           %u\n", kNames[r], field.c_str(), static_cast<int>(i),
                     static_cast<unsigned>(w.data[i]));
      break;
    }
    case DumpRecord::mcomment: {
      const auto &c = s.mcomment;
      v("comment_length", c.comment_length);
      // Limited like the sensor message, but by the comment array's own size.
      v.text("comment_message", c.comment_message, std::min<std::size_t>(c.comment_length, QZSYS_WASSP_COMMENT));
      v("checksum", c.checksum);
      break;
    }
  }
}

}  // namespace qz::wassp
