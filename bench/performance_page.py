"""Writes docs/performance.md from what `make bench` printed: one row per
figure with its goal where it has one, the commit, the date and the machine;
and docs/frame-times.svg, the distribution of the frame's time on the
stand-in, under Wine's Direct3D 9 and in the page, from the times the
benchmarks kept one a line (standin.txt, wine.txt, page.txt).

  performance_page.py BENCH_LOG FRAME_TIMES_DIR DOCS_DIR

Run under /usr/bin/python3 (Debian's python3-matplotlib).
"""

import datetime
import os
import re
import subprocess
import sys

# A numbered figure's heading ("3. instructions per frame (callgrind ...):"),
# the figure's line ("  name   136.5 us  (min ..., max ...)  goal <= 500 us:
# met") and its parts.
HEADING = re.compile(r"^(\d+)\. (.+)$")
GOAL = re.compile(r"\s+goal (.+?): (met|MISSED)\s*$")
UNIT = r"(?:us|ms|KiB|bytes|%)"
NAMED_VALUE = re.compile(r"^(.*?)\s{2,}(-?[\d.]+ " + UNIT + r")(\W.*)?$")
LONE_VALUE = re.compile(r"^(-?[\d.]+ " + UNIT + r")\s*(\(.*\))?$")
RATIO = re.compile(r"^(.*?) = ([\d.]+)(.*)$")
COUNT_FIRST = re.compile(r"^([\d.]+) (Ir .*)$")
COLON = re.compile(r"^(.*?): (.*\d.*)$")
IDENTICAL = re.compile(r"^(\d+) of (\d+) frames identical")


def section_title(text):
    """A heading's title: up to its first parenthesis or colon."""
    cut = min([i for i in (text.find(" ("), text.find(":")) if i >= 0] or [len(text)])
    return text[:cut].replace(", medians", "").strip()


def split_figure(text):
    """(name, value) of a figure's line without its goal, or None."""
    for pattern, order in ((NAMED_VALUE, (1, 2, 3)), (COUNT_FIRST, (2, 1, None)),
                           (RATIO, (1, 2, 3)), (COLON, (1, 2, None))):
        match = pattern.match(text)
        if match:
            name = match.group(order[0]).strip().rstrip(":")
            value = match.group(order[1]).strip()
            if order[2] is not None and match.group(order[2]):
                rest = match.group(order[2]).strip()
                value += rest if rest.startswith(",") else " " + rest
            return " ".join(name.split()), " ".join(value.split()).replace("( ", "(")
    return None


def parse(lines):
    """The figures of a bench log: (section, figure, value, goal, verdict)
    in the order printed; goal and verdict empty where there is none."""
    rows, section, pending = [], "", ""
    for raw in lines:
        line = raw.rstrip("\n")
        heading = HEADING.match(line)
        if heading:
            text = heading.group(2)
            section = section_title(text)
            skipped = re.search(r": (SKIPPED|FAILED)\b(.*)$", text)
            if skipped:
                rows.append((section, "", skipped.group(1) + skipped.group(2), "", ""))
            pending = ""
            continue
        identical = IDENTICAL.match(line.strip())
        if identical:
            rows.append(("frames against the reference digests", "frames identical",
                         "%s of %s" % identical.groups(), "all",
                         "met" if identical.group(1) == identical.group(2) else "MISSED"))
            continue
        if not section or not line.startswith(" ") or line.strip().startswith("("):
            continue
        text = line.strip()
        goal, verdict = "", ""
        found = GOAL.search(text)
        if found:
            goal, verdict = found.group(1), found.group(2)
            text = text[:found.start()]
        lone = LONE_VALUE.match(text)
        if lone:
            figure = (pending.rstrip(":"), " ".join(filter(None, lone.groups())))
        else:
            figure = split_figure(text)
            if figure is not None and pending and not pending.endswith(":"):
                figure = (pending + " " + figure[0], figure[1])
        if figure is None:
            if text.endswith(":"):
                pending = text  # the name of the lines that follow
            elif re.search(r"\d", text):
                # A figure said in words ("60.0 frames/s presented, ..."): kept
                # whole, under the name of the lines before it if they had one.
                rows.append((section, pending.rstrip(":"), text, goal, verdict))
                pending = pending if pending.endswith(":") else ""
            else:
                pending = text  # the start of a figure's name, ended on the next line
            continue
        pending = ""
        rows.append((section, figure[0], figure[1].rstrip(";"), goal, verdict))
    return rows


