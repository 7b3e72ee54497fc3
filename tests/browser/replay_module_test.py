"""The inspector's replay module (anemometer-replay.js) in headless Chromium,
against anemometer-inspect on the same trace: the draws and their names,
the picture after a draw plain and highlighted, pixel histories and the
refusals.

  replay_module_test.py WEB_DIR CAPTURE INSPECT COMPARE_PNG OUTPUT_DIR

WEB_DIR holds the page's files (the module among them), CAPTURE and INSPECT
are the Linux anemometer-capture and anemometer-inspect, COMPARE_PNG the
picture comparison tool. Pictures that differ are left in OUTPUT_DIR.
Exit code 0 when every case passes.
"""

import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

# The frame the module replays: Gouraud shading, the camera moved.
FRAME, KEYS = 30, "F5,PGUP*2,LEFT"
# The solids in the order the program draws them.
SOLIDS = ["mast", "hub", "arm 1", "arm 2", "arm 3", "cup 1", "cup 2", "cup 3"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(arguments, cwd=None):
    return subprocess.run(arguments, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True)


class Fixture:
    def __init__(self, web, capture, inspect, compare, output):
        self.inspect, self.compare, self.output = inspect, compare, output
        self.work = tempfile.mkdtemp(prefix="replay-module-", dir=output)
        self.trace = os.path.join(self.work, "frame.jsonl")
        done = run([capture, "--frame", str(FRAME), "--keys", KEYS, "--out",
                    os.path.join(self.work, "frame.png"), "--trace", self.trace])
        check(done.returncode == 0, "capture: " + done.stderr)
        with open(self.trace, encoding="utf-8") as f:
            self.trace_text = f.read()
        self.server = cdp.Server(web, isolated=False)
        self.browser = cdp.Browser(os.environ.get("CHROMIUM", "chromium"))
        # The page held at its first frame; the module loaded beside it as
        # the page loads it: a script element, then createReplay().
        self.browser.navigate(self.server.url("index.html?hold=0"))
        self.browser.evaluate("""new Promise(function(done, failed) {
          var script = document.createElement('script');
          script.src = 'anemometer-replay.js';
          script.onload = function() {
            createReplay().then(function(m) { window.replay = m; done(true); }, failed);
          };
          script.onerror = function() { failed(new Error('anemometer-replay.js not loaded')); };
          document.head.appendChild(script);
        })""")

    def open(self, text):
        return json.loads(self.browser.evaluate(
            "replay.ccall('replay_open', 'string', ['string'], [%s])" % json.dumps(text)))

    def pixel(self, x, y):
        return self.browser.evaluate(
            "replay.ccall('replay_pixel', 'string', ['number', 'number'], [%d, %d])" % (x, y))

    def draw(self, k):
        return json.loads(self.browser.evaluate(
            "replay.ccall('replay_draw', 'string', ['number'], [%d])" % k))

    def picture_png(self, draw, highlight):
        """The module's picture after the draw as PNG bytes (through a canvas),
        or None when it gives none."""
        data = self.browser.evaluate("""(function() {
          var at = replay.ccall('replay_picture', 'number', ['number', 'number'], [%d, %d]);
          if (at === 0) return null;
          var w = window.openedSize[0], h = window.openedSize[1];
          var canvas = document.createElement('canvas');
          canvas.width = w;
          canvas.height = h;
          var image = new ImageData(new Uint8ClampedArray(replay.HEAPU8.buffer, at, w * h * 4)
                                    .slice(), w, h);
          canvas.getContext('2d').putImageData(image, 0, 0);
          return canvas.toDataURL('image/png');
        })()""" % (draw, highlight))
        if data is None:
            return None
        return base64.b64decode(data[len("data:image/png;base64,"):])

    def close(self):
        self.browser.close()
        self.server.close()


def draws_case(fx):
    """The draws of the frame, each with the name of the solid it belongs to,
    as many as the tool's steps writes."""
    opened = fx.open(fx.trace_text)
    check(opened.get("ok") is True, "replay_open: %r" % opened)
    check([opened["width"], opened["height"]] == [800, 600], "size %r" % opened)
    fx.browser.evaluate("window.openedSize = [%d, %d]" % (opened["width"], opened["height"]))
    draws = opened["draws"]
    done = run([fx.inspect, "steps", fx.trace, "--out", os.path.join(fx.work, "d%03d.png")])
    check(done.returncode == 0, "steps: " + done.stderr)
    count = int(done.stdout.split()[0])
    check(len(draws) == count, "%d draws, steps made %d" % (len(draws), count))
    check([d["draw"] for d in draws] == list(range(count)), "draw numbers")
    # Every draw is inside one solid's event, the solids in order.
    solids = []
    for d in draws:
        solid = d["label"].split(",")[0]
        if not solids or solids[-1] != solid:
            solids.append(solid)
        check(d["text"].startswith("DrawPrimitive triangle "), "draw text %r" % d["text"])
        check(re.fullmatch(r"[a-z]+( \d)?, (side|base|bottom|top|[+-]z cap|band \d+)", d["label"]),
              "label %r" % d["label"])
    check(solids == SOLIDS, "solids %r" % solids)
    # The lines the tool's steps lists for each draw say the same.
    for d in draws:
        check("draw %d, line %d: %s: %s" % (d["draw"], d["line"], d["label"], d["text"])
              in done.stdout, "steps does not list draw %d as the module does" % d["draw"])
    # The calls that led to cup 1's first draw: the arm's events ended, the
    # cup's begun, its transform, its first piece's event, then its buffer.
    first_of_cup = next(d for d in draws if d["label"].startswith("cup 1"))
    texts = [c["text"] for c in first_of_cup["calls"]]
    check(texts[:4] == ["EndEvent", "EndEvent", 'BeginEvent "cup 1"', "SetTransform WORLD"] and
          'BeginEvent "+z cap"' in texts and texts[-1].startswith("SetStreamSource 0, a buffer"),
          "the calls before cup 1's first draw: %r" % texts)
    lines = [c["line"] for c in first_of_cup["calls"]]
    check(lines == list(range(lines[0], first_of_cup["line"])),
          "the calls' lines %r before the draw's %d" % (lines, first_of_cup["line"]))
    return "%d draws, %d solids" % (count, len(solids))


def pictures_case(fx):
    """The picture after the first, a middle and the last draw, plain and
    highlighted, equal the tool's steps pictures pixel for pixel."""
    draws = len(fx.open(fx.trace_text)["draws"])
    done = run([fx.inspect, "steps", fx.trace, "--highlight", "--out",
                os.path.join(fx.work, "h%03d.png")])
    check(done.returncode == 0, "steps --highlight: " + done.stderr)
    for draw in (0, draws // 2, draws - 1):
        for highlight, stem in ((0, "d"), (1, "h")):
            name = "%s%03d" % (stem, draw)
            actual = os.path.join(fx.work, name + "-module.png")
            png = fx.picture_png(draw, highlight)
            check(png is not None, "no picture for draw %d" % draw)
            with open(actual, "wb") as f:
                f.write(png)
            result = run([fx.compare, actual, os.path.join(fx.work, name + ".png"), "--diff",
                          os.path.join(fx.work, name + "-diff.png"), "--max-beyond", "0"])
            check(result.returncode == 0, "draw %d highlight %d differs from the tool: %s (see %s)"
                  % (draw, highlight, result.stdout.strip(), fx.work))
    check(fx.picture_png(draws, 0) is None, "a picture for draw %d of %d" % (draws, draws))
    check(fx.picture_png(-1, 1) is None, "a picture for draw -1")
    return "draws 0, %d and %d, plain and highlighted" % (draws // 2, draws - 1)


def pixels_case(fx):
    """Pixel histories equal the tool's pixel --json byte for byte: one on
    the model, one on the background, the corners."""
    fx.open(fx.trace_text)
    cases = [(400, 300), (20, 20), (0, 0), (799, 599)]
    kinds = []
    for x, y in cases:
        done = run([fx.inspect, "pixel", fx.trace, str(x), str(y), "--json"])
        check(done.returncode == 0, "pixel %d %d: %s" % (x, y, done.stderr))
        got = fx.pixel(x, y)
        check(got == done.stdout, "pixel %d, %d: module %r, tool %r" % (x, y, got, done.stdout))
        kinds.append(sum(e["kind"] == "fragment" for e in json.loads(got)["events"]))
    check(kinds[0] > 0 and kinds[1] == 0, "fragments at the model and background: %r" % kinds)
    return "%d pixels" % len(cases)


def refusals_case(fx):
    """A broken trace is refused with the tool's message; a pixel outside the
    picture too; nothing is answered without a trace."""
    lines = fx.trace_text.splitlines(True)
    broken = [
        ("not JSON", lines[:3] + ["{\"call\":\n"] + lines[4:]),
        ("unknown call", lines[:2] + ['{"call":"Frobnicate","args":[]}\n'] + lines[2:]),
        ("event without its name", lines[:2] + ['{"call":"BeginEvent","args":[0]}\n'] + lines[2:]),
        ("no State line", lines[1:]),
    ]
    for what, text in broken:
        path = os.path.join(fx.work, "trace")
        with open(path, "w", encoding="utf-8") as f:
            f.write("".join(text))
        done = run([fx.inspect, "pixel", "trace", "0", "0"], cwd=fx.work)
        check(done.returncode == 2, "%s: the tool accepted it" % what)
        expected = done.stderr.strip()[len("anemometer-inspect: "):]
        opened = fx.open("".join(text))
        check(opened == {"ok": False, "error": expected}, "%s: %r, the tool says %r"
              % (what, opened, expected))
        # Nothing stays open after a refused trace.
        check(fx.picture_png(0, 0) is None, "%s: a picture after the refusal" % what)
        check(json.loads(fx.pixel(0, 0))["ok"] is False, "%s: a pixel after the refusal" % what)
        check(fx.draw(0)["ok"] is False, "%s: a draw's facts after the refusal" % what)
    with open(os.path.join(fx.work, "trace"), "w", encoding="utf-8") as f:
        f.write(fx.trace_text)
    fx.open(fx.trace_text)
    for x, y in ((800, 0), (0, 600), (-1, 5)):
        done = run([fx.inspect, "pixel", "trace", str(x), str(y)], cwd=fx.work)
        expected = done.stderr.strip()[len("anemometer-inspect: "):]
        got = json.loads(fx.pixel(x, y))
        check(done.returncode == 2 and got == {"ok": False, "error": expected},
              "pixel %d, %d: %r, the tool says %r" % (x, y, got, expected))
    # A draw the trace does not have: the tool's line for state, vertices
    # and triangles.
    draws = fx.trace_text.count('{"call":"DrawPrimitive"')
    for k in (draws, -1):
        done = run([fx.inspect, "state", "trace", str(k)], cwd=fx.work)
        expected = done.stderr.strip()[len("anemometer-inspect: "):]
        got = fx.draw(k)
        check(done.returncode == 2 and got == {"ok": False, "error": expected},
              "draw %d: %r, the tool says %r" % (k, got, expected))
    return "%d broken traces, 3 pixels outside, 2 draws outside" % len(broken)


def program_case(fx):
    """The page's program, held while the module worked beside it, goes on
    when resumed: the module took nothing of the page's (canvas, keys)."""
    fx.browser.wait_for("window.anemometer && window.anemometer.standinHeldFrame === 0", 60,
                        "the program held at frame 0")
    fx.browser.evaluate("window.anemometer.standinResume(5)")
    fx.browser.wait_for("window.anemometer.standinHeldFrame === 5", 60, "frame 5")
    return "held at frame 0, resumed to frame 5"


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    web, capture, inspect, compare, output = [os.path.abspath(a) for a in sys.argv[1:]]
    os.makedirs(output, exist_ok=True)
    os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
    fx = Fixture(web, capture, inspect, compare, output)
    failed = 0
    try:
        for case in (draws_case, pictures_case, pixels_case, refusals_case, program_case):
            try:
                print("ok   %s: %s" % (case.__name__, case(fx)))
            except Exception as error:
                failed += 1
                print("FAIL %s: %s" % (case.__name__, error))
                if not isinstance(error, Failure):
                    traceback.print_exc()
        errors = [t for t in fx.browser.console_texts() if "error" in t.lower()]
        if errors:
            failed += 1
            print("FAIL console: %r" % errors)
    finally:
        fx.close()
    if failed == 0:
        subprocess.run(["rm", "-rf", fx.work])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
