#!/usr/bin/env bash
# Makes the Debian package, motion-export_VERSION_amd64.deb:
#
#   bash scripts/package-deb.sh [BUILD_FOLDER [OUT_FOLDER]]
#
# Configures BUILD_FOLDER (default build/) when it is not yet, builds the programs, the figure
# module and the manual pages there, and packages them with CPack into OUT_FOLDER (default
# BUILD_FOLDER). The package holds the project's source archive of HEAD
# (scripts/source-archive.sh): commit first, as uncommitted changes are in the programs but not in
# the archive. The .deb's path is the last line printed. Needs dpkg-dev (dpkg-shlibdeps works out
# the package's dependencies).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$build}"

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target motion-export motion-export-cli motion-figure-image man_pages
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  echo "package-deb: cpack failed (its output above)" >&2
  exit 1
}
# The source archive's warning of uncommitted changes, which cpack keeps in its log.
grep -h "source-archive: warning" "$out/cpack.log" >&2 || true
version=$(sed -nE 's/^project\([^)]*VERSION[[:space:]]+([0-9][0-9.]*).*/\1/p' "$root/CMakeLists.txt")
deb="$out/motion-export_${version}_$(dpkg --print-architecture).deb"
if [[ ! -f $deb ]]; then
  echo "package-deb: cpack made no $deb" >&2
  exit 1
fi
echo "$deb"
