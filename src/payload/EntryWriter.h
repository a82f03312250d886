#pragma once
// Writes one planned entry: its folders beneath the target, then its data,
// taken from the read-ahead pipe, into a file under a temporary name that
// takes the entry's name only once all of its data has arrived intact.
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>

#include "payload/EntryPipe.h"
#include "payload/ExtractFiles.h"
#include "payload/ExtractPlan.h"
#include "payload/ZipMaster19.h"

namespace vantaro {

struct TEntryOutcome {
  enum TKind {
    Written,   // or a folder made, or nothing to do
    Failed,    // given up; the extraction goes on
    DiskFull,  // the disk is full; the extraction stops
    Aborted,   // a stop was requested while its data was written
  };
  TKind Kind = Written;
  std::string Problem;  // Failed: the reason, as the entry's message ends
  int Err = 0;          // DiskFull: the errno value
  std::string Where;    // DiskFull: "entry ..." or "the folder ..."
};

class TEntryWriter {
 public:
  // `written` hears of every piece of data once it is on disk.
  TEntryWriter(int baseFd, std::string base, bool replace, TEntryPipe& pipe, const TZMFileCalls& calls,
               std::function<void(size_t bytes)> written);

  // Entry `k` of the plan; every piece of its data is taken from the pipe,
  // whatever the outcome. Nothing is left under a temporary name.
  TEntryOutcome Write(size_t k, const TPlannedEntry& e, const std::stop_token& stop);

 private:
  // Takes entry k's pieces from the pipe and drops them unwritten.
  void Drop(size_t k);
  TEntryOutcome WriteFile(size_t k, const TPlannedEntry& e, int dirFd, const std::string& target,
                          const std::stop_token& stop);

  TFolderTree FTree;
  const std::string FBase;
  const bool FReplace;
  TEntryPipe& FPipe;
  const TZMFileCalls& FCalls;
  const std::function<void(size_t)> FWritten;
};

}  // namespace vantaro
