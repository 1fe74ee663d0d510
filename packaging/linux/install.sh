#!/usr/bin/env bash
# Installs Wendle for the current user from the program folder this script
# lies in (the folder of the release tarball), or removes it again.
#
#   ./install.sh               install, or replace an earlier install
#   ./install.sh --uninstall   remove what an install put there
#
# An install copies the folder to ~/.local/lib/wendle/, makes
# ~/.local/bin/wendle a link into it, and puts the menu entry, icons and
# AppStream metadata under ~/.local/share/ ($XDG_DATA_HOME when set). A copy
# installed so updates itself. Removing it takes exactly those away: the
# memos in ~/Documents/Wendle and everything else in ~/.local stay.
#
# Messages are for the user, in Korean like the program.

# Started as "sh install.sh": the rest needs bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

readonly app_id=io.wendle.app

say() { printf '%s\n' "$*"; }
fail() {
  printf 'install.sh: %s\n' "$*" >&2
  exit 1
}

# Whether $1 is a program folder of Wendle that this script may replace or
# remove: its marker names the application, and no package manager.
is_our_folder() {
  local marker=$1/wendle-program-folder
  [[ -f $marker && ! -L $marker ]] || return 1
  grep -qx "application=$app_id" "$marker" || return 1
  ! grep -q '^managed-by=.' "$marker"
}

# Whether $1 is the link an install makes (or `cmake --install` made).
is_our_link() {
  [[ -L $1 ]] || return 1
  local target
  target=$(readlink "$1")
  [[ $target == ../lib/wendle/wendle || $target == "$folder/wendle" ]]
}

