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
