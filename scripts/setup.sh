#!/usr/bin/env bash
# Installs the Debian packages from packages.txt that are not installed yet
# (through sudo when not run as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done < "$root/packages.txt"
# Node's own packages may bring npm with them; Debian's npm only when there is none.
command -v npm >/dev/null 2>&1 || missing+=("npm")
if ((${#missing[@]})); then
  # Only the packages need root: run as a user, this asks sudo for them and
  # builds and runs as that user.
  SUDO=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: these packages are missing: ${missing[*]}" >&2
      echo "setup: sudo is not installed; install them as root (apt-get install ${missing[*]}), then run this again." >&2
      exit 1
    fi
    echo "Installing with sudo (it may ask for your password): ${missing[*]}"
    SUDO=(sudo DEBIAN_FRONTEND=noninteractive)
  else
    echo "Installing: ${missing[*]}"
  fi
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
