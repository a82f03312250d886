#pragma once
// The payload trailer: archive, L1, engine library, L2, player code, L3 at
// the end of the program file; lengths are unsigned 64-bit little-endian.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/FileIo.h"

namespace vantaro {

// Errors carry exactly the messages the user sees.
class EFOpenError : public std::runtime_error { using std::runtime_error::runtime_error; };
class EFCreateError : public std::runtime_error { using std::runtime_error::runtime_error; };
class EReadError : public std::runtime_error { using std::runtime_error::runtime_error; };
class EWriteError : public std::runtime_error { using std::runtime_error::runtime_error; };

// Each piece is followed by its length in this many bytes.
inline constexpr std::size_t kTrailerLengthBytes = 8;
using TTrailerLength = std::array<unsigned char, kTrailerLengthBytes>;
TTrailerLength EncodeTrailerLength(std::uint64_t length);

// Where the three pieces of a packed file lie (offsets from its start).
struct TTrailerPieces {
  std::uint64_t ArchiveAt = 0, ArchiveSize = 0;
  std::uint64_t EngineAt = 0, EngineSize = 0;
  std::uint64_t PlayerCodeAt = 0, PlayerCodeSize = 0;
};
// The pieces of the `size` bytes behind fd when every length of its trailer
// fits in the file; nullopt otherwise.
std::optional<TTrailerPieces> LocateTrailer(int fd, std::uint64_t size);

struct TPayloadTargets {
  std::string ZipDllPath;
  std::string ArchivePath;
  std::string PlayerCodePath;
};

// Unpacks the trailer of `source` into the three targets, last piece first,
// streaming through one buffer of at most 61,440 bytes. Throws
// "Cannot open file "%s". %s", "Cannot create file "%s". %s",
// "Stream read error" or "Stream write error".
void UnpackPayload(const std::string& source, const TPayloadTargets& targets);

// The file to read a piece from; throws "Cannot open file "%s". %s".
TFd OpenPieceSource(const std::string& path);
// A new or emptied file for a piece, never written through a link planted
// under its name; throws "Cannot create file "%s". %s".
TFd CreatePieceTarget(const std::string& path);
// Copies `length` bytes at `pos` of `in` to the end of `out` through one
// buffer of 61,440 bytes; throws "Stream read error" or "Stream write error".
void CopyPiece(int in, std::uint64_t pos, std::uint64_t length, int out);

}  // namespace vantaro
