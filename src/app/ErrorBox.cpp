#include "app/ErrorBox.h"

#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

#include "payload/Unattended.h"

namespace vantaro {

namespace {
QString& TitleStore() {
  static QString title;
  return title;
}
}  // namespace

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

void DismissMessageBoxes() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->done(QMessageBox::Cancel);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  GuardHandler([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace vantaro
