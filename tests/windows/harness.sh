#!/usr/bin/env bash
# What the Wine tests share, sourced by each: a work
# folder and background processes that go when the test ends, TAP-like
# results, polling, and a private Xvfb.
# Some functions only run through wait_until, which shellcheck cannot see.
# shellcheck disable=SC2317

work=$(mktemp -d)
failures=0
pids=()
cleanup()
{
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

ok() { echo "ok - $1"; }
not_ok()
{
    echo "not ok - $1${2:+: $2}"
    failures=$((failures + 1))
}
# check NAME COMMAND...: ok when COMMAND succeeds.
check()
{
    local name=$1
    shift
    if "$@"; then ok "$name"; else not_ok "$name"; fi
}

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds.
wait_until()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# type_destination TEXT: typed into the window's destination field (window
# $title, through the helper program $helper) and confirmed with Enter.
type_destination()
{
    local fx fy
    read -r fx fy < <(win "${helper:?}" point "${title:?}" 228 20)
    xdotool mousemove "$fx" "$fy" click 1
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
}

# The Windows spelling of a path on the host (drive Z: is /).
winpath()
{
    local p=$1
    printf 'Z:%s' "${p//\//\\}"
}

# need_tools TOOL...: skips the test (exit 77) unless every TOOL is installed.
need_tools()
{
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
}

# start_desktop: a private Xvfb, with openbox as its window manager where
# there is one.
start_desktop()
{
    start_xvfb
    if command -v openbox >/dev/null; then
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        pids+=($!)
    fi
}

# Starts an Xvfb of the test's own and exports its DISPLAY; -displayfd lets
# the server pick a free display number itself.
start_xvfb()
{
    : >"$work/display"
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    if ! wait_until 20 grep -q '[0-9]' "$work/display"; then
        echo "Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    DISPLAY=:$(tr -dc '0-9' <"$work/display")
    export DISPLAY
}

# win PROGRAM [ARGS...]: runs a Windows program through $wine_sh; its
# output without the console's carriage returns, its exit code the program's.
win()
{
    local out rc=0
    out=$(mktemp -p "$work")
    bash "${wine_sh:?}" "$@" >"$out" 2>&1 || rc=$?
    tr -d '\r' <"$out"
    rm -f "$out"
    return $rc
}

finish()
{
    echo "$failures failed"
    [ "$failures" -eq 0 ]
}
