#!/usr/bin/env bash
# Builds every engine module: each folder engines/NAME/ holding a recipe.sh becomes
# build/engines/NAME.wasm, and build/engines/versions.json lists the version each was built from
# (read from its sources by the recipe); the .NET pack becomes build/engines/dotnet/ where the .NET
# SDK is at hand. Called by `make engines` before the page is bundled.
#
# An engine folder holds:
#   recipe.sh     builds SOURCE-TREE into OUTPUT-FOLDER/NAME.wasm and OUTPUT-FOLDER/version
#   source        one line "PACKAGE VERSION SHA256": the pinned Debian source package, or
#                 "PACKAGE VERSION installed" for an installed binary package of that version
#                 (one such line per package, when a toolchain of several packages builds it)
#   imports.json  the imports the module may have (tools/check-wasm-imports.mjs)
#   NAME-support.js, wasm_exec.js or NAME.dat (a data file the module reads), when a recipe
#   leaves one beside the module, is copied too.
#
# Outputs are cached in ${XDG_CACHE_HOME:-~/.cache}/glimmet/engines/, keyed by a hash of the
# engine's recipe files (everything in its folder but the TypeScript, and in the same way every
# other engine folder its recipe reads, such as engines/wasm/), the pinned source, this script and
# the toolchain's versions, so an unchanged engine is copied, not rebuilt.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/glimmet/engines
out=$top/build/engines
mkdir -p "$cache" "$out"
# Where a recipe may keep what several engines share (ICU's common library).
export ENGINE_CACHE=$cache

export CC=${CC:-clang-14}
export CXX=${CXX:-clang++-14}
export WASM_CFLAGS="--target=wasm32-wasi"
# Stack first: running out of stack then traps instead of overwriting data. No debug sections.
export WASM_LDFLAGS="--target=wasm32-wasi -mexec-model=reactor -Wl,--stack-first -Wl,--strip-debug"

toolchain() {
  "$CC" --version | head -n 1
  "$CXX" --version | head -n 1
  dpkg-query -W -f='${Package} ${Version}\n' wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 2>/dev/null || true
}

# Builds (or takes from the cache) one engine and copies it into the output; writes the version
# it was built from to $results/NAME. Runs in a background job of its own.
build_engine() {
  local recipe=$1 dir name package version sha256 key cached started tree staging allowed support
  dir=$(dirname "$recipe")
  name=$(basename "$dir")
  read -r package version sha256 < <(grep -v '^#' "$dir/source" | grep -v '^[[:space:]]*$' | head -n 1)

  key=$( {
    cd "$dir" && find . -type f ! -name '*.ts' -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
    # What a recipe reads from other engine folders (the glue headers of engines/wasm/, ICU's build
    # in engines/icu/): everything in each such folder but the TypeScript.
    for shared in $(grep -o '\.\./[a-z0-9]*' recipe.sh | sort -u); do
      find "$shared" -type f ! -name '*.ts' -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
    done
    sha256sum "$top/tools/build-engines.sh" | cut -d' ' -f1
    toolchain
  } | sha256sum | cut -c1-16)
  cached=$cache/$name-$key

  if [ ! -f "$cached/$name.wasm" ]; then
    started=$(date +%s.%N)
    echo "build-engines: building $name from $package $version"
    if [ "$sha256" = installed ]; then
      # An engine built from an installed binary package: check its version instead of fetching.
      while read -r pinned wanted _; do
        got=$(dpkg-query -W -f='${Version}' "$pinned" 2>/dev/null || true)
        if [ "$got" != "$wanted" ]; then
          echo "build-engines: $name needs $pinned $wanted (installed: ${got:-none}); run tools/install-deps.sh" >&2
          exit 1
        fi
      done < <(grep -v '^#' "$dir/source" | awk '$3 == "installed"')
      tree=/
    else
      tree=$("$top/tools/fetch-source.sh" "$package" "$version" "$sha256")
    fi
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
    # Another build of the same key may have finished meanwhile: its output is as good as ours, and
    # another job may be copying it, so it stays. A folder without its module is a build cut short.
    if [ -f "$cached/$name.wasm" ]; then
      rm -rf "$staging"
    else
      rm -rf "$cached"
      mv -T "$staging" "$cached" 2>/dev/null || rm -rf "$staging"
    fi
    printf 'build-engines: %s built in %.1f s (%s bytes)\n' "$name" \
      "$(awk "BEGIN { print $(date +%s.%N) - $started }")" "$(stat -c %s "$cached/$name.wasm")"
  fi
  cp "$cached/$name.wasm" "$out/$name.wasm"
  for support in "$cached/$name-support.js" "$cached/wasm_exec.js" "$cached/$name.dat"; do
    if [ -f "$support" ]; then cp "$support" "$out/"; fi
  done
  cat "$cached/version" >"$results/$name"
}

# One job per engine; each job's output is held and printed whole when it ends, so the lines of
# engines built side by side never interleave.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
names=()
pids=()
for recipe in "$top"/engines/*/recipe.sh; do
  [ -e "$recipe" ] || continue
  name=$(basename "$(dirname "$recipe")")
  ( build_engine "$recipe" ) >"$results/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done

# The .NET pack, built by the .NET SDK beside the engines (engines/dotnet/build-pack.sh).
"$top/engines/dotnet/build-pack.sh" "$cache" "$out" >"$results/dotnet-pack.log" 2>&1 &
dotnet_pid=$!

failed=0
versions=()
for k in "${!names[@]}"; do
  name=${names[$k]}
  if ! wait "${pids[$k]}"; then failed=1; fi
  cat "$results/$name.log"
  if [ -f "$results/$name" ]; then
    versions+=("$(printf '"%s": "%s"' "$name" "$(cat "$results/$name")")")
  else
    failed=1
  fi
done
if ! wait "$dotnet_pid"; then failed=1; fi
cat "$results/dotnet-pack.log"
if [ "$failed" -ne 0 ]; then
  echo "build-engines: some engines failed to build; versions.json is left as it was" >&2
  exit 1
fi

# The hosted packs: Python's is Pyodide from npm, named by the CPython release it carries; .NET's
# by the runtime its pack carries (empty where no SDK built it); the Java pack is not built here,
# so it is listed without a version.
pyodide_lock=$top/node_modules/pyodide/pyodide-lock.json
if [ -f "$pyodide_lock" ]; then
  versions+=("$(node -e 'const lock = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    process.stdout.write(`"python": "${lock.info.python}"`)' "$pyodide_lock")")
fi
versions+=("$(printf '"dotnet": "%s"' "$(cat "$out/dotnet.version")")" '"java": ""')

joined=$(IFS=,; echo "${versions[*]:-}")
printf '{%s}\n' "${joined//,/, }" >"$out/versions.json.tmp"
mv "$out/versions.json.tmp" "$out/versions.json"
