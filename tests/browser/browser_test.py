"""The browser build in headless Chromium: the page, frames against the Linux
capture tool pixel for pixel, keys and the page's controls (touch, mouse, pen,
keyboard), the layout at phone and desktop sizes, focus, fullscreen,
accessibility, a hidden page, leaving the page and coming back, and a clean
console.

  browser_test.py WEB_DIR CAPTURE COMPARE_PNG OUTPUT_DIR

WEB_DIR holds index.html, anemometer.js and anemometer.wasm (the release's
web bundle, unpacked), served as any static host serves it, without special
headers; CAPTURE is the Linux anemometer-capture and COMPARE_PNG the picture
comparison tool. On a
failing picture the actual (browser), the reference (Linux) and a diff image
are left in OUTPUT_DIR, and the layout cases leave their screenshots there.
Exit code 0 when every case passes.
"""

import base64
import json
import os
import re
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
# each control and presses Enter on it; "activate" clicks it with no pointer,
# as a screen reader does.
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
    (9, "F4,DOWN*2,F6", "activate"),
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


def fit_canvas(browser, server, client=CLIENT):
    """Sizes the page's viewport so that the canvas is client (CLIENT unless
    told), at one device pixel per CSS pixel: the controls beside it."""
    browser.navigate(server.url("index.html?hold=0"))
    panel = browser.evaluate("document.getElementById('controls').getBoundingClientRect().width")
    metrics = dict(width=client[0] + int(round(panel)), height=client[1], deviceScaleFactor=1,
                   mobile=False)
    browser.call("Emulation.setDeviceMetricsOverride", **metrics)
    browser.navigate(server.url("index.html?hold=0"))
    size = browser.evaluate("(function(r){return [r.width, r.height]})"
                            "(document.getElementById('canvas').getBoundingClientRect())")
    if [round(v) for v in size] != list(client):
        raise RuntimeError("the canvas is %r, not %r" % (size, client))
    return metrics


def held_at(browser, frame, seconds=60):
    browser.wait_for("window.anemometer && window.anemometer.standinHeldFrame === %d" % frame,
                     seconds, "frame %d on the canvas" % frame)


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def run_cases(cases, browser, server):
    """Runs the (name, function) cases whose names match BROWSER_CASES (all
    without it), each printing PASS, SKIP or FAIL with its detail; closes the
    browser and the server at the end. Returns the exit code."""
    only = re.compile(os.environ.get("BROWSER_CASES", ""))
    passed = failed = skipped = 0
    try:
        for name, run in [(n, r) for n, r in cases if only.search(n)]:
            started = time.monotonic()
            try:
                detail = run()
                passed += 1
                print("PASS %s (%.1f s): %s" % (name, time.monotonic() - started, detail))
            except Skip as reason:
                skipped += 1
                print("SKIP %s: %s" % (name, reason))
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
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 0 if failed == 0 else 1


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_placed(browser, selector, name, view, picture, where):
    """The control `selector` (called `name` in messages) is at least 44 CSS
    px each way, inside the viewport view = [width, height], and below or
    beside (`where`) the picture's rectangle."""
    bx, by, bw, bh = rect(browser, selector)
    cx, cy, cw, ch = picture
    check(bw >= 44 and bh >= 44, "%s is %.0f x %.0f CSS px" % (name, bw, bh))
    check(bx >= 0 and by >= 0 and bx + bw <= view[0] + 0.5 and by + bh <= view[1] + 0.5,
          "%s at %r is not inside the viewport %r" % (name, (bx, by, bw, bh), view[:2]))
    if where == "below":
        check(by >= cy + ch - 0.5, "%s is not below the picture" % name)
    else:
        check(bx >= cx + cw - 0.5, "%s is not beside the picture" % name)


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
        elif how == "activate":
            browser.evaluate("document.querySelector(%s).click()" % json.dumps(control(code)))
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


