#include "editor/ModelTexts.h"

#include "editor/EditorText.h"
#include "model/ActionTexts.h"
#include "model/KeyCodes.h"
#include "model/LeaderKey.h"
#include "model/WindowLayout.h"

namespace editor {

QString hotKeyText(const HotKey& hotKey) {
  // The model names a tap leader's key; key codes are unsigned 32-bit numbers
  // and must not be narrowed on the way.
  return LeaderKey::tap(hotKey).keyDisplayName();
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
