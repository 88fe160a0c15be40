#!/usr/bin/env python3
"""End-to-end cases: the one reader of their format, and their runner.

A case is a directory. Its file `case.test` says how the case runs and what
it expects, one directive a line ('#' starts a comment):

  run: <arguments>        the words after "rfpp"; 'single quotes' group words
  wrapper: <words>        a command that runs rfpp: these words come before
                          the rfpp binary on its command line
  sanitized: skip         the case is skipped in a sanitizer build (for
                          limits that the sanitizers' own memory would break)
  status: <n>             the expected exit status
  compilers: <c> ...      run once per compiler, with {cxx} replaced by it
  stdin: <file>           the case's file that rfpp reads on standard input
                          (else standard input is empty)
  stdin-messages: <file>  standard input is a language server session written
                          in the case's file as messages (see below): each
                          goes to rfpp after a header with its Content-Length
  stdout-messages: <file> standard output must be a language server session:
                          frames whose Content-Length is right, with the
                          messages of the case's file (see below) as their
                          bodies, in the same number and order, each equal as
                          a JSON value (key order and blanks do not matter);
                          with this directive expect.stdout is not compared
                          and must not exist
  setup: <command>        a shell command run in the work directory first
  after: <command>        a shell command run afterwards; its standard output
                          must equal the file expect.after
                          (both kinds of command find rfpp in $RFPP)
  absent: <file>          the file must not exist after the run
  stdout-has: <text>      standard output must contain the text; with this
                          directive expect.stdout is not compared
  stdout-lacks: <text>    standard output must not contain the text

A file of messages holds JSON texts, one after the other, separated by lines
"---"; a text may take several lines. A message goes to rfpp as it is written
(without the blanks around it) and must be valid JSON. Input that is wrong on
purpose can follow a separator with a word: after "--- body" comes a JSON
string whose UTF-8 goes to rfpp as a message's body, with its Content-Length,
but need not be JSON; after "--- raw", a JSON string whose UTF-8 goes to rfpp
as it is, without a header. An expected file holds plain messages only.

Every other file of the case is copied into a fresh work directory where rfpp
runs. After the run, standard output must equal expect.stdout (empty when
the file is missing), standard error must equal expect.stderr (empty when
the file is missing), and each file
expect.<name> (but the stdout-messages file, which holds no messages when it
is missing) must equal the file <name> of the work directory byte for byte.

usage: e2e_case.py RFPP CASE_DIR [--sanitized] [--update]

Runs the case with the rfpp binary RFPP and exits 1 on any difference. With
--update it rewrites the case's expected files (expect.stdout, expect.stderr,
expect.after, the stdout-messages file, one message a line,
and every expect.<name> there is) from what the run gave, with the first
compiler of the case.
"""
import difflib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path


@dataclass
class Case:
    run: str = ""
    wrapper: list = field(default_factory=list)
    skip_when_sanitized: bool = False
    status: int = 0
    compilers: list = field(default_factory=list)
    setup: list = field(default_factory=list)
    after: list = field(default_factory=list)
    absent: list = field(default_factory=list)
    stdout_has: list = field(default_factory=list)
    stdout_lacks: list = field(default_factory=list)
    stdin: str = ""
    stdin_messages: str = ""
    stdout_messages: str = ""


def split_words(text):
    """Words separated by blanks; 'single quotes' group words."""
    words, word, in_word, quoted = [], "", False, False
    for c in text:
        if quoted:
            if c == "'":
                quoted = False
            else:
                word += c
        elif c == "'":
            quoted, in_word = True, True
        elif c in " \t":
            if in_word:
                words.append(word)
            word, in_word = "", False
        else:
            word += c
            in_word = True
    if in_word:
        words.append(word)
    return words


def read_case(case_dir):
    """The directives of the case in `case_dir`; ValueError for a line that is none."""
    case = Case()
    lists = {"setup": case.setup, "after": case.after, "absent": case.absent,
             "stdout-has": case.stdout_has, "stdout-lacks": case.stdout_lacks}
    path = Path(case_dir) / "case.test"
    for line in path.read_text().splitlines():
        line = line.strip(" \t\r")
        if not line or line.startswith("#"):
            continue
        key, colon, value = line.partition(":")
        value = value.strip(" \t\r")
        if not colon:
            raise ValueError(f"{path}: no directive in '{line}'")
        if key == "run":
            case.run = value
        elif key == "wrapper":
            case.wrapper = split_words(value)
        elif key == "sanitized" and value == "skip":
            case.skip_when_sanitized = True
        elif key == "status":
            case.status = int(value)
        elif key == "stdin":
            case.stdin = value
        elif key == "stdin-messages":
            case.stdin_messages = value
        elif key == "stdout-messages":
            case.stdout_messages = value
        elif key == "compilers":
            case.compilers = split_words(value)
        elif key in lists:
            lists[key].append(value)
        else:
            raise ValueError(f"{path}: unknown directive '{key}'")
    if case.stdin and case.stdin_messages:
        raise ValueError(f"{path}: both stdin and stdin-messages")
    return case


# Language server sessions: files of messages, and the frames on the wire.

