// Format 89 settings reported through the remote control (7503, 7504):
// frames built byte by byte decode to the values written at their
// offsets, write back byte for byte, and a short frame is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/formats/reson7k3/tests/support/r7k3_session.hpp"
#include "sonarcore/formats/reson7k/tests/support/r7k_fixture.hpp"
#include "sonarcore/io/qz_bytes.hpp"

namespace test_reson7k3_remote {

namespace {

using Bytes = std::vector<unsigned char>;

// Builds 7503 and 7504 frames from known bodies and checks that the format 89 readers, writers and
// printer agree with those bytes. A body builder supplies the payload, remote_frame wraps it with
// a type, a time and a fixed record number, and a reader decodes it into a Store. Expected values
// come either from the literals in the builder or from the frame through at, and write_back turns
// the same store into a frame again for comparison. The last test passes whole files through a
// reading and a writing session to check that settings stay with their ping.
Bytes remote_frame(uint32_t type, const Bytes &body, float seconds = 12.5f) {
  r7ktest::Frame f;
  f.type = type;
  f.seconds = seconds;
  f.record_number = 77;
  return r7ktest::frame(f, body);
}

// 7503 body: every field a distinct value; the 8-bit pair at 148/149 and
// the 64-bit floats at 190/198 sit off any alignment.
Bytes sonar_settings_body() {
  // The calls run in wire order with no padding, so a field's offset is the sum of the sizes
  // before it: 8 bytes of u64 and 4 of u32 put the first float at 12. The whole comes to 260
  // bytes; adding, dropping or resizing a call moves every later offset used in the test.
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u64(0x0102030405060708ull).u32(4242).f32(400000.0f).f32(34500.5f).f32(45000.0f).f32(0.0002f);
  b.i32(1).i32(-2).f32(0.25f).u16(3).u16(4).f32(50.0f).f32(0.125f).f32(300.0f).f32(220.0f).f32(40.0f);
  b.i32(-5).i32(6).f32(0.5f).f32(-0.5f).f32(0.0175f).f32(0.0087f).f32(1000.0f).i32(7).f32(0.75f).i32(8).i32(9);
  b.i32(10).f32(1.25f).i32(11).f32(1.0f).f32(250.0f).f32(2.0f).f32(200.0f).f32(35.5f).f32(1501.25f).f32(20.0f);
  b.u8(0xA1).u8(0xB2).f32(0.11f).f32(0.22f).f32(0.33f).f32(-1.5f).f32(2.5f).f32(-3.5f).i32(-12);
  b.u16(13).u16(14).f32(3.0f).f32(150.0f).f64(0.000123456789).f64(-9.87654321e-5).u16(15).i32(-16).i32(17);
  b.f32(6.5f).u8(0xC3).u8(0xD4).u16(512).f32(140.0f).u8(0xE5).u8(0xF6).f32(0.3f).f32(120.0f).f32(-0.2f);
  b.f32(0.9f).u16(18).f32(0.05f).f32(399000.0f).i32(-19);
  return b.data();
}

// 7504 body with every byte distinct over its 543 bytes.
Bytes system_settings_body() {
  Bytes b(543);
  // 13 shares no factor with 256, so any 256 bytes in a row all differ and a read that is off by a
  // few bytes shows up. Byte 0 is 5, byte 1 is 18 and byte 34 is 447 % 256 = 191.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>((i * 13 + 5) % 256);
  return b;
}

// Owns one format store for the length of a test. Copying is deleted because two owners would
// release the same pointer. Dereferencing a const Store still gives a mutable record, which the
// readers and writers need.
struct Store {
  Store() { qzsys_reson7k3_alloc(0, nullptr, &p, &error); }
  ~Store() { qzsys_reson7k3_deall(0, nullptr, &p, &error); }
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;
  qzsys_reson7k3 &operator*() const { return *static_cast<qzsys_reson7k3 *>(p); }
  void *p = nullptr;
  int error = 0;
};

template <typename T>
T at(const Bytes &frame, std::size_t body_offset) {
  // Body offsets start behind the 64 bytes that precede the body in a frame. Reading bytes as
  // little-endian values lets a test name odd offsets such as 43 or 123.
  return qz::get_le<T>(&frame[64 + body_offset]);
}

// Writes a record back through its writer and returns the frame.
template <typename Writer>
Bytes write_back(Writer writer, qzsys_reson7k3 &s, int *status) {
  int alloc = 0, size = 0, error = 0;
  // Starts null with a zero allocation, leaving the writer to supply the memory; it is released
  // here with free, so it must come from the malloc family.
  unsigned char *buffer = nullptr;
  *status = writer(0, &alloc, &buffer, &s, &size, &error);
  // A failed write gives an empty result, so the comparison with the original frame fails too.
  Bytes out(buffer, buffer + (*status == QZ_SUCCESS ? size : 0));
  std::free(buffer);
  return out;
}

}  // namespace

TEST(Reson7k3RemoteSettings, SonarSettingsAgainstTheirBytes) {
  const Bytes f = remote_frame(7503, sonar_settings_body());
  // 64 bytes ahead of the body, 260 of body and 4 after it.
  ASSERT_EQ(f.size(), 328u);
  Store s;
  int error = 0;
  ASSERT_EQ(qzr_reson7k3_rd_RemoteControlSonarSettings(0, f.data(), &*s, &error), QZ_SUCCESS);
  const auto &v = (*s).RemoteControlSonarSettings;
  EXPECT_EQ((*s).kind, QZ_DATA_DATA);
  EXPECT_EQ((*s).type, 7503);
  EXPECT_EQ(v.serial_number, at<uint64_t>(f, 0));
  EXPECT_EQ(v.ping_number, 4242u);
  EXPECT_EQ(v.frequency, at<float>(f, 12));
  EXPECT_EQ(v.tx_pulse_envelope, -2);
  EXPECT_EQ(v.tx_pulse_reserved, 4);
  EXPECT_EQ(v.control_flags, -5);
  EXPECT_EQ(v.sound_velocity, at<float>(f, 140));
  EXPECT_EQ(v.vernier_operation_mode, f[64 + 148]);
  EXPECT_EQ(v.autofilter_window, f[64 + 149]);
  EXPECT_EQ(v.tx_offset_x, at<float>(f, 150));
  EXPECT_EQ(v.ping_state, at<int32_t>(f, 174));
  // The two doubles start at 190 and 198, neither a multiple of 8.
  EXPECT_EQ(v.trigger_width, at<double>(f, 190));
  EXPECT_EQ(v.trigger_offset, at<double>(f, 198));
  EXPECT_EQ(v.projector_selection, 15);
  EXPECT_EQ(v.reserved2[0], at<int32_t>(f, 208));
  EXPECT_EQ(v.reserved2[1], at<int32_t>(f, 212));
  EXPECT_EQ(v.alternate_gain, at<float>(f, 216));
  EXPECT_EQ(v.vernier_filter, f[64 + 220]);
  EXPECT_EQ(v.custom_beams, 512);
  EXPECT_EQ(v.quality_filter, f[64 + 229]);
  EXPECT_EQ(v.beam_mode, at<uint16_t>(f, 246));
  EXPECT_EQ(v.applied_frequency, at<float>(f, 252));
  // The last field, at body offset 256, so a slip in any earlier size would show here.
  EXPECT_EQ(v.element_number, -19);

  int status = 0;
  EXPECT_EQ(write_back(qzr_reson7k3_wr_RemoteControlSonarSettings, *s, &status), f);
  EXPECT_EQ(status, QZ_SUCCESS);
}

TEST(Reson7k3RemoteSettings, SystemSettingsAgainstTheirBytes) {
  const Bytes f = remote_frame(7504, system_settings_body());
  ASSERT_EQ(f.size(), 611u);
  Store s;
  int error = 0;
  ASSERT_EQ(qzr_reson7k3_rd_CommonSystemSettings(0, f.data(), &*s, &error), QZ_SUCCESS);
  const auto &v = (*s).CommonSystemSettings;
  EXPECT_EQ((*s).kind, QZ_DATA_PARAMETER);
  EXPECT_EQ((*s).type, 7504);
  // Integer fields of different widths are widened to 64 bits so that one table can hold them. The
  // offsets favour places where a layout slip would show, such as the ends of arrays.
  const struct {
    const char *field;
    uint64_t got, want;
  } cases[] = {
      {"serial_number", v.serial_number, at<uint64_t>(f, 0)},
      {"sequencer_control", v.sequencer_control, at<uint32_t>(f, 24)},
      {"record_version", v.record_version, f[64 + 34]},
      {"active_id", v.active_id, at<uint32_t>(f, 43)},
      {"multidetect_reserved[1]", v.multidetect_reserved[1], at<uint16_t>(f, 73)},
      {"slave_ip[3]", v.slave_ip[3], f[64 + 78]},
      {"range_blank", v.range_blank, at<uint16_t>(f, 101)},
      {"reserved1[14]", v.reserved1[14], f[64 + 122]},
      {"compressed_wcflags", v.compressed_wcflags, at<uint32_t>(f, 123)},
      {"powermode_max", v.powermode_max, f[64 + 130]},
      {"dutycycle_mode", v.dutycycle_mode, at<uint16_t>(f, 143)},
      {"reserved5[0]", v.reserved5[0], at<uint32_t>(f, 147)},
      {"reserved5[98]", v.reserved5[98], at<uint32_t>(f, 539)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.got, c.want);
  }
  // These two floats are compared as bits: their bytes come from the pattern, and bit equality
  // holds whatever number they happen to form.
  const uint32_t motion = at<uint32_t>(f, 35), water = at<uint32_t>(f, 131);
  EXPECT_EQ(std::memcmp(&v.motion_latency, &motion, 4), 0);
  EXPECT_EQ(std::memcmp(&v.water_temperature, &water, 4), 0);

  int status = 0;
  EXPECT_EQ(write_back(qzr_reson7k3_wr_CommonSystemSettings, *s, &status), f);
  EXPECT_EQ(status, QZ_SUCCESS);
}

// A body shorter than its layout is refused, not read past the frame.
TEST(Reson7k3RemoteSettings, ShortBodiesAreRefused) {
  // Each body is one byte short of its layout: 259 of 260 and 542 of 543.
  const struct {
    uint32_t type;
    std::size_t body;
    int (*read)(int, const unsigned char *, void *, int *);
  } cases[] = {{7503, 259, qzr_reson7k3_rd_RemoteControlSonarSettings},
               {7504, 542, qzr_reson7k3_rd_CommonSystemSettings}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    const Bytes f = remote_frame(c.type, Bytes(c.body, 0x11));
    Store s;
    int error = 0;
    EXPECT_EQ(c.read(0, f.data(), &*s, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  }
}

// Arrays print one line per element.
TEST(Reson7k3RemoteSettings, PrinterListsArrayElements) {
  const Bytes f = remote_frame(7504, system_settings_body());
  Store s;
  int error = 0;
  ASSERT_EQ(qzr_reson7k3_rd_CommonSystemSettings(0, f.data(), &*s, &error), QZ_SUCCESS);
  testing::internal::CaptureStderr();
  qzsys_reson7k3_print_CommonSystemSettings(2, &(*s).CommonSystemSettings, &error);
  const std::string out = testing::internal::GetCapturedStderr();
  // Index 98 is the last element: it starts at 147 + 4 * 98 = 539 and ends with the body at 543.
  EXPECT_NE(out.find("     reserved5[98]:"), std::string::npos);
  EXPECT_NE(out.find("     slave_ip[3]:"), std::string::npos);
  EXPECT_NE(out.find("     water_temperature:"), std::string::npos);
}

// The writer puts 7503 behind the ping's other frames while the catalog
// lists it right after 7000: a copy read in catalog order gives each ping
// its settings, and the frame comes back byte for byte.
TEST(Reson7k3RemoteSettings, PingSettingsSurviveACopyReadInCatalogOrder) {
  qz::test::TempDir dir;
  const std::string in = dir.path() + "/in.s7k", out = dir.path() + "/out.s7k";
  Bytes remote[2];
  Bytes file;
  for (uint32_t ping = 1; ping <= 2; ++ping) {
    Bytes body = sonar_settings_body();
    // Offset 8 is the ping number, behind the 8-byte serial number. The pings get 101 and 102, so
    // their settings can be told apart.
    qz::put_le<uint32_t>(&body[8], 100 + ping);
    const float t = 10.0f * static_cast<float>(ping);
    remote[ping - 1] = remote_frame(7503, body, t);
    r7ktest::append(file, remote_frame(7000, r7ktest::settings_data(ping), t));
    r7ktest::append(file, remote[ping - 1]);
    r7ktest::append(file, remote_frame(7027, r7ktest::rawdetection_data(ping, 4), t));
  }
  ASSERT_TRUE(qz::test::write_file(in, file));
  {
    // The inner block ends both sessions before the output is read back.
    r7k3test::Session r(in, false);
    r7k3test::Session w(out, true);
    ASSERT_TRUE(r.ok() && w.ok());
    int kind = 0, error = 0;
    while (r.read_frames(&kind, &error) == QZ_SUCCESS) ASSERT_EQ(w.write(r.store(), &error), QZ_SUCCESS);
  }
  const Bytes written = qz::test::read_file(out);
  std::vector<uint32_t> order;
  std::vector<Bytes> copied;
  for (auto &[type, bytes] : r7k3test::split_frames(written)) {
    order.push_back(type);
    if (type == 7503) copied.push_back(bytes);
  }
  // The input held 7000, 7503, 7027 for each ping. The output opens with 7200, closes with 7300
  // and has each 7503 moved behind its 7027.
  EXPECT_EQ(order, (std::vector<uint32_t>{7200, 7000, 7027, 7503, 7000, 7027, 7503, 7300}));
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0], remote[0]);
  EXPECT_EQ(copied[1], remote[1]);

  r7k3test::Session r(out, false);
  ASSERT_TRUE(r.ok());
  std::vector<uint32_t> settings_pings;
  int kind = 0, error = 0;
  while (r.read_frames(&kind, &error) == QZ_SUCCESS) {
    if (kind != QZ_DATA_DATA) continue;
    EXPECT_EQ(r.store()->has_RemoteControlSonarSettings, 1);
    // Settings taken from the neighbouring ping would break this sum.
    EXPECT_EQ(r.store()->RemoteControlSonarSettings.ping_number, 100 + r.store()->RawDetection.ping_number);
    settings_pings.push_back(r.store()->RemoteControlSonarSettings.ping_number);
  }
  // The loop must have stopped at the end of the file, not at some other error.
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  // Guards against a loop that saw too few pings, where the checks inside it would prove little.
  EXPECT_EQ(settings_pings, (std::vector<uint32_t>{101, 102}));
}

}  // namespace test_reson7k3_remote
