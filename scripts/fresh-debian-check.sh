#!/usr/bin/env bash
# Runs the two commands as a new user meets them on a fresh Debian 12:
#
#   bash scripts/fresh-debian-check.sh ROOT [MIRROR]
#
# as root, with debootstrap installed (Debian: debootstrap) and the network.
# It makes a Debian 12 root in the new folder ROOT (outside this checkout)
# with `debootstrap --variant=minbase bookworm` from MIRROR (default
# http://deb.debian.org/debian), gives it the suites a Debian installation
# has (bookworm, bookworm-updates, bookworm-security; ZOL_SECURITY_MIRROR
# names the security archive), this machine's name servers and the
# certificate authorities it adds (/usr/local/share/ca-certificates: a
# network that inspects https needs them), clones this checkout's commit
# (HEAD) into root's home there (/root, mode 0700), and runs in it, as
# README gives them, `bash scripts/run-example.sh`, then
# `bash scripts/test.sh` (ZOL_JOBS passes through). proc, sys and dev are
# mounted into the root for the run and unmounted after it. What the
# commands print goes to ROOT/root/fresh-check.log; the root is left in
# place (remove it with rm -rf once nothing is mounted in it).
# Run by sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: fresh-debian-check.sh ROOT [MIRROR]" >&2
  exit 2
fi
root=$1
mirror=${2:-http://deb.debian.org/debian}
security=${ZOL_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian-check: run it as root (it runs debootstrap, chroot and mount)" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  echo "fresh-debian-check: debootstrap is not installed (as root: apt-get install debootstrap)" >&2
  exit 1
fi
if [ -e "$root" ] && [ -n "$(ls -A "$root")" ]; then
  echo "fresh-debian-check: $root is not empty" >&2
  exit 1
fi
mkdir -p "$root"
root=$(cd "$root" && pwd)
case "$root/" in
  "$top"/*) echo "fresh-debian-check: $root is inside the checkout" >&2; exit 1 ;;
esac

echo "fresh-debian-check: debootstrap into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { echo "fresh-debian-check: debootstrap failed ($root.debootstrap.log)" >&2; exit 1; }
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/usr/local/share/ca-certificates"
for ca in /usr/local/share/ca-certificates/*.crt; do
  [ -e "$ca" ] && cp "$ca" "$root/usr/local/share/ca-certificates/"
done
git clone -q --no-hardlinks "$top" "$root/root/zolpdsvg"
chmod 700 "$root/root"

unmount() {
  for m in dev sys proc; do
    if mountpoint -q "$root/$m"; then umount -R "$root/$m" || umount -R -l "$root/$m"; fi
  done
}
trap unmount EXIT
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"

echo "fresh-debian-check: running both commands in $root/root/zolpdsvg (log: $root/root/fresh-check.log)"
status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  ${ZOL_JOBS:+ZOL_JOBS=$ZOL_JOBS} /bin/sh -c \
  'cd /root/zolpdsvg && bash scripts/run-example.sh && bash scripts/test.sh' >"$root/root/fresh-check.log" 2>&1 ||
  status=$?
tail -n 5 "$root/root/fresh-check.log"
echo "fresh-debian-check: status $status"
exit "$status"
