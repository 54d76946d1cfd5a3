// Decisions of the interactive program's main window, without a display:
// block numbering, button sensitivities, list lines, interval snapping and
// the resource-setting callback's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "crossfix_gui.hpp"
#include "crossfix_gui_callbacks.hpp"

namespace test_crossfix_gui_logic {

namespace {

using crossfix::gui::Flags;

// A project in memory: files of surveys 0, 0 and 1 with two sections
// each, and four crossings.
class CrossfixGuiState : public testing::Test {
 protected:
  // The program state crfx is one global shared by all tests, so it is put back to its defaults
  // before a test, with the project marked closed first.
  void SetUp() override {
    crfx.project.open = 0;
    crossfix_init_globals();
  }
  void TearDown() override {
    crfx.project.open = 0;
    crfx.project.files.clear();
    crfx.project.crossings.clear();
    crossfix_init_globals();
  }

  // Nothing here exists on disk: the project is filled in by hand and merely marked open. The
  // inversion, grid and analysed-crossing counters are not touched, so a test that depends on them
  // sets them itself.
  void make_project() {
    crfx_project &p = crfx.project;
    p.open = 1;
    const int blocks[] = {0, 0, 1};
    p.num_files = 3;
    p.files.resize(3);
    for (int i = 0; i < 3; ++i) {
      crfx_file &f = p.files[i];
      f.id = i;
      f.block = blocks[i];
      f.status = CRFX_FILE_GOODNAV;
      std::snprintf(f.path, sizeof(f.path), "/data/line%d.all", i);
      f.num_sections = 2;
      f.sections.resize(2);
      for (int k = 0; k < 2; ++k) {
        f.sections[k].btime_d = 1.6e9 + 3600.0 * i + 600.0 * k;
        f.sections[k].etime_d = f.sections[k].btime_d + 300.0;
      }
    }
    // (file1, section1, file2, section2, overlap, true, ties)
    const int rows[][7] = {
        {0, 0, 1, 1, 60, 1, 1}, {0, 1, 2, 0, 30, 0, 2}, {2, 1, 1, 0, 12, 1, 0}, {1, 1, 2, 1, 5, 0, 0}};
    // Crossings 0 and 2 are true crossings. Crossing 2 is stored with file 2 (survey 1) ahead of
    // file 1 (survey 0), the reverse of crossings 1 and 3, which the block filter test relies on.
    p.num_crossings = 4;
    p.crossings.resize(4);
    for (int i = 0; i < 4; ++i) {
      crfx_crossing &c = p.crossings[i];
      c.file_id_1 = rows[i][0];
      c.section_1 = rows[i][1];
      c.file_id_2 = rows[i][2];
      c.section_2 = rows[i][3];
      c.overlap = rows[i][4];
      c.truecrossing = rows[i][5];
      c.num_ties = rows[i][6];
      c.status = c.num_ties > 0 ? CRFX_CROSSING_SET : CRFX_CROSSING_UNSET;
      // The sigmas are all different, 1.0 for the tie of crossing 0 and 2.0 and 2.5 for those of
      // crossing 1, so sorting by error has a single right answer.
      for (int j = 0; j < c.num_ties; ++j) {
        c.ties[j].status = CRFX_TIE_XYZ;
        c.ties[j].inversion_status = 2;
        c.ties[j].sigma_m = 1.0 + i + 0.5 * j;
      }
    }
    // One tie on crossing 0 and two on crossing 1; keep this in step with the last column of the
    // table.
    p.num_ties = 3;
  }

