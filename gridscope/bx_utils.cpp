// Utilities shared by the generated window-creation code.
#include "gridscope/bx_utils.h"

#include <X11/StringDefs.h>
#include <X11/Xresource.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bx_segments.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

// The first pass only counts the wide characters and the second writes them. Text that the locale
// cannot decode is widened byte by byte instead, so a bad string still yields one character per
// byte rather than nothing.
std::wstring to_wide(const char *text) {
  std::mbstate_t state{};
  const char *src = text;
  const size_t n = std::mbsrtowcs(nullptr, &src, 0, &state);
  if (n == static_cast<size_t>(-1)) {
    // Not valid in the locale: take the bytes one by one.
    std::wstring wide;
    // The cast through unsigned char keeps a byte such as 0xE9 at 233; a signed char would widen
    // to a negative value.
    for (const char *p = text; *p != '\0'; p++) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return wide;
  }
  std::wstring wide(n, L'\0');
  // The second pass has to start from the initial shift state and from the start of the text, as
  // the counting pass did.
  state = std::mbstate_t{};
  src = text;
  std::mbsrtowcs(wide.data(), &src, n, &state);
  return wide;
}

// Reverses to_wide for the pieces cut out of the wide text. A character the locale cannot encode
// is reduced to its low byte, and the rest of the text is still converted.
std::string to_multibyte(const std::wstring &wide) {
  std::string out;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (wchar_t c : wide) {
    const size_t n = std::wcrtomb(buffer, c, &state);
    if (n == static_cast<size_t>(-1)) {
      out.push_back(static_cast<char>(c));
      // After a failed wcrtomb the state is unspecified, so it is reset before the next character.
      state = std::mbstate_t{};
    } else {
      out.append(buffer, n);
    }
  }
  return out;
}

// Text of a segment: backslash escapes resolved; a trailing backslash stays.
std::string unescape(const std::wstring &raw) {
  std::wstring out;
  for (size_t i = 0; i < raw.size(); i++) {
    // A pair is consumed only when a character follows the backslash; at the end of the text the
    // backslash is copied as it is.
    if (raw[i] == L'\\' && i + 1 < raw.size()) {
      const wchar_t c = raw[++i];
      switch (c) {
        case L'n':
          out.push_back(L'\n');
          break;
        case L't':
          out.push_back(L'\t');
          break;
        case L'r':
          out.push_back(L'\r');
          break;
        case L'f':
          out.push_back(L'\f');
          break;
        case L'v':
          out.push_back(L'\v');
          break;
        default:
          out.push_back(c);
          break;
      }
    } else {
      out.push_back(raw[i]);
    }
  }
  return to_multibyte(out);
}

bool is_direction(wchar_t c) {
  return c == L'l' || c == L'L' || c == L'r' || c == L'R';
}

XmString append(XmString to, XmString piece) {
  // Both arguments are freed by the concatenation, so a caller must replace its own string with
  // the result and never use the piece again.
  return XmStringConcatAndFree(to, piece);
}

// Starts with an explicit left-to-right component, so an empty list still gives a valid string.
// The flag follows the direction last written, and a new direction component is added only where a
// segment differs from it.
XmString build_from_segments(const std::vector<gsc::BxSegment> &segments) {
  XmString result = XmStringDirectionCreate(XmSTRING_DIRECTION_L_TO_R);
  bool right_to_left = false;
  for (const gsc::BxSegment &segment : segments) {
    if (segment.right_to_left != right_to_left) {
      right_to_left = segment.right_to_left;
      result = append(result,
                      XmStringDirectionCreate(right_to_left ? XmSTRING_DIRECTION_R_TO_L : XmSTRING_DIRECTION_L_TO_R));
    }
    // A segment without text adds no text component, but its direction and separator still count.
    if (!segment.text.empty()) {
      const char *tag = segment.tag.empty() ? XmFONTLIST_DEFAULT_TAG : segment.tag.c_str();
      result = append(result, XmStringCreate(const_cast<char *>(segment.text.c_str()), const_cast<char *>(tag)));
    }
    if (segment.separator) result = append(result, XmStringSeparatorCreate());
  }
  return result;
}

