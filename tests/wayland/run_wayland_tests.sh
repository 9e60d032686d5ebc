#!/usr/bin/env bash
# Tolvane under a headless sway (wlroots) with Xwayland: which backend it picks
# for the desktop it is told it runs on, and a real drag of files with Chinese
# names from a native Wayland program into the native window, checked on disk.
#
#   run_wayland_tests.sh /path/to/tolvane /path/to/tolvane_dragsource
# Needs root (sway runs as nobody); exits 77 (skipped) without it or without
# sway, Xwayland, qt6-wayland, wtype or the Wayland build tools (tools/deps.sh --tests).
# Some functions only run through wait_until, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root: sway runs as another user" >&2
    exit 77
fi
for tool in sway Xwayland wtype wayland-scanner cc python3 setpriv swaymsg; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing; run tools/deps.sh --tests" >&2
        exit 77
    }
done
compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so' >/dev/null || {
    echo "the Qt Wayland plugin is missing (qt6-wayland); run tools/deps.sh --tests" >&2
    exit 77
}
# shellcheck source-path=SCRIPTDIR source=../x11/common.sh
source "$HERE/../x11/common.sh" "$@"
SWAY_PID="" VPTR_PID=""
trap 'exec 8>&- 2>/dev/null; stop_pid "$VPTR_PID"; stop_pid "$SWAY_PID"; cleanup' EXIT
# sway (as nobody) must reach its folders inside.
chmod 755 "$WORK"

# A headless seat has no pointer: a wlr virtual pointer gives it one.
XML=$HERE/wlr-virtual-pointer-unstable-v1.xml
if ! { wayland-scanner client-header "$XML" "$WORK/vp-client.h" &&
    wayland-scanner private-code "$XML" "$WORK/vp-protocol.c" &&
    cc -O1 -I"$WORK" -o "$WORK/vptr" "$HERE/vptr.c" "$WORK/vp-protocol.c" -lwayland-client; }; then
    echo "cannot build the virtual pointer helper" >&2
    exit 1
fi

start_sway()
{
    mkdir -m 700 "$WORK/sway-rt" "$WORK/sway-home"
    mkdir -m 777 "$WORK/shared"
    chown 65534:65534 "$WORK/sway-rt" "$WORK/sway-home"
    cat >"$WORK/sway.conf" <<'CONF'
xwayland enable
output HEADLESS-1 resolution 1280x1024 position 0 0
default_border normal
focus_follows_mouse no
CONF
    chmod 644 "$WORK/sway.conf"
    # sway refuses to run as root.
    env -i PATH=/usr/bin:/bin HOME="$WORK/sway-home" XDG_RUNTIME_DIR="$WORK/sway-rt" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        setpriv --reuid=65534 --regid=65534 --clear-groups \
        sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
    SWAY_PID=$!
    if ! wait_until 10 test -S "$WORK/sway-rt/wayland-1" ||
        ! wait_until 10 compgen -G "$WORK/sway-rt/sway-ipc.*.sock" >/dev/null; then
        echo "sway did not start:" >&2
        cat "$WORK/sway.log" >&2
        exit 1
    fi
    SWAYSOCK=$(compgen -G "$WORK/sway-rt/sway-ipc.*.sock")
    export SWAYSOCK WAYLAND_DISPLAY=$WORK/sway-rt/wayland-1 XDG_SESSION_TYPE=wayland
    # Xwayland starts on demand and lets in its own user only: let root in
    # too and learn its DISPLAY (sway splits commands at ';', hence a script).
    cat >"$WORK/shared/x-init.sh" <<XINIT
xhost +si:localuser:root >$WORK/shared/xhost.log 2>&1
echo \$DISPLAY >$WORK/shared/display
XINIT
    chmod 644 "$WORK/shared/x-init.sh"
    swaymsg exec "sh $WORK/shared/x-init.sh" >/dev/null
    if ! wait_until 10 grep -qs . "$WORK/shared/display" ||
        ! wait_until 10 grep -qs 'being added' "$WORK/shared/xhost.log"; then
        echo "Xwayland did not start:" >&2
        cat "$WORK/sway.log" "$WORK/shared/xhost.log" >&2
        exit 1
    fi
    DISPLAY=$(cat "$WORK/shared/display")
    export DISPLAY
    echo "# sway $(sway --version | awk '{print $3}'), Xwayland on $DISPLAY"

    mkfifo "$WORK/vptr.in"
    "$WORK/vptr" <"$WORK/vptr.in" >"$WORK/vptr.log" 2>&1 &
    VPTR_PID=$!
    exec 8>"$WORK/vptr.in"
    wait_until 5 grep -q ready "$WORK/vptr.log" || {
        cat "$WORK/vptr.log" >&2
        exit 1
    }
}

