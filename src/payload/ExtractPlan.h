#pragma once
// What an extraction will do with each entry, decided before any byte is
// written, so that the progress total and the disk budget hold only what
// will really be written.
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "payload/ZipDirectory.h"

namespace vantaro {

struct TPlannedEntry {
  zip_uint64_t Index = 0;
  std::string Name;                   // decoded, for messages
  std::vector<std::string> Folders;   // under the target
  std::string Leaf;                   // empty: a folder entry
  int64_t Size = 0;                   // declared uncompressed size
  bool HasMTime = false;
  time_t MTime = 0;
};

struct TExtractPlan {
  std::vector<TPlannedEntry> Entries;  // in archive order
  int Refused = 0;                     // entries reported and left out
  int64_t Total = 0;                   // bytes the files declare
  uint64_t Blocks = 0;                 // the files' sizes in whole blocks
};

struct TPlanRules {
  std::string Archive;    // for messages
  std::string Base;       // the target folder
  bool WithFolders = true;
  uint64_t Block = 4096;  // the target's block size
};

// Entries deeper than this, or with a longer path, are refused.
constexpr size_t kMaxEntryDepth = 256;

// Judges every entry of the archive: names that leave the target, links,
// paths too deep or too long, encrypted or unsupported data and names that
// read like an earlier entry's are reported through `report` and left out.
TExtractPlan PlanExtraction(zip_t* za, const TZipDirectory& dir, const TPlanRules& rules,
                            const std::function<void(const std::string&)>& report);

}  // namespace vantaro
