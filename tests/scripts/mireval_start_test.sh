#!/usr/bin/env bash
# Starts `mireval` on a display of the given kind, waits for its window's first painted frame and
# lets it quit: it must show the 320 x 480 window, hear launch, activation and termination in that
# order, and end with status 0. The window is saved as <screenshots>/mireval-window-<kind>.png.
#   mireval_start_test.sh <mireval> offscreen|xvfb <screenshots folder>
set -u
program=$1
kind=$2
screenshot="$3/mireval-window-$kind.png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$3"
rm -f "$screenshot"

export MIREVAL_HOME="$work/home"
export QT_LOGGING_RULES="mireval.lifecycle=true"
case $kind in
  offscreen) QT_QPA_PLATFORM=offscreen timeout 60 "$program" --screenshot "$screenshot" \
               > "$work/out" 2> "$work/err" ;;
  xvfb) env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY timeout 60 xvfb-run -a \
          "$program" --screenshot "$screenshot" > "$work/out" 2> "$work/err" ;;
  *) echo "unknown display kind $kind" >&2; exit 2 ;;
esac
status=$?

fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }
[ "$status" -eq 0 ] || fail "mireval ended with status $status"
grep -q '^first-frame [0-9]\+$' "$work/out" || fail "no first frame was reported"
events=$(grep -o 'mireval.lifecycle: .*' "$work/err" | sed 's/mireval.lifecycle: //' | paste -sd,)
[ "$events" = "launched,became active,terminating" ] || fail "life-cycle events were: $events"
size=$(/usr/bin/python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "none")' "$screenshot" 2>/dev/null)
[ "$size" = "320x480" ] || fail "the window's screenshot is $size, not 320x480"
# Qt Multimedia, Qt Network and the protocol core's gloox and GnuTLS (a dozen libraries each)
# load with their first use, not at start.
early=$(ldd "$program" | grep -oE 'lib(Qt6Multimedia|Qt6Network|gloox|gnutls)[^ ]*' |
  paste -sd' ' -)
[ -z "$early" ] || fail "the program starts with $early loaded"
echo "mireval started on $kind, showed its window ($screenshot) and quit"
