#!/usr/bin/env bash
# Builds Vim's regular-expression engine (regexp.c with its backtracking and NFA engines, which
# glue.c includes) and the parts of mbyte.c, charset.c, strings.c, misc2.c and alloc.c it needs
# into one WebAssembly reactor that imports nothing.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# Writes OUTPUT-FOLDER/vim.wasm and OUTPUT-FOLDER/version (Vim's release with its patch level,
# from the package's changelog). Called by tools/build-engines.sh with CC and WASM_CFLAGS/
# WASM_LDFLAGS set.
set -euo pipefail
src=$1/src
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Vim's own headers with a configuration for wasi-libc (include/auto). Each function goes in a
# section of its own, so the linker keeps only what the engine reaches; the rest of Vim (its
# windows, files and scripts) is never linked. <signal.h> is read only for its types. ../wasm
# holds utf16-answer.h, the answer for the page that several engines' glue shares, and memory.c,
# a memcpy and memset faster than the C library's.
flags=(-O2 -DHAVE_CONFIG_H -D_WASI_EMULATED_SIGNAL -I"$here/include" -I"$here/../wasm" -I"$src" -I"$src/proto"
  -ffunction-sections -fdata-sections -Wno-everything)
files=("$here/glue.c" "$here/../wasm/memory.c" "$src/mbyte.c" "$src/charset.c" "$src/strings.c" "$src/alloc.c" "$src/arabic.c")
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  '"$0" $1 $2 -c "{}" -o "$3/$(basename "{}" .c).o"' \
  "$CC" "$WASM_CFLAGS" "${flags[*]}" "$work"

# The 16 MiB stack sits first in memory, so running out of it traps instead of overwriting data.
"$CC" $WASM_CFLAGS -O2 "$work"/*.o $WASM_LDFLAGS -Wl,--gc-sections -Wl,--error-limit=0 -Wl,-z,stack-size=16777216 -o "$out/vim.wasm"

# The upstream release the Debian package carries (its version without epoch and revision, such
# as 9.0.1378); Debian's later security patches are listed in version.c beside it.
version=$(dpkg-parsechangelog -l "$1/debian/changelog" -S Version)
version=${version#*:}
printf '%s' "${version%%-*}" >"$out/version"
