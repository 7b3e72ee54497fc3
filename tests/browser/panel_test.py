"""The page's frame inspector in headless Chromium: Inspect (the button, the
page's key I) records the next frame and holds the program in its Present;
the trace shown and downloaded is the capture tool's for that frame and keys,
byte for byte; each draw's picture (highlighted or not) is anemometer-inspect
steps' picture, a pixel's history its pixel --json; a draw's state,
vertices and triangles its state, vertices and triangles --json, and the
outlines with a triangle chosen its steps --wire picture; Resume (the button,
Escape, I) goes on from the next frame as if nothing had happened; the panel
at desktop and phone sizes.

  panel_test.py WEB_DIR CAPTURE INSPECT COMPARE_PNG OUTPUT_DIR

WEB_DIR is the page's bundle (as browser_test.py takes it), CAPTURE the Linux
anemometer-capture, INSPECT the Linux anemometer-inspect, COMPARE_PNG the
picture comparison tool. Screenshots of the panel are left in OUTPUT_DIR.
Exit code 0 when every case passes (or is skipped, with its reason).
"""

import base64
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from browser_test import (KEYS, LAYOUTS, Failure, Skip, check, check_placed,  # noqa: E402
                          compare_pictures, expand_names, fit_canvas, held_at, rect, run_cases,
                          send_keys, sent_downs, tap)

INSPECTOR = "window.anemometerInspector"


def inspector(browser, field):
    return browser.evaluate("%s.%s" % (INSPECTOR, field))


def capture_trace(capture, output, frame, keys):
    """The capture tool's trace of the frame with the keys: its path."""
    path = os.path.join(output, "capture-frame%d.jsonl" % frame)
    arguments = [capture, "--frame", str(frame), "--out", os.path.join(output, "capture.png"),
                 "--trace", path]
    if keys:
        arguments += ["--keys", keys]
    subprocess.run(arguments, check=True)
    os.remove(os.path.join(output, "capture.png"))
    return path


def inspect_at(browser, server, frame, keys, how="button"):
    """Starts the page held at frame 0, sends the keys, holds it at frame - 1,
    presses Inspect (its button, or the key I) and lets the program run: the
    panel shows the frame's trace, the program held in its Present. After it,
    the program stops at frame + 1 (a test's hold, kept by Resume)."""
    browser.navigate(server.url("index.html?hold=0"))
    held_at(browser, 0)
    send_keys(browser, keys, "keys")
    if frame > 1:
        browser.evaluate("window.anemometer.standinResume(%d)" % (frame - 1))
        held_at(browser, frame - 1)
    if how == "button":
        tap(browser, "#inspect", "mouse")
    else:
        browser.press("KeyI", "i", 0x49)
    browser.wait_for("window.anemometerInspector && %s.state === 'waiting'" % INSPECTOR, 30,
                     "Inspect to open the panel")
    check(browser.evaluate("!document.getElementById('inspector').hidden"), "the panel is hidden")
    browser.evaluate("window.anemometer.standinResume(%d)" % (frame + 1))
    browser.wait_for("%s.frame === %d" % (INSPECTOR, frame), 60, "frame %d inspected" % frame)
    held_at(browser, frame)


def has_module(web):
    return os.path.exists(os.path.join(web, "anemometer-replay.js"))


def module_ready(browser, web):
    if not has_module(web):
        raise Skip("the bundle has no replay module (anemometer-replay.js)")
    browser.wait_for("%s.state !== 'loading'" % INSPECTOR, 60, "the replay module")
    check(inspector(browser, "state") == "open", "the panel: %r, %r"
          % (inspector(browser, "state"), inspector(browser, "error")))


# Frame, keys, how Inspect is pressed: the frame's trace, shown and
# downloaded, must be the capture tool's; Resume goes on from the next frame.
TRACE_CASES = [
    (1, "", "button"),
    (12, "F2,PGUP*3", "button"),
    (30, "F5,LEFT*2,F7", "key"),
]


