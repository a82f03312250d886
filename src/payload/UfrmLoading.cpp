#include "payload/UfrmLoading.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "app/DisplayText.h"
#include "app/ErrorBox.h"
#include "payload/Unattended.h"

#include <cstdio>

namespace vantaro {

QPointer<TfrmLoading> frmLoading;
std::atomic<int> ProgressPos{0};
QPointer<TThreadProject> ThreadProject;

TfrmLoading::TfrmLoading(TExtractionPaths paths, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FPaths(std::move(paths)) {
  setObjectName("frmLoading");
  setWindowTitle("Loading...");
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(454, 81);

  pbLoad = new QProgressBar(this);
  pbLoad->setObjectName("pbLoad");
  pbLoad->setGeometry(21, 21, 405, 25);
  pbLoad->setRange(0, 100);
  pbLoad->setValue(0);
  pbLoad->setTextVisible(false);

  lb1 = new QLabel("Loading...", this);
  lb1->setObjectName("lb1");
  lb1->setTextFormat(Qt::PlainText);
  QFont labelFont("Tahoma");
  labelFont.setPixelSize(13);
  lb1->setFont(labelFont);
  lb1->setGeometry(178, 53, 56, 16);

  // Centred on the screen; the dialog has no owner.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
  }
}

TfrmLoading::~TfrmLoading() {
  FLink->Cancel();
  AbortZip();
  WaitForWorker();
}

void TfrmLoading::AbortZip() {
  std::lock_guard<std::mutex> g(FZipLock);
  if (FZip) FZip->Abort();
}

void TfrmLoading::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (FStarted || !FStartWorkerOnShow) return;
  FStarted = true;
  FormShow();
}

void TfrmLoading::keyPressEvent(QKeyEvent* e) {
  // No keys of its own: Esc must not cancel the extraction.
  e->ignore();
}

void TfrmLoading::FormShow() {
  auto* worker = new TThreadProject();
  FWorker = worker;
  ThreadProject = worker;
  worker->FOnWork = [this] { DoWork(); };
  worker->FOnDone = [this](TThreadProject* s) { WorkDone(s); };
  try {
    worker->Resume();
  } catch (...) {
  }
  if (!worker->isRunning() && !worker->isFinished()) {
    // A worker that never ran: end the dialog rather than leave it open.
    delete worker;
    QMetaObject::invokeMethod(this, [this] { done(1); }, Qt::QueuedConnection);
  }
}

void TfrmLoading::DoWork() { ExtractArchive(FPaths.ArchivePath); }

void TfrmLoading::ExtractArchive(std::string path) {
  TZipMaster19 zip;
  {
    std::lock_guard<std::mutex> g(FZipLock);
    FZip = &zip;
  }
  struct Reset {
    TfrmLoading* f;
    ~Reset() {
      std::lock_guard<std::mutex> g(f->FZipLock);
      f->FZip = nullptr;
    }
  } reset{this};
  if (FLink->Cancelled()) return;
  zip.OnProgress = [this](TZipMaster19& s, const TZMProgressDetails& d) { ZipProgress(s, d); };
  zip.OnMessage = [this](TZipMaster19&, const std::string& m) { ZipMessage(m); };
  zip.DLLDirectory = FPaths.WorkDir;
  zip.ExtrOptions = {TZMExtrOpt::ExtrDirNames, TZMExtrOpt::ExtrOverWrite};
  zip.ExtrBaseDir = FPaths.PreviewDir;
  zip.SetZipFileName(path);
  if (zip.Count() < 1) return;
  try {
    zip.Extract();
  } catch (...) {
  }
}

void TfrmLoading::ZipProgress(TZipMaster19& Sender, const TZMProgressDetails& details) {
  ProgressPos = details.TotalPerCent();
  // A dialog closed from outside releases the wait; the engine then stops.
  if (!FLink->Synchronize([this] { ShowProgress(); })) Sender.Abort();
}

void TfrmLoading::ShowProgress() { pbLoad->setValue(ProgressPos.load()); }

void TfrmLoading::ZipMessage(const std::string& message) {
  // Every message goes to standard error; the user sees a box for the first
  // one only and a summary of the others at the end, so that the worker never
  // waits for a box.
  const std::string text = DisplayText(message);
  std::fprintf(stderr, "Loading...: %s\n", text.c_str());
  std::fflush(stderr);
  if (Unattended()) return;
  bool first = false;
  {
    std::lock_guard<std::mutex> g(FProblemLock);
    first = FProblems.Count++ == 0;
    if (FProblems.Count == 2) FProblems.Second = text;
  }
  if (first) FLink->Post([this, text] { ShowFirstProblem(QString::fromStdString(text)); });
}

QString TfrmLoading::SkippedSummary(int64_t more, const QString& first) {
  if (more == 1) return QStringLiteral("1 more entry was skipped; it was %1").arg(first);
  return QStringLiteral("%1 more entries were skipped; the first was %2").arg(more).arg(first);
}

void TfrmLoading::ShowFirstProblem(const QString& text) {
  FBoxOpen = true;
  ShowMessageBox(QMessageBox::Warning, windowTitle(), text, this);
  FBoxOpen = false;
  if (FFinishPending) Finish();
}

void TfrmLoading::Finish() {
  // The dialog ends after its boxes: a completion that comes while the first
  // box is open waits until it is closed.
  if (FBoxOpen) {
    FFinishPending = true;
    return;
  }
  FFinishPending = false;
  if (FLink->Cancelled()) return;
  TProblems problems;
  {
    std::lock_guard<std::mutex> g(FProblemLock);
    problems = FProblems;
  }
  if (problems.Count > 1) {
    FBoxOpen = true;
    ShowMessageBox(QMessageBox::Warning, windowTitle(),
                   SkippedSummary(problems.Count - 1, QString::fromStdString(problems.Second)), this);
    FBoxOpen = false;
    if (FLink->Cancelled()) return;
  }
  done(1);
}

void TfrmLoading::WorkDone(TThreadProject*) {
  // Queued, so a completion that comes before the modal loop has started
  // still ends it, and the posted event wakes a sleeping loop.
  FLink->Post([this] { Finish(); });
}

void TfrmLoading::done(int r) {
  if (r != 1) {
    FLink->Cancel();
    AbortZip();
  }
  QDialog::done(r);
}

void TfrmLoading::WaitForWorker() {
  if (FWorker && FWorker->isRunning()) FWorker->wait();
}

}  // namespace vantaro
