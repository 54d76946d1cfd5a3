// One line of a text file written on any system: as fgets reads it, but a
// CR-LF or a lone CR (old Mac files) ends the line as '\n' does, and the
// UTF-8 byte-order mark some editors put at the start of a file is passed
// over. A file with '\n' line ends reads exactly as through fgets.
// `length`, when given, receives the bytes stored, which tells a NUL byte
// inside the line from its end.
//
//   char line[1024];
//   while (qz::read_text_line(line, sizeof line, fp)) ...
//
// TextLines reads a stream the same way, and also passes over the mark at
// the start of a pipe, which cannot be read again from its start:
//
//   qz::TextLines in(stdin);
//   while (in.gets(line, sizeof line)) ...   // as read_text_line
//   std::string text;
//   while (in.line(text)) ...                 // whole, without its end
#pragma once

#include <cstdio>
#include <string>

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

class TextLines {
 public:
  explicit TextLines(std::FILE *fp) : fp_(fp) {
    // A file that can seek is read again from its start by read_text_line.
    if (fp_ == nullptr || std::ftell(fp_) >= 0) return;
    static constexpr int kMark[3] = {0xEF, 0xBB, 0xBF};
    int got[3];
    int k = 0;
    for (; k < 3; ++k)
      if ((got[k] = std::getc(fp_)) != kMark[k]) break;
    if (k == 3) return;
    // Not the mark: what was read goes back, last first.
    if (got[k] != EOF) std::ungetc(got[k], fp_);
    while (k > 0) std::ungetc(got[--k], fp_);
  }

  char *gets(char *buf, int size) { return read_text_line(buf, size, fp_); }

  // One whole line, its end removed; false at the end of the file.
  bool line(std::string &text) {
    text.clear();
    char piece[1024];
    std::size_t n = 0;
    bool any = false;
    while (read_text_line(piece, sizeof piece, fp_, &n) != nullptr) {
      any = true;
      const bool ended = n > 0 && piece[n - 1] == '\n';
      text.append(piece, ended ? n - 1 : n);
      if (ended) break;
    }
    return any;
  }

 private:
  std::FILE *fp_;
};

}  // namespace qz
