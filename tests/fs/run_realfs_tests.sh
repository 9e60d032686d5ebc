#!/usr/bin/env bash
# Mounts every real destination once (tests/fs/mounts.sh) and runs the copy
# engine's table test against them; the mount points reach the test through
# TOLVANE_REALFS_* variables. A destination that cannot be mounted here is
# skipped in the table and named in the output.
#
#   run_realfs_tests.sh /path/to/tst_realfs [QtTest arguments...]
#
# Needs root (loop devices, FUSE mounts, a private sshd); 77 (skipped) otherwise.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=mounts.sh
source "$HERE/mounts.sh"

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 /path/to/tst_realfs [test arguments]" >&2
    exit 2
fi
TEST=$(realpath "$1")
shift

if [ "$(id -u)" -ne 0 ]; then
    echo "# skipped: needs root for loop devices and mounts"
    exit 77
fi
realfs_init "${TMPDIR:-/tmp}" || exit 77
# A second local user, for what another user can swap under a copy; removed
# with the mounts.
OTHER_USER=""
# shellcheck disable=SC2317  # called through the trap
cleanup()
{
    realfs_cleanup
    [ -n "$OTHER_USER" ] && userdel "$OTHER_USER" 2>/dev/null
    OTHER_USER=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start=$SECONDS
# Image sizes: small where the case allows it; btrfs and XFS hold the 512 MiB
# reflink source (images are sparse, so only written data costs).
realfs_mount_exfat exfat 256M && export TOLVANE_REALFS_EXFAT=$REALFS_MNT
realfs_mount_ntfs ntfs 256M && export TOLVANE_REALFS_NTFS=$REALFS_MNT
realfs_mount_fat32 fat32 256M && export TOLVANE_REALFS_FAT32=$REALFS_MNT
realfs_mount_ext4 ext4 256M && export TOLVANE_REALFS_EXT4=$REALFS_MNT
realfs_mount_btrfs btrfs 1G && export TOLVANE_REALFS_BTRFS=$REALFS_MNT
realfs_mount_xfs xfs 1G && export TOLVANE_REALFS_XFS=$REALFS_MNT
realfs_mount_tmpfs tmpfs 256M && export TOLVANE_REALFS_TMPFS=$REALFS_MNT
realfs_mount_tmpfs tiny 64M && export TOLVANE_REALFS_TINY=$REALFS_MNT
if realfs_mount_sshfs sshfs; then
    export TOLVANE_REALFS_SSHFS=$REALFS_MNT
    TOLVANE_REALFS_SSHFS_BACKING=$(realfs_sshfs_backing sshfs)
    export TOLVANE_REALFS_SSHFS_BACKING
fi
# A share of its own whose server the test kills (the processes serving it
# are known once it is mounted); the test then looks at the server's side.
if realfs_mount_sshfs doomed; then
    export TOLVANE_REALFS_DOOMED=$REALFS_MNT
    TOLVANE_REALFS_DOOMED_BACKING=$(realfs_sshfs_backing doomed)
    TOLVANE_REALFS_DOOMED_PIDS=$(realfs_sshd_pids doomed | tr '\n' ' ')
    export TOLVANE_REALFS_DOOMED_BACKING TOLVANE_REALFS_DOOMED_PIDS
fi
if command -v useradd >/dev/null && command -v runuser >/dev/null &&
    useradd --system --no-create-home --shell /usr/sbin/nologin "tolvane-other$$" 2>/dev/null; then
    OTHER_USER=tolvane-other$$
    export TOLVANE_REALFS_OTHER_USER=$OTHER_USER
else
    echo "# no second user could be made; the swap case is skipped"
fi
echo "# mounted in $((SECONDS - start)) s below $REALFS_DIR"
for s in "${REALFS_SKIPPED[@]}"; do
    echo "# not mounted: $s"
done
if ! grep -qF " $REALFS_DIR/" /proc/self/mountinfo; then
    echo "# skipped: nothing could be mounted"
    exit 77
fi

# Sources live beside the mounts, on the machine's own disk.
export TMPDIR=$REALFS_DIR
"$TEST" "$@"
rc=$?
echo "# done in $((SECONDS - start)) s"
exit $rc
