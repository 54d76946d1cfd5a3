// The interactive program under a private X server, driven with xdotool
// and the X test extension:
// start-up, the View lists of a project of real and synthetic data, the
// import through the file dialog, the controls dialog and Quit. Each step
// leaves a screenshot in the build's test-artifacts folder.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "gs_xharness.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"
#include "support/crfx_xwindow.hpp"

namespace test_crossfix_gui_window {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using crfx_xwindow::Box;
using crfx_xwindow::box;
using crfx_xwindow::by_position;
using crfx_xwindow::children;
using crfx_xwindow::wait_err;
using crfx_xwindow::wait_for;

// Stand-ins for the outside programs: the gridder writes a small grid and
// both record their arguments.
void write_fakes(const std::string &bin, const std::string &record) {
  fs::create_directories(bin);
  const std::string recorder = "printf '%s|' \"$(pwd)\" \"$0\" \"$@\" >> '" + record + "'; echo >> '" + record + "'\n";
  qz::test::write_file(bin + "/swathapply", "#!/bin/sh\n" + recorder);
  qz::test::write_file(bin + "/surfacebuilder",
                       "#!/bin/sh\n" + recorder +
                           "printf 'netcdf g { dimensions: x = 2 ; variables: float z(x) ; data: z = 1, 2 ; }' | "
                           "ncgen -o ProjectTopoAdj.grd\n");
  fs::permissions(bin + "/swathapply", fs::perms::owner_all);
  fs::permissions(bin + "/surfacebuilder", fs::perms::owner_all);
}

using HomeProject = crfx_synth::SavedProject;

class CrossfixWindow : public gstest::XvfbTest {
 protected:
  static void SetUpTestSuite() {
    gstest::XvfbTest::SetUpTestSuite();
    root_ = std::make_unique<qz::test::TempDir>();
    write_fakes(root_->path() + "/bin", root_->path() + "/record.txt");
  }
  static void TearDownTestSuite() {
    root_.reset();
    gstest::XvfbTest::TearDownTestSuite();
  }

  static std::string path(const std::string &name) { return root_->path() + "/" + name; }

  std::vector<std::string> env() {
    std::vector<std::string> e = x_env();
    e.push_back("PATH=" + path("bin") + ":" + QZ_BIN_DIR + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    e.push_back("HOME=" + root_->path());
    return e;
  }

  // A project of the two synthetic lines, with the given samples copied
  // and imported beside them (and a tie on the first crossing, tie_east
  // metres east of its working offset); written and closed.
  static void build_project(const std::string &name, const std::vector<std::pair<std::string, int>> &samples,
                            bool with_tie, double cont_int = 1.0, double tie_east = 0.0) {
    const std::string dir = path(name + "_data");
    fs::create_directories(dir);
    ASSERT_TRUE(crfx_synth::write_cross(dir));
    crfx_synth::Session session(path(name));
    ASSERT_TRUE(session.ok());
    testing::internal::CaptureStderr();
    for (const auto &[sample, format] : samples) {
      const std::string copy = dir + "/" + fs::path(sample).filename().string();
      fs::copy_file(qz::test::testdata(sample), copy);
      crossfix_import_data(copy.c_str(), format);
    }
    crfx_synth::import_cross(dir);
    if (with_tie && crfx.project.num_crossings > 0) {
      crfx.crfx_naverr_mode = 2;
      crossfix_naverr_specific(0, -1);
      crfx.crfx_working_offset_x += tie_east * crfx.crfx_mtodeglon;
      crossfix_naverr_addtie();
      crossfix_crossing_unload();
      crfx.crfx_naverr_mode = 0;
    }
    crfx.project.cont_int = cont_int;
    int error = 0;
    crossfix_write_project(0, &crfx.project, &error);
    testing::internal::GetCapturedStderr();
    // No grid update at opening: the grid exists.
    qz::test::write_file(path(name + ".dir/ProjectTopoAdj.grd"), std::string("grid"));
  }

  Window top(const std::string &title) { return crfx_xwindow::top(display(), title); }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    gstest::run_child(args, x_env(), 120000);
  }
  // Pointer clicks go straight through the test extension: starting
  // xdotool for each would cost the tests most of their time.
  void click(int x, int y) { crfx_xwindow::click(display(), x, y); }
  void click_centre(const Box &b) { crfx_xwindow::click_centre(display(), b); }

  void snapshot(const std::string &name) { crfx_xwindow::snapshot(display(), name); }

  std::string primary_selection() { return gstest::primary_selection(display()); }

  std::vector<Window> cascades(Window shell) { return crfx_xwindow::cascades(display(), shell); }

  // Posts menu k of the menu bar; the item windows top to bottom. The menus
  // of one bar share a menu shell; gadgets have no window of their own.
  std::vector<Window> open_menu(Window shell, int k) {
    constexpr int kItemWindows[] = {8, 1, 22, 21, 1};
    return crfx_xwindow::open_menu(display(), shell, k, kItemWindows[k]);
  }

  void pick(Window shell, int menu, int item) {
    const std::vector<Window> items = open_menu(shell, menu);
    ASSERT_LT(item, static_cast<int>(items.size()));
    ASSERT_TRUE(crfx_xwindow::choose(display(), box(display(), items[item]))) << "the menu kept the pointer";
  }

  // The list's scrolled window: right of the messages, below the header.
  Box list_area(Window shell) {
    Display *d = display();
    const Box s = box(d, shell);
    std::function<Box(Window)> find = [&](Window w) -> Box {
      for (Window c : children(d, w)) {
        const Box b = box(d, c);
        if (b.x - s.x >= 440 && b.x - s.x <= 470 && b.height > 250) return b;
        const Box inner = find(c);
        if (inner.w != 0) return inner;
      }
      return Box{};
    };
    return find(shell);
  }

