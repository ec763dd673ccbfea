#!/usr/bin/env python3
"""The project's documents, README.md and docs/*.md, read as GitHub and the source archive show
them: every relative link leads to a file or folder of the project, every #anchor to a heading of
the document it names, every image is there, and every guide in docs/ is reached from the README.

    docs_links_test.py SOURCE_FOLDER

Anchors are made from headings as GitHub makes them: the heading's text without its markup,
lower case, each space a '-', punctuation dropped (letters, digits, '-' and '_' stay), and a
second heading of the same anchor given '-1', a third '-2'. Links to other sites (http:, mailto:
and the like) are not followed. In a git checkout, a linked file must also be known to git, as the
source archive (git archive) holds only those.
"""
import os
import re
import subprocess
import sys
from urllib.parse import unquote

CHECK = "docs_links"
failures = []


def fail(message):
    failures.append(message)
    print(f"{CHECK}: FAIL: {message}", file=sys.stderr)


FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)[ \t]*#*[ \t]*$")
# A code span, which may run over a line break but not over a blank line.
CODE_SPAN = re.compile(r"(`+)((?:(?!\n[ \t]*\n).)+?)\1", re.DOTALL)
# [text](target) and ![alt](target), with an optional "title"; the text may run over a line break
# and hold one level of brackets (a link around an image, say).
INLINE_LINK = re.compile(
    r"(!?)\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]\n]+\]:[ \t]*<?(\S+?)>?(?:[ \t]+.*)?$", re.MULTILINE)
