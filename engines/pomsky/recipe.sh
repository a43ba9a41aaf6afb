#!/usr/bin/env bash
# Builds Pomsky*, Glimmet's own compiler for the Pomsky language, into one WebAssembly reactor.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# The compiler is this folder's own C++ (with libc++ from the installed package pinned in
# ./source), so the source tree is not read. Its tables of Unicode property names are written
# first, by unicode-names.mjs, from the Unicode data of the installed unicode-data package pinned
# in ./source. Writes OUTPUT-FOLDER/pomsky.wasm and OUTPUT-FOLDER/version: the language version it
# follows, marked as Glimmet's own. Called by tools/build-engines.sh with CC and
# WASM_CFLAGS/WASM_LDFLAGS set.
set -euo pipefail
out=$2
here=$(cd "$(dirname "$0")" && pwd)
cxx=${CC/clang/clang++}

unicode=$(awk '$1 == "unicode-data" { print $1 " " $2 }' "$here/source")
node "$here/unicode-names.mjs" /usr/share/unicode "$unicode" "$out/unicode_names.h"
# ../wasm holds utf8-append.h, the UTF-8 encoder that several engines' glue shares.
for name in syntax compile glue; do
  "$cxx" $WASM_CFLAGS -std=c++17 -Os -fno-exceptions -fno-rtti -I"$out" -I"$here/../wasm" -c "$here/$name.cc" -o "$out/$name.o"
done
# 1 MiB of stack sits first in memory, so running out of it traps instead of overwriting data.
"$cxx" $WASM_CFLAGS -Os "$out"/syntax.o "$out"/compile.o "$out"/glue.o $WASM_LDFLAGS -Wl,-z,stack-size=1048576 \
  -o "$out/pomsky.wasm"
rm "$out"/*.o "$out/unicode_names.h"

printf '%s' '0.12 (Glimmet’s own Pomsky*)' >"$out/version"
