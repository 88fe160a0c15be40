#!/usr/bin/env python3
"""A clangd that stops reading: the server keeps only the newest text of a
document for it, so its memory stays flat however long the client types,
and starts it again once it has read nothing for its patience.

usage: backlog_test.py RFPP [--sanitized]   (sanitized: memory is not compared, a
sanitizer's quarantine holding what is freed)
"""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from lsp_client import Client  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent.parent
RFPP = str(Path(sys.argv[1]).resolve())
SANITIZED = "--sanitized" in sys.argv[2:]

# Answers initialize, then reads nothing more (and notes each start).
FAKE_CLANGD = r'''#!/usr/bin/env python3
import json, os, sys, time
with open(sys.argv[1], "a") as starts:
    starts.write("started\n")
header = b""
while not header.endswith(b"\r\n\r\n"):
    header += os.read(0, 1)
length = int(header.split(b":")[1])
body = b""
while len(body) < length:
    body += os.read(0, length - len(body))
answer = json.dumps({"jsonrpc": "2.0", "id": json.loads(body)["id"],
                     "result": {"capabilities": {}, "offsetEncoding": "utf-8"}}).encode()
os.write(1, b"Content-Length: %d\r\n\r\n" % len(answer) + answer)
time.sleep(600)
'''


def resident_kib(pid):
    status = Path("/proc/%d/status" % pid).read_text()
    return int(next(line.split()[1] for line in status.splitlines() if line.startswith("VmRSS:")))


with tempfile.TemporaryDirectory(prefix="rfpp-backlog-") as scratch:
    work = Path(scratch)
    fake = work / "fake-clangd"
    fake.write_text(FAKE_CLANGD)
    fake.chmod(0o755)
    starts = work / "starts"
    text = subprocess.run([sys.executable, str(ROOT / "bench" / "generate.py"), "functions", "1048576"],
                          check=True, capture_output=True, text=True).stdout
    uri = (work / "functions.rf").as_uri()
    client = Client([RFPP, "--language-server"])
    client.initialize(options={"clangd": "%s %s" % (fake, starts)})
    client.open(uri, text)
    client.diagnostics(uri, version=1)
    failures = []
    began = time.monotonic()
    after_first = None
    for version in range(2, 202):
        # A whole new text, then a pause long enough for it to go to clangd.
        edited = text.replace("// function 0:", "// function 0 (%d):" % version, 1)
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                                 "contentChanges": [{"text": edited}]})
        client.diagnostics(uri, version=version)
        client.notifications.clear()
        time.sleep(0.32)
        if after_first is None:
            after_first = resident_kib(client.process.pid)
    after_all = resident_kib(client.process.pid)
    print("resident memory after the first edit %d KiB, after 200 %d KiB (%.0f s)" % (
        after_first, after_all, time.monotonic() - began))
    if after_all > 2 * after_first and not SANITIZED:
        failures.append("memory grew past twice: %d KiB to %d KiB" % (after_first, after_all))
    restarts = starts.read_text().count("started")
    if restarts < 2:
        failures.append("clangd that reads nothing is not started again (%d starts)" % restarts)
    client.finish(timeout=60)
    subprocess.run(["pkill", "-f", str(fake)], check=False)
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)
