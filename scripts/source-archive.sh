#!/usr/bin/env bash
# Writes the project's source archive, the corresponding source the GPL asks to go with every
# package of the programs:
#
#   bash scripts/source-archive.sh OUT_FOLDER
#
# OUT_FOLDER/motion-export-VERSION-source.tar.gz holds the committed tree of HEAD under
# motion-export-VERSION/ (VERSION from CMakeLists.txt's project()). The same commit gives the same
# bytes: git archive takes the commit's time for every file and gzip -n leaves out name and time.
# Uncommitted changes are not in it; a warning on stderr says so. The archive's path is the last
# line printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUT_FOLDER" >&2
  exit 2
fi
out="$1"

# git's own words say why when it cannot (no checkout, no commit, a checkout it does not trust).
if ! git_says=$(git -C "$root" rev-parse --verify HEAD 2>&1 >/dev/null); then
  echo "source-archive: $root is not a git checkout with a commit, and the source archive is" \
    "made from git's HEAD: ${git_says:-no commit}" >&2
  exit 1
fi

version=$(sed -nE 's/^project\([^)]*VERSION[[:space:]]+([0-9][0-9.]*).*/\1/p' "$root/CMakeLists.txt" |
  head -n 1)
if [[ -z $version ]]; then
  echo "source-archive: no VERSION in the project() line of $root/CMakeLists.txt" >&2
  exit 1
fi

if [[ -n $(git -C "$root" status --porcelain --untracked-files=no) ]]; then
  echo "source-archive: warning: $root has uncommitted changes; the archive holds commit" \
    "$(git -C "$root" rev-parse --short HEAD) without them" >&2
fi

mkdir -p "$out"
archive="$(cd "$out" && pwd)/motion-export-$version-source.tar.gz"
name="motion-export-$version"
# Written beside its final name and then moved, so that a failure leaves no half archive behind.
partial="$archive.partial.$$"
trap 'rm -f "$partial"' EXIT
git -C "$root" archive --format=tar --prefix="$name/" HEAD | gzip -n -9 >"$partial"
mv -f "$partial" "$archive"
echo "$archive"
