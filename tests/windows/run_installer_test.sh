#!/usr/bin/env bash
# The Windows installer under Wine: installs silently into Program Files,
# the installed program starts with only the files the installer brought and
# shows its window (under Xvfb), its shortcut starts it in the user's profile.
# Run again while Tolvane runs, the installer closes it (silently, or after
# asking) and leaves every file new, or says otherwise in its exit code; in
# English where the UI language is English. The uninstaller closes Tolvane
# first and leaves nothing behind, or keeps itself and its entry while a file
# of the program stays.
#
#   run_installer_test.sh wine.sh Tolvane-VERSION-setup.exe winhelper.exe \
#       dialog.exe holdfile.exe shortcut.exe files.nsh
# Exits 77 (skipped) without Xvfb.
# Functions run through wait_until only, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
wine_sh=$1 installer=$2 helper=$3 dialog=$4 holdfile=$5 shortcut_exe=$6 files_nsh=$7
title=Tolvane
: "${TOLVANE_WINE_STATE:?}"

# shellcheck source=tests/windows/harness.sh
source "$(dirname "$0")/harness.sh"
need_tools Xvfb
# Only the installed files: no build folders on the DLL search path.
wine() { TOLVANE_WINE_PATH='' win "$@"; }
# Waits for every program in the prefix to end, for a bounded time.
settle() { TOLVANE_WINE_PATH='' timeout 120 bash "$wine_sh" --wait >/dev/null 2>&1; }
# A Tolvane or holder left by a failed check ends with the test.
trap 'wine taskkill /f /im tolvane.exe >/dev/null 2>&1; release; cleanup' EXIT

# The prefix exists once a program has run in it. Every program of the
# prefix shares one desktop, made by the first that needs one: it must have
# a display from the start.
start_xvfb
wine cmd /c exit 0
drive_c=$TOLVANE_WINE_STATE/prefix/drive_c
home="$drive_c/Program Files/Tolvane"
program='C:\Program Files\Tolvane\tolvane.exe'
uninstaller='C:\Program Files\Tolvane\uninstall.exe'
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tolvane.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'

# What the installer brings, as "installed-path<TAB>built-file" (from its own list).
installed_files()
{
    local folder="" line set="SetOutPath \"\$INSTDIR"
    while IFS= read -r line; do
        case $line in
        "$set\"") folder="" ;;
        "$set\\"*) folder=${line#"$set\\"} folder=${folder%\"}/ ;;
        'File "'*)
            line=${line#File \"} line=${line%\"}
            printf '%s\t%s\n' "$home/${folder//\\//}$(basename "$line")" "$line"
            ;;
        esac
    done <"$files_nsh"
}
# Every installed file is the one this build made; names the others.
stale=""
all_new()
{
    local installed built
    stale=""
    while IFS=$'\t' read -r installed built; do
        cmp -s "$installed" "$built" || stale+=" ${installed#"$home/"}"
    done < <(installed_files)
    [ -z "$stale" ]
}
# Makes the installed files differ from the build's, as an older version's
# would (bytes after the end of a program or DLL do not keep it from loading).
age_files()
{
    local installed built
    while IFS=$'\t' read -r installed built; do
        case $installed in *.qm) ;; *) printf '\0' >>"$installed" ;; esac
    done < <(installed_files)
}
is_listed() { wine reg query "$key" /v UninstallString >/dev/null 2>&1; }
# What is left of the installation, or nothing.
leftovers()
{
    local left=""
    [ ! -e "$home" ] || left+=" $(cd "$home" && find . | tr '\n' ' ')"
    [ ! -e "$shortcut" ] || left+=" the shortcut"
    ! is_listed || left+=" the uninstall entry"
    echo "$left"
}

