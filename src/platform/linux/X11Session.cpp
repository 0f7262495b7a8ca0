/*
 * Works out which Qt platform will be used and, if that is X11, tries the display by opening and
 * closing a connection of its own. No choice at all counts as X11.
 */
#include "platform/linux/X11Session.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>

namespace platform::linux_x11 {

namespace {

// The Qt platform plug-in the application object will load.
QString chosenPlatform(int argc, const char* const* argv) {
  QString platform = QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM"));
  // The command line overrides the environment, and the last option wins. One in final position
  // has no value and is skipped.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      platform = QString::fromLocal8Bit(argv[i + 1]);
    }
  }
  // Drops plug-in parameters after the colon: "xcb:name=value" becomes "xcb".
  return platform.section(QLatin1Char(':'), 0, 0).trimmed();
}

}  // namespace

std::optional<QString> x11SessionProblem(int argc, const char* const* argv) {
  const QString platform = chosenPlatform(argc, argv);
  if (!platform.isEmpty() && platform != QStringLiteral("xcb")) return std::nullopt;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    return QStringLiteral("Orvane needs an X11 session, and DISPLAY is not set.");
  }
  Display* connection = XOpenDisplay(nullptr);
  if (!connection) {
    return QStringLiteral("Orvane needs an X11 session, and the display \"%1\" cannot be opened.")
        .arg(QString::fromLocal8Bit(display));
  }
  XCloseDisplay(connection);
  return std::nullopt;
}

}  // namespace platform::linux_x11
