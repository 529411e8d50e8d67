#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own Qt sources, once, into a
# cache outside the tree, and prints the install prefix on its last line.
#   scripts/qt-win.sh            build if needed; print the prefix
#   scripts/qt-win.sh --prefix   print the prefix that a build would use
#
# Two modules: qtbase, then Qt Charts (cardbuf's trend) into the same
# prefix. The sources are those of the Linux Qt installed here (same version
# and Debian revision), fetched with apt through a private configuration
# (its own sources list and lists folder; the system's apt sources are left
# alone). apt checks every file against the archive's signed index. Where
# Debian's Qt Charts source cannot be fetched, the upstream release tarball
# named by VELMAR_QT_CHARTS_SOURCE is used instead, checked against the
# sha256 below. The cross compiler is MinGW-w64 (posix threads); moc, rcc
# and uic are those of the Linux Qt. The cache is keyed by the source
# versions (and the tarball's hash), the compiler and the options below, so
# a change of any of them builds anew beside the old.
#
# Environment: VELMAR_QT_WIN_CACHE (default ~/.cache/velmar/qt-win),
# VELMAR_JOBS (default: the number of processors), VELMAR_QT_CHARTS_SOURCE
# (qtcharts-<version>.tar.xz, used only when Debian's source cannot be had).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${VELMAR_QT_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmar/qt-win}
JOBS=${VELMAR_JOBS:-$(nproc 2>/dev/null || echo 2)}
TRIPLE=x86_64-w64-mingw32

say() { printf '==> qt-win: %s\n' "$*" >&2; }
fail() {  # fail STEP PACKAGE REASON
    printf 'qt-win: %s failed for %s: %s\n' "$1" "$2" "$3" >&2
    printf 'qt-win: the Windows desktop build needs this Qt; set VELMAR_NO_WINDOWS=1 to leave it out on purpose\n' >&2
    exit 1
}

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }

BASE_VERSION=$(version_of qt6-base-dev)
[ -n "$BASE_VERSION" ] || fail "finding the Linux Qt" qt6-base-dev "qt6-base-dev is not installed (its moc, rcc and uic build the Windows Qt)"
GXX_VERSION=$($TRIPLE-g++-posix -dumpfullversion 2>/dev/null) \
    || fail "finding the cross compiler" g++-mingw-w64-x86-64-posix "$TRIPLE-g++-posix does not run"

# Qt Charts: Debian's source of the Linux Qt Charts installed here, or the
# upstream release of the same version, whose hash is pinned here.
CHARTS_VERSION=$(version_of qt6-charts-dev)
[ -n "$CHARTS_VERSION" ] || fail "finding the Linux Qt Charts" qt6-charts-dev "qt6-charts-dev is not installed (the Windows Qt Charts is built from the same version)"
CHARTS_TARBALL_VERSION=6.4.2
CHARTS_TARBALL_SHA256=5b5b69f702bb846ea16b90462d0c5ca3960846d563266e0a9c5644b374c64fcb

# Modules and features. A change here is a new cache entry.
MODULES=(qt6-base qt6-charts)
QTBASE_OPTIONS=(
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    # The Debian source lacks wintab's header.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_libpng=OFF -DFEATURE_system_libjpeg=OFF
    -DFEATURE_sql_sqlite=OFF -DFEATURE_icu=OFF
)
CHARTS_OPTIONS=(-DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release)
identity() {
    printf '%s\n' "qt6-base=$BASE_VERSION" "qt6-charts=$CHARTS_VERSION" \
        "qtcharts-$CHARTS_TARBALL_VERSION.tar.xz=$CHARTS_TARBALL_SHA256" "g++=$GXX_VERSION" \
        "${QTBASE_OPTIONS[@]}" "${CHARTS_OPTIONS[@]}" "${MODULES[@]}"
}
key=$(identity | sha256sum | cut -c1-12)
PREFIX="$CACHE/qt-${BASE_VERSION%%+*}-$key"

if [ "${1:-}" = --prefix ]; then echo "$PREFIX"; exit 0; fi
if [ -f "$PREFIX/.complete" ]; then
    say "cached in $PREFIX"
    echo "$PREFIX"
    exit 0
fi

