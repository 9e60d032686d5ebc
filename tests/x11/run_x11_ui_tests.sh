#!/usr/bin/env bash
# The window on a real X server at scale factors 1 and 2, in Chinese and in
# English, with AR PL UMing and with Noto CJK alone (Ubuntu's Chinese font):
# texts and rows drawn whole, compared on screenshots, the window on the
# screen, and what a screen reader finds on the accessibility bus.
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
    # The screen reader's side: Debian's Python, where python3-pyatspi lives.
    if /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
        export TOLVANE_PYTHON=/usr/bin/python3 TOLVANE_ATSPI_PROBE=$HERE/atspi_probe.py
    else
        echo "# python3-pyatspi is missing: the accessibility bus is not read"
    fi
else
    echo "# no session bus or at-spi2-core: announcements are not checked"
fi

# One Chinese font at a time, each with the system's rules and DejaVu beside
# it: AR PL UMing (Debian's) and Noto CJK (Ubuntu's, taller).
# fonts_conf NAME FOLDER: prints the configuration's path, or nothing when
# FOLDER is missing.
fonts_conf()
{
    [ -d "$2" ] || return 0
    cat >"$WORK/$1-fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <reset-dirs/>
  <dir>$2</dir>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$WORK/fontcache-$1</cachedir>
</fontconfig>
CONF
    echo "$WORK/$1-fonts.conf"
}

# In Chinese and in English (whose words are longer) with UMing, and in
# Chinese with Noto; the English window's screenshots go next to the Chinese
# one at scale 2, as -en.png and -en-2x.png.
for run in uming-zh_CN uming-en noto-zh_CN; do
    fonts=${run%%-*} language=${run#*-}
    case $fonts in
    uming) conf=$(fonts_conf uming /usr/share/fonts/truetype/arphic) ;;
    noto) conf=$(fonts_conf noto /usr/share/fonts/opentype/noto) ;;
    esac
    if [ -z "$conf" ]; then
        echo "# $fonts fonts are missing (tools/deps.sh --tests): not checked"
        continue
    fi
    for scale in 1 2; do
        shot="" log=$WORK/$run-scale-$scale.log
        if [ -n "$SHOT_2X" ]; then
            case $run-$scale in
            uming-zh_CN-2) shot=$SHOT_2X ;;
            uming-en-1) shot=${SHOT_2X%-2x.png}-en.png ;;
            uming-en-2) shot=${SHOT_2X%-2x.png}-en-2x.png ;;
            esac
        fi
        what="$fonts, $language, scale $scale: window on the screen, texts and rows drawn whole, a failure heard"
        if FONTCONFIG_FILE=$conf LANGUAGE=$language QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
            TOLVANE_SCREENSHOT=$shot "$TEST_BIN" >"$log" 2>&1; then
            ok "$what"
        else
            not_ok "$what" "$(grep -E 'FAIL|Loc|SKIP|Actual|Expected' "$log")"
        fi
        grep -E '^SKIP' "$log" | sed 's/^/# /'
    done
done
finish
