#!/usr/bin/env bash
# Drops among many mounts: runs `tolvane_bench --drops` in a private mount
# namespace holding the machine's own mounts and then 1,000 in all (tmpfs),
# each on an idle machine and with two busy cores (two `yes` started and
# stopped here). The namespace, and every mount in it, ends with its shell.
#
#   bench/mounts_bench.sh path/to/tolvane_bench [rounds] [work-folder]
#
# Needs root (unshare -m, mounts). Prints figures; asserts nothing.
set -u

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 path/to/tolvane_bench [rounds] [work-folder]" >&2
    exit 2
fi
BENCH=$(realpath "$1")
ROUNDS=${2:-3}
WORK=$(realpath "${3:-${TMPDIR:-/tmp}}")
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root for a private mount namespace" >&2
    exit 77
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

BUSY=()
stop_busy()
{
    local pid
    for pid in "${BUSY[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    BUSY=()
}
trap stop_busy EXIT

# run_in_namespace TOTAL: the bench with mounts added up to TOTAL.
run_in_namespace()
{
    local total=$1
    # The inner shell expands its own variables.
    # shellcheck disable=SC2016
    TOTAL=$total BENCH=$BENCH ROUNDS=$ROUNDS WORK=$WORK \
        unshare --mount --propagation private bash -c '
            set -u
            dir=$(mktemp -d "$WORK/tolvane-mounts.XXXXXX")
            have=$(wc -l </proc/self/mountinfo)
            i=0
            while [ "$have" -lt "$TOTAL" ]; do
                mkdir "$dir/m$i"
                mount -t tmpfs -o size=64k tmpfs "$dir/m$i" || break
                i=$((i + 1))
                have=$((have + 1))
            done
            "$BENCH" --drops "$ROUNDS" "$WORK" | grep -v "^Tolvane bench"
            umount -R "$dir"/m* 2>/dev/null
            rm -rf "$dir"
        '
}

# figure OUTPUT FILES WORD: the number after WORD on the line of a drop of FILES.
figure()
{
    awk -v files="$2" -v word="$3" '$0 ~ "drop of " files " files:" {
        for (i = 1; i < NF; i++) if ($i == word) { print $(i + 1); exit } }' <<<"$1"
}

declare -A HELD QUEUED
for total in 20 1000; do
    for load in idle busy; do
        echo "== $total mounts, $load"
        if [ "$load" = busy ]; then
            yes >/dev/null &
            BUSY+=($!)
            yes >/dev/null &
            BUSY+=($!)
        fi
        out=$(run_in_namespace "$total")
        stop_busy
        echo "$out"
        HELD[$total-$load]=$(figure "$out" 100000 held)
        QUEUED[$total-$load]=$(figure "$out" 10000 after)
    done
done
for load in idle busy; do
    awk -v load="$load" -v h20="${HELD[20-$load]}" -v h1k="${HELD[1000-$load]}" \
        -v q20="${QUEUED[20-$load]}" -v q1k="${QUEUED[1000-$load]}" 'BEGIN {
        if (h20 <= 0 || q20 <= 0) { print load ": no figures"; exit }
        printf "%s: 1,000 mounts / 20 mounts: 100,000 files held the UI thread %.2fx, ", load, h1k / h20
        printf "10,000 files queued %.2fx\n", q1k / q20 }'
done