// Plain text: each newline becomes a separator and empty lines add no text component. "a\n\nb"
// gives a, separator, separator, b. The caller owns the result.
XmString build_lines(const char *text) {
  XmString result = XmStringDirectionCreate(XmSTRING_DIRECTION_L_TO_R);
  const char *line = text;
  while (true) {
    const char *end = std::strchr(line, '\n');
    const std::string part = end != nullptr ? std::string(line, end) : std::string(line);
    if (!part.empty())
      result = append(result, XmStringCreate(const_cast<char *>(part.c_str()), XmFONTLIST_DEFAULT_TAG));
    if (end == nullptr) break;
    result = append(result, XmStringSeparatorCreate());
    line = end + 1;
  }
  return result;
}

// A leading "::" selects the segment syntax, and the two colons are removed before parsing. Both
// converters come through here, so each item of a table can choose its syntax for itself.
XmString convert_item(const char *text) {
  if (text[0] == ':' && text[1] == ':') return BxStringToXmString(text + 2);
  return build_lines(text);
}

// Stores a converted value the way the toolkit's converters do.
template <typename T>
Boolean store_value(Display *display, XrmValue *from_value, XrmValue *to_value, T value, const char *type, T &holder,
                    void (*release)(T)) {
  // With a buffer from the caller, the value is copied into it. If the buffer is too small, the
  // needed size is reported back and the value is released, because nobody else would own it after
  // False is returned.
  if (to_value->addr != nullptr) {
    if (to_value->size < sizeof(T)) {
      to_value->size = sizeof(T);
      XtDisplayStringConversionWarning(display, from_value->addr, const_cast<char *>(type));
      release(value);
      return False;
    }
    *reinterpret_cast<T *>(to_value->addr) = value;
  } else {
    // Without a buffer the caller gets the address of the converter's static holder, which the
    // next conversion of that type through this branch overwrites.
    holder = value;
    to_value->addr = reinterpret_cast<XPointer>(&holder);
  }
  to_value->size = sizeof(T);
  return True;
}

void release_string(XmString s) {
  XmStringFree(s);
}

// Frees the strings up to the terminating null and then the array, which must therefore come from
// XtMalloc.
void release_table(XmStringTable table) {
  if (table == nullptr) return;
  for (XmStringTable p = table; *p != nullptr; p++) XmStringFree(*p);
  XtFree(reinterpret_cast<char *>(table));
}

void destroy_string(XtAppContext, XrmValue *to, XtPointer, XrmValue *, Cardinal *) {
  // The address points to the stored XmString and is not the string itself, hence the dereference
  // before freeing.
  if (to != nullptr && to->addr != nullptr) XmStringFree(*reinterpret_cast<XmString *>(to->addr));
}

void destroy_table(XtAppContext, XrmValue *to, XtPointer, XrmValue *, Cardinal *) {
  if (to != nullptr && to->addr != nullptr) release_table(*reinterpret_cast<XmStringTable *>(to->addr));
}

std::string trim(const std::string &s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return s.substr(b, e - b);
}

// The client data is the list of names to look up from w. The returned array belongs to this
// function and is freed here; the widgets in it are not.
void manage_named(Widget w, XtPointer client_data, const char *caller, bool manage) {
  Widget *widgets = BxWidgetIdsFromNames(w, caller, static_cast<const char *>(client_data));
  if (widgets == nullptr) return;
  for (Widget *p = widgets; *p != nullptr; p++) {
    if (manage)
      XtManageChild(*p);
    else
      XtUnmanageChild(*p);
  }
  XtFree(reinterpret_cast<char *>(widgets));
}

}  // namespace

