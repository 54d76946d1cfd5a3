// What the main window shows and allows, decided without a display: list
// headers and lines, the summary, button sensitivities, scale snapping and
// the parsing of the resource-setting callback's data and of the import format field.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crossfix_gui.hpp"
#include "sonarcore/qz_time.h"

namespace crossfix::gui {

namespace {

// The attribute lets the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it in this position on a definition.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  // The size is fixed, and vsnprintf cuts longer text and still ends it with a null, so an
  // overlong path or number shortens a line but cannot overrun the buffer.
  char buffer[2 * CRFX_TEXT + 256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  return buffer;
}

// The seventh field is padded to six digits because it is printed as a decimal fraction: 5000 must
// appear as .005000, not .5000.
std::string calendar(double time_d) {
  int t[7] = {};
  qz_get_date(0, time_d, t);
  return format("%4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d", t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
}

// Guards the file index before use; a selection of -1, meaning none, fails here.
bool valid_file(const crfx_project &p, int f) {
  return f >= 0 && f < p.num_files;
}

// Words naming the selection filter in headers ("" for filter 0).
std::string filter_words(const crfx_state &s, int block_select) {
  // Each phrase starts with a space so that it can follow the list's noun directly, as in
  // "Crossings" + " of Survey 2" + ":". The block number is a parameter because it belongs to the
  // window side and not to the program state.
  switch (s.crfx_view_mode) {
    case 1:
      return format(" of Survey %d", s.crfx_survey_select);
    case 2:
      return format(" with Survey %d", s.crfx_survey_select);
    case 3:
      return format(" of Survey-vs-Survey Block %d", block_select);
    case 4:
      return format(" of File %d:%d", s.crfx_survey_select, s.crfx_file_select);
    case 5:
      return format(" with File %d:%d", s.crfx_survey_select, s.crfx_file_select);
    case 6:
      return format(" with Section %d:%d:%d", s.crfx_survey_select, s.crfx_file_select, s.crfx_section_select);
    default:
      return "";
  }
}

// Starts with the colon that ends the title, so the two tie headers add none of their own. The
// columns after the second bar are filled only for ties that have been through an inversion.
constexpr const char *kTieColumns =
    ":  Xing Tie Stat Sur1:Fil1:Sec1:Nv1 Sur2:Fil2:Sec2:Nv2 Offx Offy Offz | S1 S2 S3 | Ex Ey Ez | Se Sr";

// The file and section lists word their own titles, because several filters lead to the same title
// there; the crossing and tie lists append filter_words to a fixed noun.
std::string header(const crfx_state &s, int block_select) {
  const int sv = s.crfx_survey_select, fs = s.crfx_file_select, ss = s.crfx_section_select;
  const int filter = s.crfx_view_mode;
  switch (s.crfx_view_list) {
    case 0:
      return "Surveys:";
    case 1:
      return "Survey-vs-Survey Blocks:";
    case 2:
      switch (filter) {
        case 1:
        case 2:
          return format("Data Files of Survey %d:", sv);
        case 3:
          return format("Data Files of Survey-vs-Survey Block %d:", block_select);
        case 4:
        case 5:
          return format("Data File %d:%d:", sv, fs);
        case 6:
          return format("Data File of Selected Section %d:%d:%d:", sv, fs, ss);
        default:
          return "Data Files:";
      }
    case 3:
      switch (filter) {
        case 1:
        case 2:
          return format("Data File Sections of Survey %d:", sv);
        case 3:
          return format("Data Files Sections of Survey-vs-Survey Block %d:", block_select);
        case 4:
        case 5:
        case 6:
          return format("Data File Sections of File %d:%d:", sv, fs);
        default:
          return "Data File Sections:";
      }
    case 4:
      return "Crossings" + filter_words(s, block_select) + ":";
    case 5:
      return ">10% Overlap Crossings" + filter_words(s, block_select) + ":";
    case 6:
      return ">25% Overlap Crossings" + filter_words(s, block_select) + ":";
    case 7: {
      // Changes the wording only: filters 0, 1 and 4 get the shorter ">50% Crossings".
      const bool overlap_words = filter == 2 || filter == 3 || filter == 5 || filter == 6;
      return std::string(overlap_words ? ">50% Overlap Crossings" : ">50% Crossings") + filter_words(s, block_select) +
             ":";
    }
    case 8:
      return "True Crossings" + filter_words(s, block_select) + ":";
    case 9:
      return "Ties" + filter_words(s, block_select) + kTieColumns;
    case 10:
      return "Sorted Ties" + filter_words(s, block_select) + kTieColumns;
    default:
      return "";
  }
}

// Both indices must be valid, since nothing is checked here; the callers clamp the tie count
// first. A crossing stores file indices and no surveys, so the survey of each side is read from
// its file.
std::string tie_line(const crfx_project &p, int ic, int it) {
  const crfx_crossing &c = p.crossings[ic];
  const crfx_tie &t = c.ties[it];
  const int b1 = p.files[c.file_id_1].block, b2 = p.files[c.file_id_2].block;
  std::string line =
      format("%6d %2d %s %2.2d:%4.4d:%3.3d:%2.2d %2.2d:%4.4d:%3.3d:%2.2d %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f", ic, it,
             tie_mode_text(t.status), b1, c.file_id_1, c.section_1, t.snav_1, b2, c.file_id_2, c.section_2, t.snav_2,
             t.offset_x_m, t.offset_y_m, t.offset_z_m, t.sigmar1, t.sigmar2, t.sigmar3);
  // Status 2 adds the inversion columns, status 1 adds them and then the stars below, and any
  // other status ends the line after the three sigmas.
  if (t.inversion_status == 2 || t.inversion_status == 1)
    line += format(" | %8.2f %8.2f %8.2f | %8.2f %6.3f", t.dx_m, t.dy_m, t.dz_m, t.sigma_m, t.rsigma);
  if (t.inversion_status == 1) line += " ***";
  return line;
}

// A global tie belongs to one section and has no partner, so the line names one survey, file,
// section and navigation point where tie_line names two. The inversion columns and stars follow
// the same status rule.
std::string globaltie_line(const crfx_project &p, int f, int sec) {
  const crfx_globaltie &g = p.files[f].sections[sec].globaltie;
  std::string line =
      format("%2.2d:%4.4d:%3.3d:%2.2d %s %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f", p.files[f].block, f, sec, g.snav,
             tie_mode_text(g.status), g.offset_x_m, g.offset_y_m, g.offset_z_m, g.sigma_x, g.sigma_y, g.sigma_z);
  if (g.inversion_status == 2 || g.inversion_status == 1)
    line += format(" | %8.2f %8.2f %8.2f | %8.2f %6.3f", g.dx_m, g.dy_m, g.dz_m, g.sigma_m, g.rsigma);
  if (g.inversion_status == 1) line += " ***";
  return line;
}

// Global ties of the tie list: filter 3 lists none (its headers name a
// block the files are not matched against).
bool globaltie_in_list(const crfx_state &s, int f, int sec) {
  // Filters 1 and 2 give the same result, as do 4 and 5: "of" and "with" differ only for something
  // that joins two files, and a global tie has one.
  const crfx_project &p = s.project;
  if (p.files[f].sections[sec].globaltie.status == 0) return false;
  switch (s.crfx_view_mode) {
    case 0:
      return true;
    case 1:
    case 2:
      return p.files[f].block == s.crfx_survey_select;
    case 4:
    case 5:
      return f == s.crfx_file_select;
    case 6:
      return f == s.crfx_file_select && sec == s.crfx_section_select;
    default:
      return false;
  }
}

bool selected_tie(const crfx_state &s, int ic, int it) {
  return ic == s.crfx_crossing_select && it == s.crfx_tie_select;
}

// Sorts bottom-up: runs of 1 are merged into runs of 2, then 4, and so on. An element of the right
// run goes first only when the comparator returns a negative value.
void merge_sort(std::vector<int> &keys, int (*cmp)(const void *, const void *)) {
  // Merging never leaves its halves, so a comparator that orders keys
  // inconsistently only changes the order, never the bounds.
  std::vector<int> scratch(keys.size());
  for (size_t width = 1; width < keys.size(); width *= 2) {
    for (size_t lo = 0; lo < keys.size(); lo += 2 * width) {
      // Clamping both ends handles a short tail. With 5 keys and width 1, the last pass starts at
      // 4 with mid = hi = 5, so the right run is empty and the single key is just copied.
      const size_t mid = std::min(lo + width, keys.size()), hi = std::min(lo + 2 * width, keys.size());
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) scratch[out++] = cmp(&keys[b], &keys[a]) < 0 ? keys[b++] : keys[a++];
      while (a < mid) scratch[out++] = keys[a++];
      while (b < hi) scratch[out++] = keys[b++];
    }
    // Makes the merged output the input of the next, wider pass; after the last pass the result is
    // therefore in keys.
    keys.swap(scratch);
  }
}

}  // namespace

// One pass is enough only because survey numbers are expected to appear first in rising order.
// Files in surveys 0, 0, 1, 2 give 3, while 0, 2, 1 give 2, as the 2 comes before the count has
// reached it. The survey list in list_content walks the files by the same rule.
int survey_count(const crfx_project &p) {
  int n = 0;
  for (int i = 0; i < p.num_files; ++i)
    if (p.files[i].block == n) n++;
  return n;
}

// Fills a triangle row by row: (0,0) is 0, (0,1) is 1, (1,1) is 2, (0,2) is 3. The smaller survey
// must come first; swapped arguments collide with another block, as (2,1) also gives 3.
int block_number(int s1, int s2) {
  return s2 * (s2 + 1) / 2 + s1;
}

// Finds the last triangle row that starts at or before the block. For block 4 the rows start at 0,
// 1, 3 and 6, so s2 = 2 and s1 = 4 - 3 = 1. On failure both outputs are -1.
bool block_pair(int block, int &s1, int &s2) {
  s1 = s2 = -1;
  if (block < 0) return false;
  int k = 0;
  while (block_number(0, k + 1) <= block) k++;
  s2 = k;
  s1 = block - block_number(0, k);
  return true;
}

// Every word is seven characters wide, which keeps the columns after it aligned in the list.
const char *status_word(int status) {
  switch (status) {
    case CRFX_FILE_POORNAV:
      return " poor  ";
    case CRFX_FILE_GOODNAV:
      return " good  ";
    case CRFX_FILE_FIXED:
      return " fixed ";
    case CRFX_FILE_FIXEDXY:
      return "fixedxy";
    case CRFX_FILE_FIXEDZ:
      return "fixedz ";
    default:
      return "unknown";
  }
}

char crossing_char(int status) {
  return status == CRFX_CROSSING_UNSET ? 'U' : status == CRFX_CROSSING_SET ? '*' : '-';
}

// Every text is three characters wide, blanks included, so that tie lines stay aligned.
const char *tie_mode_text(int mode) {
  switch (mode) {
    case CRFX_TIE_XYZ:
      return "XYZ";
    case CRFX_TIE_XY:
      return "XY ";
    case CRFX_TIE_Z:
      return "  Z";
    default:
      return "   ";
  }
}

// The filter is asked of do_crossing_listed and the comparator reads the global crfx, so s must be
// that same state; with another one the keys could index the wrong crossings.
std::vector<int> sorted_tie_keys(const crfx_state &s) {
  const crfx_project &p = s.project;
  std::vector<int> keys;
  for (int i = 0; i < p.num_crossings; ++i) {
    if (!do_crossing_listed(i)) continue;
    const int n = std::clamp(p.crossings[i].num_ties, 0, CRFX_NTIE_MAX);
    // Crossing 12, tie 3 becomes 1203, and /100 and %100 take it apart again. This holds only
    // while CRFX_NTIE_MAX is at most 100.
    for (int j = 0; j < n; ++j) keys.push_back(i * 100 + j);
  }
  merge_sort(keys, crossfix_tie_compare);
  // The sort leaves ties without an inversion first and errors rising, with equal ones in reverse
  // order. Turning it round puts the largest error first, ties without an inversion last, and
  // equal ones back in crossing order. For example, errors 2, 5, 5 and none at keys 100, 101, 300
  // and 400 end as 101, 300, 100, 400.
  std::reverse(keys.begin(), keys.end());
  return keys;
}

ListContent list_content(const crfx_state &s, int block_select) {
  const crfx_project &p = s.project;
  ListContent out;
  out.header = header(s, block_select);
  // Without an open project or files the header is still returned, with no lines and no selection.
  if (!p.open || p.num_files <= 0) return out;
  const int mode = s.crfx_view_list;
  const int filter = s.crfx_view_mode;
  // Records the index of the line about to be added, so it has to be called before the push_back.
  // Only the first match counts.
  auto pick = [&](bool selected) {
    if (selected && out.selected < 0) out.selected = static_cast<int>(out.lines.size());
  };
  switch (mode) {
    case 0: {
      int survey = 0;
      for (int i = 0; i < p.num_files; ++i) {
        const crfx_file &first = p.files[i];
        // A survey's row is made at the first file that carries the next expected number, so rows
        // come out in survey order and row n is survey n. That is why the selected survey can
        // serve directly as the selected line below.
        if (first.block != survey) continue;
        int count = 0, last = i;
        for (int j = i; j < p.num_files; ++j)
          if (p.files[j].block == survey) {
            count++;
            last = j;
          }
        const crfx_file &lastfile = p.files[last];
        // A file may have no sections yet; the time is then 0 instead of a read from an empty
        // section list.
        const double t0 = first.num_sections > 0 ? first.sections[0].etime_d : 0.0;
        const double t1 = lastfile.num_sections > 0 ? lastfile.sections[lastfile.num_sections - 1].etime_d : 0.0;
        out.lines.push_back(format("%2.2d %2.2d %s %s %s", survey, count, calendar(t0).c_str(), calendar(t1).c_str(),
                                   status_word(first.status)));
        survey++;
      }
      out.selected = s.crfx_survey_select;
      break;
    }
    case 1: {
      const int nsurveys = survey_count(p);
      // With s2 outside and s1 inside, rows appear in block_number order: (0,0), (0,1), (1,1),
      // (0,2). The row index thus equals the block number, and block_select can be used as the
      // selected line; changing the loops would break that.
      for (int s2 = 0; s2 < nsurveys; ++s2)
        for (int s1 = 0; s1 <= s2; ++s1) {
          int ntrue = 0, n50 = 0, n25 = 0, nall = 0, nties = 0;
          for (int i = 0; i < p.num_crossings; ++i) {
            const crfx_crossing &c = p.crossings[i];
            const int b1 = p.files[c.file_id_1].block, b2 = p.files[c.file_id_2].block;
            // A crossing's two files may be stored in either survey order, so both are accepted.
            if (!((b1 == s1 && b2 == s2) || (b1 == s2 && b2 == s1))) continue;
            if (c.truecrossing) ntrue++;
            // The counts are cumulative, not separate bins: an overlap of 60 adds to the 50, the
            // 25 and the total count.
            if (c.overlap >= 50) n50++;
            if (c.overlap >= 25) n25++;
            nall++;
            nties += c.num_ties;
          }
          out.lines.push_back(
              format("block %4.4d: Survey %2.2d vs Survey %2.2d : Crossings: %4d %4d %4d %4d : Ties: %4d",
                     block_number(s1, s2), s1, s2, ntrue, n50, n25, nall, nties));
        }
      out.selected = block_select;
      break;
    }
    case 2:
      for (int i = 0; i < p.num_files; ++i) {
        const crfx_file &f = p.files[i];
        const bool listed = filter == 0 || filter == 4 || filter == 5 || filter == 6 ||
                            ((filter == 1 || filter == 2) && f.block == s.crfx_survey_select);
        if (!listed) continue;
        pick(i == s.crfx_file_select);
        out.lines.push_back(format("%4.4d:%2.2d %s %4d %4.1f %4.1f %s", f.id, f.block, status_word(f.status),
                                   f.num_sections, f.heading_bias, f.roll_bias, f.path));
      }
      break;
    case 3:
      for (int i = 0; i < p.num_files; ++i) {
        const crfx_file &f = p.files[i];
        bool listed = false;
        if (filter == 0) listed = true;
        if (filter == 1 || filter == 2) listed = f.block == s.crfx_survey_select;
        // All three filters keep the whole selected file, even the one for a single section, so
        // its other sections stay in the list and the selected one is only highlighted.
        if (filter >= 4 && filter <= 6) listed = i == s.crfx_file_select;
        if (!listed) continue;
        for (int k = 0; k < f.num_sections; ++k) {
          const crfx_section &sec = f.sections[k];
          pick(i == s.crfx_file_select && k == s.crfx_section_select);
          out.lines.push_back(format("%2.2d:%4.4d:%2.2d %s %s", f.block, f.id, k, calendar(sec.btime_d).c_str(),
                                     calendar(sec.etime_d).c_str()));
        }
      }
      break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      // Five lists share this body. No overlap limit is tested here; which crossings belong to the
      // current list and filter is left to do_crossing_listed.
      for (int i = 0; i < p.num_crossings; ++i) {
        if (!do_crossing_listed(i)) continue;
        const crfx_crossing &c = p.crossings[i];
        const bool truecrossing = c.truecrossing != 0;
        // The mark flags the exception in each list: X means a true crossing in lists 4 to 7, but
        // in list 8 a true crossing is blank and X is any other.
        const char mark = mode == 8 ? (truecrossing ? ' ' : 'X') : (truecrossing ? 'X' : ' ');
        pick(i == s.crfx_crossing_select);
        out.lines.push_back(format("%c%c %4d %2.2d:%3.3d:%3.3d %2.2d:%3.3d:%3.3d %3d %2d", crossing_char(c.status),
                                   mark, i, p.files[c.file_id_1].block, c.file_id_1, c.section_1,
                                   p.files[c.file_id_2].block, c.file_id_2, c.section_2, c.overlap, c.num_ties));
      }
      break;
    case 9:
      for (int i = 0; i < p.num_crossings; ++i) {
        if (!do_crossing_listed(i)) continue;
        // Keeps a negative or too large tie count from driving the index outside the tie array.
        const int n = std::clamp(p.crossings[i].num_ties, 0, CRFX_NTIE_MAX);
        for (int j = 0; j < n; ++j) {
          pick(selected_tie(s, i, j));
          out.lines.push_back(tie_line(p, i, j));
        }
      }
      // Global ties follow all crossing ties. They never call pick, because the tie selection is a
      // crossing and a tie number and cannot name one. The sorted list leaves them out.
      for (int f = 0; f < p.num_files; ++f)
        for (int k = 0; k < p.files[f].num_sections; ++k)
          if (globaltie_in_list(s, f, k)) out.lines.push_back(globaltie_line(p, f, k));
      break;
    case 10:
      for (int key : sorted_tie_keys(s)) {
        pick(selected_tie(s, key / 100, key % 100));
        out.lines.push_back(tie_line(p, key / 100, key % 100));
      }
      break;
    default:
      break;
  }
  return out;
}

// Lines A and B become ::, then :t"A", then :t"B" in one string; an empty list gives just the two
// colons.
std::string label_lines_spec(const std::vector<std::string> &lines) {
  std::string spec = "::";
  for (const std::string &line : lines) {
    spec += ":t\"";
    for (char c : line) {
      // A quote in the text, for instance in a project name, would otherwise end its segment
      // early, and a bare backslash would change the character after it.
      if (c == '"' || c == '\\') spec.push_back('\\');
      spec.push_back(c);
    }
    spec += '"';
  }
  return spec;
}

std::vector<std::string> summary_lines(const crfx_state &s) {
  const crfx_project &p = s.project;
  std::vector<std::string> l;
  l.push_back(format("Project: %s", p.name));
  l.push_back(format("Number of Files:                             %4d     Selected Survey:%4d", p.num_files,
                     s.crfx_survey_select));
  l.push_back(format("Number of Crossings Found:           %4d     Selected File:    %4d", p.num_crossings,
                     s.crfx_file_select));
  l.push_back(format("Number of Crossings Analyzed:       %4d     Selected Section:%4d", p.num_crossings_analyzed,
                     s.crfx_section_select));
  l.push_back(format("Number of True Crossings:              %4d     Selected Crossing:%4d", p.num_truecrossings,
                     s.crfx_crossing_select));
  l.push_back(format("Number of True Crossings Analyzed:%4d     Selected Tie:   %4d", p.num_truecrossings_analyzed,
                     s.crfx_tie_select));
  l.push_back(format("Number of Ties Set:                         %d", p.num_ties));
  l.push_back(std::string("Inversion Performed:                       ") + (p.inversion_status == 2   ? "Current"
                                                                            : p.inversion_status == 1 ? "Out of Date"
                                                                                                      : "No"));
  l.push_back(std::string("Topography Grid Status:                    ") + (p.grid_status == 2   ? "Current"
                                                                            : p.grid_status == 1 ? "Out of Date"
                                                                                                 : "Not made yet"));
  return l;
}

// Gives the same project counts and states as summary_lines but leaves out the current selections.
std::string summary_plain(const crfx_state &s) {
  const crfx_project &p = s.project;
  std::string text = format(
      "Project:                                       %s\nNumber of Files:                           %d\nNumber of "
      "Crossings Found:         %d\nNumber of Crossings Analyzed:     %d\nNumber of True Crossings:        %d\nNumber "
      "of True Crossings Analyzed:%d\nNumber of Ties Set:                     %d\n",
      p.name, p.num_files, p.num_crossings, p.num_crossings_analyzed, p.num_truecrossings, p.num_truecrossings_analyzed,
      p.num_ties);
  text += std::string("Inversion Performed:                    ") + (p.inversion_status == 2   ? "Current\n"
                                                                     : p.inversion_status == 1 ? "Out of Date\n"
                                                                                               : "No\n");
  text += std::string("Topography Grid Status:                 ") + (p.grid_status == 2   ? "Current\n"
                                                                     : p.grid_status == 1 ? "Out of Date\n"
                                                                                          : "Not made yet\n");
  return text;
}

// Only computes name and state pairs from its arguments and touches no widget; the caller applies
// them.
std::vector<std::pair<std::string, bool>> sensitivities(const crfx_state &s, const Flags &f) {
  const crfx_project &p = s.project;
  const bool files = p.open && p.num_files > 0;
  // Any other work mode means crossing analysis is under way, which holds back opening, closing,
  // importing and the processing steps, but not the choice of list or filter.
  const bool idle = f.work_mode == 0;
  const int mode = s.crfx_view_list;
  std::vector<std::pair<std::string, bool>> out;
  auto set = [&](const char *name, bool on) { out.emplace_back(name, on); };

  for (const char *name :
       {"toggleButton_showallsurveys", "toggleButton_showselectedsurvey", "toggleButton_showwithselectedsurvey",
        "toggleButton_showselectedblock", "toggleButton_showselectedfile", "toggleButton_showwithselectedfile",
        "toggleButton_showselectedsection"})
    set(name, files);

  constexpr const char *kNav[] = {"pushButton_poornav", "pushButton_goodnav", "pushButton_fixednav",
                                  "pushButton_fixedxynav", "pushButton_fixedznav"};
  // A state can be given to a whole survey from the survey list or to one file from the file list;
  // other lists offer no target.
  const bool nav = files && ((mode == 0 && s.crfx_survey_select >= 0) || (mode == 2 && s.crfx_file_select >= 0));
  const int file_status = valid_file(p, s.crfx_file_select) ? p.files[s.crfx_file_select].status : 0;
  // Relies on kNav following status codes 1 to 5: a file with status 3 turns off the third button
  // only. With no valid file the status is 0, which matches none and leaves all five to nav.
  for (int k = 0; k < 5; ++k) set(kNav[k], nav && file_status != k + 1);

  // Stays -1 when no tie is selected, which turns all three tie buttons off. With an XY tie
  // selected, XYZ and Z are on and XY is off.
  int tie_mode = -1;
  if (files && (mode == 9 || mode == 10) && s.crfx_crossing_select >= 0 && s.crfx_crossing_select < p.num_crossings) {
    const crfx_crossing &c = p.crossings[s.crfx_crossing_select];
    // The selected tie number may be left from another crossing, so it is checked against this
    // crossing's count before it is used as an index.
    if (s.crfx_tie_select >= 0 && s.crfx_tie_select < c.num_ties) tie_mode = c.ties[s.crfx_tie_select].status;
  }
  set("pushButton_tie_xyz", tie_mode >= 0 && tie_mode != CRFX_TIE_XYZ);
  set("pushButton_tie_xy", tie_mode >= 0 && tie_mode != CRFX_TIE_XY);
  set("pushButton_tie_z", tie_mode >= 0 && tie_mode != CRFX_TIE_Z);

  set("pushButton_new", idle && !p.open);
  set("pushButton_open", idle && !p.open);
  set("pushButton_close", idle && p.open);
  set("pushButton_importdata", idle && p.open);

  constexpr const char *kModes[] = {
      "pushButton_showsurveys",       "pushButton_showblocks",          "pushButton_showdata",
      "pushButton_showsections",      "pushButton_showcrossings",       "pushButton_showmediocrecrossings",
      "pushButton_showgoodcrossings", "pushButton_showbettercrossings", "pushButton_showtruecrossings",
      "pushButton_showties",          "pushButton_showtiessorted"};
  // The position in kModes is the list mode, so the table must keep the order of modes 0 to 10;
  // the button of the list on show is off.
  for (int k = 0; k < 11; ++k) set(kModes[k], files && k != mode);
  const bool stepping = files && mode >= 4 && mode <= 10;
  set("pushButton_naverr_previous", stepping);
  set("pushButton_naverr_next", stepping);
  // Remains false in the survey, block, file, section and tie lists. Lists 4 to 7 compare totals
  // over all crossings, so 10 analyzed of 12 turns the button on; list 8 compares the true
  // crossings alone.
  bool unset_left = false;
  if (mode >= 4 && mode <= 7) unset_left = p.num_crossings_analyzed < p.num_crossings;
  if (mode == 8) unset_left = p.num_truecrossings_analyzed < p.num_truecrossings;
  set("pushButton_naverr_nextunset", files && unset_left);

  // Shared condition of the processing buttons; some add what they depend on, such as a current
  // inversion before it can be applied. The inversion's first test also holds with no true
  // crossings at all, 0 being equal to 0. The model-plot button does not use this condition and
  // follows the inversion status alone.
  const bool act = files && idle;
  set("pushButton_autopick", act);
  set("pushButton_autopickhorizontal", act);
  set("pushButton_autosetsvsvertical", act);
  set("pushButton_newcrossings", act && p.inversion_status == CRFX_MODEL_CURRENT);
  set("pushButton_visualize", act && p.grid_status != CRFX_MODEL_NONE && !f.visualization);
  set("pushButton_analyzecrossings", act);
  set("pushButton_zerozoffsets", act);
  set("pushButton_invertnav",
      act && (p.num_truecrossings == p.num_truecrossings_analyzed || p.num_crossings_analyzed > 9));
  set("pushButton_updategrids", act && p.grid_status != CRFX_MODEL_CURRENT);
  set("pushButton_applynav", act && p.inversion_status == CRFX_MODEL_CURRENT);
  set("pushButton_showmodelplot", p.inversion_status != CRFX_MODEL_NONE);
  return out;
}

// The step grows with the value, so small intervals stay fine and large ones land on round
// numbers; values up to 5 are left as they are.
int snap_interval(int value, int &max) {
  int step = 0;
  if (value >= 2501)
    step = 1000;
  else if (value >= 501)
    step = 500;
  else if (value >= 101)
    step = 100;
  else if (value >= 51)
    step = 50;
  else if (value >= 11)
    step = 10;
  else if (value >= 6)
    step = 5;
  // Adding half a step before the integer division rounds to the nearest multiple: 57 with step 50
  // gives 82 / 50 = 1, so 50, while 175 with step 100 gives 225 / 100 = 2, so 200.
  if (step > 0) value = (value + step / 2) / step * step;
  // Switches between a fine and a coarse scale at its two ends. The snapped value is compared, so
  // on a scale up to 500 anything from 450 on becomes 500 and raises the maximum to 40000; going
  // down to 1 brings back 500.
  if (value == 1 && max > 39999)
    max = 500;
  else if (value == max && max <= 500)
    max = 40000;
  return value;
}

// Reaching an end rescales the range. With min 10 and max 80, value 10 halves the maximum to 40
// and value 80 doubles it to 160. The lower limit of 2 * min keeps a positive range from closing
// up.
int soundings_maximum(int value, int min, int max) {
  if (value == min) max = std::max(2 * min, max / 2);
  if (value == max) max *= 2;
  return max;
}

bool format_field_value(const std::string &text, int &format) {
  const char *s = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*s))) ++s;
  const char *digits = *s == '+' || *s == '-' ? s + 1 : s;
  // Has to come before the conversion, because strtol returns 0 for text without digits and that
  // would replace the format. An empty field, a lone sign or a word therefore counts as no change.
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return true;
  // "%d" would read 1e308 as 1 and wrap 4294967367 into 71: other formats.
  errno = 0;
  char *end = nullptr;
  // Stops at the first character that is not a digit, so 1e308 leaves end at the e and is refused
  // below.
  const long value = std::strtol(s, &end, 10);
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  // Both range tests are needed: where long has 64 bits, 4294967367 converts without an error and
  // only the int limits catch it; where it has 32 bits, strtol reports ERANGE.
  if (errno == ERANGE || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
  format = static_cast<int>(value);
  return true;
}

