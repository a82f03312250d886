#include "payload/EntryPipe.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace vantaro {

TEntryPipe::TEntryPipe(zip_t* za, const std::vector<TPlannedEntry>& plan, size_t chunk, size_t buffers,
                       std::function<void()> beforeThreadRead)
    : FZip(za), FPlan(plan), FChunk(chunk), FBeforeThreadRead(std::move(beforeThreadRead)) {
  for (size_t i = 0; i < buffers; ++i) {
    FStore.emplace_back(new char[chunk]);
    FFree.push_back(FStore.back().get());
  }
}

void TEntryPipe::Start(bool threaded) {
  if (!threaded) return;
  try {
    FThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Without a second thread the caller's own thread reads.
  }
}

TChunk TEntryPipe::Next() {
  std::unique_lock<std::mutex> lk(FMutex);
  for (;;) {
    if (!FQueue.empty()) {
      TChunk c = std::move(FQueue.front());
      FQueue.pop_front();
      return c;
    }
    if (FFatal) std::rethrow_exception(FFatal);
    // Never blocks on the turn: the thread may hold it while it waits for
    // FMutex.
    std::unique_lock<std::mutex> turn(FReadTurn, std::try_to_lock);
    if (turn.owns_lock()) {
      lk.unlock();
      const bool more = ProduceWith(turn);
      lk.lock();
      if (!more && FQueue.empty()) throw std::logic_error("extraction read past the last entry");
      continue;
    }
    FCanTake.wait(lk);
  }
}

void TEntryPipe::Recycle(TChunk& c) {
  if (!c.Buf) return;
  {
    std::lock_guard<std::mutex> lk(FMutex);
    FFree.push_back(c.Buf);
  }
  c.Buf = nullptr;
  FCanFill.notify_one();
}

void TEntryPipe::Drain(size_t k, TChunk c) {
  for (;;) {
    Recycle(c);
    if (c.State != TChunk::More || c.Entry != k) return;
    c = Next();
  }
}

void TEntryPipe::Stop() {
  {
    std::lock_guard<std::mutex> lk(FMutex);
    FStop = true;
  }
  FCanFill.notify_all();
  if (FThread.joinable()) FThread.join();
  if (FFile) zip_fclose(FFile);
  FFile = nullptr;
}

void TEntryPipe::Run() {
  try {
    for (;;) {
      if (FBeforeThreadRead) FBeforeThreadRead();
      std::unique_lock<std::mutex> turn(FReadTurn);
      if (!ProduceWith(turn)) break;
    }
  } catch (...) {
    std::lock_guard<std::mutex> lk(FMutex);
    FFatal = std::current_exception();
  }
  FCanTake.notify_one();
}

bool TEntryPipe::ProduceWith(std::unique_lock<std::mutex>& turn) {
  const bool more = Produce();
  turn.unlock();
  if (!more) {
    // Nothing was pushed: wake a caller that found the turn taken, after it
    // has started to wait.
    { std::lock_guard<std::mutex> lk(FMutex); }
    FCanTake.notify_all();
  }
  return more;
}

void TEntryPipe::Push(TChunk c) {
  {
    std::lock_guard<std::mutex> lk(FMutex);
    FQueue.push_back(std::move(c));
  }
  FCanTake.notify_one();
}

void TEntryPipe::Finish(TChunk c) {
  if (FFile) zip_fclose(FFile);
  FFile = nullptr;
  ++FNext;
  Push(std::move(c));
}

bool TEntryPipe::Produce() {
  if (!FFile) {
    while (FNext < FPlan.size() && FPlan[FNext].Leaf.empty()) ++FNext;
    if (FNext >= FPlan.size()) return false;
  }
  TChunk c;
  c.Entry = FNext;
  if (FSkip.load() == FNext + 1) {
    c.State = TChunk::Skipped;
    Finish(std::move(c));
    return true;
  }
  if (!FFile) {
    FFile = zip_fopen_index(FZip, FPlan[FNext].Index, 0);
    if (!FFile) {
      c.State = TChunk::Failed;
      c.Problem = std::string("is damaged: ") + zip_strerror(FZip);
      Finish(std::move(c));
      return true;
    }
    FDone = 0;
  }
  const int64_t left = FPlan[FNext].Size - FDone;
  if (left > 0) {
    {
      std::unique_lock<std::mutex> lk(FMutex);
      FCanFill.wait(lk, [&] { return FStop || !FFree.empty(); });
      if (FStop) return false;
      c.Buf = FFree.back();
      FFree.pop_back();
    }
    const zip_int64_t n = zip_fread(FFile, c.Buf, static_cast<zip_uint64_t>(std::min<int64_t>(left, FChunk)));
    if (n <= 0) {
      c.State = TChunk::Failed;
      c.Problem = std::string("is damaged: ") + (n < 0 ? zip_file_strerror(FFile) : "its data ends early");
      Finish(std::move(c));
      return true;
    }
    c.Len = static_cast<size_t>(n);
    FDone += n;
    if (FDone < FPlan[FNext].Size) {
      Push(std::move(c));
      return true;
    }
  }
  // One more read reaches the end, where libzip checks the CRC; data past
  // the declared size is never handed on.
  char probe;
  const zip_int64_t n = zip_fread(FFile, &probe, 1);
  c.State = n == 0 ? TChunk::Last : TChunk::Failed;
  if (n > 0) c.Problem = "is damaged: it holds more data than its declared size";
  if (n < 0) c.Problem = std::string("is damaged: ") + zip_file_strerror(FFile);
  Finish(std::move(c));
  return true;
}

}  // namespace vantaro
