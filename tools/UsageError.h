#pragma once
// A command line of the tools that cannot be understood.
#include <stdexcept>

namespace vantaro {

class EUsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace vantaro
