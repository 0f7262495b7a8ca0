#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/linux/X11Struts.h"

namespace platform::linux_x11 {

namespace {
// Qt's geometry is in device-independent pixels; window frames are in the
// server's pixels.
ScreenInfo info(const QScreen* screen, const std::optional<RootStruts>& struts) {
  const qreal ratio = screen->devicePixelRatio();
  const auto scaled = [&](const QRect& r) {
    const QPoint origin = screen->geometry().topLeft();
    return QRect(origin + (r.topLeft() - origin) * ratio, r.size() * ratio);
  };
  ScreenInfo result{scaled(screen->geometry()), scaled(screen->availableGeometry())};
  if (struts) result.visibleFrame = usableArea(result.frame, struts->root, struts->struts);
  return result;
}

// Qt applies _NET_WORKAREA only with a single monitor and otherwise reports
// each monitor whole, which would put windows under a panel.
std::optional<RootStruts> strutsIfSeveralMonitors() {
  if (QGuiApplication::screens().size() < 2) return std::nullopt;
  return readRootStruts();
}
}  // namespace

std::vector<ScreenInfo> QtScreens::screens() const {
  std::vector<ScreenInfo> result;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return result;
  const auto struts = strutsIfSeveralMonitors();
  for (const QScreen* screen : QGuiApplication::screens()) result.push_back(info(screen, struts));
  return result;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return info(screen, strutsIfSeveralMonitors());
  return std::nullopt;
}

}  // namespace platform::linux_x11
