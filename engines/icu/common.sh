# ICU as the ICU and Swift* recipes build it, sourced by both: one set of flags, one way to compile,
# and ICU's common library (with its stub data) built once for both. The two recipes often run at
# the same moment; the second then waits for the first's objects instead of compiling the same 200
# files again. Needs CXX, WASM_CFLAGS and ENGINE_CACHE, set by tools/build-engines.sh.

icu_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# No threads (the single-thread mutex shim), no file access (data comes from the package the
# adapter hands over), static linking. SOURCE is the tree's source/ folder.
icu_flags() {
  local src=$1
  echo "-O2 -std=c++17 -fno-exceptions -DNDEBUG -DU_STATIC_IMPLEMENTATION -DU_COMMON_IMPLEMENTATION
    -DU_I18N_IMPLEMENTATION -DUCONFIG_NO_FILE_IO=1 -DU_HAVE_MMAP=0 -DU_ENABLE_DYLOAD=0 -DU_CHECK_DYLOAD=0
    -DU_HAVE_TZSET=0 -DU_HAVE_TIMEZONE=0 -DU_HAVE_TZNAME=0 -include $icu_here/single-thread/mutex-shim.h
    -I$src/common -I$src/i18n -Wno-deprecated-declarations"
}

# icu_compile SOURCE OUTPUT-FOLDER EXTRA-FLAGS FILE...: compiles each file, in parallel, to
# OUTPUT-FOLDER/FOLDER-NAME.o.
icu_compile() {
  local src=$1 objects=$2 extra=$3
  shift 3
  mkdir -p "$objects"
  printf '%s\n' "$@" | xargs -P "$(nproc)" -I{} sh -c \
    'f="{}"; d=$(basename "$(dirname "$f")"); "$0" $1 $2 -c "$f" -o "$3/$d-$(basename "${f%.*}").o"' \
    "$CXX" "$WASM_CFLAGS" "$(icu_flags "$src") $extra" "$objects"
}

# icu_common_objects SOURCE: prints the folder holding the common library's objects, building it
# first if no build has. It lies in the engine cache under a key made of everything that goes into
# the objects: this file, the shim, the compiler and its flags, and the sources of common/ and
# stubdata/.
icu_common_objects() {
  local src=$1 key objects staging
  key=$( {
    sha256sum "$icu_here/common.sh" "$icu_here/single-thread/mutex-shim.h" | cut -d' ' -f1
    "$CXX" --version | head -n 1
    echo "$WASM_CFLAGS"
    (cd "$src" && find common stubdata -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
  } | sha256sum | cut -c1-16)
  objects=$ENGINE_CACHE/icu-common-$key
  (
    flock 9
    if [ ! -f "$objects/.complete" ]; then
      staging=$(mktemp -d "$ENGINE_CACHE/.build-icu-common.XXXXXX")
      if ! icu_compile "$src" "$staging" "" "$src/stubdata/stubdata.cpp" "$src"/common/*.cpp; then
        rm -rf "$staging"
        echo "icu: the common library failed to build" >&2
        exit 1
      fi
      touch "$staging/.complete"
      rm -rf "$objects"
      mv -T "$staging" "$objects"
    fi
  ) 9>"$objects.lock" || return 1
  echo "$objects"
}
