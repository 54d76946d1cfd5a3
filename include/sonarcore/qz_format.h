/* sonarcore: the format registry and format queries, and the
 * register and info functions of every format.
 *
 * Each format has a register function qzr_register_<name> (fills a
 * descriptor's attributes through the info function, then the driver slots)
 * and an info function qzr_info_<name> (the format's fixed attributes). Format
 * 76 is registered by format 75's qzr_register_qznetcdf; qzr_info_qzncdfxt
 * answers qz_format_info for 76. */
#ifndef SONARCORE_QZ_FORMAT_H
#define SONARCORE_QZ_FORMAT_H

#include "qz_define.h"
#include "qz_status.h"

QZ_EXTERN_C_BEGIN

/* ---- Registry (the format id is passed by address and rewritten in place
 * when it is an old id) -------------------------------------------------- */
QZ_EXPORT int qz_format_register(int verbose, int *format, void *sonarcore_ptr, int *error);
QZ_EXPORT int qz_format_info(int verbose, int *format, int *system, int *beams_bath_max, int *beams_amp_max,
                             int *pixels_ss_max, char *format_name, char *system_name, char *format_description,
                             int *numfile, int *filetype, int *variable_beams, int *traveltime, int *beam_flagging,
                             int *platform_source, int *nav_source, int *sensordepth_source, int *heading_source,
                             int *attitude_source, int *svp_source, double *beamwidth_xtrack, double *beamwidth_ltrack,
                             int *error);
QZ_EXPORT int qz_format(int verbose, int *format, int *error);
QZ_EXPORT int qz_format_system(int verbose, int *format, int *system, int *error);
QZ_EXPORT int qz_format_description(int verbose, int *format, char *description, int *error);
QZ_EXPORT int qz_format_dimensions(int verbose, int *format, int *beams_bath_max, int *beams_amp_max,
                                   int *pixels_ss_max, int *error);
QZ_EXPORT int qz_format_flags(int verbose, int *format, int *variable_beams, int *traveltime, int *beam_flagging,
                              int *error);
QZ_EXPORT int qz_format_source(int verbose, int *format, int *platform_source, int *nav_source, int *sensordepth_source,
                               int *heading_source, int *attitude_source, int *svp_source, int *error);
QZ_EXPORT int qz_format_beamwidth(int verbose, int *format, double *beamwidth_xtrack, double *beamwidth_ltrack,
                                  int *error);

/* ---- Register and info functions of the formats ------------------------- */
#define QZR_REGISTER_PROTO(name) QZ_EXPORT int qzr_register_##name(int verbose, void *sonarcore_ptr, int *error)
#define QZR_INFO_PROTO(name)                                                                                          \
  QZ_EXPORT int qzr_info_##name(                                                                                      \
      int verbose, int *system, int *beams_bath_max, int *beams_amp_max, int *pixels_ss_max, char *format_name,       \
      char *system_name, char *format_description, int *numfile, int *filetype, int *variable_beams, int *traveltime, \
      int *beam_flagging, int *platform_source, int *nav_source, int *sensordepth_source, int *heading_source,        \
      int *attitude_source, int *svp_source, double *beamwidth_xtrack, double *beamwidth_ltrack, int *error)

/* Generic interchange formats (sonarcore/formats/qz71, gsf, hdcs, hysweep) */
QZR_REGISTER_PROTO(qzvrtaih); /* 71 QZF_QZVRTAIH */
QZR_INFO_PROTO(qzvrtaih);
QZR_REGISTER_PROTO(tovexqz1); /* 72 QZF_TOVEXQZ1 */
QZR_INFO_PROTO(tovexqz1);
QZR_REGISTER_PROTO(gsfgenmb); /* 121 QZF_GSFGENMB */
QZR_INFO_PROTO(gsfgenmb);
QZR_REGISTER_PROTO(omghdcsj); /* 151 QZF_OMGHDCSJ */
QZR_INFO_PROTO(omghdcsj);
QZR_REGISTER_PROTO(hysweep1); /* 201 QZF_HYSWEEP1 */
QZR_INFO_PROTO(hysweep1);

