#!/usr/bin/env bash
# Fails when a layer includes a layer above it, when core/ includes Qt, or when a screen reaches
# the protocol core or the store other than through the interfaces the hub hands it.
set -u
root=${1:-.}
cd "$root" || exit 2
status=0
report() {  # reason, hits
  if [ -n "$2" ]; then
    echo "$1:"
    echo "$2"
    status=1
  fi
}
check() {  # folder, forbidden include pattern, reason
  report "$3" "$(grep -rnE "^\s*#\s*include\s*[<\"]($2)" "$1" 2>/dev/null || true)"
}
check core 'Q[A-Za-z]+|Qt[A-Za-z]*/|platform/|Classes/' "core/ must not include Qt, platform/ or Classes/"
check platform 'Classes/' "platform/ must not include Classes/"

# Screen folders: the client interface and the plain records it passes are all they see of the
# core; tables, the hub's global and the global client are out of their reach.
screen_core_allowed='core/(IXmppClient|OfflineFileInfo|ReceivedFileInfo|ClientResult)\.h"'
# The password and sign-up screens still reach the hub and the client through their globals;
# no other file may.
not_yet_converted='^Classes/Account/(AccountScreenSupport|ForgotPSWViewController|ResetPasswordViewController|UserLoginViewController|loginViewController)\.cpp:'
for folder in Account Chat Friends Rooms People Profile Calls Settings; do
  dir=Classes/$folder
  [ -d "$dir" ] || continue
  report "$dir must include no core header beyond the client interface" \
    "$(grep -rnE '^\s*#\s*include\s*"core/' "$dir" | grep -vE "$screen_core_allowed" || true)"
  report "$dir must include no table class" \
    "$(grep -rnE '^\s*#\s*include\s*"Classes/[A-Za-z/]*(Table|Tabel)\.h"' "$dir" || true)"
  report "$dir must not reach the hub or the client through a global" \
    "$(grep -rnE '\b[A-Za-z]*AppDelegate::shared\(\)|\bixmppClient\b' "$dir" |
      grep -vE "$not_yet_converted" || true)"
done
exit $status
