/*
 * Turns a key-binding row into the localized texts shown in the table, the scope hints, conflict
 * messages and the deletion prompt. ActionListPresentation is the centre: its constructor sorts an
 * action into a kind, a primary and secondary target and a detail, and the table, conflict and
 * deletion functions join those pieces in their own ways. The one piece of shared state is the
 * input source lookup, guarded by a mutex; until setInputSourceNameLookup supplies one, input
 * sources appear under their identifiers.
 */
#include "editor/KeyBindingPresentation.h"

#include <QMutex>
#include <algorithm>

#include "editor/EditorText.h"
#include "editor/ModelTexts.h"
#include "model/ActionTexts.h"
#include "model/KeyCodes.h"

namespace editor {

namespace {

// Created on first use, so it is ready even if another static object's constructor needs it early.
QMutex& inputSourceLookupMutex() {
  static QMutex mutex;
  return mutex;
}

// Hands out the shared object itself, so the mutex above must be held for as long as the reference
// is used.
InputSourceNameLookup& inputSourceLookup() {
  static InputSourceNameLookup lookup;
  return lookup;
}

QString inputSourceName(const QString& identifier) {
  InputSourceNameLookup lookup;
  {
    // Copies the lookup under the lock and calls it after the lock is released. Calling it while
    // locked would make other threads wait for it, and would deadlock if it called
    // setInputSourceNameLookup, since a QMutex is not recursive.
    QMutexLocker locker(&inputSourceLookupMutex());
    lookup = inputSourceLookup();
  }
  if (lookup) {
    if (auto name = lookup(identifier)) return *name;
  }
  // Without a lookup, or when it knows no name, the identifier is still something to show.
  return identifier;
}

std::optional<QString> joinedPieces(const QStringList& pieces) {
  // Returning nothing, not an empty string, keeps the secondary target unset, so no separator is
  // written for it.
  if (pieces.isEmpty()) return std::nullopt;
  return pieces.join(QStringLiteral(" - "));
}

QString secondsText(double delay) { return localized("%1 seconds").arg(delayText(delay)); }

QString keyNames(const std::vector<int>& keys, const QString& separator) {
  QStringList names;
  names.reserve(static_cast<qsizetype>(keys.size()));
  for (int key : keys) names.append(displayString(key));
  return names.join(separator);
}

QStringList sortedDisplayNames(const ApplicationScope& scope) {
  QStringList names;
  for (const QString& path : scope.paths) names.append(displayNameForPath(path));
  // Makes the text independent of the order in which the scope keeps its paths.
  std::sort(names.begin(), names.end());  // code-point order, not localized
  return names;
}

}  // namespace

// Replaces the lookup for later calls; a call already running finishes with the copy it took. An
// empty lookup brings back the plain identifiers.
void setInputSourceNameLookup(InputSourceNameLookup lookup) {
  QMutexLocker locker(&inputSourceLookupMutex());
  inputSourceLookup() = std::move(lookup);
}

// Fills only the fields that the action's kind uses. An unset field means there is nothing to
// show, and targetText and its callers rely on this to leave out separators and labels.
ActionListPresentation::ActionListPresentation(const Action& action) {
  using K = Action::Kind;
  const K& kind = action.kind;
  if (const auto* p = kind.getIf<K::Notification>()) {
    kindText = localized("Notification");
    primaryTarget = p->title;
  } else if (const auto* p = kind.getIf<K::NotificationWithClick>()) {
    kindText = localized("Notification");
    primaryTarget = p->info.title;
    using C = K::NotificationClickAction::Kind;
    if (p->info.clickAction.kind == C::openURL) secondaryTarget = p->info.clickAction.url;
    if (p->info.clickAction.kind == C::showKeyBindingsWindow) secondaryTarget = localized("Show Key Bindings Window");
    // The label is set only along with a target, so "Click" does not appear without saying what a
    // click does.
    if (secondaryTarget) secondaryTargetLabel = localized("Click");
  } else if (const auto* p = kind.getIf<K::OpenURL>()) {
    kindText = localized("Open URL");
    primaryTarget = p->url;
    QStringList pieces;
    if (p->applicationPath) pieces << displayNameForPath(*p->applicationPath);
    if (p->slotName) {
      // A blank slot name adds no piece, but the tab behaviour below is still shown because it
      // depends on the name being set, not on its content.
      const QString slot = trimmedText(*p->slotName);
      if (!slot.isEmpty()) pieces << localized("slot %1").arg(slot);
      if (p->brimbleBehavior == K::OpenURLBrimbleBehavior::replaceCurrentTab) {
        pieces << localized("replace current slot tab");
      }
    }
    secondaryTarget = joinedPieces(pieces);
  } else if (const auto* p = kind.getIf<K::OpenApp>()) {
    kindText = localized("Open App");
    primaryTarget = displayNameForPath(p->path);
    QStringList pieces;
    if (p->launchArgumentsText && !p->launchArgumentsText->isEmpty()) {
      pieces << localized("args %1").arg(*p->launchArgumentsText);
    }
    // The two notes exclude each other: when switching back is turned on, hiding is not mentioned
    // even if it is set too.
    if (p->switchToPreviousApp == true) {
      pieces << localized("switch to previous app");
    } else if (p->hideAppIfRunning) {
      pieces << localized("hide if running");
    }
    secondaryTarget = joinedPieces(pieces);
  } else if (const auto* p = kind.getIf<K::OpenFile>()) {
    kindText = localized("Open File");
    primaryTarget = displayNameForPath(p->filePath);
    if (p->applicationPath) {
      secondaryTarget = displayNameForPath(*p->applicationPath);
      secondaryTargetLabel = localized("Open with");
    }
    // The primary target is just the display name, so the full path is kept here for whoever needs
    // it.
    detailText = p->filePath;
  } else if (const auto* p = kind.getIf<K::OpenFolder>()) {
    kindText = localized("Open Folder");
    primaryTarget = displayNameForPath(p->folderPath);
    if (p->applicationPath) {
      secondaryTarget = displayNameForPath(*p->applicationPath);
      secondaryTargetLabel = localized("Open with");
    }
    detailText = p->folderPath;
  } else if (const auto* p = kind.getIf<K::RunAppleScript>()) {
    kindText = localized("Run AppleScript (cannot run on Linux)");
    primaryTarget = displayNameForPath(p->path);
    detailText = p->path;
  } else if (const auto* p = kind.getIf<K::Menu>()) {
    kindText = localized("Run Menu Command");
    primaryTarget = p->menuItems.join(QStringLiteral(" > "));
  } else if (const auto* p = kind.getIf<K::MenuCommand>()) {
    kindText = localized("Run Menu Command");
    // replace() changes its string, so a copy is edited and the action stays as it is.
    // "Edit->Copy" reads "Edit > Copy", like the joined menu items above.
    QString title = p->info.menuTitle;
    primaryTarget = title.replace(QStringLiteral("->"), QStringLiteral(" > "));
  } else if (const auto* p = kind.getIf<K::ExecuteFile>()) {
    kindText = localized("Execute File");
    primaryTarget = displayNameForPath(p->path);
    // Empty arguments count as none, which avoids an "Arguments" label with nothing after it.
    if (p->argumentsText && !p->argumentsText->isEmpty()) {
      secondaryTarget = *p->argumentsText;
      secondaryTargetLabel = localized("Arguments");
    }
    detailText = p->path;
  } else if (const auto* p = kind.getIf<K::RunShellCommand>()) {
    kindText = localized("Run Shell Command");
    primaryTarget = p->command;
  } else if (const auto* p = kind.getIf<K::SimulateKeystroke>()) {
    kindText = localized("Simulate Keystroke");
    primaryTarget = p->keystroke.description();
  } else if (const auto* p = kind.getIf<K::SwitchInputMethod>()) {
    kindText = localized("Switch Input Method");
    primaryTarget = inputSourceName(p->inputSourceID);
  } else if (const auto* p = kind.getIf<K::FocusBrowserTab>()) {
    kindText = localized("Focus Browser Tab");
    primaryTarget = p->info.matchValue;
    // Starts with two pieces, so the secondary target is always set for this kind; the fallback is
    // a third piece when there is one.
    QStringList pieces{::browserName(p->info.browser), matchKindDescription(p->info.matchKind)};
    if (auto fallback = p->info.normalizedFallbackURL()) pieces << localized("fallback %1").arg(*fallback);
    secondaryTarget = joinedPieces(pieces);
  } else if (const auto* p = kind.getIf<K::MoveResizeWindow>()) {
    kindText = localized("Move/Resize Window");
    primaryTarget = windowLayoutDescription(p->layout);
  } else if (const auto* p = kind.getIf<K::ContinueFromInterruption>()) {
    kindText = localized("Continue From Interruption");
    primaryTarget = secondsText(p->delay);
  } else if (const auto* p = kind.getIf<K::StopKeySequenceAfterDelay>()) {
    kindText = localized("Stop Key Sequence");
    primaryTarget = secondsText(p->delay);
  } else if (const auto* p = kind.getIf<K::InternalMethod>()) {
    kindText = localized("Internal Method");
    primaryTarget = internalMethodDebugText(p->info);
  } else if (const auto* p = kind.getIf<K::GetFrontmostApp>()) {
    kindText = localized("Get Frontmost App");
    primaryTarget = frontmostAppKindDescription(p->kind);
  } else if (const auto* p = kind.getIf<K::GetLeaderKey>()) {
    kindText = localized("Get Leader Key");
    // Any other kind leaves the primary target unset, and only the kind text is shown.
    if (p->kind == K::GetLeaderKeyKind::displayName) primaryTarget = localized("Display Name");
    if (p->kind == K::GetLeaderKeyKind::keyCodeText) primaryTarget = localized("Key Code");
  } else if (const auto* p = kind.getIf<K::InsertText>()) {
    kindText = localized("Insert Text");
    primaryTarget = localized("By %1").arg(p->mode == K::InsertTextInfo::Mode::typing ? localized("Typing")
                                                                                        : localized("Pasting"));
    secondaryTarget = p->text;
    secondaryTargetLabel = localized("Text");
  } else if (kind.is<K::OpenFinder>()) {
    kindText = localized("Open File Manager");
  } else if (kind.is<K::ToggleConfigurationWindow>()) {
    kindText = localized("Toggle Key Bindings");
  } else if (kind.is<K::SwitchWindow>()) {
    kindText = localized("Switch Window");
  } else if (kind.is<K::Sleep>()) {
    kindText = localized("Sleep");
  } else if (kind.is<K::ReWaitTriggerKeys>()) {
    kindText = localized("Re-Wait Trigger Key");
  } else if (kind.is<K::ToggleInputActivityLogWindow>()) {
    kindText = localized("Toggle Input Activity Log");
  }
}

std::optional<QString> ActionListPresentation::secondaryTargetText() const {
  // A set but empty target counts as missing here, so targetText does not end in a dangling " - ".
  if (!secondaryTarget || secondaryTarget->isEmpty()) return std::nullopt;
  if (secondaryTargetLabel) return *secondaryTargetLabel + QStringLiteral(": ") + *secondaryTarget;
  return *secondaryTarget;
}

std::optional<QString> ActionListPresentation::targetText() const {
  if (primaryTarget) {
    // With "notes.txt" as primary, "Editor" as secondary and the label "Open with", the result is
    // "notes.txt - Open with: Editor".
    if (auto secondary = secondaryTargetText()) return *primaryTarget + QStringLiteral(" - ") + *secondary;
    return *primaryTarget;
  }
  // Without a primary target the secondary one stands alone. If it is set but empty, the result is
  // an empty string, not nothing, and callers then do not fall back to the detail text.
  if (!secondaryTarget) return std::nullopt;
  if (!secondaryTarget->isEmpty() && secondaryTargetLabel) {
    return *secondaryTargetLabel + QStringLiteral(": ") + *secondaryTarget;
  }
  return *secondaryTarget;
}

// ---- Column texts

QString enabledTableText(const FlatKeysAndActionRow& row) {
  return row.enabled ? localized("Enabled") : localized("Disabled");
}

QString triggerTableText(const FlatKeysAndActionRow& row) {
  QString leader;
  if (const auto* tap = row.leaderKey.tapInfo()) {
    leader = localized("tap %1").arg(hotKeyText(tap->hotKey));
  } else {
    // No tap data means a hold leader, so its data is read directly.
    const auto* hold = row.leaderKey.holdInfo();
    leader = QStringList{localized("hold"), displayString(hold->keyCode), QString::number(hold->keyCode),
                         hold->keepsTapFunction ? localized("keeps quick tap behavior")
                                                : localized("removes quick tap behavior")}
                 .join(QLatin1Char(' '));
  }
  return leader + QLatin1Char(' ') + keyNames(row.keys, QStringLiteral(" "));
}

QString triggerSpokenText(const FlatKeysAndActionRow& row) {
  const auto* tap = row.leaderKey.tapInfo();
  const QString leader = tap ? localized("tap %1").arg(hotKeyText(tap->hotKey))
                             : localized("hold %1").arg(displayString(row.leaderKey.holdInfo()->keyCode));
  // Without keys the leader is the whole shortcut, and a trailing "then" would promise more.
  if (row.keys.empty()) return leader;
  // Both texts go into one arg() call, so a "%" followed by a digit in the first is not replaced
  // by the second.
  return localized("%1, then %2").arg(leader, keyNames(row.keys, QStringLiteral(", ")));
}

QString actionTableText(const FlatKeysAndActionRow& row) { return ActionListPresentation(row.action).kindText; }

QString targetTableText(const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  // The detail, usually a full path, is used only when there is no target text at all.
  if (auto target = presentation.targetText()) return *target;
  return presentation.detailText.value_or(QString());
}

QString scopeTableText(const FlatKeysAndActionRow& row) { return scopeDisplayText(row.applicationScope); }

// Unlike triggerSpokenText, this keeps the "then" part even for an empty key list.
QString conflictTriggerText(const FlatKeysAndActionRow& row) {
  const QString keysPart = keyNames(row.keys, QStringLiteral(", "));
  if (const auto* tap = row.leaderKey.tapInfo()) {
    return localized("Tap %1, then %2").arg(hotKeyText(tap->hotKey), keysPart);
  }
  return localized("Hold %1, then %2").arg(displayString(row.leaderKey.holdInfo()->keyCode), keysPart);
}

QString conflictSummaryText(const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  // Reads like "Tap X, then T -> Open File: notes.txt"; without a target it ends after the kind.
  QString text = conflictTriggerText(row) + QStringLiteral(" -> ") + presentation.kindText;
  if (auto target = presentation.targetText()) text += QStringLiteral(": ") + *target;
  return text;
}

// ---- Scope texts

QString scopeHelpText(const ApplicationScope& scope) {
  const QString names = sortedDisplayNames(scope).join(QStringLiteral(", "));
  // Tested before the empty check because an empty list means "everywhere" only for a scope of the
  // other type, which names exceptions.
  if (scope.isOnly()) return localized("Available in %1").arg(names);
  if (scope.paths.isEmpty()) return localized("Available in all applications");
  return localized("Available in all applications except %1").arg(names);
}

QString scopeDisplayText(const ApplicationScope& scope) {
  const QString names = sortedDisplayNames(scope).join(QStringLiteral(", "));
  // The same order of tests as in scopeHelpText, for the same reason.
  if (scope.isOnly()) return localized("Only %1").arg(names);
  if (scope.paths.isEmpty()) return localized("All applications");
  return localized("All except %1").arg(names);
}

QStringList scopePreviewPaths(const ApplicationScope& scope) {
  QStringList paths = scope.sortedPaths();
  // scopeOverflowText counts from the shortened list, so changing these limits keeps the "+n" text
  // correct.
  const qsizetype limit = scope.isOnly() ? 2 : 1;
  // Guarded because resize() would otherwise pad a shorter list with empty paths.
  if (paths.size() > limit) paths.resize(limit);
  return paths;
}

std::optional<QString> scopeOverflowText(const ApplicationScope& scope) {
  // With five paths, a scope limited to them previews two and gives "+3", while one that excludes
  // them previews one and gives "+4".
  const qsizetype hidden = scope.paths.size() - scopePreviewPaths(scope).size();
  // Nothing is returned when the preview already shows all paths, so "+0" does not appear.
  if (hidden <= 0) return std::nullopt;
  return QStringLiteral("+") + QString::number(hidden);
}

// ---- Deletion confirmation

namespace {

constexpr int kMaximumListedRows = 5;
// Limits the action part of a line only; the shortcut in front of it is not counted.
constexpr int kMaximumActionLength = 120;

QString deletionLine(const FlatKeysAndActionRow& row) {
  const ActionListPresentation presentation(row.action);
  std::optional<QString> target = presentation.targetText();
  // The same fallback as in targetTableText, so the prompt names a target the way the table does.
  if (!target) target = presentation.detailText;
  QStringList parts;
  // The kind is wrapped in an optional because the braces need two values of one type.
  for (const auto& part : {std::optional<QString>(presentation.kindText), target}) {
    if (!part) continue;
    const QString trimmed = trimmedText(*part);
    // Blank parts are skipped, which keeps ": " from standing at either end of the text.
    if (!trimmed.isEmpty()) parts << trimmed;
  }
  return conflictTriggerText(row) + QStringLiteral(" → ") +
         concise(parts.join(QStringLiteral(": ")), kMaximumActionLength);
}

}  // namespace

KeyBindingDeletionConfirmationPresentation::KeyBindingDeletionConfirmationPresentation(
    const std::vector<FlatKeysAndActionRow>& rows) {
  // Only the rows that will be listed are turned into text, so a large selection costs no more
  // than five lines.
  const size_t listed = std::min(rows.size(), static_cast<size_t>(kMaximumListedRows));
  for (size_t i = 0; i < listed; ++i) rowLines << deletionLine(rows[i]);
  // Strictly more than the limit: five rows give five lines and no ellipsis, six give five lines
  // and one.
  hasMoreRows = rows.size() > static_cast<size_t>(kMaximumListedRows);
}

// An empty selection gives an empty string. The ellipsis takes a line of its own without a bullet,
// so it does not pass for a binding.
QString KeyBindingDeletionConfirmationPresentation::summaryText() const {
  QStringList lines;
  for (const QString& line : rowLines) lines << QStringLiteral("• ") + line;
  if (hasMoreRows) lines << QStringLiteral("…");
  return lines.join(QLatin1Char('\n'));
}

}  // namespace editor
