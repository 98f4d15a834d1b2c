#!/usr/bin/env bash
# Installs what is needed, builds the program (not the tests: scripts/test.sh builds those),
# starts the local service on 127.0.0.1 in the background unless one already answers there, and
# opens the window with its server list pointing at that address and the service's own TLS
# certificate beside it (the one certificate the window then trusts for that service). The
# service prints SMS codes here. Closing the window stops a service that this script started; a
# service that was already running is used and left alone (its certificate is read from its
# state folder, $MIREVAL_SERVICE_STATE). Arguments go to `mireval`.
# A second user: MIREVAL_HOME=~/.local/share/mireval-second bash scripts/run.sh
# MIREVAL_SERVER names another loopback address for the service; MIREVAL_PROGRAM runs a program
# already built instead of building.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
address=${MIREVAL_SERVER:-127.0.0.1}
# The program's own default hosts when its server list is missing.
export MIREVAL_SERVER=$address

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it on a desktop, or on a virtual display: xvfb-run -a bash scripts/run.sh" >&2
  exit 2
fi

program=${MIREVAL_PROGRAM:-}
if [ -z "$program" ]; then
  bash scripts/build.sh mireval
  program=build/mireval
fi

answers() { (exec 3<> "/dev/tcp/$address/5222") 2> /dev/null; }

state=${MIREVAL_SERVICE_STATE:-$HOME/.local/share/mireval-service}
# The service makes this certificate for its address at its first start (key beside it, its
# owner's alone).
certificate=$state/tls/$address.pem
# A service that a run.sh starts is named here while it runs, so that another run.sh can tell
# it from one started by hand.
started_here=$state/run.sh-service.pid

service_pid=
stop_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2> /dev/null || true
    wait "$service_pid" 2> /dev/null || true
    rm -f "$started_here"
  fi
}
trap stop_service EXIT

# Whether the service that answers was started by another run.sh that still runs it.
started_by_run_sh() {
  local pid
  pid=$(cat "$started_here" 2> /dev/null) || return 1
  [ -n "$pid" ] && tr '\0' ' ' < "/proc/$pid/cmdline" 2> /dev/null | grep -q mireval_service.py
}

if answers; then
  if started_by_run_sh; then
    echo "run.sh: a service already answers on $address, started by another run.sh: using it."
    echo "run.sh: its SMS codes appear in that run.sh's terminal, and it stops when that run.sh's"
    echo "run.sh: window closes (README: \"Two users\" runs one service by itself)."
  else
    echo "run.sh: a service already answers on $address, which this run.sh did not start: using it."
    echo "run.sh: its SMS codes appear where it was started, and it runs until it is stopped there."
  fi
  # The window will trust this file alone for that service: it must be the one it presents.
  if [ ! -f "$certificate" ] ||
    ! timeout 20 openssl s_client -starttls xmpp -xmpphost "$address" -connect "$address:5222" \
      -CAfile "$certificate" -verify_ip "$address" -verify_return_error -brief \
      < /dev/null > /dev/null 2>&1; then
    echo "run.sh: but it does not present the certificate $certificate (missing, or made by" >&2
    echo "run.sh: another state folder): set MIREVAL_SERVICE_STATE to the --state folder it was" >&2
    echo "run.sh: started with." >&2
    exit 1
  fi
else
  mkdir -p "$state"
  # A fresh state gets a few hundred generated people, so the people lists are not empty.
  seed=()
  [ -e "$state/service.db" ] || [ -e "$state/people.json" ] || seed=(--seed-people 300)
  /usr/bin/python3 service/mireval_service.py --address "$address" --state "$state" "${seed[@]}" &
  service_pid=$!
  echo "$service_pid" > "$started_here"
  for _ in $(seq 100); do
    answers && break
    if ! kill -0 "$service_pid" 2> /dev/null; then
      echo "run.sh: the service did not start: it says why above (its state folder is $state)" >&2
      exit 1
    fi
    sleep 0.1
  done
  answers || { echo "run.sh: the service does not answer on $address:5222" >&2; exit 1; }
fi

# The documents folder as the program finds it; its server list names the local service.
home=${MIREVAL_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/mireval}
mkdir -p "$home"
chmod 700 "$home"
cat > "$home/ServerList.plist.tmp" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<array>
	<date>$(date -u +%Y-%m-%dT%H:%M:%SZ)</date>
	<string>$address</string>
	<string>$address</string>
	<string>$address</string>
</array>
</plist>
PLIST
mv "$home/ServerList.plist.tmp" "$home/ServerList.plist"
# Beside it, the service's certificate: the window trusts it, so it logs in over verified TLS.
install -m 600 "$certificate" "$home/ServiceCertificate.pem"

status=0
"$program" "$@" || status=$?
exit "$status"
