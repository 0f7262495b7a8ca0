#!/usr/bin/env bash
# Renders the app's windows and views in their states, light and dark, to PNG
# files in build/screenshots/ so anyone can look at what users see.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/test"
out="$root/build/screenshots"

configure() {
  if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON >/dev/null
  fi
  mkdir -p "$out"
}

# Shortcut recorder states, the leader-key editor in both forms, the
# availability keyboard and the application chooser.
editor_recording_screenshots() {
  cmake --build "$build" --target screenshots_editor_recording
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$build/bin/screenshots_editor_recording" "$out"
}

# The action editor for each kind the kind picker offers, its states, and the
# application-scope list editor.
action_editor_screenshots() {
  cmake --build "$build" --target screenshots_action_editor
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$build/bin/screenshots_action_editor" "$out"
}

# The hint window: first level with icons and previews, a deep level, search
# with local and global results, the countdown half-way, the classic layout,
# debug info and a long list that scrolls; on a virtual X display when there is one.
hint_window_screenshots() {
  cmake --build "$build" --target screenshots_hint_window
  if command -v xvfb-run >/dev/null; then
    ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 1920x1200x24" \
      "$build/bin/screenshots_hint_window" "$out"
  else
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/bin/screenshots_hint_window" "$out"
  fi
}

# The toasts, stacked, over a light and a dark desktop.
toast_screenshots() {
  cmake --build "$build" --target screenshots_toasts
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/bin/screenshots_toasts" "$out"
}

# The key-bindings table with findings and badges, its empty states, the
# findings popovers and the outline expanded, collapsed and renaming a group.
editor_list_screenshots() {
  cmake --build "$build" --target screenshots_editor_list
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$build/bin/screenshots_editor_list" "$out"
}

# The whole key-bindings window: list and outline with the inspector pane,
# the new-binding panel, the empty list, no filter results, the banners with
# the shortcut bar and hint badges, and Find by Shortcut.
key_bindings_window_screenshots() {
  cmake --build "$build" --target screenshots_key_bindings_window
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$build/bin/screenshots_key_bindings_window" "$out"
}

# The key-binding inspector for each content, the live and manual shortcut
# editors and the new-binding panel (also refusing a save for three quick-tap
# conflicts, at the height the window gives it).
inspector_screenshots() {
  cmake --build "$build" --target screenshots_inspector
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/bin/screenshots_inspector" "$out"
}

# The settings window at every pane (general, delays, updates, support, about,
# AI and developer), the delays pane with its advanced group open and the
# activation-delay warning, the about pane's acknowledgements sheet; the
# disabled-applications sheet filled and empty, and the older one-application
# chooser with its open panel.
settings_screenshots() {
  cmake --build "$build" --target screenshots_settings
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/bin/screenshots_settings" "$out"
}

# The support pane and the contact-support sheet: as it opens, with the
# diagnostics shown, while sending, after a failure, after sending, and
# without a support address.
support_screenshots() {
  cmake --build "$build" --target screenshots_support
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/bin/screenshots_support" "$out"
}

configure
editor_recording_screenshots
action_editor_screenshots
hint_window_screenshots
toast_screenshots
editor_list_screenshots
key_bindings_window_screenshots
inspector_screenshots
settings_screenshots
support_screenshots
ls "$out"
