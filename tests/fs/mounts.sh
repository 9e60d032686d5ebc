# shellcheck shell=bash
# Real file systems for tests, mounted below one temporary folder: exFAT,
# NTFS and FAT32 through their FUSE drivers on loop images, ext4, btrfs and
# XFS loop images, tmpfs, and sshfs against a private sshd on 127.0.0.1.
# Source it, call realfs_init, mount what the test needs, and make sure
# realfs_cleanup runs (it is safe to call more than once):
#
#   source tests/fs/mounts.sh
#   realfs_init || exit 77
#   trap realfs_cleanup EXIT
#   realfs_mount_exfat exfat 256M && copy_into "$REALFS_MNT" ...
#
# Every realfs_mount_* takes a NAME (the mount point is $REALFS_DIR/NAME,
# also left in REALFS_MNT) and a size; on failure it returns non-zero, says
# why on stderr and records "NAME: why" in REALFS_SKIPPED.
# Needs root: loop devices, mounts and an sshd that logs in as root.

REALFS_DIR=""
REALFS_MNT=""
REALFS_MOUNTS=()
REALFS_LOOPS=()
REALFS_STOPPED=()
REALFS_SKIPPED=()
REALFS_SSHD_PID=""
REALFS_SSHD_PORT=""

# realfs_init [PARENT]: checks for root and creates the temporary folder.
realfs_init()
{
    if [ "$(id -u)" -ne 0 ]; then
        echo "realfs: needs root for loop devices and mounts" >&2
        return 1
    fi
    local tool
    for tool in mount umount losetup truncate; do
        command -v "$tool" >/dev/null || {
            echo "realfs: $tool is missing" >&2
            return 1
        }
    done
    [ -e /dev/fuse ] || echo "realfs: no /dev/fuse; FUSE file systems will be skipped" >&2
    REALFS_DIR=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/tolvane-realfs.XXXXXX") || return 1
    # An unprivileged program under test must reach the mounts.
    chmod 755 "$REALFS_DIR"
}

_realfs_skip()
{
    REALFS_SKIPPED+=("$1: $2")
    echo "realfs: skipping $1: $2" >&2
    return 1
}

_realfs_need()
{
    local name=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || {
            _realfs_skip "$name" "$tool is missing (tools/deps.sh installs it)"
            return 1
        }
    done
}

_realfs_point()
{
    REALFS_MNT=$REALFS_DIR/$1
    mkdir -p "$REALFS_MNT"
}

# A sparse image file, so a large file system costs nothing until written.
_realfs_image()
{
    local image=$REALFS_DIR/$1.img
    rm -f "$image"
    truncate -s "$2" "$image" && echo "$image"
}

_realfs_mounted()
{
    mountpoint -q "$1"
}

# Waits up to five seconds for a FUSE daemon to show its mount.
_realfs_wait_mounted()
{
    local i
    for i in $(seq 50); do
        _realfs_mounted "$1" && return 0
        sleep 0.1
    done
    _realfs_mounted "$1"
}

_realfs_mount_loop()
{
    local name=$1 size=$2 mkfs=$3 type=$4 image
    shift 4
    _realfs_need "$name" "$mkfs" || return 1
    grep -qw "$type" /proc/filesystems || modprobe "$type" 2>/dev/null ||
        { _realfs_skip "$name" "the kernel has no $type"; return 1; }
    image=$(_realfs_image "$name" "$size") || return 1
    _realfs_point "$name"
    "$mkfs" "$@" "$image" >"$REALFS_DIR/$name.mkfs.log" 2>&1 ||
        { _realfs_skip "$name" "$mkfs failed: $(tail -1 "$REALFS_DIR/$name.mkfs.log")"; return 1; }
    mount -t "$type" -o loop "$image" "$REALFS_MNT" ||
        { _realfs_skip "$name" "mount -t $type failed"; return 1; }
    REALFS_MOUNTS+=("$REALFS_MNT")
}

