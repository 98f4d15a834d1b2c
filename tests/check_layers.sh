#!/usr/bin/env bash
# Fails when a layer includes a layer above it, when folders of Classes/ include one another in a
# cycle, when core/ includes Qt, when a screen reaches the protocol core or the store other than
# through the interfaces the hub hands it, or when the program includes a test's helper.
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
only() {  # folder of Classes/, the Classes/ folders it may include besides itself
  local allowed="$1"
  [ -n "$2" ] && allowed="$1|$2"
  report "Classes/$1/ may include only ${2:+Classes/$2/ and }itself from Classes/" \
    "$(grep -rnE "^\s*#\s*include\s*[<\"]Classes/" "Classes/$1" 2>/dev/null |
      grep -vE "^[^:]*:[0-9]+:\s*#\s*include\s*[<\"]Classes/($allowed)/" || true)"
}
check core 'Q[A-Za-z]+|Qt[A-Za-z]*/|platform/|Classes/' "core/ must not include Qt, platform/ or Classes/"
check platform 'Classes/' "platform/ must not include Classes/"
for layer in core platform Classes; do
  check $layer 'tests/' "$layer/ must not include what is written for tests"
done
# The application's lower folders (the map at the top of Classes/CMakeLists.txt).
only Support ''
only Widgets 'Support'
only Bridges 'Support'
only Store 'Support|Bridges'
only Calls/Audio ''
only Navigation 'Support'

# No folders of Classes/ include one another in a cycle, however long the way round (Chat/Cells
# counts as Chat): every include from one folder into another whose files reach back is shown.
folder_includes=$(grep -rnE '^\s*#\s*include\s*"Classes/[A-Za-z]+/' Classes 2>/dev/null |
  sed -nE 's#^(Classes/([A-Za-z]+)/[^:]*:[0-9]+:.*"Classes/([A-Za-z]+)/.*)$#\2 \3 \1#p' |
  awk '$1 != $2')
report "folders of Classes/ that include one another in a cycle" "$(
  printf '%s\n' "$folder_includes" | awk '
    NF { line[NR] = $0; from[NR] = $1; to[NR] = $2; reach[$1, $2] = 1; node[$1]; node[$2] }
    END {
      for (k in node) for (i in node) if ((i, k) in reach) for (j in node)
        if ((k, j) in reach) reach[i, j] = 1
      for (n = 1; n <= NR; n++) if ((to[n], from[n]) in reach) {
        text = line[n]; sub(/^[^ ]+ [^ ]+ /, "", text); print text
      }
    }')"

# Screen folders: the client interface and the plain records it passes are all they see of the
# core; tables, the hub's global, the global client and the store's global are out of their
# reach, and what they change in the store they ask of a writer.
screen_core_allowed='core/(IXmppClient|OfflineFileInfo|ReceivedFileInfo|UserInfoRecord|ClientResult|PresenceStatus)\.h"'
for folder in Account Chat Friends Rooms People Profile Calls Settings; do
  dir=Classes/$folder
  [ -d "$dir" ] || continue
  report "$dir must include no core header beyond the client interface" \
    "$(grep -rnE '^\s*#\s*include\s*"core/' "$dir" | grep -vE "$screen_core_allowed" || true)"
  report "$dir must include no table class" \
    "$(grep -rnE '^\s*#\s*include\s*"Classes/[A-Za-z/]*(Table|Tabel)\.h"' "$dir" || true)"
  report "$dir must not include the hub (it hands the screens what they need)" \
    "$(grep -rnE '^\s*#\s*include\s*"Classes/App/MirevalAppDelegate\.h"' "$dir" || true)"
  # What a screen is handed of the store is StoreQueries, which has no way to write, and the
  # store-side objects that write for it; the store's manager is not named in a screen folder.
  report "$dir must reach the store only through StoreQueries (the writers change rows)" \
    "$(grep -rnwE 'DBManager' "$dir" || true)"
  report "$dir must not write the store itself (the writers the hub hands it do)" \
    "$(grep -rnE '(->|\.)save\(|\bdeleteObject\(|\binsertNew(RecodeToTable|Object)\(|\b(deleteObjectInEntityWithPredicate|cleanMessageWithPredicate)\(' "$dir" |
      grep -vE '^[^:]*:[0-9]+:\s*//' || true)"
  # Rows reach a screen read-only (ConstObjectPtr, ConstObjectList): only the writers turn a row
  # back into one that can be changed, and no screen opens a context of the store's on its own.
  report "$dir must hold stored rows read-only and open no context of its own" \
    "$({
      grep -rnwE 'ManagedObjectPtr|ObjectList|PersistentStoreCoordinator|const_pointer_cast|objects?ForWriting' "$dir"
      grep -rnE 'make_(unique|shared)<coredata::ManagedObjectContext>|ManagedObjectContext\s*[A-Za-z_]+\s*[({]' "$dir"
    } || true)"
  report "$dir must not reach the hub, the client or the store through a global" \
    "$(grep -rnE '\b[A-Za-z]*AppDelegate::shared\(\)|\bixmppClient\b|\bsharedDBManager\(\)' "$dir" ||
      true)"
done
exit $status