  static std::unique_ptr<qz::test::TempDir> root_;
};

std::unique_ptr<qz::test::TempDir> CrossfixWindow::root_;

constexpr int kFile = 0, kOption = 1, kView = 2;

std::string file_line(const crfx_project &p, int i) {
  const crfx_file &f = p.files[i];
  const char *words[] = {"unknown", " poor  ", " good  ", " fixed ", "fixedxy", "fixedz "};
  char text[2048];
  std::snprintf(text, sizeof(text), "%4.4d:%2.2d %s %4d %4.1f %4.1f %s", f.id, f.block,
                words[f.status >= 1 && f.status <= 5 ? f.status : 0], f.num_sections, f.heading_bias, f.roll_bias,
                f.path);
  return text;
}

std::string crossing_line(const crfx_project &p, int i, bool true_mode) {
  const crfx_crossing &c = p.crossings[i];
  const char status = c.status == 0 ? 'U' : c.status == 1 ? '*' : '-';
  const char mark = (c.truecrossing != 0) != true_mode ? 'X' : ' ';
  char text[256];
  std::snprintf(text, sizeof(text), "%c%c %4d %2.2d:%3.3d:%3.3d %2.2d:%3.3d:%3.3d %3d %2d", status, mark, i,
                p.files[c.file_id_1].block, c.file_id_1, c.section_1, p.files[c.file_id_2].block, c.file_id_2,
                c.section_2, c.overlap, c.num_ties);
  return text;
}

// One line of a window dump of crfx_host, with a list's rows.
struct Node : gstest::WidgetLine {
  std::vector<std::string> rows;
};

std::vector<Node> parse_dump(const std::string &out) {
  std::vector<Node> nodes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "ready" || line == "redumped") break;
    if (line.rfind("row list=", 0) == 0 && !nodes.empty()) {
      const size_t t = line.find(" text=");
      nodes.back().rows.push_back(t == std::string::npos ? "" : line.substr(t + 6));
      continue;
    }
    Node n;
    if (gstest::parse_widget_line(line, n)) nodes.push_back(n);
  }
  return nodes;
}

const Node *find_node(const std::vector<Node> &nodes, const std::string &name) {
  for (const Node &n : nodes)
    if (n.name == name) return &n;
  return nullptr;
}

// The nodes under top (itself included) whose ancestors up to top are all managed.
std::vector<const Node *> shown_under(const std::vector<Node> &nodes, const std::string &top) {
  std::vector<const Node *> out;
  size_t k = 0;
  while (k < nodes.size() && nodes[k].name != top) k++;
  if (k == nodes.size()) return out;
  std::vector<bool> open = {nodes[k].managed == 1};
  out.push_back(&nodes[k]);
  const int base = nodes[k].depth;
  for (k++; k < nodes.size() && nodes[k].depth > base; k++) {
    const size_t level = static_cast<size_t>(nodes[k].depth - base);
    open.resize(level + 1);
    open[level] = open[level - 1] && nodes[k].managed == 1;
    if (open[level]) out.push_back(&nodes[k]);
  }
  return out;
}

// Rows from y0 (inclusive) to y1 of an RGB picture width pixels wide.
std::vector<unsigned char> rows_of(const std::vector<unsigned char> &rgb, int width, int y0, int y1) {
  return std::vector<unsigned char>(rgb.begin() + static_cast<long>(y0) * width * 3,
                                    rgb.begin() + static_cast<long>(y1) * width * 3);
}

TEST_F(CrossfixWindow, StartsWithoutAProject) {
  gstest::Child child({gstest::bin_path("crossfix"), "-V"}, env());
  ASSERT_TRUE(wait_err(child, 0, "Data Files:\n"))
      << child.err();
  EXPECT_NE(child.err().find("Project:                                       None\nNumber of Files:"),
            std::string::npos);
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = top("crossfix")) != 0; }));
  ASSERT_EQ(cascades(shell).size(), 5u);
  // The list-mode entries are insensitive: picking one rebuilds nothing.
  const size_t mark = child.err().size();
  pick(shell, kView, 0);
  snapshot("start_empty");
  child.read_until("\x01", 1000);
  EXPECT_EQ(child.err().find("Surveys:", mark), std::string::npos);
  // The list is empty: the header is the last line written.
  EXPECT_EQ(child.err().substr(child.err().rfind("Data Files:")), "Data Files:\n");
  xdotool({"key", "Escape"});
}

