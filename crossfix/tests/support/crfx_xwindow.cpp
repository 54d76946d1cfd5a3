/*
 * Drives a running program from outside, through the X server alone: windows are found by title
 * and geometry, input is faked with XTest, and results are read as pixels of the root window. The
 * usual path goes from top to a shell, through cascades and open_menu to a menu's entries, and
 * then to choose. The program reacts in its own time, so functions that depend on its answer poll
 * with a deadline. Positions are root coordinates throughout, so a Box can be passed straight to
 * the click functions.
 */
#include "crfx_xwindow.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>

#include "sonarcore/tests/qz_fixture.hpp"

namespace crfx_xwindow {

namespace {

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

std::string name_of(Display *d, Window w) {
  char *name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) out = name;
  if (name != nullptr) XFree(name);
  return out;
}

// Packs 8-bit RGB scanlines into a PNG. The rows must already carry a filter byte before each
// scanline, which makes height * (width * 3 + 1) bytes.
std::string png(int width, int height, const std::string &rows) {
  auto be32 = [](std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  auto chunk = [&](std::string &out, const char *type, const std::string &data) {
    be32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so these two are joined before
    // it is taken.
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size())));
  };
  std::string header;
  be32(header, static_cast<uint32_t>(width));
  be32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  // compress2 needs room for the worst case and sets size to the bytes really used, to which the
  // string is then cut.
  uLongf size = compressBound(rows.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(rows.data()),
            rows.size(), 1);
  packed.resize(size);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace

// Window attributes give a position relative to the parent, so the origin is translated to the
// root. If the query fails, only w is filled in.
Box box(Display *d, Window w) {
  Box b;
  b.w = w;
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) == 0) return b;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &b.x, &b.y, &child);
  b.width = a.width;
  b.height = a.height;
  b.viewable = a.map_state == IsViewable;
  b.override_redirect = a.override_redirect != 0;
  return b;
}

// The server lists children in stacking order, bottom first, which says nothing about their place
// on screen; by_position sorts them for that.
std::vector<Window> children(Display *d, Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &kids, &n) != 0) {
    out.assign(kids, kids + n);
    if (kids != nullptr) XFree(kids);
  }
  return out;
}

// Sorts by y and then x, so a menu bar comes out left to right and a menu pane top to bottom.
std::vector<Window> by_position(Display *d, std::vector<Window> windows) {
  std::vector<std::pair<std::pair<int, int>, Window>> keyed;
  for (Window w : windows) {
    const Box b = box(d, w);
    keyed.push_back({{b.y, b.x}, w});
  }
  std::sort(keyed.begin(), keyed.end());
  for (size_t k = 0; k < keyed.size(); ++k) windows[k] = keyed[k].second;
  return windows;
}

// Only direct children of the root are searched, so a shell that a window manager has put inside a
// frame is not found. Gives 0 when no viewable window has the title.
Window top(Display *d, const std::string &title) {
  for (Window w : children(d, DefaultRootWindow(d)))
    if (name_of(d, w) == title && box(d, w).viewable) return w;
  return 0;
}

// The menu bar is recognised by shape, two levels below the shell: level with the shell's top
// edge, under 50 pixels high and over 500 wide. A narrower main window therefore yields an empty
// list.
std::vector<Window> cascades(Display *d, Window shell) {
  const Box s = box(d, shell);
  for (Window main : children(d, shell))
    for (Window w : children(d, main)) {
      const Box b = box(d, w);
      if (b.y == s.y && b.height < 50 && b.width > 500) return by_position(d, children(d, w));
    }
  return {};
}

// Clicks the k-th menu title, counted from 0 at the left, and polls up to 120 seconds for its
// pane. An empty result means there is no such title or no matching pane appeared.
std::vector<Window> open_menu(Display *d, Window shell, int k, int item_windows) {
  const std::vector<Window> c = cascades(d, shell);
  if (k >= static_cast<int>(c.size())) return {};
  const Box cascade = box(d, c[k]);
  click_centre(d, cascade);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    for (Window w : children(d, DefaultRootWindow(d))) {
      const Box b = box(d, w);
      if (!b.viewable || !b.override_redirect) continue;
      for (Window pane : children(d, w)) {
        const Box pb = box(d, pane);
        const std::vector<Window> panes = children(d, pane);
        // A pane counts as this menu's when it fills its popup shell, starts within 12 pixels of
        // the title's left edge and has exactly item_windows children. The count also rejects
        // another menu's pane of a different length.
        if (pb.viewable && pb.width == b.width && pb.height == b.height && std::abs(pb.x - cascade.x) < 12 &&
            static_cast<int>(panes.size()) == item_windows)
          return by_position(d, panes);
      }
    }
    settle();
  }
  return {};
}