namespace gsc {

// Each segment may have an option group (:), a tag (#) and quoted text, and the text ends it. For
// example, :t#bold"Hi":r"x" gives "Hi" with tag bold and a separator after it, then "x" running
// right to left. Null text gives no segments.
std::vector<BxSegment> bx_parse_segments(const char *text) {
  std::vector<BxSegment> segments;
  if (text == nullptr) return segments;
  const std::wstring s = to_wide(text);
  const size_t n = s.size();
  size_t pos = 0;
  while (pos < n) {
    BxSegment segment;
    const wchar_t first = s[pos];
    // Text that does not begin with a marker takes all the rest as one last segment: "a" b, with
    // the quotes around a, gives a and then a space and b.
    if (first != L':' && first != L'#' && first != L'"') {
      segment.text = unescape(s.substr(pos));
      segments.push_back(std::move(segment));
      break;
    }
    bool have_options = false;
    bool have_tag = false;
    // Options and tag may come in either order. The first character is consumed on every entry,
    // since both flags start false, so the outer loop makes progress.
    while (pos < n) {
      const wchar_t c = s[pos];
      if (c == L':') {
        if (have_options) break;  // a second option group starts the next segment
        have_options = true;
        pos++;
        if (pos >= n) break;
        const wchar_t d = s[pos];
        if (d == L't' || d == L'T' || d == L'1' || d == L'f' || d == L'F' || d == L'0') {
          segment.separator = d == L't' || d == L'T' || d == L'1';
          pos++;
          // A direction after the separator flag belongs to the same option group, as in
          // :t:r"abc". It has to be taken here, or its colon would be read as the start of the
          // next segment.
          if (pos + 1 < n && s[pos] == L':' && is_direction(s[pos + 1])) {
            segment.right_to_left = s[pos + 1] == L'r' || s[pos + 1] == L'R';
            pos += 2;
          }
        } else if (is_direction(d)) {
          segment.right_to_left = d == L'r' || d == L'R';
          pos++;
        }
      } else if (c == L'#') {
        // As with options, a second tag leaves the position on its # and begins a new segment.
        if (have_tag) break;
        have_tag = true;
        pos++;
        const size_t start = pos;
        // The tag runs to the next unescaped #, : or quote. Unlike the text, it keeps its
        // backslashes.
        while (pos < n && s[pos] != L'#' && s[pos] != L':' && s[pos] != L'"') {
          if (s[pos] == L'\\' && pos + 1 < n) pos++;
          pos++;
        }
        segment.tag = to_multibyte(s.substr(start, pos - start));
      } else if (c == L'"') {
        pos++;
        const size_t start = pos;
        while (pos < n && s[pos] != L'"') {
          // Stepping over the character after a backslash keeps an escaped quote from ending the
          // text; unescape removes the backslash afterwards.
          if (s[pos] == L'\\' && pos + 1 < n) pos++;
          pos++;
        }
        segment.text = unescape(s.substr(start, pos - start));
        // An unclosed text runs to the end of the input, where there is no quote to skip.
        if (pos < n) pos++;  // the closing quote
        break;
      } else {
        // Characters that begin no part are skipped, such as a space between the options and the
        // quote.
        pos++;
      }
    }
    // Segments without text are kept too, because they can carry a separator.
    segments.push_back(std::move(segment));
  }
  return segments;
}

std::vector<std::string> bx_split_table(const char *text) {
  std::vector<std::string> items;
  // Empty text gives no items, whereas "a," gives two, the second one empty.
  if (text == nullptr || *text == '\0') return items;
  std::string item;
  bool quoted = false;
  std::mbstate_t state{};
  const char *p = text;
  const char *end = text + std::strlen(text);
  while (p < end) {
    size_t len = std::mbrlen(p, static_cast<size_t>(end - p), &state);
    // An invalid or incomplete sequence counts as a single byte with a fresh state, so the scan
    // always moves on.
    if (len == 0 || len == static_cast<size_t>(-1) || len == static_cast<size_t>(-2)) {
      len = 1;
      state = std::mbstate_t{};
    }
    // The length test keeps a byte inside a multibyte character from passing for a backslash,
    // quote or comma. The pair is copied whole: a\,b,c splits into a\,b and c.
    if (len == 1 && *p == '\\' && p + 1 < end) {
      item.append(p, 2);
      p += 2;
      continue;
    }
    // The quote only toggles the state and is then copied below, so convert_item still finds it:
    // ::"a,b",c gives ::"a,b" and c.
    if (len == 1 && *p == '"') quoted = !quoted;
    if (len == 1 && !quoted && (*p == ',' || *p == '\n')) {
      items.push_back(item);
      item.clear();
    } else {
      item.append(p, len);
    }
    p += len;
  }
  // The last item has no delimiter after it and is stored here.
  items.push_back(item);
  return items;
}

}  // namespace gsc

