#pragma once
// The command line of vantaro-extract.
#include <string>
#include <vector>

#include "UsageError.h"

namespace vantaro {

struct TExtractArguments {
  enum class TAsk { Extract, Help, Version };
  TAsk Ask = TAsk::Extract;
  bool Progress = false;  // print the per-cent of each progress report
  std::string Archive, Folder;
};

// The arguments without the program name. "--" ends the options; the first
// --help or --version wins over what follows. Throws EUsageError (the
// message without the program's name) for an unknown option or when there
// are not exactly an ARCHIVE and a DIR.
TExtractArguments ParseExtractArguments(const std::vector<std::string>& args);

// The text printed by --help and after a usage error.
std::string ExtractUsage();

}  // namespace vantaro
