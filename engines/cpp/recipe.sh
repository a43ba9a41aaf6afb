#!/usr/bin/env bash
# Builds the glue over libc++'s <regex> into one WebAssembly reactor.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# libc++ comes from the installed libc++-14-dev-wasm32 package (pinned in ./source), so the
# source tree is not read. Writes OUTPUT-FOLDER/cpp.wasm and OUTPUT-FOLDER/version (libc++'s
# version, from the pinned package). Called by tools/build-engines.sh with CC and
# WASM_CFLAGS/WASM_LDFLAGS set.
set -euo pipefail
out=$2
here=$(cd "$(dirname "$0")" && pwd)
cxx=${CC/clang/clang++}

# -fexceptions lets <regex> keep its `throw`s, which land in the glue's own __cxa_throw (no
# unwinding: it stores the error code and traps).
# ../wasm holds utf16-answer.h, the answer for the page that several engines' glue shares,
# utf8-append.h, their UTF-8 encoder, and
# memory.c, a memcpy and memset faster than the C library's.
"$cxx" $WASM_CFLAGS -std=c++17 -O2 -fexceptions -I"$here/../wasm" -c "$here/glue.cc" -o "$out/glue.o"
"$CC" $WASM_CFLAGS -O2 -c "$here/../wasm/memory.c" -o "$out/memory.o"
# libc++'s matcher recurses along the subject; 8 MiB of stack sits first in memory, so running
# out of it traps instead of overwriting data.
"$cxx" $WASM_CFLAGS -O2 "$out/glue.o" "$out/memory.o" $WASM_LDFLAGS -Wl,-z,stack-size=8388608 -o "$out/cpp.wasm"
rm "$out/glue.o" "$out/memory.o"

# The version of the libc++ that was linked in, as its package names it (1:14.0.6-12 → 14.0.6).
read -r _ version _ < <(grep -v '^#' "$here/source" | grep -v '^[[:space:]]*$' | head -n 1)
version=${version#*:}
printf '%s' "${version%-*}" >"$out/version"
