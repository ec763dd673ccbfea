#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: CTest's emulator for the Windows build.
#
#   wine-run.sh DEPENDENCY_PREFIX PROGRAM [ARGUMENTS...]
#
# The program finds the dependency prefix's DLLs (Qt, QCustomPlot) and the MinGW runtime through
# WINEPATH, as it finds them beside itself once packaged.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/environment.sh"
prefix=$1
shift

runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
threads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
export WINEPATH="$(windows_path "$prefix/bin");$(windows_path "$runtime");$(windows_path "$threads")"

# Wine keeps Unix variables named QT_* from Windows programs and hands them WINEQT_* under the
# name QT_*: the tests' platform settings travel that way.
while IFS= read -r name; do
  [[ $name == QT_* ]] && export "WINE$name=${!name}"
done < <(compgen -e)

# Now and then (once in about a thousand starts) Wine fails to start a program at all: it ends
# with a failing status and no output in about 0.1 s, sooner than Wine can run even a program
# that does nothing (`cmd /c exit` takes 0.2 s here). Such a start is reported and made once
# more; a program that ran counts as it ended.
start_ns=$(date +%s%N)
status=0
wine "$@" || status=$?
elapsed_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
if (( status != 0 && elapsed_ms < 150 )); then
  echo "wine-run: Wine ended $1 after $elapsed_ms ms with status $status, before the program" \
    "could have run; starting it once more" >&2
  exec wine "$@"
fi
exit "$status"
