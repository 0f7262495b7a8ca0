#pragma once
// Applications of the desktop: which exist, which run, which is frontmost.
// An application is named by the absolute path of its desktop entry when it has
// one, else of its executable; its bundle identifier is the desktop-file id
// without ".desktop".
#include <QDir>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform {

struct ApplicationInfo {
  QString path;              // desktop entry or executable path
  QString bundleIdentifier;  // desktop-file id without ".desktop"; may be empty
  QString name;              // display name
  qint64 processId = 0;
  bool operator==(const ApplicationInfo&) const = default;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::optional<ApplicationInfo> frontmostApplication() const = 0;
  virtual std::vector<ApplicationInfo> runningApplications() const = 0;
  // Whether an application exists at `path` (a desktop entry or executable).
  virtual bool applicationExists(const QString& path) const = 0;
  // The path of the installed application with this bundle identifier.
  virtual std::optional<QString> pathForBundleIdentifier(const QString& bundleIdentifier) const = 0;
  // The running application of a process, if it is one.
  virtual std::optional<ApplicationInfo> runningApplication(qint64 processId) const {
    for (const auto& app : runningApplications()) {
      if (app.processId == processId) return app;
    }
    return std::nullopt;
  }
  // Whether a running application is the application at `path` (its desktop
  // entry or executable), comparing cleaned absolute paths.
  virtual bool isSame(const ApplicationInfo& app, const QString& path) const;
  // Whether a running application is a terminal emulator (which pastes with
  // Ctrl+Shift+V, Ctrl+V being a key for the program inside it).
  virtual bool isTerminalEmulator(const ApplicationInfo& app) const {
    (void)app;
    return false;
  }
  // Whether a running terminal emulator pastes only the PRIMARY selection
  // (the text last selected), with Shift+Insert, and has no key that pastes
  // the clipboard: the xterm and rxvt family.
  virtual bool pastesPrimarySelection(const ApplicationInfo& app) const {
    (void)app;
    return false;
  }
};

inline bool Workspace::isSame(const ApplicationInfo& app, const QString& path) const {
  if (app.path.isEmpty() || path.isEmpty()) return false;
  return QDir::cleanPath(app.path) == QDir::cleanPath(path);
}

}  // namespace platform
