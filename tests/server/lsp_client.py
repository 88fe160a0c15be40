"""A scripted Language Server Protocol client for rfpp's tests and benchmark.

Starts a server process, sends requests and notifications framed as the
protocol frames them, and reads what the server sends back.
"""

import json
import os
import select
import subprocess
import time


class ServerClosed(Exception):
    pass


class Client:
    def __init__(self, command, cwd=None, env=None):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=cwd, env=env)
        self.buffer = b""
        self.next_id = 0
        self.notifications = []  # received, not yet taken

    # Sending.

    def send_bytes(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_bytes(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def request(self, method, params=None, timeout=30):
        """Sends a request and returns its whole response (result or error)."""
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.response(self.next_id, timeout)

    # Receiving.

    def read_message(self, timeout):
        """The next message, or None when none came within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            header_end = self.buffer.find(b"\r\n\r\n")
            if header_end >= 0:
                length = None
                for line in self.buffer[:header_end].split(b"\r\n"):
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value.strip())
                if length is None:
                    raise ValueError("a frame without Content-Length: %r" % self.buffer[:header_end])
                begin = header_end + 4
                if len(self.buffer) >= begin + length:
                    body = self.buffer[begin:begin + length]
                    self.buffer = self.buffer[begin + length:]
                    return json.loads(body)
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                return None
            data = os.read(self.process.stdout.fileno(), 1 << 16)
            if not data:
                raise ServerClosed()
            self.buffer += data

    def response(self, id, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            message = self.read_message(max(0.0, deadline - time.monotonic()))
            if message is None:
                raise TimeoutError("no response to request %r" % id)
            if "method" in message:
                self.notifications.append(message)
            elif message.get("id") == id:
                return message

    def notification(self, method, timeout=30, where=lambda params: True):
        """The first notification of `method` whose params satisfy `where`."""
        deadline = time.monotonic() + timeout
        while True:
            for i, message in enumerate(self.notifications):
                if message["method"] == method and where(message.get("params")):
                    return self.notifications.pop(i)["params"]
            message = self.read_message(max(0.0, deadline - time.monotonic()))
            if message is None:
                raise TimeoutError("no %s notification" % method)
            self.notifications.append(message)

    # Helpers.

    def initialize(self, encodings=None, options=None, root=None):
        capabilities = {}
        if encodings is not None:
            capabilities["general"] = {"positionEncodings": encodings}
        params = {"processId": os.getpid(), "rootUri": root, "capabilities": capabilities}
        if options is not None:
            params["initializationOptions"] = options
        response = self.request("initialize", params)
        self.notify("initialized", {})
        return response

    def open(self, uri, text, language="rf", version=1):
        self.notify("textDocument/didOpen",
                    {"textDocument": {"uri": uri, "languageId": language, "version": version, "text": text}})

    def diagnostics(self, uri, version=None, timeout=30):
        return self.notification(
            "textDocument/publishDiagnostics", timeout,
            lambda p: p["uri"] == uri and (version is None or p.get("version") == version))["diagnostics"]

    def finish(self, timeout=30):
        """shutdown, then exit; the server's exit status."""
        self.request("shutdown")
        self.notify("exit")
        return self.wait(timeout)

    def wait(self, timeout=30):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        status = self.process.wait(timeout)
        self.stderr = self.process.stderr.read().decode(errors="replace")
        self.process.stdout.close()
        self.process.stderr.close()
        return status


def position(line, character):
    return {"line": line, "character": character}


def at(uri, line, character):
    return {"textDocument": {"uri": uri}, "position": position(line, character)}
