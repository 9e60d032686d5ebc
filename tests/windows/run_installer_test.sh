#!/usr/bin/env bash
# The Windows installer under Wine: installs silently into Program Files,
# the installed program starts with only the files the installer brought and
# shows its window (under Xvfb), the silent uninstaller leaves nothing behind.
#
#   run_installer_test.sh wine.sh Tolvane-VERSION-setup.exe winhelper.exe
# Exits 77 (skipped) without Xvfb.
# Functions run through wait_until only, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
wine_sh=$1 installer=$2 helper=$3
title=Tolvane
if ! command -v Xvfb >/dev/null; then
    echo "skipped: Xvfb is not installed"
    exit 77
fi
: "${TOLVANE_WINE_STATE:?}"

# shellcheck source=tests/windows/harness.sh
source "$(dirname "$0")/harness.sh"
# Only the installed files: no build folders on the DLL search path.
wine() { TOLVANE_WINE_PATH='' win "$@"; }

# The prefix exists once a program has run in it.
wine cmd /c exit 0
drive_c=$TOLVANE_WINE_STATE/prefix/drive_c
home="$drive_c/Program Files/Tolvane"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tolvane.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'

wine "$installer" /S
wine --wait
missing=""
for f in tolvane.exe uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Concurrent.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    qt.conf translations/qtbase_zh_CN.qm translations/qtbase_en.qm \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    [ -f "$home/$f" ] || missing+=" $f"
done
if [ -z "$missing" ]; then
    ok "the silent installer puts the program, Qt, its plugins, catalogues and the runtime under Program Files"
else
    not_ok "the silent installer puts the program, Qt, its plugins, catalogues and the runtime under Program Files" \
        "missing:$missing"
fi
if [ -f "$shortcut" ]; then
    ok "a Start-menu shortcut is made"
else
    not_ok "a Start-menu shortcut is made"
fi
if wine reg query "$key" /v UninstallString >/dev/null 2>&1; then
    ok "the program is listed for uninstalling"
else
    not_ok "the program is listed for uninstalling"
fi

# The installed program, started as a user would, shows its window.
start_xvfb
# In Chinese, saying which texts it loaded.
LC_ALL=zh_CN.UTF-8 QT_LOGGING_RULES='tolvane.app.info=true' \
    wine 'C:\Program Files\Tolvane\tolvane.exe' >"$work/tolvane.log" 2>&1 &
tolvane_pid=$!
pids+=("$tolvane_pid")
if wine "$helper" info "$title" >"$work/info" 2>&1 && grep -qx 'client 432 149' "$work/info"; then
    ok "the installed program starts and shows its window"
else
    not_ok "the installed program starts and shows its window" \
        "$(cat "$work/info" "$work/tolvane.log")"
fi
wine "$helper" close "$title" >/dev/null 2>&1
ended() { ! kill -0 "$tolvane_pid" 2>/dev/null; }
wait_until 30 ended || not_ok "the installed program ends when its window closes"
if grep -q 'texts in Chinese' "$work/tolvane.log" && ! grep -q 'not found' "$work/tolvane.log"; then
    ok "the installed program finds Qt's Chinese catalogue"
else
    not_ok "the installed program finds Qt's Chinese catalogue" "$(cat "$work/tolvane.log")"
fi

wine 'C:\Program Files\Tolvane\uninstall.exe' /S
# The uninstaller runs from a copy of itself in the temporary folder.
wine --wait
left=""
[ ! -e "$home" ] || left+=" $(cd "$home" && find . | tr '\n' ' ')"
[ ! -e "$shortcut" ] || left+=" the shortcut"
! wine reg query "$key" >/dev/null 2>&1 || left+=" the uninstall entry"
if [ -z "$left" ]; then
    ok "the silent uninstaller leaves nothing behind"
else
    not_ok "the silent uninstaller leaves nothing behind" "left:$left"
fi

finish
