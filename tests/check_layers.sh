#!/usr/bin/env bash
# Fails when a layer includes a layer above it, or when core/ includes Qt.
set -u
root=${1:-.}
cd "$root" || exit 2
status=0
check() {  # folder, forbidden include pattern, reason
  local hits
  hits=$(grep -rnE "^\s*#\s*include\s*[<\"]($2)" "$1" 2>/dev/null || true)
  if [ -n "$hits" ]; then
    echo "$3:"
    echo "$hits"
    status=1
  fi
}
only() {  # folder of Classes/, the Classes/ folders it may include besides itself
  local allowed="$1" hits
  [ -n "$2" ] && allowed="$1|$2"
  hits=$(grep -rnE "^\s*#\s*include\s*[<\"]Classes/" "Classes/$1" 2>/dev/null |
    grep -vE "^[^:]*:[0-9]+:\s*#\s*include\s*[<\"]Classes/($allowed)/" || true)
  if [ -n "$hits" ]; then
    echo "Classes/$1/ may include only ${2:+Classes/$2/ and }itself from Classes/:"
    echo "$hits"
    status=1
  fi
}
check core 'Q[A-Za-z]+|Qt[A-Za-z]*/|platform/|Classes/' "core/ must not include Qt, platform/ or Classes/"
check platform 'Classes/' "platform/ must not include Classes/"
# The application's lower folders (the map at the top of Classes/CMakeLists.txt).
only Support ''
only Widgets 'Support'
only Bridges 'Support'
only Store 'Support|Bridges'
exit $status
