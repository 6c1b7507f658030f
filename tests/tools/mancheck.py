#!/usr/bin/env python3
"""Checks the manual page against the program it describes: groff formats it without a single
warning, and it names every command the program lists and every option that the program's and
each command's --help show.

Usage: mancheck.py PAGE MELODI

Exits 1, saying what is wrong, when groff warns or something the program offers is missing.
"""
import re
import subprocess
import sys


def help_text(melodi, *command):
    return subprocess.run([melodi, *command, "--help"], capture_output=True, text=True,
                          check=True).stdout


def long_options(text):
    """The options a --help text shows, by their long names."""
    return set(re.findall(r"^\s+(?:-\w,\s*)?(--[\w-]+)", text, re.M))


def main(page, melodi):
    problems = []
    lint = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr:
        problems.append("groff: " + (lint.stderr.strip() or f"exit status {lint.returncode}"))
    with open(page, encoding="utf-8") as f:
        source = f.read()
    text = source.replace("\\-", "-")
    described = set(re.findall(r"^\.(?:B|BI|SY) \"?(?:melodi )?(\w+)", source, re.M))
    program = help_text(melodi)
    commands = re.findall(r"^  (\w+)  ", program.split("Commands:")[1], re.M)
    if not commands:
        problems.append("the program's --help lists no command")
    for command in commands:
        if command not in described:
            problems.append(f"the command {command} is not described")
        for option in sorted(long_options(help_text(melodi, command))):
            if option not in text:
                problems.append(f"{command} {option} is not described")
    for option in sorted(long_options(program)):
        if option not in text:
            problems.append(f"{option} is not described")
    for problem in problems:
        print(f"{page}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
