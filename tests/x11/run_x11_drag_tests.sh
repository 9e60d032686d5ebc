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

# A half-typed destination is never used: the path of a real folder, typed
# on the way to another and not confirmed, then files dragged from another
# window (which takes the focus) onto the list.
click_for_keys "$FIELD_CX" "$FIELD_CY"
xdotool type --delay 2 "$WORK"
park_pointer

# Files (and a folder, to be passed over) onto the queue, no destination yet.
drop_on_list "$F_CHINESE" "$F_GBK" "$F_LONG" "$NOT_A_FILE"
if [ "$DROP_RESULT" = copy ]; then
    ok "drop on the queue list is taken as a copy"
else
    not_ok "drop on the queue list is taken as a copy" "source reported: $DROP_RESULT"
fi
if wait_log 'tolvane\.queue: dropped ' 10 &&
    log_has 'tolvane\.pump: destination field edited' &&
    ! log_has 'tolvane\.pump: destination set to' && [ ! -e "$WORK/${F_CHINESE##*/}" ]; then
    ok "a typed destination not confirmed is not used when the focus goes to another window"
else
    not_ok "a typed destination not confirmed is not used when the focus goes to another window" \
        "$(log_tail)"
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

# Drops that bring nothing local are refused (the source must not believe the
# files were taken); a file URI naming this host is local. Destination now:
# DEST_MOVED.
F_HOSTED="$SRC/hosted 主机.txt"
make_file "$F_HOSTED" 2000
HOSTED_URI="file://$(hostname)$(printf '%s' "$F_HOSTED" | sed 's/ /%20/g')"
F_RELATIVE=relative-$$.txt
# A file of that name where Tolvane runs, which a relative URI must not reach.
make_file "$PWD/$F_RELATIVE" 100
drop_case()
{
    local expect=$1 where=$2 label=$3
    shift 3
    local x=$LIST_CX y=$LIST_CY answer=accept
    [ "$where" = list ] || { x=$FIELD_CX y=$FIELD_CY; }
    [ "$expect" = copy ] || answer=refuse
    DRAG_EXPECT=$answer drag_to "$x" "$y" "$@"
    if [ "$DROP_RESULT" = "$expect" ]; then
        ok "$label: the source is told $expect"
    else
        not_ok "$label: the source is told $expect" "source reported: $DROP_RESULT"
    fi
}
drop_case ignore list "an empty list on the queue" --uri ''
drop_case ignore list "web, share and trash URIs on the queue" \
    --uri http://example.com/a.txt --uri smb://server/share/a.txt --uri trash:///a.txt
drop_case ignore list "only folders on the queue" --uri "file://$SRC/a-folder/" --uri "file://$WORK/"
drop_case ignore list "only folders, named as file managers do" -- "$NOT_A_FILE" "$DEST_TYPED"
drop_case ignore list "a relative file URI" --uri "file:$F_RELATIVE"
drop_case ignore list "a file on another host" --uri "file://far.example$SRC/second%20x.txt"
drop_case ignore field "a web address on the destination row" --uri https://example.com/
drop_case copy list "a file URI naming this host" --uri "$HOSTED_URI"
if wait_until 15 copied "$DEST_MOVED" "$F_HOSTED"; then
    ok "the file named with this host's name is copied"
else
    not_ok "the file named with this host's name is copied" "$(describe_dir "$DEST_MOVED")"
fi
rm -f "$PWD/$F_RELATIVE"
if [ ! -e "$DEST_MOVED/$F_RELATIVE" ] && [ "$(listing "$DEST_MOVED")" = "hosted 主机.txt keep second 第二.txt" ]; then
    ok "refused drops copied nothing"
else
    not_ok "refused drops copied nothing" "$(describe_dir "$DEST_MOVED")"
fi

# Paste: files copied in another program (a real clipboard owner) are queued
# by Ctrl+V on the list as if dropped, in each form file managers use.
CLIP_COUNT=0
# paste_from FORM KEYS X Y PATH...: another process owns the clipboard with
# PATHs in FORM; KEYS (one argument, keys separated by spaces) are pressed
# after a click at X,Y. CLIP_OUT is what it served; it goes on serving until
# the caller stops CLIP_PID.
paste_from()
{
    local form=$1 x=$3 y=$4 keys
    read -ra keys <<<"$2"
    shift 4
    CLIP_COUNT=$((CLIP_COUNT + 1))
    CLIP_OUT=$WORK/clip-$CLIP_COUNT.out
    "$DRAGSOURCE" --clipboard "$form" --timeout 60 -- "$@" >"$CLIP_OUT" 2>&1 &
    CLIP_PID=$!
    EXTRA_PIDS+=("$CLIP_PID")
    wait_until 10 grep -q '^ready' "$CLIP_OUT"
    click_for_keys "$x" "$y"
    xdotool key "${keys[@]}"
    wait_until 20 grep -q '^pasted:' "$CLIP_OUT"
    park_pointer
}
for form in uri-list gnome kde-cut; do
    f1="$SRC/paste-$form 粘贴.txt" f2="$SRC/paste-$form-$GBK_NAME.bin"
    make_file "$f1" 3000
    make_file "$f2" 5000
    paste_from "$form" ctrl+v "$LIST_CX" "$LIST_LOW_CY" "$f1" "$f2" "$NOT_A_FILE"
    if wait_until 20 copied "$DEST_MOVED" "$f1" "$f2" && [ -f "$f1" ] && [ -f "$f2" ]; then
        ok "Ctrl+V on the list queues files copied as $form; the sources stay"
    else
        not_ok "Ctrl+V on the list queues files copied as $form; the sources stay" \
            "$(cat "$CLIP_OUT"; describe_dir "$DEST_MOVED")"
    fi
    stop_pid "$CLIP_PID"
