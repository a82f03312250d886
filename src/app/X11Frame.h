#pragma once
// The window manager's frame around a top-level window, read from the X
// server, and a size change that leaves that frame where it is.
#include <QMargins>
#include <QSize>
#include <QWindow>

namespace vantaro {

struct TX11Frame {
  bool known = false;  // the X server knows the window
  QMargins extents;    // the window manager's frame around the client
};

// Unknown when the display is not an X server or the window is not there.
TX11Frame ReadX11Frame(WId id);

// Asks for a new client size only: the window manager keeps the frame's
// position, and Qt learns the new size from the server.
void ResizeX11Client(WId id, QSize client);

}  // namespace vantaro
