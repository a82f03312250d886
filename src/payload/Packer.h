#pragma once
// The authoring side of the payload trailer: a copy of the player followed by
// archive, L1, engine library, L2, player code, L3 (lengths unsigned 64-bit
// little-endian). The archive is a ready ZIP file or a presentation folder
// zipped on the way.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantaro {

// A pack that cannot be made; the message says what and why.
class EPackError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A presentation the player could not show, or an output that would destroy
// an input: refused unless forced (where forcing makes sense).
class ERefused : public EPackError {
  using EPackError::EPackError;
};

// Files and bytes zipped so far; called after every entry.
using TPackProgress = std::function<void(std::uint64_t files, std::uint64_t bytes)>;

struct TPackOptions {
  std::string PlayerPath;      // the player program to copy
  std::string ZipDllPath;      // the ZIP engine library piece; empty: an empty piece
  std::string PlayerCodePath;  // the player-code piece; empty: an empty piece
  std::string FolderPath;      // a presentation folder to zip, or...
  std::string ZipPath;         // ...a ready ZIP archive, or...
  std::string MoviePath;       // ...a SWF movie or a projector (exactly one of the three)
  std::string OutputPath;
  bool Force = false;                     // pack a presentation without its movie anyway
  bool Portable = false;                  // put the launcher and runtime image in front of the trailer
  std::string LauncherPath;               // with Portable: the launcher program
  std::string RuntimeImagePath;           // with Portable: the runtime's squashfs image
  std::optional<std::int64_t> EntryTime;  // one time for every entry (SOURCE_DATE_EPOCH)
  TPackProgress Progress;
};

struct TPackResult {
  std::vector<std::string> Warnings;  // entries left out of the archive, and why
  std::uint64_t ArchiveSize = 0;
  std::uint64_t OutputSize = 0;
  std::uint64_t Entries = 0;  // entries of the archive
};

// Writes the packed player to OutputPath, whole or not at all (a temporary
// file beside it is renamed into place), mode 0755.
TPackResult Pack(const TPackOptions& options);

// Zips a presentation folder into `zipPath`: "/" separators, UTF-8 names
// (flagged as such), folders as "name/" entries, entries sorted by name and
// dated by their files' times (or `options.EntryTime`), so the same folder
// always gives the same bytes. Symbolic links are left out with a warning;
// nothing outside the folder is ever read. `store`: no compression. Gives
// the number of entries.
struct TZipFolderOptions {
  bool Store = false;
  std::optional<std::int64_t> EntryTime;
  TPackProgress Progress;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Skip;  // (device, inode) pairs left out silently
};
std::uint64_t ZipFolder(const std::string& folder, const std::string& zipPath, std::vector<std::string>& warnings,
                        const TZipFolderOptions& options = {});

// How the presentation at `path` (a folder, else a ZIP archive) lacks its
// movie, continuing "... has no "VantaroShower.swf" at its root": "; it lies
// one folder down ..." with the fix, or ": the player would have nothing to
// show."; "" when the movie is there (in any letter case).
std::string MissingMovieAdvice(const std::string& path, bool isFolder);

// A warning naming line and column when the presentation's settings file
// does not parse; "" otherwise (also when there is none).
std::string CheckSettings(const std::string& path, bool isFolder);

}  // namespace vantaro
