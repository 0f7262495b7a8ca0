#include "settings/SettingsWindowController.h"

#include <QTimer>

#include "platform/UserDefaults.h"
#include "settings/SettingsPageView.h"
#include "settings/SettingsPanesView.h"
#include "settings/SettingsWindow.h"
#include "ui/SymbolIcon.h"

OrvaneSettingsWindowController::OrvaneSettingsWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), d(std::move(dependencies)) {
  NotificationCenter& center = *d.services.notificationCenter;
  m_observations.emplace_back(NotificationNames::OrvaneOpenDeveloperSettings,
                              [this](const QVariant&) { openDeveloperSettings(); }, this, center);
  m_observations.emplace_back(NotificationNames::OrvaneHideDeveloperSettings,
                              [this](const QVariant&) { hideDeveloperSettings(); }, this, center);
  m_observations.emplace_back(NotificationNames::OrvaneReloadSettingsPanes,
                              [this](const QVariant& object) { reloadSettingsPanes(object); }, this, center);
}

OrvaneSettingsWindowController::~OrvaneSettingsWindowController() {
  m_observations.clear();
  delete m_window.data();
}

SettingsWindow* OrvaneSettingsWindowController::window() const { return m_window.data(); }

std::vector<OrvaneSettingsPane> OrvaneSettingsWindowController::visiblePanes() const {
  return SettingsWindowPanePolicy::visiblePanes(*d.services.userDefaults);
}

SettingsWindow* OrvaneSettingsWindowController::makeWindow() {
  std::vector<SettingsWindow::Pane> panes;
  for (OrvaneSettingsPane pane : visiblePanes()) {
    const SettingsPaneEntry& entry = settingsPaneEntry(pane);
    SettingsWindow::Pane windowPane;
    windowPane.identifier = QString::fromLatin1(entry.identifier);
    windowPane.title = settingsPaneTitle(pane);
    // A symbol the kit lacks gives an empty image; the pane is still built.
    if (ui::hasSymbol(QString::fromLatin1(entry.symbol))) {
      windowPane.image = ui::symbolIcon(QString::fromLatin1(entry.symbol), QPalette::WindowText);
    }
    windowPane.content =
        new SettingsPageView(std::make_unique<SettingsContent>(d.services, pane), entry.makeView);
    windowPane.content->setAccessibleDescription(windowPane.title);
    windowPane.contentSize = QSize(kSettingsPaneContentWidth, entry.contentHeight);
    panes.push_back(std::move(windowPane));
  }
  auto* window = new SettingsWindow(std::move(panes));
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  return window;
}

void OrvaneSettingsWindowController::show(std::optional<OrvaneSettingsPane> pane) {
  if (!m_window) m_window = makeWindow();
  std::optional<QString> identifier;
  if (pane) identifier = QString::fromLatin1(settingsPaneEntry(*pane).identifier);
  m_window->showPane(identifier);
  if (d.activateWindow) d.activateWindow(m_window);
  // No control of the pane has the focus when the window opens.
  QTimer::singleShot(0, m_window, [window = m_window] {
    if (window) window->clearControlFocus();
  });
}

void OrvaneSettingsWindowController::rebuildController(std::optional<OrvaneSettingsPane> showing) {
  std::optional<QRect> frame;
  bool wasVisible = false;
  if (m_window) {
    frame = m_window->geometry();
    wasVisible = m_window->isVisible();
    m_window->hide();
    delete m_window.data();
  }
  m_window = makeWindow();
  if (frame) m_window->setRememberedFrame(*frame);
  if (wasVisible || showing) show(showing);
}

std::optional<OrvaneSettingsPane> OrvaneSettingsWindowController::selectedPane() const {
  if (!m_window) return std::nullopt;
  const std::optional<QString> identifier = m_window->selectedIdentifier();
  if (!identifier) return std::nullopt;
  for (const auto& entry : settingsPaneTable()) {
    if (QString::fromLatin1(entry.identifier) == *identifier) return entry.pane;
  }
  return std::nullopt;
}

void OrvaneSettingsWindowController::openDeveloperSettings() {
  StoredSettings::showsDeveloperDebugSettings.set(*d.services.userDefaults, true);
  rebuildController(OrvaneSettingsPane::developer);
}

void OrvaneSettingsWindowController::hideDeveloperSettings() {
  StoredSettings::showsDeveloperDebugSettings.set(*d.services.userDefaults, false);
  rebuildController(OrvaneSettingsPane::about);
}

void OrvaneSettingsWindowController::reloadSettingsPanes(const QVariant& object) {
  if (object.metaType() == QMetaType::fromType<OrvaneSettingsPane>()) {
    rebuildController(object.value<OrvaneSettingsPane>());
  } else {
    rebuildController(std::nullopt);
  }
}
