#!/usr/bin/env python3
"""Installing a release as a Linux user does: the Debian package, and a
first install from the tarball with its install.sh.

  install_e2e.py deb          --source DIR --build DIR --test-build FILE --artifacts DIR
  install_e2e.py user-install --source DIR --build DIR --test-build FILE --artifacts DIR

deb: scripts/release.sh makes the .deb beside the tarball. Its fields and
contents are checked with dpkg-deb (every library the program needs is
covered by Depends, and a Korean font is there), lintian finds no error,
and the package is installed into a throw-away root (dpkg --root; dpkg -x
where dpkg may not run as this user). The installed program shows the board
with the memo of a prepared HOME. Its updater, offered a release by the
local test server, refuses with the package manager's text and downloads
nothing. Removing the package leaves nothing of it in the root.

user-install: the tarball that scripts/release.sh makes is unpacked and its
install.sh run in a temporary HOME that already holds other programs, menu
entries and icons, and a memo file. The installed program shows the board
and updates itself from the local test server (the test build in its
place). install.sh --uninstall then takes away everything the install
added and nothing else: every file that was there before is byte for byte
as it was, the memo file included. install.sh also refuses, changing
nothing, to overwrite another program's files, and names the package of a
missing library.
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "shell"))
import desktop_e2e  # noqa: E402
import release_e2e  # noqa: E402
import xdesk  # noqa: E402
from release_e2e import check, run  # noqa: E402
from xdesk import fail, wait_for  # noqa: E402

MANAGED = "업데이트 설치 실패: 패키지 관리자로 설치된 Wendle입니다. 패키지 관리자로 업데이트하세요."
KOREAN_FONT = "fonts-nanum | fonts-noto-cjk"
APP_ID = "io.wendle.app"
SHARED = [  # what the menu needs, below share/
    f"applications/{APP_ID}.desktop",
    f"metainfo/{APP_ID}.metainfo.xml",
    f"icons/hicolor/32x32/apps/{APP_ID}.png",
    f"icons/hicolor/128x128/apps/{APP_ID}.png",
    f"icons/hicolor/256x256/apps/{APP_ID}.png",
    f"icons/hicolor/scalable/apps/{APP_ID}.svg",
]
MEMO = {"id": "5b0c1f6e-2d3a-4e5f-8a9b-0c1d2e3f4a5b", "title": "설치 확인", "content": "설치한 Wendle이 보드를 그립니다",
        "color": "amber", "completed": True, "use_count": 3, "pinned": False, "sort_order": 0,
        "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-02T00:00:00Z"}


def release(source, build, work, out, base_url, *extra):
    """Runs scripts/release.sh on the build folder with keys of this run,
    writing to `out`; its outputs: package, signature, manifest (and the
    .deb)."""
    keys = work / "keys"
    keys.mkdir()
    pub, sec = keys / "release.pub", keys / "release.key"
    run("minisign", "-G", "-W", "-f", "-p", pub, "-s", sec)
    made = run(source / "scripts" / "release.sh", "--no-build", "--build-dir", build, "--pubkey", pub,
               "--secret-key", sec, "--base-url", base_url, "--out", out, "--notes", "설치 테스트",
               *extra)
    return pub, [pathlib.Path(p) for p in made.stdout.split()]


def seed_home(home):
    """A HOME whose memo file holds one amber memo; the memo file's path."""
    storage = home / "Documents" / "Wendle" / "memos.json"
    storage.parent.mkdir(parents=True)
    storage.write_text(json.dumps([MEMO], ensure_ascii=False, indent=2), encoding="utf-8")
    return storage


def see_board(x, program, env, artifacts, name):
    """Starts `program`, waits for the board with the prepared memo's card,
    and closes the window."""
    with open(artifacts / f"{name}.log", "w") as log:
        proc = subprocess.Popen([str(program)], env=env, stdout=log, stderr=log)
        window = desktop_e2e.find_window_of(x, proc)
        try:
            shot = str(artifacts / f"{name}.png")
            if not desktop_e2e.find_card_strip(x, window, shot, timeout=60):
                fail(f"{program} opened a window but drew no memo card (see {shot})")
            desktop_e2e.close_and_expect_zero(x, window, proc)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


