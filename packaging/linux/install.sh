#!/usr/bin/env bash
# Installs Vorn Bass for you alone: the plug-in into ~/.vst3, its factory presets into
# ~/.vst3/presets/Vorn Audio/Vorn Bass 1.0 and vornbass-render into ~/.local/bin.
#   ./install.sh              install, again or over an earlier version
#   ./install.sh --uninstall  remove what an install put there
# What it installs is recorded in ~/.local/share/vornbass/installed-files ($XDG_DATA_HOME when
# set). Uninstalling removes only the files recorded there that are unchanged since, and only the
# folders the install created, once they are empty; your own presets stay.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
version=@VERSION@

die() {
  echo "install.sh: $*" >&2
  exit 1
}
usage() {
  echo "usage: ./install.sh [--uninstall]" >&2
  exit 2
}
mode=install
case $# in
  0) ;;
  1) case $1 in
      --uninstall) mode=uninstall ;;
      -h | --help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
      *) usage ;;
    esac ;;
  *) usage ;;
esac

# HOME must be your own. With sudo keeping another user's HOME, the files would belong to the
# wrong user, who could then neither update nor remove them.
[ -n "${HOME:-}" ] && [ -d "$HOME" ] || die "HOME ('${HOME:-}') is not a folder"
home="$(cd "$HOME" && pwd -P)"
uid=$(id -u)
owner=$(stat -c %u "$home")
if [ "$owner" != "$uid" ]; then
  owner_name="$(getent passwd "$owner" | cut -d: -f1 || true)"
  die "HOME is $home, which belongs to ${owner_name:-user $owner}, not to you ($(id -un)); nothing was changed. Run install.sh as that user, without sudo."
fi
login_home="$(getent passwd "$uid" | cut -d: -f6 || true)"
if [ -n "$login_home" ] && [ "$home" != "$(cd "$login_home" 2>/dev/null && pwd -P || echo "$login_home")" ]; then
  echo "note: HOME is $home, not your login folder $login_home; using $home"
fi

vst3="$home/.vst3"
bundle="$vst3/VornBass_1_0.vst3"
presets="$vst3/presets/Vorn Audio/Vorn Bass 1.0"
bin="$home/.local/bin"
record_dir="${XDG_DATA_HOME:-$home/.local/share}/vornbass"
record="$record_dir/installed-files"

hash_of() { sha256sum <"$1" | cut -d' ' -f1; }

# The record: "dir<TAB>path" for each folder the install created, "file<TAB>sha256<TAB>path" for
# each file it wrote. A later line for the same path replaces an earlier one.
declare -A recorded_hash=()
recorded_dirs=()
if [ -f "$record" ]; then
  while IFS=$'\t' read -r kind a b; do
    case $kind in
      dir) recorded_dirs+=("$a") ;;
      file) recorded_hash[$b]=$a ;;
    esac
  done <"$record"
fi
# A recorded file that is still as installed.
ours() { [ -n "${recorded_hash[$1]+set}" ] && [ -f "$1" ] && [ "$(hash_of "$1")" = "${recorded_hash[$1]}" ]; }

