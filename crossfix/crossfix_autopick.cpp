// Ties without an analyst: the automatic picker, the survey-versus-survey
// vertical adjustment and the zeroing of vertical tie offsets.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "crossfix/crossfix_prog.h"
#include "crossfix_internal.hpp"
#include "sonarcore/qz_status.h"

namespace {

using crossfix::move_to_best;

// Entry and completion lines appear only at verbosity 2 or more. Callers pass true on the way in
// and false just before a normal return.
void trace(const char *name, bool entry) {
  if (crfx.crfx_verbose < 2) return;
  if (entry)
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", name);
  else
    std::fprintf(stderr, "\ndbg2  Crossfix function <%s> completed\n", name);
}

// The selection filter of the main list, a survey pair in either order.
bool selection_passes(const crfx_crossing &c) {
  // Both file ids index the file table before the mode is looked at, so they must be valid even in
  // mode 0, which accepts everything.
  const crfx_state &s = crfx;
  const crfx_project &p = s.project;
  const int b1 = p.files[c.file_id_1].block, b2 = p.files[c.file_id_2].block;
  const int sv = s.crfx_survey_select, fs = s.crfx_file_select, ss = s.crfx_section_select;
  switch (s.crfx_view_mode) {
    case 0: return true;
    case 1: return b1 == sv && b2 == sv;
    case 2: return b1 == sv || b2 == sv;
    case 3:
      return (b1 == s.crfx_survey_select1 && b2 == s.crfx_survey_select2) ||
             (b1 == s.crfx_survey_select2 && b2 == s.crfx_survey_select1);
    case 4: return c.file_id_1 == fs && c.file_id_2 == fs;
    case 5: return c.file_id_1 == fs || c.file_id_2 == fs;
    // A section number repeats from file to file, so it counts only together with the selected
    // file on the same side of the crossing.
    case 6: return (c.file_id_1 == fs && c.section_1 == ss) || (c.file_id_2 == fs && c.section_2 == ss);
    default: return false;
  }
}

// The overlap filter of the crossing lists (4 to 8); other lists pass all
// crossings without a selection filter.
bool list_passes(const crfx_crossing &c) {
  // The overlap floors are inclusive: a crossing with overlap 25 is in list 6 but not in list 7.
  // List 5 has no floor of its own here; the callers add the limit of 10 themselves.
  switch (crfx.crfx_view_list) {
    case 4:
    case 5: return selection_passes(c);
    case 6: return c.overlap >= 25 && selection_passes(c);
    case 7: return c.overlap >= 50 && selection_passes(c);
    case 8: return c.truecrossing == 1 && selection_passes(c);
    default: return true;
  }
}

// Each section is measured against section 0 of its own file, and both must reach a quarter of it.
// With 2.0 for section 0, a section of 0.5 passes and one of 0.49 does not. Both files need at
// least one section.
bool long_enough(const crfx_crossing &c) {
  const crfx_project &p = crfx.project;
  const crfx_file &f1 = p.files[c.file_id_1], &f2 = p.files[c.file_id_2];
  return f1.sections[c.section_1].distance >= 0.25 * f1.sections[0].distance &&
         f2.sections[c.section_2].distance >= 0.25 * f2.sections[0].distance;
}

// The picker's selection following of a processed crossing.
void follow(const crfx_crossing &c) {
  crfx_state &s = crfx;
  const crfx_project &p = s.project;
  switch (s.crfx_view_mode) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6: crossfix::follow_selection(c); break;
    default:
      // This branch serves modes 0 and 3, whose filters read none of the three fields set here, so
      // moving the selection cannot change which later crossings pass. Side 1 is taken unless the
      // selected file is side 2 alone; a user following that file thus stays on it.
      if (s.crfx_file_select != c.file_id_1 && s.crfx_file_select == c.file_id_2) {
        s.crfx_survey_select = p.files[c.file_id_2].block;
        s.crfx_file_select = c.file_id_2;
        s.crfx_section_select = c.section_2;
      } else {
        s.crfx_survey_select = p.files[c.file_id_1].block;
        s.crfx_file_select = c.file_id_1;
        s.crfx_section_select = c.section_1;
      }
      break;
  }
}

// The model plot is marked stale before it is redrawn. Both the plot and the view are touched only
// when shown, so long runs can call this without opening windows.
void refresh_plots(bool status_list) {
  if (status_list) do_status_list_update();
  if (crossfix::modelplot_shown()) {
    crfx.project.modelplot_uptodate = 0;
    do_modelplot_label_update();
    crossfix_modelplot_plot(__FILE__, __LINE__);
  }
  if (crossfix::view_open()) do_view_picks_update();
}

