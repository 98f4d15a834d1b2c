#!/usr/bin/env bash
# Fails when the program writes out what has one named home: the system account's number
# (SystemAccount.h), a notification dictionary's key (NoteKey in NotificationNames.h), a client
# result code (core/ClientResult.h), a connection error (core/ConnectionError.h), a message's
# type or status (MessageNoticeCodes.h, ChatMessageCodes.h), a notice type (the bridges'
# NotifType enums) or what the program says of itself (ClientIdentity.h).
set -u
root=${1:-.}
cd "$root" || exit 2
status=0
check() {  # extended regex, what it finds, and optionally a regex of hits that are fine
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "$1" Classes core platform 2>/dev/null |
    grep -vE "^[^:]*/(SystemAccount|ClientIdentity)\.h:|^core/ClientResult\.h:|^[^:]*:[0-9]+: *//" |
    grep -vE "${3:-^$}" || true)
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
check '\b[A-Za-z]*Error *= *(1[2346]|19|2[0-57])\b' \
  "a connection error code defined again (use core/ConnectionError.h)"
check 'constexpr int k?(Status|Kind|Type|MessageType|Presence)[A-Z][A-Za-z]* *= *[0-9]+;' \
  "a message, notice or status code defined again (name it in the header of its layer)" \
  '(Height|Width|Size|Margin|Inset|Offset|Count|Limit|Seconds|Tag) *='
check '(NotifType|StatusMode)\)(\.toInt\(\))? *[!=]= *[0-9]|(NotifType|StatusMode), *[0-9]' \
  "a notice type or mode written out (name it where the notice is posted)"
check 'kPlatformKind *=|ClientVersion(\[\])? *=|QStringLiteral\("[0-9]+\.[0-9]+\.[0-9]+"\)' \
  "what the program says of itself defined again (use ClientIdentity.h)"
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
