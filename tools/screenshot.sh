#!/usr/bin/env bash
# Takes the README's screenshot of the Tolvane window under a private Xvfb,
# started as the real-window tests start it; in Chinese, or in the language
# given (such as en). QT_SCALE_FACTOR=2 takes it at scale 2.
# Usage: tools/screenshot.sh [path/to/tolvane] [output.png] [language]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/tolvane}
out=$(realpath -m "${2:-docs/screenshot.png}")
command -v import >/dev/null || {
    echo "import is missing; run tools/deps.sh --tests" >&2
    exit 1
}

# common.sh is written for scripts without -e: its helpers test as they go.
set +e
# shellcheck source=tests/x11/common.sh
source tests/x11/common.sh "$bin"
start_xvfb
start_openbox
[ -n "${3:-}" ] && export LANGUAGE=$3
start_tolvane
# Let the first paint and the manager's frame settle.
sleep 1.5

# The window with its frame: client geometry plus the frame extents.
read -r x y w h <<<"$(win_geometry "$TOLVANE_WIN")"
read -r l r t b < <(xprop -id "$TOLVANE_WIN" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
if ! import -window root -crop "$((w + ${l:-0} + ${r:-0}))x$((h + ${t:-0} + ${b:-0}))+$((x - ${l:-0}))+$((y - ${t:-0}))" "$out"; then
    echo "import failed" >&2
    exit 1
fi
echo "wrote $out"
