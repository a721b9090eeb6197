"""Drives Debian's headless Chromium over the DevTools protocol on a pipe (--remote-debugging-pipe),
with nothing but the Python standard library: one browser, one tab, and everything the page does
that a test wants to see (console messages, exceptions, dialogs, network requests)."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

CHROMIUM_FLAGS = [
    "--headless",
    "--no-sandbox",  # the tests run as root in CI
    "--disable-gpu",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    "--hide-scrollbars",
    "--force-color-profile=srgb",
    "--font-render-hinting=none",
]


def find_chromium():
    for name in (os.environ.get("P_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class PageError(Exception):
    pass


class Browser:
    def __init__(self, executable=None, width=1200, height=900, timeout=30.0):
        self.timeout = timeout
        self.width, self.height = width, height
        self.profile = tempfile.mkdtemp(prefix="barterquill-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire_pipes():  # the browser reads commands on fd 3 and answers on fd 4
            import fcntl
            # Out of the way first: either end may already sit on fd 3 or 4.
            high_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            high_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(high_r, 3, inheritable=True)
            os.dup2(high_w, 4, inheritable=True)

        args = [executable or find_chromium(), *CHROMIUM_FLAGS, "--user-data-dir=" + self.profile,
                "--remote-debugging-pipe", "--window-size=%d,%d" % (width, height), "about:blank"]
        self._log = open(os.path.join(self.profile, "chromium.log"), "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self._log, preexec_fn=wire_pipes,
                                        close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.session = None
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(domain + ".enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise PageError("no answer from Chromium in time")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise PageError("Chromium closed the pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def _handle_event(self, message):
        self.events.append(message)
        if message.get("method") == "Page.javascriptDialogOpening":
            # Answer it at once, so a dialog can never block the test.
            self.send("Page.handleJavaScriptDialog", {"accept": True})

    def send(self, method, params=None, session=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        return self._next_id

    def call(self, method, params=None, session=True):
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + self.timeout
        while True:
            message = self._read_message(deadline)
            if message.get("id") == wanted:
                if "error" in message:
                    raise PageError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self._handle_event(message)

    def wait_for_event(self, method, timeout=None):
        for event in self.events:
            if event.get("method") == method:
                return event
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            message = self._read_message(deadline)
            if "method" in message:
                self._handle_event(message)
                if message["method"] == method:
                    return message

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise PageError("page script failed: %s" % json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, url, ready_expression="document.documentElement.dataset.ready === '1'"):
        """Loads `url` and waits for its load event and then for `ready_expression`."""
        self.events.clear()
        self.call("Page.navigate", {"url": url})
        self.wait_for_event("Page.loadEventFired")
        deadline = time.monotonic() + self.timeout
        while not self.evaluate(ready_expression):
            if time.monotonic() > deadline:
                raise PageError("page never became ready: " + url)
            time.sleep(0.02)

    def screenshot(self, path, full_page=True):
        params = {"format": "png"}
        if full_page:
            metrics = self.call("Page.getLayoutMetrics")
            size = metrics.get("cssContentSize") or metrics["contentSize"]
            params["clip"] = {"x": 0, "y": 0, "width": self.width,
                              "height": min(size["height"], 4000), "scale": 1}
            params["captureBeyondViewport"] = True
        data = base64.b64decode(self.call("Page.captureScreenshot", params)["data"])
        with open(path, "wb") as out:
            out.write(data)
        return data

    def press(self, key):
        """Presses and releases a key as a keyboard would: "Tab", "Enter", " " or "Shift+Tab"."""
        modifiers, _, key = key.rpartition("+")
        codes = {"Tab": ("Tab", 9, ""), "Enter": ("Enter", 13, "\r"), " ": ("Space", 32, " ")}
        code, virtual, text = codes[key]
        event = {"key": key, "code": code, "windowsVirtualKeyCode": virtual,
                 "nativeVirtualKeyCode": virtual, "modifiers": 8 if modifiers == "Shift" else 0}
        self.call("Input.dispatchKeyEvent", dict(event, type="keyDown", text=text))
        self.call("Input.dispatchKeyEvent", dict(event, type="keyUp"))

    def type_text(self, text):
        """Types `text` into whatever has the focus, as an input method would."""
        self.call("Input.insertText", {"text": text})

    def set_width(self, width, height=None):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height or self.height, "deviceScaleFactor": 1,
                   "mobile": False})

    # What the page did, from the events seen so far.
    def dialogs(self):
        return [e["params"] for e in self.events if e.get("method") == "Page.javascriptDialogOpening"]

    def console_problems(self):
        problems = []
        for e in self.events:
            method, params = e.get("method"), e.get("params", {})
            if method == "Runtime.exceptionThrown":
                problems.append("exception: " + json.dumps(params.get("exceptionDetails", {}))[:400])
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning", "assert"):
                problems.append("console.%s: %s" % (params["type"], json.dumps(params.get("args"))[:400]))
            elif method == "Log.entryAdded" and params["entry"].get("level") in ("error", "warning"):
                problems.append("log: " + params["entry"].get("text", "")[:400])
        return problems

    def requests(self):
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == "Network.requestWillBeSent"]


def png_pixels_vary(png):
    """True when a PNG holds a drawn page rather than one flat colour. Inflated with zlib alone:
    a flat image, even after PNG's row filters, is a handful of distinct byte values; rendered
    text and charts (anti-aliased) give dozens."""
    import struct
    import zlib
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    pos, idat = 8, b""
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IDAT":
            idat += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    return len(set(zlib.decompress(idat))) > 32