extern "C" XmString BxStringToXmString(const char *text) try {
  // The text comes without its "::" marker. Null text has no segments and gives a string with only
  // the initial direction.
  return build_from_segments(gsc::bx_parse_segments(text));
}
QZ_ENTRY_CATCH_RETURN(nullptr, nullptr)

extern "C" Boolean cvtStringToXmString(Display *display, XrmValue *args, Cardinal *num_args, XrmValue *from_value,
                                       XrmValue *to_value, XtPointer *) try {
  static XmString result_holder;
  // Extra arguments bring only a warning; the conversion goes on without them.
  if (num_args != nullptr && *num_args != 0) {
    XtAppWarningMsg(XtDisplayToApplicationContext(display), "cvtStringToXmString", "wrongParameters", "XtToolkitError",
                    "String to XmString converter needs no extra arguments", nullptr, nullptr);
  }
  const char *text = from_value->addr != nullptr ? from_value->addr : "";
  XmString result = convert_item(text);
  return store_value<XmString>(display, from_value, to_value, result, XmRXmString, result_holder, release_string);
}
QZ_ENTRY_CATCH_RETURN(nullptr, False)

extern "C" Boolean cvtStringToXmStringTable(Display *display, XrmValue *args, Cardinal *num_args, XrmValue *from_value,
                                            XrmValue *to_value, XtPointer *) try {
  static XmStringTable result_holder;
  if (num_args != nullptr && *num_args != 0) {
    XtAppWarningMsg(XtDisplayToApplicationContext(display), "cvtStringToXmStringTable", "wrongParameters",
                    "XtToolkitError", "String to XmStringTable converter needs no extra arguments", nullptr, nullptr);
  }
  const std::vector<std::string> items = gsc::bx_split_table(from_value->addr);
  // One slot more than there are items, for the null that release_table and readers of the table
  // stop at. An empty table holds just that null.
  auto table = reinterpret_cast<XmStringTable>(XtMalloc(static_cast<Cardinal>((items.size() + 1) * sizeof(XmString))));
  for (size_t k = 0; k < items.size(); k++) table[k] = convert_item(items[k].c_str());
  table[items.size()] = nullptr;
  return store_value<XmStringTable>(display, from_value, to_value, table, XmRXmStringTable, result_holder,
                                    release_table);
}
QZ_ENTRY_CATCH_RETURN(nullptr, False)

namespace {

// The toolkit brings a converter to "Float" but none to "Double".
Boolean cvt_string_to_double(Display *display, XrmValue *, Cardinal *, XrmValue *from_value, XrmValue *to_value,
                             XtPointer *) {
  static double result_holder;
  const char *text = from_value->addr != nullptr ? from_value->addr : "";
  char *end = nullptr;
  const double value = std::strtod(text, &end);
  while (end != nullptr && std::isspace(static_cast<unsigned char>(*end))) end++;
  // Trailing blanks are allowed but other trailing text is not: "2.5 " converts, while "2.5m"
  // gives a warning and False.
  if (end == text || end == nullptr || *end != '\0') {
    XtDisplayStringConversionWarning(display, from_value->addr, const_cast<char *>("Double"));
    return False;
  }
  return store_value<double>(display, from_value, to_value, value, "Double", result_holder, [](double) {});
}

}  // namespace

