#!/usr/bin/env bash
# Checks what scripts/with-only-our-fonts.sh leaves its command: fontconfig finds the files of
# the window's font packages and no other, and the command keeps the caller's user; outside, the
# desktop's fonts that scripts/install-deps.sh installs are found as well. Exits 125 (skipped)
# where the system makes no namespace for it.
set -u
root=${1:-.}
files() { fc-list : file | sed 's/: *$//' | sort -u; }

ours=$(dpkg -L fonts-dejavu-core fonts-wqy-microhei fonts-noto-color-emoji |
  grep -E '^/usr/share/fonts/.*\.(ttf|ttc|otf)$' | sort -u)
inside=$(bash "$root/scripts/with-only-our-fonts.sh" bash -c "id -u; $(declare -f files); files")
case $? in
  0) ;;
  125) exit 125 ;;
  *) echo "FAIL: the script failed"; exit 1 ;;
esac

status=0
if [ "$(head -n 1 <<< "$inside")" != "$(id -u)" ]; then
  echo "FAIL: the command ran as user $(head -n 1 <<< "$inside"), not $(id -u)"
  status=1
fi
if [ "$(tail -n +2 <<< "$inside")" != "$ours" ]; then
  printf 'FAIL: fonts found inside\n  expected:\n%s\n  got:\n%s\n' "$ours" "$(tail -n +2 <<< "$inside")"
  status=1
fi
if ! files | grep -q -e /urw-base35/ -e /droid/; then
  echo "FAIL: the desktop's fonts are not installed here (scripts/install-deps.sh)"
  status=1
fi
exit "$status"
