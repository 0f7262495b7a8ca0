/*
 * Works out which applications are running and which one is in front, by tying a process to a
 * desktop entry through its window class or its executable. Process and window facts come from
 * /proc and the X server; names, paths and identifiers come from a shared index of the application
 * folders, handed out as a read-only snapshot. X calls made here run under the shared connection's
 * mutex, and index lookups start after it is released. The yes-or-no queries compare executables,
 * desktop entry categories and window classes.
 */
#include "platform/linux/X11Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <QDateTime>
#include <QSet>
#include <memory>
#include <mutex>
#include <set>

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11WindowOwners.h"
// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include "platform/linux/X11Properties.h"
#include "platform/linux/X11WindowProcess.h"

namespace platform::linux_x11 {
namespace {

// Empty when the link cannot be read, for example because the process has ended; callers then fall
// back to the window class or give up.
QString readProcExe(qint64 pid) {
  return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// The order matters: where two folders hold the same file name, both the index and
// pathForBundleIdentifier() take the one from the earlier folder. The contains() check keeps a
// folder that both locations report from being listed twice.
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
  QString startupWMClass;
  QStringList categories;
};

// Nothing when the file cannot be opened; a key that is absent leaves its field empty. A
// translated key such as "Name[de]=" does not match the "Name=" prefix, so the untranslated name
// is kept.
std::optional<DesktopEntry> readDesktopEntry(const QString& path, const QString& id) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  DesktopEntry entry{path, id, {}, {}, {}, {}};
  bool inMain = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Other groups, such as "[Desktop Action new-window]", carry their own Name and Exec, which
      // would overwrite the application's if they were read too.
      inMain = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inMain) continue;
    if (line.startsWith(QStringLiteral("Name="))) entry.name = line.mid(5);
    else if (line.startsWith(QStringLiteral("Exec="))) entry.exec = line.mid(5);
    else if (line.startsWith(QStringLiteral("StartupWMClass="))) entry.startupWMClass = line.mid(15);
    else if (line.startsWith(QStringLiteral("Categories="))) {
      entry.categories = line.mid(11).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
  }
  return entry;
}

// The program of an Exec line: its first word, resolved on PATH.
QString programOfExec(const QString& exec) {
  QString first = exec.section(QLatin1Char(' '), 0, 0);
  // A quoted program may contain spaces: for "/opt/My App/run" in quotes, the split at blanks
  // gives only "/opt/My, so the text between the first two quotes is taken instead.
  if (first.startsWith(QLatin1Char('"'))) first = exec.section(QLatin1Char('"'), 1, 1);
  if (first.isEmpty()) return {};
  // Symbolic links are resolved because the result is compared with the executable from /proc,
  // which is canonical as well. A file that does not exist gives an empty string.
  if (QDir::isAbsolutePath(first)) return QFileInfo(first).canonicalFilePath();
  const QString found = QStandardPaths::findExecutable(first);
  return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

}  // namespace

namespace {

struct IndexedEntry {
  DesktopEntry entry;
  QString program;         // the canonical executable its Exec line starts
  QString startupWMClass;  // StartupWMClass=, when given
};

// The desktop entries of the application folders, read once and read again
// when a folder changes (an entry added, removed or renamed), so that naming
// the applications of many windows reads no file.
class DesktopEntryIndex {
 public:
  static DesktopEntryIndex& shared() {
    static DesktopEntryIndex index;
    return index;
  }

  using Entries = std::shared_ptr<const std::vector<IndexedEntry>>;

  // The entries as they are now; a folder that changed is read again first.
  Entries entries() {
    // The lock covers the refresh and the copy of the pointer. The caller reads its snapshot
    // without the lock, since a later refresh puts a new vector in place and leaves the old one as
    // it was.
    std::lock_guard lock(m_mutex);
    refreshIfChanged();
    return m_entries;
  }

  // Goes through the whole list by class before trying the executable, so a class match late in
  // the list beats an executable match early in it. Within one pass the first entry wins, which
  // follows the folder order and then the file name.
  static std::optional<DesktopEntry> find(const std::vector<IndexedEntry>& entries, const QString& windowClass,
                                          const QString& executable) {
    // Entries without StartupWMClass hold an empty string, so an empty class would match the first
    // of them.
    if (!windowClass.isEmpty()) {
      for (const IndexedEntry& e : entries) {
        if (e.startupWMClass.compare(windowClass, Qt::CaseInsensitive) == 0 ||
            e.entry.id.compare(windowClass, Qt::CaseInsensitive) == 0) {
          return e.entry;
        }
      }
    }
    // An entry whose program could not be resolved has an empty one, which an empty executable
    // would match.
    if (!executable.isEmpty()) {
      for (const IndexedEntry& e : entries) {
        if (e.program == executable) return e.entry;
      }
    }
    return std::nullopt;
  }

