# Shared by the test scripts. Sourced, not run.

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