std::vector<SetValue> parse_set_values(const char *text, int &syntax_errors) {
  // Set before the null check, so a null text gives no items and no errors.
  syntax_errors = 0;
  std::vector<SetValue> out;
  if (text == nullptr) return out;
  // Strips blanks and tabs at both ends; text made up of nothing else becomes empty, which the
  // checks below treat as missing.
  auto trim = [](std::string t) {
    const size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    const size_t b = t.find_last_not_of(" \t");
    return t.substr(a, b - a + 1);
  };
  std::vector<std::string> items;
  const std::string all(text);
  // Splits at newlines and stops at the item limit, ignoring lines past it. Text without a newline
  // is one item.
  for (size_t start = 0; items.size() < static_cast<size_t>(kSetValuesMaxItems);) {
    const size_t nl = all.find('\n', start);
    items.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  for (const std::string &item : items) {
    // Splits at the last dot, so a dotted widget path stays whole: form.list.width = 80 gives
    // widget form.list and resource width.
    const size_t dot = item.rfind('.');
    if (dot == std::string::npos) {
      syntax_errors++;
      continue;
    }
    SetValue v;
    v.widget = trim(item.substr(0, dot));
    // A missing widget name or value ends the parsing, while a missing dot or equals sign skips
    // just that item. The lines a.b=1, bad, c.d= and e.f=2 give one item and two errors, and the
    // last line is never reached.
    if (v.widget.empty()) {
      syntax_errors++;
      break;
    }
    const std::string rest = item.substr(dot + 1);
    const size_t eq = rest.find('=');
    if (eq == std::string::npos) {
      syntax_errors++;
      continue;
    }
    v.resource = trim(rest.substr(0, eq));
    v.value = trim(rest.substr(eq + 1));
    if (v.value.empty()) {
      syntax_errors++;
      break;
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace crossfix::gui

// Checks both indices first, so any pair of numbers may be passed. It reads the global state, and
// for filter 3 it accepts a file from either survey of the selected pair, where globaltie_in_list
// lists nothing.
extern "C" int do_globaltie_listed(int ifile, int isection) {
  const crfx_state &s = crfx;
  const crfx_project &p = s.project;
  if (ifile < 0 || ifile >= p.num_files || isection < 0 || isection >= p.files[ifile].num_sections) return 0;
  if (p.files[ifile].sections[isection].globaltie.status == 0) return 0;
  const int block = p.files[ifile].block;
  switch (s.crfx_view_mode) {
    case 0:
      return 1;
    case 1:
    case 2:
      return block == s.crfx_survey_select;
    case 3:
      return block == s.crfx_survey_select1 || block == s.crfx_survey_select2;
    case 4:
    case 5:
      return ifile == s.crfx_file_select;
    case 6:
      return ifile == s.crfx_file_select && isection == s.crfx_section_select;
    default:
      return 0;
  }
}

// Takes keys of crossing * 100 + tie and looks the ties up in the global project, so the keys must
// be valid there. It returns 1 when a has the larger error or only a has been inverted, and
// otherwise -1. It never returns 0: equal ties give -1 whichever comes first, an inconsistent
// order that merge_sort tolerates and sorted_tie_keys evens out by reversing.
extern "C" int crossfix_tie_compare(const void *a, const void *b) {
  const crfx_project &p = crfx.project;
  const int ka = *static_cast<const int *>(a), kb = *static_cast<const int *>(b);
  const crfx_tie &ta = p.crossings[ka / 100].ties[ka % 100];
  const crfx_tie &tb = p.crossings[kb / 100].ties[kb % 100];
  if (ta.inversion_status != 0 && (tb.inversion_status == 0 || ta.sigma_m > tb.sigma_m)) return 1;
  return -1;
}
