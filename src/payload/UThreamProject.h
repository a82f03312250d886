#pragma once
// The extraction worker and its hand-over to the main thread.
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace vantaro {

// A blocking call from the worker into the main thread that a requested
// stop always releases, so the worker never waits on a loop that is gone or
// a dialog that was closed.
class TSyncLink : public std::enable_shared_from_this<TSyncLink> {
 public:
  // Always held by a shared_ptr: queued calls keep it alive.
  static std::shared_ptr<TSyncLink> Create(std::stop_token stop) {
    return std::shared_ptr<TSyncLink>(new TSyncLink(std::move(stop)));
  }

  // Runs fn on the main thread and waits for it; false (fn not run) once a
  // stop is requested. An exception thrown by fn is dropped on the main thread.
  bool Synchronize(std::function<void()> fn);
  // Queues fn on the main thread without waiting (skipped once stopped).
  void Post(std::function<void()> fn);
  bool Cancelled() const { return FStop.stop_requested(); }

 private:
  explicit TSyncLink(std::stop_token stop) : FStop(std::move(stop)) {}
  const std::stop_token FStop;
  std::mutex FLock;
  std::condition_variable_any FWake;
};

class TThreadProject : public QThread {
 public:
  // Not started until Resume(); deletes itself once the body has returned.
  TThreadProject();
  void Resume() { start(); }

  std::function<void(TThreadProject* Sender)> FOnDone;
  std::function<void()> FOnWork;

 protected:
  void run() override;
};

}  // namespace vantaro
