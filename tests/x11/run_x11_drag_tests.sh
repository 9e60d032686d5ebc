#!/usr/bin/env bash
# Real XDND drags from another process into Tolvane under openbox, driven by
# the X pointer (xdotool), checked on the file system.
#
#   run_x11_drag_tests.sh /path/to/tolvane /path/to/tolvane_dragsource
# Some functions only run through wait_until, which shellcheck cannot see.
# shellcheck disable=SC2317
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$HERE/common.sh" "$@"

SRC=$WORK/src
GBK_NAME=$(printf '\xc4\xe3\xba\xc3')

F_CHINESE="$SRC/中文 名字 1.txt"
F_GBK="$SRC/$GBK_NAME gbk.bin"
F_LONG=$SRC/deep
for _ in 1 2 3 4 5 6; do
    F_LONG+=/$(printf 'level-%.0s' 1 2 3 4 5 6 7)dir
done
F_LONG+="/长 路径.dat"
F_SECOND="$SRC/second 第二.txt"
NOT_A_FILE=$SRC/a-folder
DEST_TYPED=$WORK/dest-typed
DEST_DROPPED="$WORK/目标 文件夹"

make_file "$F_CHINESE" $((1000 + RANDOM)) 640 '2020-01-02 03:04:05.123456789'
make_file "$F_GBK" $((1000 + RANDOM)) 755 '2019-07-08 09:10:11.987654321'
make_file "$F_LONG" $((1000 + RANDOM)) 600 '2018-05-06 07:08:09.000000001'
make_file "$F_SECOND" $((1000 + RANDOM)) 644 '2021-12-31 23:59:59.999999999'
mkdir -p "$NOT_A_FILE" "$DEST_TYPED" "$DEST_DROPPED"
if [ "$(printf '%s' "$F_LONG" | wc -c)" -le 300 ]; then
    echo "the long source path is too short: $F_LONG" >&2
    exit 2
fi

# check_copy LABEL SOURCE DIR: the copy matches in bytes, mtime (ns) and mode.
check_copy()
{
    local label=$1 src=$2 dst=$3/${2##*/}
    if [ ! -e "$dst" ]; then
        not_ok "$label arrived" "$(describe_dir "$3")"
        return
    fi
    if cmp "$src" "$dst" >/dev/null 2>&1; then
        ok "$label: same bytes"
    else
        not_ok "$label: same bytes" "$(cmp "$src" "$dst" 2>&1; ls -l "$src" "$dst")"
    fi
    local format what ts td
    for format in "%y:mtime to the nanosecond" "%a:mode"; do
        what=${format#*:}
        ts=$(stat -c "${format%%:*}" "$src")
        td=$(stat -c "${format%%:*}" "$dst")
        if [ "$ts" = "$td" ]; then
            ok "$label: same $what"
        else
            not_ok "$label: same $what" "source $ts, copy $td"
        fi
    done
}

start_xvfb
start_openbox
start_tolvane

# Files (and a folder, to be passed over) onto the queue, no destination yet.
drop_on_list "$F_CHINESE" "$F_GBK" "$F_LONG" "$NOT_A_FILE"
if [ "$DROP_RESULT" = copy ]; then
    ok "drop on the queue list is taken as a copy"
else
    not_ok "drop on the queue list is taken as a copy" "source reported: $DROP_RESULT"
fi

# Typing the destination and confirming it starts the queued copies.
set_destination "$DEST_TYPED"
if wait_until 15 copied "$DEST_TYPED" "$F_CHINESE" "$F_GBK" "$F_LONG"; then
    ok "queued files are copied once a typed destination is confirmed"
else
    not_ok "queued files are copied once a typed destination is confirmed" \
        "$(describe_dir "$DEST_TYPED")"
fi
check_copy "chinese name with spaces" "$F_CHINESE" "$DEST_TYPED"
check_copy "GBK-byte name" "$F_GBK" "$DEST_TYPED"
check_copy "file under a $(printf '%s' "$F_LONG" | wc -c)-byte path" "$F_LONG" "$DEST_TYPED"
# Exactly the three files: no folder, no temp file left behind.
entries=$(find "$DEST_TYPED" -mindepth 1 | wc -l)
if [ "$entries" -eq 3 ]; then
    ok "destination holds only the three files (folder passed over, no temp files)"
else
    not_ok "destination holds only the three files (folder passed over, no temp files)" \
        "$(describe_dir "$DEST_TYPED")"
fi

# A folder dropped on the destination row becomes the destination.
drop_on_field "$DEST_DROPPED"
if [ "$DROP_RESULT" = copy ]; then
    ok "folder drop on the destination row is taken as a copy"
else
    not_ok "folder drop on the destination row is taken as a copy" "source reported: $DROP_RESULT"
fi
drop_on_list "$F_SECOND"
if wait_until 15 copied "$DEST_DROPPED" "$F_SECOND"; then
    ok "files dropped next go to the folder dropped on the destination row"
    check_copy "file copied into the dropped folder" "$F_SECOND" "$DEST_DROPPED"
else
    not_ok "files dropped next go to the folder dropped on the destination row" \
        "drop on the list reported: $DROP_RESULT
$(describe_dir "$DEST_DROPPED")
$(describe_dir "$DEST_TYPED")"
fi

# A file manager proposes Move (Shift+drag, or by default within one disk) and
# deletes what the target says it moved: both panels must answer Copy.
F_MOVED="$SRC/移动 move.txt"
make_file "$F_MOVED" 4096
F_MOVED_SUM=$(md5sum <"$F_MOVED")
drag_to "$LIST_CX" "$LIST_CY" --move -- "$F_MOVED"
if [ "$DROP_RESULT" = copy ] && [ -f "$F_MOVED" ]; then
    ok "a drop proposed as Move on the queue list is answered Copy; the file stays"
else
    not_ok "a drop proposed as Move on the queue list is answered Copy; the file stays" \
        "source reported: $DROP_RESULT; $(ls -l "$F_MOVED" 2>&1)"
fi
if wait_until 15 copied "$DEST_DROPPED" "$F_MOVED" &&
    [ "$(md5sum <"$F_MOVED")" = "$F_MOVED_SUM" ]; then
    ok "the file proposed as Move is copied, source unchanged"
else
    not_ok "the file proposed as Move is copied, source unchanged" "$(describe_dir "$DEST_DROPPED")"
fi
DEST_MOVED="$WORK/moved 目标"
mkdir -p "$DEST_MOVED"
touch "$DEST_MOVED/keep"
drag_to "$FIELD_CX" "$FIELD_CY" --move -- "$DEST_MOVED"
if [ "$DROP_RESULT" = copy ] && [ -f "$DEST_MOVED/keep" ]; then
    ok "a folder proposed as Move on the destination row is answered Copy; it stays"
else
    not_ok "a folder proposed as Move on the destination row is answered Copy; it stays" \
        "source reported: $DROP_RESULT; $(describe_dir "$DEST_MOVED")"
fi
drop_on_list "$F_SECOND"
if wait_until 15 copied "$DEST_MOVED" "$F_SECOND"; then
    ok "the folder proposed as Move became the destination"
else
    not_ok "the folder proposed as Move became the destination" "$(describe_dir "$DEST_MOVED")"
fi

title=$(xprop -id "$TOLVANE_WIN" WM_NAME)
if [ "$title" = 'WM_NAME(STRING) = "Tolvane"' ]; then
    ok "window title still Tolvane after the drops"
else
    not_ok "window title still Tolvane after the drops" "$title"
fi

finish
