#!/usr/bin/env bash
# Installs what is missing, cross-builds the Windows programs and test suite (the dependency
# prefix first, if this machine has none yet), makes the package, and runs, under Wine:
#   1. the test suite, with CTest;
#   2. the package as users get it (tests/windows/package_test.sh): unzipped into an empty
#      folder, both programs run from there, the desktop tool through its dialog under Xvfb, the
#      text file compared byte for byte with the Linux build's;
#   3. the MSI as sites deploy it (tests/windows/msi_test.sh): installed silently into a fresh
#      Wine prefix over an older version, used, a downgrade refused, and uninstalled;
#   4. the session report (tests/windows/report_test.sh): the text of the package's report, the
#      same as the Linux build's for the same recordings.
# Before the build, the signing of the packages (tests/windows/signing_test.sh), on stand-in
# programs and a throwaway certificate.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/environment.sh"
check_name=windows_test
source "$project_root/tests/checks.sh"
source "$project_root/tests/virtual_desktop.sh"
"$windows_scripts/install-dependencies.sh"
bash "$project_root/tests/windows/signing_test.sh" "$windows_scripts/packages-from-folder.sh"
# The Linux build writes the text files the Windows build's must match.
"$project_root/scripts/build.sh" >/dev/null
packages=$("$windows_scripts/package.sh" | tail -n 2)
msi=$(head -n 1 <<<"$packages")
zip=$(tail -n 1 <<<"$packages")
# Some tests make a console of their own, which Wine only makes with a display; Wine is started
# again so that its windows go to that display.
open_desktop motion-export-windows-test
start_xvfb
restart_wine
(cd "$windows_build" && ctest --output-on-failure --timeout 300)
stop_xvfb
status=0
bash "$project_root/tests/windows/package_test.sh" "$zip" \
  "$project_root/build/app/motion-export-cli" "$project_root/build/tools/make_sample_recordings" ||
  status=1
bash "$project_root/tests/windows/msi_test.sh" "$msi" "$zip" \
  "$project_root/build/app/motion-export-cli" "$project_root/build/tools/make_sample_recordings" ||
  status=1
bash "$project_root/tests/windows/report_test.sh" "$zip" \
  "$project_root/build/app/motion-export-cli" "$project_root/build/tools/make_sample_recordings" ||
  status=1
bash "$project_root/tests/windows/archive_test.sh" "$zip" \
  "$project_root/build/tools/make_sample_recordings" "$project_root/build/tests/archive/fake_archive" \
  "$windows_build/tests/archive/store_into_archive_run.exe" || status=1
exit $status
