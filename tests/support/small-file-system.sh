#!/bin/sh
# Runs a command with FOLDER on a small file system of its own: a tmpfs
# mounted over the folder in a private user and mount namespace, holding a
# copy of what the folder held. Only the command and what it starts see it;
# the folder outside keeps its files. The command runs as the calling user,
# so that it still reaches the X server and the session bus as itself.
#
#   small-file-system.sh [--fill] [--size SIZE] [--copy-out DIR] FOLDER -- COMMAND [ARGUMENT...]
#
#   --fill          fill the file system (with FOLDER/.filler) so that the
#                   next write into it fails with "No space left on device"
#   --size SIZE     of the tmpfs (default 1m)
#   --copy-out DIR  after the command, copy what FOLDER holds (the filler
#                   left out) to DIR, and exit with the command's status;
#                   without it the command takes the script's place (and
#                   its process id), and the file system goes with it
#
# Outside, the file system is reached through /proc/<pid>/root/FOLDER of
# the command's process. Exits 125 with the reason when the namespace, the
# mount or the filling cannot be made.
set -u

fail() {
  echo "small-file-system.sh: $*" >&2
  exit 125
}

if [ "${1:-}" = --inside ]; then
  shift
  uid=$1 gid=$2 fill=$3 size=$4 out=$5 folder=$6
  shift 6
  stash=$(mktemp -d) || fail "no temporary folder for the copy of $folder"
  cp -R --preserve=mode,timestamps,links "$folder/." "$stash/" || fail "could not copy $folder"
  mode=$(stat -c %a "$folder") || fail "could not read the mode of $folder"
  mount -t tmpfs -o "size=$size,mode=$mode" small-file-system "$folder" ||
    fail "could not mount a tmpfs on $folder"
  cp -R --preserve=mode,timestamps,links "$stash/." "$folder/" || fail "the copy of $folder does not fit in $size"
  rm -rf "$stash"
  if [ "$fill" = 1 ]; then
    dd if=/dev/zero of="$folder/.filler" bs=4096 2>/dev/null
    # Full when not one byte more goes in.
    if printf x 2>/dev/null >"$folder/.probe"; then
      rm -f "$folder/.probe"
      fail "could not fill the tmpfs on $folder"
    fi
    rm -f "$folder/.probe"
  fi
  # Back to the caller's own user id inside a nested namespace (mounting
  # needed root's there): D-Bus checks that a client is who it says it is.
  if [ -z "$out" ]; then
    exec unshare --user --map-user="$uid" --map-group="$gid" -- "$@"
  fi
  unshare --user --map-user="$uid" --map-group="$gid" -- "$@"
  status=$?
  cp -R --preserve=mode,timestamps,links "$folder/." "$out/" || fail "could not copy $folder to $out"
  rm -f "$out/.filler"
  exit "$status"
fi

fill=0 size=1m out=
while [ $# -gt 0 ]; do
  case "$1" in
    --fill) fill=1 ;;
    --size) size=$2; shift ;;
    --copy-out) out=$2; shift ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 3 ] && [ "$2" = -- ] || fail "usage: small-file-system.sh [--fill] [--size SIZE] [--copy-out DIR] FOLDER -- COMMAND..."
folder=$(realpath "$1") || fail "no folder $1"
shift 2

# Said plainly where the kernel or the system does not allow it.
if ! probe=$(unshare --user --map-root-user --mount -- true 2>&1); then
  fail "this needs a user and mount namespace (unshare --user --map-root-user --mount), which this system refused: $probe. Allow unprivileged user namespaces (kernel.unprivileged_userns_clone=1, user.max_user_namespaces > 0, or the AppArmor rule that restricts them) or run as root."
fi
exec unshare --user --map-root-user --mount -- sh "$0" --inside "$(id -u)" "$(id -g)" "$fill" "$size" "$out" "$folder" "$@"
