#pragma once
// The read-ahead pipe: decompresses the planned file entries into a few
// buffers, on a thread of its own while the caller writes. Whenever the
// caller finds nothing waiting and the thread is not in the middle of a
// piece, the caller reads the next piece itself instead of waiting: a
// reader thread that gets no core (another process keeps it busy) never
// makes the extraction slower than reading on the caller's thread alone.
// Without the thread (not asked for, or none to be had) the caller reads
// everything. Only the side holding the read turn touches libzip.
#include <zip.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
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
  // `beforeThreadRead`, when set, runs on the thread before it takes each
  // read turn (tests hold the thread there).
  TEntryPipe(zip_t* za, const std::vector<TPlannedEntry>& plan, size_t chunk, size_t buffers,
             std::function<void()> beforeThreadRead = {});
  ~TEntryPipe() { Stop(); }
  TEntryPipe(const TEntryPipe&) = delete;
  TEntryPipe& operator=(const TEntryPipe&) = delete;

  void Start(bool threaded);

  // The next piece, read here when none is waiting and the read turn is
  // free; otherwise waits for the thread's.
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
  // Reads one piece while holding the read turn `turn`; see Produce().
  bool ProduceWith(std::unique_lock<std::mutex>& turn);
  void Push(TChunk c);
  void Finish(TChunk c);
  // Reads one piece; false when there is nothing left or it must stop.
  bool Produce();

  zip_t* FZip;
  const std::vector<TPlannedEntry>& FPlan;
  const size_t FChunk;
  std::vector<std::unique_ptr<char[]>> FStore;
  const std::function<void()> FBeforeThreadRead;

  // Held by whichever side reads a piece, the caller's or the thread.
  std::mutex FReadTurn;
  // Read-turn holder only.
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
