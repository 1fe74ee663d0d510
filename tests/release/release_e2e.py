#!/usr/bin/env python3
"""The release pipeline and the updater of an installed copy, end to end.

  release_e2e.py layout  --source DIR --build DIR
  release_e2e.py pipeline --source DIR --build DIR --test-build FILE --artifacts DIR

layout: `cmake --install` into a temporary prefix lays out the program
folder lib/wendle/ with its marker, bin/wendle as a relative link into it,
and a desktop entry and AppStream metainfo that their validators accept.

pipeline: makes a minisign key pair and a test certificate authority,
runs scripts/release.sh on the build folder (package, signature, manifest
merged with another system's entry), serves manifest and package from the
local HTTPS test server, installs the program into a temporary prefix whose
bin/ also holds unrelated programs, and starts the installed copy (the test
build put in the program folder, so that it can be pointed at the server).
Its start-up check finds the release, the test presses "업데이트", and the
copy downloads, verifies, installs and restarts the new program from the
same folder. The unrelated files are untouched. A copy started from the
build folder is refused with its text on standard error.
"""

import argparse
import base64
import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "shell"))
import xdesk  # noqa: E402
from xdesk import fail, wait_for  # noqa: E402

REFUSED = ("업데이트 설치 실패: This copy of Wendle is not installed in a folder of its own; "
           "install updates with the tool that installed it.")



def check(condition, message):
    if not condition:
        fail(message)



