// The conversion error that the few helpers which refuse bad input raise:
// a text that is not a number, a date or time that does not exist.
#pragma once

#include <stdexcept>

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
