#!/usr/bin/env bash
# Builds Tolvane for 64-bit Windows on Debian and makes its installer:
#   bash tools/windows/build.sh
# Installs the packages that are missing, builds Qt for Windows from Debian's
# source when its cache lacks it (tools/windows/qt.sh: long, once), builds
# Tolvane with warnings as errors into build-windows/, and prints the
# installer's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash tools/deps.sh
packages=(
    # MinGW-w64 with the POSIX thread model, which Qt 6 needs.
    g++-mingw-w64-x86-64-posix
    # apt-get source (for Qt) and the installer.
    dpkg-dev nsis
    # Running the Windows programs: tests and the installer check.
    wine64
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    echo "Installing: ${missing[*]}" >&2
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

qt=$(bash tools/windows/qt.sh | tail -n 1)
jobs=${TOLVANE_JOBS:-$(nproc)}
# Qt's own toolchain file finds the Windows Qt and the host's tools; it loads
# ours for the compilers.
cmake -S . -B build-windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/tools/windows/mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/tests/windows/wine.sh" \
    -DCMAKE_BUILD_TYPE=Release -DTOLVANE_WERROR=ON -DTOLVANE_BUILD_BENCH=OFF >&2
cmake --build build-windows -j "$jobs" >&2
ls "$PWD"/build-windows/Tolvane-*-setup.exe
