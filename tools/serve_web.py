#!/usr/bin/python3
"""Serves the page's bundle on this machine only (make serve-web).

    serve_web.py FOLDER PORT

FOLDER is the bundle the browser build gathers (index.html, anemometer.js,
anemometer.wasm and nothing else of the build tree); it is served at
http://127.0.0.1:PORT/ until Ctrl+C. Exit codes: 0 stopped by Ctrl+C, 1 the
port cannot be used or FOLDER holds no page, 2 bad arguments. Every failure
is one line on stderr.

The browser tests and benchmark serve the page through make_server too
(tests/browser/cdp.py), on a free port.
"""

import errno
import functools
import http.server
import os
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    """Static files, with the page's types, cross-origin isolated."""

    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    isolated = True

    def end_headers(self):
        # Cross-origin isolation: the page's performance.now() then counts
        # in microseconds, not in coarse steps. The page needs none of it.
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def send_head(self):
        # No file's name holds a NUL (%00), and the file system's calls
        # raise ValueError on one: not found.
        if "\0" in urllib.parse.unquote(self.path):
            self.send_error(404, "File not found")
            return None
        return super().send_head()


class QuietHandler(Handler):
    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A page left while it loads cancels its requests: not an error.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def make_server(folder, port, quiet=False, isolated=True):
    """A server of `folder` on 127.0.0.1:`port` (0: a free port), not yet
    serving; raises OSError when the port cannot be used. Not `isolated`, it
    serves as any static host does, without special headers."""
    base = QuietHandler if quiet else Handler
    kind = type(base.__name__, (base,), {"isolated": isolated})
    handler = functools.partial(kind, directory=os.path.abspath(folder))
    return Server(("127.0.0.1", port), handler)


def fail(message, code):
    print("serve-web: " + message, file=sys.stderr)
    return code


def main(argv):
    if len(argv) != 3:
        return fail("usage: serve_web.py FOLDER PORT", 2)
    folder, port_text = argv[1:]
    port = int(port_text) if port_text.isdigit() else 0
    if not 1 <= port <= 65535:
        return fail("WEB_PORT must be a port number from 1 to 65535, not %r" % port_text, 2)
    if not os.path.isfile(os.path.join(folder, "index.html")):
        return fail("no page in %s (make web builds it)" % folder, 1)
    other = port + 1 if port < 65535 else 8000
    try:
        server = make_server(folder, port)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            reason = "is in use"
        elif error.errno == errno.EACCES:
            reason = "may not be used by this user"
        else:
            reason = "cannot be used (%s)" % (error.strerror or error)
        return fail("port %d on 127.0.0.1 %s; choose another with WEB_PORT, "
                    "e.g. make serve-web WEB_PORT=%d" % (port, reason, other), 1)
    print("Serving %s at http://127.0.0.1:%d/ (Ctrl+C stops it)" % (folder, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
