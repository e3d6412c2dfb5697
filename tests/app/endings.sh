#!/usr/bin/env bash
# However the real program ends, the session's settings are saved: on SIGTERM, SIGINT and
# SIGHUP (at the main window, at a message box over the Setup dialog, while the playing dialog
# plays, during start-up, at the error box of a start without sound), but not on a SIGHUP
# ignored from the start, when its display goes away (its X server killed; a Wayland session's
# compositor, with its XWayland, ended), and when GDK ends it for an X error it did not expect.
# Each case runs the program on a display of its own with the test's own PulseAudio server,
# mostly changes the mode through the menus as a user would, ends the program and reads the
# settings file.
#
# endings.sh PROGRAM ARTEFACT_FOLDER X_ERROR_MODULE
# X_ERROR_MODULE: a GTK module that makes, on SIGUSR1, an X error no error trap covers while GDK
# has a trap open (x_error_module.cpp).
set -euo pipefail
source "$(dirname "$0")/../support/script_helpers.sh"

program=$1
artefacts=$2
x_error_module=$3
mkdir -p "$artefacts"

work=$(mktemp -d)
own_session "$work"
mkdir -p "$XDG_CONFIG_HOME"
unset WAYLAND_DISPLAY GDK_BACKEND
settings=$XDG_CONFIG_HOME/Phrasello.conf