done
# Files pasted into the destination field (the focus stays there after a
# typed path and Enter) are taken as dropped: one folder becomes the
# destination, files are queued; a path as text is only text.
DEST_PASTED="$WORK/pasted 粘贴目标"
mkdir -p "$DEST_PASTED"
paste_from uri-list ctrl+v "$FIELD_CX" "$FIELD_CY" "$DEST_PASTED"
if wait_log "destination set to $(log_quote "$DEST_PASTED")\$"; then
    ok "a folder pasted into the destination field becomes the destination"
else
    not_ok "a folder pasted into the destination field becomes the destination" \
        "$(cat "$CLIP_OUT"; log_tail)"
fi
F_FIELD="$SRC/field 字段.txt"
make_file "$F_FIELD" 2500
paste_from gnome ctrl+v "$FIELD_CX" "$FIELD_CY" "$F_FIELD"
if wait_until 15 copied "$DEST_PASTED" "$F_FIELD"; then
    ok "a file pasted into the destination field is queued and copied"
else
    not_ok "a file pasted into the destination field is queued and copied" \
        "$(cat "$CLIP_OUT"; describe_dir "$DEST_PASTED")"
fi
before=$(listing "$DEST_PASTED")
F_TEXT="$SRC/text 文字.txt"
make_file "$F_TEXT" 100
paste_from text ctrl+v "$LIST_CX" "$LIST_LOW_CY" "$F_TEXT"
if wait_log 'paste: no local file on the clipboard' && [ "$(listing "$DEST_PASTED")" = "$before" ]; then
    ok "a path copied as text and pasted on the list is told, not queued"
else
    not_ok "a path copied as text and pasted on the list is told, not queued" \
        "$(cat "$CLIP_OUT"; log_tail; describe_dir "$DEST_PASTED")"
fi

# A file manager's Shift+drag offers Move alone: refused (a Move would let the
# source delete the file before it is copied), and said while it hovers.
F_SHIFT="$SRC/shift 移动.txt"
make_file "$F_SHIFT" 1000
DRAG_COUNT=$((DRAG_COUNT + 1))
out=$WORK/drag-$DRAG_COUNT.out
"$DRAGSOURCE" --pos 20,560 --title tolvane-source-move-only --timeout 60 --move-only -- \
    "$F_SHIFT" >"$out" 2>&1 &
EXTRA_PIDS+=("$!")
if wait_until 10 source_window_found tolvane-source-move-only; then
    read -r sx sy sw sh <<<"$(win_geometry "$SOURCE_WIN")"
    press_and_hover $((sx + sw / 2)) $((sy + sh / 2)) "$LIST_CX" "$LIST_CY" "$out" refuse
    if wait_log 'drag over AIFileDropPan2 refused: its source offers no copy'; then
        ok "a Move-only drag is said to be refused while it hovers"
    else
        not_ok "a Move-only drag is said to be refused while it hovers" "$(cat "$out"; log_tail)"
    fi
    xdotool mouseup 1
    wait_until 5 grep -q '^drop:' "$out"
    park_pointer
fi
if grep -q '^drop: ignore' "$out" && [ -f "$F_SHIFT" ] && ! copied "$DEST_PASTED" "$F_SHIFT"; then
    ok "a Move-only drag is refused; the file stays and is not copied"
else
    not_ok "a Move-only drag is refused; the file stays and is not copied" \
        "$(cat "$out"; ls -l "$F_SHIFT" 2>&1; describe_dir "$DEST_PASTED")"
fi

title=$(xprop -id "$TOLVANE_WIN" WM_NAME)
if [ "$title" = 'WM_NAME(STRING) = "Tolvane"' ]; then
    ok "window title still Tolvane after the drops"
else
    not_ok "window title still Tolvane after the drops" "$title"
fi

finish
