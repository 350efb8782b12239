#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 system and checks what the installation did,
# without touching this machine: debootstrap lays a minimal bookworm system into a folder
# (default /var/tmp/zelmosms-chroot; $1 overrides), apt installs the package there with its
# dependencies from Debian's mirror, and then, inside that system:
#   - the group zelmosms, the data root /var/lib/zelmosms (2775, root:zelmosms) and
#     /etc/zelmosms/root exist;
#   - an operator (alice, a user of the group) starts the console offscreen through /usr/bin/zelmo-console
#     on the installed data root, its sheet opens with the Help button, and its first run
#     creates ZIZOD.INI in the group-writable data root;
#   - removal keeps the data root; a purge removes /etc/zelmosms/root.
# Run by hand, as root (needs debootstrap, network access to the mirror, and the right to mount
# /proc inside the folder); takes a few minutes. The package is built first with
# scripts/package.sh unless $ZELMO_DEB names one. The folder is removed at the end unless
# $ZELMO_KEEP_CHROOT is set.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-/var/tmp/zelmosms-chroot}
mirror=${ZELMO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[[ $(id -u) -eq 0 ]] || { echo "chroot: run as root" >&2; exit 1; }
command -v debootstrap >/dev/null ||
    { apt-get install -y -qq --no-install-recommends debootstrap >/dev/null; }

deb=${ZELMO_DEB:-$(scripts/package.sh | tail -n 1)}
deb=$(realpath "$deb")
echo "chroot: package $deb"

cleanup() {
    umount "$target/proc" 2>/dev/null || true
    if [[ -z "${ZELMO_KEEP_CHROOT:-}" ]]; then
        rm -rf "$target"
    fi
}
trap cleanup EXIT

start=$(date +%s)
if [[ ! -x "$target/usr/bin/apt-get" ]]; then
    echo "chroot: debootstrap bookworm into $target"
    debootstrap --variant=minbase bookworm "$target" "$mirror" >"$target.debootstrap.log" 2>&1 ||
        { tail -n 20 "$target.debootstrap.log"; exit 1; }
fi
echo "chroot: system laid down after $(($(date +%s) - start)) s"
mount -t proc proc "$target/proc"
cp "$deb" "$target/tmp/"
in_root() { chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "/tmp/$(basename "$deb")" >"$target/tmp/install.log" 2>&1 ||
    { tail -n 30 "$target/tmp/install.log"; exit 1; }
echo "chroot: installed after $(($(date +%s) - start)) s"

failures=0
expect() {  # expect TEXT ACTUAL WANTED
    if [[ "$2" == "$3" ]]; then
        echo "chroot: ok   $1: $2"
    else
        echo "chroot: FAIL $1: $2 (wanted $3)"
        failures=$((failures + 1))
    fi
}
expect "group" "$(in_root getent group zelmosms | cut -d: -f1)" zelmosms
expect "data root" "$(in_root stat -c '%a %U:%G' /var/lib/zelmosms)" "2775 root:zelmosms"
expect "marker" "$(cat "$target/etc/zelmosms/root")" /var/lib/zelmosms
expect "link" "$(readlink "$target/usr/bin/zelmo-console")" ../lib/zelmosms/zelmo-console
expect "polkit action" "$(grep -c 'exec.path">/usr/lib/zelmosms/zelmo-console<' \
    "$target/usr/share/polkit-1/actions/com.zelmo.console.policy")" 10

in_root useradd --create-home --groups zelmosms alice
in_root runuser -u alice -- env QT_QPA_PLATFORM=offscreen ZELMO_SHEET_PROBE=/tmp/probe \
    HOME=/home/alice timeout 60 zelmo-console </dev/null || true
echo "chroot: the console's sheet:"
sed 's/^/    /' "$target/tmp/probe" 2>/dev/null || true
expect "sheet" "$(grep -x 'tab: Diagnostics' "$target/tmp/probe" 2>/dev/null)" "tab: Diagnostics"
expect "help" "$(grep '^help: ' "$target/tmp/probe" 2>/dev/null)" "help: visible"
expect "first run" "$(in_root stat -c '%U:%G' /var/lib/zelmosms/ProgramData/ZIZOD.INI 2>&1)" \
    "alice:zelmosms"

in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zelmosms >/dev/null 2>&1
expect "remove keeps the data root" "$(in_root test -d /var/lib/zelmosms && echo kept)" kept
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zelmosms >/dev/null 2>&1
expect "purge removes the marker" "$(test -e "$target/etc/zelmosms/root" || echo gone)" gone

echo "chroot: done after $(($(date +%s) - start)) s, $failures failed"
[[ $failures -eq 0 ]]
