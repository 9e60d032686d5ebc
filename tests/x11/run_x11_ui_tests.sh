#!/usr/bin/env bash
# The window on a real X server at scale factors 1 and 2, in Chinese and in
# English: texts drawn whole, compared on screenshots, and what the
# accessibility bus carries.
#
#   run_x11_ui_tests.sh /path/to/tolvane /path/to/tolvane_dragsource /path/to/tst_x11ui [2x.png]
set -u
# The accessibility bus lives on a session bus of its own.
if [ -z "${TOLVANE_UI_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
    TOLVANE_UI_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
HERE=$(cd "$(dirname "$0")" && pwd)
TEST_BIN=$(realpath "$3")
SHOT_2X=${4:-}
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$HERE/common.sh" "$1" "$2"

start_xvfb
LAUNCHER=/usr/libexec/at-spi-bus-launcher
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -x "$LAUNCHER" ]; then
    "$LAUNCHER" --launch-immediately >"$WORK/at-spi.log" 2>&1 &
    EXTRA_PIDS+=("$!")
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
else
    echo "# no session bus or at-spi2-core: announcements are not checked"
fi

# In Chinese and in English (whose words are longer); the English window's
# screenshots go next to the Chinese one at scale 2, as -en.png and -en-2x.png.
for language in zh_CN en; do
    for scale in 1 2; do
        shot="" log=$WORK/$language-scale-$scale.log
        if [ -n "$SHOT_2X" ]; then
            case $language-$scale in
            zh_CN-2) shot=$SHOT_2X ;;
            en-1) shot=${SHOT_2X%-2x.png}-en.png ;;
            en-2) shot=${SHOT_2X%-2x.png}-en-2x.png ;;
            esac
        fi
        what="$language, scale $scale: window size, texts drawn whole, panel 2 heard"
        if LANGUAGE=$language QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale TOLVANE_SCREENSHOT=$shot \
            "$TEST_BIN" >"$log" 2>&1; then
            ok "$what"
        else
            not_ok "$what" "$(grep -E 'FAIL|Loc|SKIP' "$log")"
        fi
        grep -E '^SKIP' "$log" | sed 's/^/# /'
    done
done
finish
