#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it from a configured and built
# tree: its files and control fields, then an install and a removal with dpkg
# into a scratch root (its own package database), which must leave nothing.
# Usage: debian-package.sh BUILD_DIR   (exit 0 on success)
set -euo pipefail
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Uncompressed and stripped: the test looks at the package's files, fields and
# install, not at its size or the programs' debug information (which makes a
# sanitizer build's programs hundreds of megabytes to copy, pack and unpack).
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none -D CPACK_STRIP_FILES=ON >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
shopt -s nullglob
packages=("$scratch"/out/orvane_*.deb)
[[ ${#packages[@]} -eq 1 ]] || { echo "FAIL: expected one orvane_*.deb, found: ${packages[*]:-none}" >&2; exit 1; }
deb="${packages[0]}"

listing="$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')"
for path in /usr/bin/orvane /usr/bin/orvane-cli /usr/bin/brimble-extension \
            /usr/share/applications/name.tirl.Orvane.desktop \
            /usr/share/icons/hicolor/scalable/apps/name.tirl.Orvane.svg \
            /usr/share/orvane/orvane/SKILL.md /usr/share/orvane/OrvaneSkillInstallGuide.html \
            /etc/chromium/native-messaging-hosts/name.tirl.orvane.brimble_safari_extension.json \
            /usr/lib/mozilla/native-messaging-hosts/name.tirl.orvane.brimble_safari_extension.json; do
  grep -qx "$path" <<<"$listing" || fail "the package lacks $path"
done
# Nothing outside the system's folders (no build paths, nothing of the home folder).
while read -r path; do
  [[ "$path" == /usr/* || "$path" == /etc/* || "$path" == / ]] || fail "unexpected path in the package: $path"
done <<<"$listing"

[[ "$(dpkg-deb -f "$deb" Package)" == orvane ]] || fail "package name: $(dpkg-deb -f "$deb" Package)"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends misses the Qt libraries: $(dpkg-deb -f "$deb" Depends)"
# The manifests name the host where the package puts it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/chromium/native-messaging-hosts/name.tirl.orvane.brimble_safari_extension.json \
  | grep -q '"path": "/usr/bin/brimble-extension"' || fail "the Chromium manifest does not name /usr/bin/brimble-extension"

# Install and remove in a scratch root with its own package database.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg=(dpkg --root="$root" --force-not-root --force-script-chrootless --force-depends --log=/dev/null)
"${dpkg[@]}" -i "$deb" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; fail "dpkg -i failed"; }
[[ -x "$root/usr/bin/orvane" ]] || fail "installed, /usr/bin/orvane is missing"
"${dpkg[@]}" --purge orvane >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log" >&2; fail "dpkg --purge failed"; }
left="$(cd "$root" && find . -path ./var -prune -o ! -type d -print)"
[[ -z "$left" ]] || fail "removal left: $left"

if ((failures)); then exit 1; fi
echo "ok: $(basename "$deb"), $(wc -l <<<"$listing") paths, installs and removes cleanly"
