#!/usr/bin/env python3
"""The e2e runner's own checks of language server sessions: the frames it
sends from a messages file, the frames it takes apart on standard output, and
a whole case through it with cat in rfpp's place, which sends back what it
is given."""
import shutil
import tempfile
import unittest
from pathlib import Path

import e2e_case


def write_case(directory, files):
    for name, text in files.items():
        (Path(directory) / name).write_text(text, encoding="utf-8")


class SplitFrames(unittest.TestCase):
    def test_frames(self):
        good = [
            ("none", b"", []),
            ("two", b'Content-Length: 7\r\n\r\n{"a":1}Content-Length: 3\r\n\r\n[2]', [{"a": 1}, [2]]),
            ("a Content-Type too, any case of the names",
             b"content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH: 4\r\n\r\nnull", [None]),
            ("the length counts bytes, not characters", 'Content-Length: 11\r\n\r\n{"t": "\u00e9"}'.encode(),
             [{"t": "\u00e9"}]),
        ]
        for name, data, messages in good:
            with self.subTest(name):
                self.assertEqual(e2e_case.split_frames(data), messages)

    def test_frames_that_are_not_right(self):
        bad = [
            ("one too many, before another frame", b'Content-Length: 8\r\n\r\n{"a":1}Content-Length: 2\r\n\r\n[]'),
            ("one too many, at the end", b'Content-Length: 8\r\n\r\n{"a":1}'),
            ("one too few", b'Content-Length: 6\r\n\r\n{"a":1}'),
            ("one too few, the rest taken for a header", b'Content-Length: 2\r\n\r\n123'),
            ("characters counted, not bytes", 'Content-Length: 10\r\n\r\n{"t": "\u00e9"}'.encode()),
            ("no Content-Length", b"Content-Type: x\r\n\r\n{}"),
            ("two Content-Lengths", b"Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"),
            ("a length that is no number", b"Content-Length: 2x\r\n\r\n{}"),
            ("a header the protocol has not", b"Content-Length: 2\r\nX-Other: 1\r\n\r\n{}"),
            ("lines ended by LF alone", b"Content-Length: 2\n\n{}"),
            ("bytes after the last frame", b"Content-Length: 2\r\n\r\n{}\n"),
            ("a body that is no UTF-8", b'Content-Length: 4\r\n\r\n"\xff\xfe"'),
            ("a body that is no JSON", b"Content-Length: 3\r\n\r\n{a}"),
            ("a key twice", b'Content-Length: 15\r\n\r\n{"a":1,"a":1}  '),
            ("NaN", b"Content-Length: 3\r\n\r\nNaN"),
        ]
        for name, data in bad:
            with self.subTest(name), self.assertRaises(ValueError):
                e2e_case.split_frames(data)


