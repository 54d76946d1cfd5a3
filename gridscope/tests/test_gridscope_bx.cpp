// Form utilities on the private X server: converters, conversion front end,
// widget lookup by name and the resource-table helpers.
#include <X11/StringDefs.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <gtest/gtest.h>

#include <string>

#include <Xm/ToggleB.h>

#include "gridscope/bx_utils.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gs_xharness.hpp"

namespace test_gridscope_bx {

namespace {

// Components of a compound string: "DL"/"DR" directions, T[tag]'text'
// (the tag only when it is not the default one), "S" separators. A
// direction is a state: one that repeats the current one is not listed.
std::string describe(XmString string) {
  std::string out;
  XmStringContext context = nullptr;
  if (!XmStringInitContext(&context, string)) return "<bad>";
  // Holds a tag until the next text uses it up. A second tag before any text replaces the first,
  // which is why "#a#b" is listed as T[b].
  std::string tag;
  std::string direction;
  while (true) {
    unsigned int length = 0;
    XtPointer value = nullptr;
    // Motif allocates value for the caller. The breaks inside the switch leave only the switch, so
    // each component reaches the XtFree below; XtFree accepts the null of a component without a
    // value.
    const XmStringComponentType type = XmStringGetNextTriple(context, &length, &value);
    if (type == XmSTRING_COMPONENT_END) break;
    std::string piece;
    switch (type) {
      case XmSTRING_COMPONENT_DIRECTION:
        piece = *static_cast<XmStringDirection *>(value) == XmSTRING_DIRECTION_R_TO_L ? "DR" : "DL";
        // An empty piece is left out of the listing, so a repeated direction leaves no trace and
        // no extra blank.
        if (piece == direction)
          piece.clear();
        else
          direction = piece;
        break;
      case XmSTRING_COMPONENT_TAG:
        tag.assign(static_cast<char *>(value), length);
        break;
      case XmSTRING_COMPONENT_TEXT:
      case XmSTRING_COMPONENT_LOCALE_TEXT: {
        const std::string text(static_cast<char *>(value), length);
        // A locale text component brings no separate tag, so it is listed like a text with the
        // default one.
        const bool default_tag = tag.empty() || tag == XmFONTLIST_DEFAULT_TAG || type == XmSTRING_COMPONENT_LOCALE_TEXT;
        piece = "T" + (default_tag ? std::string() : "[" + tag + "]") + "'" + text + "'";
        tag.clear();
        break;
      }
      case XmSTRING_COMPONENT_SEPARATOR:
        piece = "S";
        break;
      default:
        break;
    }
    XtFree(static_cast<char *>(value));
    if (!piece.empty()) out += (out.empty() ? "" : " ") + piece;
  }
  XmStringFreeContext(context);
  return out;
}

class GridscopeForms : public gstest::XvfbTest {
 protected:
  void SetUp() override {
    // The base class comes first: it provides the server whose display name is used below.
    XvfbTest::SetUp();
    XtToolkitInitialize();
    app_ = XtCreateApplicationContext();
    int argc = 0;
    // A connection of its own, apart from the one the base fixture holds. The name "gstest" and
    // class "GsTest" are also the first parts of the resource names looked up in the database
    // test.
    xdisplay_ = XtOpenDisplay(app_, display_name().c_str(), "gstest", "GsTest", nullptr, 0, &argc, nullptr);
    ASSERT_NE(xdisplay_, nullptr);
    shell_ = XtVaAppCreateShell("gstest", "GsTest", applicationShellWidgetClass, xdisplay_, nullptr);
    RegisterBxConverters(app_);
    form_ = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell_, nullptr);
    // The two buttons sit in different rows, so a lookup that starts at one of them reaches the
    // other only by climbing to the form and going down again.
    row_a_ = XtVaCreateManagedWidget("rowA", xmRowColumnWidgetClass, form_, nullptr);
    button1_ = XtVaCreateManagedWidget("button1", xmPushButtonWidgetClass, row_a_, nullptr);
    row_b_ = XtVaCreateManagedWidget("rowB", xmRowColumnWidgetClass, form_, nullptr);
    button2_ = XtVaCreateManagedWidget("button2", xmPushButtonWidgetClass, row_b_, nullptr);
  }
  void TearDown() override {
    // Takes the form, rows and buttons along. The shell is still null when the display could not
    // be opened, as TearDown runs even after a failed SetUp.
    if (shell_ != nullptr) XtDestroyWidget(shell_);
    // The application context and its display stay open to the end of the
    // process: Motif keeps state per display, found by the Display's
    // address, and a display opened later at the same address (another
    // suite's) would be handed this one's fonts, which its connection does
    // not know.
  }

