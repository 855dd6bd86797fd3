// Names for the cases of parameterized tests, so that a failing case and its
// CTest entry say which case they are instead of "/3".
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// text made a valid test name: letters and digits kept, every run of other
// characters one underscore, none at either end; "Empty" when no letter or
// digit is left.
inline std::string CaseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (char ch : text) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      if (gap && !name.empty()) name += '_';
      name += ch;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? "Empty" : name;
}

// Name generator for INSTANTIATE_TEST_SUITE_P: the case as its PrintTo
// prints it, made a valid test name by CaseName. The printed texts of a
// suite's cases must stay distinct after that.
struct PrintedCaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return CaseName(::testing::PrintToString(info.param));
  }
};

}  // namespace testsupport
