"""Every relative link and image in README.md and docs/*.md resolves: the
file or folder it names exists, and a #fragment names a heading of the file
it points into (GitHub's anchors: lower case, punctuation dropped, spaces as
hyphens). Links inside code are not links; http(s) and mailto links are not
followed.

  links.py ROOT [--expect FILE]

Prints one line per broken link, "FILE:LINE: TARGET: why", and exits 1 when
there is any. With --expect, exits 0 exactly when the broken links are the
lines of FILE (the check's own fixture).
"""

import glob
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HTML = re.compile(r"<(?:img|a)\s[^>]*(?:src|href)=\"([^\"]+)\"")
FENCE = re.compile(r"^\s*(```|~~~)")
INLINE_CODE = re.compile(r"`[^`]*`")


def anchors(path):
    """The anchors of a Markdown file's headings, as GitHub makes them."""
    found, seen, fenced = set(), {}, False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if FENCE.match(line):
                fenced = not fenced
            if fenced:
                continue
            heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if not heading:
                continue
            text = INLINE_CODE.sub(lambda m: m.group(0)[1:-1], heading.group(1)).lower()
            slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            found.add(slug if count == 0 else "%s-%d" % (slug, count))
    return found


def links(path):
    """(line number, target) of every link and image outside code."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if fenced:
                continue
            text = INLINE_CODE.sub("", line)
            for pattern in (LINK, HTML):
                for match in pattern.finditer(text):
                    yield number, match.group(1)


def broken(root):
    files = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs",
                                                                              "*.md")))
    problems = []
    for path in files:
        if not os.path.exists(path):
            continue
        shown = os.path.relpath(path, root)
        for number, target in links(path):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue  # http:, https:, mailto:
            name, _, fragment = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
            if not os.path.exists(where):
                problems.append("%s:%d: %s: no such file" % (shown, number, target))
            elif fragment and where.endswith(".md") and fragment not in anchors(where):
                problems.append("%s:%d: %s: no heading for #%s" % (shown, number, target,
                                                                   fragment))
    return problems


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 3) or (len(args) == 3 and args[1] != "--expect"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = broken(args[0])
    for line in problems:
        print(line)
    if len(args) == 3:
        with open(args[2], encoding="utf-8") as f:
            expected = [line.rstrip("\n") for line in f if line.strip()]
        if problems != expected:
            print("expected exactly these broken links:\n  " + "\n  ".join(expected))
            return 1
        print("the fixture's %d broken links found, and no others" % len(expected))
        return 0
    if not problems:
        print("every relative link and image resolves")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