TEST_F(CrossfixWindow, ViewListsOfARealDataProject) {
  build_project("real", {{"all/em710_g.all", 58}, {"gsf/gsf2_09_132pings.gsf", 121}}, true);
  HomeProject home(path("real.cxh"));
  ASSERT_TRUE(home.ok);
  const crfx_project &p = home.p;
  ASSERT_GE(p.num_files, 4);
  ASSERT_GE(p.num_crossings, 1);

  gstest::Child child({gstest::bin_path("crossfix"), "-V", "-I", path("real.cxh")}, env());
  std::string expected_files = "Data Files:\n";
  for (int i = 0; i < p.num_files; ++i) expected_files += file_line(p, i) + "\n";
  ASSERT_TRUE(wait_err(child, 0, expected_files)) << child.err();
  char counts[512];
  std::snprintf(counts, sizeof(counts),
                "Number of Files:                           %d\nNumber of Crossings Found:         %d\nNumber of "
                "Crossings Analyzed:     %d\nNumber of True Crossings:        %d\nNumber of True Crossings "
                "Analyzed:%d\nNumber of Ties Set:                     %d\n",
                p.num_files, p.num_crossings, p.num_crossings_analyzed, p.num_truecrossings,
                p.num_truecrossings_analyzed, p.num_ties);
  EXPECT_NE(child.err().find(counts), std::string::npos) << child.err();
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = top("crossfix")) != 0; }));

  int nsurveys = 0, nsections = 0;
  for (int i = 0; i < p.num_files; ++i) {
    if (p.files[i].block == nsurveys) nsurveys++;
    nsections += p.files[i].num_sections;
  }
  auto crossings = [&](int mode) {
    std::string text;
    for (int i = 0; i < p.num_crossings; ++i) {
      const crfx_crossing &c = p.crossings[i];
      const bool listed = mode == 4 || (mode == 5 && c.overlap >= 10) || (mode == 6 && c.overlap >= 25) ||
                          (mode == 7 && c.overlap >= 50) || (mode == 8 && c.truecrossing == 1);
      if (listed) text += crossing_line(p, i, mode == 8) + "\n";
    }
    return text;
  };
  const char *kTieColumns =
      ":  Xing Tie Stat Sur1:Fil1:Sec1:Nv1 Sur2:Fil2:Sec2:Nv2 Offx Offy Offz | S1 S2 S3 | Ex Ey Ez | Se Sr\n";
  struct Mode {
    int item;
    std::string header;
    int lines;         // lines expected after the header
    std::string text;  // the exact block, when the test builds it
  } modes[] = {
      {0, "Surveys:\n", nsurveys, ""},
      {1, "Survey-vs-Survey Blocks:\n", nsurveys * (nsurveys + 1) / 2, ""},
      {3, "Data File Sections:\n", nsections, ""},
      {4, "Crossings:\n", -1, crossings(4)},
      {5, ">10% Overlap Crossings:\n", -1, crossings(5)},
      {6, ">25% Overlap Crossings:\n", -1, crossings(6)},
      {7, ">50% Crossings:\n", -1, crossings(7)},
      {8, "True Crossings:\n", -1, crossings(8)},
      {9, std::string("Ties") + kTieColumns, p.num_ties, ""},
      {10, std::string("Sorted Ties") + kTieColumns, p.num_ties, ""},
      {2, "Data Files:\n", -1, expected_files.substr(std::string("Data Files:\n").size())},
  };
  std::vector<std::pair<size_t, int>> counted;
  for (const Mode &m : modes) {
    SCOPED_TRACE(m.header);
    const size_t mark = child.err().size();
    pick(shell, kView, m.item);
    ASSERT_TRUE(wait_err(child, mark, m.header)) << child.err().substr(mark);
    if (m.lines < 0) {
      ASSERT_TRUE(wait_err(child, mark, m.header + m.text)) << child.err().substr(mark);
    } else {
      counted.emplace_back(child.err().find(m.header, mark) + m.header.size(), m.lines);
    }
    snapshot("real_view_" + std::to_string(m.item));
  }
  // A block of lines ends where the next rebuild's summary begins.
  for (const auto &[at, lines] : counted) {
    const size_t end = child.err().find("Project:", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(
        std::count(child.err().begin() + static_cast<long>(at), child.err().begin() + static_cast<long>(end), '\n'),
        lines)
        << child.err().substr(at, end - at);
  }

  // Picking the first data file selects it and its survey; the filter of
  // the selected file names both.
  const Box list = list_area(shell);
  ASSERT_NE(list.w, 0u);
  size_t mark = child.err().size();
  click(list.x + 40, list.y + 12);
  ASSERT_TRUE(wait_err(child, mark, "Data Files:\n"));
  snapshot("real_pick_file");
  mark = child.err().size();
  pick(shell, kView, 15);
  char header[64];
  std::snprintf(header, sizeof(header), "Data File %d:%d:\n%s\n", p.files[0].block, 0, file_line(p, 0).c_str());
  EXPECT_TRUE(wait_err(child, mark, header)) << child.err().substr(mark);
  snapshot("real_selected_file");
}