  std::string convert_string(const std::string &text) {
    // The size counts the terminating null, as Xt expects for string sources.
    XrmValue from = {static_cast<unsigned int>(text.size() + 1), const_cast<char *>(text.c_str())};
    XmString result = nullptr;
    // Pointing to.addr at a local makes Xt store the converted value there; the string behind it
    // then belongs to this method, which frees it after describing it.
    XrmValue to = {sizeof result, reinterpret_cast<XPointer>(&result)};
    if (!XtConvertAndStore(shell_, XmRString, &from, XmRXmString, &to)) return "<failed>";
    std::string description = describe(result);
    XmStringFree(result);
    return description;
  }

  std::string convert_table(const std::string &text) {
    XrmValue from = {static_cast<unsigned int>(text.size() + 1), const_cast<char *>(text.c_str())};
    XmStringTable table = nullptr;
    XrmValue to = {sizeof table, reinterpret_cast<XPointer>(&table)};
    if (!XtConvertAndStore(shell_, XmRString, &from, XmRXmStringTable, &to)) return "<failed>";
    std::string description = "[";
    // The table ends with a null pointer, so the empty text gives "[]". The strings are freed one
    // by one before the array that holds their addresses.
    for (XmStringTable p = table; *p != nullptr; p++) {
      description += (p == table ? "" : " | ") + describe(*p);
      XmStringFree(*p);
    }
    XtFree(reinterpret_cast<char *>(table));
    return description + "]";
  }

