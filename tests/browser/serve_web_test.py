"""make serve-web as a user runs it: it serves the page's bundle and nothing
else of the build tree, and a port in use is refused in one line that
names it and says how to choose another.

  serve_web_test.py SOURCE_DIR WEB_BUILD

WEB_BUILD is a browser build tree (built already: make serve-web rebuilds
what changed first). Exit code 0 when every case passes.
"""

import os
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def serve(source, web, port):
    return subprocess.Popen(["make", "-s", "-C", source, "serve-web", "WEB_BUILD=" + web,
                             "WEB_PORT=%d" % port], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)


def get(port, path):
    """The status and body of a GET of `path`, sent as it is."""
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=10) as reply:
            return reply.status, reply.read(), reply.headers.get("Content-Type")
    except urllib.error.HTTPError as error:
        return error.code, b"", None


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, web = sys.argv[1:]
    bundle = os.path.join(web, "bundle")
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    # The bundle served: each path, what it must give.
    port = free_port()
    server = serve(source, web, port)
    try:
        for _ in range(1200):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if server.poll() is not None:
                    break
                time.sleep(0.1)
        cases = [
            ("the page at /", "/", 200, "index.html"),
            ("the page", "/index.html", 200, "index.html"),
            ("the script", "/anemometer.js", 200, "anemometer.js"),
            ("the module", "/anemometer.wasm", 200, "anemometer.wasm"),
            ("the build's cache", "/CMakeCache.txt", 404, None),
            ("the compile commands", "/compile_commands.json", 404, None),
            ("a build folder", "/CMakeFiles/", 404, None),
            ("the script outside the bundle", "/../anemometer.js", 200, "anemometer.js"),
            ("the cache by ..", "/../CMakeCache.txt", 404, None),
            ("the cache by an escaped ..", "/%2e%2e/CMakeCache.txt", 404, None),
            ("a NUL in the path", "/index.html%00.png", 404, None),
            ("a NUL in a folder's name", "/%00/index.html", 404, None),
        ]
        for what, path, status, file in cases:
            got, body, kind = get(port, path)
            check(got == status, "%s: %s gave %d, not %d" % (what, path, got, status))
            if file is not None and got == 200:
                with open(os.path.join(bundle, file), "rb") as expected:
                    check(body == expected.read(), "%s: %s is not bundle/%s" % (what, path, file))
                if file.endswith(".wasm"):
                    check(kind == "application/wasm", "%s: served as %s" % (what, kind))
    finally:
        os.killpg(server.pid, signal.SIGINT)
        out, errors = server.communicate(timeout=60)
    check("http://127.0.0.1:%d/" % port in out, "no address in %r" % out)
    check("Traceback" not in errors, "a traceback on Ctrl+C: %s" % errors)

    # A port in use: one line naming it and WEB_PORT, a non-zero exit, and
    # no claim to be serving.
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        server = serve(source, web, port)
        try:
            out, errors = server.communicate(timeout=240)
        except subprocess.TimeoutExpired:
            os.killpg(server.pid, signal.SIGKILL)
            out, errors = server.communicate()
            failures.append("still running with port %d in use" % port)
    ours = [line for line in errors.splitlines() if line.startswith("serve-web:")]
    check(server.returncode != 0, "exit code 0 with port %d in use" % port)
    check(len(ours) == 1, "not one line of its own: %r" % errors)
    check(all(("port %d" % port) in line and "WEB_PORT=" in line for line in ours),
          "the line does not name port %d and WEB_PORT: %r" % (port, errors))
    check("Traceback" not in errors, "a traceback: %s" % errors)
    check("Serving" not in out, "claims to serve: %r" % out)

    for failure in failures:
        print("FAIL (make serve-web): " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
