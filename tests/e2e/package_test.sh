#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: "cpack -G DEB" of the build tree makes hexmoor_VERSION_ARCH.deb whose control
# file names the package, its version and a Depends that holds the package of every library the
# programs link; it holds the command line, the window, the TAB module, the manual, the man page
# and the bash completion below /usr; unpacked into a scratch root, its command line names its
# version, finds its TAB module and converts the sample, which ogrinfo reads back.
#
# Usage: package_test.sh CPACK BUILD_DIR VERSION SAMPLES_DIR
# Exit status: 0 every check passed, 1 a check failed, 77 a Debian packaging tool is missing
# (dpkg-dev: tools/install-deps.sh installs it).
set -uo pipefail

CPACK=$1
BUILD=$2
VERSION=$3
SAMPLES=$4
for tool in dpkg-deb dpkg-shlibdeps dpkg-query ogrinfo readelf; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/hexmoor-package-XXXXXX") || exit 1
trap 'rm -rf "$SCRATCH"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The package, made away from the build tree.
(cd "$SCRATCH" && "$CPACK" -G DEB --config "$BUILD/CPackConfig.cmake" -B "$SCRATCH/out" \
    > "$SCRATCH/cpack.log" 2>&1) || { cat "$SCRATCH/cpack.log"; echo "FAIL: cpack"; exit 1; }
DEB="$SCRATCH/out/hexmoor_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$DEB" ] || { ls "$SCRATCH/out"; echo "FAIL: $DEB was not made"; exit 1; }

# The control file.
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = hexmoor ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
DEPENDS=$(field Depends)

# The files, below /usr; the window and its manual where the build tree has the window (Qt 6).
PROGRAMS=(usr/bin/hexmoor usr/lib/hexmoor/libhexmoor_mitab.so)
WANTED=(./usr/share/man/man1/hexmoor.1 ./usr/share/bash-completion/completions/hexmoor)
if [ -x "$BUILD/gui/hexmoor-gui" ]; then
    PROGRAMS+=(usr/bin/hexmoor-gui)
    WANTED+=(./usr/share/doc/hexmoor/hexmoor.html ./usr/share/doc/hexmoor/window-map.png)
fi
dpkg-deb -c "$DEB" | awk '{print $6}' > "$SCRATCH/contents"
for path in "${PROGRAMS[@]/#/./}" "${WANTED[@]}"; do
    grep -qxF "$path" "$SCRATCH/contents" || fail "the package lacks $path"
done
grep -v '^\./usr/' "$SCRATCH/contents" | grep -v '^\./$' && fail "files outside /usr"

# Unpacked into a scratch root: every library a program or the module needs is found, and the
# package that holds it is in Depends.
ROOT="$SCRATCH/root"
dpkg-deb -x "$DEB" "$ROOT" || { echo "FAIL: dpkg-deb -x"; exit 1; }
tr ',' '\n' <<< "$DEPENDS" | sed -e 's/(.*)//' -e 's/|.*//' -e 's/ //g' | grep -v '^$' \
    > "$SCRATCH/depends"
: > "$SCRATCH/libraries"
for binary in "${PROGRAMS[@]/#/$ROOT/}"; do
    ldd "$binary" > "$SCRATCH/ldd" || fail "ldd $binary"
    grep "not found" "$SCRATCH/ldd" && fail "$binary: a library is not found"
    for needed in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        library=$(awk -v n="$needed" '{ m = $1; sub(".*/", "", m) }
            m == n { print ($3 ~ /^\//) ? $3 : $1; exit }' "$SCRATCH/ldd")
        [ -n "$library" ] || { fail "$needed of $binary is not loaded"; continue; }
        # dpkg knows a file by the path its package gives, with or without the merged /usr.
        real=$(readlink -f "$library")
        printf '%s\n' "$library" "$real" "${library#/usr}" "${real#/usr}" >> "$SCRATCH/libraries"
    done
done
# Every package named in Depends exists here (installed: the build linked against it).
while read -r name; do
    dpkg-query -W -f='${Status}\n' "$name" 2> /dev/null | grep -q "install ok installed" ||
        fail "Depends names $name, which is no installed package"
done < "$SCRATCH/depends"
# One look-up for every library: "package:arch: path" lines.
sort -u "$SCRATCH/libraries" | xargs dpkg -S 2> /dev/null | sed 's/[:,].*//' | sort -u \
    > "$SCRATCH/owners"
for owner in libc6 libstdc++6; do
    grep -qxF "$owner" "$SCRATCH/owners" || fail "no library the programs link was found in $owner"
done
while read -r owner; do
    grep -qxF "$owner" "$SCRATCH/depends" || fail "a program links a library of $owner, which Depends lacks"
done < "$SCRATCH/owners"

# The installed command line.
HEXMOOR="$ROOT/usr/bin/hexmoor"
[ "$("$HEXMOOR" --version)" = "hexmoor $VERSION" ] || fail "--version: $("$HEXMOOR" --version)"
"$HEXMOOR" inspect "$SAMPLES" > "$SCRATCH/inspect.txt" 2>&1 ||
    fail "inspect: $(cat "$SCRATCH/inspect.txt")"
# TAB through the packaged module (found in ../lib/hexmoor beside the program): the records of
# the build tree's MIF conversion of the same sample, and the same turns.txt.
records() { ogrinfo -ro -so "$1" highways | sed -n 's/^Feature Count: //p'; }
"$BUILD/cli/hexmoor" convert "$SAMPLES" "$SCRATCH/out-mif" --format mif --quiet 2> /dev/null ||
    fail "the build tree's conversion of the sample"
if ! env -u HEXMOOR_MITAB_MODULE "$HEXMOOR" convert "$SAMPLES" "$SCRATCH/out-tab" --quiet \
    > "$SCRATCH/convert.txt" 2>&1; then
    fail "convert: $(cat "$SCRATCH/convert.txt")"
elif grep -q "written as MIF" "$SCRATCH/convert.txt"; then
    fail "the packaged TAB module was not used: $(cat "$SCRATCH/convert.txt")"
else
    count=$(records "$SCRATCH/out-tab/highways.tab")
    expected=$(records "$SCRATCH/out-mif/highways.mif")
    [ -n "$count" ] && [ "$count" = "$expected" ] ||
        fail "highways.tab holds ${count:-no} records, the MIF of the build tree $expected"
    cmp -s "$SCRATCH/out-tab/turns.txt" "$SCRATCH/out-mif/turns.txt" || fail "turns.txt differs"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package $(basename "$DEB"): every check passed"