WORK="$CACHE/work-$key"
mkdir -p "$CACHE"
exec 8>"$CACHE/.lock-$key"
flock 8  # two builds at once wait for one another
if [ -f "$PREFIX/.complete" ]; then echo "$PREFIX"; exit 0; fi
say "building Qt ${BASE_VERSION} for Windows into $PREFIX (once; about 33 minutes on 2 cores)"
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK/apt/lists/partial" "$WORK/apt/cache/archives/partial" "$WORK/src" "$PREFIX"

# How long each step took, said when it ends.
step_start=$SECONDS
step_name=
step() {
    local now=$SECONDS
    [ -z "$step_name" ] || say "  (${step_name%%:*} took $((now - step_start)) s)"
    step_name=${1:-}; step_start=$now
    [ -z "$step_name" ] || say "$step_name"
}

# The deb-src line names the same archive and suite that the system's apt
# installed the Linux Qt from.
origin=$(apt-cache policy qt6-base-dev 2>/dev/null | awk -v v="$BASE_VERSION" '
    $0 ~ "^ +(\\*\\*\\* )?" v " " { want = 1; next }
    want && /^ +[0-9]+ (https?|file):/ { print $2, $3; exit }')
if [ -z "$origin" ]; then
    origin="http://deb.debian.org/debian $(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")/main"
fi
uri=${origin%% *}; suite=${origin#* }; suite=${suite%%/*}
printf 'deb-src %s %s main\n' "$uri" "$suite" > "$WORK/apt/sources.list"
APT=(-o "Dir::Etc::SourceList=$WORK/apt/sources.list" -o "Dir::Etc::SourceParts=$WORK/apt/none"
     -o "Dir::State::Lists=$WORK/apt/lists" -o "Dir::Cache=$WORK/apt/cache"
     -o "APT::Sandbox::User=root" -q)

# Both sources are had before anything is built, so that a missing one stops
# the run at once.
step "step 1/6: fetching the sources of qt6-base $BASE_VERSION and qt6-charts $CHARTS_VERSION from $uri $suite"
apt-get "${APT[@]}" update > "$WORK/apt-update.log" 2>&1 \
    || fail "reading the source index" qt6-base "$(tail -n 1 "$WORK/apt-update.log")"
mkdir -p "$WORK/src/base" "$WORK/src/charts"
(cd "$WORK/src/base" && apt-get "${APT[@]}" source --download-only "qt6-base=$BASE_VERSION") > "$WORK/apt-source.log" 2>&1 \
    || fail "fetching the source" "qt6-base $BASE_VERSION" "$(grep -E '^E:' "$WORK/apt-source.log" | head -n 1)"
charts_from=
tarball=
if (cd "$WORK/src/charts" && apt-get "${APT[@]}" source --download-only "qt6-charts=$CHARTS_VERSION") > "$WORK/apt-charts.log" 2>&1; then
    charts_from="Debian's qt6-charts $CHARTS_VERSION"
else
    apt_reason=$(grep -E '^E:' "$WORK/apt-charts.log" | head -n 1 || true)
    say "Debian's qt6-charts $CHARTS_VERSION source could not be fetched (${apt_reason:-no reason given}); trying VELMAR_QT_CHARTS_SOURCE"
    tarball=${VELMAR_QT_CHARTS_SOURCE:-}
    if [ -z "$tarball" ] || [ ! -f "$tarball" ]; then
        fail "fetching the source" "qt6-charts $CHARTS_VERSION" "apt could not fetch it, and VELMAR_QT_CHARTS_SOURCE ${tarball:+($tarball) }names no file: set it to the upstream qtcharts-$CHARTS_TARBALL_VERSION.tar.xz (sha256 $CHARTS_TARBALL_SHA256)"
    fi
    if [ "${BASE_VERSION%%[+-]*}" != "$CHARTS_TARBALL_VERSION" ]; then
        fail "checking the source" "$tarball" "it is Qt Charts $CHARTS_TARBALL_VERSION, the Linux Qt is ${BASE_VERSION%%[+-]*}"
    fi
    got=$(sha256sum "$tarball" | cut -d' ' -f1)
    [ "$got" = "$CHARTS_TARBALL_SHA256" ] \
        || fail "checking the source" "$tarball" "its sha256 is $got, not $CHARTS_TARBALL_SHA256"
    charts_from="$(basename "$tarball") (sha256 $got)"
fi
say "Qt Charts from $charts_from"

step "step 2/6: unpacking and applying Debian's patches"
(cd "$WORK/src/base" && dpkg-source --no-check -x qt6-base_*.dsc "$WORK/src/qtbase") > "$WORK/unpack.log" 2>&1 \
    || fail "unpacking the source" "qt6-base $BASE_VERSION" "$(tail -n 1 "$WORK/unpack.log")"
if [ -n "$tarball" ]; then
    mkdir -p "$WORK/src/qtcharts"
    tar -xJf "$tarball" -C "$WORK/src/qtcharts" --strip-components=1 >> "$WORK/unpack.log" 2>&1 \
        || fail "unpacking the source" "$tarball" "$(tail -n 1 "$WORK/unpack.log")"
else
    (cd "$WORK/src/charts" && dpkg-source --no-check -x qt6-charts_*.dsc "$WORK/src/qtcharts") >> "$WORK/unpack.log" 2>&1 \
        || fail "unpacking the source" "qt6-charts $CHARTS_VERSION" "$(tail -n 1 "$WORK/unpack.log")"
fi

# The toolchain lives in the prefix: its qt-cmake names it, so a module
# built on this Qt later gets the cross compiler, not the host's.
TOOLCHAIN="$PREFIX/lib/cmake/velmar-mingw-w64.cmake"
mkdir -p "$(dirname "$TOOLCHAIN")"
cat > "$TOOLCHAIN" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $TRIPLE-gcc-posix)
set(CMAKE_CXX_COMPILER $TRIPLE-g++-posix)
set(CMAKE_RC_COMPILER $TRIPLE-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TRIPLE)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
HOST_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"

