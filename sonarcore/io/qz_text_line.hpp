// One line of a text file written on any system: as fgets reads it, but a
// CR-LF or a lone CR (old Mac files) ends the line as '\n' does, and the
// UTF-8 byte-order mark some editors put at the start of a file is passed
// over. A file with '\n' line ends reads exactly as through fgets.
// `length`, when given, receives the bytes stored, which tells a NUL byte
// inside the line from its end.
//
//   char line[1024];
//   while (qz::read_text_line(line, sizeof line, fp)) ...
#pragma once

#include <cstdio>

namespace qz {

inline char *read_text_line(char *buf, int size, std::FILE *fp, std::size_t *length = nullptr) {
  if (buf == nullptr || size <= 0 || fp == nullptr) return nullptr;
  if (std::ftell(fp) == 0) {
    unsigned char head[3] = {};
    const std::size_t got = std::fread(head, 1, 3, fp);
    // Anything but a whole mark is read again from the start.
    if (!(got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)) std::fseek(fp, 0, SEEK_SET);
  }
  int n = 0;
  flockfile(fp);  // one lock for the line, not one per character
  while (n < size - 1) {
    int c = getc_unlocked(fp);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = getc_unlocked(fp);
      if (next != '\n' && next != EOF) std::ungetc(next, fp);
      c = '\n';
    }
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  funlockfile(fp);
  if (n == 0) return nullptr;
  buf[n] = '\0';
  if (length != nullptr) *length = static_cast<std::size_t>(n);
  return buf;
}

}  // namespace qz
