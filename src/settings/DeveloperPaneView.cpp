/*
 * Builds the developer pane and ties its switches and buttons to the model that carries out the
 * actions. Each switch is made by one helper that registers it under its setting's key, so one
 * loop can bring them all up to date. User changes go from the switch to the model; refresh goes
 * the other way, from the stored values to the switches, with signals blocked. It runs at
 * construction, at each show and after the command lines have been copied.
 */
#include "settings/DeveloperPaneView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "settings/AIIntegrationSupport.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsRowView.h"
#include "settings/SettingsTranslation.h"
#include "ui/InspectorControls.h"
#include "ui/SystemColors.h"

namespace settings {

// Creates a switch without a parent; the layout it is put in adopts it. The setting is kept by
// address in both the map and the connection, so it must outlive the pane and cannot be a
// temporary.
QCheckBox* DeveloperPaneView::makeToggle(const char* title, const char* help, const StoredBoolSetting& setting) {
  auto* toggle = new QCheckBox(settings::tr(title));
  // The object name is built from the key, so a changed key also changes the name by which the
  // widget can be found.
  toggle->setObjectName(QStringLiteral("settings-debug-") + setting.key);
  // Both a null and an empty help text mean no tooltip.
  if (help && *help) toggle->setToolTip(settings::tr(help));
  // A second switch for the same key would replace this entry, and refresh would then no longer
  // reach the first one.
  m_toggles[setting.key] = {toggle, &setting};
  connect(toggle, &QCheckBox::toggled, this, [this, &setting](bool on) { m_model.setSwitch(setting, on); });
  return toggle;
}

DeveloperPaneView::DeveloperPaneView(SettingsContent& content, QWidget* parent)
    : QWidget(parent), m_content(content), m_model(content) {
  setObjectName(QStringLiteral("developer-settings"));
  auto* intro = new QLabel(tr("Local diagnostics and development options."));
  intro->setWordWrap(true);
  intro->setFont(ui::captionFont(intro->font()));
  QPalette palette = intro->palette();
  palette.setColor(QPalette::WindowText, ui::SystemColors::secondaryLabel(palette));
  intro->setPalette(palette);

  // Rows of one or two switches, in the table's order.
  std::vector<QWidget*> rows;
  const auto& switches = DebugSettingsSupport::debugInterfaceSwitches();
  // Neighbouring switches with the same row text share a row, two at most. Entries with the rows
  // A, A, B give one row of two switches and one of a single switch; a third A in succession would
  // start a new row with the same title.
  for (std::size_t i = 0; i < switches.size(); ++i) {
    const auto& item = switches[i];
    QCheckBox* first = makeToggle(item.title, item.help, *item.setting);
    // The bound is checked before the next entry is read, and qstrcmp compares the characters
    // rather than the pointers.
    if (i + 1 < switches.size() && qstrcmp(switches[i + 1].row, item.row) == 0) {
      // The extra increment consumes the second switch, so the loop does not give it a row again.
      const auto& next = switches[++i];
      rows.push_back(generalRow(settings::tr(item.row), stack({first, makeToggle(next.title, next.help, *next.setting)}, 6)));
    } else {
      rows.push_back(generalRow(settings::tr(item.row), first));
    }
  }
  auto* debugSection = new QWidget;
  auto* debugLayout = new QVBoxLayout(debugSection);
  debugLayout->setContentsMargins(0, 0, 0, 0);
  debugLayout->setSpacing(10);
  for (QWidget* row : rows) debugLayout->addWidget(row);

  // Goes through the same helper as the table's switches, so refresh and toggle() cover it too.
  QCheckBox* recording =
      makeToggle("Record recent input activity", "", StoredSettings::isDebugInputActivityRecordingEnabled);
  // %L1 inserts the capacity with the digit grouping of the locale, and the number comes from the
  // constant, so text and limit cannot drift apart.
  auto* recordingNote = footnote(
      tr("Captures key events, engine decisions, executed actions, and app switches to explain why a key press was "
         "or was not recognized as a leader key. Kept in memory only (last %L1 entries); never written to disk or "
         "sent anywhere.")
          .arg(DebugSettingsSupport::kInputActivityCapacity));
  recordingNote->setObjectName(QStringLiteral("settings-input-activity-footnote"));
  m_activityLog = new QPushButton(tr("Open Activity Log\u2026"));
  m_activityLog->setObjectName(QStringLiteral("settings-open-activity-log-button"));
  m_testToast = new QPushButton(tr("Show Test Toast"));
  m_testToast->setObjectName(QStringLiteral("settings-show-test-toast-button"));
  m_testToast->setToolTip(
      tr("Shows one nonactivating toast per click. Click repeatedly to test stacking, overflow, and reflow."));
  m_openConfig = new QPushButton(tr("Open Config Folder"));
  m_openConfig->setObjectName(QStringLiteral("settings-open-config-folder-button"));
  m_copyCommands = new QPushButton(tr("Copy CLI Commands"));
  m_copyCommands->setObjectName(QStringLiteral("settings-copy-cli-commands-button"));
  m_hide = new QPushButton(tr("Hide Developer Tools"));
  m_hide->setObjectName(QStringLiteral("settings-hide-developer-tools-button"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(intro);
  layout->addWidget(settingsSection(tr("Debug Interface"), debugSection));
  layout->addWidget(divider());
  layout->addWidget(
      settingsSection(tr("Input Activity"), {generalRow(tr("Recording"), stack({recording, recordingNote}, 6)),
                                             generalRow(tr("Log"), stack({m_activityLog}, 0))}));
  layout->addWidget(divider());
  layout->addWidget(settingsSection(tr("Toast"), generalRow(tr("Single"), stack({m_testToast}, 0))));
  layout->addWidget(divider());
  layout->addWidget(settingsSection(tr("Support"), {generalRow(tr("Configuration"), stack({m_openConfig}, 0)),
                                                    generalRow(tr("CLI"), stack({m_copyCommands}, 0)),
                                                    generalRow(tr("Developer Tools"), stack({m_hide}, 0))}));
  layout->addStretch(1);

  // Sets the stored values before the pane is first shown.
  refresh();
  connect(m_activityLog, &QPushButton::clicked, this, [this] { m_model.showInputActivityLog(); });
  connect(m_testToast, &QPushButton::clicked, this, [this] { m_model.showNextTestToast(); });
  connect(m_openConfig, &QPushButton::clicked, this, [this] { m_model.openConfigFolder(); });
  connect(m_copyCommands, &QPushButton::clicked, this, [this] {
    // The callback may run after the pane has been destroyed, so it holds a QPointer, which turns
    // null then, instead of a bare this. The refresh updates the button's text.
    m_model.copyCLICommands(AIIntegrationSupport::cliPath(), [self = QPointer<DeveloperPaneView>(this)] {
      if (self) self->refresh();
    });
  });
  connect(m_hide, &QPushButton::clicked, this, [this] { m_model.hideDeveloperTools(); });
}

// Returns null for a key that has no switch on this pane.
QCheckBox* DeveloperPaneView::toggle(const QString& key) const {
  const auto it = m_toggles.find(key);
  return it == m_toggles.end() ? nullptr : it->second.first;
}

void DeveloperPaneView::refresh() {
  for (const auto& [key, entry] : m_toggles) {
    // Without the blocker, setChecked would emit toggled for each changed value, and the handler
    // would send the value just read back to the model as if the user had switched it.
    const QSignalBlocker blocker(entry.first);
    entry.first->setChecked(m_content.value(*entry.second));
  }
  // The button's text follows a flag in the shared content, so it stays "Copied" for as long as
  // that flag is set.
  m_copyCommands->setText(m_content.didCopyCLICommands ? tr("Copied") : tr("Copy CLI Commands"));
}

// Reads the values again at each show, because they can change elsewhere while the pane is hidden.
void DeveloperPaneView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

}  // namespace settings
