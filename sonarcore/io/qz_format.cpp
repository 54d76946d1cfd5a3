// Format registry and format queries.
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using RegisterFunction = int (*)(int verbose, void *sonarcore_ptr, int *error);

// Pairs an id with two ways in: register_function works on an open descriptor, while info_function
// only writes its out-parameters and needs no descriptor. qz_format_register uses the first and
// qz_format_info the second, so a row has to name functions that describe the same format.
struct RegistryEntry {
  int format;
  RegisterFunction register_function;
  qz::InfoFunction info_function;
};

// The 84 current ids. Format 76 registers through format 75's function.
constexpr RegistryEntry kRegistry[] = {
    {QZF_SBSIOMRG, qzr_register_sbsiomrg, qzr_info_sbsiomrg}, {QZF_SBSIOCEN, qzr_register_sbsiocen, qzr_info_sbsiocen},
    {QZF_SBSIOLSI, qzr_register_sbsiolsi, qzr_info_sbsiolsi}, {QZF_SBURICEN, qzr_register_sburicen, qzr_info_sburicen},
    {QZF_SBURIVAX, qzr_register_sburivax, qzr_info_sburivax}, {QZF_SBSIOSWB, qzr_register_sbsioswb, qzr_info_sbsioswb},
    {QZF_SBIFREMR, qzr_register_sbifremr, qzr_info_sbifremr}, {QZF_HSATLRAW, qzr_register_hsatlraw, qzr_info_hsatlraw},
    {QZF_HSVREDMB, qzr_register_hsvredmb, qzr_info_hsvredmb}, {QZF_HSURICEN, qzr_register_hsuricen, qzr_info_hsuricen},
    {QZF_HSVRTAIH, qzr_register_hsvrtaih, qzr_info_hsvrtaih}, {QZF_HSURIVAX, qzr_register_hsurivax, qzr_info_hsurivax},
    {QZF_HSUNKNWN, qzr_register_hsunknwn, qzr_info_hsunknwn}, {QZF_SB2000SB, qzr_register_sb2000sb, qzr_info_sb2000sb},
    {QZF_SB2000SS, qzr_register_sb2000ss, qzr_info_sb2000ss}, {QZF_SB2100RW, qzr_register_sb2100rw, qzr_info_sb2100rw},
    {QZF_SB2100B1, qzr_register_sb2100b1, qzr_info_sb2100b1}, {QZF_SB2100B2, qzr_register_sb2100b2, qzr_info_sb2100b2},
    {QZF_EMOLDRAW, qzr_register_emoldraw, qzr_info_emoldraw}, {QZF_EM12IFRM, qzr_register_em12ifrm, qzr_info_em12ifrm},
    {QZF_EM12DARW, qzr_register_em12darw, qzr_info_em12darw}, {QZF_EM300RAW, qzr_register_em300raw, qzr_info_em300raw},
    {QZF_EM300TVX, qzr_register_em300tvx, qzr_info_em300tvx}, {QZF_EM710RAW, qzr_register_em710raw, qzr_info_em710raw},
    {QZF_EM710TVX, qzr_register_em710tvx, qzr_info_em710tvx}, {QZF_MR1PRHIG, qzr_register_mr1prhig, qzr_info_mr1prhig},
    {QZF_MR1AVRTA, qzr_register_mr1avrta, qzr_info_mr1avrta}, {QZF_MR1BVRTA, qzr_register_mr1bvrta, qzr_info_mr1bvrta},
    {QZF_MR1PRVR2, qzr_register_mr1prvr2, qzr_info_mr1prvr2}, {QZF_QZVRTAIH, qzr_register_qzvrtaih, qzr_info_qzvrtaih},
    {QZF_TOVEXQZ1, qzr_register_tovexqz1, qzr_info_tovexqz1}, {QZF_QZNETCDF, qzr_register_qznetcdf, qzr_info_qznetcdf},
    {QZF_QZNCDFXT, qzr_register_qznetcdf, qzr_info_qzncdfxt}, {QZF_CBAT9001, qzr_register_cbat9001, qzr_info_cbat9001},
    {QZF_CBAT8101, qzr_register_cbat8101, qzr_info_cbat8101}, {QZF_HYPC8101, qzr_register_hypc8101, qzr_info_hypc8101},
    {QZF_XTFR8101, qzr_register_xtfr8101, qzr_info_xtfr8101}, {QZF_RESON7KR, qzr_register_reson7kr, qzr_info_reson7kr},
    {QZF_RESON7K3, qzr_register_reson7k3, qzr_info_reson7k3}, {QZF_BCHRTUNB, qzr_register_bchrtunb, qzr_info_bchrtunb},
    {QZF_ELMK2UNB, qzr_register_elmk2unb, qzr_info_elmk2unb}, {QZF_BCHRXUNB, qzr_register_bchrxunb, qzr_info_bchrxunb},
    {QZF_L3XSERAW, qzr_register_l3xseraw, qzr_info_l3xseraw}, {QZF_HSMDARAW, qzr_register_hsmdaraw, qzr_info_hsmdaraw},
    {QZF_HSMDVRIH, qzr_register_hsmdvrih, qzr_info_hsmdvrih}, {QZF_DSL120PF, qzr_register_dsl120pf, qzr_info_dsl120pf},
    {QZF_DSL120SF, qzr_register_dsl120sf, qzr_info_dsl120sf}, {QZF_GSFGENMB, qzr_register_gsfgenmb, qzr_info_gsfgenmb},
    {QZF_MSTIFFSS, qzr_register_mstiffss, qzr_info_mstiffss}, {QZF_EDGJSTAR, qzr_register_edgjstar, qzr_info_edgjstar},
    {QZF_EDGJSTR2, qzr_register_edgjstr2, qzr_info_edgjstr2}, {QZF_OICGEODA, qzr_register_oicgeoda, qzr_info_oicgeoda},
    {QZF_OICTOVEX, qzr_register_oictovex, qzr_info_oictovex}, {QZF_OMGHDCSJ, qzr_register_omghdcsj, qzr_info_omghdcsj},
    {QZF_SEGYSEGY, qzr_register_segysegy, qzr_info_segysegy}, {QZF_MGD77DAT, qzr_register_mgd77dat, qzr_info_mgd77dat},
    {QZF_ASCIIXYZ, qzr_register_asciixyz, qzr_info_asciixyz}, {QZF_ASCIIYXZ, qzr_register_asciiyxz, qzr_info_asciiyxz},
    {QZF_HYDROB93, qzr_register_hydrob93, qzr_info_hydrob93}, {QZF_TOVEXROV, qzr_register_tovexrov, qzr_info_tovexrov},
    {QZF_QZPRONAV, qzr_register_qzpronav, qzr_info_qzpronav}, {QZF_NVNETCDF, qzr_register_nvnetcdf, qzr_info_nvnetcdf},
    {QZF_ASCIIXYT, qzr_register_asciixyt, qzr_info_asciixyt}, {QZF_ASCIIYXT, qzr_register_asciiyxt, qzr_info_asciiyxt},
    {QZF_TOVEROV2, qzr_register_toverov2, qzr_info_toverov2}, {QZF_HS10JAMS, qzr_register_hs10jams, qzr_info_hs10jams},
    {QZF_HIR2RNAV, qzr_register_hir2rnav, qzr_info_hir2rnav}, {QZF_MGD77TXT, qzr_register_mgd77txt, qzr_info_mgd77txt},
    {QZF_MGD77TAB, qzr_register_mgd77tab, qzr_info_mgd77tab}, {QZF_SAMESURF, qzr_register_samesurf, qzr_info_samesurf},
    {QZF_HSDS2RAW, qzr_register_hsds2raw, qzr_info_hsds2raw}, {QZF_HSDS2VTL, qzr_register_hsds2vtl, qzr_info_hsds2vtl},
    {QZF_IMAGE83P, qzr_register_image83p, qzr_info_image83p}, {QZF_IMAGETVX, qzr_register_imagetvx, qzr_info_imagetvx},
    {QZF_HYSWEEP1, qzr_register_hysweep1, qzr_info_hysweep1}, {QZF_XTFB1624, qzr_register_xtfb1624, qzr_info_xtfb1624},
    {QZF_SWPLSSXI, qzr_register_swplssxi, qzr_info_swplssxi}, {QZF_SWPLSSXP, qzr_register_swplssxp, qzr_info_swplssxp},
    {QZF_3DDEPTHP, qzr_register_3ddepthp, qzr_info_3ddepthp}, {QZF_3DWISSLR, qzr_register_3dwisslr, qzr_info_3dwisslr},
    {QZF_3DWISSLP, qzr_register_3dwisslp, qzr_info_3dwisslp}, {QZF_WASSPENL, qzr_register_wasspenl, qzr_info_wasspenl},
    {QZF_PHOTGRAM, qzr_register_photgram, qzr_info_photgram}, {QZF_KEMKMALL, qzr_register_kemkmall, qzr_info_kemkmall},
};
// Ties the table's length to the public count, so adding an id means adding a row here in the same
// build. It compares the number of rows only; each id must still be entered once, because lookup
// stops at the first match.
static_assert(sizeof(kRegistry) / sizeof(kRegistry[0]) == QZ_FORMAT_COUNT, "84 current format ids");

