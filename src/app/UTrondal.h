#pragma once
// The viewer window: unpacks the payload at creation, starts the
// presentation when first shown, obeys the movie's commands and removes the
// work folder when it closes.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "payload/PresentationPath.h"
#include "payload/WorkFolders.h"

namespace vantaro {

class TFlashPlayerControl;
class TFlashActiveXConnector;
class IMessagePump;

// Where the viewer is between its creation and its end. One value, so that
// no path can run the start or the shutdown twice or out of order.
enum class TViewerState {
  Creating,        // the constructor runs (layout, unpacking, player)
  Created,         // made and not started: a close ends it at once
  Starting,        // ShowFirst: the loading dialog, then the movie's open
  Running,         // the presentation plays
  CloseRequested,  // a close came while creating or starting: the current
                   // step ends early and the shutdown follows it
  Closing,         // the shutdown sequence runs
  Closed,
};

class TfrmTrondal : public QWidget {
  Q_OBJECT
 public:
  // `source`: what to play; by default the program's own payload.
  explicit TfrmTrondal(TPresentationSource source = {});
  ~TfrmTrondal() override;

  // The first showing: runs FormShow, then makes the window visible.
  void ShowFirst();

  // Every close request (signals, the window manager, Esc, the movie):
  // dismisses any open box and ends the program as soon as the state allows.
  void RequestClose();

  // A layout failure (unsafe folder, another copy running) ended creation:
  // there is nothing to show.
  bool LayoutRefused() const { return FLayoutRefused; }
  bool Closed() const { return FState == TViewerState::Closed; }
  TViewerState State() const { return FState; }
  // The viewer is the main window: its close ends the program. Tests that
  // drive a viewer of their own turn this off.
  bool FQuitOnClose = true;

  // Handlers.
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormKeyPress(char& Key);
  void FormResize();

  // Window modes.
  void ApplyWindowSettings();
  void EnterFullScreen();
  void LeaveFullScreen();

  // Launch settings.
  void LoadExeConfig(const std::string& path);

  // Payload and player.
  void UnpackPayload();
  void CreatePlayer();
  void PlayMovie(const std::string& Url);

  // Commands from the movie.
  void PlayerReadyStateChange(TFlashPlayerControl* ASender, int newState);
  void PlayerFSCommand(TFlashPlayerControl* ASender, const QString& command, const QString& args);
  void PlayerFlashCall(TFlashPlayerControl* ASender, const QString& request);
  void EndApplication();

  // State, as the rest of the program reads it.
  TFlashPlayerControl* FPlayer = nullptr;
  std::shared_ptr<TFlashActiveXConnector> FConnector;
  std::string FCaption;
  int32_t FOpenMode = 0;
  int32_t FOpenWidth = 0;
  int32_t FOpenHeight = 0;
  std::string FWorkDir;
  std::string FPreviewDir;
  std::string FZipDllPath;
  std::string FArchivePath;
  std::string FPlayerCodePath;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void SetOuterSize(int w, int h);
  void SetFullScreenStyle(bool fullScreen);
  // The shutdown sequence, once: FormClose, then the window goes.
  void Shutdown();
  // The window modes and the movie's commands act only before the shutdown.
  bool Acting() const;

  TPresentationSource FSource;
  TLayoutLock FLock;
  std::unique_ptr<IMessagePump> FPump;
  bool FLayoutOwned = false;
  bool FLayoutRefused = false;
  TViewerState FState = TViewerState::Creating;
};

extern TfrmTrondal* frmTrondal;

// The program's icon: one 48 by 48 image, 32 bits per pixel.
QIcon MainIcon();
QImage MainIconImage();

}  // namespace vantaro
