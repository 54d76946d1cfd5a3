// Map projections: a thin layer over PROJ that turns the suite's projection
// identifiers into coordinate reference systems. Each handle owns a PROJ
// context while it lives, so live handles never share error state. A freed
// handle's context is kept for the next one: a new context opens PROJ's
// database again, which made every later projection cost milliseconds.
// PROJ is loaded on the first projection (io/qz_dynlib.hpp), not when a
// program starts.
#include "sonarcore/qz_proj.h"

#include <proj.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "io/qz_dynlib.hpp"
#include "io/qz_guard.hpp"
#include "io/qz_trace.hpp"
#include "sonarcore/qz_status.h"

namespace {

// The PROJ functions used here, resolved when the library is first needed.
struct ProjApi {
  decltype(&proj_context_create) context_create;
  decltype(&proj_context_destroy) context_destroy;
  decltype(&proj_destroy) destroy;
  decltype(&proj_create_from_name) create_from_name;
  decltype(&proj_list_get_count) list_get_count;
  decltype(&proj_list_destroy) list_destroy;
  decltype(&proj_log_level) log_level;
  decltype(&proj_create_crs_to_crs) create_crs_to_crs;
  decltype(&proj_normalize_for_visualization) normalize_for_visualization;
  decltype(&proj_errno_reset) errno_reset;
  decltype(&proj_trans) trans;
  decltype(&proj_errno) error_number;
};

// Null (the reason printed once) when PROJ cannot be loaded.
const ProjApi *proj() {
  return qz::dynlib::load<ProjApi>("PROJ", QZ_PROJ_SONAME, [](qz::dynlib::Symbols &s, ProjApi &api) {
    s.get("proj_context_create", api.context_create);
    s.get("proj_context_destroy", api.context_destroy);
    s.get("proj_destroy", api.destroy);
    s.get("proj_create_from_name", api.create_from_name);
    s.get("proj_list_get_count", api.list_get_count);
    s.get("proj_list_destroy", api.list_destroy);
    s.get("proj_log_level", api.log_level);
    s.get("proj_create_crs_to_crs", api.create_crs_to_crs);
    s.get("proj_normalize_for_visualization", api.normalize_for_visualization);
    s.get("proj_errno_reset", api.errno_reset);
    s.get("proj_trans", api.trans);
    s.get("proj_errno", api.error_number);
  });
}

constexpr std::size_t kDefinitionMax = 1023;  // definitions fit buffers of 1024
constexpr std::string_view kGeographic = "EPSG:4326";

// Contexts of freed handles, ready for new ones (a few: handles are seldom
// many at once). A context reads where PROJ's data lies when it is made, so
// one made before the environment named another place is not kept.
class ContextPool {
 public:
  // A context, and the place it was made for.
  PJ_CONTEXT *take(const ProjApi &api, std::string *place) {
    *place = data_place();
    PJ_CONTEXT *stale[kKept] = {};
    int nstale = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (*place != place_) {
        for (; count_ > 0; count_--) stale[nstale++] = kept_[count_ - 1];
        place_ = *place;
      }
      if (count_ > 0) return kept_[--count_];
    }
    for (int i = 0; i < nstale; i++) api.context_destroy(stale[i]);
    return api.context_create();
  }
  void give(const ProjApi &api, PJ_CONTEXT *ctx, const std::string &place) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (place == place_ && count_ < kKept) {
        kept_[count_++] = ctx;
        return;
      }
    }
    api.context_destroy(ctx);
  }

 private:
  static std::string data_place() {
    std::string place;
    for (const char *name : {"PROJ_DATA", "PROJ_LIB"}) {
      const char *value = std::getenv(name);
      place.append(value != nullptr ? value : "").push_back('\0');
    }
    return place;
  }

  static constexpr int kKept = 4;
  std::mutex mutex_;
  std::string place_;
  PJ_CONTEXT *kept_[kKept] = {};
  int count_ = 0;
};

ContextPool &context_pool() {
  // Never destroyed: the contexts outlive the handles freed at exit.
  static ContextPool *pool = new ContextPool;
  return *pool;
}

