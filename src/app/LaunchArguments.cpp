/*
 * Turns the command line into launch settings, and packs and unpacks the message a second start
 * hands to the running instance. Some switches only fill the LaunchFlags or window options passed
 * on to the caller, while others write straight into the user defaults or the preferences. Flags
 * match whole arguments, case included, and one that carries a value takes it from the argument
 * after it. A setting whose flags are absent is left as it was. No state is kept between calls, so
 * the caller passes in the UI-testing answer where a switch depends on it.
 */
#include "app/LaunchArguments.h"

#include <climits>
#include <exception>

#include <QCoreApplication>

#include "app/AppTranslation.h"
#include "common/Version.h"
#include "platform/UserDefaults.h"
#include "store/PreferencesManager.h"

namespace LaunchArguments {

bool contains(const QStringList& arguments, const QString& flag) { return arguments.contains(flag); }

// Takes whatever follows the first occurrence, even if it looks like a flag itself, so "-1" can be
// a value. None means that the flag is absent or stands last.
std::optional<QString> value(const QStringList& arguments, const QString& flag) {
  const qsizetype index = arguments.indexOf(flag);
  if (index < 0 || index + 1 >= arguments.size()) return std::nullopt;
  return arguments.at(index + 1);
}

bool isRunningUITests(const QStringList& arguments, const QProcessEnvironment& environment) {
  return environment.value(QStringLiteral("ORVANE_UI_TESTING")) == QStringLiteral("1") ||
         contains(arguments, QStringLiteral("--debug-ui-testing"));
}

void configureKeyBindingsWindowVisibility(const QStringList& arguments, LaunchFlags& flags) {
  if (contains(arguments, QStringLiteral("--debug-hide-key-bindings-window")) ||
      contains(arguments, QStringLiteral("--debug-hide-preferences-window"))) {
    flags.needsShowKeyBindingsWindow = false;
  }
  // Tested after the hide flags, so show wins when both are given.
  if (contains(arguments, QStringLiteral("--debug-show-key-bindings-window")) ||
      contains(arguments, QStringLiteral("--debug-show-preferences-window"))) {
    flags.needsShowKeyBindingsWindow = true;
  }
  if (contains(arguments, QStringLiteral("--debug-show-advanced-settings"))) {
    flags.needsShowSettingsWindow = true;
    // Only this switch also picks the pane; the plain settings switch below opens the window and
    // leaves the pane alone.
    flags.debugSettingsPane = settings::SettingsPane::delays;
  }
  if (contains(arguments, QStringLiteral("--debug-show-settings-window"))) flags.needsShowSettingsWindow = true;
}

// Failures end up as text in the flags and not as an exception, as long as what `configure` throws
// derives from std::exception.
void configureDebugKeyBindingsConfig(const QStringList& arguments, LaunchFlags& flags,
                                     const std::function<void(const QString& path)>& configure) {
  const QString flag = QStringLiteral("--debug-key-bindings-config");
  // value() gives none both for a missing flag and for one without a path; this test keeps the
  // first case silent and lets the second report an error.
  if (!contains(arguments, flag)) return;
  const auto path = value(arguments, flag);
  if (!path) {
    flags.debugKeyBindingsConfigErrorMessage = QStringLiteral("--debug-key-bindings-config requires an absolute file path.");
    return;
  }
  // Also catches a flag taken as the path: "--help" following the switch is reported as not
  // absolute.
  if (!path->startsWith(QLatin1Char('/'))) {
    flags.debugKeyBindingsConfigErrorMessage =
        QStringLiteral("--debug-key-bindings-config requires an absolute file path: ") + *path;
    return;
  }
  try {
    configure(*path);
  } catch (const std::exception& error) {
    flags.debugKeyBindingsConfigErrorMessage = QString::fromUtf8(error.what());
  }
}

// Accepts true, yes or 1 and false, no or 0 in either case of letters; other words leave the
// stored setting untouched.
void configureGlobalEnabled(const QStringList& arguments, platform::UserDefaults& defaults) {
  const auto text = value(arguments, QStringLiteral("--debug-global-enabled"));
  if (!text) return;
  const QString lowered = text->toLower();
  if (lowered == QStringLiteral("true") || lowered == QStringLiteral("yes") || lowered == QStringLiteral("1")) {
    defaults.setBool(PreferenceKeys::GlobalEnabled, true);
  } else if (lowered == QStringLiteral("false") || lowered == QStringLiteral("no") || lowered == QStringLiteral("0")) {
    defaults.setBool(PreferenceKeys::GlobalEnabled, false);
  }
}

namespace {
// A decimal integer with an optional leading sign, nothing else.
std::optional<long long> parseSignedDecimal(const QString& text) {
  QString digits = text;
  bool negative = false;
  if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
    negative = digits.startsWith(QLatin1Char('-'));
    digits.remove(0, 1);
  }
  // A sign on its own is not a number.
  if (digits.isEmpty()) return std::nullopt;
  for (QChar c : digits) {
    // Compares with the ASCII digits, so spaces, a second sign and the digits of other scripts are
    // refused.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const long long number = digits.toLongLong(&ok);
  // With only digits left, failure here means overflow. The number is therefore between 0 and the
  // largest long long, and negating it below cannot overflow.
  if (!ok) return std::nullopt;
  return negative ? -number : number;
}
}  // namespace

void configureHintSearchTrigger(const QStringList& arguments, bool isRunningUITests, PreferencesManager& preferences) {
  if (!isRunningUITests) return;
  const auto text = value(arguments, QStringLiteral("--debug-hint-search-trigger-key-code"));
  if (!text) return;
  const auto number = parseSignedDecimal(*text);
  // Text that is no integer, or too long even for long long, changes nothing, unlike a parsed
  // number outside the range of int, which sets the default.
  if (!number) return;
  // -1 stands for no trigger key at all.
  if (*number == -1) {
    preferences.setHintSearchTriggerKeyCode(std::nullopt);
  } else if (*number >= INT_MIN && *number <= INT_MAX) {
    // The range test comes before the cast, so the value is kept exactly; 3000000000 parses but
    // goes to the branch below.
    preferences.setHintSearchTriggerKeyCode(static_cast<int>(*number));
  } else {
    // Out of range for a key code: the setter's own fallback applies.
    preferences.setHintSearchTriggerKeyCode(PreferencesManager::defaultHintSearchTriggerKeyCode);
  }
}

// When both flags of a pair are given, the later test wins: the outline beats the list, but for
// the two debug options hide beats show.
void configureKeyBindingFeatureFlags(const QStringList& arguments, platform::UserDefaults& defaults) {
  const QString& viewMode = PreferenceKeys::KeyBindingsViewMode;
  if (contains(arguments, QStringLiteral("--debug-hide-key-binding-tree-view")))
    defaults.setString(viewMode, QStringLiteral("List"));
  if (contains(arguments, QStringLiteral("--debug-show-key-binding-tree-view")))
    defaults.setString(viewMode, QStringLiteral("Outline"));
  const QString& ai = PreferenceKeys::ShowDebugAIIntegrationOptions;
  if (contains(arguments, QStringLiteral("--debug-show-ai-integration-options"))) defaults.setBool(ai, true);
  if (contains(arguments, QStringLiteral("--debug-hide-ai-integration-options"))) defaults.setBool(ai, false);
  const QString& scope = PreferenceKeys::ShowDebugAppScopeEditingMode;
  if (contains(arguments, QStringLiteral("--debug-show-app-scope-editing-mode"))) defaults.setBool(scope, true);
  if (contains(arguments, QStringLiteral("--debug-hide-app-scope-editing-mode"))) defaults.setBool(scope, false);
}

void configureHintWindow(const QStringList& arguments, bool isRunningUITests, LaunchFlags& flags) {
  if (!isRunningUITests || !contains(arguments, QStringLiteral("--debug-show-hint-window"))) return;
  flags.needsShowHintWindowForUITesting = true;
  // The query counts only along with the show flag; without one, the query already in the flags
  // stays.
  if (auto query = value(arguments, QStringLiteral("--debug-hint-search-query"))) {
    flags.debugHintWindowSearchQuery = *query;
  }
}

// Records each switch by itself: the hide and show banner options can both be true, and no
// precedence is settled here.
editor::KeyBindingsWindowLaunchOptions keyBindingsWindowOptions(const QStringList& arguments) {
  editor::KeyBindingsWindowLaunchOptions options;
  options.showDisabledApplications = contains(arguments, QStringLiteral("--debug-show-disabled-applications"));
  options.hideStarterBanner = contains(arguments, QStringLiteral("--debug-hide-starter-key-bindings-banner"));
  options.showStarterBanner = contains(arguments, QStringLiteral("--debug-show-starter-key-bindings-banner"));
  options.showNewKeyBindingInspector = contains(arguments, QStringLiteral("--debug-show-new-key-binding-inspector"));
  options.selectFirstKeyBinding = contains(arguments, QStringLiteral("--debug-select-first-key-binding"));
  options.showKeyboardShortcutHints = contains(arguments, QStringLiteral("--debug-show-keyboard-shortcut-hints"));
  return options;
}

// Gives the text to print, or none for a normal launch. Help is tested first and wins over the
// version.
std::optional<QString> informationText(const QStringList& arguments) {
  if (contains(arguments, QStringLiteral("--help")) || contains(arguments, QStringLiteral("-h"))) {
    return AppTranslation::tr("Usage: orvane [orvane://COMMAND]\n"
        "\n"
        "Orvane, a keyboard launcher for the Linux desktop (X11). Hold Space, tap a key\n"
        "combination or tap a single modifier, then type a key binding's keys.\n"
        "\n"
        "A second start hands its orvane:// URL to the running instance and exits;\n"
        "without a URL, the running instance shows its key-bindings window.\n"
        "URL commands: show-key-bindings-window, toggle-key-bindings-window, relaunch,\n"
        "switch-input-method/LAYOUT, available-keys.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  --version      show the version and exit\n"
        "\n"
        "orvane-cli edits the key bindings from the command line.\n");
  }
  if (contains(arguments, QStringLiteral("--version"))) {
    return QStringLiteral("orvane %1 (build %2)\n").arg(QStringLiteral(ORVANE_VERSION), QStringLiteral(ORVANE_BUILD));
  }
  return std::nullopt;
}

// A NUL separates the two parts because a command-line argument cannot contain one. Without a
// startup id the message is the bare URL.
QString handOverMessage(const HandOver& handOver) {
  if (handOver.startupId.isEmpty()) return handOver.url;
  return handOver.url + QChar(0) + handOver.startupId;
}

HandOver handOverFromMessage(const QString& message) {
  const qsizetype nul = message.indexOf(QChar(0));
  if (nul < 0) return {message, {}};
  return {message.left(nul), message.mid(nul + 1)};
}

std::optional<QString> launchURL(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(QStringLiteral("orvane://"), Qt::CaseInsensitive)) return argument;
  }
  return std::nullopt;
}

}  // namespace LaunchArguments
