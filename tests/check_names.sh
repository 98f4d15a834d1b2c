#!/usr/bin/env bash
# Fails when the program writes out what has one named home: the system account's number
# (SystemAccount.h), a notification dictionary's key (NoteKey in NotificationNames.h) or a
# client result code (core/ClientResult.h).
set -u
root=${1:-.}
cd "$root" || exit 2
status=0
check() {  # extended regex, what it finds
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "$1" Classes core platform 2>/dev/null |
    grep -vE "^[^:]*/SystemAccount\.h:|^core/ClientResult\.h:|^[^:]*:[0-9]+: *//" || true)
  if [ -n "$hits" ]; then
    echo "$2:"
    echo "$hits"
    status=1
  fi
}
check '"10000"|[!=<>]= *10000\b' "the system account's number written out (use SystemAccountNumber)"
check '\b(info|userInfo|extra|fields)\.(value|contains|insert|remove)\((QStringLiteral\()?"' \
  "a notification key written out (use NoteKey)"
check '\b(text|flag|textOrNone|insertFilled)\((info|extra), (QStringLiteral\()?"' \
  "a notification key written out (use NoteKey)"
results=$(grep -oE '^ *Result[A-Za-z]+ *=' core/ClientResult.h | tr -d ' =' | paste -sd'|' -)
check "constexpr (int|auto) k?($results) *=" \
  "a client result code defined again (use core/ClientResult.h)"
# The bridges build the dictionaries: there no key may be written out at all.
keys=$(grep -rhoE 'inline constexpr char [A-Za-z]+\[\] = "[A-Za-z]+"' --include=NotificationNames.h \
  Classes | sed -E 's/.*"([A-Za-z]+)"/\1/' | paste -sd'|' -)
bridges=$(grep -rlE --include='*.cpp' '#include "Classes/[A-Za-z/]*BridgeSupport\.h"' Classes)
if [ -n "$keys" ] && [ -n "$bridges" ]; then
  # shellcheck disable=SC2086  # one word per file
  hits=$(grep -nHE "\"($keys)\"" $bridges | grep -vE '^[^:]*:[0-9]+: *//' || true)
  if [ -n "$hits" ]; then
    echo "a notification key written out in a bridge (use NoteKey):"
    echo "$hits"
    status=1
  fi
fi
exit $status
