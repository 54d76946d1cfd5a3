// Small utilities: byte order, hex dump, byte sum, heap formatting, trimming
// and XML indentation.
#include "bedmatch/mutils.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The cast matters where char is signed: isspace is undefined for negative values other than EOF,
// which bytes from 0x80 up would give.
bool is_space(char c) {
  return isspace(static_cast<unsigned char>(c)) != 0;
}

size_t skip_space(const char *text, size_t i) {
  while (text[i] != '\0' && is_space(text[i])) i++;
  return i;
}

// write may take only part of the buffer, so done tracks what is out and the loop sends the rest;
// an interrupted call is repeated.
bool write_all(int fd, const std::string &out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" {

// The bytes 01 02 03 04 become 04 03 02 01. len is the width of one field, so an array has to be
// swapped element by element; odd lengths are refused.
int mfu_bswap(void *field, uint32_t len) {
  if (field == nullptr || len == 0 || len % 2 != 0) return -1;
  auto *p = static_cast<uint8_t *>(field);
  std::reverse(p, p + len);
  return 0;
}

int mfu_bswap_copy(void *dest, const void *src, uint32_t len) {
  if (dest == nullptr || src == nullptr || len == 0 || len % 2 != 0) return -1;
  const auto *s = static_cast<const uint8_t *>(src);
  auto *d = static_cast<uint8_t *>(dest);
  // reverse_copy needs separate ranges, so equal pointers go to the in-place reverse. Buffers that
  // overlap only partly are not supported.
  if (d == s)
    std::reverse(d, d + len);
  else
    std::reverse_copy(s, s + len, d);
  return 0;
}

void mfu_hex_show(const void *data, uint32_t len, uint16_t cols, bool show_offsets, uint16_t indent) {
  if (data == nullptr || len == 0 || cols == 0) return;
  const auto *bytes = static_cast<const uint8_t *>(data);
  const char *pad = indent > 0 ? " " : "";
  for (uint32_t row = 0; row < len; row += cols) {
    if (show_offsets)
      fprintf(stderr, "%*s%04lx [", indent, pad, static_cast<unsigned long>(row));
    else
      fprintf(stderr, "%*s[", indent, pad);
    uint32_t n = std::min<uint32_t>(cols, len - row);
    for (uint32_t i = 0; i < n; i++) fprintf(stderr, " %02x", bytes[row + i]);
    // A short last row is padded by the three characters each missing byte would take, which lines
    // up the closing bracket: 10 bytes at 8 columns leave 2 in the second row and 18 blanks.
    if (n == cols)
      fprintf(stderr, " ]\n");
    else
      fprintf(stderr, "%*s ]\n", static_cast<int>(3 * (cols - n)), "");
  }
}

uint32_t mfu_checksum(const void *data, uint32_t len) {
  if (data == nullptr || len == 0) return 0;
  const auto *p = static_cast<const uint8_t *>(data);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < len; i++) sum += p[i];
  return sum;
}

// Returns a malloc'd string that the caller frees, or null. init_size is only a first guess: a
// negative one means 32, and 0 is raised to 1.
char *mfu_vsprint(int32_t init_size, const char *fmt, ...) {
  if (fmt == nullptr) return nullptr;
  size_t size = init_size < 0 ? 32 : std::max<size_t>(static_cast<size_t>(init_size), 1);
  char *buf = static_cast<char *>(malloc(size));
  while (buf != nullptr) {
    va_list args;
    // Restarted on each pass, as vsnprintf uses up the argument list.
    va_start(args, fmt);
    int n = vsnprintf(buf, size, fmt, args);
    va_end(args);
    if (n < 0) {
      free(buf);
      return nullptr;
    }
    if (static_cast<size_t>(n) < size) return buf;
    // n is the full length without the terminator, so the next pass fits: "hello" in 4 bytes gives
    // n = 5 and size = 6.
    size = static_cast<size_t>(n) + 1;
    char *grown = static_cast<char *>(realloc(buf, size));
    if (grown == nullptr) free(buf);
    buf = grown;
  }
  return nullptr;
}

