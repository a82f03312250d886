#include "payload/TFd.h"
#include "payload/Trailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vantaro {

namespace {

constexpr std::size_t kChunk = 61440;

[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }
[[noreturn]] void WriteError() { throw EWriteError("Stream write error"); }

void ReadExact(int fd, void* data, std::size_t size, std::uint64_t pos) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, static_cast<off_t>(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ReadError();
    p += n;
    pos += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
}

void WriteAll(int fd, const unsigned char* p, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) WriteError();
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Reads the trailer backward: `Back` is the distance from the end of the file
// to the field being read. Every step first proves in unsigned 64-bit that the
// field lies inside the file, so a damaged or missing trailer fails before
// anything is read from a wrong place.
class TTrailerReader {
 public:
  TTrailerReader(int fd, std::uint64_t size) : FFd(fd), FSize(size), FBuffer(kChunk) {}

  std::uint64_t ReadLength() {
    unsigned char bytes[8];
    ReadExact(FFd, bytes, sizeof bytes, StepBack(sizeof bytes));
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
  }

  void CopyPiece(std::uint64_t length, int out) {
    std::uint64_t pos = StepBack(length);
    while (length > 0) {
      std::size_t n = length < kChunk ? static_cast<std::size_t>(length) : kChunk;
      ReadExact(FFd, FBuffer.data(), n, pos);
      WriteAll(out, FBuffer.data(), n);
      pos += n;
      length -= n;
    }
  }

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
  std::vector<unsigned char> FBuffer;
};

TFd CreateOutput(const std::string& path) {
  // O_NOFOLLOW: a link planted under an output's name is refused, not written through.
  int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  return TFd(fd);
}

}  // namespace

void UnpackPayload(const std::string& source, const TPayloadTargets& targets) {
  TFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0)
    throw EFOpenError("Cannot open file \"" + source + "\". " + std::strerror(errno));

  TFd zipDll = CreateOutput(targets.ZipDllPath);
  TFd archive = CreateOutput(targets.ArchivePath);
  TFd playerCode = CreateOutput(targets.PlayerCodePath);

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
