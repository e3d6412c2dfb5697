#!/usr/bin/env bash
# Which display system the program's GTK draws on, against a live Wayland compositor (weston,
# headless, with XWayland): X11 when both are there, Wayland when no X server is, and a
# GDK_BACKEND the user set wins. The program is the start-up probe, which reports GDK's
# display.
#
# display_backend.sh PROBE
set -euo pipefail
source "$(dirname "$0")/../support/script_helpers.sh"

probe=$1
work=$(mktemp -d)
weston_pid=
cleanup()
{
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

own_session "$work"
start_weston wayland-test "$work/weston.log"

# expect_display WHAT ENV...: the probe, run with only the display variables ENV, reports GDK's
# WHAT display (X11 or Wayland).
expect_display()
{
    local what=$1
    shift
    rm -f "$work/report"
    env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND PHRASELLO_PROBE_REPORT="$work/report" \
        PHRASELLO_PROBE_DISPLAY=1 "$@" timeout 60 "$probe" >"$work/probe.log" 2>&1 ||
        { cat "$work/probe.log" >&2; fail "the program did not run with $*"; }
    grep -qx "display Gdk${what}Display" "$work/report" ||
        { cat "$work/report" >&2; fail "with $*: expected $what"; }
    echo "$*: $what"
}

expect_display X11 WAYLAND_DISPLAY=wayland-test DISPLAY="$x_display"
expect_display Wayland WAYLAND_DISPLAY=wayland-test
expect_display Wayland WAYLAND_DISPLAY=wayland-test DISPLAY="$x_display" GDK_BACKEND=wayland
expect_display Wayland WAYLAND_DISPLAY=wayland-test DISPLAY="$x_display" GDK_BACKEND=wayland,x11
expect_display X11 DISPLAY="$x_display"
