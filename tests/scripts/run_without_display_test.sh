#!/usr/bin/env bash
# scripts/run.sh without a display: it says so and how to get one, and starts nothing.
set -u
root=$1
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$root/scripts/run.sh" 2>&1)
status=$?
if [ "$status" -ne 2 ] || ! grep -q "no display" <<< "$output" || ! grep -q "xvfb-run" <<< "$output"; then
  echo "FAIL: status $status, output:"
  echo "$output"
  exit 1
fi
