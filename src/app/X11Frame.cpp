/*
 * Talks to the X server over Qt's own xcb connection, to read a window's frame or resize its
 * client. Without that connection the read returns an unknown frame and the resize does nothing.
 */
#include "app/X11Frame.h"

#include <QGuiApplication>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace vantaro {

namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

TX11Frame ReadX11Frame(WId id) {
  TX11Frame f;
  xcb_connection_t* c = Connection();
  if (!c) return f;
  const auto window = static_cast<xcb_window_t>(id);
  static const char kName[] = "_NET_FRAME_EXTENTS";
  // The 1 asks for an existing atom only, so this query does not create the name on the server.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
  if (!atom) return f;
  xcb_get_property_reply_t* prop =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
  free(atom);
  // Four 32-bit values make 16 bytes; with any other length the margins stay zero.
  if (prop && xcb_get_property_value_length(prop) == 16) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(prop));
    // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
    // bottom: 1, 2, 30, 4 becomes QMargins(1, 30, 2, 4).
    f.extents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
  }
  free(prop);
  // The window's place relative to the root answers only for a window the
  // server has.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
  if (!t) return f;
  f.known = true;
  free(t);
  return f;
}

void ResizeX11Client(WId id, QSize client) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  const uint32_t values[] = {uint32_t(client.width()), uint32_t(client.height())};
  xcb_configure_window(c, static_cast<xcb_window_t>(id), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  // xcb only queues the request; the flush sends it.
  xcb_flush(c);
}

}  // namespace vantaro
