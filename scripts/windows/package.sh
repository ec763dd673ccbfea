#!/usr/bin/env bash
# Makes the packages Windows users get, both of the same files:
#   - build-windows/motion-export-VERSION-win64.zip, one folder with both programs, the figure
#     module, every DLL and Qt plugin they need, the licence (LICENSE.txt), the notices of every
#     component they hold (NOTICES.txt, licenses\) and this project's source archive
#     (motion-export-VERSION-source.tar.gz). Unzipped anywhere, it runs: no installer, no
#     registry, no administrator rights;
#   - build-windows/motion-export-VERSION-x64.msi, the same installed per machine into Program
#     Files\motion-export, for sites that deploy software centrally (msi.sh).
# With a code-signing certificate in the environment (see sign.sh) the programs, the DLLs and the
# MSI are signed; without one, nothing is, and stderr says so. Builds whatever is missing first.
# The last two lines printed are the MSI's path and then the zip's. A failed run leaves no
# package behind, not even one of an earlier run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/environment.sh"
rm -f "$windows_build"/motion-export-*-win64.zip "$windows_build"/motion-export-*-x64.msi
# A certificate that cannot be used stops the run now, not after the build (trying a key on a
# token takes the cross compiler, hence the dependencies first).
"$windows_scripts/install-dependencies.sh" >&2
"$windows_scripts/sign.sh" --check
"$windows_scripts/build.sh" >&2
prefix=$(cat "$windows_build/dependency-prefix")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_build/CMakeCache.txt")
name="motion-export-$version-win64"
staging="$windows_build/package/$name"
rm -rf "$staging"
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
# dependency prefix or the MinGW runtime. Windows' own are the ones listed in windows-dlls.txt;
# a DLL found in none of the folders and not listed there fails the packaging.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
threads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
"$windows_scripts/collect-dlls.sh" "$staging" "$prefix/bin" "$runtime" "$threads"
x86_64-w64-mingw32-strip --strip-unneeded "$staging"/*.exe "$staging"/*.dll "$staging"/*/*.dll

# The corresponding source of the programs, as the GPL asks: the source archive of the commit
# (source-archive.sh warns when the working tree differs from it).
bash "$project_root/scripts/source-archive.sh" "$staging" >/dev/null

# The licence and the notices of every component whose code the package holds; refused if a
# program or DLL is not in dll-components.txt, a component there has no notice, or the source
# archive is missing.
python3 "$windows_scripts/notices.py" "$staging" "$prefix" "$version" \
  "$windows_scripts/dll-components.txt"
sed "s/@VERSION@/$version/" "$windows_scripts/package-readme.txt" | sed 's/$/\r/' >"$staging/README.txt"
"$windows_scripts/packages-from-folder.sh" "$staging" "$windows_build" "$version"