// The overlap box at the working offsets becomes the plot region; returns
// the acceptance threshold, half its smaller side in metres. Sections that
// do not overlap there have an empty box and a threshold of 0, so no tie:
// nothing is taken from the crossing processed before.
double overlap_region(int icrossing) {
  crfx_state &s = crfx;
  int error = 0;
  s.crfx_overlap_lon_min = s.crfx_overlap_lon_max = s.crfx_overlap_lat_min = s.crfx_overlap_lat_max = 0.0;
  crossfix_crossing_overlapbounds(s.crfx_verbose, &s.project, icrossing, s.crfx_working_offset_x,
                                  s.crfx_working_offset_y, &s.crfx_overlap_lon_min, &s.crfx_overlap_lon_max,
                                  &s.crfx_overlap_lat_min, &s.crfx_overlap_lat_max, &error);
  // Written as a negated test so that a NaN bound also counts as no overlap. The plot region is
  // left as it was on this path.
  if (!(s.crfx_overlap_lon_min < s.crfx_overlap_lon_max && s.crfx_overlap_lat_min < s.crfx_overlap_lat_max))
    return 0.0;
  s.crfx_plot_lon_min = s.crfx_overlap_lon_min;
  s.crfx_plot_lon_max = s.crfx_overlap_lon_max;
  s.crfx_plot_lat_min = s.crfx_overlap_lat_min;
  s.crfx_plot_lat_max = s.crfx_overlap_lat_max;
  // Dividing degrees by degrees per metre gives metres. A box 400 m wide and 200 m high yields a
  // threshold of 100.
  return 0.5 * std::min((s.crfx_overlap_lon_max - s.crfx_overlap_lon_min) / s.crfx_mtodeglon,
                        (s.crfx_overlap_lat_max - s.crfx_overlap_lat_min) / s.crfx_mtodeglat);
}

// A tie is accepted when a minimum was found and its longest horizontal
// uncertainty is under the threshold.
bool accepted(double threshold) {
  // Both comparisons are strict. With a threshold of 100, sigmas of 80 and 30 are accepted, while
  // 100 and 30 are refused. A threshold of 0 can never pass, because the shorter axis must itself
  // be above 0.
  const crfx_state &s = crfx;
  const double L = std::max(s.crfx_misfit_sigma1, s.crfx_misfit_sigma2);
  const double S = std::min(s.crfx_misfit_sigma1, s.crfx_misfit_sigma2);
  return s.crfx_misfit_best_n > 0 && threshold > L && S > 0.0;
}

// Run this after the working offsets have moved and before the misfit is computed again, so that
// the next search is centred on the new position and not on the old one.
void centre_on_working() {
  crfx_state &s = crfx;
  s.crfx_misfit_offset_x = s.crfx_working_offset_x;
  s.crfx_misfit_offset_y = s.crfx_working_offset_y;
  s.crfx_misfit_offset_z = s.crfx_working_offset_z;
}

// Makes crossing i current with tie and loads it, telling standard error
// (after lead) and the message window.
void load_current(int i, int tie, const char *lead) {
  // The loader takes no arguments and finds its crossing in the shared state, so the index, the
  // ids and the tie must be in place before it is called.
  crfx.crfx_current_crossing = i;
  crossfix::copy_crossing_ids(crfx.project.crossings[i]);
  crfx.crfx_current_tie = tie;
  char line[64];
  std::snprintf(line, sizeof(line), "Loading crossing %d...", i);
  std::fprintf(stderr, "%s: %s\n", lead, line);
  do_message_text(line);
  crossfix_crossing_load();
  do_status_list_update();
}

// Saving happens once, after the whole run, and the full refresh follows even when no crossing was
// processed.
void finish() {
  crossfix::save_project();
  do_message_hide();
  refresh_plots(true);
}

}  // namespace

