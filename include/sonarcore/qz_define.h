/* sonarcore: general constants: status values, buffer lengths, beam flags,
 * file types, sonar types, system ids and format ids.
 * C header, usable from C and C++. */
#ifndef SONARCORE_QZ_DEFINE_H
#define SONARCORE_QZ_DEFINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QZ_EXTERN_C_BEGIN extern "C" {
#define QZ_EXTERN_C_END }
#else
#define QZ_EXTERN_C_BEGIN
#define QZ_EXTERN_C_END
#endif

/* Symbol visibility of the exported interface. */
#if defined(__GNUC__)
#define QZ_EXPORT __attribute__((visibility("default")))
#else
#define QZ_EXPORT
#endif

/* Suite version written into companion file headers. */
#define QZ_VERSION "1.0.0beta01"

/* Status values */
#define QZ_SUCCESS 1
#define QZ_FAILURE 0
#define QZ_YES 1
#define QZ_NO 0

/* Buffer lengths */
#define QZ_PATH_MAXLINE 1024 /* file and path names */
#define QZ_NAME_LENGTH 32    /* format_name, system_name, projection_id */
#define QZ_DESCRIPTION_LENGTH 2048
#define QZ_COMMENT_MAXLINE 1944
#define QZ_COMMENT_LENGTH QZ_COMMENT_MAXLINE
#define QZ_SAVE_LABEL_LENGTH 12
#define QZ_SAVE_INT_COUNT 22
#define QZ_SAVE_VALUE_COUNT 8

/* Interpolation lists: entries per series held inline */
#define QZ_ASYNCH_SAVE_MAX 10000

/* Descriptor constants */
#define QZ_NOTICE_COUNT 106 /* notice ids 0..105 */
#define QZ_DRIVER_SLOT_COUNT 39

/* Longitude conventions (lonflip) */
#define QZ_LONFLIP_NEG -1 /* -360 .. 0 */
#define QZ_LONFLIP_MID 0  /* -180 .. 180 */
#define QZ_LONFLIP_POS 1  /* 0 .. 360 */

/* Byte order flag of the binary helpers */
#define QZ_BIG_ENDIAN 0    /* buffer holds big-endian data: bytes swapped */
#define QZ_LITTLE_ENDIAN 1 /* buffer holds host (little-endian) order */

/* ---- Beam flags: one byte per beam ------------------------------------- */
#define QZ_FLAG_NONE 0x00        /* good beam */
#define QZ_FLAG_FLAG 0x01        /* bit 0: flagged (with a reason bit) */
#define QZ_FLAG_NULL 0x01        /* bit 0 alone: null beam */
#define QZ_FLAG_MANUAL 0x04      /* flagged by hand */
#define QZ_FLAG_FILTER 0x08      /* flagged by a filter */
#define QZ_FLAG_FILTER2 0x10     /* flagged by a second filter */
#define QZ_FLAG_INTERPOLATE 0x20 /* with bit 0: counts as null */
#define QZ_FLAG_MULTIPICK 0x40   /* with bit 0: counts as null */
#define QZ_FLAG_SONAR 0x80       /* flagged by the sonar */

#define qz_beam_ok(F) ((int)((unsigned char)(F) == QZ_FLAG_NONE))
#define qz_beam_check_flag(F) ((int)((unsigned char)(F)&QZ_FLAG_FLAG))
#define qz_beam_check_flag_null(F)             \
  ((int)((unsigned char)(F) == QZ_FLAG_NULL || \
         (((unsigned char)(F)&QZ_FLAG_FLAG) && ((unsigned char)(F) & (QZ_FLAG_INTERPOLATE | QZ_FLAG_MULTIPICK)))))