def trace_case(browser, server, tools, frame, keys, how):
    capture, _, _, output = tools
    inspect_at(browser, server, frame, keys, how)
    with open(capture_trace(capture, output, frame, keys), "rb") as f:
        want = f.read()
    shown = inspector(browser, "trace").encode()
    check(shown == want, "the trace of frame %d (%d bytes) is not the capture tool's (%d bytes)"
          % (frame, len(shown), len(want)))
    # The panel has the keys: none reaches the program, nor does I.
    before = sent_downs(browser)
    browser.press(*KEYS["PGUP"])
    check(sent_downs(browser) == before, "a key reached the program while the panel was open")

    # Download trace: the same bytes, named with the frame's number.
    folder = tempfile.mkdtemp(prefix="panel-download-", dir=output)
    try:
        browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=folder)
        tap(browser, "#download-trace", "mouse")
        name = os.path.join(folder, "anemometer-frame-%d.jsonl" % frame)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not (
                os.path.exists(name) and not glob.glob(os.path.join(folder, "*.crdownload"))):
            time.sleep(0.05)
        check(os.path.exists(name), "no download named %s: %r"
              % (os.path.basename(name), os.listdir(folder)))
        with open(name, "rb") as f:
            downloaded = f.read()
        check(downloaded == want, "the downloaded trace (%d bytes) is not the capture tool's"
              " (%d bytes)" % (len(downloaded), len(want)))
    finally:
        browser.call("Browser.setDownloadBehavior", behavior="default")
        shutil.rmtree(folder, ignore_errors=True)

    # Resume: the next frame, as if the program had never stopped.
    if how == "button":
        tap(browser, "#resume", "touch")
    else:
        browser.press("Escape", "Escape", 0x1B)
    held_at(browser, frame + 1)
    check(inspector(browser, "state") == "closed", "the panel stayed open")
    check(browser.evaluate("document.getElementById('inspector').hidden &&"
                           " !document.getElementById('controls').hidden"),
          "the controls are not back in the panel's place")
    want_downs = [KEYS[name][0] for name in expand_names(keys)]
    check(sent_downs(browser) == want_downs, "keys sent %r, not %r"
          % (sent_downs(browser), want_downs))
    line = compare_pictures(tools_for_compare(tools), "resumed-frame%d" % (frame + 1),
                            browser.canvas_png(), frame=frame + 1, keys=keys)
    return "%d bytes, downloaded the same; frame %d: %s" % (len(want), frame + 1, line)


def running_case(browser, server, tools):
    """Inspect by a tap while the program runs at the display's pace: the
    panel names the frame it holds, whose trace is the capture tool's for
    that frame; Resume goes on with the next one."""
    capture, _, _, output = tools
    browser.navigate(server.url("index.html?hold=100000"))
    browser.wait_for("window.anemometer.standinFramesPresented > 10", 60, "frames")
    tap(browser, "#inspect", "touch")
    browser.wait_for("window.anemometerInspector && %s.frame >= 0" % INSPECTOR, 30,
                     "a frame inspected")
    frame = inspector(browser, "frame")
    check(browser.evaluate("window.anemometer.standinHeldFrame") == frame,
          "the program is not held at the frame shown (%d)" % frame)
    time.sleep(0.3)
    check(browser.evaluate("window.anemometer.standinFramesPresented") == frame + 1,
          "frames went on while the panel was open")
    with open(capture_trace(capture, output, frame, ""), "rb") as f:
        check(inspector(browser, "trace").encode() == f.read(),
              "the trace of frame %d is not the capture tool's" % frame)
    browser.evaluate("window.anemometer.holdAfterFrame = %d" % (frame + 1))
    tap(browser, "#resume", "mouse")
    held_at(browser, frame + 1)
    return "frame %d; then frame %d: %s" % (frame, frame + 1, compare_pictures(
        tools_for_compare(tools), "running-resumed", browser.canvas_png(), frame=frame + 1))


def tools_for_compare(tools):
    capture, _, compare, output = tools
    return (capture, compare, output)