def parse_json(text):
    """The JSON value of `text`; ValueError for what JSON does not allow,
    duplicate keys and NaN or Infinity included."""
    def unique(pairs):
        value = {}
        for key, item in pairs:
            if key in value:
                raise ValueError(f"duplicate key {key!r}")
            value[key] = item
        return value

    def no_constant(name):
        raise ValueError(f"{name} is no JSON")

    return json.loads(text, object_pairs_hook=unique, parse_constant=no_constant)


def frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_messages(path, kinds=("", "body", "raw")):
    """The chunks of the messages file at `path`, as (kind, value, bytes to send):
    kind "" for a message, "body" or "raw" for the chunks that follow such a
    separator. ValueError, naming the line, for a chunk that is not right or
    whose kind is not among `kinds`."""
    chunks, lines, kind, start = [], [], "", 1

    def close():
        text = "".join(lines).strip()
        if not text:
            # Only the lines before a first separator may be blank (or none).
            if start > 1:
                raise ValueError(f"{path}:{start}: an empty message")
            return
        if kind not in kinds:
            raise ValueError(f"{path}:{start}: '--- {kind}' is not allowed in this file")
        try:
            value = parse_json(text)
        except ValueError as error:
            raise ValueError(f"{path}:{start}: {error}") from None
        if kind == "":
            chunks.append((kind, value, frame(text.encode())))
        elif not isinstance(value, str):
            raise ValueError(f"{path}:{start}: after '--- {kind}' a JSON string")
        else:
            chunks.append((kind, value, frame(value.encode()) if kind == "body" else value.encode()))

    for number, line in enumerate(Path(path).read_text(encoding="utf-8").splitlines(keepends=True), 1):
        mark, _, word = line.strip().partition(" ")
        if mark != "---":
            lines.append(line)
            continue
        close()
        word = word.strip()
        if word not in ("", "body", "raw"):
            raise ValueError(f"{path}:{number}: '--- {word}' is no separator")
        lines, kind, start = [], word, number + 1
    close()
    return chunks


def session_input(path):
    """The bytes that the messages file at `path` sends."""
    return b"".join(data for _, _, data in read_messages(path))


def split_frames(data):
    """The messages of the frames that make up `data`; ValueError at the first
    frame whose header is not the protocol's, whose Content-Length does not
    end it where its JSON ends, or whose body is no JSON."""
    messages, at = [], 0
    while at < len(data):
        where = f"frame {len(messages) + 1} (byte {at})"
        end = data.find(b"\r\n\r\n", at)
        if end < 0:
            raise ValueError(f"{where}: no header ending in an empty line: {data[at:at + 100]!r}")
        length = None
        for line in data[at:end].split(b"\r\n"):
            name, colon, value = line.partition(b":")
            name = name.decode(errors="replace").lower()
            value = value.strip(b" \t")
            if not colon or name not in ("content-length", "content-type"):
                raise ValueError(f"{where}: no header line of the protocol: {line!r}")
            if name == "content-length":
                if length is not None or not value.isdigit():
                    raise ValueError(f"{where}: a second or malformed Content-Length: {line!r}")
                length = int(value)
        if length is None:
            raise ValueError(f"{where}: no Content-Length: {data[at:end]!r}")
        body = data[end + 4:end + 4 + length]
        if len(body) < length:
            raise ValueError(f"{where}: Content-Length {length}, but {len(body)} bytes follow: {body[:200]!r}")
        try:
            messages.append(parse_json(body.decode()))
        except ValueError as error:
            raise ValueError(f"{where}: the {length} bytes of its Content-Length are no JSON ({error}):"
                             f" {body[:200]!r}") from None
        at = end + 4 + length
    return messages


def message_lines(messages, **style):
    """The messages as the lines of a messages file, in JSON of `style`."""
    lines = []
    for message in messages:
        if lines:
            lines.append("---")
        lines.extend(json.dumps(message, ensure_ascii=False, **style).splitlines())
    return lines


def compare_messages(out, expected_path):
    """(problems, the contents for the expected file or None) for standard
    output `out` against the messages of the file at `expected_path`."""
    try:
        actual = split_frames(out)
    except ValueError as error:
        return [f"standard output is no sequence of messages: {error}"], None
    name = Path(expected_path).name
    expected = [value for _, value, _ in read_messages(expected_path, kinds=("",))] \
        if Path(expected_path).exists() else []
    # Canonical JSON tells true from 1 and 1 from 1.0, which == on the values would not.
    shown = {"indent": 1, "sort_keys": True}
    canonical = [message_lines([message], **shown) for message in actual], \
        [message_lines([message], **shown) for message in expected]
    problems = []
    if canonical[0] != canonical[1]:
        first = next((k for k, (a, b) in enumerate(zip(*canonical)) if a != b), min(map(len, canonical)))
        difference = difflib.unified_diff(message_lines(expected, **shown), message_lines(actual, **shown),
                                          name, "standard output", lineterm="")
        problems.append(f"{len(actual)} messages, {len(expected)} in {name}; from message {first + 1} on"
                        f" they differ:\n" + "\n".join(difference))
    return problems, ("\n".join(message_lines(actual)) + "\n" if actual else "").encode()


