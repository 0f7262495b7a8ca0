#!/usr/bin/env bash
# Runs a program inside a private test desktop and tears the desktop down again:
#   run-in-test-desktop.sh PROGRAM [ARGS...]
#
# The desktop: Xvfb on a display it picks itself (-displayfd), a private D-Bus
# session bus, an EWMH window manager (openbox unless told otherwise), dunst
# (notifications), trayer
# (system tray), and the accessibility bus (at-spi2-core). Each piece is waited
# for until it is observably up, with a bound; when one cannot start the script
# fails with a message naming it. The program sees DISPLAY,
# DBUS_SESSION_BUS_ADDRESS, a private HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
# XDG_CACHE_HOME and XDG_RUNTIME_DIR (the desktop's, removed with it) and
# ORVANE_TEST_DESKTOP=1, and the script exits with its status.
#
# Environment:
#   ORVANE_TEST_DESKTOP_SCREENS  screen sizes, e.g. "1280x800" (default) or
#                                "1280x800 1024x768": several monitors side by
#                                side on one Xinerama screen; a monitor may name
#                                its place, "1280x800+0+0 1024x768+1280+200",
#                                for monitors that are not aligned at the top
#   ORVANE_TEST_DESKTOP_X_SCREENS  sizes of further X screens, e.g. "1024x768":
#                                each an X screen of its own (:N.1, ...) with
#                                its own root window and window manager
#                                (openbox only); the program starts on :N.0
#   ORVANE_TEST_DESKTOP_TIMEOUT  seconds each piece may take to come up (default 60:
#                                generous, a busy machine is slow and a pass never waits it out)
#   ORVANE_TEST_DESKTOP_KEEP=1   keep the folder with the services' logs
#   ORVANE_TEST_DESKTOP_WITHOUT  services left out, e.g. "trayer dunst": a
#                                desktop without a system tray or without a
#                                notification service
#   ORVANE_TEST_DESKTOP_WM       the window manager: openbox (default), i3 (tiling;
#                                a private configuration without bar or key
#                                bindings), icewm (its task bar without a tray,
#                                which trayer keeps), fluxbox (without its
#                                toolbar, whose tray trayer keeps), xfwm4,
#                                kwin_x11 (without compositing), metacity
#                                (likewise), herbstluftwm or awesome (its bar's
#                                tray stands in for trayer), each with its
#                                defaults otherwise; the program sees the name
#   ORVANE_TEST_DESKTOP_I3_FOCUS_FOLLOWS_MOUSE=1  i3 with its own default, the
#                                focus following the mouse (off otherwise)
#   ORVANE_TEST_DESKTOP_NESTED=1 the desktop's X server is Xephyr, in a window
#                                on a second Xvfb (the outer display, where
#                                nothing else runs and no key repeats): a key
#                                typed there comes to the desktop from a
#                                keyboard device, between any two requests of
#                                its clients, as a person's keys do, a server
#                                grab or not. The program sees the outer
#                                display in ORVANE_TEST_DESKTOP_OUTER_DISPLAY
#                                (the user-keyboard program types there). One
#                                monitor, no further X screens
set -uo pipefail

