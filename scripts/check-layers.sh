#!/usr/bin/env bash
# Checks that every source folder includes only the folders its library links, that X11,
# D-Bus and the other desktop libraries are reached from platform/linux alone,
# that screen-free code includes no Qt Widgets header, and that every header of
# a namespaced folder declares what it holds in its folder's namespace.
# Usage: check-layers.sh [SOURCE_ROOT] [QT_WIDGETS_INCLUDE_DIR] [LAYER_TABLE]
# Prints file:line for every include that breaks a rule; exits 1 when any does.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
widgets_dir="${2:-}"
table="${3:-}"
src="$root/src"

# Which project folders each folder may include (besides itself), and which
# folders run without a screen, come from the build: the table the configure
# step writes from the libraries' declared dependencies (src/CMakeLists.txt).
if [[ -z "$table" ]]; then
  for candidate in "$root/build/test/layers.txt" "$root/build/release/layers.txt"; do
    [[ -f "$candidate" ]] && { table="$candidate"; break; }
  done
fi
if [[ ! -f "$table" ]]; then
  echo "check-layers: the layer table was not found (configure a build first, or give build/<config>/layers.txt as the third argument)." >&2
  exit 2
fi
declare -A allowed=()
screen_free=" "
while IFS='|' read -r folder reached widgets; do
  [[ -z "$folder" ]] && continue
  allowed[$folder]="$reached"
  [[ "$widgets" == no ]] && screen_free+="$folder "
done < "$table"

# Folders that keep screen-free logic beside its widgets: only files named as
# widgets (…Panel, …View, …ViewController, …Window, …Widget, …Dialog, …Sheet,
# …Bar, …Painter) may include Qt Widgets there.
mixed=" hint editor/window editor/inspector settings "
widget_file='(Panel|View|ViewController|Window|Widget|Widgets|Dialog|Sheet|Bar|Painter)\.(h|cpp)$'

# Desktop libraries reached only through platform/linux.
native='^(X11/|xcb/|xkbcommon/|atspi/|gio/|glib|QDBus|QtDBus/)'

if [[ -z "$widgets_dir" ]]; then
  for dir in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
    [[ -d "$dir" ]] && { widgets_dir="$dir"; break; }
  done
fi
if [[ ! -d "$widgets_dir" ]]; then
  echo "check-layers: the Qt Widgets include folder was not found (give it as the second argument)." >&2
  exit 2
fi
widget_headers="$(ls "$widgets_dir" | grep -v '\.h$' | tr '\n' ' ')"
is_widget_header() {
  local h="${1#QtWidgets/}"
  [[ "$1" == QtWidgets || "$1" == QtWidgets/* ]] && return 0
  [[ " $widget_headers " == *" $h "* ]]
}

folder_of() { # sets $found to the longest table key that is a prefix of the file's folder
  local dir="$1"
  found=""
  while [[ "$dir" == */* ]]; do
    dir="${dir%/*}"
    [[ -n "${allowed[$dir]+x}" ]] && { found="$dir"; return 0; }
  done
  return 0
}

failures=0
fail() { echo "$1: $2"; failures=$((failures + 1)); }

while IFS= read -r file; do
  rel="${file#"$src/"}"
  folder_of "$rel"
  folder="$found"
  if [[ -z "$folder" ]]; then
    fail "src/$rel" "folder belongs to no library in src/CMakeLists.txt"
    continue
  fi
  while IFS=: read -r line text; do
    if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      inc="${BASH_REMATCH[1]}"
      [[ "$inc" != */* ]] && continue
      folder_of "$inc"
      target="$found"
      [[ -z "$target" ]] && continue   # generated headers and the like
      [[ "$target" == "$folder" ]] && continue
      if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
        fail "src/$rel:$line" "$folder may not include $inc"
      fi
    elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      inc="${BASH_REMATCH[1]}"
      if [[ "$inc" =~ $native && "$folder" != "platform/linux" ]]; then
        fail "src/$rel:$line" "$inc belongs in platform/linux"
      fi
      if is_widget_header "$inc"; then
        if [[ "$screen_free" == *" $folder "* ]]; then
          fail "src/$rel:$line" "$folder is screen-free and may not include $inc"
        elif [[ "$mixed" == *" $folder "* && ! "$rel" =~ $widget_file ]]; then
          fail "src/$rel:$line" "screen-free logic in $folder may not include $inc (widgets go in a …View/…Panel/…Window file)"
        fi
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# Folders whose code lives in the folder's namespace (`actions::`, `editor::`...);
# the domain core (model, store, engine, hint), app and settings are global.
namespaced=" actions cli common editor extension feedback platform ui "
while IFS= read -r file; do
  rel="${file#"$src/"}"
  top="${rel%%/*}"
  [[ "$namespaced" == *" $top "* ]] || continue
  # A header that only gathers other headers declares nothing of its own.
  grep -qvE '^[[:space:]]*(#|//|$)' "$file" || continue
  if ! grep -qE "^namespace ${top}(::[A-Za-z_0-9]+)* \{" "$file"; then
    fail "src/$rel" "declares outside the namespace ${top}"
  fi
done < <(find "$src" -type f -name '*.h' | sort)

if ((failures)); then
  echo "$failures place(s) break the layering."
  exit 1
fi
echo "Layering: every include is allowed."
