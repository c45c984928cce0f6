#!/usr/bin/env bash
# Installs what is missing: Debian packages by name, then the front-end's npm
# modules. Safe to run again; does nothing when everything is present.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < "$root/scripts/packages.txt"

# node and npm may come from outside Debian's packages; only ask apt for them
# when the commands are absent.
filtered=()
for pkg in "${missing[@]}"; do
  case "$pkg" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  filtered+=("$pkg")
done

if [ "${#filtered[@]}" -gt 0 ]; then
  echo "Installing: ${filtered[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${filtered[@]}"
fi

if [ -f "$root/web/package-lock.json" ]; then
  stamp="$root/web/node_modules/.corvanta-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$stamp" "$root/web/package-lock.json"; then
    (cd "$root/web" && npm ci --no-audit --no-fund)
    cp "$root/web/package-lock.json" "$stamp"
  fi
fi
