#pragma once
// Every user-defaults key the app reads or writes, once, with its type and its
// default. Code passes these entries to platform::UserDefaults and never a
// text of its own: a mistyped literal would silently make a second setting
// (the layering check rejects a literal key outside this file).
//
// `registered` marks the entries whose default is registered at start-up
// (resources/defaults.json, checked against this table by a test); the others
// are read with their default in code, or hold data with no default at all.
// A key's stored name never changes: renaming one loses what users stored.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

template <typename T>
struct Preference {
  QString key;
  T defaultValue{};
  bool registered = false;

  // Passes straight to the UserDefaults calls, which take the key.
  operator const QString&() const { return key; }  // NOLINT(google-explicit-constructor)
};

// One row of the whole table, untyped: for registration and the checks.
struct PreferenceEntry {
  QString key;
  QVariant defaultValue;
  bool registered = false;
};

namespace PreferenceKeys {

inline constexpr bool Registered = true;

// General
inline const Preference<bool> GlobalEnabled{QStringLiteral("GlobalEnabled"), true, Registered};
inline const Preference<bool> ShowIconInMenuBar{QStringLiteral("ShowIconInMenuBar"), true, Registered};
inline const Preference<bool> LaunchAtLogin{QStringLiteral("LaunchAtLogin"), false};
inline const Preference<bool> AutomaticallySendDiagnostics{QStringLiteral("AutomaticallySendDiagnostics"), false,
                                                           Registered};
inline const Preference<bool> AllowBetaUpdates{QStringLiteral("AllowBetaUpdates"), false, Registered};
inline const Preference<QDateTime> ApplicationLaunchTime{QStringLiteral("ApplicationLaunchTime")};
inline const Preference<QString> InstallationIdentifier{QStringLiteral("InstallationIdentifier")};
inline const Preference<bool> ShortcutUsageStatisticsEnabled{QStringLiteral("ShortcutUsageStatisticsEnabled"), true};
inline const Preference<double> NotificationDeniedRuntimeAlertLastShownAt{
    QStringLiteral("NotificationDeniedRuntimeAlertLastShownAt"), 0};
inline const Preference<bool> SuppressKeyBindingsWindowOnLaunch{QStringLiteral("SuppressKeyBindingsWindowOnLaunch"),
                                                                false, Registered};

// Delays (seconds)
inline const Preference<double> TapPreservingHoldLeaderSuppressionAfterTypingDelay{
    QStringLiteral("TapPreservingHoldLeaderSuppressionAfterTypingDelay"), 0.2};
inline const Preference<double> TapPreservingHoldLeaderActivationDelay{
    QStringLiteral("TapPreservingHoldLeaderActivationDelay"), 0.2};
inline const Preference<double> TapLeaderIdleTimeout{QStringLiteral("TapLeaderIdleTimeout"), 5.0, Registered};
inline const Preference<double> SingleModifierTapMaximumDuration{QStringLiteral("SingleModifierTapMaximumDuration"),
                                                                 0.35, Registered};
// -1: the hint window does not open by itself.
inline const Preference<double> HintWindowDelayAfterSpaceKeyDown{QStringLiteral("HintWindowDelayAfterSpaceKeyDown"), 0};
inline const Preference<double> HintWindowAutomaticDelayBeforeNever{
    QStringLiteral("HintWindowAutomaticDelayBeforeNever"), 0, Registered};
inline const Preference<bool> DelayOptionsAdvancedExpanded{QStringLiteral("DelayOptionsAdvancedExpanded"), false,
                                                           Registered};
inline const Preference<bool> DefersNormalTypingReplayUntilAllKeysRelease{
    QStringLiteral("DefersNormalTypingReplayUntilAllKeysRelease"), false, Registered};

// Hint window
// A key code of the hint search trigger ("/"); -1: off.
inline const Preference<double> HintSearchTriggerKeyCode{QStringLiteral("HintSearchTriggerKeyCode"), 44, Registered};
inline const Preference<bool> UseClassicHintWindowLayout{QStringLiteral("UseClassicHintWindowLayout"), false,
                                                         Registered};
inline const Preference<QByteArray> HintWindowRelativeLayout{QStringLiteral("HintWindowRelativeLayout")};
// The frame earlier versions saved; read once and removed.
inline const Preference<QString> LegacyHintWindowAutosave{QStringLiteral("NSWindow Frame HintWindowAutosave")};

// Key-bindings window
inline const Preference<QString> KeyBindingsViewMode{QStringLiteral("KeyBindingsViewMode"), QStringLiteral("List"),
                                                     Registered};
inline const Preference<bool> StarterKeyBindingsBannerDismissed{QStringLiteral("StarterKeyBindingsBannerDismissed"),
                                                                false, Registered};
inline const Preference<double> KeyBindingsInspectorPanelWidth{QStringLiteral("KeyBindingsInspectorPanelWidth"), 320,
                                                               Registered};
inline const Preference<double> NewKeyBindingPanelWidth{QStringLiteral("NewKeyBindingPanelWidth"), 380, Registered};
inline const Preference<QByteArray> KeyBindingsTableColumnCustomization{
    QStringLiteral("KeyBindingsTableColumnCustomization")};
inline const Preference<QByteArray> KeyBindingsWindowAutosave{QStringLiteral("KeyBindingsWindowAutosave")};
inline const Preference<QByteArray> DefaultLeaderKeyForNewBindings{QStringLiteral("DefaultLeaderKeyForNewBindings")};
// Recorded shortcuts are stored under this prefix followed by the shortcut's name.
inline const QString KeyboardShortcutsPrefix = QStringLiteral("KeyboardShortcuts_");

// Input activity log
inline const Preference<QByteArray> InputActivityLogWindowFrame{QStringLiteral("WindowFrame InputActivityLogWindow")};

// Developer and debug switches
inline const Preference<bool> ShowsDeveloperDebugSettings{QStringLiteral("ShowsDeveloperDebugSettings"), false,
                                                          Registered};
inline const Preference<bool> ShowDebugAIIntegrationOptions{QStringLiteral("ShowDebugAIIntegrationOptions"), false,
                                                            Registered};
inline const Preference<bool> ShowDebugAppScopeEditingMode{QStringLiteral("ShowDebugAppScopeEditingMode"), false,
                                                           Registered};
inline const Preference<bool> ShowDebugInsertTextAction{QStringLiteral("ShowDebugInsertTextAction"), false};
inline const Preference<bool> ShowDebugWindowLayoutAction{QStringLiteral("ShowDebugWindowLayoutAction"), false};
inline const Preference<bool> ShowHintWindowDebugInfo{QStringLiteral("ShowHintWindowDebugInfo"), false, Registered};
inline const Preference<bool> ShowHintWindowDebugCurrentApp{QStringLiteral("ShowHintWindowDebugCurrentApp"), true,
                                                            Registered};
inline const Preference<bool> ShowHintWindowDebugOverlayWindows{QStringLiteral("ShowHintWindowDebugOverlayWindows"),
                                                                true, Registered};
inline const Preference<bool> DebugDisabledAppOverlayDetectionEnabled{
    QStringLiteral("DebugDisabledAppOverlayDetectionEnabled"), true, Registered};
inline const Preference<bool> DebugInputActivityRecordingEnabled{QStringLiteral("DebugInputActivityRecordingEnabled"),
                                                                 false, Registered};

// Support requests (set by tests and by hand to point the reporter elsewhere)
inline const Preference<QString> SupportFeedbackReporterEndpoint{QStringLiteral("SupportFeedbackReporterEndpoint")};
inline const Preference<QString> SupportFeedbackReporterCaptureFile{
    QStringLiteral("SupportFeedbackReporterCaptureFile")};
inline const Preference<double> SupportFeedbackReporterMockStatusCode{
    QStringLiteral("SupportFeedbackReporterMockStatusCode"), 0};

// Keys of earlier versions, read only to carry their values over.
inline const Preference<double> HoldLeaderSuppressionAfterTypingDelay{
    QStringLiteral("HoldLeaderSuppressionAfterTypingDelay")};
inline const Preference<double> SpaceRecognitionDelayAfterLastKey{QStringLiteral("SpaceRecognitionDelayAfterLastKey")};
inline const Preference<double> HoldLeaderActivationDelay{QStringLiteral("HoldLeaderActivationDelay")};
inline const Preference<double> RecognitionDelayAfterSpaceKeyDown{QStringLiteral("RecognitionDelayAfterSpaceKeyDown")};
inline const Preference<bool> RecognitionWithoutDelayAfterSpaceKeyDown{
    QStringLiteral("RecognitionWithoutDelayAfterSpaceKeyDown")};
inline const Preference<QString> LegacyFlatKeysAndActionRows{QStringLiteral("flatKeysAndActionRows")};
inline const Preference<QVariantList> LegacyKeyAndActionPairs{QStringLiteral("KeyAndActionPairs")};
inline const Preference<QStringList> LegacyDisabledApplications{QStringLiteral("DisabledApplications")};

// The disabled-applications suite ("<bundle id>.disabled_apps") and its key.
inline const QString DisabledApplicationsSuiteSuffix = QStringLiteral(".disabled_apps");
inline const Preference<QStringList> SuggestedDisabledApplicationPaths{
    QStringLiteral("SuggestedDisabledApplicationPaths")};

// Every entry above (the prefix and the suite suffix aside).
std::vector<PreferenceEntry> all();

}  // namespace PreferenceKeys
