#!/usr/bin/env bash
# Builds Onigmo as Ruby carries it (its regcomp.c, regexec.c, regparse.c, regenc.c, regerror.c,
# regsyntax.c, enc/utf_8.c and enc/unicode.c with Ruby's Unicode tables), built the way Ruby
# builds it (RUBY defined, against the small stand-ins in include/ for Ruby's own headers and
# st.c for its hash tables), with glue.c into one WebAssembly reactor.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# Writes OUTPUT-FOLDER/ruby.wasm and OUTPUT-FOLDER/version (Ruby's version, from version.h).
# Called by tools/build-engines.sh with CC and WASM_CFLAGS/WASM_LDFLAGS set.
set -euo pipefail
src=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$here/glue.c" "$here/st.c")
# enc/ascii.c is Onigmo's default encoding, which it names even when every pattern is UTF-8.
for name in regcomp regparse regenc regerror regsyntax enc/utf_8 enc/unicode enc/ascii; do files+=("$src/$name.c"); done
# Each backtrack of the match loop counts towards glue.c's glimmet_match_step, which calls out of
# the module now and then.
mkdir "$work/src"
sed -e '1i void glimmet_match_step(void);' -e 's/^      MOP_IN(OP_FAIL);$/&\n      glimmet_match_step();/' \
  "$src/regexec.c" >"$work/src/regexec.c"
grep -q '^      glimmet_match_step();' "$work/src/regexec.c"
files+=("$work/src/regexec.c")
# ../wasm holds utf16-answer.h, whose counting of UTF-16 units the glue shares.
flags=(-O2 -DRUBY -I"$here/include" -I"$here/../wasm" -I"$src" -I"$src/include" -I"$src/enc/unicode/13.0.0" -Wno-everything)
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  '"$0" $1 $2 -c "{}" -o "$3/$(basename "{}" .c).o"' \
  "$CC" "$WASM_CFLAGS" "${flags[*]}" "$work"

# The 16 MiB stack sits first in memory, so running out of it traps instead of overwriting data.
"$CC" $WASM_CFLAGS -O2 "$work"/*.o $WASM_LDFLAGS -Wl,-z,stack-size=16777216 -o "$out/ruby.wasm"

sed -n 's/^#define RUBY_VERSION_TEENY[[:space:]]*\([0-9]*\).*/\1/p' "$src/include/ruby/version.h" >/dev/null
major=$(sed -n 's/^#define RUBY_API_VERSION_MAJOR[[:space:]]*\([0-9]*\).*/\1/p' "$src/include/ruby/version.h")
minor=$(sed -n 's/^#define RUBY_API_VERSION_MINOR[[:space:]]*\([0-9]*\).*/\1/p' "$src/include/ruby/version.h")
teeny=$(sed -n 's/^#define RUBY_VERSION_TEENY[[:space:]]*\([0-9]*\).*/\1/p' "$src/version.h")
printf '%s.%s.%s' "$major" "$minor" "$teeny" >"$out/version"
