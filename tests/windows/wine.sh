#!/usr/bin/env bash
# Runs a Windows program under Wine, the way the Windows tests need it:
#   wine.sh PROGRAM.exe [ARGS...]
#   wine.sh --wait          waits until every program in the prefix has ended
# The Wine prefix and the XDG folders are the test build's own (nothing is
# written to the user's ~/.wine, ~/.local or ~/.config), Wine's menu builder
# is off, and the program finds Qt's and MinGW's DLLs through WINEPATH.
# The program's exit code is this script's.
#
# Set by the build: TOLVANE_WINE_STATE (a folder for the prefix and XDG
# folders) and TOLVANE_WINE_PATH (Windows folders with the DLLs, separated by '|').
set -euo pipefail

wine=${TOLVANE_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
state=${TOLVANE_WINE_STATE:?TOLVANE_WINE_STATE names the folder for the Wine prefix}
mkdir -p "$state"
state=$(cd "$state" && pwd)

export WINEPREFIX=$state/prefix
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries or file associations on the host; no Mono or Gecko prompts.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export XDG_CONFIG_HOME=$state/xdg/config XDG_DATA_HOME=$state/xdg/data
export XDG_CACHE_HOME=$state/xdg/cache XDG_STATE_HOME=$state/xdg/state
export XDG_DESKTOP_DIR=$state/xdg/desktop
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_DESKTOP_DIR"
tolvane_path=${TOLVANE_WINE_PATH:-}
export WINEPATH=${tolvane_path//|/;}
# Wine hands the program WINEQT_* as QT_*; test output goes to stderr, not to
# Wine's debug channel.
export WINEQT_FORCE_STDERR_LOGGING=1
for name in $(compgen -e); do
    case $name in QT_*) export "WINE$name=${!name}" ;; esac
done

# The prefix is made once, by whichever test comes first; the fonts it copies
# from the host must already be installed (tools/windows/build.sh does that).
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        # Headless: no display for the first-run window.
        DISPLAY='' "$wine" wineboot --init >/dev/null 2>&1
        "$wineserver" -w
    fi
) 9>"$state/prefix.lock"

[ "${1:-}" != --wait ] || exec "$wineserver" -w
exec "$wine" "$@"
