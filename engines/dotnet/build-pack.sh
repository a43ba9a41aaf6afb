#!/usr/bin/env bash
# Builds the .NET pack: the runtime for the web with the companion assembly GlimmetRegex, published
# by the .NET SDK (interpreted, trimmed) into OUTPUT-FOLDER/dotnet/, with the runtime's licence texts
# in OUTPUT-FOLDER/dotnet-licenses/, and writes the version of the runtime it carries, as the pack
# itself reports it, to OUTPUT-FOLDER/dotnet.version. Where no
# `dotnet` is on PATH it says so in one line, removes any pack an earlier build left, and writes an
# empty version: the flavor is then not in this build.
#
# The pack is cached in CACHE-FOLDER/dotnet-pack-KEY, KEY a hash of every file of this folder but the
# TypeScript, this script, build-engines.sh and the SDK's version; the NuGet packages the SDK
# restores are kept in CACHE-FOLDER/../nuget, outside the checkout.
#
#   engines/dotnet/build-pack.sh CACHE-FOLDER OUTPUT-FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
cache=$1
out=$2
rm -f "$out/dotnet.version"

if ! command -v dotnet >/dev/null 2>&1; then
  echo "build-engines: no dotnet on PATH, so the .NET pack is not built (the .NET flavor is not in this build)"
  rm -rf "$out/dotnet" "$out/dotnet-licenses"
  : >"$out/dotnet.version"
  exit 0
fi

sdk=$(dotnet --version)
key=$( {
  cd "$here" && find . -type f ! -name '*.ts' ! -path './bin/*' ! -path './obj/*' -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
  sha256sum "$top/tools/build-engines.sh" | cut -d' ' -f1
  echo "dotnet sdk $sdk"
} | sha256sum | cut -c1-16)
cached=$cache/dotnet-pack-$key

export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0
export NUGET_PACKAGES=${NUGET_PACKAGES:-$(dirname "$cache")/nuget}

if [ ! -f "$cached/version" ]; then
  started=$(date +%s.%N)
  echo "build-engines: building the .NET pack with the .NET SDK $sdk"
  staging=$(mktemp -d "$cache/.build-dotnet-pack.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  mkdir -p "$staging/src"
  cp "$here"/*.cs "$here"/*.csproj "$staging/src/"
  # No workload is installed or wanted: MSBuildEnableWorkloadResolver=false keeps a workload
  # manifest the SDK carries from moving the packages' versions.
  if ! dotnet publish "$staging/src/GlimmetRegex.csproj" -c Release -o "$staging/published" \
      --disable-build-servers -nodeReuse:false -p:MSBuildEnableWorkloadResolver=false >"$staging/publish.log" 2>&1; then
    cat "$staging/publish.log" >&2
    echo "build-engines: the .NET pack failed to build" >&2
    exit 1
  fi
  mkdir -p "$staging/pack"
  cp "$staging/published/wwwroot/_framework/"* "$staging/pack/"
  # The runtime's scripts name source maps that are not published; the web view and Node would
  # look for them.
  sed -i '/^\/\/# sourceMappingURL=/d' "$staging/pack/"*.js
  # The version of the runtime the pack carries, as the started pack reports it.
  node --input-type=module -e '
    const { dotnet } = await import(process.argv[1]);
    const runtime = await dotnet.create();
    const exports = await runtime.getAssemblyExports("GlimmetRegex");
    if (typeof exports.Engine?.Run !== "function") throw new Error("the pack offers no Engine.Run");
    process.stdout.write(runtime.runtimeBuildInfo.productVersion);
  ' "$staging/pack/dotnet.js" >"$staging/pack/version"
  [ -s "$staging/pack/version" ] || { echo "build-engines: the built .NET pack didn't start" >&2; exit 1; }
  # The runtime's licence and its third-party notices, from the package the runtime came in, for
  # the program's licence list (tools/gather-licenses.mjs).
  mkdir -p "$staging/pack/licenses"
  runtime_package=$NUGET_PACKAGES/microsoft.netcore.app.runtime.mono.browser-wasm/$(cat "$staging/pack/version")
  cp "$runtime_package/LICENSE.TXT" "$runtime_package/THIRD-PARTY-NOTICES.TXT" "$staging/pack/licenses/"
  # Another build of the same key may have finished meanwhile: its pack is as good as this one.
  if [ ! -f "$cached/version" ]; then
    rm -rf "$cached"
    mv -T "$staging/pack" "$cached" 2>/dev/null || true
  fi
  printf 'build-engines: the .NET pack (runtime %s) built in %.1f s\n' "$(cat "$cached/version")" \
    "$(awk "BEGIN { print $(date +%s.%N) - $started }")"
fi

rm -rf "$out/dotnet" "$out/dotnet-licenses"
mkdir -p "$out/dotnet"
find "$cached" -maxdepth 1 -type f ! -name version -exec cp {} "$out/dotnet/" \;
cp -r "$cached/licenses" "$out/dotnet-licenses"
cp "$cached/version" "$out/dotnet.version"
printf 'build-engines: the .NET pack is %s bytes in %s files (runtime %s)\n' \
  "$(du -cb "$out/dotnet"/* | tail -n 1 | cut -f1)" "$(find "$out/dotnet" -type f | wc -l)" "$(cat "$cached/version")"
