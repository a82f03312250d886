#pragma once
// SIGTERM, SIGINT and SIGHUP become a close request handled in the event
// loop: the handler only writes a byte to a pipe.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vantaro {

class TCloseSignals : public QObject {
  Q_OBJECT
 public:
  explicit TCloseSignals(std::function<void()> onClose, QObject* parent = nullptr);
  ~TCloseSignals() override;

 private:
  void Drain();
  std::function<void()> FOnClose;
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace vantaro
