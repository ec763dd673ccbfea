#!/usr/bin/env bash
# Fuzzes the reading of a chosen file: arbitrary bytes go through the export run as a chosen
# DICOM file would (read, channels extracted, text file written, the motion figures worked out and
# written for people, the identifiers a report prints decoded), under AddressSanitizer and
# UndefinedBehaviorSanitizer. A quarter of the time goes to the decoding of text values by their
# Specific Character Set (dicom_text_fuzzer: arbitrary bytes as (0008,0005) and a value).
#
#   bash scripts/fuzz.sh [SECONDS]
#
# Installs what is missing, builds build-fuzz/ with clang and libFuzzer (CMake preset "fuzz"),
# writes the seed recordings (the sample recordings and the test fixtures' shapes in every
# transfer syntax) and fuzzes for SECONDS (default 60) in all, one process per target. The corpora
# grow in build-fuzz/fuzz-corpus/ and build-fuzz/fuzz-text-corpus/ from run to run.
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

# The text decoding's quarter of the time, at least a second; none below two seconds in all, as
# libFuzzer takes -max_total_time=0 for no limit.
text_seconds=$((seconds / 4))
if ((seconds < 2)); then
  text_seconds=0
elif ((text_seconds < 1)); then
  text_seconds=1
fi
waveform_seconds=$((seconds - text_seconds))

# Runs fuzz target $1 for $2 seconds with dictionary $3 on the corpus folders that follow.
fuzz() {
  local target=$1 time=$2 dictionary=$3
  shift 3
  local log="$build/$target.log"
  echo "fuzz: $target for ${time}s (log: $log)"
  local status=0
  "$build/fuzz/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=256 -print_final_stats=1 -dict="$dictionary" \
    -artifact_prefix="$findings/" "$@" >"$log" 2>&1 || status=$?

  local done_line
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  if [[ $status -ne 0 || -z $done_line ]]; then
    echo "fuzz: FAIL: libFuzzer exited with status $status; the end of its log:" >&2
    tail -n 60 "$log" >&2
    echo "fuzz: inputs that failed are kept in $findings:" >&2
    ls -l "$findings" >&2
    exit 1
  fi
  local executions
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $target: no findings; $executions executions; $(echo "$done_line" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*')"
}

fuzz read_waveform_fuzzer "$waveform_seconds" "$root/fuzz/dicom.dict" "$corpus" "$seeds"
if ((text_seconds > 0)); then
  text_corpus="$build/fuzz-text-corpus"
  mkdir -p "$text_corpus"
  fuzz dicom_text_fuzzer "$text_seconds" "$root/fuzz/dicom_text.dict" "$text_corpus" \
    "$root/fuzz/dicom_text_seeds"
fi
