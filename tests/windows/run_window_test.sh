#!/usr/bin/env bash
# The Windows build's real window under Xvfb + Wine (with openbox where it is
# installed): its title, size and on-top mark; the "..." button's caption
# drawn, in Chinese and in English; files dropped by another Win32 program
# through OLE (DoDragDrop with CF_HDROP, offering Copy and Move with Move
# preferred, deleting on Move as Explorer does) are copied and the sources
# stay; a typed destination, a quoted one as Explorer's "Copy as path" gives
# it, a folder dropped on the top row, and a typed "C:" (the drive's root, not
# the folder the program was started in); paths in the log with backslashes
# only; closing the window ends the process.
#
#   run_window_test.sh wine.sh tolvane.exe winhelper.exe
# Exits 77 (skipped) without Xvfb, xdotool or ImageMagick.
# Functions run through wait_until only, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
wine_sh=$1 tolvane=$2 helper=$3
title=Tolvane
# shellcheck source=tests/windows/harness.sh
source "$(dirname "$0")/harness.sh"
need_tools Xvfb xdotool import convert

helper() { win "$helper" "$@"; }

# Pixels inside the "..." button (client 391,9, 30x25), its border left out,
# darker than its face (lightest #e3e8ee, 89 %): its caption, smoothed or
# not. None when it is blank.
caption_pixels()
{
    local x y
    read -r x y < <(helper point "$title" 394 12)
    import -window root -crop "24x19+$x+$y" +repage "$work/button.png" 2>/dev/null || return 1
    convert "$work/button.png" -colorspace Gray -threshold 85% -negate \
        -format '%[fx:round(mean*w*h)]' info:
}
caption_drawn() { [ "$(caption_pixels)" -gt 0 ] 2>/dev/null; }

# Starts the program with the Unix locale given (Wine takes its language
# from it; only C.UTF-8 is sure to be installed, and names in another
# language's characters are passed right only under it) from Unix folder $2,
# its current folder under Wine; its log goes to $work/tolvane.log.
start_tolvane()
{
    local lang=$1 folder=$2
    (cd "$folder" && exec env -u LC_ALL -u LANGUAGE LANG="$lang" \
        QT_LOGGING_RULES='tolvane.*.info=true' bash "$wine_sh" "$tolvane") \
        >"$work/tolvane.log" 2>&1 &
    tolvane_pid=$!
    pids+=("$tolvane_pid")
}
ended() { ! kill -0 "$tolvane_pid" 2>/dev/null; }
logged() { grep -qaF -- "$1" "$work/tolvane.log"; }

start_desktop

# The prefix first: the program is started from a folder on its drive C:, as
# the Start menu starts it in its own folder under Program Files.
bash "$wine_sh" --wait
drive_c=${TOLVANE_WINE_STATE:?}/prefix/drive_c
started_in=$drive_c/tolvane-window-test
at_root=$drive_c/drive-root.txt
rm -rf "$started_in" "$at_root"
mkdir -p "$started_in"
trap 'rm -rf "$started_in" "$at_root"; cleanup' EXIT

src=$work/src
dest=$work/dest
mkdir -p "$src" "$dest"
first="$src/中文 名字.txt"
second=$src/second.bin
head -c 300000 /dev/urandom >"$first"
head -c 5000 /dev/urandom >"$second"
touch -d '2020-01-02 03:04:05.123456789' "$first"
touch -d '2021-12-31 23:59:59.999999999' "$second"

# First in English (Wine's language under C.UTF-8), from the test's folder.
start_tolvane C.UTF-8 "$work"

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

# caption_shown LANGUAGE: the window's texts are in LANGUAGE and its "..."
# button shows its caption.
caption_shown()
{
    if logged "texts in $1"; then
        ok "the window is in $1"
    else
        not_ok "the window is in $1" "$(grep -ai 'texts in' "$work/tolvane.log")"
    fi
    if wait_until 20 caption_drawn; then
        ok "the \"...\" button shows its caption ($1 window)"
    else
        cp "$work/button.png" "x11-failure-caption-$1.png" 2>/dev/null
        not_ok "the \"...\" button shows its caption ($1 window)" \
            "$(caption_pixels) dark pixels; $(grep -ai 'face' "$work/tolvane.log")"
    fi
}
caption_shown English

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
type_destination "$(winpath "$dest")"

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

# Paths in the log as Windows writes them, never half with forward slashes.
copied_line=$(grep -aF 'copied ' "$work/tolvane.log" | grep -aF "second.bin" | head -n 1)
if [ -n "$copied_line" ] && [[ $copied_line != */* ]] &&
    [[ $copied_line == *"$(winpath "$dest")\second.bin"* ]]; then
    ok "the log shows the copy's paths with backslashes"
else
    not_ok "the log shows the copy's paths with backslashes" "${copied_line:-no copy logged}"
fi

# A path pasted as Explorer's "Copy as path" gives it: in quotes.
quoted=$work/quoted
mkdir -p "$quoted"
type_destination "\"$(winpath "$quoted")\""
if wait_until 20 logged "destination set to $(winpath "$quoted")"; then
    ok "a quoted path is taken without its quotes"
else
    not_ok "a quoted path is taken without its quotes" "$(grep -aF 'destination set' "$work/tolvane.log")"
fi

# A folder dropped on the top row is shown (and logged) with backslashes.
dropped=$work/dropped
mkdir -p "$dropped"
helper drag "$title" 228 20 "$(winpath "$dropped")" >"$work/drag" 2>&1
if wait_until 20 logged "destination set to $(winpath "$dropped")"; then
    ok "a dropped folder is shown with backslashes"
else
    not_ok "a dropped folder is shown with backslashes" "$(grep -aF 'destination set' "$work/tolvane.log")"
fi

# Closing the window ends the program.
helper close "$title" >/dev/null 2>&1
if wait_until 30 ended; then
    ok "closing the window ends the process"
else
    not_ok "closing the window ends the process"
fi

# Then in Chinese (its window drawn in the Song face), started from a folder
# on drive C:, as the Start menu starts it in its own folder.
start_tolvane zh_CN.UTF-8 "$started_in"
if ! helper info "$title" >"$work/info" 2>&1; then
    not_ok "the Chinese window appears" "$(cat "$work/info" "$work/tolvane.log")"
    exit 1
fi
caption_shown Chinese

# "C:" typed: the drive's root, not the folder the program was started in.
drive_file=$src/drive-root.txt
echo "to the root" >"$drive_file"
type_destination "C:"
if wait_until 20 logged "destination set to C:\\"; then
    ok "a typed \"C:\" is taken as C:\\"
else
    not_ok "a typed \"C:\" is taken as C:\\" "$(grep -aF 'destination set' "$work/tolvane.log")"
fi
helper drag "$title" 210 83 "$(winpath "$drive_file")" >"$work/drag" 2>&1
if wait_until 60 cmp -s "$drive_file" "$at_root"; then
    ok "a file copied to \"C:\" lands in the drive's root"
else
    not_ok "a file copied to \"C:\" lands in the drive's root" \
        "$(ls -la "$drive_c" "$started_in"; tail -5 "$work/tolvane.log")"
fi
if [ -z "$(ls -A "$started_in")" ]; then
    ok "nothing is copied into the folder the program was started in"
else
    not_ok "nothing is copied into the folder the program was started in" "$(ls -A "$started_in")"
fi

helper close "$title" >/dev/null 2>&1
if wait_until 30 ended; then
    ok "closing the Chinese window ends the process"
else
    not_ok "closing the Chinese window ends the process"
fi

finish