HTML_TARGET = re.compile(r"<(?:img|a)\b[^>]*?\b(src|href)\s*=\s*\"([^\"]*)\"", re.IGNORECASE)
HTML_ANCHOR = re.compile(r"<a\b[^>]*?\b(?:name|id)\s*=\s*\"([^\"]*)\"", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def blank(match):
    """The matched text as spaces, its line breaks kept, so that line numbers stay right."""
    return re.sub(r"[^\n]", " ", match.group(0))


def prose(text):
    """The text with fenced code blocks and code spans blanked out, line for line."""
    lines, fence = [], None
    for line in text.split("\n"):
        opened = FENCE.match(line)
        if fence:
            if opened and opened.group(1)[0] == fence[0] and len(opened.group(1)) >= len(fence):
                fence = None
            lines.append("")
            continue
        if opened:
            fence = opened.group(1)
            lines.append("")
            continue
        lines.append(line)
    return CODE_SPAN.sub(blank, "\n".join(lines))


def heading_text(markdown):
    """A heading's text as it is shown: code spans, links, emphasis and HTML tags reduced to text."""
    spans = []

    def keep(match):
        spans.append(match.group(2))
        return f"\0{len(spans) - 1}\0"

    text = CODE_SPAN.sub(keep, markdown)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    text = re.sub(r"\*+|(?<!\w)_+|_+(?!\w)", "", text)
    return re.sub(r"\0(\d+)\0", lambda m: spans[int(m.group(1))], text)


def anchors_of(path):
    """The anchors GitHub gives the headings (and named HTML anchors) of a Markdown file."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    anchors, seen = set(), {}
    fence = None
    for line in text.split("\n"):
        opened = FENCE.match(line)
        if fence:
            if opened and opened.group(1)[0] == fence[0] and len(opened.group(1)) >= len(fence):
                fence = None
            continue
        if opened:
            fence = opened.group(1)
            continue
        anchors.update(HTML_ANCHOR.findall(line))
        heading = HEADING.match(line)
        if not heading:
            continue
        slug = heading_text(heading.group(2)).strip().lower()
        slug = "".join(c for c in slug if c.isalnum() or c in "-_ ").replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else f"{slug}-{count}")
    return anchors


def known_to_git(root):
    """The files git knows in a checkout whose top is root (None elsewhere, as in the archive)."""
    try:
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"],
                             capture_output=True, text=True, timeout=60)
        if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(root):
            return None
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z"],
                                capture_output=True, text=True, timeout=60, check=True)
    except (OSError, subprocess.SubprocessError):
        return None
    files = set(filter(None, listed.stdout.split("\0")))
    folders = {os.path.dirname(f) for f in files}
    for folder in list(folders):
        while folder:
            folder = os.path.dirname(folder)
            folders.add(folder)
    return files | folders


def main():
    if len(sys.argv) != 2:
        print("usage: docs_links_test.py SOURCE_FOLDER", file=sys.stderr)
        return 2
    root = os.path.realpath(sys.argv[1])
    docs_folder = os.path.join(root, "docs")
    documents = [os.path.join(root, "README.md")]
    if os.path.isdir(docs_folder):
        documents += sorted(os.path.join(docs_folder, name) for name in os.listdir(docs_folder)
                            if name.endswith(".md"))
    tracked = known_to_git(root)
    anchors = {}
    linked_from_readme = set()
    links = 0

    for document in documents:
        shown = os.path.relpath(document, root)
        if not os.path.isfile(document):
            fail(f"{shown} is missing")
            continue
        with open(document, encoding="utf-8") as f:
            text = f.read()
        text = prose(text)
        line_of = lambda offset: text.count("\n", 0, offset) + 1
        targets = [(m.group(1) == "!", m.group(3), m.start()) for m in INLINE_LINK.finditer(text)]
        targets += [(False, m.group(1), m.start()) for m in REFERENCE_DEFINITION.finditer(text)]
        targets += [(m.group(1).lower() == "src", m.group(2), m.start())
                    for m in HTML_TARGET.finditer(text)]
        # What looks like a link but was not read as one would go unchecked: say so instead.
        unread = REFERENCE_DEFINITION.sub(blank, INLINE_LINK.sub(blank, text))
        for m in re.finditer(r"\]\(", unread):
            fail(f"{shown}:{line_of(m.start())}: a link this check cannot read; write it "
                 "[text](target)")
        for image, target, offset in targets:
            where = f"{shown}:{line_of(offset)}: {'image' if image else 'link'} ({target})"
            if not target:
                fail(f"{where} leads nowhere")
                continue
            if SCHEME.match(target) or target.startswith("//"):
                continue
            links += 1
            path_part, _, anchor = target.partition("#")
            path_part = unquote(path_part)
            if path_part.startswith("/"):
                fail(f"{where}: an absolute path, which neither GitHub nor the source archive "
                     "resolves; give it relative to the document")
                continue
            # "#anchor" alone is a heading of this document.
            resolved = os.path.realpath(os.path.join(os.path.dirname(document), path_part)
                                        if path_part else document)
            relative = os.path.relpath(resolved, root)
            if relative == ".." or relative.startswith(".." + os.sep):
                fail(f"{where} leads out of the project")
                continue
            if not os.path.exists(resolved):
                fail(f"{where}: there is no {relative}")
                continue
            if (tracked is not None and relative != "."
                    and relative.replace(os.sep, "/") not in tracked):
                fail(f"{where}: {relative} is not known to git, so the source archive would "
                     "not hold it")
                continue
            if image and not os.path.isfile(resolved):
                fail(f"{where}: {relative} is not a file")
                continue
            if document == documents[0]:
                linked_from_readme.add(resolved)
            if anchor:
                if not resolved.endswith(".md") or not os.path.isfile(resolved):
                    fail(f"{where}: #{anchor} names a heading, but {relative} is no Markdown file")
                    continue
                if resolved not in anchors:
                    anchors[resolved] = anchors_of(resolved)
                if unquote(anchor) not in anchors[resolved]:
                    fail(f"{where}: {relative} has no heading whose anchor is #{anchor}")

    for document in documents[1:]:
        if os.path.realpath(document) not in linked_from_readme:
            fail(f"{os.path.relpath(document, root)} is not linked from README.md, so nobody "
                 "who starts there finds it")

    if links == 0:
        fail("no relative link found at all: the documents are not being read")
    if failures:
        print(f"{CHECK}: {len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print(f"{CHECK}: ok: {links} relative links and images in {len(documents)} documents lead "
          "where they say")
    print(f"{CHECK}: PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