/* Atlas Hydrosweep and SURF formats (sonarcore/formats/hydrosweep, surf, atlas) */
QZR_REGISTER_PROTO(hsatlraw); /* 21 QZF_HSATLRAW */
QZR_INFO_PROTO(hsatlraw);
QZR_REGISTER_PROTO(hsvredmb); /* 22 QZF_HSVREDMB */
QZR_INFO_PROTO(hsvredmb);
QZR_REGISTER_PROTO(hsuricen); /* 23 QZF_HSURICEN */
QZR_INFO_PROTO(hsuricen);
QZR_REGISTER_PROTO(hsvrtaih); /* 24 QZF_HSVRTAIH */
QZR_INFO_PROTO(hsvrtaih);
QZR_REGISTER_PROTO(hsurivax); /* 25 QZF_HSURIVAX */
QZR_INFO_PROTO(hsurivax);
QZR_REGISTER_PROTO(hsunknwn); /* 26 QZF_HSUNKNWN */
QZR_INFO_PROTO(hsunknwn);
QZR_REGISTER_PROTO(hsmdaraw); /* 101 QZF_HSMDARAW */
QZR_INFO_PROTO(hsmdaraw);
QZR_REGISTER_PROTO(hsmdvrih); /* 102 QZF_HSMDVRIH */
QZR_INFO_PROTO(hsmdvrih);
QZR_REGISTER_PROTO(samesurf); /* 181 QZF_SAMESURF */
QZR_INFO_PROTO(samesurf);
QZR_REGISTER_PROTO(hsds2raw); /* 182 QZF_HSDS2RAW */
QZR_INFO_PROTO(hsds2raw);
QZR_REGISTER_PROTO(hsds2vtl); /* 183 QZF_HSDS2VTL */
QZR_INFO_PROTO(hsds2vtl);

/* Kongsberg third-generation formats (sonarcore/formats/simrad3) */
QZR_REGISTER_PROTO(em710raw); /* 58 QZF_EM710RAW */
QZR_INFO_PROTO(em710raw);
QZR_REGISTER_PROTO(em710tvx); /* 59 QZF_EM710TVX */
QZR_INFO_PROTO(em710tvx);

/* Reson 7k formats (sonarcore/formats/reson7k) */
QZR_REGISTER_PROTO(reson7kr); /* 88 QZF_RESON7KR */
QZR_INFO_PROTO(reson7kr);

/* Reson 7k third-generation formats (sonarcore/formats/reson7k3) */
QZR_REGISTER_PROTO(reson7k3); /* 89 QZF_RESON7K3 */
QZR_INFO_PROTO(reson7k3);

/* Kongsberg kmall format (sonarcore/formats/kmall) */
QZR_REGISTER_PROTO(kemkmall); /* 261 QZF_KEMKMALL */
QZR_INFO_PROTO(kemkmall);

/* Simrad second-generation formats (sonarcore/formats/simrad2) */
QZR_REGISTER_PROTO(em300raw); /* 56 QZF_EM300RAW */
QZR_INFO_PROTO(em300raw);
QZR_REGISTER_PROTO(em300tvx); /* 57 QZF_EM300TVX */
QZR_INFO_PROTO(em300tvx);

/* SeaBeam formats (sonarcore/formats/seabeam) */
QZR_REGISTER_PROTO(sbsiomrg); /* 11 QZF_SBSIOMRG */
QZR_INFO_PROTO(sbsiomrg);
QZR_REGISTER_PROTO(sbsiocen); /* 12 QZF_SBSIOCEN */
QZR_INFO_PROTO(sbsiocen);
QZR_REGISTER_PROTO(sbsiolsi); /* 13 QZF_SBSIOLSI */
QZR_INFO_PROTO(sbsiolsi);
QZR_REGISTER_PROTO(sburicen); /* 14 QZF_SBURICEN */
QZR_INFO_PROTO(sburicen);
QZR_REGISTER_PROTO(sburivax); /* 15 QZF_SBURIVAX */
QZR_INFO_PROTO(sburivax);
QZR_REGISTER_PROTO(sbsioswb); /* 16 QZF_SBSIOSWB */
QZR_INFO_PROTO(sbsioswb);
QZR_REGISTER_PROTO(sbifremr); /* 17 QZF_SBIFREMR */
QZR_INFO_PROTO(sbifremr);
QZR_REGISTER_PROTO(sb2000sb); /* 32 QZF_SB2000SB */
QZR_INFO_PROTO(sb2000sb);
QZR_REGISTER_PROTO(sb2000ss); /* 33 QZF_SB2000SS */
QZR_INFO_PROTO(sb2000ss);
QZR_REGISTER_PROTO(sb2100rw); /* 41 QZF_SB2100RW */
QZR_INFO_PROTO(sb2100rw);
QZR_REGISTER_PROTO(sb2100b1); /* 42 QZF_SB2100B1 */
QZR_INFO_PROTO(sb2100b1);
QZR_REGISTER_PROTO(sb2100b2); /* 43 QZF_SB2100B2 */
QZR_INFO_PROTO(sb2100b2);