realfs_mount_ext4() { _realfs_mount_loop "$1" "${2:-256M}" mkfs.ext4 ext4 -q -F; }
realfs_mount_btrfs() { _realfs_mount_loop "$1" "${2:-1G}" mkfs.btrfs btrfs -q -f; }
# XFS wants at least 300 MiB; reflink is on by default in current xfsprogs.
realfs_mount_xfs() { _realfs_mount_loop "$1" "${2:-1G}" mkfs.xfs xfs -q -f -m reflink=1; }

realfs_mount_tmpfs()
{
    _realfs_point "$1"
    mount -t tmpfs -o "size=${2:-256M},mode=755" tmpfs "$REALFS_MNT" ||
        { _realfs_skip "$1" "mount -t tmpfs failed"; return 1; }
    REALFS_MOUNTS+=("$REALFS_MNT")
}

# exfat-fuse wants a block device, so the image goes on a loop device.
realfs_mount_exfat()
{
    local name=$1 image loop
    _realfs_need "$name" mkfs.exfat mount.exfat-fuse || return 1
    [ -e /dev/fuse ] || { _realfs_skip "$name" "no /dev/fuse"; return 1; }
    image=$(_realfs_image "$name" "${2:-256M}") || return 1
    mkfs.exfat "$image" >"$REALFS_DIR/$name.mkfs.log" 2>&1 ||
        { _realfs_skip "$name" "mkfs.exfat failed"; return 1; }
    loop=$(losetup -f --show "$image") || { _realfs_skip "$name" "no free loop device"; return 1; }
    REALFS_LOOPS+=("$loop")
    _realfs_point "$name"
    if ! mount.exfat-fuse -o allow_other "$loop" "$REALFS_MNT" >"$REALFS_DIR/$name.log" 2>&1 ||
        ! _realfs_wait_mounted "$REALFS_MNT"; then
        _realfs_skip "$name" "mount.exfat-fuse failed: $(tail -1 "$REALFS_DIR/$name.log")"
        return 1
    fi
    REALFS_MOUNTS+=("$REALFS_MNT")
}

# windows_names makes ntfs-3g refuse the names Windows refuses, as desktops
# (udisks) mount NTFS sticks.
realfs_mount_ntfs()
{
    local name=$1 image
    _realfs_need "$name" mkfs.ntfs ntfs-3g || return 1
    [ -e /dev/fuse ] || { _realfs_skip "$name" "no /dev/fuse"; return 1; }
    image=$(_realfs_image "$name" "${2:-256M}") || return 1
    mkfs.ntfs -q -F -f "$image" >"$REALFS_DIR/$name.mkfs.log" 2>&1 ||
        { _realfs_skip "$name" "mkfs.ntfs failed"; return 1; }
    _realfs_point "$name"
    if ! ntfs-3g -o windows_names,allow_other "$image" "$REALFS_MNT" >"$REALFS_DIR/$name.log" 2>&1 ||
        ! _realfs_wait_mounted "$REALFS_MNT"; then
        _realfs_skip "$name" "ntfs-3g failed: $(tail -1 "$REALFS_DIR/$name.log")"
        return 1
    fi
    REALFS_MOUNTS+=("$REALFS_MNT")
}

# fusefat is Debian's only FUSE FAT driver; rw+ turns on its (experimental)
# writing. It reports no free space (statvfs gives zeros).
realfs_mount_fat32()
{
    local name=$1 image
    _realfs_need "$name" mkfs.vfat fusefat || return 1
    [ -e /dev/fuse ] || { _realfs_skip "$name" "no /dev/fuse"; return 1; }
    image=$(_realfs_image "$name" "${2:-256M}") || return 1
    mkfs.vfat -F 32 "$image" >"$REALFS_DIR/$name.mkfs.log" 2>&1 ||
        { _realfs_skip "$name" "mkfs.vfat failed"; return 1; }
    _realfs_point "$name"
    if ! fusefat -o rw+,allow_other "$image" "$REALFS_MNT" >"$REALFS_DIR/$name.log" 2>&1 ||
        ! _realfs_wait_mounted "$REALFS_MNT"; then
        _realfs_skip "$name" "fusefat failed: $(tail -1 "$REALFS_DIR/$name.log")"
        return 1
    fi
    REALFS_MOUNTS+=("$REALFS_MNT")
}

