#!/usr/bin/env python3
"""Checks that a man page lists exactly the options that PROGRAM --help lists.

Usage: check-man-page.py PAGE.1 PROGRAM
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def help_options(program):
    text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    options = set()
    in_options = False
    for line in text.splitlines():
        if line.rstrip().endswith(":") and not line.startswith(" "):
            in_options = line.startswith("Options")
            continue
        if in_options and line.startswith("  -"):
            # The first column: "-h,--help" or "--settings FILE".
            options.update(OPTION.findall(line.split("  ", 2)[1] if line.startswith("  ") else line))
    return options


def page_options(page):
    lines = open(page, encoding="utf-8").read().splitlines()
    options = set()
    section = None
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            section = line[4:].strip().strip('"')
        elif section == "OPTIONS" and line.startswith(".TP") and i + 1 < len(lines):
            heading = lines[i + 1].replace("\\-", "-")
            options.update(OPTION.findall(heading))
    return options


def main():
    page, program = sys.argv[1], sys.argv[2]
    in_help = help_options(program)
    in_page = page_options(page)
    if not in_help:
        print(f"no options found in {program} --help")
        return 1
    status = 0
    for option in sorted(in_help - in_page):
        print(f"{page}: {option} is in --help but not under OPTIONS")
        status = 1
    for option in sorted(in_page - in_help):
        print(f"{page}: {option} is under OPTIONS but not in --help")
        status = 1
    if status == 0:
        print(f"{page}: the same options as --help: {' '.join(sorted(in_help))}")
    return status


if __name__ == "__main__":
    sys.exit(main())
