#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12: Debian packages (binary and, for the
# engines, pinned source packages through a deb-src entry) and the npm packages of package-lock.json.
# Quiet and quick when everything is already there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libfontconfig-dev libbrotli-dev brotli librsvg2-common libdeflate-dev
  libgtest-dev libgmock-dev nlohmann-json3-dev
  xvfb xauth dbus dbus-x11 webkit2gtk-driver libjavascriptcoregtk-4.0-bin
  clang-14 lld-14 libclang-rt-14-dev wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
  dpkg-dev libpcre2-dev
  emacs-nox
  golang-1.19-go golang-1.19-src rustc cargo libstd-rust-dev-wasm32 librust-regex-dev python3
  libre2-dev unicode-data python3-six libicu-dev icu-devtools
  libc++-14-dev libc++abi-14-dev musl-tools liblua5.4-dev
  php8.2-cli ruby3.1 ruby-minitest python3-pytest default-jdk-headless kotlin vim-nox
  vim perl
  libxml2-utils
  ruby lua5.4
  librsvg2-bin desktop-file-utils shared-mime-info
  xdotool x11-apps
  libsoup-3.0-dev libsodium-dev
  libx11-dev libxext-dev libxtst-dev
)
# Node.js 20 with npm may come from elsewhere on the machine; Debian's only when there is none.
command -v npm >/dev/null || packages+=(nodejs npm)

sudo_() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# One query for every package (quick when all are there).
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '/install ok installed/ {print $1}' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done

# Engine sources come from Debian's source packages; the entry mirrors the binary one.
src_list=/etc/apt/sources.list.d/glimmet-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  sudo_ tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  echo "install-deps: installing ${missing[*]:-source index}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install on this machine may hold dpkg's lock: wait for it rather than fail.
  lock=(-o DPkg::Lock::Timeout=900)
  sudo_ apt-get "${lock[@]}" update -qq
  [ ${#missing[@]} -eq 0 ] || sudo_ apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cd "$top"
stamp=node_modules/.glimmet-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "install-deps: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
