#pragma once
// The texts of actions: the one-line text shown in the editor and the activity
// log, the hint window's variant with its icon and accessory help, and the
// kind's name for diagnostics. Fixed texts are localized with the English text
// as the key.
#include <QString>
#include <optional>

#include "model/Action.h"
#include "model/WindowLayout.h"

namespace platform {
class Workspace;
}

// One-line text of what the action kind does ("Open App Safari (hide app if running)").
QString description(const Action::Kind& kind);
// The hint row's text: description(), but an Open App without its
// switch-back and hide options (the row's accessory shows them).
QString hintDescription(const Action::Kind& kind);
// The application whose icon the hint row shows. The browser of a focus-tab
// action is looked up through `workspace` (none when null).
std::optional<QString> hintTargetApplicationPath(const Action::Kind& kind,
                                                 const platform::Workspace* workspace = nullptr);
// Help text of the hint row's accessory (Open App's switch-back or hide option).
std::optional<QString> hintAccessoryHelpText(const Action::Kind& kind);
// The kind's case name ("openApp"), not localized.
QString diagnosticsKindName(const Action::Kind& kind);

// "Pasting" / "Typing".
QString description(Action::Kind::InsertTextInfo::Mode mode);
// "Exact URL" / "URL Contains" / "Title Contains".
QString description(Action::Kind::BrowserTabInfo::MatchKind matchKind);
// "Bundle URL" / "Localized Name" / "Bundle Identifier".
QString description(Action::Kind::GetFrontmostAppKind kind);
// "Display Name" / "Key Code Text".
QString description(Action::Kind::GetLeaderKeyKind kind);
// The browser's name ("Google Chrome"), not localized.
QString browserName(Action::Kind::BrowserTabInfo::Browser browser);
// The bundle identifier of the browser's application ("com.google.Chrome").
QString browserBundleIdentifier(Action::Kind::BrowserTabInfo::Browser browser);

// A number of seconds as the shortest decimal text that reads back as the same
// number, with at least one digit after the point ("1.0", "0.25").
QString delayText(double seconds);

