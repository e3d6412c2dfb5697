#!/usr/bin/env bash
# The real program on the test display with a real sound server (a PulseAudio null sink of
# the test's own): the window appears and is kept as a screenshot, the tuning note plays
# through a stream of the program's name that leaves the server once the note is stopped,
# File > Exit chosen with the keyboard ends the program, and the settings file holds the
# sixteen values. Then the same without a sound server: the error box appears, stderr tells
# why in one line, Return dismisses the box, the program ends and the settings are still
# written.
#
# end_to_end.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
source "$(dirname "$0")/../support/script_helpers.sh"

program=$1
artefacts=$2
mkdir -p "$artefacts"

work=$(mktemp -d)
own_session "$work"
settings=$XDG_CONFIG_HOME/Phrasello.conf

sound_pid=
program_pid=
cleanup()
{
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
    [ -n "$sound_pid" ] && kill "$sound_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

window_of_program()
{
    window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}

# A window that has painted shows more than a couple of colours.
screenshot_painted()
{
    import -window "$window" "$1" 2>/dev/null &&
        [ "$(identify -format %k "$1" 2>/dev/null)" -gt 8 ]
}

start_program()
{
    "$program" 2>"$work/stderr" &
    program_pid=$!
    wait_for 30 window_of_program || fail "no window appeared"
}

# Ends when the program has; sets status.
wait_for_end()
{
    wait_for 30 process_gone "$program_pid" || fail "the program did not end"
    status=0
    wait "$program_pid" || status=$?
    program_pid=
}

# Keys go to the window under the pointer: there is no window manager to give focus.
press_keys()
{
    xdotool mousemove --window "$window" 30 30
    for key in "$@"; do
        xdotool key "$key"
    done
}

program_stream_at_server()
{
    pactl list sink-inputs | grep -q 'application.name = "Phrasello"'
}

program_stream_gone()
{
    ! program_stream_at_server
}

# The note may reach the server before the dialog is mapped; sets tuning.
tuning_dialog_shown()
{
    tuning=$(xdotool search --onlyvisible --name '^Tuning$' 2>/dev/null | head -n 1)
    [ -n "$tuning" ]
}

echo "== With a sound server"
start_sound_server phrasello_end_to_end

start_program
[ "$(xdotool getwindowname "$window")" = "Phrasello" ] || fail "caption $(xdotool getwindowname "$window")"
wait_for 10 screenshot_painted "$artefacts/end-to-end-main-window.png" ||
    fail "the window did not paint"

press_keys ctrl+t # Program Mode > Tuning Note: the held tuning note sounds
wait_for 10 program_stream_at_server || fail "no stream of the program's at the sound server"
wait_for 10 tuning_dialog_shown || fail "no Tuning dialog"
# Escape presses Stop, the dialog having no Cancel button.
xdotool mousemove --window "$tuning" 10 10 key Escape
# At rest the program leaves the server alone.
wait_for 15 program_stream_gone || fail "the program's stream stays at the sound server at rest"

press_keys F10 Down Return # File > Exit
wait_for_end
[ "$status" -eq 0 ] || fail "exit status $status"
expect_sixteen_settings "$settings"

stop_sound_server

echo "== Without a sound server"
rm -f "$settings"
start_program
wait_for 10 screenshot_painted "$artefacts/end-to-end-no-sound.png" ||
    fail "the error box did not paint"
press_keys Return
wait_for_end
[ "$status" -ne 0 ] || fail "exit status 0 after a failed start"
[ "$(grep -c '^Sound: ' "$work/stderr")" -eq 1 ] &&
    grep -q '^Sound: no audio output could be opened (PulseAudio: .*; ALSA: ' "$work/stderr" ||
    fail "stderr does not tell why in one line: $(cat "$work/stderr")"
expect_sixteen_settings "$settings"
echo "passed"
