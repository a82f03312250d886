#pragma once
// The archive as the extraction reads it: our own reading of its directory
// checked first, then libzip over a source that serves the corrected view.
#include <zip.h>

#include <memory>
#include <string>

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
};

// Opens the archive at `path`. An archive whose entries share data (or run
// into the directory) is refused here, before any entry is read.
TOpenedArchive OpenZipArchive(const std::string& path);

}  // namespace vantaro
