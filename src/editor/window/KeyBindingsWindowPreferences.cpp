/*
 * Maps each window preference to one key in the user defaults and supplies the fallback for a key
 * that has no value yet. The getters and setters work in pairs on the same key, so a changed key
 * or raw text has to be changed on both sides. Only the global switch has an effect beyond the
 * store, as its setter also calls the key engine callback handed in at construction.
 */
#include "editor/window/KeyBindingsWindowPreferences.h"

#include "model/PreferenceKeys.h"

namespace editor {

namespace Keys = ::PreferenceKeys;

// These texts are the stored format: the setter writes them and the getter compares against them,
// so changing one makes values saved earlier read as list mode.
QString rawValue(KeyBindingsViewMode mode) {
  return mode == KeyBindingsViewMode::tree ? QStringLiteral("Outline") : QStringLiteral("List");
}

// A missing value means on, unlike the other flags here, which fall back to off.
bool KeyBindingsWindowPreferences::globalEnabled() const {
  return m_defaults.optionalBoolValue(Keys::GlobalEnabled).value_or(true);
}

void KeyBindingsWindowPreferences::setGlobalEnabled(bool enabled) {
  m_defaults.setBool(Keys::GlobalEnabled, enabled);
  // The callback may be empty, in which case only the stored value changes.
  if (m_setKeyEngineEnabled) m_setKeyEngineEnabled(enabled);
}

bool KeyBindingsWindowPreferences::starterKeyBindingsBannerDismissed() const {
  return m_defaults.optionalBoolValue(Keys::StarterKeyBindingsBannerDismissed).value_or(false);
}

void KeyBindingsWindowPreferences::setStarterKeyBindingsBannerDismissed(bool dismissed) {
  m_defaults.setBool(Keys::StarterKeyBindingsBannerDismissed, dismissed);
}

KeyBindingsViewMode KeyBindingsWindowPreferences::keyBindingsViewMode() const {
  // Any text other than the two raw values reads as the default.
  return m_defaults.stringValue(Keys::KeyBindingsViewMode) == rawValue(KeyBindingsViewMode::tree)
             ? KeyBindingsViewMode::tree
             : KeyBindingsViewMode::list;
}

void KeyBindingsWindowPreferences::setKeyBindingsViewMode(KeyBindingsViewMode mode) {
  m_defaults.setString(Keys::KeyBindingsViewMode, rawValue(mode));
}

bool KeyBindingsWindowPreferences::showsDebugAppScopeEditingMode() const {
  return m_defaults.optionalBoolValue(Keys::ShowDebugAppScopeEditingMode).value_or(false);
}

void KeyBindingsWindowPreferences::setShowsDebugAppScopeEditingMode(bool shows) {
  m_defaults.setBool(Keys::ShowDebugAppScopeEditingMode, shows);
}

bool KeyBindingsWindowPreferences::isDebugInputActivityRecordingEnabled() const {
  return m_defaults.optionalBoolValue(Keys::DebugInputActivityRecordingEnabled).value_or(false);
}

void KeyBindingsWindowPreferences::setDebugInputActivityRecordingEnabled(bool enabled) {
  m_defaults.setBool(Keys::DebugInputActivityRecordingEnabled, enabled);
}

// The fallback of 320 applies only when no number is stored; a stored width comes back without
// being limited to any range here.
double KeyBindingsWindowPreferences::inspectorPanelWidth() const {
  return m_defaults.numberValue(Keys::KeyBindingsInspectorPanelWidth).value_or(defaultInspectorPanelWidth);
}

void KeyBindingsWindowPreferences::setInspectorPanelWidth(double width) {
  m_defaults.setNumber(Keys::KeyBindingsInspectorPanelWidth, width);
}

double KeyBindingsWindowPreferences::newKeyBindingPanelWidth() const {
  return m_defaults.numberValue(Keys::NewKeyBindingPanelWidth).value_or(defaultNewKeyBindingPanelWidth);
}

void KeyBindingsWindowPreferences::setNewKeyBindingPanelWidth(double width) {
  m_defaults.setNumber(Keys::NewKeyBindingPanelWidth, width);
}

}  // namespace editor
