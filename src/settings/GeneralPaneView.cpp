/*
 * Lays out the general settings in titled sections and ties four checkboxes to the stored
 * settings. A toggle by the user goes through m_settings to be stored; refresh() goes the other
 * way and sets the boxes from what is stored, with their signals blocked so that showing a value
 * never writes it. The nested setting views handle their own edits, and refresh() passes on to
 * three of them.
 */
#include "settings/GeneralPaneView.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "settings/DefaultLeaderKeySettingView.h"
#include "settings/DelayControlsWidget.h"
#include "settings/DisabledApplicationsSettingView.h"
#include "settings/SearchTriggerSettingView.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsRowView.h"

namespace settings {

GeneralPaneView::GeneralPaneView(SettingsContent& content, QWidget* parent)
    : QWidget(parent), m_content(content), m_settings(content) {
  setObjectName(QStringLiteral("general-settings"));
  m_menuBarIcon = new QCheckBox(tr("Show Orvane in the system tray"));
  m_menuBarIcon->setObjectName(QStringLiteral("settings-menu-bar-icon-toggle"));
  m_launchAtLogin = new QCheckBox(tr("Open Orvane at login"));
  m_launchAtLogin->setObjectName(QStringLiteral("settings-launch-at-login-toggle"));
  m_classicLayout = new QCheckBox(tr("Use classic hint window layout"));
  m_classicLayout->setObjectName(QStringLiteral("settings-classic-hint-layout-toggle"));
  m_classicLayout->setToolTip(
      tr("Shows hints as a compact two-column key and action list. The modern layout shows icons, status badges, "
         "and nested shortcut previews."));
  m_sendDiagnostics = new QCheckBox(tr("Send crash and error reports"));
  m_sendDiagnostics->setObjectName(QStringLiteral("settings-send-diagnostics-toggle"));
  m_hintDelay = new HintWindowDelayControl(content.services().userDefaults);
  m_searchTrigger = new SearchTriggerSettingView(content);
  m_defaultLeaderKey = new DefaultLeaderKeySettingView(content);
  m_disabledApplications = new DisabledApplicationsSettingView(content);

  auto* learnMore = footnote({});
  // The colour is written into the link from the label's own palette. The translated text is
  // escaped because it lands inside HTML, and filling both places in one arg() call keeps a
  // percent sign in it from being taken for a placeholder.
  learnMore->setText(QStringLiteral("<a style=\"color: %1\" href=\"https://orvane.tirl.name/privacy/#diagnostics\">%2</a>")
                         .arg(learnMore->palette().color(QPalette::Link).name(), tr("Learn more").toHtmlEscaped()));
  learnMore->setOpenExternalLinks(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(settingsSection(tr("App"), {generalRow(tr("Tray Icon"), m_menuBarIcon),
                                                generalRow(tr("Login Item"), m_launchAtLogin),
                                                generalRow(tr("Disabled Apps"), m_disabledApplications)}));
  layout->addWidget(divider());
  layout->addWidget(
      settingsSection(tr("New Key Bindings"), generalRow(tr("Default Leader Key"), m_defaultLeaderKey)));
  layout->addWidget(divider());
  layout->addWidget(settingsSection(
      tr("Hints"),
      {generalRow(tr("Show Hints"),
                  stack({m_hintDelay, footnote(tr("Choose when the hint window appears after Orvane is ready. This "
                                                  "does not change when shortcuts become active."))},
                        8)),
       m_searchTrigger,
       generalRow(tr("Appearance"),
                  stack({m_classicLayout, footnote(tr("Classic layout is a compact key and action list. Modern "
                                                      "layout shows icons, status badges, and nested shortcut "
                                                      "previews."))},
                        6))}));
  layout->addWidget(divider());
  layout->addWidget(settingsSection(
      tr("Privacy"),
      generalRow(tr("Crash Reports"),
                 stack({m_sendDiagnostics,
                        stack({footnote(tr("Helps fix bugs and crashes. Turning this off stops error reports "
                                           "immediately; crash reporting changes take full effect after restart.")),
                               learnMore},
                              2)},
                       6))));
  layout->addStretch(1);

  // The boxes get their stored values before the handlers below are connected; later refreshes
  // depend on the signal blockers instead.
  refresh();
  connect(m_menuBarIcon, &QCheckBox::toggled, this, [this](bool on) { m_settings.setShowIconInMenuBar(on); });
  connect(m_launchAtLogin, &QCheckBox::toggled, this, [this](bool on) {
    // The setter returns the reason for a failure, or nothing when the change went through. By now
    // the box already shows the new state, so a failure has to be undone on screen as well.
    const std::optional<QString> failure = m_settings.setLaunchAtLogin(on);
    if (!failure) return;
    // A refused change leaves the switch showing what is stored, and says why.
    refresh();
    // `on` is the state that was asked for, not the one now shown: after a refused switch-on the
    // box is off again, yet the message speaks of opening at login.
    const QString message = on ? tr("Orvane could not be set to open at login.")
                               : tr("Orvane could not stop opening at login.");
    auto* box = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, window());
    box->setObjectName(QStringLiteral("settings-login-item-alert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(*failure);
    // open() returns at once, so the box outlives this handler and has to delete itself when it is
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  });
  connect(m_classicLayout, &QCheckBox::toggled, this,
          [this](bool on) { m_settings.setUsesClassicHintWindowLayout(on); });
  connect(m_sendDiagnostics, &QCheckBox::toggled, this,
          [this](bool on) { m_settings.setAutomaticallySendDiagnostics(on); });
}

void GeneralPaneView::refresh() {
  // The blockers last until the function returns. Without them, setChecked() would emit toggled()
  // whenever the value differs. After a refused switch-on, for example, the box is on and the
  // stored value off: setting it to off would call setLaunchAtLogin(false), and a failure there
  // would bring up a second alert.
  const QSignalBlocker b1(m_menuBarIcon), b2(m_launchAtLogin), b3(m_classicLayout), b4(m_sendDiagnostics);
  m_menuBarIcon->setChecked(m_settings.showIconInMenuBar());
  m_launchAtLogin->setChecked(m_settings.launchAtLogin());
  m_classicLayout->setChecked(m_settings.usesClassicHintWindowLayout());
  m_sendDiagnostics->setChecked(m_settings.automaticallySendDiagnostics());
  // These views emit through their own objects, so the blockers above do not silence them; each
  // one rereads its own state, the last of them the count of disabled applications.
  m_searchTrigger->refresh();
  m_defaultLeaderKey->refresh();
  m_disabledApplications->refresh();
}

// Settings may have changed while the pane was hidden, so the values are read again each time it
// is shown, in addition to the first read in the constructor.
void GeneralPaneView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

}  // namespace settings
