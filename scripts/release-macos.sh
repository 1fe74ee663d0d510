#!/usr/bin/env bash
# The macOS release bundle: builds Wendle.app for Apple silicon, copies the
# libraries it needs into it, signs it with a Developer ID and the hardened
# runtime, has Apple notarize it and staples the ticket to it.
#
# usage: scripts/release-macos.sh --identity "Developer ID Application: NAME (TEAMID)"
#            --keychain-profile PROFILE [--build-dir DIR] [--out DIR]
#
# The signing identity must be in the keychain. Notarization credentials
# come only from a keychain profile, stored once with
#   xcrun notarytool store-credentials PROFILE --apple-id EMAIL --team-id TEAMID
# (which asks for the app-specific password itself): a password on a command
# line is visible to every process of the machine and stays in the shell's
# history. The build must carry a real update endpoint and the release key
# (scripts/release.sh configures it so); the development key and the
# endpoint that never resolves are refused. Nothing given here is written
# anywhere. The last line of standard output is the path of the stapled
# bundle (OUT/Wendle.app); packing and signing the update package is the
# caller's part.
set -euo pipefail
cd "$(dirname "$0")/.."

die() { echo "release-macos: $*" >&2; exit 1; }

identity="" profile=""
build_dir="build-release-macos" out_dir="dist/macos"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --identity) identity="${2:?}"; shift 2 ;;
    --keychain-profile) profile="${2:?}"; shift 2 ;;
    --apple-id | --team-id | --password)
      die "$1: notarization credentials are taken only from a keychain profile; store them once with" \
          "\"xcrun notarytool store-credentials PROFILE\" and pass --keychain-profile PROFILE" ;;
    --build-dir) build_dir="${2:?}"; shift 2 ;;
    --out) out_dir="${2:?}"; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) die "unknown argument: $1" ;;
  esac
done

[[ "$(uname -s)" == Darwin ]] || die "needs macOS (codesign, notarytool, stapler)"
[[ -n "$identity" ]] || die "--identity is required"
[[ "$identity" == "Developer ID Application:"* ]] ||
  die "--identity must be a \"Developer ID Application: ...\" certificate; others cannot be notarized"
[[ -n "$profile" ]] || die "--keychain-profile is required (see xcrun notarytool store-credentials)"
notary_auth=(--keychain-profile "$profile")

# Build and install: the program and its page only (no test tools needed);
# the install step copies the libraries into Contents/Frameworks and
# rewrites their references (see packaging.cmake).
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDLE_APP_ONLY=ON >&2

# What the program will trust: a bundle with the development key installs
# whatever the repository's test key signs, and one with the endpoint under
# .invalid never finds an update.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
IFS=';' read -ra endpoints <<<"$(cache_value WENDLE_UPDATE_ENDPOINT)"
((${#endpoints[@]})) || die "the build names no update endpoint"
for endpoint in "${endpoints[@]}"; do
  host="${endpoint#*://}" host="${host%%/*}" host="${host%%:*}"
  [[ "$host" != *.invalid && "$host" != invalid ]] ||
    die "the update endpoint $endpoint never resolves; configure the release's (scripts/release.sh --endpoint)"
done
key_line() { openssl base64 -d -A <<<"$1" | sed -n 2p; }
dev_key="$(sed -n 2p tests/updates/fixtures/dev-minisign.pub)"
[[ "$(key_line "$(cache_value WENDLE_UPDATE_PUBKEY)")" != "$dev_key" ]] ||
  die "the build carries the development update key, whose secret half is in this repository;" \
      "configure the release key (scripts/release.sh --pubkey)"

cmake --build "$build_dir" --target wendle >&2
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage" >&2
app="$stage/Wendle.app"
[[ -x "$app/Contents/MacOS/Wendle" ]] || die "the install step left no $app"
lipo -archs "$app/Contents/MacOS/Wendle" | grep -qw arm64 || die "the program is not built for arm64"
# Without its marker the installed bundle refuses every update.
grep -qx "system=darwin-aarch64" "$app/Contents/Resources/wendle-program-folder" 2>/dev/null ||
  die "the bundle has no marker for darwin-aarch64 in Contents/Resources"

# The bundle promises LSMinimumSystemVersion; a library copied from the
# build Mac is often built for that Mac's own version and would not load
# on an older one. Every binary must ask for that version or an older one.
minimum="$(plutil -extract LSMinimumSystemVersion raw -o - "$app/Contents/Info.plist")" ||
  die "Info.plist has no LSMinimumSystemVersion"
# 0 when version $1 is newer than version $2 (dotted numbers, missing parts 0).
newer() {
  awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, "."); m = split(b, y, ".")
    for (i = 1; i <= 3; i++) { p = i <= n ? x[i] + 0 : 0; q = i <= m ? y[i] + 0 : 0
      if (p > q) exit 0; if (p < q) exit 1 }
    exit 1 }'
}
too_new=()
while IFS= read -r -d '' file; do
  file -b "$file" | grep -q '^Mach-O' || continue
  # LC_BUILD_VERSION says "minos X", the older LC_VERSION_MIN_MACOSX "version X".
  while read -r needs; do
    if newer "$needs" "$minimum"; then too_new+=("${file#"$app"/} needs macOS $needs"); fi
  done < <(otool -l "$file" | awk '/cmd LC_BUILD_VERSION/ { b = 1 } b && $1 == "minos" { print $2; b = 0 }
                                   /cmd LC_VERSION_MIN_MACOSX/ { v = 1 } v && $1 == "version" { print $2; v = 0 }')
done < <(find "$app" -type f -print0)
((${#too_new[@]} == 0)) ||
  die "the bundle claims macOS $minimum, but: ${too_new[*]}; rebuild those libraries with" \
      "MACOSX_DEPLOYMENT_TARGET=$minimum or raise LSMinimumSystemVersion and CMAKE_OSX_DEPLOYMENT_TARGET"

# Inside out: every library first, the bundle last. --timestamp and the
# hardened runtime are what notarization requires.
sign() { codesign --force --timestamp --options runtime --sign "$identity" "$@" >&2; }
if [[ -d "$app/Contents/Frameworks" ]]; then
  while IFS= read -r -d '' item; do sign "$item"; done < <(
    find "$app/Contents/Frameworks" -maxdepth 1 \( -name '*.dylib' -o -name '*.framework' \) -print0)
fi
sign "$app"
codesign --verify --strict --deep --verbose=2 "$app" >&2

# Notarize the zipped bundle and wait for Apple's verdict.
zip="$stage/Wendle.zip"
ditto -c -k --keepParent "$app" "$zip"
verdict="$stage/notary.json"
xcrun notarytool submit "$zip" "${notary_auth[@]}" --wait --output-format json >"$verdict" ||
  die "notarytool failed: $(cat "$verdict")"
status="$(plutil -extract status raw -o - "$verdict" 2>/dev/null || true)"
if [[ "$status" != Accepted ]]; then
  id="$(plutil -extract id raw -o - "$verdict" 2>/dev/null || true)"
  die "notarization ended with \"${status:-unknown}\"; see: xcrun notarytool log $id"
fi
xcrun stapler staple "$app" >&2
xcrun stapler validate "$app" >&2
spctl --assess --type execute --verbose=2 "$app" >&2

mkdir -p "$out_dir"
rm -rf "$out_dir/Wendle.app"
ditto "$app" "$out_dir/Wendle.app"
echo "$out_dir/Wendle.app"
