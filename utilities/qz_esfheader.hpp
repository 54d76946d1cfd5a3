// The 1024-byte text header that the edit save file writers put before their
// 16-byte big-endian records (time_d, beam, action).
#ifndef UTILITIES_QZ_ESFHEADER_HPP
#define UTILITIES_QZ_ESFHEADER_HPP

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_esf.h"

namespace qzesf {

inline std::string user_name() {
  for (const char *key : {"USER", "LOGNAME"})
    if (const char *value = std::getenv(key); value != nullptr) return value;
  return "unknown";
}

inline std::string host_name() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "unknown";
  return host;
}

// Local time in the 24-character form of ctime, without its newline.
inline std::string date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64] = {};
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

// Unused bytes stay zero; snprintf cuts overlong names at the header's end.
inline std::array<char, QZ_ESF_HEADER_SIZE> header(int mode, const char *program) {
  std::array<char, QZ_ESF_HEADER_SIZE> text{};
  std::snprintf(text.data(), text.size(),
                "ESFVERSION03\nESF Mode: %d\nQZ-Suite Version %s\nProgram: %s\nUser: %s\nCPU: %s\nDate: %s\n", mode,
                QZ_VERSION, program, user_name().c_str(), host_name().c_str(), date_text().c_str());
  return text;
}

// One edit as its 16 big-endian bytes.
inline std::array<char, QZ_ESF_RECORD_SIZE> record(double time_d, int beam, int action) {
  std::array<char, QZ_ESF_RECORD_SIZE> bytes{};
  qz_put_binary_double(QZ_BIG_ENDIAN, time_d, bytes.data());
  qz_put_binary_int(QZ_BIG_ENDIAN, beam, bytes.data() + 8);
  qz_put_binary_int(QZ_BIG_ENDIAN, action, bytes.data() + 12);
  return bytes;
}

}  // namespace qzesf

#endif
