#pragma once
// The icon of an application for hint rows: the desktop entry's Icon= value
// (an icon-theme name or an image path); for an executable, its file name as
// a theme name. Looked up once per path and kept for the run.
#include <QString>
#include <optional>

#include "hint/HintListModel.h"

namespace HintApplicationIcons {

// The Icon= value of the [Desktop Entry] group of a desktop entry file.
std::optional<QString> desktopEntryIcon(const QString& desktopEntryPath);
// A provider that caches its answers (main thread).
HintIconProvider cachedProvider();

}  // namespace HintApplicationIcons
