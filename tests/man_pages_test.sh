#!/usr/bin/env bash
# The manual pages as the build writes them (cmake/man_pages.cmake), read as man and a reader
# meet them:
#   - each page, and its gzip'd copy, formats without a warning (groff -ww, and man --warnings as
#     lintian runs it), lexgrog finds its NAME line for whatis, the copy holds the page and is
#     compressed as Debian wants (max compression, no name, no time), and the page gives the
#     version that the program says;
#   - motion-export-cli(1) lists the options of `motion-export-cli --help`, no more and no fewer,
#     each with the same value name and the same text;
#   - motion-export(1) lists its archive options and no other, and the program does ignore other
#     arguments: with help and version options, and no display, it says what it says without
#     them.
#
#   man_pages_test.sh MAN_FOLDER MOTION_EXPORT_CLI MOTION_EXPORT
set -u
if [[ $# -ne 3 ]]; then
  echo "usage: man_pages_test.sh MAN_FOLDER MOTION_EXPORT_CLI MOTION_EXPORT" >&2
  exit 2
fi
pages=$1
cli=$2
desktop=$3
check_name=man_pages
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
require_programs groff man lexgrog gzip file
export LC_ALL=C.UTF-8
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
version=$("$cli" --version | cut -d' ' -f2)

# A page as text, one line a paragraph (no line is filled to a width), without bold or underline.
page_text() { groff -man -Tutf8 -P-cbou -rLL=5000n "$1"; }
# The lines of one section of that text, up to the next heading.
section() { awk -v name="$2" '/^[A-Z]/ { inside = ($0 == name); next } inside' <(page_text "$1"); }

for program in motion-export motion-export-cli; do
  page="$pages/$program.1"
  if [[ ! -f $page || ! -f $page.gz ]]; then
    fail "$program: no $program.1 and $program.1.gz in $pages"
    continue
  fi
  groff -man -Tutf8 -ww -z "$page" 2>"$work/groff.txt"
  MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page.gz" >/dev/null 2>"$work/man.txt"
  whatis=$(lexgrog "$page.gz" 2>&1)
  if [[ -s $work/groff.txt || -s $work/man.txt ]]; then
    fail "$program: the page does not format cleanly: $(cat "$work/groff.txt" "$work/man.txt")"
  elif [[ $whatis != "$page.gz: \"$program - "* ]]; then
    fail "$program: lexgrog finds no NAME line for whatis: $whatis"
  elif ! gzip -dc "$page.gz" | cmp -s - "$page"; then
    fail "$program: $program.1.gz does not hold $program.1"
  elif [[ $(file -b "$page.gz") != *"max compression"* || $(file -b "$page.gz") == *", was \""* ||
    $(od -An -tu4 -j4 -N4 "$page.gz" | tr -d ' ') != 0 ]]; then
    fail "$program: $program.1.gz is not compressed as gzip -9n does: $(file -b "$page.gz")"
  elif ! grep -qx ".TH ${program^^} 1 \"\" \"motion-export $version\" \"User Commands\"" "$page"; then
    fail "$program: the page's heading does not give version $version: $(grep '^\.TH' "$page")"
  else
    pass "$program(1) formats without a warning, $whatis, gzip -9n, version $version"
  fi
done

# --- motion-export-cli: the options of its --help ----------------------------------------------
# "NAMES|VALUE|TEXT" a line, from the help's layout: an option's line starts with two spaces, its
# names and <VALUE>, then its text, continued on lines indented further.
"$cli" --help | awk '
  /^Options:$/ { inside = 1; next }
  /^$/ { inside = 0 }
  inside && /^  -/ {
    if (entry != "") print entry
    match($0, /^  [^ ].*[^ ]   */); head = substr($0, 3, RLENGTH - 2); text = substr($0, RLENGTH + 1)
    sub(/ +$/, "", head); value = ""
    if (match(head, / <[^>]+>$/)) { value = substr(head, RSTART + 2, RLENGTH - 3); head = substr(head, 1, RSTART - 1) }
    entry = head "|" value "|" text; next
  }
  inside { sub(/^ +/, ""); entry = entry " " $0 }
  END { if (entry != "") print entry }' >"$work/help.txt"
# The same from the page's OPTIONS: a tag line ("-o, --output PATH") indented 7 spaces, then its
# text indented further (a paragraph a line here), up to the first paragraph that is no option's.
section "$pages/motion-export-cli.1" OPTIONS | awk '
  /^       -/ {
    if (entry != "") print entry
    tag = substr($0, 8); value = ""
    if (match(tag, / [A-Z]+$/)) { value = substr(tag, RSTART + 1); tag = substr(tag, 1, RSTART - 1) }
    entry = tag "|" value "|"; expect_text = 1; next
  }
  expect_text && /^              [^ ]/ { sub(/^ +/, ""); entry = entry $0; expect_text = 0; next }
  /^       [^ -]/ { exit }
  END { if (entry != "") print entry }' >"$work/page.txt"
listed=$(wc -l <"$work/help.txt")
if [[ $listed -lt 8 ]]; then
  fail "motion-export-cli --help lists $listed options, too few to compare: $(cat "$work/help.txt")"
elif ! diff "$work/help.txt" "$work/page.txt" >"$work/options.diff"; then
  fail "motion-export-cli(1)'s options are not those of motion-export-cli --help (< help, > page):"$'\n'"$(cat "$work/options.diff")"
else
  pass "motion-export-cli(1) lists the $listed options of motion-export-cli --help, each with its value and text"
fi

# --- motion-export: its archive options, and no other ------------------------------------------
listed=$(section "$pages/motion-export.1" OPTIONS | grep '^ *-' | sed 's/^ *//' | tr '\n' '|')
if [[ $listed != "--archive [NAME]|--patient ID|--archives PATH|" ]]; then
  fail "motion-export(1) lists other options than --archive, --patient and --archives: $listed"
elif ! section "$pages/motion-export.1" OPTIONS | grep -q 'motion-export ignores any other argument it is given'; then
  fail "motion-export(1) does not say that the program ignores other arguments"
else
  pass "motion-export(1) lists --archive, --patient and --archives and says that others are ignored"
fi
# Without a display the program stops at once with its message: arguments it took for options
# would show there (help text, a usage error) or change the message.
no_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$desktop" "$@" \
    </dev/null >"$work/out.txt" 2>"$work/err.txt"
  echo "status $?: $(cat "$work/out.txt" "$work/err.txt")"
}
plain=$(no_display)
with_arguments=$(no_display --help -h --version -o elsewhere.txt -platform offscreen)
if [[ $plain != "status 1: motion-export: no display: "* ]]; then
  fail "motion-export without a display: $plain"
elif [[ $with_arguments != "$plain" ]]; then
  fail "motion-export takes its arguments into account: without them \"$plain\", with them \"$with_arguments\""
else
  pass "motion-export ignores its arguments, options among them"
fi

finish_checks