def run(*args, **kwargs):
    kwargs.setdefault("check", True)
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 300)
    result = subprocess.run([str(a) for a in args], check=False,
                            **{k: v for k, v in kwargs.items() if k != "check"})
    if kwargs["check"] and result.returncode != 0:
        fail(f"{' '.join(map(str, args))} exited {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result


def install(build, prefix):
    run("cmake", "--install", build, "--prefix", prefix)


def layout(args):
    work = pathlib.Path(tempfile.mkdtemp(prefix="wendle-layout-"))
    try:
        prefix = work / "prefix"
        install(args.build, prefix)
        link = prefix / "bin" / "wendle"
        check(link.is_symlink(), "bin/wendle is not a symbolic link")
        check(os.readlink(link) == "../lib/wendle/wendle", f"bin/wendle points at {os.readlink(link)}")
        folder = prefix / "lib" / "wendle"
        check(os.access(folder / "wendle", os.X_OK), "lib/wendle/wendle is not an executable program")
        marker = (folder / "wendle-program-folder").read_text(encoding="utf-8").splitlines()
        check("application=io.wendle.app" in marker, f"marker names no application: {marker}")
        check(any(line.startswith("system=linux-") for line in marker), f"marker names no system: {marker}")
        check(sorted(p.name for p in folder.iterdir()) == ["wendle", "wendle-program-folder"],
              f"the program folder holds more than the program: {sorted(p.name for p in folder.iterdir())}")
        desktop = prefix / "share" / "applications" / "io.wendle.app.desktop"
        metainfo = prefix / "share" / "metainfo" / "io.wendle.app.metainfo.xml"
        check((prefix / "share/icons/hicolor/scalable/apps/io.wendle.app.svg").is_file(), "no scalable icon")
        run("desktop-file-validate", desktop)
        run("appstreamcli", "validate", "--no-net", metainfo)

        # Installing again (as an update of the tree would) keeps the link a link.
        install(args.build, prefix)
        check(link.is_symlink(), "a second install replaced the link")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("layout: ok")


class TestPki:
    """A certificate authority and a certificate for 127.0.0.1."""

    def __init__(self, folder):
        self.ca = folder / "ca.pem"
        self.cert = folder / "server.pem"
        self.key = folder / "server.key"
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run("openssl", "req", "-x509", *ec, "-keyout", folder / "ca.key", "-out", self.ca, "-days", "2",
            "-subj", "/CN=Wendle Release Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        (folder / "server.ext").write_text("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                           "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
        run("openssl", "req", *ec, "-keyout", self.key, "-out", folder / "server.csr", "-subj", "/CN=127.0.0.1")
        run("openssl", "x509", "-req", "-in", folder / "server.csr", "-CA", self.ca, "-CAkey", folder / "ca.key",
            "-CAcreateserial", "-out", self.cert, "-days", "2", "-extfile", folder / "server.ext")


class Server:
    """tests/updates/https_server.py serving `root`."""

    def __init__(self, root, pki):
        self.root = root
        self.proc = subprocess.Popen(
            [sys.executable, str(HERE.parent / "updates" / "https_server.py"), "--dir", str(root),
             "--cert", str(pki.cert), "--key", str(pki.key), "--lifetime", "600"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        line = self.proc.stdout.readline() if ready else ""
        if not line.startswith("PORT "):
            self.stop()
            fail("the test server did not start")
        self.port = int(line.split()[1])

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def routes(self, table):
        (self.root / "routes.json").write_text(json.dumps(table))

    def requested(self):
        log = self.root / "requests.log"
        if not log.exists():
            return []
        return [json.loads(line)["path"] for line in log.read_text().splitlines()]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def processes_running(executable):
    """Ids of the processes whose program file is `executable`."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.path.realpath(entry / "exe") == str(executable):
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


def dialog_of(x, pid):
    """The smallest visible window of process `pid` when it has two or more
    (its main window and a box above it), else None."""
    found = x.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).stdout.split()
    windows = []
    for line in found:
        info = x.window_info(int(line))
        if info.get("map_state") == "IsViewable" and info.get("width", 0) > 50:
            windows.append((info["width"] * info["height"], int(line), info))
    if len(windows) < 2:
        return None
    return min(windows)[1:]


def press_update(x, pid, timeout=90):
    """Waits for the update prompt of process `pid` and presses "업데이트",
    its default button."""
    found = wait_for(lambda: dialog_of(x, pid), timeout, interval=0.3)
    if not found:
        return False
    window, info = found
    gone = lambda: not any(w == window for w, _ in [dialog_of(x, pid) or (None, None)])
    x.focus(window)
    x.key("Return")
    if wait_for(gone, 5):
        return True
    # No keyboard focus to be had: click the button, the first of the two
    # across the bottom of the box.
    x.click(info["x"] + info["width"] // 4, info["y"] + info["height"] - 15)
    return bool(wait_for(gone, 10))


def app_env(x, home, server, pubkey_file, ca):
    runtime = home / ".runtime"
    runtime.mkdir(mode=0o700, parents=True, exist_ok=True)
    return x.env(HOME=str(home), LANG="C.UTF-8", XDG_RUNTIME_DIR=str(runtime), NO_AT_BRIDGE="1",
                 GDK_BACKEND="x11",
                 WENDLE_TEST_UPDATER_ENDPOINT=server.url("/api/update/wendle/Wendle/{{target}}/{{current_version}}"),
                 WENDLE_TEST_UPDATER_PUBKEY=base64.b64encode(pubkey_file.read_bytes()).decode(),
                 WENDLE_TEST_UPDATER_CA_FILE=str(ca), WENDLE_TEST_VERSION="0.0.1")


def pipeline(args):
    source = pathlib.Path(args.source)
    build = pathlib.Path(args.build).resolve()
    artifacts = pathlib.Path(args.artifacts)
    artifacts.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="wendle-release-"))
    server = None
    x = None
    procs = []
    try:
        # Keys and certificates of this run only.
        keys = work / "keys"
        keys.mkdir()
        pub, sec = keys / "release.pub", keys / "release.key"
        run("minisign", "-G", "-W", "-f", "-p", pub, "-s", sec)
        pki_dir = work / "pki"
        pki_dir.mkdir()
        pki = TestPki(pki_dir)
        root = work / "server"
        root.mkdir()
        server = Server(root, pki)

        # A manifest that already serves another system of the same version,
        # and one left from an older version's single-package form.
        dist = root / "dist"
        dist.mkdir()
        version = run("sed", "-n", "s/^CMAKE_PROJECT_VERSION:STATIC=//p", build / "CMakeCache.txt").stdout.strip()
        other = {"url": "https://example.invalid/Wendle.app.tar.gz", "signature": "b3RoZXI="}
        (dist / "latest.json").write_text(json.dumps({
            "version": version, "url": "https://example.invalid/old.tar.gz", "signature": "b2xk",
            "platforms": {"darwin-aarch64": other}}))

        # Unsafe calls fail before anything is made.
        bad = run(source / "scripts" / "release.sh", "--no-build", "--build-dir", build, "--pubkey", pub,
                  "--secret-key", sec, "--base-url", server.url("/pkg").replace("https:", "http:"),
                  "--out", dist, check=False)
        check(bad.returncode != 0 and "https" in bad.stderr, f"an http base URL was taken: {bad.stderr}")

        made = run(source / "scripts" / "release.sh", "--no-build", "--build-dir", build, "--pubkey", pub,
                   "--secret-key", sec, "--base-url", server.url("/pkg"), "--out", dist,
                   "--notes", "테스트 릴리스", "--no-deb")
        package, signature, manifest_path = (pathlib.Path(p) for p in made.stdout.split())
        check(package.name.startswith(f"Wendle_{version}_linux_") and package.name.endswith(".tar.gz"),
              f"package name {package.name}")
        listing = run("tar", "-tzf", package).stdout.split()
        check({p.split("/")[0] for p in listing} == {"wendle"}, f"package top folders: {listing[:5]}")
        check("wendle/wendle-program-folder" in listing, "no marker in the package")
        manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
        (artifacts / "release-manifest.json").write_text(json.dumps(manifest, indent=2, ensure_ascii=False))
        key = package.name[len(f"Wendle_{version}_"):-len(".tar.gz")].replace("_", "-", 1)
        check(manifest["version"] == version and manifest["notes"] == "테스트 릴리스", f"manifest {manifest}")
        check(manifest["pub_date"].endswith("Z"), f"pub_date {manifest['pub_date']}")
        check("url" not in manifest and "signature" not in manifest, "the single-package members stayed")
        check(manifest["platforms"].get("darwin-aarch64") == other, "the other system's entry was lost")
        entry = manifest["platforms"].get(key)
        check(entry and entry["url"] == server.url("/pkg/" + package.name), f"entry for {key}: {entry}")
        check(base64.b64decode(entry["signature"]) == signature.read_bytes(), "signature in the manifest")

        server.routes({
            f"/api/update/wendle/Wendle/linux/0.0.1": {"body_file": "dist/latest.json"},
            "/pkg/" + package.name: {"body_file": "dist/" + package.name},
        })

        # The installed copy: a prefix whose bin/ other programs share.
        prefix = work / "prefix"
        (prefix / "bin").mkdir(parents=True)
        others = {"other-tool": "#!/bin/sh\necho other\n", "my-script": "#!/bin/sh\necho mine\n"}
        for name, text in others.items():
            (prefix / "bin" / name).write_text(text)
            (prefix / "bin" / name).chmod(0o755)
        install(build, prefix)
        folder = prefix / "lib" / "wendle"
        program = folder / "wendle"
        shutil.copy2(args.test_build, program)
        (folder / "before-the-update").write_text("the installed folder\n")
        before = {p.name for p in prefix.iterdir()}

        x = xdesk.Xvfb()
        home = work / "home"
        env = app_env(x, home, server, pub, pki.ca)
        log = open(artifacts / "release-installed.log", "w")
        old = subprocess.Popen([str(prefix / "bin" / "wendle")], env=env, stdout=log, stderr=subprocess.STDOUT)
        procs.append(old)
        if not press_update(x, old.pid):
            x.screenshot(str(artifacts / "release-no-prompt.png"))
            fail("the installed copy showed no update prompt")
        try:
            status = old.wait(120)
        except subprocess.TimeoutExpired:
            x.screenshot(str(artifacts / "release-stuck.png"))
            fail("the installed copy did not restart within 120 s")
        check(status == 0, f"the old process ended with status {status}")
        restarted = wait_for(lambda: processes_running(program.resolve()), 30)
        check(restarted, "no new process runs from the program folder")
        check(x.find_window("Wendle", 60), "the restarted program opened no window")

        log.flush()
        check("/pkg/" + package.name in server.requested(), "the package was never downloaded")
        check(program.read_bytes() == (build / "wendle").read_bytes(), "the program is not the released one")
        check(not (folder / "before-the-update").exists(), "the program folder was not replaced")
        check((folder / "wendle-program-folder").is_file(), "the new folder has no marker")
        for name, text in others.items():
            check((prefix / "bin" / name).read_text() == text, f"bin/{name} changed or went")
        check(os.readlink(prefix / "bin" / "wendle") == "../lib/wendle/wendle", "bin/wendle changed")
        check({p.name for p in prefix.iterdir()} == before, "the prefix changed")
        check(sorted(p.name for p in (prefix / "lib").iterdir()) == ["wendle"], "something was left in lib/")
        for pid in restarted:
            os.kill(pid, 15)
        # One copy runs per user: the next start waits until this one is gone.
        check(wait_for(lambda: not processes_running(program.resolve()), 30), "the restarted program did not end")

        # A copy started from the build folder is refused before any download.
        requests_before = len(server.requested())
        refused_log = artifacts / "release-build-folder.log"
        with open(refused_log, "w") as out:
            built = subprocess.Popen([str(pathlib.Path(args.test_build).resolve())], env=env, stdout=out,
                                     stderr=subprocess.STDOUT)
            procs.append(built)
            check(press_update(x, built.pid), "the build-folder copy showed no update prompt")
            said = wait_for(lambda: REFUSED in refused_log.read_text(encoding="utf-8"), 30)
            check(said, "the build-folder copy did not refuse: " + refused_log.read_text(encoding="utf-8"))
        check(not any(p.startswith("/pkg/") for p in server.requested()[requests_before:]),
              "the build-folder copy downloaded the package")
    finally:
        for proc in procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if x:
            for pid in processes_running((work / "prefix" / "lib" / "wendle" / "wendle").resolve()):
                os.kill(pid, 9)
            x.stop()
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("pipeline: ok")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["layout", "pipeline"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--test-build")
    parser.add_argument("--artifacts", default=tempfile.gettempdir())
    args = parser.parse_args()
    {"layout": layout, "pipeline": pipeline}[args.mode](args)


if __name__ == "__main__":
    main()
