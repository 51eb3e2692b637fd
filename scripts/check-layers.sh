#!/usr/bin/env bash
# The include rule: the folders of a tree are layers, lowest first, and a
# file includes only its own folder and the layers below its own, never
# one above it (what two layers share goes down to the lower). Folders
# joined by "+" are one layer and include none of each other.
#
#   check-layers.sh [TOP]   (TOP: the checkout, by default this script's)
#
# Prints each include that breaks the rule (FILE:LINE:#include ... and the
# layers it joins) and each folder of a tree that no layer names, and then
# exits 1; prints nothing and exits 0 when there is none. An include names
# a folder by its first part ("writer/svg_dcb.h"), or is a bare name found
# in one folder of the tree ("svg_dcb.h", no two files of a tree sharing a
# name); an include of anything else (include/host/, the system's headers)
# is not checked.
# Run by sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

# Each tree and its layers, lowest first.
trees=(
  "driver: binding registry output writer fonts draw+text+images+interactive document"
  "host: core text registry files images pictures tasks"
)

top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
found=0
say() {
  printf '%s\n' "$1"
  found=1
}

for row in "${trees[@]}"; do
  tree=${row%%:*}
  declare -A layer_of=() folder_of=()
  folders=()
  n=0
  for layer in ${row#*:}; do
    for folder in ${layer//+/ }; do
      layer_of[$folder]=$n
      folders+=("$folder")
    done
    n=$((n + 1))
  done
  if [ ! -d "$top/$tree" ]; then
    say "$tree: no such folder under $top"
    continue
  fi
  for path in "$top/$tree"/*/; do
    folder=${path%/}; folder=${folder##*/}
    if [ -z "${layer_of[$folder]+set}" ]; then
      say "$tree/$folder: in no layer of $tree (scripts/check-layers.sh lists them)"
      continue
    fi
    while IFS= read -r -d '' file; do folder_of[${file##*/}]=$folder; done \
      < <(find "$path" -type f -print0)
  done
  for folder in "${folders[@]}"; do
    [ -d "$top/$tree/$folder" ] || continue
    own=${layer_of[$folder]}
    while IFS= read -r hit; do
      file=${hit%%:*}
      rest=${hit#*:}
      text=${rest#*:}
      [[ $text =~ \"([^\"]*)\" ]] || continue
      name=${BASH_REMATCH[1]}
      if [[ $name == */* ]]; then
        to=${name%%/*}
      elif [ -e "${file%/*}/$name" ]; then
        to=$folder
      else
        to=${folder_of[$name]:-}
      fi
      [ -n "$to" ] && [ -n "${layer_of[$to]+set}" ] && [ "$to" != "$folder" ] || continue
      if [ "${layer_of[$to]}" -ge "$own" ]; then
        [ "${layer_of[$to]}" -eq "$own" ] && where="a folder of its own layer" || where="a layer above it"
        say "${file#"$top"/}:${rest%%:*}:$text ($folder includes $to, $where)"
      fi
    done < <(grep -rnHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$top/$tree/$folder" | LC_ALL=C sort -t: -k1,1 -k2,2n)
  done
  unset layer_of folder_of
done
exit "$found"
