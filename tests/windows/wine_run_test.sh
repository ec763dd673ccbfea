#!/usr/bin/env bash
# scripts/windows/wine-run.sh, CTest's emulator for the Windows build, with a stand-in `wine` on
# PATH that counts its starts and acts as a table of cases says. wine-run.sh starts a program once
# more only when Wine ended it quickly without a word, as when Wine failed to start it at all; a
# program that printed anything ran, and its failure stands. Its streams, its status and its input
# pass through unchanged.
#
#   wine_run_test.sh
set -u
script="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/windows/wine-run.sh"
[[ -f $script ]] || { echo "wine_run: FAIL: no $script" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/motion-export-wine-run.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# The stand-in: each start adds a line to the count file, then the case decides, by its number of
# starts so far: "out:TEXT" prints TEXT on stdout, "err:TEXT" on stderr, "echo" copies stdin to
# stdout, "sleep:S" waits S seconds, "exit:N" ends with status N; steps after "start:K" apply from
# start K on. A failure within 3 s counts as quick here rather than within 0.15 s: a busy machine
# can take longer than that to start even the stand-in.
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$STAND_IN_COUNT"
start=$(wc -l <"$STAND_IN_COUNT")
from=1
for step in $STAND_IN_STEPS; do
  case $step in
    start:*) from=${step#start:} ;;
    *) ((start >= from)) || continue
       case $step in
         out:*) echo "${step#out:}" ;;
         err:*) echo "${step#err:}" >&2 ;;
         echo) cat ;;
         sleep:*) sleep "${step#sleep:}" ;;
         exit:*) exit "${step#exit:}" ;;
       esac ;;
  esac
done
exit 0
EOF
chmod +x "$work/bin/wine"
# wine-run.sh asks the cross compiler where the MinGW runtime's DLLs are; the Linux test suite
# runs on machines without it, so a stand-in answers with a folder of the work area.
cat >"$work/bin/x86_64-w64-mingw32-g++-posix" <<'EOF'
#!/usr/bin/env bash
echo "$STAND_IN_RUNTIME/${1#-print-file-name=}"
EOF
chmod +x "$work/bin/x86_64-w64-mingw32-g++-posix"
export STAND_IN_RUNTIME="$work/runtime"
# Settings of the Wine prefix are the stand-in's business; nothing of a real Wine is touched.
export MOTION_EXPORT_WINEPREFIX="$work/wineprefix"
export MOTION_EXPORT_WINE_START_MS=3000

failed=
# check WHAT STEPS STARTS STATUS STDOUT STDERR [STDIN]: wine-run.sh runs the stand-in with STEPS;
# it must have been started STARTS times, and wine-run.sh must end with STATUS and print exactly
# STDOUT and STDERR (a line "wine-run: ..." stands for the notice of a second start).
check() {
  local what=$1 steps=$2 starts=$3 status=$4 expected_out=$5 expected_err=$6 input=${7:-}
  rm -f "$work/count"
  printf '%s' "$input" | STAND_IN_COUNT="$work/count" STAND_IN_STEPS="$steps" \
    PATH="$work/bin:$PATH" timeout 60 bash "$script" "$work/prefix" program.exe --an-argument \
    >"$work/out" 2>"$work/err"
  local got_status=$? got_starts
  got_starts=$(wc -l <"$work/count" 2>/dev/null || echo 0)
  local got_err
  got_err=$(sed 's/^wine-run: .*/wine-run: .../' "$work/err")
  if [[ $got_starts -ne $starts ]]; then
    echo "wine_run: FAIL: $what: the program was started $got_starts times, not $starts" >&2
    failed=yes
  fi
  if [[ $got_status -ne $status ]]; then
    echo "wine_run: FAIL: $what: exit status $got_status, not $status" >&2
    failed=yes
  fi
  if [[ $(cat "$work/out") != "$expected_out" ]]; then
    echo "wine_run: FAIL: $what: stdout is \"$(cat "$work/out")\", not \"$expected_out\"" >&2
    failed=yes
  fi
  if [[ $got_err != "$expected_err" ]]; then
    echo "wine_run: FAIL: $what: stderr is \"$(cat "$work/err")\", not \"$expected_err\"" >&2
    failed=yes
  fi
  if [[ -s $work/count ]] && grep -qv '^program.exe --an-argument$' "$work/count"; then
    echo "wine_run: FAIL: $what: the program was started with other arguments: $(cat "$work/count")" >&2
    failed=yes
  fi
}

notice="wine-run: ..."
#     what                                           steps                        starts status stdout stderr
check "a quick failure with a message"               "err:bad-file exit:1"        1 1 "" "bad-file"
check "a quick failure with output"                  "out:Reading exit:2"         1 2 "Reading" ""
check "a quick failure with both streams"            "out:Reading err:broken exit:3" 1 3 "Reading" "broken"
check "a success"                                    "out:done"                   1 0 "done" ""
check "a silent success"                             ""                           1 0 "" ""
check "a quick silent failure, then a run"           "start:2 out:ran exit:0 start:1 exit:5" \
                                                                                  2 0 "ran" "$notice"
check "a quick silent failure, twice"                "exit:5"                     2 5 "" "$notice"
check "a quick silent failure, then a failing run"   "start:2 err:second start:1 exit:4" \
                                                                                  2 4 "" "$notice
second"
check "a slow silent failure (the program ran)"    "sleep:4 exit:6"             1 6 "" ""
check "the input reaches the program"                "echo exit:0"                1 0 "line one
line two" "" $'line one\nline two\n'

if [[ -n $failed ]]; then exit 1; fi
echo "wine_run: PASS"
