#!/usr/bin/env bash
# The Debian package as a user gets it: made with cpack from a build folder,
# installed into this machine with apt-get, the installed program started
# under Xvfb, then removed again.
#
#   check_package.sh BUILD-DIR
# Needs root (or sudo); exits 77 (skipped) without it, or when a tolvane
# package is installed already, which it leaves alone.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(realpath "$1")
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || {
        echo "needs root or password-less sudo to install a package" >&2
        exit 77
    }
    SUDO="sudo -n"
fi
installed() { dpkg-query -W -f='${Status}' tolvane 2>/dev/null | grep -q 'install ok installed'; }
if installed; then
    echo "a tolvane package is installed already; not touching it" >&2
    exit 77
fi

start_ns=$(date +%s%N)
rm -f "$BUILD"/tolvane_*.deb
if ! (cd "$BUILD" && cpack -G DEB) >"$BUILD/cpack.log" 2>&1; then
    cat "$BUILD/cpack.log" >&2
    exit 1
fi
deb=$(ls "$BUILD"/tolvane_*.deb)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
echo "# $(basename "$deb"): $(stat -c %s "$deb") bytes"

remove_package()
{
    installed || return 0
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq -o DPkg::Lock::Timeout=120 tolvane >/dev/null 2>&1
}
trap remove_package EXIT

# Depends alone must be enough to start: no recommended package is pulled in.
if ! (cd "$BUILD" && DEBIAN_FRONTEND=noninteractive \
    $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=120 --no-install-recommends "./$(basename "$deb")") \
    >"$BUILD/apt-install.log" 2>&1; then
    echo "not ok - apt-get install ./$(basename "$deb")"
    sed 's/^/#   /' "$BUILD/apt-install.log"
    exit 1
fi

# common.sh brings Xvfb, start_tolvane, ok/not_ok and its own cleanup.
# shellcheck source-path=SCRIPTDIR source=../x11/common.sh
source "$HERE/../x11/common.sh" /usr/bin/tolvane "$BUILD/tests/tolvane_dragsource"
trap 'remove_package; cleanup' EXIT
ok "apt-get install ./$(basename "$deb")"

# Debian's own checker, at error and warning level (its manual-page check
# included); info tags are printed for reading, not counted.
if ! command -v lintian >/dev/null; then
    not_ok "lintian finds no error or warning" "lintian is not installed (tools/deps.sh --tests)"
elif lintian_out=$(lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" 2>&1); then
    ok "lintian finds no error or warning"
    [ -z "$lintian_out" ] || printf '%s\n' "$lintian_out" | sed 's/^/#   /'
else
    not_ok "lintian finds no error or warning" "$lintian_out"
fi

fields=$(dpkg-query -W -f='${Version}\n${Depends}\n' tolvane)
if [ "$(head -n 1 <<<"$fields")" = "$version" ] &&
    grep -q 'libqt6widgets6 (>= ' <<<"$fields" && grep -q 'libc6 (>= ' <<<"$fields"; then
    ok "version $version, library dependencies from dpkg-shlibdeps"
else
    not_ok "version $version, library dependencies from dpkg-shlibdeps" "$fields"
fi

files=$(dpkg-query -L tolvane)
missing=""
for f in /usr/bin/tolvane /usr/share/applications/io.github.brevandel.tolvane.desktop \
    /usr/share/metainfo/io.github.brevandel.tolvane.metainfo.xml /usr/share/doc/tolvane/copyright \
    /usr/share/doc/tolvane/changelog.gz /usr/share/man/man1/tolvane.1.gz \
    /usr/share/icons/hicolor/scalable/apps/tolvane.svg /usr/share/tolvane/tolvane.html; do
    grep -qx "$f" <<<"$files" && [ -e "$f" ] || missing+=" $f"
done
for size in 16 22 24 32 48 64 128 256; do
    f=/usr/share/icons/hicolor/${size}x${size}/apps/tolvane.png
    grep -qx "$f" <<<"$files" && [ -e "$f" ] || missing+=" $f"
done
if [ -z "$missing" ]; then
    ok "program, menu entry, metainfo, licence, changelog, manual page, icons and home page installed"
else
    not_ok "program, menu entry, metainfo, licence, changelog, manual page, icons and home page installed" \
        "missing:$missing"
fi

# Started by name, as the menu entry's Exec line does.
desktop=/usr/share/applications/io.github.brevandel.tolvane.desktop
TOLVANE=$(command -v "$(sed -n 's/^Exec=//p' "$desktop")")
start_xvfb
start_tolvane
ok "installed $TOLVANE shows its window"
wm_class=$(xprop -id "$TOLVANE_WIN" WM_CLASS)
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
if [ -n "$wanted" ] && grep -q "\"$wanted\"\$" <<<"$wm_class"; then
    ok "WM_CLASS matches the menu entry's StartupWMClass=$wanted"
else
    not_ok "WM_CLASS matches the menu entry's StartupWMClass=$wanted" "$wm_class"
fi
stop_tolvane

remove_package
if ! installed && [ ! -e /usr/bin/tolvane ] && [ ! -e "$desktop" ]; then
    ok "apt-get remove -y tolvane takes it away"
else
    not_ok "apt-get remove -y tolvane takes it away" "$(dpkg -l tolvane 2>&1 | tail -n 1)"
fi
echo "# package check took $((($(date +%s%N) - start_ns) / 1000000)) ms"
finish
