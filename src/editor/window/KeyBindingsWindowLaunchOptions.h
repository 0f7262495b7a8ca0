#pragma once
// What the developer launch arguments ask of the key-bindings window; the
// app reads them from its arguments (app/LaunchArguments).
namespace editor {

struct KeyBindingsWindowLaunchOptions {
  bool showDisabledApplications = false;
  bool hideStarterBanner = false;
  bool showStarterBanner = false;
  bool showNewKeyBindingInspector = false;
  bool selectFirstKeyBinding = false;
  bool showKeyboardShortcutHints = false;
  bool operator==(const KeyBindingsWindowLaunchOptions&) const = default;
};

}  // namespace editor
