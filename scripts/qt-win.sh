#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own Qt sources, once, into a
# cache outside the tree, and prints the install prefix on its last line.
#   scripts/qt-win.sh            build if needed; print the prefix
#   scripts/qt-win.sh --prefix   print the prefix that a build would use
#
# The sources are those of the Linux Qt installed here (same version and
# Debian revision), fetched with apt through a private configuration (its
# own sources list and lists folder; the system's apt sources are left
# alone). apt checks every file against the archive's signed index. The
# cross compiler is MinGW-w64 (posix threads); moc, rcc and uic are those of
# the Linux Qt. The cache is keyed by the source versions, the compiler and
# the options below, so a change of any of them builds anew beside the old.
#
# Environment: VELMAR_QT_WIN_CACHE (default ~/.cache/velmar/qt-win),
# VELMAR_JOBS (default: the number of processors).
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

# Modules and features. A change here is a new cache entry.
# Qt Charts is left out: Debian's qt6-charts source (6.4.2-3) is listed in
# the archive's index, but its files could not be fetched from the mirror
# this was made on (apt-get source and plain downloads both got 404). So the
# Windows cardbuf is built without its trend window (cardbuf/CMakeLists.txt
# looks for Charts and goes without). Where the source can be fetched, add
# qt6-charts here and build it after qtbase, against this prefix, the same
# way: cardbuf then gets its trend on Windows too.
MODULES=(qt6-base)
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
key=$(printf '%s\n' "qt6-base=$BASE_VERSION" "g++=$GXX_VERSION" "${QTBASE_OPTIONS[@]}" "${MODULES[@]}" \
      | sha256sum | cut -c1-12)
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
say "building Qt ${BASE_VERSION} for Windows into $PREFIX (once; about 30 minutes on 2 cores)"
say "qtbase only: Qt Charts is left out (its Debian source could not be fetched), so cardbuf has no trend window on Windows"
rm -rf "$WORK"
mkdir -p "$WORK/apt/lists/partial" "$WORK/apt/cache/archives/partial" "$WORK/src"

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

say "step 1/4: fetching the source of qt6-base $BASE_VERSION from $uri $suite"
apt-get "${APT[@]}" update > "$WORK/apt-update.log" 2>&1 \
    || fail "reading the source index" qt6-base "$(tail -n 1 "$WORK/apt-update.log")"
(cd "$WORK/src" && apt-get "${APT[@]}" source --download-only "qt6-base=$BASE_VERSION") > "$WORK/apt-source.log" 2>&1 \
    || fail "fetching the source" "qt6-base $BASE_VERSION" "$(grep -E '^E:' "$WORK/apt-source.log" | head -n 1)"

say "step 2/4: unpacking and applying Debian's patches"
(cd "$WORK/src" && dpkg-source --no-check -x qt6-base_*.dsc qtbase) > "$WORK/unpack.log" 2>&1 \
    || fail "unpacking the source" "qt6-base $BASE_VERSION" "$(tail -n 1 "$WORK/unpack.log")"

cat > "$WORK/toolchain.cmake" <<EOF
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

say "step 3/4: configuring qtbase"
cmake -S "$WORK/src/qtbase" -B "$WORK/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$WORK/toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "${QTBASE_OPTIONS[@]}" > "$WORK/configure.log" 2>&1 \
    || fail "configuring" "qt6-base $BASE_VERSION" "$(grep -m1 -E 'Error|error' "$WORK/configure.log") (log: $WORK/configure.log)"

say "step 4/4: compiling qtbase with $JOBS jobs (progress every 100 steps; log: $WORK/build.log)"
set +e
cmake --build "$WORK/build" -j "$JOBS" 2>&1 | tee "$WORK/build.log" \
    | awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), p, "/"); n = p[1] + 0
           if (n % 100 == 0 || n == p[2] + 0) { printf "==> qt-win:   %s of %s\n", n, p[2] + 0; fflush() } }' >&2
built=${PIPESTATUS[0]}
set -e
[ "$built" -eq 0 ] || fail "compiling" "qt6-base $BASE_VERSION" "$(grep -m1 -E 'error:|FAILED' "$WORK/build.log") (log: $WORK/build.log)"
cmake --install "$WORK/build" > "$WORK/install.log" 2>&1 \
    || fail "installing" "qt6-base $BASE_VERSION" "$(tail -n 1 "$WORK/install.log")"
printf '%s\n' "qt6-base=$BASE_VERSION" "g++=$GXX_VERSION" "${QTBASE_OPTIONS[@]}" > "$PREFIX/.complete"
rm -rf "$WORK"
say "done: $PREFIX"
echo "$PREFIX"