class MessagesFiles(unittest.TestCase):
    def session(self, text, kinds=None):
        with tempfile.TemporaryDirectory() as directory:
            path = Path(directory) / "messages"
            path.write_text(text, encoding="utf-8")
            if kinds is None:
                return e2e_case.session_input(path)
            return [value for _, value, _ in e2e_case.read_messages(path, kinds)]

    def test_bytes_sent(self):
        cases = [
            ("nothing", "", b""),
            ("one message, as written", '{"b": 1,  "a": [ ]}\n', b'Content-Length: 19\r\n\r\n{"b": 1,  "a": [ ]}'),
            ("two, one on two lines, blank lines around",
             '\n{"a":\n 1}\n\n---\n\n[2]\n',
             b'Content-Length: 9\r\n\r\n{"a":\n 1}Content-Length: 3\r\n\r\n[2]'),
            ("a separator first", '---\n"x"\n', b'Content-Length: 3\r\n\r\n"x"'),
            ("the length counts UTF-8 bytes", '{"t": "\u00e9"}\n',
             'Content-Length: 11\r\n\r\n{"t": "\u00e9"}'.encode()),
            ("a body that is no JSON, framed",
             '--- body\n"{\\"id\\":"\n---\n1\n', b'Content-Length: 6\r\n\r\n{"id":Content-Length: 1\r\n\r\n1'),
            ("raw bytes, no frame", '1\n--- raw\n"Content-Type: x\\r\\n\\r\\n"\n',
             b"Content-Length: 1\r\n\r\n1Content-Type: x\r\n\r\n"),
        ]
        for name, text, data in cases:
            with self.subTest(name):
                self.assertEqual(self.session(text), data)

    def test_files_that_are_not_right(self):
        cases = [
            ("no JSON", "{a}\n", None),
            ("two messages without a separator", "1\n2\n", None),
            ("an empty message between separators", "1\n---\n---\n2\n", None),
            ("a separator last", "1\n---\n", None),
            ("a key twice", '{"a": 1, "a": 2}\n', None),
            ("a separator word that is none", "1\n--- rwa\n2\n", None),
            ("raw that is no string", '--- raw\n{"a": 1}\n', None),
            ("body that is no string", "--- body\n[1]\n", None),
            ("raw where only messages may be", '1\n--- raw\n"x"\n', ("",)),
        ]
        for name, text, kinds in cases:
            with self.subTest(name), self.assertRaises(ValueError):
                self.session(text, kinds)

    def test_expected_messages_are_values(self):
        self.assertEqual(self.session('{"a":\n [1, true]}\n---\nnull\n', ("",)), [{"a": [1, True]}, None])


class WholeCase(unittest.TestCase):
    """Cases run by the runner with cat as the binary: standard output is the
    session that stdin-messages sends."""
    SENT = '{"id": 1, "result": {"on": true, "n": 1}}\n---\n{"id": 2, "result": null}\n'

    def run_case(self, files):
        with tempfile.TemporaryDirectory() as directory:
            write_case(directory, dict({"case.test": "stdin-messages: in\nstdout-messages: expect.messages\n"},
                                       **files))
            case = e2e_case.read_case(directory)
            problems, produced = e2e_case.run_once(shutil.which("cat"), directory, case, "")
            return problems, produced.get("expect.messages")

    def test_sessions(self):
        cases = [
            ("the same messages", self.SENT, True),
            ("other key order, blanks and lines",
             '{"result": {"n": 1,\n  "on": true}, "id": 1}\n---\n{"result":null,"id":2}\n', True),
            ("a value otherwise", self.SENT.replace('"n": 1', '"n": 2'), False),
            ("true for 1", self.SENT.replace('"n": 1', '"n": true'), False),
            ("1.0 for 1", self.SENT.replace('"n": 1', '"n": 1.0'), False),
            ("a key more", self.SENT.replace('"n": 1', '"n": 1, "m": 1'), False),
            ("a message fewer", self.SENT.split("---")[0], False),
            ("a message more", self.SENT + '---\n{"id": 3}\n', False),
            ("in another order", '{"id": 2, "result": null}\n---\n{"id": 1, "result": {"on": true, "n": 1}}\n',
             False),
            ("none", "", False),
        ]
        for name, expected, passes in cases:
            with self.subTest(name):
                problems, _ = self.run_case({"in": self.SENT, "expect.messages": expected})
                self.assertEqual(problems == [], passes, problems)

    def test_update_writes_what_then_passes(self):
        problems, written = self.run_case({"in": self.SENT, "expect.messages": "[]\n"})
        self.assertTrue(problems)
        problems, _ = self.run_case({"in": self.SENT, "expect.messages": written.decode()})
        self.assertEqual(problems, [])

    def test_output_that_is_no_session(self):
        cases = [
            ("raw bytes after the frames", {"in": self.SENT + '--- raw\n"\\r\\n"\n', "expect.messages": self.SENT}),
            ("a stale expect.stdout", {"in": self.SENT, "expect.messages": self.SENT, "expect.stdout": ""}),
        ]
        for name, files in cases:
            with self.subTest(name):
                problems, _ = self.run_case(files)
                self.assertTrue(problems)


if __name__ == "__main__":
    unittest.main()
