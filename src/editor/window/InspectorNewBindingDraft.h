#pragma once
// The row the new-binding panel starts from: enabled, in the given scope,
// with the default leader key for new bindings, no keys and an Open App
// action. Under "--debug-ui-testing" two launch arguments seed its trigger
// key and action kind, so interface tests open the panel in a known state.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/Action.h"
#include "model/ActionConfigurability.h"
#include "model/FlatKeysAndActionRow.h"

namespace editor {

namespace DebugArguments {
inline const QString uiTesting = QStringLiteral("--debug-ui-testing");
inline const QString sheetTriggerKey = QStringLiteral("--debug-key-binding-sheet-trigger-key");
inline const QString sheetActionKind = QStringLiteral("--debug-key-binding-sheet-action-kind");
}  // namespace DebugArguments

// A fresh row (new ids every call); `arguments` are the process's arguments.
FlatKeysAndActionRow inspectorNewBindingDraft(const ApplicationScope& applicationScope,
                                              const LeaderKey& defaultLeaderKey, const QStringList& arguments);

// The argument right after the first `name`; nothing when absent or last.
std::optional<QString> debugArgumentValue(const QString& name, const QStringList& arguments);
// One seeded key code under "--debug-ui-testing", else `defaultValue`.
std::vector<int> debugInitialKeys(const std::vector<int>& defaultValue, const QStringList& arguments);
std::optional<ActionConfigurability::ConfigurationKind> debugInitialActionKind(const QStringList& arguments);
// A new action of that kind with empty parameters and no description.
Action debugInitialAction(ActionConfigurability::ConfigurationKind kind);

}  // namespace editor
