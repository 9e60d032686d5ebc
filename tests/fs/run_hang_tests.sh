#!/usr/bin/env bash
# Mounts an sshfs share (its own sshd on 127.0.0.1) and an exFAT stick
# (tests/fs/mounts.sh) and runs the queue and pump tests that stop them: the
# share's sftp session and the stick's FUSE daemon are stopped by the test
# itself (SIGSTOP) and resumed before it ends.
#
#   run_hang_tests.sh /path/to/tst_hangs [QtTest arguments...]
#
# Needs root (FUSE mounts, a private sshd); 77 (skipped) otherwise.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=mounts.sh
source "$HERE/mounts.sh"

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 /path/to/tst_hangs [test arguments]" >&2
    exit 2
fi
TEST=$(realpath "$1")
shift

if [ "$(id -u)" -ne 0 ]; then
    echo "# skipped: needs root for mounts"
    exit 77
fi
realfs_init "${TMPDIR:-/tmp}" || exit 77
# A process left stopped by a test that crashed would hold the unmount.
trap 'realfs_thaw ""; realfs_cleanup' EXIT
trap 'exit 130' INT TERM

if realfs_mount_sshfs share; then
    export TOLVANE_HANG_SHARE=$REALFS_MNT
    TOLVANE_HANG_SHARE_BACKING=$(realfs_sshfs_backing share)
    # The session serving the mount: stopped, it answers nothing while the
    # connection stays up, as a server that hangs.
    TOLVANE_HANG_SFTP_PID=$(realfs_sshd_pids share | head -1)
    export TOLVANE_HANG_SHARE_BACKING TOLVANE_HANG_SFTP_PID
    REALFS_STOPPED+=("$TOLVANE_HANG_SFTP_PID")
fi
# A share behind a link of 100 KiB/s, as a VPN or a weak Wi-Fi gives.
if realfs_mount_sshfs_thin thin 102400; then
    export TOLVANE_HANG_THIN=$REALFS_MNT
    TOLVANE_HANG_THIN_BACKING=$(realfs_sshfs_backing thin)
    TOLVANE_HANG_THIN_SFTP_PID=$(realfs_sshd_pids thin | head -1)
    export TOLVANE_HANG_THIN_BACKING TOLVANE_HANG_THIN_SFTP_PID
    REALFS_STOPPED+=("$TOLVANE_HANG_THIN_SFTP_PID")
fi
if realfs_mount_exfat stick 64M; then
    export TOLVANE_HANG_STICK=$REALFS_MNT
    TOLVANE_HANG_STICK_PID=$(realfs_fuse_pid "$REALFS_MNT")
    export TOLVANE_HANG_STICK_PID
    REALFS_STOPPED+=("$TOLVANE_HANG_STICK_PID")
fi
for s in "${REALFS_SKIPPED[@]}"; do
    echo "# not mounted: $s"
done
if [ -z "${TOLVANE_HANG_SHARE:-}${TOLVANE_HANG_STICK:-}" ]; then
    echo "# skipped: nothing could be mounted"
    exit 77
fi

# Sources live beside the mounts, on the machine's own disk.
export TMPDIR=$REALFS_DIR
"$TEST" "$@"
