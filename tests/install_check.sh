#!/usr/bin/env bash
# An install into a temporary prefix runs from anywhere: the installed
# program finds its installed tree and opens with its animation, also after
# the whole prefix is moved; its command line answers; the desktop entry and
# the AppStream file pass their validators where those are installed; it
# speaks the installed languages.
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/zorvex share/zorvex/res/ZORVEX.RC share/applications/zorvex.desktop \
         share/metainfo/zorvex.metainfo.xml share/man/man6/zorvex.6.gz share/doc/zorvex/copyright \
         share/icons/hicolor/16x16/apps/zorvex.png share/icons/hicolor/256x256/apps/zorvex.png; do
  [[ -e "$work/prefix/$f" ]] || fail "no $f"
done
[[ ! -e "$work/prefix/share/zorvex/res/.stamps" ]] || fail "the builder's stamps were installed"

# The opening animation from the installed tree: a full frame with a fair
# share of it lit, even in the night-black frame set and its night sky (a
# missing tree gives a black window).
shot() {
  local program=$1 out=$2
  (cd "$work" && env -u PORT_ROUND -u PORT_TICKS -u PORT_FIRE SDL_VIDEODRIVER=dummy \
     SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/data" PORT_SHOT="$out" "$program" \
     >"$work/log" 2>&1) || fail "$program failed: $(cat "$work/log")"
  grep -q "no build/res" "$work/log" && fail "$program found no tree"
  python3 - "$out" <<'PY' || fail "$out is not the opening animation"
import sys
data = open(sys.argv[1], 'rb').read()
head, pixels = data.split(b'\n', 3)[:3], data.split(b'\n', 3)[3]
assert head[0] == b'P6' and head[1] == b'640 480', head
lit = sum(1 for i in range(0, len(pixels), 3) if pixels[i] or pixels[i + 1] or pixels[i + 2])
assert lit > 0.15 * 640 * 480, lit
PY
}
shot "$work/prefix/bin/zorvex" "$work/installed.ppm"
mv "$work/prefix" "$work/moved"
shot "$work/moved/bin/zorvex" "$work/moved.ppm"

program="$work/moved/bin/zorvex"
"$program" --version | grep -q '^zorvex [0-9]' || fail "--version"
"$program" --help | grep -q -- '--fullscreen' || fail "--help"
set +e
"$program" --frobnicate 2>"$work/err"; status=$?
set -e
[[ $status -eq 2 ]] || fail "a bad argument ended with $status"
[[ $(wc -l <"$work/err") -eq 1 ]] || fail "a bad argument gave more than one line"

# The translations and the pictures with words in them, found from the moved
# prefix as from the build tree, by the command line and by the environment.
for code in de fr es ru; do
  [[ -e "$work/moved/share/locale/$code/LC_MESSAGES/zorvex.mo" ]] || fail "no $code catalogue"
  [[ -e "$work/moved/share/zorvex/res/$code/ZVCOLOR/PPIC/4001.pic" ]] || fail "no $code pictures"
done
(cd "$work" && env LANGUAGE= LC_ALL= "$program" --lang de --help) | grep -q '^Aufruf' || fail "--lang de"
(cd "$work" && env LANGUAGE=fr LC_ALL= LANG=C.UTF-8 "$program" --help) | grep -q '^Utilisation' ||
  fail "LANGUAGE=fr with only C.UTF-8"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/moved/share/applications/zorvex.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$work/moved/share/metainfo/zorvex.metainfo.xml" >/dev/null ||
    fail "AppStream file"
fi
echo "install: installed and moved prefixes both run"
