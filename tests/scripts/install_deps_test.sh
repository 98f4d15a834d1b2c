#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stand-ins for dpkg-query, apt-get and the service and
# process tools, and checks that it asks dpkg about every package in one run, and which prosody
# it stops: only the system service that its own install of the package started, never a
# prosody that was already running.
set -u
root=${1:-.}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# Each stand-in appends its command line to calls.log; dpkg-query reports the packages named in
# $MISSING as absent and every other one as installed.
for tool in apt-get invoke-rc.d systemctl service pkill killall kill start-stop-daemon; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls.log"\n' "$tool" "$work" > "$work/bin/$tool"
done
# dpkg-query answers as dpkg does: a line per package asked about, in the format asked for
# ("${Package} ${Status}\n"), none for a package in $UNKNOWN (one it has never heard of); it
# counts its runs in dpkg-runs.log.
cat > "$work/bin/dpkg-query" <<EOF
#!/bin/sh
echo run >> "$work/dpkg-runs.log"
EOF
cat >> "$work/bin/dpkg-query" <<'EOF'
for package in "$@"; do
  case "$package" in -*) continue ;; esac
  case " $UNKNOWN " in *" $package "*) continue ;; esac
  status="install ok installed"
  for name in $MISSING; do
    [ "$name" = "$package" ] && status="deinstall ok config-files"
  done
  printf '%s %s\n' "$package" "$status"
done
EOF
printf '#!/bin/sh\n"$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*

status=0
# case description, packages reported missing, expected calls (one a line, in order), packages
# dpkg has never heard of
check() {
  : > "$work/calls.log"
  : > "$work/dpkg-runs.log"
  if ! MISSING="$2" UNKNOWN="${4:-}" PATH="$work/bin:$PATH" \
    bash "$root/scripts/install-deps.sh" > /dev/null; then
    echo "FAIL $1: the script failed"
    status=1
  fi
  # dpkg is asked about every package at once, not once a package.
  local runs
  runs=$(wc -l < "$work/dpkg-runs.log")
  if [ "$runs" -ne 1 ]; then
    echo "FAIL $1: dpkg-query ran $runs times"
    status=1
  fi
  local calls
  calls=$(sed -E 's/^(apt-get install) .* (prosody|speex)$/\1 ... \2/' "$work/calls.log")
  if [ "$calls" != "$3" ]; then
    printf 'FAIL %s\n  expected:\n%s\n  got:\n%s\n' "$1" "$3" "$calls"
    status=1
  fi
}

check "everything installed: nothing is stopped" "" ""
check "another package installed: a running prosody is left alone" "speex" \
  "apt-get update -qq
apt-get install ... speex"
check "a package dpkg has never heard of is installed" "" \
  "apt-get update -qq
apt-get install ... speex" "speex"
check "prosody installed now: its system service is stopped" "prosody" \
  "apt-get update -qq
apt-get install ... prosody
invoke-rc.d prosody stop"
exit $status
