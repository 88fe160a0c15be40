#!/usr/bin/env python3
"""The language server run as editors run it: the real binary, a scripted
client, real compilers for the checks on save.

usage: server_test.py RFPP
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from lsp_client import Client, at  # noqa: E402

RFPP = str(Path(sys.argv[1]).resolve())
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def span(item):
    r = item["range"]
    return "%d:%d-%d:%d" % (r["start"]["line"], r["start"]["character"], r["end"]["line"], r["end"]["character"])


def start(**options):
    """A client of a server, without clangd unless clangd=True."""
    options.setdefault("clangd", False)
    if options["clangd"] is True:
        del options["clangd"]
    client = Client([RFPP, "--language-server"])
    client.initialize(encodings=["utf-16"], options=options)
    return client


PROGRAM = """\
#include "util.h"
int main()
{
    int n = twice(2);
    report
    return n == 4 ? 0 : 1;
.report
    n += 0;
.
.unused
    n = 1;
.
}
"""


def diagnostics_and_debounce(work):
    uri = (work / "prog.rf").as_uri()
    client = start()
    client.open(uri, PROGRAM)
    found = client.diagnostics(uri)
    check([span(d) for d in found] == ["9:0-9:7"] and found[0]["severity"] == 2,
          "an unused refinement is a warning at its header: %s" % found)
    # A burst of changes is analysed once, for its last version.
    text = PROGRAM
    for version in range(2, 12):
        text = text.replace("    report\n", "    report\n    report\n", 1) if version == 11 else text + " "
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                                 "contentChanges": [{"text": text}]})
    last = client.notification("textDocument/publishDiagnostics", where=lambda p: p.get("version") == 11)
    published = [m for m in client.notifications if m.get("method") == "textDocument/publishDiagnostics"]
    check(len(published) <= 2, "a burst of ten changes publishes at most twice more, not %d times" % len(published))
    check([span(d) for d in last["diagnostics"]] == ["10:0-10:7"], "the last version's diagnostics: %s" % last)
    refs = client.request("textDocument/references",
                          dict(at(uri, 7, 3), context={"includeDeclaration": True}))["result"]
    check([span(r) for r in refs] == ["7:1-7:7", "4:4-4:10", "5:4-5:10"], "references after the changes: %s" % refs)
    check(client.finish() == 0, "shutdown then exit ends with status 0")


def save_checks(work):
    """A save runs the compiler: the compile_commands.json entry's when its
    file translates this .rf, else the command the client gave."""
    (work / "util.h").write_text("#pragma once\ninline int twice(int x) { return 2 * x; }\n")
    source = work / "prog.rf"
    source.write_text(PROGRAM.replace("    n += 0;", "    n += \"text\";"))
    build = work / "build"
    build.mkdir()
    generated = build / "prog.cc"
    subprocess.run([RFPP, "--translate-only", "--line-directives", str(work / "prog")], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.move(str(work / "prog.cc"), generated)
    (build / "compile_commands.json").write_text(json.dumps([{
        "directory": str(build), "file": "prog.cc",
        "arguments": ["g++", "-std=c++17", "-o", "prog.o", "-c", "prog.cc"]}]))
    uri = source.as_uri()
    for compiler, column in (("g++ (from compile_commands.json)", 6), ("clang++", 6)):
        client = start(compileCommand="clang++ -std=c++17") if compiler == "clang++" else start()
        if compiler == "clang++":
            (build / "compile_commands.json").unlink()
        client.open(uri, source.read_text())
        client.diagnostics(uri)
        client.notify("textDocument/didSave", {"textDocument": {"uri": uri}})
        found = client.notification("textDocument/publishDiagnostics",
                                    where=lambda p: any(d["source"] == "compiler" for d in p["diagnostics"]))
        errors = [d for d in found["diagnostics"] if d["source"] == "compiler"]
        check(len(errors) == 1 and span(errors[0]).startswith("7:%d-" % column) and errors[0]["severity"] == 1,
              "%s: the type error at its .rf line and column: %s" % (compiler, errors))
        check(any(d["source"] == "rfpp" for d in found["diagnostics"]), "rfpp's warning stays in the list")
        client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        emptied = client.notification("textDocument/publishDiagnostics", where=lambda p: p["uri"] == uri)
        check(emptied["diagnostics"] == [], "closing empties the list")
        check(client.finish() == 0, "status 0")


CXX_PROGRAM = """\
#include <cstdio>
#include <string>
#include "util.h"
static int thrice(int x)
{
    return 3 * x;
}
int main()
{
    std::string greeting = "hello";
    int count = twice(1);
    report
    report
    return 0;
.report
    std::printf("%s %d\\n", greeting.c_str(), thrice(count));
.
}
"""


def clangd_features(work):
    """clangd behind the server answers for the C++ inside the .rf file."""
    (work / "util.h").write_text("#pragma once\ninline int twice(int x)\n{\n    return 2 * x;\n}\n")
    source = work / "prog.rf"
    source.write_text(CXX_PROGRAM)
    uri = source.as_uri()
    client = start(clangd=True)
    client.open(uri, CXX_PROGRAM)
    client.diagnostics(uri)
    body_line = 15  # the printf line in the body of "report"
    body = CXX_PROGRAM.split("\n")[body_line]
    greeting_use = body.index("greeting") + 2

    def until(method, params, accept, what):
        # clangd answers once it has read the translation; until then, null.
        for _ in range(100):
            answer = client.request(method, params)
            if accept(answer.get("result")):
                return answer["result"]
            time.sleep(0.1)
        check(False, what + ": " + json.dumps(answer)[:300])
        return None

    def labels(result):  # of a CompletionList or an array of items
        items = result.get("items", []) if isinstance(result, dict) else result or []
        return [i["label"].strip() for i in items]

    found = until("textDocument/completion", at(uri, body_line, body.index("(count") + 1),
                  lambda r: any(label.startswith("greeting") for label in labels(r)),
                  "completion in a body offers the function's local variable")
    check(found is None or "report" in labels(found), "and rfpp's refinement names")
    hover = until("textDocument/hover", at(uri, body_line, body.index("printf") + 2),
                  lambda r: r and "printf" in json.dumps(r), "hover on a std:: call shows its signature")
    check(hover is None or "int" in json.dumps(hover), "the signature: %s" % hover)
    definition = until("textDocument/definition", at(uri, body_line, body.index("thrice") + 2), lambda r: r,
                       "definition of a function called from the body")
    check(definition is not None and definition[0]["uri"] == uri and definition[0]["range"]["start"]["line"] == 3,
          "lands on its .rf line: %s" % definition)
    in_header = until("textDocument/definition", at(uri, 10, 17), lambda r: r,
                      "definition of a function of a header")
    check(in_header is not None and in_header[0]["uri"] == (work / "util.h").as_uri() and
          in_header[0]["range"]["start"]["line"] == 1, "lands on its line in the header: %s" % in_header)
    local = until("textDocument/definition", at(uri, body_line, greeting_use), lambda r: r,
                  "definition of a variable used in the body")
    check(local == [{"uri": uri, "range": {"start": {"line": 9, "character": 16},
                                           "end": {"line": 9, "character": 24}}}],
          "lands on its .rf line, once though the body is used twice: %s" % local)
    references = until("textDocument/references", dict(at(uri, 9, 18), context={"includeDeclaration": True}),
                       lambda r: r and len(r) >= 2, "references of a variable used in a body used twice")
    check(references is not None and len(references) == 2, "the declaration and one use: %s" % references)
    # A type error typed into the body, not saved: at its .rf line and column.
    client.notify("textDocument/didChange", {
        "textDocument": {"uri": uri, "version": 2},
        "contentChanges": [{"range": {"start": {"line": body_line + 1, "character": 0},
                                      "end": {"line": body_line + 1, "character": 0}},
                            "text": "    count = greeting;\n"}]})
    found = client.notification("textDocument/publishDiagnostics", timeout=60,
                                where=lambda p: any(d.get("source") == "clangd" for d in p["diagnostics"]))
    errors = [d for d in found["diagnostics"] if d.get("source") == "clangd"]
    check(len(errors) == 1 and span(errors[0]).startswith("16:") and errors[0]["severity"] == 1,
          "the unsaved type error once, on line 16: %s" % errors)
    check(client.finish() == 0, "status 0 with clangd")


def slow_compiler(work, name):
    """A compiler command whose check runs on in a child named by `name`,
    and a test of whether that child runs."""
    marker = "rfpp-%s-marker-%d" % (name, os.getpid())
    wrapper = work / "slow-compiler"
    wrapper.write_text("#!/bin/sh\npython3 -c 'import time; time.sleep(300)' %s &\nwait\n" % marker)
    wrapper.chmod(0o755)
    return wrapper, lambda: subprocess.run(["pgrep", "-f", marker], capture_output=True).returncode == 0


def wait_until(condition, tries):
    for _ in range(tries):
        if condition():
            return
        time.sleep(0.05)


def save_with_a_slow_check(client, work):
    source = work / "prog.rf"
    source.write_text(PROGRAM)
    client.open(source.as_uri(), PROGRAM)
    client.notify("textDocument/didSave", {"textDocument": {"uri": source.as_uri()}})


def checks_end_with_the_server(work):
    """A check still running when the server ends ends too, with what it
    started (a compiler driver's cc1plus, a wrapper's children)."""
    wrapper, running = slow_compiler(work, "check")
    client = start(compileCommand=str(wrapper))
    save_with_a_slow_check(client, work)
    wait_until(running, 100)
    check(running(), "the check started")
    check(client.finish() == 0, "status 0")
    wait_until(lambda: not running(), 40)
    check(not running(), "the check's children end with the server")


def a_signal_ends_the_checks_and_their_files(work):
    """SIGTERM (as an editor's stop or a supervisor sends) while a check
    runs: the check and what it started end, its copy of the translation
    goes, and the server ends as the signal says."""
    wrapper, running = slow_compiler(work, "signal")
    temporary = work / "tmp"
    temporary.mkdir()
    client = Client([RFPP, "--language-server"], env=dict(os.environ, TMPDIR=str(temporary)))
    client.initialize(encodings=["utf-16"], options={"clangd": False, "compileCommand": str(wrapper)})
    save_with_a_slow_check(client, work)
    wait_until(running, 100)
    check(running() and any(temporary.iterdir()), "the check started, its file written")
    client.process.send_signal(15)
    check(client.wait() == -15, "the server ends by SIGTERM")
    wait_until(lambda: not running(), 40)
    check(not running(), "the check's processes end with the server")
    check(list(temporary.iterdir()) == [], "the check's file is removed: %s" % list(temporary.iterdir()))


def memory_running_out_costs_the_request_only():
    """An answer too large for the memory there is (a limit on the address
    space): the request gets an internal error and the server goes on. The
    values it leaves behind need memory to be destroyed."""
    import resource

    def limited(mib):
        return lambda: resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))

    # (A sanitizer's run reserves more address space than any such limit.)
    probe = subprocess.run([RFPP, "--version"], preexec_fn=limited(200), capture_output=True)
    if probe.returncode != 0:
        print("no run under an address-space limit here: its part is skipped")
        return
    uri = "file:///w/big.rf"
    text = "int main()\n{\n" + "    step\n" * 1000000 + ".step ;.\n}\n"
    for mib in (250, 350, 500, 700):
        client = Client([RFPP, "--language-server"])
        client.process.kill()
        client.process.wait()
        client.process = subprocess.Popen([RFPP, "--language-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, preexec_fn=limited(mib))
        client.initialize(options={"clangd": False})
        client.open(uri, text)
        try:
            answer = client.request("textDocument/references",
                                    dict(at(uri, 2, 5), context={"includeDeclaration": True}), timeout=120)
            hover = client.request("textDocument/hover", at(uri, 2, 5))
        except Exception as error:  # the server ended
            check(False, "with %d MiB the server ends: %r %s" % (mib, error, client.process.stderr.read()[-200:]))
            continue
        check("error" in answer or len(answer["result"]) == 1000001, "with %d MiB: %s" % (mib, str(answer)[:80]))
        check("result" in hover, "with %d MiB the server goes on" % mib)
        client.notify("exit")
        client.wait()


def robustness():
    client = Client([RFPP, "--language-server"])
    client.send_bytes(os.urandom(3000).replace(b"\r\n\r\n", b"") + b"\r\n\r\n")
    reply = client.read_message(10)
    check(reply is not None and reply["error"]["code"] == -32700, "garbage is a parse error: %s" % reply)
    answer = client.initialize()
    check("result" in answer, "the server goes on after garbage")
    client.open("file:///w/big.rf", "int f()\n{\n" + "    x;\n" * 200000 + "}\n")
    hover = client.request("textDocument/hover", at("file:///w/big.rf", 10 ** 9, 10 ** 9))
    check(hover.get("result", 1) is None, "a position far past the end is clamped: %s" % hover)
    client.notify("exit")
    check(client.wait() == 1, "exit without shutdown ends with status 1")
    closed = Client([RFPP, "--language-server"])
    check(closed.wait() == 1, "a client that goes away ends the server with status 1")
    check(closed.stderr == "", "nothing on standard error: %r" % closed.stderr)


with tempfile.TemporaryDirectory(prefix="rfpp-server-") as scratch:
    diagnostics_and_debounce(Path(scratch))
with tempfile.TemporaryDirectory(prefix="rfpp-server-") as scratch:
    save_checks(Path(scratch))
with tempfile.TemporaryDirectory(prefix="rfpp-server-") as scratch:
    checks_end_with_the_server(Path(scratch))
with tempfile.TemporaryDirectory(prefix="rfpp-server-") as scratch:
    a_signal_ends_the_checks_and_their_files(Path(scratch))
if shutil.which("clangd"):
    with tempfile.TemporaryDirectory(prefix="rfpp-server-") as scratch:
        clangd_features(Path(scratch))
else:
    print("clangd is not installed: its part is skipped")
memory_running_out_costs_the_request_only()
robustness()
sys.exit(1 if failures else 0)
