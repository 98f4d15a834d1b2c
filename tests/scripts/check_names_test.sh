#!/usr/bin/env bash
# tests/check_names.sh passes a tree that uses the named constants and fails each planted
# written-out number, key or result code.
set -u
root=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/Classes/App" "$tree/Classes/Bridges" "$tree/Classes/Chat" "$tree/Classes/Rooms" \
  "$tree/Classes/Settings" "$tree/Classes/Store" "$tree/core" "$tree/platform"
cp "$root/core/ClientResult.h" "$tree/core/"
cp "$(find "$root/Classes" -name NotificationNames.h)" "$tree/Classes/App/"
printf 'inline constexpr char SystemAccountNumber[] = "10000";\n' > "$tree/Classes/App/SystemAccount.h"
cat > "$tree/Classes/Chat/Fine.cpp" <<'CODE'
// The system account ("10000") has no avatar.
QString a = row->value("UserJid").toString() + info.value(NoteKey::UserJid).toString();
constexpr int kResultBase = 1000;
constexpr int kPeerStatusMode = 2;
constexpr int kStatusBarHeight = 20;
if (info.value(NoteKey::NotifType).toInt() != RosterRecvHandler::FriendAdded) {}
CODE
printf '#include "Classes/App/BridgeSupport.h"\nQString t = QStringLiteral("Timeout");\n' \
  > "$tree/Classes/App/FineBridge.cpp"
status=0
if ! out=$(bash "$root/tests/check_names.sh" "$tree"); then
  echo "FAIL: a clean tree was refused:"
  echo "$out"
  status=1
fi
plants=(
  'Classes/Chat/A.cpp|bool system = jid == "10000";'
  'Classes/Chat/A.cpp|auto p = Predicate::format("UserJid!=10000");'
  'Classes/Chat/A.cpp|QString jid = info.value("UserJid").toString();'
  'Classes/Chat/A.cpp|if (notice.userInfo.contains(QStringLiteral("JID"))) {}'
  'Classes/App/A.cpp|QVariant v = textOrNone(info, "Model");'
  'Classes/Chat/A.h|static constexpr int kResultNotConnected = 12;'
  'core/A.h|static constexpr int kRefusedError = 19;'
  'Classes/App/A.h|enum LoginError { WrongPasswordError = 16 };'
  'Classes/Bridges/A.cpp|constexpr int StatusAcked = 7;'
  'Classes/Chat/A.cpp|constexpr int kTypeImage = 1;'
  'Classes/Rooms/A.cpp|if (info.value(NoteKey::NotifType).toInt() != 3) {}'
  'Classes/App/A.cpp|constexpr int kPlatformKind = 2;'
  'Classes/Chat/A.cpp|constexpr int kPresenceOffline = 5;'
  'Classes/Store/A.cpp|post(MessageStatusNotication, nullptr, {{NoteKey::StatusMode, 2}});'
  'Classes/Settings/A.cpp|QString v = QStringLiteral("2.1.0");'
  'Classes/App/B.cpp|#include "Classes/App/BridgeSupport.h"
post(HandleMessageNotification, {{QStringLiteral("UserJid"), jid}});'
)
for plant in "${plants[@]}"; do
  file=${plant%%|*}
  printf '%s\n' "${plant#*|}" > "$tree/$file"
  if bash "$root/tests/check_names.sh" "$tree" > /dev/null; then
    echo "FAIL: not caught in $file: ${plant#*|}"
    status=1
  fi
  rm "$tree/$file"
done
exit $status
