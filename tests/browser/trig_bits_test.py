"""The page's sin and cos (platform/browser_trig.cpp) against the C
library's: tests/browser/trig_bits.cpp built with each, run under node, must
print the same bits.

  trig_bits_test.py NODE PAGE_JS LIBRARY_JS
"""

import subprocess
import sys


def run(node, script):
    return subprocess.run([node, script], stdout=subprocess.PIPE, universal_newlines=True,
                          check=True).stdout.splitlines()


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    node, page, library = sys.argv[1:]
    ours, theirs = run(node, page), run(node, library)
    for line, (a, b) in enumerate(zip(ours, theirs)):
        if a != b:
            print("FAIL line %d: the page's %r, the library's %r" % (line + 1, a, b))
            return 1
    if len(ours) != len(theirs) or not ours:
        print("FAIL: %d lines from the page's, %d from the library's" % (len(ours), len(theirs)))
        return 1
    print("PASS: %s" % ours[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
