// The error that the hash tables raise for a negative key or a capacity they
// cannot take.
#pragma once

#include <stdexcept>

// Raised with "Keys must be positive" or "Invalid capacity".
class EHashTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
