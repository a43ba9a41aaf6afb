#!/usr/bin/env bash
# Builds musl's regular expressions (src/regex/: regcomp, regexec, regerror and TRE's memory
# pools, patched by previous-character.patch) with glue.c into one WebAssembly reactor.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# Writes OUTPUT-FOLDER/posix.wasm and OUTPUT-FOLDER/version (musl's version, read from its
# VERSION file). Called by tools/build-engines.sh with CC and WASM_CFLAGS/WASM_LDFLAGS set.
set -euo pipefail
tree=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src/regex"
cp "$tree"/src/regex/{regcomp.c,regexec.c,regerror.c,tre-mem.c,tre.h} "$work/src/regex/"
patch -s -d "$work" -p1 <"$here/previous-character.patch"

# musl-compat.h renames every function so none clashes with wasi-libc's regcomp; include/
# holds the one internal musl header regerror.c reads.
flags=(-O2 -I"$here/include" -include "$here/include/musl-compat.h")
for name in regcomp regexec regerror tre-mem; do
  "$CC" $WASM_CFLAGS "${flags[@]}" -c "$work/src/regex/$name.c" -o "$work/$name.o" &
done
# ../wasm holds utf16-answer.h, the answer for the page that several engines' glue shares, and
# memory.c, a memcpy and memset faster than the C library's.
"$CC" $WASM_CFLAGS -O2 -I"$here/../wasm" -c "$here/glue.c" -o "$work/glue.o" &
"$CC" $WASM_CFLAGS -O2 -c "$here/../wasm/memory.c" -o "$work/memory.o" &
wait

# The 16 MiB stack sits first in memory, so running out of it traps instead of overwriting data.
"$CC" $WASM_CFLAGS -O2 "$work"/*.o $WASM_LDFLAGS -Wl,-z,stack-size=16777216 -o "$out/posix.wasm"

tr -d '\n' <"$tree/VERSION" >"$out/version"
