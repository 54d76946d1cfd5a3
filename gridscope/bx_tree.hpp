// Widget trees built from tables: one list of widget kinds, one creation
// switch, the text resource each kind takes and the callbacks a row asks
// for, shared by the view, the soundings editor and the ping-edit windows.
#ifndef GRIDSCOPE_BX_TREE_HPP
#define GRIDSCOPE_BX_TREE_HPP

#include <Xm/BulletinB.h>
#include <Xm/CascadeB.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "bx_args.hpp"

namespace bx {

enum class Kind {
  Form,
  BulletinBoard,
  DialogBoard,  // a dialog's bulletin board, made with XtCreateWidget
  DialogForm,   // a dialog's form, made with XtCreateWidget
  DialogShell,
  PushButton,
  RadioBox,
  ToggleButton,
  Label,
  MenuBar,
  CascadeButton,
  Pulldown,
  Separator,
  DrawingArea,
  TextField,
  Scale,
  ScrolledWindow,
};

// Input also takes the row's second callback as the expose handler.
enum class When { Nothing, Activate, ValueChanged, ValueAndDrag, Destroy, Input };

inline constexpr const char *kFont = "-*-helvetica-bold-r-*-*-*-140-75-75-*-*-iso8859-1";

inline Widget create(Kind kind, Widget parent, const char *name, ArgList &list) {
  char *n = const_cast<char *>(name);
  Arg *a = list.args.data();
  const Cardinal c = static_cast<Cardinal>(list.args.size());
  switch (kind) {
    case Kind::Form:
      return XmCreateForm(parent, n, a, c);
    case Kind::BulletinBoard:
      return XmCreateBulletinBoard(parent, n, a, c);
    case Kind::DialogBoard:
      return XtCreateWidget(n, xmBulletinBoardWidgetClass, parent, a, c);
    case Kind::DialogForm:
      return XtCreateWidget(n, xmFormWidgetClass, parent, a, c);
    case Kind::DialogShell:
      return XmCreateDialogShell(parent, n, a, c);
    case Kind::PushButton:
      return XmCreatePushButton(parent, n, a, c);
    case Kind::RadioBox:
      return XmCreateRadioBox(parent, n, a, c);
    case Kind::ToggleButton:
      return XmCreateToggleButton(parent, n, a, c);
    case Kind::Label:
      return XmCreateLabel(parent, n, a, c);
    case Kind::MenuBar:
      return XmCreateMenuBar(parent, n, a, c);
    case Kind::CascadeButton:
      return XmCreateCascadeButton(parent, n, a, c);
    case Kind::Pulldown:
      return XmCreatePulldownMenu(parent, n, a, c);
    case Kind::Separator:
      return XmCreateSeparator(parent, n, a, c);
    case Kind::DrawingArea:
      return XmCreateDrawingArea(parent, n, a, c);
    case Kind::TextField:
      return XmCreateTextField(parent, n, a, c);
    case Kind::Scale:
      return XmCreateScale(parent, n, a, c);
    case Kind::ScrolledWindow:
      return XmCreateScrolledWindow(parent, n, a, c);
  }
  return nullptr;
}

inline bool takes_font(Kind kind) {
  return kind == Kind::Label || kind == Kind::PushButton || kind == Kind::ToggleButton ||
         kind == Kind::CascadeButton || kind == Kind::TextField || kind == Kind::Scale;
}

// Kinds that are managed later: a pulldown by its cascade, a dialog when it pops up.
inline bool managed_later(Kind kind) {
  return kind == Kind::Pulldown || kind == Kind::DialogShell || kind == Kind::DialogBoard || kind == Kind::DialogForm;
}

// Geometry values below 0 are not set.
inline void add_geometry(ArgList &list, int x, int y, int w, int h) {
  if (x >= 0) list.add(XmNx, x);
  if (y >= 0) list.add(XmNy, y);
  if (w >= 0) list.add(XmNwidth, w);
  if (h >= 0) list.add(XmNheight, h);
}

// A row's text: a scale's title, a form's or dialog's title, a shell's
// title, else the label.
inline void add_text(ArgList &list, Widget parent, Kind kind, const char *text) {
  if (text == nullptr) return;
  switch (kind) {
    case Kind::Scale:
      convert_into(list, parent, XmNtitleString, text, "XmString");
      break;
    case Kind::Form:
    case Kind::DialogBoard:
    case Kind::DialogForm:
      convert_into(list, parent, XmNdialogTitle, text, "XmString");
      break;
    case Kind::DialogShell:
      list.add(XmNtitle, reinterpret_cast<XtArgVal>(text));
      break;
    default:
      convert_into(list, parent, XmNlabelString, text, "XmString");
      break;
  }
}

inline void add_callbacks(Widget w, When when, XtCallbackProc callback, XtCallbackProc second, XtPointer client) {
  if (callback == nullptr) return;
  switch (when) {
    case When::Activate:
      XtAddCallback(w, XmNactivateCallback, callback, client);
      break;
    case When::ValueChanged:
      XtAddCallback(w, XmNvalueChangedCallback, callback, client);
      break;
    case When::ValueAndDrag:
      XtAddCallback(w, XmNvalueChangedCallback, callback, client);
      XtAddCallback(w, XmNdragCallback, callback, client);
      break;
    case When::Destroy:
      XtAddCallback(w, XmNdestroyCallback, callback, client);
      break;
    case When::Input:
      XtAddCallback(w, XmNinputCallback, callback, client);
      if (second != nullptr) XtAddCallback(w, XmNexposeCallback, second, client);
      break;
    case When::Nothing:
      break;
  }
}

// One row of a widget table. parent is a position (0: the tree's parent);
// geometry values below 0 are not set; resources are "name=value" words;
// text goes where add_text puts it.
struct Spec {
  int position;
  const char *name;
  Kind kind;
  int parent;
  const char *text;
  int x, y, w, h;
  const char *resources;
  When when;
  XtCallbackProc callback;
  int arg = 0;                  // the callback's client data
  const char *fonts = nullptr;  // null: the default list where the kind takes one
};

// Creates a row's widget, manages it if asked and adds its callbacks;
// defaults are resource words applied before the row's own.
inline Widget build_row(const Spec &s, Widget parent, const char *name, bool manage, const char *defaults = "") {
  ArgList list;
  add_geometry(list, s.x, s.y, s.w, s.h);
  parse_resources(list, parent, defaults);
  parse_resources(list, parent, s.resources);
  add_text(list, parent, s.kind, s.text);
  if (s.fonts != nullptr)
    convert_into(list, parent, XmNfontList, s.fonts, "FontList");
  else if (takes_font(s.kind))
    convert_into(list, parent, XmNfontList, kFont, "FontList");
  Widget created = create(s.kind, parent, name, list);
  if (created != nullptr) fit_to_text(created);
  if (manage) XtManageChild(created);
  add_callbacks(created, s.when, s.callback, nullptr, reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(s.arg)));
  return created;
}

inline void attach(Widget w, std::initializer_list<std::pair<const char *, XtArgVal>> resources) {
  std::vector<Arg> args;
  for (const auto &[name, value] : resources) {
    Arg a;
    XtSetArg(a, const_cast<char *>(name), value);
    args.push_back(a);
  }
  XtSetValues(w, args.data(), static_cast<Cardinal>(args.size()));
}

// Tables number their rows from 1 in order, so a position indexes the table.
template <class Spec, std::size_t n>
constexpr bool positions_in_order(const Spec (&specs)[n]) {
  for (std::size_t k = 0; k < n; k++)
    if (specs[k].position != static_cast<int>(k) + 1) return false;
  return true;
}

}  // namespace bx

#endif
