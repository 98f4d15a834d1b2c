#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgloox-dev zlib1g-dev libminizip-dev libogg-dev libspeex-dev libspeexdsp-dev libxml2-dev libssl-dev openssl
  qt6-base-dev qt6-multimedia-dev libgl-dev
  libsqlitecpp-dev libsqlite3-dev sqlite3 libplist-dev libplist++-dev unicode-data
  python3 python3-slixmpp prosody prosody-modules lua-unbound speex valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian starts prosody as a system service on install; our tests run their own instances.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet prosody 2>/dev/null; then
  systemctl stop prosody || true
fi
pkill -x prosody 2>/dev/null || true
exit 0