// Has to run for the application context before conversions that rely on these types. Setting a
// converter for a pair of types replaces the one registered before, so the string and table
// converters here take over from the toolkit's.
extern "C" void RegisterBxConverters(XtAppContext app_context) {
  XtAppSetTypeConverter(app_context, XmRString, "Double", cvt_string_to_double, nullptr, 0, XtCacheNone, nullptr);
  XtAppSetTypeConverter(app_context, XmRString, XmRXmString, cvtStringToXmString, nullptr, 0, XtCacheNone,
                        destroy_string);
  XtAppSetTypeConverter(app_context, XmRString, XmRXmStringTable, cvtStringToXmStringTable, nullptr, 0, XtCacheNone,
                        destroy_table);
}

// Converts text to a value that fits a resource argument. The text must not be null, as its length
// is taken. Success is cleared first, so the early returns report failure along with their 0.
extern "C" XtArgVal BX_CONVERT(Widget w, const char *text, const char *to_type, int, Boolean *success) {
  *success = False;
  XrmValue from;
  XrmValue to;
  from.addr = const_cast<XPointer>(text);
  from.size = static_cast<unsigned int>(std::strlen(text) + 1);
  // A null address makes Xt supply the storage for the result.
  to.addr = nullptr;
  to.size = 0;
  if (!XtConvertAndStore(w, XmRString, &from, to_type, &to)) return 0;
  if (to.addr == nullptr) return 0;
  XtArgVal value;
  if (std::strcmp(to_type, "String") == 0 || std::strcmp(to_type, "Double") == 0 ||
      std::strcmp(to_type, "Float") == 0) {
    // These types are passed by address: a string is a pointer already, and a floating value would
    // lose its fraction as an integer. Xt may reuse the storage, so the value should be used or
    // copied before the next conversion.
    value = reinterpret_cast<XtArgVal>(to.addr);
  } else if (to.size == 1) {
    // Small results are read at their exact width, so no neighbouring bytes are taken in, and are
    // sign-extended: a byte of 0xFF arrives as -1.
    value = static_cast<XtArgVal>(*reinterpret_cast<signed char *>(to.addr));
  } else if (to.size == 2) {
    value = static_cast<XtArgVal>(*reinterpret_cast<short *>(to.addr));
  } else if (to.size == 4) {
    value = static_cast<XtArgVal>(*reinterpret_cast<int *>(to.addr));
  } else {
    // Wider results, such as an XmString pointer on a 64-bit platform, are copied as a whole
    // argument value.
    value = *reinterpret_cast<XtArgVal *>(to.addr);
  }
  *success = True;
  return value;
}

// Returns the widgets found, in the order of the names, as a null-terminated array that the caller
// frees with XtFree. Names without a widget are reported and left out, so the array can be shorter
// than the list.
extern "C" Widget *BxWidgetIdsFromNames(Widget w, const char *caller, const char *names) try {
  std::string list = names != nullptr ? names : "";
  const size_t open = list.find('[');
  // Only the part between the first [ and the last ] counts: "x [ok, cancel]" names ok and cancel.
  // Without a [ the whole text is the list.
  if (open != std::string::npos) {
    list.erase(0, open + 1);
    const size_t close = list.rfind(']');
    if (close != std::string::npos) list.erase(close);
  }
  std::vector<Widget> found;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = trim(list.substr(start, comma - start));
    // Moves on before the empty-name check, so the continue cannot repeat the same piece. After
    // the last name, start is one past the size and the loop ends.
    start = comma + 1;
    if (name.empty()) continue;
    const std::string pattern = "*" + name;
    Widget hit = nullptr;
    // Searches below w first and then below each ancestor in turn, so with duplicate names the
    // match under the nearest ancestor wins.
    for (Widget from = w; from != nullptr && hit == nullptr; from = XtParent(from))
      hit = XtNameToWidget(from, pattern.c_str());
    if (hit != nullptr)
      found.push_back(hit);
    else
      std::printf("Callback Error (%s):\n\tCannot find widget %s\n", caller != nullptr ? caller : "", pattern.c_str());
  }
  auto widgets = reinterpret_cast<Widget *>(XtMalloc(static_cast<Cardinal>((found.size() + 1) * sizeof(Widget))));
  for (size_t k = 0; k < found.size(); k++) widgets[k] = found[k];
  widgets[found.size()] = nullptr;
  return widgets;
}
QZ_ENTRY_CATCH_RETURN(nullptr, nullptr)