// Drops children of 12 pixels or less, such as separators. They must still be counted in
// item_windows, because open_menu compares it with the full number of children.
std::vector<Window> open_menu_entries(Display *d, Window shell, int k, int item_windows) {
  std::vector<Window> entries;
  for (Window w : open_menu(d, shell, k, item_windows))
    if (box(d, w).height > 12) entries.push_back(w);
  return entries;
}

// XSync returns once the server has handled the requests; the program may not have reacted to the
// click yet, so callers have to wait for its effect.
void click(Display *d, int x, int y, int button) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
}

void click_centre(Display *d, const Box &b) { click(d, b.x + b.width / 2, b.y + b.height / 2); }

bool choose(Display *d, const Box &entry, int timeout_ms) {
  click_centre(d, entry);
  return wait_for(
      [&] {
        // A posted menu holds the pointer grab, and the server refuses a second client meanwhile.
        // A grab that succeeds here shows the menu is gone, and it is released at once so the
        // program gets its input back.
        if (XGrabPointer(d, DefaultRootWindow(d), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
            GrabSuccess)
          return false;
        XUngrabPointer(d, CurrentTime);
        XSync(d, False);
        return true;
      },
      timeout_ms);
}

// The predicate is tested before the clock, so it runs at least once even with a timeout of 0.
bool wait_for(const std::function<bool()> &pred, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

void drag(Display *d, int x, int y, int dx, int dy, int button, int steps) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XSync(d, False);
  settle();
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing makes the last step land exactly on the end point: dx 100 in 3
    // steps gives 33, 66 and 100.
    XTestFakeMotionEvent(d, -1, x + dx * i / steps, y + dy * i / steps, CurrentTime);
    XSync(d, False);
    settle();
  }
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
}

// Gives 0xRRGGBB, keeping the high byte of each 16-bit channel. A failed read gives 0, the same as
// black.
unsigned long rgb_at(Display *d, int x, int y) {
  XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  XColor c{};
  c.pixel = pixel;
  XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
  return ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
}

// The result covers the requested rectangle row by row, and pixels off the screen stay 0. With x
// -5 and w 10, columns 0 to 4 stay 0 and column 5 holds screen column 0.
std::vector<unsigned long> rgb_in(Display *d, int x, int y, int w, int h) {
  std::vector<unsigned long> out(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0), 0);
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  const int x0 = std::max(x, 0), y0 = std::max(y, 0), x1 = std::min(x + w, sw), y1 = std::min(y + h, sh);
  if (x0 >= x1 || y0 >= y1) return out;
  XImage *image = XGetImage(d, DefaultRootWindow(d), x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  // Each XQueryColor is a round trip to the server, so every distinct pixel value is looked up
  // only once.
  std::map<unsigned long, unsigned long> colours;
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) {
      const unsigned long pixel = XGetPixel(image, i - x0, j - y0);
      auto known = colours.find(pixel);
      if (known == colours.end()) {
        XColor c{};
        c.pixel = pixel;
        XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
        known = colours.emplace(pixel, ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8)).first;
      }
      out[static_cast<size_t>(j - y) * w + (i - x)] = known->second;
    }
  XDestroyImage(image);
  return out;
}

// The screen must be at least 1250 by 720, since XGetImage raises an error for a rectangle
// reaching beyond the root window.
void snapshot(Display *d, const std::string &name) {
  constexpr int kWidth = 1250, kHeight = 720;
  XImage *image = XGetImage(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return;
  std::string rows(static_cast<size_t>(kWidth * 3 + 1) * kHeight, '\0');
  // Such an image can be read straight from memory, blue byte first. Both paths expect red in bits
  // 16 to 23, green in 8 to 15 and blue in 0 to 7 of a pixel.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  char *out = rows.data();
  for (int y = 0; y < kHeight; ++y) {
    *out++ = '\0';
    const char *row = image->data + static_cast<long>(y) * image->bytes_per_line;
    for (int x = 0; x < kWidth; ++x, out += 3) {
      if (direct) {
        out[0] = row[4 * x + 2];
        out[1] = row[4 * x + 1];
        out[2] = row[4 * x];
      } else {
        const unsigned long pixel = XGetPixel(image, x, y);
        out[0] = static_cast<char>((pixel >> 16) & 0xff);
        out[1] = static_cast<char>((pixel >> 8) & 0xff);
        out[2] = static_cast<char>(pixel & 0xff);
      }
    }
  }
  XDestroyImage(image);
  // Other characters become underscores, so "File > Open" is stored as File___Open.png, and names
  // differing only in punctuation share one file.
  std::string file = name;
  for (char &c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const std::string dir = std::string(QZ_BIN_DIR) + "/../test-artifacts/crossfix_gui";
  std::filesystem::create_directories(dir);
  qz::test::write_file(dir + "/" + file + ".png", png(kWidth, kHeight, rows));
}

}  // namespace crfx_xwindow
