/*
 * Turns the results of the conflict analysis into display data, without touching a widget.
 * FindingTexts folds lists of findings into a blocking count, and the badge and cell labels pick
 * their wording from it, while FindingCard::of builds one plain card value from a single finding.
 * Fixed wording goes through localized(); summaries and most titles come from the finding itself.
 * Nothing here keeps state, so a caller must ask again after its findings change.
 */
#include "editor/list/FindingTexts.h"

#include <QLocale>
#include <QStringList>

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"

namespace editor {

namespace {

// Formats with the default QLocale, so grouping follows the locale: 1234 reads "1,234" in US
// English.
QString count(int n) { return QLocale().toString(n); }

QString tapBehaviorText(bool keepsTapFunction) {
  return keepsTapFunction ? localized("keeps quick tap behavior") : localized("removes quick tap behavior");
}

}  // namespace

// Counts findings, not distinct bindings. Shortcut conflicts decide through isBlocking(), hold
// conflicts by the enabled flag alone: two blocking shortcut conflicts plus one hold conflict with
// an enabled row give 3, and 2 once that row is disabled.
int FindingTexts::blockingCount(const std::vector<ShortcutConflict>& conflicts,
                                const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts) {
  int blocking = 0;
  for (const auto& conflict : conflicts) blocking += conflict.isBlocking() ? 1 : 0;
  for (const auto& conflict : holdConflicts) blocking += conflict.conflictingRow.enabled ? 1 : 0;
  return blocking;
}

bool FindingTexts::hasBlockingConflicts(const std::vector<ShortcutConflict>& conflicts,
                                        const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts) {
  return blockingCount(conflicts, holdConflicts) > 0;
}

QString FindingTexts::conflictTooltipText(const std::vector<ShortcutConflict>& conflicts,
                                          const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts) {
  // Shortcut conflicts come before hold conflicts, the same order as the cards in the popover. Two
  // empty lists give an empty string.
  QStringList parts;
  for (const auto& conflict : conflicts) parts << conflict.tooltipText();
  for (const auto& conflict : holdConflicts) parts << conflict.tooltipText();
  return parts.join(QStringLiteral("\n\n"));
}

QString FindingTexts::badgeConflictsAccessibilityLabel(const std::vector<ShortcutConflict>& conflicts,
                                                       const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts) {
  // Starts true, so two empty lists also count as all disabled and end in "0 disabled shortcut
  // conflicts".
  bool allDisabled = true;
  for (const auto& conflict : conflicts) allDisabled = allDisabled && !conflict.conflictingRow.enabled;
  for (const auto& conflict : holdConflicts) allDisabled = allDisabled && !conflict.conflictingRow.enabled;
  // Example: one enabled branch conflict and one disabled conflict give a blocking count of 0, but
  // allDisabled is false, so the label becomes the cell's "2 shortcut warnings".
  if (blockingCount(conflicts, holdConflicts) > 0 || !allDisabled) {
    return cellConflictsAccessibilityLabel(conflicts, holdConflicts);
  }
  const int total = static_cast<int>(conflicts.size() + holdConflicts.size());
  if (total == 1) return localized("1 disabled shortcut conflict");
  return localized("%1 disabled shortcut conflicts").arg(count(total));
}

QString FindingTexts::cellConflictsAccessibilityLabel(const std::vector<ShortcutConflict>& conflicts,
                                                      const std::vector<HoldLeaderTapBehaviorConflict>& holdConflicts) {
  // Blocking findings hide the others: one blocking finding and two warnings read "1 blocking
  // shortcut conflict". The total is used only when nothing blocks, so it then counts warnings
  // alone.
  const int blocking = blockingCount(conflicts, holdConflicts);
  if (blocking == 1) return localized("1 blocking shortcut conflict");
  if (blocking > 1) return localized("%1 blocking shortcut conflicts").arg(count(blocking));
  const int total = static_cast<int>(conflicts.size() + holdConflicts.size());
  if (total == 1) return localized("1 shortcut warning");
  return localized("%1 shortcut warnings").arg(count(total));
}

QString FindingTexts::issuesHeading(int n) { return localized("%1 shortcut issues").arg(count(n)); }

QString FindingTexts::prefixActionTitle(const std::vector<ShortcutPrefixActionEffect>& effects) {
  // Only a size of exactly 1 takes the singular; an empty list reads "0 Prefix Actions".
  if (effects.size() == 1) return localized("Prefix Action");
  return localized("%1 Prefix Actions").arg(count(static_cast<int>(effects.size())));
}

QString FindingTexts::prefixActionAccessibilityLabel(const std::vector<ShortcutPrefixActionEffect>& effects) {
  if (effects.size() == 1) return localized("1 prefix action");
  return localized("%1 prefix actions").arg(count(static_cast<int>(effects.size())));
}

QString FindingTexts::prefixActionTooltipText(const std::vector<ShortcutPrefixActionEffect>& effects) {
  QStringList parts;
  for (const auto& effect : effects) parts << effect.tooltipText();
  return parts.join(QStringLiteral("\n\n"));
}

QString FindingTexts::symbolName(FindingSeverity severity) {
  // Without a default case, a compiler that checks enum switches can point out a newly added
  // severity. Until it is handled here, it would get an empty symbol name.
  switch (severity) {
    case FindingSeverity::blocking: return QStringLiteral("exclamationmark.circle.fill");
    case FindingSeverity::warning: return QStringLiteral("exclamationmark.triangle.fill");
    case FindingSeverity::information: return QStringLiteral("info.circle.fill");
  }
  return {};
}

QString FindingTexts::enabledStateText(bool enabled) {
  return enabled ? localized("Enabled") : localized("Disabled");
}

FindingCard FindingCard::of(const ShortcutConflict& conflict, bool canRecordAgain) {
  FindingCard card;
  // Read once, because both the severity and the Record Again button depend on it and must agree.
  const bool blocking = conflict.isBlocking();
  card.severity = blocking ? FindingSeverity::blocking : FindingSeverity::warning;
  card.title = conflict.title();
  card.explanation = conflict.impactText();
  card.summary = conflict.conflictingKeyBindingSummaryText();
  // Both values go into one arg() call, which substitutes in a single pass. Chained calls would
  // also replace a "%2" that happened to stand in the scope text.
  card.detail = localized("Scope: %1 - %2")
                    .arg(scopeDisplayText(conflict.conflictingRow.applicationScope),
                         FindingTexts::enabledStateText(conflict.conflictingRow.enabled));
  card.resolution = conflict.resolutionText();
  // The order of this list is the order of the buttons on the card, so Record Again comes before
  // Show. A warning does not offer it, even when the host can record again.
  if (blocking && canRecordAgain) card.buttons.push_back(Button::recordAgain);
  card.buttons.push_back(Button::show);
  card.showButtonTitle = conflict.showConflictActionTitle();
  card.showButtonToolTip = conflict.resolutionText();
  return card;
}

FindingCard FindingCard::of(const ReservedTriggerConflict& conflict) {
  FindingCard card;
  // The enabled flag alone decides: an enabled binding blocks, a disabled one only warns.
  // blockingCount() takes no reserved-trigger findings, so these never add to a badge's count.
  card.severity = conflict.conflictingRow.enabled ? FindingSeverity::blocking : FindingSeverity::warning;
  card.title = conflict.title();
  card.explanation =
      localized("The Search Trigger is reserved at every hint level, so this shortcut would enter hint search "
                "instead of continuing its key sequence.");
  card.summary = conflict.conflictingKeyBindingSummaryText();
  card.detail = localized("Reserved at: %1 - %2")
                    .arg(conflict.conflictPathText(), FindingTexts::enabledStateText(conflict.conflictingRow.enabled));
  card.resolution = conflict.resolutionText();
  card.buttons = {Button::show};
  card.showButtonTitle = localized("Show Binding");
  card.showButtonToolTip = conflict.resolutionText();
  return card;
}

FindingCard FindingCard::of(const HoldLeaderTapBehaviorConflict& conflict) {
  FindingCard card;
  card.severity = conflict.conflictingRow.enabled ? FindingSeverity::blocking : FindingSeverity::warning;
  card.title = conflict.title();
  card.explanation =
      localized("Enabled key bindings that use the same hold leader in overlapping app scopes must either all keep "
                "the key's quick tap behavior or all remove it.");
  card.summary = conflict.conflictingKeyBindingSummaryText();
  // A pointer because the other leader may carry no hold info; its side of the "vs" is then left
  // empty while the rest of the line stays.
  const auto* otherHold = conflict.conflictingRow.leaderKey.holdInfo();
  card.detail = localized("Tap behavior: %1 vs %2 - %3")
                    .arg(tapBehaviorText(conflict.currentLeaderInfo.keepsTapFunction),
                         otherHold ? tapBehaviorText(otherHold->keepsTapFunction) : QString(),
                         FindingTexts::enabledStateText(conflict.conflictingRow.enabled));
  card.resolution = conflict.resolutionText();
  card.buttons = {Button::show};
  card.showButtonTitle = conflict.showConflictActionTitle();
  card.showButtonToolTip = conflict.resolutionText();
  return card;
}

// Leaves resolution empty, so this card has no resolution line even when its buttons are hidden.
// The severity is fixed: whether the prefix row is enabled plays no part.
FindingCard FindingCard::of(const ShortcutPrefixActionEffect& effect) {
  FindingCard card;
  card.severity = FindingSeverity::information;
  card.title = localized("Prefix action runs first");
  card.explanation = localized(
      "Before this shortcut runs, the prefix action runs first and keeps listening for the rest of this shortcut.");
  card.summary = effect.prefixKeyBindingSummaryText();
  card.detail = localized("Scope: %1").arg(scopeDisplayText(effect.prefixRow.applicationScope));
  // showIcon becomes a button without visible text, so showButtonTitle serves as its accessible
  // name.
  card.buttons = {Button::showIcon};
  card.showButtonTitle = localized("Show Prefix Action");
  card.showButtonToolTip = localized("Show Prefix Action");
  return card;
}

}  // namespace editor