#define qz_beam_check_flag_flagged(F) ((int)(((unsigned char)(F)&QZ_FLAG_FLAG) && !qz_beam_check_flag_null(F)))
#define qz_beam_check_flag_manual(F) ((int)(((unsigned char)(F)&QZ_FLAG_FLAG) && ((unsigned char)(F)&QZ_FLAG_MANUAL)))
#define qz_beam_check_flag_filter(F) ((int)(((unsigned char)(F)&QZ_FLAG_FLAG) && ((unsigned char)(F)&QZ_FLAG_FILTER)))
#define qz_beam_check_flag_filter2(F) ((int)(((unsigned char)(F)&QZ_FLAG_FLAG) && ((unsigned char)(F)&QZ_FLAG_FILTER2)))
#define qz_beam_check_flag_sonar(F) ((int)(((unsigned char)(F)&QZ_FLAG_FLAG) && ((unsigned char)(F)&QZ_FLAG_SONAR)))
#define qz_beam_set_flag_none(F) ((char)QZ_FLAG_NONE)
#define qz_beam_set_flag_null(F) ((char)QZ_FLAG_NULL)
#define qz_beam_set_flag_manual(F) ((char)(QZ_FLAG_MANUAL | QZ_FLAG_FLAG))
#define qz_beam_set_flag_filter(F) ((char)(QZ_FLAG_FILTER | QZ_FLAG_FLAG))
#define qz_beam_set_flag_filter2(F) ((char)(QZ_FLAG_FILTER2 | QZ_FLAG_FLAG))
#define qz_beam_set_flag_sonar(F) ((char)(QZ_FLAG_SONAR | QZ_FLAG_FLAG))

/* ---- File types ------------------------------------------- */
#define QZ_FILETYPE_STDIO 1
#define QZ_FILETYPE_BUFFERED 2
#define QZ_FILETYPE_XDR 3
#define QZ_FILETYPE_GSF 4
#define QZ_FILETYPE_NETCDF 5
#define QZ_FILETYPE_SURF 6
#define QZ_FILETYPE_SEGY 7
#define QZ_FILETYPE_INPUT 8

/* ---- Sonar types returned by qz_sonartype ------------------------------ */
#define QZ_SONARTYPE_UNKNOWN 0
#define QZ_SONARTYPE_ECHOSOUNDER 1
#define QZ_SONARTYPE_MULTIBEAM 2
#define QZ_SONARTYPE_SIDESCAN 3
#define QZ_SONARTYPE_INTERFEROMETRIC 4
#define QZ_SONARTYPE_LIDAR 5
#define QZ_SONARTYPE_CAMERA 6
#define QZ_SONARTYPE_POINTS 8

/* ---- System ids (QZ_SYS_*) --------------------------------------------- */
#define QZ_SYS_NONE 0
#define QZ_SYS_SB 1
#define QZ_SYS_HSDS 2
#define QZ_SYS_SB2000 3
#define QZ_SYS_SB2100 4
#define QZ_SYS_SIMRAD 5
#define QZ_SYS_SIMRAD2 6
#define QZ_SYS_SIMRAD3 7
#define QZ_SYS_MR1 8
#define QZ_SYS_MR1B 9
#define QZ_SYS_RESERVED10 10 /* no format registers it */
#define QZ_SYS_VRTAIH 11
#define QZ_SYS_RESON 12
#define QZ_SYS_RESON8K 13
#define QZ_SYS_ELAC 14
#define QZ_SYS_ELACMK2 15
#define QZ_SYS_HSMD 16
#define QZ_SYS_DSL 17
#define QZ_SYS_GSF 18
#define QZ_SYS_MSTIFF 19
#define QZ_SYS_OIC 20
#define QZ_SYS_HDCS 21
#define QZ_SYS_SINGLEBEAM 22
#define QZ_SYS_HS10 22 /* format 171 shares system id 22, name "HS10" */
#define QZ_SYS_XSE 23
#define QZ_SYS_RESERVED24 24 /* no format registers it */
#define QZ_SYS_NETCDF 25
#define QZ_SYS_ATLAS 26
#define QZ_SYS_NAVNETCDF 27
#define QZ_SYS_SURF 28
#define QZ_SYS_RESON7K 29
#define QZ_SYS_JSTAR 30
#define QZ_SYS_IMAGE83P 31
#define QZ_SYS_HYSWEEP 32
#define QZ_SYS_BENTHOS 33
#define QZ_SYS_SWATHPLUS 34
#define QZ_SYS_3DATDEPTHLIDAR 35
#define QZ_SYS_3DDWISSL 36
#define QZ_SYS_WASSP 37
#define QZ_SYS_STEREOPAIR 38
#define QZ_SYS_KMBES 39

