#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: when everything is present it only checks and returns.
# The window draws with DejaVu Sans, WenQuanYi Micro Hei and Noto Color Emoji (platform/uikit/Font)
# and sees no other font. URW base35, Droid Sans Fallback and Noto Mono are fonts a desktop
# commonly has (ImageMagick and Ghostscript bring them): the tests run with them installed, to
# show that they change nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  clang-14 libclang-rt-14-dev lld-14
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgloox-dev libgnutls28-dev zlib1g-dev libminizip-dev libogg-dev libspeex-dev libspeexdsp-dev libxml2-dev openssl
  qt6-base-dev qt6-multimedia-dev libgl-dev
  libsqlitecpp-dev libsqlite3-dev sqlite3 libplist-dev libplist++-dev unicode-data
  python3 python3-slixmpp prosody prosody-modules lua-unbound speex valgrind
  xvfb xauth
  fontconfig libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei fonts-noto-color-emoji python3-fonttools
  fonts-urw-base35 fonts-droid-fallback fonts-noto-mono
  pulseaudio
)

# One question to dpkg for them all: a package it has never heard of is left out of its answer
# (and makes it end with status 1).
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2> /dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # Installing prosody starts it as a system service; our tests run their own instances on
  # loopback addresses. Stop that service (invoke-rc.d, under the same local policy as the
  # package's start), and only then: a prosody that was already there is somebody's server.
  if printf '%s\n' "${missing[@]}" | grep -qx prosody; then
    $sudo_cmd invoke-rc.d prosody stop || true
  fi
fi
exit 0
