#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Tolvane needs to build and run it, and
# with --tests those its tests need too.
# Only what is missing is installed; nothing happens when all is there.
set -euo pipefail

# To build and run Tolvane.
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
    # lupdate and lrelease, for the translations (translations/*.ts).
    qt6-l10n-tools qt6-tools-dev
    fonts-arphic-uming
    # Qt's own texts (context menus, file dialogs) in Simplified Chinese.
    qt6-translations-l10n
    # Native windows on Wayland desktops.
    qt6-wayland
)
# To test it as well (tools/deps.sh --tests).
test_packages=(
    # A session bus and the accessibility bus, for the screen-reader checks,
    # and a screen reader's side of the bus.
    dbus-daemon at-spi2-core python3-pyatspi
    # Ubuntu's Chinese font, taller than AR PL UMing: rows must hold it.
    fonts-noto-cjk
    xvfb xauth xdotool x11-utils x11-apps openbox imagemagick
    desktop-file-utils appstream
    # Debian's package checker, for the package check (tests/package).
    lintian
    # Real destinations for the file-system tests (tests/fs): FUSE drivers,
    # mkfs tools, and sshfs against a private sshd the test starts itself.
    fuse3 exfat-fuse exfatprogs ntfs-3g dosfstools fusefat btrfs-progs xfsprogs
    sshfs openssh-server openssh-client
    clang-format shellcheck
    # Wayland tests (tests/wayland): headless sway with Xwayland, a virtual
    # keyboard, and the tools to build a virtual pointer.
    sway xwayland wtype grim x11-xserver-utils libwayland-dev libwayland-bin python3
)
[ "${1:-}" = "--tests" ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

# The sshfs tests start a private sshd of their own; a system SSH service that
# came with the package is not wanted on a developer's machine.
if [[ " ${missing[*]} " == *" openssh-server "* ]] && command -v systemctl >/dev/null &&
    [ -d /run/systemd/system ]; then
    $SUDO systemctl disable --now ssh.service ssh.socket >/dev/null 2>&1 || true
fi
