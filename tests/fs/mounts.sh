# shellcheck shell=bash
# Real file systems for tests, mounted below one temporary folder: exFAT,
# NTFS and FAT32 through their FUSE drivers on loop images, ext4, btrfs and
# XFS loop images, tmpfs, and sshfs against a private sshd on 127.0.0.1.
# Source it, call realfs_init, mount what the test needs, and make sure
# realfs_cleanup runs (it is safe to call more than once):
#
#   source tests/fs/mounts.sh
#   realfs_init "${TMPDIR:-/tmp}" || exit 77
#   trap realfs_cleanup EXIT
#   realfs_mount_exfat exfat 256M && copy_into "$REALFS_MNT" ...
#   realfs_mount_sshfs share && realfs_stop_sshd share KILL
#
# Every realfs_mount_* takes a NAME (the mount point is $REALFS_DIR/NAME,
# also left in REALFS_MNT) and a size; on failure it returns non-zero, says
# why on stderr and records "NAME: why" in REALFS_SKIPPED.
# Needs root: loop devices, mounts and an sshd that logs in as root.

_REALFS_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REALFS_DIR=""
REALFS_MNT=""
REALFS_MOUNTS=()
REALFS_LOOPS=()
REALFS_STOPPED=()
REALFS_SKIPPED=()
# Per sshfs share: the pid and port of the sshd serving it.
declare -gA REALFS_SSHD_PIDS=()
declare -gA REALFS_SSHD_PORTS=()

# realfs_init PARENT: checks for root and creates the temporary folder in
# PARENT (for example "${TMPDIR:-/tmp}").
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
    REALFS_DIR=$(mktemp -d "${1:-/tmp}/tolvane-realfs.XXXXXX") || return 1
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
            _realfs_skip "$name" "$tool is missing (tools/deps.sh --tests installs it)"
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

# realfs_start_sshd NAME: a private sshd for the share NAME, on 127.0.0.1 and
# a free port, with its own config; host and client keys are made once in the
# temporary folder. Root logs in with that key only. Each share has its own
# server, so one can be killed while the others go on.
realfs_start_sshd()
{
    local name=$1 keys=$REALFS_DIR/ssh-keys dir=$REALFS_DIR/sshd-$1 port i
    _realfs_need "$name" /usr/sbin/sshd ssh-keygen || return 1
    mkdir -p "$keys" "$dir" "$REALFS_DIR/sftp-root/$name"
    chmod 700 "$keys" "$dir"
    if [ ! -f "$keys/user_key" ]; then
        if ! ssh-keygen -q -t ed25519 -N '' -f "$keys/host_key" ||
            ! ssh-keygen -q -t ed25519 -N '' -f "$keys/user_key"; then
            _realfs_skip "$name" "ssh-keygen failed"
            return 1
        fi
        cp "$keys/user_key.pub" "$keys/authorized_keys"
    fi
    # sshd refuses to start without its privilege separation folder.
    [ -d /run/sshd ] || install -d -m 755 /run/sshd
    for _ in $(seq 20); do
        port=$((20000 + RANDOM % 40000))
        cat >"$dir/sshd_config" <<EOF2
ListenAddress 127.0.0.1
Port $port
HostKey $keys/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $keys/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
AllowTcpForwarding no
X11Forwarding no
Subsystem sftp internal-sftp
EOF2
        rm -f "$dir/sshd.pid"
        : >"$dir/sshd.log"
        # A taken port makes sshd exit at once; anything else is final.
        if /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log"; then
            for i in $(seq 50); do
                [ -s "$dir/sshd.pid" ] && break
                sleep 0.1
            done
            if [ -s "$dir/sshd.pid" ]; then
                REALFS_SSHD_PIDS[$name]=$(cat "$dir/sshd.pid")
                REALFS_SSHD_PORTS[$name]=$port
                return 0
            fi
        fi
        grep -q 'Address already in use' "$dir/sshd.log" || break
    done
    _realfs_skip "$name" "sshd did not start: $(tail -1 "$dir/sshd.log" 2>/dev/null)"
}

