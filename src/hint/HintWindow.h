#pragma once
// The hint window as the application builds it: the panel, its controller and
// the desktop notifications they follow. The controller is the engine's
// EngineHintWindow.
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

#include "hint/HintPanel.h"
#include "hint/HintWindowController.h"

class QObject;

struct HintWindow {
  std::shared_ptr<HintPanel> panel;
  std::shared_ptr<HintWindowController> controller;
  std::shared_ptr<QObject> screenWatcher;

  // Missing clock, scheduler, icon provider and process id are filled with
  // the system's (main-thread timers). `windowing` keeps the panel on every
  // workspace; `activeWindowFrame` tells the panel where the window with the
  // keyboard focus is (HintPanel::setActiveWindowFrame).
  static HintWindow create(HintWindowController::Dependencies dependencies,
                           std::shared_ptr<platform::PanelWindowing> windowing,
                           std::function<std::optional<platform::FocusedWindowPlace>()> activeWindowFrame = {});
};
