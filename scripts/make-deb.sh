#!/usr/bin/env bash
# Makes the Debian package of Wendle from a build folder.
#
#   scripts/make-deb.sh [--build-dir DIR] [--out DIR] [--notes TEXT]
#
# --build-dir  the build folder (default build-release/); it is installed
#              as it is, not built again
# --out        where the package goes (default dist/)
# --notes      the changelog text for this version, used when
#              packaging/linux/debian/changelog has no entry for it yet
#
# Output: the path of wendle_<version>_<debian arch>.deb. It holds the
# program folder /usr/lib/wendle, whose marker leaves its updates to the
# package manager, /usr/bin/wendle as a link into it, the menu entry, icons
# and AppStream metadata under /usr/share, and the copyright file and
# changelog under /usr/share/doc/wendle. Depends is what dpkg-shlibdeps
# finds for the program, plus a Korean font for the board.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "make-deb.sh: $*" >&2
  exit 1
}

build_dir=build-release out=dist notes=""
while (($#)); do
  case "$1" in
    --build-dir) build_dir=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --notes) notes=${2?}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown argument: $1" ;;
  esac
done
for tool in dpkg dpkg-deb dpkg-shlibdeps strip gzip md5sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[[ -f $build_dir/CMakeCache.txt ]] || fail "$build_dir is no build folder"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build_dir"
arch=$(dpkg --print-architecture)
packaging=packaging/linux/debian
# Any font with Korean glyphs serves; Nanum is the smaller one.
korean_font="fonts-nanum | fonts-noto-cjk"

stage=$(mktemp -d "${TMPDIR:-/tmp}/wendle-deb.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/debian/wendle

# 1. The files, where the system's own programs keep theirs.
DESTDIR=$root cmake --install "$build_dir" --prefix /usr >/dev/null
folder=$root/usr/lib/wendle
marker=$folder/wendle-program-folder
[[ -f $marker && -x $folder/wendle ]] || fail "$build_dir does not install a program folder"
# The package manager owns every file of the package: the program must
# never swap the folder behind its back.
{
  echo "# The package manager installed this folder and updates it."
  grep -v '^#' "$marker"
  echo "managed-by=dpkg"
} >"$marker.new"
mv "$marker.new" "$marker"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$folder/wendle"

# 2. Copyright and changelog. A version without an entry of its own gets
#    one made from --notes, so that every package says what it is.
doc=$root/usr/share/doc/wendle
mkdir -p "$doc"
cp "$packaging/copyright" "$doc/copyright"
{
  if [[ $(sed -n '1s/^wendle (\([^)]*\)).*/\1/p' "$packaging/changelog") != "$version" ]]; then
    echo "wendle ($version) unstable; urgency=medium"
    echo
    if [[ -n $notes ]]; then
      printf '%s\n' "$notes" | sed '/^[[:space:]]*$/d' | fold -s -w 72 | sed -e 's/ *$//' -e '1s/^/  * /' -e '1!s/^/    /'
    else
      echo "  * Wendle $version."
    fi
    echo
    echo " -- $(sed -n 's/^Maintainer: //p' "$packaging/control.in")  $(LC_ALL=C date -u -R)"
    echo
  fi
  cat "$packaging/changelog"
} | gzip -9n >"$doc/changelog.gz"

# 3. Permissions as packages have them, whatever the umask was.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$folder/wendle"

# 4. Depends: the packages of the libraries the program loads, at the
#    versions it was built against. dpkg-shlibdeps wants the tree laid out
#    as a package build lays it: a source control file, and the package's
#    root (with its DEBIAN folder) below debian/.
mkdir -p "$root/DEBIAN"
printf 'Source: wendle\n\nPackage: wendle\nArchitecture: any\n' >"$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O "-e$folder/wendle")
shlibs=${shlibs#shlibs:Depends=}
[[ -n $shlibs ]] || fail "dpkg-shlibdeps found no libraries for the program"

# 5. The control data and the package.
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
control=$(<"$packaging/control.in")
control=${control//@VERSION@/$version}
control=${control//@ARCH@/$arch}
control=${control//@INSTALLED_SIZE@/$installed_size}
control=${control//@DEPENDS@/$shlibs, $korean_font}
printf '%s\n' "$control" >"$root/DEBIAN/control"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
mkdir -p "$out"
package=$out/wendle_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
