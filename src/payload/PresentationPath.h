#pragma once
// What a path given to the player holds: a packed presentation (a program
// file, ELF or Windows PE, ending in the payload trailer), a ZIP presentation
// archive, or a presentation folder. Each becomes the same three files in the
// work folder, so the rest of the start does not know where they came from.
#include <cstdint>
#include <string>

#include "base/Trailer.h"

namespace vantaro {

enum class TPresentationKind {
  OwnPayload,  // no path: the player's own trailer
  Packed,      // a file ending in the three-piece trailer
  Archive,     // a ZIP archive with the movie at its root
  Folder,      // a folder with the movie at its root
  Unusable,    // none of these; Reason says why
};

struct TPresentationSource {
  TPresentationKind Kind = TPresentationKind::OwnPayload;
  std::string Path;
  std::string Reason;  // for Unusable: why, as a phrase ("it is not a ZIP archive")
};

// The movie the player opens; it must lie at the root of the presentation.
inline constexpr const char* kMovieName = "VantaroShower.swf";

// Decides what `path` holds. Never throws; an empty path means the player's
// own payload.
TPresentationSource RecognisePresentation(const std::string& path);

// The message of the error box for an unusable path.
std::string UnusableMessage(const TPresentationSource& source);

// Writes the source's three pieces to the targets: a packed file's trailer
// (own or given), a ZIP archive as the archive piece, a folder zipped (stored,
// not compressed) as the archive piece; the pieces a source lacks are written
// empty. Throws the trailer's messages ("Cannot open file ...", "Stream read
// error", ...); the folder zipper's messages for a folder.
void UnpackPresentation(const TPresentationSource& source, const std::string& ownProgram,
                        const TPayloadTargets& targets);

// Copies the archive piece of a packed presentation to `target` (created
// anew, mode 0600). Throws like UnpackPresentation.
void CopyArchivePiece(const std::string& packed, const std::string& target);

// The archive a command-line tool reads: the path itself, or, for a packed
// presentation, its archive piece copied to a private temporary file that
// goes with this object. Error says why neither works ("" when fine).
class TArchiveOfPresentation {
 public:
  explicit TArchiveOfPresentation(const std::string& path);
  ~TArchiveOfPresentation();
  TArchiveOfPresentation(const TArchiveOfPresentation&) = delete;
  TArchiveOfPresentation& operator=(const TArchiveOfPresentation&) = delete;
  std::string Path;
  std::string Error;

 private:
  std::string FTemp;
};

// Makes `dir` (with its parents) and proves that a file can be created in
// it; false with the reason in `error` otherwise.
bool CheckTargetFolder(const std::string& dir, std::string& error);

}  // namespace vantaro