if (($# == 0)); then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi

here="$(cd "$(dirname "$0")" && pwd)"
timeout_s="${ORVANE_TEST_DESKTOP_TIMEOUT:-60}"
screens="${ORVANE_TEST_DESKTOP_SCREENS:-1280x800}"

# Every background job gets a process group of its own, so that teardown
# reaches the children a service starts (the accessibility bus's dbus-daemon).
set -m

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-desktop.XXXXXX")" || {
  echo "test desktop: cannot create a temporary folder" >&2
  exit 1
}
mkdir -m 0700 "$work/runtime" "$work/home" "$work/config" "$work/data" "$work/cache"
mkdir "$work/logs"

services=()       # "name:pid", in start order
program_pid=""
x_servers=()      # "pid:display number" of each X server

alive() { kill -0 "$1" 2>/dev/null; }

# Waits, bounded, for a process to end (it may not be our child any more).
wait_gone() {
  local pid="$1" limit="$2" i
  for ((i = 0; i < limit * 50; i++)); do
    alive "$pid" || return 0
    sleep 0.02
  done
  return 1
}

stop_group() {
  local pid="$1"
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || return 0
  if ! wait_gone "$pid" 5; then
    kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
    wait_gone "$pid" 5
  fi
  wait "$pid" 2>/dev/null
}

teardown() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +m  # no job reports while the services are stopped
  [[ -n "$program_pid" ]] && stop_group "$program_pid"
  local i entry
  for ((i = ${#services[@]} - 1; i >= 0; i--)); do
    entry="${services[i]}"
    stop_group "${entry#*:}"
  done
  # An X server removes its lock file when it ends normally; a killed one cannot.
  local server pid num lock
  for server in "${x_servers[@]}"; do
    pid="${server%%:*}"
    num="${server#*:}"
    alive "$pid" && continue
    lock="/tmp/.X${num}-lock"
    if [[ -f "$lock" && "$(tr -dc '0-9' <"$lock")" == "$pid" ]]; then
      rm -f "$lock" "/tmp/.X11-unix/X${num}"
    fi
  done
  if [[ "${ORVANE_TEST_DESKTOP_KEEP:-}" == 1 ]]; then
    echo "test desktop: logs kept in $work/logs" >&2
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap teardown EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  set +m
  echo "test desktop: $1" >&2
  local log="$work/logs/$2.log"
  if [[ -s "$log" ]]; then
    echo "--- last lines of the $2 log:" >&2
    tail -n 20 "$log" >&2
  fi
  exit 1
}

need() {
  command -v "$1" >/dev/null 2>&1 || [[ -x "$1" ]] || fail "$1 is not installed (see packages.txt)" none
}

# Services read no configuration of the user running the tests.
service_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime")

start() {
  local name="$1"
  shift
  "${service_env[@]}" "$@" >"$work/logs/$name.log" 2>&1 </dev/null &
  services+=("$name:$!")
}

last_pid() { local entry="${services[-1]}"; echo "${entry#*:}"; }
pid_of() {
  local entry
  for entry in "${services[@]}"; do
    [[ "${entry%%:*}" == "$1" ]] && echo "${entry#*:}"
  done
}

# Runs a waiting command (bounded by its own time-out) while watching the
# service it waits for, so that a service that dies fails at once.
await() {
  local service="$1" pid="$2" what="$3"
  shift 3
  "$@" >/dev/null 2>>"$work/logs/$service.log" &
  local waiter=$!
  while alive "$waiter"; do
    if ! alive "$pid"; then
      set +m
      stop_group "$waiter"
      fail "$service ended while starting" "$service"
    fi
    sleep 0.02
  done
  wait "$waiter" || fail "$what within ${timeout_s}s" "$service"
}

atspi_launcher=/usr/libexec/at-spi-bus-launcher
atspi_registry=/usr/libexec/at-spi2-registryd
wm="${ORVANE_TEST_DESKTOP_WM:-openbox}"
case "$wm" in
  openbox | i3 | icewm | fluxbox | xfwm4 | kwin_x11 | metacity | herbstluftwm | awesome) ;;
  *) fail "unknown window manager '$wm' in ORVANE_TEST_DESKTOP_WM (openbox, i3, icewm, fluxbox, xfwm4, kwin_x11, metacity, herbstluftwm or awesome)" none ;;
esac
for tool in Xvfb dbus-daemon gdbus "$wm" dunst dunstctl trayer cc "$atspi_launcher" "$atspi_registry"; do
  need "$tool"
done
nested="${ORVANE_TEST_DESKTOP_NESTED:-}"
if [[ "$nested" == 1 ]]; then
  for tool in Xephyr xset xkbcomp; do
    need "$tool"
  done
fi

# Readiness of the window manager and the tray is read from the X server.
probe="$work/desktop-probe"
cc -O1 -o "$probe" "$here/desktop-probe.c" -lX11 2>"$work/logs/probe.log" ||
  fail "cannot build the desktop probe" probe

unset WAYLAND_DISPLAY XAUTHORITY AT_SPI_BUS_ADDRESS XDG_CURRENT_DESKTOP DESKTOP_SESSION \
  SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS DISPLAY ORVANE_TEST_DESKTOP_OUTER_DISPLAY

# --- X server -----------------------------------------------------------------
# Several monitors are one wide X screen cut into RandR monitors side by side,
# as a desktop with two outputs looks to toolkits and window managers.
widths=()
heights=()
xs=()
ys=()
next_x=0
for size in $screens; do
  [[ "$size" =~ ^([0-9]+)x([0-9]+)(\+([0-9]+)\+([0-9]+))?$ ]] ||
    fail "bad screen size '$size' in ORVANE_TEST_DESKTOP_SCREENS" none
  widths+=("${BASH_REMATCH[1]}")
  heights+=("${BASH_REMATCH[2]}")
  if [[ -n "${BASH_REMATCH[3]}" ]]; then
    xs+=("${BASH_REMATCH[4]}")
    ys+=("${BASH_REMATCH[5]}")
  else
    xs+=("$next_x")
    ys+=(0)
  fi
  next_x=$((xs[-1] + widths[-1]))
done
((${#widths[@]} > 0)) || fail "ORVANE_TEST_DESKTOP_SCREENS names no screen" none
total_width=0
max_height=0
for i in "${!widths[@]}"; do
  ((xs[i] + widths[i] > total_width)) && total_width=$((xs[i] + widths[i]))
  ((ys[i] + heights[i] > max_height)) && max_height=$((ys[i] + heights[i]))
done
((${#widths[@]} > 1)) && need xrandr
x_screens=()
for size in ${ORVANE_TEST_DESKTOP_X_SCREENS:-}; do
  [[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || fail "bad screen size '$size' in ORVANE_TEST_DESKTOP_X_SCREENS" none
  x_screens+=(-screen "$((${#x_screens[@]} / 2 + 1))" "${size}x24")
done
if [[ "$nested" == 1 ]] && ((${#widths[@]} > 1 || ${#x_screens[@]} > 0)); then
  fail "ORVANE_TEST_DESKTOP_NESTED takes one monitor and no further X screens" none
fi
# Nested, Xvfb is the outer display, a little larger than the desktop's
# window on it: the pointer rests beside the window.
xvfb_size="${total_width}x${max_height}"
[[ "$nested" == 1 ]] && xvfb_size="$((total_width + 16))x$((max_height + 16))"

mkfifo "$work/displayfd"
# -displayfd: the server takes the first free display and writes its number
# once it accepts connections.
"${service_env[@]}" Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${xvfb_size}x24" \
  "${x_screens[@]}" 3>"$work/displayfd" >"$work/logs/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
services+=("xvfb:$xvfb_pid")
read -r -t "$timeout_s" display_num <"$work/displayfd"
[[ "$display_num" =~ ^[0-9]+$ ]] || fail "Xvfb did not start" xvfb
x_servers+=("$xvfb_pid:$display_num")
export DISPLAY=":$display_num"
if [[ "$nested" == 1 ]]; then
  outer_display="$DISPLAY"
  # Only the desktop's server repeats a held key.
  xset r off >>"$work/logs/xvfb.log" 2>&1 || fail "cannot turn key repeat off on the outer display" xvfb
  # -no-host-grab: Ctrl+Shift typed into the window grabs nothing on the
  # outer display. -sw-cursor: with the outer server drawing the pointer,
  # Xephyr crashes when a device a client grabbed (which floats meanwhile)
  # goes back to its master, as the user's keyboard does after the app's
  # own keys went out. -dpi 100: Xvfb's.
  xephyr_options=()
  xephyr_help="$(Xephyr -help 2>&1)"
  [[ "$xephyr_help" == *-no-host-grab* ]] && xephyr_options+=(-no-host-grab)
  mkfifo "$work/xephyrfd"
  "${service_env[@]}" Xephyr -displayfd 3 -nolisten tcp -noreset -sw-cursor -dpi 100 "${xephyr_options[@]}" \
    -screen "${total_width}x${max_height}" 3>"$work/xephyrfd" >"$work/logs/xephyr.log" 2>&1 </dev/null &
  xephyr_pid=$!
  services+=("xephyr:$xephyr_pid")
  read -r -t "$timeout_s" nested_num <"$work/xephyrfd"
  [[ "$nested_num" =~ ^[0-9]+$ ]] || fail "Xephyr did not start" xephyr
  x_servers+=("$xephyr_pid:$nested_num")
  await xephyr "$xephyr_pid" "the Xephyr window did not take the outer display's keyboard focus" \
    "$probe" nested "$timeout_s"
  export DISPLAY=":$nested_num"
  # Xephyr makes its keymap from the outer server's core one; the desktop
  # starts with the server's own default, as Xvfb's desktop does.
  xkbcomp -w 0 "$outer_display" "$DISPLAY" >>"$work/logs/xephyr.log" 2>&1 ||
    fail "cannot give the nested desktop the default keymap" xephyr
fi
if ((${#widths[@]} > 1)); then
  for i in "${!widths[@]}"; do
    w="${widths[i]}"
    h="${heights[i]}"
    # 96 dpi; the first monitor takes over the server's only output.
    output=none
    ((i == 0)) && output=screen
    xrandr --setmonitor "TEST-$((i + 1))" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+${xs[i]}+${ys[i]}" "$output" \
      >>"$work/logs/xvfb.log" 2>&1 || fail "cannot set up monitor $((i + 1))" xvfb
  done
fi

# --- session bus --------------------------------------------------------------
# No service activation: the desktop holds only what this script starts.
cat >"$work/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
mkfifo "$work/busfd"
"${service_env[@]}" dbus-daemon --nofork --config-file="$work/session.conf" --print-address=3 \
  3>"$work/busfd" >"$work/logs/dbus.log" 2>&1 </dev/null &
services+=("dbus:$!")
read -r -t "$timeout_s" bus_address <"$work/busfd"
[[ "$bus_address" == unix:* ]] || fail "the D-Bus session bus did not start" dbus
export DBUS_SESSION_BUS_ADDRESS="$bus_address"

# --- window manager -----------------------------------------------------------
# Each reads only the configuration written here (none for openbox, xfwm4,
# kwin_x11, metacity, herbstluftwm and awesome: their own defaults); all
# announce themselves through EWMH once they manage the screen.
case "$wm" in
  openbox) start openbox openbox --sm-disable ;;
  i3)
    # Without a configuration i3 would start its first-run wizard.
    follows=no
    [[ "${ORVANE_TEST_DESKTOP_I3_FOCUS_FOLLOWS_MOUSE:-}" == 1 ]] && follows=yes
    printf '%s\n' '# i3 config file (v4)' 'font pango:monospace 8' "focus_follows_mouse $follows" >"$work/i3.conf"
    start i3 i3 -c "$work/i3.conf"
    ;;
  icewm)
    mkdir "$work/icewm"
    printf '%s\n' TaskBarEnableSystemTray=0 TaskBarShowTray=0 >"$work/icewm/preferences"
    start icewm env ICEWM_PRIVCFG="$work/icewm" icewm
    ;;
  fluxbox)
    # Its toolbar would hold a tray of its own; trayer keeps the tray here.
    mkdir "$work/fluxbox"
    printf '%s\n' 'session.screen0.toolbar.visible: false' \
      'session.screen0.toolbar.tools: workspacename, iconbar, clock' >"$work/fluxbox/init"
    start fluxbox fluxbox -rc "$work/fluxbox/init"
    ;;
  xfwm4)
    # Without its settings daemon (the bus starts no services) it keeps its defaults.
    start xfwm4 xfwm4 --compositor=off
    ;;
  kwin_x11)
    # Its defaults, from the desktop's empty home; Xvfb has no OpenGL to
    # composite with.
    start kwin_x11 env KWIN_COMPOSE=N kwin_x11 --replace
    ;;
  metacity) start metacity metacity --sm-disable --compositor=none ;;
  # Both read their default configuration from /etc/xdg, the desktop's home holding none.
  herbstluftwm) start herbstluftwm herbstluftwm ;;
  awesome) start awesome awesome ;;
esac
await "$wm" "$(last_pid)" "$wm did not manage the screen" "$probe" wm "$timeout_s"
# A window manager of its own on each further X screen.
for ((screen = 1; screen <= ${#x_screens[@]} / 2; screen++)); do
  [[ "$wm" == openbox ]] || fail "further X screens run openbox only" none
  start "openbox-$screen" env DISPLAY="$DISPLAY.$screen" openbox --sm-disable
  await "openbox-$screen" "$(last_pid)" "openbox did not manage X screen $screen" \
    env DISPLAY="$DISPLAY.$screen" "$probe" wm "$timeout_s"
done

# --- accessibility bus --------------------------------------------------------
start atspi-bus "$atspi_launcher" --launch-immediately
await atspi-bus "$(last_pid)" "the accessibility bus launcher did not take org.a11y.Bus" \
  gdbus wait --session --timeout "$timeout_s" org.a11y.Bus
a11y_address="$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.a11y.Bus.GetAddress 2>>"$work/logs/atspi-bus.log" | sed -n "s/^('\(.*\)',)$/\1/p")"
[[ -n "$a11y_address" ]] || fail "the accessibility bus has no address" atspi-bus
start atspi-registry "$atspi_registry"
await atspi-registry "$(last_pid)" "the accessibility registry did not take its name" \
  gdbus wait --address "$a11y_address" --timeout "$timeout_s" org.a11y.atspi.Registry
# Toolkits expose their widgets only while assistive technology is announced.
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' \
  >/dev/null 2>>"$work/logs/atspi-bus.log" || fail "cannot enable accessibility" atspi-bus

without=" ${ORVANE_TEST_DESKTOP_WITHOUT:-} "
wanted() { [[ "$without" != *" $1 "* ]]; }

# --- notifications ------------------------------------------------------------
if wanted dunst; then
  start dunst dunst
  await dunst "$(last_pid)" "dunst did not take org.freedesktop.Notifications" \
    gdbus wait --session --timeout "$timeout_s" org.freedesktop.Notifications
fi

# --- system tray --------------------------------------------------------------
# awesome's bar holds a tray of its own, which takes the tray selection.
if [[ "$wm" == awesome ]] && wanted trayer; then
  await awesome "$(pid_of awesome)" "awesome's bar did not take the system tray selection" \
    "$probe" tray "$timeout_s"
elif wanted trayer; then
  start trayer trayer --edge top --align right --widthtype pixel --width 120 --height 24 \
    --SetDockType true --SetPartialStrut true --transparent false
  await trayer "$(last_pid)" "trayer did not take the system tray selection" \
    "$probe" tray "$timeout_s"
fi

# --- the program --------------------------------------------------------------
# The program's own home and XDG folders are the desktop's too: what it (or a
# toolkit dialog, GIO, a tool it starts) writes there stays in this desktop,
# so desktops side by side do not see each other's files.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
export ORVANE_TEST_DESKTOP=1
export XDG_SESSION_TYPE=x11
export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export ORVANE_TEST_DESKTOP_SCREENS="$screens"
export ORVANE_TEST_DESKTOP_WM="$wm"
export ORVANE_TEST_DESKTOP_X_SCREENS="${ORVANE_TEST_DESKTOP_X_SCREENS:-}"
[[ "$nested" == 1 ]] && export ORVANE_TEST_DESKTOP_OUTER_DISPLAY="$outer_display"

"$@" &
program_pid=$!
wait "$program_pid"
status=$?
program_pid=""
exit "$status"
