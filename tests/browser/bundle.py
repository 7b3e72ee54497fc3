"""The web bundle's zip as a user unpacks it, before the page test loads the
page from it.

  bundle.py ZIP BUNDLE_DIR OUT_DIR

Unpacks ZIP (anemometer-web-VERSION.zip) into OUT_DIR, which then holds its
one folder anemometer-web-VERSION/, and checks that the zip holds exactly the
files of BUNDLE_DIR (the web build's bundle/), byte for byte, under that one
folder, among them LICENSE and THIRD_PARTY.md (naming Highway and
Emscripten, whose code the page carries, and Highway's licence), and that
the page names its files by relative paths that are in the bundle. Exit code 0 when it does; 1 with a line saying what is wrong.
"""

import os
import re
import shutil
import sys
import zipfile


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    zip_path, bundle, out = sys.argv[1:]
    top = os.path.basename(zip_path)
    if not top.endswith(".zip"):
        fail("%s is not a .zip" % zip_path)
    top = top[:-len(".zip")]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with zipfile.ZipFile(zip_path) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        for name in archive.namelist():
            parts = name.split("/")
            if name.startswith("/") or ".." in parts or parts[0] != top:
                fail("%s is not inside %s/" % (name, top))
        archive.extractall(out)
    unpacked = os.path.join(out, top)
    expected = sorted(os.listdir(bundle))
    got = sorted(n[len(top) + 1:] for n in names)
    if got != expected:
        fail("the zip holds %s, bundle/ holds %s" % (got, expected))
    # The licence and the notices of the code the page carries go with it.
    for notice in ("LICENSE", "THIRD_PARTY.md"):
        if notice not in got:
            fail("the zip holds no %s" % notice)
    with open(os.path.join(unpacked, "THIRD_PARTY.md"), encoding="utf-8") as notices:
        text = notices.read()
    for carried in ("Highway", "Emscripten", "Apache License"):
        if carried not in text:
            fail("THIRD_PARTY.md says nothing of %s" % carried)
    for name in expected:
        with open(os.path.join(bundle, name), "rb") as a, \
                open(os.path.join(unpacked, name), "rb") as b:
            if a.read() != b.read():
                fail("%s differs from bundle/%s" % (name, name))
    # Every file the page names (src, href, or a script's src set in its
    # code, in index.html or the inspector's panel it loads) is a relative
    # path to a file of the bundle.
    named = []
    for source in ("index.html", "frame_panel.js"):
        with open(os.path.join(unpacked, source), encoding="utf-8") as page:
            named += re.findall(r"""(?:\bsrc|\bhref)\s*=\s*["']([^"']+)["']""", page.read())
    if "frame_panel.js" not in named:
        fail("index.html does not load frame_panel.js: %s" % named)
    if "anemometer.js" not in named:
        fail("index.html does not load anemometer.js: %s" % named)
    for link in named:
        if re.match(r"^([a-z]+:|/)", link, re.I):
            fail("index.html names %s, not a relative path" % link)
        if link.split("?")[0].split("#")[0] not in expected:
            fail("index.html names %s, which is not in the bundle" % link)
    print("PASS: %s holds %s, the page names %s" % (os.path.basename(zip_path), ", ".join(got),
                                                     ", ".join(named)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
