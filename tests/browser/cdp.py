"""Headless Chromium driven through the DevTools protocol, and a static file
server on 127.0.0.1, for the tests and the benchmark of the browser build.

Run under /usr/bin/python3: Debian's python3-websocket lives there.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import serve_web  # noqa: E402  (the page's server, tools/serve_web.py)


class Server:
    """Serves one folder on 127.0.0.1 at a free port, in a thread, as make
    serve-web does (tools/serve_web.py); isolated, with the headers of
    cross-origin isolation, else as any static host."""

    def __init__(self, folder, isolated=True):
        self.httpd = serve_web.make_server(folder, 0, quiet=True, isolated=isolated)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.port, path.lstrip("/"))

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium with one page, controlled over its DevTools socket."""

    def __init__(self, chromium="chromium", width=800, height=640, timeout=60):
        self.profile = tempfile.mkdtemp(prefix="anemometer-chromium-")
        self.timeout = timeout
        arguments = [
            chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-extensions",
            "--mute-audio", "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
            "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height),
            "about:blank",
        ]
        self.process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.socket = None
        self.next_id = 0
        self.events = []
        try:
            port = self._wait_for_port()
            pages = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port,
                                                     timeout=timeout))
            page = next(p for p in pages if p.get("type") == "page")
            self.socket = websocket.create_connection(page["webSocketDebuggerUrl"],
                                                      timeout=timeout, suppress_origin=True)
            self.call("Page.enable")
            self.call("Runtime.enable")
        except Exception:
            self.close()
            raise

    def _wait_for_port(self):
        path = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended at start: " +
                                   self.process.stderr.read().decode(errors="replace")[-2000:])
            try:
                with open(path) as f:
                    first = f.readline().strip()
                if first:
                    return int(first)
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError("chromium gave no DevTools port within %d s" % self.timeout)

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)
        raise RuntimeError("%s: no answer within %d s" % (method, self.timeout))

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, seconds=None, what=None):
        deadline = time.monotonic() + (seconds or self.timeout)
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.02)
        raise RuntimeError("timed out waiting for " + (what or expression))

    def navigate(self, url, keep_events=False):
        if not keep_events:
            self.events = []
        self.call("Page.navigate", url=url)
        self.wait_for("document.readyState === 'complete' && location.href === %s"
                      % json.dumps(url), what="the page " + url)

    def key(self, code, key, virtual_key, down=True):
        self.call("Input.dispatchKeyEvent", type="rawKeyDown" if down else "keyUp", code=code,
                  key=key, windowsVirtualKeyCode=virtual_key, nativeVirtualKeyCode=virtual_key)

    def press(self, code, key, virtual_key):
        self.key(code, key, virtual_key, True)
        self.key(code, key, virtual_key, False)

    def canvas_png(self, selector="#canvas"):
        data = self.evaluate("document.querySelector(%s).toDataURL('image/png')"
                             % json.dumps(selector))
        prefix = "data:image/png;base64,"
        if not data or not data.startswith(prefix):
            raise RuntimeError("the canvas gave no PNG")
        return base64.b64decode(data[len(prefix):])

    def console_texts(self):
        texts = []
        for event in self.events:
            if event.get("method") == "Runtime.consoleAPICalled":
                texts.append(" ".join(str(a.get("value", "")) for a in event["params"]["args"]))
        return texts

    def close(self):
        if self.socket is not None:
            try:
                self.socket.close()
            except Exception:
                pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