struct ContextDeleter {
  std::string place;
  void operator()(PJ_CONTEXT *ctx) const { context_pool().give(*proj(), ctx, place); }
};
struct PjDeleter {
  void operator()(PJ *pj) const { proj()->destroy(pj); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

struct Projection {
  // Destroyed in reverse order: the transformation before its context.
  ContextPtr ctx;
  PjPtr pj;
};

// The definition for an identifier, or nothing when it cannot name a system.
std::optional<std::string> definition(std::string_view id) {
  if (id.size() > kDefinitionMax) return std::nullopt;
  if (id.starts_with("epsg:")) return "EPSG:" + std::string(id.substr(5));
  if (!id.starts_with("UTM")) return std::string(id);

  // "UTM<zone><hemisphere>": the zone is read as a decimal integer, and the
  // character right after it picks the hemisphere.
  const std::string rest(id.substr(3));
  errno = 0;
  char *end = nullptr;
  const long zone = std::strtol(rest.c_str(), &end, 10);
  if (end == rest.c_str() || errno == ERANGE || *end == '\0' || zone < 1 || zone > 60) return std::nullopt;
  int base = 0;
  if (*end == 'N' || *end == 'n')
    base = 32600;
  else if (*end == 'S' || *end == 's')
    base = 32700;
  else
    return std::nullopt;
  char buffer[32];  // room for any long, so no build warns of truncation
  std::snprintf(buffer, sizeof buffer, "EPSG:%4.4ld", base + zone);
  return std::string(buffer);
}

// True for the forms PROJ parses without looking names up: JSON, PROJ
// strings, authority codes and URNs, and WKT (a keyword and its bracket).
bool parsed_as_definition(std::string_view d) {
  if (d.starts_with('{') || d.starts_with('+') || d.find(':') != std::string_view::npos ||
      d.find("proj=") != std::string_view::npos || d.find("init=") != std::string_view::npos)
    return true;
  const std::size_t bracket = d.find('[');
  if (bracket == std::string_view::npos || std::isalpha(static_cast<unsigned char>(d[0])) == 0) return false;
  for (const char c : d.substr(0, bracket))
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
  return true;
}

// PROJ resolves a bare object name loosely ("FOO" becomes a datum whose name
// merely contains it), so a definition that is only a name must name an
// object exactly. A damaged name that only looks like another form ("FO{",
// "x=1") is checked as a name too: given to PROJ, it made PROJ search its
// whole database, half a second a call.
bool names_an_object_exactly(const ProjApi &api, PJ_CONTEXT *ctx, const std::string &definition) {
  if (parsed_as_definition(definition)) return true;
  PJ_OBJ_LIST *list = api.create_from_name(ctx, nullptr, definition.c_str(), nullptr, 0, 0, 1, nullptr);
  const bool found = list != nullptr && api.list_get_count(list) > 0;
  api.list_destroy(list);
  return found;
}

std::unique_ptr<Projection> make_projection(const std::string &source, const std::string &target) {
  const ProjApi *api = proj();
  if (api == nullptr) return nullptr;
  auto projection = std::make_unique<Projection>();
  std::string place;
  PJ_CONTEXT *ctx = context_pool().take(*api, &place);
  projection->ctx = ContextPtr(ctx, ContextDeleter{std::move(place)});
  if (!projection->ctx) return nullptr;
  api->log_level(projection->ctx.get(), PJ_LOG_NONE);  // failures are reported through error
  if (!names_an_object_exactly(*api, projection->ctx.get(), target)) return nullptr;
  const PjPtr raw(api->create_crs_to_crs(projection->ctx.get(), source.c_str(), target.c_str(), nullptr));
  if (!raw) return nullptr;
  projection->pj.reset(api->normalize_for_visualization(projection->ctx.get(), raw.get()));
  if (!projection->pj) return nullptr;
  return projection;
}

int transform(int verbose, const char *name, void *pjptr, PJ_DIRECTION direction, double u, double v, double *uu,
              double *vv, int *error) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       pjptr:      %p\ndbg2       u:          %f\ndbg2       v:          %f\n", pjptr, u,
                 v);
  int status = QZ_FAILURE;
  *error = QZ_ERROR_BAD_PROJECTION;
  if (auto *projection = static_cast<Projection *>(pjptr); projection != nullptr && projection->pj) {
    // A handle exists only once PROJ has loaded.
    const ProjApi &api = *proj();
    PJ *pj = projection->pj.get();
    api.errno_reset(pj);
    PJ_COORD in{};
    in.v[0] = u;
    in.v[1] = v;
    const PJ_COORD out = api.trans(pj, direction, in);
    if (api.error_number(pj) == 0 && std::isfinite(out.xy.x) && std::isfinite(out.xy.y)) {
      *uu = out.xy.x;
      *vv = out.xy.y;
      *error = QZ_ERROR_NONE;
      status = QZ_SUCCESS;
    }
    api.errno_reset(pj);
  }
  qz::trace::completed(verbose, name);
  if (verbose >= 2 && status == QZ_SUCCESS)
    std::fprintf(stderr, "dbg2       uu:         %f\ndbg2       vv:         %f\n", *uu, *vv);
  qz::trace::result(verbose, status, error);
  return status;
}

}  // namespace

extern "C" {

int qz_proj_init(int verbose, const char *target_crs, void **pjptr, int *error) try {
  constexpr const char *kName = "qz_proj_init";
  qz::trace::called(verbose, kName);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       target_crs: %s\n", target_crs != nullptr ? target_crs : "(null)");
  *error = QZ_ERROR_NONE;
  *pjptr = nullptr;

  std::unique_ptr<Projection> projection;
  const auto source = definition(kGeographic);
  const auto target = target_crs != nullptr ? definition(target_crs) : std::nullopt;
  if (source && target && !target->empty()) projection = make_projection(*source, *target);

  int status = QZ_SUCCESS;
  if (projection)
    *pjptr = projection.release();
  else {
    *error = QZ_ERROR_BAD_PROJECTION;
    status = QZ_FAILURE;
  }
  qz::trace::completed(verbose, kName);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       pjptr:      %p\n", *pjptr);
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_proj_free(int verbose, void **pjptr, int *error) {
  qz::trace::called(verbose, "qz_proj_free");
  if (pjptr != nullptr) {
    delete static_cast<Projection *>(*pjptr);
    *pjptr = nullptr;
  }
  *error = QZ_ERROR_NONE;
  qz::trace::completed(verbose, "qz_proj_free");
  qz::trace::result(verbose, QZ_SUCCESS, error);
  return QZ_SUCCESS;
}

int qz_proj_forward(int verbose, void *pjptr, double u, double v, double *uu, double *vv, int *error) try {
  return transform(verbose, "qz_proj_forward", pjptr, PJ_FWD, u, v, uu, vv, error);
}
QZ_ENTRY_CATCH(error)

int qz_proj_inverse(int verbose, void *pjptr, double u, double v, double *uu, double *vv, int *error) try {
  return transform(verbose, "qz_proj_inverse", pjptr, PJ_INV, u, v, uu, vv, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
