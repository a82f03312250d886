#include "payload/PresentationPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/FileIo.h"
#include "base/Trailer.h"
#include "payload/Packer.h"
#include "payload/WorkFolders.h"

namespace vantaro {

namespace {

bool IsZipStart(const unsigned char* b) {
  return b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

TPresentationSource Unusable(const std::string& path, std::string reason) {
  return {TPresentationKind::Unusable, path, std::move(reason)};
}

// The movie at the root of an archive, found as the player finds files there.
bool ArchiveHasMovie(const std::string& path, std::string& reason) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    reason = std::string("it is a damaged ZIP archive (") + zip_error_strerror(&e) + ")";
    zip_error_fini(&e);
    return false;
  }
  const bool found = zip_name_locate(za, kMovieName, ZIP_FL_NOCASE) >= 0;
  zip_discard(za);
  if (!found) reason = std::string("the archive has no \"") + kMovieName + "\" at its root";
  return found;
}

void CopyFile(const std::string& from, const std::string& to) {
  TFd in = OpenPieceSource(from);
  TFd out = CreatePieceTarget(to);
  std::vector<unsigned char> buffer(61440);
  for (;;) {
    ssize_t n = read(in.Get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error");
    if (n == 0) break;
    if (WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n)) != 0) throw EWriteError("Stream write error");
  }
  if (!out.Close()) throw EWriteError("Stream write error");
}

void CreateEmpty(const std::string& path) { CreatePieceTarget(path); }

}  // namespace

TPresentationSource RecognisePresentation(const std::string& path) {
  if (path.empty()) return {};
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Unusable(path, ErrnoText(errno));
  if (S_ISDIR(st.st_mode)) {
    if (access(path.c_str(), R_OK | X_OK) != 0) return Unusable(path, ErrnoText(errno));
    if (FindFileNoCase(path, kMovieName).empty())
      return Unusable(path, std::string("the folder has no \"") + kMovieName + "\" at its root");
    return {TPresentationKind::Folder, path, {}};
  }
  if (!S_ISREG(st.st_mode)) return Unusable(path, "it is neither a file nor a folder");
  TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return Unusable(path, ErrnoText(errno));
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  unsigned char head[4] = {};
  if (size < 4 || !ReadAllAt(fd.Get(), head, 4, 0)) return Unusable(path, "it is not a presentation (too short)");

  std::string reason;
  if (IsZipStart(head)) {
    if (!ArchiveHasMovie(path, reason)) return Unusable(path, reason);
    return {TPresentationKind::Archive, path, {}};
  }
  unsigned char archiveHead[4] = {};
  const std::optional<TTrailerPieces> pieces = LocateTrailer(fd.Get(), size);
  if (pieces && pieces->ArchiveSize >= 4 && ReadAllAt(fd.Get(), archiveHead, 4, pieces->ArchiveAt) &&
      IsZipStart(archiveHead))
    return {TPresentationKind::Packed, path, {}};
  const bool program = (head[0] == 'M' && head[1] == 'Z') || std::memcmp(head, "\x7f" "ELF", 4) == 0;
  return Unusable(path, program ? "it is a program that carries no presentation"
                                : "it is neither a packed presentation nor a ZIP archive");
}

void CopyArchivePiece(const std::string& packed, const std::string& target) {
  TFd in = OpenPieceSource(packed);
  struct stat st;
  std::optional<TTrailerPieces> pieces;
  if (fstat(in.Get(), &st) == 0) pieces = LocateTrailer(in.Get(), static_cast<std::uint64_t>(st.st_size));
  if (!pieces) throw EReadError("Stream read error");
  TFd out = CreatePieceTarget(target);
  CopyPiece(in.Get(), pieces->ArchiveAt, pieces->ArchiveSize, out.Get());
  if (!out.Close()) throw EWriteError("Stream write error");
}

TArchiveOfPresentation::TArchiveOfPresentation(const std::string& path) : Path(path) {
  const TPresentationSource source = RecognisePresentation(path);
  if (source.Kind != TPresentationKind::Packed) return;  // the engine reports what it cannot read
  std::string templ = GetTempDir() + "vantaro-extract-XXXXXX";
  const int fd = mkstemp(templ.data());
  if (fd < 0) {
    Error = "cannot make a temporary file in \"" + GetTempDir() + "\": " + ErrnoText(errno);
    return;
  }
  close(fd);
  FTemp = templ;
  try {
    CopyArchivePiece(path, FTemp);
    Path = FTemp;
  } catch (const std::exception& e) {
    Error = "cannot read the presentation in \"" + path + "\": " + e.what();
  }
}

TArchiveOfPresentation::~TArchiveOfPresentation() {
  if (!FTemp.empty()) unlink(FTemp.c_str());
}

bool CheckTargetFolder(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string probe = AddBackslash(dir) + ".vantaro-extract-XXXXXX";
  const int fd = ec ? -1 : mkstemp(probe.data());
  if (fd < 0) {
    error = "cannot write into \"" + dir + "\": " + (ec ? ec.message() : ErrnoText(errno));
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

std::string UnusableMessage(const TPresentationSource& source) {
  return "Cannot play \"" + source.Path + "\": " + source.Reason + ".";
}

void UnpackPresentation(const TPresentationSource& source, const std::string& ownProgram,
                        const TPayloadTargets& targets) {
  switch (source.Kind) {
    case TPresentationKind::OwnPayload:
      UnpackPayload(ownProgram, targets);
      return;
    case TPresentationKind::Packed:
      UnpackPayload(source.Path, targets);
      return;
    case TPresentationKind::Archive:
      CreateEmpty(targets.ZipDllPath);
      CopyFile(source.Path, targets.ArchivePath);
      CreateEmpty(targets.PlayerCodePath);
      return;
    case TPresentationKind::Folder: {
      CreateEmpty(targets.ZipDllPath);
      CreateEmpty(targets.PlayerCodePath);
      std::vector<std::string> warnings;  // links and odd files stay out, as when packing
      TZipFolderOptions options;
      options.Store = true;
      ZipFolder(source.Path, targets.ArchivePath, warnings, options);
      return;
    }
    case TPresentationKind::Unusable:
      throw EFOpenError(UnusableMessage(source));
  }
}

}  // namespace vantaro