uninstall() {
  if [ ! -f "$record" ]; then
    echo "Vorn Bass is not installed in $home (there is no $record); nothing was removed."
    return 0
  fi
  local path removed=0 kept=()
  for path in "${!recorded_hash[@]}"; do
    if ours "$path"; then
      rm -f "$path"
      removed=$((removed + 1))
    elif [ -e "$path" ]; then
      kept+=("$path")
    fi
  done
  rm -f "$record"
  # The folders, deepest first; a folder that holds anything else stays.
  local dir kept_dirs=()
  while IFS= read -r dir; do
    [ -d "$dir" ] || continue
    rmdir "$dir" 2>/dev/null || kept_dirs+=("$dir")
  done < <(printf '%s\n' "${recorded_dirs[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- | uniq)
  echo "Removed Vorn Bass from $home: $removed files and the folders the install had created."
  if [ ${#kept[@]} -gt 0 ]; then
    echo "Kept these files, changed since the install:"
    printf '  %s\n' "${kept[@]}"
  fi
  if [ ${#kept_dirs[@]} -gt 0 ]; then
    echo "Kept these folders, which hold files of yours:"
    printf '  %s\n' "${kept_dirs[@]}"
  fi
}

# What this copy installs: source file, then target path.
sources=()
targets=()
add() {
  sources+=("$1")
  targets+=("$2")
}
[ -d "$here/VornBass_1_0.vst3" ] && [ -d "$here/presets" ] && [ -f "$here/bin/vornbass-render" ] ||
  die "run it from the unpacked VornBass-$version-linux-x86_64 folder (its VornBass_1_0.vst3, presets and bin are missing)"
while IFS= read -r -d '' f; do add "$f" "$bundle/${f#"$here/VornBass_1_0.vst3/"}"; done \
  < <(find "$here/VornBass_1_0.vst3" -type f -print0 | sort -z)
while IFS= read -r -d '' f; do add "$f" "$vst3/presets/${f#"$here/presets/"}"; done \
  < <(find "$here/presets" -type f -print0 | sort -z)
add "$here/bin/vornbass-render" "$bin/vornbass-render"

install_files() {
  declare -A new=()
  local i target conflicts=() same=0
  for i in "${!targets[@]}"; do
    target=${targets[$i]}
    new[$target]=1
    if [ -L "$target" ] || { [ -e "$target" ] && [ ! -f "$target" ]; }; then
      conflicts+=("$target (not a plain file)")
    elif [ -f "$target" ] && ! ours "$target"; then
      if cmp -s "${sources[$i]}" "$target"; then
        same=$((same + 1))
      else
        conflicts+=("$target")
      fi
    fi
  done
  # A bundle folder with files of another origin would mix two builds of the plug-in.
  if [ -d "$bundle" ]; then
    while IFS= read -r -d '' target; do
      [ -n "${new[$target]+set}" ] || ours "$target" || conflicts+=("$target")
    done < <(find "$bundle" ! -type d -print0)
  fi
  if [ ${#conflicts[@]} -gt 0 ]; then
    echo "install.sh: these files are in the way and were not installed by install.sh:" >&2
    printf '  %s\n' "${conflicts[@]}" >&2
    echo "Nothing was changed. Move them away (a plug-in built from source, say) and run install.sh again." >&2
    exit 1
  fi

  # Start the record afresh from what is still ours, so that an interrupted install can still be
  # undone; each folder and file is added as soon as it is in place.
  make_dir "$record_dir"
  local tmp="$record.tmp" dir path
  : >"$tmp"
  for dir in "${recorded_dirs[@]}"; do
    [ -d "$dir" ] && printf 'dir\t%s\n' "$dir" >>"$tmp"
  done
  for dir in "${created[@]}"; do printf 'dir\t%s\n' "$dir" >>"$tmp"; done
  # Files of an earlier install that this version no longer has go; the rest stay recorded until
  # they are replaced.
  for path in "${!recorded_hash[@]}"; do
    if ours "$path"; then
      if [ -n "${new[$path]+set}" ]; then
        printf 'file\t%s\t%s\n' "${recorded_hash[$path]}" "$path" >>"$tmp"
      else
        rm -f "$path"
      fi
    fi
  done
  mv -f "$tmp" "$record"
  created=()

  local copied=0 part
  for i in "${!targets[@]}"; do
    target=${targets[$i]}
    [ -f "$target" ] && ! ours "$target" && continue # the same file, already there
    make_dir "$(dirname "$target")"
    for dir in "${created[@]}"; do printf 'dir\t%s\n' "$dir" >>"$record"; done
    created=()
    part="$target.part-$$"
    cp "${sources[$i]}" "$part" && chmod "$([ -x "${sources[$i]}" ] && echo 755 || echo 644)" "$part" &&
      mv -f "$part" "$target" || {
      rm -f "$part"
      die "could not write $target; what was installed so far is recorded, ./install.sh --uninstall removes it"
    }
    printf 'file\t%s\t%s\n' "$(hash_of "$target")" "$target" >>"$record"
    copied=$((copied + 1))
  done

  local count=0
  for target in "${targets[@]}"; do
    case $target in "$presets"/*) count=$((count + 1)) ;; esac
  done
  echo "Installed Vorn Bass $version in $home ($copied files written, $same already there as they are):"
  echo "  the plug-in:         $bundle"
  echo "  the factory presets: $presets ($count presets)"
  echo "  vornbass-render:     $bin/vornbass-render"
  case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "  ($bin is not on your PATH: add it, or run $bin/vornbass-render)" ;;
  esac
  echo "To remove it: ./install.sh --uninstall (from this or any later Vorn Bass tarball)."
}

# Creates a folder and the missing ones above it, noting each in `created`.
created=()
make_dir() {
  local dir=$1 missing=()
  while [ ! -d "$dir" ]; do
    [ -e "$dir" ] && die "$dir is in the way: it is not a folder"
    missing=("$dir" "${missing[@]}")
    dir=$(dirname "$dir")
  done
  for dir in "${missing[@]}"; do
    mkdir "$dir" 2>/dev/null || die "could not create the folder $dir"
    created+=("$dir")
  done
  [ -w "$1" ] || die "the folder $1 is not writable"
}

if [ "$mode" = uninstall ]; then
  uninstall
else
  install_files
fi
