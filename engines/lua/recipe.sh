#!/usr/bin/env bash
# Builds Lua's core, its auxiliary library and the base and string libraries, with glue.c, into
# one WebAssembly reactor.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# Writes OUTPUT-FOLDER/lua.wasm and OUTPUT-FOLDER/version (Lua's own version, read from lua.h).
# Called by tools/build-engines.sh with CC and WASM_CFLAGS/WASM_LDFLAGS set.
set -euo pipefail
src=$1/src
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

core=(lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate
  lstring ltable ltm lundump lvm lzio lauxlib lbaselib)
files=("$here/glue.c" "$here/../wasm/memory.c")
for name in "${core[@]}"; do files+=("$src/$name.c"); done

# lu_throw.h replaces Lua's setjmp/longjmp with a trap; include/ stands in for <setjmp.h>.
# <signal.h> is read only for sig_atomic_t, so wasi-libc's signal emulation is not linked.
# ../wasm holds utf16-answer.h, the answer for the page that several engines' glue shares, and
# memory.c, a memcpy and memset faster than the C library's.
# glue.c includes lstrlib.c, whose matcher counts each match it begins towards glue.c's
# glimmet_match_step, which calls out of the module now and then.
mkdir "$work/patched"
sed 's/^static const char \*match (MatchState \*ms, const char \*s, const char \*p) {$/&\n  glimmet_match_step();/' \
  "$src/lstrlib.c" >"$work/patched/lstrlib.c"
grep -q '^  glimmet_match_step();' "$work/patched/lstrlib.c"

flags=(-O2 -I"$here/include" -I"$here/../wasm" -I"$work/patched" -I"$src" -include "$here/include/lu_throw.h" -D_WASI_EMULATED_SIGNAL)
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  '"$0" $1 $2 -c "{}" -o "$3/$(basename "{}" .c).o"' \
  "$CC" "$WASM_CFLAGS" "${flags[*]}" "$work"

# The 16 MiB stack sits first in memory, so running out of it traps instead of overwriting data.
"$CC" $WASM_CFLAGS -O2 "$work"/*.o $WASM_LDFLAGS -Wl,-z,stack-size=16777216 -o "$out/lua.wasm"

field() { sed -n "s/^#define LUA_VERSION_$1[[:space:]]*\"\\([0-9]*\\)\".*/\\1/p" "$src/lua.h"; }
printf '%s.%s.%s' "$(field MAJOR)" "$(field MINOR)" "$(field RELEASE)" >"$out/version"