  XtAppContext app_ = nullptr;
  Display *xdisplay_ = nullptr;
  Widget shell_ = nullptr;
  Widget form_ = nullptr;
  Widget row_a_ = nullptr;
  Widget row_b_ = nullptr;
  Widget button1_ = nullptr;
  Widget button2_ = nullptr;
};

// The expected values spell out the syntax. Text without a leading "::" is split into lines at
// newlines. After it, t puts a separator behind its segment, even one without text, and r turns
// the direction for that segment only: "abc" is DR and the following "def" is DL again.
TEST_F(GridscopeForms, StringConverterReadsTheSegmentSyntax) {
  const struct {
    const char *text;
    const char *expected;
  } cases[] = {
      {"one\ntwo", "DL T'one' S T'two'"},
      {"::plain \\\"text", "DL T'plain \"text'"},
      {":::t\"line1\":t\"line2\"", "DL T'line1' S T'line2' S"},
      // the toolkit joins adjacent texts of one tag; the line stays one
      {"::\"a\nb\":t\"c\\nd\"", "DL T'a\nbc\nd' S"},
      {"::\"ab\"\"cd\"", "DL T'abcd'"},
      {"::#x\"ab\"#y\"cd\"", "DL T[x]'ab' T[y]'cd'"},
      {"::#big:t\"Head\"\"body\"", "DL T[big]'Head' S T'body'"},
      {"::\"say \\\"hi\\\"\"", "DL T'say \"hi\"'"},
      {"::\"a\\:b\\#c\\\\\"", "DL T'a:b#c\\'"},
      {":::r\"abc\"\"def\"", "DL DR T'abc' DL T'def'"},
      {":::t:R\"abc\":F\"def\"", "DL DR T'abc' S DL T'def'"},
      {":::t:t\"x\"", "DL S T'x' S"},
      {"::#a#b\"x\"", "DL T[b]'x'"},
      {"::\"open", "DL T'open'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(convert_string(c.text), c.expected);
  }
}

// Commas and newlines split, but not within quotes or after a backslash, and the backslash stays
// in the text. Each piece then goes through the string syntax, so the t segment still yields its
// separator.
TEST_F(GridscopeForms, TableConverterSplitsOutsideQuotes) {
  const struct {
    const char *text;
    const char *expected;
  } cases[] = {
      {"a,b\nc", "[DL T'a' | DL T'b' | DL T'c']"},      {"\"x,y\",z", "[DL T'\"x,y\"' | DL T'z']"},
      {"p\\,q,r", "[DL T'p\\,q' | DL T'r']"},           {"", "[]"},
      {":::t\"one\",two", "[DL T'one' S | DL T'two']"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(convert_table(c.text), c.expected);
  }
}

TEST_F(GridscopeForms, ConvertGivesValuesOrAddressesByType) {
  Boolean ok = False;
  const XtArgVal red = BX_CONVERT(shell_, "red", XmRPixel, 0, &ok);
  EXPECT_TRUE(ok);
  // The pixel itself is returned, not its address. The mask drops bits above the 24 colour bits;
  // the expected value relies on red being the high byte of the server's visual.
  EXPECT_EQ(static_cast<unsigned long>(red) & 0xffffff, 0xff0000u);

  ok = False;
  const XtArgVal address = BX_CONVERT(shell_, "2.5", "Double", 0, &ok);
  ASSERT_TRUE(ok);
  // For a Double the result is an address to read through, unlike the pixel above.
  EXPECT_DOUBLE_EQ(*reinterpret_cast<double *>(address), 2.5);

  ok = False;
  const XtArgVal fonts =
      BX_CONVERT(shell_, "-*-helvetica-bold-r-normal-*-*-140-75-75-*-*-iso8859-1", XmRFontList, 0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(fonts, 0);

  // Set to True beforehand, so that False can only come from the failed conversion.
  ok = True;
  EXPECT_EQ(BX_CONVERT(shell_, "nosuchcolour", XmRPixel, 0, &ok), 0);
  EXPECT_FALSE(ok);
}

TEST_F(GridscopeForms, WidgetsFoundThroughTheParents) {
  // Brackets and blanks are dropped, and the result follows the order of the list, not that of the
  // tree. A null ends the array, which the caller frees; the widgets stay as they are.
  Widget *found = BxWidgetIdsFromNames(button1_, "form", "  [ button2 ,rowA , button1 ]  ");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found[0], button2_);
  EXPECT_EQ(found[1], row_a_);
  EXPECT_EQ(found[2], button1_);
  EXPECT_EQ(found[3], nullptr);
  XtFree(reinterpret_cast<char *>(found));

  testing::internal::CaptureStdout();
  // An unknown name is reported and passed over without leaving a gap, so button2 moves up to
  // index 0.
  found = BxWidgetIdsFromNames(row_b_, "myform", "nosuch, button2");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Callback Error (myform):\n\tCannot find widget *nosuch\n");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found[0], button2_);
  EXPECT_EQ(found[1], nullptr);
  XtFree(reinterpret_cast<char *>(found));
}

TEST_F(GridscopeForms, ManageCallbacksActOnTheNamedWidgets) {
  // A writable array, since callback data is not const. The same array serves both calls, so the
  // first must leave the names intact for the second to find the widgets.
  char names[] = "button2, rowA";
  BxUnmanageCB(button1_, names, nullptr);
  EXPECT_FALSE(XtIsManaged(button2_));
  EXPECT_FALSE(XtIsManaged(row_a_));
  BxManageCB(button1_, names, nullptr);
  EXPECT_TRUE(XtIsManaged(button2_));
  EXPECT_TRUE(XtIsManaged(row_a_));
}

TEST_F(GridscopeForms, ResourceTablesReadAndFillTheDatabase) {
  XrmDatabase db = XrmGetDatabase(xdisplay_);
  XrmPutLineResource(&db, "first.panel.label.fontList: fixed");
  // XrmPutLineResource creates a database when db is null, so the pointer is handed back to the
  // display.
  XrmSetDatabase(xdisplay_, db);
  char first[] = "first";
  char path[] = "panel.label";
  char resource[] = "fontList";
  char button[] = "button1";
  char label[] = "labelString";
  char hello[] = "Hello";
  BxResourceEntry table[] = {{first, path, nullptr, resource, nullptr},
                             {first, button, nullptr, label, hello},
                             {nullptr, nullptr, nullptr, nullptr, nullptr}};
  // The first entry has no value and is looked up as first.panel.label.fontList; the caller frees
  // what it receives. The second already has one and must keep that very pointer, not a copy.
  BxGetResourceValues(shell_, table);
  ASSERT_NE(table[0].value, nullptr);
  EXPECT_STREQ(table[0].value, "fixed");
  XtFree(table[0].value);
  EXPECT_EQ(table[1].value, hello);

  // Starts at the second entry, because the value of the first has just been freed.
  BxSetDefaultResources(shell_, table + 1, "inst", 0);
  char *type = nullptr;
  XrmValue value;
  db = XrmGetDatabase(xdisplay_);
  // The extra level "x" matches only if the entry was stored with a loose binding; a fully tight
  // gstest.inst.button1.labelString would not be found here.
  ASSERT_TRUE(
      XrmGetResource(db, "gstest.inst.x.button1.labelString", "GsTest.Inst.X.Button1.LabelString", &type, &value));
  EXPECT_STREQ(value.addr, "Hello");

  BxResourceEntry empty[] = {{nullptr, nullptr, nullptr, nullptr, nullptr}};
  BxGetResourceValues(shell_, empty);
  BxSetDefaultResources(shell_, empty, "inst", 0);
  // An empty table must leave the display with the same database, not a new one.
  EXPECT_EQ(XrmGetDatabase(xdisplay_), db);
}

std::string label_text(Widget w) {
  XmString label = nullptr;
  // XtVaGetValues returns a copy of a label's compound string, so it is freed below. The text
  // stays null when no segment has the default tag, and then counts as empty.
  XtVaGetValues(w, XmNlabelString, &label, nullptr);
  char *text = nullptr;
  XmStringGetLtoR(label, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text);
  std::string out = text != nullptr ? text : "";
  XtFree(text);
  XmStringFree(label);
  return out;
}

TEST_F(GridscopeForms, ConverterRefusesATooSmallDestination) {
  char text[] = "abc";
  XrmValue from = {sizeof text, text};
  char small = 0;
  XrmValue to = {1, &small};
  Cardinal none = 0;
  testing::internal::CaptureStderr();
  // Called directly rather than through Xt, so the test controls the destination size. The refusal
  // must report the size needed in to.size.
  EXPECT_FALSE(cvtStringToXmString(xdisplay_, nullptr, &none, &from, &to, nullptr));
  EXPECT_EQ(to.size, sizeof(XmString));
  // The first call raised the size to that of a pointer. Without setting it back, the next
  // converter would take the one-byte buffer for large enough and write past it.
  to.size = 1;
  EXPECT_FALSE(cvtStringToXmStringTable(xdisplay_, nullptr, &none, &from, &to, nullptr));
  EXPECT_EQ(to.size, sizeof(XmStringTable));
  testing::internal::GetCapturedStderr();
}

TEST_F(GridscopeForms, SecondaryNameLabelsAreBounded) {
  constexpr size_t kView = 8;
  gridscope_reset(kView);
  gridscope_widgets &w = gridscope_views[kView].widgets;
  // Only the two buttons whose labels depend on the secondary name are put in place, at positions
  // looked up by widget name.
  w.at[gsc_widget_position("gridscope_toggleButton_data_secondary")] =
      XtVaCreateManagedWidget("data_secondary", xmToggleButtonWidgetClass, row_b_, nullptr);
  w.at[gsc_widget_position("gridscope_toggleButton_overlay_secondary")] =
      XtVaCreateManagedWidget("overlay_secondary", xmToggleButtonWidgetClass, row_b_, nullptr);
  int error = 0;
  ASSERT_EQ(gridscope_setsecondaryname(0, kView, "Backscatter", &error), QZ_SUCCESS);
  EXPECT_EQ(label_text(w.at[gsc_widget_position("gridscope_toggleButton_data_secondary")]), "Backscatter");
  EXPECT_EQ(label_text(w.at[gsc_widget_position("gridscope_toggleButton_overlay_secondary")]),
            "Shading by Backscatter");

  const std::string long_name(3000, 'n');
  ASSERT_EQ(gridscope_setsecondaryname(0, kView, long_name.c_str(), &error), QZ_SUCCESS);
  const std::string shading = label_text(w.at[gsc_widget_position("gridscope_toggleButton_overlay_secondary")]);
  // The label is cut at 1023 characters: the 11 of "Shading by " and 1012 of the 3000 in the name.
  EXPECT_EQ(shading.size(), size_t{1023});
  EXPECT_EQ(shading.rfind("Shading by nnn", 0), 0u);
  // The view table outlives the test but the two buttons go with the shell in TearDown, so the
  // view is reset first.
  gridscope_reset(kView);
}

}  // namespace

}  // namespace test_gridscope_bx
