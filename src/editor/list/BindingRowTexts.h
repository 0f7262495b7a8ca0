#pragma once
// The texts and symbols of one binding as the list table's cells and the
// outline's action rows show it: target line, tooltips, accessory symbol,
// metadata items, accessibility text and the scope badge's width; and which
// outline nodes lie on the selected binding's path. Screen-free.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "editor/KeyBindingConflicts.h"
#include "editor/KeyBindingTreePresentation.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

struct AccessorySymbol {
  QString systemImageName;
  QString helpText;
  bool operator==(const AccessorySymbol&) const = default;
};

struct BindingRowTexts {
  // ---- List table cells

  // Open App: "<primary target>[ - args <arguments>]"; others: the target text.
  static std::optional<QString> visibleTargetText(const Action& action);
  // The visible target, else the detail text, else empty.
  static QString targetDisplayText(const Action& action);
  // Description, visible target (without a target application), the target
  // application's path and the detail text, one per line.
  static QString targetHelpText(const Action& action);
  // Open App only: "arrow.uturn.backward" (switch back) before "eye.slash" (hide).
  static std::optional<AccessorySymbol> accessorySymbol(const Action& action);
  // "Enabled for %1" with the trigger as read aloud ("hold Space, then A").
  static QString enabledAccessibilityLabel(const FlatKeysAndActionRow& row);

  // ---- Outline action rows

  // The description (a "Starter:" one through the string table), else the
  // visible target (or the detail text), else the kind text.
  static QString primaryText(const Action& action);
  static std::optional<QString> outlineVisibleTargetText(const Action& action);
  // "Disabled" for a disabled row, then the continuation text.
  static QStringList metadataItems(const KeyBindingTreePresentation::ActionItem& item);
  // The row's name for a screen reader, as the row reads on screen: the
  // title, the kind when it differs, the shortcut as spoken ("hold Space,
  // then A"), the metadata items and the scope badge's text.
  static QString accessibilityText(const KeyBindingTreePresentation::ActionItem& item);
  // What the prefix-action badge tells, for the row's description (empty
  // without prefix actions).
  static QString accessibilityDescription(const std::vector<ShortcutPrefixActionEffect>& prefixActionEffects);
  // Room for the scope cell's icons: 18 per preview icon (at least one), 4
  // between two, 18 more for the overflow text.
  static double scopeBadgeIconWidth(const ApplicationScope& scope);

  // The node holds the one selected binding or is one of its ancestors, under
  // the same leader key.
  static bool isInSelectedPath(const std::optional<FlatKeysAndActionRow>& selectedRow, const LeaderKey& leaderKey,
                               const std::vector<int>& path);
};

}  // namespace editor