compile() {  # compile MODULE BUILD_DIR: build and install, progress every 100 steps
    local module=$1 dir=$2 built
    set +e
    cmake --build "$dir" -j "$JOBS" 2>&1 | tee "$dir.log" \
        | awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), p, "/"); n = p[1] + 0
               if (n % 100 == 0 || n == p[2] + 0) { printf "==> qt-win:   %s of %s\n", n, p[2] + 0; fflush() } }' >&2
    built=${PIPESTATUS[0]}
    set -e
    [ "$built" -eq 0 ] || fail "compiling" "$module" "$(grep -m1 -E 'error:|FAILED' "$dir.log") (log: $dir.log)"
    cmake --install "$dir" > "$dir-install.log" 2>&1 \
        || fail "installing" "$module" "$(tail -n 1 "$dir-install.log")"
}

step "step 3/6: configuring qtbase"
cmake -S "$WORK/src/qtbase" -B "$WORK/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "${QTBASE_OPTIONS[@]}" > "$WORK/configure.log" 2>&1 \
    || fail "configuring" "qt6-base $BASE_VERSION" "$(grep -m1 -E 'Error|error' "$WORK/configure.log") (log: $WORK/configure.log)"

step "step 4/6: compiling qtbase with $JOBS jobs (progress every 100 steps; log: $WORK/build.log)"
compile "qt6-base $BASE_VERSION" "$WORK/build"

# Qt Charts is configured by this Qt's own qt-cmake, as any module built on it.
step "step 5/6: configuring Qt Charts"
"$PREFIX/bin/qt-cmake" -S "$WORK/src/qtcharts" -B "$WORK/build-charts" -G Ninja \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "${CHARTS_OPTIONS[@]}" > "$WORK/configure-charts.log" 2>&1 \
    || fail "configuring" "Qt Charts ($charts_from)" "$(grep -m1 -E 'Error|error' "$WORK/configure-charts.log") (log: $WORK/configure-charts.log)"
# A module that found the host's compiler would build Linux objects here.
grep -qs "set(CMAKE_CXX_COMPILER \".*$TRIPLE-g++-posix\")" "$WORK"/build-charts/CMakeFiles/*/CMakeCXXCompiler.cmake \
    || fail "configuring" "Qt Charts" "it was not configured with $TRIPLE-g++-posix (log: $WORK/configure-charts.log)"

step "step 6/6: compiling Qt Charts with $JOBS jobs (log: $WORK/build-charts.log)"
compile "Qt Charts ($charts_from)" "$WORK/build-charts"
[ -f "$PREFIX/bin/Qt6Charts.dll" ] || fail "installing" "Qt Charts" "no $PREFIX/bin/Qt6Charts.dll"
step

{ identity; echo "qt6-charts from: $charts_from"; } > "$PREFIX/.complete"
rm -rf "$WORK"
say "done: $PREFIX"
echo "$PREFIX"
