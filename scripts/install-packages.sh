#!/usr/bin/env bash
# Installs the Debian packages named that are not installed yet:
#   scripts/install-packages.sh <who asks> <package>...
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <who asks> <package>..." >&2; exit 1; }
who=$1
shift
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
missing=()
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "$who: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
