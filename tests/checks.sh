# Sourced by the shell tests that go on after a failed check and give one verdict at the end.
# Set check_name first: say, fail and pass print lines led by it; fail counts the failure and the
# test goes on; finish_checks [NOTE] ends the test with PASS, or with how many checks failed (and
# NOTE) and status 1. stop is for a failure the test cannot go on from: it ends the test at once.
failures=0
say() { echo "$check_name: $*"; }
fail() {
  say "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { say "ok: $*"; }
stop() {
  say "FAIL: $*" >&2
  exit 1
}
finish_checks() {
  if [[ $failures -ne 0 ]]; then
    say "$failures check(s) failed${1:+; $1}"
    exit 1
  fi
  say "PASS"
}

# require_programs PROGRAM...: stops the test when one of them is not installed.
require_programs() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || stop "$program is not installed"
  done
}