extern "C" void BxManageCB(Widget w, XtPointer client_data, XtPointer) {
  manage_named(w, client_data, "BxManageCB", true);
}

extern "C" void BxUnmanageCB(Widget w, XtPointer client_data, XtPointer) {
  manage_named(w, client_data, "BxUnmanageCB", false);
}

extern "C" void BxGetResourceValues(Widget w, BxResourceEntry *table) try {
  // Looks up each entry by its full path and stores a copy of the value found. The table ends at
  // the entry whose widget is null.
  XrmDatabase db = XrmGetDatabase(XtDisplay(w));
  if (db == nullptr || table == nullptr) return;
  for (BxResourceEntry *entry = table; entry->widget != nullptr; entry++) {
    std::vector<XrmQuark> quarks;
    // The path is first, the parts of widget, extra if there is one, then resource. With first
    // "top", widget "form.ok" and resource "width" it becomes top, form, ok, width.
    quarks.push_back(XrmStringToQuark(entry->first != nullptr ? entry->first : ""));
    const std::string path = entry->widget;
    if (path.empty()) {
      // An empty widget path repeats the first component.
      quarks.push_back(quarks.front());
    } else {
      size_t start = 0;
      while (true) {
        const size_t dot = path.find('.', start);
        // At the last part dot is npos, and substr cuts the oversized length to the rest of the
        // path.
        quarks.push_back(XrmStringToQuark(path.substr(start, dot - start).c_str()));
        if (dot == std::string::npos) break;
        start = dot + 1;
      }
    }
    if (entry->extra != nullptr && entry->extra[0] != '\0') quarks.push_back(XrmStringToQuark(entry->extra));
    quarks.push_back(XrmStringToQuark(entry->resource != nullptr ? entry->resource : ""));
    quarks.push_back(NULLQUARK);
    XrmRepresentation type;
    XrmValue value;
    // The same quarks serve as names and classes. The database owns the value it returns, hence
    // the copy; an entry without a match keeps its value.
    if (XrmQGetResource(db, quarks.data(), quarks.data(), &type, &value) && value.addr != nullptr)
      entry->value = XtNewString(value.addr);
  }
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void BxSetDefaultResources(Widget w, BxResourceEntry *table, const char *instance_name, int) try {
  if (instance_name == nullptr) return;
  Display *display = XtDisplay(w);
  // The defaults are gathered in a separate database, so they can be merged below without
  // replacing existing settings.
  XrmDatabase defaults = XrmGetStringDatabase("");
  const char *app_name = nullptr;
  const char *app_class = nullptr;
  XtGetApplicationNameAndClass(display, const_cast<String *>(&app_name), const_cast<String *>(&app_class));
  for (BxResourceEntry *entry = table; table != nullptr && entry->widget != nullptr; entry++) {
    // Entries without a value have nothing to set, and those with an extra component are not
    // written as defaults.
    if (entry->value == nullptr || (entry->extra != nullptr && entry->extra[0] != '\0')) continue;
    std::string line;
    // For class App, instance main, widget ok, resource width and value 80 the line is
    // App*main*ok.width: 80. With an empty widget it is App*main.width: 80.
    if (entry->widget[0] != '\0')
      line = std::string(app_class) + "*" + instance_name + "*" + entry->widget + "." + entry->resource + ": " +
             entry->value;
    else
      line = std::string(app_class) + "*" + instance_name + "." + entry->resource + ": " + entry->value;
    XrmPutLineResource(&defaults, line.c_str());
  }
  XrmDatabase target = XrmGetDatabase(display);
  // False lets entries already in the display's database win over the defaults. The merge consumes
  // the defaults database, so it must not be used or destroyed afterwards.
  XrmCombineDatabase(defaults, &target, False);
  // If the display had no database, the merge has put a new one in target, which takes effect only
  // once it is set.
  XrmSetDatabase(display, target);
}
QZ_ENTRY_CATCH_VOID(nullptr)