def compare_pictures(tools, name, actual_png, reference_png=None, frame=0, keys="", size=None):
    """The picture (PNG bytes) must equal the reference pixel for pixel: the
    Linux capture of frame and keys (at the client size (width, height) when
    given), or reference_png when given."""
    capture, compare, output = tools
    actual = os.path.join(output, name + "-browser.png")
    reference = os.path.join(output, name + "-reference.png")
    diff = os.path.join(output, name + "-diff.png")
    with open(actual, "wb") as f:
        f.write(actual_png)
    if reference_png is None:
        arguments = [capture, "--frame", str(frame), "--out", reference]
        if keys:
            arguments += ["--keys", keys]
        if size:
            arguments += ["--size", "%dx%d" % tuple(size)]
        subprocess.run(arguments, check=True)
    else:
        with open(reference, "wb") as f:
            f.write(reference_png)
    result = subprocess.run([compare, actual, reference, "--diff", diff, "--max-beyond", "0"],
                            stdout=subprocess.PIPE, universal_newlines=True)
    line = result.stdout.strip()
    check(result.returncode == 0, "%s differs from the reference: %s (see %s)"
          % (name, line, diff))
    for path in (actual, reference, diff):
        os.remove(path)
    return line


def held_picture(browser, server, keys, how, frame):
    """Starts the page held at frame 0, sends the keys (checking that the
    program was sent exactly those), and returns the canvas at frame."""
    browser.navigate(server.url("index.html?hold=0"))
    check(browser.evaluate("document.title") == TITLE, "the page's title")
    held_at(browser, 0)
    browser.evaluate("window.stillHere = true")
    # Keys reach the program between frames: pressed while frame 0 is held,
    # they act from frame 1 on (a frame with keys is at least frame 1).
    send_keys(browser, keys, how)
    want = [KEYS[name][0] for name in expand_names(keys)]
    check(sent_downs(browser) == want, "keys sent %r, not %r" % (sent_downs(browser), want))
    if frame > 0:
        browser.evaluate("window.anemometer.standinResume(%d)" % frame)
        held_at(browser, frame)
    check(browser.evaluate("window.stillHere === true"),
          "a key reloaded or left the page (%s)" % keys)
    return browser.canvas_png()


def case_name(frame, keys, how):
    return "frame%d%s-%s" % (frame, ("-" + keys.replace(",", "-").replace("*", "x"))
                             if keys else "", how)


def picture_case(browser, server, tools, frame, keys, how="keys"):
    png = held_picture(browser, server, keys, how, frame)
    return compare_pictures(tools, case_name(frame, keys, how), png, frame=frame, keys=keys)


# Canvases of other sizes: the program is told the canvas's size in device
# pixels, and its picture must equal the capture tool's with that --size,
# pixel for pixel. Name, the canvas in CSS px beside the controls at one
# device pixel per CSS pixel (or a viewport's metrics), frame, keys.
CANVAS_SIZE_CASES = [
    ("1280 x 800", (1280, 800), 15, "F2"),
    ("1000 x 700", (1000, 700), 9, "LEFT*3,UP"),
    ("a phone's", dict(width=390, height=844, deviceScaleFactor=3, mobile=True), 12, ""),
]


def canvas_size_case(browser, server, tools, fit, canvas, frame, keys):
    if isinstance(canvas, dict):
        browser.call("Emulation.setDeviceMetricsOverride", **canvas)
    else:
        fit_canvas(browser, server, canvas)
    try:
        png = held_picture(browser, server, keys, "keys", frame)
        sent = browser.evaluate("window.anemometer.standinClientSize")
    finally:
        browser.call("Emulation.setDeviceMetricsOverride", **fit)
    check(isinstance(sent, list) and len(sent) == 2, "no client size sent: %r" % sent)
    check(isinstance(canvas, dict) or sent == list(canvas),
          "client size sent %r, not the canvas's %r" % (sent, canvas))
    line = compare_pictures(tools, "canvas-%dx%d" % tuple(sent), png, frame=frame, keys=keys,
                            size=sent)
    return "client %d x %d: %s" % (sent[0], sent[1], line)