  // Turns the name and state pairs into a map. Tests look names up with at(), which throws on an
  // unknown widget name, so a renamed button cannot pass unnoticed.
  static std::map<std::string, bool> sensitivity(int work_mode = 0) {
    std::map<std::string, bool> m;
    for (const auto &[name, on] : crossfix::gui::sensitivities(crfx, Flags{work_mode, false})) m[name] = on;
    return m;
  }
};

// The language procedure sets the locale from the environment when the
// display opens (here C.UTF-8, which every system has); the project and
// parameter files need numbers and dates in C whatever the user's locale.
TEST(CrossfixGuiLocale, LanguageProcKeepsNumbersAndDatesInC) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  std::setlocale(LC_ALL, "C");
  const char *old = std::getenv("LC_ALL");
  // Copied now, because setenv may invalidate the pointer getenv returned. Afterwards the pointer
  // serves just to tell whether the variable was set.
  const std::string saved = old != nullptr ? old : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  crossfix::gui::set_language_proc();
  // Putting the toolkit's own back hands out the installed one.
  const XtLanguageProc installed = XtSetLanguageProc(nullptr, nullptr, nullptr);
  char from_environment[] = "";
  // Called directly, as the toolkit would when it opens a display. The argument is a writable
  // array because the procedure's type takes a non-const string.
  const std::string language = installed(nullptr, from_environment, nullptr);
  // The names are copied into strings before the locale is reset, since a later setlocale call may
  // overwrite what an earlier one returned.
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr), numeric = std::setlocale(LC_NUMERIC, nullptr),
                    time = std::setlocale(LC_TIME, nullptr);
  std::setlocale(LC_ALL, "C");
  // A variable that was not set is removed again rather than left behind empty, so later tests see
  // the environment they started with.
  if (old != nullptr)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_EQ(language, "C.UTF-8");
  EXPECT_EQ(ctype, "C.UTF-8");
  EXPECT_EQ(numeric, "C");
  EXPECT_EQ(time, "C");
}

TEST(CrossfixGuiBlocks, NumberingPairsSurveysLowerFirst) {
  // The numbers follow s2 * (s2 + 1) / 2 + s1 with s1 the lower survey: surveys 0 and 3 give 6 + 0
  // = 6, and 2 and 2 give 3 + 2 = 5. A further survey therefore adds blocks at the end without
  // renumbering the earlier ones.
  struct Case {
    int s1, s2, block;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 2}, {0, 2, 3}, {2, 2, 5}, {0, 3, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.s1 << " vs " << c.s2);
    EXPECT_EQ(crossfix::gui::block_number(c.s1, c.s2), c.block);
    int s1 = 0, s2 = 0;
    ASSERT_TRUE(crossfix::gui::block_pair(c.block, s1, s2));
    EXPECT_EQ(s1, c.s1);
    EXPECT_EQ(s2, c.s2);
  }
  int s1 = 0, s2 = 0;
  // A negative block is refused, and the first survey is set to -1 so that it cannot pass for
  // survey 0.
  EXPECT_FALSE(crossfix::gui::block_pair(-1, s1, s2));
  EXPECT_EQ(s1, -1);
}

