#include "payload/UThreamProject.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vantaro {

bool TSyncLink::Synchronize(std::function<void()> fn) {
  if (Cancelled()) return false;
  // The lambda owns a reference to the link, so it stays valid whether the
  // worker is still waiting or not.
  auto done = std::make_shared<bool>(false);
  Post([self = shared_from_this(), fn = std::move(fn), done] {
    try {
      fn();
    } catch (...) {
    }
    std::lock_guard<std::mutex> g(self->FLock);
    *done = true;
    self->FWake.notify_all();
  });
  std::unique_lock<std::mutex> g(FLock);
  return FWake.wait(g, FStop, [&] { return *done; });
}

void TSyncLink::Post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [self = shared_from_this(), fn = std::move(fn)] {
        if (!self->Cancelled()) fn();
      },
      Qt::QueuedConnection);
}

TThreadProject::TThreadProject() {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TThreadProject::run() {
  // A failing work callback must not keep the dialog open for good: the
  // completion callback runs in every case.
  try {
    if (FOnWork) FOnWork();
  } catch (...) {
  }
  if (FOnDone) FOnDone(this);
}

}  // namespace vantaro
