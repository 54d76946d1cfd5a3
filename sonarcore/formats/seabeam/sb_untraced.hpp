// A slot or driver call without tracing (verbose below 2, the usual case)
// runs an inlined copy of its body where every trace block folds away; a
// traced call goes through a copy of its own. The usual call then keeps no
// registers, and takes no frame, for the trace blocks.
#ifndef SONARCORE_FORMATS_SEABEAM_SB_UNTRACED_HPP
#define SONARCORE_FORMATS_SEABEAM_SB_UNTRACED_HPP

namespace qz::sbtrace {

template <auto Body, typename... Args>
[[gnu::noinline, gnu::cold]] int traced(int verbose, Args... args) {
  return Body(verbose, args...);
}

// Body is an always-inline function taking verbose first.
template <auto Body, typename... Args>
[[gnu::always_inline]] inline int untraced_apart(int verbose, Args... args) {
  if (verbose >= 2) return traced<Body>(verbose, args...);
  return Body(verbose, args...);
}

}  // namespace qz::sbtrace

#endif
