// Argument lists of widgets built from tables: resource text of the form
// "name=value name=value" turned into toolkit arguments, shared by the
// view, the soundings editor and the navigation adjustment windows.
#ifndef GRIDSCOPE_BX_ARGS_HPP
#define GRIDSCOPE_BX_ARGS_HPP

#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "gridscope/bx_utils.h"

namespace bx {

struct Named {
  const char *name;
  XtArgVal value;
};

// Enumerated resource values the tables use.
constexpr Named kEnums[] = {
    {"RESIZE_GROW", XmRESIZE_GROW},
    {"RESIZE_NONE", XmRESIZE_NONE},
    {"RESIZE_ANY", XmRESIZE_ANY},
    {"ALIGNMENT_BEGINNING", XmALIGNMENT_BEGINNING},
    {"ALIGNMENT_END", XmALIGNMENT_END},
    {"HORIZONTAL", XmHORIZONTAL},
    {"VERTICAL", XmVERTICAL},
    {"DO_NOTHING", XmDO_NOTHING},
    {"AUTOMATIC", XmAUTOMATIC},
    {"APPLICATION_DEFINED", XmAPPLICATION_DEFINED},
    {"AS_NEEDED", XmAS_NEEDED},
    {"MULTI_LINE_EDIT", XmMULTI_LINE_EDIT},
    {"SINGLE_SELECT", XmSINGLE_SELECT},
    {"CONSTANT", XmCONSTANT},
    {"DIALOG_FULL_APPLICATION_MODAL", XmDIALOG_FULL_APPLICATION_MODAL},
    {"DIALOG_PRIMARY_APPLICATION_MODAL", XmDIALOG_PRIMARY_APPLICATION_MODAL},
    {"DIALOG_MODELESS", XmDIALOG_MODELESS},
    {"N_OF_MANY", XmN_OF_MANY},
    {"UNMAP", XmUNMAP},
    {"EACH_SIDE", XmEACH_SIDE},
    {"NEAR_SLIDER", XmNEAR_SLIDER},
    {"SHADOWED_BACKGROUND", XmSHADOWED_BACKGROUND},
    {"SLIDER", XmSLIDER},
};

// Arguments of one widget; compound strings made here are freed after creation.
struct ArgList {
  std::vector<Arg> args;
  std::deque<std::string> names;  // resource names, kept in place while the arguments point at them
  std::vector<XmString> strings;

  void add(const char *name, XtArgVal value) {
    Arg a;
    XtSetArg(a, const_cast<char *>(name), value);
    args.push_back(a);
  }
  void add_owned(std::string name, XtArgVal value) {
    names.push_back(std::move(name));
    add(names.back().c_str(), value);
  }
  ArgList() = default;
  ArgList(const ArgList &) = delete;
  ArgList &operator=(const ArgList &) = delete;
  ~ArgList() {
    for (XmString s : strings) XmStringFree(s);
  }
};

// Adds a resource converted from text; one that does not convert is left
// out, so the widget keeps the toolkit's default.
inline void convert_into(ArgList &list, Widget w, const char *resource, const char *text, const char *type) {
  Boolean ok = False;
  const XtArgVal value = BX_CONVERT(w, text, type, 0, &ok);
  if (!ok) return;
  if (std::strcmp(type, "XmString") == 0) list.strings.push_back(reinterpret_cast<XmString>(value));
  list.add(resource, value);
}

inline void parse_resources(ArgList &list, Widget converter, const char *text) {
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    if (word.empty()) continue;
    const size_t eq = word.find('=');
    const std::string name(word.substr(0, eq));
    const std::string value(word.substr(eq + 1));
    if (value == "True" || value == "False") {
      list.add_owned(name, value == "True" ? True : False);
    } else if (name == "background" || name == "borderColor") {
      Boolean ok = False;
      const XtArgVal pixel = BX_CONVERT(converter, value.c_str(), "Pixel", 0, &ok);
      if (ok) list.add_owned(name, pixel);
    } else if (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-') {
      list.add_owned(name, std::atoi(value.c_str()));
    } else {
      for (const Named &e : kEnums)
        if (value == e.name) list.add_owned(name, e.value);
    }
  }
}

// Sizes a label or text field built with a fixed size from its font, so
// its text shows whole: a label grows to its text's extent plus margins, a
// text field takes the height of one line of its font plus margins, shadow
// and highlight (its margin shrinks first, to keep the table's row pitch).
// Buttons keep their size; a text field keeps its width (it scrolls).
inline void fit_to_text(Widget w) {
  const bool field = XtIsSubclass(w, xmTextFieldWidgetClass);
  if (!field && XtClass(w) != xmLabelWidgetClass) return;
  XmFontList fonts = nullptr;
  Dimension width = 0, height = 0, shadow = 0, highlight = 0, margin_w = 0, margin_h = 0;
  XtVaGetValues(w, XmNfontList, &fonts, XmNwidth, &width, XmNheight, &height, XmNshadowThickness, &shadow,
                XmNhighlightThickness, &highlight, XmNmarginWidth, &margin_w, XmNmarginHeight, &margin_h, nullptr);
  if (fonts == nullptr) return;
  Dimension text_w = 0, text_h = 0;
  if (field) {
    XmString line = XmStringCreateLocalized(const_cast<char *>("0Ag"));
    XmStringExtent(fonts, line, &text_w, &text_h);
    XmStringFree(line);
    const int frame = 2 * (shadow + highlight);
    int margin = margin_h;
    if (text_h + frame + 2 * margin > height) margin = std::max(1, (static_cast<int>(height) - text_h - frame) / 2);
    const int needed = text_h + frame + 2 * margin;
    XtVaSetValues(w, XmNmarginHeight, static_cast<Dimension>(margin), nullptr);
    // Apart: a new margin makes the field take the width of its columns.
    XtVaSetValues(w, XmNwidth, width, XmNheight, static_cast<Dimension>(needed), nullptr);
    return;
  }
  unsigned char type = XmSTRING;
  XtVaGetValues(w, XmNlabelType, &type, nullptr);
  if (type != XmSTRING) return;
  XmString label = nullptr;
  Dimension left = 0, right = 0, top = 0, bottom = 0;
  XtVaGetValues(w, XmNlabelString, &label, XmNmarginLeft, &left, XmNmarginRight, &right, XmNmarginTop, &top,
                XmNmarginBottom, &bottom, nullptr);
  if (label == nullptr) return;
  XmStringExtent(fonts, label, &text_w, &text_h);
  XmStringFree(label);
  const int need_w = text_w + 2 * (shadow + highlight + margin_w) + left + right;
  const int need_h = text_h + 2 * (shadow + highlight + margin_h) + top + bottom;
  if (need_w > width || need_h > height)
    XtVaSetValues(w, XmNwidth, static_cast<Dimension>(std::max<int>(width, need_w)), XmNheight,
                  static_cast<Dimension>(std::max<int>(height, need_h)), nullptr);
}

}  // namespace bx

#endif
