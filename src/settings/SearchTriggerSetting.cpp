/*
 * Keeps three things in step: the stored trigger key, the page's current selection and the key
 * remembered while the trigger is off. In the page's copies, -1 stands for no key. Both changing
 * methods write the preference and then call readBack(), so the selection follows what was really
 * stored. Conflicts are worked out afresh from the stored key and the page's bindings at each
 * call.
 */
#include "settings/SearchTriggerSetting.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <algorithm>

#include "platform/UserDefaults.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsTranslation.h"
#include "store/NotificationNames.h"
#include "store/PreferencesManager.h"

namespace settings {

int SearchTriggerSetting::activeSelectionValue() const {
  return m_content.hintSearchTriggerSelectionValue == -1 ? m_content.hintSearchTriggerKeyBeforeNever
                                                         : m_content.hintSearchTriggerSelectionValue;
}

bool SearchTriggerSetting::isNever() const { return m_content.hintSearchTriggerSelectionValue == -1; }

void SearchTriggerSetting::readBack() {
  // A preference without a key becomes -1, which is what isNever() tests.
  m_content.hintSearchTriggerSelectionValue = m_content.preferences().hintSearchTriggerKeyCode().value_or(-1);
}

void SearchTriggerSetting::select(int keyCode) {
  m_content.hintSearchTriggerKeyBeforeNever = keyCode;
  m_content.preferences().setHintSearchTriggerKeyCode(keyCode == -1 ? std::nullopt : std::optional<int>(keyCode));
  readBack();
}

void SearchTriggerSetting::setNever(bool never) {
  if (never) {
    // Without this check, a second setNever(true) would replace the remembered key with -1. With
    // 44 selected, the first call remembers 44 and later ones leave it alone.
    if (m_content.hintSearchTriggerSelectionValue != -1) {
      m_content.hintSearchTriggerKeyBeforeNever = m_content.hintSearchTriggerSelectionValue;
    }
    m_content.userDefaults().setNumber(PreferenceKeys::HintSearchTriggerKeyCode, -1);
  } else {
    const int before = m_content.hintSearchTriggerKeyBeforeNever;
    m_content.preferences().setHintSearchTriggerKeyCode(before == -1 ? std::nullopt : std::optional<int>(before));
  }
  readBack();
}

std::vector<editor::ReservedTriggerConflict> SearchTriggerSetting::conflicts() const {
  static const std::vector<FlatKeysAndActionRow> none;
  return editor::ReservedTriggerConflict::conflicts(m_content.preferences().hintSearchTriggerKeyCode(),
                                            m_content.bindings() ? *m_content.bindings() : none);
}

QString SearchTriggerSetting::conflictSummary() const {
  const auto found = conflicts();
  // Enabled conflicts take precedence: one enabled and three disabled are reported as 1 enabled.
  // With no conflicts the last sentence would be returned with 0, so ask for a summary only when
  // conflicts() is not empty.
  const auto enabled = std::count_if(found.begin(), found.end(),
                                     [](const editor::ReservedTriggerConflict& c) { return c.conflictingRow.enabled; });
  const QLocale locale;
  if (enabled == 1) return tr("The Search Trigger conflicts with 1 enabled key binding.");
  if (enabled > 1) {
    return tr("The Search Trigger conflicts with %1 enabled key bindings.").arg(locale.toString(qlonglong(enabled)));
  }
  if (found.size() == 1) return tr("The Search Trigger only conflicts with 1 disabled key binding.");
  return tr("The Search Trigger only conflicts with %1 disabled key bindings.")
      .arg(locale.toString(qulonglong(found.size())));
}

QString SearchTriggerSetting::hiddenConflictsText() const {
  const auto count = conflicts().size();
  // Seven conflicts give 2 more. Returning early also keeps the unsigned subtraction below from
  // wrapping round.
  if (count <= maximumShownConflicts) return {};
  return tr("%1 more conflicts not shown.").arg(QLocale().toString(qulonglong(count - maximumShownConflicts)));
}

void SearchTriggerSetting::showKeyBindingRow(const FlatKeysAndActionRow& row) const {
  if (m_content.services().showBinding) {
    m_content.services().showBinding(row.id);
    return;
  }
  if (m_content.services().showKeyBindingsWindow) m_content.services().showKeyBindingsWindow();
  NotificationCenter* center = m_content.services().notificationCenter;
  if (!center) return;
  // The id is copied because `row` may be gone when the timer fires. The lambda holds neither
  // `this` nor `row`, but the notification center must still exist by then.
  const QUuid id = row.id;
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [center, id] { center->post(NotificationNames::OrvaneShowKeyBindingRow, QVariant::fromValue(id)); });
}

}  // namespace settings