// For each eligible crossing the picker loads it, narrows the region in which the misfit is
// computed, and adds a tie if the minimum is sharp enough. It returns 1 on all paths; an exception
// shows only in crfx_error.
extern "C" int crossfix_autopick(int do_vertical) try {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  trace("crossfix_autopick", true);
  if (s.crfx_verbose >= 2) std::fprintf(stderr, "dbg2       do_vertical: %d\n", do_vertical);
  if (!p.open || p.num_crossings <= 0) return 1;
  do_message_show("Autopicking offsets...");
  const char *text = "Autopicking offsets...\n";
  if (s.crfx_verbose == 0) std::fprintf(stderr, "%s\n", text);
  do_info_append(text, 1);
  const bool three_d = do_vertical != 0;
  int nprocess = 0;
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    // Crossings that already have a status are passed over, so ties set earlier survive a second
    // run. The overlap floor of 10 applies in whatever list is shown. The list filter reads the
    // selection that follow moves below, so it is evaluated afresh for each crossing.
    if (c.status != CRFX_CROSSING_UNSET || c.overlap < 10 || !list_passes(c) || !long_enough(c)) continue;
    follow(c);
    load_current(i, CRFX_SELECT_NONE, "\ncrossfix_autopick");
    nprocess++;
    // A crossing whose sections could not be loaded gets no tie.
    if (s.crfx_naverr_load) {
      // With more than half overlap, the offsets are first moved to the best point at hand and the
      // misfit is recomputed around it. The overlap box below is then taken at the improved
      // position. An overlap of exactly 50 skips this step.
      if (c.overlap > 50) {
        move_to_best(three_d);
        centre_on_working();
        crossfix_crossing_replot();
        crossfix_get_misfit();
      }
      // The threshold comes from the full overlap box and stays fixed; the zoom further down
      // shrinks the plot region but does not make acceptance stricter.
      const double threshold = overlap_region(i);
      crossfix_naverr_scale();
      crossfix_get_misfit();

      double lon_focus = 0, lat_focus = 0;
      int error = 0;
      crossfix_crossing_focuspoint(s.crfx_verbose, &p, i, s.crfx_working_offset_x, s.crfx_working_offset_y,
                                   &lon_focus, &lat_focus, &error);
      const double w = s.crfx_overlap_lon_max - s.crfx_overlap_lon_min;
      const double h = s.crfx_overlap_lat_max - s.crfx_overlap_lat_min;
      // An empty box or a focus point outside it leaves the plot region and the misfit as they
      // stand.
      if (w > 0 && h > 0 && lon_focus >= s.crfx_overlap_lon_min && lon_focus <= s.crfx_overlap_lon_max &&
          lat_focus >= s.crfx_overlap_lat_min && lat_focus <= s.crfx_overlap_lat_max) {
        // The region becomes half the box in each direction, centred on the focus point and cut at
        // the box edges. For a box from 0 to 8 with the focus at 1, the limits -1 and 3 become 0
        // and 3.
        s.crfx_plot_lon_min = std::max(lon_focus - 0.25 * w, s.crfx_overlap_lon_min);
        s.crfx_plot_lon_max = std::min(lon_focus + 0.25 * w, s.crfx_overlap_lon_max);
        s.crfx_plot_lat_min = std::max(lat_focus - 0.25 * h, s.crfx_overlap_lat_min);
        s.crfx_plot_lat_max = std::min(lat_focus + 0.25 * h, s.crfx_overlap_lat_max);
        crossfix_naverr_scale();
        crossfix_get_misfit();
      }

      std::fprintf(stderr, "Long misfit axis:%.3f Threshold:%.3f",
                   std::max(s.crfx_misfit_sigma1, s.crfx_misfit_sigma2), threshold);
      // The sigmas tested here belong to the last misfit computed, which is the zoomed one when
      // the focus point was usable.
      if (accepted(threshold)) {
        std::fprintf(stderr, " AUTOPICK SUCCEEDED\n");
        // Moving first puts the working offsets at the minimum before the tie is added.
        move_to_best(three_d);
        crossfix_naverr_addtie();
      } else {
        std::fprintf(stderr, " AUTOPICK FAILED\n");
      }
    } else {
      std::fprintf(stderr, "Long misfit axis:%.3f Threshold:%.3f AUTOPICK FAILED\n", 0.0, 0.0);
    }
    // Only processed crossings are counted, so the windows are refreshed after the 10th, 20th and
    // so on, while the crossing is still loaded.
    if (nprocess % 10 == 0) refresh_plots(true);
    crossfix_crossing_unload();
    std::fprintf(stderr, "crfx_file_select:%d crfx_survey_select:%d crfx_section_select:%d\n", s.crfx_file_select,
                 s.crfx_survey_select, s.crfx_section_select);
  }
  finish();
  trace("crossfix_autopick", false);
  return 1;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  do_message_hide();
  return 1;
}