 private:
  // Folders with their modification times; a change means a new read.
  QStringList stamp() const {
    QStringList out;
    for (const QString& dir : applicationFolders()) {
      const QFileInfo info(dir);
      // A missing folder is stamped -1, so creating it later changes the stamp and triggers a
      // read.
      out << dir + QLatin1Char('@') + QString::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
    }
    return out;
  }

  void refreshIfChanged() {
    const QStringList current = stamp();
    if (current == m_stamp) return;
    // The stamp is taken before the folders are read. If a folder changes during the read, the
    // stored stamp is already out of date and the next call reads again.
    m_stamp = current;
    auto fresh = std::make_shared<std::vector<IndexedEntry>>();
    QSet<QString> seen;  // an id found in an earlier folder hides later ones
    for (const QString& dir : applicationFolders()) {
      const QDir folder(dir);
      for (const QString& file : folder.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        // Drops the 8 characters of ".desktop": "org.kde.konsole.desktop" becomes
        // "org.kde.konsole".
        const QString id = file.chopped(8);
        if (seen.contains(id)) continue;
        // Marked before the file is read, so an unreadable entry still hides those of the same id
        // in later folders.
        seen.insert(id);
        auto entry = readDesktopEntry(folder.filePath(file), id);
        if (!entry) continue;
        fresh->push_back(IndexedEntry{*entry, programOfExec(entry->exec), entry->startupWMClass});
      }
    }
    m_entries = std::move(fresh);
  }

  std::mutex m_mutex;
  QStringList m_stamp;
  // Starts as an empty vector, not null, so callers can dereference the result even if no refresh
  // has replaced it.
  Entries m_entries = std::make_shared<const std::vector<IndexedEntry>>();
};

// Takes the entries from the caller, so that a loop over many processes works on one snapshot.
// Without a matching entry the identifier stays unset, the path is the executable, and the name is
// its file name, or the window class when /proc gives no executable.
ApplicationInfo applicationFor(qint64 pid, const QString& cls, const std::vector<IndexedEntry>& entries) {
  ApplicationInfo info;
  info.processId = pid;
  const QString exe = QFileInfo(readProcExe(pid)).canonicalFilePath();
  // Prefer a desktop entry: by window class first, then by the executable it starts.
  if (const auto entry = DesktopEntryIndex::find(entries, cls, exe)) {
    info.path = entry->path;
    info.bundleIdentifier = entry->id;
    info.name = entry->name.isEmpty() ? entry->id : entry->name;
    return info;
  }
  info.path = exe;
  info.name = exe.isEmpty() ? cls : QFileInfo(exe).fileName();
  return info;
}

}  // namespace

ApplicationInfo X11Workspace::applicationForProcess(qint64 pid, const QString& cls) {
  // The temporary shared pointer lives until the end of this statement, which keeps the entries
  // valid during the call.
  return applicationFor(pid, cls, *DesktopEntryIndex::shared().entries());
}

std::optional<ApplicationInfo> X11Workspace::frontmostApplication() const {
  qint64 pid = 0;
  QString cls;
  {
    // The block limits the lock to the X calls; the lookup after it may read the application
    // folders and needs just the copied pid and class.
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    if (!display) return std::nullopt;
    const auto active = cardinalProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    // Zero is the X value None: no window is active.
    if (!active || *active == 0) return std::nullopt;
    const auto wpid = windowProcessId(display, static_cast<Window>(*active));
    if (!wpid) return std::nullopt;
    pid = static_cast<qint64>(*wpid);
    cls = windowClass(display, static_cast<Window>(*active));
  }
  return applicationForProcess(pid, cls);
}

std::vector<ApplicationInfo> X11Workspace::runningApplications() const {
  std::vector<std::pair<qint64, QString>> processes;
  // Asked before the connection's mutex is taken; the direct walk over the window list is the
  // fallback when it has no answer.
  if (const auto owners = clientWindowOwners()) {
    for (const WindowOwner& owner : *owners) processes.emplace_back(owner.processId, owner.windowClass);
  } else {
    auto& x = X11Connection::shared();
    std::lock_guard lock(x.mutex);
    Display* display = x.get();
    if (!display) return {};
    std::set<qint64> seen;
    for (Window w : windowListProperty(display, "_NET_CLIENT_LIST")) {
      const auto pid = windowProcessId(display, w);
      // Keeps one item per process: if windows A and B both belong to pid 100, A adds it with A's
      // class and B is skipped.
      if (!pid || !seen.insert(static_cast<qint64>(*pid)).second) continue;
      processes.emplace_back(static_cast<qint64>(*pid), windowClass(display, w));
    }
  }
  // Fetched once for the loop, so the folders' modification times are checked once and not per
  // process.
  const DesktopEntryIndex::Entries entries = DesktopEntryIndex::shared().entries();
  std::vector<ApplicationInfo> out;
  for (const auto& [pid, cls] : processes) out.push_back(applicationFor(pid, cls, *entries));
  return out;
}

