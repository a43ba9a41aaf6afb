#!/usr/bin/env bash
# Builds the Perl interpreter (its core: the parser, the runtime, PerlIO and the regular
# expression engine, without dynamic loading, processes or signals) with glimmet_perl.c and the
# package Glimmet.pm into one WebAssembly reactor.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# Writes OUTPUT-FOLDER/perl.wasm and OUTPUT-FOLDER/version (Perl's version, from patchlevel.h).
# Called by tools/build-engines.sh with CC and WASM_CFLAGS/WASM_LDFLAGS set.
#
# The configuration is Perl's own portable one (uconfig.sh, the base of its micro build) with the
# values for wasm32 and wasi-libc in wasi-config.sh laid over it, turned into config.h by Perl's
# config_h.SH. The three tables Perl generates at build time come from its generate_uudmap.c,
# built for this machine. setjmp always answers 0 and longjmp traps (include/setjmp.h), so any
# die ends the call with a trap; standins.c supplies the POSIX calls WASI lacks, each failing.
set -euo pipefail
src=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src" "$work/obj"
cp "$src"/*.c "$src"/*.h "$src"/*.inc "$src"/perly.act "$src"/perly.tab "$src/config_h.SH" "$src/uconfig.sh" "$work/src/"
(
  cd "$work/src"
  cat uconfig.sh "$here/wasi-config.sh" >config.sh
  CONFIG_SH=config.sh CONFIG_H=uconfig.h sh ./config_h.SH >/dev/null
  # perl_langinfo.h reads config.h, perl.h uconfig.h; both are the same here.
  cp uconfig.h config.h
  "${CC%% *}" -O1 -o generate_uudmap generate_uudmap.c
  # Each step of the match loop counts towards glimmet_match_step's call out of the module.
  sed -i 's/^    while (scan != NULL) {$/&\n        glimmet_match_step();/' regexec.c
  grep -q 'glimmet_match_step();' regexec.c
  ./generate_uudmap uuudmap.h ubitcount.h umg_data.h
)

# The package's source, carried in the module as bytes.
{
  echo 'static const unsigned char glimmet_source[] = {'
  od -An -v -tx1 "$here/Glimmet.pm" | sed 's/ *\([0-9a-f][0-9a-f]\)/0x\1,/g'
  echo '};'
} >"$work/glimmet_source.h"

flags=(-O2 -fwrapv -fno-strict-aliasing -DPERL_CORE -DPERL_MICRO -DNO_MATHOMS -DPERL_USE_SAFE_PUTENV -D_WASI_EMULATED_SIGNAL
  -D_WASI_EMULATED_GETPID -include "$here/include/standins.h" -I"$here/include" -I"$work"
  -I"$work/src" -Wno-everything)
files=("$here/glimmet_perl.c" "$here/standins.c")
for name in av builtin caretx deb doio doop dquote dump globals gv hv mro_core mg op reentr pad \
  perl perlio perly pp pp_ctl pp_hot pp_sys pp_pack pp_sort regcomp regexec run scope sv taint \
  time64 toke numeric locale mathoms universal utf8 util keywords; do
  files+=("$work/src/$name.c")
done
printf '%s\n' "${files[@]}" | xargs -P 4 -I{} sh -c \
  '"$0" $1 $2 -c "{}" -o "$3/$(basename "{}" .c).o"' \
  "$CC" "$WASM_CFLAGS" "${flags[*]}" "$work/obj"

# The 16 MiB stack sits first in memory, so running out of it traps instead of overwriting data.
"$CC" $WASM_CFLAGS -O2 "$work"/obj/*.o $WASM_LDFLAGS -lwasi-emulated-signal -lwasi-emulated-getpid \
  -Wl,-z,stack-size=16777216 -o "$out/perl.wasm"

revision=$(sed -n 's/^#define PERL_REVISION[[:space:]]*\([0-9]*\).*/\1/p' "$src/patchlevel.h")
version=$(sed -n 's/^#define PERL_VERSION[[:space:]]*\([0-9]*\).*/\1/p' "$src/patchlevel.h")
subversion=$(sed -n 's/^#define PERL_SUBVERSION[[:space:]]*\([0-9]*\).*/\1/p' "$src/patchlevel.h")
printf '%s.%s.%s' "$revision" "$version" "$subversion" >"$out/version"
