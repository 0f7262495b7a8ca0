/*
 * Gathers preferences of differing value types into one uniform list. The typed preferences cannot
 * share a vector as they are, so a small template turns each into a PreferenceEntry with its
 * default held in a QVariant. Code that walks the list can then handle keys and defaults without
 * knowing their static types.
 */
#include "model/PreferenceKeys.h"

namespace PreferenceKeys {

namespace {

template <typename T>
PreferenceEntry entry(const Preference<T>& preference) {
  // T is deduced from the preference, and fromValue keeps that type inside the QVariant. It
  // therefore has to be a type that Qt's meta-type system can store. The registered flag is passed
  // on unchanged and filters nothing here.
  return {preference.key, QVariant::fromValue(preference.defaultValue), preference.registered};
}

}  // namespace

std::vector<PreferenceEntry> all() {
  // The list is kept by hand: a new preference is missing from the result until it gets a line
  // here, and the compiler does not point that out. Entries come back in the order written, in a
  // new vector on each call.
  return {
      entry(GlobalEnabled),
      entry(ShowIconInMenuBar),
      entry(LaunchAtLogin),
      entry(AutomaticallySendDiagnostics),
      entry(AllowBetaUpdates),
      entry(ApplicationLaunchTime),
      entry(InstallationIdentifier),
      entry(ShortcutUsageStatisticsEnabled),
      entry(NotificationDeniedRuntimeAlertLastShownAt),
      entry(SuppressKeyBindingsWindowOnLaunch),
      entry(TapPreservingHoldLeaderSuppressionAfterTypingDelay),
      entry(TapPreservingHoldLeaderActivationDelay),
      entry(TapLeaderIdleTimeout),
      entry(SingleModifierTapMaximumDuration),
      entry(HintWindowDelayAfterSpaceKeyDown),
      entry(HintWindowAutomaticDelayBeforeNever),
      entry(DelayOptionsAdvancedExpanded),
      entry(DefersNormalTypingReplayUntilAllKeysRelease),
      entry(HintSearchTriggerKeyCode),
      entry(UseClassicHintWindowLayout),
      entry(HintWindowRelativeLayout),
      entry(LegacyHintWindowAutosave),
      entry(KeyBindingsViewMode),
      entry(StarterKeyBindingsBannerDismissed),
      entry(KeyBindingsInspectorPanelWidth),
      entry(NewKeyBindingPanelWidth),
      entry(KeyBindingsTableColumnCustomization),
      entry(KeyBindingsWindowAutosave),
      entry(DefaultLeaderKeyForNewBindings),
      entry(InputActivityLogWindowFrame),
      entry(ShowsDeveloperDebugSettings),
      entry(ShowDebugAIIntegrationOptions),
      entry(ShowDebugAppScopeEditingMode),
      entry(ShowDebugInsertTextAction),
      entry(ShowDebugWindowLayoutAction),
      entry(ShowHintWindowDebugInfo),
      entry(ShowHintWindowDebugCurrentApp),
      entry(ShowHintWindowDebugOverlayWindows),
      entry(DebugDisabledAppOverlayDetectionEnabled),
      entry(DebugInputActivityRecordingEnabled),
      entry(SupportFeedbackReporterEndpoint),
      entry(SupportFeedbackReporterCaptureFile),
      entry(SupportFeedbackReporterMockStatusCode),
      entry(HoldLeaderSuppressionAfterTypingDelay),
      entry(SpaceRecognitionDelayAfterLastKey),
      entry(HoldLeaderActivationDelay),
      entry(RecognitionDelayAfterSpaceKeyDown),
      entry(RecognitionWithoutDelayAfterSpaceKeyDown),
      entry(LegacyFlatKeysAndActionRows),
      entry(LegacyKeyAndActionPairs),
      entry(LegacyDisabledApplications),
      entry(SuggestedDisabledApplicationPaths),
  };
}

}  // namespace PreferenceKeys