bool X11Workspace::isSame(const ApplicationInfo& application, const QString& path) const {
  if (Workspace::isSame(application, path)) return true;
  if (application.processId <= 0 || path.isEmpty()) return false;
  const QString exe = QFileInfo(readProcExe(application.processId)).canonicalFilePath();
  // The canonical path of a missing file is empty too, so without this check an unknown executable
  // would equal a nonexistent path.
  if (exe.isEmpty()) return false;
  if (!path.endsWith(QStringLiteral(".desktop"))) return QFileInfo(path).canonicalFilePath() == exe;
  const auto entry = readDesktopEntry(path, QFileInfo(path).completeBaseName());
  return entry && programOfExec(entry->exec) == exe;
}

bool X11Workspace::isTerminalEmulator(const ApplicationInfo& application) const {
  if (application.path.endsWith(QStringLiteral(".desktop"))) {
    const auto entry = readDesktopEntry(application.path, QFileInfo(application.path).completeBaseName());
    if (entry && entry->categories.contains(QStringLiteral("TerminalEmulator"))) return true;
  }
  if (application.processId <= 0) return false;
  // Window classes of terminals that are often started without a desktop entry
  // (or with one that does not name the category).
  static const QStringList terminalClasses{
      "xterm",      "uxterm",         "urxvt",          "rxvt",       "kitty",          "alacritty",
      "wezterm",    "org.wezfurlong.wezterm",          "foot",       "st-256color",    "st",
      "konsole",    "gnome-terminal", "gnome-terminal-server",        "xfce4-terminal", "mate-terminal",
      "terminator", "tilix",          "lxterminal",     "qterminal",  "sakura",         "terminology",
      "guake",      "tilda",          "yakuake",        "kgx",        "ghostty",        "com.mitchellh.ghostty",
      "contour",    "cool-retro-term", "deepin-terminal", "tabby",    "hyper",          "blackbox"};
  // The first window found for the process decides, even if another of its windows has a different
  // class.
  if (const auto owners = clientWindowOwners()) {
    for (const WindowOwner& owner : *owners) {
      if (owner.processId == application.processId) {
        return terminalClasses.contains(owner.windowClass, Qt::CaseInsensitive);
      }
    }
  }
  return false;
}

bool X11Workspace::pastesPrimarySelection(const ApplicationInfo& application) const {
  if (application.processId <= 0) return false;
  static const QStringList primaryPasters{"xterm", "uxterm", "rxvt", "urxvt", "rxvt-unicode", "urxvtd", "urxvt256c"};
  // The executable's file name is tried first; the window class is consulted when that name is not
  // in the list.
  if (primaryPasters.contains(QFileInfo(readProcExe(application.processId)).fileName(), Qt::CaseInsensitive)) {
    return true;
  }
  if (const auto owners = clientWindowOwners()) {
    for (const WindowOwner& owner : *owners) {
      if (owner.processId == application.processId) {
        return primaryPasters.contains(owner.windowClass, Qt::CaseInsensitive);
      }
    }
  }
  return false;
}

bool X11Workspace::applicationExists(const QString& path) const {
  const QFileInfo info(path);
  if (!info.exists()) return false;
  // A desktop entry needs no execute permission. For other paths isFile() is needed as well,
  // because directories usually carry the execute bit.
  return path.endsWith(QStringLiteral(".desktop")) || (info.isFile() && info.isExecutable());
}

std::optional<QString> X11Workspace::pathForBundleIdentifier(const QString& bundleIdentifier) const {
  // The identifier is a file name without its suffix; a slash in it would lead the joined path
  // into another folder.
  if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/'))) return std::nullopt;
  for (const QString& dir : applicationFolders()) {
    const QString path = dir + QLatin1Char('/') + bundleIdentifier + QStringLiteral(".desktop");
    if (QFileInfo::exists(path)) return path;
  }
  return std::nullopt;
}

}  // namespace platform::linux_x11
