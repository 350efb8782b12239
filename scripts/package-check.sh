#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it without installing anything on
# this machine (an installation would write /etc/zelmosms/root, which every later test run would
# then take for the installed data root):
#   - its control fields and contents (dpkg-deb);
#   - that apt could install it, dependencies and all (apt-get install --simulate);
#   - lintian;
#   - the desktop entry, the AppStream metadata, the man page and the polkit actions, each with
#     its own checker (desktop-file-validate, appstreamcli, man --warnings, xmllint against
#     polkit's DTD);
#   - the unpacked console (dpkg-deb -x into a temporary folder): its libraries come from its own
#     folder, and started offscreen through its /usr/bin link on a scratch data root its sheet
#     opens with its tabs and the Help button (ZELMO_SHEET_PROBE, platform/qt/sheet.cpp), and it
#     ends normally.
# Ends with "package: N passed, N failed"; the exit status is 0 only when nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command, counts and reports its outcome
    local name=$1
    shift
    local out
    if out=$("$@" 2>&1); then
        passed=$((passed + 1))
        echo "package: ok   $name"
    else
        failed=$((failed + 1))
        echo "package: FAIL $name"
        printf '%s\n' "$out" | sed 's/^/    /'
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
scripts/package.sh >"$work/package.log" 2>&1
deb=$(tail -n 1 "$work/package.log")
if [[ ! -f "$deb" ]]; then
    sed 's/^/    /' "$work/package.log"
    echo "package: the package was not built"
    echo "package: 0 passed, 1 failed"
    exit 1
fi
deb=$(realpath "$deb")
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB), built in $(($(date +%s) - started)) s"

control_fields() {
    dpkg-deb --field "$deb" >"$work/control"
    grep -qx 'Package: zelmosms' "$work/control" &&
        grep -q '^Version: [0-9]' "$work/control" &&
        grep -q '^Architecture: ' "$work/control" &&
        grep -q '^Maintainer: ' "$work/control" &&
        grep -q '^Description: ' "$work/control" || { cat "$work/control"; return 1; }
    local depends names want
    depends=$(dpkg-deb --field "$deb" Depends)
    names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
    # By hand: what is loaded or started at run time; from dpkg-shlibdeps: Qt and the C library.
    for want in qt6-qpa-plugins xdg-utils pkexec adduser libqt6widgets6 libc6; do
        grep -qx "$want" <<<"$names" || { echo "Depends lacks $want: $depends"; return 1; }
    done
    dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './conffiles' || { echo "no conffiles"; return 1; }
    [[ $(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles) == /etc/zelmosms/root ]]
}
check "control fields and dependencies" control_fields

contents() {
    dpkg-deb --contents "$deb" >"$work/contents"
    local want
    for want in ./usr/lib/zelmosms/zelmo-console ./usr/lib/zelmosms/zelmosms.pdf \
        ./usr/lib/zelmosms/zelmosms.svg ./usr/lib/zelmosms/libzelmo_platform.so \
        ./usr/lib/zelmosms/libzozeziv.so ./usr/lib/zelmosms/librovivez.so \
        ./usr/share/man/man1/zelmo-console.1.gz ./usr/share/applications/com.zelmo.console.desktop \
        ./usr/share/icons/hicolor/scalable/apps/com.zelmo.console.svg \
        ./usr/share/metainfo/com.zelmo.console.metainfo.xml \
        ./usr/share/polkit-1/actions/com.zelmo.console.policy ./usr/share/doc/zelmosms/copyright \
        ./etc/zelmosms/root; do
        grep -q " $want\$" "$work/contents" || { echo "missing: $want"; return 1; }
    done
    grep -q ' ./usr/bin/zelmo-console -> \.\./lib/zelmosms/zelmo-console$' "$work/contents" ||
        { echo "no relative link /usr/bin/zelmo-console"; return 1; }
    # The gateway's own services and the test tools are not ours to ship.
    if grep -E '/(smsgwnt|smsgws|zelmommsc|zelmo-scenario|zelmo-page|zelmo-diagnostics|zelmo-modemsim)$' \
        "$work/contents"; then
        return 1
    fi
}
check "contents" contents

check "apt-get install --simulate" apt-get install --simulate --no-install-recommends "$deb"

lintian_check() {
    lintian --fail-on error,warning --no-tag-display-limit "$deb"
}
check "lintian" lintian_check

dpkg-deb -x "$deb" "$work/root"
check "desktop entry" desktop-file-validate "$work/root/usr/share/applications/com.zelmo.console.desktop"
check "AppStream metadata" appstreamcli validate --no-net \
    "$work/root/usr/share/metainfo/com.zelmo.console.metainfo.xml"

man_page() {
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \
        "$work/root/usr/share/man/man1/zelmo-console.1.gz" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || { echo "$warnings"; return 1; }
}
check "man page" man_page

polkit_actions() {
    local policy="$work/root/usr/share/polkit-1/actions/com.zelmo.console.policy" paths
    xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" || return 1
    # pkexec compares exec.path with the program it runs: every action names the installed console.
    paths=$(xmllint --xpath \
        '//annotate[@key="org.freedesktop.policykit.exec.path"]/text()' "$policy" | sort | uniq -c)
    [[ "$paths" =~ ^\ *([0-9]+)\ /usr/lib/zelmosms/zelmo-console$ ]] &&
        [[ ${BASH_REMATCH[1]} -eq $(grep -c '<action ' "$policy") ]] ||
        { echo "exec.path: $paths"; return 1; }
}
check "polkit actions" polkit_actions

own_libraries() {
    local lib missing
    missing=$(ldd "$work/root/usr/lib/zelmosms/zelmo-console" | grep 'not found')
    [[ -z "$missing" ]] || { echo "$missing"; return 1; }
    lib=$(ldd "$work/root/usr/lib/zelmosms/zelmo-console" | awk '/libzelmo_platform.so/ {print $3}')
    [[ "$lib" == "$work/root/usr/lib/zelmosms/libzelmo_platform.so" ]] ||
        { echo "libzelmo_platform.so from $lib"; return 1; }
}
check "libraries beside the executable" own_libraries

sheet_opens() {
    mkdir -p "$work/data"
    local status=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen ZELMOSMS_ROOT="$work/data" \
        ZELMOSMS_ROOT_MARKER="$work/no-marker" ZELMOSMS_SERVICE_MANAGER=local \
        ZELMO_SHEET_PROBE="$work/probe" \
        timeout 60 "$work/root/usr/bin/zelmo-console" </dev/null || status=$?
    cat "$work/probe" 2>/dev/null
    [[ $status -eq 0 ]] || { echo "exit status $status"; return 1; }
    # Diagnostics is the last tab, always there; the manual beside the console shows Help.
    grep -qx 'caption: Zelmo SMS/MMS Gateway v2013.07.02' "$work/probe" &&
        grep -qx 'tab: Diagnostics' "$work/probe" && grep -q '^current: .' "$work/probe" &&
        grep -qx 'help: visible' "$work/probe" &&
        [[ -f "$work/data/ProgramData/ZIZOD.INI" ]]
}
check "the unpacked console opens its sheet" sheet_opens

echo "package: checked in $(($(date +%s) - started)) s"
echo "package: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
