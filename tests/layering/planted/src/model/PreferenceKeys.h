#pragma once
// The preference table of the planted tree: its keys may be spelt here alone.
inline const Preference<bool> GlobalEnabled{QStringLiteral("GlobalEnabled"), true};
inline const Preference<bool> ShowIconInMenuBar{
    QStringLiteral("ShowIconInMenuBar"), true};
