// Libraries loaded on first use. PROJ and netCDF bring some sixty shared
// libraries with them; linking them would make every program pay for
// loading those at start-up, though most never project or open a netCDF
// file. A user names its functions once; the first call loads the library.
//
//   struct Api { decltype(&nc_open) nc_open; };
//   const Api *api = qz::dynlib::load<Api>("netCDF", QZ_NETCDF_SONAME, [](qz::dynlib::Symbols &s, Api &a) {
//     s.get("nc_open", a.nc_open);
//   });
#ifndef SONARCORE_IO_QZ_DYNLIB_HPP
#define SONARCORE_IO_QZ_DYNLIB_HPP

#include <mutex>

namespace qz::dynlib {

// Resolves names in one loaded library; remembers whether any was missing.
class Symbols {
 public:
  explicit Symbols(void *library) : library_(library) {}
  template <class F>
  void get(const char *name, F &fn) {
    fn = reinterpret_cast<F>(find(name));
  }
  bool complete() const { return missing_ == nullptr; }
  const char *missing() const { return missing_; }

 private:
  void *find(const char *name);
  void *library_;
  const char *missing_ = nullptr;
};

// The library of versioned name `soname` (the one built against), kept for
// the life of the process; null, with the reason on stderr, when it does
// not load. `what` names it in that message.
void *open_library(const char *what, const char *soname);

// Prints that `what` lacks `symbol`; the library is then not used.
void report_missing(const char *what, const char *symbol);

// The table `Api` filled by `fill` from the library, made once per process
// (thread-safe); null when the library or one of its functions is missing.
template <class Api, class Fill>
const Api *load(const char *what, const char *soname, Fill fill) {
  static const Api *table = nullptr;
  static std::once_flag once;
  std::call_once(once, [&] {
    void *library = open_library(what, soname);
    if (library == nullptr) return;
    static Api api{};
    Symbols symbols(library);
    fill(symbols, api);
    if (symbols.complete())
      table = &api;
    else
      report_missing(what, symbols.missing());
  });
  return table;
}

}  // namespace qz::dynlib

#endif