TEST_F(CrossfixGuiState, SensitivitiesFollowProjectFilesAndWork) {
  const char *kModeButtons[] = {"pushButton_showsurveys", "pushButton_showdata", "pushButton_showtiessorted"};
  const char *kActions[] = {"pushButton_autopick", "pushButton_analyzecrossings", "pushButton_zerozoffsets",
                            "pushButton_invertnav"};
  // The last five columns are the expected states of groups of buttons. While work runs, the list
  // modes stay usable, but actions, closing and importing are off.
  struct Case {
    const char *what;
    bool open, files;
    int work_mode;
    bool modes, actions, newopen, close, import;
  } cases[] = {
      {"no project", false, false, 0, false, false, true, false, false},
      {"no files", true, false, 0, false, false, false, true, true},
      {"busy", true, true, 3, true, false, false, false, false},
      {"idle with files", true, true, 0, true, true, false, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Run by hand between cases, since the fixture does this once per test and the files of one
    // case would otherwise remain for the next.
    TearDown();
    SetUp();
    if (c.files) make_project();
    // Must follow make_project, which marks the project open by itself.
    crfx.project.open = c.open ? 1 : 0;
    const auto m = sensitivity(c.work_mode);
    // The data button is expected off in all four cases, even where the other two modes are on.
    for (const char *name : kModeButtons)
      EXPECT_EQ(m.at(name), c.modes && std::string(name) != "pushButton_showdata") << name;
    EXPECT_EQ(m.at("toggleButton_showselectedsection"), c.modes);
    for (const char *name : kActions) EXPECT_EQ(m.at(name), c.actions) << name;
    EXPECT_EQ(m.at("pushButton_new"), c.newopen);
    EXPECT_EQ(m.at("pushButton_open"), c.newopen);
    EXPECT_EQ(m.at("pushButton_close"), c.close);
    EXPECT_EQ(m.at("pushButton_importdata"), c.import);
    // No case sets an inversion status, so there is no solution to apply or to plot.
    EXPECT_FALSE(m.at("pushButton_applynav"));
    EXPECT_FALSE(m.at("pushButton_showmodelplot"));
  }
}

TEST_F(CrossfixGuiState, SensitivitiesWithACurrentInversionAndSelections) {
  make_project();
  crfx_project &p = crfx.project;
  p.inversion_status = CRFX_MODEL_CURRENT;
  p.grid_status = CRFX_MODEL_CURRENT;
  p.num_truecrossings = 2;
  // One of two true crossings is analysed: enough to keep inversion off, although the model and
  // grid are marked current.
  p.num_truecrossings_analyzed = 1;
  p.num_crossings_analyzed = 2;
  auto m = sensitivity();
  EXPECT_TRUE(m.at("pushButton_applynav"));
  EXPECT_TRUE(m.at("pushButton_newcrossings"));
  EXPECT_TRUE(m.at("pushButton_showmodelplot"));
  EXPECT_TRUE(m.at("pushButton_visualize"));
  EXPECT_FALSE(m.at("pushButton_updategrids"));
  EXPECT_FALSE(m.at("pushButton_invertnav")) << "a true crossing is unanalyzed and only 2 are analyzed";
  // Navigation status: the selected file's own status is greyed.
  crfx.crfx_file_select = 1;
  // File 1 has good navigation from make_project, so that choice is greyed and poor navigation is
  // offered. The tie modes stay off because no tie list is shown yet.
  m = sensitivity();
  EXPECT_TRUE(m.at("pushButton_poornav"));
  EXPECT_FALSE(m.at("pushButton_goodnav"));
  EXPECT_FALSE(m.at("pushButton_tie_xy"));
  // Tie modes in the tie list: the selected tie's mode is greyed.
  crfx.crfx_view_list = 9;
  crfx.crfx_crossing_select = 1;
  crfx.crfx_tie_select = 1;
  // Crossing 1 has two ties and the second is selected; changing its mode from XYZ to XY shows
  // that the greyed button follows the tie itself.
  p.crossings[1].ties[1].status = CRFX_TIE_XY;
  m = sensitivity();
  EXPECT_FALSE(m.at("pushButton_tie_xy"));
  EXPECT_TRUE(m.at("pushButton_tie_z"));
  EXPECT_TRUE(m.at("pushButton_tie_xyz"));
  // File 1 is still selected, yet its navigation status can no longer be changed while the tie
  // list is shown.
  EXPECT_FALSE(m.at("pushButton_goodnav"));
  EXPECT_FALSE(m.at("pushButton_naverr_nextunset"));
}

TEST_F(CrossfixGuiState, CrossingListsMarksFiltersAndTheSelection) {
  make_project();
  // Mode 8 marks true crossings with a blank, the others with X.
  crfx.crfx_view_list = 8;
  auto content = crossfix::gui::list_content(crfx, -1);
  EXPECT_EQ(content.header, "True Crossings:");
  ASSERT_EQ(content.lines.size(), 2u);
  // A line holds the mark, the crossing number, survey:file:section of both sides, the overlap and
  // the number of ties. Here that is crossing 0, survey 0 file 0 section 0 against survey 0 file 1
  // section 1, overlap 60, one tie.
  EXPECT_EQ(content.lines[0], "*     0 00:000:000 00:001:001  60  1");
  EXPECT_EQ(content.lines[1], "U     2 01:002:001 00:001:000  12  0");
  // A selected crossing failing the mode's test stays listed.
  crfx.crfx_view_list = 7;
  crfx.crfx_crossing_select = 1;
  content = crossfix::gui::list_content(crfx, -1);
  ASSERT_EQ(content.lines.size(), 2u);
  EXPECT_EQ(content.lines[1], "*     1 00:000:001 01:002:000  30  2");
  EXPECT_EQ(content.selected, 1);
  // Filter 3 takes the block's surveys in stored order only; the block
  // line counts both orders.
  crfx.crfx_crossing_select = -1;
  crfx.crfx_view_list = 4;
  crfx.crfx_view_mode = 3;
  crfx.crfx_survey_select1 = 0;
  crfx.crfx_survey_select2 = 1;
  content = crossfix::gui::list_content(crfx, 1);
  EXPECT_EQ(content.header, "Crossings of Survey-vs-Survey Block 1:");
  // Crossings 1 and 3 run from survey 0 to survey 1. Crossing 2 joins the same surveys but is
  // stored the other way round, so it is left out.
  ASSERT_EQ(content.lines.size(), 2u);
  EXPECT_NE(content.lines[0].find("    1 00:000:001 01:002:000"), std::string::npos);
  EXPECT_NE(content.lines[1].find("    3 00:001:001 01:002:001"), std::string::npos);
  crfx.crfx_view_list = 1;
  content = crossfix::gui::list_content(crfx, 1);
  // Surveys 0 and 1 make three blocks: 0 with 0, 0 with 1, and 1 with 1.
  ASSERT_EQ(content.lines.size(), 3u);
  // The final crossing count of 3 takes in crossings 1, 2 and 3, whichever survey is stored first;
  // both ties belong to crossing 1.
  EXPECT_EQ(content.lines[1], "block 0001: Survey 00 vs Survey 01 : Crossings:    1    0    1    3 : Ties:    2");
  EXPECT_EQ(content.selected, 1);
}

TEST_F(CrossfixGuiState, SortedTiesLargestErrorFirstAndEmptyList) {
  make_project();
  crfx_project &p = crfx.project;
  p.crossings[0].ties[0].inversion_status = 0;  // no result: last
  crfx.crfx_view_list = 10;
  crfx.crfx_view_mode = 0;
  auto content = crossfix::gui::list_content(crfx, -1);
  EXPECT_EQ(content.header.rfind("Sorted Ties:  Xing Tie Stat", 0), 0u) << content.header;
  ASSERT_EQ(content.lines.size(), 3u);
  // Crossing 1 leads with its tie 1 (sigma 2.5), then its tie 0 (2.0). The tie of crossing 0 comes
  // last for want of a result.
  EXPECT_EQ(content.lines[0].substr(0, 9), "     1  1");
  EXPECT_EQ(content.lines[1].substr(0, 9), "     1  0");
  EXPECT_EQ(content.lines[2].substr(0, 9), "     0  0");
  EXPECT_EQ(content.lines[2].find('|', content.lines[2].find('|') + 1), std::string::npos)
      << "a tie without a result shows no errors";

  // Many ties without a result compare inconsistently; the sort still ends
  // with every key once.
  p.crossings.resize(40);
  // The copies share crossing 3's tie values, so their ties differ in nothing but whether they
  // have a result, and about a third have none.
  for (int i = 4; i < 40; ++i) {
    p.crossings[i] = p.crossings[3];
    p.crossings[i].num_ties = 11;
    for (int j = 0; j < 11; ++j) p.crossings[i].ties[j].inversion_status = (i + j) % 3 == 0 ? 0 : 2;
  }
  p.num_crossings = 40;
  std::vector<int> keys = crossfix::gui::sorted_tie_keys(crfx);
  // The three original ties plus 36 crossings of 11 make 399 keys. The project's own tie counter
  // still says 3, so the keys have to come from the crossings.
  ASSERT_EQ(keys.size(), 3u + 36u * 11u);
  std::vector<int> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  // Equal keys become neighbours once sorted; with the right count and no equal neighbours, none
  // was lost or repeated.
  EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());

  for (crfx_crossing &c : p.crossings) c.num_ties = 0;
  content = crossfix::gui::list_content(crfx, -1);
  EXPECT_TRUE(content.lines.empty());
  EXPECT_EQ(content.selected, -1);
}