extern "C" int crossfix_autosetsvsvertical(void) try {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  trace("crossfix_autosetsvsvertical", true);
  // A refused solution ends the command before any tie is touched. Only lack of memory is reported
  // as 0; other reasons return 1.
  if (!crossfix::solve_survey_offsets()) {
    trace("crossfix_autosetsvsvertical", false);
    return s.crfx_error == QZ_ERROR_NO_MEMORY ? 0 : 1;
  }
  int nprocess = 0;
  for (int i = 0; i < p.num_crossings; ++i) {
    crfx_crossing &c = p.crossings[i];
    if (c.num_ties <= 0) continue;
    // The vertical offset both surveys imply is side 2 minus side 1: block offsets of 1.5 and 2.0
    // give 0.5. A tie at 0.55 is then set to 0.5 in place, while one at 0.7 sends the whole
    // crossing to be picked again.
    const double dz = p.files[c.file_id_2].block_offset_z - p.files[c.file_id_1].block_offset_z;
    bool repick = false;
    for (int t = 0; t < c.num_ties; ++t) {
      const double diff = std::fabs(c.ties[t].offset_z_m - dz);
      if (diff < 0.1)
        c.ties[t].offset_z_m = dz;
      else
        repick = true;
    }
    if (!repick) continue;

    // From here all ties of the crossing are deleted, last index first, and at most one new tie
    // replaces them. Ties already adjusted in the loop above go too.
    load_current(i, 0, "crossfix_autosetsvsvertical");
    nprocess++;
    if (crossfix::modelplot_shown()) {
      do_modelplot_label_update();
      crossfix_modelplot_plot(__FILE__, __LINE__);
    }
    while (c.num_ties > 0) crossfix_deletetie(i, c.num_ties - 1, CRFX_CROSSING_UNSET);
    do_status_list_update();
    if (crossfix::modelplot_shown()) {
      do_modelplot_label_update();
      crossfix_modelplot_plot(__FILE__, __LINE__);
    }

    bool picked = false;
    if (s.crfx_naverr_load) {
      // The vertical offset is fixed at dz before the misfit is computed, and both moves pass
      // false as the horizontal autopick does. The search is therefore for the best horizontal
      // position at that depth.
      s.crfx_working_offset_z = dz;
      crossfix_get_misfit();
      move_to_best(false);
      centre_on_working();
      crossfix_crossing_replot();
      crossfix_get_misfit();
      // The box depends on the working offsets, so it is taken only after they have moved.
      const double threshold = overlap_region(i);
      crossfix_naverr_scale();
      crossfix_get_misfit();
      if (accepted(threshold)) {
        move_to_best(false);
        crossfix_naverr_addtie();
        std::fprintf(stderr, "Done adding tie\n");
        picked = true;
      }
    }
    // Reached when the sections did not load or the minimum was too broad. The old ties are
    // already gone, so the crossing is left without any.
    if (!picked) {
      char text[128];
      std::snprintf(text, sizeof(text), "Failed to reset Tie Point %d of Crossing %d\n", 0, i);
      do_message_text(text);
      if (s.crfx_verbose == 0) std::fprintf(stderr, "%s", text);
      do_info_append(text, 1);
    }
    std::fprintf(stderr, "nprocess:%d\n", nprocess);
    if (nprocess % 10 == 0) refresh_plots(true);
    std::fprintf(stderr, "calling crossfix_crossing_unload\n");
    crossfix_crossing_unload();
    std::fprintf(stderr, "done with crossfix_crossing_unload\n");
    std::fprintf(stderr, "crfx_file_select:%d crfx_survey_select:%d crfx_section_select:%d\n", s.crfx_file_select,
                 s.crfx_survey_select, s.crfx_section_select);
  }
  finish();
  trace("crossfix_autosetsvsvertical", false);
  return 1;
} catch (...) {
  // Unlike the automatic picker, this command returns 0 after an exception.
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  do_message_hide();
  return 0;
}

extern "C" int crossfix_zerozoffsets(void) {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  trace("crossfix_zerozoffsets", true);
  if (!p.open || p.num_crossings <= 0) return 1;
  do_message_show("Zeroing all z offsets...");
  const char *text = "Zeroing all z offsets.\n";
  if (s.crfx_verbose == 0) std::fprintf(stderr, "%s", text);
  do_info_append(text, 1);
  for (int i = 0; i < p.num_crossings; ++i) {
    crfx_crossing &c = p.crossings[i];
    if (c.num_ties <= 0) continue;
    bool passes = false;
    // Lists 4 to 8 zero just the ties of crossings they show, with list 5 adding its overlap floor
    // of 10. Lists 9 and 10 take every crossing with ties, whatever the selection. With another
    // list on screen nothing is zeroed.
    switch (s.crfx_view_list) {
      case 4:
      case 5:
      case 6:
      case 7:
      case 8: passes = list_passes(c) && (s.crfx_view_list != 5 || c.overlap >= 10); break;
      case 9:
      case 10: passes = true; break;
      default: passes = false; break;
    }
    if (!passes) continue;
    for (int t = 0; t < c.num_ties; ++t) {
      // Ties already at zero are skipped so that they do not make a current inversion out of date.
      if (c.ties[t].offset_z_m == 0.0) continue;
      c.ties[t].offset_z_m = 0.0;
      // Only a current model is downgraded; other states are kept as they are.
      if (p.inversion_status == CRFX_MODEL_CURRENT) p.inversion_status = CRFX_MODEL_OUTOFDATE;
    }
  }
  crossfix::save_project();
  do_message_hide();
  trace("crossfix_zerozoffsets", false);
  return 1;
}
