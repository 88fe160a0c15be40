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
  setup: <command>        a shell command run in the work directory first
  after: <command>        a shell command run afterwards; its standard output
                          must equal the file expect.after
                          (both kinds of command find rfpp in $RFPP)
  absent: <file>          the file must not exist after the run
  stdout-has: <text>      standard output must contain the text; with this
                          directive expect.stdout is not compared
  stdout-lacks: <text>    standard output must not contain the text

Every other file of the case is copied into a fresh work directory where rfpp
runs. After the run, standard output must equal expect.stdout (empty when
the file is missing), standard error must equal expect.stderr (empty when
the file is missing), and each file
expect.<name> must equal the file <name> of the work directory byte for byte.

usage: e2e_case.py RFPP CASE_DIR [--sanitized] [--update]

Runs the case with the rfpp binary RFPP and exits 1 on any difference. With
--update it rewrites the case's expected files (expect.stdout, expect.stderr,
expect.after
and every expect.<name> there is) from what the run gave, with the first
compiler of the case.
"""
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
        elif key == "compilers":
            case.compilers = split_words(value)
        elif key in lists:
            lists[key].append(value)
        else:
            raise ValueError(f"{path}: unknown directive '{key}'")
    return case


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
        done = subprocess.run(case.wrapper + [str(binary)] + arguments(case, compiler), cwd=work, env=env,
                              input=read(Path(case_dir) / case.stdin) if case.stdin else b"",
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        status = done.returncode if done.returncode >= 0 else 128 - done.returncode
        out = done.stdout
        text = out.decode(errors="replace")
        if status != case.status:
            problems.append(f"status {status}, expected {case.status}; standard output:\n{text}")
        if done.stderr != read(Path(case_dir) / "expect.stderr"):
            problems.append(f"standard error differs from expect.stderr:\n{done.stderr.decode(errors='replace')}")
        if not case.stdout_has and out != read(Path(case_dir) / "expect.stdout"):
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
            if name in ("stdout", "stderr", "after"):
                continue
            produced[expected.name] = read(work / name)
            if not (work / name).exists():
                problems.append(f"{name} was not made")
            elif produced[expected.name] != expected.read_bytes():
                problems.append(f"{name} differs from {expected.name}")
        after = b"".join(shell(command) for command in case.after)
        if case.after and after != read(Path(case_dir) / "expect.after"):
            problems.append(f"the after commands printed otherwise than expect.after:\n{after.decode(errors='replace')}")
        if not case.stdout_has:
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
