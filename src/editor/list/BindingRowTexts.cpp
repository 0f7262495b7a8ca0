/*
 * Turns one binding's action, or its whole row, into the strings, symbol and badge width that the
 * list and outline show. Nothing is stored here: each function works from its arguments alone,
 * usually through a temporary ActionListPresentation. visibleTargetText is the base that the
 * table's target texts build on, and outlineVisibleTargetText uses it for Open App actions. From
 * there primaryText picks a row's title, and accessibilityText puts that title at the head of the
 * spoken form.
 */
#include "editor/list/BindingRowTexts.h"

#include "editor/EditorText.h"
#include "editor/KeyBindingPresentation.h"
#include "editor/action/ActionDescriptionText.h"
#include "editor/list/KeyBindingsTableCells.h"
#include "model/ActionTexts.h"

namespace editor {

namespace {

// A missing text and an empty one count as the same, so callers never add a blank part or line.
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace

std::optional<QString> BindingRowTexts::visibleTargetText(const Action& action) {
  const ActionListPresentation presentation(action);
  if (const auto* openApp = action.kind.getIf<Action::Kind::OpenApp>()) {
    QStringList parts;
    // Either part may be missing. A target "Safari" with arguments "-x" gives "Safari - args -x",
    // the arguments alone give "args -x", and with neither the result is nullopt, so that callers
    // can fall back to another text.
    if (present(presentation.primaryTarget)) parts << *presentation.primaryTarget;
    if (present(openApp->launchArgumentsText)) parts << QStringLiteral("args ") + *openApp->launchArgumentsText;
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" - "));
  }
  return presentation.targetText();
}

QString BindingRowTexts::targetDisplayText(const Action& action) {
  if (auto visible = visibleTargetText(action)) return *visible;
  const ActionListPresentation presentation(action);
  return presentation.detailText.value_or(QString());
}

QString BindingRowTexts::targetHelpText(const Action& action) {
  const ActionListPresentation presentation(action);
  const auto applicationPath = hintTargetApplicationPath(action.kind);
  QStringList lines;
  if (present(action.actionDescription)) lines << ActionDescriptionText::plainText(*action.actionDescription);
  // The visible target is listed only when there is no application path, so the two do not both
  // name the target.
  if (!applicationPath) {
    if (auto visible = visibleTargetText(action); present(visible)) lines << *visible;
  }
  if (present(applicationPath)) lines << *applicationPath;
  if (present(presentation.detailText)) lines << *presentation.detailText;
  return lines.join(QLatin1Char('\n'));
}

std::optional<AccessorySymbol> BindingRowTexts::accessorySymbol(const Action& action) {
  const auto* openApp = action.kind.getIf<Action::Kind::OpenApp>();
  if (!openApp) return std::nullopt;
  const auto help = hintAccessoryHelpText(action.kind).value_or(QString());
  // The order decides when both options are set: switching back wins and the hide symbol is not
  // shown.
  if (openApp->switchToPreviousApp.value_or(false)) return AccessorySymbol{QStringLiteral("arrow.uturn.backward"), help};
  if (openApp->hideAppIfRunning) return AccessorySymbol{QStringLiteral("eye.slash"), help};
  return std::nullopt;
}

QString BindingRowTexts::enabledAccessibilityLabel(const FlatKeysAndActionRow& row) {
  return localized("Enabled for %1").arg(triggerSpokenText(row));
}

std::optional<QString> BindingRowTexts::outlineVisibleTargetText(const Action& action) {
  if (action.kind.is<Action::Kind::OpenApp>()) return visibleTargetText(action);
  const ActionListPresentation presentation(action);
  if (auto target = presentation.targetText()) return target;
  return presentation.detailText;
}

QString BindingRowTexts::primaryText(const Action& action) {
  // A description in HTML reads as its text, as in the table.
  if (present(action.actionDescription)) return table_cells::labelText(action);
  if (auto visible = outlineVisibleTargetText(action)) return *visible;
  return ActionListPresentation(action).kindText;
}

QStringList BindingRowTexts::metadataItems(const KeyBindingTreePresentation::ActionItem& item) {
  QStringList items;
  if (!item.row.enabled) items << localized("Disabled");
  if (present(item.continuationText)) items << *item.continuationText;
  return items;
}

QString BindingRowTexts::accessibilityText(const KeyBindingTreePresentation::ActionItem& item) {
  const QString primary = primaryText(item.row.action);
  const QString kind = ActionListPresentation(item.row.action).kindText;
  QStringList parts{primary};
  // primaryText falls back to the kind text when there is no description or target; the test keeps
  // the kind from being read twice.
  if (kind != primary) parts << kind;
  parts << triggerSpokenText(item.row);
  parts << metadataItems(item);
  parts << scopeDisplayText(item.row.applicationScope);
  // Empty parts go before the join, otherwise the spoken text would hold a bare ", , ".
  parts.removeAll(QString());
  return parts.join(QStringLiteral(", "));
}

QString BindingRowTexts::accessibilityDescription(const std::vector<ShortcutPrefixActionEffect>& prefixActionEffects) {
  QStringList texts;
  for (const auto& effect : prefixActionEffects) texts << effect.tooltipText();
  return texts.join(QLatin1Char('\n'));
}

double BindingRowTexts::scopeBadgeIconWidth(const ApplicationScope& scope) {
  const int n = static_cast<int>(scopePreviewPaths(scope).size());
  // An empty scope still takes one icon's width. No paths give 18; three paths give 18 * 3 + 4 * 2
  // = 62, or 80 with an overflow text.
  const int d = n == 0 ? 1 : n;
  double width = 18.0 * d;
  if (n >= 2) width += 4.0 * (d - 1);
  if (scopeOverflowText(scope)) width += 18.0;
  return width;
}

bool BindingRowTexts::isInSelectedPath(const std::optional<FlatKeysAndActionRow>& selectedRow,
                                       const LeaderKey& leaderKey, const std::vector<int>& path) {
  if (!selectedRow || !(selectedRow->leaderKey == leaderKey)) return false;
  // This check must come before std::equal, which reads path.size() elements from the keys. With
  // keys {4, 7, 9} the paths {4} and {4, 7} match and {7} does not; an empty path matches any
  // selection under the same leader key.
  if (selectedRow->keys.size() < path.size()) return false;
  return std::equal(path.begin(), path.end(), selectedRow->keys.begin());
}

}  // namespace editor
