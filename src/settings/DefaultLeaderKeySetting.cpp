/*
 * Describes the default leader key and applies the sheet editor's reports to it. The key in use,
 * the latest report and the sheet's open flag are all held in SettingsContent, so instances made
 * on the same content see the same state. A valid report updates both the content and the
 * preferences; an error replaces only the latest report.
 */
#include "settings/DefaultLeaderKeySetting.h"

#include <QCoreApplication>

#include "common/KeyNames.h"
#include "model/KeyCodes.h"
#include "settings/SettingsContent.h"
#include "settings/SettingsTranslation.h"
#include "store/PreferencesManager.h"

namespace settings {

namespace {

// The names don't match the flags one to one: command maps to Ctrl and control to Super. The 0 at
// the end is reached only by a value outside the four cases.
quint32 modifierFlag(SingleTapModifier modifier) {
  switch (modifier) {
    case SingleTapModifier::command:
      return common::kCtrlModifierFlag;
    case SingleTapModifier::shift:
      return common::kShiftModifierFlag;
    case SingleTapModifier::option:
      return common::kAltModifierFlag;
    case SingleTapModifier::control:
      return common::kSuperModifierFlag;
  }
  return 0;
}

}  // namespace

QString DefaultLeaderKeySetting::summary(const LeaderKey& leaderKey) {
  if (const auto* hold = leaderKey.holdInfo()) return tr("Hold %1").arg(displayString(hold->keyCode));
  // Relies on a leader key that is not a hold being a tap, and below on a hot key that is not a
  // single modifier being a combination.
  const HotKey& hotKey = leaderKey.tapInfo()->hotKey;
  if (const auto* single = hotKey.singleModifierInfo()) {
    return tr("Tap %1").arg(common::modifierName(modifierFlag(single->singleTapModifier)));
  }
  const auto* combo = hotKey.comboInfo();
  return tr("Tap %1").arg(comboDisplayString(combo->modifiersCode, int(combo->keyCode)));
}

QString DefaultLeaderKeySetting::summary() const { return summary(m_content.defaultLeaderKey); }

void DefaultLeaderKeySetting::openSheet() {
  // The current key counts as a valid report, which is what makes errorMessage() return nothing.
  m_content.defaultLeaderKeyResult = m_content.defaultLeaderKey;
  m_content.isDefaultLeaderKeySheetPresented = true;
}

void DefaultLeaderKeySetting::closeSheet() { m_content.isDefaultLeaderKeySheetPresented = false; }

bool DefaultLeaderKeySetting::isSheetPresented() const { return m_content.isDefaultLeaderKeySheetPresented; }

void DefaultLeaderKeySetting::handleResult(const editor::LeaderKeyEditorState::Result& result) {
  // Kept before the type check, so an error is remembered and a later valid key clears it.
  m_content.defaultLeaderKeyResult = result;
  const auto* leaderKey = std::get_if<LeaderKey>(&result);
  if (!leaderKey) return;
  m_content.defaultLeaderKey = *leaderKey;
  m_content.preferences().setDefaultLeaderKeyForNewBindings(*leaderKey);
}

std::optional<QString> DefaultLeaderKeySetting::errorMessage() const {
  if (const auto* error = std::get_if<editor::SettingError>(&m_content.defaultLeaderKeyResult)) {
    return editor::message(*error);
  }
  return std::nullopt;
}

}  // namespace settings
