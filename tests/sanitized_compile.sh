#!/usr/bin/env bash
# The games' entry-point tables compile with every compiler the project
# builds with, also with the undefined-behaviour checks on (they must not
# depend on a compiler folding function addresses to constants there), and a
# table that leaves out a required entry point does not compile at all.
set -euo pipefail
source_dir=$1
gen_dir=$2
shift 2
fail() { echo "sanitized compile: $*" >&2; exit 1; }
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror -fsanitize=undefined
       -I"$source_dir/src" -I"$gen_dir" $(pkg-config --cflags sdl2 freetype2))
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat > "$scratch/missing.cpp" <<'CPP'
#include "round.h"
struct G {};
G* make(const char*) { return nullptr; }
constexpr RoundEntries<G> k_entries = {.create = make};  // no destroy, no pump ...
const RoundOps k_ops = round_ops_of<G, k_entries>();
CPP
for cxx in "$@"; do
  command -v "$cxx" >/dev/null || continue
  for game in "$source_dir"/src/round[1-9].cpp; do
    "$cxx" "${flags[@]}" "$game" || fail "$cxx refuses $(basename "$game")"
  done
  if "$cxx" "${flags[@]}" "$scratch/missing.cpp" 2>/dev/null; then
    fail "$cxx takes a table without its required entry points"
  fi
  echo "$cxx: the six tables compile sanitized; an incomplete one does not"
done
