"""The browser build's figures for `make bench`: the frame in headless
Chromium against the native frame, what the page costs over 10 s shown and
hidden, and what the page weighs; with PAGE_BENCH_FRAME (bench_frame built
as the page is, for node), the page's frame under node against the native
frame and its instructions a frame.

  bench_browser.py WEB_DIR BENCH_FRAME [PAGE_BENCH_FRAME]

Run under /usr/bin/python3 (Debian's python3-websocket).
"""

import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "browser"))
import cdp  # noqa: E402

FRAMES = 600
PAIRS = 5
FILES = ("index.html", "anemometer.js", "anemometer.wasm")
CPU_SECONDS = 10


def process_tree_cpu(root):
    """CPU seconds (user + system) used so far by the process root and all
    its descendants, from /proc."""
    tick = os.sysconf("SC_CLK_TCK")
    parents, cpu = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = int(fields[1])
        cpu[int(entry)] = (int(fields[11]) + int(fields[12])) / tick
    total, todo = 0.0, [root]
    while todo:
        pid = todo.pop()
        total += cpu.get(pid, 0.0)
        todo += [child for child, parent in parents.items() if parent == pid]
    return total


def page_cpu(browser, server):
    """The page running freely for CPU_SECONDS shown, then as long hidden (its
    window minimised): the page's main-thread task time (the DevTools
    protocol's TaskDuration), all of Chromium's processes' CPU time, and the
    frames presented."""
    browser.navigate(server.url("index.html"))
    browser.wait_for("window.anemometer.standinFramesPresented > 30", 60, "frames")
    browser.call("Performance.enable")
    window = browser.call("Browser.getWindowForTarget")["windowId"]
    figures = {}
    try:
        for state in ("shown", "hidden"):
            browser.call("Browser.setWindowBounds", windowId=window,
                         bounds=dict(windowState="normal" if state == "shown" else "minimized"))
            browser.wait_for("document.hidden === %s" % ("true" if state == "hidden" else "false"),
                             10, "the page " + state)
            time.sleep(1)
            metrics = {m["name"]: m["value"]
                       for m in browser.call("Performance.getMetrics")["metrics"]}
            frames = browser.evaluate("window.anemometer.standinFramesPresented")
            cpu = process_tree_cpu(browser.process.pid)
            started = time.monotonic()
            time.sleep(CPU_SECONDS)
            elapsed = time.monotonic() - started
            after = {m["name"]: m["value"]
                     for m in browser.call("Performance.getMetrics")["metrics"]}
            figures[state] = (elapsed, after["TaskDuration"] - metrics["TaskDuration"],
                              process_tree_cpu(browser.process.pid) - cpu,
                              browser.evaluate("window.anemometer.standinFramesPresented")
                              - frames)
    finally:
        browser.call("Browser.setWindowBounds", windowId=window,
                     bounds=dict(windowState="normal"))
        browser.call("Performance.disable")
    return figures


def page_frames(browser, server, query, frames=FRAMES):
    browser.navigate(server.url("index.html?measure=%d%s" % (frames, query)))
    browser.wait_for("window.anemometer.standinFrameTimes.length >= %d" % frames, 120,
                     "%d timed frames" % frames)
    times = browser.evaluate("window.anemometer.standinFrameTimes")
    return [1000.0 * t for t in times[frames // 10:]]  # microseconds, warm-up left out


# Frames of the page's load before the measured ones, not measured: a new
# browser first runs the module by its baseline compiler and replaces each
# hot function by optimised code only after it has run a while, so that a
# first load's frames are two to three times slower for its first few
# hundred and slower than later loads' for longer. Later loads start with
# the optimised code.
WARM_UP_FRAMES = 3 * FRAMES


def frame_time(command):
    """bench_frame --frame-time's median frame in microseconds."""
    line = subprocess.run(command + ["--frame-time"], stdout=subprocess.PIPE,
                          universal_newlines=True, check=True,
                          env=dict(os.environ, SDL_VIDEODRIVER="dummy")).stdout
    match = re.search(r"frame_us ([0-9.]+)", line)
    if not match:
        raise RuntimeError("no frame time from %s in: %s" % (command[-1], line))
    return float(match.group(1))


def native_frame(bench_frame):
    return frame_time([bench_frame])


# Node's flags for the page's code: every function compiled by the optimising
# compiler at once, on the main thread (so that callgrind counts the same
# work from run to run).
NODE = ["node", "--single-threaded", "--no-liftoff", "--no-wasm-lazy-compilation"]
# Frames counted for the page's instructions a frame: the difference between
# the two runs, so that start-up and compilation drop out.
COUNTED_FRAMES = (50, 250)


def node_instructions(page_bench_frame):
    """The page's instructions a frame under node, by callgrind (the engine's
    compiled code included), or None without valgrind."""
    if shutil.which("valgrind") is None:
        return None
    totals = []
    with tempfile.TemporaryDirectory() as scratch:
        for frames in COUNTED_FRAMES:
            out = os.path.join(scratch, "callgrind.%d" % frames)
            subprocess.run(["valgrind", "--tool=callgrind", "--smc-check=all-non-file", "-q",
                            "--callgrind-out-file=" + out] + NODE
                           + [page_bench_frame, "--frames", str(frames)],
                           stdout=subprocess.DEVNULL, check=True)
            with open(out) as f:
                match = re.search(r"^(?:totals|summary): (\d+)", f.read(), re.M)
            if not match:
                raise RuntimeError("no instruction total in callgrind's output")
            totals.append(int(match.group(1)))
    return (totals[1] - totals[0]) / (COUNTED_FRAMES[1] - COUNTED_FRAMES[0])


def save_frame_times(runs):
    """With BENCH_FRAME_TIMES_DIR set (make bench), every timed frame of the
    page's back-to-back runs goes to page.txt there, one a line, in
    microseconds, for the performance page's plot."""
    folder = os.environ.get("BENCH_FRAME_TIMES_DIR")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "page.txt"), "w") as f:
        f.writelines("%.1f\n" % t for run in runs for t in run)


