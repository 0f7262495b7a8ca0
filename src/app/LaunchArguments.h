#pragma once
// The developer launch arguments ("--debug-…") and the UI-testing switch. They
// decide which windows open at launch, point the store at a separate
// key-bindings file, and write a few user defaults that persist beyond the run.
// Flags count when an argument equals them exactly; a value is the argument
// directly after the first occurrence of its flag.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "editor/window/KeyBindingsWindowLaunchOptions.h"
#include "settings/SettingsPane.h"

class PreferencesManager;
namespace platform {
class UserDefaults;
}

// What the launch phases do with the windows; set only by the arguments, the
// launch-window decision and a URL that arrives before launching finishes.
struct LaunchFlags {
  bool needsShowKeyBindingsWindow = true;
  bool needsShowSettingsWindow = false;
  std::optional<settings::SettingsPane> debugSettingsPane;
  bool needsShowHintWindowForUITesting = false;
  std::optional<QString> debugHintWindowSearchQuery;
  std::optional<QString> debugKeyBindingsConfigErrorMessage;
  bool operator==(const LaunchFlags&) const = default;
};

namespace LaunchArguments {

bool contains(const QStringList& arguments, const QString& flag);
// The element after the first occurrence of `flag`; none when absent or last.
std::optional<QString> value(const QStringList& arguments, const QString& flag);

// "ORVANE_UI_TESTING" is exactly "1", or "--debug-ui-testing" is given.
bool isRunningUITests(const QStringList& arguments, const QProcessEnvironment& environment);

void configureKeyBindingsWindowVisibility(const QStringList& arguments, LaunchFlags& flags);
// `configure` installs the file with the store and throws std::exception (its
// what() is the message shown) when the store refuses it.
void configureDebugKeyBindingsConfig(const QStringList& arguments, LaunchFlags& flags,
                                     const std::function<void(const QString& path)>& configure);
void configureGlobalEnabled(const QStringList& arguments, platform::UserDefaults& defaults);
void configureHintSearchTrigger(const QStringList& arguments, bool isRunningUITests, PreferencesManager& preferences);
void configureKeyBindingFeatureFlags(const QStringList& arguments, platform::UserDefaults& defaults);
void configureHintWindow(const QStringList& arguments, bool isRunningUITests, LaunchFlags& flags);
// What the key-bindings window shows at once: the disabled-applications
// sheet, the starter banner either way, the new-binding panel, the first
// binding selected, the keyboard-shortcut hints.
editor::KeyBindingsWindowLaunchOptions keyBindingsWindowOptions(const QStringList& arguments);

// The text that "--help" (or "-h") and "--version" print, in that order of
// precedence; none when neither is among `arguments`.
std::optional<QString> informationText(const QStringList& arguments);

// The first argument that is an "orvane://" URL (the scheme in any case).
std::optional<QString> launchURL(const QStringList& arguments);

// What a later start hands to the running instance: its URL (empty for a
// start without one) and its startup notification id (DESKTOP_STARTUP_ID,
// empty without one), with which the running instance brings its window up
// and ends the start's launch feedback.
struct HandOver {
  QString url;
  QString startupId;
  bool operator==(const HandOver&) const = default;
};
// The message for the running instance: the URL alone, as ever, or the URL,
// a NUL character (which no argument can hold) and the startup id.
QString handOverMessage(const HandOver& handOver);
HandOver handOverFromMessage(const QString& message);

inline const QString kExitOnDuplicateInstanceWithoutAlert =
    QStringLiteral("--debug-exit-on-duplicate-instance-without-alert");

}  // namespace LaunchArguments
