#!/usr/bin/env bash
# Runs a command as on a machine whose only fonts are those of the packages below, the fonts
# the window draws with (scripts/install-deps.sh installs them): in a mount namespace of the
# command's own, /usr/share/fonts holds only their files and fontconfig's caches start empty.
# The command keeps the caller's user. Exits 125 when the system makes no such namespace
# (unprivileged user namespaces turned off).
#   bash scripts/with-only-our-fonts.sh COMMAND [ARGUMENT...]
set -euo pipefail
packages=(fonts-dejavu-core fonts-wqy-microhei fonts-noto-color-emoji)
fonts=/usr/share/fonts

if [ "${1:-}" != --inside ]; then
  namespace=(unshare --user --map-root-user --mount)
  if ! "${namespace[@]}" true 2> /dev/null; then
    echo "$0: this system makes no user and mount namespace" >&2
    exit 125
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/view" "$work/cache"
  status=0
  "${namespace[@]}" bash "$0" --inside "$work" "$(id -u)" "$(id -g)" "$@" || status=$?
  exit "$status"
fi
work=$2 user=$3 group=$4
shift 4

# The view is made in a fresh folder of its own, holding empty files that the packages' files
# are bound onto, and then takes the place of the real folder: nothing is written there.
set -o noclobber
mount -t tmpfs fonts "$work/view"
while read -r path; do
  target=$work/view/${path#"$fonts"/}
  if [ -f "$path" ] && [ ! -e "$target" ]; then
    mkdir -p "$(dirname "$target")"
    : > "$target"
    mount --bind "$path" "$target"
  fi
done < <(dpkg -L "${packages[@]}" | grep "^$fonts/")
mount --rbind "$work/view" "$fonts"
mount -t tmpfs fontconfig-cache /var/cache/fontconfig
export XDG_CACHE_HOME=$work/cache

# Back to the caller's user and group for the command.
exec unshare --user --map-user="$user" --map-group="$group" "$@"
