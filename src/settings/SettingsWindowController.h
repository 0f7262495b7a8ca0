#pragma once
// Owns the settings window: builds it from the visible panes, shows it at a
// requested pane (as the active window; a second request raises the same
// window), and rebuilds it, keeping its frame, when the developer tools are
// revealed or hidden or the panes are reloaded.
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "store/NotificationNames.h"
#include "settings/SettingsContent.h"

class QWidget;

namespace settings {

class SettingsWindow;

class SettingsWindowController : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    SettingsServices services;  // the notification centre is required
    // Asks the window manager to make the window the active one.
    std::function<void(QWidget* window)> activateWindow;
  };
  explicit SettingsWindowController(Dependencies dependencies, QObject* parent = nullptr);
  ~SettingsWindowController() override;

  // Shows the window at `pane`; none keeps the pane last shown (the first
  // for a new window). Builds the window first when there is none.
  void show(std::optional<SettingsPane> pane);
  // Replaces the window by one of the current visible panes, in the same
  // frame; shows it when the old one was visible or a pane is given.
  void rebuildController(std::optional<SettingsPane> showing);
  std::vector<SettingsPane> visiblePanes() const;

  // The current window (null before the first show or rebuild).
  SettingsWindow* window() const;
  std::optional<SettingsPane> selectedPane() const;

 private:
  SettingsWindow* makeWindow();
  void openDeveloperSettings();
  void hideDeveloperSettings();
  void reloadSettingsPanes(const QVariant& object);

  Dependencies d;
  QPointer<SettingsWindow> m_window;
  std::vector<NotificationObservation> m_observations;
};

}  // namespace settings