def held_control_case(browser, server, tools):
    """A camera control held by a finger repeats as a held key: one press,
    then repeats, then one release; the picture is the capture's for as many
    presses."""
    browser.navigate(server.url("index.html?hold=0"))
    held_at(browser, 0)
    left, top, width, height = rect(browser, control("PageUp"))
    x, y = left + width / 2, top + height / 2
    pointer(browser, "touch", x, y, True)
    time.sleep(1.3)
    pointer(browser, "touch", x, y, False)
    log = browser.evaluate("window.anemometer.standinKeyLog")
    check(all(code == "PageUp" for code, _, _ in log), "other keys sent: %r" % log)
    check(len(log) >= 4 and log[0] == ["PageUp", 1, 0] and log[-1] == ["PageUp", 0, 0]
          and all(entry == ["PageUp", 1, 1] for entry in log[1:-1]),
          "held for 1.3 s: sent %r, not a press, repeats and a release" % log)
    presses = len(log) - 1
    browser.evaluate("window.anemometer.standinResume(4)")
    held_at(browser, 4)
    keys = "PGUP*%d" % presses
    line = compare_pictures(tools, "held-pgup", browser.canvas_png(), frame=4, keys=keys)
    return "%d presses, %s" % (presses, line)


def phone_touch_case(browser, server, tools, metrics):
    """At a phone's size, the controls tapped give the picture the keys give."""
    keys = "F2,PGUP*2,LEFT,UP,F5,F7"
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    browser.call("Emulation.setDeviceMetricsOverride", **PHONE)
    try:
        by_keys = held_picture(browser, server, keys, "keys", 5)
        by_touch = held_picture(browser, server, keys, "touch", 5)
    finally:
        browser.call("Emulation.setDeviceMetricsOverride", **metrics)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=False)
    return compare_pictures(tools, "phone-touch", by_touch, reference_png=by_keys)


PHONE = dict(width=390, height=844, deviceScaleFactor=3, mobile=True)

# Viewports: name, metrics, where the controls go. At each: no scrolling, the
# controls whole and at least 44 CSS px inside the viewport and off the
# picture, the picture's proportions no taller than the program's window and
# those proportions kept where the space is narrower, the back buffer 800 x
# 600 whatever the device pixel ratio, and the model whole on it.
LAYOUTS = [
    ("phone-portrait", PHONE, "below"),
    ("phone-landscape", dict(width=844, height=390, deviceScaleFactor=3, mobile=True), "beside"),
    ("tablet-portrait", dict(width=768, height=1024, deviceScaleFactor=2, mobile=True), "below"),
    ("desktop", dict(width=1280, height=800, deviceScaleFactor=1, mobile=False), "beside"),
    ("desktop-wide", dict(width=1600, height=700, deviceScaleFactor=2, mobile=False), "beside"),
]

# Of the picture on the canvas: the columns and rows holding lit pixels.
LIT_EXTENT = """(function() {
  var c = document.getElementById('canvas');
  var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  var box = [c.width, c.height, -1, -1], lit = 0;
  for (var y = 0; y < c.height; y++) for (var x = 0; x < c.width; x++) {
    var i = 4 * (y * c.width + x);
    if (d[i] + d[i + 1] + d[i + 2] < 96) continue;
    lit++;
    box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
  }
  return {lit: lit, box: box, size: [c.width, c.height]};
})()"""


