/*
 * Supplies the developer pane's fixed tables and command text, and carries out its actions. The
 * tables are built once and handed out by reference. The model owns no state: the toast position,
 * the copied flag and the stored switches belong to the SettingsContent it refers to, and so do
 * the services it calls. Where a change concerns the panes themselves, the setting is stored first
 * and a notification is posted afterwards.
 */
#include "settings/DebugSettingsSupport.h"

#include <QDir>
#include <QUrl>

#include "common/Paths.h"
#include "platform/Opener.h"
#include "store/NotificationNames.h"

namespace settings {

// Texts the developer pane translates (under the folder's context) when it shows them.
#define PANE_TEXT(text) QT_TRANSLATE_NOOP("settings", text)

namespace DebugSettingsSupport {

// Built on the first call; the reference stays valid until the program ends.
const std::vector<TestToast>& testToasts() {
  static const std::vector<TestToast> toasts{
      {"Saved nothing. Learned everything.", "checkmark.circle.fill"},
      {"This toast has moved to the lower-right district.", "arrow.down.right.circle.fill"},
      {"Notification permission said no, so I dressed up as a tiny panel.", "exclamationmark.triangle.fill"},
      {"Still nonactivating. Still minding my own business.", "hand.raised.fill"},
      {"If this line truncates cleanly, the layout did its job and can take the afternoon off.", "text.alignleft"},
      {"Stack test: click faster than your doubts.", "rectangle.stack.fill"},
  };
  return toasts;
}

// The texts are only marked for translation here, so the table holds the English source and
// whoever shows it must translate. Each entry points at the StoredSettings object itself, and
// setSwitch relies on that address to recognise a switch.
const std::vector<Switch>& debugInterfaceSwitches() {
  static const std::vector<Switch> switches{
      {PANE_TEXT("Launch"), PANE_TEXT("Do not show Key Bindings window on launch"),
       PANE_TEXT("Keeps Orvane hidden at app launch. Explicit menu commands and orvane:// links can still open the Key "
                 "Bindings window."),
       &StoredSettings::suppressKeyBindingsWindowOnLaunch},
      {PANE_TEXT("App Scope"), PANE_TEXT("Show App Scope editing mode"),
       PANE_TEXT("Shows the App Scope editing context picker in the key bindings window."),
       &StoredSettings::showsDebugAppScopeEditingMode},
      {PANE_TEXT("AI"), PANE_TEXT("Show AI integration options"), "", &StoredSettings::showsDebugAIIntegrationOptions},
      {PANE_TEXT("Actions"), PANE_TEXT("Show Insert Text action"),
       PANE_TEXT("Shows the experimental Insert Text action in key binding action pickers."),
       &StoredSettings::showsDebugInsertTextAction},
      {PANE_TEXT("Actions"), PANE_TEXT("Show Move/Resize Window action"),
       PANE_TEXT("Shows the Move/Resize Window action in key binding action pickers."),
       &StoredSettings::showsDebugWindowLayoutAction},
      {PANE_TEXT("Keyboard"), PANE_TEXT("Strict event order for fast Space typing"),
       PANE_TEXT(
           "While fast Space typing is being replayed as normal input, also route other keys through the same replay "
           "path so the frontmost app receives every event in its original order. Keys gain one extra event-pipeline "
           "hop during the brief replay window."),
       &StoredSettings::strictNormalTypingReplayOrdering},
      {PANE_TEXT("Overlays"), PANE_TEXT("Enable disabled app overlay detection (default on)"),
       PANE_TEXT("Debug switch for measuring the background overlay detector used by disabled applications."),
       &StoredSettings::isDebugDisabledAppOverlayDetectionEnabled},
  };
  return switches;
}

QString shellQuoted(const QString& path) {
  QString quoted = path;
  // Nothing can be escaped inside single quotes, so each one closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'. This must happen before the outer quotes are
  // added, or they would be replaced too.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString cliCommandsText(const QString& cliPath) {
  // Only the path is quoted; the arguments below are fixed words that the shell must split.
  const QString tool = shellQuoted(cliPath);
  return QStringList{tool + QStringLiteral(" --json docs"),
                     tool + QStringLiteral(" --json bindings list --fields id,shortcut,action,enabled"),
                     tool + QStringLiteral(" --json bindings conflicts")}
      .join(QLatin1Char('\n'));
}

}  // namespace DebugSettingsSupport

void DebugSettingsModel::showTestToast(int index) {
  const auto& toasts = DebugSettingsSupport::testToasts();
  const int count = static_cast<int>(toasts.size());
  // The remainder of a negative number is negative in C++, so count is added and the remainder
  // taken again: with six toasts, -1 gives -1, then 5, the last toast. The count is an int because
  // an unsigned one would convert a negative index to a huge number first.
  const auto& toast = toasts[static_cast<std::size_t>(((index % count) + count) % count)];
  // The callback is optional; without it nothing is shown.
  if (m_content.services().showToast) {
    m_content.services().showToast(QString::fromUtf8(toast.message), 4.0, QString::fromUtf8(toast.symbol));
  }
}

void DebugSettingsModel::showNextTestToast() {
  showTestToast(m_content.toastTestIndex);
  // Wraps from 5 back to 0. The position is kept in the content, so a new model on the same
  // content carries on where the last one stopped.
  m_content.toastTestIndex =
      (m_content.toastTestIndex + 1) % static_cast<int>(DebugSettingsSupport::testToasts().size());
}

QString DebugSettingsModel::openConfigFolder(const QString& folder) {
  QDir().mkpath(folder);  // a failure shows in the file manager's own message
  // Without an opener the folder is still created and its path returned. fromLocalFile also copes
  // with characters such as # or % that have a meaning in a URL.
  if (platform::Opener* opener = m_content.services().opener.get()) opener->openURL(QUrl::fromLocalFile(folder));
  return folder;
}

QString DebugSettingsModel::openConfigFolder() {
  return openConfigFolder(common::paths::applicationSupportDirectory());
}

void DebugSettingsModel::copyCLICommands(const QString& cliPath, std::function<void()> changed) {
  m_content.copyText(DebugSettingsSupport::cliCommandsText(cliPath));
  m_content.flashCopied(m_content.didCopyCLICommands, std::move(changed));
}

void DebugSettingsModel::setSwitch(const StoredBoolSetting& setting, bool on) {
  m_content.set(setting, on);
  // Compares addresses, not values: a copy of the setting would be stored but would not reload the
  // panes.
  if (&setting == &StoredSettings::showsDebugAIIntegrationOptions) {
    m_content.postAfterCurrentEvent(NotificationNames::OrvaneReloadSettingsPanes,
                                    QVariant::fromValue(SettingsPane::developer));
  }
}

void DebugSettingsModel::hideDeveloperTools() {
  // Stored before the notice goes out, so that whoever answers it finds the tools already hidden.
  m_content.set(StoredSettings::showsDeveloperDebugSettings, false);
  m_content.postAfterCurrentEvent(NotificationNames::OrvaneHideDeveloperSettings);
}

void DebugSettingsModel::showInputActivityLog() {
  if (m_content.services().showInputActivityLog) m_content.services().showInputActivityLog();
}

}  // namespace settings