def cancel_case(browser, server, tools):
    """Inspect given up before its frame came (Escape): nothing is recorded
    or held, the program runs on to the test's hold."""
    browser.navigate(server.url("index.html?hold=2"))
    held_at(browser, 2)
    browser.press("KeyI", "i", 0x49)
    browser.wait_for("window.anemometerInspector && %s.state === 'waiting'" % INSPECTOR, 30,
                     "I to open the panel")
    browser.press("Escape", "Escape", 0x1B)
    check(inspector(browser, "state") == "closed", "Escape did not close the panel")
    browser.evaluate("window.anemometer.standinResume(6)")
    held_at(browser, 6)
    check(inspector(browser, "frame") == -1, "a frame was recorded after the cancel")
    check(sent_downs(browser) == [], "keys reached the program: %r" % sent_downs(browser))
    return "held at frame 6 as asked: %s" % compare_pictures(
        tools_for_compare(tools), "after-cancel", browser.canvas_png(), frame=6)


def steps_pictures(inspect, trace, output, highlight):
    folder = tempfile.mkdtemp(prefix="steps-", dir=output)
    arguments = [inspect, "steps", trace, "--out", os.path.join(folder, "draw%03d.png")]
    if highlight:
        arguments.append("--highlight")
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
    return folder


def choose(browser, k, how):
    """Chooses draw k: a tap on its entry of the list, the slider moved by
    the keyboard from where it is, the arrow keys on the list (one stop of
    the Tab order, its chosen draw), or the slider set as a drag would."""
    if how == "list":
        browser.evaluate("document.querySelectorAll('#draw-list li')[%d].scrollIntoView()" % k)
        tap(browser, "#draw-list li:nth-child(%d) button" % (k + 1), "touch")
    elif how == "keys":
        now = inspector(browser, "draw")
        browser.evaluate("document.getElementById('draw-slider').focus()")
        key = ("ArrowRight", "ArrowRight", 0x27) if k > now else ("ArrowLeft", "ArrowLeft", 0x25)
        for _ in range(abs(k - now)):
            browser.press(*key)
    elif how == "list keys":
        now = inspector(browser, "draw")
        browser.evaluate("document.querySelector('#draw-list [tabindex=\"0\"]').focus()")
        key = ("ArrowDown", "ArrowDown", 0x28) if k > now else ("ArrowUp", "ArrowUp", 0x26)
        for _ in range(abs(k - now)):
            browser.press(*key)
        check(browser.evaluate("document.activeElement.getAttribute('aria-current')") == "true",
              "the focus did not follow the chosen draw")
    else:
        browser.evaluate("(function(s){s.value = %d; s.dispatchEvent(new Event('input'))})"
                         "(document.getElementById('draw-slider'))" % k)
    check(inspector(browser, "draw") == k, "draw %r chosen, not %d" % (inspector(browser, "draw"),
                                                                        k))
    # The counter names the draw as the list and the tool do, from 0.
    count = len(inspector(browser, "draws"))
    shown = browser.evaluate("document.getElementById('draw-number').textContent")
    check(shown == "%d of 0\u2013%d" % (k, count - 1), "draw %d: the counter reads %r" % (k, shown))
    named = browser.evaluate("document.querySelector('#draw-list button[aria-current=true] b')"
                             ".textContent")
    check(named.startswith("Draw %d" % k), "draw %d: the list marks %r" % (k, named))


