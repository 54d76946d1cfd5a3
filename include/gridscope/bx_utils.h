/* gridscope: utilities of the generated window-creation code.
 *
 * Two converters from text to compound strings and compound-string tables
 * that understand the segment syntax (a text beginning with "::"), a
 * converter front end for resources written as text, widget lookup by name
 * and the manage/unmanage callbacks, and the resource-table helpers. */
#ifndef GRIDSCOPE_BX_UTILS_H
#define GRIDSCOPE_BX_UTILS_H

#include <Xm/Xm.h>

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

/* One entry of a form's resource table; a table ends with an entry whose
 * widget field is null. */
typedef struct {
  char *first;    /* first name component */
  char *widget;   /* widget name, possibly a dotted path */
  char *extra;    /* extra name component, or null */
  char *resource; /* resource name */
  char *value;    /* filled by BxGetResourceValues */
} BxResourceEntry;

QZ_EXPORT void RegisterBxConverters(XtAppContext app_context);
QZ_EXPORT Boolean cvtStringToXmString(Display *display, XrmValue *args, Cardinal *num_args, XrmValue *from_value,
                                      XrmValue *to_value, XtPointer *converter_data);
QZ_EXPORT Boolean cvtStringToXmStringTable(Display *display, XrmValue *args, Cardinal *num_args, XrmValue *from_value,
                                           XrmValue *to_value, XtPointer *converter_data);
/* Converts a segment-syntax text (after the "::" marker) into a new
 * compound string; the caller frees it. */
QZ_EXPORT XmString BxStringToXmString(const char *text);
/* The value of text converted to to_type: the address of the value for
 * "String", "Double" and "Float", the value itself otherwise; 0 with
 * *success False when the conversion fails. */
QZ_EXPORT XtArgVal BX_CONVERT(Widget w, const char *text, const char *to_type, int size, Boolean *success);
/* Null-terminated array (XtMalloc) of the widgets named in names, searched
 * below w and then below each of its ancestors; the caller XtFrees it. */
QZ_EXPORT Widget *BxWidgetIdsFromNames(Widget w, const char *caller, const char *names);
QZ_EXPORT void BxManageCB(Widget w, XtPointer client_data, XtPointer call_data);
QZ_EXPORT void BxUnmanageCB(Widget w, XtPointer client_data, XtPointer call_data);
QZ_EXPORT void BxGetResourceValues(Widget w, BxResourceEntry *table);
QZ_EXPORT void BxSetDefaultResources(Widget w, BxResourceEntry *table, const char *instance_name, int match);

QZ_EXTERN_C_END

#endif
