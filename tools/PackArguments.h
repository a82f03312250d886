#pragma once
// The command line of vantaro-pack.
#include <string>
#include <vector>

#include "UsageError.h"
#include "payload/Packer.h"

namespace vantaro {

// The arguments without the program name. Sets `help` for --help; throws
// EUsageError. defaultPlayer is used without --player.
TPackOptions ParsePackArguments(const std::vector<std::string>& args, const std::string& defaultPlayer,
                                bool& help);

// The text printed by --help.
std::string PackUsage();

}  // namespace vantaro
