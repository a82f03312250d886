#pragma once
// What the window framework does with an exception that leaves an event
// handler: show it in the standard error box and go on.
#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

namespace vantaro {

// The application title: the program file's name until the launch settings
// give the presentation's title.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The message with a full stop appended when its last character sorts after ".".
QString ErrorBoxText(const QString& message);

// Error icon, OK button, the application title as caption; also written to
// standard error so that a run without anyone watching leaves a trace.
void ShowException(const QString& message);

// Ends every message box that is open (each returns as if dismissed), so a
// close request never waits for a person; see also SetUnattended.
void DismissMessageBoxes();

// Runs a handler; an exception that leaves it is shown and swallowed, so none
// ever crosses Qt's event loop.
template <typename F>
void GuardHandler(F&& handler) {
  try {
    std::forward<F>(handler)();
  } catch (const std::exception& e) {
    ShowException(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown error"));
  }
}

// The application object: catches whatever escapes a dispatched event.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vantaro