# realfs_start_sshd: a private sshd on 127.0.0.1 and a free port, with its
# own config, host key and client key in the temporary folder; root logs in
# with that key only. Sets REALFS_SSHD_PID and REALFS_SSHD_PORT.
realfs_start_sshd()
{
    _realfs_need sshd /usr/sbin/sshd ssh-keygen || return 1
    local dir=$REALFS_DIR/sshd port
    mkdir -p "$dir" "$REALFS_DIR/sftp-root"
    chmod 700 "$dir"
    if [ ! -f "$dir/host_key" ]; then
        if ! ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key" ||
            ! ssh-keygen -q -t ed25519 -N '' -f "$dir/user_key"; then
            _realfs_skip sshd "ssh-keygen failed"
            return 1
        fi
        cp "$dir/user_key.pub" "$dir/authorized_keys"
    fi
    # sshd refuses to start without its privilege separation folder.
    [ -d /run/sshd ] || install -d -m 755 /run/sshd
    for _ in $(seq 20); do
        port=$((20000 + RANDOM % 40000))
        cat >"$dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
AllowTcpForwarding no
X11Forwarding no
Subsystem sftp internal-sftp
EOF
        rm -f "$dir/sshd.pid"
        # A taken port makes sshd exit at once; anything else is final.
        if /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log"; then
            local i
            for i in $(seq 50); do
                [ -s "$dir/sshd.pid" ] && break
                sleep 0.1
            done
            REALFS_SSHD_PID=$(cat "$dir/sshd.pid" 2>/dev/null)
            REALFS_SSHD_PORT=$port
            [ -n "$REALFS_SSHD_PID" ] && return 0
        fi
        grep -q 'Address already in use' "$dir/sshd.log" 2>/dev/null || break
        : >"$dir/sshd.log"
    done
    _realfs_skip sshd "sshd did not start: $(tail -1 "$dir/sshd.log" 2>/dev/null)"
}

# realfs_mount_sshfs NAME [EXTRA-OPTIONS]: the sftp root (a folder in the
# temporary folder) mounted through the private sshd. A server that stops
# answering becomes an error after about six seconds (ServerAlive*); with
# reconnect the mount stays and later calls fail while the server is gone.
realfs_mount_sshfs()
{
    local name=$1 extra=${2:-reconnect} dir=$REALFS_DIR/sshd
    _realfs_need "$name" sshfs || return 1
    [ -e /dev/fuse ] || { _realfs_skip "$name" "no /dev/fuse"; return 1; }
    if [ -z "$REALFS_SSHD_PID" ] || ! kill -0 "$REALFS_SSHD_PID" 2>/dev/null; then
        realfs_start_sshd || { _realfs_skip "$name" "no sshd"; return 1; }
    fi
    _realfs_point "$name"
    mkdir -p "$REALFS_DIR/sftp-root/$name"
    local opts="port=$REALFS_SSHD_PORT,IdentityFile=$dir/user_key,IdentitiesOnly=yes"
    opts+=",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR"
    opts+=",ServerAliveInterval=2,ServerAliveCountMax=2,ConnectTimeout=5,allow_other"
    [ -n "$extra" ] && opts+=",$extra"
    if ! sshfs -o "$opts" "root@127.0.0.1:$REALFS_DIR/sftp-root/$name" "$REALFS_MNT" \
        >"$REALFS_DIR/$name.log" 2>&1 || ! _realfs_wait_mounted "$REALFS_MNT"; then
        _realfs_skip "$name" "sshfs failed: $(tail -1 "$REALFS_DIR/$name.log")"
        return 1
    fi
    REALFS_MOUNTS+=("$REALFS_MNT")
}

# The sftp side of an sshfs mount: where its files really are.
realfs_sshfs_backing()
{
    echo "$REALFS_DIR/sftp-root/$1"
}

_realfs_children()
{
    ps -o pid= --ppid "$1" 2>/dev/null
}

