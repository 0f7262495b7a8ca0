#!/usr/bin/env bash
# Installs the Debian packages from packages.txt that are not installed yet.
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
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
