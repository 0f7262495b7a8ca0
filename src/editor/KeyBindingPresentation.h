#pragma once
// The texts that present actions and bindings in the key-bindings editor: the
// action's kind and targets, the list table's column texts, the texts of an
// application scope, the readable shortcut, and the deletion confirmation.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "model/Action.h"
#include "model/ApplicationScope.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

struct ActionListPresentation {
  QString kindText;
  std::optional<QString> primaryTarget;
  std::optional<QString> secondaryTarget;
  std::optional<QString> secondaryTargetLabel;
  // The full path whose display name is the primary target (files, folders,
  // scripts and executables only).
  std::optional<QString> detailText;

  ActionListPresentation() = default;
  explicit ActionListPresentation(const Action& action);

  // The one-line target: "Report.pdf - Open with: Preview".
  std::optional<QString> targetText() const;
  // The secondary target with its label: "Open with: Preview".
  std::optional<QString> secondaryTargetText() const;

  bool operator==(const ActionListPresentation&) const = default;
};

// The name of the selectable keyboard input source with this identifier, or
// nothing. The application installs the lookup of its input-source list;
// without one every identifier is shown unchanged.
using InputSourceNameLookup = std::function<std::optional<QString>(const QString& inputSourceID)>;
void setInputSourceNameLookup(InputSourceNameLookup lookup);

// List table column texts of a binding (also the columns' sort keys).
QString enabledTableText(const FlatKeysAndActionRow& row);
QString triggerTableText(const FlatKeysAndActionRow& row);
QString actionTableText(const FlatKeysAndActionRow& row);
QString targetTableText(const FlatKeysAndActionRow& row);
QString scopeTableText(const FlatKeysAndActionRow& row);
// The trigger as a screen reader reads it, by key names only (the table text
// also carries the key code it sorts by): "hold Space, then A, B".
QString triggerSpokenText(const FlatKeysAndActionRow& row);

// "Hold Space, then A, B" / "Tap Ctrl, then F" (localized).
QString conflictTriggerText(const FlatKeysAndActionRow& row);

// Texts of an application scope.
QString scopeHelpText(const ApplicationScope& scope);
QString scopeDisplayText(const ApplicationScope& scope);
QStringList scopePreviewPaths(const ApplicationScope& scope);
std::optional<QString> scopeOverflowText(const ApplicationScope& scope);

// "<trigger> -> <kind>[: <target>]" with the row's conflictTriggerText, the
// summary used by conflict and prefix-action texts.
QString conflictSummaryText(const FlatKeysAndActionRow& row);

// What the editor lists before deleting bindings: at most five lines.
struct KeyBindingDeletionConfirmationPresentation {
  QStringList rowLines;
  bool hasMoreRows = false;

  explicit KeyBindingDeletionConfirmationPresentation(const std::vector<FlatKeysAndActionRow>& rows);

  QString summaryText() const;

  bool operator==(const KeyBindingDeletionConfirmationPresentation&) const = default;
};

}  // namespace editor
