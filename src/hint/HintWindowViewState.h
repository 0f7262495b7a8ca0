#pragma once
// Everything the hint panel's view draws, as one value built from the panel
// controller's state after every change, plus the texts derived from it. The
// widget only paints this value.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "hint/HintDebugInfo.h"
#include "hint/HintDisplayModel.h"
#include "hint/HintTapTimeout.h"

enum class HintWindowLayoutStyle { modern, classic };

struct HintWindowViewState {
  std::vector<HintWindowListItem> items;
  QStringList contextKeyNames;
  std::optional<HintWindowDebugInfo> debugInfo;
  std::optional<QString> searchQuery;
  std::optional<QString> searchTriggerKeyName;
  double scrollContentHeight = 0;
  bool contentScrolls = false;
  std::optional<HintTapTimeoutPresentation> tapTimeoutPresentation;
  HintWindowLayoutStyle layoutStyle = HintWindowLayoutStyle::modern;
  bool showsPlacementAnchor = false;

  bool isSearchMode() const { return searchQuery.has_value(); }
  bool operator==(const HintWindowViewState&) const = default;
};

namespace HintViewTexts {
// "Search, <keys>, <query>" in search mode, else the key names, else "Ready".
QString headerAccessibilityLabel(const HintWindowViewState& state);
// "Press <key> to search".
QString searchTriggerHint(const QString& keyName);
// The query, or the "Type to search" placeholder.
QString queryText(const std::optional<QString>& query);
QString ready();
QString search();
QString closeHints();
// A row read aloud: key name, hint, continuation and previews.
QString rowAccessibilityLabel(const HintWindowRow& row);
// The classic row's accessibility label: key name, ", ", classic hint text.
QString classicRowAccessibilityLabel(const HintWindowRow& row);
// Tooltip of a row's description.
QString rowToolTip(const HintWindowRow& row);
}  // namespace HintViewTexts
