#pragma once
// Pictures of the app's windows for a person to look at: saved only when
// ORVANE_TEST_SCREENSHOTS names a folder, as <name>.png.
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include "desktop/OrvaneApp.h"

namespace orvanetest {

inline void saveWindowPicture(const XWindow& window, const QString& name) {
  const QString folder = qEnvironmentVariable("ORVANE_TEST_SCREENSHOTS");
  if (folder.isEmpty() || !QGuiApplication::primaryScreen()) return;
  QDir().mkpath(folder);
  const QRect area = window.geometry;
  QGuiApplication::primaryScreen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .save(QDir(folder).filePath(name + ".png"));
}

}  // namespace orvanetest