/* ELAC and XSE formats (sonarcore/formats/elac) */
QZR_REGISTER_PROTO(bchrtunb); /* 91 QZF_BCHRTUNB */
QZR_INFO_PROTO(bchrtunb);
QZR_REGISTER_PROTO(elmk2unb); /* 92 QZF_ELMK2UNB */
QZR_INFO_PROTO(elmk2unb);
QZR_REGISTER_PROTO(bchrxunb); /* 93 QZF_BCHRXUNB */
QZR_INFO_PROTO(bchrxunb);
QZR_REGISTER_PROTO(l3xseraw); /* 94 QZF_L3XSERAW */
QZR_INFO_PROTO(l3xseraw);

/* Simrad first-generation formats (sonarcore/formats/simrad) */
QZR_REGISTER_PROTO(emoldraw); /* 51 QZF_EMOLDRAW */
QZR_INFO_PROTO(emoldraw);
QZR_REGISTER_PROTO(em12ifrm); /* 53 QZF_EM12IFRM */
QZR_INFO_PROTO(em12ifrm);
QZR_REGISTER_PROTO(em12darw); /* 54 QZF_EM12DARW */
QZR_INFO_PROTO(em12darw);

/* Reson SeaBat and XTF formats (sonarcore/formats/seabat) */
QZR_REGISTER_PROTO(cbat9001); /* 81 QZF_CBAT9001 */
QZR_INFO_PROTO(cbat9001);
QZR_REGISTER_PROTO(cbat8101); /* 82 QZF_CBAT8101 */
QZR_INFO_PROTO(cbat8101);
QZR_REGISTER_PROTO(hypc8101); /* 83 QZF_HYPC8101 */
QZR_INFO_PROTO(hypc8101);
QZR_REGISTER_PROTO(xtfr8101); /* 84 QZF_XTFR8101 */
QZR_INFO_PROTO(xtfr8101);

/* Hawaii MR1 formats (sonarcore/formats/mr1) */
QZR_REGISTER_PROTO(mr1prhig); /* 61 QZF_MR1PRHIG */
QZR_INFO_PROTO(mr1prhig);
QZR_REGISTER_PROTO(mr1avrta); /* 62 QZF_MR1AVRTA */
QZR_INFO_PROTO(mr1avrta);
QZR_REGISTER_PROTO(mr1bvrta); /* 63 QZF_MR1BVRTA */
QZR_INFO_PROTO(mr1bvrta);
QZR_REGISTER_PROTO(mr1prvr2); /* 64 QZF_MR1PRVR2 */
QZR_INFO_PROTO(mr1prvr2);

/* CARAIBES netCDF swath format (sonarcore/formats/caraibes) */
QZR_REGISTER_PROTO(qznetcdf); /* 75 QZF_QZNETCDF */
QZR_INFO_PROTO(qznetcdf);
/* 76 QZF_QZNCDFXT is registered by qzr_register_qznetcdf */
QZR_INFO_PROTO(qzncdfxt);

/* netCDF navigation format (sonarcore/formats/caraibes) */
QZR_REGISTER_PROTO(nvnetcdf); /* 167 QZF_NVNETCDF */
QZR_INFO_PROTO(nvnetcdf);

