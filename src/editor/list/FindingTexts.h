#pragma once
// What the findings of the conflict analysis look like wherever the editor
// lists a binding: which findings block, the badges' tooltips, labels and
// headings, and the content of each finding's card. Screen-free, so the
// wording and the blocking rules are tested without widgets.
#include <QString>
#include <vector>

#include "editor/KeyBindingConflicts.h"

namespace editor {

// How a finding is marked: red circle, orange triangle, or accent info.
enum class FindingSeverity { blocking, warning, information };

struct FindingTexts {
  // Any shortcut conflict with an enabled row of a non-branch kind, or any
  // hold-leader finding with an enabled row.
  static bool hasBlockingConflicts(const std::vector<ShortcutConflict>& conflicts,
                                   const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts);
  static int blockingCount(const std::vector<ShortcutConflict>& conflicts,
                           const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts);
  // Every finding's tooltip, an empty line between two.
  static QString conflictTooltipText(const std::vector<ShortcutConflict>& conflicts,
                                     const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts);
  // The table cell's accessibility label: "1 blocking shortcut conflict",
  // "%d blocking shortcut conflicts", else "1 shortcut warning" / "%d
  // shortcut warnings".
  static QString cellConflictsAccessibilityLabel(const std::vector<ShortcutConflict>& conflicts,
                                                 const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts);
  // The badge's: the same blocking texts; without a blocking finding "1
  // disabled shortcut conflict" / "%d disabled shortcut conflicts" only when
  // every finding comes from a disabled binding, else the cell's warning
  // texts (a branch conflict with an enabled binding is not "disabled").
  static QString badgeConflictsAccessibilityLabel(const std::vector<ShortcutConflict>& conflicts,
                                             const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts);
  // "%d shortcut issues" (no singular form).
  static QString issuesHeading(int count);

  // "Prefix Action" / "%d Prefix Actions".
  static QString prefixActionTitle(const std::vector<ShortcutPrefixActionEffect>& effects);
  // "1 prefix action" / "%d prefix actions".
  static QString prefixActionAccessibilityLabel(const std::vector<ShortcutPrefixActionEffect>& effects);
  static QString prefixActionTooltipText(const std::vector<ShortcutPrefixActionEffect>& effects);

  static QString symbolName(FindingSeverity severity);
  // "Enabled" / "Disabled".
  static QString enabledStateText(bool enabled);
};

// The content of one finding's card.
struct FindingCard {
  enum class Button { recordAgain, show, showIcon };

  FindingSeverity severity = FindingSeverity::warning;
  QString title;
  QString explanation;
  QString summary;
  QString detail;
  // Shown as a line only while the buttons are hidden.
  QString resolution;
  std::vector<Button> buttons;
  QString showButtonTitle;
  QString showButtonToolTip;

  // `canRecordAgain`: the host passed a record-again action.
  static FindingCard of(const ShortcutConflict& conflict, bool canRecordAgain);
  static FindingCard of(const ReservedTriggerConflict& conflict);
  static FindingCard of(const HoldLeaderTapBehaviorConflict& conflict);
  static FindingCard of(const ShortcutPrefixActionEffect& effect);
};

}  // namespace editor
