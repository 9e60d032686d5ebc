#!/usr/bin/env bash
# Tolvane with a destination that stops answering and with stop signals, in
# the real program under Xvfb/openbox: an exFAT stick (FUSE, no O_TMPFILE)
# whose daemon is stopped with SIGSTOP, as a share whose server went away;
# SIGTERM, SIGINT and SIGHUP in the middle of a copy onto it.
#
#   run_x11_stall_tests.sh /path/to/tolvane /path/to/tolvane_dragsource
#
# Needs root (loop devices, mounts). Some functions only run through
# wait_until, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$HERE/common.sh" "$@"
# shellcheck source-path=SCRIPTDIR source=../fs/mounts.sh
source "$HERE/../fs/mounts.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "# skipped: needs root for mounts"
    exit 77
fi
realfs_init "$WORK" || exit 77
# The mounts go first: WORK is removed afterwards.
trap 'realfs_cleanup; cleanup' EXIT
if ! realfs_mount_exfat stick 512M; then
    echo "# skipped: no exFAT mount here (${REALFS_SKIPPED[*]})"
    exit 77
fi
STICK=$REALFS_MNT

start_xvfb
start_openbox

window_mapped()
{
    xwininfo -id "$TOLVANE_WIN" 2>/dev/null | grep -q 'Map State: IsViewable'
}
temp_files()
{
    find "$1" -maxdepth 1 -name '.tolvane-*' 2>/dev/null | wc -l
}
has_temp_file()
{
    [ "$(temp_files "$1")" -gt 0 ]
}

# ---------------------------------------------------------------------------
echo "# --- a destination whose file system stops answering"
make_file "$WORK/src/first.bin" 4096
make_file "$WORK/src/second.bin" 4096
start_tolvane
set_destination "$STICK"
drop_on_list "$WORK/src/first.bin"
if wait_until 10 copied "$STICK" "$WORK/src/first.bin"; then
    ok "stall: a file reaches the exFAT stick first"
else
    not_ok "stall: a file reaches the exFAT stick first" "$(listing "$STICK")"
fi
realfs_freeze "$STICK"
if wait_until 20 realfs_hangs "$STICK"; then
    ok "stall: calls into the frozen stick now wait"
else
    not_ok "stall: calls into the frozen stick now wait" "stat still answers"
fi
drop_on_list "$WORK/src/second.bin"
if wait_log 'tolvane.pump: destination .* has not answered' 45; then
    ok "stall: the pump notices the destination does not answer"
else
    not_ok "stall: the pump notices the destination does not answer" "$(log_tail 8)"
fi
if answers_a_click; then
    ok "stall: the window answers a click while the destination hangs"
else
    not_ok "stall: the window answers a click while the destination hangs" "$(log_tail 8)"
fi
xdotool windowactivate --sync "$TOLVANE_WIN" 2>/dev/null
wait_until 5 is_active "$TOLVANE_WIN"
start=$(now_ms)
xdotool key alt+F4
window_unmapped()
{
    ! window_mapped
}
if wait_ms 20000 off_screen_first window_unmapped; then
    ok "stall: closing takes the window off the screen at once ($WAITED_MS ms)"
else
    not_ok "stall: closing takes the window off the screen at once" \
        "after $WAITED_MS ms: $(window_mapped && echo still mapped); $(log_tail 8)"
fi
if wait_until 20 gone "$TOLVANE_PID"; then
    ok "stall: the process ends while the destination still hangs ($(($(now_ms) - start)) ms)"
    TOLVANE_PID=""
else
    not_ok "stall: the process ends while the destination still hangs" "$(log_tail 8)"
fi
realfs_thaw "$STICK"
if [ ! -e "$STICK/second.bin" ] || copied "$STICK" "$WORK/src/second.bin"; then
    ok "stall: nothing partial under the target name"
else
    not_ok "stall: nothing partial under the target name" "$(ls -la "$STICK")"
fi

# ---------------------------------------------------------------------------
# A stop signal in the middle of a copy onto the stick, whose temporary file
# has a name (exFAT has no O_TMPFILE): it must go.
make_file "$WORK/src/big.bin" $((300 << 20))
for sig in TERM INT HUP; do
    echo "# --- SIG$sig in the middle of a copy"
    rm -f "$STICK"/big.bin "$STICK"/.tolvane-*
    start_tolvane
    set_destination "$STICK"
    drop_on_list "$WORK/src/big.bin"
    if ! wait_until 20 has_temp_file "$STICK"; then
        not_ok "SIG$sig: copy seen under way" "$(ls -la "$STICK"; log_tail 8)"
        stop_tolvane
        continue
    fi
    kill -"$sig" "$TOLVANE_PID"
    start=$(now_ms)
    if wait_until 10 gone "$TOLVANE_PID"; then
        wait "$TOLVANE_PID" 2>/dev/null
        rc=$?
        ok "SIG$sig mid-copy: the program ends ($(($(now_ms) - start)) ms, status $rc)"
        TOLVANE_PID=""
    else
        not_ok "SIG$sig mid-copy: the program ends" "$(log_tail 8)"
        stop_tolvane
    fi
    if [ "$(temp_files "$STICK")" -eq 0 ] && [ ! -e "$STICK/big.bin" ]; then
        ok "SIG$sig mid-copy: no temporary file and nothing under the target name"
    else
        not_ok "SIG$sig mid-copy: no temporary file and nothing under the target name" \
            "$(ls -la "$STICK")"
    fi
done

finish
