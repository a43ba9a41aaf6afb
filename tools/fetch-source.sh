#!/usr/bin/env bash
# Fetches one pinned Debian source package and unpacks it into the engine cache.
#
#   tools/fetch-source.sh PACKAGE VERSION [SHA256-OF-ORIG-TARBALL]
#
# Prints the unpacked source folder on standard output. The version is pinned: apt-get is asked
# for exactly PACKAGE=VERSION, and the unpacked tree's debian/changelog must name that version.
# apt verifies every downloaded file against the signed Sources index; when a SHA-256 is given,
# the upstream tarball must also match it, so a silently rebuilt archive is noticed.
# The deb-src entry comes from tools/install-deps.sh.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PACKAGE VERSION [SHA256]" >&2
  exit 2
fi
package=$1
version=$2
sha256=${3:-}

cache=${XDG_CACHE_HOME:-$HOME/.cache}/glimmet/src
target=$cache/${package}_${version}
# The marker holds the checksum the tree was checked against, so a changed pin fetches again.
complete() {
  [ -f "$target/.complete" ] && [ "$(cat "$target/.complete")" = "$sha256" ]
}
if complete; then
  echo "$target"
  exit 0
fi

# Several engines can be built from one source package at once (ICU's two users): one fetch per
# package and version runs at a time, and a job that waited finds the tree its neighbour unpacked.
# A finished tree is never removed while another job may be compiling from it.
mkdir -p "$cache"
exec 9>"$cache/.${package}_${version}.lock"
flock 9
if complete; then
  echo "$target"
  exit 0
fi
work=$(mktemp -d "$cache/.fetch-${package}.XXXXXX")
trap 'rm -rf "$work"' EXIT

# apt-get source refuses to run as root inside a folder _apt cannot write to; a private folder
# readable by all keeps the warning away without changing what is verified.
chmod 755 "$work"
(
  cd "$work"
  apt-get source --download-only -qq "${package}=${version}" >/dev/null 2>"$work/apt.log" || {
    cat "$work/apt.log" >&2
    echo "fetch-source: apt-get source ${package}=${version} failed (is the deb-src entry written? run tools/install-deps.sh)" >&2
    exit 1
  }
)

upstream=${version%-*}
upstream=${upstream#*:}
if [ -n "$sha256" ]; then
  tarball=$(ls "$work/${package}_${upstream}.orig.tar."* 2>/dev/null | head -n 1)
  if [ -z "$tarball" ]; then
    echo "fetch-source: no upstream tarball for ${package} ${upstream}" >&2
    exit 1
  fi
  actual=$(sha256sum "$tarball" | cut -d' ' -f1)
  if [ "$actual" != "$sha256" ]; then
    echo "fetch-source: $(basename "$tarball") has SHA-256 $actual, expected $sha256" >&2
    exit 1
  fi
fi

dsc=$(ls "$work"/*.dsc | head -n 1)
dpkg-source -q -x "$dsc" "$work/tree" >/dev/null 2>"$work/dpkg.log" || { cat "$work/dpkg.log" >&2; exit 1; }
got=$(dpkg-parsechangelog -l "$work/tree/debian/changelog" -S Version)
if [ "$got" != "$version" ]; then
  echo "fetch-source: unpacked ${package} is version $got, expected $version" >&2
  exit 1
fi

# Under the lock no one reads a tree without its marker (a fetch cut short, or an older pin).
rm -rf "$target"
mv -T "$work/tree" "$target"
printf '%s' "$sha256" >"$target/.complete"
echo "$target"
