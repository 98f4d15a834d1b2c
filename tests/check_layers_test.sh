#!/usr/bin/env bash
# The layer check passes on the tree and fails on each planted violation, in a copy of the tree.
set -u
source_root=$1
check=$source_root/tests/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$source_root/core" "$source_root/platform" "$source_root/Classes" "$work/tree/"
}
expect() {  # outcome (pass|fail), description, then pairs of a file and a line to plant in it
  local outcome=$1 description=$2
  shift 2
  fresh_copy
  while [ $# -ge 2 ]; do
    if [ -n "$1" ]; then
      mkdir -p "$(dirname "$work/tree/$1")"
      printf '%s\n' "$2" >>"$work/tree/$1"
    fi
    shift 2
  done
  if "$check" "$work/tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$outcome" ]; then
    echo "FAIL: $description: the check should $outcome but did $got"
    failures=$((failures + 1))
  fi
}
expect pass "the tree as it is" "" ""
expect pass "a screen including the client interface" Classes/Chat/Planted.cpp '#include "core/IXmppClient.h"'
expect fail "a screen including the core's client" Classes/Chat/Planted.cpp '#include "core/CXmppClient.h"'
expect fail "a chat cell including a core handler" Classes/Chat/Cells/Planted.h '#include "core/IMessageHandler.h"'
expect fail "a screen including a table class" Classes/Account/Planted.cpp '#include "Classes/Store/ContactsTable.h"'
expect fail "a later screen including a table class" Classes/Rooms/Planted.cpp '#include "Classes/Store/ChatRoomTable.h"'
expect fail "a screen using the hub's global" Classes/Chat/Planted.cpp '    MirevalAppDelegate::shared()->loginAgain();'
expect fail "a screen using the global client" Classes/Account/Planted.cpp '    ixmppClient->Logout();'
expect fail "a screen using the store's global" Classes/Chat/Planted.cpp '    DBManager::sharedDBManager().objectContext();'
expect fail "the friends tab handed the store's manager" Classes/Friends/Planted.h '    DBManager& store;'
expect fail "a screen naming the store's manager in a comment" Classes/Rooms/Planted.cpp '// the rows DBManager keeps'
expect fail "a screen saving the store" Classes/Chat/Planted.cpp '    store_.objectContext()->save(nullptr);'
expect fail "a screen deleting a row" Classes/Account/Planted.cpp '    context->deleteObject(row);'
expect pass "a screen holding a read-only row" Classes/Chat/Planted.h '    coredata::ConstObjectPtr row;'
expect fail "a screen holding a row it could change" Classes/Chat/Planted.h '    coredata::ManagedObjectPtr row;'
expect fail "a screen holding rows it could change" Classes/Friends/Planted.cpp '    coredata::ObjectList rows;'
expect fail "a screen casting a row's constness away" Classes/Rooms/Planted.cpp \
  '    auto row = std::const_pointer_cast<coredata::ManagedObject>(shown);'
expect fail "a screen opening a context of its own" Classes/People/Planted.cpp \
  '    auto context = std::make_unique<coredata::ManagedObjectContext>(coordinator);'
expect pass "a screen including a screen folder that does not include it" Classes/Calls/Planted.cpp '#include "Classes/Chat/ChatTexts.h"'
expect fail "two screen folders including each other" Classes/Chat/Planted.cpp '#include "Classes/Rooms/RoomChatViewController.h"'
expect fail "a screen including the hub's folder" Classes/Account/Planted.cpp '#include "Classes/App/ServerList.h"'
expect fail "screen folders including one another the long way round" \
  Classes/Chat/Planted.cpp '#include "Classes/Calls/Planted.h"' \
  Classes/Calls/Planted.cpp '#include "Classes/Friends/Planted.h"' \
  Classes/Friends/Planted.cpp '#include "Classes/Chat/Planted.h"'
expect fail "core including Qt" core/Planted.cpp '#include <QString>'
expect fail "platform including the application" platform/Planted.cpp '#include "Classes/Chat/ChatTexts.h"'
expect fail "the store including a screen" Classes/Store/Planted.cpp '#include "Classes/Chat/ChatTexts.h"'
expect fail "the screens' interfaces including a screen" Classes/Navigation/Planted.h \
  '#include "Classes/Chat/ChatTexts.h"'
exit $((failures > 0))
