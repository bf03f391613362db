#!/usr/bin/env bash
# The web edition in Chromium (tools/web-test/web_test.mjs), against the
# web build in build-web/ (ZV_WEB_BUILD names another) and the desktop
# program of this build. Skipped (77) when the web build or its tools are not
# here: `tools/setup web && tools/web` makes them.
#   tests/web_check.sh <source folder> <build folder>
set -euo pipefail
src=$1
build=$2
cd "$src"
site=${ZV_WEB_BUILD:-build-web}
skip() {
  echo "web test skipped: $*"
  exit 77
}
command -v node >/dev/null || skip "no node: tools/setup web"
[[ -x /usr/bin/chromium ]] || skip "no chromium: tools/setup web"
[[ -f tools/web-test/node_modules/playwright-core/package.json ]] ||
  skip "no playwright-core: tools/setup web"
faketime=$(compgen -G "/usr/lib/*/faketime/libfaketime.so.1" | head -1) ||
  skip "no faketime: tools/setup web"
[[ -f $site/zorvex.wasm && -f $site/sw.js ]] || skip "no web build in $site: tools/web"
# A web build older than the program's sources would not match its frames.
newer=$(find src web art po -newer "$site/sw.js" -type f 2>/dev/null | head -1)
[[ -z $newer ]] || skip "the web build in $site is older than $newer: tools/web"
[[ -x $build/zorvex ]] || {
  echo "no $build/zorvex" >&2
  exit 1
}
site=$(cd "$site" && pwd)
cd tools/web-test
exec node web_test.mjs "$site" "$build/zorvex" "$faketime"
