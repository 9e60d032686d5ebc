#!/usr/bin/env bash
# The Windows build's real window under Xvfb + Wine beside two programs a
# Windows desktop runs: a virus scanner that opens each new file in the
# destination for 300 ms sharing reading only (as Defender's user-mode
# helpers, indexers and sync clients do), and a download still being written.
# Three files named same.txt dropped at once are copied one per tick, about
# 100 ms apart, each while the scanner holds the one before: all arrive. The
# download fails as changed while it grows and is copied whole once complete.
#
#   run_scanner_test.sh wine.sh tolvane.exe winhelper.exe winothers.exe
# Exits 77 (skipped) without Xvfb or xdotool.
# Functions run through wait_until only, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
wine_sh=$1 tolvane=$2 helper=$3 others=$4
title=Tolvane
# shellcheck source=tests/windows/harness.sh
source "$(dirname "$0")/harness.sh"
need_tools Xvfb xdotool

helper() { win "$helper" "$@"; }

start_desktop

dest=$work/dest
mkdir -p "$dest" "$work/src1" "$work/src2" "$work/src3"
for i in 1 2 3; do
    head -c 200000 /dev/urandom >"$work/src$i/same.txt"
done

bash "$wine_sh" "$others" scan "$(winpath "$dest")" 300 >"$work/scanner.log" 2>&1 &
pids+=($!)
if ! wait_until 60 grep -q '^watching' "$work/scanner.log"; then
    not_ok "the scanner watches the destination" "$(cat "$work/scanner.log")"
    exit 1
fi

QT_LOGGING_RULES='tolvane.copy.info=true' bash "$wine_sh" "$tolvane" >"$work/tolvane.log" 2>&1 &
tolvane_pid=$!
pids+=("$tolvane_pid")
if ! helper info "$title" >"$work/info" 2>&1; then
    not_ok "the window appears" "$(cat "$work/info" "$work/tolvane.log")"
    exit 1
fi

type_destination "$(winpath "$dest")"

logged() { [ "$(tr -d '\r' <"$work/tolvane.log" | grep -c "$1")" -ge "$2" ]; }

helper drag "$title" 210 83 "$(winpath "$work/src1/same.txt")" \
    "$(winpath "$work/src2/same.txt")" "$(winpath "$work/src3/same.txt")" >/dev/null 2>&1
if wait_until 60 logged 'copied .*same\.txt' 3; then
    ok "three copies of same.txt into a scanned folder all arrive"
else
    not_ok "three copies of same.txt into a scanned folder all arrive" \
        "$(grep same.txt "$work/tolvane.log" | tail -5)"
fi
check "the last one dropped is the one kept" cmp -s "$work/src3/same.txt" "$dest/same.txt"
if wait_until 20 grep -q '^held same.txt' "$work/scanner.log"; then
    ok "the scanner held the copies"
else
    not_ok "the scanner held the copies" "$(cat "$work/scanner.log")"
fi
echo "# $(grep -c 'was held by another program' "$work/tolvane.log") of the copies waited for the scanner:"
grep -o 'replaced after [0-9]* ms' "$work/tolvane.log" | sed 's/^/#   /'

download=$work/src1/download.bin
bash "$wine_sh" "$others" download "$(winpath "$download")" 16384 200 25 >"$work/download.log" 2>&1 &
pids+=($!)
wait_until 60 grep -q '^wrote 32768' "$work/download.log"
helper drag "$title" 210 83 "$(winpath "$download")" >/dev/null 2>&1
if wait_until 60 logged 'failed .*download\.bin.*SourceChanged' 1; then
    ok "a download still being written fails as changed"
else
    not_ok "a download still being written fails as changed" \
        "$(grep download.bin "$work/tolvane.log" | tail -5)"
fi
check "nothing of it reaches the destination" test ! -e "$dest/download.bin"
wait_until 60 grep -q '^done' "$work/download.log"
helper drag "$title" 210 83 "$(winpath "$download")" >/dev/null 2>&1
if wait_until 60 logged 'copied .*download\.bin' 1; then
    ok "once complete it is copied"
else
    not_ok "once complete it is copied" "$(grep download.bin "$work/tolvane.log" | tail -5)"
fi
check "whole" cmp -s "$download" "$dest/download.bin"
leftovers=$(find "$dest" -mindepth 1 -name '.tolvane-*')
check "no temporary file is left" test -z "$leftovers"

helper close "$title" >/dev/null 2>&1
ended() { ! kill -0 "$tolvane_pid" 2>/dev/null; }
check "closing the window ends the process" wait_until 30 ended

finish