def layout_case(browser, server, output, metrics, where, name, fit):
    browser.call("Emulation.setDeviceMetricsOverride", **metrics)
    try:
        browser.navigate(server.url("index.html?hold=30"))
        held_at(browser, 30)
        shot = browser.call("Page.captureScreenshot", format="png")["data"]
        with open(os.path.join(output, "layout-%s.png" % name), "wb") as f:
            f.write(base64.b64decode(shot))
        view = browser.evaluate("[innerWidth, innerHeight, document.documentElement.scrollWidth,"
                                " document.documentElement.scrollHeight]")
        check(view[2] <= view[0] and view[3] <= view[1], "the page scrolls: %r" % view)
        canvas = rect(browser, "#canvas")
        area = rect(browser, "#picture")
        cx, cy, cw, ch = canvas
        check(cx >= 0 and cy >= 0 and cx + cw <= view[0] + 0.5 and cy + ch <= view[1] + 0.5,
              "the picture %r leaves the viewport %r" % (canvas, view[:2]))
        window = 784.0 / 561.0
        check(cw / ch >= window * 0.99, "the picture %r is taller than the window's proportions"
              % canvas)
        if area[2] / area[3] < window:
            check(abs(cw / ch - window) < window * 0.01 and abs(cw - area[2]) < 1,
                  "in a narrow space %r the picture %r does not keep 784 x 561" % (area, canvas))
        else:
            check(abs(cw - area[2]) < 1 and abs(ch - area[3]) < 1,
                  "the picture %r does not fill its space %r" % (canvas, area))
        codes = browser.evaluate("Array.prototype.map.call(document.querySelectorAll("
                                 "'#controls button:not([hidden])'), function(b) {"
                                 " return b.dataset.key || b.id; })")
        check(sorted(codes) == sorted([k[0] for k in KEYS.values()] + ["fullscreen", "inspect"]),
              "controls shown: %r" % codes)
        for code in codes:
            check_placed(browser, control(code) if code not in ("fullscreen", "inspect")
                         else "#" + code, code, view, (cx, cy, cw, ch), where)
        scale = metrics["deviceScaleFactor"]
        sent = browser.evaluate("window.anemometer.standinClientSize")
        check(sent == [round(cw * scale), round(ch * scale)],
              "client size sent %r for a picture of %r CSS px at ratio %s" % (sent, canvas, scale))
        picture = browser.evaluate(LIT_EXTENT)
        check(picture["size"] == [800, 600], "the canvas holds %r, not the 800 x 600 back buffer"
              % picture["size"])
        box = picture["box"]
        check(picture["lit"] > 10000 and box[0] > 0 and box[1] > 0 and box[2] < 799
              and box[3] < 599, "the model is cut: lit pixels %d within %r of the 800 x 600"
              % (picture["lit"], box))
    finally:
        browser.call("Emulation.setDeviceMetricsOverride", **fit)
    return "picture %.0f x %.0f, model within %r" % (cw, ch, box)


def focus_case(browser, server):
    """A click on the picture gives it the keys; keys reach the program after
    a control was used, by pointer or by Tab and Space; the keys the program
    does not use stay the browser's."""
    browser.navigate(server.url("index.html?hold=0"))
    held_at(browser, 0)
    browser.evaluate("document.activeElement.blur()")
    tap(browser, "#canvas", "mouse")
    check(browser.evaluate("document.activeElement.id") == "canvas",
          "a click on the picture did not focus it")
    tap(browser, control("F2"), "mouse")
    tap(browser, control("ArrowLeft"), "touch")
    check(browser.evaluate("document.activeElement.id") == "canvas",
          "a control took the focus from the picture")
    browser.press(*KEYS["PGUP"])
    browser.key("Tab", "Tab", 0x09)
    browser.key("Tab", "Tab", 0x09, False)
    focused = browser.evaluate("document.activeElement.dataset.key")
    check(focused == "PageUp", "Tab from the picture went to %r, not the first control" % focused)
    for kind in ("keyDown", "keyUp"):
        browser.call("Input.dispatchKeyEvent", type=kind, code="Space", key=" ",
                     windowsVirtualKeyCode=0x20, text=" " if kind == "keyDown" else "")
    browser.press(*KEYS["F5"])
    downs = sent_downs(browser)
    downs = [code for code in downs if code != "Space"]
    want = ["F2", "ArrowLeft", "PageUp", "PageUp", "F5"]
    check(downs == want, "keys sent %r, not %r" % (downs, want))
    # Whose default action each key keeps: the program's keys are taken from
    # the browser (F5 does not reload), the others are left to it.
    taken = browser.evaluate("""(function() {
      var out = {};
      [['F5', false], ['PageUp', false], ['ArrowDown', false], ['F11', false], ['F12', false],
       ['KeyR', true], ['Tab', false]].forEach(function(k) {
        var e = new KeyboardEvent('keydown', {code: k[0], key: k[0], ctrlKey: k[1],
                                             cancelable: true, bubbles: true});
        document.getElementById('canvas').dispatchEvent(e);
        out[k[0]] = e.defaultPrevented;
      });
      return out;
    })()""")
    want_taken = {"F5": True, "PageUp": True, "ArrowDown": True, "F11": False, "F12": False,
                  "KeyR": False, "Tab": False}
    check(taken == want_taken, "default actions taken %r, not %r" % (taken, want_taken))
    return "keys reach the program after clicks, taps, Tab and Space"


