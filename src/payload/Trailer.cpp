#include "payload/Trailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "payload/FileIo.h"

namespace vantaro {

namespace {

constexpr std::size_t kChunk = 61440;

[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }
[[noreturn]] void WriteError() { throw EWriteError("Stream write error"); }

void ReadExact(int fd, void* data, std::size_t size, std::uint64_t pos) {
  if (!ReadAllAt(fd, data, size, pos)) ReadError();
}

// Reads the trailer backward: `Back` is the distance from the end of the file
// to the field being read. Every step first proves in unsigned 64-bit that the
// field lies inside the file, so a damaged or missing trailer fails before
// anything is read from a wrong place.
class TTrailerReader {
 public:
  TTrailerReader(int fd, std::uint64_t size) : FFd(fd), FSize(size) {}

  std::uint64_t ReadLength() {
    unsigned char bytes[8];
    ReadExact(FFd, bytes, sizeof bytes, StepBack(sizeof bytes));
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
  }

  void CopyPiece(std::uint64_t length, int out) { vantaro::CopyPiece(FFd, StepBack(length), length, out); }

 private:
  // Moves `Back` over a field of `length` bytes; gives the field's position.
  std::uint64_t StepBack(std::uint64_t length) {
    if (length > FSize - FBack) ReadError();
    FBack += length;
    return FSize - FBack;
  }

  int FFd;
  std::uint64_t FSize;
  std::uint64_t FBack = 0;
};

}  // namespace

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
    ReadExact(in, buffer.data(), n, pos);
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

  // Last piece first, as the trailer is laid out from the end.
  reader.CopyPiece(reader.ReadLength(), playerCode.Get());
  reader.CopyPiece(reader.ReadLength(), zipDll.Get());
  reader.CopyPiece(reader.ReadLength(), archive.Get());

  bool closed = playerCode.Close();
  closed = zipDll.Close() && closed;
  closed = archive.Close() && closed;
  if (!closed) WriteError();
}

}  // namespace vantaro
