#!/usr/bin/env bash
# Installs the Debian packages that are missing, through apt-get (as root,
# or through sudo; without either, or with a sudo that refuses the user, it
# prints the apt-get line to run as root and exits with status 1). Safe to
# run again.
#
#   setup.sh build   what building the driver module and svgplay (with
#                    -DZOL_TESTS=OFF) needs, and the font files of every
#                    face the built-in registry and the examples' registry
#                    files name, so that every example replays
#   setup.sh         (or setup.sh all) that, and everything the tests need:
#                    the test libraries, the validators and renderers, the
#                    browser and its driver (npm) and clang for the fuzz
#                    targets
# Run by sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

mode=${1:-all}
case "$mode" in
  build | all) ;;
  *) echo "usage: setup.sh [build | all]" >&2; exit 2 ;;
esac

# The build (CMake finds zlib, FreeType and libpng without pkg-config) and
# the faces' files: the built-in registry's DejaVu faces (the upright ones
# in fonts-dejavu-core, the oblique and italic ones in fonts-dejavu-extra),
# its Type 1 face (Nimbus Sans) and its TrueType collection (WenQuanYi Micro
# Hei), and the examples' Liberation Sans. The host names the package of a
# built-in face whose file is missing (host/registry/default_registry.cpp).
build_packages=(
  cmake g++ make
  zlib1g-dev libfreetype-dev libpng-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35 fonts-wqy-microhei fonts-liberation2
)

# The tests, on top of the build's (git: README's test copies the checkout
# as git lists it).
test_packages=(
  pkg-config
  libgtest-dev libgmock-dev
  libxml2-dev libxml2-utils w3c-sgml-lib
  git
  librsvg2-bin pngcheck
  default-jre-headless libbatik-java
  inkscape imagemagick libmagickcore-6.q16-6-extra python3-cairosvg
  chromium firefox-esr
  clang-16 libclang-rt-16-dev
)

packages=("${build_packages[@]}")
if [ "$mode" = all ]; then
  packages+=("${test_packages[@]}")
  # node and npm for the browser tests: a node already installed is kept,
  # else Debian's (18 in Debian 12, which every package of
  # tests/browser/package-lock.json accepts).
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Where root is needed and cannot be had: the apt-get line to run as root.
needs_root() {
  echo "setup: ${missing[*]} must be installed, which needs root, and $1; as root, run" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  echo "then run this command again" >&2
  exit 1
}

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || needs_root "sudo is not installed"
    # A sudo that refuses this user (no right to use it, or a password it
    # cannot ask for) serves as none: asked once, before anything runs.
    sudo true || needs_root "sudo refused (above)"
    sudo_cmd=(sudo)
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$mode" = all ] || exit 0

# The browser tests' driver (tests/browser/package-lock.json), installed
# again only when the lock file changed. A package whose engines this node
# does not meet stops the install with npm's error (--engine-strict).
browser="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
if [ ! -f "$browser/node_modules/.installed-lock" ] || ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.installed-lock"; then
  echo "setup: installing the browser tests' packages"
  if ! (cd "$browser" && npm ci --no-audit --no-fund --ignore-scripts --engine-strict --loglevel=error); then
    echo "setup: npm could not install the browser tests' packages (above); they need node 18 or newer" \
         "(this node: $(node --version 2>&1)); Debian 12's nodejs package is node 18" >&2
    exit 1
  fi
  cp "$browser/package-lock.json" "$browser/node_modules/.installed-lock"
fi
