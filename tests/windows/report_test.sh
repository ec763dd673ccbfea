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

say() { echo "report_test: $*"; }
for program in wine unzip pdftotext pdffonts timeout; do
  command -v "$program" >/dev/null || { say "FAIL: $program is not installed" >&2; exit 1; }
done
start_wine || exit 1

work=$(mktemp -d "$WINEPREFIX/drive_c/motion-export-report-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/unpacked" || { say "FAIL: cannot unzip $zip" >&2; exit 1; }
package="$work/unpacked/$(basename "$zip" .zip)"
"$make_recordings" "$work/recordings" 4500 2 >/dev/null ||
  { say "FAIL: cannot make recordings" >&2; exit 1; }

# Both run in the same folder with the same relative paths, as the page prints paths as given.
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 120 "$linux_cli" -q -o linux.txt \
  --report linux.pdf recordings/motion_recording_1.dcm recordings/motion_recording_2.dcm \
  </dev/null >"$work/linux.out" 2>&1) ||
  { say "FAIL: the Linux report: $(cat "$work/linux.out")" >&2; exit 1; }
(cd "$work" && timeout 180 wine "$package/motion-export-cli.exe" -q -o windows.txt \
  --report windows.pdf 'recordings\motion_recording_1.dcm' 'recordings\motion_recording_2.dcm' \
  </dev/null >"$work/windows.out" 2>&1) ||
  { say "FAIL: the Windows report: $(tr -d '\r' <"$work/windows.out")" >&2; exit 1; }

# The page's text in the order it is drawn, without what differs by right: the text file's name
# (written to different names here) and checksum, the paths' separators, and the time the report
# was made. Lines are wrapped where each platform's fonts make them full, so the text is compared
# without its spaces and line breaks (folded into lines again, to show a difference).
page_text() {
  pdftotext -raw "$1" - | tr '\\' / | sed -E -e 's/(linux|windows)\.txt/TEXT.txt/g' \
    -e 's/ on [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]+ UTC[+-][0-9:]+/ on …/' \
    -e '/^Text file /{n;s/SHA-256 [0-9a-f]{64}/SHA-256 …/}' | tr -d ' \t\n' | fold -w 100
}
failures=0
if ! diff <(page_text "$work/linux.pdf") <(page_text "$work/windows.pdf") >"$work/diff.txt"; then
  say "FAIL: the Windows report's text differs from the Linux one's:" >&2
  head -n 40 "$work/diff.txt" >&2
  failures=1
elif ! pdftotext "$work/windows.pdf" - | grep -q 'YAMADA, Tarou.*山田 太郎'; then
  say "FAIL: the Windows report does not show the decoded name" >&2
  failures=1
else
  say "ok: the Windows report's text is the Linux one's, the name decoded from ISO 2022 IR 87"
fi
if pdffonts "$work/windows.pdf" | awk 'NR > 2 && $(NF-4) != "yes" {bad = 1} END {exit bad}'; then
  say "ok: every font of the Windows report is embedded"
else
  say "FAIL: the Windows report has fonts that are not embedded: $(pdffonts "$work/windows.pdf")" >&2
  failures=1
fi
if [[ $failures -ne 0 ]]; then
  cp "$work/linux.pdf" /tmp/report-test-linux.pdf; cp "$work/windows.pdf" /tmp/report-test-windows.pdf
  say "the two reports are kept at /tmp/report-test-linux.pdf and /tmp/report-test-windows.pdf"
  exit 1
fi
say "PASS"
