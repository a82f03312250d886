#pragma once
// The payload trailer: archive, L1, engine library, L2, player code, L3 at
// the end of the program file; lengths are unsigned 64-bit little-endian.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "payload/FileIo.h"

namespace vantaro {

// Errors carry exactly the messages the user sees.
class EFOpenError : public std::runtime_error { using std::runtime_error::runtime_error; };
class EFCreateError : public std::runtime_error { using std::runtime_error::runtime_error; };
class EReadError : public std::runtime_error { using std::runtime_error::runtime_error; };
class EWriteError : public std::runtime_error { using std::runtime_error::runtime_error; };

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
