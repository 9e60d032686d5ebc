# shellcheck shell=bash disable=SC2034
# Shared by the X11 test scripts and tools/screenshot.sh: a private Xvfb, the
# Tolvane process and its log, an optional window manager, drags from another
# process, the widget offsets inside the window, and one "ok"/"not ok" line
# per check.
#
# Usage from a script: source common.sh "$@"   (args: tolvane [dragsource])

if [ $# -lt 1 ] || [ ! -x "$1" ] || { [ $# -ge 2 ] && [ ! -x "$2" ]; }; then
    echo "usage: $0 /path/to/tolvane [/path/to/tolvane_dragsource]" >&2
    exit 2
fi
# 77 tells ctest the run was skipped, not failed.
for tool in Xvfb xdotool xprop xwininfo openbox; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing; run tools/deps.sh --tests" >&2
        exit 77
    }
done

TOLVANE=$(realpath "$1")
DRAGSOURCE=${2:+$(realpath "$2")}
# Screenshots of failures land where ctest runs us.
LOGDIR=$PWD
WORK=$(mktemp -d /tmp/tolvane-x11.XXXXXX)
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Qt must talk to the X server, not render offscreen.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export LC_ALL=C.UTF-8
# The window's texts in Chinese, as the checks read them, whatever the
# caller's language (Qt reads LANGUAGE even under LC_ALL=C).
unset LANGUAGE

FAILURES=0
XVFB_PID=""
WM_PID=""
TOLVANE_PID=""
EXTRA_PIDS=()
# Mount points a script made below WORK; undone before WORK is removed, so the
# removal never reaches through a bind mount.
MOUNTS=()

stop_pid()
{
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 30); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

