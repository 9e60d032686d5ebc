#!/usr/bin/env bash
# Runs a Windows test program under Wine with a drive of 1 MiB as S: (a tmpfs
# mounted for the run), for the cases that need a disk that fills up:
#   run_small_drive.sh wine.sh PROGRAM.exe [TEST-FUNCTION...]
# Needs root for the mount; exits 77 (skipped) without it.
set -euo pipefail
wine_sh=$1
shift
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: mounting a small drive needs root"
    exit 77
fi
: "${TOLVANE_WINE_STATE:?}"
# The prefix, and with it its drive list, exists once a program has run.
bash "$wine_sh" cmd /c exit 0
drives=$TOLVANE_WINE_STATE/prefix/dosdevices
small=$(mktemp -d)
cleanup()
{
    rm -f "$drives/s:"
    umount "$small" 2>/dev/null || true
    rmdir "$small"
}
trap cleanup EXIT
mount -t tmpfs -o size=1m tolvane-small "$small"
ln -sfn "$small" "$drives/s:"
TOLVANE_TEST_SMALL_DRIVE=S:/ bash "$wine_sh" "$@"
