#!/usr/bin/env bash
# Tolvane against things that go wrong: a read-only or full destination, a
# source that vanishes or cannot be read, copies onto the source itself,
# FIFOs and devices, a symlink at the target, a destination that disappears,
# a drop of 100,000 files, and a kill or close in the middle of a 1 GiB copy.
# Real drags under Xvfb/openbox; everything is checked from outside: the file
# system, /proc, and the program's log (which copy failed, and why).
#
#   run_x11_fault_tests.sh /path/to/tolvane /path/to/tolvane_dragsource
#
# Needs root (mounts, a second user). Some functions only run through
# wait_until, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$HERE/common.sh" "$@"

if [ "$(id -u)" -ne 0 ]; then
    echo "# skipped: needs root for mounts and an unprivileged second user"
    exit 77
fi
for tool in setpriv mount umount; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing; run tools/deps.sh --tests" >&2
        exit 77
    }
done

# The unprivileged user must reach files below the work folder.
chmod 711 "$WORK"

# ---------------------------------------------------------------------------
# The window: answering clicks, closing

# Closes the window the way a user does (alt+F4 through openbox) and waits up
# to SECONDS for the process to end: CLOSE_MS is how long it took (-1: still
# running), CLOSE_RC its exit status.
close_window()
{
    local limit=$(($1 * 1000)) start
    # alt+F4 closes whatever is active: never a drag source by mistake.
    if ! is_active "$TOLVANE_WIN"; then
        xdotool windowactivate --sync "$TOLVANE_WIN" 2>/dev/null
        wait_until 10 is_active "$TOLVANE_WIN"
    fi
    start=$(now_ms)
    xdotool key alt+F4
    CLOSE_MS=-1
    CLOSE_RC=""
    while [ $(($(now_ms) - start)) -le "$limit" ]; do
        if gone "$TOLVANE_PID"; then
            CLOSE_MS=$(($(now_ms) - start))
            wait "$TOLVANE_PID" 2>/dev/null
            CLOSE_RC=$?
            TOLVANE_PID=""
            break
        fi
        sleep 0.02
    done
}

# check_closed LABEL LIMIT-MS
check_closed()
{
    if [ "$CLOSE_MS" -ge 0 ] && [ "$CLOSE_MS" -le "$2" ] && [ "$CLOSE_RC" = 0 ]; then
        ok "$1: process ends cleanly within $2 ms of alt+F4 (${CLOSE_MS} ms)"
    else
        not_ok "$1: process ends cleanly within $2 ms of alt+F4" \
            "ended after ${CLOSE_MS} ms (-1: not at all), exit status ${CLOSE_RC:-none}
active window: $(xprop -root _NET_ACTIVE_WINDOW), Tolvane: $TOLVANE_WIN"
    fi
}

SCENARIO_START=$SECONDS
# scenario TITLE: a header line, with the time the previous one took.
scenario()
{
    echo "# --- $1 (previous part: $((SECONDS - SCENARIO_START)) s)"
    SCENARIO_START=$SECONDS
}

# ---------------------------------------------------------------------------
# What the program decided, from its log

# check_failure_logged LABEL SOURCE REASON: the copy of SOURCE failed, for REASON.
check_failure_logged()
{
    if wait_log "$(failed_line "$2" "$3")"; then
        ok "$1: the copy failed with $3"
    else
        not_ok "$1: the copy failed with $3" "$(log_tail)"
    fi
}

check_no_failure_logged()
{
    if log_has "$(failed_line '/')"; then
        not_ok "$1: no copy failed" "$(log_lines 'tolvane\.copy: failed')"
    else
        ok "$1: no copy failed"
    fi
}

# wait_queued COUNT [SECONDS]: COUNT files have entered the queue since the
# launch (a large drop enters in parts, each logged).
wait_queued()
{
    wait_until "${2:-20}" queued_or_ended "$1"
}

