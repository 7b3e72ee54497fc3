"""The README's tool examples run as written: each ```console block is run
in a temporary folder of its own, its commands (the lines starting with
"$ ") one after the other with the built tools first on PATH. A command ends
with exit status 0 unless its line ends with "# exit N"; the lines shown
after it must come in its output (stdout and stderr) in that order, "..."
standing for lines left out.

  readme_examples.py README TOOLS_DIR
"""

import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\S*)\s*$")
EXIT = re.compile(r"#\s*exit\s+(\d+)\s*$")


def examples(path):
    """Each console block: a list of (line number, command, status, shown
    lines)."""
    blocks, block, language = [], None, None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            fence = FENCE.match(line)
            if fence:
                if language is None:
                    language = fence.group(1)
                    block = []
                else:
                    if language == "console":
                        blocks.append(block)
                    language = None
                continue
            if language != "console":
                continue
            if line.startswith("$ "):
                status = EXIT.search(line)
                block.append((number, line[2:], int(status.group(1)) if status else 0, []))
            elif block and line.strip() != "...":
                block[-1][3].append(line)
    return blocks


def in_order(shown, output):
    """Whether the shown lines come in the output's lines in that order."""
    lines = iter(output.splitlines())
    return all(any(line == wanted for line in lines) for wanted in shown)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    readme, tools = sys.argv[1], os.path.abspath(sys.argv[2])
    blocks = examples(readme)
    commands = sum(len(b) for b in blocks)
    if commands == 0:
        print("FAIL: no example commands in %s" % readme)
        return 1
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""))
    failures = 0
    for block in blocks:
        with tempfile.TemporaryDirectory() as folder:
            for number, command, status, shown in block:
                run = subprocess.run(["bash", "-c", command], cwd=folder, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     universal_newlines=True, timeout=300)
                problems = []
                if run.returncode != status:
                    problems.append("exit status %d, not %d" % (run.returncode, status))
                if not in_order(shown, run.stdout):
                    problems.append("its output lacks the lines shown (in order)")
                if problems:
                    failures += 1
                    print("FAIL line %d: %s: %s\n%s" % (number, command, "; ".join(problems),
                                                        run.stdout[:2000]))
                else:
                    print("ok line %d: %s" % (number, command))
    print("%d of %d example commands as written" % (commands - failures, commands))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
