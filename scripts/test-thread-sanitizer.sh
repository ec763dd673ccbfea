#!/usr/bin/env bash
# Installs what is missing, builds the tests of the text file and of the motion figures with
# ThreadSanitizer into build-tsan/ (clang, CMake preset "tsan"; only those tests and the libraries
# they test) and runs them. The worker threads that format the text file's rows, and those that
# work out the figures of the motion columns, may meet only where they synchronise: any data race
# ends the test it happens in with a failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-dependencies.sh"
cd "$root"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)"
ctest --preset tsan
