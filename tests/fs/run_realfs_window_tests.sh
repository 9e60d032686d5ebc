#!/usr/bin/env bash
# The real program (Xvfb/openbox, real drags) with network shares that stop
# answering or go away: an sshfs share whose FUSE daemon is stopped (SIGSTOP,
# a server that no longer answers), and one whose server dies and whose mount
# is then taken away, leaving the empty local folder beneath it.
#
#   run_realfs_window_tests.sh /path/to/tolvane /path/to/tolvane_dragsource
#
# Needs root (FUSE mounts, a private sshd); 77 (skipped) otherwise. Some
# functions only run through wait_until, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../x11/common.sh
source "$HERE/../x11/common.sh" "$@"
# shellcheck source-path=SCRIPTDIR source=mounts.sh
source "$HERE/mounts.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "# skipped: needs root for mounts"
    exit 77
fi
realfs_init "$WORK" || exit 77
# A frozen daemon would hold the program and the unmount: let it go first.
trap 'realfs_thaw ""; stop_tolvane; realfs_cleanup; cleanup' EXIT

SRC=$WORK/src
mkdir -p "$SRC"
start_xvfb
start_openbox

# The kernel function the window's thread sleeps in (request_wait_answer:
# waiting for a FUSE daemon).
ui_wchan()
{
    cat "/proc/$TOLVANE_PID/wchan" 2>/dev/null
}
# Some thread of the program waits for a FUSE daemon.
a_thread_waits_for_fuse()
{
    grep -qx request_wait_answer "/proc/$TOLVANE_PID"/task/*/wchan 2>/dev/null
}
unmapped()
{
    ! xwininfo -id "$TOLVANE_WIN" 2>/dev/null | grep -q 'Map State: IsViewable'
}
ended()
{
    gone "$TOLVANE_PID"
}

# ---------------------------------------------------------------------------
echo "# --- a share whose server stops answering"
if realfs_mount_sshfs stalled; then
    share=$REALFS_MNT
    served=$(realfs_sshfs_backing stalled)
    make_file "$SRC/first.bin" 3000
    make_file "$SRC/second.bin" $((8 << 20))
    start_tolvane
    set_destination "$share"
    drop_on_list "$SRC/first.bin"
    if wait_until 20 copied "$served" "$SRC/first.bin"; then
        ok "stalled share: the first file arrives while the server answers"
    else
        not_ok "stalled share: the first file arrives while the server answers" \
            "$(describe_dir "$served"; log_tail 8)"
    fi

    realfs_freeze "$share"
    drop_on_list "$SRC/second.bin"
    # The next tick looks at the destination, and gets stuck there.
    if wait_until 20 a_thread_waits_for_fuse; then
        ok "stalled share: a look at the share is stuck waiting for its server"
    else
        not_ok "stalled share: a look at the share is stuck waiting for its server" \
            "$(grep . "/proc/$TOLVANE_PID"/task/*/wchan 2>&1; log_tail 8)"
    fi
    if answers_a_click; then
        ok "stalled share: the window answers a click"
    else
        not_ok "stalled share: the window answers a click" \
            "no new _NET_WM_USER_TIME within 10 s; window thread in $(ui_wchan)"
    fi
    wchan=$(ui_wchan)
    if [ "$wchan" != request_wait_answer ]; then
        ok "stalled share: the window's thread is not waiting for the share ($wchan)"
    else
        not_ok "stalled share: the window's thread is not waiting for the share" \
            "it sleeps in $wchan"
    fi

    if wait_log 'tolvane\.pump: destination .* has not answered' 45; then
        ok "stalled share: the log says the destination does not answer"
    else
        not_ok "stalled share: the log says the destination does not answer" "$(log_tail 8)"
    fi

    xdotool windowactivate "$TOLVANE_WIN" 2>/dev/null
    wait_until 5 is_active "$TOLVANE_WIN"
    xdotool key alt+F4
    if wait_ms 20000 off_screen_first unmapped; then
        ok "stalled share: alt+F4 takes the window off the screen at once ($WAITED_MS ms)"
    else
        not_ok "stalled share: alt+F4 takes the window off the screen at once" \
            "after $WAITED_MS ms: $(unmapped || echo still mapped); window thread in $(ui_wchan); $(log_tail 8)"
    fi
    # The kernel holds a thread inside the share until its server answers.
    realfs_thaw "$share"
    if wait_until 20 ended; then
        ok "stalled share: the process ends once the share answers again"
    else
        not_ok "stalled share: the process ends once the share answers again" "$(log_tail 8)"
    fi
    if [ ! -e "$served/second.bin" ] || copied "$served" "$SRC/second.bin"; then
        ok "stalled share: nothing partial under the target name"
    else
        not_ok "stalled share: nothing partial under the target name" "$(describe_dir "$served")"
    fi
    stop_tolvane
fi

# ---------------------------------------------------------------------------
echo "# --- a share that goes away, leaving the empty folder beneath it"
if realfs_mount_sshfs vanishing; then
    share=$REALFS_MNT
    served=$(realfs_sshfs_backing vanishing)
    make_file "$SRC/before.bin" 3000
    make_file "$SRC/after.bin" 3000
    start_tolvane
    set_destination "$share"
    drop_on_list "$SRC/before.bin"
    if wait_until 20 copied "$served" "$SRC/before.bin"; then
        ok "vanished share: a file arrives while it is mounted"
    else
        not_ok "vanished share: a file arrives while it is mounted" \
            "$(describe_dir "$served"; log_tail 8)"
    fi

    realfs_stop_sshd vanishing KILL
    umount -l "$share"
    drop_on_list "$SRC/after.bin"
    # The pass that finds the folder beneath decides, and says so.
    if wait_log 'tolvane\.pump: destination .*(now lies on device|is not usable|went away)' 20; then
        ok "vanished share: the log says the files wait"
    else
        not_ok "vanished share: the log says the files wait" "$(log_tail 8)"
    fi
    left=$(listing "$share")
    if [ -z "$left" ] && ! log_has "$(failed_line "$SRC/after.bin")"; then
        ok "vanished share: nothing is copied into the folder beneath it, nor tried"
    else
        not_ok "vanished share: nothing is copied into the folder beneath it, nor tried" \
            "the local folder holds: $left; $(log_tail 8)"
    fi
    if kill -0 "$TOLVANE_PID" 2>/dev/null; then
        ok "vanished share: the program is still running"
    else
        not_ok "vanished share: the program is still running" "$(log_tail 8)"
    fi
    stop_tolvane
fi

for s in "${REALFS_SKIPPED[@]}"; do
    echo "# not mounted: $s"
done
finish
