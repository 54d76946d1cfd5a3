// The interactive program's widget tree: the main window and every dialog,
// built in one pass from one table, then the form attachments.
#include <X11/StringDefs.h>
#include <Xm/BulletinB.h>
#include <Xm/CascadeB.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "crossfix_gui_callbacks.hpp"
#include "gridscope/bx_utils.h"
#include "sonarcore/io/qz_guard.hpp"
#include "gridscope/bx_args.hpp"

namespace {

// Chooses three things in build(): the Motif call that makes the widget, the resource that takes
// the row's text, and whether the widget is managed straight away. A new kind needs a case in
// create(), and a look at managed_at_creation() and the text switch, whose default branch treats
// the text as a label.
enum class K {
  MainWindow,
  MenuBar,
  Cascade,
  Pulldown,
  SubMenu,  // not a widget: makes the parent row's pulldown the cascade's menu
  Push,
  // A gadget has no window of its own and is drawn in its parent's. It still takes a label, a font
  // and an activate callback, so a row of this kind is written just like a Push row.
  PushGadget,
  Toggle,
  Separator,
  Form,
  Scrolled,
  Text,
  Label,
  List,
  // A dialog shell appears on screen when its child is managed and goes away when the child is
  // unmanaged. That is why menu entries manage a board or form by name and do not touch the shell
  // for this.
  Shell,
  Board,       // a dialog's bulletin board, created unmanaged
  DialogForm,  // a dialog's form, created unmanaged
  Drawing,
  Radio,
  Scale,
  TextField,
  FileBox,
};

// The event a callback answers to, turned into a Motif resource name by reason_name(). Nothing
// must stay the default, because it marks an unused slot in a row's callback array.
enum class R { Nothing, Activate, ValueChanged, Ok, Cancel, Input, Exposed, SingleSelect };

// One callback with its client data. Text takes precedence: the number is passed only while text
// is null. Xt keeps just the pointer, so the text must live as long as the widget; the table meets
// this by using string literals.
struct Cb {
  R reason = R::Nothing;
  XtCallbackProc proc = nullptr;
  const char *text = nullptr;  // client data text, else the number below
  // Travels inside the client data pointer itself, not behind it, so the callback has to cast the
  // pointer back to a number. Zero arrives as a null pointer.
  long number = 0;
};

// X font names, converted to font lists in build(). The number in each constant's name is the size
// in points, which the X name gives in tenths: 120 here is 12 points, and 240 in tb24 is 24
// points.
constexpr const char *h12 = "-*-helvetica-bold-r-*-*-*-120-75-75-*-*-iso8859-1";
constexpr const char *f12 = "-*-fixed-medium-r-*-*-*-120-*-*-*-*-iso8859-1";
constexpr const char *h14 = "-*-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1";
constexpr const char *tb14 = "-*-times-bold-r-*-*-*-140-*-*-*-*-iso8859-1";
constexpr const char *tb24 = "-*-times-bold-r-*-*-*-240-*-*-*-*-iso8859-1";
constexpr const char *tb18 = "-*-times-bold-r-*-*-*-180-*-*-*-*-iso8859-1";
constexpr const char *tm14 = "-*-times-medium-r-*-*-*-140-*-*-*-*-iso8859-1";

// Set by the fullest entry in the table, "Import Swath Data", which uses all six slots. A row
// needing more will not compile until this is raised, and raising it enlarges every row.
constexpr size_t kMaxCallbacks = 6;

// One widget: geometry values below 0 are not set; resources are
// "name=value" words; text is the label (scale: title; board or form:
// dialog title; shell: title).
struct Row {
  // The widget's own name and also the key it is stored and looked up under, so widgets must not
  // share one. A SubMenu row is the exception: it repeats the name of a cascade button made
  // earlier in the table.
  const char *name;
  K kind;
  // Resolved by name when the row is built, so the parent's row must stand earlier in the table.
  // In a SubMenu row this is the pulldown to be hung on the cascade button, not a parent.
  const char *parent;  // null: the routine's parent
  const char *text;
  // Zero is a real position and is set; only negative values are left out, letting the widget or
  // its parent decide. The numbers are pixels with Motif's default unit type.
  int x, y, w, h;
  const char *font;
  const char *resources;
  // Filled from the front, with the unused slots left at R::Nothing. The order matters: callbacks
  // are added in array order, and Xt runs those that share a reason in that order.
  Cb cb[kMaxCallbacks];
};

// Fills the geometry columns of a row that leaves its placement to the parent, as menu entries do.
// Any negative number would work the same, since build() tests for zero or above.
constexpr int N = -1;
// The scale holds whole numbers and decimalPoints=1 only moves the displayed point, so the range
// -99 to 99 reads as -9.9 to 9.9. Code that reads the value must divide by 10: a slider showing
// 1.5 reports 15.
constexpr const char *kBiasScale =
    "minimum=-99 maximum=99 decimalPoints=1 value=0 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL";
// Full application modal blocks input to the program's other windows while the dialog is up. Only
// the working message's board uses this string; other dialogs spell out their own settings.
constexpr const char *kBoardRes = "dialogStyle=DIALOG_FULL_APPLICATION_MODAL resizePolicy=RESIZE_ANY";
constexpr const char *kBegin = "alignment=ALIGNMENT_BEGINNING";
// With recomputeSize off, a label keeps its size when its text is replaced. That suits status
// labels whose contents change at run time, but the table size must then have room for the longest
// text.
constexpr const char *kBeginRc = "alignment=ALIGNMENT_BEGINNING recomputeSize=False";
constexpr const char *kRc = "recomputeSize=False";
// For drawing areas that keep the size given in the table: RESIZE_NONE stops the area from
// resizing itself around its children.
constexpr const char *kArea = "borderWidth=1 background=white resizePolicy=RESIZE_NONE";

// For push buttons. The text, often the name of a widget to show or hide, is kept as a pointer and
// not copied, so pass a literal or something equally long-lived.
Cb act(XtCallbackProc p, const char *text = nullptr) {
  return {R::Activate, p, text, 0};
}
// For callbacks that take a number. The four file entries, New, Open, Import Swath Data and Import
// Reference Grid, pass 1 to 4 to do_fileselection_mode, which lets one file dialog serve them all.
Cb act_n(XtCallbackProc p, long n) {
  return {R::Activate, p, nullptr, n};
}
// For toggles and scales. The client data is null, so the callback learns the new state from its
// widget or from the call data Motif supplies.
Cb changed(XtCallbackProc p) {
  return {R::ValueChanged, p, nullptr, 0};
}

// A menu entry: placed by its menu, in the menus' font.
template <size_t M>
Row entry(const char *name, K kind, const char *menu, const char *label, const Cb (&cbs)[M]) {
  // Stops the copy below from running past the end of row.cb. The check is made at compile time
  // because M comes from the length of the braced list at the call.
  static_assert(M <= kMaxCallbacks);
  // The four N values leave placement to the menu's row-column, which stacks its entries in
  // creation order. The empty braces set the callback slots to R::Nothing.
  Row row{name, kind, menu, label, N, N, N, N, h12, "", {}};
  // Only the first M slots are overwritten; the rest keep R::Nothing, which build() skips.
  std::copy(cbs, cbs + M, row.cb);
  return row;
}

// clang-format off
const std::vector<Row> &rows() {
  // Built on the first call and kept for the life of the program. Order is part of the meaning: a
  // parent comes before its children, and a SubMenu row comes after both its cascade button and
  // its pulldown. Within a menu, row order is also the order on screen. Moving a row can therefore
  // break a lookup or rearrange a menu.
  static const std::vector<Row> kRows = {
  // main window and menus
  {"mainWindow", K::MainWindow, nullptr, nullptr, 82, 396, 962, 400, nullptr, "", {}},
  {"menuBar_crossfix", K::MenuBar, "mainWindow", nullptr, N, N, 962, 32, nullptr, "", {}},
  {"cascadeButton_file", K::Cascade, "menuBar_crossfix", "File", 5, 5, 36, 22, h12, "", {}},
  {"pulldownMenu_file", K::Pulldown, "menuBar_crossfix", nullptr, 0, 0, 126, 118, nullptr, "", {}},
  entry("pushButton_new", K::Push, "pulldownMenu_file", "New",
   {act(BxManageCB, "bulletinBoard_fileselection"), act(BxSetValuesCB, "xmDialogShell_fileselection.title=Specify New Project"),
    act(BxUnmanageCB, "label_format"), act(BxUnmanageCB, "textField_format"), act_n(do_fileselection_mode, 1)}),
  entry("pushButton_open", K::Push, "pulldownMenu_file", "Open",
   {act(BxManageCB, "bulletinBoard_fileselection"), act(BxUnmanageCB, "label_format"), act(BxUnmanageCB, "textField_format"),
    act(BxSetValuesCB, "xmDialogShell_fileselection.title=Open Project"), act_n(do_fileselection_mode, 2)}),
  entry("pushButton_close", K::Push, "pulldownMenu_file", "Close", {act(do_file_close)}),
  {"separator2", K::Separator, "pulldownMenu_file", nullptr, N, N, N, N, nullptr, "", {}},
  entry("pushButton_importdata", K::Push, "pulldownMenu_file", "Import Swath Data",
   {act(BxSetValuesCB, "xmDialogShell_fileselection.title=Import Swath Data File or Datalist"),
    act(BxSetValuesCB, "label_format.labelString=SONARCORE Format ID:"), act(BxManageCB, "label_format"),
    act(BxManageCB, "textField_format"), act(BxManageCB, "bulletinBoard_fileselection"), act_n(do_fileselection_mode, 3)}),
  entry("pushButton_importreference", K::Push, "pulldownMenu_file", "Import Reference Grid",
   {act(BxSetValuesCB, "xmDialogShell_fileselection.title=Import Reference Grid"), act(BxUnmanageCB, "label_format"),
    act(BxUnmanageCB, "textField_format"), act(BxManageCB, "bulletinBoard_fileselection"), act_n(do_fileselection_mode, 4)}),
  {"separator3", K::Separator, "pulldownMenu_file", nullptr, N, N, N, N, nullptr, "", {}},
  entry("pushButton_quit", K::Push, "pulldownMenu_file", "Quit", {act(do_quit), act(do_program_exit)}),
  {"cascadeButton_file", K::SubMenu, "pulldownMenu_file", nullptr, N, N, N, N, nullptr, "", {}},

  {"cascadeButton_option", K::Cascade, "menuBar_crossfix", "Option", 41, 5, 55, 22, h12, "", {}},
  {"pulldownMenu_option", K::Pulldown, "menuBar_crossfix", nullptr, 0, 0, 61, 26, nullptr, "", {}},
  entry("pushButton_controls", K::Push, "pulldownMenu_option", "Controls", {act(BxManageCB, "form_controls")}),
  {"cascadeButton_option", K::SubMenu, "pulldownMenu_option", nullptr, N, N, N, N, nullptr, "", {}},

  {"cascadeButton_view", K::Cascade, "menuBar_crossfix", "View", 96, 5, 45, 22, h12, "", {}},
  {"pulldownMenu_view", K::Pulldown, "menuBar_crossfix", nullptr, 0, 0, 225, 360, nullptr, "", {}},
  entry("pushButton_showsurveys", K::Push, "pulldownMenu_view", "Show Surveys", {act(do_showsurveys)}),
  entry("pushButton_showblocks", K::Push, "pulldownMenu_view", "Show Survey-vs-Survey Blocks", {act(do_showblocks)}),
  entry("pushButton_showdata", K::Push, "pulldownMenu_view", "Show Data Files", {act(do_showdata)}),
  entry("pushButton_showsections", K::Push, "pulldownMenu_view", "Show Data File Sections", {act(do_showsections)}),
  entry("pushButton_showcrossings", K::Push, "pulldownMenu_view", "Show All Crossings", {act(do_showcrossings)}),
  entry("pushButton_showmediocrecrossings", K::Push, "pulldownMenu_view", "Show >10% Overlap Crossings", {act(do_showmediocrecrossings)}),
  entry("pushButton_showgoodcrossings", K::Push, "pulldownMenu_view", "Show >25% Overlap Crossings", {act(do_showgoodcrossings)}),
  entry("pushButton_showbettercrossings", K::Push, "pulldownMenu_view", "Show >50% Overlap Crossings", {act(do_showbettercrossings)}),
  entry("pushButton_showtruecrossings", K::Push, "pulldownMenu_view", "Show True Crossings", {act(do_showtruecrossings)}),
  entry("pushButton_showties", K::Push, "pulldownMenu_view", "Show Ties", {act(do_showties)}),
  entry("pushButton_showtiessorted", K::Push, "pulldownMenu_view", "Show Ties Sorted", {act(do_showtiessorted)}),
  {"separator13", K::Separator, "pulldownMenu_view", nullptr, N, N, N, N, nullptr, "", {}},
  entry("toggleButton_showallsurveys", K::Toggle, "pulldownMenu_view", "Show All Surveys", {changed(do_showallsurveys)}),
  entry("toggleButton_showselectedsurvey", K::Toggle, "pulldownMenu_view", "Show Only Selected Survey", {changed(do_showselectedsurvey)}),
  entry("toggleButton_showselectedblock", K::Toggle, "pulldownMenu_view", "Show Only Selected Survey-vs-Survey Block", {changed(do_showselectedblock)}),
  entry("toggleButton_showselectedfile", K::Toggle, "pulldownMenu_view", "Show Only Selected File", {changed(do_showselectedfile)}),
  entry("toggleButton_showwithselectedsurvey", K::Toggle, "pulldownMenu_view", "Show Only With Selected Survey", {changed(do_showwithselectedsurvey)}),
  entry("toggleButton_showwithselectedfile", K::Toggle, "pulldownMenu_view", "Show Only With Selected File", {changed(do_showwithselectedfile)}),
  entry("toggleButton_showselectedsection", K::Toggle, "pulldownMenu_view", "Show Only With Selected Section", {changed(do_showselectedsection)}),
  {"separator15", K::Separator, "pulldownMenu_view", nullptr, N, N, N, N, nullptr, "", {}},
  entry("pushButton_visualize", K::Push, "pulldownMenu_view", "Visualize Survey", {act(do_visualize)}),
  entry("pushButton_showmodelplot", K::Push, "pulldownMenu_view", "Show Modelplot",
   {act(BxManageCB, "bulletinBoard_modelplot"), act(do_showmodelplot)}),
  {"cascadeButton_view", K::SubMenu, "pulldownMenu_view", nullptr, N, N, N, N, nullptr, "", {}},

  {"cascadeButton_action", K::Cascade, "menuBar_crossfix", "Action", 141, 5, 53, 22, h12, "", {}},
  {"pulldownMenu_action", K::Pulldown, "menuBar_crossfix", nullptr, 0, 0, 182, 344, nullptr, "", {}},
  entry("pushButton_poornav", K::Push, "pulldownMenu_action", "Set File Poor Navigation", {act(do_poornav)}),
  entry("pushButton_goodnav", K::Push, "pulldownMenu_action", "Set File Good Navigation", {act(do_goodnav)}),
  entry("pushButton_fixednav", K::Push, "pulldownMenu_action", "Set File Fixed Navigation", {act(do_fixednav)}),
  entry("pushButton_fixedxynav", K::Push, "pulldownMenu_action", "Set File Fixed XY Navigation", {act(do_fixedxynav)}),
  entry("pushButton_fixedznav", K::Push, "pulldownMenu_action", "Set File Fixed Z Navigation", {act(do_fixedznav)}),
  entry("pushButton_tie_xy", K::Push, "pulldownMenu_action", "Set tie to XY only", {act(do_tie_xy)}),
  entry("pushButton_tie_z", K::Push, "pulldownMenu_action", "Set tie to Z only", {act(do_tie_z)}),
  entry("pushButton_tie_xyz", K::Push, "pulldownMenu_action", "Set tie to full XYZ", {act(do_tie_xyz)}),
  {"separator7", K::Separator, "pulldownMenu_action", nullptr, N, N, N, N, nullptr, "", {}},
  entry("pushButton_autopick", K::Push, "pulldownMenu_action", "Auto-Pick Offsets", {act(do_autopick)}),
  entry("pushButton_autopickhorizontal", K::Push, "pulldownMenu_action", "Auto-Pick Horizontal Offsets", {act(do_autopickhorizontal)}),
  entry("pushButton_autosetsvsvertical", K::Push, "pulldownMenu_action", "Auto-Set Survey-vs-Survey Vertical Offsets", {act(do_autosetsvsvertical)}),
  {"separator10", K::Separator, "pulldownMenu_action", nullptr, N, N, N, N, nullptr, "", {}},
  entry("pushButton_newcrossings", K::Push, "pulldownMenu_action", "Check For New Crossings", {act(do_newcrossings)}),
  {"separator17", K::Separator, "pulldownMenu_action", nullptr, N, N, N, N, nullptr, "", {}},
  entry("pushButton_analyzecrossings", K::Push, "pulldownMenu_action", "Analyze Crossings",
   {act(BxManageCB, "bulletinBoard_naverr"), act(do_naverr_init), act(do_analyzecrossings)}),
  {"separator11", K::Separator, "pulldownMenu_action", nullptr, N, N, N, N, nullptr, "", {}},
  entry("pushButton_zerozoffsets", K::Push, "pulldownMenu_action", "Zero All Z Offsets", {act(do_zerozoffsets)}),
  {"separator16", K::Separator, "pulldownMenu_action", nullptr, N, N, N, N, nullptr, "", {}},
  entry("pushButton_invertnav", K::Push, "pulldownMenu_action", "Invert Navigation", {act(do_invertnav)}),
  entry("pushButton_updategrids", K::Push, "pulldownMenu_action", "Update Grids", {act(do_updategrids)}),
  entry("pushButton_applynav", K::PushGadget, "pulldownMenu_action", "Apply Adjusted Navigation", {act(do_applynav)}),
  {"cascadeButton_action", K::SubMenu, "pulldownMenu_action", nullptr, N, N, N, N, nullptr, "", {}},

  {"cascadeButton_about", K::Cascade, "menuBar_crossfix", "About", 907, 5, 50, 22, h12, "", {}},
  {"pulldownMenu_about", K::Pulldown, "menuBar_crossfix", nullptr, 0, 0, 46, 26, nullptr, "", {}},
  entry("pushButton_about", K::Push, "pulldownMenu_about", "About", {act(BxManageCB, "form_about")}),
  {"cascadeButton_about", K::SubMenu, "pulldownMenu_about", nullptr, N, N, N, N, nullptr, "", {}},

  // work form
  {"form_crossfix", K::Form, "mainWindow", nullptr, N, N, 962, 368, nullptr, "resizePolicy=RESIZE_GROW", {}},
  {"scrolledWindow_messages", K::Scrolled, "form_crossfix", nullptr, 0, 150, 440, 220, nullptr,
   "scrollingPolicy=AUTOMATIC scrollBarDisplayPolicy=AS_NEEDED", {}},
  {"text_messages", K::Text, "scrolledWindow_messages", nullptr, N, N, N, N, f12,
   "editMode=MULTI_LINE_EDIT columns=120 rows=1 wordWrap=False autoShowCursorPosition=False editable=False", {}},
  {"label_status", K::Label, "form_crossfix", "No Data Imported", 0, 0, 440, 140, h12, kBegin, {}},
  {"label_listdata", K::Label, "form_crossfix", "Data Files:", 450, 0, 120, 20, h12, kBegin, {}},
  // The tie lists' column names, in the rows' font, scrolled with the rows.
  {"drawingArea_listcolumns", K::Drawing, "form_crossfix", nullptr, 450, 22, 490, 18, nullptr,
   "resizePolicy=RESIZE_NONE marginWidth=0 marginHeight=0", {}},
  {"label_listcolumns", K::Label, "drawingArea_listcolumns", " ", 0, 0, N, 18, f12,
   "alignment=ALIGNMENT_BEGINNING marginWidth=0 marginHeight=0", {}},
  {"scrolledWindow_datalist", K::Scrolled, "form_crossfix", nullptr, 450, 30, 490, 330, nullptr,
   "scrollingPolicy=APPLICATION_DEFINED", {}},
  {"list_data", K::List, "scrolledWindow_datalist", nullptr, N, N, 490, 330, f12,
   "selectionPolicy=SINGLE_SELECT listSizePolicy=CONSTANT", {{R::SingleSelect, do_list_data_select, nullptr, 0}}},

  // working message
  {"xmDialogShell_message", K::Shell, "mainWindow", "Please Wait...", N, N, 542, 86, nullptr,
   "allowShellResize=True mwmInputMode=0 deleteResponse=UNMAP", {}},
  {"bulletinBoard_message", K::Board, "xmDialogShell_message", nullptr, 0, 1294, 542, 86, nullptr, kBoardRes, {}},
  {"label_pleasewait", K::Label, "bulletinBoard_message", "Thank you for your patience.", 10, 40, 510, 20, h12, kBeginRc, {}},
  {"label_message", K::Label, "bulletinBoard_message", "Crossfix is loading data...", 10, 10, 510, 20, h12, kBegin, {}},

  // error
  {"xmDialogShell_error", K::Shell, "mainWindow", "Error", N, N, 311, 160, nullptr, "", {}},
  {"bulletinBoard_error", K::Board, "xmDialogShell_error", nullptr, 0, 1257, 311, 160, nullptr,
   "dialogStyle=DIALOG_PRIMARY_APPLICATION_MODAL resizePolicy=RESIZE_GROW", {}},
  {"label_error_two", K::Label, "bulletinBoard_error", "You probably do not have write", 10, 40, 290, 30, h12, kRc, {}},
  {"label_error_one", K::Label, "bulletinBoard_error", "Unable to open output file.", 10, 10, 290, 30, h12, kRc, {}},
  {"label_error_three", K::Label, "bulletinBoard_error", "permission in this directory!", 10, 70, 290, 30, h12, kRc, {}},
  {"pushButton_error", K::Push, "bulletinBoard_error", "OK", 110, 110, 90, 40, h12, "", {}},

  // file selection
  {"xmDialogShell_fileselection", K::Shell, "mainWindow", "Select Input Data File", N, N, 611, 530, nullptr,
   "allowShellResize=False", {}},
  {"bulletinBoard_fileselection", K::Board, "xmDialogShell_fileselection", nullptr, 0, 1072, 611, 530, nullptr,
   "dialogStyle=DIALOG_FULL_APPLICATION_MODAL resizePolicy=RESIZE_NONE", {}},
  {"textField_format", K::TextField, "bulletinBoard_fileselection", nullptr, 205, 480, 100, 35, h14, "", {}},
  {"label_format", K::Label, "bulletinBoard_fileselection", "SONARCORE Format ID:", 10, 480, 150, 40, h14, kRc, {}},
  {"fileSelectionBox", K::FileBox, "bulletinBoard_fileselection", "File Selection", 10, 10, 590, 470, h14,
   "dialogStyle=DIALOG_MODELESS listVisibleItemCount=13 autoUnmanage=False noResize=True resizePolicy=RESIZE_NONE",
   {{R::Ok, do_fileselection_ok, nullptr, 0}, {R::Ok, BxUnmanageCB, "bulletinBoard_fileselection", 0},
    {R::Cancel, BxUnmanageCB, "bulletinBoard_fileselection", 0}, {R::Cancel, do_fileselection_mode, nullptr, 0}}},

  // crossing analysis
  {"dialogShell_naverr", K::Shell, "mainWindow", nullptr, N, N, 935, 685, nullptr, "", {}},
  {"bulletinBoard_naverr", K::Board, "dialogShell_naverr", "Crossfix: Nav Error at Crossings", 258, 456, 935, 685, nullptr,
   "defaultPosition=True autoUnmanage=False noResize=True resizePolicy=RESIZE_NONE", {}},
  {"pushButton_naverr_unset", K::Push, "bulletinBoard_naverr", "Unset Crossing", 450, 10, 100, 30, h12, kRc, {act(do_naverr_unset)}},
  {"pushButton_naverr_minxymisfit", K::Push, "bulletinBoard_naverr", "Minimum XY Misfit", 10, 650, 120, 32, h12, "", {act(do_naverr_minxymisfit)}},
  {"drawingArea_naverr_zcorr", K::Drawing, "bulletinBoard_naverr", nullptr, 10, 550, 300, 60, nullptr, kArea,
   {{R::Input, do_naverr_zcorr_input, nullptr, 0}, {R::Exposed, do_naverr_corr_expose, nullptr, 0}}},
  {"pushButton_naverr_zerozoffset", K::Push, "bulletinBoard_naverr", "Zero Z Offset", 550, 40, 100, 30, h12, "", {act(do_naverr_zerozoffset)}},
  {"menuBar_settings", K::MenuBar, "bulletinBoard_naverr", nullptr, 10, 10, 76, 32, nullptr, "", {}},
  {"cascadeButton_settings", K::Cascade, "menuBar_settings", "Settings", 5, 5, 66, 22, h12, "", {}},
  {"pulldownMenu_settings", K::Pulldown, "menuBar_settings", nullptr, 0, 0, 65, 48, nullptr, "", {}},
  entry("pushButton_naverr_biases", K::Push, "pulldownMenu_settings", "Biases",
   {act(BxManageCB, "bulletinBoard_biases"), act(do_naverr_biases)}),
  entry("pushButton_naverr_controls", K::Push, "pulldownMenu_settings", "Contours", {act(BxManageCB, "form_controls")}),
  {"cascadeButton_settings", K::SubMenu, "pulldownMenu_settings", nullptr, N, N, N, N, nullptr, "", {}},
  {"pushButton_naverr_settie", K::Push, "bulletinBoard_naverr", "Set Offset", 550, 10, 100, 30, h12, "", {act(do_naverr_settie)}},
  {"radioBox_misfitcenter", K::Radio, "bulletinBoard_naverr", nullptr, 130, 620, 180, 61, nullptr, "isHomogeneous=False", {}},
  {"toggleButton_misfitcenter_zero", K::Toggle, "radioBox_misfitcenter", "Center on Zero Offset", N, N, 174, 26, h12,
   "indicatorType=N_OF_MANY", {changed(do_naverr_misfitcenter)}},
  {"toggleButton_misfitcenter_auto", K::Toggle, "radioBox_misfitcenter", "Center on Current Offset", N, N, 174, 26, h12,
   "indicatorType=N_OF_MANY", {changed(do_naverr_misfitcenter)}},
  {"pushButton_naverr_resettie", K::Push, "bulletinBoard_naverr", "Reset Offset", 450, 40, 100, 30, h12, kRc, {act(do_naverr_resettie)}},
  {"pushButton_naverr_addtie", K::Push, "bulletinBoard_naverr", "Add Tie", 650, 10, 100, 30, h12, kRc, {act(do_naverr_addtie)}},
  {"pushButton_naverr_deletetie", K::Push, "bulletinBoard_naverr", "Delete Tie", 750, 40, 100, 30, h12, kRc, {act(do_naverr_deletetie)}},
  {"pushButton_naverr_fullsize", K::Push, "bulletinBoard_naverr", "Full Size", 350, 40, 100, 30, h12, "", {act(do_naverr_fullsize)}},
  {"pushButton_naverr_zerooffset", K::Push, "bulletinBoard_naverr", "Zero Offset", 650, 40, 100, 30, h12, "", {act(do_naverr_zerooffset)}},
  {"label_naverr_offsets", K::Label, "bulletinBoard_naverr", "No Data Imported", 10, 200, 300, 40, h12, kBeginRc, {}},
  {"pushButton_naverr_nextunset", K::Push, "bulletinBoard_naverr", "Next Unset", 250, 10, 90, 30, h12, kRc, {act(do_naverr_nextunset)}},
  {"label_naverr_status", K::Label, "bulletinBoard_naverr", "No Data Imported", 10, 50, 300, 150, h12, kBeginRc, {}},
  {"drawingArea_naverr_cont", K::Drawing, "bulletinBoard_naverr", nullptr, 320, 70, 600, 600, nullptr, kArea,
   {{R::Input, do_naverr_cont_input, nullptr, 0}, {R::Exposed, do_naverr_cont_expose, nullptr, 0}}},
  {"drawingArea_naverr_corr", K::Drawing, "bulletinBoard_naverr", nullptr, 10, 240, 301, 301, nullptr, kArea,
   {{R::Input, do_naverr_corr_input, nullptr, 0}, {R::Exposed, do_naverr_corr_expose, nullptr, 0}}},
  {"pushButton_naverr_dismiss", K::Push, "bulletinBoard_naverr", "Dismiss", 850, 10, 70, 60, h12, kRc,
   {act(do_naverr_dismiss), act(BxUnmanageCB, "bulletinBoard_biases"), act(BxUnmanageCB, "bulletinBoard_naverr")}},
  {"pushButton_naverr_selecttie", K::Push, "bulletinBoard_naverr", "Select Tie", 750, 10, 100, 30, h12, kRc, {act(do_naverr_selecttie)}},
  {"pushButton_naverr_minmisfit", K::Push, "bulletinBoard_naverr", "Minimum Misfit", 10, 620, 120, 30, h12, kRc, {act(do_naverr_minmisfit)}},
  {"pushButton_naverr_next", K::Push, "bulletinBoard_naverr", "Next", 170, 10, 80, 30, h12, kRc, {act(do_naverr_next)}},
  {"pushButton_naverr_previous", K::Push, "bulletinBoard_naverr", "Previous", 90, 10, 80, 30, h12, kRc, {act(do_naverr_previous)}},
  {"pushButton_naverr_setnone", K::Push, "bulletinBoard_naverr", "Skip Crossing", 350, 10, 100, 30, h12, kRc, {act(do_naverr_setnone)}},

  // biases
  {"dialogShell_biases", K::Shell, "mainWindow", "Attitude Biases", N, N, 284, 446, nullptr, "", {}},
  {"bulletinBoard_biases", K::Board, "dialogShell_biases", "Heading & Roll Bias", 0, 1114, 284, 446, nullptr,
   "autoUnmanage=False resizePolicy=RESIZE_GROW", {}},
  {"separator9", K::Separator, "bulletinBoard_biases", nullptr, 10, 340, 260, 20, nullptr, "", {}},
  {"pushButton_biases_applyall", K::Push, "bulletinBoard_biases", "Apply to All Files", 70, 360, 140, 30, h12, "", {act(do_biases_applyall)}},
  {"separator8", K::Separator, "bulletinBoard_biases", nullptr, 10, 60, 260, 20, nullptr, "", {}},
  {"separator6", K::Separator, "bulletinBoard_biases", nullptr, 10, 200, 260, 20, nullptr, "", {}},
  {"scale_biases_heading2", K::Scale, "bulletinBoard_biases", "Section 2 Heading (deg)", 10, 220, 260, 58, h12, kBiasScale, {}},
  {"scale_biases_roll2", K::Scale, "bulletinBoard_biases", "Section 2 Roll (deg)", 10, 280, 260, 58, h12, kBiasScale, {}},
  {"scale_biases_roll1", K::Scale, "bulletinBoard_biases", "Section 1 Roll (deg)", 10, 140, 260, 58, h12, kBiasScale, {changed(do_biases_roll)}},
  {"scale_biases_heading1", K::Scale, "bulletinBoard_biases", "Section 1 Heading (deg)", 10, 80, 260, 58, h12,
   "minimum=-99 maximum=99 decimalPoints=1 value=0 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL "
   "sliderVisual=SHADOWED_BACKGROUND slidingMode=SLIDER", {changed(do_biases_heading)}},
  {"label_biases_files", K::Label, "bulletinBoard_biases",
   ":::t\"Section ID's:\":t\"  Section 1: XXX:XXX\"\"  Section 2: XXX:XXX\"", 10, 10, 140, 50, h12, kBegin, {}},
  {"radioBox_biases_together", K::Radio, "bulletinBoard_biases", nullptr, 150, 10, 127, 61, nullptr, "isHomogeneous=False", {}},
  {"toggleButton_biases_together", K::Toggle, "radioBox_biases_together", "Same biases", N, N, 121, 26, h12, "", {changed(do_biases_together)}},
  {"toggleButton_biases_separate", K::Toggle, "radioBox_biases_together", "Different biases", N, N, 121, 26, h12, "", {}},
  {"pushButton_biases_apply", K::Push, "bulletinBoard_biases", "Apply", 70, 400, 70, 30, h12, "", {act(do_biases_apply)}},
  {"pushButton_biases_dismiss", K::Push, "bulletinBoard_biases", "Dismiss", 140, 400, 70, 30, h12, "", {act(BxUnmanageCB, "bulletinBoard_biases")}},

  // about
  {"dialogShell_about", K::Shell, "mainWindow", "About Crossfix", N, N, 488, 484, nullptr, "", {}},
  {"form_about", K::DialogForm, "dialogShell_about", nullptr, 0, 1095, 488, 484, nullptr, "resizePolicy=RESIZE_GROW", {}},
  {"separator1", K::Separator, "form_about", nullptr, 10, 210, 470, 20, nullptr, "", {}},
  {"pushButton_about_dismiss", K::Push, "form_about", "Dismiss", 170, 410, 140, 35, tb14, "", {act(BxUnmanageCB, "form_about")}},
  {"label_about_qzsuite", K::Label, "form_about", "QZ-Suite", 0, 110, 479, 38, tb24, "", {}},
  {"label_about_qzpub", K::Label, "form_about", "An Open Source Software Package", 0, 150, 479, 30, tb14, "", {}},
  {"label_about_component", K::Label, "form_about", "One Component of the", 0, 80, 479, 30, tb14, "", {}},
  {"label_about_for", K::Label, "form_about", "for Processing and Display of Swath Sonar Data", 0, 180, 479, 30, tb14, "", {}},
  {"separator", K::Separator, "form_about", nullptr, 10, 60, 470, 20, nullptr, "", {}},
  {"label_about_version", K::Label, "form_about", nullptr, 0, 350, 479, 60, tm14, kRc, {}},
  {"label_about_function", K::Label, "form_about", "Interactive Navigation Adjustment of Swath Bathymetry", 0, 30, 479, 20, tb18, "", {}},
  {"label_about_beamflagger", K::Label, "form_about", "Crossfix", 0, 0, 479, 30, tb24, "", {}},

  // controls
  {"dialogShell_controls", K::Shell, "mainWindow", "Controls", N, N, 635, 438, nullptr, "", {}},
  {"form_controls", K::DialogForm, "dialogShell_controls", nullptr, 0, 1118, 635, 438, nullptr, "resizePolicy=RESIZE_GROW", {}},
  {"separator14", K::Separator, "form_controls", nullptr, 10, 370, 613, 20, nullptr, "", {}},
  {"scale_controls_zoffset", K::Scale, "form_controls", nullptr, 140, 330, 480, 36, h12,
   "minimum=1 maximum=20 decimalPoints=0 value=10 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", {changed(do_controls_zoffset)}},
  {"label_controls_zoffset", K::Label, "form_controls", "Z Offset Width (m):", 10, 340, 120, 30, h12, kBegin, {}},
  {"label_controls_smoothing", K::Label, "form_controls", ":::t\"Inversion\"\"Smoothing (m):\"", 10, 270, 120, 40, h12, kBegin, {}},
  {"scale_controls_smoothing", K::Scale, "form_controls", nullptr, 140, 270, 488, 36, h12,
   "minimum=1 maximum=5000 decimalPoints=2 value=10 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", {changed(do_controls_smoothing)}},
  {"separator12", K::Separator, "form_controls", nullptr, 10, 310, 613, 20, nullptr, "", {}},
  {"label_controls_sectionlength", K::Label, "form_controls", "Max Section Length (km):", 10, 20, 160, 20, h12, kBegin, {}},
  {"scale_controls_sectionlength", K::Scale, "form_controls", nullptr, 190, 0, 438, 36, h12,
   "minimum=1 maximum=5000 decimalPoints=2 value=2000 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", {changed(do_controls_sectionlength)}},
  {"scale_controls_tickinterval", K::Scale, "form_controls", nullptr, 140, 224, 489, 36, h12,
   "minimum=1 maximum=40000 decimalPoints=2 value=10000 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", {changed(do_controls_tickinterval)}},
  {"scale_controls_colorinterval", K::Scale, "form_controls", nullptr, 140, 184, 489, 36, h12,
   "minimum=1 maximum=40000 decimalPoints=2 value=10000 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", {changed(do_controls_colorinterval)}},
  {"scale_controls_contourinterval", K::Scale, "form_controls", nullptr, 140, 144, 489, 36, h12,
   "minimum=1 maximum=40000 decimalPoints=2 value=2500 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", {changed(do_controls_contourinterval)}},
  {"label_controls_contourinterval", K::Label, "form_controls", "Contour Interval (m):", 10, 160, 140, 20, h12, kBegin, {}},
  {"label_controls_colorinterval", K::Label, "form_controls", "Color Interval (m):", 10, 200, 130, 20, h12, kBegin, {}},
  {"label_controls_tickinterval", K::Label, "form_controls", "Tick Interval (m):", 10, 240, 120, 20, h12, kBegin, {}},
  {"pushButton_controls_apply", K::Push, "form_controls", "Apply", 200, 389, 70, 30, h12, "", {act(do_controls_apply)}},
  {"separator4", K::Separator, "form_controls", nullptr, 13, 88, 616, 20, nullptr, "", {}},
  {"separator5", K::Separator, "form_controls", nullptr, 10, 264, 618, 20, nullptr, "", {}},
  {"scale_controls_decimation", K::Scale, "form_controls", nullptr, 140, 104, 489, 36, h12,
   "minimum=1 maximum=10 value=1 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", {changed(do_controls_decimation)}},
  {"label_controls_decimation", K::Label, "form_controls", "Decimation:", 10, 120, 120, 20, h12, kBegin, {}},
  {"label_controls_sectionsoundings", K::Label, "form_controls", "Max # Soundings in Section:", 10, 60, 180, 20, h12, kBegin, {}},
  {"scale_controls_sectionsoundings", K::Scale, "form_controls", nullptr, 190, 40, 439, 43, h12,
   "minimum=1000 maximum=100000 decimalPoints=0 value=10000 scaleMultiple=499 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL",
   {changed(do_controls_sectionsoundings)}},
  {"pushButton_controls_dismiss", K::Push, "form_controls", "Dismiss", 300, 389, 108, 30, h12, "", {act(BxUnmanageCB, "form_controls")}},

  // model plot
  {"dialogShell_modelplot", K::Shell, "mainWindow", "Navigation Adjustment Model Plot", N, N, 1021, 533, nullptr, "allowShellResize=True", {}},
  {"bulletinBoard_modelplot", K::Board, "dialogShell_modelplot", nullptr, 757, 995, 1021, 533, nullptr,
   "autoUnmanage=False resizePolicy=RESIZE_GROW", {}},
  {"pushButton_modelplot_clearblock", K::Push, "bulletinBoard_modelplot", "Clear Block", 480, 10, 80, 32, h12, "", {act(do_modelplot_clearblock)}},
  {"radioBox", K::Radio, "bulletinBoard_modelplot", nullptr, 80, 10, 270, 32, nullptr, "orientation=HORIZONTAL isHomogeneous=False", {}},
  {"toggleButton_modelplot_timeseries", K::Toggle, "radioBox", "Time Series", N, N, 88, 26, h12, "", {changed(do_modelplot_timeseries)}},
  {"toggleButton_modelplot_perturbation", K::Toggle, "radioBox", "Perturbation", N, N, 88, 26, h12, "", {changed(do_modelplot_perturbation)}},
  {"toggleButton_modelplot_tieoffsets", K::Toggle, "radioBox", "Tie Offsets", N, N, 88, 26, h12, "", {changed(do_modelplot_tieoffsets)}},
  {"pushButton_modelplot_fullsize", K::Push, "bulletinBoard_modelplot", "Full Size", 390, 10, 80, 32, h12, "", {act(do_modelplot_fullsize)}},
  {"label_modelplot_status", K::Label, "bulletinBoard_modelplot",
   ":::t\"Mouse: <left> select  tie; <middle> select untied crossing; <right> drag zoom extent\"\"Selection: No selection\"",
   10, 46, 990, 50, h12, kBeginRc, {}},
  {"drawingArea_modelplot", K::Drawing, "bulletinBoard_modelplot", nullptr, 10, 100, 990, 420, nullptr, "borderWidth=1 background=white",
   {{R::Input, do_modelplot_input, nullptr, 0}, {R::Exposed, do_modelplot_expose, nullptr, 0}}},
  {"pushButton_modelplot_dismiss", K::Push, "bulletinBoard_modelplot", "Dismiss", 10, 10, 60, 32, h12, "",
   {act(BxUnmanageCB, "bulletinBoard_modelplot"), act(do_modelplot_dismiss)}},
  };
  // Returned by reference to the static table, so the pointers in its rows stay valid after widget
  // creation. Callbacks depend on this, because they hold some of those pointers as client data.
  return kRows;
}
// clang-format on


using bx::ArgList;
using bx::convert_into;
using bx::parse_resources;

// Makes the widget but does not manage it; build() does that afterwards where it is wanted. The
// resources are handed over at creation, so they are in force before the widget first computes its
// size.
Widget create(K kind, Widget parent, const char *name, ArgList &list) {
  // Motif's creation functions take a plain char *, hence the cast. The table's names are literals
  // and must not be written through this pointer.
  char *n = const_cast<char *>(name);
  // Points into the list's own storage, so nothing may be added to the list between here and the
  // creation call. Growth could move the array and leave this pointer dangling.
  Arg *a = list.args.data();
  const Cardinal c = static_cast<Cardinal>(list.args.size());
  switch (kind) {
    case K::MainWindow:
      return XmCreateMainWindow(parent, n, a, c);
    // A menu bar is a row-column widget, and so are the pulldown and the radio box further down.
    // That is why one row-column class stands for all three where the classes are initialised.
    case K::MenuBar:
      return XmCreateMenuBar(parent, n, a, c);
    case K::Cascade:
      return XmCreateCascadeButton(parent, n, a, c);
    case K::Pulldown:
      // Motif puts a pulldown inside a menu shell that it makes itself, so the widget's real
      // parent is that shell and not the menu bar passed in. The button that opens it is linked
      // later, by a SubMenu row.
      return XmCreatePulldownMenu(parent, n, a, c);
    case K::Push:
      return XmCreatePushButton(parent, n, a, c);
    case K::PushGadget:
      return XmCreatePushButtonGadget(parent, n, a, c);
    case K::Toggle:
      return XmCreateToggleButton(parent, n, a, c);
    case K::Separator:
      return XmCreateSeparator(parent, n, a, c);
    case K::Form:
      return XmCreateForm(parent, n, a, c);
    case K::Scrolled:
      return XmCreateScrolledWindow(parent, n, a, c);
    case K::Text:
      return XmCreateText(parent, n, a, c);
    case K::Label:
      return XmCreateLabel(parent, n, a, c);
    case K::List:
      return XmCreateList(parent, n, a, c);
    case K::Shell:
      return XmCreateDialogShell(parent, n, a, c);
    case K::Board:
      // Made with the plain Xt call because the shell has a row of its own. Motif's
      // XmCreateBulletinBoardDialog would make a second shell around the board.
      return XtCreateWidget(n, xmBulletinBoardWidgetClass, parent, a, c);
    case K::DialogForm:
      // As with the board, the shell already exists. Using the form class lets attach_controls()
      // and attach_about() fix the children's edges to the dialog and to each other.
      return XtCreateWidget(n, xmFormWidgetClass, parent, a, c);
    case K::Drawing:
      return XmCreateDrawingArea(parent, n, a, c);
    case K::Radio:
      return XmCreateRadioBox(parent, n, a, c);
    case K::Scale:
      return XmCreateScale(parent, n, a, c);
    case K::TextField:
      return XmCreateTextField(parent, n, a, c);
    case K::FileBox:
      return XmCreateFileSelectionBox(parent, n, a, c);
    // build() handles SubMenu rows and returns before calling here, so this case is listed only to
    // keep the switch complete. It ends in the null return below.
    case K::SubMenu:
      break;
  }
  return nullptr;
}

// Picks out the kinds that must not be managed yet. Managing a board or dialog form would pop its
// dialog up at startup, a pulldown is managed by Motif when its menu is posted, and the main
// window is handed back to the caller unmanaged. Everything else is managed at once and shows when
// its parent does.
bool managed_at_creation(K kind) {
  return kind != K::MainWindow && kind != K::Pulldown && kind != K::Shell && kind != K::Board && kind != K::DialogForm;
}

// Gives the callback list to add to. The null result belongs to R::Nothing, which build() filters
// out first, so XtAddCallback is not handed a null name from an unused slot.
const char *reason_name(R r) {
  switch (r) {
    case R::Activate:
      return XmNactivateCallback;
    case R::ValueChanged:
      return XmNvalueChangedCallback;
    case R::Ok:
      return XmNokCallback;
    case R::Cancel:
      return XmNcancelCallback;
    case R::Input:
      return XmNinputCallback;
    case R::Exposed:
      return XmNexposeCallback;
    case R::SingleSelect:
      return XmNsingleSelectionCallback;
    case R::Nothing:
      break;
  }
  return nullptr;
}

// Turns one row into a widget: collect resources, create, store under its name, manage if the kind
// allows, then add callbacks. Parents are found through the stored names, so calls must follow
// table order. A SubMenu row creates nothing and only links two widgets made earlier.
void build(const Row &row, Widget top) {
  using crossfix::gui::widget;
  if (row.kind == K::SubMenu) {
    // Here name is the cascade button and parent is the pulldown. For the row "cascadeButton_file"
    // with parent "pulldownMenu_file", the File button's submenu becomes the File pulldown.
    // Without this link the button would open nothing.
    XtVaSetValues(widget(row.name), XmNsubMenuId, widget(row.parent), nullptr);
    return;
  }
  // Only the mainWindow row has a null parent, so it alone hangs from the widget the caller passed
  // in.
  Widget parent = row.parent == nullptr ? top : widget(row.parent);
  ArgList list;
  // The test is for zero or above, not for non-zero, because zero is a wanted position:
  // label_status sits at 0, 0 and must have both set.
  if (row.x >= 0) list.add(XmNx, row.x);
  if (row.y >= 0) list.add(XmNy, row.y);
  if (row.w >= 0) list.add(XmNwidth, row.w);
  if (row.h >= 0) list.add(XmNheight, row.h);
  // The parent is passed because the widget does not exist yet, while converting a string such as
  // a colour name needs a live widget for its display and screen.
  parse_resources(list, parent, row.resources);
  // Null text leaves the resource unset, which is not the same as empty text. A Motif label with
  // no labelString shows its own widget name, so label_about_version does so until its text is
  // set.
  if (row.text != nullptr) {
    switch (row.kind) {
      case K::Scale:
        // A scale has no label string; its caption is titleString. The scales in the controls
        // dialog leave this null because separate label rows stand beside them.
        convert_into(list, parent, XmNtitleString, row.text, "XmString");
        break;
      case K::Board:
      case K::DialogForm:
      case K::FileBox:
        // Motif passes a board's or form's dialogTitle on to the dialog shell above it, so it
        // overrides the shell's own title. In the biases dialog, "Heading & Roll Bias" replaces
        // the shell row's "Attitude Biases".
        convert_into(list, parent, XmNdialogTitle, row.text, "XmString");
        break;
      case K::Shell:
        // A shell's title is an ordinary C string, unlike the compound strings Motif uses for
        // labels, so the pointer goes in unconverted.
        list.add(XmNtitle, reinterpret_cast<XtArgVal>(row.text));
        break;
      default:
        // Labels, push buttons, toggles and cascade buttons come here. The text goes through the
        // compound string converter, so it is not always shown letter for letter: some table
        // entries carry markup for several lines.
        convert_into(list, parent, XmNlabelString, row.text, "XmString");
        break;
    }
  }
  if (row.font != nullptr) {
    // A file selection box is made of text fields, labels and buttons, and has a font resource for
    // each group instead of a single fontList. All three get the row's font so the dialog looks
    // uniform.
    if (row.kind == K::FileBox) {
      for (const char *r : {XmNtextFontList, XmNlabelFontList, XmNbuttonFontList})
        convert_into(list, parent, r, row.font, "FontList");
    } else {
      convert_into(list, parent, XmNfontList, row.font, "FontList");
    }
  }
  // Gives the list one blank line to start with. The count has to match the converted table, which
  // holds a single item, because Motif reads exactly itemCount entries from it.
  if (row.kind == K::List) {
    Boolean ok = False;
    // The flag starts as False and the items are added only if the conversion sets it. On failure
    // both resources are left out together and the list simply starts empty.
    const XtArgVal items = BX_CONVERT(parent, " ", "XmStringTable", 0, &ok);
    if (ok) {
      list.add(XmNitems, items);
      list.add(XmNitemCount, 1);
    }
  }
  // The values in the list, converted strings and fonts included, must still be valid here, so
  // this call comes after all the additions and while the list is in scope.
  Widget created = create(row.kind, parent, row.name, list);
  // Done before the widget is managed, so that a change of size here is settled before the parent
  // lays out its children.
  if (created != nullptr) bx::fit_to_text(created);
  // From here on later rows can name this widget as their parent, and the attachment routines can
  // find it. It has to happen before the next row is built, since that row may well be a child.
  crossfix::gui::store_widget(row.name, created);
  // Managing hands the widget to its parent for layout. Its children do not exist yet at this
  // point, so containers are laid out again as later rows add to them.
  if (managed_at_creation(row.kind)) XtManageChild(created);
  for (const Cb &cb : row.cb) {
    // Skips unused slots rather than stopping at the first, so a gap in a row's callbacks would do
    // no harm.
    if (cb.reason == R::Nothing || cb.proc == nullptr) continue;
    // The number is widened to pointer size before the cast, so it survives the round trip through
    // the pointer. For example, act_n(do_fileselection_mode, 3) reaches the callback as client
    // data 3.
    XtPointer data = cb.text != nullptr ? const_cast<char *>(cb.text)
                                        : reinterpret_cast<XtPointer>(static_cast<intptr_t>(cb.number));
    // Added in table order so they run in that order. In the file dialog, OK calls
    // do_fileselection_ok before BxUnmanageCB takes the dialog down, and in the crossing dialog
    // do_naverr_dismiss runs before the boards are unmanaged.
    XtAddCallback(created, reason_name(cb.reason), cb.proc, data);
  }
  // One-time setup for the file dialog, done by calling two callbacks directly as if the user had
  // triggered them. It comes last, once the box has been stored and has its own callbacks.
  if (row.kind == K::FileBox) {
    // The client data names the box's built-in Help button, which Motif creates along with the box
    // and which has no row in the table.
    BxUnmanageCB(created, const_cast<char *>("fileSelectionBox.Help"), nullptr);
    // Null client data is the same value as the number 0, so the dialog starts in the mode that
    // its Cancel button also returns it to. The entries that open it pass 1 to 4 instead.
    do_fileselection_mode(created, nullptr, nullptr);
  }
}

// Sets layout constraints on one child of a form. Only the resources named are touched, so a
// second call for the same child adds to the first, which attach_about() relies on. The values are
// pixels, attachment constants or widgets from w(), all passed as XtArgVal.
void attach(const char *name, std::initializer_list<std::pair<const char *, XtArgVal>> resources) {
  std::vector<Arg> args;
  for (const auto &[resource, value] : resources) {
    Arg a;
    // The resource names are Motif's string constants, so keeping their pointers in the array is
    // fine; the cast is there because Xt's type is not const.
    XtSetArg(a, const_cast<char *>(resource), value);
    args.push_back(a);
  }
  // All the constraints go in with one call, so the form works out the layout from the complete
  // set. Setting an attachment type apart from its widget or offset could lay the child out from a
  // half-finished description.
  XtSetValues(crossfix::gui::widget(name), args.data(), static_cast<Cardinal>(args.size()));
}

// Supplies the sibling for a leftWidget or topWidget constraint. The sibling must already be
// stored, and it must share the same form, since Motif attaches a child only to its form or to a
// sibling.
XtArgVal w(const char *name) {
  return reinterpret_cast<XtArgVal>(crossfix::gui::widget(name));
}

// Lays out the controls dialog. The rows form a chain from the top, each hung from the one above:
// section length, soundings, separator4, decimation, contour, colour, tick, separator5. A change
// in height near the top therefore moves all that follow, while the labels and lower controls keep
// fixed distances from the form's top.
void attach_controls() {
  // F ties an edge to the form, W to a sibling, and P to a percentage of the form's size. NONE
  // leaves the edge free, so it follows from the opposite edge and the widget's own size.
  constexpr XtArgVal F = XmATTACH_FORM, W = XmATTACH_WIDGET, NONE = XmATTACH_NONE, P = XmATTACH_POSITION;
  // No top attachment is named here or in similar calls. A Motif form then attaches the top to
  // itself by default, so the offset of 370 is measured from the form's upper edge.
  attach("separator14", {{XmNtopOffset, 370}, {XmNleftAttachment, F}, {XmNleftOffset, 10}});
  attach("scale_controls_zoffset", {{XmNtopOffset, 330}, {XmNleftAttachment, F}, {XmNleftOffset, 140}});
  attach("label_controls_zoffset", {{XmNtopOffset, 340}, {XmNleftAttachment, F}, {XmNleftOffset, 10}});
  attach("label_controls_smoothing", {{XmNtopOffset, 270}, {XmNleftAttachment, F}, {XmNleftOffset, 10}});
  // Tied to the form on both sides, so the slider stretches as the dialog widens. At the table
  // width of 635, the right edge falls at 635 - 7 = 628, which matches x 140 plus width 488.
  attach("scale_controls_smoothing", {{XmNtopOffset, 270},
                                      {XmNleftAttachment, F},
                                      {XmNleftOffset, 140},
                                      {XmNrightAttachment, F},
                                      {XmNrightOffset, 7}});
  // Both ends follow the form, so the line always spans the dialog. At 635 wide it ends at 635 -
  // 12 = 623, the same as x 10 plus width 613.
  attach("separator12", {{XmNtopOffset, 310},
                         {XmNleftAttachment, F},
                         {XmNleftOffset, 10},
                         {XmNrightAttachment, F},
                         {XmNrightOffset, 12}});
  // The bottom is left free so the label keeps its own height. The scale beside it hangs from its
  // right edge, so widening this label pushes the start of the scale to the right.
  attach("label_controls_sectionlength", {{XmNtopAttachment, F},
                                          {XmNtopOffset, 20},
                                          {XmNleftAttachment, F},
                                          {XmNleftOffset, 10},
                                          {XmNbottomAttachment, NONE}});
  // Starts where its label ends: 10 + 160 + 20 = 190, the x in the table. With the right edge on
  // the form, a longer label shortens the slider instead of overlapping it.
  attach("scale_controls_sectionlength", {{XmNtopOffset, 0},
                                          {XmNleftAttachment, W},
                                          {XmNleftWidget, w("label_controls_sectionlength")},
                                          {XmNleftOffset, 20},
                                          {XmNrightAttachment, F},
                                          {XmNrightOffset, 7}});
  // Each pair is a scale and the one it hangs from, 4 pixels below. With decimation at 104 and
  // heights of 36, contour starts at 104 + 36 + 4 = 144, colour at 184 and tick at 224, matching
  // the table. The order of the pairs does not matter, since the widgets all exist by now.
  for (auto [name, above] : {std::pair{"scale_controls_tickinterval", "scale_controls_colorinterval"},
                             std::pair{"scale_controls_colorinterval", "scale_controls_contourinterval"},
                             std::pair{"scale_controls_contourinterval", "scale_controls_decimation"}})
    attach(name, {{XmNtopAttachment, W},
                  {XmNtopWidget, w(above)},
                  {XmNtopOffset, 4},
                  {XmNleftAttachment, F},
                  {XmNleftOffset, 140},
                  {XmNrightAttachment, F},
                  {XmNrightOffset, 6},
                  {XmNbottomAttachment, NONE},
                  {XmNbottomOffset, 0}});
  // The three interval labels are placed from the form's top, not from their scales. Each sits 16
  // below the top of its scale (160 against 144, 200 against 184, 240 against 224), so moving the
  // scales means changing these offsets as well.
  attach("label_controls_contourinterval", {{XmNtopOffset, 160}, {XmNleftAttachment, F}, {XmNleftOffset, 10}});
  attach("label_controls_colorinterval", {{XmNtopOffset, 200}, {XmNleftAttachment, F}, {XmNleftOffset, 10}});
  attach("label_controls_tickinterval", {{XmNtopOffset, 240}, {XmNleftAttachment, F}, {XmNleftOffset, 10}});
  // Hung from the bottom edge with the top free, so the button keeps its height and stays at the
  // foot of a taller dialog. At 438 high its top is 438 - 19 - 30 = 389.
  attach("pushButton_controls_apply", {{XmNtopAttachment, NONE},
                                       {XmNleftAttachment, F},
                                       {XmNleftOffset, 200},
                                       {XmNbottomAttachment, F},
                                       {XmNbottomOffset, 19}});
  // The left edge is a percentage, since a form divides itself into 100 parts by default: 2% of
  // 635 is about 13 pixels. The top is 5 below the soundings scale, 40 + 43 + 5 = 88.
  attach("separator4", {{XmNtopAttachment, W},
                        {XmNtopWidget, w("scale_controls_sectionsoundings")},
                        {XmNtopOffset, 5},
                        {XmNleftAttachment, P},
                        {XmNleftPosition, 2},
                        {XmNrightAttachment, F},
                        {XmNrightOffset, 6},
                        {XmNbottomAttachment, NONE}});
  // Closes the chain of scales: tick ends at 224 + 36 = 260, and 4 more gives 264, the y in the
  // table.
  attach("separator5", {{XmNtopAttachment, W},
                        {XmNtopWidget, w("scale_controls_tickinterval")},
                        {XmNtopOffset, 4},
                        {XmNleftAttachment, F},
                        {XmNleftOffset, 10},
                        {XmNrightAttachment, F},
                        {XmNrightOffset, 7},
                        {XmNbottomAttachment, NONE},
                        {XmNbottomOffset, 0}});
  // The negative offset pulls the scale up into the separator's box, which is 20 high though its
  // line is thin. From 88 + 20 - 4 the scale starts at 104.
  attach("scale_controls_decimation", {{XmNtopAttachment, W},
                                       {XmNtopWidget, w("separator4")},
                                       {XmNtopOffset, -4},
                                       {XmNleftAttachment, F},
                                       {XmNleftOffset, 140},
                                       {XmNrightAttachment, F},
                                       {XmNrightOffset, 6},
                                       {XmNbottomAttachment, NONE},
                                       {XmNbottomOffset, 0}});
  // Placed from the form's top, so like the interval labels it does not follow its scale if the
  // chain above changes height.
  attach("label_controls_decimation", {{XmNtopOffset, 120}, {XmNleftAttachment, F}, {XmNleftOffset, 10}});
  attach("label_controls_sectionsoundings", {{XmNtopOffset, 60}, {XmNleftAttachment, F}, {XmNleftOffset, 10}});
  // The bottom is set at 19% of the form's height, about 83 of 438, which agrees with y 40 plus
  // height 43. With top and bottom both fixed, this scale takes up extra height when the dialog
  // grows, and the chain below it moves down.
  attach("scale_controls_sectionsoundings", {{XmNtopAttachment, W},
                                             {XmNtopWidget, w("scale_controls_sectionlength")},
                                             {XmNtopOffset, 4},
                                             {XmNleftAttachment, W},
                                             {XmNleftWidget, w("label_controls_sectionsoundings")},
                                             {XmNleftOffset, 0},
                                             {XmNrightAttachment, F},
                                             {XmNrightOffset, 6},
                                             {XmNbottomAttachment, P},
                                             {XmNbottomPosition, 19}});
  // Starts 30 past the Apply button, at 200 + 70 + 30 = 300, and ends 227 from the right, at 635 -
  // 227 = 408. With both sides tied, this button widens with the dialog while Apply keeps its
  // width.
  attach("pushButton_controls_dismiss", {{XmNtopAttachment, NONE},
                                         {XmNleftAttachment, W},
                                         {XmNleftWidget, w("pushButton_controls_apply")},
                                         {XmNleftOffset, 30},
                                         {XmNrightAttachment, F},
                                         {XmNrightOffset, 227},
                                         {XmNbottomAttachment, F},
                                         {XmNbottomOffset, 19}});
}

// Lays out the about dialog so that its text stays centred at any width. The labels first get
// their common side attachments, then a few get a top offset in a second call, which leaves the
// sides as they were.
void attach_about() {
  constexpr XtArgVal F = XmATTACH_FORM, NONE = XmATTACH_NONE, P = XmATTACH_POSITION;
  // Labels centre their text by default, so tying both sides to the form keeps the lines centred
  // together. The right offset of 9 gives 488 - 9 = 479, the width in the table.
  for (const char *name : {"label_about_qzsuite", "label_about_qzpub", "label_about_component", "label_about_for",
                           "label_about_version", "label_about_function", "label_about_beamflagger"})
    attach(name, {{XmNleftAttachment, F}, {XmNleftOffset, 0}, {XmNrightAttachment, F}, {XmNrightOffset, 9}});
  // Only the top offset is added; the left and right edges set in the loop stay in force.
  attach("label_about_function", {{XmNtopOffset, 30}});
  attach("label_about_beamflagger", {{XmNtopOffset, 0}});
  // A left position of 2% of 488 is just under 10 pixels, and the right edge is at 488 - 8 = 480.
  // The line therefore nearly matches the other separator, whose left is a fixed 10.
  attach("separator1", {{XmNleftAttachment, P},
                        {XmNleftPosition, 2},
                        {XmNrightAttachment, F},
                        {XmNrightOffset, 8},
                        {XmNtopOffset, 210}});
  attach(
      "separator",
      {{XmNleftAttachment, F}, {XmNleftOffset, 10}, {XmNrightAttachment, F}, {XmNrightOffset, 8}, {XmNtopOffset, 60}});
  // Both sides are fixed distances from the form, 170 on the left and 178 on the right, leaving
  // 488 - 348 = 140 for the button. Extra dialog width goes to the button, not to the margins.
  attach("pushButton_about_dismiss", {{XmNtopAttachment, F},
                                      {XmNtopOffset, 410},
                                      {XmNleftAttachment, F},
                                      {XmNleftOffset, 170},
                                      {XmNrightAttachment, F},
                                      {XmNrightOffset, 178},
                                      {XmNbottomAttachment, NONE}});
}

// Lays out the main window's work area in two columns: status above messages on the left, and the
// data list under its headings on the right. The right column hangs from the messages window, so
// it moves if that window changes width.
void attach_work_form() {
  constexpr XtArgVal F = XmATTACH_FORM, W = XmATTACH_WIDGET, NONE = XmATTACH_NONE;
  // The right edge is free, so the status label keeps its own width. Its bottom edge sets where
  // the messages window begins, so a taller status label leaves less room for messages.
  attach("label_status", {{XmNtopAttachment, F},
                          {XmNtopOffset, 0},
                          {XmNleftAttachment, F},
                          {XmNleftOffset, 0},
                          {XmNrightAttachment, NONE},
                          {XmNbottomWidget, w("scrolledWindow_messages")}});
  // Starts 10 below the status label, at 140 + 10 = 150, and runs to the form's bottom, so it
  // takes up added height. The offset of -2 lets it reach 2 pixels past the form: 368 + 2 = 370,
  // which is y 150 plus height 220.
  attach("scrolledWindow_messages", {{XmNtopAttachment, W},
                                     {XmNtopWidget, w("label_status")},
                                     {XmNtopOffset, 10},
                                     {XmNleftAttachment, F},
                                     {XmNleftOffset, 0},
                                     {XmNbottomAttachment, F},
                                     {XmNbottomOffset, -2}});
  attach("label_listdata", {{XmNleftAttachment, F}, {XmNleftOffset, 450}, {XmNrightAttachment, NONE}});
  // Uses the same left and right attachments and offsets as the list below it, so the headings
  // start and end level with the rows. Change both together or the columns drift apart. It covers
  // 22 to 40, leaving a gap of 2 before the list at 42.
  attach("drawingArea_listcolumns", {{XmNtopAttachment, F},
                                     {XmNtopOffset, 22},
                                     {XmNleftAttachment, W},
                                     {XmNleftWidget, w("scrolledWindow_messages")},
                                     {XmNleftOffset, 10},
                                     {XmNrightAttachment, F},
                                     {XmNrightOffset, 22},
                                     {XmNbottomAttachment, NONE}});
  // The top offset of 42 replaces the table's y of 30, making room for the column headings. With
  // all four sides attached, the list takes up added width and height; at 368 high it gets 368 -
  // 42 - 8 = 318.
  attach("scrolledWindow_datalist", {{XmNtopAttachment, F},
                                     {XmNtopOffset, 42},
                                     {XmNtopWidget, w("label_listdata")},
                                     {XmNleftAttachment, W},
                                     {XmNleftWidget, w("scrolledWindow_messages")},
                                     {XmNleftOffset, 10},
                                     {XmNrightAttachment, F},
                                     {XmNrightOffset, 22},
                                     {XmNbottomAttachment, F},
                                     {XmNbottomOffset, 8}});
}

}  // namespace

