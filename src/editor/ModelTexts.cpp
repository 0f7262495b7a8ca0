#include "editor/ModelTexts.h"

#include "editor/EditorText.h"
#include "model/ActionTexts.h"
#include "model/KeyCodes.h"
#include "model/WindowLayout.h"

namespace editor {

QString hotKeyText(const HotKey& hotKey) {
  if (const auto* single = hotKey.singleModifierInfo()) {
    switch (single->singleTapModifier) {
      case SingleTapModifier::command: return QStringLiteral("⌘ Command");
      case SingleTapModifier::shift: return QStringLiteral("⇧ Shift");
      case SingleTapModifier::option: return QStringLiteral("⌥ Option");
      case SingleTapModifier::control: return QStringLiteral("⌃ Control");
    }
    return {};
  }
  const auto* combo = hotKey.comboInfo();
  return displaySymbolsString(combo->modifiersCode) + displayString(static_cast<int>(combo->keyCode));
}

QString windowLayoutDescription(Action::Kind::WindowLayoutKind layout) { return ::description(layout); }

QString matchKindDescription(Action::Kind::BrowserTabInfo::MatchKind matchKind) { return ::description(matchKind); }

QString frontmostAppKindDescription(Action::Kind::GetFrontmostAppKind kind) { return ::description(kind); }

QString internalMethodDebugText(const Action::Kind::InternalMethodInfo& info) {
  return QStringLiteral("setRequireReactivateOnce(newValue: %1)")
      .arg(info.kind.params.newValue ? QStringLiteral("true") : QStringLiteral("false"));
}

QString actionKindDescription(const Action::Kind& kind) { return ::description(kind); }

}  // namespace editor
