// The lines of a text file the programs read themselves, whatever system
// wrote it: CR LF and a lone CR end a line as LF does, and a UTF-8
// byte-order mark at the start is skipped, so that such a file reads as its
// Unix twin. A line longer than the buffer still comes in pieces, as fgets
// gives it, and NUL bytes pass as they do through fgets.
//
//   qzu::TextLines in(fp);
//   char line[1024];
//   while (in.gets(line, sizeof line) != nullptr) ...   // "...\n", as fgets
//   std::string text;
//   while (in.line(text)) ...                            // whole, no line end
#ifndef QZU_TEXTLINES_HPP
#define QZU_TEXTLINES_HPP

#include <cstdio>
#include <string>

namespace qzu {

class TextLines {
 public:
  explicit TextLines(std::FILE *fp) : fp_(fp) {}

  // As fgets: at most size - 1 characters, up to and with the line end.
  char *gets(char *buf, int size) {
    if (fp_ == nullptr || size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
      const int c = next();
      if (c == EOF) break;
      buf[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    if (n == 0) return nullptr;
    buf[n] = '\0';
    return buf;
  }

  // One whole line, its end removed; false at the end of the file.
  bool line(std::string &text) {
    text.clear();
    if (fp_ == nullptr) return false;
    int c = next();
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = next()) text += static_cast<char>(c);
    return true;
  }

 private:
  // The next character, a line end of any kind as '\n'.
  int next() {
    if (!started_) skip_mark();
    const int c = nheld_ > 0 ? held_[--nheld_] : getc_unlocked(fp_);
    if (c != '\r') return c;
    // One character of look-ahead goes back to the stream, which keeps a
    // reader's ftell after the line right.
    const int after = nheld_ > 0 ? held_[nheld_ - 1] : getc_unlocked(fp_);
    if (nheld_ > 0) {
      if (after == '\n') --nheld_;
    } else if (after != '\n' && after != EOF) {
      std::ungetc(after, fp_);
    }
    return '\n';
  }

  void skip_mark() {
    started_ = true;
    static constexpr int kMark[3] = {0xEF, 0xBB, 0xBF};
    int got[3];
    int k = 0;
    for (; k < 3; ++k) {
      got[k] = getc_unlocked(fp_);
      if (got[k] != kMark[k]) break;
    }
    if (k == 3) return;
    // Not the mark: what was read comes back first, in order.
    const int n = got[k] == EOF ? k : k + 1;
    for (int j = n - 1; j >= 0; --j) held_[nheld_++] = got[j];
  }

  std::FILE *fp_;
  bool started_ = false;
  int held_[3] = {};  // read while looking for the mark, last first
  int nheld_ = 0;
};

}  // namespace qzu

#endif
