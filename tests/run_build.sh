#!/usr/bin/env bash
# The build step of ./run makes the program, its resource builder and the
# resource tree, and neither the tests, the benchmarks nor the fuzz build.
set -euo pipefail
source_dir=$1
dir=$2
rm -rf "$dir"
ZV_BUILD="$dir" "$source_dir/tools/build" run >/dev/null
fail() { echo "run build: $*" >&2; exit 1; }
[[ -x "$dir/zorvex" ]] || fail "no program"
[[ -x "$dir/extract_res" ]] || fail "no resource builder"
[[ -f "$dir/res/ZORVEX.RC" ]] || fail "no resource tree"
[[ ! -e "$dir/tests" ]] || fail "tests were built"
[[ ! -e "$dir/bench" ]] || fail "benchmarks were built"
[[ ! -e "$dir/fuzz" ]] || fail "the fuzz build was made"
grep -q '^BUILD_TESTING:BOOL=OFF' "$dir/CMakeCache.txt" || fail "tests not switched off"
if grep -qi 'gtest\|benchmark' <(ninja -C "$dir" -t targets all); then
  fail "test targets are defined"
fi
rm -rf "$dir"
echo "run build: program and resources only"