tolvane_pid=""
start_tolvane()
{
    LC_ALL=zh_CN.UTF-8 QT_LOGGING_RULES='tolvane.app.info=true' \
        wine "$program" >"$work/tolvane.log" 2>&1 &
    tolvane_pid=$!
    pids+=("$tolvane_pid")
    wine "$helper" info "$title" >"$work/info" 2>&1
}
ended() { ! kill -0 "$tolvane_pid" 2>/dev/null; }
# check_asks_to_close TITLE WHO: the window TITLE asks to close the running
# Tolvane before it shows a page, and Tolvane still runs meanwhile.
check_asks_to_close()
{
    local name="the $2 asks to close a running Tolvane before it shows a page"
    if wine "$dialog" wait "$1" 'Tolvane 正在运行' >"$work/question" 2>&1 && ! ended; then
        ok "$name"
    else
        not_ok "$name" "$(cat "$work/question")"
    fi
}
close_tolvane()
{
    wine "$helper" close "$title" >/dev/null 2>&1
    wait_until 30 ended
}

# hold FILE: another program keeps FILE open without sharing until release.
holder=""
hold()
{
    wine "$holdfile" "$1" >"$work/held" 2>&1 &
    holder=$!
    pids+=("$holder")
    wait_until 30 grep -q held "$work/held"
}
release()
{
    # The Windows process, not only the shell waiting for it.
    wine taskkill /f /im "$(basename "$holdfile")" >/dev/null 2>&1
    wait "$holder" 2>/dev/null
}

# --- Installed silently ------------------------------------------------------

wine "$installer" /S
settle
missing=""
for f in tolvane.exe uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Concurrent.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    qt.conf translations/qtbase_zh_CN.qm translations/qtbase_en.qm tolvane.html \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    [ -f "$home/$f" ] || missing+=" $f"
done
if [ -z "$missing" ]; then
    ok "the silent installer puts the program, Qt, its plugins, catalogues, the runtime and the home page under Program Files"
else
    not_ok "the silent installer puts the program, Qt, its plugins, catalogues, the runtime and the home page under Program Files" \
        "missing:$missing"
fi
check "the helper that closes Tolvane is not installed" test ! -e "$home/closeprogram.exe"
if [ -f "$shortcut" ]; then
    ok "a Start-menu shortcut is made"
else
    not_ok "a Start-menu shortcut is made"
fi
# Stored unexpanded, so it is the profile of whoever starts it, not the installing admin's.
profile=$(wine cmd /c echo '%USERPROFILE%')
wine "$shortcut_exe" 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tolvane.lnk' >"$work/lnk" 2>&1
if grep -qxF "target $program" "$work/lnk" && grep -qx 'folder %USERPROFILE%' "$work/lnk" &&
    grep -qxF "starts-in $profile" "$work/lnk"; then
    ok "the shortcut starts Tolvane in the user's profile, not in Program Files"
else
    not_ok "the shortcut starts Tolvane in the user's profile, not in Program Files" \
        "$(cat "$work/lnk"); profile $profile"
fi
if is_listed; then
    ok "the program is listed for uninstalling"
else
    not_ok "the program is listed for uninstalling"
fi

# The installed program, started as a user would, shows its window.
age_files
if start_tolvane && grep -qx 'client 432 149' "$work/info"; then
    ok "the installed program starts and shows its window"
else
    not_ok "the installed program starts and shows its window" \
        "$(cat "$work/info" "$work/tolvane.log")"
fi

# --- Run again while Tolvane runs -------------------------------------------

rc=0
wine "$installer" /S || rc=$?
settle
wait_until 10 ended
if [ "$rc" -eq 0 ] && ended && all_new; then
    ok "a silent reinstall while Tolvane runs closes it and leaves every file new"
else
    not_ok "a silent reinstall while Tolvane runs closes it and leaves every file new" \
        "exit code $rc; $(ended && echo ended || echo 'still running'); old:$stale"
fi
# Tolvane ended through its window, as when the user closes it.
if grep -q 'texts in Chinese' "$work/tolvane.log" && ! grep -q 'not found' "$work/tolvane.log"; then
    ok "the installed program finds Qt's Chinese catalogue"
else
    not_ok "the installed program finds Qt's Chinese catalogue" "$(cat "$work/tolvane.log")"
fi

# A file another program holds without sharing cannot be replaced: never a success.
hold 'C:\Program Files\Tolvane\Qt6Core.dll'
rc=0
wine "$installer" /S || rc=$?
if [ "$rc" -ne 0 ]; then
    ok "a silent reinstall that cannot replace a file exits non-zero ($rc)"
else
    not_ok "a silent reinstall that cannot replace a file exits non-zero"
