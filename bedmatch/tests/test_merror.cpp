/*
 * Checks the library's identity strings, its error texts and its debug-channel registry. The error
 * tests walk the defined codes, then the codes just outside them with and without a hook. The
 * registry tests run mconf_init() or register a module directly, then ask for masks and channels
 * by module id. The hook and the registered modules outlive the call that sets them, so a test
 * must clear a hook that points to its own variables.
 */
#include <gtest/gtest.h>

#include <string>

#include "bedmatch/mconfig.h"
#include "bedmatch/merror.h"
#include "bedmatch/mframe.h"

namespace test_merror {

namespace {

// Gives code 0 a text of its own, so the test can tell that the real code reaches the hook.
const char *hook_text(int32_t code) {
  return code == 0 ? "zero from hook" : "other from hook";
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count as well.
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) n++;
  return n;
}

}  // namespace

TEST(Identity, Texts) {
  // The name and build strings contain their own double quotes; the version does not.
  EXPECT_STREQ(mframe_name(), "\"mframe\"");
  EXPECT_STREQ(mframe_version(), "1.1.15");
  EXPECT_STREQ(mframe_build(), "\"0000/00/00T00:00:00-0000\"");
}

TEST(ErrorText, EveryDefinedCode) {
  struct Case {
    int32_t code;
    const char *text;
  };
  const Case cases[] = {
      {8675309, "OK"},    {8675310, "EINVAL"}, {8675311, "EPARSE"},  {8675312, "ETMOUT"},   {8675313, "ESELECT"},
      {8675314, "EPOLL"}, {8675315, "ESOCK"},  {8675316, "ESERIAL"}, {8675317, "ECREATE"},  {8675318, "ECONNECT"},
      {8675319, "EREAD"}, {8675320, "EWRITE"}, {8675321, "EOF"},     {8675322, "ENOSPACE"}, {8675323, "ENOMEM"},
  };
  for (const Case &c : cases) EXPECT_STREQ(me_strerror(c.code), c.text) << c.code;
}

TEST(ErrorText, UndefinedCodesUseHookWhenSet) {
  // The defined codes run from 8675309 to 8675323, so 8675324 and 8675308 are the neighbours on
  // either side.
  EXPECT_STREQ(me_strerror(8675324), "UNDEFINED_ERR");
  EXPECT_STREQ(me_strerror(0), "UNDEFINED_ERR");
  EXPECT_STREQ(me_strerror(8675308), "UNDEFINED_ERR");

  mframe_strerror_fn handler = hook_text;
  // The library is given the address of handler, not its value, so the variable must live until
  // the hook is cleared below.
  me_set_strerror_func(&handler);
  EXPECT_STREQ(me_strerror(0), "zero from hook");
  EXPECT_STREQ(me_strerror(8675324), "other from hook");
  EXPECT_STREQ(me_strerror(8675309), "OK");  // defined codes never reach the hook
  // The handler is read from the variable at each call.
  handler = nullptr;
  EXPECT_STREQ(me_strerror(8675324), "UNDEFINED_ERR");
  me_set_strerror_func(nullptr);
  EXPECT_STREQ(me_strerror(8675324), "UNDEFINED_ERR");
}

TEST(DebugRegistry, ConfigurationEnablesChannelsAndReplacesOnRerun) {
  testing::internal::CaptureStderr();
  // -1 is the expected result here, although the modules do get registered, as the checks below
  // show.
  EXPECT_EQ(mconf_init(), -1);
  std::string first = testing::internal::GetCapturedStderr();

  // The text is matched exactly, including the numbers after mconf_init, so a change to that
  // output means updating these strings.
  EXPECT_NE(first.find("mconf_init:251 >>> initializing module[id=13] -   MOD_R7KR/0000001C [0]\n"), std::string::npos)
      << first;
  EXPECT_NE(first.find("mconf_init:251 >>> initializing module[id=22] -  MOD_NETIF/0000001C [0]\n"), std::string::npos);
  EXPECT_NE(first.find("mconf_init:253 >>> MM_WARN  00000004\n"), std::string::npos);
  EXPECT_NE(first.find("mconf_init:257 >>> MM_ALL   FFFFFFFF\n"), std::string::npos);

  struct Case {
    int16_t id;
    uint32_t mask;
    bool enabled;
  };
  // MOD_R7KR is printed with mask 1C, which is 0x10 + 0x8 (MM_ERR) + 0x4 (MM_WARN), so MM_DEBUG is
  // off. Id 99 is not registered and has no channel enabled, even for MM_ALL.
  const Case cases[] = {
      {MOD_R7KR, MM_DEBUG, false}, {MOD_R7KR, MM_ERR, true},     {MOD_R7KR, 0x10, true},
      {MOD_R7KR, R7KR_V2, false},  {MOD_R7K, 0x2C, true},        {MOD_S7K, 0x10, false},
      {MOD_MSOCK, MM_WARN, true},  {MOD_MSOCK, MM_TRACE, false}, {99, MM_ALL, false},
  };
  for (const Case &c : cases) EXPECT_EQ(mdebug_channel_enabled(c.id, c.mask), c.enabled) << c.id << "/" << c.mask;
  EXPECT_EQ(mdebug_mask(MOD_MFRAME), 0xC);
  EXPECT_EQ(mdebug_mask(MOD_SIM7K), 0xC);
  EXPECT_EQ(mdebug_mask(99), -1);

  testing::internal::CaptureStderr();
  EXPECT_EQ(mconf_init(), -1);
  std::string second = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, second);
  // The second run must list ten modules again with the same text.
  EXPECT_EQ(count_of(second, "initializing module"), 10u);
}

TEST(DebugRegistry, RegisterCopiesAndReplacesById) {
  char c0[] = "zero", c2[] = "two";
  // The gap in the middle checks that a channel without a name is accepted.
  char *names[] = {c0, nullptr, c2};
  char name[] = "probe";
  mdebug_module mod{};
  mod.id = 40;
  mod.name = name;
  mod.channel_count = 3;
  mod.en_mask = 0x6;
  mod.channel_names = names;
  ASSERT_EQ(mdebug_register(&mod), 0);
  name[0] = 'X';  // the registry holds its own copy
  EXPECT_TRUE(mdebug_channel_enabled(40, MM_DEBUG));

  mod.en_mask = MM_ERR;
  // channel_count is still 3, so registering must cope with a missing name table.
  mod.channel_names = nullptr;
  ASSERT_EQ(mdebug_register(&mod), 0);
  EXPECT_FALSE(mdebug_channel_enabled(40, MM_DEBUG));
  // The new mask replaces 0x6 rather than being merged with it, which would give 0xE.
  EXPECT_EQ(mdebug_mask(40), 0x8);
  EXPECT_EQ(mdebug_register(nullptr), -1);
}

}  // namespace test_merror
