/*
 * Builds the texts that describe a row: a status word, tooltip lines and a one-line summary. Both
 * row functions take the action's wording from ActionListPresentation, so tooltip and summary name
 * it alike.
 */
#include "editor/ConflictRowTexts.h"

#include "editor/ConflictIndex.h"
#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"

namespace editor::detail {

QString statusText(bool enabled) { return enabled ? localized("Enabled") : localized("Disabled"); }

QStringList rowDescriptionLines(const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  QStringList lines;
  lines << localized("Shortcut: %1").arg(conflictTriggerText(row));
  lines << localized("Action: %1").arg(presentation.kindText);
  // Target and detail lines are left out when absent, so the result has three to five lines.
  if (auto target = presentation.targetText()) lines << localized("Target: %1").arg(*target);
  if (presentation.detailText) lines << localized("Detail: %1").arg(*presentation.detailText);
  lines << localized("Scope: %1").arg(scopeDisplayText(row.applicationScope));
  return lines;
}

// Trigger "T", kind "K" and target "X" give "T -> K: X", or "T -> K" without a target.
QString summaryWithTrigger(const QString& trigger, const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  QString text = trigger + QStringLiteral(" -> ") + presentation.kindText;
  if (auto target = presentation.targetText()) text += QStringLiteral(": ") + *target;
  return text;
}

}  // namespace editor::detail
