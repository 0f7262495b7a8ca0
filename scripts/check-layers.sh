#!/usr/bin/env bash
# Checks that every source folder includes only the folders its library links, that X11,
# D-Bus and the other desktop libraries are reached from platform/linux alone,
# that screen-free code includes no Qt Widgets header, that every header of a
# namespaced folder declares what it holds in its folder's namespace, and that
# user-defaults keys are spelt once, in the preference table
# (src/model/PreferenceKeys.h).
# Usage: check-layers.sh [SOURCE_ROOT] [QT_WIDGETS_INCLUDE_DIR] [LAYER_TABLE]
# Prints file:line for every include or key that breaks a rule; exits 1 when any does.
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
declare -A widget_header=()
for h in "$widgets_dir"/*; do
  h="${h##*/}"
  [[ "$h" == *.h ]] || widget_header[$h]=1
done
is_widget_header() {
  [[ "$1" == QtWidgets || "$1" == QtWidgets/* ]] && return 0
  [[ -n "${widget_header[$1]+x}" ]]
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

# Every include line of the tree in one grep (a process per file costs more
# than the check itself on a busy machine), grouped by file.
mapfile -t files < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
declare -A includes_of=()
while IFS= read -r hit; do
  file="${hit%%:*}"
  includes_of[$file]+="${hit#*:}"$'\n'
done < <(((${#files[@]})) && grep -n -H '^[[:space:]]*#[[:space:]]*include' "${files[@]}" || true)

for file in "${files[@]}"; do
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
  done <<< "${includes_of[$file]:-}"
done

# Folders whose code lives in the folder's namespace (`actions::`, `editor::`...);
# the domain core (model, store, engine, hint) and app are global.
namespaced=" actions cli common editor extension feedback platform settings ui "
headers=()
for file in "${files[@]}"; do
  rel="${file#"$src/"}"
  [[ "$file" == *.h && "$namespaced" == *" ${rel%%/*} "* ]] && headers+=("$file")
done
# A header that only gathers other headers (nothing but includes, comments and
# blank lines) declares nothing of its own.
while IFS= read -r finding; do
  fail "${finding%%|*}" "${finding#*|}"
done < <(((${#headers[@]})) && awk -v src="$src/" '
  function report() {
    if (name != "" && code && !declared) print "src/" name "|declares outside the namespace " top
  }
  FNR == 1 {
    report()
    name = substr(FILENAME, length(src) + 1); top = name; sub(/\/.*/, "", top)
    code = 0; declared = 0
  }
  !/^[[:space:]]*(#|\/\/|$)/ { code = 1 }
  $0 ~ ("^namespace " top "(::[A-Za-z_0-9]+)* [{]") { declared = 1 }
  END { report() }' "${headers[@]}")

# Preference keys: a key is spelt once, in the table. No string literal is passed
# as the key of a user-defaults call, and no literal outside the table (comments
# aside) repeats a key the table holds: a retyped key that drifts by one letter
# silently makes a second setting.
key_table="src/model/PreferenceKeys.h"
defaults_method='(value|persistentValue|setValue|removeValue|numberValue|persistentNumberValue|stringValue|dataValue|dateValue|stringArrayValue|boolValue|optionalBoolValue|persistentBoolValue|setBool|setNumber|setString|setData|setDate|setStringArray)'
defaults_only='(optionalBoolValue|persistentBoolValue|persistentNumberValue|persistentValue|stringArrayValue|numberValue|boolValue|dateValue)'
literal='((QStringLiteral|QLatin1String|QLatin1StringView|QString|QString::fromLatin1|QString::fromUtf8)[[:space:]]*[(][[:space:]]*)?u?"'
export LITERAL_KEY_CALL="([A-Za-z_]*[Dd]efaults([(][)])?([.]|->)${defaults_method}|(^|[^A-Za-z_])${defaults_only})[[:space:]]*[(][[:space:]]*${literal}"
# The keys: the first text of every table entry, `Name{QStringLiteral("Key")`.
export TABLE_KEYS=""
if [[ -f "$src/${key_table#src/}" ]]; then
  TABLE_KEYS="$(tr '\n' ' ' < "$src/${key_table#src/}" | grep -o '{[[:space:]]*QStringLiteral("[^"]*")' |
    sed 's/^{[[:space:]]*QStringLiteral("\(.*\)")$/\1/' | tr '\n' '\t')"
fi
while IFS= read -r finding; do
  fail "${finding%%|*}" "${finding#*|}"
done < <(printf '%s\n' "${files[@]}" | grep -v "/${key_table}$" |
  xargs awk -v src="$src/" -v table="$key_table" '
    BEGIN { n = split(ENVIRON["TABLE_KEYS"], keys, "\t"); for (i = 1; i <= n; i++) if (keys[i] != "") key[keys[i]] = 1 }
    {
      # Drop a line comment: the first // outside a string.
      code = $0; quotes = 0
      for (i = 1; i < length(code); i++) {
        c = substr(code, i, 1)
        if (c == "\\") { i++; continue }
        if (c == "\"") quotes++
        else if (c == "/" && substr(code, i + 1, 1) == "/" && quotes % 2 == 0) { code = substr(code, 1, i - 1); break }
      }
      if (index(code, "\"") == 0) next
      where = "src/" substr(FILENAME, length(src) + 1) ":" FNR
      if (code ~ ENVIRON["LITERAL_KEY_CALL"]) { print where "|a literal user-defaults key (keys come from " table ")"; next }
      rest = code
      while (match(rest, /"[^"]*"/)) {
        text = substr(rest, RSTART + 1, RLENGTH - 2)
        if (text in key) { print where "|\"" text "\" retypes a key of " table; break }
        rest = substr(rest, RSTART + RLENGTH)
      }
    }')

if ((failures)); then
  echo "$failures finding(s) break the layering."
  exit 1
fi
echo "Layering: every include is allowed."
