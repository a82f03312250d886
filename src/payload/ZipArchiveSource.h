#pragma once
// The archive as the extraction reads it: our own reading of its directory
// checked first, then libzip over a source that serves the corrected view.
#include <zip.h>

#include <memory>
#include <string>

#include "base/FileIo.h"
#include "payload/ZipDirectory.h"

namespace vantaro {

struct TZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipDiscard>;

struct TOpenedArchive {
  TZipHandle Zip;           // null when the archive cannot be read
  TZipDirectory Directory;  // one entry per libzip index
  std::string Problem;      // why not, for "Cannot open archive ...: <Problem>"
  TFd File;                 // the archive's file, for further handles
};

// Opens the archive at `path`. An archive whose entries share data (or run
// into the directory) is refused here, before any entry is read.
TOpenedArchive OpenZipArchive(const std::string& path);

// Another libzip handle on an opened archive: the same file (never opened
// again by its name) and the same corrected directory, so the same indexes.
// libzip handles are not shared between threads; each reading thread gets
// one. Null when it cannot be had.
TZipHandle ReopenZipArchive(const TOpenedArchive& archive);

}  // namespace vantaro
