#!/usr/bin/env bash
# Cross-builds the programs and the test suite for 64-bit Windows into build-windows/, with
# Debian's MinGW-w64 toolchain and the dependency prefix (built first if it is missing, see
# build-prefix.sh). Installs what is missing. CTest runs the Windows tests under Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/environment.sh"
"$windows_scripts/install-dependencies.sh"
prefix=$("$windows_scripts/build-prefix.sh" | tail -n 1)
# Building runs the test programs under Wine to list their tests.
start_wine
configure_log=$(mktemp)
trap 'rm -f "$configure_log"' EXIT
cmake -S "$project_root" -B "$windows_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$project_root/cmake/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DZLIB_USE_STATIC_LIBS=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$windows_scripts/wine-run.sh;$prefix" >"$configure_log" ||
  { cat "$configure_log"; exit 1; }
# What this build leaves out, and why.
sed -n 's/^-- \(Not .*\)/windows build: \1/p' "$configure_log"
cmake --build "$windows_build" -j"$(nproc)"
echo "$prefix" >"$windows_build/dependency-prefix"
