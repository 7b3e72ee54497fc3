"""The browser build's figures for `make bench`: the frame in headless
Chromium against the native frame, and what the page weighs.

  bench_browser.py WEB_DIR BENCH_FRAME

Run under /usr/bin/python3 (Debian's python3-websocket).
"""

import gzip
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
import cdp  # noqa: E402

FRAMES = 600
FILES = ("index.html", "anemometer.js", "anemometer.wasm")


def page_frames(browser, server, query):
    browser.navigate(server.url("index.html?measure=%d%s" % (FRAMES, query)))
    browser.wait_for("window.anemometer.standinFrameTimes.length >= %d" % FRAMES, 120,
                     "%d timed frames" % FRAMES)
    times = browser.evaluate("window.anemometer.standinFrameTimes")
    return [1000.0 * t for t in times[FRAMES // 10:]]  # microseconds, warm-up left out


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    web, bench_frame = sys.argv[1:]
    native_line = subprocess.run([bench_frame, "--frame-time"], stdout=subprocess.PIPE,
                                 universal_newlines=True, check=True,
                                 env=dict(os.environ, SDL_VIDEODRIVER="dummy")).stdout
    match = re.search(r"frame_us ([0-9.]+)", native_line)
    if not match:
        print("bench_browser: no native frame time in: " + native_line, file=sys.stderr)
        return 1
    native = float(match.group(1))

    server = cdp.Server(web)
    browser = cdp.Browser(os.environ.get("CHROMIUM", "chromium"))
    try:
        unpaced = page_frames(browser, server, "&unpaced")
        paced = page_frames(browser, server, "")
    finally:
        browser.close()
        server.close()

    print("4. the program in a browser (headless Chromium, WebAssembly), medians:")
    median = statistics.median(unpaced)
    print("  frame in the page, back to back (performance.now, from the end of one Present")
    print("  to the next)                                 %9.1f us  (min %.1f, max %.1f; %d frames)"
          % (median, min(unpaced), max(unpaced), len(unpaced)))
    print("  the same frames natively (bench_frame --frame-time) %6.1f us" % native)
    ratio = median / native
    print("  browser / native = %.2f  goal <= 1.5: %s" % (ratio, "met" if ratio <= 1.5 else "MISSED"))
    print("  frame in the page at the display's pace (rAF)  %9.1f us  (min %.1f, max %.1f)"
          % (statistics.median(paced), min(paced), max(paced)))
    total = 0
    for name in FILES:
        with open(os.path.join(web, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total += packed
        print("  %-16s %8d bytes, %7d gzipped" % (name, len(data), packed))
    print("  page, script and module gzipped: %.1f KiB  goal <= 150 KiB: %s"
          % (total / 1024.0, "met" if total <= 150 * 1024 else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