// One retired id and the id that now stands for it. Several old ids may share a current one.
struct Alias {
  int old_id;
  int current_id;
};

// 52 and 55 both lead to 51. No current id in the right column appears as an old id on the left,
// so a single replacement is final; a new pair has to keep that, since alias does not follow
// chains.
constexpr Alias kAliases[] = {
    {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 21}, {6, 22}, {7, 23}, {8, 24}, {9, 71}, {44, 94}, {52, 51}, {55, 51},
};

// Replaces an old id by its current one, in place.
void alias(int *format) {
  // An id that is not in the table stays as it is, which covers current ids as well as unknown
  // ones. With 3 the third pair matches and the caller's variable becomes 13.
  for (const Alias &a : kAliases)
    if (*format == a.old_id) {
      *format = a.current_id;
      // Leaving here keeps the loop from comparing the freshly written id with the remaining
      // pairs.
      return;
    }
}

// Expects an id that alias has already been through: 44 has to arrive as 94 to be looked for under
// its current number. The result points into the constant table, so it stays valid for the whole
// run and is not to be freed.
const RegistryEntry *lookup(int format) {
  // The rows are in no order a search could use, hence the plain scan; it is short and runs once
  // per query or registration.
  for (const RegistryEntry &e : kRegistry)
    if (e.format == format) return &e;
  // Null is the normal answer for an unknown id and for the two list ids, datalist and imagelist,
  // which qz_format_info handles apart.
  return nullptr;
}

