/*
 * Builds the panel and its controller, fills in missing dependencies and passes screen changes on
 * to the controller. The panel comes first because the controller takes it as its host; the panel
 * then gets a plain pointer back, which avoids an ownership cycle. The watcher is the context
 * object of the connections, so they end with it.
 */
#include "hint/HintWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <unistd.h>

#include "hint/HintApplicationIcons.h"

HintWindow HintWindow::create(HintWindowController::Dependencies d,
                              std::shared_ptr<platform::PanelWindowing> windowing,
                              std::function<std::optional<platform::FocusedWindowPlace>()> activeWindowFrame) {
  if (!d.clock) d.clock = common::Clock::system();
  if (!d.scheduler) d.scheduler = std::make_shared<common::QtScheduler>();
  if (!d.iconProvider) d.iconProvider = HintApplicationIcons::cachedProvider();
  if (d.ownProcessId == 0) d.ownProcessId = ::getpid();
  HintWindow window;
  window.panel = std::make_shared<HintPanel>(std::move(windowing));
  window.panel->setActiveWindowFrame(std::move(activeWindowFrame));
  window.controller = std::make_shared<HintWindowController>(std::move(d), window.panel);
  window.panel->setController(window.controller.get());

  // Screens coming, going or changing their usable area move a visible panel.
  window.screenWatcher = std::make_shared<QObject>();
  QObject* watcher = window.screenWatcher.get();
  // The connections hold the controller weakly: they do not prolong its life, and a change after
  // its end does nothing.
  std::weak_ptr<HintWindowController> weak = window.controller;
  auto changed = [weak] {
    if (auto controller = weak.lock()) controller->screenParametersDidChange();
  };
  auto watch = [watcher, changed](QScreen* screen) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, watcher, changed);
    QObject::connect(screen, &QScreen::geometryChanged, watcher, changed);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  // A screen plugged in later needs its own geometry connections before the change is reported.
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, watcher, [watch, changed](QScreen* screen) {
    watch(screen);
    changed();
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, watcher, changed);
  QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, watcher, changed);
  return window;
}
