#!/usr/bin/env bash
# Installs the build into PREFIX as `cmake --install` does for a user, and checks that exactly
# the program, its desktop entry, its icons, its AppStream data and its manual page arrive.
#
# install_tree.sh CMAKE BUILD_FOLDER PREFIX APP_ID
set -euo pipefail

cmake=$1
build=$2
prefix=$3
id=$4

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected=$(printf '%s\n' \
    bin/phrasello \
    "share/applications/$id.desktop" \
    "share/icons/hicolor/16x16/apps/$id.png" \
    "share/icons/hicolor/32x32/apps/$id.png" \
    "share/icons/hicolor/48x48/apps/$id.png" \
    "share/icons/hicolor/scalable/apps/$id.svg" \
    share/man/man1/phrasello.1 \
    "share/metainfo/$id.metainfo.xml" | sort)
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
if [ "$installed" != "$expected" ]; then
    echo "FAILED: the installed files are not the expected ones (< expected, > installed):" >&2
    diff <(echo "$expected") <(echo "$installed") >&2 || true
    exit 1
fi
[ -x "$prefix/bin/phrasello" ] || { echo "FAILED: bin/phrasello cannot be run" >&2; exit 1; }
echo "passed"
