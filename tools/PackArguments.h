#pragma once
// The command line of vantaro-pack.
#include <stdexcept>
#include <string>
#include <vector>

#include "payload/Packer.h"

namespace vantaro {

// A command line that cannot be understood.
class EUsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments without the program name. Sets `help` for --help; throws
// EUsageError. defaultPlayer is used without --player.
TPackOptions ParsePackArguments(const std::vector<std::string>& args, const std::string& defaultPlayer,
                                bool& help);

// The text printed by --help.
std::string PackUsage();

}  // namespace vantaro
