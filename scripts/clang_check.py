#!/usr/bin/env python3
"""Compiles every translation unit of the build with clang, syntax only.

The build itself uses g++; macOS has only clang, which warns where g++ is
silent (unused lambda captures, unused functions with internal linkage...).
Under -Werror each of those stops the macOS build, so this pass runs the
build's own compile commands (same defines, include paths and warnings)
through clang and fails on the first diagnostic of any kind.

The macOS build's own files (*.mm, *_macos.cpp) are not in this build.
With --macos-sources they are put through clang as well: each with the
compile command of its Linux counterpart (the same name with _linux.cpp, or
another _linux.cpp of its folder), Objective-C++ for the .mm files, and
small stand-in headers for the Apple APIs they use (--macos-standins)
searched first. That catches typos and warnings, not a misused API.

usage: clang_check.py COMPILE_COMMANDS CLANGXX [--jobs N]
                      [--macos-sources ROOT --macos-standins DIR]
"""
import argparse
import json
import os
import pathlib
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


def macos_units(entries, clangxx, root, standins):
    """(directory, file, args) for each macOS-only source under ROOT/src."""
    by_file = {os.path.realpath(e["file"]): e for e in entries}
    sources = sorted(p for p in pathlib.Path(root, "src").rglob("*")
                     if p.suffix == ".mm" or p.name.endswith("_macos.cpp"))
    units, missing = [], []
    for source in sources:
        stem = source.name.rsplit("_macos", 1)[0] if "_macos" in source.name else source.stem
        candidates = [source.with_name(stem + "_linux.cpp")] + sorted(source.parent.glob("*_linux.cpp"))
        entry = next((by_file[os.path.realpath(c)] for c in candidates if os.path.realpath(c) in by_file), None)
        if entry is None:
            missing.append(str(source))
            continue
        args = clang_arguments(entry, clangxx)
        original = os.path.realpath(entry["file"])
        args = [a for a in args if os.path.realpath(os.path.join(entry["directory"], a)) != original]
        extra = ["-I", standins, "-include", os.path.join(standins, "macos_platform.h")]
        if source.suffix == ".mm":
            extra += ["-x", "objective-c++", "-fobjc-runtime=macosx-11.0", "-fblocks", "-fobjc-exceptions"]
        units.append((entry["directory"], str(source), args[:1] + extra + args[1:] + [str(source)]))
    return units, missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("compile_commands")
    parser.add_argument("clangxx")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--macos-sources", help="the source tree whose macOS-only files to check")
    parser.add_argument("--macos-standins", help="the stand-in headers for those files")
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
    macos = []
    if opts.macos_sources:
        macos, missing = macos_units(entries, opts.clangxx, opts.macos_sources, opts.macos_standins)
        if missing:
            print("no Linux counterpart to borrow flags from for:", *missing, file=sys.stderr)
            return 1
        units += macos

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
    print(f"clang checked {len(units)} translation units ({len(macos)} macOS-only against stand-ins) "
          f"in {elapsed:.1f} s; {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