TEST(CrossfixGuiScales, IntervalSnapsAndRangeChanges) {
  struct Case {
    int value, max, snapped, new_max;
  } cases[] = {
      {347, 5000, 300, 5000}, {2760, 40000, 3000, 40000}, {2500, 40000, 2500, 40000}, {750, 5000, 1000, 5000},
      {75, 5000, 100, 5000},  {12, 5000, 10, 5000},       {7, 5000, 5, 5000},         {5, 5000, 5, 5000},
      {500, 500, 500, 40000}, {1, 40000, 1, 500},         {1, 5000, 1, 5000},         {5000, 5000, 5000, 5000},
  };
  // The table fits rounding to a step that grows with the value: 2760 is 5.52 steps of 500 and
  // goes to 3000, 347 is 3.47 steps of 100 and goes to 300. The range changes at its ends: 500 of
  // 500 widens it to 40000, and 1 of 40000 narrows it to 500, while a range of 5000 stays.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " of " << c.max);
    // A copy, because the call changes the maximum in place.
    int max = c.max;
    EXPECT_EQ(crossfix::gui::snap_interval(c.value, max), c.snapped);
    EXPECT_EQ(max, c.new_max);
  }
  // In all four cases the maximum lies above the first argument, even when that is as large as the
  // third: 100000 gives 200000.
  EXPECT_EQ(crossfix::gui::soundings_maximum(1000, 1000, 100000), 50000);
  EXPECT_EQ(crossfix::gui::soundings_maximum(1000, 1000, 3000), 2000);
  EXPECT_EQ(crossfix::gui::soundings_maximum(100000, 1000, 100000), 200000);
  EXPECT_EQ(crossfix::gui::soundings_maximum(5000, 1000, 100000), 100000);
}

