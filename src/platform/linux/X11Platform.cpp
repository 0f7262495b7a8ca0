#include "platform/linux/X11Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/Services.h"
#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/X11EventTap.h"

// X11 headers last: they define macros (None, Bool, Status) that clash with other headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::linux_x11 {
namespace {

// One Xlib connection for the services of this file, opened on first use.
// Xlib calls from several threads are serialised by the mutex.
struct X11Connection {
  std::mutex mutex;
  Display* display = nullptr;
  bool tried = false;

  Display* get() {
    if (!tried) {
      tried = true;
      if (qEnvironmentVariableIsSet("DISPLAY")) display = XOpenDisplay(nullptr);
    }
    return display;
  }
  static X11Connection& shared() {
    static X11Connection connection;
    return connection;
  }
};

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

// --- Keyboard layout -------------------------------------------------------

struct X11KeyboardLayout::Impl {};

X11KeyboardLayout::X11KeyboardLayout() : d(std::make_unique<Impl>()) {}
X11KeyboardLayout::~X11KeyboardLayout() = default;

bool X11KeyboardLayout::hasLayoutData() const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  return x.get() != nullptr;
}

KeyTranslation X11KeyboardLayout::translate(int macKeyCode) const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return {-50, {}};
  const auto keycode = xKeycodeForMacKeyCode(macKeyCode);
  if (!keycode) return {-50, {}};
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(*keycode), state.group, 0);
  if (sym == NoSymbol) return {0, {}};
  char buffer[16] = {};
  const int n = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(sym), buffer, sizeof buffer);
  if (n <= 0) return {0, {}};
  return {0, QString::fromUtf8(buffer)};
}

// --- Workspace ---------------------------------------------------------------

struct X11Workspace::Impl {};

X11Workspace::X11Workspace() : d(std::make_unique<Impl>()) {}
X11Workspace::~X11Workspace() = default;

namespace {

std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success || !data || count == 0) {
    if (data) XFree(data);
    return std::nullopt;
  }
  const unsigned long value = format == 32 ? *reinterpret_cast<unsigned long*>(data) : 0;
  XFree(data);
  return value;
}

// A property holding a list of 32-bit items (windows, atoms) of the given type.
std::vector<unsigned long> longListProperty(Display* display, Window window, const char* name, Atom itemType,
                                            long maxItems) {
  std::vector<unsigned long> out;
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return out;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, maxItems, False, itemType, &type, &format, &count, &after, &data) ==
          Success && data && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::vector<Window> windowListProperty(Display* display, const char* name) {
  return longListProperty(display, DefaultRootWindow(display), name, XA_WINDOW, 65536);
}

QString windowClass(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return {};
  const QString cls = hint.res_class ? QString::fromLocal8Bit(hint.res_class) : QString();
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return cls;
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

namespace {

std::vector<Atom> atomListProperty(Display* display, Window window, const char* name) {
  return longListProperty(display, window, name, XA_ATOM, 1024);
}

}  // namespace

std::optional<QList<QVariantMap>> X11WindowList::onScreenWindowsFrontToBack() const {
  auto& x = X11Connection::shared();
  std::lock_guard lock(x.mutex);
  Display* display = x.get();
  if (!display) return std::nullopt;
  std::vector<Window> stacking = windowListProperty(display, "_NET_CLIENT_LIST_STACKING");
  const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  const Atom below = XInternAtom(display, "_NET_WM_STATE_BELOW", False);
  const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  const std::set<Atom> floatingTypes = {
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False),
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False),
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False),
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False),
      XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False),
  };
  const Atom desktopType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  QList<QVariantMap> out;
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    const Window w = *it;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, w, &attributes)) continue;
    const auto types = atomListProperty(display, w, "_NET_WM_WINDOW_TYPE");
    if (std::find(types.begin(), types.end(), desktopType) != types.end()) continue;
    const auto states = atomListProperty(display, w, "_NET_WM_STATE");
    auto has = [&](Atom a) { return std::find(states.begin(), states.end(), a) != states.end(); };
    int layer = 0;
    if (has(above) || std::any_of(types.begin(), types.end(), [&](Atom t) { return floatingTypes.count(t) > 0; })) {
      layer = 3;
    } else if (has(below)) {
      layer = -1;
    }
    const bool onscreen = attributes.map_state == IsViewable && !has(hidden);
    if (!onscreen) continue;  // on-screen windows only
    QVariantMap entry{{kWindowLayer, layer}, {kWindowIsOnscreen, true}};
    if (const auto pid = cardinalProperty(display, w, "_NET_WM_PID")) {
      entry.insert(kWindowOwnerPID, static_cast<qint64>(*pid));
    }
    out.append(entry);
  }
  return out;
}

void installX11Platform() {
  installService<KeyboardLayout>(std::make_shared<X11KeyboardLayout>());
  installService<KeyEventPoster>(std::make_shared<XTestKeyEventPoster>());
  installService<EventTap>(std::make_shared<X11EventTap>());
  installService<Workspace>(std::make_shared<X11Workspace>());
  installService<WindowList>(std::make_shared<X11WindowList>());
}

}  // namespace platform::linux_x11