vp() { echo "$*" >&8; }
sm() { swaymsg "$@" >/dev/null; }

# view TITLE: "x y w h shell app_id class type" of the window's client area
# in layout coordinates ("-" for a missing field).
view()
{
    swaymsg -t get_tree -r | python3 -c '
import json, sys
def walk(n):
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        if c.get("name") == sys.argv[1] and c.get("pid"):
            r, w = c["rect"], c["window_rect"]
            cls = (c.get("window_properties") or {}).get("class")
            print(r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"],
                  c.get("shell"), c.get("app_id") or "-", cls or "-", c.get("type"))
            sys.exit(0)
        walk(c)
walk(json.load(sys.stdin))
sys.exit(1)' "$1"
}

tolvane_view_up()
{
    kill -0 "$TOLVANE_PID" 2>/dev/null || return 99
    view Tolvane >/dev/null
}

# start_on DESKTOP [QT_QPA_PLATFORM]: Tolvane as started on that desktop's session.
start_on()
{
    local desktop=$1 qpa=${2:-}
    QT_QPA_PLATFORM=$qpa XDG_CURRENT_DESKTOP=$desktop QT_LOGGING_RULES="tolvane.*.info=true" \
        "$TOLVANE" >"$WORK/tolvane.log" 2>&1 &
    TOLVANE_PID=$!
    if ! wait_until 10 tolvane_view_up; then
        echo "no Tolvane window on $desktop; log:" >&2
        cat "$WORK/tolvane.log" >&2
        exit 1
    fi
    read -r TX TY TW TH SHELL APP_ID CLASS TYPE <<<"$(view Tolvane)"
}

# check_backend DESCRIPTION SHELL LOG-PATTERN
check_backend()
{
    local desc=$1 shell=$2 pattern=$3 logline
    logline=$(grep -m 1 'platform' "$WORK/tolvane.log")
    if [ "$SHELL" = "$shell" ] && grep -q -- "$pattern" <<<"$logline"; then
        ok "$desc"
    else
        not_ok "$desc" "shell=$SHELL app_id=$APP_ID class=$CLASS ${TW}x${TH}; log: $logline"
    fi
}

start_sway

# --- the backend for the session ----------------------------------------
start_on ubuntu:GNOME
check_backend "GNOME session: runs through Xwayland and says why" xwayland 'platform xcb'
if [ "$CLASS" = tolvane ]; then
    ok "Xwayland window's class is tolvane"
else
    not_ok "Xwayland window's class is tolvane" "class=$CLASS"
fi
stop_tolvane

start_on KDE wayland
check_backend "KDE session with QT_QPA_PLATFORM=wayland: the user's choice wins" \
    xdg_shell 'set by QT_QPA_PLATFORM'
stop_tolvane

start_on sway
check_backend "sway session: stays native and says why" xdg_shell 'neither GNOME nor KDE'
if [ "$APP_ID" = io.github.brevandel.tolvane ]; then
    ok "native window's app_id is the desktop entry's id"
else
    not_ok "native window's app_id is the desktop entry's id" "app_id=$APP_ID"
fi
# No stays-on-top on xdg-shell; sway floats a fixed-size window above tiled ones.
if [ "$TYPE" = floating_con ] && [ "$TW" = 432 ] && [ "$TH" = 149 ]; then
    ok "native window floats at 432x149"
else
    not_ok "native window floats at 432x149" "type=$TYPE ${TW}x${TH}"
fi

