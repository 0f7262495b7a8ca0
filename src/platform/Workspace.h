#pragma once
// Applications of the desktop: which exist, which run, which is frontmost.
// An application is named by the absolute path of its desktop entry when it has
// one, else of its executable; its bundle identifier is the desktop-file id
// without ".desktop".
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
};

}  // namespace platform
