/*
 * Finds an icon name for a path by scanning a desktop entry line by line or by taking an
 * executable's file name, behind a closure that remembers each answer.
 */
#include "hint/HintApplicationIcons.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace HintApplicationIcons {

std::optional<QString> desktopEntryIcon(const QString& desktopEntryPath) {
  QFile file(desktopEntryPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  bool inEntry = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (inEntry && line.startsWith(QLatin1String("Icon="))) {
      const QString value = line.mid(5).trimmed();
      // An empty value does not end the search; a later Icon= line in the group can still answer.
      if (!value.isEmpty()) return value;
    }
  }
  return std::nullopt;
}

HintIconProvider cachedProvider() {
  auto cache = std::make_shared<QHash<QString, std::optional<HintApplicationIcon>>>();
  return [cache](const QString& path) -> std::optional<HintApplicationIcon> {
    // A stored "none" is a hit too, so a path without an icon is not probed again. Copies of the
    // provider share one cache.
    if (auto it = cache->constFind(path); it != cache->constEnd()) return it.value();
    std::optional<HintApplicationIcon> icon;
    if (path.endsWith(QLatin1String(".desktop"))) {
      if (auto name = desktopEntryIcon(path)) icon = HintApplicationIcon{*name};
    } else if (QFileInfo(path).isExecutable()) {
      icon = HintApplicationIcon{QFileInfo(path).fileName()};
    }
    cache->insert(path, icon);
    return icon;
  };
}

}  // namespace HintApplicationIcons