def frame_case(browser, server):
    """Inside a frame of another page, a click on the picture takes the keys
    from the page around it."""
    browser.navigate(server.url("icon.png"))
    browser.evaluate("""document.body.innerHTML = '<input id=other>' +
        '<iframe id=page src="index.html?hold=0" width=900 height=600></iframe>'""")
    inner = "document.getElementById('page').contentWindow"
    browser.wait_for("%s.anemometer && %s.anemometer.standinHeldFrame === 0" % (inner, inner),
                     60, "the page in the frame")
    browser.evaluate("document.getElementById('other').focus()")
    browser.press(*KEYS["F4"])
    where = browser.evaluate("(function(f, c){return [f.left + c.left + c.width / 2,"
                             " f.top + c.top + c.height / 2]})"
                             "(document.getElementById('page').getBoundingClientRect(),"
                             " %s.document.getElementById('canvas').getBoundingClientRect())"
                             % inner)
    for down in (True, False):
        browser.call("Input.dispatchMouseEvent", type="mousePressed" if down else "mouseReleased",
                     x=where[0], y=where[1], button="left", buttons=1 if down else 0,
                     clickCount=1)
    browser.press(*KEYS["F2"])
    log = browser.evaluate("%s.anemometer.standinKeyLog" % inner)
    downs = [code for code, down, _ in log if down]
    check(downs == ["F2"], "the program in the frame was sent %r, not ['F2']" % downs)
    return "keys follow the click into the frame"


def main_url(server):
    return server.url("index.html?hold=100000")


def hidden_case(browser, server, tools):
    """A hidden page presents no frames and sets no timers, and a camera
    control held when it hides is released; shown again, the rotor goes on
    from the frame it stopped after."""
    browser.navigate(main_url(server))
    browser.wait_for("window.anemometer.standinFramesPresented > 5", 60, "frames")
    browser.evaluate("""(function() {
      window.callsWhileHidden = [];
      ['requestAnimationFrame', 'setTimeout', 'setInterval'].forEach(function(name) {
        var original = window[name];
        window[name] = function() {
          if (document.hidden) window.callsWhileHidden.push(name);
          return original.apply(window, arguments);
        };
      });
    })()""")
    left, top, width, height = rect(browser, control("PageUp"))
    pointer(browser, "touch", left + width / 2, top + height / 2, True)
    browser.wait_for("window.anemometer.standinKeyLog.length > 3", 10, "the held control's repeats")
    window = browser.call("Browser.getWindowForTarget")["windowId"]
    browser.call("Browser.setWindowBounds", windowId=window, bounds=dict(windowState="minimized"))
    try:
        browser.wait_for("document.hidden", 10, "the page hidden")
        stopped = browser.evaluate("window.anemometer.standinFramesPresented")
        browser.evaluate("window.anemometer.holdAfterFrame = %d" % (stopped + 2))
        log = browser.evaluate("window.anemometer.standinKeyLog")
        time.sleep(2)
        later = browser.evaluate("window.anemometer.standinFramesPresented")
        calls = browser.evaluate("window.callsWhileHidden")
        log_later = browser.evaluate("window.anemometer.standinKeyLog")
    finally:
        browser.call("Browser.setWindowBounds", windowId=window, bounds=dict(windowState="normal"))
        pointer(browser, "touch", left + width / 2, top + height / 2, False)
    check(later == stopped, "hidden for 2 s: %d frames presented" % (later - stopped))
    check(calls == [], "hidden: the page asked for %r" % calls)
    check(log[-1] == ["PageUp", 0, 0] and log_later == log,
          "the held control was not released on hiding: %r, then %r" % (log[-3:], log_later[-3:]))
    browser.wait_for("!document.hidden", 10, "the page shown")
    held_at(browser, stopped + 2, 30)
    presses = len([entry for entry in log if entry[1]])
    line = compare_pictures(tools, "after-hidden", browser.canvas_png(), frame=stopped + 2,
                            keys="PGUP*%d" % presses)
    return "stopped after frame %d, went on from it: %s" % (stopped - 1, line)


