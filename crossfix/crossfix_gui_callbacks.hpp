// The interactive program's toolkit side: its start-up, the widget tree
// and the callbacks the tree attaches.
#ifndef CROSSFIX_CROSSFIX_GUI_CALLBACKS_HPP
#define CROSSFIX_CROSSFIX_GUI_CALLBACKS_HPP

#include <Xm/Xm.h>

#include <string>

namespace crossfix::gui {

// The handle of a widget created by crossfix_create_widgets, by name;
// null when there is none.
Widget widget(const std::string &name);
void store_widget(const std::string &name, Widget w);

// Installs the toolkit's language procedure, which takes the locale from
// the environment when the display opens, but keeps numbers and dates in
// the C locale.
void set_language_proc();

}  // namespace crossfix::gui

// Expands to the XtCallbackProc signature: widget, client data, call data. The parameters are
// unnamed and the semicolon comes from the use, so a line here is a plain prototype. A handler
// with another signature, such as do_modelplot_resize, has to be declared by hand.
#define CRFX_CALLBACK(name) void name(Widget, XtPointer, XtPointer)

extern "C" {

Widget crossfix_create_widgets(Widget parent);
void do_crossfix_init(int argc, char **argv);
void do_widgets_refresh(void);
int do_wait_until_viewed(XtAppContext app);
void set_label_string(Widget w, const char *text);

// Its data is text in the form described by kSetValuesSyntax, one item a line, which
// parse_set_values splits into widget, resource and value.
CRFX_CALLBACK(BxSetValuesCB);

CRFX_CALLBACK(do_fileselection_mode);
CRFX_CALLBACK(do_fileselection_browse);
CRFX_CALLBACK(do_fileselection_ok);
CRFX_CALLBACK(do_file_close);
CRFX_CALLBACK(do_quit);
CRFX_CALLBACK(do_program_exit);
CRFX_CALLBACK(do_list_data_select);

// The eleven callbacks from here to do_showtiessorted follow the order of the list modes 0 to 10,
// the same order as the button table in sensitivities, where the button of the list on show is
// off.
CRFX_CALLBACK(do_showsurveys);
CRFX_CALLBACK(do_showblocks);
CRFX_CALLBACK(do_showdata);
CRFX_CALLBACK(do_showsections);
CRFX_CALLBACK(do_showcrossings);
CRFX_CALLBACK(do_showmediocrecrossings);
CRFX_CALLBACK(do_showgoodcrossings);
CRFX_CALLBACK(do_showbettercrossings);
CRFX_CALLBACK(do_showtruecrossings);
CRFX_CALLBACK(do_showties);
CRFX_CALLBACK(do_showtiessorted);
// These seven follow the order of the view filters 0 to 6 that the list headers put into words.
CRFX_CALLBACK(do_showallsurveys);
CRFX_CALLBACK(do_showselectedsurvey);
CRFX_CALLBACK(do_showwithselectedsurvey);
CRFX_CALLBACK(do_showselectedblock);
CRFX_CALLBACK(do_showselectedfile);
CRFX_CALLBACK(do_showwithselectedfile);
CRFX_CALLBACK(do_showselectedsection);
CRFX_CALLBACK(do_visualize);
CRFX_CALLBACK(do_showmodelplot);

// The five file states follow the order of status codes 1 to 5, on which sensitivities relies to
// grey out the state a file already has.
CRFX_CALLBACK(do_poornav);
CRFX_CALLBACK(do_goodnav);
CRFX_CALLBACK(do_fixednav);
CRFX_CALLBACK(do_fixedxynav);
CRFX_CALLBACK(do_fixedznav);
// sensitivities allows these only with a tie selected in one of the two tie lists, and not for the
// mode that tie already has.
CRFX_CALLBACK(do_tie_xy);
CRFX_CALLBACK(do_tie_z);
CRFX_CALLBACK(do_tie_xyz);
CRFX_CALLBACK(do_autopick);
CRFX_CALLBACK(do_autopickhorizontal);
CRFX_CALLBACK(do_autosetsvsvertical);
CRFX_CALLBACK(do_newcrossings);
CRFX_CALLBACK(do_analyzecrossings);
CRFX_CALLBACK(do_zerozoffsets);
// Its button needs every true crossing analyzed, or at least ten crossings of any kind.
CRFX_CALLBACK(do_invertnav);
CRFX_CALLBACK(do_updategrids);
CRFX_CALLBACK(do_applynav);

// Crossing-analysis window.
CRFX_CALLBACK(do_naverr_init);
CRFX_CALLBACK(do_naverr_previous);
CRFX_CALLBACK(do_naverr_next);
CRFX_CALLBACK(do_naverr_nextunset);
CRFX_CALLBACK(do_naverr_setnone);
CRFX_CALLBACK(do_naverr_unset);
CRFX_CALLBACK(do_naverr_settie);
CRFX_CALLBACK(do_naverr_resettie);
CRFX_CALLBACK(do_naverr_addtie);
CRFX_CALLBACK(do_naverr_selecttie);
CRFX_CALLBACK(do_naverr_deletetie);
CRFX_CALLBACK(do_naverr_fullsize);
CRFX_CALLBACK(do_naverr_zerooffset);
CRFX_CALLBACK(do_naverr_zerozoffset);
CRFX_CALLBACK(do_naverr_minmisfit);
CRFX_CALLBACK(do_naverr_minxymisfit);
CRFX_CALLBACK(do_naverr_misfitcenter);
CRFX_CALLBACK(do_naverr_biases);
CRFX_CALLBACK(do_naverr_dismiss);
CRFX_CALLBACK(do_naverr_cont_input);
CRFX_CALLBACK(do_naverr_cont_expose);
CRFX_CALLBACK(do_naverr_corr_input);
CRFX_CALLBACK(do_naverr_corr_expose);
CRFX_CALLBACK(do_naverr_zcorr_input);

// Biases and controls dialogs.
CRFX_CALLBACK(do_biases_heading);
CRFX_CALLBACK(do_biases_roll);
CRFX_CALLBACK(do_biases_together);
CRFX_CALLBACK(do_biases_apply);
CRFX_CALLBACK(do_biases_applyall);
CRFX_CALLBACK(do_controls_apply);
CRFX_CALLBACK(do_controls_zoffset);
CRFX_CALLBACK(do_controls_smoothing);
CRFX_CALLBACK(do_controls_sectionlength);
CRFX_CALLBACK(do_controls_tickinterval);
CRFX_CALLBACK(do_controls_colorinterval);
CRFX_CALLBACK(do_controls_contourinterval);
CRFX_CALLBACK(do_controls_decimation);
CRFX_CALLBACK(do_controls_sectionsoundings);

// Model-plot window.
CRFX_CALLBACK(do_modelplot_timeseries);
CRFX_CALLBACK(do_modelplot_perturbation);
CRFX_CALLBACK(do_modelplot_tieoffsets);
CRFX_CALLBACK(do_modelplot_fullsize);
CRFX_CALLBACK(do_modelplot_clearblock);
CRFX_CALLBACK(do_modelplot_input);
CRFX_CALLBACK(do_modelplot_expose);
CRFX_CALLBACK(do_modelplot_dismiss);
// Takes an XEvent and a continue flag, the XtEventHandler signature, so it is attached with
// XtAddEventHandler and not as a widget callback.
void do_modelplot_resize(Widget w, XtPointer client, XEvent *event, Boolean *go_on);
}

#endif
