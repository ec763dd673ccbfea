#!/usr/bin/env bash
# Makes the package Windows users get: build-windows/motion-export-VERSION-win64.zip, one folder
# with both programs, the figure module, and every DLL and Qt plugin they need. Unzipped
# anywhere, it runs: no installer, no registry, no administrator rights. Builds whatever is
# missing first. The last line printed is the zip's path.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/environment.sh"
"$windows_scripts/build.sh" >&2
prefix=$(cat "$windows_build/dependency-prefix")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_build/CMakeCache.txt")
name="motion-export-$version-win64"
staging="$windows_build/package/$name"
zip="$windows_build/$name.zip"
rm -rf "$staging" "$zip"
mkdir -p "$staging"

# Our programs, and the Qt plugins: the windows platform for the dialog and the trace window,
# the minimal one for --plot's figure, the style that looks like the system, JPEG for saving.
cp "$windows_build/app/motion-export.exe" "$windows_build/app/motion-export-cli.exe" \
  "$windows_build/app/motion-figure-image.dll" "$staging/"
for plugin in platforms/qwindows.dll platforms/qminimal.dll styles/qwindowsvistastyle.dll \
  imageformats/qjpeg.dll; do
  mkdir -p "$staging/$(dirname "$plugin")"
  cp "$prefix/plugins/$plugin" "$staging/$plugin"
done

# Every DLL they load that is not Windows' own, and the DLLs those load in turn: from the
# dependency prefix or the MinGW runtime. Windows' own are the ones found in neither.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
threads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
search=("$prefix/bin" "$runtime" "$threads")
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
pending=("$staging"/*.exe "$staging"/*.dll "$staging"/*/*.dll)
declare -A seen=()
while [[ ${#pending[@]} -gt 0 ]]; do
  binary=${pending[0]}
  pending=("${pending[@]:1}")
  while IFS= read -r dll; do
    key=${dll,,}
    [[ -n ${seen[$key]:-} ]] && continue
    seen[$key]=1
    for folder in "${search[@]}"; do
      if [[ -f $folder/$dll ]]; then
        cp "$folder/$dll" "$staging/"
        pending+=("$staging/$dll")
        break
      fi
    done
  done < <(imports "$binary")
done
x86_64-w64-mingw32-strip --strip-unneeded "$staging"/*.exe "$staging"/*.dll "$staging"/*/*.dll

sed "s/@VERSION@/$version/" "$windows_scripts/package-readme.txt" | sed 's/$/\r/' >"$staging/README.txt"
(cd "$windows_build/package" && zip -q -r -9 "$zip" "$name")
echo "$zip"
