// The 2-D X drawing layer on a window of the private server, read back with XGetImage.
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <string>

#include "gridscope/qz_xgraphics.h"
#include "gs_xharness.hpp"

namespace test_gridscope_xgraphics {

namespace {

constexpr int kSize = 100;
// Colours are given as 0xRRGGBB and compared as raw pixel values, which works because pixels()
// keeps just the low 24 bits of what the server returns.
constexpr unsigned int kRed = 0xff0000;
constexpr unsigned int kWhite = 0xffffff;

// Gives each test a mapped 100 by 100 window and a drawing handle on it, painted white, so any
// pixel that is not white was drawn by the test itself.
class GridscopeXgraphics : public gstest::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    Display *dpy = display();
    const int screen = DefaultScreen(dpy);
    window_ = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, kSize, kSize, 0, BlackPixel(dpy, screen),
                                  WhitePixel(dpy, screen));
    // Exposure events must be selected before the window is mapped. Otherwise the Expose event
    // could go by unreported and the wait below would never return.
    XSelectInput(dpy, window_, ExposureMask);
    XMapWindow(dpy, window_);
    XEvent event;
    // Blocks until the window is on screen. Drawing sent earlier could be lost, and XGetImage
    // fails on a window that is not viewable.
    XWindowEvent(dpy, window_, ExposureMask, &event);
    int bounds[4] = {0, kSize, 0, kSize};
    xg_init(dpy, window_, bounds, "fixed", &xg_);
    ASSERT_NE(xg_, nullptr);
    xg_fillrectangle(xg_, 0, 0, kSize, kSize, kWhite, 0);
  }
  void TearDown() override {
    // The handle is null when the assertion in SetUp failed, since gtest still runs TearDown then.
    if (xg_ != nullptr) xg_free(xg_);
    XDestroyWindow(display(), window_);
    XSync(display(), False);
  }

  // Pixels of the window, one 24-bit value each, row by row.
  std::vector<unsigned int> pixels() {
    XSync(display(), False);
    XImage *image = XGetImage(display(), window_, 0, 0, kSize, kSize, AllPlanes, ZPixmap);
    // Row-major order, so pixel (x, y) is at y * kSize + x; for example (50, 4) is at 450.
    std::vector<unsigned int> out(kSize * kSize);
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) out[y * kSize + x] = static_cast<unsigned int>(XGetPixel(image, x, y)) & 0xffffff;
    // Frees both the image structure and the pixel data that XGetImage allocated.
    XDestroyImage(image);
    return out;
  }

  Window window_ = 0;
  void *xg_ = nullptr;
};

// Both end points of a line belong to it: columns 10 and 89 are red while 9 and 90 stay white.
// White in rows 4 and 6 shows that the line is one pixel thick.
TEST_F(GridscopeXgraphics, LineAndFilledTriangleLandOnTheirPixels) {
  xg_drawline(xg_, 10, 5, 89, 5, kRed, 0);
  // The slanted side runs along x + y = 80. The probe (12, 60) sums to 72 and is inside, (40, 45)
  // sums to 85 and is outside, and (9, 30) is one column left of the upright side. No probe sits
  // on an edge, where fill rules decide.
  xg_filltriangle(xg_, 10, 20, 60, 20, 10, 70, kRed, 0);
  const std::vector<unsigned int> p = pixels();
  for (int x = 10; x <= 89; x++) ASSERT_EQ(p[5 * kSize + x], kRed) << x;
  EXPECT_EQ(p[5 * kSize + 9], kWhite);
  EXPECT_EQ(p[5 * kSize + 90], kWhite);
  EXPECT_EQ(p[4 * kSize + 50], kWhite);
  EXPECT_EQ(p[6 * kSize + 50], kWhite);
  const struct {
    int x, y;
    unsigned int expected;
  } probes[] = {{12, 22, kRed}, {30, 30, kRed}, {12, 60, kRed}, {55, 60, kWhite}, {40, 45, kWhite}, {9, 30, kWhite}};
  for (const auto &probe : probes) {
    SCOPED_TRACE(std::to_string(probe.x) + "," + std::to_string(probe.y));
    EXPECT_EQ(p[probe.y * kSize + probe.x], probe.expected);
  }
}

