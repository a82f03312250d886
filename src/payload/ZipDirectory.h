#pragma once
// Our own reading of a ZIP archive's end record and central directory: where
// each entry's bytes lie, its stored name, and the corrections that make
// archives written by odd tools readable (data before the first entry with
// offsets relative to the archive's own start, a wrong comment length, disk
// numbers of a multi-disk set that is all in one file). The engine checks
// entries against this reading and hands libzip the corrected view.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantaro {

struct TZipDirEntry {
  std::string StoredName;   // the name's bytes as stored, NUL bytes included
  std::string Extra;        // central extra fields
  uint16_t Flags = 0;
  uint32_t ExternalAttr = 0;  // the Unix mode in its upper half, when made on Unix
  uint64_t CompSize = 0;
  uint64_t Size = 0;
  uint64_t LocalOffset = 0;  // in the file, corrected
  uint64_t DataEnd = 0;      // end of the local header and the data, in the file
};

struct TZipDirectory {
  std::string Problem;      // empty when the directory was read
  uint64_t Shift = 0;       // bytes before the archive's own start
  uint64_t TailStart = 0;   // file offset of the central directory
  std::string Tail;         // the file from TailStart to its end, corrected
  std::vector<TZipDirEntry> Entries;
};

// Reads the directory of the file behind fd (size bytes long).
TZipDirectory ReadZipDirectory(int fd, int64_t size);

// The first two entries (by index, lower first) whose local header and data
// share a byte, or that run into the central directory; none when all are
// apart.
std::optional<std::pair<size_t, size_t>> FindOverlap(const TZipDirectory& dir);
// FindOverlap's answer when an entry runs into the central directory.
constexpr size_t kDirectoryIndex = static_cast<size_t>(-1);

// The entry's name as stored, or the UTF-8 form of its Info-ZIP Unicode Path
// field (version 1, CRC-32 of the stored name, valid UTF-8) when the UTF-8
// flag is not set; cut at the first NUL byte either way.
std::string EntryNameBytes(const TZipDirEntry& e);

uint32_t Crc32(std::string_view bytes);

}  // namespace vantaro