// The buffer grows to hold the text at the write position, so formatting
// never runs past its end.
int mfu_vbprint(char **pdest, size_t size, size_t wpos, const char *fmt, ...) {
  if (pdest == nullptr || *pdest == nullptr || fmt == nullptr || wpos >= size) return -1;
  va_list args;
  va_start(args, fmt);
  int len = vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  if (len <= 0) return -1;
  size_t need = wpos + static_cast<size_t>(len) + 1;
  // size is passed by value, so after growth the caller has to work out the new capacity as wpos
  // plus the result plus 1. With size 8, wpos 6 and "abc", need is 10.
  if (size < need) {
    char *grown = static_cast<char *>(realloc(*pdest, need));
    // The caller's buffer is still valid and unchanged here.
    if (grown == nullptr) return -1;
    *pdest = grown;
    memset(grown + wpos, 0, static_cast<size_t>(len) + 1);
  }
  va_start(args, fmt);
  int n = vsnprintf(*pdest + wpos, static_cast<size_t>(len) + 1, fmt, args);
  va_end(args);
  return n;
}

// len may count trailing null bytes, which are trimmed like white space. With nothing to trim, the
// terminator lands on text[len], so the buffer must hold len + 1 bytes.
void mfu_trim(char *text, size_t len) {
  if (text == nullptr || len == 0) return;
  size_t start = 0;
  while (start < len && is_space(text[start])) start++;
  size_t end = len;
  while (end > start && (is_space(text[end - 1]) || text[end - 1] == '\0')) end--;
  memmove(text, text + start, end - start);
  text[end - start] = '\0';
}

// Nested elements go on new lines indented one space per level; text between
// an opening and its closing tag stays on one line. White space between tags
// is dropped; inside a tag or within text a run of it becomes one space.
void mfu_fmt_xml(int fd, const char *xml, const char *line_break, int depth) {
  if (fd < 0 || xml == nullptr) {
    fprintf(stderr, "ERR - invalid argument\n");
    return;
  }
  // Anything before the first tag is dropped; without a tag only the indent and the line break are
  // written.
  const char *start = strchr(xml, '<');
  std::string out;
  depth = std::max(depth, 0);
  out.append(static_cast<size_t>(depth), ' ');
  auto newline = [&]() {
    if (line_break != nullptr) out += line_break;
    out.append(static_cast<size_t>(depth), ' ');
  };

  if (start != nullptr) {
    const char *text = start;
    bool in_tag = false;
    bool closing = false;
    for (size_t i = 0; text[i] != '\0'; i++) {
      char c = text[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        size_t next = skip_space(text, i);
        char after = text[next];
        char before = out.empty() ? '\0' : out.back();
        bool keep =
            in_tag ? (after != '>' && after != '/' && before != '<') : (after != '<' && after != '\0' && before != '>');
        if (keep) out += ' ';
        // The loop's i++ then lands on the first character behind the run.
        i = next - 1;
        continue;
      }
      if (c == '<') {
        in_tag = true;
        closing = text[skip_space(text, i + 1)] == '/';
        out += c;
        continue;
      }
      if (c == '>' && in_tag) {
        in_tag = false;
        out += c;
        size_t next = skip_space(text, i + 1);
        if (text[next] != '<') continue;
        bool next_closing = text[skip_space(text, next + 1)] == '/';
        // Take an element a that holds b with the text x: the opening tag of a raises depth to 1
        // and breaks the line, b stays whole on its line, and the closing tag of b takes depth
        // back to 0 before that of a.
        if (!closing) {
          if (!next_closing) {
            depth++;
            newline();
          }
        } else {
          // Clamped because out.append would take a negative depth as a huge count.
          if (next_closing) depth = std::max(depth - 1, 0);
          newline();
        }
        continue;
      }
      out += c;
    }
  }
  if (line_break != nullptr) out += line_break;
  write_all(fd, out);
}

}  // extern "C"