fi
release

# The GUI, in Chinese: asks to close Tolvane before any page, closes it on OK,
# installs, and the finish page starts it again.
age_files
start_tolvane
LC_ALL=zh_CN.UTF-8 wine "$installer" >"$work/setup.log" 2>&1 &
setup=$!
pids+=("$setup")
check_asks_to_close 'Tolvane 安装' installer
wine "$dialog" press 'Tolvane 安装' '确定'
wine "$dialog" press 'Tolvane 安装' '安装(I)'
check "on OK Tolvane is closed before the installation starts" ended
wine "$dialog" wait 'Tolvane 安装' '运行 Tolvane(R)' >/dev/null
wine "$dialog" press 'Tolvane 安装' '完成(F)'
rc=0
wait "$setup" || rc=$?
if [ "$rc" -eq 0 ] && all_new; then
    ok "the installer leaves every file new"
else
    not_ok "the installer leaves every file new" "exit code $rc; old:$stale"
fi
if wine "$helper" info "$title" >/dev/null 2>&1; then
    ok "the finish page starts Tolvane"
else
    not_ok "the finish page starts Tolvane"
fi
wine "$helper" close "$title" >/dev/null 2>&1
settle

# In English where the UI language is English; Cancel leaves everything as it was.
age_files
start_tolvane
LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 wine "$installer" >"$work/setup.log" 2>&1 &
setup=$!
pids+=("$setup")
if wine "$dialog" wait 'Tolvane Setup' 'Tolvane is running' >"$work/question" 2>&1; then
    ok "the installer speaks English under an English UI language"
else
    not_ok "the installer speaks English under an English UI language" "$(cat "$work/question")"
fi
wine "$dialog" press 'Tolvane Setup' 'Cancel'
rc=0
wait "$setup" || rc=$?
if [ "$rc" -eq 3 ] && ! ended && ! all_new; then
    ok "declining to close Tolvane quits with exit code 3 and writes nothing"
else
    not_ok "declining to close Tolvane quits with exit code 3 and writes nothing" \
        "exit code $rc; $(ended && echo 'Tolvane ended')"
fi
close_tolvane

# --- The uninstaller ----------------------------------------------------------

# A file that stays keeps the uninstaller, its entry and the shortcut, so it
# can be run again. (Run as users and package managers run it, it returns at
# once, from a copy of itself: its exit code tells nothing.)
hold 'C:\Program Files\Tolvane\Qt6Core.dll'
wine "$uninstaller" /S
settle
if [ -f "$home/uninstall.exe" ] && [ -f "$home/Qt6Core.dll" ] && [ -f "$shortcut" ] && is_listed &&
    [ ! -e "$home/tolvane.exe" ]; then
    ok "an uninstall that cannot remove a file keeps itself, its entry and the shortcut"
else
    not_ok "an uninstall that cannot remove a file keeps itself, its entry and the shortcut" \
        "left:$(leftovers)"
fi
release
wine "$installer" /S
settle

# The GUI uninstaller asks to close Tolvane, closes it, removes everything.
start_tolvane
LC_ALL=zh_CN.UTF-8 wine "$uninstaller" >"$work/setup.log" 2>&1 &
check_asks_to_close 'Tolvane 卸载' uninstaller
wine "$dialog" press 'Tolvane 卸载' '确定'
wine "$dialog" press 'Tolvane 卸载' '卸载(U)'
wine "$dialog" press 'Tolvane 卸载' '关闭(L)'
# It runs from a copy of itself in the temporary folder.
settle
left=$(leftovers)
if ended && [ -z "$left" ]; then
    ok "the uninstaller closes a running Tolvane and leaves nothing behind"
else
    not_ok "the uninstaller closes a running Tolvane and leaves nothing behind" "left:$left"
fi

# Silently, the same.
wine "$installer" /S
start_tolvane
wine "$uninstaller" /S
settle
left=$(leftovers)
if ended && [ -z "$left" ]; then
    ok "the silent uninstaller closes a running Tolvane and leaves nothing behind"
else
    not_ok "the silent uninstaller closes a running Tolvane and leaves nothing behind" \
        "$(ended || echo 'Tolvane still runs;') left:$left"
fi

finish