def desktop_env(x, home, runtime):
    runtime.mkdir(mode=0o700, exist_ok=True)
    return x.env(HOME=str(home), LANG="C.UTF-8", XDG_RUNTIME_DIR=str(runtime), NO_AT_BRIDGE="1", GDK_BACKEND="x11")


def library_packages(program):
    """The Debian package of each library that `program` loads directly."""
    needed = [line.split("[")[1].rstrip("]") for line in run("readelf", "-d", program).stdout.splitlines()
              if "(NEEDED)" in line]
    resolved = {}
    for line in run("ldd", program).stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and parts[2].startswith("/"):
            resolved[parts[0]] = parts[2]
    packages = {}
    for soname in needed:
        path = resolved.get(soname)
        check(path, f"{soname} is not found on this system")
        for candidate in (path, os.path.realpath(path), "/usr" + path):
            owner = run("dpkg-query", "-S", candidate, check=False)
            if owner.returncode == 0:
                packages[soname] = owner.stdout.split(":")[0].split(",")[0].strip()
                break
        check(soname in packages, f"no package owns {path}")
    return packages


def deb(args):
    source = pathlib.Path(args.source)
    build = pathlib.Path(args.build).resolve()
    artifacts = pathlib.Path(args.artifacts)
    artifacts.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="wendle-deb-"))
    server = x = proc = None
    try:
        pki_dir = work / "pki"
        pki_dir.mkdir()
        pki = release_e2e.TestPki(pki_dir)
        serve = work / "server"
        serve.mkdir()
        server = release_e2e.Server(serve, pki)
        pub, made = release(source, build, work, serve / "dist", server.url("/pkg"))
        check(len(made) == 4, f"release.sh made {made}")
        package, _, manifest, package_deb = made
        version = json.loads(manifest.read_text(encoding="utf-8"))["version"]
        arch = run("dpkg", "--print-architecture").stdout.strip()
        check(package_deb.name == f"wendle_{version}_{arch}.deb", f"package name {package_deb.name}")
        shutil.copy(package_deb, artifacts / package_deb.name)

        # Fields: Depends covers every library the program loads.
        fields = {name: run("dpkg-deb", "-f", package_deb, name).stdout.strip()
                  for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Installed-Size")}
        print(f"package: {package_deb.name}, {package_deb.stat().st_size} bytes", flush=True)
        print(f"Depends: {fields['Depends']}", flush=True)
        check(fields["Package"] == "wendle" and fields["Version"] == version and fields["Architecture"] == arch,
              f"fields {fields}")
        depends = [d.strip() for d in fields["Depends"].split(",")]
        check(KOREAN_FONT in depends, f"no Korean font in Depends: {depends}")
        named = {d.split()[0] for d in depends}
        missing = {s: p for s, p in library_packages(build / "wendle").items() if p not in named}
        check(not missing, f"Depends lacks the packages of {missing}")

        # Contents: the program folder, the link, the menu files and the
        # documents policy asks for; nothing outside /usr, all root's.
        entries = {}
        for line in run("dpkg-deb", "-c", package_deb).stdout.splitlines():
            mode, owner, _size, _day, _time, path, *rest = line.split(maxsplit=6)
            check(owner == "root/root", f"{path} belongs to {owner}")
            entries[path.removeprefix(".")] = (mode, rest[0].removeprefix("-> ") if rest else None)
        check(all(p == "/" or p.startswith("/usr/") for p in entries), f"outside /usr: {sorted(entries)}")
        expected = ["/usr/lib/wendle/wendle", "/usr/lib/wendle/wendle-program-folder",
                    "/usr/share/doc/wendle/copyright", "/usr/share/doc/wendle/changelog.gz"]
        expected += ["/usr/share/" + f for f in SHARED]
        check(not [p for p in expected if p not in entries], f"missing: {[p for p in expected if p not in entries]}")
        check(entries["/usr/bin/wendle"] == ("lrwxrwxrwx", "../lib/wendle/wendle"),
              f"/usr/bin/wendle is {entries.get('/usr/bin/wendle')}")
        check(entries["/usr/lib/wendle/wendle"][0] == "-rwxr-xr-x", "the program is not executable by all")
        folder_files = sorted(p for p in entries if p.startswith("/usr/lib/wendle/") and p != "/usr/lib/wendle/")
        check(folder_files == expected[:2], f"the program folder holds {folder_files}")

        lint = run("lintian", "--fail-on", "error", "--tag-display-limit", "0", package_deb, check=False)
        (artifacts / "lintian.txt").write_text(lint.stdout + lint.stderr)
        check(lint.returncode == 0, "lintian reports errors:\n" + lint.stdout + lint.stderr)
        print("lintian: " + (lint.stdout.strip().replace("\n", "; ") or "nothing"), flush=True)

        # A throw-away root, as dpkg itself would fill it.
        root = work / "root"
        admin = root / "var" / "lib" / "dpkg"
        by_dpkg = os.geteuid() == 0
        if by_dpkg:
            for sub in ("info", "updates", "triggers"):
                (admin / sub).mkdir(parents=True)
            (admin / "status").touch()
            run("dpkg", "--root", root, "--force-depends", "--force-script-chrootless", "-i", package_deb)
        else:
            run("dpkg", "-x", package_deb, root)
        folder = root / "usr" / "lib" / "wendle"
        marker = (folder / "wendle-program-folder").read_text(encoding="utf-8").splitlines()
        check("managed-by=dpkg" in marker and f"application={APP_ID}" in marker, f"marker {marker}")

        x = xdesk.Xvfb()
        home = work / "home"
        seed_home(home)
        see_board(x, root / "usr" / "bin" / "wendle", desktop_env(x, home, work / "runtime"), artifacts,
                  "deb-installed")
        print("the installed package shows the board", flush=True)

        # The updater of the installed copy (the test build in its place, to
        # point it at the local server) is offered the release and refuses.
        shutil.copy2(args.test_build, folder / "wendle")
        server.routes({"/api/update/wendle/Wendle/linux/0.0.1": {"body_file": "dist/" + manifest.name},
                       "/pkg/" + package.name: {"body_file": "dist/" + package.name}})
        before = sorted(p.name for p in folder.iterdir())
        log_path = artifacts / "deb-updater.log"
        with open(log_path, "w") as log:
            proc = subprocess.Popen([str(root / "usr" / "bin" / "wendle")], stdout=log, stderr=subprocess.STDOUT,
                                    env=release_e2e.app_env(x, home, server, pub, pki.ca))
            check(release_e2e.press_update(x, proc.pid), "the installed package showed no update prompt")
            said = wait_for(lambda: MANAGED in log_path.read_text(encoding="utf-8"), 30)
            check(said, "the updater did not refuse: " + log_path.read_text(encoding="utf-8"))
        requested = server.requested()
        check(any(p.startswith("/api/update/") for p in requested), f"the update check asked nothing: {requested}")
        check(not any(p.startswith("/pkg/") for p in requested), "the package was downloaded")
        check(sorted(p.name for p in folder.iterdir()) == before, "the program folder changed")
        check(proc.poll() is None, "the program ended after the refusal")
        proc.terminate()
        proc.wait(20)
        print("its updater refuses: " + MANAGED, flush=True)

        if by_dpkg:
            run("dpkg", "--root", root, "--force-script-chrootless", "-r", "wendle")
            left = [str(p.relative_to(root)) for p in (root / "usr").rglob("*") if "wendle" in p.name]
            check(not left, f"removing the package left {left}")
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        if x:
            x.stop()
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("deb: ok")


def snapshot(top):
    """Every path below `top`: its kind and, for files, bytes and mode; for
    links, the target."""
    state = {}
    for path in sorted(top.rglob("*")):
        rel = str(path.relative_to(top))
        if path.is_symlink():
            state[rel] = ("link", os.readlink(path))
        elif path.is_dir():
            state[rel] = ("dir",)
        elif path.is_file():
            state[rel] = ("file", path.read_bytes(), path.stat().st_mode & 0o7777)
        else:
            state[rel] = ("special",)  # the running program's socket
    return state


def changed(before, after):
    """Paths of `before` that are gone or differ in `after`."""
    return sorted(p for p, v in before.items() if after.get(p) != v)


def neighbours(home, icon):
    """Another user's ~/.local as it might be: programs, a menu entry with
    its cache, an icon, a program folder of its own."""
    local = home / ".local"
    for name, text in {"other-tool": "#!/bin/sh\necho other\n", "my-script": "#!/bin/sh\necho mine\n"}.items():
        (local / "bin").mkdir(parents=True, exist_ok=True)
        (local / "bin" / name).write_text(text)
        (local / "bin" / name).chmod(0o755)
    (local / "lib" / "other-app").mkdir(parents=True)
    (local / "lib" / "other-app" / "other-app").write_text("#!/bin/sh\n")
    applications = local / "share" / "applications"
    applications.mkdir(parents=True)
    (applications / "org.example.Other.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Other\nExec=other-tool %f\nMimeType=text/x-other;\n")
    if shutil.which("update-desktop-database"):
        run("update-desktop-database", applications)
    apps = local / "share" / "icons" / "hicolor" / "32x32" / "apps"
    apps.mkdir(parents=True)
    shutil.copy(icon, apps / "org.example.Other.png")


def install_sh(script, home, *args, path=None):
    env = {"HOME": str(home), "PATH": path or "/usr/bin:/bin", "LANG": "C.UTF-8"}
    return run(script, *args, env=env, check=False)


def user_install(args):
    source = pathlib.Path(args.source)
    build = pathlib.Path(args.build).resolve()
    artifacts = pathlib.Path(args.artifacts)
    artifacts.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="wendle-user-install-"))
    x = server = None
    procs = []
    try:
        pki_dir = work / "pki"
        pki_dir.mkdir()
        pki = release_e2e.TestPki(pki_dir)
        serve = work / "server"
        serve.mkdir()
        server = release_e2e.Server(serve, pki)
        pub, made = release(source, build, work, serve / "dist", server.url("/pkg"), "--no-deb")
        tarball, _, manifest = made
        download = work / "download"
        download.mkdir()
        run("tar", "-xzf", tarball, "-C", download)
        unpacked = download / "wendle"
        script = unpacked / "install.sh"
        check(os.access(script, os.X_OK), "the tarball's program folder has no install.sh")
        check(not [f for f in SHARED if not (unpacked / "share" / f).is_file()], "the tarball lacks menu files")
        library_lines = (unpacked / "library-packages").read_text().splitlines()

        # Refusals first, each in a HOME of its own; none changes anything.
        fake_ldd = work / "fake-ldd"
        fake_ldd.mkdir()
        webview = next(line.split() for line in library_lines if line.startswith("libwx_gtk3u_webview"))
        (fake_ldd / "ldd").write_text("#!/bin/sh\n"
                                      f"printf '\\t{webview[0]} => not found\\n\\tlibgone.so.7 => not found\\n"
                                      "\\tlibc.so.6 => /lib/libc.so.6 (0x1)\\n'\n")
        (fake_ldd / "ldd").chmod(0o755)
        cases = [  # name, files put in the HOME first, PATH, what install.sh says
            ("another program's bin/wendle", {".local/bin/wendle": "#!/bin/sh\necho not wendle\n"}, None,
             ["다른 파일이 있습니다"]),
            ("another program's lib/wendle", {".local/lib/wendle/data": "theirs\n"}, None, ["설치하지 않은 폴더"]),
            ("a package's lib/wendle", {".local/lib/wendle/wendle-program-folder":
                                        f"application={APP_ID}\nsystem=linux-x86_64\nmanaged-by=dpkg\n"}, None,
             ["설치하지 않은 폴더"]),
            ("a missing library", {}, f"{fake_ldd}:/usr/bin:/bin",
             [f"{webview[0]} (Debian/Ubuntu 패키지: {webview[1]})", "libgone.so.7", f"sudo apt install {webview[1]}"]),
        ]
        for name, files, path, said in cases:
            home = work / "refused"
            neighbours(home, unpacked / "share" / SHARED[2])
            for rel, text in files.items():
                (home / rel).parent.mkdir(parents=True, exist_ok=True)
                (home / rel).write_text(text)
            before = snapshot(home)
            result = install_sh(script, home, path=path)
            check(result.returncode != 0, f"{name}: install.sh went ahead:\n{result.stdout}")
            check(all(s in result.stderr for s in said), f"{name}: install.sh said {result.stderr!r}")
            check(snapshot(home) == before, f"{name}: changed {changed(before, snapshot(home))}")
            shutil.rmtree(home)

        # The install, twice (a second tarball over the first), in a HOME
        # with neighbours and memos.
        home = work / "home"
        storage = seed_home(home)
        neighbours(home, unpacked / "share" / SHARED[2])
        before = snapshot(home)
        for _ in range(2):
            result = install_sh(script, home)
            check(result.returncode == 0, f"install.sh failed:\n{result.stdout}{result.stderr}")
        (artifacts / "install-sh.txt").write_text(result.stdout + result.stderr)
        installed = snapshot(home)
        check(not changed(before, installed), f"installing changed {changed(before, installed)}")
        added = sorted(set(installed) - set(before))
        print("install.sh added: " + ", ".join(p for p in added if not p.startswith(".local/lib/wendle/")),
              flush=True)
        local = home / ".local"
        check(os.readlink(local / "bin" / "wendle") == "../lib/wendle/wendle", "bin/wendle is no link into lib/")
        check(snapshot(local / "lib" / "wendle") == snapshot(unpacked),
              "the installed program folder is not the tarball's (the updater replaces only such folders)")
        entry = local / "share" / "applications" / f"{APP_ID}.desktop"
        check(f"Exec={local / 'bin' / 'wendle'}\n" in entry.read_text(), "the menu entry does not start the link")
        run("desktop-file-validate", entry)
        check(not [f for f in SHARED if not (local / "share" / f).is_file()], "menu files are missing")
        check(any(p.startswith(".local/share/metainfo") for p in added), "the metainfo folder was there before")

        x = xdesk.Xvfb()
        see_board(x, local / "bin" / "wendle", desktop_env(x, home, work / "runtime"), artifacts, "user-installed")
        print("the installed program shows the board", flush=True)

        # Such an install updates itself: the test build in its place,
        # pointed at the local server, takes the release and restarts from
        # the same folder, which is the tarball's folder again afterwards.
        folder = local / "lib" / "wendle"
        shutil.copy2(args.test_build, folder / "wendle")
        (folder / "before-the-update").write_text("the installed folder\n")
        server.routes({"/api/update/wendle/Wendle/linux/0.0.1": {"body_file": "dist/" + manifest.name},
                       "/pkg/" + tarball.name: {"body_file": "dist/" + tarball.name}})
        with open(artifacts / "user-install-update.log", "w") as log:
            old = subprocess.Popen([str(local / "bin" / "wendle")], stdout=log, stderr=subprocess.STDOUT,
                                   env=release_e2e.app_env(x, home, server, pub, pki.ca))
            procs.append(old)
            check(release_e2e.press_update(x, old.pid), "the installed copy showed no update prompt")
            check(old.wait(120) == 0, "the installed copy did not end with status 0 to restart")
        program = (folder / "wendle").resolve()
        restarted = wait_for(lambda: release_e2e.processes_running(program), 30)
        check(restarted, "no new process runs from the installed folder")
        check(x.find_window("Wendle", 60), "the updated program opened no window")
        for pid in restarted:
            os.kill(pid, 15)
        check(wait_for(lambda: not release_e2e.processes_running(program), 30), "the updated program did not end")
        check(snapshot(folder) == snapshot(unpacked), "after the update the folder is not the released one")
        check(not changed(installed, snapshot(home)), f"the update changed {changed(installed, snapshot(home))}")
        print("the installed copy updated itself", flush=True)

        result = install_sh(local / "lib" / "wendle" / "install.sh", home, "--uninstall")
        check(result.returncode == 0, f"install.sh --uninstall failed:\n{result.stdout}{result.stderr}")
        after = snapshot(home)
        check(not changed(before, after), f"uninstalling changed {changed(before, after)}")
        check(not [p for p in added if p in after], f"uninstalling left {[p for p in added if p in after]}")
        check(json.loads(storage.read_text(encoding="utf-8")) == [MEMO], "the memo file changed")
        again = install_sh(script, home, "--uninstall")
        check(again.returncode == 0 and snapshot(home) == after, f"a second uninstall: {again.stdout}{again.stderr}")
        print("install.sh --uninstall removed what it added; every other file is as it was", flush=True)
    finally:
        for proc in procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if x:
            for pid in release_e2e.processes_running((work / "home/.local/lib/wendle/wendle").resolve()):
                os.kill(pid, 9)
            x.stop()
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("user-install: ok")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["deb", "user-install"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--test-build")
    parser.add_argument("--artifacts", default=tempfile.gettempdir())
    args = parser.parse_args()
    {"deb": deb, "user-install": user_install}[args.mode](args)


if __name__ == "__main__":
    main()
