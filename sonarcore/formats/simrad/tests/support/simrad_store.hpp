// A first-generation Simrad store owned by a test, released at scope end.
#ifndef SONARCORE_FORMATS_SIMRAD_TESTS_SUPPORT_SIMRAD_STORE_HPP
#define SONARCORE_FORMATS_SIMRAD_TESTS_SUPPORT_SIMRAD_STORE_HPP

#include <gtest/gtest.h>

#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"

namespace qz::test {

class SimradStore {
 public:
  SimradStore() {
    int error = 0;
    EXPECT_EQ(qzsys_simrad_alloc(0, nullptr, &p_, &error), QZ_SUCCESS);
  }
  ~SimradStore() {
    int error = 0;
    EXPECT_EQ(qzsys_simrad_deall(0, nullptr, &p_, &error), QZ_SUCCESS);
  }
  SimradStore(const SimradStore &) = delete;
  SimradStore &operator=(const SimradStore &) = delete;

  void *ptr() { return p_; }
  qzsys_simrad &operator*() { return *static_cast<qzsys_simrad *>(p_); }
  qzsys_simrad *operator->() { return static_cast<qzsys_simrad *>(p_); }
  // Attaches a cleared survey record and marks the store as a survey ping.
  qzsys_simrad_survey &survey(int sonar) {
    int error = 0;
    EXPECT_EQ(qzsys_simrad_survey_alloc(0, nullptr, p_, &error), QZ_SUCCESS);
    (*this)->sonar = sonar;
    (*this)->kind = QZ_DATA_DATA;
    return *(*this)->survey;
  }

 private:
  void *p_ = nullptr;
};

}  // namespace qz::test

#endif