def back_case(browser, server, tools):
    """Leaving the page for another and coming back with Back: the page kept
    by the browser runs on, and keys and controls act again."""
    url = main_url(server)
    browser.navigate(url)
    browser.wait_for("window.anemometer.standinFramesPresented > 5", 60, "frames")
    browser.evaluate("localStorage.removeItem('anemometer.exitCode'); window.stillHere = true")
    browser.navigate(server.url("index.html?another-page"))
    history = browser.call("Page.getNavigationHistory")
    browser.events = []
    browser.call("Page.navigateToHistoryEntry",
                 entryId=history["entries"][history["currentIndex"] - 1]["id"])
    browser.wait_for("location.href === %s && document.readyState === 'complete'"
                     % json.dumps(url), 30, "the page again")
    reasons = [e["params"] for e in browser.events
               if e.get("method") == "Page.backForwardCacheNotUsed"]
    check(browser.evaluate("window.stillHere === true"),
          "Back loaded the page anew instead of restoring it: %r" % reasons)
    check(browser.evaluate("localStorage.getItem('anemometer.exitCode')") is None,
          "the program ended when the page was left for Back")
    shown = browser.evaluate("window.anemometer.standinFramesPresented")
    browser.wait_for("window.anemometer.standinFramesPresented > %d" % (shown + 5), 30,
                     "frames after Back")
    frame = browser.evaluate("window.anemometer.holdAfterFrame ="
                             " window.anemometer.standinFramesPresented + 1")
    held_at(browser, frame)
    tap(browser, control("F2"), "touch")
    browser.press(*KEYS["PGUP"])
    browser.evaluate("window.anemometer.standinResume(%d)" % (frame + 1))
    held_at(browser, frame + 1)
    line = compare_pictures(tools, "after-back", browser.canvas_png(), frame=frame + 1,
                            keys="F2,PGUP")
    return "running again at frame %d: %s" % (frame + 1, line)


