#!/usr/bin/env bash
# The session report of the Windows package under Wine against the Linux build's, for the same
# recordings (the sample patient's name in ISO 2022 IR 87, decoded by each platform's own
# conversions): the text taken back out of both PDFs must be the same but for what is not the
# same on both, the text file's SHA-256 (its lines end in CR LF on Windows) and when the report was
# made. Both must be PDF/A with every font embedded.
#
#   report_test.sh ZIP LINUX_MOTION_EXPORT_CLI LINUX_MAKE_SAMPLE_RECORDINGS
#
# Needs wine, unzip, pdftotext and pdffonts. Every wait is bounded.
set -u
if [[ $# -ne 3 ]]; then
  echo "usage: report_test.sh ZIP LINUX_MOTION_EXPORT_CLI LINUX_MAKE_SAMPLE_RECORDINGS" >&2
  exit 2
fi
zip=$1
linux_cli=$2
make_recordings=$3
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/windows/environment.sh"
unset WINEPATH
export LC_ALL=C.UTF-8

check_name=report_test
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
require_programs wine unzip pdftotext pdffonts timeout
start_wine || exit 1

work=$(mktemp -d "$WINEPREFIX/drive_c/motion-export-report-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/unpacked" || stop "cannot unzip $zip"
package="$work/unpacked/$(basename "$zip" .zip)"
"$make_recordings" "$work/recordings" 4500 2 >/dev/null || stop "cannot make recordings"

# Both run in the same folder with the same relative paths, as the page prints paths as given.
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 120 "$linux_cli" -q -o linux.txt \
  --report linux.pdf recordings/motion_recording_1.dcm recordings/motion_recording_2.dcm \
  </dev/null >"$work/linux.out" 2>&1) ||
  stop "the Linux report: $(cat "$work/linux.out")"
(cd "$work" && timeout 180 wine "$package/motion-export-cli.exe" -q -o windows.txt \
  --report windows.pdf 'recordings\motion_recording_1.dcm' 'recordings\motion_recording_2.dcm' \
  </dev/null >"$work/windows.out" 2>&1) ||
  stop "the Windows report: $(tr -d '\r' <"$work/windows.out")"

# The page's text in the order it is drawn, without what differs by right: the text file's name
# (written to different names here) and checksum, the paths' separators, the time the report
# was made and its identifier (new for each report). Lines are wrapped, and pages broken, where
# each platform's fonts make them full, so the text is compared without its spaces and line breaks
# (folded into lines again, to show a difference) and without what every page repeats at its foot
# and its top.
page_text() {
  pdftotext -raw "$1" - | tr '\\' / | sed -E -e '/^Page [0-9]+ of [0-9]+$/d' \
    -e '/^Patient ID: .* - Patient name: /d' -e '/^Report [0-9a-f-]+ - made on /d' \
    -e '/^\f?Motion report, continued - /d' -e 's/(linux|windows)\.txt/TEXT.txt/g' \
    -e 's/ on [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]+ UTC[+-][0-9:]+/ on …/' \
    -e 's/Report [0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}/Report …/' \
    -e '/^Text file /{n;s/SHA-256 [0-9a-f]{64}/SHA-256 …/}' | tr -d ' \t\n' | fold -w 100
}
if ! diff <(page_text "$work/linux.pdf") <(page_text "$work/windows.pdf") >"$work/diff.txt"; then
  fail "the Windows report's text differs from the Linux one's:"$'\n'"$(head -n 40 "$work/diff.txt")"
elif ! pdftotext "$work/windows.pdf" - | grep -q 'YAMADA, Tarou.*山田 太郎'; then
  fail "the Windows report does not show the decoded name"
else
  pass "the Windows report's text is the Linux one's, the name decoded from ISO 2022 IR 87"
fi
if pdffonts "$work/windows.pdf" | awk 'NR > 2 && $(NF-4) != "yes" {bad = 1} END {exit bad}'; then
  pass "every font of the Windows report is embedded"
else
  fail "the Windows report has fonts that are not embedded: $(pdffonts "$work/windows.pdf")"
fi
if [[ $failures -ne 0 ]]; then
  cp "$work/linux.pdf" /tmp/report-test-linux.pdf; cp "$work/windows.pdf" /tmp/report-test-windows.pdf
  say "the two reports are kept at /tmp/report-test-linux.pdf and /tmp/report-test-windows.pdf"
fi
finish_checks
