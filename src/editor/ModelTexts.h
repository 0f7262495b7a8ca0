#pragma once
// Texts of configuration values that the editor logic shows or searches:
// hot keys, payload enumerations and internal methods.
#include <QString>

#include "model/Action.h"
#include "model/HotKey.h"

namespace editor {

// "Ctrl", "Shift", "Alt" or "Super" for a single modifier; the modifiers and
// the key name joined with "+" for a combination ("Ctrl+Alt+K").
QString hotKeyText(const HotKey& hotKey);

// Localized titles of the payload enumerations.
QString windowLayoutDescription(Action::Kind::WindowLayoutKind layout);
QString matchKindDescription(Action::Kind::BrowserTabInfo::MatchKind matchKind);
QString frontmostAppKindDescription(Action::Kind::GetFrontmostAppKind kind);
// A debugging text naming the internal method and its new value.
QString internalMethodDebugText(const Action::Kind::InternalMethodInfo& info);
// The one-line English description of an action kind.
QString actionKindDescription(const Action::Kind& kind);

}  // namespace editor