TEST_F(CrossfixWindow, ImportThroughTheFileDialog) {
  {
    crfx_synth::Session session(path("imp"));
    ASSERT_TRUE(session.ok());
  }
  qz::test::write_file(path("imp.dir/ProjectTopoAdj.grd"), std::string("grid"));
  const std::string odd = path("odd dir; name");
  fs::create_directories(odd);
  const std::string data = odd + "/line a.qz71";
  ASSERT_TRUE(crfx_synth::write_line(data, crfx_synth::cross_line_a()));
  fs::remove(path("record.txt"));

  // The program's windows in the test host, whose dumps show what each
  // text field holds.
  gstest::Child child({gstest::bin_path("crfx_host"), "window", "-V", "-I", path("imp.cxh")}, env());
  ASSERT_TRUE(child.read_until("ready\n", 120000)) << child.out() << child.err();
  ASSERT_TRUE(wait_err(child, 0, "Data Files:\n"));
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = top("crossfix")) != 0; }));
  int dumps = 0;
  // The text of the field of window w in a fresh dump.
  auto field_text = [&](Window w) {
    for (const Node &n : parse_dump(gstest::redump(child, dumps, 120000)))
      if (n.window == w) return n.text;
    return std::string("(no such field)");
  };
  // The board's format field and the box's selection text (the lowest of
  // its two wide text fields) of the dialog opened by File > Import.
  Display *d = display();
  Box format_field, selection;
  auto open_import = [&] {
    pick(shell, kFile, 4);
    Window dialog = 0;
    ASSERT_TRUE(wait_for([&] { return (dialog = top("Import Swath Data File or Datalist")) != 0; }));
    const Box dbox = box(d, dialog);
    format_field = selection = Box{};
    std::function<void(Window)> walk = [&](Window w) {
      for (Window c : children(d, w)) {
        const Box b = box(d, c);
        if (b.viewable && b.x - dbox.x == 205 && b.y - dbox.y == 480) format_field = b;
        if (b.viewable && b.width > 400 && b.height < 45 && b.y > selection.y) selection = b;
        walk(c);
      }
    };
    walk(dialog);
    ASSERT_NE(format_field.w, 0u);
    ASSERT_NE(selection.w, 0u);
  };
  // The board's field is emptied and typed through the keyboard and reads
  // back what was typed. The box's selection field never takes PRIMARY
  // from the keyboard: it is emptied from its end until a dump shows it
  // empty, then typed until a dump shows exactly the text (keys sent before
  // the click gave it the focus go elsewhere).
  auto type_into_board = [&](const Box &field, const std::string &text) {
    std::string got;
    ASSERT_TRUE(gstest::replace_field_text(d, field.w, field.x + field.width / 2, field.y + field.height / 2, text,
                                           x_env(), 120000, &got))
        << "typed: " << text << "\nread back: " << got;
  };
  auto type_into = [&](const Box &field, const std::string &text) {
    std::string got;
    ASSERT_TRUE(wait_for([&] {
      click_centre(field);
      got = field_text(field.w);
      if (!got.empty()) {
        const std::string keys = std::to_string(got.size() + 8);
        xdotool({"key", "End"});
        xdotool({"key", "--repeat", keys, "--delay", "1", "BackSpace"});
        // Should End come before the click took the focus, the caret stands
        // inside the old text: what follows it goes too.
        xdotool({"key", "--repeat", keys, "--delay", "1", "Delete"});
        if (!(got = field_text(field.w)).empty()) return false;
      }
      xdotool({"type", "--delay", "1", text});
      return (got = field_text(field.w)) == text;
    })) << "typed: " << text << "\nread back: " << got;
  };
  open_import();
  snapshot("import_dialog");
  // The field shows the format of the last import or pick, 00 at first.
  std::string shown;
  EXPECT_TRUE(wait_for(
      [&] {
        XSetSelectionOwner(d, XA_PRIMARY, None, CurrentTime);
        click_centre(format_field);
        xdotool({"key", "End", "shift+Home"});
        if (!wait_for([&] { return XGetSelectionOwner(d, XA_PRIMARY) == format_field.w; }, 30000)) return false;
        shown = primary_selection();
        return true;
      },
      120000));
  EXPECT_EQ(shown, "00");
  type_into_board(format_field, "71");

  // A path too long for the project's fields is refused whole.
  type_into(selection, "/tmp/" + std::string(1100, 'x'));
  // What the program printed before (a loaded machine may hand it over late).
  for (size_t before = SIZE_MAX; before != child.err().size();) {
    before = child.err().size();
    child.read_until("\x01", 500);
  }
  const size_t refused_at = child.err().size();
  xdotool({"key", "Return"});
  Window error = 0;
  ASSERT_TRUE(wait_for([&] { return (error = top("Error")) != 0; }));
  snapshot("import_path_refused");
  // The dialog's lines, as the program logs what it shows.
  EXPECT_TRUE(wait_err(child, refused_at, "Unable to use the selected file!\nIts path is longer than 1023 bytes.\n"))
      << child.err().substr(refused_at);
  // An import, even a failed one, ends with the list rebuilt.
  EXPECT_EQ(child.err().find("Project:", refused_at), std::string::npos) << "no import was tried";
  const Box e = box(d, error);
  click(e.x + 155, e.y + 130);  // OK
  ASSERT_TRUE(wait_for([&] { return top("Error") == 0; }));
  {
    HomeProject unchanged(path("imp.cxh"));
    ASSERT_TRUE(unchanged.ok);
    EXPECT_EQ(unchanged.p.num_files, 0);
  }

  open_import();
  type_into(selection, data);
  snapshot("import_typed");
  const size_t mark = child.err().size();
  xdotool({"key", "Return"});
  ASSERT_TRUE(wait_err(child, mark, "Data Files:\n0000:")) << child.err().substr(mark);
  snapshot("import_done");
  HomeProject home(path("imp.cxh"));
  ASSERT_TRUE(home.ok);
  ASSERT_EQ(home.p.num_files, 1);
  EXPECT_EQ(std::string(home.p.files[0].path), "odd dir; name/line a.qz71") << "stored relative to the project";
  EXPECT_EQ(home.p.files[0].format, 71);
  EXPECT_NE(child.err().find("Data Files:\n" + file_line(home.p, 0) + "\n", mark), std::string::npos);
  const std::vector<unsigned char> record = qz::test::read_file(path("record.txt"));
  EXPECT_NE(std::string(record.begin(), record.end()).find("/surfacebuilder|-I|datalistp.qz-1|"), std::string::npos)
      << "the grid update ran with the stand-in gridder";
}

TEST_F(CrossfixWindow, ControlsSnapIntervalsAndApplyWritesAtOnce) {
  build_project("ctl", {}, false, 25.0);
  // The program's windows in the test host, whose dumps show each scale's
  // value and where the keyboard focus is.
  gstest::Child host({gstest::bin_path("crfx_host"), "window", "-V", "-I", path("ctl.cxh")}, env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
  ASSERT_TRUE(wait_err(host, 0, "Data Files:\n"));
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = top("crossfix")) != 0; }));
  int dumps = 0;
  auto contour_scale = [&] {
    const std::vector<Node> nodes = parse_dump(gstest::redump(host, dumps, 120000));
    Node scale;
    for (const Node &n : nodes)
      if (n.name == "scale_controls_contourinterval") scale = n;
    for (const Node &n : nodes)
      if (n.focus && (n.name == scale.name || n.parent == scale.name)) scale.focus = true;
    return scale;
  };
  // Keys on the contour-interval scale, then Apply; the home file shows
  // the interval applied. Keys: Home and End go to the ends of the range
  // the scale has at that moment.
  struct Step {
    const char *what;
    std::vector<std::string> keys;
    double cont_int;
  } steps[] = {
      // From 25.00 in 400.00: the bottom narrows the range to 5.00, its top
      // widens it to 400.00 again, whose top is taken.
      {"narrow, widen, top", {"ctrl+Home", "ctrl+End", "ctrl+End"}, 400.0},
      // From 400.00: the bottom narrows, the top of 5.00 is taken.
      {"narrow, top", {"ctrl+Home", "ctrl+End"}, 5.0},
      // 4.99 snaps back to 5.00; the bottom's 0.01 is below any snap.
      {"one step down", {"Left"}, 5.0},
      {"bottom", {"ctrl+Home"}, 0.01},
  };
  Display *d = display();
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    pick(shell, kOption, 0);
    Window dialog = 0;
    ASSERT_TRUE(wait_for([&] { return (dialog = top("Controls")) != 0; }));
    const Box form = box(d, children(d, dialog).at(0));
    std::vector<Box> scales;
    for (Window w : by_position(d, children(d, form.w))) {
      const Box b = box(d, w);
      if (b.x - form.x == 140 && b.width == 489) scales.push_back(b);
    }
    ASSERT_EQ(scales.size(), 4u) << "decimation, contour, colour and tick scales";
    const Box contour = scales[1];
    // The left arrow takes the keyboard focus (its one step snaps back);
    // keys sent before the program moved the focus would reach another
    // scale. A dump comes after the program handled the click.
    Node scale;
    ASSERT_TRUE(wait_for([&] {
      click(contour.x + 7, contour.y + contour.height - 9);
      scale = contour_scale();
      return scale.focus;
    })) << "the contour scale never took the focus";
    const std::string before = scale.text;
    for (const std::string &key : step.keys) xdotool({"key", key});
    scale = contour_scale();
    ASSERT_TRUE(scale.focus) << "the keys may have gone elsewhere";
    EXPECT_EQ(scale.text, std::to_string(std::lround(step.cont_int * 100))) << "from " << before;
    snapshot(std::string("controls_") + step.what);
    const size_t mark = host.err().size();
    click(form.x + 235, form.y + 404);  // Apply
    ASSERT_TRUE(wait_err(host, mark, "Data Files:\n"));
    HomeProject home(path("ctl.cxh"));
    ASSERT_TRUE(home.ok);
    EXPECT_DOUBLE_EQ(home.p.cont_int, step.cont_int);
    ASSERT_TRUE(wait_for([&] { return top("Controls") == 0; })) << "Apply closes the dialog";
  }
}

