// Registration of the applications' debug modules.
#include "bedmatch/mconfig.h"

#include <cstdio>
#include <initializer_list>

namespace {

// One row of the registration table. The channel count comes from the list's length, so a row
// cannot disagree with itself.
struct AppModule {
  int16_t id;
  const char *name;
  uint32_t en_mask;
  std::initializer_list<const char *> channels;
};

}  // namespace

extern "C" int32_t mconf_init(void) {
  // Being static, the table also keeps the arrays behind the channel lists alive, so the begin()
  // pointers taken below stay valid.
  static const AppModule kModules[] = {
      {MOD_R7KR,
       "MOD_R7KR",
       0x1C,
       {"trace.bedmatchpp", "debug.bedmatchpp", "warn.bedmatchpp", "err.bedmatchpp", "r7kr.v1", "r7kr.v2"}},
      {MOD_R7K,
       "MOD_R7K",
       0x1C,
       {"trace.r7k", "debug.r7k", "warn.r7k", "err.r7k", "r7k.v1", "r7k.v2", "r7k.parser", "r7k.drfcon"}},
      {MOD_S7K,
       "MOD_S7K",
       0xC,
       {"trace.bedmatch", "debug.bedmatch", "warn.bedmatch", "err.bedmatch", "s7k.v1", "s7k.v2"}},
      {MOD_F7K,
       "MOD_F7K",
       0xC,
       {"trace.bedmatch", "debug.bedmatch", "warn.bedmatch", "err.bedmatch", "f7k.v1", "f7k.v2"}},
      {MOD_BEDMATCHCLI,
       "MOD_BEDMATCHCLI",
       0xC,
       {"trace.bedmatchcli", "debug.bedmatchcli", "warn.bedmatchcli", "err.bedmatchcli", "bedmatchcli.v1",
        "bedmatchcli.v2"}},
      {MOD_SIM7K,
       "MOD_SIM7K",
       0xC,
       {"trace.sim7k", "debug.sim7k", "warn.sim7k", "err.sim7k", "sim7k.v1", "sim7k.v2", "sim7k.v3", "sim7k.v4",
        "sim7k.v5"}},
      {MOD_BINLOGX,
       "MOD_BINLOGX",
       0x1C,
       {"trace.binlogx", "debug.binlogx", "warn.binlogx", "err.binlogx", "binlogx.v1", "binlogx.v2", "binlogx.v3",
        "binlogx.v4"}},
      {MOD_BEDMATCHPP,
       "MOD_BEDMATCHPP",
       0x1C,
       {"trace.bedmatchpp", "debug.bedmatchpp", "warn.bedmatchpp", "err.bedmatchpp", "bedmatchpp.v1", "bedmatchpp.v2",
        "bedmatchpp.v3", "bedmatchpp.v4", nullptr, nullptr}},
      {MOD_BEDMATCHNAV,
       "MOD_BEDMATCHNAV",
       0x1C,
       {"trace.bedmatchnav", "debug.bedmatchnav", "warn.bedmatchnav", "err.bedmatchnav", "bedmatchnav.v1",
        "bedmatchnav.v2"}},
      {MOD_NETIF,
       "MOD_NETIF",
       0x1C,
       {"trace.netif", "debug.netif", "warn.netif", "err.netif", "netif.v1", "netif.v2", "netif.v3", "netif.v4"}},
  };

  // Comes first so that the registry exists and holds the framework's own modules before the
  // applications are added. Calling this function again replaces records by id and does not
  // duplicate them.
  mdebug_init();
  for (const AppModule &app : kModules) {
    mdebug_module mod{};
    mod.id = app.id;
    // The record's fields are not const, but mdebug_register takes it as const and stores
    // duplicates of the strings, so these literals are not written to and mod may live on the
    // stack.
    mod.name = const_cast<char *>(app.name);
    // Null entries count too: MOD_BEDMATCHPP registers 10 channels, the last two without a name,
    // and module_copy keeps those as null pointers.
    mod.channel_count = static_cast<uint32_t>(app.channels.size());
    mod.en_mask = app.en_mask;
    mod.channel_names = const_cast<char **>(app.channels.begin());
    int status = mdebug_register(&mod);
    // Read back from the registry, so the line shows what was really stored: a mask of 0x1C prints
    // as 0000001C, while an id that is not found gives -1 and prints as FFFFFFFF.
    auto mask = static_cast<uint32_t>(mdebug_mask(app.id));
    fprintf(stderr, "%s:%d >>> initializing module[id=%02d] - %10s/%08X [%d]\n", "mconf_init", 251, app.id, app.name,
            mask, status);
  }
  fprintf(stderr, "%s:%d >>> MM_WARN  %08X\n", "mconf_init", 253, MM_WARN);
  fprintf(stderr, "%s:%d >>> MM_DEBUG %08X\n", "mconf_init", 254, MM_DEBUG);
  fprintf(stderr, "%s:%d >>> MM_ERR   %08X\n", "mconf_init", 255, MM_ERR);
  fprintf(stderr, "%s:%d >>> MM_NONE  %08X\n", "mconf_init", 256, MM_NONE);
  fprintf(stderr, "%s:%d >>> MM_ALL   %08X\n", "mconf_init", 257, MM_ALL);
  return -1;
}
