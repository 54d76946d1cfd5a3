// scatterscript and barscript: the script lands beside the input and
// gnuplot draws a PNG of the plot's size from it; odd file names stay
// names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qzu_run.hpp"
#include "swath_samples.hpp"

namespace test_plotscript {

namespace {

// Width and height from a PNG's header chunk; 0 when it is not a PNG.
std::pair<unsigned, unsigned> png_size(const std::string &bytes) {
  // The length test comes first because the later reads reach byte 23: 8 bytes of signature, 4 of
  // chunk length, 4 of chunk name, then width and height of 4 bytes each. A shorter string, the
  // empty one included, gives 0 by 0 and so fails the size checks instead of being read past its
  // end.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be32 = [&](std::size_t at) {
    unsigned v = 0;
    // The bytes come most significant first, and the cast keeps one of 0x80 or more from being
    // sign-extended over the others. A width of 800 is stored as 00 00 03 20, and 3 << 8 | 0x20 is
    // 800.
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

}  // namespace

TEST(PlotScripts, ScriptBesideTheInputAndAPictureOfThePlotsSize) {
  qzu::test::TempDir dir;
  // The blank line splits the data into two blocks, at which gnuplot breaks a plotted line.
  qzu::test::write_file(dir.path("run_xcorr.txt"), "# lag corr\n-1 0.2\n0 0.9\n1 0.3\n\n-1 0.1\n0 0.8\n1 0.2\n");
  qzu::test::write_file(dir.path("est.txt"), "10 0.05\n20 0.07\n");
  // The quote would end a gnuplot string early and a shell would run what stands in $( ), so this
  // name must be quoted in the script and passed on literally.
  qzu::test::write_file(dir.path("it's $(hist).txt"), "-0.1 2\n0 7\n0.1 3\n");
  // The root names both outputs, root.gp and root.png. The text in in_script has to occur in the
  // script as one unbroken run, so it also fixes the order of its lines.
  struct Case {
    const char *program;
    std::vector<std::string> args;
    const char *root;
    const char *in_script;
  } cases[] = {
      {"scatterscript", {"-Irun_xcorr.txt", "-N", "-LRoll Correlation:Time Lag (sec):Correlation:"}, "run_xcorr",
       "set title 'Roll Correlation'\nset xlabel 'Time Lag (sec)'\nset ylabel 'Correlation'\n"},
      {"scatterscript",
       {"-Irun_xcorr.txt", "-ISc0.1:est.txt", "-LTime lag model of x:Time (sec):Time Lag (sec):"},
       "run_xcorr",
       "plot 'run_xcorr.txt' using 1:2 with lines title 'run_xcorr.txt', \\\n     'est.txt' using 1:2 with points "
       "pt 7 ps 2 title 'est.txt'\n"},
      {"barscript", {"-Iit's $(hist).txt", "-C0.1", "-LFrequency Histogram of a:Time Lag (sec):Frequency:"},
       "it's $(hist)", "set boxwidth 0.1 absolute\nplot 'it''s $(hist).txt' using 1:2 with boxes notitle\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    const std::string png = dir.path(std::string(c.root) + ".png");
    // Two cases share the root run_xcorr, so the picture of the first would otherwise satisfy the
    // size check of the second even if nothing had been drawn.
    std::remove(png.c_str());
    const auto r = samples::run(dir, c.program, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string script = qzu::test::read_file(dir.path(std::string(c.root) + ".gp"));
    EXPECT_NE(script.find(c.in_script), std::string::npos) << script;
    EXPECT_NE(script.find("set terminal png size 800,600\n"), std::string::npos) << script;
    const auto size = png_size(qzu::test::read_file(png));
    EXPECT_EQ(size.first, 800u) << r.err;
    EXPECT_EQ(size.second, 600u);
  }
  // Neither of these runs names an input with -I, and both must end with status 9.
  EXPECT_EQ(samples::run(dir, "barscript", {"-C0.1"}).status, 9);
  EXPECT_EQ(samples::run(dir, "scatterscript", {"-N"}).status, 9);
}

// gnuplot fails on a file without a point to plot: the picture drawn
// before stays as it was, and no temporary file is left behind.
TEST(PlotScripts, FailedDrawingKeepsTheEarlierPicture) {
  qzu::test::TempDir dir;
  const struct {
    const char *data, *program;
    std::vector<std::string> args;
  } cases[] = {{"hist", "barscript", {"-Ihist.txt", "-C0.1"}}, {"xcorr", "scatterscript", {"-Ixcorr.txt", "-N"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.program);
    const std::string data = dir.path(std::string(c.data) + ".txt");
    const std::string png = dir.path(std::string(c.data) + ".png");
    qzu::test::write_file(data, "-0.1 2\n0 7\n0.1 3\n");
    // The first run draws from three good points, to have a picture that the failing run could
    // damage.
    ASSERT_EQ(samples::run(dir, c.program, c.args).status, 0);
    const std::string drawn = qzu::test::read_file(png);
    // Makes sure a real picture was there; otherwise two equally empty files would pass the
    // comparison below.
    ASSERT_EQ(png_size(drawn).first, 800u);
    qzu::test::write_file(data, "# no points\n");
    const auto r = samples::run(dir, c.program, c.args);
    EXPECT_NE(r.status, 0);
    // The strings are compared inside EXPECT_TRUE so that a failure doesn't print two whole PNG
    // files.
    EXPECT_TRUE(qzu::test::read_file(png) == drawn) << "the picture changed: " << r.err;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

}  // namespace test_plotscript
