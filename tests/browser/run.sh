#!/bin/sh
# Runs one browser test file with node's test runner: run.sh NODE FILE.
# When anything the browser tests use is missing (node 18 or newer, the
# browsers, the packages npm installs here, Inkscape for a file that runs
# it), it says so in one line and fails before a test starts.
node=$1
file=$2
here=$(cd "$(dirname "$0")" && pwd)
chromium=${ZOL_CHROMIUM:-/usr/bin/chromium}
firefox=${ZOL_FIREFOX:-/usr/bin/firefox-esr}
missing=
add() { missing="${missing:+$missing, }$1"; }
if ! command -v "$node" >/dev/null 2>&1; then
  add "$node (node 18 or newer)"
elif ! "$node" -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)' >/dev/null 2>&1; then
  add "node 18 or newer ($node is $("$node" --version 2>&1))"
fi
[ -x "$chromium" ] || add "$chromium (Debian: chromium)"
[ -x "$firefox" ] || add "$firefox (Debian: firefox-esr)"
# Inkscape, for the files that compare its drawing with the browsers'.
if grep -q inkscape "$file" 2>/dev/null && ! command -v inkscape >/dev/null 2>&1; then
  add "inkscape (Debian: inkscape)"
fi
for package in playwright-core puppeteer-core @resvg/resvg-js; do
  [ -f "$here/node_modules/$package/package.json" ] || add "tests/browser/node_modules/$package (npm)"
done
if [ -n "$missing" ]; then
  echo "browser tests: missing $missing (bash scripts/setup.sh installs them)" >&2
  exit 1
fi
exec "$node" --test "$file"
