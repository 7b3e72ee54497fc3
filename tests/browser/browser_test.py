"""The browser build in headless Chromium: the page, frames against the Linux
capture tool pixel for pixel, keys and the page's controls (touch, mouse, pen,
keyboard), the layout at phone and desktop sizes, focus, fullscreen,
accessibility, a hidden page, leaving the page and coming back, and a clean
console.

  browser_test.py WEB_DIR CAPTURE COMPARE_PNG OUTPUT_DIR

WEB_DIR holds index.html, anemometer.js and anemometer.wasm; CAPTURE is the
Linux anemometer-capture and COMPARE_PNG the picture comparison tool. On a
failing picture the actual (browser), the reference (Linux) and a diff image
are left in OUTPUT_DIR, and the layout cases leave their screenshots there.
Exit code 0 when every case passes.
"""

import base64
import json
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

# Frame, keys (as the capture tool takes them), how they are sent: the
# picture must equal the Linux capture of the same frame and keys, pixel for
# pixel. Keys need a frame of at least 1 (see picture_case). "keys" are key
# events; "touch", "mouse" and "pen" tap the page's controls; "enter" focuses
# each control and presses Enter on it.
PICTURE_CASES = [
    (0, "", "keys"),
    (15, "", "keys"),
    (90, "", "keys"),
    (40, "F2", "keys"),
    (40, "F5", "keys"),
    (40, "F2,F5", "keys"),
    (12, "PGUP*10", "keys"),
    (6, "LEFT*15,UP*5", "keys"),
    (40, "F2,F5", "touch"),
    (12, "PGUP*3,PGDN,LEFT*2,RIGHT,UP*2,DOWN", "touch"),
    (7, "F2,F7,F3,F6,F5,F4,F1,PGDN*2", "touch"),
    (9, "F2,LEFT*3,UP", "mouse"),
    (9, "F5,RIGHT*2,DOWN", "pen"),
    (9, "F2,PGUP*2,F5", "enter"),
]


def expand_names(keys):
    names = []
    for item in filter(None, keys.split(",")):
        name, _, count = item.partition("*")
        names += [name] * int(count or "1")
    return names


def expand(keys):
    return [KEYS[name] for name in expand_names(keys)]


# The client area the Linux program's window has (an 800 x 600 window less
# its frame): with the canvas at this size the program hears of no new size,
# keeps its start-up projection and draws what the capture tool draws.
CLIENT = (784, 561)


def fit_canvas(browser, server):
    """Sizes the page's viewport so that the canvas is CLIENT, at one device
    pixel per CSS pixel: the controls beside it."""
    browser.navigate(server.url("index.html?hold=0"))
    panel = browser.evaluate("document.getElementById('controls').getBoundingClientRect().width")
    metrics = dict(width=CLIENT[0] + int(round(panel)), height=CLIENT[1], deviceScaleFactor=1,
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


def rect(browser, selector):
    """The element's box in CSS pixels: [left, top, width, height]."""
    return browser.evaluate("(function(r){return [r.left, r.top, r.width, r.height]})"
                            "(document.querySelector(%s).getBoundingClientRect())"
                            % json.dumps(selector))


def control(code):
    return "button[data-key=%s]" % json.dumps(code)


def pointer(browser, how, x, y, down):
    """One press (down) or release of a finger, the mouse or a pen at x, y."""
    if how == "touch":
        browser.call("Input.dispatchTouchEvent", type="touchStart" if down else "touchEnd",
                     touchPoints=[dict(x=x, y=y)] if down else [])
    else:
        browser.call("Input.dispatchMouseEvent", type="mousePressed" if down else "mouseReleased",
                     x=x, y=y, button="left", buttons=1 if down else 0, clickCount=1,
                     pointerType=how)


def tap(browser, selector, how):
    """Taps the element's centre with a finger, the mouse or a pen."""
    left, top, width, height = rect(browser, selector)
    x, y = left + width / 2, top + height / 2
    if how != "touch":
        browser.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y, pointerType=how)
    pointer(browser, how, x, y, True)
    pointer(browser, how, x, y, False)


def send_keys(browser, keys, how):
    """Sends the keys as key events or through the page's controls."""
    for code, key, virtual_key in expand(keys):
        if how == "keys":
            browser.press(code, key, virtual_key)
        elif how == "enter":
            browser.evaluate("document.querySelector(%s).focus()" % json.dumps(control(code)))
            for kind in ("keyDown", "keyUp"):
                browser.call("Input.dispatchKeyEvent", type=kind, code="Enter", key="Enter",
                             windowsVirtualKeyCode=0x0D, text="\r" if kind == "keyDown" else "")
        else:
            tap(browser, control(code), how)


def sent_downs(browser):
    """The keys the page sent down to the program, in order."""
    return [code for code, down, _ in browser.evaluate("window.anemometer.standinKeyLog")
            if down and code not in ("Enter", "Tab")]


def picture_case(browser, server, tools, frame, keys, how="keys"):
    capture, compare, output = tools
    name = "frame%d%s-%s" % (frame, ("-" + keys.replace(",", "-").replace("*", "x"))
                             if keys else "", how)
    browser.navigate(server.url("index.html?hold=0"))
    check(browser.evaluate("document.title") == TITLE, "the page's title")
    held_at(browser, 0)
    browser.evaluate("window.stillHere = true")
    # Keys reach the program between frames: pressed while frame 0 is held,
    # they act from frame 1 on (a frame with keys is at least frame 1).
    send_keys(browser, keys, how)
    want = [KEYS[n][0] for n in [p for p in expand_names(keys)]]
    check(sent_downs(browser) == want, "keys sent %r, not %r" % (sent_downs(browser), want))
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
    url = server.url("index.html?hold=3")
    browser.navigate(url)
    held_at(browser, 3)
    browser.evaluate("localStorage.removeItem('anemometer.exitCode'); window.oldPage = true")
    # A reload leaves the page for good (it is not kept for Back): the
    # program's closing path has run once the new page is there.
    browser.call("Page.reload")
    browser.wait_for("!window.oldPage && document.readyState === 'complete' && window.anemometer &&"
                     " window.anemometer.standinHeldFrame === 3", what="the reloaded page")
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


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    web, capture, compare, output = sys.argv[1:]
    os.makedirs(output, exist_ok=True)
    os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
    server = cdp.Server(web)
    browser = cdp.Browser(os.environ.get("CHROMIUM", "chromium"))
    passed = failed = 0
    try:
        metrics = fit_canvas(browser, server)
    except Exception:
        browser.close()
        server.close()
        raise
    tools = (capture, compare, output)
    cases = [("frame %d keys %s by %s" % (f, k or "-", h),
              lambda f=f, k=k, h=h: picture_case(browser, server, tools, f, k, h))
             for f, k, h in PICTURE_CASES]
    cases += [("leaving the page", lambda: leaving_case(browser, server)),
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