TEST(CrossfixGuiFormatField, WholeIntsOnlyAndNoNumberKeepsTheFormat) {
  // Text without a number is accepted and leaves the format alone; a number that is not a whole
  // int is refused and also leaves it alone. 4294967367 is 2^32 + 71, which would pass for format
  // 71 if it were cut to 32 bits.
  struct Case {
    std::string text;
    bool ok;
    int format;  // after, from 58
  } cases[] = {
      {"71", true, 71},
      {" -1 ", true, -1},
      {"+121\t", true, 121},
      {"0", true, 0},
      {"", true, 58},
      {"abc", true, 58},
      {"nan", true, 58},
      {"inf", true, 58},
      {"-", true, 58},
      {"1e308", false, 58},
      {"1.5", false, 58},
      {"71abc", false, 58},
      {"4294967367", false, 58},
      {"-2147483649", false, 58},
      {"2147483647", true, 2147483647},
      {std::string(5000, '7'), false, 58},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Starting from 58, a value the valid texts do not use, shows whether the field was written or
    // left.
    int format = 58;
    EXPECT_EQ(crossfix::gui::format_field_value(c.text, format), c.ok);
    EXPECT_EQ(format, c.format);
  }
}

TEST(CrossfixGuiSetValues, SyntaxErrorsSkipOrStop) {
  // A line lacking its dot or its equals sign counts as an error and is skipped, so the next line
  // still yields an item. An empty widget name or value ends the parsing, and the valid line after
  // it is lost. A dot inside the value is an error too.
  struct Case {
    const char *text;
    int errors;
    std::vector<std::string> widgets;
  } cases[] = {
      {"label_format.labelString=SONARCORE Format ID:", 0, {"label_format"}},
      {"noDotHere\n label_format . labelString = X ", 1, {"label_format"}},
      {"a.b\nc.d=e", 1, {"c"}},
      {"  .title=x\nlabel_format.labelString=Y", 1, {}},
      {"a.b=  \nc.d=e", 1, {}},
      {"w.title=Version 1.5", 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The start value of -1 shows that the parser sets the count itself, also when there are no
    // errors.
    int errors = -1;
    const auto items = crossfix::gui::parse_set_values(c.text, errors);
    EXPECT_EQ(errors, c.errors);
    std::vector<std::string> widgets;
    for (const auto &item : items) widgets.push_back(item.widget);
    EXPECT_EQ(widgets, c.widgets);
  }
  int errors = 0;
  // Blanks around the widget, resource and value are trimmed, while those inside the value and its
  // closing colon are kept.
  auto one = crossfix::gui::parse_set_values(" label_format . labelString = SONARCORE Format ID: ", errors);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].resource, "labelString");
  EXPECT_EQ(one[0].value, "SONARCORE Format ID:");
  // Data beyond the item limit is ignored.
  std::string many;
  for (int k = 0; k < 1500; ++k) many += "w" + std::to_string(k) + ".r=v\n";
  EXPECT_EQ(crossfix::gui::parse_set_values(many.c_str(), errors).size(), 1024u);
  // Null data gives an empty list, so a callback registered without data has nothing to set.
  EXPECT_TRUE(crossfix::gui::parse_set_values(nullptr, errors).empty());
}

}  // namespace

}  // namespace test_crossfix_gui_logic
