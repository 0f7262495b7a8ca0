/*
 * Builds the settings window when it is first shown, keeps it while it is closed, and replaces it
 * when the set of panes may have changed. The visible panes are read from the user defaults only
 * while a window is being built, so a changed flag takes effect through a rebuild. Three
 * notifications lead there, two of them writing the developer flag first.
 */
#include "settings/SettingsWindowController.h"

#include <QTimer>

#include "platform/UserDefaults.h"
#include "settings/SettingsPageView.h"
#include "settings/SettingsPanesView.h"
#include "settings/SettingsWindow.h"
#include "ui/SymbolIcon.h"

namespace settings {

SettingsWindowController::SettingsWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), d(std::move(dependencies)) {
  // The notification center must be set in the services before the controller is made; it is
  // dereferenced here unchecked.
  NotificationCenter& center = *d.services.notificationCenter;
  m_observations.emplace_back(NotificationNames::OrvaneOpenDeveloperSettings,
                              [this](const QVariant&) { openDeveloperSettings(); }, this, center);
  m_observations.emplace_back(NotificationNames::OrvaneHideDeveloperSettings,
                              [this](const QVariant&) { hideDeveloperSettings(); }, this, center);
  m_observations.emplace_back(NotificationNames::OrvaneReloadSettingsPanes,
                              [this](const QVariant& object) { reloadSettingsPanes(object); }, this, center);
}

SettingsWindowController::~SettingsWindowController() {
  // The observations go first, since a handler run during teardown would build another window. The
  // window has no parent, so it is deleted here.
  m_observations.clear();
  delete m_window.data();
}

SettingsWindow* SettingsWindowController::window() const { return m_window.data(); }

std::vector<SettingsPane> SettingsWindowController::visiblePanes() const {
  return SettingsWindowPanePolicy::visiblePanes(*d.services.userDefaults);
}

SettingsWindow* SettingsWindowController::makeWindow() {
  std::vector<SettingsWindow::Pane> panes;
  for (SettingsPane pane : visiblePanes()) {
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
    // The height leaves out the toolbar, which SettingsWindow::select adds: the general pane asks
    // for 700 by 660 plus the toolbar's height.
    windowPane.contentSize = QSize(kSettingsPaneContentWidth, entry.contentHeight);
    panes.push_back(std::move(windowPane));
  }
  auto* window = new SettingsWindow(std::move(panes));
  // Closing only hides the window, so the next show brings back the same one with its selected
  // pane.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  return window;
}

void SettingsWindowController::show(std::optional<SettingsPane> pane) {
  if (!m_window) m_window = makeWindow();
  std::optional<QString> identifier;
  if (pane) identifier = QString::fromLatin1(settingsPaneEntry(*pane).identifier);
  m_window->showPane(identifier);
  if (d.activateWindow) d.activateWindow(m_window);
  // No control of the pane has the focus when the window opens.
  QTimer::singleShot(0, m_window, [window = m_window] {
    // Runs on a later turn of the event loop, because showPane clears the focus before the window
    // is shown, and showing or activating it can move the focus again.
    if (window) window->clearControlFocus();
  });
}

void SettingsWindowController::rebuildController(std::optional<SettingsPane> showing) {
  std::optional<QRect> frame;
  bool wasVisible = false;
  if (m_window) {
    frame = m_window->geometry();
    wasVisible = m_window->isVisible();
    m_window->hide();
    // This deletes every page and control at once, so a control must not cause a rebuild from
    // inside its own click handler; SettingsContent::postAfterCurrentEvent exists for that.
    delete m_window.data();
  }
  m_window = makeWindow();
  // Has to come before show: the first selection then keeps this frame instead of fitting the
  // window to the pane, and uses the frame up.
  if (frame) m_window->setRememberedFrame(*frame);
  // A hidden window stays hidden unless a pane is asked for. The new window has no selection yet,
  // so with `showing` empty it opens on the first pane, not the one shown before.
  if (wasVisible || showing) show(showing);
}

std::optional<SettingsPane> SettingsWindowController::selectedPane() const {
  if (!m_window) return std::nullopt;
  const std::optional<QString> identifier = m_window->selectedIdentifier();
  if (!identifier) return std::nullopt;
  for (const auto& entry : settingsPaneTable()) {
    if (QString::fromLatin1(entry.identifier) == *identifier) return entry.pane;
  }
  return std::nullopt;
}

void SettingsWindowController::openDeveloperSettings() {
  // Written before the rebuild, which reads it; otherwise the developer pane would have no page
  // and the first pane would show.
  StoredSettings::showsDeveloperDebugSettings.set(*d.services.userDefaults, true);
  rebuildController(SettingsPane::developer);
}

void SettingsWindowController::hideDeveloperSettings() {
  StoredSettings::showsDeveloperDebugSettings.set(*d.services.userDefaults, false);
  rebuildController(SettingsPane::about);
}

void SettingsWindowController::reloadSettingsPanes(const QVariant& object) {
  // Only a variant holding exactly a SettingsPane names a pane, and it also opens a hidden window;
  // anything else just rebuilds.
  if (object.metaType() == QMetaType::fromType<SettingsPane>()) {
    rebuildController(object.value<SettingsPane>());
  } else {
    rebuildController(std::nullopt);
  }
}

}  // namespace settings