def console_case(browser, server):
    """A load, frames, a leave for Back to another page, the way back and the
    end of the program (a leave for good, its pagehide) leave nothing on the
    console but the program's own closing line, and fetch nothing that is
    missing (the page's icon among them)."""
    browser.call("Log.enable")
    browser.call("Network.enable")
    try:
        url = server.url("index.html")
        browser.navigate(url)
        browser.wait_for("window.anemometer.standinFramesPresented > 5", 60, "frames")
        time.sleep(1)
        browser.navigate(server.url("index.html?another-page"), keep_events=True)
        time.sleep(1)
        history = browser.call("Page.getNavigationHistory")
        browser.call("Page.navigateToHistoryEntry",
                     entryId=history["entries"][history["currentIndex"] - 1]["id"])
        browser.wait_for("location.href === %s && document.readyState === 'complete'"
                         % json.dumps(url), 30, "the page again")
        browser.evaluate("window.dispatchEvent(new PageTransitionEvent('pagehide',"
                         " {persisted: false}))")
        time.sleep(0.5)
        browser.evaluate("0")
    finally:
        browser.call("Network.disable")
        browser.call("Log.disable")
    problems = []
    ended = 0
    for event in browser.events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            problems.append("exception: %s %s" % (details.get("text"),
                                                  details.get("exception", {}).get("description")))
        elif method == "Log.entryAdded" and params["entry"]["level"] in ("error", "warning"):
            problems.append("%s: %s %s" % (params["entry"]["level"], params["entry"]["text"],
                                           params["entry"].get("url", "")))
        elif method == "Runtime.consoleAPICalled":
            if params["type"] in ("error", "warning", "assert"):
                problems.append("console.%s" % params["type"])
            elif "ended with exit code 0" in str(params["args"]):
                ended += 1
        elif method == "Network.responseReceived" and params["response"]["status"] >= 400:
            problems.append("%d for %s" % (params["response"]["status"], params["response"]["url"]))
    check(problems == [], "the console: %r" % problems)
    check(ended == 1, "the program's closing line logged %d times, not once" % ended)
    # The browser asks for /favicon.ico only for a page that names no icon
    # (and not again once it knows the site has none), so the page must name
    # one that is there.
    icon = browser.evaluate("""(function() {
      var link = document.querySelector('link[rel~=icon]');
      if (!link) return 'no icon named';
      return fetch(link.href).then(function(r) {
        return r.arrayBuffer().then(function(b) {
          var head = Array.prototype.slice.call(new Uint8Array(b, 0, 4));
          return [r.status, r.headers.get('content-type'), head.join(',')];
        });
      });
    })()""")
    check(icon == [200, "image/png", "137,80,78,71"], "the page's icon: %r" % icon)
    return "clean, the program's closing line once"


def accessibility_case(browser, server):
    """The picture is an application with a name and a description of the
    keys; every control has a name naming its key; the text is readable."""
    browser.navigate(server.url("index.html?hold=0"))
    held_at(browser, 0)
    browser.call("Accessibility.enable")
    try:
        nodes = browser.call("Accessibility.getFullAXTree")["nodes"]
    finally:
        browser.call("Accessibility.disable")

    def value(node, field):
        return (node.get(field) or {}).get("value", "")

    apps = [n for n in nodes if value(n, "role") == "application"]
    check(len(apps) == 1, "%d nodes of role application" % len(apps))
    check(TITLE in value(apps[0], "name"), "the picture's name: %r" % value(apps[0], "name"))
    description = value(apps[0], "description")
    for word in ("Page Up", "Arrows", "F1", "F7"):
        check(word in description, "the picture's description lacks %r: %r"
              % (word, description))
    names = [value(n, "name") for n in nodes if value(n, "role") == "button"]
    for label in ("Page Up", "Page Down", "Left arrow", "Right arrow", "Up arrow",
                  "Down arrow", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "Full screen"):
        check(len([n for n in names if n.startswith(label)]) == 1,
              "no one control named %r in %r" % (label, names))
    # Contrast of each control's text, in both of its states, with its
    # background (WCAG's relative luminance; 4.5 for normal text).
    ratios = browser.evaluate("""(function() {
      function lum(c) {
        var v = c.match(/[0-9.]+/g).slice(0, 3).map(function(x) {
          x = x / 255;
          return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4);
        });
        return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
      }
      var out = [];
      Array.prototype.forEach.call(document.querySelectorAll('#controls button'), function(b) {
        var pressed = b.getAttribute('aria-pressed');
        ['true', 'false'].forEach(function(p) {
          b.setAttribute('aria-pressed', p);
          var s = getComputedStyle(b), a = lum(s.color), c = lum(s.backgroundColor);
          out.push((Math.max(a, c) + 0.05) / (Math.min(a, c) + 0.05));
        });
        if (pressed === null) b.removeAttribute('aria-pressed');
        else b.setAttribute('aria-pressed', pressed);
      });
      return out;
    })()""")
    check(min(ratios) >= 4.5, "a control's contrast is %.2f, under 4.5" % min(ratios))
    return "named and described; contrast at least %.1f" % min(ratios)


