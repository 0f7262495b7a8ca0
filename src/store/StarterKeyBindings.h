#pragma once
// The example bindings a fresh installation starts with, all under the default
// hold leader (Space). Applications become rows only when they are installed;
// each description begins with "Starter: " so users can tell them apart.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

namespace platform {
class Workspace;
}

struct StarterKeyBindings {
  // The path of the installed application with this desktop-file id, or nothing.
  using ApplicationLocator = std::function<std::optional<QString>(const QString& bundleIdentifier)>;

  // One application row of the starter set: the first installed candidate wins.
  struct ApplicationEntry {
    std::vector<int> keys;
    QStringList bundleIdentifiers;
    QString description;
    bool hideAppIfRunning = false;
  };

  // The application rows in the order they are made; the terminal row is the last.
  static const std::vector<ApplicationEntry>& applicationTable();
  static const ApplicationEntry& terminalEntry();

  // The starter rows. `locate` is asked for the candidates of each application
  // entry in table order (never for folders); every row and action has a fresh id.
  static std::vector<FlatKeysAndActionRow> starterFlatRows(const ApplicationLocator& locate);
  // The same, asking `workspace` what exists on this machine (nothing when null).
  static std::vector<FlatKeysAndActionRow> starterFlatRows(const platform::Workspace* workspace);
  // The default locator: the workspace's path for the id, when the application exists there.
  static std::optional<QString> installedApplicationPath(const platform::Workspace* workspace,
                                                         const QString& bundleIdentifier);
};