# realfs_mount_sshfs NAME [OPTIONS]: the share NAME (a folder in the temporary
# folder) mounted through its own sshd. OPTIONS default to reconnect, as
# users mount shares; ServerAlive* turns a server that stops answering into
# an error within seconds.
realfs_mount_sshfs()
{
    local name=$1 extra=${2-reconnect} keys=$REALFS_DIR/ssh-keys
    _realfs_need "$name" sshfs || return 1
    [ -e /dev/fuse ] || { _realfs_skip "$name" "no /dev/fuse"; return 1; }
    if [ -z "${REALFS_SSHD_PIDS[$name]:-}" ] || ! kill -0 "${REALFS_SSHD_PIDS[$name]}" 2>/dev/null; then
        realfs_start_sshd "$name" || return 1
    fi
    _realfs_point "$name"
    local opts="port=${REALFS_SSHD_PORTS[$name]},IdentityFile=$keys/user_key,IdentitiesOnly=yes"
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

# realfs_mount_sshfs_thin NAME RATE: the share NAME through a link that
# carries RATE bytes a second each way (tests/fs/throttle.py in sshfs's
# ssh_command). Its keep-alives allow a pause of 30 s, so a test can stop the
# session for a while without the connection dropping.
realfs_mount_sshfs_thin()
{
    local name=$1 rate=$2 keys=$REALFS_DIR/ssh-keys
    _realfs_need "$name" sshfs python3 || return 1
    [ -e /dev/fuse ] || { _realfs_skip "$name" "no /dev/fuse"; return 1; }
    realfs_start_sshd "$name" || return 1
    _realfs_point "$name"
    local opts="port=${REALFS_SSHD_PORTS[$name]},IdentityFile=$keys/user_key,IdentitiesOnly=yes"
    opts+=",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR"
    opts+=",ServerAliveInterval=3,ServerAliveCountMax=10,ConnectTimeout=10,allow_other,reconnect"
    if ! sshfs -o "$opts" -o "ssh_command=$_REALFS_HERE/throttle.py $rate ssh" \
        "root@127.0.0.1:$REALFS_DIR/sftp-root/$name" "$REALFS_MNT" \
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

# realfs_sshd_pids NAME: the sshd of share NAME and the sessions it serves,
# sessions first.
realfs_sshd_pids()
{
    local pid=${REALFS_SSHD_PIDS[$1]:-} child
    [ -n "$pid" ] || return 0
    for child in $(_realfs_children "$pid"); do
        _realfs_children "$child"
        echo "$child"
    done
    echo "$pid"
}

# realfs_stop_sshd NAME [SIGNAL]: signals the sshd of share NAME and every
# session it serves. KILL (the default) is a server that crashed or lost
# power; STOP is one that stops answering (undone by realfs_thaw).
realfs_stop_sshd()
{
    local name=$1 sig=${2:-KILL} pids
    mapfile -t pids < <(realfs_sshd_pids "$name")
    [ ${#pids[@]} -gt 0 ] || return 0
    if [ "$sig" = STOP ]; then
        kill -STOP "${pids[@]}" 2>/dev/null
        REALFS_STOPPED+=("${pids[@]}")
        return 0
    fi
    unset "REALFS_SSHD_PIDS[$name]"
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

# realfs_hangs MOUNTPOINT: a look at the mount point from another process
# gets no answer within a second (once the kernel's cached attributes have
# expired, every call into a frozen mount waits like this one).
realfs_hangs()
{
    ! timeout -s KILL 1 stat "$1" >/dev/null 2>&1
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
    local i m loop name
    realfs_thaw ""
    for name in "${!REALFS_SSHD_PIDS[@]}"; do
        realfs_stop_sshd "$name" KILL
    done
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
