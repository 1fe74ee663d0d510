#!/usr/bin/env python3
"""The macOS workflow cannot run here; this checks what can be checked on
Linux: the file is valid YAML of the workflow's shape, runs on an Apple
silicon runner, installs what docs/macos.md tells a developer to install,
and builds, tests and keeps the bundle.

usage: workflow_test.py WORKFLOW DOC
"""
import re
import sys

import yaml


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def brew_packages(text):
    """The packages of the first `brew install` command in `text`."""
    match = re.search(r"brew install((?:[^\n]*\\\n)*[^\n]*)", text)
    if not match:
        return None
    words = match.group(1).replace("\\\n", " ").split()
    return sorted(w for w in words if not w.startswith("-") and not w.startswith("#"))


def main():
    workflow_path, doc_path = sys.argv[1:3]
    with open(workflow_path, encoding="utf-8") as f:
        workflow = yaml.safe_load(f)
    with open(doc_path, encoding="utf-8") as f:
        doc = f.read()

    if not isinstance(workflow, dict):
        fail("the workflow is not a mapping")
    # YAML 1.1 reads the key `on` as true.
    triggers = workflow.get("on", workflow.get(True))
    if not triggers:
        fail("the workflow has no triggers")
    jobs = workflow.get("jobs")
    if not isinstance(jobs, dict) or not jobs:
        fail("the workflow has no jobs")

    for name, job in jobs.items():
        runner = str(job.get("runs-on", ""))
        # Hosted macos-14 and later are Apple silicon; macos-13 and older are Intel.
        m = re.fullmatch(r"macos-(\d+)(-xlarge)?|macos-latest", runner)
        if not m or (m.group(1) and int(m.group(1)) < 14 and not m.group(2)):
            fail(f"job {name} runs on {runner!r}, not on an Apple silicon runner")
        steps = job.get("steps")
        if not isinstance(steps, list) or not steps:
            fail(f"job {name} has no steps")
        runs = []
        for i, step in enumerate(steps):
            if not isinstance(step, dict) or ("uses" in step) == ("run" in step):
                fail(f"job {name}, step {i + 1}: needs exactly one of `uses` and `run`: {step!r}")
            if "run" in step:
                runs.append(str(step["run"]))
        script = "\n".join(runs)
        for what, pattern in [
            ("configure", r"cmake -S \. -B build\b"),
            ("build", r"cmake --build build\b"),
            ("ctest", r"ctest --test-dir build\b"),
            ("bundle", r"cmake --install build\b"),
            ("update package", r"tar .*-czf .*darwin_aarch64\.tar\.gz"),
        ]:
            if not re.search(pattern, script):
                fail(f"job {name} has no {what} step (/{pattern}/)")
        if not any(str(s.get("uses", "")).startswith("actions/upload-artifact@") for s in steps):
            fail(f"job {name} keeps no artefacts")

        workflow_brew = brew_packages(script)
        doc_brew = brew_packages(doc)
        if workflow_brew is None or doc_brew is None:
            fail("no `brew install` in the workflow or in the doc")
        if workflow_brew != doc_brew:
            fail(f"the workflow installs {workflow_brew}, the doc {doc_brew}")
        if "curl" in workflow_brew:
            fail("Homebrew's curl is installed: the bundle must link the system's libcurl")
    print(f"{workflow_path}: {len(jobs)} job(s), Homebrew packages as in {doc_path}")


if __name__ == "__main__":
    main()