/* ---- Format ids (QZF_*) ------------------------------------------------- */
#define QZ_FORMAT_COUNT 84 /* current ids */
#define QZF_NONE 0
#define QZF_DATALIST -1
#define QZF_IMAGELIST -2
/* SeaBeam */
#define QZF_SBSIOMRG 11
#define QZF_SBSIOCEN 12
#define QZF_SBSIOLSI 13
#define QZF_SBURICEN 14
#define QZF_SBURIVAX 15
#define QZF_SBSIOSWB 16
#define QZF_SBIFREMR 17
#define QZF_SB2000SB 32
#define QZF_SB2000SS 33
#define QZF_SB2100RW 41
#define QZF_SB2100B1 42
#define QZF_SB2100B2 43
/* Atlas Hydrosweep and SURF */
#define QZF_HSATLRAW 21
#define QZF_HSVREDMB 22
#define QZF_HSURICEN 23
#define QZF_HSVRTAIH 24
#define QZF_HSURIVAX 25
#define QZF_HSUNKNWN 26
#define QZF_HSMDARAW 101
#define QZF_HSMDVRIH 102
#define QZF_SAMESURF 181
#define QZF_HSDS2RAW 182
#define QZF_HSDS2VTL 183
/* Simrad first generation */
#define QZF_EMOLDRAW 51
#define QZF_EM12IFRM 53
#define QZF_EM12DARW 54
/* Simrad second generation */
#define QZF_EM300RAW 56
#define QZF_EM300TVX 57
/* Kongsberg third generation */
#define QZF_EM710RAW 58
#define QZF_EM710TVX 59
/* Hawaii MR1 */
#define QZF_MR1PRHIG 61
#define QZF_MR1AVRTA 62
#define QZF_MR1BVRTA 63
#define QZF_MR1PRVR2 64
/* Generic interchange */
#define QZF_QZVRTAIH 71
#define QZF_TOVEXQZ1 72
#define QZF_GSFGENMB 121
#define QZF_OMGHDCSJ 151
#define QZF_HYSWEEP1 201
/* CARAIBES netCDF */
#define QZF_QZNETCDF 75
#define QZF_QZNCDFXT 76
/* SeaBat and XTF */
#define QZF_CBAT9001 81
#define QZF_CBAT8101 82
#define QZF_HYPC8101 83
#define QZF_XTFR8101 84
/* Reson 7k */
#define QZF_RESON7KR 88
#define QZF_RESON7K3 89
/* ELAC and XSE */
#define QZF_BCHRTUNB 91
#define QZF_ELMK2UNB 92
#define QZF_BCHRXUNB 93
#define QZF_L3XSERAW 94
/* Towed sidescan and subbottom */
#define QZF_DSL120PF 111
#define QZF_DSL120SF 112
#define QZF_MSTIFFSS 131
#define QZF_EDGJSTAR 132
#define QZF_EDGJSTR2 133
#define QZF_XTFB1624 211
/* Phase-measuring and compact multibeam */
#define QZF_OICGEODA 141
#define QZF_OICTOVEX 142
#define QZF_HS10JAMS 171
#define QZF_IMAGE83P 191
#define QZF_IMAGETVX 192
#define QZF_SWPLSSXI 221
#define QZF_SWPLSSXP 222
#define QZF_WASSPENL 241
/* Single-beam, navigation and SEG-Y */
#define QZF_SEGYSEGY 160
#define QZF_MGD77DAT 161
#define QZF_ASCIIXYZ 162
#define QZF_ASCIIYXZ 163
#define QZF_HYDROB93 164
#define QZF_TOVEXROV 165
#define QZF_QZPRONAV 166
#define QZF_ASCIIXYT 168
#define QZF_ASCIIYXT 169
#define QZF_TOVEROV2 170
#define QZF_HIR2RNAV 172
#define QZF_MGD77TXT 173
#define QZF_MGD77TAB 174
/* netCDF navigation */
#define QZF_NVNETCDF 167
/* Lidar and photogrammetry */
#define QZF_3DDEPTHP 231
#define QZF_3DWISSLR 232
#define QZF_3DWISSLP 233
#define QZF_PHOTGRAM 251
/* kmall */
#define QZF_KEMKMALL 261

#endif
