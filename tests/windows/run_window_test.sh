#!/usr/bin/env bash
# The Windows build's real window under Xvfb + Wine (with openbox where it is
# installed): its title, size and on-top mark; files dropped by another Win32
# program through OLE (DoDragDrop with CF_HDROP, offering Copy and Move with
# Move preferred, deleting on Move as Explorer does) are copied and the
# sources stay; a typed destination; closing the window ends the process.
#
#   run_window_test.sh wine.sh tolvane.exe winhelper.exe
# Exits 77 (skipped) without Xvfb or xdotool.
# Functions run through wait_until only, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
wine_sh=$1 tolvane=$2 helper=$3
title=Tolvane
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

# shellcheck source=tests/windows/harness.sh
source "$(dirname "$0")/harness.sh"

# The Windows spelling of a path on the host (drive Z: is /).
winpath()
{
    local p=$1
    printf 'Z:%s' "${p//\//\\}"
}

helper() { win "$helper" "$@"; }

start_xvfb
if command -v openbox >/dev/null; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
fi

src=$work/src
dest=$work/dest
mkdir -p "$src" "$dest"
first="$src/中文 名字.txt"
second=$src/second.bin
head -c 300000 /dev/urandom >"$first"
head -c 5000 /dev/urandom >"$second"
touch -d '2020-01-02 03:04:05.123456789' "$first"
touch -d '2021-12-31 23:59:59.999999999' "$second"

bash "$wine_sh" "$tolvane" >"$work/tolvane.log" 2>&1 &
tolvane_pid=$!
pids+=("$tolvane_pid")

if helper info "$title" >"$work/info" 2>&1; then
    ok "the window appears"
else
    not_ok "the window appears" "$(cat "$work/info" "$work/tolvane.log")"
    exit 1
fi
if grep -qx 'client 432 149' "$work/info"; then
    ok "the window is 432x149"
else
    not_ok "the window is 432x149" "$(cat "$work/info")"
fi
if grep -qx 'topmost 1' "$work/info"; then
    ok "the window stays on top"
else
    not_ok "the window stays on top" "$(cat "$work/info")"
fi

# Onto the queue list, no destination yet: taken as a copy, the sources stay.
helper drag "$title" 210 83 "$(winpath "$first")" "$(winpath "$second")" >"$work/drag" 2>&1
if grep -qx 'drop: copy' "$work/drag"; then
    ok "a drop from another program is taken as a copy"
else
    not_ok "a drop from another program is taken as a copy" "$(cat "$work/drag")"
fi
if [ -f "$first" ] && [ -f "$second" ]; then
    ok "the dragged files stay where they were"
else
    not_ok "the dragged files stay where they were" "$(ls -la "$src")"
fi

# A typed destination starts the copies.
read -r fx fy < <(helper point "$title" 228 20)
xdotool mousemove "$fx" "$fy" click 1
wait_until 5 true
xdotool key ctrl+a
xdotool type --delay 20 "$(winpath "$dest")"
xdotool key Return

copied()
{
    local f
    for f in "$first" "$second"; do
        cmp -s "$f" "$dest/${f##*/}" || return 1
    done
}
if wait_until 60 copied; then
    ok "both files are copied to the typed destination"
else
    not_ok "both files are copied to the typed destination" "$(ls -la "$dest"; tail -20 "$work/tolvane.log")"
fi
# Windows keeps times in 100 ns steps.
for f in "$first" "$second"; do
    want=$(stat -c %.9Y "$f")
    got=$(stat -c %.9Y "$dest/${f##*/}" 2>/dev/null)
    if [ "${want:0:-2}" = "${got:0:-2}" ]; then
        ok "${f##*/}: last-write time kept to 100 ns"
    else
        not_ok "${f##*/}: last-write time kept to 100 ns" "source $want, copy $got"
    fi
done
leftovers=$(find "$dest" -mindepth 1 -name '.tolvane-*')
if [ -z "$leftovers" ]; then
    ok "no temporary file is left"
else
    not_ok "no temporary file is left" "$leftovers"
fi

# Closing the window ends the program.
helper close "$title" >/dev/null 2>&1
ended() { ! kill -0 "$tolvane_pid" 2>/dev/null; }
if wait_until 30 ended; then
    ok "closing the window ends the process"
else
    not_ok "closing the window ends the process"
fi

finish
