#!/usr/bin/env bash
# Installing from a build folder the installing user cannot write, as when
# root installs a user's build (`sudo cmake --install build/release`, with the
# home folder on a file system root may not write) or a build is installed from
# read-only media. In a mount namespace of its own the test makes the build
# folder a read-only mount, which stops root too (file modes would not), and
# installs from it twice: to the configured prefix under DESTDIR (a system
# install) and into a home folder with --prefix (a user install, as the README
# shows). Both must succeed, with the installed manifests and desktop entry
# naming their own prefix's programs. CMake itself writes the list of what it
# installed to BUILD_DIR/install_manifest.txt at the end of every install; that
# one file is let through (the test makes it, empty, if no install has yet).
# Usage: read-only-build.sh BUILD_DIR
# Exits 0 on success, 77 (skipped) where no mount namespace can be made: it
# needs unprivileged user namespaces, or root.
set -euo pipefail
build="$(cd "$1" && pwd)"

if [[ "${ORVANE_IN_MOUNT_NAMESPACE:-}" != 1 ]]; then
  export ORVANE_IN_MOUNT_NAMESPACE=1
  if unshare --user --map-root-user --mount true 2>/dev/null; then
    exec unshare --user --map-root-user --mount bash "$0" "$@"
  elif unshare --mount true 2>/dev/null; then
    exec unshare --mount bash "$0" "$@"
  fi
  echo "SKIP: no mount namespace (needs unprivileged user namespaces, or root)" >&2
  exit 77
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[[ -e "$build/install_manifest.txt" ]] || : >"$build/install_manifest.txt"
: >"$scratch/install_manifest.txt"
mount --make-rprivate /
mount --bind "$build" "$build"
mount -o remount,bind,ro "$build"
mount --bind "$scratch/install_manifest.txt" "$build/install_manifest.txt"
if (: >"$build/orvane-write-probe") 2>/dev/null; then
  echo "the build folder could still be written after its read-only mount" >&2
  exit 1
fi

configured="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
manifest=name.tirl.orvane.brimble_safari_extension.json

# ROOT PREFIX CHROMIUM_DIR FIREFOX_DIR: what an install put under ROOT.
check_install() {
  local root="$1" prefix="$2" chromium="$3" firefox="$4" dir
  [[ -x "$root$prefix/bin/orvane" && -x "$root$prefix/bin/brimble-extension" ]] ||
    fail "$prefix/bin lacks the programs"
  for dir in "$chromium" "$firefox"; do
    grep -q "\"path\": \"$prefix/bin/brimble-extension\"" "$root$dir/$manifest" 2>/dev/null ||
      fail "$dir/$manifest does not name $prefix/bin/brimble-extension: $(cat "$root$dir/$manifest" 2>&1)"
  done
  grep -qx "Exec=$prefix/bin/orvane %u" "$root$prefix/share/applications/name.tirl.Orvane.desktop" 2>/dev/null ||
    fail "the desktop entry does not start $prefix/bin/orvane"
}

mkdir -p "$scratch/system" "$scratch/home"
if HOME="$scratch/home" DESTDIR="$scratch/system" cmake --install "$build" >"$scratch/system.log" 2>&1; then
  check_install "$scratch/system" "$configured" /etc/chromium/native-messaging-hosts \
    /usr/lib/mozilla/native-messaging-hosts
else
  cat "$scratch/system.log" >&2
  fail "the install to $configured (DESTDIR) failed"
fi

home="$scratch/home"
if HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  cmake --install "$build" --prefix "$home/.local" >"$scratch/user.log" 2>&1; then
  check_install "" "$home/.local" "$home/.config/chromium/NativeMessagingHosts" "$home/.mozilla/native-messaging-hosts"
else
  cat "$scratch/user.log" >&2
  fail "the install to $home/.local failed"
fi

if ((failures)); then exit 1; fi
echo "ok: installed from a read-only build folder, to $configured and to a home folder"