TEST_F(CrossfixWindow, VisualizeWithoutAReadableGridSaysWhy) {
  // The project's grid is a file the gridder left unreadable.
  build_project("vis", {}, false);
  gstest::Child child({gstest::bin_path("crossfix"), "-V", "-I", path("vis.cxh")}, env());
  ASSERT_TRUE(wait_err(child, 0, "Data Files:\n"));
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = top("crossfix")) != 0; }));
  const size_t mark = child.err().size();
  pick(shell, kView, 20);  // Visualize Survey
  EXPECT_TRUE(wait_err(child, mark,
                       "Unable to visualize the survey:\nthe grid ProjectTopoAdj.grd\ncould not be read.\n"))
      << child.err().substr(mark);
  Window error = 0;
  ASSERT_TRUE(wait_for([&] { return (error = top("Error")) != 0; }));
  snapshot("visualize_without_grid");
}

// Each dialog and list window of the program, opened through its menu
// button in the test host: every label and text field is as large as its
// text in its font and lies whole inside its window, a list too narrow for
// its rows scrolls them, and each dialog looks as its reference picture
// (crossfix/tests/references, written by scripts/window-references.sh).
TEST_F(CrossfixWindow, DialogsAndListsShowTheirTextWhole) {
  build_project("txt", {}, true);
  struct Case {
    const char *button, *top, *reference;
    const char *from;  // the picture's rows start at this widget's top (null: the whole window)
  } cases[] = {
      {"pushButton_importdata", "bulletinBoard_fileselection", "import.png", "label_format"},
      {"pushButton_controls", "form_controls", "controls.png", nullptr},
      {"pushButton_about", "form_about", "about.png", nullptr},
      {"pushButton_showmodelplot", "bulletinBoard_modelplot", "modelplot.png", nullptr},
      {"pushButton_analyzecrossings", "bulletinBoard_naverr", "crossing.png", nullptr},
      {"pushButton_showties", "form_crossfix", nullptr, nullptr},
      {"pushButton_showtiessorted", "form_crossfix", nullptr, nullptr},
      {"pushButton_showcrossings", "form_crossfix", nullptr, nullptr},
  };
  const std::string empty_dir = path("txt_empty");
  fs::create_directories(empty_dir);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    // Started in an empty folder: the file box lists nothing.
    gstest::Child host({"/bin/sh", "-c",
                        "cd '" + empty_dir + "' && exec '" + gstest::bin_path("crfx_host") + "' window -I '" +
                            path("txt.cxh") + "' -- " + c.button},
                       env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
    const std::vector<Node> nodes = parse_dump(host.out());
    const std::vector<const Node *> shown = shown_under(nodes, c.top);
    ASSERT_FALSE(shown.empty()) << c.top << " is not shown";
    int texts = 0, lists = 0;
    for (const Node *n : shown) {
      SCOPED_TRACE(n->name + " \"" + n->text + "\"");
      if (n->has_room) {
        texts++;
        EXPECT_GE(n->room_h, n->need_h);
        if (n->widget_class != "XmTextField") {
          EXPECT_GE(n->room_w, n->need_w);
        }
        EXPECT_EQ(n->shown_h, n->box_h) << "cut by its window";
        if (n->name == "label_listcolumns") {
          // The column names run past the window only as far as the rows scroll.
          const Node *rows = find_node(nodes, "list_data");
          ASSERT_NE(rows, nullptr);
          if (n->shown_w < n->box_w) {
            EXPECT_EQ(rows->hbar, 1);
          }
        } else {
          EXPECT_EQ(n->shown_w, n->box_w) << "cut by its window";
        }
      }
      if (n->is_list && n->items > 0) {
        lists++;
        EXPECT_TRUE(n->widest <= n->view || n->hbar == 1)
            << "rows " << n->widest << " px wide in " << n->view << " px without scrolling";
      }
    }
    EXPECT_GT(texts, 0);
    if (std::string(c.top) == "form_crossfix") {
      EXPECT_EQ(lists, 1);
    }
    if (c.reference == nullptr) continue;
    const Node *top = shown.front();
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(capture_window(top->window, top->width, top->height, rgb));
    int y0 = 0;
    if (c.from != nullptr) {
      const Node *from = find_node(nodes, c.from);
      ASSERT_NE(from, nullptr);
      y0 = from->y - top->y;
      ASSERT_GT(y0, 0);
      ASSERT_LT(y0, top->height);
      rgb = rows_of(rgb, top->width, y0, top->height);
    }
    EXPECT_EQ(gstest::compare_with_reference(rgb, top->width, top->height - y0,
                                             std::string("crossfix/tests/references/") + c.reference),
              "");
  }
}

