/* sonarcore: the swath-data I/O library. One include for the whole public
 * interface; each area keeps its own header. */
#ifndef SONARCORE_SONARCORE_H
#define SONARCORE_SONARCORE_H

#if __has_include("qz_define.h")
#include "qz_define.h"
#endif
#if __has_include("qz_status.h")
#include "qz_status.h"
#endif
#if __has_include("qz_memory.h")
#include "qz_memory.h"
#endif
#if __has_include("qz_binary.h")
#include "qz_binary.h"
#endif
#if __has_include("qz_io.h")
#include "qz_io.h"
#endif
#if __has_include("qz_format.h")
#include "qz_format.h"
#endif
#if __has_include("qz_time.h")
#include "qz_time.h"
#endif
#if __has_include("qz_proj.h")
#include "qz_proj.h"
#endif
#if __has_include("qz_navint.h")
#include "qz_navint.h"
#endif
#if __has_include("qz_interp.h")
#include "qz_interp.h"
#endif
#if __has_include("qz_defaults.h")
#include "qz_defaults.h"
#endif
#if __has_include("qz_aux.h")
#include "qz_aux.h"
#endif
#if __has_include("qz_geometry.h")
#include "qz_geometry.h"
#endif
#if __has_include("qz_seawater.h")
#include "qz_seawater.h"
#endif
#if __has_include("qz_raytrace.h")
#include "qz_raytrace.h"
#endif
#if __has_include("qz_slope.h")
#include "qz_slope.h"
#endif
#if __has_include("qz_segy.h")
#include "qz_segy.h"
#endif
#if __has_include("qz_open.h")
#include "qz_open.h"
#endif
#if __has_include("qz_access.h")
#include "qz_access.h"
#endif
#if __has_include("qz_names.h")
#include "qz_names.h"
#endif
#if __has_include("qz_process.h")
#include "qz_process.h"
#endif
#if __has_include("qz_datalist.h")
#include "qz_datalist.h"
#endif
#if __has_include("qz_info.h")
#include "qz_info.h"
#endif
#if __has_include("qz_lock.h")
#include "qz_lock.h"
#endif
#if __has_include("qz_esf.h")
#include "qz_esf.h"
#endif
#if __has_include("qz_platform.h")
#include "qz_platform.h"
#endif

#endif