queued_or_ended()
{
    local queued
    queued=$(LC_ALL=C awk 'match($0, /tolvane\.queue: queued [0-9]+ files/) {
        n = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", n); sum += n } END { print sum + 0 }' \
        "$TOLVANE_LOG")
    [ "$queued" -ge "$1" ] && return 0
    [ -n "$TOLVANE_PID" ] && kill -0 "$TOLVANE_PID" 2>/dev/null && return 1
    return 99
}

# ---------------------------------------------------------------------------
# Files

# check_listing LABEL DIR EXPECTED-NAMES...: exactly these entries (so no
# partial file under another name and no .tolvane-* leftover).
check_listing()
{
    local label=$1 dir=$2
    shift 2
    local expected seen
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
    seen=$(listing "$dir")
    if [ "$seen" = "$expected" ]; then
        ok "$label: destination holds exactly [${expected}]"
    else
        not_ok "$label: destination holds exactly [${expected}]" "$(ls -la "$dir" 2>&1)"
    fi
}

# check_same LABEL FILE SAVED-COPY
check_same()
{
    if cmp -s "$2" "$3"; then
        ok "$1"
    else
        not_ok "$1" "$(cmp "$2" "$3" 2>&1; ls -la "$2" "$3" 2>&1)"
    fi
}

same_bytes()
{
    cmp -s "$1" "$2"
}

# check_arrives LABEL SECONDS SOURCE DIR
check_arrives()
{
    if wait_until "$2" same_bytes "$3" "$4/${3##*/}"; then
        ok "$1"
    else
        not_ok "$1" "$(ls -la "$4" 2>&1)"
    fi
}

PROBE_COUNT=0
# The window still takes a drop and copies: a new destination, a new file.
check_still_copies()
{
    PROBE_COUNT=$((PROBE_COUNT + 1))
    local dir=$WORK/probe-$PROBE_COUNT file=$WORK/probe-src/probe-$PROBE_COUNT.txt
    mkdir -p "$dir"
    make_file "$file" 3000
    set_destination "$dir"
    drop_on_list "$file"
    check_arrives "$1: window still takes a drop and copies it" 20 "$file" "$dir"
}

# copy_pos PID DIR: how far Tolvane has written the file it is filling in
# DIR (unnamed, or hidden under a temporary name); fails while it has none.
copy_pos()
{
    local fd
    fd=$(find "/proc/$1/fd" -mindepth 1 -lname "$2/*" -printf '%f\n' 2>/dev/null | head -n 1)
    [ -n "$fd" ] && awk '/^pos:/ { print $2; found = 1 } END { exit !found }' "/proc/$1/fdinfo/$fd"
}

# wait_copy_pos PID DIR MIN-BYTES SECONDS: polls closely, so that a fast copy
# is still caught part-way; COPY_POS is where it was seen.
wait_copy_pos()
{
    local end=$(($(now_ms) + $4 * 1000))
    COPY_POS=0
    while [ "$(now_ms)" -le "$end" ]; do
        COPY_POS=$(copy_pos "$1" "$2") && [ "$COPY_POS" -ge "$3" ] && return 0
        COPY_POS=0
        sleep 0.01
    done
    return 1
}

big_file_pattern()
{
    # Real bytes, quickly: one random 4000-character line repeated. Zeros could be
    # copied as holes and finish at once.
    yes "$(head -c 3000 /dev/urandom | base64 -w0)" | head -c "$2" >"$1"
}

# ---------------------------------------------------------------------------

start_xvfb
start_openbox

BIG=$WORK/big/huge.bin
mkdir -p "$WORK/big"
big_file_pattern "$BIG" $((1 << 30)) &
BIG_PID=$!
EXTRA_PIDS+=("$BIG_PID")

SAVED=$WORK/saved
mkdir -p "$SAVED"

scenario "read-only destination"
S=$WORK/s1
make_file "$S/src/report.txt" 5000
make_file "$S/rw/report.txt" 3000
cp "$S/rw/report.txt" "$SAVED/s1-report.txt"
mkdir -p "$S/ro"
if mount --bind "$S/rw" "$S/ro" && MOUNTS+=("$S/ro") && mount -o remount,bind,ro "$S/ro"; then
    start_tolvane
    set_destination "$S/ro"
    drop_on_list "$S/src/report.txt"
    check_failure_logged "read-only destination" "$S/src/report.txt" DestinationReadOnly
    check_same "read-only destination: existing target untouched" "$S/ro/report.txt" \
        "$SAVED/s1-report.txt"
    check_listing "read-only destination" "$S/rw" report.txt
    check_still_copies "read-only destination"
    stop_tolvane
else
    not_ok "read-only destination: bind mount" "mount failed"
fi

scenario "destination file system full"
S=$WORK/s2
make_file "$S/src/disk.img" $((4 << 20))
mkdir -p "$S/full"
if mount -t tmpfs -o size=1m tolvane-full "$S/full"; then
    MOUNTS+=("$S/full")
    FULL_PREFIX=()
    FULL_LABEL="full tmpfs destination"
    FULL_REASON=DestinationFull
else
    # No mounts here: a file size limit fails the write the same way.
    echo "# tmpfs mount failed: using a 1 MiB file size limit instead"
    # shellcheck disable=SC2016 # expanded by that bash
    FULL_PREFIX=(bash -c 'trap "" XFSZ; ulimit -f 1024; exec "$0"')
    FULL_LABEL="destination over the file size limit"
    FULL_REASON=FileTooLarge
fi
make_file "$S/full/disk.img" 200000
cp "$S/full/disk.img" "$SAVED/s2-disk.img"
used_before=$(df --output=used -B1 "$S/full" | tail -n 1)
start_tolvane_with "${FULL_PREFIX[@]}"
set_destination "$S/full"
drop_on_list "$S/src/disk.img"
check_failure_logged "$FULL_LABEL" "$S/src/disk.img" "$FULL_REASON"
check_same "$FULL_LABEL: existing target untouched" "$S/full/disk.img" "$SAVED/s2-disk.img"
check_listing "$FULL_LABEL" "$S/full" disk.img
space_back()
{
    [ "$(df --output=used -B1 "$S/full" | tail -n 1)" -le "$used_before" ]
}
if [ ${#FULL_PREFIX[@]} -gt 0 ]; then
    : # no file system of our own to measure
elif wait_until 20 space_back; then
    ok "$FULL_LABEL: space of the failed copy given back"
else
    not_ok "$FULL_LABEL: space of the failed copy given back" \
        "used before $used_before, now $(df --output=used -B1 "$S/full" | tail -n 1)"
fi
check_still_copies "$FULL_LABEL"
stop_tolvane

scenario "source deleted between the drop and the copy"
S=$WORK/s3
make_file "$S/src/vanishing.txt" 2000
mkdir -p "$S/dest"
start_tolvane
drop_on_list "$S/src/vanishing.txt"
if [ "$DROP_RESULT" = copy ] && wait_queued 1; then
    rm "$S/src/vanishing.txt"
    set_destination "$S/dest"
    check_failure_logged "source deleted before its copy" "$S/src/vanishing.txt" SourceMissing
    check_listing "source deleted before its copy" "$S/dest"
    check_still_copies "source deleted before its copy"
else
    not_ok "source deleted before its copy: file queued" "drop: $DROP_RESULT; $(log_tail)"
fi
stop_tolvane

scenario "source the user may not read"
S=$WORK/s4
mkdir -p "$S/src" "$S/dest" "$S/home" "$S/runtime"
make_file "$S/src/secret.txt" 3000
make_file "$S/src/open.txt" 3000
chmod 600 "$S/src/secret.txt"
chmod 644 "$S/src/open.txt"
chmod 755 "$S" "$S/src"
chown nobody:nogroup "$S/dest" "$S/home" "$S/runtime"
chmod 700 "$S/runtime"
AS_NOBODY=(setpriv --reuid=nobody --regid=nogroup --clear-groups
    env HOME="$S/home" XDG_RUNTIME_DIR="$S/runtime")
# A build under a private home is out of nobody's reach: run a copy.
if ! "${AS_NOBODY[@]}" test -x "$TOLVANE"; then
    mkdir -p "$S/bin"
    cp "$TOLVANE" "$S/bin/"
    chmod 755 "$S/bin"
    LAUNCH_BINARY=$S/bin/${TOLVANE##*/}
fi
if "${AS_NOBODY[@]}" xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; then
    start_tolvane_with "${AS_NOBODY[@]}"
    if [ "$(stat -c %U "/proc/$TOLVANE_PID")" = nobody ]; then
        ok "unreadable source: Tolvane runs as nobody"
    else
        not_ok "unreadable source: Tolvane runs as nobody" "owner $(stat -c %U "/proc/$TOLVANE_PID")"
    fi
    set_destination "$S/dest"
    drop_on_list "$S/src/secret.txt"
    check_failure_logged "unreadable source" "$S/src/secret.txt" SourceUnreadable
    check_listing "unreadable source" "$S/dest"
    drop_on_list "$S/src/open.txt"
    check_arrives "unreadable source: a readable file dropped next is copied" 20 \
        "$S/src/open.txt" "$S/dest"
    stop_tolvane
else
    not_ok "unreadable source: nobody can reach the X display" \
        "$("${AS_NOBODY[@]}" xprop -root _NET_SUPPORTING_WM_CHECK 2>&1)"
fi
unset LAUNCH_BINARY

scenario "the source itself, and a hard link to it under the same name"
S=$WORK/s5
make_file "$S/dest/same.txt" 4000
mkdir -p "$S/other"
ln "$S/dest/same.txt" "$S/other/same.txt"
cp "$S/dest/same.txt" "$SAVED/s5-same.txt"
inode_before=$(stat -c %i "$S/dest/same.txt")
start_tolvane
set_destination "$S/dest"
drop_on_list "$S/dest/same.txt" "$S/other/same.txt"
check_failure_logged "file dropped from the destination itself" "$S/dest/same.txt" SameFile
check_failure_logged "hard link to the target dropped" "$S/other/same.txt" SameFile
check_same "copy onto itself: source unchanged" "$S/dest/same.txt" "$SAVED/s5-same.txt"
seen="$(stat -c '%i %h' "$S/dest/same.txt") $(stat -c '%i' "$S/other/same.txt")"
if [ "$seen" = "$inode_before 2 $inode_before" ]; then
    ok "copy onto itself: same inode, still two links"
else
    not_ok "copy onto itself: same inode, still two links" \
        "inode/links now: $seen, inode before $inode_before"
fi
check_listing "copy onto itself" "$S/dest" same.txt
check_still_copies "copy onto itself"
stop_tolvane

scenario "a FIFO and character devices"
S=$WORK/s6
mkdir -p "$S/src" "$S/dest"
mkfifo "$S/src/pipe"
mknod "$S/src/null-device" c 1 3
make_file "$S/src/after.txt" 2000
start_tolvane
set_destination "$S/dest"
DRAG_EXPECT=refuse drop_on_list "$S/src/pipe" "$S/src/null-device" /dev/null
# Nothing in it is a file: the source is told so.
if [ "$DROP_RESULT" = ignore ]; then
    ok "FIFO and devices: the drop is refused"
else
    not_ok "FIFO and devices: the drop is refused" "source reported: $DROP_RESULT"
fi
drop_on_list "$S/src/after.txt"
check_arrives "FIFO and devices: a file dropped next is copied promptly" 20 \
    "$S/src/after.txt" "$S/dest"
check_no_failure_logged "FIFO and devices"
check_listing "FIFO and devices" "$S/dest" after.txt
stop_tolvane

scenario "a symlink standing at the target"
S=$WORK/s7
make_file "$S/src/linked.txt" 3000
make_file "$S/elsewhere/pointed.txt" 2000
cp "$S/elsewhere/pointed.txt" "$SAVED/s7-pointed.txt"
mkdir -p "$S/dest"
ln -s "$S/elsewhere/pointed.txt" "$S/dest/linked.txt"
replaced_by_copy()
{
    [ -f "$S/dest/linked.txt" ] && [ ! -L "$S/dest/linked.txt" ] &&
        cmp -s "$S/src/linked.txt" "$S/dest/linked.txt"
}
start_tolvane
set_destination "$S/dest"
drop_on_list "$S/src/linked.txt"
if wait_until 20 replaced_by_copy; then
    ok "symlink at the target: replaced by a regular file with the new bytes"
else
    not_ok "symlink at the target: replaced by a regular file with the new bytes" \
        "$(ls -la "$S/dest")"
fi
check_same "symlink at the target: the file it pointed to unchanged" \
    "$S/elsewhere/pointed.txt" "$SAVED/s7-pointed.txt"
check_listing "symlink at the target" "$S/dest" linked.txt
check_no_failure_logged "symlink at the target"
stop_tolvane

# A copy of 1 GiB from the page cache is over in well under a second, too
# quick to delete the folder under it reliably: the files wait for the
# missing folder instead.
scenario "the destination deleted while files wait"
S=$WORK/s8
for f in first one two three; do
    make_file "$S/src/$f.txt" 2000
done
mkdir -p "$S/dest"
start_tolvane
set_destination "$S/dest"
drop_on_list "$S/src/first.txt"
check_arrives "destination deleted: a first file arrives while it exists" 20 \
    "$S/src/first.txt" "$S/dest"
dest_inode=$(stat -c %i "$S/dest")
rm -rf "$S/dest"
drop_on_list "$S/src/one.txt" "$S/src/two.txt" "$S/src/three.txt"
wait_queued 3
# The pass that finds the folder gone decides, and says so.
if wait_log 'tolvane\.pump: destination .* is not usable.*files wait'; then
    ok "destination deleted: the pump finds it gone and the files wait"
else
    not_ok "destination deleted: the pump finds it gone and the files wait" "$(log_tail)"
fi
if ! log_has "$(failed_line '/')" && ! log_has "$(copied_line "$S/src/")(one|two|three)"; then
    ok "destination deleted: the waiting files stay queued, none copied or failed"
else
    not_ok "destination deleted: the waiting files stay queued, none copied or failed" \
        "$(log_tail)"
fi
# Made again by the program, it would be there already.
if [ ! -e "$S/dest" ]; then
    ok "destination deleted: not made again behind the user's back"
else
    not_ok "destination deleted: not made again behind the user's back" "$(ls -la "$S/dest")"
fi
# The file system may give a new folder the old one's inode number, which
# makes it the same folder to anyone, the program included: it would copy
# into it at once. So the new folder is made beside the path, one that got
# that number is kept aside holding it, and the first with another number is
# moved into place in one rename.
mkdir "$S/dest-new"
n=0
while [ "$(stat -c %i "$S/dest-new")" = "$dest_inode" ] && [ $n -lt 20 ]; do
    n=$((n + 1))
    mv "$S/dest-new" "$S/dest-same-inode-$n"
    mkdir "$S/dest-new"
done
mv "$S/dest-new" "$S/dest"
# Another folder at the chosen path: the files wait until the user confirms it.
if wait_log "destination $(log_quote "$S/dest") is now inode" &&
    ! log_has "$(copied_line "$S/src/")(one|two|three)"; then
    ok "destination recreated: another folder, the files wait to be confirmed"
else
    not_ok "destination recreated: another folder, the files wait to be confirmed" "$(log_tail)"
fi
set_destination "$S/dest"
for f in one two three; do
    check_arrives "destination recreated and confirmed: $f.txt arrives" 20 "$S/src/$f.txt" \
        "$S/dest"
done
check_listing "destination recreated" "$S/dest" one.txt two.txt three.txt
# Copies tried while it was gone would have failed before these arrived.
check_no_failure_logged "destination deleted, then recreated"
stop_tolvane

scenario "100,000 files in one drop"
S=$WORK/s9
mkdir -p "$S/many" "$S/dest"
(cd "$S/many" && seq -f 'f%06.0f' 1 100000 | xargs touch)
seq -f "$S/many/f%06.0f" 1 100000 >"$S/list.txt"
vm()
{
    awk -v key="$1:" '$1 == key { print $2 }' "/proc/$TOLVANE_PID/status"
}
dest_count_at_least()
{
    [ "$(find "$1" -mindepth 1 -maxdepth 1 | wc -l)" -ge "$2" ]
}
start_tolvane
set_destination "$S/dest"
rss_base=$(vm VmRSS)
DRAG_ANSWER_LIMIT=60 drag_to "$LIST_CX" "$LIST_CY" --list "$S/list.txt"
if [ "$DROP_RESULT" = copy ]; then
    ok "100,000 files: the drop is taken"
else
    not_ok "100,000 files: the drop is taken" "source reported: $DROP_RESULT"
fi
stamp=$(user_time)
xdotool mousemove "$LABEL_CX" "$LABEL_CY" click 1
if wait_until 60 stamp_changed "$stamp"; then
    answer_ms=$(($(now_ms) - DROP_MS))
else
    answer_ms=-1
fi
park_pointer
if wait_queued 100000 60; then
    intake_ms=$(($(now_ms) - DROP_MS))
    echo "# 100,000 files: after the drop the window answered a click in ${answer_ms} ms;" \
        "the files were queued after ${intake_ms} ms"
    # How long the window is held is a figure (bench/ measures it); here it
    # must answer at all.
    if [ "$answer_ms" -ge 0 ]; then
        ok "100,000 files: window answers a click after the drop (${answer_ms} ms)"
    else
        not_ok "100,000 files: window answers a click after the drop" "not within 60 s"
    fi
    if wait_until 20 dest_count_at_least "$S/dest" 5; then
        ok "100,000 files: copying goes on"
    else
        not_ok "100,000 files: copying goes on" "$(find "$S/dest" -mindepth 1 | wc -l) files copied"
    fi
    rss_now=$(vm VmRSS)
    rss_peak=$(vm VmHWM)
    echo "# 100,000 files: VmRSS ${rss_base} kB before, ${rss_now} kB after, peak ${rss_peak} kB"
    if [ "${TOLVANE_SANITIZED:-0}" = 1 ]; then
        echo "# 100,000 files: memory limit not checked in a sanitizer build (its shadow memory counts)"
    elif [ $((rss_peak - rss_base)) -lt $((100 * 1024)) ]; then
        ok "100,000 files: memory grows less than 100 MB ($(((rss_peak - rss_base) / 1024)) MB at peak)"
    else
        not_ok "100,000 files: memory grows less than 100 MB" \
            "VmRSS $rss_base kB before, peak $rss_peak kB"
    fi
else
    not_ok "100,000 files: the files are queued" "drop: $DROP_RESULT; $(log_tail)"
fi
close_window 10
echo "# 100,000 files: exit ${CLOSE_MS} ms after alt+F4"
check_closed "100,000 files queued" 20000
stop_tolvane
rm -rf "$S"

# From a cold cache the copy takes long enough to be caught part-way; from
# memory it can be over in a few hundred milliseconds.
cold()
{
    sync "$1"
    dd if="$1" iflag=nocache count=0 status=none
}

scenario "SIGKILL during a 1 GiB copy over an existing file"
wait "$BIG_PID"
cold "$BIG"
S=$WORK/s10
BIG_NAME=${BIG##*/}
make_file "$S/dest/$BIG_NAME" 300000
sum_before=$(sha256sum <"$S/dest/$BIG_NAME")
start_tolvane
set_destination "$S/dest"
drop_on_list "$BIG"
if wait_copy_pos "$TOLVANE_PID" "$S/dest" $((128 << 20)) 15; then
    kill -KILL "$TOLVANE_PID"
    wait "$TOLVANE_PID" 2>/dev/null
    TOLVANE_PID=""
    echo "# SIGKILL with $((COPY_POS >> 20)) MiB of 1024 written"
    if [ "$(sha256sum <"$S/dest/$BIG_NAME")" = "$sum_before" ]; then
        ok "SIGKILL mid-copy: old target byte-identical"
    else
        not_ok "SIGKILL mid-copy: old target byte-identical" "$(ls -la "$S/dest")"
    fi
    echo "# after SIGKILL the destination holds: $(listing "$S/dest")"
    check_listing "SIGKILL mid-copy (no temp file left)" "$S/dest" "$BIG_NAME"
else
    not_ok "SIGKILL mid-copy: copy seen under way" "$(ls -la "$S/dest")"
fi
stop_tolvane

scenario "window closed during a 1 GiB copy"
cold "$BIG"
S=$WORK/s11
make_file "$S/dest/$BIG_NAME" 300000
sum_before=$(sha256sum <"$S/dest/$BIG_NAME")
start_tolvane
set_destination "$S/dest"
drop_on_list "$BIG"
# Active before the copy runs: alt+F4 then goes out the moment it is due.
xdotool windowactivate --sync "$TOLVANE_WIN" 2>/dev/null
wait_until 10 is_active "$TOLVANE_WIN"
if wait_copy_pos "$TOLVANE_PID" "$S/dest" $((128 << 20)) 15; then
    close_window 20
    echo "# closed with $((COPY_POS >> 20)) MiB of 1024 written; exit ${CLOSE_MS} ms after alt+F4"
    check_closed "window closed mid-copy" 20000
    # Stopped where it was, not finished first, and no worker left behind.
    if log_has "tolvane\.copy: cancelled $(log_quote "$BIG") → " &&
        ! log_has 'still blocked'; then
        ok "window closed mid-copy: the copy is stopped and its worker ends with the program"
    else
        not_ok "window closed mid-copy: the copy is stopped and its worker ends with the program" \
            "$(log_tail)"
    fi
    if [ "$(sha256sum <"$S/dest/$BIG_NAME")" = "$sum_before" ]; then
        ok "window closed mid-copy: old target byte-identical"
    else
        not_ok "window closed mid-copy: old target byte-identical" "$(ls -la "$S/dest")"
    fi
    check_listing "window closed mid-copy (no temp file left)" "$S/dest" "$BIG_NAME"
else
    not_ok "window closed mid-copy: copy seen under way" "$(ls -la "$S/dest")"
fi
stop_tolvane
rm -rf "$WORK/big" "$WORK/s10" "$WORK/s11"
scenario "end"

finish