# --- a real drag, native program to native window -------------------------
click()
{
    sm seat seat0 cursor set "$1" "$2"
    sm seat seat0 cursor press button1
    sm seat seat0 cursor release button1
}

DEST=$WORK/目标
mkdir -p "$WORK/src" "$DEST"
SRCS=("$WORK/src/报告.txt" "$WORK/src/照片 2024.bin")
head -c 5000 /dev/urandom >"${SRCS[0]}"
head -c 300000 /dev/urandom >"${SRCS[1]}"

# focused TITLE: sway gives the keyboard to the window of that title.
focused()
{
    swaymsg -t get_tree -r | python3 -c '
import json, sys
def walk(n):
    if n.get("focused") and n.get("name") == sys.argv[1]:
        sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))
sys.exit(1)' "$1"
}
destination_taken()
{
    grep -qF "tolvane.pump: destination set to $DEST" "$WORK/tolvane.log"
}

# The destination, typed into the field (wtype is a virtual keyboard) and confirmed.
click $((TX + FIELD_RECT[0] + FIELD_RECT[2] / 2)) $((TY + FIELD_RECT[1] + FIELD_RECT[3] / 2))
wait_until 10 focused Tolvane || not_ok "Tolvane takes the keyboard" "$(swaymsg -t get_seats)"
wtype -s 300 -d 5 "$DEST"
wtype -s 200 -k Return
if wait_until 20 destination_taken; then
    ok "the destination typed on the virtual keyboard is taken"
else
    not_ok "the destination typed on the virtual keyboard is taken" "$(tail -n 8 "$WORK/tolvane.log")"
fi

"$DRAGSOURCE" --title wl-dragsource --timeout 30 -- "${SRCS[@]}" >"$WORK/source.out" 2>&1 &
EXTRA_PIDS+=($!)
wait_until 10 view wl-dragsource >/dev/null || {
    not_ok "drag source window appears" "$(cat "$WORK/source.out")"
    finish
}
# Away from Tolvane, so the gesture crosses from one window into the other.
sm '[title="^wl-dragsource$"]' move position 900 100
moved_away()
{
    local x
    read -r x _ <<<"$(view wl-dragsource)"
    [ "${x:-0}" -ge 900 ]
}
wait_until 10 moved_away
read -r sx sy sw sh _ <<<"$(view wl-dragsource)"
W=1280 H=1024
x0=$((sx + sw / 2)) y0=$((sy + sh / 2)) x1=$((TX + LIST_RECT[0] + LIST_LEFT_DX)) y1=$((TY + LIST_RECT[1] + LIST_RECT[3] / 2))
# hover_at X Y COMMAND...: the pointer a pixel to and fro at X,Y (a drag hears
# of every motion) until COMMAND succeeds, for up to 20 s.
hover_at()
{
    local x=$1 y=$2 i
    shift 2
    for ((i = 0; i < 200; i++)); do
        vp abs $((x + i % 2)) "$y" $W $H
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
vp abs $x0 $y0 $W $H
vp down
# Off the press point until the source says the drag is on; over the list
# until it says the target takes the drop.
hover_at $((x0 + 20)) $y0 grep -q '^dragging' "$WORK/source.out"
vp abs $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) $W $H
hover_at $x1 $y1 grep -q '^answer: copy' "$WORK/source.out"
vp up

copied_equal()
{
    local src
    for src in "${SRCS[@]}"; do
        cmp -s "$src" "$DEST/$(basename "$src")" || return 1
    done
}
if wait_until 10 copied_equal; then
    ok "native drag of 2 files with Chinese names: both copied equal"
else
    not_ok "native drag of 2 files with Chinese names: both copied equal" \
        "source: $(cat "$WORK/source.out"); destination: $(ls -la "$DEST")"
    grim "$LOGDIR/wayland-failure-drag.png" 2>/dev/null && echo "#   screenshot: $LOGDIR/wayland-failure-drag.png"
fi
if grep -qx 'drop: copy' "$WORK/source.out"; then
    ok "the source saw a copy, not a move"
else
    not_ok "the source saw a copy, not a move" "$(cat "$WORK/source.out")"
fi
stop_tolvane
finish
