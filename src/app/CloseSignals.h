#pragma once
// SIGTERM, SIGINT and SIGHUP become a close request handled in the event
// loop: the handler only notes the request and writes a byte to a pipe.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vantaro {

// Catches the three signals from here on, before anything is made on disk. A
// request that arrives before the event loop runs waits in the pipe (and in
// CloseSignalArrived) until it can be served. Safe to call again.
void CatchCloseSignals();

// A close signal has arrived since CatchCloseSignals.
bool CloseSignalArrived();

class TCloseSignals : public QObject {
  Q_OBJECT
 public:
  explicit TCloseSignals(std::function<void()> onClose, QObject* parent = nullptr);

  // Serves a request that is already waiting without going through the
  // event loop (one that arrived while nothing could run it).
  void Poll();

 private:
  void Drain();
  std::function<void()> FOnClose;
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace vantaro