def substitute(text, compiler):
    return text.replace("{cxx}", compiler)


def copy_inputs(case_dir, work):
    """Copies every file of the case but case.test and expect.* into `work`."""
    for item in sorted(Path(case_dir).iterdir()):
        if item.name == "case.test" or item.name.startswith("expect."):
            continue
        if item.is_dir():
            shutil.copytree(item, Path(work) / item.name)
        else:
            shutil.copy2(item, Path(work) / item.name)


def arguments(case, compiler):
    return split_words(substitute(case.run, compiler))


def read(path):
    return Path(path).read_bytes() if Path(path).exists() else b""


def run_once(binary, case_dir, case, compiler):
    """Runs the case once; returns (problems, what the run gave)."""
    problems = []
    env = dict(os.environ, RFPP=str(binary))
    with tempfile.TemporaryDirectory(prefix="rfpp-e2e-") as scratch:
        work = Path(scratch) / "work"
        work.mkdir()
        copy_inputs(case_dir, work)

        def shell(command):
            done = subprocess.run(["/bin/sh", "-c", substitute(command, compiler)], cwd=work, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if done.returncode != 0:
                problems.append(f"'{command}' failed with {done.returncode}: {done.stderr.decode(errors='replace')}")
            return done.stdout

        for command in case.setup:
            shell(command)
        if case.stdin_messages:
            given = session_input(Path(case_dir) / case.stdin_messages)
        else:
            given = read(Path(case_dir) / case.stdin) if case.stdin else b""
        done = subprocess.run(case.wrapper + [str(binary)] + arguments(case, compiler), cwd=work, env=env,
                              input=given,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        status = done.returncode if done.returncode >= 0 else 128 - done.returncode
        out = done.stdout
        text = out.decode(errors="replace")
        if status != case.status:
            problems.append(f"status {status}, expected {case.status}; standard output:\n{text}")
        if done.stderr != read(Path(case_dir) / "expect.stderr"):
            problems.append(f"standard error differs from expect.stderr:\n{done.stderr.decode(errors='replace')}")
        if case.stdout_messages:
            found, messages = compare_messages(out, Path(case_dir) / case.stdout_messages)
            problems.extend(found)
            if (Path(case_dir) / "expect.stdout").exists():
                problems.append("expect.stdout is there, but stdout-messages compares standard output")
        elif not case.stdout_has and out != read(Path(case_dir) / "expect.stdout"):
            problems.append(f"standard output differs from expect.stdout:\n{text}")
        for wanted in case.stdout_has:
            if substitute(wanted, compiler) not in text:
                problems.append(f"missing '{wanted}' in:\n{text}")
        for unwanted in case.stdout_lacks:
            if substitute(unwanted, compiler) in text:
                problems.append(f"unexpected '{unwanted}' in:\n{text}")
        for name in case.absent:
            if (work / name).exists():
                problems.append(f"{name} exists")
        produced = {}
        for expected in sorted(Path(case_dir).glob("expect.*")):
            name = expected.name[len("expect."):]
            if name in ("stdout", "stderr", "after") or \
                    case.stdout_messages and expected.samefile(Path(case_dir) / case.stdout_messages):
                continue
            produced[expected.name] = read(work / name)
            if not (work / name).exists():
                problems.append(f"{name} was not made")
            elif produced[expected.name] != expected.read_bytes():
                problems.append(f"{name} differs from {expected.name}")
        after = b"".join(shell(command) for command in case.after)
        if case.after and after != read(Path(case_dir) / "expect.after"):
            problems.append(f"the after commands printed otherwise than expect.after:\n{after.decode(errors='replace')}")
        if case.stdout_messages:
            if messages is not None:
                produced[case.stdout_messages] = messages
        elif not case.stdout_has:
            produced["expect.stdout"] = out
        produced["expect.stderr"] = done.stderr
        if case.after:
            produced["expect.after"] = after
    return problems, produced


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = {a for a in sys.argv[1:] if a.startswith("--")}
    if len(args) != 2 or flags - {"--sanitized", "--update"}:
        sys.exit(__doc__)
    binary, case_dir = Path(args[0]).resolve(), Path(args[1]).resolve()
    try:
        return run_case(binary, case_dir, flags)
    except ValueError as error:
        # A case.test or messages file that is not right.
        print(error)
        return 1


def run_case(binary, case_dir, flags):
    case = read_case(case_dir)
    if "--sanitized" in flags and case.skip_when_sanitized:
        print("skipped: not under the sanitizers")
        return 0
    failed = False
    for compiler in case.compilers or [""]:
        problems, produced = run_once(binary, case_dir, case, compiler)
        if "--update" in flags:
            for name, content in produced.items():
                if content or (case_dir / name).exists():
                    (case_dir / name).write_bytes(content)
                    print(f"wrote {case_dir.name}/{name}")
            flags.discard("--update")
            problems, _ = run_once(binary, case_dir, case, compiler)
        for problem in problems:
            print(f"{case_dir.name} {compiler}: {problem}")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
