/*
 * Keeps one process-wide source, empty until set; a missing source and a source without an answer
 * both fall through to Qt's own area.
 */
#include "platform/UsableScreenArea.h"

#include <QScreen>

namespace platform {

namespace {
UsableScreenAreaSource& installedSource() {
  static UsableScreenAreaSource source;
  return source;
}
}  // namespace

QRect usableScreenArea(const QScreen& screen) {
  if (const auto& source = installedSource()) {
    if (const auto area = source(screen)) return *area;
  }
  return screen.availableGeometry();
}

void setUsableScreenAreaSource(UsableScreenAreaSource source) { installedSource() = std::move(source); }

}  // namespace platform