// Builds the whole interface under parent and returns the main window still unmanaged, so the
// caller decides when it appears. The order is fixed: converters and classes first, then the
// table, then the links and attachments that need finished widgets. The dialogs are created here
// too, but stay hidden until a callback manages their board or form.
extern "C" Widget crossfix_create_widgets(Widget parent) try {
  // Must come before the first row, because building rows turns the table's strings into fonts,
  // compound strings and other resource types by converter.
  RegisterBxConverters(XtWidgetToApplicationContext(parent));
  // Xt normally initialises a class when its first widget is made, but build() converts a row's
  // strings before creating the widget. Motif registers converters and value types during class
  // initialisation, so it is done up front. A kind added to create() needs its class listed here
  // too.
  for (WidgetClass c : {xmMainWindowWidgetClass, xmDialogShellWidgetClass, xmBulletinBoardWidgetClass,
                        xmPushButtonWidgetClass, xmRowColumnWidgetClass, xmToggleButtonWidgetClass, xmLabelWidgetClass,
                        xmDrawingAreaWidgetClass, xmFormWidgetClass, xmSeparatorWidgetClass, xmScaleWidgetClass,
                        xmCascadeButtonWidgetClass, xmTextFieldWidgetClass, xmFileSelectionBoxWidgetClass,
                        xmPushButtonGadgetClass, xmScrolledWindowWidgetClass, xmTextWidgetClass, xmListWidgetClass})
    XtInitializeWidgetClass(c);
  // Runs strictly in table order, since each row looks up its parent among the widgets stored by
  // earlier ones.
  for (const Row &row : rows()) build(row, parent);
  // Attachments wait until the whole table is built because they refer to siblings that may come
  // later in it. For example, separator4 hangs from scale_controls_sectionsoundings, which has a
  // later row.
  attach_controls();
  attach_about();
  // Motif places the menu bar's help widget at the far end of the bar, so About stays at the right
  // edge when the window is resized, whatever x its row gives.
  XtVaSetValues(crossfix::gui::widget("menuBar_crossfix"), XmNmenuHelpWidget,
                crossfix::gui::widget("cascadeButton_about"), nullptr);
  attach_work_form();
  return crossfix::gui::widget("mainWindow");
}
// The function body is a try block, so an exception thrown anywhere in the build, such as a failed
// allocation in the table or an argument list, arrives at this point rather than after a partial
// return.
QZ_ENTRY_CATCH_RETURN(nullptr, nullptr)