/* Single-beam, navigation and SEG-Y trace formats (sonarcore/formats/singlebeam) */
QZR_REGISTER_PROTO(segysegy); /* 160 QZF_SEGYSEGY */
QZR_INFO_PROTO(segysegy);
QZR_REGISTER_PROTO(mgd77dat); /* 161 QZF_MGD77DAT */
QZR_INFO_PROTO(mgd77dat);
QZR_REGISTER_PROTO(asciixyz); /* 162 QZF_ASCIIXYZ */
QZR_INFO_PROTO(asciixyz);
QZR_REGISTER_PROTO(asciiyxz); /* 163 QZF_ASCIIYXZ */
QZR_INFO_PROTO(asciiyxz);
QZR_REGISTER_PROTO(hydrob93); /* 164 QZF_HYDROB93 */
QZR_INFO_PROTO(hydrob93);
QZR_REGISTER_PROTO(tovexrov); /* 165 QZF_TOVEXROV */
QZR_INFO_PROTO(tovexrov);
QZR_REGISTER_PROTO(qzpronav); /* 166 QZF_QZPRONAV */
QZR_INFO_PROTO(qzpronav);
QZR_REGISTER_PROTO(asciixyt); /* 168 QZF_ASCIIXYT */
QZR_INFO_PROTO(asciixyt);
QZR_REGISTER_PROTO(asciiyxt); /* 169 QZF_ASCIIYXT */
QZR_INFO_PROTO(asciiyxt);
QZR_REGISTER_PROTO(toverov2); /* 170 QZF_TOVEROV2 */
QZR_INFO_PROTO(toverov2);
QZR_REGISTER_PROTO(hir2rnav); /* 172 QZF_HIR2RNAV */
QZR_INFO_PROTO(hir2rnav);
QZR_REGISTER_PROTO(mgd77txt); /* 173 QZF_MGD77TXT */
QZR_INFO_PROTO(mgd77txt);
QZR_REGISTER_PROTO(mgd77tab); /* 174 QZF_MGD77TAB */
QZR_INFO_PROTO(mgd77tab);

/* Towed sidescan and subbottom formats (sonarcore/formats/dsl, mstiff, jsf, benthos) */
QZR_REGISTER_PROTO(dsl120pf); /* 111 QZF_DSL120PF */
QZR_INFO_PROTO(dsl120pf);
QZR_REGISTER_PROTO(dsl120sf); /* 112 QZF_DSL120SF */
QZR_INFO_PROTO(dsl120sf);
QZR_REGISTER_PROTO(mstiffss); /* 131 QZF_MSTIFFSS */
QZR_INFO_PROTO(mstiffss);
QZR_REGISTER_PROTO(edgjstar); /* 132 QZF_EDGJSTAR */
QZR_INFO_PROTO(edgjstar);
QZR_REGISTER_PROTO(edgjstr2); /* 133 QZF_EDGJSTR2 */
QZR_INFO_PROTO(edgjstr2);
QZR_REGISTER_PROTO(xtfb1624); /* 211 QZF_XTFB1624 */
QZR_INFO_PROTO(xtfb1624);

/* Phase-measuring and compact multibeam formats (sonarcore/formats/oic, hs10, imagenex, swathplus, wassp) */
QZR_REGISTER_PROTO(oicgeoda); /* 141 QZF_OICGEODA */
QZR_INFO_PROTO(oicgeoda);
QZR_REGISTER_PROTO(oictovex); /* 142 QZF_OICTOVEX */
QZR_INFO_PROTO(oictovex);
QZR_REGISTER_PROTO(hs10jams); /* 171 QZF_HS10JAMS */
QZR_INFO_PROTO(hs10jams);
QZR_REGISTER_PROTO(image83p); /* 191 QZF_IMAGE83P */
QZR_INFO_PROTO(image83p);
QZR_REGISTER_PROTO(imagetvx); /* 192 QZF_IMAGETVX */
QZR_INFO_PROTO(imagetvx);
QZR_REGISTER_PROTO(swplssxi); /* 221 QZF_SWPLSSXI */
QZR_INFO_PROTO(swplssxi);
QZR_REGISTER_PROTO(swplssxp); /* 222 QZF_SWPLSSXP */
QZR_INFO_PROTO(swplssxp);
QZR_REGISTER_PROTO(wasspenl); /* 241 QZF_WASSPENL */
QZR_INFO_PROTO(wasspenl);

/* Lidar and photogrammetry formats (sonarcore/formats/lidar) */
QZR_REGISTER_PROTO(3ddepthp); /* 231 QZF_3DDEPTHP */
QZR_INFO_PROTO(3ddepthp);
QZR_REGISTER_PROTO(3dwisslr); /* 232 QZF_3DWISSLR */
QZR_INFO_PROTO(3dwisslr);
QZR_REGISTER_PROTO(3dwisslp); /* 233 QZF_3DWISSLP */
QZR_INFO_PROTO(3dwisslp);
QZR_REGISTER_PROTO(photgram); /* 251 QZF_PHOTGRAM */
QZR_INFO_PROTO(photgram);

QZ_EXTERN_C_END

#endif
