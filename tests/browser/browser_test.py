"""The browser build in headless Chromium: the page, frames against the Linux
capture tool pixel for pixel, keys, and leaving the page.

  browser_test.py WEB_DIR CAPTURE COMPARE_PNG OUTPUT_DIR

WEB_DIR holds index.html, anemometer.js and anemometer.wasm (the release's
web bundle, unpacked), served as any static host serves it, without special
headers; CAPTURE is the Linux anemometer-capture and COMPARE_PNG the picture
comparison tool. On a
failing picture the actual (browser), the reference (Linux) and a diff image
are left in OUTPUT_DIR. Exit code 0 when every case passes.
"""

import os
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

TITLE = "Our Direct3D Program"

# Key names of the capture tool: (KeyboardEvent.code, key, Windows virtual key).
KEYS = {
    "PGUP": ("PageUp", "PageUp", 0x21), "PGDN": ("PageDown", "PageDown", 0x22),
    "LEFT": ("ArrowLeft", "ArrowLeft", 0x25), "UP": ("ArrowUp", "ArrowUp", 0x26),
    "RIGHT": ("ArrowRight", "ArrowRight", 0x27), "DOWN": ("ArrowDown", "ArrowDown", 0x28),
}
for _n in range(1, 8):
    KEYS["F%d" % _n] = ("F%d" % _n, "F%d" % _n, 0x6F + _n)

# Frame, keys (as the capture tool takes them): the picture must equal the
# Linux capture of the same frame and keys, pixel for pixel. Keys need a
# frame of at least 1 (see picture_case).
PICTURE_CASES = [
    (0, ""),
    (15, ""),
    (90, ""),
    (40, "F2"),
    (40, "F5"),
    (40, "F2,F5"),
    (12, "PGUP*10"),
    (6, "LEFT*15,UP*5"),
]


def expand(keys):
    presses = []
    for item in filter(None, keys.split(",")):
        name, _, count = item.partition("*")
        presses += [KEYS[name]] * int(count or "1")
    return presses


# The client area the Linux program's window has (an 800 x 600 window less
# its frame): with the canvas at this size the program hears of no new size,
# keeps its start-up projection and draws what the capture tool draws.
CLIENT = (784, 561)


def fit_canvas(browser, server):
    """Sizes the page's viewport so that the canvas is CLIENT, at one device
    pixel per CSS pixel."""
    browser.navigate(server.url("index.html?hold=0"))
    line = browser.evaluate("document.querySelector('p').getBoundingClientRect().height")
    metrics = dict(width=CLIENT[0], height=CLIENT[1] + int(round(line)), deviceScaleFactor=1,
                   mobile=False)
    browser.call("Emulation.setDeviceMetricsOverride", **metrics)
    browser.navigate(server.url("index.html?hold=0"))
    size = browser.evaluate("(function(r){return [r.width, r.height]})"
                            "(document.getElementById('canvas').getBoundingClientRect())")
    if [round(v) for v in size] != list(CLIENT):
        raise RuntimeError("the canvas is %r, not %r" % (size, CLIENT))
    return metrics


def held_at(browser, frame, seconds=60):
    browser.wait_for("window.anemometer && window.anemometer.standinHeldFrame === %d" % frame,
                     seconds, "frame %d on the canvas" % frame)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def picture_case(browser, server, tools, frame, keys):
    capture, compare, output = tools
    name = "frame%d%s" % (frame, ("-" + keys.replace(",", "-").replace("*", "x")) if keys else "")
    browser.navigate(server.url("index.html?hold=0"))
    check(browser.evaluate("document.title") == TITLE, "the page's title")
    held_at(browser, 0)
    browser.evaluate("window.stillHere = true")
    # Keys reach the program between frames: pressed while frame 0 is held,
    # they act from frame 1 on (a frame with keys is at least frame 1).
    for code, key, virtual_key in expand(keys):
        browser.press(code, key, virtual_key)
    if frame > 0:
        browser.evaluate("window.anemometer.standinResume(%d)" % frame)
        held_at(browser, frame)
    check(browser.evaluate("window.stillHere === true"),
          "a key reloaded or left the page (%s)" % keys)
    actual = os.path.join(output, name + "-browser.png")
    reference = os.path.join(output, name + "-linux.png")
    diff = os.path.join(output, name + "-diff.png")
    with open(actual, "wb") as f:
        f.write(browser.canvas_png())
    arguments = [capture, "--frame", str(frame), "--out", reference]
    if keys:
        arguments += ["--keys", keys]
    subprocess.run(arguments, check=True)
    result = subprocess.run([compare, actual, reference, "--diff", diff, "--max-beyond", "0"],
                            stdout=subprocess.PIPE, universal_newlines=True)
    line = result.stdout.strip()
    check(result.returncode == 0, "%s differs from the Linux capture: %s (see %s)"
          % (name, line, diff))
    for path in (actual, reference, diff):
        os.remove(path)
    return line


