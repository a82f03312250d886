#pragma once
// What a path given to the player holds: a packed presentation (a program
// file, ELF or Windows PE, ending in the payload trailer), a ZIP presentation
// archive, a presentation folder, a projector (a program with a SWF movie and
// its 8-byte footer appended) or a bare SWF movie. All but the bare movie
// become the same three files in the work folder, so the rest of the start
// does not know where they came from; a bare movie plays where it lies.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Trailer.h"

namespace vantaro {

enum class TPresentationKind {
  OwnPayload,  // no path: the player's own trailer
  Packed,      // a file ending in the three-piece trailer
  Archive,     // a ZIP archive with the movie at its root
  Folder,      // a folder with the movie at its root
  Projector,   // a program followed by a SWF movie and the projector footer
  Movie,       // a SWF movie under any name, played in its own folder
  Unusable,    // none of these; Reason says why
};

struct TPresentationSource {
  TPresentationKind Kind = TPresentationKind::OwnPayload;
  std::string Path;
  std::string Reason;  // for Unusable: why, as a phrase ("it is not a ZIP archive")
};

// The movie the player opens; it must lie at the root of the presentation.
inline constexpr const char* kMovieName = "VantaroShower.swf";

// The projector footer: these four bytes, then the movie's length as an
// unsigned 32-bit little-endian number.
inline constexpr unsigned char kProjectorMagic[4] = {0x56, 0x34, 0x12, 0xFA};

// Where the movie of a projector lies in its file.
struct TProjectorMovie {
  std::uint64_t At = 0, Size = 0;
};
enum class TProjectorCheck { NoFooter, Ok, Broken };
// Reads the footer of the file behind `fd` (`size` bytes long); for Broken,
// `reason` says why the footer's length cannot be right.
TProjectorCheck LocateProjectorMovie(int fd, std::uint64_t size, TProjectorMovie& movie, std::string& reason);

// True for the first bytes of a SWF movie: "FWS", "CWS" or "ZWS".
bool IsSwfStart(const unsigned char* head, std::size_t size);

// Whether a program file ends in a payload trailer whose lengths fit the
// file (a packed player, even one whose pieces turn out unusable).
bool CarriesTrailer(const std::string& program);

// Decides what `path` holds. Never throws; an empty path means the player's
// own payload.
TPresentationSource RecognisePresentation(const std::string& path);

// The window's title when the presentation's settings give none: the name
// of the file or folder given; "" for a packed presentation, which keeps its
// designed title.
std::string PresentationName(const TPresentationSource& source);

// The absolute path of a bare movie with every link resolved, so that its
// folder can be served beneath and its name opened without following a
// link. Throws EFOpenError ("Cannot open file ...").
std::string BareMoviePath(const std::string& path);

// The message of the error box for an unusable path.
std::string UnusableMessage(const TPresentationSource& source);

// Writes the source's three pieces to the targets: a packed file's trailer
// (own or given), a ZIP archive as the archive piece, a folder zipped (stored,
// not compressed) as the archive piece; the pieces a source lacks are written
// empty. Throws the trailer's messages ("Cannot open file ...", "Stream read
// error", ...); the folder zipper's messages for a folder.
void UnpackPresentation(const TPresentationSource& source, const std::string& ownProgram,
                        const TPayloadTargets& targets);

// Writes a ZIP archive (one stored entry, the movie under kMovieName, dated
// `time`) holding `size` bytes at `at` of `in`: a projector's or a bare
// movie taken into a presentation. Throws EWriteError / EReadError.
void WriteMovieArchive(int in, std::uint64_t at, std::uint64_t size, std::int64_t time, const std::string& target);

// The movie of a projector or a bare SWF file as a presentation archive at
// `target`, dated `time` or else by the file's own time; throws EFOpenError
// for a file that is neither.
void WriteMovieArchiveOf(const std::string& path, const std::string& target,
                         std::optional<std::int64_t> time = std::nullopt);

// Copies the archive piece of a packed presentation to `target` (created
// anew, mode 0600). Throws like UnpackPresentation.
void CopyArchivePiece(const std::string& packed, const std::string& target);

// The archive a command-line tool reads: the path itself, or, for a packed
// presentation, its archive piece (for a projector, an archive of its
// movie) copied to a private temporary file that goes with this object. Error says why neither works ("" when fine).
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
