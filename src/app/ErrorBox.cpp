#include "app/ErrorBox.h"

#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantaro {

namespace {
QString& TitleStore() {
  static QString title;
  return title;
}
}  // namespace

bool Unattended() {
  const char* v = std::getenv("VANTARO_UNATTENDED");
  return v && *v && std::strcmp(v, "0") != 0;
}

QString ApplicationTitle() {
  if (TitleStore().isNull()) return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return TitleStore();
}

void SetApplicationTitle(const QString& title) {
  // An empty title is still a title: keep it distinguishable from "unset".
  TitleStore() = title.isNull() ? QString("") : title;
}

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
  return message;
}

void ShowException(const QString& message) {
  const QString text = ErrorBoxText(message);
  std::fprintf(stderr, "%s: %s\n", qPrintable(ApplicationTitle()), qPrintable(text));
  std::fflush(stderr);
  if (Unattended()) return;
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
  box.setObjectName("ErrorBox");
  box.exec();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  GuardHandler([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace vantaro
