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
# that does nothing (`cmd /c exit` takes 0.2 s here). Only such a start is reported and made once
# more. A program that printed anything has run, however soon it failed: its streams and status
# stand as they are, and it is not run again (its side effects would repeat, and a flaky failure
# could hide behind a second run). Its streams are passed on as they come and kept a copy of, to
# tell the two apart. (MOTION_EXPORT_WINE_START_MS changes the 150 ms, for a test on a machine
# too busy to start anything that soon.)
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# Runs wine with its standard output and error each through tee into its own file, in one pipeline
# so that both copies are complete when it ends; pipefail gives wine's status.
run_wine() {
  { wine "$@" 2>&1 1>&3 3>&- | tee "$err" >&2; } 3>&1 | tee "$out"
}
start_ns=$(date +%s%N)
status=0
run_wine "$@" || status=$?
elapsed_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
if (( status != 0 && elapsed_ms < ${MOTION_EXPORT_WINE_START_MS:-150} )) && [[ ! -s $out && ! -s $err ]]; then
  echo "wine-run: Wine ended $1 after $elapsed_ms ms with status $status and no output, before" \
    "the program could have run; starting it once more" >&2
  status=0
  wine "$@" || status=$?
fi
exit "$status"