TEST_F(GridscopeXgraphics, AnyNonZeroStyleDrawsDashed) {
  for (int style : {1, 2}) {
    SCOPED_TRACE(style);
    // Paints over the previous style's line, whose red pixels would otherwise show through the
    // gaps of the next one.
    xg_fillrectangle(xg_, 0, 0, kSize, kSize, kWhite, 0);
    xg_drawline(xg_, 0, 50, 99, 50, kRed, style);
    const std::vector<unsigned int> p = pixels();
    int on = 0;
    int changes = 0;
    for (int x = 0; x < kSize; x++) {
      on += p[50 * kSize + x] == kRed;
      if (x > 0 && p[50 * kSize + x] != p[50 * kSize + x - 1]) changes++;
    }
    // The server's default dashes: four on, four off.
    EXPECT_NEAR(on, kSize / 2, 4);
    // With a period of eight, the 100 pixels hold 12 full periods and four more lit pixels, so 52
    // are red and the colour changes 24 times. Both checks leave some slack around that.
    EXPECT_GE(changes, 20);
    EXPECT_EQ(p[50 * kSize], kRed);
    EXPECT_EQ(p[50 * kSize + 5], kWhite);
  }
}

// The fill crosses the clip and must be cut to it, while the two lines at rows 90 and 10 lie
// wholly outside and must leave no trace, dashed or solid.
TEST_F(GridscopeXgraphics, NothingChangesOutsideTheClip) {
  xg_setclip(xg_, 20, 20, 30, 30);
  xg_fillrectangle(xg_, 0, 0, kSize, kSize, kRed, 0);
  xg_drawline(xg_, 0, 90, 99, 90, 0x00ff00, 1);
  xg_drawline(xg_, 0, 10, 99, 10, 0x0000ff, 0);
  const std::vector<unsigned int> p = pixels();
  for (int y = 0; y < kSize; y++) {
    for (int x = 0; x < kSize; x++) {
      // The clip is given as corner and size, so 20 with a width of 30 covers columns 20 to 49.
      const bool inside = x >= 20 && x < 50 && y >= 20 && y < 50;
      ASSERT_EQ(p[y * kSize + x], inside ? kRed : kWhite) << x << "," << y;
    }
  }
}

TEST_F(GridscopeXgraphics, TextExtentsOfTheGivenCharacters) {
  // Starts at -1 so that the zero width of the empty string has to come from the call.
  int width = -1;
  int ascent = -1;
  int descent = -1;
  xg_justify(xg_, "", &width, &ascent, &descent);
  EXPECT_EQ(width, 0);
  xg_justify(xg_, "abc", &width, &ascent, &descent);
  EXPECT_EQ(width, 18);  // "fixed" is 6 pixels wide
  EXPECT_GT(ascent, 0);
  xg_drawstring(xg_, 10, 40, "MMM", kRed, 0);
  const std::vector<unsigned int> p = pixels();
  int red = 0;
  // The box spans the 18 columns that three 6-pixel characters take from x = 10, and rows on both
  // sides of y = 40. The count is only a low bar, as the exact glyph shapes are up to the font.
  for (int y = 25; y < 45; y++)
    for (int x = 10; x < 28; x++) red += p[y * kSize + x] == kRed;
  EXPECT_GT(red, 10);
}

TEST_F(GridscopeXgraphics, UnknownFontGivesNullAndTheProcessGoesOn) {
  int bounds[4] = {0, 1, 0, 1};
  // A non-null start value, never dereferenced here, proves that the failed call itself stores the
  // null.
  void *other = reinterpret_cast<void *>(1);
  testing::internal::CaptureStderr();
  xg_init(display(), window_, bounds, "-nosuch-font-xyz-*", &other);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(other, nullptr);
  EXPECT_NE(err.find("Failure to load font using XLoadQueryFont: -nosuch-font-xyz-*"), std::string::npos) << err;
}

}  // namespace

}  // namespace test_gridscope_xgraphics
