#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the examples need,
# when it is missing. Safe to run again.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  zlib1g-dev libfreetype-dev libpng-dev
  libgtest-dev libgmock-dev
  libxml2-dev libxml2-utils w3c-sgml-lib
  librsvg2-bin pngcheck
  default-jre-headless libbatik-java
  inkscape imagemagick
  chromium
  clang-16 libclang-rt-16-dev
  fonts-dejavu-core fonts-urw-base35 fonts-wqy-microhei
)

# node and npm for the browser tests (the image's own node is kept; node 20
# or newer is needed by the browser driver).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' driver (tests/browser/package-lock.json), installed
# again only when the lock file changed.
browser="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
if [ ! -f "$browser/node_modules/.installed-lock" ] || ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.installed-lock"; then
  echo "setup: installing the browser tests' packages"
  (cd "$browser" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
  cp "$browser/package-lock.json" "$browser/node_modules/.installed-lock"
fi
