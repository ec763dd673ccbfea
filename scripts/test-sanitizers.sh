#!/usr/bin/env bash
# Installs what is missing, builds the tool and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (clang, CMake preset "asan") and runs the suite.
# Any sanitizer report (memory error, undefined behaviour, leak, an allocation above 256 MiB)
# ends the test it happens in with a failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-dependencies.sh"
cd "$root"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan
