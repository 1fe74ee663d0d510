#!/usr/bin/env bash
# Makes what a release of Wendle ships to the update server: the update
# package for this system, its minisign signature and the update manifest.
#
#   scripts/release.sh --endpoint URL --pubkey release.pub --secret-key release.key \
#                      --base-url https://HOST/PATH [--notes TEXT | --notes-file FILE] \
#                      [--out DIR] [--manifest FILE] [--build-dir DIR] [--no-deb]
#   scripts/release.sh --no-build --build-dir DIR --pubkey ... --secret-key ... --base-url ...
#
# --endpoint        the update endpoint template built into the program
# --pubkey          the minisign public key file built into the program; the
#                   signature is checked against it before the manifest is written
# --secret-key      the minisign secret key file that signs the package (never
#                   kept in the repository; minisign asks for its password)
# --base-url        the https folder the package will be served from
# --out             where package, signature and manifest go (default dist/)
# --manifest        the manifest to write (default OUT/latest.json); an existing
#                   one is merged, so that one manifest serves several systems
# --build-dir       the build folder (default build-release/)
# --no-build        package what --build-dir holds as it is (a build made
#                   elsewhere, or the test build)
# --no-deb          on Linux, make no Debian package (scripts/make-deb.sh)
# --identity, --keychain-profile
#                   on macOS, handed to scripts/release-macos.sh, which signs
#                   and notarises the bundle
#
# Output: Wendle_<version>_<target>_<arch>.tar.gz, whose one top folder is the
# program folder, its .minisig, and the manifest with this system's entry
# under "platforms"; on Linux also wendle_<version>_<debian arch>.deb. The
# paths are printed in that order, one a line. On Linux the program folder
# also carries install.sh, which installs it for one user, with the menu
# entry and icons it puts in place (share/) and the Debian packages of the
# libraries the program loads (library-packages), by which install.sh names
# what a system lacks.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "release.sh: $*" >&2
  exit 1
}

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit "${1:-0}"
}
(($#)) || usage 1

endpoint="" pubkey="" secret_key="" base_url="" notes="" notes_set=0
out=dist manifest="" build_dir=build-release build=1 deb=1 macos_args=()
while (($#)); do
  case "$1" in
    --endpoint) endpoint=${2:?}; shift 2 ;;
    --pubkey) pubkey=${2:?}; shift 2 ;;
    --secret-key) secret_key=${2:?}; shift 2 ;;
    --base-url) base_url=${2:?}; shift 2 ;;
    --notes) notes=${2?}; notes_set=1; shift 2 ;;
    --notes-file) notes=$(cat "${2:?}"); notes_set=1; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --manifest) manifest=${2:?}; shift 2 ;;
    --build-dir) build_dir=${2:?}; shift 2 ;;
    --no-build) build=0; shift ;;
    --no-deb) deb=0; shift ;;
    --identity | --keychain-profile) macos_args+=("$1" "${2:?}"); shift 2 ;;
    -h | --help) usage ;;
    *) fail "unknown argument: $1" ;;
  esac
done
[[ -n $pubkey && -f $pubkey ]] || fail "--pubkey must name the minisign public key file"
[[ -n $secret_key && -f $secret_key ]] || fail "--secret-key must name the minisign secret key file"
[[ $base_url == https://* ]] || fail "--base-url must be an https URL (the updater refuses any other)"
base_url=${base_url%/}
mkdir -p "$out"
manifest=${manifest:-$out/latest.json}

# "soname package" for every library the program loads here, from the
# package database where there is one. ldd names a library by the path the
# loader found, which on a merged /usr may lack the /usr the database has.
library_packages() {
  echo "# The Debian packages of the libraries $(basename "$1") loads, as it was built."
  command -v dpkg-query >/dev/null || return 0
  local found
  found=$(LC_ALL=C ldd "$1" | sed -n 's/^[[:space:]]*\([^[:space:]]*\) => \(\/[^[:space:]]*\) .*/\1 \2/p')
  # One query for all: "package[:arch]: path" for each path it knows (and a
  # failure for each path it does not).
  { awk '{ print $2; print "/usr" $2 }' <<<"$found" | xargs -r dpkg-query -S 2>/dev/null || true; } |
    awk -v found="$found" '
      BEGIN { n = split(found, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " "); soname[f[2]] = f[1]; soname["/usr" f[2]] = f[1] } }
      {
        at = index($0, ": "); package = substr($0, 1, at - 1); path = substr($0, at + 2)
        sub(/:.*/, "", package); sub(/,.*/, "", package)
        if ((path in soname) && !(soname[path] in done)) { done[soname[path]] = 1; print soname[path], package }
      }' | LC_ALL=C sort
}

base64_of() { python3 -c 'import base64, sys; print(base64.b64encode(open(sys.argv[1], "rb").read()).decode())' "$1"; }

# 1. A Release build with the endpoint and key built in. CMake itself refuses
#    a real endpoint with the development key.
if ((build)); then
  [[ -n $endpoint ]] || fail "--endpoint is needed for a build"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DWENDLE_UPDATE_ENDPOINT=$endpoint" "-DWENDLE_UPDATE_PUBKEY=$(base64_of "$pubkey")"
  cmake --build "$build_dir" --target wendle -j2
fi
[[ -f $build_dir/CMakeCache.txt ]] || fail "$build_dir is no build folder"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build_dir"

# 2. The package.
stage=$(mktemp -d "${TMPDIR:-/tmp}/wendle-release.XXXXXX")
trap 'rm -rf "$stage"' EXIT
if [[ $(uname -s) == Darwin ]]; then
  # The .app form: the macOS script signs and notarises the bundle and
  # names it on its last line of output; its one top folder is Wendle.app.
  target=darwin arch=aarch64
  package=$out/Wendle_${version}_${target}_${arch}.tar.gz
  [[ -x scripts/release-macos.sh ]] ||
    fail "scripts/release-macos.sh is missing: the macOS package needs its signing and notarisation"
  app=$(scripts/release-macos.sh --build-dir "$build_dir" --out "$stage" ${macos_args[@]+"${macos_args[@]}"} | tail -n 1)
  [[ -d $app && $app == *.app ]] || fail "scripts/release-macos.sh made no bundle"
  COPYFILE_DISABLE=1 tar -C "$(dirname "$app")" -czf "$package" "$(basename "$app")"
else
  cmake --install "$build_dir" --prefix "$stage" >/dev/null
  folder=$stage/lib/wendle
  marker=$folder/wendle-program-folder
  [[ -f $marker && -x $folder/wendle ]] || fail "$build_dir does not install a program folder"
  system=$(sed -n 's/^system=//p' "$marker")
  target=${system%%-*} arch=${system#*-}
  package=$out/Wendle_${version}_${target}_${arch}.tar.gz
  # What a first install from the tarball needs besides the program.
  install -m 0755 packaging/linux/install.sh "$folder/install.sh"
  mkdir "$folder/share"
  cp -R "$stage/share/applications" "$stage/share/icons" "$stage/share/metainfo" "$folder/share/"
  library_packages "$folder/wendle" >"$folder/library-packages"
  tar --sort=name --owner=0 --group=0 --numeric-owner -C "$stage/lib" -czf "$package" wendle
fi
name=$(basename "$package")

# 3. The signature, checked against the key the program holds.
rm -f "$package.minisig"
minisign -S -s "$secret_key" -m "$package" -x "$package.minisig" -t "$name $version $target-$arch"
minisign -V -q -p "$pubkey" -m "$package" -x "$package.minisig" ||
  fail "the signature does not verify with $pubkey: the two keys are no pair"

# 4. The manifest, this system's entry merged into what is there.
python3 - "$manifest" "$version" "$target-$arch" "$base_url/$name" "$(base64_of "$package.minisig")" \
  "$notes_set" "$notes" <<'EOF'
import datetime, json, os, sys

path, version, key, url, signature, notes_set, notes = sys.argv[1:8]
manifest = {}
if os.path.exists(path):
    with open(path, encoding="utf-8") as f:
        manifest = json.load(f)
if manifest.get("version") not in (None, version):
    # Entries of another version would offer their old package as this one.
    print(f"release.sh: {path} was for {manifest['version']}; its other systems are dropped", file=sys.stderr)
    manifest = {}
# Top-level url and signature would serve every system: only per-system entries.
manifest.pop("url", None)
manifest.pop("signature", None)
manifest["version"] = version
if notes_set == "1" or "notes" not in manifest:
    manifest["notes"] = notes if notes_set == "1" else None
manifest["pub_date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
manifest.setdefault("platforms", {})[key] = {"url": url, "signature": signature}
temporary = path + ".tmp"
with open(temporary, "w", encoding="utf-8") as f:
    json.dump(manifest, f, ensure_ascii=False, indent=2)
    f.write("\n")
os.replace(temporary, path)
EOF
deb_package=""
if [[ $(uname -s) != Darwin ]] && ((deb)); then
  deb_package=$(scripts/make-deb.sh --build-dir "$build_dir" --out "$out" --notes "$notes")
fi
echo "$package"
echo "$package.minisig"
echo "$manifest"
[[ -z $deb_package ]] || echo "$deb_package"
