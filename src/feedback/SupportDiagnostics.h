#pragma once
// The diagnostics report offered with a support request: the installation and
// the shape of the configuration (counts, leader keys, a few timing
// settings), never the content of a binding: no trigger sequences, actions,
// texts, URLs, commands or paths of bindings. SupportDiagnosticsSnapshot
// gathers the facts; SupportDiagnosticsYAMLFormatter renders them as a small
// YAML document.
#include <QString>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

class PreferencesManager;
namespace platform {
class UserDefaults;
}

namespace feedback {

// What the report says about the running program.
struct SupportAppInfo {
  std::optional<QString> version;
  std::optional<QString> build;
  std::optional<QString> bundleID;
  QString path;  // the program's file

  // This program: its version, build number, identifier and file.
  static SupportAppInfo current();
};

struct SupportDiagnosticsSnapshot {
  struct App {
    QString version;
    QString build;
    QString bundleID;
  };
  struct Installation {
    QString installID;
    QString path;
  };
  struct Permissions {
    bool accessibilityTrusted = false;
  };
  struct RuntimeSettings {
    double tapPreservingHoldLeaderSuppressionAfterTypingDelay = 0;
    double tapPreservingHoldLeaderActivationDelay = 0;
    double tapLeaderIdleTimeout = 0;
    bool strictNormalTypingReplayOrdering = false;
  };
  struct KeyBindings {
    int count = 0;
    int maxTriggerKeyCount = 0;
  };
  struct LeaderKeyItem {
    QString displayName;
    QString keyCodeText;
    int bindingCount = 0;
    int enabledBindingCount = 0;
    bool keepsOriginalFunction = false;
    QString kind;  // "tap" or "hold"
    std::optional<int> keyCode;            // hold leaders
    std::optional<bool> keepsTapFunction;  // hold leaders
    std::optional<QString> hotKey;         // tap leaders
  };
  struct LeaderKeys {
    int count = 0;
    std::vector<LeaderKeyItem> items;  // by display name
  };

  App app;
  Installation installation;
  Permissions permissions;
  RuntimeSettings runtimeSettings;
  KeyBindings keyBindings;
  LeaderKeys leaderKeys;

  // `homePath` is the user's home folder, which the path shortens to "~".
  SupportDiagnosticsSnapshot(const std::vector<FlatKeysAndActionRow>& bindings, const SupportAppInfo& app,
                             bool accessibilityTrusted, const QString& installID,
                             const RuntimeSettings& runtimeSettings, const QString& homePath);

  // The three timing settings and the typing-replay switch as `preferences` has them.
  static RuntimeSettings runtimeSettingsFrom(const PreferencesManager& preferences);
  // `path` with `homePath` shortened to "~".
  static QString displayPath(const QString& path, const QString& homePath);
};

namespace SupportDiagnosticsYAMLFormatter {
// The report: one line per fact, joined by line feeds, plus one final line feed.
QString string(const SupportDiagnosticsSnapshot& snapshot);
// One text as a YAML scalar: bare when safe, else double-quoted.
QString scalar(const QString& text);
}  // namespace SupportDiagnosticsYAMLFormatter

// The report the support sheet starts with: `bindings`, this program, the
// trust check's answer, the installation identifier (created when there is
// none) and the settings of `preferences`.
QString supportDiagnosticsReport(const std::vector<FlatKeysAndActionRow>& bindings, bool accessibilityTrusted,
                                 PreferencesManager& preferences);

}  // namespace feedback
