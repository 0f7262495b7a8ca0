#pragma once
// Opening through the desktop and steering running applications: URLs, files
// and folders with their default handler or a named application, launching
// an application with arguments, and activating, hiding or switching the
// windows of a running one. Every operation answers whether the desktop
// accepted it; none waits for the opened application.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "platform/Workspace.h"

namespace platform {

class ApplicationControl {
 public:
  virtual ~ApplicationControl() = default;
  // Opens a URL (a web address, or a local file or folder) with its default
  // handler. False when nothing could be started, or the local file is missing.
  virtual bool open(const QUrl& url) = 0;
  // Opens the URL with the application at `applicationPath` (a desktop entry
  // or an executable); never with another one.
  virtual bool open(const QUrl& url, const QString& applicationPath) = 0;
  // Starts the application at `applicationPath`, with `arguments` after the
  // ones its desktop entry gives.
  virtual bool launch(const QString& applicationPath, const QStringList& arguments) = 0;
  // Brings every window of a running application forward and focuses the
  // frontmost of them. False when it has no window.
  virtual bool activate(const ApplicationInfo& application) = 0;
  // Iconifies every window of the application.
  virtual bool hide(const ApplicationInfo& application) = 0;
  // The application's top-level windows, front to back; its focused window first.
  virtual std::vector<quint64> windows(const ApplicationInfo& application) = 0;
  virtual bool activateWindow(quint64 window) = 0;
  // Brings one of this app's own windows to the user: onto the workspace that
  // shows (a window manager activates no window on another one at a
  // program's request), then activated. `startupId` is the startup
  // notification id of the start that asked for it (DESKTOP_STARTUP_ID),
  // empty for the app's own requests: the request carries its time, and that
  // start's launch feedback ends. Window 0 only ends the feedback.
  virtual bool presentOwnWindow(quint64 window, const QString& startupId) = 0;
  // Shows the desktop's file manager.
  virtual bool openFileManager() = 0;
};

}  // namespace platform
