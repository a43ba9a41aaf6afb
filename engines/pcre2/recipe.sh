#!/usr/bin/env bash
# Builds PCRE2 (16-bit code units) with glue.c and ../wasm/memory.c (its memcpy and memset) into
# one WebAssembly reactor.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# Writes OUTPUT-FOLDER/pcre2.wasm and OUTPUT-FOLDER/version (the library's own version, read from
# its header). Called by tools/build-engines.sh with CC and WASM_CFLAGS/WASM_LDFLAGS set.
set -euo pipefail
src=$1/src
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The portable configuration files that PCRE2 ships for builds without its own build system.
cp "$src/config.h.generic" "$work/config.h"
cp "$src/pcre2.h.generic" "$work/pcre2.h"
cp "$src/pcre2_chartables.c.dist" "$work/pcre2_chartables.c"

sources=(auto_possess compile config context convert dfa_match error extuni find_bracket
  jit_compile maketables match match_data newline ord2utf pattern_info script_run serialize
  string_utils study substitute substring tables ucd valid_utf xclass)
files=("$work/pcre2_chartables.c" "$here/glue.c" "$here/../wasm/memory.c")
for name in "${sources[@]}"; do files+=("$src/pcre2_$name.c"); done

# LINK_SIZE 4 lets a compiled pattern pass 64 KiB, which the 200,000-character patterns need.
defines=(-DPCRE2_CODE_UNIT_WIDTH=16 -DHAVE_CONFIG_H -DSUPPORT_UNICODE -DLINK_SIZE=4)
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  '"$0" $1 -O2 $2 -I"$3" -I"$4" -c "{}" -o "$3/$(basename "{}" .c).o"' \
  "$CC" "$WASM_CFLAGS" "${defines[*]}" "$work" "$src"

# The 16 MiB stack sits first in memory, so running out of it traps instead of overwriting data.
"$CC" $WASM_CFLAGS -O2 "$work"/*.o $WASM_LDFLAGS -Wl,-z,stack-size=16777216 -o "$out/pcre2.wasm"

major=$(sed -n 's/^#define PCRE2_MAJOR[[:space:]]*\([0-9]*\).*/\1/p' "$work/pcre2.h")
minor=$(sed -n 's/^#define PCRE2_MINOR[[:space:]]*\([0-9]*\).*/\1/p' "$work/pcre2.h")
printf '%s.%s' "$major" "$minor" >"$out/version"
