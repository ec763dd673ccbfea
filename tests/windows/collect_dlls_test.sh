#!/usr/bin/env bash
# scripts/windows/collect-dlls.sh, which gathers the package's DLLs, on a probe program that
# imports a DLL of its own besides Windows' and the MinGW runtime's:
#   - with the probe DLL's folder searched: it and the runtime DLLs are copied, Windows' own are
#     not, and the run succeeds;
#   - without it: the run fails, naming the DLL and what imports it, instead of taking it for one
#     of Windows' own.
#
#   collect_dlls_test.sh COLLECT_DLLS_SH PROBE_EXE PROBE_DLL
set -u
collect=$1
probe_exe=$2
probe_dll=$3
check_name=collect_dlls_test
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
threads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
dll_name=$(basename "$probe_dll")

fresh_folder() {
  rm -rf "$work/package"
  mkdir -p "$work/package"
  cp "$probe_exe" "$work/package/"
}

fresh_folder
if ! bash "$collect" "$work/package" "$(dirname "$probe_dll")" "$runtime" "$threads" 2>"$work/err.txt"; then
  fail "with the probe DLL's folder searched, the run failed: $(cat "$work/err.txt")"
elif [[ ! -f $work/package/$dll_name ]]; then
  fail "$dll_name was not copied"
elif ls "$work/package" | grep -qiE '^(kernel32|msvcrt)\.dll$'; then
  fail "one of Windows' own DLLs was copied: $(ls "$work/package")"
else
  pass "found, $dll_name is copied, with: $(ls "$work/package" | grep -v "$(basename "$probe_exe")" | tr '\n' ' ')"
fi

fresh_folder
if bash "$collect" "$work/package" "$runtime" "$threads" 2>"$work/err.txt"; then
  fail "without the probe DLL's folder, the run succeeded: the DLL was taken for one of Windows' own"
elif ! grep -qF "$dll_name (imported by $(basename "$probe_exe"))" "$work/err.txt"; then
  fail "the message does not name $dll_name and what imports it: $(cat "$work/err.txt")"
else
  pass "not found, $dll_name fails the run: $(tr '\n' ' ' <"$work/err.txt")"
fi

finish_checks
