#!/usr/bin/env python3
"""Checks that Windows programs import nothing newer than Windows 7 SP1.

Usage: check-imports.py FLOOR_LIST PROGRAM.exe...

FLOOR_LIST holds one import a line, "DLL FUNCTION VERSION", VERSION being
the first Windows version that has it (5.0 is 2000, 5.1 XP, 6.0 Vista,
6.1 7, 6.2 8, 6.3 8.1, 10.0 10). An import missing from the list, or one
listed as newer than 6.1, fails: a function newer than 7 is looked up at
run time (GetProcAddress), so it never appears among the imports.
"""
import re
import subprocess
import sys

FLOOR = (6, 1)


def objdump_for(program):
    with open(program, "rb") as f:
        data = f.read(4096)
    pe = int.from_bytes(data[0x3C:0x40], "little")
    machine = int.from_bytes(data[pe + 4:pe + 6], "little")
    return {0x8664: "x86_64-w64-mingw32-objdump", 0x14C: "i686-w64-mingw32-objdump"}[machine]


def imports(program):
    text = subprocess.run([objdump_for(program), "-p", program], check=True,
                          capture_output=True, text=True).stdout
    found = set()
    dll = None
    for line in text.splitlines():
        named = re.match(r"\s*DLL Name: (\S+)", line)
        if named:
            dll = named.group(1).lower()
            continue
        if not line.strip():
            continue
        entry = re.match(r"\s+[0-9a-f]+\s+([0-9a-f]+|<none>)\s+(\S+)\s*$", line)
        if dll and entry:
            found.add((dll, entry.group(2)))
        elif dll and not line.startswith("\t"):
            dll = None
    return found


def floor_list(path):
    listed = {}
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        dll, function, version = line.split()
        listed[(dll.lower(), function)] = tuple(int(p) for p in version.split("."))
    return listed


def main():
    listed = floor_list(sys.argv[1])
    status = 0
    for program in sys.argv[2:]:
        found = imports(program)
        if not found:
            print(f"{program}: no imports found; objdump's output was not understood")
            status = 1
            continue
        unknown = sorted(found - listed.keys())
        newer = sorted(i for i in found & listed.keys() if listed[i] > FLOOR)
        for dll, function in unknown:
            print(f"{program}: {dll} {function} is not in {sys.argv[1]}: add it with the first "
                  "Windows version that has it")
        for dll, function in newer:
            version = ".".join(map(str, listed[(dll, function)]))
            print(f"{program}: {dll} {function} needs Windows {version}, newer than 7 SP1: "
                  "look it up at run time")
        if unknown or newer:
            status = 1
        else:
            print(f"{program}: {len(found)} imports, none newer than Windows 7 SP1")
    return status


if __name__ == "__main__":
    sys.exit(main())
