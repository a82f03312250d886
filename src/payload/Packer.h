#pragma once
// The authoring side of the payload trailer: a copy of the player followed by
// archive, L1, engine library, L2, player code, L3 (lengths unsigned 64-bit
// little-endian). The archive is a ready ZIP file or a presentation folder
// zipped on the way.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantaro {

// A pack that cannot be made; the message says what and why.
class EPackError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A command line that cannot be understood.
class EUsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TPackOptions {
  std::string PlayerPath;      // the player program to copy
  std::string EnginePath;      // the library piece; empty: an empty piece
  std::string PlayerCodePath;  // the player-code piece; empty: an empty piece
  std::string FolderPath;      // a presentation folder to zip, or...
  std::string ZipPath;         // ...a ready ZIP archive (exactly one of the two)
  std::string OutputPath;
};

struct TPackResult {
  std::vector<std::string> Warnings;  // entries left out of the archive, and why
  std::uint64_t ArchiveSize = 0;
  std::uint64_t OutputSize = 0;
};

// Writes the packed player to OutputPath, whole or not at all (a temporary
// file beside it is renamed into place), mode 0755.
TPackResult Pack(const TPackOptions& options);

// Zips a presentation folder into `zipPath`: "/" separators, UTF-8 names
// (flagged as such), folders as "name/" entries. Symbolic links are left
// out with a warning; nothing outside the folder is ever read.
void ZipFolder(const std::string& folder, const std::string& zipPath,
               std::vector<std::string>& warnings);

// The command line of vantaro-pack (without the program name). Sets `help`
// for --help; throws EUsageError. defaultPlayer is used without --player.
TPackOptions ParsePackArguments(const std::vector<std::string>& args, const std::string& defaultPlayer,
                                bool& help);

// The text printed by --help.
std::string PackUsage();

}  // namespace vantaro
