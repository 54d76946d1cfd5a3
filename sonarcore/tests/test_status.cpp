// Error codes, record kinds and notices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace test_status {

namespace {

// Notice identifiers form one run made of three ranges: data record kinds keep their own number (1
// to 74), error -e sits at 74 + e, and problem p at 99 + p. Error -20 is therefore notice 94, and
// problem 6 is notice 105. The cases sit mostly at the ends of these ranges, where a shifted table
// would show first.
TEST(Status, NoticeMessages) {
  const char *message = nullptr;
  EXPECT_EQ(qz_notice_message(0, 60, &message), 1);
  EXPECT_STREQ(message, "QZ_DATA_ALTITUDE (60): HYSWEEP single beam echosounder");
  EXPECT_EQ(qz_notice_message(0, 20, &message), 1);
  EXPECT_STREQ(message, "QZ_DATA_ANGLE (ID=20): Beam angle record");
  EXPECT_EQ(qz_notice_message(0, 1, &message), 1);
  EXPECT_STREQ(message, "QZ_DATA_DATA (ID=1): survey data");
  EXPECT_EQ(qz_notice_message(0, 55, &message), 1);
  EXPECT_STREQ(message, "QZ_DATA_SURVEY_LINE (ID=55): Survey line record");
  EXPECT_EQ(qz_notice_message(0, 56, &message), 1);
  EXPECT_STREQ(message, "QZ_DATA_ATTITUDE1 (56): ancillary attitude system 1");
  EXPECT_EQ(qz_notice_message(0, 74, &message), 1);
  EXPECT_STREQ(message, "QZ_DATA_GATES (74): Teledyne s7k bathymetry picking gates");
  EXPECT_EQ(qz_notice_message(0, 75, &message), 1);
  EXPECT_STREQ(message, "QZ_ERROR_TIME_GAP (ID=-1): Time gap in data");
  EXPECT_EQ(qz_notice_message(0, 94, &message), 1);
  EXPECT_STREQ(message, "QZ_ERROR_MISSING_NAVATTITUDE (ID=-20): Attitude data are missing for this ping");
  EXPECT_EQ(qz_notice_message(0, 99, &message), 1);
  EXPECT_STREQ(message, "QZ_ERROR_SIDESCAN_IGNORED (ID=-25): Sidescan data ignored");
  EXPECT_EQ(qz_notice_message(0, 100, &message), 1);
  EXPECT_STREQ(message, "DATA PROBLEM (ID=1): No survey data found");
  EXPECT_EQ(qz_notice_message(0, 105, &message), 1);
  EXPECT_STREQ(message, "DATA PROBLEM (ID=6): Unsupported datagram or record");
  // Identifier 0 is accepted with status 1 although it has only the fallback text, unlike the
  // out-of-range values below, which return 0.
  EXPECT_EQ(qz_notice_message(0, 0, &message), 1);
  EXPECT_STREQ(message, "Unknown notice identifier");
  for (int bad : {106, -1, 1000}) {
    // Cleared because the call for 0 left the same fallback text behind; the text must come from
    // the failing call itself.
    message = nullptr;
    EXPECT_EQ(qz_notice_message(0, bad, &message), 0);
    EXPECT_STREQ(message, "Unknown notice identifier");
  }
  // Starts at 1 because 0 has the fallback text. A gap anywhere in the three ranges fails here
  // with its number.
  for (int n = 1; n <= QZ_NOTICE_MAX; n++) {
    ASSERT_EQ(qz_notice_message(0, n, &message), 1);
    EXPECT_STRNE(message, "Unknown notice identifier") << n;
  }
}

TEST(Status, EveryErrorCodeHasItsText) {
  const char *message = nullptr;
  for (int e = QZ_ERROR_MIN; e <= QZ_ERROR_MAX; e++) {
    // Cleared on each pass so that a call that leaves the pointer alone is caught, not hidden by
    // the text of the code before.
    message = nullptr;
    EXPECT_EQ(qz_error(0, e, &message), 1) << e;
    // Has to stop the test, since building a std::string from a null pointer below is undefined.
    ASSERT_NE(message, nullptr);
    EXPECT_STRNE(message, "Unknown error identifier") << e;
    EXPECT_GT(std::string(message).size(), 0u);
  }
  EXPECT_EQ(qz_error(0, 0, &message), 1);
  EXPECT_STREQ(message, "No error");
  EXPECT_EQ(qz_error(0, 3, &message), 1);
  EXPECT_STREQ(message, "Illegal format identifier, initialization failed");
  EXPECT_EQ(qz_error(0, 4, &message), 1);
  EXPECT_STREQ(message, "Read error, probably end-of-file");
  EXPECT_EQ(qz_error(0, 17, &message), 1);
  EXPECT_STREQ(message, "Bad time value");
  EXPECT_EQ(qz_error(0, -20, &message), 1);
  EXPECT_STREQ(message, "Missing navigation and/or attitude data");
  EXPECT_EQ(qz_error(0, -25, &message), 1);
  EXPECT_STREQ(message, "Sidescan ignored");
  // 18 and -26 lie one past either end of the accepted range.
  for (int bad : {18, -26, 1000}) {
    EXPECT_EQ(qz_error(0, bad, &message), 0);
    EXPECT_STREQ(message, "Unknown error identifier");
  }
  EXPECT_EQ(QZ_ERROR_MIN, -25);
  EXPECT_EQ(QZ_ERROR_MAX, 17);
}

TEST(Status, NoticeCounters) {
  // Zeroed memory stands in for an opened file, so the counters start at 0 without any reader
  // being set up.
  auto *d = static_cast<qz_io_descriptor *>(std::calloc(1, sizeof(qz_io_descriptor)));
  int list[QZ_NOTICE_COUNT];
  ASSERT_EQ(qz_notice_get_list(0, d, list), 1);
  for (int i = 0; i < QZ_NOTICE_COUNT; i++) EXPECT_EQ(list[i], 0);

  EXPECT_EQ(qz_notice_log_datatype(0, d, QZ_DATA_DATA), 1);
  EXPECT_EQ(qz_notice_log_datatype(0, d, 74), 1);
  EXPECT_EQ(qz_notice_log_datatype(0, d, 0), 0);
  // 75 is the slot of error -1, so accepting it as a record kind would count a wrong notice.
  EXPECT_EQ(qz_notice_log_datatype(0, d, 75), 0);
  EXPECT_EQ(qz_notice_log_error(0, d, -1), 1);
  EXPECT_EQ(qz_notice_log_error(0, d, -25), 1);
  EXPECT_EQ(qz_notice_log_error(0, d, 0), 0);
  // Positive codes such as 4 have a text in qz_error but no notice slot, so they are refused.
  EXPECT_EQ(qz_notice_log_error(0, d, 4), 0);
  EXPECT_EQ(qz_notice_log_error(0, d, -26), 0);
  EXPECT_EQ(qz_notice_log_problem(0, d, 1), 1);
  EXPECT_EQ(qz_notice_log_problem(0, d, 6), 1);
  EXPECT_EQ(qz_notice_log_problem(0, d, 6), 1);
  EXPECT_EQ(qz_notice_log_problem(0, d, 0), 0);
  EXPECT_EQ(qz_notice_log_problem(0, d, 7), 0);

  ASSERT_EQ(qz_notice_get_list(0, d, list), 1);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], 1);
  EXPECT_EQ(list[74], 1);
  EXPECT_EQ(list[75], 1);
  EXPECT_EQ(list[99], 1);
  EXPECT_EQ(list[100], 1);
  EXPECT_EQ(list[105], 2);
  int total = 0;
  for (int i = 0; i < QZ_NOTICE_COUNT; i++) total += list[i];
  // Seven calls were accepted, problem 6 twice; the sum shows that the seven refused ones changed
  // no slot, including those not checked above.
  EXPECT_EQ(total, 7);
  std::free(d);
}

}  // namespace

}  // namespace test_status
