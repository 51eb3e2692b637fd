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
  fonts-dejavu-core fonts-urw-base35 fonts-wqy-microhei
)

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
