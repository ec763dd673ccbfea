#!/usr/bin/env bash
# The Windows package's motion-export-cli under Wine against a real archive, Orthanc, run on this
# Linux machine on free loopback ports: the same archive tests the Linux build passes (listing,
# fetching by C-GET and C-MOVE and exporting as the files given, archives not there or refusing
# us, TLS verified and never plain; the report filed, or refused with the archive's status), with
# Wine put before the program.
#
#   archive_test.sh ZIP LINUX_MAKE_SAMPLE_RECORDINGS LINUX_FAKE_ARCHIVE WINDOWS_STORE_RUN
#
# WINDOWS_STORE_RUN is the Windows build's store_into_archive_run.exe (the client's C-STORE alone).
#
# Needs wine, unzip, python3 and orthanc. Every wait is bounded (the tests' own timeouts).
set -u
if [[ $# -ne 4 ]]; then
  echo "usage: archive_test.sh ZIP LINUX_MAKE_SAMPLE_RECORDINGS LINUX_FAKE_ARCHIVE WINDOWS_STORE_RUN" >&2
  exit 2
fi
zip=$1
make_recordings=$2
fake_archive=$3
store_run=$4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/windows/environment.sh"
unset WINEPATH

check_name=archive_test
source "$here/../checks.sh"
require_programs wine unzip python3 timeout
start_wine || exit 1

work=$(mktemp -d "$WINEPREFIX/drive_c/motion-export-archive-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/unpacked" || stop "cannot unzip $zip"
package="$work/unpacked/$(basename "$zip" .zip)"

# The tests give the program absolute Linux paths, which Wine reads on drive Z: (the Linux file
# system) when the program starts in a folder of that drive, as here. The C-STORE driver of the
# Windows build runs beside the package's DLLs.
tests_folder=$(mktemp -d) || stop "cannot make a folder for the tests"  # on drive Z:
trap 'rm -rf "$work" "$tests_folder"' EXIT
cp "$store_run" "$package/" || stop "cannot copy $store_run"
store_run="$package/$(basename "$store_run")"
for test in archive_cli file_report; do
  if (cd "$tests_folder" && timeout 900 python3 "$here/../archive/${test}_test.py" \
    --cli "$package/motion-export-cli.exe" --sample-maker "$make_recordings" \
    --fake-archive "$fake_archive" $([[ $test == archive_cli ]] && echo --store-run "$store_run") \
    --runner wine \
    >"$work/$test.out" 2>&1); then
    pass "$test passes with the Windows program under Wine"
  else
    fail "$test fails with the Windows program under Wine:"$'\n'"$(tail -n 60 "$work/$test.out")"
  fi
done
finish_checks
