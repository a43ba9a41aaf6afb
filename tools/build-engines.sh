#!/usr/bin/env bash
# Builds every engine module: each folder engines/NAME/ holding a recipe.sh becomes
# build/engines/NAME.wasm, and build/engines/versions.json lists the version each was built from
# (read from its sources by the recipe). Called by `make engines` before the page is bundled.
#
# An engine folder holds:
#   recipe.sh     builds SOURCE-TREE into OUTPUT-FOLDER/NAME.wasm and OUTPUT-FOLDER/version
#   source        one line "PACKAGE VERSION SHA256": the pinned Debian source package
#   imports.json  the imports the module may have (tools/check-wasm-imports.mjs)
#
# Outputs are cached in ${XDG_CACHE_HOME:-~/.cache}/glimmet/engines/, keyed by a hash of the
# engine's recipe files (everything in its folder but the TypeScript), the pinned source, this
# script and the toolchain's versions, so an unchanged engine is copied, not rebuilt.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/glimmet/engines
out=$top/build/engines
mkdir -p "$cache" "$out"

export CC=${CC:-clang-14}
export WASM_CFLAGS="--target=wasm32-wasi"
# Stack first: running out of stack then traps instead of overwriting data. No debug sections.
export WASM_LDFLAGS="--target=wasm32-wasi -mexec-model=reactor -Wl,--stack-first -Wl,--strip-debug"

toolchain() {
  "$CC" --version | head -n 1
  dpkg-query -W -f='${Package} ${Version}\n' wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 2>/dev/null || true
}

versions=()
for recipe in "$top"/engines/*/recipe.sh; do
  [ -e "$recipe" ] || continue
  dir=$(dirname "$recipe")
  name=$(basename "$dir")
  read -r package version sha256 < <(grep -v '^#' "$dir/source" | grep -v '^[[:space:]]*$' | head -n 1)

  key=$( {
    cd "$dir" && find . -type f ! -name '*.ts' -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
    sha256sum "$top/tools/build-engines.sh" | cut -d' ' -f1
    toolchain
  } | sha256sum | cut -c1-16)
  cached=$cache/$name-$key

  if [ ! -f "$cached/$name.wasm" ]; then
    started=$(date +%s.%N)
    echo "build-engines: building $name from $package $version"
    tree=$("$top/tools/fetch-source.sh" "$package" "$version" "$sha256")
    staging=$(mktemp -d "$cache/.build-$name.XXXXXX")
    if ! "$recipe" "$tree" "$staging"; then
      rm -rf "$staging"
      echo "build-engines: $name failed to build" >&2
      exit 1
    fi
    allowed=$dir/imports.json
    if [ ! -f "$allowed" ]; then allowed=$staging/no-imports.json; echo '[]' >"$allowed"; fi
    if ! node "$top/tools/check-wasm-imports.mjs" "$staging/$name.wasm" "$allowed"; then
      rm -rf "$staging"
      exit 1
    fi
    # Another build of the same key may have finished meanwhile: its output is as good as ours.
    rm -rf "$cached"
    mv -T "$staging" "$cached" 2>/dev/null || rm -rf "$staging"
    printf 'build-engines: %s built in %.1f s (%s bytes)\n' "$name" \
      "$(awk "BEGIN { print $(date +%s.%N) - $started }")" "$(stat -c %s "$cached/$name.wasm")"
  fi
  cp "$cached/$name.wasm" "$out/$name.wasm"
  versions+=("$(printf '"%s": "%s"' "$name" "$(cat "$cached/version")")")
done

joined=$(IFS=,; echo "${versions[*]:-}")
printf '{%s}\n' "${joined//,/, }" >"$out/versions.json.tmp"
mv "$out/versions.json.tmp" "$out/versions.json"