def draws_case(browser, server, tools, web):
    """Each chosen draw's picture is the tool's steps picture, with the
    highlight and without; the list names every draw the tool counts."""
    capture, inspect, compare, output = tools
    frame, keys = 20, "F5,PGUP*2"
    inspect_at(browser, server, frame, keys)
    module_ready(browser, web)
    trace = capture_trace(capture, output, frame, keys)
    lit = steps_pictures(inspect, trace, output, True)
    plain = steps_pictures(inspect, trace, output, False)
    try:
        count = len(glob.glob(os.path.join(lit, "draw*.png")))
        draws = inspector(browser, "draws")
        check(len(draws) == count and [d["draw"] for d in draws] == list(range(count)),
              "the panel lists %d draws, the tool %d" % (len(draws), count))
        listed = browser.evaluate("document.querySelectorAll('#draw-list li').length")
        check(listed == count, "the list shows %d draws of %d" % (listed, count))
        # Each draw's counts: steps --json's.
        counted = tool_json(inspect, "steps", trace, "--out", os.path.join(plain, "c%d.png"),
                            "--json")["draws"]
        check(inspector(browser, "counts") == counted, "the panel's counts differ from steps"
              " --json's")
        base = browser.evaluate("document.querySelectorAll('#draw-list li')[1].textContent")
        check("(nothing drawn: all 16 triangles culled)" in base, "the mast's base: %r" % base)
        check(inspector(browser, "draw") == count - 1, "the panel does not start at the last draw")
        results = []
        for k, how in ((0, "list"), (count // 2, "slider"), (count // 2 + 3, "keys"),
                       (count // 2 + 1, "list keys"), (count - 1, "list")):
            choose(browser, k, how)
            for highlight, folder in ((True, lit), (False, plain)):
                if bool(inspector(browser, "highlight")) != highlight:
                    tap(browser, "#highlight", "mouse")
                check(bool(inspector(browser, "highlight")) == highlight, "the highlight toggle")
                with open(os.path.join(folder, "draw%03d.png" % k), "rb") as f:
                    reference = f.read()
                results.append(compare_pictures(
                    (capture, compare, output), "draw%d%s" % (k, "-lit" if highlight else ""),
                    browser.canvas_png(), reference_png=reference))
        return "%d draws; draws 0, %d, %d, %d, %d with and without the highlight" % (
            count, count // 2, count // 2 + 3, count // 2 + 1, count - 1)
    finally:
        shutil.rmtree(lit, ignore_errors=True)
        shutil.rmtree(plain, ignore_errors=True)


def tool_json(inspect, *arguments):
    return json.loads(subprocess.run([inspect] + list(arguments), check=True,
                                     stdout=subprocess.PIPE).stdout.decode())


def facts_case(browser, server, tools, web):
    """A draw's state, vertices and triangles in the panel are the tool's
    --json; with the outlines on, a triangle chosen in its table or by a tap
    on the picture is marked as steps --wire --triangle marks it."""
    capture, inspect, compare, output = tools
    frame, keys = 20, "F5,PGUP*2"
    inspect_at(browser, server, frame, keys)
    module_ready(browser, web)
    trace = capture_trace(capture, output, frame, keys)
    count = len(inspector(browser, "draws"))
    # The mast's base (all culled), a cup's band, the last draw.
    for k in (1, 20, count - 1):
        choose(browser, k, "slider")
        facts = inspector(browser, "facts")
        check(facts["ok"], "draw %d: %r" % (k, facts))
        for name in ("state", "vertices", "triangles"):
            want = tool_json(inspect, name, trace, str(k), "--json")
            check(facts[name] == want, "draw %d: the panel's %s differs from %s --json" %
                  (k, name, name))
    check(facts["vertices"]["vertices"][0]["clip"], "no clip coordinates")
    rows = browser.evaluate("document.querySelectorAll('#vertex-view tbody tr').length")
    check(rows == len(facts["vertices"]["vertices"]), "the vertex table has %d rows" % rows)
    grids = browser.evaluate("document.querySelectorAll('#state-view table.matrix').length")
    check(grids == 3, "%d matrices shown as grids" % grids)

    # The tabs by taps and keys, the outlines on, a triangle of a cup's band
    # chosen in its table.
    band = 20
    choose(browser, band, "slider")
    tap(browser, "#tab-state", "touch")
    browser.press("ArrowRight", "ArrowRight", 0x27)
    check(browser.evaluate("!document.getElementById('vertex-view').hidden &&"
                           " document.getElementById('state-view').hidden &&"
                           " document.activeElement.id === 'tab-vertices'"),
          "the arrow key did not move to the vertices' tab")
    shot = browser.call("Page.captureScreenshot", format="png")["data"]
    with open(os.path.join(output, "panel-vertices.png"), "wb") as f:
        f.write(base64.b64decode(shot))
    tap(browser, "#tab-triangles", "touch")
    tap(browser, "#wire", "touch")
    check(inspector(browser, "wire"), "the outlines did not come on")
    browser.evaluate("document.querySelector('#triangle-view tbody tr:nth-child(4)')"
                     ".scrollIntoView({block: 'center'})")
    tap(browser, "#triangle-view tbody tr:nth-child(4)", "touch")
    check(inspector(browser, "triangle") == 3, "triangle %r chosen, not 3" %
          inspector(browser, "triangle"))
    way = browser.evaluate("document.getElementById('triangle-way').textContent")
    corners = inspector(browser, "facts")["triangles"]["triangles"][3]["corners"]
    check(way.startswith("Triangle 3: ") and way.count("clipped") + way.count(" depth ") == 3,
          "the triangle's way: %r" % way[:200])
    folder = tempfile.mkdtemp(prefix="wire-", dir=output)
    try:
        subprocess.run([inspect, "steps", trace, "--out", os.path.join(folder, "d%d.png"),
                        "--wire", "--draw", str(band), "--triangle", "3"], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, "d%d.png" % band), "rb") as f:
            line = compare_pictures((capture, compare, output), "wire%d-3" % band,
                                    browser.canvas_png(), reference_png=f.read())
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    shot = browser.call("Page.captureScreenshot", format="png")["data"]
    with open(os.path.join(output, "panel-facts.png"), "wb") as f:
        f.write(base64.b64decode(shot))

    # A tap on the picture inside a drawn triangle chooses it (or one drawn
    # after it over the same point), as the tool's screen positions place it.
    facts = inspector(browser, "facts")
    vertices = facts["vertices"]["vertices"]
    triangles = facts["triangles"]["triangles"]
    target = next(k for k, t in enumerate(triangles) if t["fate"] == "drawn" and k != 3 and
                  all(vertices[c]["screen"] for c in t["corners"]))
    points = [vertices[c]["screen"] for c in triangles[target]["corners"]]
    x = sum(p[0] for p in points) / 3
    y = sum(p[1] for p in points) / 3
    left, top, width, height = rect(browser, "#canvas")
    cx, cy = left + x * width / 800, top + y * height / 600
    for down in (True, False):
        browser.call("Input.dispatchTouchEvent", type="touchStart" if down else "touchEnd",
                     touchPoints=[dict(x=cx, y=cy)] if down else [])
    browser.wait_for("%s.triangle !== 3" % INSPECTOR, 10, "a triangle chosen by a tap")
    chosen = inspector(browser, "triangle")
    # The last triangle over the point (a tap lands on a whole CSS pixel,
    # within a picture pixel of the aim).
    def holding(px, py):
        found = []
        for k, t in enumerate(triangles):
            p = [vertices[c]["screen"] for c in t["corners"]]
            if not all(p):
                continue
            sides = [(b[0] - a[0]) * (py - a[1]) - (px - a[0]) * (b[1] - a[1])
                     for a, b in ((p[0], p[1]), (p[1], p[2]), (p[2], p[0]))]
            if all(v >= 0 for v in sides) or all(v <= 0 for v in sides):
                found.append(k)
        return found
    near = set()
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            found = holding(x + dx, y + dy)
            if found:
                near.add(found[-1])
    check(chosen in near, "triangle %r chosen by the tap at %.1f, %.1f; the last ones there: %r"
          % (chosen, x, y, sorted(near)))
    want_downs = [KEYS[name][0] for name in expand_names(keys)]
    check(sent_downs(browser) == want_downs, "keys reached the program: %r" % sent_downs(browser))
    return "draws 1, 20, %d equal the tool's --json; triangle 3 of draw %d by its row: %s; " \
        "triangle %d by a tap (aimed at %d); %s" % (count - 1, band, line, chosen, target,
                                                   "corners %r" % corners)


def focus_case(browser, server):
    """The picture's focus outline shows for the keyboard, not after a tap:
    a control tapped, Inspect and Resume tapped, then a key pressed."""
    browser.navigate(server.url("index.html?hold=3"))
    held_at(browser, 3)
    outline = ("[document.activeElement.id, "
               "getComputedStyle(document.getElementById('canvas')).outlineStyle]")
    seen = []
    for step in ("tap F2", "tap Inspect", "tap Resume", "key"):
        if step == "tap F2":
            tap(browser, "#controls button[data-key=F2]", "touch")
        elif step == "tap Inspect":
            tap(browser, "#inspect", "touch")
            browser.wait_for("window.anemometerInspector && %s.state === 'waiting'" % INSPECTOR,
                             30, "Inspect to open the panel")
            browser.evaluate("window.anemometer.standinResume(5)")
            browser.wait_for("%s.frame === 4" % INSPECTOR, 60, "frame 4 inspected")
            continue
        elif step == "tap Resume":
            tap(browser, "#resume", "touch")
        else:
            browser.press(*KEYS["F5"])
        active, style = browser.evaluate(outline)
        check(active == "canvas", "after %s the focus is on %r" % (step, active))
        want = "solid" if step == "key" else "none"
        check(style == want, "after %s the picture's outline is %r, not %r" % (step, style, want))
        seen.append("%s: %s" % (step, style))
    return ", ".join(seen)


def pixel_case(browser, server, tools, web):
    """A click or tap on the picture, or the arrow keys on it, give the
    pixel's history: pixel --json of the tool, byte for byte, shown."""
    capture, inspect, _, output = tools
    frame, keys = 9, "F2"
    inspect_at(browser, server, frame, keys)
    module_ready(browser, web)
    trace = capture_trace(capture, output, frame, keys)
    left, top, width, height = rect(browser, "#canvas")
    checked = []
    shown = None
    # Aimed at pixel x, y through the picture's CSS box (pointer events land
    # on whole CSS pixels, so one of its neighbours may be hit); the keys
    # move from the pixel shown.
    for x, y, how in ((400, 300, "mouse"), (None, None, "keys"), (2, 2, "touch"),
                      (799, 599, "mouse")):
        if how == "keys":
            browser.evaluate("document.getElementById('canvas').focus()")
            browser.press(*KEYS["RIGHT"])
            browser.press(*KEYS["UP"])
            x, y = shown["x"] + 1, shown["y"] - 1
            near = 0
        else:
            browser.evaluate("%s.pixel = null" % INSPECTOR)
            cx, cy = left + (x + 0.5) * width / 800, top + (y + 0.5) * height / 600
            near = 1
            for down in (True, False):
                if how == "touch":
                    browser.call("Input.dispatchTouchEvent",
                                 type="touchStart" if down else "touchEnd",
                                 touchPoints=[dict(x=cx, y=cy)] if down else [])
                else:
                    browser.call("Input.dispatchMouseEvent",
                                 type="mousePressed" if down else "mouseReleased", x=cx, y=cy,
                                 button="left", buttons=1 if down else 0, clickCount=1)
        shown = browser.wait_for("%s.pixel" % INSPECTOR, 10, "a pixel's history")
        check(abs(shown["x"] - x) <= near and abs(shown["y"] - y) <= near,
              "pixel %r shown, aimed at %r" % ([shown["x"], shown["y"]], [x, y]))
        x, y = shown["x"], shown["y"]
        want = subprocess.run([inspect, "pixel", trace, str(x), str(y), "--json"],
                              check=True, stdout=subprocess.PIPE).stdout.decode()
        check(shown["json"] == want, "pixel %d, %d: the panel's history is not pixel --json's:"
              "\n%s\nagainst\n%s" % (x, y, shown["json"][:400], want[:400]))
        text = browser.evaluate("document.getElementById('pixel-history').textContent")
        check(("Pixel %d, %d" % (x, y)) in text, "the history shown: %r" % text[:200])
        events = json.loads(want)["events"]
        checked.append("%d, %d by %s (%d events)" % (x, y, how, len(events)))
    check(sent_downs(browser) == ["F2"], "keys reached the program: %r" % sent_downs(browser))
    return ", ".join(checked)


# The panel open at each size: no scrolling of the page, every target of
# the panel at least 44 CSS px and inside the viewport, beside or below the
# picture as the controls are. Screenshots left in OUTPUT_DIR.
PANEL_LAYOUTS = [layout for layout in LAYOUTS
                 if layout[0] in ("phone-portrait", "phone-landscape", "desktop")]
PANEL_TARGETS = ["#draw-slider", "#draw-list button[aria-current=true]", "label.toggle",
                 "label.toggle:has(#wire)", "#tab-draws", "#tab-triangles", "#download-trace",
                 "#resume"]


def layout_case(browser, server, output, web, name, metrics, where, fit):
    browser.call("Emulation.setDeviceMetricsOverride", **metrics)
    try:
        inspect_at(browser, server, 5, "")
        module_ready(browser, web)
        choose(browser, 10, "slider")
        left, top, width, height = rect(browser, "#canvas")
        browser.call("Input.dispatchMouseEvent", type="mousePressed", x=left + width / 2,
                     y=top + height / 2, button="left", buttons=1, clickCount=1)
        browser.call("Input.dispatchMouseEvent", type="mouseReleased", x=left + width / 2,
                     y=top + height / 2, button="left", buttons=0, clickCount=1)
        browser.wait_for("%s.pixel" % INSPECTOR, 10, "a pixel's history")
        shot = browser.call("Page.captureScreenshot", format="png")["data"]
        with open(os.path.join(output, "panel-%s.png" % name), "wb") as f:
            f.write(base64.b64decode(shot))
        view = browser.evaluate("[innerWidth, innerHeight, document.documentElement.scrollWidth,"
                                " document.documentElement.scrollHeight]")
        check(view[2] <= view[0] and view[3] <= view[1], "the page scrolls: %r" % view)
        cx, cy, cw, ch = rect(browser, "#canvas")
        for target in PANEL_TARGETS:
            check_placed(browser, target, target, view, (cx, cy, cw, ch), where)
        return "picture %.0f x %.0f, the panel %s it" % (cw, ch, where)
    finally:
        browser.call("Emulation.setDeviceMetricsOverride", **fit)


def weight_case(browser, server, web):
    """The page's first load is index.html, anemometer.js, anemometer.wasm
    (and the icon, where the browser shows it); the inspector's panel and
    the replay module come with the first Inspect. The first three, gzip -9,
    stay under 150 KiB."""
    browser.call("Network.enable")
    try:
        browser.navigate(server.url("index.html?hold=20"))
        held_at(browser, 20)
        time.sleep(0.5)
        fetched = sorted(set(e["params"]["response"]["url"].rsplit("/", 1)[-1].split("?")[0]
                             for e in browser.events
                             if e.get("method") == "Network.responseReceived"))
    finally:
        browser.call("Network.disable")
    # The icon is fetched when the browser shows it (not by every headless run).
    fetched = [name for name in fetched if name != "icon.png"]
    check(fetched == ["anemometer.js", "anemometer.wasm", "index.html"],
          "the first load fetched %r" % fetched)
    sizes = []
    for name in ("index.html", "anemometer.js", "anemometer.wasm"):
        with open(os.path.join(web, name), "rb") as f:
            sizes.append(len(subprocess.run(["gzip", "-9", "-c"], input=f.read(), check=True,
                                            stdout=subprocess.PIPE).stdout))
    total = sum(sizes)
    check(total < 150 * 1024, "the first load is %.1f KiB gzipped" % (total / 1024.0))
    return "first load %.1f KiB gzipped (%s)" % (total / 1024.0,
                                                 " + ".join("%.1f" % (n / 1024.0) for n in sizes))


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    web, capture, inspect, compare, output = sys.argv[1:]
    os.makedirs(output, exist_ok=True)
    os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
    server = cdp.Server(web, isolated=False)
    browser = cdp.Browser(os.environ.get("CHROMIUM", "chromium"))
    tools = (capture, inspect, compare, output)
    try:
        fit = fit_canvas(browser, server)
    except Exception:
        browser.close()
        server.close()
        raise
    cases = [("trace of frame %d keys %s by %s" % (f, k or "-", h),
              lambda f=f, k=k, h=h: trace_case(browser, server, tools, f, k, h))
             for f, k, h in TRACE_CASES]
    cases += [("inspect while running", lambda: running_case(browser, server, tools)),
              ("inspect given up", lambda: cancel_case(browser, server, tools)),
              ("draws against steps", lambda: draws_case(browser, server, tools, web)),
              ("pixel histories against pixel --json",
               lambda: pixel_case(browser, server, tools, web)),
              ("state, vertices and triangles against the tool's --json",
               lambda: facts_case(browser, server, tools, web)),
              ("focus outline after taps and keys", lambda: focus_case(browser, server)),
              ("first load", lambda: weight_case(browser, server, web))]
    cases += [("panel " + name, lambda n=name, m=m, w=w: layout_case(browser, server, output,
                                                                     web, n, m, w, fit))
              for name, m, w in PANEL_LAYOUTS]
    return run_cases(cases, browser, server)


if __name__ == "__main__":
    sys.exit(main())
