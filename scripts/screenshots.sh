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

# Shortcut recorder states, the leader-key editor in both forms and the
# availability keyboard.
editor_recording_screenshots() {
  cmake --build "$build" --target screenshots_editor_recording
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$build/bin/screenshots_editor_recording" "$out"
}

# The key-bindings table with findings and badges, its empty states, the
# findings popovers and the outline expanded, collapsed and renaming a group.
editor_list_screenshots() {
  cmake --build "$build" --target screenshots_editor_list
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$build/bin/screenshots_editor_list" "$out"
}

configure
editor_recording_screenshots
editor_list_screenshots
ls "$out"