# Keys sent (keyboard or a tap) and the controls then shown pressed.
PRESSED_CASES = [
    ("", "keys", ["F1", "F4", "F6"]),
    ("F2,F5,F7", "touch", ["F2", "F5", "F7"]),
    ("F2,F5,F7,F1,F4,F6", "mouse", ["F1", "F4", "F6"]),
    ("F3,F2", "keys", ["F2", "F3", "F4", "F6"]),
    ("PGUP,LEFT,F5", "touch", ["F1", "F5", "F6"]),
]


def pressed_case(browser, server, keys, how, want):
    browser.navigate(server.url("index.html?hold=0"))
    held_at(browser, 0)
    send_keys(browser, keys, how)
    pressed = browser.evaluate("Array.prototype.map.call(document.querySelectorAll("
                               "'#controls [aria-pressed=true]'), function(b) {"
                               " return b.dataset.key || b.id; }).sort()")
    check(pressed == sorted(want), "after %s by %s: %r pressed, not %r"
          % (keys or "no keys", how, pressed, want))
    return ", ".join(pressed)


def fullscreen_case(browser, server):
    """The button makes the page fullscreen and shows it pressed, and leaves
    fullscreen; Escape leaves it as the browser does."""
    browser.navigate(server.url("index.html?hold=100000"))
    browser.wait_for("window.anemometer.standinFramesPresented > 1", 60, "frames")
    pressed = "document.getElementById('fullscreen').getAttribute('aria-pressed') === '%s'"
    for leave in ("button", "Escape"):
        tap(browser, "#fullscreen", "mouse")
        browser.wait_for("document.fullscreenElement === document.documentElement && "
                         + pressed % "true", 10, "fullscreen, the button pressed")
        if leave == "button":
            tap(browser, "#fullscreen", "mouse")
        else:
            browser.key("Escape", "Escape", 0x1B)
            browser.key("Escape", "Escape", 0x1B, False)
        browser.wait_for("document.fullscreenElement === null && " + pressed % "false", 10,
                         "leaving fullscreen by the %s, the button not pressed" % leave)
    return "entered twice, left by the button and by Escape"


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
    cases += [("canvas of %s frame %d keys %s" % (n, f, k or "-"),
               lambda c=c, f=f, k=k: canvas_size_case(browser, server, tools, metrics, c, f, k))
              for n, c, f, k in CANVAS_SIZE_CASES]
    cases += [("a held camera control", lambda: held_control_case(browser, server, tools)),
              ("touch at a phone's size", lambda: phone_touch_case(browser, server, tools,
                                                                    metrics))]
    cases += [("layout " + name, lambda n=name, m=m, w=w: layout_case(browser, server, output,
                                                                      m, w, n, metrics))
              for name, m, w in LAYOUTS]
    cases += [("pressed after %s by %s" % (k or "no keys", h),
               lambda k=k, h=h, w=w: pressed_case(browser, server, k, h, w))
              for k, h, w in PRESSED_CASES]
    cases += [("focus", lambda: focus_case(browser, server)),
              ("focus inside a frame", lambda: frame_case(browser, server)),
              ("fullscreen", lambda: fullscreen_case(browser, server)),
              ("accessibility", lambda: accessibility_case(browser, server)),
              ("hidden page", lambda: hidden_case(browser, server, tools)),
              ("back after leaving", lambda: back_case(browser, server, tools)),
              ("version in the footer", lambda: version_case(browser, server, capture)),
              ("leaving the page", lambda: leaving_case(browser, server)),
              ("clean console", lambda: console_case(browser, server)),
              ("client size in device pixels", lambda: size_case(browser, server, metrics))]
    # BROWSER_CASES=PATTERN runs only the cases whose names match.
    return run_cases(cases, browser, server)


if __name__ == "__main__":
    sys.exit(main())