cleanup()
{
    local pid m
    for pid in "${EXTRA_PIDS[@]}"; do
        stop_pid "$pid"
    done
    stop_pid "$TOLVANE_PID"
    stop_pid "$WM_PID"
    stop_pid "$XVFB_PID"
    for m in "${MOUNTS[@]}"; do
        umount -l "$m" 2>/dev/null
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s; a COMMAND that
# returns 99 knows it will never succeed and ends the wait.
wait_until()
{
    local limit=$(($1 * 10))
    shift
    local i rc
    for ((i = 0; i < limit; i++)); do
        "$@"
        rc=$?
        [ $rc -eq 0 ] && return 0
        [ $rc -eq 99 ] && return 1
        sleep 0.1
    done
    "$@"
}

# wait_ms LIMIT-MS COMMAND...: as wait_until, with the limit in milliseconds;
# WAITED_MS is how long it took, a figure to print.
WAITED_MS=0
wait_ms()
{
    local end start rc
    start=$(now_ms)
    end=$((start + $1))
    shift
    while :; do
        "$@"
        rc=$?
        WAITED_MS=$(($(now_ms) - start))
        [ $rc -eq 0 ] && return 0
        [ $rc -eq 99 ] && return 1
        [ "$(now_ms)" -le "$end" ] || return 1
        sleep 0.02
    done
}

# off_screen_first WINDOW-GONE-COMMAND...: the command (the window is off the
# screen) succeeds before the program, at exit, gives up waiting for a worker
# stuck in a file system; 99 (no use waiting) once it has given up. A window
# that waited for the worker itself would only go after that.
off_screen_first()
{
    local gone=1
    "$@" && gone=0
    # Read after the window: a line missing now came after the window went.
    log_has 'still blocked' && return 99
    return $gone
}

slug()
{
    printf '%s' "$1" | tr -c 'A-Za-z0-9' '-' | tr -s '-' | cut -c1-60
}

screenshot()
{
    local file
    file=$LOGDIR/x11-failure-$(slug "$1").png
    if command -v import >/dev/null && import -window root "$file" 2>/dev/null; then
        echo "#   screenshot: $file"
    fi
}

ok()
{
    echo "ok - $1"
}

# not_ok DESCRIPTION WHAT-WAS-SEEN
not_ok()
{
    echo "not ok - $1"
    printf '%s\n' "$2" | sed 's/^/#   saw: /'
    screenshot "$1"
    FAILURES=$((FAILURES + 1))
}

# A check that fails for a known, not yet finished feature: reported, not counted.
todo()
{
    local desc=$1 saw=$2 reason=$3
    echo "not ok - $desc # TODO $reason"
    printf '%s\n' "$saw" | sed 's/^/#   saw: /'
    screenshot "$desc"
}

finish()
{
    if [ "$FAILURES" -gt 0 ]; then
        echo "# $FAILURES check(s) failed"
        exit 1
    fi
    echo "# all checks passed"
    exit 0
}

start_xvfb()
{
    # -displayfd lets the server pick a free display number itself.
    local fdfile=$WORK/display
    : >"$fdfile"
    exec 9>"$fdfile"
    # -noreset: a server reset between two clients would refuse the next one.
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    exec 9>&-
    if ! wait_until 10 grep -q '[0-9]' "$fdfile"; then
        echo "Xvfb did not start:" >&2
        cat "$WORK/xvfb.log" >&2
        exit 1
    fi
    DISPLAY=:$(tr -dc '0-9' <"$fdfile")
    export DISPLAY
    wait_until 10 xprop -root _NET_SUPPORTED >/dev/null 2>&1 || true
    echo "# Xvfb on $DISPLAY"
}

wm_running()
{
    kill -0 "$WM_PID" 2>/dev/null || return 99
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

start_openbox()
{
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    if ! wait_until 10 wm_running; then
        echo "openbox did not start:" >&2
        cat "$WORK/openbox.log" >&2
        exit 1
    fi
}

stop_openbox()
{
    stop_pid "$WM_PID"
    WM_PID=""
    # The supporting-WM property stays behind; drop it so checks see no manager.
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
}

# The mapped top-level whose title is exactly TITLE (xdotool matches regexes
# without case, so Qt's hidden "tolvane" leader window would match too).
# xdotool's search gives up silently when another window goes away meanwhile,
# so it is retried; an empty id must never reach xwininfo or import, which
# would then wait for a mouse click.
find_window()
{
    local title=$1 id attempt
    for attempt in 1 2 3 4 5; do
        for id in $(xdotool search --name "^${title}\$" 2>/dev/null); do
            [ -n "$id" ] || continue
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
            [ "$(xprop -id "$id" WM_NAME 2>/dev/null)" = "WM_NAME(STRING) = \"$title\"" ] ||
                [ "$(xprop -id "$id" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ] ||
                continue
            echo "$id"
            return 0
        done
        sleep 0.1
    done
    return 1
}

# hover_until SECONDS X Y COMMAND...: moves the pointer a pixel to and fro at
# (X,Y), as a hand does (a drag hears of every move), until COMMAND succeeds.
hover_until()
{
    local limit=$(($1 * 10)) x=$2 y=$3 i
    shift 3
    for ((i = 0; i < limit; i++)); do
        xdotool mousemove $((x + i % 2)) "$y"
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# target_answered OUT ANSWER: the target's latest answer to a position, as the
# drag source wrote it to OUT, is ANSWER (accept or refuse).
target_answered()
{
    [ "$(sed -n 's/^status: //p' "$1" | tail -n 1)" = "$2" ]
}

# press_and_hover X Y TX TY OUT ANSWER: presses at (X,Y) on the drag source
# whose output is OUT, moves off until it says the drag is on, goes over
# (TX,TY) and hovers there until the target gives ANSWER (accept or refuse)
# or DRAG_ANSWER_LIMIT seconds (20 unless told) pass; the caller releases,
# and the drop's result tells whether the target answered as it should.
press_and_hover()
{
    local x=$1 y=$2 tx=$3 ty=$4 out=$5 answer=$6 limit=${DRAG_ANSWER_LIMIT:-20}
    xdotool mousemove "$x" "$y" mousedown 1
    hover_until "$limit" $((x + 20)) "$y" grep -q '^dragging' "$out"
    xdotool mousemove $(((x + tx) / 2)) $(((y + ty) / 2))
    hover_until "$limit" "$tx" "$ty" target_answered "$out" "$answer"
}

# win_geometry ID: prints "X Y WIDTH HEIGHT" of the client area on the screen.
win_geometry()
{
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 }
        /^ *Height:/ { h = $2 }
        END { print x, y, w, h }'
}

# stacking_index ID: position of ID in the manager's bottom-to-top list, or -1.
stacking_index()
{
    local list
    list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//' | tr ',' '\n')
    local i=0 w
    for w in $list; do
        if [ $((w)) -eq $(($1)) ]; then
            echo "$i"
            return
        fi
        i=$((i + 1))
    done
    echo -1
}

is_active()
{
    local active
    active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')
    [ $((active)) -eq $(($1)) ]
}

now_ms()
{
    echo $(($(date +%s%N) / 1000000))
}

# gone PID: the process has ended (a zombie counts as ended).
gone()
{
    [ ! -e "/proc/$1" ] || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = Z ]
}

# ---------------------------------------------------------------------------
# The Tolvane window

# Widget rectangles inside the client area (X Y WIDTH HEIGHT), the only place
# the tests know where things sit; the window is a fixed 432x149.
LIST_RECT=(3 54 415 59)  # the queue list
FIELD_RECT=(71 9 315 22) # the destination field
LABEL_RECT=(7 14 56 14)  # the inert 保存位置 label

# A point in the list left of its centre, from the list's left edge: where a
# drag without the X11 helpers (Wayland) is released.
LIST_LEFT_DX=57

# Screen points, set by start_tolvane: widget centres, and a point low in the
# list, below the rows a few files fill.
LIST_CX=0 LIST_CY=0 FIELD_CX=0 FIELD_CY=0 LABEL_CX=0 LABEL_CY=0 LIST_LOW_CY=0

# A screen point off every window the tests open (the screen is 1280x1024).
PARK_POINT=(1200 40)

# Moves the pointer off every window the tests open.
park_pointer()
{
    xdotool mousemove "${PARK_POINT[0]}" "${PARK_POINT[1]}"
}

TOLVANE_WIN=""
TOLVANE_LOG=""
LAUNCH_COUNT=0

# A window search misses now and then while other windows come and go
# (xdotool gives up on a window destroyed under it), so it is retried and its
# answer kept: xwininfo or import given no id wait for a click forever.
tolvane_window_found()
{
    kill -0 "$TOLVANE_PID" 2>/dev/null || return 99
    TOLVANE_WIN=$(find_window Tolvane) && [ -n "$TOLVANE_WIN" ]
}

# start_tolvane: a fresh Tolvane; LAUNCH_BINARY replaces the binary. Its
# stderr, with the info lines of the tolvane.* log categories switched on, goes
# to TOLVANE_LOG; the centres of its widgets go to *_CX/*_CY.
start_tolvane()
{
    # shellcheck disable=SC2119 # no prefix
    start_tolvane_with
}

# start_tolvane_with PREFIX...: the same, run through PREFIX (another user, a
# limit...).
# shellcheck disable=SC2120 # start_tolvane passes none
start_tolvane_with()
{
    LAUNCH_COUNT=$((LAUNCH_COUNT + 1))
    TOLVANE_LOG=$WORK/tolvane-$LAUNCH_COUNT.log
    QT_LOGGING_RULES="tolvane.*.info=true" \
        "$@" "${LAUNCH_BINARY:-$TOLVANE}" >"$TOLVANE_LOG" 2>&1 &
    TOLVANE_PID=$!
    TOLVANE_WIN=""
    if ! wait_until 15 tolvane_window_found; then
        echo "no Tolvane window appeared; tolvane log:" >&2
        cat "$TOLVANE_LOG" >&2
        exit 1
    fi
    local cx cy
    read -r cx cy _ _ <<<"$(win_geometry "$TOLVANE_WIN")"
    LIST_CX=$((cx + LIST_RECT[0] + LIST_RECT[2] / 2))
    LIST_CY=$((cy + LIST_RECT[1] + LIST_RECT[3] / 2))
    LIST_LOW_CY=$((cy + LIST_RECT[1] + LIST_RECT[3] - 10))
    FIELD_CX=$((cx + FIELD_RECT[0] + FIELD_RECT[2] / 2))
    FIELD_CY=$((cy + FIELD_RECT[1] + FIELD_RECT[3] / 2))
    LABEL_CX=$((cx + LABEL_RECT[0] + LABEL_RECT[2] / 2))
    LABEL_CY=$((cy + LABEL_RECT[1] + LABEL_RECT[3] / 2))
}

stop_tolvane()
{
    stop_pid "$TOLVANE_PID"
    TOLVANE_PID=""
}

# Qt stamps _NET_WM_USER_TIME with the time of each click it handles: a new
# stamp after a click on the inert 保存位置 label shows the event loop running.
user_time()
{
    xprop -id "$TOLVANE_WIN" _NET_WM_USER_TIME 2>/dev/null | sed 's/.* = //'
}

stamp_changed()
{
    [ "$(user_time)" != "$1" ]
}

# answers_a_click: the window handles a click on the label (a window held by
# a file system would not, for as long as the file system hangs); the pointer
# is parked after it.
answers_a_click()
{
    local before
    before=$(user_time)
    xdotool mousemove "$LABEL_CX" "$LABEL_CY" click 1
    park_pointer
    wait_until 10 stamp_changed "$before"
}

# has_input_focus: keys go to the Tolvane window.
has_input_focus()
{
    [ $(($(xdotool getwindowfocus 2>/dev/null || echo 0))) -eq $((TOLVANE_WIN)) ]
}

# click_for_keys X Y: a click at X,Y in the Tolvane window, which then has the
# keyboard (the manager gives it the focus in its own time).
click_for_keys()
{
    xdotool mousemove "$1" "$2" click 1
    wait_until 5 has_input_focus ||
        not_ok "the Tolvane window takes the keyboard" "the focus is on $(xdotool getwindowfocus 2>&1)"
}

# Types PATH into the destination field and confirms it with Return; waits
# until the program has taken it.
set_destination()
{
    click_for_keys "$FIELD_CX" "$FIELD_CY"
    xdotool key ctrl+a
    xdotool type --delay 2 "$1"
    xdotool key Return
    park_pointer
    wait_log "tolvane\.pump: destination set to $(log_quote "$1")\$" 10 ||
        not_ok "the destination typed is taken: $1" "$(log_tail)"
}

# ---------------------------------------------------------------------------
# The log: what the program decided, one line per event

# log_quote TEXT: TEXT as an extended regular expression matching itself.
log_quote()
{
    # shellcheck disable=SC2016 # the $ is sed's
    printf '%s' "$1" | sed 's/[][\.*^$(){}?+|]/\\&/g'
}

# log_has PATTERN: a line of TOLVANE_LOG matches the extended regular
# expression PATTERN (compared as bytes, so any file name can be in it).
log_has()
{
    LC_ALL=C grep -qE -- "$1" "$TOLVANE_LOG"
}

log_lines()
{
    LC_ALL=C grep -E -- "$1" "$TOLVANE_LOG"
}

# wait_log PATTERN [SECONDS]: waits (20 s unless told) for such a line; gives
# up at once when Tolvane has ended without writing it.
wait_log()
{
    wait_until "${2:-20}" log_seen_or_ended "$1"
}

log_seen_or_ended()
{
    log_has "$1" && return 0
    [ -n "$TOLVANE_PID" ] && kill -0 "$TOLVANE_PID" 2>/dev/null && return 1
    log_has "$1" || return 99
}

# Patterns of the tolvane.copy lines: a finished copy of SOURCE, and a failed
# one (for REASON, any reason if none given).
copied_line()
{
    printf 'tolvane\\.copy: copied %s → ' "$(log_quote "$1")"
}
failed_line()
{
    printf 'tolvane\\.copy: failed %s → .*: %s( |$)' "$(log_quote "$1")" "${2:-[A-Za-z]+}"
}

# The end of the log, for a failed check.
log_tail()
{
    echo "last lines of the tolvane log:"
    tail -n 8 "$TOLVANE_LOG"
}

# ---------------------------------------------------------------------------
# Drags from another process

DRAG_COUNT=0
DROP_RESULT=""
DROP_MS=0
SOURCE_WIN=""

source_window_found()
{
    SOURCE_WIN=$(find_window "$1") && [ -n "$SOURCE_WIN" ]
}

# drag_to X Y SOURCE-ARGS...: a fresh source window offering the paths,
# pressed, carried to screen point X,Y, hovered until the target answers as
# DRAG_EXPECT says (accept unless told; refuse for a drop that must be
# refused), released. DROP_RESULT is what the source was told (copy, ignore,
# ...), DROP_MS when it was released. Each source gets its own place below
# Tolvane, so one still serving its data is never under the pointer of the
# next drag.
drag_to()
{
    local tx=$1 ty=$2
    shift 2
    DRAG_COUNT=$((DRAG_COUNT + 1))
    local slot=$(((DRAG_COUNT - 1) % 24))
    local px=$((20 + (slot % 8) * 150)) py=$((560 + (slot / 8) * 130))
    local title=tolvane-source-$DRAG_COUNT out=$WORK/drag-$DRAG_COUNT.out
    "$DRAGSOURCE" --pos "$px,$py" --title "$title" --timeout 60 "$@" >"$out" 2>&1 &
    EXTRA_PIDS+=("$!")
    SOURCE_WIN=""
    if ! wait_until 10 source_window_found "$title"; then
        DROP_RESULT="no source window: $(cat "$out")"
        return 1
    fi
    local sx sy sw sh
    read -r sx sy sw sh <<<"$(win_geometry "$SOURCE_WIN")"
    local x=$((sx + sw / 2)) y=$((sy + sh / 2))
    press_and_hover "$x" "$y" "$tx" "$ty" "$out" "${DRAG_EXPECT:-accept}"
    DROP_MS=$(now_ms)
    xdotool mouseup 1
    wait_until 30 grep -q '^drop:' "$out"
    DROP_RESULT=$(sed -n 's/^drop: //p' "$out")
    [ -n "$DROP_RESULT" ] || DROP_RESULT="nothing reported: $(cat "$out")"
    park_pointer
}

drop_on_list()
{
    drag_to "$LIST_CX" "$LIST_CY" -- "$@"
}

drop_on_field()
{
    drag_to "$FIELD_CX" "$FIELD_CY" -- "$@"
}

# ---------------------------------------------------------------------------
# Files

# make_file PATH SIZE-BYTES [MODE [MTIME]]: random content.
make_file()
{
    mkdir -p "$(dirname "$1")"
    head -c "$2" /dev/urandom >"$1"
    [ -z "${3:-}" ] || chmod "$3" "$1"
    [ -z "${4:-}" ] || touch -m -d "$4" "$1"
}

# copied DIR SOURCE...: each SOURCE has a byte-identical copy in DIR.
copied()
{
    local dir=$1 src
    shift
    for src in "$@"; do
        cmp -s "$src" "$dir/${src##*/}" || return 1
    done
}

# listing DIR: its entries, hidden ones too, sorted, on one line.
listing()
{
    find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | LC_ALL=C sort | tr '\n' ' ' |
        sed 's/ $//'
}

describe_dir()
{
    echo "contents of $1:"
    ls -la "$1" 2>&1
}
