# Shared by the test scripts. Sourced, not run.

# A command that ends a script through set -e says which, where no fail message would. Only
# the script's own shell speaks: a command substitution may fail harmlessly (an empty search).
set -o errtrace
trap 'failed_status=$? failed_line=$LINENO; [ "$BASHPID" -ne $$ ] ||
    echo "FAILED: line $failed_line: $BASH_COMMAND (status $failed_status)" >&2' ERR

# fail MESSAGE...: says what failed and ends the test.
fail()
{
    echo "FAILED: $*" >&2
    exit 1
}

# wait_for SECONDS COMMAND...: runs COMMAND until it succeeds, false after SECONDS.
wait_for()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# expect_sixteen_settings FILE: the settings file holds the sixteen values, in their order.
expect_sixteen_settings()
{
    [ -f "$1" ] || fail "no settings file"
    local names
    names=$(sed -n 's/^\([A-Za-z]*\)=-\{0,1\}[0-9][0-9]*$/\1/p' "$1" | tr '\n' ' ')
    [ "$names" = "SequenceCount RandomIntervalSize PianoKeyLow PianoKeyHigh TuningNoteIsA \
ScaleMode KeySignature ScaleOctaves ScaleDirection ScaleChoiceMask AutoRepeat AutoRepeatDelay \
RaveroMode PlayIntervalSimultaneously TopFramePosX TopFramePosY " ] ||
        fail "the settings file does not hold the sixteen values: $(cat "$1")"
}

# process_gone PID: the process has ended (or was never there).
process_gone()
{
    ! kill -0 "$1" 2>/dev/null
}

# own_session FOLDER: HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME inside FOLDER, so that the
# servers the test starts, and the program's settings, meet nobody else's.
own_session()
{
    export HOME=$1/home XDG_RUNTIME_DIR=$1/run XDG_CONFIG_HOME=$1/config
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset PULSE_SERVER
}

# start_sound_server SINK: a PulseAudio server in XDG_RUNTIME_DIR, playing into a null sink
# named SINK; sets sound_pid once it accepts clients.
start_sound_server()
{
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --log-target=stderr --log-level=error \
        --load="module-null-sink sink_name=$1" --load=module-native-protocol-unix 2>/dev/null
    wait_for 10 test -s "$XDG_RUNTIME_DIR/pulse/pid" || fail "the sound server did not start"
    sound_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid")
}

# stop_sound_server: ends the server start_sound_server started, and waits until it has.
stop_sound_server()
{
    kill "$sound_pid"
    wait_for 10 process_gone "$sound_pid" || fail "the sound server did not stop"
    sound_pid=
}

# start_weston SOCKET LOG: a headless Wayland compositor with XWayland, its socket SOCKET in
# XDG_RUNTIME_DIR, its output in LOG; sets weston_pid, and x_display to XWayland's display once
# that accepts clients.
start_weston()
{
    weston --backend=headless-backend.so --socket="$1" --xwayland --idle-time=0 >"$2" 2>&1 &
    weston_pid=$!
    wait_for 20 grep -q 'xserver listening on display' "$2" ||
        { cat "$2" >&2; fail "weston with XWayland did not start"; }
    x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$2")
}