def leaving_case(browser, server):
    browser.navigate(server.url("index.html?hold=3"))
    held_at(browser, 3)
    browser.evaluate("localStorage.removeItem('anemometer.exitCode')")
    # Another page of the same site: the program's closing path has run by then.
    browser.navigate(server.url("left-the-page"))
    code = browser.evaluate("localStorage.getItem('anemometer.exitCode')")
    check(code == "0", "leaving the page: exit code %r, not '0'" % code)
    return "exit code 0"


def size_case(browser, server, metrics):
    browser.call("Emulation.setDeviceMetricsOverride", width=1000, height=700,
                 deviceScaleFactor=2, mobile=False)
    try:
        browser.navigate(server.url("index.html?hold=1"))
        held_at(browser, 1)
        css = browser.evaluate("(function(r){return [r.width, r.height]})"
                               "(document.getElementById('canvas').getBoundingClientRect())")
        sent = browser.evaluate("window.anemometer.standinClientSize")
        want = [round(css[0] * 2), round(css[1] * 2)]
        check(sent == want, "client size sent %r, not the canvas's %r in device pixels"
              % (sent, want))
        backing = browser.evaluate("(function(c){return [c.width, c.height]})"
                                   "(document.getElementById('canvas'))")
        check(backing == [800, 600], "the canvas holds %r, not the 800 x 600 back buffer"
              % backing)
    finally:
        browser.call("Emulation.setDeviceMetricsOverride", **metrics)
    return "client %d x %d" % tuple(want)


def version_case(browser, server, capture):
    """The page's footer names the version the capture tool of the same
    build says it belongs to."""
    said = subprocess.run([capture, "--version"], capture_output=True, text=True, check=True)
    want = "anemometer " + said.stdout.split()[-1]
    browser.navigate(server.url("index.html?hold=0"))
    shown = browser.evaluate("document.getElementById('version').textContent")
    check(shown == want, "the footer says %r, not %r" % (shown, want))
    return shown


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    web, capture, compare, output = sys.argv[1:]
    os.makedirs(output, exist_ok=True)
    os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
    server = cdp.Server(web, isolated=False)
    browser = cdp.Browser(os.environ.get("CHROMIUM", "chromium"))
    passed = failed = 0
    try:
        metrics = fit_canvas(browser, server)
    except Exception:
        browser.close()
        server.close()
        raise
    cases = [("frame %d keys %s" % (f, k or "-"),
              lambda f=f, k=k: picture_case(browser, server, (capture, compare, output), f, k))
             for f, k in PICTURE_CASES]
    cases += [("version in the footer", lambda: version_case(browser, server, capture)),
              ("leaving the page", lambda: leaving_case(browser, server)),
              ("client size in device pixels", lambda: size_case(browser, server, metrics))]
    try:
        for name, run in cases:
            started = time.monotonic()
            try:
                detail = run()
                passed += 1
                print("PASS %s (%.1f s): %s" % (name, time.monotonic() - started, detail))
            except Failure as failure:
                failed += 1
                print("FAIL %s: %s" % (name, failure))
            except Exception:
                failed += 1
                print("FAIL %s: %s" % (name, traceback.format_exc().strip()))
            sys.stdout.flush()
    finally:
        browser.close()
        server.close()
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