// Intervals of a damaged home file that are no number or beyond any
// scale: the controls open at the nearer end of each scale's range.
TEST_F(CrossfixWindow, ControlsOfDamagedIntervalsStayOnTheirScales) {
  build_project("odd", {}, false);
  const std::vector<unsigned char> bytes = qz::test::read_file(path("odd.cxh"));
  const std::string original(bytes.begin(), bytes.end());
  const char *kKeys[] = {"SECTIONLENGTH", "CONTOURINTERVAL", "COLORINTERVAL",
                         "TICKINTERVAL",  "SMOOTHING",       "ZOFFSETWIDTH"};
  const char *kScales[] = {"scale_controls_sectionlength", "scale_controls_contourinterval",
                           "scale_controls_colorinterval", "scale_controls_tickinterval",
                           "scale_controls_smoothing",     "scale_controls_zoffset"};
  const struct {
    const char *value;
    int positions[6];
  } cases[] = {
      {"nan", {1, 1, 1, 1, 1, 1}},
      {"1e300", {5000, 40000, 40000, 40000, 1000, 20}},
      {"-1e300", {1, 1, 1, 1, 1, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    std::string home = original;
    for (const char *key : kKeys) {
      const size_t at = home.find(std::string("\n") + key + "\t");
      ASSERT_NE(at, std::string::npos) << key;
      const size_t value = at + std::strlen(key) + 2, end = home.find('\n', value);
      home.replace(value, end - value, c.value);
    }
    ASSERT_TRUE(qz::test::write_file(path("odd.cxh"), home));
    gstest::Child host({gstest::bin_path("crfx_host"), "window", "-I", path("odd.cxh")}, env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
    const std::vector<Node> nodes = parse_dump(host.out());
    for (int k = 0; k < 6; ++k) {
      const Node *scale = find_node(nodes, kScales[k]);
      ASSERT_NE(scale, nullptr) << kScales[k];
      EXPECT_EQ(scale->text, std::to_string(c.positions[k])) << kScales[k];
    }
  }
}

// Biases of a home file past the biases dialog's scales (in tenths of a
// degree, beyond an int) stand at the nearer ends instead of converting out
// of range when the dialog opens.
TEST_F(CrossfixWindow, BiasesOfADamagedHomeFileStayOnTheirScales) {
  build_project("bias", {}, false);
  const std::vector<unsigned char> bytes = qz::test::read_file(path("bias.cxh"));
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string home, line;
  int files = 0;
  while (std::getline(in, line)) {
    if (line.rfind("FILE ", 0) == 0) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      ASSERT_EQ(w.size(), 16u) << line;
      w[11] = "1e300";   // heading bias in use
      w[12] = "-1e300";  // roll bias in use
      line.clear();
      for (const std::string &word : w) line += (line.empty() ? "" : " ") + word;
      files++;
    }
    home += line + "\n";
  }
  ASSERT_GE(files, 2);
  ASSERT_TRUE(qz::test::write_file(path("bias.cxh"), home));
  gstest::Child host({gstest::bin_path("crfx_host"), "window", "-I", path("bias.cxh"), "--", "pushButton_showcrossings",
                      "pushButton_analyzecrossings", "pushButton_naverr_biases"},
                     env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
  const std::vector<Node> nodes = parse_dump(host.out());
  for (const auto &[name, value] : {std::pair{"scale_biases_heading1", "99"}, std::pair{"scale_biases_roll1", "-99"},
                                    std::pair{"scale_biases_heading2", "99"}, std::pair{"scale_biases_roll2", "-99"}}) {
    const Node *scale = find_node(nodes, name);
    ASSERT_NE(scale, nullptr) << name;
    EXPECT_EQ(scale->text, value) << name;
  }
}

// The main list as the window shows it, for a project whose rows the test
// knows: each data file, each crossing and each tie, with the values the
// home file holds, under its title and column names.
TEST_F(CrossfixWindow, ListRowsShowTheProject) {
  build_project("rows", {}, true);
  HomeProject home(path("rows.cxh"));
  ASSERT_TRUE(home.ok);
  const crfx_project &p = home.p;
  ASSERT_GE(p.num_files, 2);
  ASSERT_GE(p.num_crossings, 1);
  ASSERT_EQ(p.num_ties, 1);
  std::vector<std::string> files, crossings, true_crossings;
  for (int i = 0; i < p.num_files; ++i) files.push_back(file_line(p, i));
  for (int i = 0; i < p.num_crossings; ++i) {
    crossings.push_back(crossing_line(p, i, false));
    if (p.crossings[i].truecrossing == 1) true_crossings.push_back(crossing_line(p, i, true));
  }
  const struct {
    const char *button, *title, *columns;
    std::vector<std::string> rows;  // empty: the ties, checked by value
  } cases[] = {
      {"pushButton_showdata", "Data Files:", "", files},
      {"pushButton_showcrossings", "Crossings:", "", crossings},
      {"pushButton_showtruecrossings", "True Crossings:", "", true_crossings},
      {"pushButton_showties", "Ties:",
       "  Xing Tie Stat Sur1:Fil1:Sec1:Nv1 Sur2:Fil2:Sec2:Nv2 Offx Offy Offz | S1 S2 S3 | Ex Ey Ez | Se Sr", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.button);
    gstest::Child host({gstest::bin_path("crfx_host"), "window", "-I", path("rows.cxh"), "--", c.button}, env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
    const std::vector<Node> nodes = parse_dump(host.out());
    const Node *title = find_node(nodes, "label_listdata");
    const Node *columns = find_node(nodes, "label_listcolumns");
    const Node *list = find_node(nodes, "list_data");
    ASSERT_TRUE(title != nullptr && columns != nullptr && list != nullptr);
    EXPECT_EQ(title->text, c.title);
    EXPECT_EQ(columns->text, *c.columns != '\0' ? c.columns : " ");
    if (!c.rows.empty()) {
      EXPECT_EQ(list->rows, c.rows);
      continue;
    }
    ASSERT_EQ(list->rows.size(), 1u);
    const std::string &row = list->rows[0];
    int crossing = -1, tie = -1;
    ASSERT_EQ(std::sscanf(row.c_str(), "%d %d", &crossing, &tie), 2) << row;
    ASSERT_GE(crossing, 0);
    ASSERT_LT(crossing, p.num_crossings);
    ASSERT_EQ(p.crossings[crossing].num_ties, 1);
    EXPECT_EQ(tie, 0);
    // The three offsets stand before the first "|".
    std::istringstream words(row.substr(0, row.find(" | ")));
    std::vector<std::string> all;
    for (std::string word; words >> word;) all.push_back(word);
    ASSERT_GE(all.size(), 3u) << row;
    const crfx_tie &t = p.crossings[crossing].ties[0];
    EXPECT_NEAR(std::stod(all[all.size() - 3]), t.offset_x_m, 0.005) << row;
    EXPECT_NEAR(std::stod(all[all.size() - 2]), t.offset_y_m, 0.005) << row;
    EXPECT_NEAR(std::stod(all[all.size() - 1]), t.offset_z_m, 0.005) << row;
  }
}

// The model plot in its tie-offsets style after an inversion: the one tie
// of the project stands in the middle of its slot at the horizontal offset
// the home file holds, and the plot is blank beside it.
TEST_F(CrossfixWindow, ModelPlotDrawsTheTieWhereItsOffsetIs) {
  build_project("plot", {}, true, 1.0, 3.0);
  const gstest::ChildResult inverted =
      gstest::run_child({gstest::bin_path("crfx_host"), "open", path("plot.cxh"), "invert"}, env(), 120000);
  ASSERT_EQ(inverted.exit_status, 0) << inverted.err;
  HomeProject home(path("plot.cxh"));
  ASSERT_TRUE(home.ok);
  ASSERT_NE(home.p.inversion_status, 0);
  ASSERT_EQ(home.p.num_ties, 1);
  const crfx_tie *tie = nullptr;
  for (int c = 0; c < home.p.num_crossings; ++c)
    if (home.p.crossings[c].num_ties == 1) tie = &home.p.crossings[c].ties[0];
  ASSERT_NE(tie, nullptr);
  gstest::Child host({gstest::bin_path("crfx_host"), "window", "-I", path("plot.cxh"), "--", "pushButton_showmodelplot",
                      "toggleButton_modelplot_tieoffsets"},
                     env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
  const std::vector<Node> nodes = parse_dump(host.out());
  const Node *area = find_node(nodes, "drawingArea_modelplot");
  ASSERT_NE(area, nullptr);
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(capture_window(area->window, area->width, area->height, rgb));
  // The plot's layout: panels 80 px narrower than the area from x 50, the
  // east-west panel's zero line half a panel plus 30 px down, the
  // north-south one's one and a half panels plus 60 px; one tie's slot is
  // the whole panel; the larger horizontal offset reaches 1 / 2.2 of a
  // panel's height, off its zero line: that panel is looked at.
  const int pw = area->width - 80, ph = (area->height - 120) / 3;
  const bool east = std::fabs(tie->offset_x_m) >= std::fabs(tie->offset_y_m);
  const double offset = east ? tie->offset_x_m : tie->offset_y_m;
  const int zero = east ? ph / 2 + 30 : (3 * ph) / 2 + 60;
  const double range = std::max(std::fabs(offset), 0.5);
  const int x = 50 + pw / 2;
  const int y = zero - static_cast<int>(ph / (2.2 * range) * offset);
  ASSERT_GT(std::abs(y - zero), 10) << offset;
  auto inked = [&](int cx, int cy) {
    int n = 0;
    for (int dy = -3; dy <= 3; dy++)
      for (int dx = -3; dx <= 3; dx++) {
        const int px = cx + dx, py = cy + dy;
        if (px < 0 || py < 0 || px >= area->width || py >= area->height) continue;
        const size_t k = (static_cast<size_t>(py) * area->width + px) * 3;
        n += rgb[k] < 200 || rgb[k + 1] < 200 || rgb[k + 2] < 200;
      }
    return n;
  };
  EXPECT_GE(inked(x, y), 8) << "the tie's square at " << x << "," << y << " for " << offset << " m";
  EXPECT_EQ(inked(50 + pw / 4, y), 0) << "nothing a quarter of the panel away";
  EXPECT_EQ(inked(50 + 3 * pw / 4, y), 0) << "nothing three quarters of the panel away";
}

// A user's locale with a decimal comma and local day names: the project
// written in C opens, the inversion started from the window is written back
// with decimal points, and the dates of its messages keep the ctime form.
TEST_F(CrossfixWindow, GermanLocaleKeepsProjectNumbersAndDatesInC) {
  const std::string locales = path("locales");
  fs::create_directories(locales);
  gstest::run_child({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"}, {}, 120000);
  if (!fs::exists(locales + "/de_DE.UTF-8/LC_NUMERIC")) GTEST_SKIP() << "no de_DE locale could be made";
  build_project("locale", {}, true, 1.0, 3.0);
  double tie_east = 0;
  {
    HomeProject before(path("locale.cxh"));
    ASSERT_TRUE(before.ok);
    ASSERT_EQ(before.p.num_ties, 1);
    for (int c = 0; c < before.p.num_crossings; ++c)
      if (before.p.crossings[c].num_ties == 1) tie_east = before.p.crossings[c].ties[0].offset_x_m;
  }
  std::vector<std::string> e = env();
  e.push_back("LOCPATH=" + locales);
  e.push_back("LC_ALL=de_DE.UTF-8");
  std::string messages;
  {
    gstest::Child host(
        {gstest::bin_path("crfx_host"), "window", "-I", path("locale.cxh"), "--", "pushButton_invertnav"}, e);
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
    messages = host.err();
  }
  HomeProject after(path("locale.cxh"));
  ASSERT_TRUE(after.ok);
  EXPECT_NE(after.p.inversion_status, 0);
  ASSERT_EQ(after.p.num_ties, 1);
  for (int c = 0; c < after.p.num_crossings; ++c) {
    if (after.p.crossings[c].num_ties == 1) {
      EXPECT_NEAR(after.p.crossings[c].ties[0].offset_x_m, tie_east, 1e-6);
    }
  }
  const auto bytes = qz::test::read_file(path("locale.cxh"));
  const std::string home(bytes.begin(), bytes.end());
  for (size_t at = home.find(','); at != std::string::npos; at = home.find(',', at + 1))
    EXPECT_FALSE(at > 0 && std::isdigit(static_cast<unsigned char>(home[at - 1])) &&
                 std::isdigit(static_cast<unsigned char>(home[at + 1])))
        << home.substr(home.rfind('\n', at) + 1, 80);
  // The window's messages carry dates too.
  int dates = 0;
  for (size_t at = messages.find(" at <"); at != std::string::npos; at = messages.find(" at <", at + 1), ++dates) {
    const std::string day = messages.substr(at + 5, 4);
    EXPECT_NE(std::string("Sun Mon Tue Wed Thu Fri Sat ").find(day), std::string::npos) << messages.substr(at, 32);
  }
  EXPECT_GT(dates, 0);
}

// Import with a format field that names no format: the error dialog says
// so and the project keeps its files; a number read only in part ("1e308"
// as 1) or wrapped past an int (as 71) would import the file as another.
TEST_F(CrossfixWindow, ImportRefusesAFormatFieldOfNoFormat) {
  build_project("fmt", {}, false);
  const std::string data = path("fmt_data/a.qz71");
  const struct {
    const char *text;
    int files;  // after the import; 2: refused
  } cases[] = {{"1e308", 2}, {"4294967367", 2}, {"0", 2}, {"71", 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    gstest::Child host(
        {gstest::bin_path("crfx_host"), "window", "-I", path("fmt.cxh"), "--", "pushButton_importdata",
         std::string("text:textField_format:") + c.text, "text:fileSelectionBox:" + data, "ok:fileSelectionBox"},
        env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
    const std::vector<Node> nodes = parse_dump(host.out());
    const Node *board = find_node(nodes, "bulletinBoard_error");
    const Node *line = find_node(nodes, "label_error_one");
    ASSERT_TRUE(board != nullptr && line != nullptr);
    const bool refused = c.files == 2;
    EXPECT_EQ(board->managed, refused ? 1 : 0);
    if (refused) {
      EXPECT_EQ(line->text, "Unable to import the selected file!");
      for (const char *name : {"label_error_one", "label_error_two", "label_error_three"}) {
        const Node *label = find_node(nodes, name);
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->need_w, label->room_w) << name << ": " << label->text;
      }
    }
    HomeProject home(path("fmt.cxh"));
    ASSERT_TRUE(home.ok);
    ASSERT_EQ(home.p.num_files, c.files);
    if (!refused) {
      EXPECT_EQ(home.p.files[2].format, 71);
    }
  }
}

TEST_F(CrossfixWindow, QuitAfterOneTieEditWritesIt) {
  build_project("quit", {}, false);
  {
    HomeProject before(path("quit.cxh"));
    ASSERT_TRUE(before.ok);
    ASSERT_GE(before.p.num_crossings, 1);
    ASSERT_EQ(before.p.crossings[0].status, CRFX_CROSSING_UNSET);
  }
  gstest::Child child({gstest::bin_path("crossfix"), "-V", "-I", path("quit.cxh")}, env());
  ASSERT_TRUE(wait_err(child, 0, "Data Files:\n"));
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = top("crossfix")) != 0; }));
  size_t mark = child.err().size();
  pick(shell, kView, 4);
  ASSERT_TRUE(wait_err(child, mark, "Crossings:\n"));
  // Picking the crossing opens it in the analysis window.
  const Box list = list_area(shell);
  click(list.x + 40, list.y + 12);
  Window naverr = 0;
  ASSERT_TRUE(wait_for([&] { return (naverr = top("Crossfix: Nav Error at Crossings")) != 0; }, 120000));
  snapshot("quit_crossing_open");
  const Box n = box(display(), naverr);
  mark = child.err().size();
  click(n.x + 400, n.y + 25);  // Skip Crossing
  ASSERT_TRUE(wait_err(child, mark, "Set crossing 0 to be ignored"));
  snapshot("quit_skipped");
  // Without a window manager the analysis window covers the menu bar.
  xdotool({"windowmove", "--sync", std::to_string(naverr), "0", "600"});
  pick(shell, kFile, 7);
  const gstest::ChildResult result = child.wait(120000);
  EXPECT_EQ(result.exit_status, 1);
  HomeProject after(path("quit.cxh"));
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.p.crossings[0].status, CRFX_CROSSING_SKIP) << "the edit below the autosave count was written";
}

// Drags over the misfit plots of the analysis window and then Quit: the host
// ends as the program does, with no leak reported at exit (Motif keeps
// strings of its own for the life of the process).
TEST_F(CrossfixWindow, QuitAfterManyDragsReportsNoLeak) {
  build_project("drags", {}, false);
  for (const char *area : {"drawingArea_naverr_corr", "drawingArea_naverr_zcorr"}) {
    SCOPED_TRACE(area);
    std::vector<std::string> args = {
        gstest::bin_path("crfx_host"), "window", "-I", path("drags.cxh"), "--", "pushButton_showcrossings",
        "pushButton_analyzecrossings"};
    for (int k = 0; k < 12; ++k) args.push_back(std::string("drag:") + area + ":1:100:10:200:40");
    args.push_back("pushButton_quit");
    const gstest::ChildResult r = gstest::run_child(args, env(), 120000);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1) << r.err;  // Quit ends the program with 1
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
  }
}

}  // namespace

}  // namespace test_crossfix_gui_window
