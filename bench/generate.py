#!/usr/bin/env python3
"""Writes a synthetic rfpp source of a given shape and size to standard output.

usage: generate.py SHAPE SIZE

SHAPE and what SIZE counts:
  functions  bytes   many functions, each with a few refinements and uses
  wide       count   one function with SIZE refinements, each used once
  chain      count   one function with a chain of SIZE refinements, each using the next
  plain      bytes   plain C++ without refinements
  longlines  bytes   functions whose lines are about 10,000 characters long
  comments   bytes   code heavy with comments, string literals and character constants
"""
import sys


def repeat(size, out, piece):
    """Writes piece(0), piece(1), ... until at least `size` bytes are written."""
    written = 0
    i = 0
    while written < size:
        text = piece(i)
        out.write(text)
        written += len(text)
        i += 1


def functions(size, out):
    repeat(size, out, lambda i: f"""// function {i}: sums and scales
int compute_{i}(int n, const int* values)
{{
    int total = 0;
    initialise
    accumulate
    if (total > {i}) scale_down
    return total;
.initialise
    total = n % 7; /* start from the remainder */
.
.accumulate
    for (int k = 0; k < n; ++k) {{
        add_value
    }}
.
.add_value total += values[k] * 3 + 'x';.
.scale_down
    total /= 2;
.
}}

""")


def wide(count, out):
    out.write("int wide(int x)\n{\n")
    for i in range(count):
        out.write(f"    step_{i}\n")
    out.write("    return x;\n")
    for i in range(count):
        out.write(f".step_{i} x += {i % 97};.\n")
    out.write("}\n")


def chain(count, out):
    out.write("int chain(int x)\n{\n    link_0\n    return x;\n")
    for i in range(count):
        out.write(f".link_{i} x += {i % 13}; link_{i + 1}.\n")
    out.write(f".link_{count} x += 1;.\n}}\n")


def plain(size, out):
    repeat(size, out, lambda i: f"""static int helper_{i}(int a, int b)
{{
    int result = a * {i % 101} + b;
    for (int k = 0; k < b; ++k) result ^= k << 3;
    return result;
}}

""")


def longlines(size, out):
    terms = " + ".join(f"value_{k % 50} * {k}" for k in range(600))
    repeat(size, out, lambda i: f"int long_{i}(int value_0)\n{{\n    int x = 0;\n    grow\n"
                                f"    return x;\n.grow\n    x = {terms};\n.\n}}\n")


def comments(size, out):
    repeat(size, out, lambda i: f"""/* Block comment {i}: braces {{ }} and quotes " ' inside a comment
   span several lines // and hold line-comment openers */
const char* text_{i}(int n)
{{
    // a line comment with "quotes" and 'ticks' and /* openers
    const char* s = "a string with \\"escaped\\" quotes, // slashes and /* stars */";
    char c = '\\'';
    choose
    return s;
.choose
    if (n > 0 && c == '"') s = "{{ not a brace }}"; // trailing comment
.
}}

""")


SHAPES = {"functions": functions, "wide": wide, "chain": chain, "plain": plain,
          "longlines": longlines, "comments": comments}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in SHAPES:
        sys.exit(__doc__)
    SHAPES[sys.argv[1]](int(sys.argv[2]), sys.stdout)
