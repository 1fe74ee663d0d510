#!/usr/bin/env bash
# The macOS release bundle: builds Wendle.app for Apple silicon, copies the
# libraries it needs into it, signs it with a Developer ID and the hardened
# runtime, has Apple notarize it and staples the ticket to it.
#
# usage: scripts/release-macos.sh --identity "Developer ID Application: NAME (TEAMID)"
#            (--keychain-profile PROFILE | --apple-id EMAIL --team-id TEAMID)
#            [--build-dir DIR] [--out DIR]
#
# The signing identity must be in the keychain. Notarization credentials are
# either a profile the user stored with `xcrun notarytool store-credentials`,
# or an Apple ID with its app-specific password, which is read from
# $NOTARY_PASSWORD or asked for on the terminal. Nothing given here is
# written anywhere. The last line of standard output is the path of the
# stapled bundle (OUT/Wendle.app); packing and signing the update package
# is the caller's part.
set -euo pipefail
cd "$(dirname "$0")/.."

die() { echo "release-macos: $*" >&2; exit 1; }

identity="" profile="" apple_id="" team_id=""
build_dir="build-release-macos" out_dir="dist/macos"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --identity) identity="${2:?}"; shift 2 ;;
    --keychain-profile) profile="${2:?}"; shift 2 ;;
    --apple-id) apple_id="${2:?}"; shift 2 ;;
    --team-id) team_id="${2:?}"; shift 2 ;;
    --build-dir) build_dir="${2:?}"; shift 2 ;;
    --out) out_dir="${2:?}"; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) die "unknown argument: $1" ;;
  esac
done

[[ "$(uname -s)" == Darwin ]] || die "needs macOS (codesign, notarytool, stapler)"
[[ -n "$identity" ]] || die "--identity is required"
[[ "$identity" == "Developer ID Application:"* ]] ||
  die "--identity must be a \"Developer ID Application: ...\" certificate; others cannot be notarized"
notary_auth=()
if [[ -n "$profile" ]]; then
  notary_auth=(--keychain-profile "$profile")
elif [[ -n "$apple_id" && -n "$team_id" ]]; then
  password="${NOTARY_PASSWORD:-}"
  if [[ -z "$password" ]]; then
    read -rsp "app-specific password for $apple_id: " password </dev/tty
    echo >&2
  fi
  [[ -n "$password" ]] || die "no app-specific password given"
  notary_auth=(--apple-id "$apple_id" --team-id "$team_id" --password "$password")
else
  die "give --keychain-profile, or --apple-id and --team-id"
fi

# Build and install: the install step copies the libraries into
# Contents/Frameworks and rewrites their references (see packaging.cmake).
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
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
