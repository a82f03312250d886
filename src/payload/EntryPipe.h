#pragma once
// The read-ahead pipe: decompresses the planned file entries into a few
// buffers while the caller writes them, in archive order. The file entries
// are dealt out in turn to a number of lanes, each with a libzip handle of
// its own and a thread of its own, so that as many cores inflate at once.
// Whenever the caller finds nothing waiting in the lane of the entry it
// needs and that lane's thread is not in the middle of a piece, the caller
// reads the piece itself instead of waiting: a thread that gets no core
// (another process keeps it busy) never makes the extraction slower than
// reading on the caller's thread alone. Without the threads (not asked for,
// or none to be had) the caller reads everything. Only the side holding a
// lane's read turn touches the lane's handle.
#include <zip.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "payload/ExtractPlan.h"

namespace vantaro {

// One piece of an entry's data, handed from the reading side to the writing
// side in archive order. Every file entry ends with exactly one piece that is
// not `More`.
struct TChunk {
  enum TState { More, Last, Failed, Skipped };
  size_t Entry = 0;  // index into the plan
  char* Buf = nullptr;
  size_t Len = 0;
  TState State = More;
  std::string Problem;  // Failed: why
};

class TEntryPipe {
 public:
  // One lane per handle of `zips`, all of them on the same archive (the
  // plan's indexes); each lane keeps `buffers` buffers of `chunk` bytes.
  // `beforeThreadRead`, when set, runs on a lane's thread before it takes
  // each read turn (tests hold the threads there).
  TEntryPipe(const std::vector<zip_t*>& zips, const std::vector<TPlannedEntry>& plan, size_t chunk, size_t buffers,
             std::function<void()> beforeThreadRead = {});
  ~TEntryPipe();
  TEntryPipe(const TEntryPipe&) = delete;
  TEntryPipe& operator=(const TEntryPipe&) = delete;

  void Start(bool threaded);

  // The next piece, read here when none is waiting and the read turn of its
  // lane is free; otherwise waits for the lane's thread.
  TChunk Next();
  // Hands the piece's buffer back to its lane.
  void Recycle(TChunk& c);

  // The writing side gave entry `k` up: read no more of it.
  void Skip(size_t k);
  // Takes pieces of entry `k` up to its last one and drops them.
  void Drain(size_t k, TChunk c);

  void Stop();

 private:
  class TLane;
  static constexpr size_t kNoLane = static_cast<size_t>(-1);

  const std::function<void()> FBeforeThreadRead;
  std::vector<std::unique_ptr<TLane>> FLanes;
  std::vector<size_t> FLaneOf;  // plan index -> lane; kNoLane for a folder
  size_t FCurrent = 0;          // caller's: the entry whose pieces come next
};

}  // namespace vantaro