def in_turns(page_run, bench_frame):
    """PAIRS runs of page_run() (a frame in microseconds) with native runs
    before, between and after them: the page runs, the native runs."""
    natives, pages = [native_frame(bench_frame)], []
    for _ in range(PAIRS):
        pages.append(page_run())
        natives.append(native_frame(bench_frame))
    return pages, natives


def pair_ratios(pages, natives):
    """Each page run against the mean of the native runs around it."""
    return [page / ((natives[k] + natives[k + 1]) / 2) for k, page in enumerate(pages)]


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    web, bench_frame = sys.argv[1:3]
    page_bench_frame = sys.argv[3] if len(sys.argv) == 4 else None

    # The frame on this kind of machine moves by half from minute to minute
    # whatever runs, so the page and the native frames take turns: each page
    # run is set against the mean of the native runs just before and after
    # it, and the ratio reported is the median of those pairs.
    server = cdp.Server(web)
    browser = cdp.Browser(os.environ.get("CHROMIUM", "chromium"))
    try:
        page_frames(browser, server, "&unpaced", WARM_UP_FRAMES)
        page_runs = []

        def page_run():
            page_runs.append(page_frames(browser, server, "&unpaced"))
            return statistics.median(page_runs[-1])

        pages, natives = in_turns(page_run, bench_frame)
        save_frame_times(page_runs)
        paced = page_frames(browser, server, "")
        cpu = page_cpu(browser, server)
        if page_bench_frame is not None:
            node_pages, node_natives = in_turns(
                lambda: frame_time(NODE + [page_bench_frame]), bench_frame)
            node_counted = node_instructions(page_bench_frame)
    except (RuntimeError, OSError, subprocess.CalledProcessError) as error:
        print("bench_browser: %s" % error, file=sys.stderr)
        return 1
    finally:
        browser.close()
        server.close()

    ratios = pair_ratios(pages, natives)
    print("4. the program in a browser (headless Chromium, WebAssembly), medians:")
    print("  frame in the page, back to back (performance.now, from the end of one Present")
    print("  to the next), %d runs of %d frames:      %9.1f us  (runs %s)"
          % (PAIRS, FRAMES - FRAMES // 10, statistics.median(pages),
             ", ".join("%.0f" % p for p in pages)))
    print("  the same frames natively (bench_frame --frame-time), before, between and after:")
    print("                                               %9.1f us  (runs %s)"
          % (statistics.median(natives), ", ".join("%.0f" % n for n in natives)))
    ratio = statistics.median(ratios)
    print("  browser / native, median of the %d pairs = %.2f  (pairs %s)  goal <= 1.3: %s"
          % (PAIRS, ratio, ", ".join("%.2f" % r for r in ratios),
             "met" if ratio <= 1.3 else "MISSED"))
    if page_bench_frame is not None:
        node_ratios = pair_ratios(node_pages, node_natives)
        print("  the page's code under node (bench_frame built as the page is, headless: the same")
        print("  engine without the browser; a guide, not the goal's figure), in turns with"
              " native:")
        print("    under node %9.1f us (runs %s), native %.1f us (runs %s)"
              % (statistics.median(node_pages), ", ".join("%.0f" % p for p in node_pages),
                 statistics.median(node_natives), ", ".join("%.0f" % n for n in node_natives)))
        print("    node / native, median of the %d pairs = %.2f  (pairs %s)"
              % (PAIRS, statistics.median(node_ratios), ", ".join("%.2f" % r for r in node_ratios)))
        if node_counted is None:
            print("    instructions a frame under node: not counted (no valgrind)")
        else:
            print("    instructions a frame under node (callgrind, compiled code included, frames"
                  " %d to %d): %.0f" % (COUNTED_FRAMES[0], COUNTED_FRAMES[1], node_counted))
    print("  frame in the page at the display's pace (rAF)  %9.1f us  (min %.1f, max %.1f)"
          % (statistics.median(paced), min(paced), max(paced)))
    print("  the page over %d s, shown and then hidden (window minimised), CPU time:" % CPU_SECONDS)
    for state in ("shown", "hidden"):
        elapsed, task, tree, frames = cpu[state]
        print("    %-6s  page main thread %7.1f ms (%5.2f %% of a core), all Chromium processes"
              " %7.1f ms (%5.2f %%), %4d frames presented"
              % (state, 1000 * task, 100 * task / elapsed, 1000 * tree, 100 * tree / elapsed,
                 frames))
    total = 0
    for name in FILES:
        with open(os.path.join(web, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total += packed
        print("  %-16s %8d bytes, %7d gzipped" % (name, len(data), packed))
    print("  page, script and module gzipped: %.1f KiB  goal <= 150 KiB: %s"
          % (total / 1024.0, "met" if total <= 150 * 1024 else "MISSED"))
    icon = os.path.getsize(os.path.join(web, "icon.png"))
    print("  and the page's icon, icon.png: %d bytes (a PNG, not compressed further)" % icon)
    replay = 0
    for name in ("anemometer-replay.js", "anemometer-replay.wasm"):
        with open(os.path.join(web, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        replay += packed
        print("  %-22s %8d bytes, %7d gzipped" % (name, len(data), packed))
    print("  the inspector's replay module gzipped (loaded when the inspector opens, not at the"
          " first load): %.1f KiB" % (replay / 1024.0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
