#!/usr/bin/env bash
# Builds ICU's common library and its regular expressions with glue.cc into one WebAssembly
# reactor, and the reduced data package the module reads.
#
#   recipe.sh SOURCE-TREE OUTPUT-FOLDER
#
# Writes OUTPUT-FOLDER/icu.wasm, OUTPUT-FOLDER/icu.dat and OUTPUT-FOLDER/version (ICU's own
# version, read from its header). Called by tools/build-engines.sh with CXX and
# WASM_CFLAGS/WASM_LDFLAGS set.
set -euo pipefail
src=$1/source
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The regular expressions of the i18n library; everything they use lies in ICU's common library,
# which common.sh builds once for this engine and Swift*'s.
. "$here/common.sh"
common=$(icu_common_objects "$src")
regex=(regexcmp regeximp regexst regextxt rematch repattrn ucln_in)
files=("$here/glue.cc")
for name in "${regex[@]}"; do files+=("$src/i18n/$name.cpp"); done
icu_compile "$src" "$work/o" "" "${files[@]}"

# The 16 MiB stack sits first in memory, so running out of it traps instead of overwriting data.
"$CXX" $WASM_CFLAGS -O2 "$work"/o/*.o "$common"/*.o $WASM_LDFLAGS -Wl,-z,stack-size=16777216 -o "$out/icu.wasm"

# The data package: only what ICU's regular expressions read, taken from the tree's own package.
items=(brkitr/char.brk brkitr/word.brk brkitr/res_index.res brkitr/root.res pool.res res_index.res
  root.res uemoji.icu unames.icu)
printf '%s\n' "${items[@]}" >"$work/items.txt"
mkdir -p "$work/items"
icupkg -d "$work/items" -x "$work/items.txt" "$src/data/in/icudt72l.dat"
# The break-rule bundle names the line, sentence and title rules and the dictionaries too; regular
# expressions never load them, so they are left out on purpose.
icupkg --ignore-deps -tl -s "$work/items" -a "$work/items.txt" new "$work/icudt72l.dat" >/dev/null
# The check: the new package lists exactly these items.
if ! diff <(icupkg -l "$work/icudt72l.dat" | LC_ALL=C sort) <(LC_ALL=C sort "$work/items.txt"); then
  echo "icu recipe: the data package does not hold exactly the nine items" >&2
  exit 1
fi
cp "$work/icudt72l.dat" "$out/icu.dat"

sed -n 's/^#define U_ICU_VERSION "\([0-9.]*\)".*/\1/p' "$src/common/unicode/uvernum.h" | tr -d '\n' >"$out/version"
