#!/usr/bin/env bash
# Puts the hosted packs this build has into the folder `engines` next to the program, where the
# host's `engine` scheme serves them: today the Pyodide pack (from npm) in engines/pyodide/, with
# the files `loadPyodide` fetches, and a gzip copy of its module that the page fetches in its
# place (engines/hosted/packed-module.ts); and the .NET pack where the build made one
# (build/engines/dotnet/, engines/dotnet/build-pack.sh) in engines/dotnet/. The Java pack cannot be
# built here; a pack put in engines/java/ by hand is served the same way.
#
#   engines/hosted/place-packs.sh PROGRAM-FOLDER
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
target=$1/engines/pyodide
source=$top/node_modules/pyodide
files=(pyodide.mjs pyodide.asm.mjs pyodide.asm.wasm python_stdlib.zip pyodide-lock.json)

mkdir -p "$target"
for file in "${files[@]}"; do
  # Only a changed file is copied again, so a second build is quick.
  cmp -s "$source/$file" "$target/$file" || cp "$source/$file" "$target/$file"
done
module=$target/pyodide.asm.wasm
if [[ ! -e $module.gz || $module -nt $module.gz ]]; then
  gzip -9 -n -c "$module" >"$module.gz.part"
  mv "$module.gz.part" "$module.gz"
fi

# The .NET pack's file names carry their contents' hashes, so its folder is replaced whole when it
# changed; where this build has no .NET pack, one an earlier build placed is removed.
dotnet_pack=$top/build/engines/dotnet
dotnet_target=$1/engines/dotnet
if [ -d "$dotnet_pack" ]; then
  if ! diff -rq "$dotnet_pack" "$dotnet_target" >/dev/null 2>&1; then
    rm -rf "$dotnet_target.part"
    cp -r "$dotnet_pack" "$dotnet_target.part"
    rm -rf "$dotnet_target"
    mv "$dotnet_target.part" "$dotnet_target"
  fi
else
  rm -rf "$dotnet_target"
fi
