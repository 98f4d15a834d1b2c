#!/usr/bin/env bash
# Installs what is needed, builds, and starts the local service on 127.0.0.1 (Ctrl-C stops it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/build.sh
state=${MIREVAL_SERVICE_STATE:-$HOME/.local/share/mireval-service}
mkdir -p "$state"
exec /usr/bin/python3 service/mireval_service.py --address 127.0.0.1 --state "$state"
