#!/usr/bin/env bash
# Builds RE2 with glue.cc into one WebAssembly reactor, without threads.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# Writes OUTPUT-FOLDER/re2.wasm and OUTPUT-FOLDER/version (the Debian release's upstream date).
# Called by tools/build-engines.sh with CC, CXX and WASM_CFLAGS/WASM_LDFLAGS set.
#
# Debian's tree leaves out RE2's generated Unicode and Perl tables; they are made here from the
# same scripts and the same Unicode data (package unicode-data) that Debian's own build uses.
set -euo pipefail
src=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/re2"
perl "$src/re2/make_perl_groups.pl" >"$work/re2/perl_groups.cc"
python3 "$src/re2/make_unicode_casefold.py" >"$work/re2/unicode_casefold.cc"
python3 "$src/re2/make_unicode_groups.py" >"$work/re2/unicode_groups.cc"

sources=(util/rune util/strutil re2/bitstate re2/compile re2/dfa re2/mimics_pcre re2/nfa re2/onepass
  re2/parse re2/prog re2/re2 re2/regexp re2/simplify re2/stringpiece re2/tostring)
files=("$here/glue.cc" "$work/re2/perl_groups.cc" "$work/re2/unicode_casefold.cc" "$work/re2/unicode_groups.cc")
for name in "${sources[@]}"; do files+=("$src/$name.cc"); done

# The single-thread util/mutex.h comes first on the include path, ahead of RE2's own; ../wasm
# holds utf16-answer.h, whose counting of UTF-16 units the glue shares.
flags="-O2 -std=c++17 -fno-exceptions -DNDEBUG -I$here/single-thread -I$here/../wasm -I$src -Wno-deprecated-declarations"
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  '"$0" $1 $2 -c "{}" -o "$3/$(basename "{}" .cc).o"' "$CXX" "$WASM_CFLAGS" "$flags" "$work"

# memchr with vector instructions, in place of wasi-libc's (see memchr.c).
"$CC" $WASM_CFLAGS -O2 -msimd128 -fno-builtin -c "$here/memchr.c" -o "$work/memchr.o"

# The 16 MiB stack sits first in memory, so running out of it traps instead of overwriting data.
"$CXX" $WASM_CFLAGS -O2 "$work"/*.o $WASM_LDFLAGS -Wl,-z,stack-size=16777216 -o "$out/re2.wasm"

# RE2 has no version of its own in the source; its releases are named by date, as Debian's is.
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
version=${version%%+*}
printf '%s-%s-%s' "${version:0:4}" "${version:4:2}" "${version:6:2}" >"$out/version"