# realfs_stop_sshd [SIGNAL]: signals the private sshd and every session it
# serves. KILL (the default) is a server that crashed or lost power; STOP is
# one that stops answering (undone by realfs_thaw).
realfs_stop_sshd()
{
    local sig=${1:-KILL} pid child grandchild pids=()
    pid=$REALFS_SSHD_PID
    [ -n "$pid" ] || return 0
    for child in $(_realfs_children "$pid"); do
        for grandchild in $(_realfs_children "$child"); do
            pids+=("$grandchild")
        done
        pids+=("$child")
    done
    pids+=("$pid")
    if [ "$sig" = STOP ]; then
        kill -STOP "${pids[@]}" 2>/dev/null
        REALFS_STOPPED+=("${pids[@]}")
        return 0
    fi
    REALFS_SSHD_PID=""
    kill "-$sig" "${pids[@]}" 2>/dev/null
    # A stopped process would hold a KILL or TERM until continued.
    kill -CONT "${pids[@]}" 2>/dev/null
    return 0
}

# realfs_fuse_pid MOUNTPOINT: the FUSE daemon serving MOUNTPOINT (the process
# that was given it as an argument).
realfs_fuse_pid()
{
    local cmdline pid
    for cmdline in /proc/[0-9]*/cmdline; do
        pid=${cmdline#/proc/}
        pid=${pid%/cmdline}
        [ "$pid" = "$$" ] && continue
        if { tr '\0' '\n' <"$cmdline"; } 2>/dev/null | grep -qxF -- "$1"; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

# realfs_freeze MOUNTPOINT: stops its FUSE daemon (SIGSTOP), a stand-in for a
# server that stops answering; every call into the mount then waits.
realfs_freeze()
{
    local pid
    pid=$(realfs_fuse_pid "$1") || { echo "realfs: no FUSE daemon for $1" >&2; return 1; }
    kill -STOP "$pid" && REALFS_STOPPED+=("$pid")
}

# realfs_thaw [MOUNTPOINT]: lets a frozen daemon (or all of them) go on.
realfs_thaw()
{
    local pid keep=() target=""
    [ -n "${1:-}" ] && target=$(realfs_fuse_pid "$1")
    for pid in "${REALFS_STOPPED[@]}"; do
        if [ -z "$target" ] || [ "$pid" = "$target" ]; then
            kill -CONT "$pid" 2>/dev/null
        else
            keep+=("$pid")
        fi
    done
    REALFS_STOPPED=("${keep[@]}")
}

# realfs_used MOUNTPOINT: used space in KiB.
realfs_used()
{
    df -k --output=used "$1" | tail -1 | tr -d ' '
}

# realfs_free MOUNTPOINT: free space in KiB.
realfs_free()
{
    df -k --output=avail "$1" | tail -1 | tr -d ' '
}

_realfs_mounted_below()
{
    grep -qF " $REALFS_DIR/" /proc/self/mountinfo
}

# Unmounts everything (lazily where a mount is busy or its server is gone),
# stops the sshd, frees the loop devices and removes the folder. Safe to call
# twice; never removes a folder something is still mounted on.
realfs_cleanup()
{
    local i m loop
    realfs_thaw ""
    realfs_stop_sshd KILL
    for ((i = ${#REALFS_MOUNTS[@]} - 1; i >= 0; i--)); do
        m=${REALFS_MOUNTS[i]}
        _realfs_mounted "$m" || grep -qF " $m " /proc/self/mountinfo || continue
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null ||
            fusermount -uz "$m" 2>/dev/null || fusermount3 -uz "$m" 2>/dev/null
    done
    REALFS_MOUNTS=()
    for loop in "${REALFS_LOOPS[@]}"; do
        # A lazily unmounted FUSE daemon may still hold it; -d then frees it later.
        losetup -d "$loop" 2>/dev/null
    done
    REALFS_LOOPS=()
    if [ -n "$REALFS_DIR" ] && [ -d "$REALFS_DIR" ]; then
        if _realfs_mounted_below; then
            echo "realfs: something is still mounted below $REALFS_DIR; leaving it" >&2
        else
            rm -rf "$REALFS_DIR"
        fi
    fi
    REALFS_DIR=""
    return 0
}
