#!/usr/bin/env bash
# The installed desktop data as a desktop and the AppStream tools meet it: the desktop entry and
# the AppStream data pass their validators (warnings count as failures), the entry's program and
# icon are found in the prefix at every size, and the manual page renders without a warning.
#
# check_desktop_data.sh PREFIX APP_ID
set -euo pipefail

prefix=$1
id=$2
entry=$prefix/share/applications/$id.desktop
page=$prefix/share/man/man1/phrasello.1

failed=0
fail()
{
    echo "FAILED: $*" >&2
    failed=1
}

# It exits 0 on warnings and hints and only prints them.
report=$(desktop-file-validate "$entry" 2>&1) || true
[ -z "$report" ] || fail "desktop-file-validate: $report"

# Also finds the desktop entry that the AppStream data names as its launchable.
appstreamcli validate-tree --no-net "$prefix" >/dev/null ||
    fail "appstreamcli: $(appstreamcli validate-tree --no-net "$prefix" 2>&1)"

# The menu runs Exec through PATH and looks Icon up in the icon theme.
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -n "$program" ] && [ -x "$prefix/bin/$program" ] ||
    fail "the entry's Exec '$program' is not an installed program"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48; do
    image=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ "$(identify -format %wx%h "$image" 2>/dev/null)" = "${size}x${size}" ] ||
        fail "no ${size}x${size} image for the entry's Icon '$icon' ($image)"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "no scalable image for the entry's Icon '$icon'"

# man prints the formatter's warnings on stderr, some only on a narrow terminal; lexgrog reads
# the NAME line as apropos does.
for width in 50 80 132; do
    if ! warnings=$(MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null); then
        fail "man cannot render the page: $warnings"
    elif [ -n "$warnings" ]; then
        fail "man, $width columns: $warnings"
    fi
done
lexgrog "$page" >/dev/null || fail "lexgrog cannot read the page's NAME section"

[ "$failed" -eq 0 ] && echo "passed"
exit "$failed"
