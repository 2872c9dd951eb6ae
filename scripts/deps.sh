#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the game need.
# Idempotent: does nothing when all are present; runs `apt-get update` at most once.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # WebAssembly build of the room and its runner
  clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
  # sanitizers for clang builds
  libclang-rt-14-dev
  # game library: window, GL loading, images and fonts, audio
  libsdl2-dev libepoxy-dev libstb-dev libsndfile1-dev
  # MP3 through libsndfile: mpg123 decodes the music, LAME encodes it at build time
  libmpg123-0 libmp3lame0
  # virtual display and software OpenGL for the windowed tests
  xvfb xauth libgl1-mesa-dri libglx-mesa0 mesa-utils fonts-dejavu-core
  # the windowed game: its interface font, and keys and mouse driven through XTEST in tests;
  # prlimit caps a running game's memory in a test
  fonts-liberation xdotool util-linux
  # WebSocket over TLS
  libssl-dev openssl ca-certificates
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from another build of the package that bundles npm: ask for the commands.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
# The room host's compiled part needs Node's own headers, which such a build carries itself.
node_bin="$(command -v node 2>/dev/null || true)"
if [ ! -f /usr/include/node/node_api.h ] &&
   { [ -z "$node_bin" ] || [ ! -f "$(dirname "$(readlink -f "$node_bin")")/../include/node/node_api.h" ]; }; then
  missing+=(libnode-dev)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The room host's npm packages, exactly as its lock file pins them.
host_dir="$(cd "$(dirname "$0")/.." && pwd)/server/host"
if [ ! -f "$host_dir/node_modules/ws/package.json" ]; then
  echo "deps: installing the room host's npm packages"
  # npm keeps its cache and logs under the home folder; an account whose home cannot be
  # written (useradd -M -d /nonexistent) gets a throwaway cache instead.
  npm_cache="$(cd "$host_dir" && npm config get cache 2>/dev/null || true)"
  if [ -z "$npm_cache" ] || ! mkdir -p "$npm_cache" 2>/dev/null || [ ! -w "$npm_cache" ]; then
    npm_cache="$(mktemp -d "${TMPDIR:-/tmp}/tulmo-npm-cache.XXXXXX")"
    trap 'rm -rf "$npm_cache"' EXIT
    export npm_config_cache="$npm_cache"
  fi
  (cd "$host_dir" && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error)
fi
