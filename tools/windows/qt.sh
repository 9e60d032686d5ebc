#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (MinGW-w64) from Debian's own qt6-base source,
# the same Qt version as the Linux build uses, and installs it into a cache
# folder outside the checkout. Prints that folder as its last line.
#
# The folder is keyed by the Qt version and the hash of this script and the
# toolchain file, so a change to either builds anew; when the folder is there,
# nothing is done. Needs the packages tools/windows/build.sh installs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw-w64-x86_64.cmake

# The Windows Qt must match the host Qt exactly: its moc, rcc and uic are the
# ones the cross build and Tolvane's Windows build run.
deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=${deb_version%%+*}
qt_version=${qt_version#*:}
key=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tolvane
prefix=$cache/qt-win-$qt_version-$key

if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$cache"
# One build at a time per cache; a second caller waits and then finds it.
exec 9>"$cache/qt-win.lock"
flock 9
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi

# The build folder outlives a run that is stopped (a CI time limit, a reboot):
# the next run goes on where it ended. It goes once Qt is installed.
work=$prefix.build
mkdir -p "$work"
src=$work/qt6-base-$qt_version
if [ ! -f "$src/CMakeLists.txt" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    # apt-get source needs deb-src entries. They are made from the machine's
    # own deb entries (same archives, suites, components and keys) in a private
    # apt setup, so the machine's apt configuration is left as it is.
    apt_dir=$work/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
    src_list=$apt_dir/sources.list.d
    mkdir -p "$src_list"
    shopt -s nullglob
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
    done >"$src_list/from-lists.list"
    n=0
    for f in /etc/apt/sources.list.d/*.sources; do
        n=$((n + 1))
        # deb822: every stanza whose Types has "deb" gets Types: deb-src.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             { if ($0 ~ /(^|\n)[Ee]nabled:[[:space:]]*[Nn]o/) next
               if ($0 !~ /(^|\n)Types:[^\n]*(^|[[:space:]])deb([[:space:]]|\n|$)/) next
               sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
            "$f" >"$src_list/from-sources-$n.sources"
    done
    shopt -u nullglob
    apt_opts=(
        -o "Dir::Etc::SourceList=$src_list/from-lists.list"
        -o "Dir::Etc::SourceParts=$src_list"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir"
        -o "Dir::Cache::archives=$apt_dir/archives"
        -o "Debug::NoLocking=1"
    )
    # apt's download user cannot enter a folder under root's home.
    [ "$(id -u)" -ne 0 ] || apt_opts+=(-o "APT::Sandbox::User=root")
    echo "== qt6-base $deb_version source (apt-get source)" >&2
    apt-get "${apt_opts[@]}" -qq update >&2
    (cd "$work" && apt-get "${apt_opts[@]}" -qq source "qt6-base=$deb_version" >&2)
    unpacked=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
    [ -n "$unpacked" ] || {
        echo "qt.sh: no qt6-base source was unpacked" >&2
        exit 1
    }
    mv "$unpacked" "$src"
fi

# Switches, and why:
# - Only Core, Gui, Widgets, Concurrent and Test are used; SQL, network,
#   D-Bus, XML and print support are off, and so are tools, examples, tests.
# - OpenGL off: FEATURE_opengl=OFF alone still leaves Windows' dynamic OpenGL
#   on, so INPUT_opengl=no as well. Vulkan off.
# - Direct2D off (its plugin is not needed), and DirectWrite 3 with it: the
#   windows platform plugin would otherwise still link the DirectWrite font
#   database; GDI fonts serve a small window well.
# - Tablet events off: Debian's source has no src/3rdparty/wintab.
# - There are no MinGW builds of zlib, PCRE2, HarfBuzz, FreeType or libpng on
#   Debian, so Qt's bundled copies are used; JPEG and GIF readers are off.
# - The host's moc/rcc/uic come through QT_HOST_PATH (same Qt version).
# ccache, where there is one, makes a build of a changed script quick; the
# base folder keeps its keys free of this run's paths.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$work
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
stage=$prefix.partial
if [ ! -f "$work/build/build.ninja" ]; then
    echo "== configure Qt $qt_version for x86_64-w64-mingw32" >&2
    cmake -S "$src" -B "$work/build" -G Ninja "${launcher[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=ON \
        -DCMAKE_INSTALL_PREFIX="$stage" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
        -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_png=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
        -DFEATURE_sql_sqlite=OFF \
        >"$work/configure.log" 2>&1 || {
        tail -n 60 "$work/configure.log" >&2
        rm -rf "$work/build"
        exit 1
    }
fi
echo "== build Qt (the long part: about 1,000 steps)" >&2
cmake --build "$work/build" -j "${TOLVANE_QT_JOBS:-$(nproc)}" >&2
rm -rf "$stage"
cmake --install "$work/build" --prefix "$stage" >/dev/null
mv "$stage" "$prefix"
rm -rf "$work"
echo "$prefix"