def git(*args):
    return subprocess.run(["git"] + list(args), stdout=subprocess.PIPE,
                          universal_newlines=True, check=False).stdout.strip()


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores" % (model or "unknown CPU", os.cpu_count() or 0)


def read_times(folder, name):
    try:
        with open(os.path.join(folder, name)) as f:
            return [float(v) for v in f.read().split()]
    except (OSError, ValueError):
        return []


def plot(times, path):
    """A histogram of each set of frame times on one logarithmic axis, each
    as shares of its own frames (Wine's runs are short)."""
    import matplotlib
    matplotlib.use("Agg")
    matplotlib.rcParams["svg.hashsalt"] = "anemometer"  # the same file for the same times
    import matplotlib.pyplot as plt
    import numpy

    shown = [(label, values) for label, values in times if values]
    if not shown:
        return False
    low = min(min(v) for _, v in shown)
    high = max(max(v) for _, v in shown)
    bins = numpy.logspace(numpy.log10(low * 0.9), numpy.log10(high * 1.1), 120)
    figure, axes = plt.subplots(figsize=(8, 3.6))
    for label, values in shown:
        median = sorted(values)[len(values) // 2]
        axes.hist(values, bins=bins, histtype="step", linewidth=1.4,
                  weights=[100.0 / len(values)] * len(values),
                  label="%s: median %.0f us, %d frames" % (label, median, len(values)))
    axes.set_xscale("log")
    axes.set_xlabel("time of one frame (us, logarithmic)")
    axes.set_ylabel("% of its frames")
    axes.legend(fontsize="small")
    axes.grid(True, which="both", alpha=0.3)
    figure.tight_layout()
    figure.savefig(path, format="svg", metadata={"Date": None})
    plt.close(figure)
    return True


def escape(text):
    return text.replace("|", "\\|")


def page(rows, commit, date, where, plotted):
    out = ["# Performance", "",
           "Written by `make bench` (`bench/performance_page.py`, from what the benchmarks "
           "printed); do not edit by hand. Run `make bench` again to bring it up to date.", "",
           "- Commit: `%s`" % commit,
           "- Date: %s" % date,
           "- Machine: %s" % where, "",
           "Timed figures are medians of several runs, as each line says; they move with the "
           "machine's load, so read them against the goal beside them, not against another "
           "machine's.", ""]
    if plotted:
        out += ["![The time of one frame on the stand-in, under Wine's Direct3D 9 and in the "
                "page](frame-times.svg)", "",
                "The stand-in's and Wine's frames are `bench_frame --frame-time` (each frame "
                "presented at once); the page's are timed in headless Chromium, back to back.", ""]
    out += ["| Part | Figure | Value | Goal | |", "|---|---|---|---|---|"]
    for section, figure, value, goal, verdict in rows:
        mark = {"met": "met", "MISSED": "**missed**"}.get(verdict, "")
        out.append("| %s | %s | %s | %s | %s |" % tuple(
            escape(t) for t in (section, figure, value, goal, mark)))
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    log, times_dir, docs = sys.argv[1:]
    try:
        with open(log, errors="replace") as f:
            rows = parse(f)
    except OSError as error:
        print("performance_page: %s" % error, file=sys.stderr)
        return 1
    if not rows:
        print("performance_page: no figures in %s" % log, file=sys.stderr)
        return 1
    commit = git("rev-parse", "--short", "HEAD") or "unknown"
    if git("status", "--porcelain", "--untracked-files=no"):
        commit += " (with changes not committed)"
    date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    times = [("stand-in", read_times(times_dir, "standin.txt")),
             ("Wine's Direct3D 9", read_times(times_dir, "wine.txt")),
             ("page (Chromium)", read_times(times_dir, "page.txt"))]
    plotted = plot(times, os.path.join(docs, "frame-times.svg"))
    with open(os.path.join(docs, "performance.md"), "w") as f:
        f.write(page(rows, commit, date, machine(), plotted))
    print("performance_page: %d figures into %s" % (len(rows), os.path.join(docs,
                                                                             "performance.md")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
