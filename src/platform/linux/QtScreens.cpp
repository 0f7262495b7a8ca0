#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform::linux_x11 {

namespace {
// Qt's geometry is in device-independent pixels; window frames are in the
// server's pixels.
ScreenInfo info(const QScreen* screen) {
  const qreal ratio = screen->devicePixelRatio();
  const auto scaled = [&](const QRect& r) {
    const QPoint origin = screen->geometry().topLeft();
    return QRect(origin + (r.topLeft() - origin) * ratio, r.size() * ratio);
  };
  return {scaled(screen->geometry()), scaled(screen->availableGeometry())};
}
}  // namespace

std::vector<ScreenInfo> QtScreens::screens() const {
  std::vector<ScreenInfo> result;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return result;
  for (const QScreen* screen : QGuiApplication::screens()) result.push_back(info(screen));
  return result;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return info(screen);
  return std::nullopt;
}

}  // namespace platform::linux_x11
