#!/usr/bin/env bash
# Copies into FOLDER every DLL that its programs, DLLs and plugins (FOLDER/*.exe, *.dll,
# */*.dll) import, and the DLLs those import in turn, from the first SEARCH_FOLDER that has it.
# Windows' own DLLs, listed in windows-dlls.txt, stay out. Any other DLL found in no
# SEARCH_FOLDER fails the run, named with what imports it: it would be missing on users' machines.
#
#   collect-dlls.sh FOLDER SEARCH_FOLDER...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
folder=$1
shift
search=("$@")
declare -A windows_own=()
while read -r dll; do
  windows_own[${dll,,}]=1
done < <(sed 's/#.*//' "$here/windows-dlls.txt" | grep -v '^\s*$')
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
shopt -s nullglob
pending=("$folder"/*.exe "$folder"/*.dll "$folder"/*/*.dll)
declare -A seen=()
missing=()
while [[ ${#pending[@]} -gt 0 ]]; do
  binary=${pending[0]}
  pending=("${pending[@]:1}")
  while IFS= read -r dll; do
    key=${dll,,}
    [[ -n ${seen[$key]:-} ]] && continue
    seen[$key]=1
    found=
    for place in "${search[@]}"; do
      if [[ -f $place/$dll ]]; then
        cp "$place/$dll" "$folder/"
        pending+=("$folder/$dll")
        found=yes
        break
      fi
    done
    if [[ -z $found && -z ${windows_own[$key]:-} ]]; then
      missing+=("$dll (imported by ${binary#"$folder"/})")
    fi
  done < <(imports "$binary")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "package: not found in ${search[*]}, and not one of Windows' own DLLs" \
    "(scripts/windows/windows-dlls.txt):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
