#include "platform/linux/X11Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <set>

#include "platform/linux/X11Connection.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"

namespace platform::linux_x11 {
namespace {

QString readProcExe(qint64 pid) {
  return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

QStringList applicationFolders() {
  QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
  for (const QString& dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString dir = dataDir + QStringLiteral("/applications");
    if (!dirs.contains(dir)) dirs << dir;
  }
  return dirs;
}

struct DesktopEntry {
  QString path;
  QString id;
  QString name;
  QString exec;
};

std::optional<DesktopEntry> readDesktopEntry(const QString& path, const QString& id) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  DesktopEntry entry{path, id, {}, {}};
  bool inMain = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inMain = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inMain) continue;
    if (line.startsWith(QStringLiteral("Name="))) entry.name = line.mid(5);
    else if (line.startsWith(QStringLiteral("Exec="))) entry.exec = line.mid(5);
  }
  return entry;
}

// The program of an Exec line: its first word, resolved on PATH.
QString programOfExec(const QString& exec) {
  QString first = exec.section(QLatin1Char(' '), 0, 0);
  if (first.startsWith(QLatin1Char('"'))) first = exec.section(QLatin1Char('"'), 1, 1);
  if (first.isEmpty()) return {};
  if (QDir::isAbsolutePath(first)) return QFileInfo(first).canonicalFilePath();
  const QString found = QStandardPaths::findExecutable(first);
  return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

}  // namespace

ApplicationInfo X11Workspace::applicationForProcess(qint64 pid, const QString& cls) {
  ApplicationInfo info;
  info.processId = pid;
  const QString exe = QFileInfo(readProcExe(pid)).canonicalFilePath();
  // Prefer a desktop entry: by window class first, then by the executable it starts.
  for (const QString& dir : applicationFolders()) {
    const QDir folder(dir);
    for (const QString& file : folder.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
      const QString id = file.chopped(8);
      const bool classMatches = !cls.isEmpty() && id.compare(cls, Qt::CaseInsensitive) == 0;
      auto entry = readDesktopEntry(folder.filePath(file), id);
      if (!entry) continue;
      if (classMatches || (!exe.isEmpty() && programOfExec(entry->exec) == exe)) {
        info.path = entry->path;
        info.bundleIdentifier = entry->id;
        info.name = entry->name.isEmpty() ? id : entry->name;
        return info;
      }
    }
  }
  info.path = exe;
  info.name = exe.isEmpty() ? cls : QFileInfo(exe).fileName();
  return info;
}

std::optional<ApplicationInfo> X11Workspace::frontmostApplication() const {
  qint64 pid = 0;
  QString cls;
  {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    if (!display) return std::nullopt;
    const auto active = cardinalProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    if (!active || *active == 0) return std::nullopt;
    const auto wpid = cardinalProperty(display, static_cast<Window>(*active), "_NET_WM_PID");
    if (!wpid) return std::nullopt;
    pid = static_cast<qint64>(*wpid);
    cls = windowClass(display, static_cast<Window>(*active));
  }
  return applicationForProcess(pid, cls);
}

std::vector<ApplicationInfo> X11Workspace::runningApplications() const {
  std::vector<std::pair<qint64, QString>> processes;
  {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    if (!display) return {};
    std::set<qint64> seen;
    for (Window w : windowListProperty(display, "_NET_CLIENT_LIST")) {
      const auto pid = cardinalProperty(display, w, "_NET_WM_PID");
      if (!pid || !seen.insert(static_cast<qint64>(*pid)).second) continue;
      processes.emplace_back(static_cast<qint64>(*pid), windowClass(display, w));
    }
  }
  std::vector<ApplicationInfo> out;
  for (const auto& [pid, cls] : processes) out.push_back(applicationForProcess(pid, cls));
  return out;
}

bool X11Workspace::applicationExists(const QString& path) const {
  const QFileInfo info(path);
  if (!info.exists()) return false;
  return path.endsWith(QStringLiteral(".desktop")) || (info.isFile() && info.isExecutable());
}

std::optional<QString> X11Workspace::pathForBundleIdentifier(const QString& bundleIdentifier) const {
  if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/'))) return std::nullopt;
  for (const QString& dir : applicationFolders()) {
    const QString path = dir + QLatin1Char('/') + bundleIdentifier + QStringLiteral(".desktop");
    if (QFileInfo::exists(path)) return path;
  }
  return std::nullopt;
}

}  // namespace platform::linux_x11
