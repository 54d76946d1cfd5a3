// Checks the log's default UTC time stamp, e.g. 2020-10-18T23:21:00Z.
#ifndef BEDMATCH_TESTS_MFRAME_STAMP_H
#define BEDMATCH_TESTS_MFRAME_STAMP_H

#include <cctype>
#include <string>

constexpr size_t kStampLen = 20;

// Compares only the shape, so 9999-99-99T99:99:99Z passes too, and text after the first 20
// characters is ignored. In the shape, d stands for one digit.
inline bool starts_with_utc_stamp(const std::string &text) {
  static const char shape[] = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() < kStampLen) return false;
  for (size_t i = 0; i < kStampLen; i++) {
    bool ok = shape[i] == 'd' ? isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

#endif
