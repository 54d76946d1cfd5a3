// Looking at and driving the interactive program's windows under the
// private X server of the window tests.
#ifndef CRFX_XWINDOW_HPP
#define CRFX_XWINDOW_HPP

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace crfx_xwindow {

struct Box {
  Window w = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false, override_redirect = false;
};

// Position on the root window and size.
Box box(Display *d, Window w);
std::vector<Window> children(Display *d, Window w);
// Polls pred until it holds; false when timeout_ms passed first.
bool wait_for(const std::function<bool()> &pred, int timeout_ms = 120000);
// Pumps a gstest::Child's pipes until text shows on its standard error
// after position from; false when timeout_ms passed first.
template <class Child>
bool wait_err(Child &child, std::size_t from, const std::string &text, int timeout_ms = 120000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (child.err().find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    child.read_until("\x01", 50);
  }
  return true;
}

// Sorted top to bottom, then left to right.
std::vector<Window> by_position(Display *d, std::vector<Window> windows);
// The viewable top-level window of that title, 0 when none.
Window top(Display *d, const std::string &title);
// Cascade buttons of the main window's menu bar, left to right.
std::vector<Window> cascades(Display *d, Window shell);
// Posts menu k and returns its item windows top to bottom (items windows
// expected: the menu's count of item windows).
std::vector<Window> open_menu(Display *d, Window shell, int k, int item_windows);
// The same without the separators.
std::vector<Window> open_menu_entries(Display *d, Window shell, int k, int item_windows);

void click(Display *d, int x, int y, int button = 1);
void click_centre(Display *d, const Box &b);
// Clicks a menu entry and waits until the menu let go of the pointer: a
// click sent while its grab holds would go to the menu, not where aimed.
bool choose(Display *d, const Box &entry, int timeout_ms = 120000);
// Presses button at (x, y), moves in steps to (x + dx, y + dy), releases.
void drag(Display *d, int x, int y, int dx, int dy, int button, int steps);

// RGB of the screen pixel at (x, y).
unsigned long rgb_at(Display *d, int x, int y);
// RGB of the screen pixels of the w x h box at (x, y), row by row, read in
// one request (pixels off the screen read 0, as rgb_at's do).
std::vector<unsigned long> rgb_in(Display *d, int x, int y, int w, int h);
// The screen's top-left 1250 x 720 as a PNG in the build's artefacts folder.
void snapshot(Display *d, const std::string &name);

}  // namespace crfx_xwindow

#endif
