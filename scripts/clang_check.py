#!/usr/bin/env python3
"""Compiles every translation unit of the build with clang, syntax only.

The build itself uses g++; macOS has only clang, which warns where g++ is
silent (unused lambda captures, unused functions with internal linkage...).
Under -Werror each of those stops the macOS build, so this pass runs the
build's own compile commands (same defines, include paths and warnings)
through clang and fails on the first diagnostic of any kind.

usage: clang_check.py COMPILE_COMMANDS CLANGXX [--jobs N]
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor


def clang_arguments(entry, clangxx):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out = [clangxx]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c":
            continue
        out.append(arg)
    # The build's flags already carry -Werror; this makes the pass strict
    # even for a target that forgot it.
    out += ["-fsyntax-only", "-Werror", "-fcolor-diagnostics" if sys.stdout.isatty() else "-fno-color-diagnostics"]
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("compile_commands")
    parser.add_argument("clangxx")
    parser.add_argument("--jobs", type=int, default=2)
    opts = parser.parse_args()

    with open(opts.compile_commands, encoding="utf-8") as f:
        entries = json.load(f)
    # The same file built twice with the same flags (two programs sharing a
    # source) is checked once; with other defines it is checked again.
    units, seen = [], set()
    for entry in entries:
        if not entry["file"].endswith((".cpp", ".cc", ".cxx")):
            continue
        args = clang_arguments(entry, opts.clangxx)
        key = (entry["file"], tuple(args))
        if key in seen:
            continue
        seen.add(key)
        units.append((entry["directory"], entry["file"], args))
    if not units:
        print("no C++ sources in", opts.compile_commands, file=sys.stderr)
        return 1

    def check(unit):
        directory, path, args = unit
        result = subprocess.run(args, cwd=directory, capture_output=True, text=True)
        return path, result.returncode, result.stdout + result.stderr

    started = time.monotonic()
    failed = []
    with ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        for path, code, output in pool.map(check, units):
            if code != 0 or output.strip():
                failed.append(path)
                print(f"--- {os.path.relpath(path)}\n{output}", end="" if output.endswith("\n") else "\n")
    elapsed = time.monotonic() - started
    print(f"clang checked {len(units)} translation units in {elapsed:.1f} s; {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