# The Exec value of the menu entry: the program's absolute path, so that the
# menu starts it even where ~/.local/bin is not on the session's PATH.
# Quoted and escaped as desktop entries want it.
exec_value() {
  local path=$1
  if [[ $path =~ ^[A-Za-z0-9/._+-]+$ ]]; then
    printf '%s' "$path"
    return
  fi
  path=${path//\\/\\\\}
  path=${path//\"/\\\"}
  path=${path//\`/\\\`}
  path=${path//\$/\\\$}
  path=\"$path\"
  path=${path//%/%%}
  # The value is a string, whose own escape for a backslash comes last.
  printf '%s' "${path//\\/\\\\}"
}

# mkdir -p that remembers, in made_folders, each folder it had to make.
make_folder() {
  local missing=() dir=$1
  while [[ ! -d $dir ]]; do
    missing=("$dir" "${missing[@]}")
    dir=$(dirname "$dir")
  done
  for dir in "${missing[@]}"; do
    mkdir "$dir"
    made_folders+=("$dir")
  done
}

# The folders an earlier install made, as its menu entry records them.
recorded_folders() {
  [[ -f $desktop_entry ]] || return 0
  sed -n 's/^# install.sh made: //p' "$desktop_entry"
}

# The files below share/ that an install puts under the data folder,
# relative to share/.
shared_files() {
  (cd "$here/share" && find . -type f -printf '%P\n' | LC_ALL=C sort)
}

# Refreshes the menu and icon caches that already exist; where none exists
# the desktop reads the folders themselves, and no cache is left behind.
refresh_caches() {
  local applications=$data_home/applications hicolor=$data_home/icons/hicolor
  if [[ -f $applications/mimeinfo.cache ]] && command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$applications" || true
  fi
  if [[ -f $hicolor/icon-theme.cache ]] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f "$hicolor" || true
  fi
}

# Names the packages of the libraries the program cannot find here, and
# fails before anything is installed.
check_libraries() {
  command -v ldd >/dev/null || return 0
  local missing=() packages=() soname package
  mapfile -t missing < <(LC_ALL=C ldd "$here/wendle" 2>/dev/null | sed -n 's/^[[:space:]]*\([^[:space:]]*\) => not found$/\1/p' | sort -u)
  ((${#missing[@]})) || return 0
  say "Wendle을 실행하는 데 필요한 라이브러리가 이 시스템에 없습니다:" >&2
  for soname in "${missing[@]}"; do
    package=""
    [[ -f $here/library-packages ]] && package=$(awk -v s="$soname" '$1 == s { print $2; exit }' "$here/library-packages")
    if [[ -n $package ]]; then
      say "  $soname (Debian/Ubuntu 패키지: $package)" >&2
      packages+=("$package")
    else
      say "  $soname" >&2
    fi
  done
  if ((${#packages[@]})); then
    say "Debian이나 Ubuntu에서는 다음 명령으로 설치한 뒤 다시 실행하세요:" >&2
    say "  sudo apt install $(printf '%s\n' "${packages[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//')" >&2
    say "다른 시스템에서는 위 라이브러리를 담은 패키지를 설치하세요. 아무것도 설치하지 않았습니다." >&2
  else
    say "위 라이브러리를 담은 패키지를 설치한 뒤 다시 실행하세요. 아무것도 설치하지 않았습니다." >&2
  fi
  exit 1
}

install_wendle() {
  local system arch
  system=$(sed -n 's/^system=//p' "$here/wendle-program-folder")
  arch=${system#*-}
  [[ ${system%%-*} == linux && $arch == "$(uname -m)" ]] ||
    fail "이 폴더의 Wendle은 ${system:-알 수 없는 시스템}용입니다. 이 컴퓨터($(uname -s) $(uname -m))에 맞는 파일을 받으세요."
  check_libraries
  # Nothing of someone else's is ever overwritten.
  if [[ -e $link || -L $link ]] && ! is_our_link "$link"; then
    fail "$link 에 다른 파일이 있습니다. 옮기거나 지운 뒤 다시 실행하세요. 아무것도 설치하지 않았습니다."
  fi
  if [[ -e $folder || -L $folder ]] && ! is_our_folder "$folder"; then
    fail "$folder 에 이 스크립트로 설치하지 않은 폴더가 있습니다. 옮기거나 지운 뒤 다시 실행하세요. 아무것도 설치하지 않았습니다."
  fi

  made_folders=()
  local previous=()
  mapfile -t previous < <(recorded_folders)

  # The program folder, swapped in whole like an update does it: a copy
  # that is still running keeps its files until it ends.
  if [[ $here != "$(cd "$folder" 2>/dev/null && pwd -P)" ]]; then
    make_folder "$(dirname "$folder")"
    fresh=$(mktemp -d "$(dirname "$folder")/.wendle-new.XXXXXX")
    cp -a "$here/." "$fresh/"
    chmod 0755 "$fresh"
    if [[ -e $folder ]]; then
      old=$(mktemp -d "$(dirname "$folder")/.wendle-old.XXXXXX")
      mv -T "$folder" "$old/wendle"
    fi
    mv -T "$fresh" "$folder"
    fresh=""
    [[ -z ${old:-} ]] || rm -rf "$old"
    old=""
  fi

  make_folder "$(dirname "$link")"
  ln -sfn ../lib/wendle/wendle "$link.wendle-new"
  mv -T "$link.wendle-new" "$link"

  local file target
  while IFS= read -r file; do
    target=$data_home/$file
    make_folder "$(dirname "$target")"
    if [[ $file == applications/$app_id.desktop ]]; then
      continue
    fi
    install -m 0644 "$here/share/$file" "$target"
  done < <(shared_files)

  # The menu entry last: it records the folders this install and the ones
  # before it made, for --uninstall to take away.
  local entry=$here/share/applications/$app_id.desktop
  {
    say "# Installed for this user by Wendle's install.sh; \"install.sh --uninstall\" removes it."
    printf '# install.sh made: %s\n' "${previous[@]}" "${made_folders[@]}" | grep -v '^# install.sh made: $' || true
    sed "s|^Exec=wendle\$|Exec=$(exec_value "$link" | sed 's/[\\&|]/\\&/g')|" "$entry"
  } >"$desktop_entry.wendle-new"
  chmod 0644 "$desktop_entry.wendle-new"
  mv -T "$desktop_entry.wendle-new" "$desktop_entry"
  refresh_caches

  say "Wendle을 설치했습니다: $folder"
  say "메뉴에서 Wendle을 찾거나 터미널에서 wendle을 실행하세요. 새 버전은 Wendle이 스스로 설치합니다."
  case ":$PATH:" in
    *":$(dirname "$link"):"*) ;;
    *) say "$(dirname "$link") 가 PATH에 없습니다. 다시 로그인하면 보통 추가됩니다." ;;
  esac
  if command -v fc-list >/dev/null && [[ -z $(fc-list :lang=ko family 2>/dev/null | head -n 1) ]]; then
    say "한글 글꼴이 없습니다. fonts-nanum이나 fonts-noto-cjk 같은 한글 글꼴 패키지를 설치하세요."
  fi
}

uninstall_wendle() {
  if [[ -e $folder || -L $folder ]] && ! is_our_folder "$folder"; then
    fail "$folder 는 이 스크립트가 설치한 Wendle이 아니라서 지우지 않았습니다."
  fi
  local files=() folders=() file found=0
  mapfile -t files < <(shared_files)
  mapfile -t folders < <(recorded_folders)
  # Nothing below runs from the folder that goes away.
  cd /
  for file in "${files[@]}"; do
    if [[ -f $data_home/$file || -L $data_home/$file ]]; then
      rm -f "$data_home/$file"
      found=1
    fi
  done
  if is_our_link "$link"; then
    rm -f "$link"
    found=1
  fi
  if [[ -d $folder ]]; then
    rm -rf "$folder"
    found=1
  fi
  # Deepest first, and only while empty: a folder that holds anything of
  # someone else's stays.
  local dir
  while IFS= read -r dir; do
    [[ -n $dir ]] && rmdir "$dir" 2>/dev/null || true
  done < <(printf '%s\n' "${folders[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
  refresh_caches
  if ((found)); then
    say "Wendle을 제거했습니다. 메모(~/Documents/Wendle)는 그대로 남아 있습니다."
  else
    say "이 사용자에게 설치된 Wendle이 없습니다."
  fi
}

main() {
  [[ -n ${HOME:-} && $HOME == /* && -d $HOME ]] || fail "HOME이 설정되어 있지 않거나 없는 폴더입니다."
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
  folder=$HOME/.local/lib/wendle
  link=$HOME/.local/bin/wendle
  data_home=${XDG_DATA_HOME:-}
  [[ $data_home == /* ]] || data_home=$HOME/.local/share
  desktop_entry=$data_home/applications/$app_id.desktop
  is_our_folder "$here" && [[ -x $here/wendle ]] || fail "$here 는 Wendle 프로그램 폴더가 아닙니다."

  fresh="" old=""
  trap '[[ -z $fresh ]] || rm -rf "$fresh"; [[ -z $old || ! -d $old/wendle || -e $folder ]] || mv -T "$old/wendle" "$folder"; [[ -z $old ]] || rm -rf "$old"' EXIT
  case "${1:-}" in
    "") install_wendle ;;
    --uninstall) uninstall_wendle ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' ;;
    *) fail "알 수 없는 인자: $1 (설치는 인자 없이, 제거는 --uninstall)" ;;
  esac
}

# Read whole before it runs: --uninstall removes the folder this file is in.
main "$@"
