#include "base/Trailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <utility>
#include <vector>

#include "base/FileIo.h"

namespace vantaro {

namespace {

constexpr std::size_t kChunk = 61440;

[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }
[[noreturn]] void WriteError() { throw EWriteError("Stream write error"); }

// Reads the trailer backward: `Back` is the distance from the end of the file
// to the field being read. Every step first proves in unsigned 64-bit that the
// field lies inside the file, so a damaged or missing trailer fails before
// anything is read from a wrong place.
class TTrailerReader {
 public:
  TTrailerReader(int fd, std::uint64_t size) : FFd(fd), FSize(size) {}

  // The next length field, walking backward; nullopt when it is not there.
  std::optional<std::uint64_t> ReadLength() {
    unsigned char bytes[kTrailerLengthBytes];
    const std::optional<std::uint64_t> at = StepBack(sizeof bytes);
    if (!at || !ReadAllAt(FFd, bytes, sizeof bytes, *at)) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = kTrailerLengthBytes - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
  }

  // Moves `Back` over a field of `length` bytes; gives the field's position.
  std::optional<std::uint64_t> StepBack(std::uint64_t length) {
    if (length > FSize - FBack) return std::nullopt;
    FBack += length;
    return FSize - FBack;
  }

  // The next piece's position and length, walking backward.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> NextPiece() {
    const std::optional<std::uint64_t> length = ReadLength();
    if (!length) return std::nullopt;
    const std::optional<std::uint64_t> at = StepBack(*length);
    if (!at) return std::nullopt;
    return std::pair{*at, *length};
  }

 private:
  int FFd;
  std::uint64_t FSize;
  std::uint64_t FBack = 0;
};

}  // namespace

TTrailerLength EncodeTrailerLength(std::uint64_t length) {
  TTrailerLength bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(length >> (8 * i));
  return bytes;
}

std::optional<TTrailerPieces> LocateTrailer(int fd, std::uint64_t size) {
  TTrailerReader reader(fd, size);
  TTrailerPieces p;
  const auto code = reader.NextPiece();
  if (!code) return std::nullopt;
  std::tie(p.PlayerCodeAt, p.PlayerCodeSize) = *code;
  const auto engine = reader.NextPiece();
  if (!engine) return std::nullopt;
  std::tie(p.EngineAt, p.EngineSize) = *engine;
  const auto archive = reader.NextPiece();
  if (!archive) return std::nullopt;
  std::tie(p.ArchiveAt, p.ArchiveSize) = *archive;
  return p;
}

TFd OpenPieceSource(const std::string& path) {
  TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) throw EFOpenError("Cannot open file " + Quoted(path) + ". " + ErrnoText(errno));
  return fd;
}

TFd CreatePieceTarget(const std::string& path) {
  // O_NOFOLLOW: a link planted under an output's name is refused, not written through.
  TFd fd(open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) throw EFCreateError("Cannot create file " + Quoted(path) + ". " + ErrnoText(errno));
  return fd;
}

void CopyPiece(int in, std::uint64_t pos, std::uint64_t length, int out) {
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunk)));
  while (length > 0) {
    const std::size_t n = length < kChunk ? static_cast<std::size_t>(length) : kChunk;
    if (!ReadAllAt(in, buffer.data(), n, pos)) ReadError();
    if (WriteAll(out, buffer.data(), n) != 0) WriteError();
    pos += n;
    length -= n;
  }
}

void UnpackPayload(const std::string& source, const TPayloadTargets& targets) {
  TFd in = OpenPieceSource(source);
  TFd zipDll = CreatePieceTarget(targets.ZipDllPath);
  TFd archive = CreatePieceTarget(targets.ArchivePath);
  TFd playerCode = CreatePieceTarget(targets.PlayerCodePath);

  struct stat st;
  if (fstat(in.Get(), &st) != 0 || st.st_size < 0) ReadError();
  TTrailerReader reader(in.Get(), static_cast<std::uint64_t>(st.st_size));

  // Last piece first, as the trailer is laid out from the end; a piece is
  // copied before the next length is read.
  for (int out : {playerCode.Get(), zipDll.Get(), archive.Get()}) {
    const auto piece = reader.NextPiece();
    if (!piece) ReadError();
    CopyPiece(in.Get(), piece->first, piece->second, out);
  }

  bool closed = playerCode.Close();
  closed = zipDll.Close() && closed;
  closed = archive.Close() && closed;
  if (!closed) WriteError();
}

}  // namespace vantaro
