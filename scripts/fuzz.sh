#!/usr/bin/env bash
# Fuzzes the reading of a chosen file: arbitrary bytes go through the export run as a chosen
# DICOM file would (read, channels extracted, text file written), under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
#   bash scripts/fuzz.sh [SECONDS]
#
# Installs what is missing, builds build-fuzz/ with clang and libFuzzer (CMake preset "fuzz"),
# writes the seed recordings (the sample recordings and the test fixtures' shapes in every
# transfer syntax) and fuzzes for SECONDS (default 60) in one process. The corpus grows in
# build-fuzz/fuzz-corpus/ from run to run.
# Any crash, sanitizer report, leak, hang (10 s for one input) or allocation above 256 MiB fails
# the run; the input that caused it is kept in build-fuzz/fuzz-findings/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"

"$root/scripts/install-dependencies.sh"
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$(nproc)" >/dev/null)

seeds="$build/fuzz-seeds"
corpus="$build/fuzz-corpus"
findings="$build/fuzz-findings"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$findings"
"$build/fuzz/make_fuzz_seeds" "$seeds/fixtures"
"$build/tools/make_sample_recordings" "$seeds/samples" >/dev/null
"$build/tools/make_sample_recordings" "$seeds/short samples" 40 2 >/dev/null

log="$build/fuzz.log"
echo "fuzz: read_waveform_fuzzer for ${seconds}s (log: $log)"
status=0
"$build/fuzz/read_waveform_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=256 -print_final_stats=1 -dict="$root/fuzz/dicom.dict" \
  -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?

done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
if [[ $status -ne 0 || -z $done_line ]]; then
  echo "fuzz: FAIL: libFuzzer exited with status $status; the end of its log:" >&2
  tail -n 60 "$log" >&2
  echo "fuzz: inputs that failed are kept in $findings:" >&2
  ls -l "$findings" >&2
  exit 1
fi
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz: no findings; $executions executions; $(echo "$done_line" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*')"