// Reads through format, so the entry points need a non-null pointer even when tracing is off.
void trace_called(int verbose, const char *function, const int *format) {
  // Called before alias, so the trace shows the id as the caller gave it: 1 appears here as 1, and
  // as 11 in the completion trace.
  qz::trace::called(verbose, function);
  qz::trace::value(verbose, "format", *format);
}

// Takes error by value and format by pointer, so it has to come after the last change to either;
// the id it prints is the one the caller gets back.
void trace_completed(int verbose, const char *function, const int *format, int error, int status) {
  qz::trace::completed(verbose, function);
  qz::trace::value(verbose, "format", *format);
  qz::trace::value(verbose, "error", error);
  qz::trace::status(verbose, status);
}

// A null destination means the caller does not want that text. Any other destination must hold at
// least bound bytes, and bound must be 1 or more, because the last byte is addressed as bound - 1.
void copy_text(char *dst, const char *src, size_t bound) {
  if (dst == nullptr) return;
  // strncpy fills the rest of the field with zeros, so the full bound is written even for a short
  // text. It adds no terminator when the text fills the field, which is why the last byte is set
  // separately.
  std::strncpy(dst, src, bound - 1);
  dst[bound - 1] = '\0';
}

}  // namespace

extern "C" {

// Turns a format id into a prepared descriptor: the id is made current, stored, and handed to that
// format's own register function. An unknown id fails with QZ_ERROR_BAD_FORMAT but, unlike in
// qz_format_info, is not reset to 0.
int qz_format_register(int verbose, int *format, void *sonarcore_ptr, int *error) try {
  trace_called(verbose, "qz_format_register", format);
  // Has to come before the store and the lookup, so that the descriptor, the caller's variable and
  // the table row all agree on the current id.
  alias(format);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Stored before the register function runs, so that function already finds the id in the
  // descriptor. It is also stored when no row matches, so the field alone does not show that
  // registration succeeded.
  d->format = *format;
  int status = QZ_FAILURE;
  const RegistryEntry *e = lookup(*format);
  if (e != nullptr) {
    // On this path the row's function decides both status and error; nothing is set beforehand for
    // it.
    status = e->register_function(verbose, sonarcore_ptr, error);
  } else {
    *error = QZ_ERROR_BAD_FORMAT;
  }
  trace_completed(verbose, "qz_format_register", format, *error, status);
  return status;
}
// The try on the signature makes the whole body a function try block, and this macro supplies its
// handlers. An entry point written in this style needs both halves, and the macro needs the name
// of the error parameter.
QZ_ENTRY_CATCH(error)

int qz_format_info(int verbose, int *format, int *system, int *beams_bath_max, int *beams_amp_max, int *pixels_ss_max,
                   char *format_name, char *system_name, char *format_description, int *numfile, int *filetype,
                   int *variable_beams, int *traveltime, int *beam_flagging, int *platform_source, int *nav_source,
                   int *sensordepth_source, int *heading_source, int *attitude_source, int *svp_source,
                   double *beamwidth_xtrack, double *beamwidth_ltrack, int *error) try {
  // The complete query, which the narrower ones below reach through InfoScratch. The numeric
  // out-parameters are written without a null check, so callers must supply all of them; for an id
  // without a row the three texts may be null.
  trace_called(verbose, "qz_format_info", format);
  // Changes the caller's variable, so a query also serves to bring an old id up to date: 9 comes
  // back as 71.
  alias(format);
  int status = QZ_FAILURE;
  const RegistryEntry *e = lookup(*format);
  if (e != nullptr) {
    // Arguments go by position, and many neighbours are plain int pointers, so two swapped ones
    // would still compile. The order has to stay that of QZR_INFO_PARAMS.
    status = e->info_function(verbose, system, beams_bath_max, beams_amp_max, pixels_ss_max, format_name, system_name,
                              format_description, numfile, filetype, variable_beams, traveltime, beam_flagging,
                              platform_source, nav_source, sensordepth_source, heading_source, attitude_source,
                              svp_source, beamwidth_xtrack, beamwidth_ltrack, error);
  } else {
    *system = 0;
    *beams_bath_max = 0;
    *beams_amp_max = 0;
    *pixels_ss_max = 0;
    // A list of files has no driver and so no row, yet its id is a legitimate one. It keeps its
    // value and gets its texts, but the call still ends in QZ_FAILURE with QZ_ERROR_BAD_FORMAT;
    // callers tell a list from an unknown id by looking at format, which becomes 0 only for the
    // latter.
    if (*format == QZF_DATALIST) {
      copy_text(format_name, "QZF_DATALIST", QZ_NAME_LENGTH);
      copy_text(system_name, "QZ_SYS_DATALIST", QZ_NAME_LENGTH);
      copy_text(format_description,
                "Format name:          QZF_DATALIST\nInformal Description: Datalist\n"
                "Attributes:           List of swath data files, each filename \n\tfollowed by QZ-Suite format id.\n",
                QZ_DESCRIPTION_LENGTH);
    } else if (*format == QZF_IMAGELIST) {
      copy_text(format_name, "QZF_IMAGELIST", QZ_NAME_LENGTH);
      copy_text(system_name, "QZ_SYS_IMAGELIST", QZ_NAME_LENGTH);
      copy_text(format_description,
                "Format name:          QZF_IMAGELIST\nInformal Description: Imagelist\n"
                "Attributes:           List of image data files, singular or as stereo pairs, along with image "
                "timestamps.\n",
                QZ_DESCRIPTION_LENGTH);
    } else {
      *format = 0;
      // The texts are cleared as well, so the caller's buffers keep nothing from an earlier query.
      copy_text(format_name, "", QZ_NAME_LENGTH);
      copy_text(system_name, "", QZ_NAME_LENGTH);
      copy_text(format_description, "", QZ_DESCRIPTION_LENGTH);
    }
    *numfile = 0;
    *filetype = 0;
    *variable_beams = 0;
    *traveltime = 0;
    *beam_flagging = 0;
    *platform_source = 0;
    *nav_source = 0;
    *sensordepth_source = 0;
    *heading_source = 0;
    *attitude_source = 0;
    *svp_source = 0;
    *beamwidth_xtrack = 0.0;
    *beamwidth_ltrack = 0.0;
    *error = QZ_ERROR_BAD_FORMAT;
  }
  // Runs for both outcomes, after format may have been replaced or set to 0.
  trace_completed(verbose, "qz_format_info", format, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"

namespace {

// Private places for the attributes a query does not return.
struct InfoScratch {
  // Everything starts at zero, so a value that an info function left unwritten would read as 0 and
  // not as stack contents. Each query makes its own object, so concurrent queries share no
  // buffers.
  int system = 0, beams_bath_max = 0, beams_amp_max = 0, pixels_ss_max = 0;
  // The text buffers must have exactly the lengths used as copy bounds, since the copies write up
  // to the last byte of the field.
  char format_name[QZ_NAME_LENGTH] = {0};
  char system_name[QZ_NAME_LENGTH] = {0};
  char format_description[QZ_DESCRIPTION_LENGTH] = {0};
  int numfile = 0, filetype = 0, variable_beams = 0, traveltime = 0, beam_flagging = 0;
  int platform_source = 0, nav_source = 0, sensordepth_source = 0, heading_source = 0, attitude_source = 0,
      svp_source = 0;
  double beamwidth_xtrack = 0.0, beamwidth_ltrack = 0.0;

  // Runs the complete query into this object's members. A caller's description buffer, when given,
  // takes the place of the private one, which saves copying the long text a second time.
  int query(int verbose, int *format, int *error, char *description = nullptr) {
    // The format pointer is the caller's own, so the replacement of old ids and the reset to 0
    // reach the caller through every wrapper.
    return qz_format_info(verbose, format, &system, &beams_bath_max, &beams_amp_max, &pixels_ss_max, format_name,
                          system_name, description != nullptr ? description : format_description, &numfile, &filetype,
                          &variable_beams, &traveltime, &beam_flagging, &platform_source, &nav_source,
                          &sensordepth_source, &heading_source, &attitude_source, &svp_source, &beamwidth_xtrack,
                          &beamwidth_ltrack, error);
  }
};

}  // namespace

extern "C" {

// Checks an id and brings it up to date, dropping the attributes. Given 2, the caller gets 12
// back; given an unknown id, 0 and a failure.
int qz_format(int verbose, int *format, int *error) try {
  InfoScratch s;
  return s.query(verbose, format, error);
}
QZ_ENTRY_CATCH(error)

int qz_format_system(int verbose, int *format, int *system, int *error) try {
  InfoScratch s;
  // The result is taken from the scratch object only after success, so a failed query yields 0
  // whatever the info function had written.
  const int status = s.query(verbose, format, error);
  *system = status == QZ_SUCCESS ? s.system : 0;
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_format_description(int verbose, int *format, char *description, int *error) try {
  InfoScratch s;
  // The buffer needs QZ_DESCRIPTION_LENGTH bytes however short the text is. With a null pointer
  // the text goes to the scratch buffer and is lost, while status and error are still reported.
  // For a list id the description is filled in although the call fails.
  return s.query(verbose, format, error, description);
}
QZ_ENTRY_CATCH(error)

int qz_format_dimensions(int verbose, int *format, int *beams_bath_max, int *beams_amp_max, int *pixels_ss_max,
                         int *error) try {
  InfoScratch s;
  // The query comes first, since the limits are known only once the id has been replaced and
  // looked up.
  const int status = s.query(verbose, format, error);
  const bool ok = status == QZ_SUCCESS;
  *beams_bath_max = ok ? s.beams_bath_max : 0;
  *beams_amp_max = ok ? s.beams_amp_max : 0;
  *pixels_ss_max = ok ? s.pixels_ss_max : 0;
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_format_flags(int verbose, int *format, int *variable_beams, int *traveltime, int *beam_flagging,
                    int *error) try {
  InfoScratch s;
  // The same pattern as the dimensions: one query, then three values copied out, or three zeros on
  // failure. A zero can therefore be a real flag value or a failure, and only the status tells
  // them apart.
  const int status = s.query(verbose, format, error);
  const bool ok = status == QZ_SUCCESS;
  *variable_beams = ok ? s.variable_beams : 0;
  *traveltime = ok ? s.traveltime : 0;
  *beam_flagging = ok ? s.beam_flagging : 0;
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_format_source(int verbose, int *format, int *platform_source, int *nav_source, int *sensordepth_source,
                     int *heading_source, int *attitude_source, int *svp_source, int *error) try {
  InfoScratch s;
  // All six sources come from a single query, so they belong to the same row.
  const int status = s.query(verbose, format, error);
  const bool ok = status == QZ_SUCCESS;
  *platform_source = ok ? s.platform_source : 0;
  *nav_source = ok ? s.nav_source : 0;
  *sensordepth_source = ok ? s.sensordepth_source : 0;
  *heading_source = ok ? s.heading_source : 0;
  *attitude_source = ok ? s.attitude_source : 0;
  *svp_source = ok ? s.svp_source : 0;
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_format_beamwidth(int verbose, int *format, double *beamwidth_xtrack, double *beamwidth_ltrack, int *error) try {
  InfoScratch s;
  // A width of 0.0 after a failure is a filler and not a measurement, so check the status before
  // using it in a calculation.
  const int status = s.query(verbose, format, error);
  const bool ok = status == QZ_SUCCESS;
  *beamwidth_xtrack = ok ? s.beamwidth_xtrack : 0.0;
  *beamwidth_ltrack = ok ? s.beamwidth_ltrack : 0.0;
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
