#pragma once
// Whether the action editor can edit an action kind, and as which editor kind.
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "model/Action.h"
#include "model/EnumCases.h"

struct ActionConfigurability {
  // The kinds the editor offers, in the order it offers them.
  enum class ConfigurationKind {
    notification,
    openURL,
    openApp,
    openFinder,
    openFile,
    openFolder,
    runAppleScript,
    toggleConfigurationWindow,
    menuCommand,
    switchWindow,
    executeFile,
    runShellCommand,
    sleep,
    simulateKeystroke,
    switchInputMethod,
    insertText,
    moveResizeWindow,
    toggleInputActivityLogWindow,
    getFrontmostApp,
    getLeaderKey,
  };

  // Empty for a read-only kind.
  std::optional<ConfigurationKind> configurationKind;

  static ActionConfigurability configurable(ConfigurationKind kind) { return {kind}; }
  static ActionConfigurability readOnly() { return {std::nullopt}; }
  bool isReadOnly() const { return !configurationKind.has_value(); }

  // The localized name of an editor kind ("Run Menu Command").
  static QString name(ConfigurationKind kind);

  bool operator==(const ActionConfigurability&) const = default;
};

// The editor kind of an action kind. Both notification kinds edit as
// `notification`; the legacy `menu` kind (which decoding never yields) is
// reported as a soft assertion and is read-only.
ActionConfigurability configurability(const Action::Kind& kind);

// The case name ("menuCommand"); fromRawValue<ConfigurationKind> is exact.
QString rawValue(ActionConfigurability::ConfigurationKind kind);
template <>
const std::vector<ActionConfigurability::ConfigurationKind>& allCases<ActionConfigurability::ConfigurationKind>();

size_t qHash(ActionConfigurability::ConfigurationKind kind, size_t seed = 0);
