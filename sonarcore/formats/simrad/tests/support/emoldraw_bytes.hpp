// Format 51 datagrams built byte by byte for tests and fuzz seeds.
#ifndef SONARCORE_FORMATS_SIMRAD_TESTS_SUPPORT_EMOLDRAW_BYTES_HPP
#define SONARCORE_FORMATS_SIMRAD_TESTS_SUPPORT_EMOLDRAW_BYTES_HPP

#include <cstring>
#include <string>
#include <vector>

namespace qz::test {

// A datagram body of fixed size; fields are placed at their offsets.
struct EmBody {
  std::vector<unsigned char> b;
  explicit EmBody(int size) : b(static_cast<std::size_t>(size), 0) {}
  EmBody &text(int off, const std::string &s) {
    std::memcpy(&b[static_cast<std::size_t>(off)], s.data(), s.size());
    return *this;
  }
  EmBody &u8(int off, int v) {
    b[static_cast<std::size_t>(off)] = static_cast<unsigned char>(v);
    return *this;
  }
  EmBody &i16(int off, int v) {
    b[static_cast<std::size_t>(off)] = static_cast<unsigned char>(v & 0xFF);
    b[static_cast<std::size_t>(off) + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    return *this;
  }
};

// Length word (big-endian, when asked), 0x02, the type byte, the body with
// its end byte and checksum (sum of the bytes before the end byte, low byte first).
inline std::vector<unsigned char> em_datagram(int label, EmBody body, bool length_word = true) {
  std::vector<unsigned char> &b = body.b;
  const std::size_t n = b.size();
  b[n - 3] = 0x03;
  unsigned sum = 0;
  for (std::size_t i = 0; i + 3 < n; ++i) sum += b[i];
  b[n - 2] = static_cast<unsigned char>(sum & 0xFF);
  b[n - 1] = static_cast<unsigned char>((sum >> 8) & 0xFF);
  std::vector<unsigned char> out;
  if (length_word) {
    const auto len = static_cast<unsigned>(n + 2);
    out = {static_cast<unsigned char>(len >> 24), static_cast<unsigned char>(len >> 16),
           static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
  }
  out.push_back(0x02);
  out.push_back(static_cast<unsigned char>(label & 0xFF));
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

inline void em_append(std::vector<unsigned char> &file, const std::vector<unsigned char> &d) {
  file.insert(file.end(), d.begin(), d.end());
}

// Start, stop or parameter body: the installation text as the sonar writes it.
// The EM12 or the EM1000 transducer is given.
inline EmBody em_install(const std::string &date_time, const std::string &comment, bool em1000 = false) {
  EmBody b(424);
  const std::string text =
      date_time + "PIS=1,PTD=  0.5,MSR= 0.25,MSP=-0.50,MSG= 1.00,EM100TD=  0.0,EM100TX=  0.0,EM100TY=  0.0," +
      (em1000 ? "EM12TD=  0.0,EM12TX=  0.0,EM12TY=  0.0,EM1000TD=  2.5,EM1000TX=  0.5,EM1000TY=-10.5,"
              : "EM12TD=  5.5,EM12TX=  1.0,EM12TY= -2.0,EM1000TD=  0.0,EM1000TX=  0.0,EM1000TY=  0.0,");
  b.text(0, text);
  b.text(188, "spare parameter text");
  b.text(316, "SURVEY_LINE_0012,COMMENT:");
  b.text(341, comment);
  return b;
}

inline EmBody em_position(const std::string &text) {
  EmBody b(93);
  b.text(0, text);
  return b;
}

}  // namespace qz::test

#endif