sound_pid=
display_pid=
program_pid=
cleanup()
{
    local status=$?
    if [ "$status" -ne 0 ] && [ -s "$work/stderr" ]; then
        echo "The program's stderr:" >&2
        cat "$work/stderr" >&2
    fi
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
    [ -n "$sound_pid" ] && kill "$sound_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb takes a free display number and writes it once it accepts clients.
start_xvfb()
{
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    display_pid=$!
    wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=:$(cat "$work/display")
}

# A headless Wayland session: weston with XWayland, where the program draws.
start_wayland_session()
{
    start_weston wayland-endings "$work/weston.log"
    display_pid=$weston_pid
    export WAYLAND_DISPLAY=wayland-endings DISPLAY=$x_display
}

stop_display()
{
    kill "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
    display_pid=
    unset WAYLAND_DISPLAY
}

# As from a terminal: a background job of a script would start with SIGINT ignored.
launch=(env --default-signal=INT)

# begin NAME SETTINGS...: a fresh settings file (one line per argument) and the program
# (through launch) on a fresh Xvfb, or on what start_display names; no waiting for its window.
start_display=start_xvfb
begin()
{
    echo "== $1"
    shift
    [ -z "$display_pid" ] || stop_display
    "$start_display"
    printf '%s\n' "$@" >"$settings"
    "${launch[@]}" "$program" 2>"$work/stderr" &
    program_pid=$!
}

# window_named NAME: sets window to a visible window of the program with that caption.
window_named()
{
    local id
    for id in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
        if [ "$(xdotool getwindowname "$id")" = "$1" ]; then
            window=$id
            return 0
        fi
    done
    return 1
}

wait_for_window()
{
    wait_for 30 window_named "$1" || fail "no window \"$1\""
}

# Keys go to the window under the pointer: there is no window manager to give focus.
press_keys()
{
    xdotool mousemove --window "$window" 30 30
    xdotool key --delay 100 "$@"
}

# choose_mode N CAPTION: Program Mode's Nth item, a mode whose caption the frame then shows.
choose_mode()
{
    wait_for_window "Note Recognition"
    local downs
    downs=$(printf 'Down %.0s' $(seq "$1"))
    # shellcheck disable=SC2086 # one key a word
    press_keys F10 Right $downs Return
    wait_for 10 window_named "$2" || fail "the mode did not change to $2"
}

choose_scale_ravero()
{
    choose_mode 6 "Scale Ravero"
}

# wait_for_end STATUS: the program ends, with STATUS unless that is empty.
wait_for_end()
{
    wait_for 20 process_gone "$program_pid" || fail "the program did not end"
    local status=0
    wait "$program_pid" 2>/dev/null || status=$?
    program_pid=
    [ -z "$1" ] || [ "$status" -eq "$1" ] || fail "exit status $status, not $1"
}

# expect_saved SETTINGS...: the settings file holds the sixteen values, among them SETTINGS.
expect_saved()
{
    expect_sixteen_settings "$settings"
    local value
    for value in "$@"; do
        grep -qx "$value" "$settings" || fail "no $value in the settings file: $(cat "$settings")"
    done
}

start_sound_server phrasello_endings

begin "SIGTERM at the main window" RaveroMode=0 SequenceCount=9
choose_scale_ravero
kill -TERM "$program_pid"
wait_for_end 143
expect_saved RaveroMode=4 SequenceCount=9

# A one-key range: Setup's OK with the same note in both choices shows a message box.
begin "SIGINT at a message box over the Setup dialog" RaveroMode=0 PianoKeyLow=40 PianoKeyHigh=40
choose_scale_ravero
press_keys F10 Right Down Down Down Down Down Down Down Down Return # Set&up...
wait_for_window "Setup"
press_keys alt+o
wait_for_window "Ah... no"
window_named "Setup" || fail "the Setup dialog is gone"
import -window root "$artefacts/endings-message-box-over-setup.png"
kill -INT "$program_pid"
wait_for_end 130
expect_saved RaveroMode=4 PianoKeyLow=40 PianoKeyHigh=40

begin "SIGHUP while the playing dialog plays" RaveroMode=0 SequenceCount=9
choose_mode 5 "Phrasello"
press_keys alt+n # &New Sequence of 9 Notes, repeated until stopped
wait_for_window "Repeating a Sequence"
import -window root "$artefacts/endings-playing-dialog.png"
kill -HUP "$program_pid"
wait_for_end 129
expect_saved RaveroMode=3 SequenceCount=9

# As after nohup: a signal ignored from the start is not taken for a quit signal.
launch=(env --default-signal=INT --ignore-signal=HUP)
begin "SIGHUP ignored from the start" RaveroMode=0 SequenceCount=9
choose_scale_ravero
kill -HUP "$program_pid"
! wait_for 2 process_gone "$program_pid" || fail "the program ended on an ignored SIGHUP"
kill -TERM "$program_pid"
wait_for_end 143
expect_saved RaveroMode=4 SequenceCount=9
launch=(env --default-signal=INT)

# The toolkit itself ends the process, with its own status.
begin "The X server goes away" RaveroMode=0 SequenceCount=9
choose_scale_ravero
kill -9 "$display_pid"
display_pid=
wait_for_end ""
expect_saved RaveroMode=4 SequenceCount=9

# While GDK has an error trap open its own X error handler is in place, and ends the process for
# an error no trap covers (as after a Wayland session's windows vanished).
launch=(env --default-signal=INT GTK_MODULES="$x_error_module")
begin "An X error no trap covers, while GDK has one open" RaveroMode=0 SequenceCount=9
choose_scale_ravero
kill -USR1 "$program_pid"
wait_for_end 1
grep -q "received an X Window System error" "$work/stderr" ||
    fail "GDK did not end the program for the X error"
expect_saved RaveroMode=4 SequenceCount=9
launch=(env --default-signal=INT)

# The compositor takes its XWayland down with it. No keys reach the program through XWayland
# here: the file written at all shows the save.
start_display=start_wayland_session
begin "A Wayland session ends" RaveroMode=0 SequenceCount=9
wait_for_window "Note Recognition"
stop_display
wait_for_end ""
expect_saved RaveroMode=0 SequenceCount=9
start_display=start_xvfb

# Early on the signal ends the process before anything could change; later the program ends
# as from the main window. Either way it ends, and the file keeps its values.
for delay in 0 0.05 0.1 0.2 0.3 0.5 0.8; do
    begin "SIGTERM ${delay} s into start-up" RaveroMode=0 SequenceCount=9
    sleep "$delay"
    kill -TERM "$program_pid"
    wait_for_end 143
    if [ "$(cat "$settings")" != "$(printf 'RaveroMode=0\nSequenceCount=9')" ]; then
        expect_saved RaveroMode=0 SequenceCount=9
    fi
done

stop_sound_server
begin "SIGTERM at the error box of a start without sound" RaveroMode=0 SequenceCount=9
wait_for_window "Phrasello Error"
kill -TERM "$program_pid"
wait_for_end 143
expect_saved RaveroMode=0 SequenceCount=9
echo "passed"
