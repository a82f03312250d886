#pragma once
// The read-ahead pipe: decompresses the planned file entries into a few
// buffers, on a thread of its own while the caller writes, or on the
// caller's thread when asked to or when no thread can be had. Only the
// reading side touches libzip meanwhile.
#include <zip.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
  TEntryPipe(zip_t* za, const std::vector<TPlannedEntry>& plan, size_t chunk, size_t buffers);
  ~TEntryPipe() { Stop(); }
  TEntryPipe(const TEntryPipe&) = delete;
  TEntryPipe& operator=(const TEntryPipe&) = delete;

  void Start(bool threaded);

  // The next piece; blocks until there is one.
  TChunk Next();
  // Hands the piece's buffer back to the reading side.
  void Recycle(TChunk& c);

  // The writing side gave entry `k` up: read no more of it.
  void Skip(size_t k) { FSkip.store(k + 1); }
  // Takes pieces of entry `k` up to its last one and drops them.
  void Drain(size_t k, TChunk c);

  void Stop();

 private:
  void Run();
  void Push(TChunk c);
  void Finish(TChunk c);
  // Reads one piece; false when there is nothing left or it must stop.
  bool Produce();

  zip_t* FZip;
  const std::vector<TPlannedEntry>& FPlan;
  const size_t FChunk;
  std::vector<std::unique_ptr<char[]>> FStore;

  // Reading side only.
  size_t FNext = 0;
  zip_file_t* FFile = nullptr;
  int64_t FDone = 0;

  std::mutex FMutex;
  std::condition_variable FCanTake, FCanFill;
  std::deque<TChunk> FQueue;
  std::vector<char*> FFree;
  bool FStop = false;
  std::exception_ptr FFatal;
  std::atomic<size_t> FSkip{0};
  std::thread FThread;
};

}  // namespace vantaro
