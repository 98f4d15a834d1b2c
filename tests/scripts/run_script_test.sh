#!/usr/bin/env bash
# scripts/run.sh with a program already built, on a loopback address of its own: it starts the
# local service there, writes the server list naming it and the service's certificate into the
# documents folder, opens the window (saved as <screenshots>/run-script-window.png) and stops the
# service when the window closes. Run again while a service it did not start answers there, it
# says so, uses that service (with the certificate of the state folder it is told) and leaves it
# running, and says whether another run.sh started it (and stops it with its window) or it runs
# until stopped where it was started; told a state folder whose certificate that service does not
# present, it refuses.
#   run_script_test.sh <source root> <mireval> <screenshots folder>
set -u
root=$1
program=$2
screenshot="$3/run-script-window.png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$3"
rm -f "$screenshot"

answers() { (exec 3<> "/dev/tcp/$1/5222") 2> /dev/null; }
address=
for _ in $(seq 20); do
  candidate=127.0.$((RANDOM % 200 + 20)).$((RANDOM % 200 + 20))
  answers "$candidate" || { address=$candidate; break; }
done
[ -n "$address" ] || { echo "FAIL: no free loopback address"; exit 1; }

MIREVAL_SERVER=$address MIREVAL_PROGRAM=$program MIREVAL_HOME="$work/home" \
  MIREVAL_SERVICE_STATE="$work/state" QT_QPA_PLATFORM=offscreen \
  timeout 120 bash "$root/scripts/run.sh" --screenshot "$screenshot" > "$work/out" 2>&1
status=$?

fail() { echo "FAIL: $*"; echo "--- output"; cat "$work/out"; exit 1; }
[ "$status" -eq 0 ] || fail "run.sh ended with status $status"
grep -q "listening on $address" "$work/out" || fail "the service did not listen on $address"
hosts=$(grep -c "<string>$address</string>" "$work/home/ServerList.plist" 2>/dev/null)
[ "$hosts" = 3 ] || fail "the server list names $address $hosts times, not 3"
cmp -s "$work/state/tls/$address.pem" "$work/home/ServiceCertificate.pem" ||
  fail "the documents folder does not hold the service's certificate"
[ "$(stat -c %a "$work/home/ServiceCertificate.pem")" = 600 ] ||
  fail "the certificate's copy is not its owner's alone"
size=$(/usr/bin/python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "none")' "$screenshot" 2>/dev/null)
[ "$size" = "320x480" ] || fail "the window's screenshot is $size, not 320x480"
answers "$address" && fail "the service still answers on $address after the window closed"
[ -e "$work/state/run.sh-service.pid" ] && fail "run.sh left its service named after stopping it"

/usr/bin/python3 "$root/service/mireval_service.py" --address "$address" --state "$work/own" \
  > "$work/own.log" 2>&1 &
own=$!
trap 'kill $own 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do answers "$address" && break; sleep 0.1; done
answers "$address" || fail "a service of our own does not answer on $address"
# Told the state folder of the first service, whose certificate this one does not present.
MIREVAL_SERVER=$address MIREVAL_PROGRAM=$program MIREVAL_HOME="$work/wrong" \
  MIREVAL_SERVICE_STATE="$work/state" QT_QPA_PLATFORM=offscreen \
  timeout 120 bash "$root/scripts/run.sh" --screenshot "$work/wrong.png" > "$work/out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "run.sh with another service's state folder ended with status $status"
grep -q "does not present the certificate" "$work/out" || fail "run.sh did not say why it stopped"
[ -e "$work/wrong/ServiceCertificate.pem" ] && fail "run.sh kept a certificate of another service"
MIREVAL_SERVER=$address MIREVAL_PROGRAM=$program MIREVAL_HOME="$work/second" \
  MIREVAL_SERVICE_STATE="$work/own" QT_QPA_PLATFORM=offscreen \
  timeout 120 bash "$root/scripts/run.sh" --screenshot "$work/second.png" > "$work/out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second run.sh ended with status $status"
grep -q "which this run.sh did not start" "$work/out" || fail "run.sh did not say whose service it uses"
grep -q "it runs until it is stopped there" "$work/out" ||
  fail "run.sh did not say that a service started by hand runs on"
grep -q "window closes" "$work/out" && fail "run.sh tied a service started by hand to a window"
grep -q "listening on" "$work/out" && fail "run.sh started a second service"
answers "$address" || fail "run.sh stopped a service it did not start"
cmp -s "$work/own/tls/$address.pem" "$work/second/ServiceCertificate.pem" ||
  fail "the second documents folder does not hold the running service's certificate"
# The same service as another run.sh names it while running it.
echo "$own" > "$work/own/run.sh-service.pid"
MIREVAL_SERVER=$address MIREVAL_PROGRAM=$program MIREVAL_HOME="$work/second" \
  MIREVAL_SERVICE_STATE="$work/own" QT_QPA_PLATFORM=offscreen \
  timeout 120 bash "$root/scripts/run.sh" --screenshot "$work/second.png" > "$work/out" 2>&1
grep -q "started by another run.sh" "$work/out" ||
  fail "run.sh did not say that another run.sh started the service"
grep -q "it stops when that run.sh's" "$work/out" ||
  fail "run.sh did not say when another run.sh's service stops"
echo "run.sh opened the window against the service on $address ($screenshot) and stopped it;"
echo "a second run.sh used a service it did not start and left it running, and refused to trust"
echo "another state folder's certificate for it"
