#include "platform/linux/QtScreens.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "platform/UsableScreenArea.h"
#include "platform/linux/X11Struts.h"

#include <xcb/xcb.h>

namespace platform::linux_x11 {

namespace {
bool severalMonitors() { return QGuiApplication::screens().size() >= 2; }

// Qt's geometry is in device-independent pixels; window frames are in the
// server's pixels. The visible frame comes from the server as it is now, not
// from Qt: with several monitors Qt reports each one whole until the window
// manager's work area changes, and then cut by that one rectangle, which says
// nothing about each monitor; and once a monitor has gone, Qt keeps reporting
// the one left whole. Either can put a window under a panel.
ScreenInfo info(const QScreen* screen, const std::optional<RootStruts>& struts) {
  const qreal ratio = screen->devicePixelRatio();
  const auto scaled = [&](const QRect& r) {
    const QPoint origin = screen->geometry().topLeft();
    return QRect(origin + (r.topLeft() - origin) * ratio, r.size() * ratio);
  };
  ScreenInfo result{scaled(screen->geometry()), scaled(screen->availableGeometry())};
  if (!struts) return result;
  result.visibleFrame = usableArea(result.frame, struts->root, struts->struts);
  // With one monitor the work area describes it too, and it also keeps clear
  // of a panel the window manager draws itself without listing it as a
  // client (icewm's task bar).
  if (!severalMonitors() && struts->workArea) {
    const QRect both = result.visibleFrame & *struts->workArea;
    if (!both.isEmpty()) result.visibleFrame = both;
  }
  return result;
}

// The struts the app's own windows are placed by, kept between placements
// until something that can move them changes. Main thread.
class StrutCache final : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit StrutCache(QGuiApplication* app) : QObject(app), m_sources(rootPropertiesStrutsFollow()) {
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
      watch(screen);
      m_struts.reset();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { m_struts.reset(); });
    app->installNativeEventFilter(this);
  }

  const std::optional<RootStruts>& struts() {
    if (!m_struts) m_struts = readRootStruts();
    return *m_struts;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (!m_struts || !m_sources || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    const auto& atoms = m_sources->atoms;
    if (change->window == m_sources->root && std::find(atoms.begin(), atoms.end(), change->atom) != atoms.end())
      m_struts.reset();
    return false;  // Qt follows the work area too
  }

 private:
  void watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { m_struts.reset(); });
  }

  std::optional<StrutSources> m_sources;
  std::optional<std::optional<RootStruts>> m_struts;  // unset: read when next asked
};

QPointer<StrutCache>& installedCache() {
  static QPointer<StrutCache> cache;
  return cache;
}
}  // namespace

std::vector<ScreenInfo> QtScreens::screens() const {
  std::vector<ScreenInfo> result;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return result;
  const auto struts = readRootStruts();
  for (const QScreen* screen : QGuiApplication::screens()) result.push_back(info(screen, struts));
  return result;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return info(screen, readRootStruts());
  return std::nullopt;
}

void installUsableScreenAreas() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  delete installedCache().data();
  installedCache() = new StrutCache(app);
  setUsableScreenAreaSource([](const QScreen& screen) -> std::optional<QRect> {
    StrutCache* cache = installedCache().data();
    if (!cache) return std::nullopt;
    const auto& struts = cache->struts();
    if (!struts) return std::nullopt;
    const ScreenInfo server = info(&screen, struts);
    return deviceIndependentRect(server.visibleFrame, screen.geometry().topLeft(), screen.devicePixelRatio());
  });
}

}  // namespace platform::linux_x11
