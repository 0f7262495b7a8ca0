#include "platform/linux/X11Connection.h"

#include <QtGlobal>

#include "platform/linux/X11Errors.h"
#include "platform/linux/X11EventTap.h"

#include <X11/Xlib.h>

namespace platform::linux_x11 {

X11Connection& X11Connection::shared() {
  static X11Connection connection;
  return connection;
}

Display* X11Connection::get() {
  if (!m_tried) {
    m_tried = true;
    if (qEnvironmentVariableIsSet("DISPLAY")) m_display = X11EventTap::openDisplay();
    // A window closing in the middle of a query must fail the query, not end the process.
    x11errors::watch(m_display);
  }
  return m_display;
}

}  // namespace platform::linux_x11
